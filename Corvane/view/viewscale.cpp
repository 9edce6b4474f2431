#include "viewscale.h"

#include <algorithm>
#include <cmath>

namespace viewscale {

float ratio(int numerator, int denominator)
{
    if (denominator == 0)
        return 1.0f;
    return static_cast<float>(numerator) / static_cast<float>(denominator);
}

QPoint roundedLocal(QPointF local)
{
    return QPoint(qRound(local.x()), qRound(local.y()));
}

QPoint screenPoint(QPointF local, double ox, double oy, double z)
{
    const QPoint r = roundedLocal(local);
    if (!(z > 0.0) || !std::isfinite(z))
        z = 1.0;
    return QPoint(static_cast<int>(std::trunc((r.x() - ox) / z)), static_cast<int>(std::trunc((r.y() - oy) / z)));
}

QPoint readoutPixel(int x, int y, int frameW, int frameH, int screenW, int screenH, double ox, double oy, double z)
{
    if (!(z > 0.0) || !std::isfinite(z) || screenW <= 0 || screenH <= 0)
        return QPoint(-1, -1);
    const float dx = static_cast<float>(x - ox);
    const float dy = static_cast<float>(y - oy);
    const float px = dx * static_cast<float>(frameW);
    const float py = dy * static_cast<float>(frameH);
    const double col = static_cast<double>(px) / (static_cast<double>(screenW) * z);
    const double row = static_cast<double>(py) / (static_cast<double>(screenH) * z);
    auto toInt = [](double v) {
        if (!std::isfinite(v) || v > 2e9 || v < -2e9)
            return -1;
        return static_cast<int>(std::trunc(v));
    };
    return QPoint(toInt(col), toInt(row));
}

QRect clipToFrame(const QRect& r, int frameW, int frameH)
{
    if (frameW <= 0 || frameH <= 0 || r.isEmpty())
        return QRect();
    const int x1 = std::max(r.left(), 0);
    const int y1 = std::max(r.top(), 0);
    const int x2 = std::min(r.right(), frameW - 1);
    const int y2 = std::min(r.bottom(), frameH - 1);
    if (x1 > x2 || y1 > y2)
        return QRect();
    return QRect(QPoint(x1, y1), QPoint(x2, y2));
}

QRect clipExclusiveToFrame(int x1, int y1, int x2, int y2, int frameW, int frameH)
{
    if (x2 <= x1 || y2 <= y1)
        return QRect();
    return clipToFrame(QRect(QPoint(x1, y1), QPoint(x2 - 1, y2 - 1)), frameW, frameH);
}

QRect centredSquare(int px, int py, int b)
{
    const int left = px - b / 2;
    const int top = py - b / 2;
    return QRect(QPoint(left, top), QPoint(left + b - 1, top + b - 1));
}

} // namespace viewscale
