// The arrangement of the camera views and the zoom and pan of a full-screen
// view (the numbers come from viewlayout.h).

#include "mojuwizard.h"

#include "cammerwidget.h"
#include "miscfunc.h"
#include "slider.h"
#include "wizardpara.h"

namespace {
void repaintViews(RiDoWizard* w)
{
    w->update();
    for (CammerWidget* v : w->cameraViews)
        if (v)
            v->update();
}
} // namespace

void RiDoWizard::ChangeCammer()
{
    zoomOffsetX = zoomOffsetY = 0.0;
    zoomScale = 1.0;
    showhideMscale();
    if (zoomSlider)
        zoomSlider->setToMinValue();
    if (numCamera <= 0)
        return;
    if (numCamera == 1)
        shownView = 0;
    const ViewLayout l = layoutCameraViews(numCamera, shownView, gShowW, gShowH);
    for (int c = 0; c < numCamera; ++c) {
        CammerWidget* v = cameraViews[c];
        if (!v)
            continue;
        if (l.visible.value(c)) {
            v->setGeometry(l.rects.at(c));
            v->show();
        } else {
            v->hide();
        }
        if (!l.setScales)
            continue;
        // A hidden view keeps being updated, scaled as if it filled the screen.
        v->winSW = float(l.cellWidth) / float(gShowW);
        v->winSH = float(l.cellHeight) / float(gShowH);
        if (v->imageWidth > 0 && v->imageHeight > 0) {
            v->showSW = float(l.cellWidth) / float(v->imageWidth);
            v->showSH = float(l.cellHeight) / float(v->imageHeight);
        }
    }
}

void RiDoWizard::MScale(float factor)
{
    const ZoomState z = zoomAbout(zoom(), factor, zoomAnchor);
    zoomOffsetX = z.offsetX;
    zoomOffsetY = z.offsetY;
    zoomScale = z.scale;
    repaintViews(this);
}

void RiDoWizard::MScaleSetToMin()
{
    if (zoomSlider)
        zoomSlider->setToMinValue();
}

void RiDoWizard::updateMScale(int x, int y)
{
    ZoomState z = zoom();
    if (!panZoom(z, dragPoint, QPoint(x, y)))
        return;
    zoomOffsetX = z.offsetX;
    zoomOffsetY = z.offsetY;
    repaintViews(this);
    if (zoomSlider)
        zoomSlider->startTimer();
}

void RiDoWizard::showhideMscale()
{
    if (zoomSlider)
        zoomSlider->setVisible(zoomSliderShown(liveSettings().isUseMScale != 0, numCamera, shownView));
}

void RiDoWizard::showhideMscale(bool visible)
{
    if (zoomSlider)
        zoomSlider->setVisible(visible);
}
