#include "viewlayout.h"

namespace {

// Grid of the overview by camera count: columns and rows of the cells.
void gridOf(int numCamera, int& columns, int& rows)
{
    if (numCamera <= 2) {
        columns = 2;
        rows = 1;
    } else if (numCamera <= 4) {
        columns = 2;
        rows = 2;
    } else if (numCamera <= 6) {
        columns = 3;
        rows = 2;
    } else {
        columns = 4;
        rows = 2;
    }
}

} // namespace

ViewLayout layoutCameraViews(int numCamera, int shownView, int screenW, int screenH)
{
    ViewLayout l;
    if (numCamera <= 0)
        return l;
    numCamera = qMin(numCamera, 8);
    l.rects.fill(QRect(), numCamera);
    l.visible.fill(false, numCamera);
    if (numCamera == 1) {
        l.rects[0] = QRect(0, 0, screenW, screenH);
        l.visible[0] = true;
        l.cellWidth = screenW;
        l.cellHeight = screenH;
        return l;
    }
    l.setScales = true;
    if (shownView == numCamera) {
        int columns = 0, rows = 0;
        gridOf(numCamera, columns, rows);
        const int w = columns == 3 ? screenW / 3 + 1 : screenW / columns;
        const int h = screenH / rows;
        for (int i = 0; i < numCamera; ++i) {
            l.rects[i] = QRect((i % columns) * w, (i / columns) * h, w, h);
            l.visible[i] = true;
        }
        l.cellWidth = w;
        l.cellHeight = h;
        return l;
    }
    if (shownView >= 0 && shownView < numCamera) {
        l.rects[shownView] = QRect(0, 0, screenW, screenH);
        l.visible[shownView] = true;
    }
    l.cellWidth = screenW;
    l.cellHeight = screenH;
    return l;
}

ZoomState zoomAbout(const ZoomState& z, float factor, QPoint anchor)
{
    ZoomState out = z;
    if (factor == 1.0f) {
        out.offsetX = 0.0;
        out.offsetY = 0.0;
    } else {
        const float qx = float((anchor.x() - z.offsetX) / z.scale);
        const float qy = float((anchor.y() - z.offsetY) / z.scale);
        out.offsetX = anchor.x() - double(qx * factor);
        out.offsetY = anchor.y() - double(qy * factor);
    }
    out.scale = factor;
    return out;
}

bool panZoom(ZoomState& z, QPoint& dragPoint, QPoint to)
{
    if (z.scale <= 1.0)
        return false;
    const QPoint from = dragPoint;
    dragPoint = to;
    z.offsetX += to.x() - from.x();
    z.offsetY += to.y() - from.y();
    return true;
}

bool zoomSliderShown(bool useMScale, int numCamera, int shownView)
{
    return useMScale && (numCamera == 1 || shownView != numCamera);
}
