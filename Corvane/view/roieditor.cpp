#include "roieditor.h"

#include "cammerviewdata.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "cycleservices.h"
#include "miscfunc.h"
#include "roiparampack.h"
#include "viewscale.h"
#include "wizardpara.h"

#include <QCoreApplication>

#include <opencv2/core.hpp>

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <type_traits>

// The shapes are copied and compared as plain memory by the parameter store:
// nothing the editor adds may change that.
static_assert(std::is_trivially_copyable<ClustomRect>::value, "ClustomRect must stay plain data");
static_assert(std::is_trivially_copyable<Circle>::value, "Circle must stay plain data");
static_assert(std::is_trivially_copyable<RePolygon>::value, "RePolygon must stay plain data");

namespace {
CammerViewHost& defaultHost()
{
    static CammerViewHost h;
    return h;
}
CammerViewHost* gHost = nullptr;

const WizardPara& settings()
{
    return liveSettings();
}

bool validDetect(int d)
{
    return d >= 0 && d < CAMMER_DETECTS;
}
} // namespace

CammerViewHost& viewHost()
{
    return gHost ? *gHost : defaultHost();
}

void setViewHost(CammerViewHost* host)
{
    gHost = host;
}

// ---------------------------------------------------------------- double click

bool ReleaseDoubleClick::release(QPoint p, qint64 nowMs, bool* bothClose)
{
    *bothClose = false;
    if (m_any && nowMs - m_time < 800 && std::abs(p.x() - m_point.x()) < 20) {
        const QPoint old = m_point;
        m_point = p;
        m_time = nowMs;
        *bothClose = std::abs(p.y() - old.y()) < 20;
        return true;
    }
    m_point = p;
    m_time = nowMs;
    m_any = true;
    return false;
}

// ---------------------------------------------------------------- basics

RoiEditor::RoiEditor(CammerViewData* data) : m_data(data) {}

RoiEditor::~RoiEditor() = default;

QSize RoiEditor::editCanvasSize() const
{
    return QSize(gShowW, gShowH);
}

CammerSingleton* RoiEditor::editSet() const
{
    return m_data ? m_data->editParams.get() : nullptr;
}

int RoiEditor::editDetect() const
{
    const int d = viewHost().editDetect();
    return validDetect(d) ? d : 0;
}

int RoiEditor::roiCountOf(int d) const
{
    const CammerSingleton* s = editSet();
    if (!s || !validDetect(d))
        return 0;
    return std::max(0, std::min(s->roiCount[d], CAMMER_ROIS));
}

bool RoiEditor::armed(int shape) const
{
    return shape == DRAW_SHAPE_RECT || shape == DRAW_SHAPE_POLYGON || shape == DRAW_SHAPE_CIRCLE;
}

void RoiEditor::setSelected(int d, int r, bool on)
{
    CammerSingleton* s = editSet();
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT: s->rects[d][r].SetSelected(on); break;
    case ROI_KIND_CIRCLE: s->circles[d][r].SetSelected(on); break;
    default: s->editPolygon(d, r).SetSelected(on); break;
    }
}

bool RoiEditor::isSelected(int d, int r) const
{
    const CammerSingleton* s = editSet();
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT: return s->rects[d][r].IsSelected();
    case ROI_KIND_CIRCLE: return s->circles[d][r].IsSelected();
    default: return s->polygon(d, r).IsSelected();
    }
}

bool RoiEditor::ptInCtrl(int d, int r, QPoint p, int* handle)
{
    CammerSingleton* s = editSet();
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT: return s->rects[d][r].PtInCtrl(p, handle);
    case ROI_KIND_CIRCLE: return s->circles[d][r].PtInCtrl(p, handle);
    default: return s->editPolygon(d, r).PtInCtrl(p, handle);
    }
}

bool RoiEditor::contains(int d, int r, QPoint p)
{
    CammerSingleton* s = editSet();
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT: return s->rects[d][r].Contains(p);
    case ROI_KIND_CIRCLE: return s->circles[d][r].Contains(p);
    default: return s->polygon(d, r).Contains(p);
    }
}

bool RoiEditor::hits(int r, QPoint p)
{
    const int d = editDetect();
    int handle = -1;
    return contains(d, r, p) || ptInCtrl(d, r, p, &handle);
}

