#include "circle.h"

#include "miscfunc.h"

#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>

Circle::Circle()
    : rect(), imageRect(), centerX(0), centerY(0), radius(0), innerRadius(0), imageCenterX(0),
      imageCenterY(0), imageRadius(0), imageInnerRadius(0), scaleX(1.0f), scaleY(1.0f),
      hitHandle(-1), selected(false), reserved()
{
    UpdateAll();
}

void Circle::UpdateRect()
{
    if (innerRadius > radius)
        innerRadius = radius;
    else if (innerRadius < 0)
        innerRadius = 0;
    if (centerX < radius)
        radius = centerX;
    int top;
    if (centerY < radius) {
        radius = centerY;
        top = 0;
    } else {
        top = centerY - radius;
    }
    rect.setCoords(centerX - radius, top, centerX + radius - 1, top + 2 * radius - 1);
}

void Circle::UpdateAll()
{
    const int half = std::min(rect.width() / 2, rect.height() / 2);
    radius = half;
    centerX = rect.left() + half;
    centerY = rect.top() + half;
    UpdateRect();
}

bool Circle::PtInCtrl(QPoint p, int* handle)
{
    hitHandle = -1;
    if (!selected) {
        *handle = -1;
        return false;
    }
    const long long ddx = p.x() - centerX, ddy = p.y() - centerY;
    const long long d2 = ddx * ddx + ddy * ddy;
    const long long r = radius;
    if (d2 > r * r + 40 * r + 400 || d2 < r * r - 40 * r + 400) {
        *handle = -1;
        return false;
    }
    int h = -1;
    if (LineAround(p.x(), centerX, 20))
        h = p.y() <= centerY ? 1 : 5;
    else if (LineAround(p.y(), centerY, 20))
        h = p.x() >= centerX ? 3 : 7;
    else if (p.x() < centerX && p.y() > centerY)
        h = 0;
    else if (p.x() < centerX && p.y() < centerY)
        h = 6;
    else if (p.x() > centerX && p.y() > centerY)
        h = 2;
    else
        h = 4;
    hitHandle = h;
    *handle = h;
    return true;
}

bool Circle::Contains(QPoint p) const
{
    return rect.left() - 20 <= p.x() && p.x() <= rect.right() + 20 && rect.top() - 20 <= p.y()
        && p.y() <= rect.bottom() + 20;
}

void Circle::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

void Circle::Resize(int /*handle*/, QPoint /*from*/, QPoint to)
{
    const float ddx = static_cast<float>(to.x() - centerX);
    const float ddy = static_cast<float>(to.y() - centerY);
    radius = static_cast<int>(std::sqrt(ddx * ddx + ddy * ddy));
    UpdateRect();
}

void Circle::setImageRect()
{
    const float r = static_cast<float>(radius), ri = static_cast<float>(innerRadius);
    imageRadius = static_cast<int>(std::nearbyint((r / scaleX + r / scaleY) * 0.5f));
    imageInnerRadius = static_cast<int>(std::nearbyint((ri / scaleX + ri / scaleY) * 0.5f));
    imageCenterX = static_cast<int>(static_cast<float>(centerX) / scaleX);
    imageCenterY = static_cast<int>(static_cast<float>(centerY) / scaleY);
    if (imageCenterX < imageRadius)
        imageRadius = imageCenterX;
    int top;
    if (imageCenterY < imageRadius) {
        imageRadius = imageCenterY;
        top = 0;
    } else {
        top = imageCenterY - imageRadius;
    }
    QRect r2;
    r2.setCoords(imageCenterX - imageRadius, top, imageCenterX + imageRadius - 1,
                 top + 2 * imageRadius - 1);
    // A ring near the right or bottom edge is cut to the frame, so that
    // training and evaluation never read outside it.
    const QRect frame = ImageFrameRect(scaleX, scaleY);
    if (!frame.isEmpty())
        r2 = r2.intersected(frame);
    if (r2.isEmpty())
        r2 = QRect();
    imageRect = r2;
}

cv::Mat Circle::UpdateMask() const
{
    const int rows = std::max(0, imageRect.height()), cols = std::max(0, imageRect.width());
    cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
    const long long outer2 = static_cast<long long>(imageRadius) * imageRadius;
    const long long inner2 = static_cast<long long>(imageInnerRadius) * imageInnerRadius;
    for (int i = 0; i < rows; ++i) {
        uchar* row = mask.ptr<uchar>(i);
        const long long yy = imageRect.top() + i - imageCenterY;
        for (int j = 0; j < cols; ++j) {
            const long long xx = imageRect.left() + j - imageCenterX;
            const long long d2 = xx * xx + yy * yy;
            if (inner2 <= d2 && d2 < outer2)
                row[j] = 255;
        }
    }
    return mask;
}

void Circle::Draw(QPainter& painter) const
{
    painter.save();
    QPen pen = painter.pen();
    pen.setWidth(3);
    painter.setPen(pen);
    if (selected) {
        const QPoint handles[4] = {QPoint(centerX, rect.top()), QPoint(rect.right(), centerY),
                                   QPoint(centerX, rect.bottom()), QPoint(rect.left(), centerY)};
        const int ids[4] = {1, 3, 5, 7};
        for (int i = 0; i < 4; ++i) {
            pen.setColor(hitHandle == ids[i] ? Qt::yellow : Qt::magenta);
            painter.setPen(pen);
            painter.drawRect(QRect(QPoint(handles[i].x() - 10, handles[i].y() - 10),
                                   QPoint(handles[i].x() + 9, handles[i].y() + 9)));
        }
        pen.setColor(Qt::magenta);
        painter.setPen(pen);
    }
    painter.drawEllipse(rect);
    pen.setColor(Qt::yellow);
    painter.setPen(pen);
    QRect inner;
    inner.setCoords(centerX - innerRadius, centerY - innerRadius, centerX + innerRadius - 1,
                    centerY + innerRadius - 1);
    painter.drawEllipse(inner);
    painter.restore();
}
