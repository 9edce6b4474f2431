// The camera view's pointer events and the editing slots behind the parameter
// panel's buttons; the rules themselves are RoiEditor's. Touches reach the
// view as the mouse events Qt makes of them.

#include "cammerwidget.h"

#include "cammersingleton.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "commonWidget.h"
#include "roiparampanel.h"
#include "viewscale.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QMouseEvent>

namespace {
std::function<qint64()>& clockFn()
{
    static std::function<qint64()> f;
    return f;
}
qint64 nowMs()
{
    return clockFn() ? clockFn()() : QDateTime::currentMSecsSinceEpoch();
}
} // namespace

void CammerWidget::setClock(std::function<qint64()> clock)
{
    clockFn() = std::move(clock);
}

// ---------------------------------------------------------------- pointer

void CammerWidget::mousePressEvent(QMouseEvent* event)
{
    const QPoint local = viewscale::roundedLocal(event->localPos());
    emit clicked(local);
    CammerViewHost& h = host();
    if (h.shownView() == cameraIndex) {
        h.setDragPoint(local);
        MUpdateXYV(local.x(), local.y());
    }
    h.pointerPressed();
    if (isOpen && cameraIndex < h.numCamera()) {
        if (h.shownView() == h.numCamera()) {
            h.showViewAlone(cameraIndex);
            if (screenStateNow() == 2 && gSource == 1)
                h.setEditorCamera(cameraIndex);
        } else if (gSource != 0) {
            setCursor(Qt::ArrowCursor);
        } else {
            const QPoint p = viewscale::screenPoint(event->localPos(), h.zoomOffsetX(), h.zoomOffsetY(), h.zoomScale());
            if (!pressAt(p))
                return; // the press went to the area copy
        }
    }
    QWidget::mousePressEvent(event);
}

void CammerWidget::mouseMoveEvent(QMouseEvent* event)
{
    const QPoint local = viewscale::roundedLocal(event->localPos());
    CammerViewHost& h = host();
    if (h.shownView() == cameraIndex)
        MUpdateXYV(local.x(), local.y());
    if (isOpen && cameraIndex < h.numCamera()) {
        const bool left = (event->buttons() & Qt::LeftButton) != 0;
        if (gSource != 0) {
            if (left)
                h.panZoom(local.x(), local.y());
        } else {
            const QPoint p = viewscale::screenPoint(event->localPos(), h.zoomOffsetX(), h.zoomOffsetY(), h.zoomScale());
            moveAt(p, left, local);
        }
    }
    QWidget::mouseMoveEvent(event);
}

void CammerWidget::mouseReleaseEvent(QMouseEvent* event)
{
    CammerViewHost& h = host();
    if (isOpen && cameraIndex < h.numCamera() && gSource == 0) {
        const QPoint p = viewscale::screenPoint(event->localPos(), h.zoomOffsetX(), h.zoomOffsetY(), h.zoomScale());
        emit sigMouseRelease(p);
        releaseAt(p);
    }
    QWidget::mouseReleaseEvent(event);
}

// Double clicks are recognised from releases (SlotCheckDoubleClicked); the
// second press of a double click is an ordinary press.
void CammerWidget::mouseDoubleClickEvent(QMouseEvent* event)
{
    QWidget::mouseDoubleClickEvent(event);
}

void CammerWidget::SlotCheckDoubleClicked(QPoint p)
{
    checkDoubleClick(p, nowMs());
}

// ---------------------------------------------------------------- panel buttons

void CammerWidget::SlotChangeFunc()
{
    changeFunc();
    paramSecondPage = false;
}

void CammerWidget::SlotNextROI()
{
    nextRoi();
}

void CammerWidget::SlotChangeObject()
{
    changeObject();
}

void CammerWidget::SlotMove(int dx, int dy)
{
    moveRois(dx, dy);
}

void CammerWidget::SlotMoveAll()
{
    if (moveAll() && paramPanel) {
        static const int captions[3] = {12, 32, 34};
        paramPanel->moveAllButton->setText(lanStr(captions[moveMode]));
    }
    ShowHideROIPara();
}

void CammerWidget::SlotSize(int step)
{
    nudge(step);
}

void CammerWidget::SlotCopyArea(QPoint p)
{
    copyArea(p);
}

// Copies ROIs inside the saved set by I/O mode; nothing in the program calls it.
void CammerWidget::CopyPara()
{
    CammerSingleton* s = savedSet.get();
    if (!s)
        return;
    auto copy = [this, s](int from, int to) {
        const int n = std::max(0, std::min(s->roiCount[from], CAMMER_ROIS));
        s->roiCount[to] = n;
        for (int r = 0; r < n; ++r) {
            switch (s->shapeKind[from][r]) {
            case ROI_KIND_RECT:
                s->rects[to][r] = s->rects[from][r];
                s->rects[to][r].SetSelected(false);
                break;
            case ROI_KIND_CIRCLE:
                s->circles[to][r] = s->circles[from][r];
                s->circles[to][r].SetSelected(false);
                break;
            default:
                s->setPolygon(to, r, s->polygon(from, r));
                s->editPolygon(to, r).SetSelected(false);
                break;
            }
            savedMasks[to][r] = savedMasks[from][r];
            s->shapeKind[to][r] = s->shapeKind[from][r];
            s->paramA[to][r] = s->paramA[from][r];
            s->paramB[to][r] = s->paramB[from][r];
            s->paramC[to][r] = s->paramC[from][r];
            s->paramD[to][r] = s->paramD[from][r];
            s->funcType[to][r] = s->funcType[from][r];
        }
    };
    const int mode = liveSettings().sysFun;
    if (mode == 0) {
        copy(0, 1);
    } else if (mode == 1 || mode == 2) {
        copy(1, 3);
        copy(0, 2);
    }
}