void RoiEditor::updateGeometry(int r)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    if (!s || r < 0 || r >= CAMMER_ROIS)
        return;
    const float sx = m_data->showScaleX, sy = m_data->showScaleY;
    cv::Mat mask;
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT:
        s->rects[d][r].setShowA(sx, sy);
        s->rects[d][r].setImageRect();
        mask = s->rects[d][r].UpdateMask();
        break;
    case ROI_KIND_CIRCLE:
        s->circles[d][r].setShowA(sx, sy);
        s->circles[d][r].setImageRect();
        mask = s->circles[d][r].UpdateMask();
        break;
    case ROI_KIND_POLYGON: {
        RePolygon& poly = s->editPolygon(d, r);
        poly.setShowA(sx, sy);
        poly.setImageRect();
        mask = poly.UpdateMask();
        break;
    }
    default:
        return;
    }
    m_data->editRoiMasks[d][r] = mask;
}

// ---------------------------------------------------------------- selection

void RoiEditor::setCurRoi(int roi)
{
    if (roi == curRoi)
        return;
    curRoi = roi;
    if (CammerSingleton* s = editSet())
        s->setSelectRoi(roi);
}

void RoiEditor::DeselectROI()
{
    drawState = Idle;
    polyActive = false;
    if (settings().isContinueDraw == 0) {
        viewHost().setDrawShape(DRAW_SHAPE_NONE);
        polyCount = 0;
    }
    if (curRoi == -1)
        return;
    const int d = editDetect();
    if (editSet() && curRoi >= 0 && curRoi < roiCountOf(d))
        setSelected(d, curRoi, false);
    setCurRoi(-1);
}

bool RoiEditor::GetSelectedRect()
{
    if (!editSet())
        return false;
    const int d = editDetect();
    const int n = roiCountOf(d);
    for (int r = 0; r < n; ++r) {
        if (isSelected(d, r)) {
            setCurRoi(r);
            return true;
        }
    }
    return false;
}

bool RoiEditor::PtInRegion(QPoint p)
{
    const int d = editDetect();
    if (!editSet() || curRoi < 0 || curRoi >= roiCountOf(d))
        return false;
    int handle = -1;
    return contains(d, curRoi, p) || ptInCtrl(d, curRoi, p, &handle);
}

bool RoiEditor::PtInRect(QPoint p)
{
    if (!editSet())
        return false;
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (n == 0)
        return false;
    const int start = curRoi >= 0 && curRoi < n ? curRoi : 0;
    int best = -1;
    int bestCount = 0;
    for (int i = 0; i < n; ++i) {
        const int r = (start + i) % n;
        if (!hits(r, p))
            continue;
        const cv::Mat& m = m_data->editRoiMasks[d][r];
        const int c = m.empty() ? 0 : cv::countNonZero(m);
        // the later visited one wins a tie
        if (best < 0 || c <= bestCount) {
            best = r;
            bestCount = c;
        }
    }
    if (best < 0)
        return false;
    setCurRoi(best);
    pickPos = p;
    return true;
}

bool RoiEditor::PtInRectMove(QPoint p)
{
    if (!editSet())
        return false;
    const int n = roiCountOf(editDetect());
    for (int r = 0; r < n; ++r) {
        if (hits(r, p))
            return true;
    }
    return false;
}

int RoiEditor::newROIFunc() const
{
    const CammerSingleton* s = editSet();
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (s && n > 0)
        return s->funcType[d][n - 1];
    return roiparam::firstRoiFunc(settings());
}

void RoiEditor::takeFunctionAndParams(int d, int n)
{
    CammerSingleton* s = editSet();
    if (n > 0) {
        s->paramA[d][n] = s->paramA[d][n - 1];
        s->paramB[d][n] = s->paramB[d][n - 1];
        s->paramC[d][n] = s->paramC[d][n - 1];
        s->paramD[d][n] = s->paramD[d][n - 1];
        s->funcType[d][n] = s->funcType[d][n - 1];
    } else {
        const int t = roiparam::firstRoiFunc(settings());
        int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
        roiparam::initialParams(t, p1, p2, p3, p4, settings());
        s->paramA[d][n] = p1;
        s->paramB[d][n] = p2;
        s->paramC[d][n] = p3;
        s->paramD[d][n] = p4;
        s->funcType[d][n] = t;
    }
    m_data->roiValue[d][n] = 0;
    if (d == 0)
        s->ngGroup[n] = 0;
}

// ---------------------------------------------------------------- storing and deleting

void RoiEditor::SavePolygon()
{
    CammerSingleton* s = editSet();
    if (!s || drawState != Creating || viewHost().drawShape() != DRAW_SHAPE_POLYGON)
        return;
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (n >= CAMMER_ROIS) {
        viewHost().warn(lanStr(36));
        return;
    }
    if (polyCount < 3) {
        polyCount = 0;
        return;
    }
    const int count = std::min(polyCount, MAX_POLYGON_POINTS - 1);
    s->setPolygon(d, n, RePolygon(count, polyPoints));
    RePolygon& poly = s->editPolygon(d, n);
    s->shapeKind[d][n] = ROI_KIND_POLYGON;
    poly.SetHand(viewHost().freeHand());
    updateGeometry(n);
    poly.SetSelected(true);
    takeFunctionAndParams(d, n);
    s->roiCount[d] = n + 1;
    setCurRoi(n);

    polyActive = false;
    drawState = Idle;
    if (!(settings().isContinueDraw && viewHost().freeHand()))
        viewHost().setDrawShape(DRAW_SHAPE_NONE);
    polyCount = 0;
    ShowHideROIPara();
    repaintView();
}

