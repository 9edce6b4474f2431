#include "rect.h"

#include "miscfunc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

namespace {

int roundHalfEven(float v)
{
    return static_cast<int>(std::nearbyint(v));
}

} // namespace

ClustomRect::ClustomRect()
    : rect(), imageRect(), dx(0), dy(0), scaleX(1.0f), scaleY(1.0f), hitHandle(-1),
      selected(false), reserved()
{
}

bool ClustomRect::PtInCtrl(QPoint p, int* handle)
{
    hitHandle = -1;
    if (!selected) {
        *handle = -1;
        return false;
    }
    const int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    const int quarterW = (x2 - x1 + 1) / 4;
    const int quarterH = (y2 - y1 + 1) / 4;
    int h = -1;
    if (PointAround(p, QPoint(x1, y1), 20))
        h = 0;
    else if (PointAround(p, QPoint(x2, y1), 20))
        h = 2;
    else if (PointAround(p, QPoint(x1, y2), 20))
        h = 6;
    else if (PointAround(p, QPoint(x2, y2), 20))
        h = 4;
    else if (LineAround(p.x(), x1, p.y(), y1, y2, quarterW))
        h = 7;
    else if (LineAround(p.x(), x2, p.y(), y1, y2, quarterW))
        h = 3;
    else if (LineAround(p.y(), y1, p.x(), x1, x2, quarterH))
        h = 1;
    else if (LineAround(p.y(), y2, p.x(), x1, x2, quarterH))
        h = 5;
    *handle = h;
    hitHandle = h;
    return h >= 0;
}

bool ClustomRect::Contains(QPoint p) const
{
    return rect.left() - 20 <= p.x() && p.x() <= rect.right() + 20 && rect.top() - 20 <= p.y()
        && p.y() <= rect.bottom() + 20;
}

void ClustomRect::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

void ClustomRect::Resize(int handle, QPoint from, QPoint to)
{
    const int ddx = to.x() - from.x();
    const int ddy = to.y() - from.y();
    int x1 = rect.left(), y1 = rect.top(), x2 = rect.right(), y2 = rect.bottom();
    switch (handle) {
    case 0: x1 += ddx; y1 += ddy; dx = ddx; dy = ddy; break;
    case 1: y1 += ddy; dy = ddy; break;
    case 2: x2 += ddx; y1 += ddy; dx = ddx; dy = ddy; break;
    case 3: x2 += ddx; dx = ddx; break;
    case 4: x2 += ddx; y2 += ddy; dx = ddx; dy = ddy; break;
    case 5: y2 += ddy; dy = ddy; break;
    case 6: x1 += ddx; y2 += ddy; dx = ddx; dy = ddy; break;
    case 7: x1 += ddx; dx = ddx; break;
    default: return;
    }
    rect.setCoords(x1, y1, x2, y2);
}

void ClustomRect::setImageRect()
{
    const int x1 = rect.left(), y1 = rect.top();
    const int left = roundHalfEven(static_cast<float>(x1) / scaleX);
    const int top = roundHalfEven(static_cast<float>(y1) / scaleY);
    const int w = roundHalfEven(static_cast<float>(rect.right() - x1 + 1) / scaleX);
    const int h = roundHalfEven(static_cast<float>(rect.bottom() - y1 + 1) / scaleY);
    QRect r;
    r.setCoords(left, top, left + w - 1, top + h - 1);
    // Training and evaluation cut the frame at imageRect: never reach outside it.
    const QRect frame = ImageFrameRect(scaleX, scaleY);
    if (!frame.isEmpty())
        r = r.intersected(frame);
    if (r.isEmpty())
        r = QRect();
    imageRect = r;
}

cv::Mat ClustomRect::UpdateMask() const
{
    return cv::Mat(std::max(0, imageRect.height()), std::max(0, imageRect.width()), CV_8UC1,
                   cv::Scalar(255));
}

void ClustomRect::Draw(QPainter& painter) const
{
    painter.save();
    QPen pen = painter.pen();
    pen.setWidth(3);
    painter.setPen(pen);
    if (!selected) {
        painter.drawRect(rect);
    } else {
        const QPoint corners[4] = {rect.topLeft(), rect.topRight(), rect.bottomRight(),
                                   rect.bottomLeft()};
        const int cornerHandles[4] = {0, 2, 4, 6};
        for (int i = 0; i < 4; ++i) {
            pen.setColor(hitHandle == cornerHandles[i] ? Qt::yellow : Qt::magenta);
            painter.setPen(pen);
            painter.drawRect(QRect(QPoint(corners[i].x() - 10, corners[i].y() - 10),
                                   QPoint(corners[i].x() + 9, corners[i].y() + 9)));
        }
        const int edgeHandles[4] = {1, 3, 5, 7};
        for (int i = 0; i < 4; ++i) {
            pen.setColor(hitHandle == edgeHandles[i] ? Qt::yellow : Qt::magenta);
            painter.setPen(pen);
            painter.drawLine(corners[i], corners[(i + 1) % 4]);
        }
    }
    painter.restore();
}