void RoiEditor::DeleteROI(int roi)
{
    CammerSingleton* s = editSet();
    if (!s || roi < 0 || roi >= CAMMER_ROIS)
        return;
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (roi < n) {
        bool known = false;
        QRect r;
        switch (s->shapeKind[d][roi]) {
        case ROI_KIND_RECT: r = s->rects[d][roi].imageRect; known = true; break;
        case ROI_KIND_CIRCLE: r = s->circles[d][roi].imageRect; known = true; break;
        case ROI_KIND_POLYGON: r = s->polygon(d, roi).imageRect; known = true; break;
        default: break;
        }
        std::vector<unsigned char>& mask = m_data->ignoreMasks[d];
        const int W = m_data->imageWidth, H = m_data->imageHeight;
        // A ring's image rectangle can pass the frame's edges: cut it first.
        const QRect c = known ? viewscale::clipToFrame(r, W, H) : QRect();
        if (!c.isEmpty() && mask.size() >= static_cast<size_t>(W) * static_cast<size_t>(H)) {
            for (int y = c.top(); y <= c.bottom(); ++y)
                std::memset(mask.data() + static_cast<size_t>(y) * W + c.left(), 0,
                            static_cast<size_t>(c.width()));
            m_data->releaseIgnoreMaskIfClear(d);
        }
    }
    SaveIgnorePoint(d);
    if (roi >= n)
        return;
    for (int i = roi; i + 1 < n; ++i) {
        const int k = s->shapeKind[d][i + 1];
        switch (k) {
        case ROI_KIND_RECT: s->rects[d][i] = s->rects[d][i + 1]; break;
        case ROI_KIND_CIRCLE: s->circles[d][i] = s->circles[d][i + 1]; break;
        default: s->setPolygon(d, i, s->polygon(d, i + 1)); break;
        }
        m_data->editRoiMasks[d][i] = m_data->editRoiMasks[d][i + 1];
        s->shapeKind[d][i] = k;
        s->paramA[d][i] = s->paramA[d][i + 1];
        s->paramB[d][i] = s->paramB[d][i + 1];
        s->paramC[d][i] = s->paramC[d][i + 1];
        s->paramD[d][i] = s->paramD[d][i + 1];
        s->funcType[d][i] = s->funcType[d][i + 1];
        if (d == 0)
            s->ngGroup[i] = s->ngGroup[i + 1];
    }
    s->roiCount[d] = n - 1;
}

void RoiEditor::BackMask()
{
    for (int d = 0; d < gDNum && d < CAMMER_DETECTS; ++d)
        for (int r = 0; r < CAMMER_ROIS; ++r)
            m_data->editRoiMasks[d][r] = m_data->roiMasks[d][r];
}

void RoiEditor::RestorMask()
{
    for (int d = 0; d < gDNum && d < CAMMER_DETECTS; ++d)
        for (int r = 0; r < CAMMER_ROIS; ++r)
            m_data->roiMasks[d][r] = m_data->editRoiMasks[d][r];
}

// ---------------------------------------------------------------- press

bool RoiEditor::pressAt(QPoint p)
{
    if (!editSet())
        return true;
    CammerViewHost& host = viewHost();
    if (host.copyArea()) {
        if (!settings().isContinueCopy)
            host.setCopyArea(false);
        copyArea(p);
        return false;
    }
    const int shape = host.drawShape();
    if (armed(shape))
        pressWithTool(p, shape);
    else
        pressWithoutTool(p);
    return true;
}

void RoiEditor::pressWithTool(QPoint p, int shape)
{
    const WizardPara& st = settings();
    CammerViewHost& host = viewHost();
    setPointerCursor(Qt::CrossCursor);
    curPos = lastPos = p;
    if (shape == DRAW_SHAPE_RECT || shape == DRAW_SHAPE_CIRCLE) {
        if (st.isContinueDraw)
            DeselectROI();
        if (shape == DRAW_SHAPE_RECT)
            rubberRect.rect.setCoords(p.x(), p.y(), p.x(), p.y());
        else
            rubberCircle.rect.setCoords(p.x(), p.y(), p.x(), p.y());
        bandStart = bandEnd = p;
        drawState = Armed;
        rubberActive = true;
        return;
    }
    if (!polyActive) {
        if (st.isContinueDraw)
            DeselectROI();
        drawState = Creating;
        polyActive = true;
        if (st.isContinueDraw && !host.freeHand())
            host.startDrawPolygon();
    }
    if (host.freeHand())
        return; // a free-hand outline collects its points while the pointer moves
    if (polyCount >= MAX_POLYGON_POINTS)
        host.warn(lanStr(35));
    else if (newROIFunc() == FUNC_TEMPERATURE && polyCount >= 10)
        host.warn(QCoreApplication::translate("CammerWidget", "注意：温度检测算法最多有10个顶点！"));
    else
        polyPoints[polyCount++] = p;
}

void RoiEditor::pressWithoutTool(QPoint p)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    drawState = Idle;
    pressed = true;
    if (GetSelectedRect()) {
        const int kind = s->shapeKind[d][curRoi];
        if (kind == ROI_KIND_RECT || kind == ROI_KIND_POLYGON || kind == ROI_KIND_CIRCLE) {
            if (!PtInRegion(p)) {
                const int was = curRoi;
                if (curRoi >= 0 && curRoi < roiCountOf(d))
                    lastRoi = curRoi;
                setCurRoi(-1);
                setPointerCursor(Qt::CrossCursor);
                curPos = lastPos = p;
                setSelected(d, was, false);
            } else if (kind == ROI_KIND_POLYGON) {
                if (s->editPolygon(d, curRoi).PtInCtrl(p, &hitHandle)) {
                    polyActive = true;
                    drawState = Resizing;
                    lastPos = p;
                } else {
                    setPointerCursor(Qt::SizeAllCursor);
                    lastPos = p;
                    drawState = Moving;
                    polyActive = true;
                }
            } else {
                if (ptInCtrl(d, curRoi, p, &hitHandle)) {
                    drawState = Resizing;
                    lastPos = p;
                    rubberActive = true;
                } else {
                    setPointerCursor(Qt::SizeAllCursor);
                    rubberActive = true;
                    drawState = Moving;
                    lastPos = p;
                }
            }
            repaintView();
            return;
        }
    }
    if (PtInRect(p)) {
        setPointerCursor(Qt::SizeAllCursor);
        setSelected(d, curRoi, true);
        lastPos = p;
        nudgeObject = 0;
        drawState = Moving;
        const int kind = s->shapeKind[d][curRoi];
        if (kind == ROI_KIND_POLYGON)
            polyActive = true;
        else if (kind == ROI_KIND_RECT || kind == ROI_KIND_CIRCLE)
            rubberActive = true;
    }
    repaintView();
}

// ---------------------------------------------------------------- move

bool RoiEditor::stepBigEnough(QPoint p) const
{
    const float sx = m_data->showScaleX > 0 ? m_data->showScaleX : 1.0f;
    const float sy = m_data->showScaleY > 0 ? m_data->showScaleY : 1.0f;
    const float dx = std::abs(static_cast<float>(p.x() - lastPos.x())) / sx;
    const float dy = std::abs(static_cast<float>(p.y() - lastPos.y())) / sy;
    return !(dx < 3.0f && dy < 3.0f);
}

bool RoiEditor::polygonFits(const RePolygon& poly, int dx, int dy) const
{
    const QSize canvas = editCanvasSize();
    for (int i = 0; i < poly.count; ++i) {
        const int x = poly.points[i].x() + dx, y = poly.points[i].y() + dy;
        if (x < 3 || y < 3 || x >= canvas.width() - 3 || y >= canvas.height() - 3)
            return false;
    }
    return true;
}

void RoiEditor::moveAt(QPoint p, bool leftHeld, QPoint local)
{
    if (!editSet())
        return;
    GetSelectedRect();
    if (rubberActive)
        moveBand(p);
    else if (polyActive)
        movePolygon(p);
    else
        hover(p, leftHeld, local);
}

void RoiEditor::moveBand(QPoint p)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const int shape = viewHost().drawShape();
    const bool selectedValid = curRoi >= 0 && curRoi < roiCountOf(d);
    switch (drawState) {
    case Creating: {
        int x = p.x(), y = p.y();
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        bandEnd = QPoint(x, y);
        if (shape == DRAW_SHAPE_CIRCLE) {
            rubberCircle.rect.setCoords(bandStart.x(), bandStart.y(), x, y);
            rubberCircle.UpdateAll();
        } else {
            rubberRect.rect.setCoords(bandStart.x(), bandStart.y(), x, y);
        }
        repaintView();
        break;
    }
    case Moving: {
        if (!selectedValid || !stepBigEnough(p))
            return;
        const int dx = p.x() - lastPos.x(), dy = p.y() - lastPos.y();
        curPos = p;
        if (s->shapeKind[d][curRoi] == ROI_KIND_CIRCLE) {
            Circle& c = s->circles[d][curRoi];
            c.rect.translate(dx, dy);
            CheckInRange(&c.rect, true);
            c.UpdateAll();
        } else if (s->shapeKind[d][curRoi] == ROI_KIND_RECT) {
            ClustomRect& r = s->rects[d][curRoi];
            r.rect.translate(dx, dy);
            CheckInRange(&r.rect, true);
        }
        lastPos = p;
        repaintView();
        break;
    }
    case Resizing: {
        if (!selectedValid)
            return;
        curPos = p;
        if (s->shapeKind[d][curRoi] == ROI_KIND_CIRCLE) {
            Circle& c = s->circles[d][curRoi];
            c.Resize(hitHandle, lastPos, curPos);
            CheckInRange(&c.rect, false);
            c.UpdateAll();
        } else if (s->shapeKind[d][curRoi] == ROI_KIND_RECT) {
            ClustomRect& r = s->rects[d][curRoi];
            r.Resize(hitHandle, lastPos, curPos);
            CheckInRange(&r.rect, false);
        }
        lastPos = p;
        repaintView();
        break;
    }
    case Armed:
        drawState = Creating;
        bandEnd = p;
        if (shape == DRAW_SHAPE_CIRCLE) {
            rubberCircle.rect.setCoords(bandStart.x(), bandStart.y(), p.x(), p.y());
            rubberCircle.UpdateAll();
        } else {
            rubberRect.rect.setCoords(bandStart.x(), bandStart.y(), p.x(), p.y());
        }
        break;
    default:
        break;
    }
}

void RoiEditor::movePolygon(QPoint p)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const bool selectedValid = curRoi >= 0 && curRoi < roiCountOf(d) && s->shapeKind[d][curRoi] == ROI_KIND_POLYGON;
    switch (drawState) {
    case Creating:
        if (viewHost().freeHand() && polyCount <= MAX_POLYGON_POINTS - 2) {
            polyPoints[polyCount++] = p;
            repaintView();
        }
        break;
    case Resizing:
        if (!pressed || !selectedValid)
            return;
        curPos = p;
        s->editPolygon(d, curRoi).Resize(hitHandle, lastPos, curPos, m_data->showScaleX, m_data->showScaleY);
        lastPos = p;
        repaintView();
        break;
    case Moving: {
        if (!pressed || !selectedValid || !stepBigEnough(p))
            return;
        const int dx = p.x() - lastPos.x(), dy = p.y() - lastPos.y();
        RePolygon& poly = s->editPolygon(d, curRoi);
        if (!polygonFits(poly, dx, dy)) {
            repaintView();
            return;
        }
        curPos = p;
        for (int i = 0; i < poly.count; ++i)
            poly.points[i] += QPoint(dx, dy);
        poly.setShowA(m_data->showScaleX, m_data->showScaleY);
        poly.setImageRect();
        lastPos = p;
        repaintView();
        break;
    }
    default:
        break;
    }
}

void RoiEditor::hover(QPoint p, bool leftHeld, QPoint local)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    if (curRoi >= 0 && curRoi < roiCountOf(d)) {
        int handle = -1;
        const int kind = s->shapeKind[d][curRoi];
        if ((kind == ROI_KIND_RECT || kind == ROI_KIND_CIRCLE) && ptInCtrl(d, curRoi, p, &handle)) {
            switch (handle) {
            case 0:
            case 4: setPointerCursor(Qt::SizeFDiagCursor); break;
            case 1:
            case 5: setPointerCursor(Qt::SizeVerCursor); break;
            case 3:
            case 7: setPointerCursor(Qt::SizeHorCursor); break;
            default: setPointerCursor(Qt::SizeBDiagCursor); break;
            }
            return;
        }
        if (kind == ROI_KIND_POLYGON && s->editPolygon(d, curRoi).PtInCtrl(p, &handle)) {
            setPointerCursor(Qt::SizeFDiagCursor);
            return;
        }
    }
    if (PtInRectMove(p)) {
        setPointerCursor(Qt::SizeAllCursor);
        return;
    }
    if (leftHeld)
        viewHost().panZoom(local.x(), local.y());
    setPointerCursor(Qt::ArrowCursor);
    repaintView();
}

// ---------------------------------------------------------------- release

void RoiEditor::endBand()
{
    if (!settings().isContinueDraw)
        viewHost().setDrawShape(DRAW_SHAPE_NONE);
    drawState = Idle;
    rubberActive = false;
}

void RoiEditor::createFromBand(int shape)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (shape == DRAW_SHAPE_RECT && settings().isRectToPolygon) {
        const QRect b = rubberRect.rect;
        QPoint corners[4] = {QPoint(b.left(), b.top()), QPoint(b.right(), b.top()),
                             QPoint(b.right(), b.bottom()), QPoint(b.left(), b.bottom())};
        s->setPolygon(d, n, RePolygon(4, corners));
        s->editPolygon(d, n).SetHand(false);
        s->shapeKind[d][n] = ROI_KIND_POLYGON;
    } else if (shape == DRAW_SHAPE_RECT) {
        s->rects[d][n] = rubberRect;
        s->rects[d][n].hitHandle = -1;
        s->shapeKind[d][n] = ROI_KIND_RECT;
    } else {
        rubberCircle.UpdateAll();
        s->circles[d][n] = rubberCircle;
        s->circles[d][n].hitHandle = -1;
        s->shapeKind[d][n] = ROI_KIND_CIRCLE;
    }
    updateGeometry(n);
    setSelected(d, n, true);
    // Both take the type of the detect's last ROI (or the first enabled one).
    takeFunctionAndParams(d, n);
    s->roiCount[d] = n + 1;
    setCurRoi(n);
}

void RoiEditor::releaseAt(QPoint p)
{
    Q_UNUSED(p)
    CammerSingleton* s = editSet();
    if (!s)
        return;
    CammerViewHost& host = viewHost();
    const int d = editDetect();
    bool toFinal = false;
    if (rubberActive) {
        const int shape = host.drawShape();
        if (drawState == Creating) {
            if (shape == DRAW_SHAPE_POLYGON) {
                rubberActive = false;
                toFinal = !polyActive;
            } else if ((shape == DRAW_SHAPE_RECT || shape == DRAW_SHAPE_CIRCLE)
                       && bandEnd.x() - bandStart.x() > 9 && bandEnd.y() - bandStart.y() > 9) {
                if (roiCountOf(d) >= CAMMER_ROIS) {
                    host.warn(lanStr(36));
                    rubberActive = false;
                    toFinal = true;
                } else {
                    createFromBand(shape);
                    endBand();
                }
            } else {
                endBand();
            }
        } else if (drawState == Armed) {
            endBand();
        } else {
            rubberActive = false;
        }
    }
    if (!toFinal && (drawState == Moving || drawState == Resizing)) {
        if (curRoi >= 0 && curRoi < roiCountOf(d))
            updateGeometry(curRoi);
        polyActive = false;
        drawState = Idle;
    }
    if (!toFinal && polyActive && drawState == Creating && host.freeHand()) {
        if (polyCount > 5) {
            SavePolygon();
        } else {
            polyActive = false;
            drawState = Idle;
            if (!settings().isContinueDraw)
                host.setDrawShape(DRAW_SHAPE_NONE);
            polyCount = 0;
            ShowHideROIPara();
            repaintView();
        }
    }
    ShowHideROIPara();
    pressed = false;
    repaintView();
}

void RoiEditor::checkDoubleClick(QPoint p, qint64 nowMs)
{
    bool bothClose = false;
    if (!m_doubleClick.release(p, nowMs, &bothClose) || !bothClose)
        return;
    if (!settings().isContinueDraw || gSource != 0)
        return;
    CammerViewHost& host = viewHost();
    const int shape = host.drawShape();
    if (shape == DRAW_SHAPE_POLYGON) {
        if (!host.freeHand())
            polyCount = std::max(0, polyCount - 2); // the two clicks added two vertices
        host.endDrawing(DRAW_SHAPE_POLYGON, host.freeHand());
    } else if (shape == DRAW_SHAPE_CIRCLE || shape == DRAW_SHAPE_RECT) {
        host.endDrawing(shape, false);
    }
}

// ---------------------------------------------------------------- panel buttons

void RoiEditor::changeFunc()
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    if (!s || curRoi < 0 || curRoi >= roiCountOf(d))
        return;
    const int t = roiparam::nextEnabledFunc(s->funcType[d][curRoi], settings());
    s->funcType[d][curRoi] = t;
    roiparam::initialParams(t, s->paramA[d][curRoi], s->paramB[d][curRoi], s->paramC[d][curRoi],
                            s->paramD[d][curRoi], settings());
    ShowHideROIPara();
}

void RoiEditor::nextRoi()
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (!s || n == 0)
        return;
    const int from = curRoi >= 0 && curRoi < n ? curRoi : -1;
    for (int i = 1; i <= n; ++i) {
        const int r = ((from + i) % n + n) % n;
        if (!hits(r, pickPos))
            continue;
        DeselectROI();
        setCurRoi(r);
        setSelected(d, r, true);
        ShowHideROIPara();
        repaintView();
        return;
    }
}

void RoiEditor::changeObject()
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    if (!s || curRoi < 0 || curRoi >= roiCountOf(d))
        return;
    const int m = s->shapeKind[d][curRoi] == ROI_KIND_POLYGON ? s->polygon(d, curRoi).count : 2;
    nudgeObject = nudgeObject + 1 < m ? nudgeObject + 1 : 0;
    ShowHideROIPara();
    repaintView();
}

bool RoiEditor::moveAll()
{
    if (curRoi < 0 || curRoi >= roiCountOf(editDetect()))
        return false;
    moveMode = (moveMode + 1) % 3;
    return true;
}

void RoiEditor::moveRois(int dx, int dy)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (!s)
        return;
    int first = 0, last = n - 1;
    if (moveMode != 2) {
        if (curRoi < 0 || curRoi >= n)
            return; // nothing selected: nothing to move
        first = last = curRoi;
    }
    for (int r = first; r <= last; ++r) {
        switch (s->shapeKind[d][r]) {
        case ROI_KIND_POLYGON: {
            RePolygon& poly = s->editPolygon(d, r);
            if (!polygonFits(poly, dx, dy))
                return; // refused as a whole: no refresh either
            for (int i = 0; i < poly.count; ++i)
                poly.points[i] += QPoint(dx, dy);
            break;
        }
        case ROI_KIND_RECT:
            s->rects[d][r].rect.translate(dx, dy);
            CheckInRange(&s->rects[d][r].rect, true);
            break;
        case ROI_KIND_CIRCLE:
            s->circles[d][r].rect.translate(dx, dy);
            CheckInRange(&s->circles[d][r].rect, true);
            s->circles[d][r].UpdateAll();
            break;
        default:
            continue;
        }
        updateGeometry(r);
    }
    ShowHideROIPara();
    repaintView();
}

void RoiEditor::nudge(int step)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    if (!s || curRoi < 0 || curRoi >= roiCountOf(d) || step < 0 || step > 3)
        return;
    const int r = curRoi;
    // (dx, dy) of a point for steps 0..3, and the radius change
    static const int pointDx[4] = {0, -1, 0, 1};
    static const int pointDy[4] = {-1, 0, 1, 0};
    static const int radius[4] = {10, 1, -1, -10};
    switch (s->shapeKind[d][r]) {
    case ROI_KIND_RECT: {
        QRect& rc = s->rects[d][r].rect;
        int x1 = rc.left(), y1 = rc.top(), x2 = rc.right(), y2 = rc.bottom();
        if (nudgeObject == 0) {
            x1 += pointDx[step];
            y1 += pointDy[step];
        } else {
            x2 += pointDx[step];
            y2 += pointDy[step];
        }
        rc.setCoords(x1, y1, x2, y2);
        CheckInRange(&rc, false);
        break;
    }
    case ROI_KIND_CIRCLE: {
        Circle& c = s->circles[d][r];
        if (nudgeObject == 0) {
            c.radius += radius[step];
            c.UpdateRect();
        } else if (nudgeObject == 1) {
            c.innerRadius += radius[step];
        } else {
            c.centerX += pointDx[step];
            c.centerY += pointDy[step];
            c.UpdateRect();
        }
        CheckInRange(&c.rect, false);
        c.UpdateAll();
        break;
    }
    case ROI_KIND_POLYGON: {
        RePolygon& poly = s->editPolygon(d, r);
        if (poly.count <= nudgeObject || nudgeObject < 0)
            return;
        int x = poly.points[nudgeObject].x() + pointDx[step];
        int y = poly.points[nudgeObject].y() + pointDy[step];
        CheckInRange(&x, 1);
        CheckInRange(&y, 0);
        poly.points[nudgeObject] = QPoint(x, y);
        break;
    }
    default:
        return;
    }
    updateGeometry(r);
    repaintView();
}

// ---------------------------------------------------------------- area copy

void RoiEditor::copyArea(QPoint p)
{
    CammerSingleton* s = editSet();
    const int d = editDetect();
    const int n = roiCountOf(d);
    if (!s || n == 0)
        return;
    CammerViewHost& host = viewHost();
    if (!host.ask(lanStr(38)))
        return;
    if (n >= CAMMER_ROIS) {
        host.warn(lanStr(36));
        return;
    }
    int src = curRoi;
    if (src < 0 || src >= n)
        src = lastRoi >= 0 && lastRoi < n ? lastRoi : n - 1;
    setCurRoi(src);
    const int kind = s->shapeKind[d][src];
    if (kind == ROI_KIND_RECT || kind == ROI_KIND_CIRCLE) {
        QRect* rc;
        if (kind == ROI_KIND_RECT) {
            s->rects[d][n] = s->rects[d][src];
            rc = &s->rects[d][n].rect;
        } else {
            s->circles[d][n] = s->circles[d][src];
            rc = &s->circles[d][n].rect;
        }
        const int cx = (rc->left() + rc->right()) / 2, cy = (rc->top() + rc->bottom()) / 2;
        rc->translate(p.x() - cx, p.y() - cy);
        CheckInRange(rc, true);
        if (kind == ROI_KIND_CIRCLE)
            s->circles[d][n].UpdateAll();
    } else {
        s->setPolygon(d, n, s->polygon(d, src));
        RePolygon& poly = s->editPolygon(d, n);
        const QPoint origin = poly.count > 0 ? poly.points[0] : QPoint();
        for (int i = 0; i < poly.count; ++i) {
            int x = p.x() + poly.points[i].x() - origin.x();
            int y = p.y() + poly.points[i].y() - origin.y();
            CheckInRange(&x, 1);
            CheckInRange(&y, 0);
            poly.points[i] = QPoint(x, y);
        }
    }
    s->shapeKind[d][n] = kind;
    updateGeometry(n);
    setSelected(d, n, true);
    setSelected(d, src, false);
    s->paramA[d][n] = s->paramA[d][src];
    s->paramB[d][n] = s->paramB[d][src];
    s->paramC[d][n] = s->paramC[d][src];
    s->paramD[d][n] = s->paramD[d][src];
    s->funcType[d][n] = s->funcType[d][src];
    if (d == 0)
        s->ngGroup[n] = s->ngGroup[src];
    m_data->roiValue[d][n] = 0;
    s->roiCount[d] = n + 1;
    setCurRoi(n);
    ShowHideROIPara();
    repaintView();
}

// ---------------------------------------------------------------- comparison

namespace {
bool sameRect(const ClustomRect& a, const ClustomRect& b)
{
    return a.rect == b.rect && a.imageRect == b.imageRect;
}
bool sameCircle(const Circle& a, const Circle& b)
{
    return a.rect == b.rect && a.centerX == b.centerX && a.centerY == b.centerY && a.radius == b.radius
        && a.innerRadius == b.innerRadius && a.imageRect == b.imageRect;
}
bool samePolygon(const RePolygon& a, const RePolygon& b)
{
    if (a.count != b.count || a.hand != b.hand || a.imageRect != b.imageRect)
        return false;
    const size_t n = static_cast<size_t>(std::max(0, std::min(a.count, MAX_POLYGON_POINTS)));
    return std::equal(a.points, a.points + n, b.points) && std::equal(a.imagePoints, a.imagePoints + n, b.imagePoints);
}
} // namespace

bool sameRoiGeometry(const CammerSingleton& a, const CammerSingleton& b, int d, int r, int kind)
{
    if (d < 0 || d >= CAMMER_DETECTS || r < 0 || r >= CAMMER_ROIS)
        return true;
    switch (kind) {
    case ROI_KIND_RECT: return sameRect(a.rects[d][r], b.rects[d][r]);
    case ROI_KIND_CIRCLE: return sameCircle(a.circles[d][r], b.circles[d][r]);
    default: return samePolygon(a.polygon(d, r), b.polygon(d, r));
    }
}

bool sameRois(const CammerSingleton& a, const CammerSingleton& b)
{
    for (int d = 0; d < CAMMER_DETECTS; ++d) {
        if (a.roiCount[d] != b.roiCount[d])
            return false;
        const int n = std::max(0, std::min(a.roiCount[d], CAMMER_ROIS));
        for (int r = 0; r < n; ++r) {
            if (a.shapeKind[d][r] != b.shapeKind[d][r] || a.funcType[d][r] != b.funcType[d][r]
                || a.paramA[d][r] != b.paramA[d][r] || a.paramB[d][r] != b.paramB[d][r]
                || a.paramC[d][r] != b.paramC[d][r] || a.paramD[d][r] != b.paramD[d][r])
                return false;
            if (d == 0 && a.ngGroup[r] != b.ngGroup[r])
                return false;
            switch (a.shapeKind[d][r]) {
            case ROI_KIND_RECT:
                if (!sameRect(a.rects[d][r], b.rects[d][r]))
                    return false;
                break;
            case ROI_KIND_CIRCLE:
                if (!sameCircle(a.circles[d][r], b.circles[d][r]))
                    return false;
                break;
            case ROI_KIND_POLYGON:
                if (!samePolygon(a.polygon(d, r), b.polygon(d, r)))
                    return false;
                break;
            default:
                break;
            }
        }
    }
    return true;
}
