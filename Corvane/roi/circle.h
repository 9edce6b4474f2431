#pragma once
// A ring ROI: a disc of outer radius minus a disc of inner radius (0 = full
// disc), in display and in camera image coordinates. Plain data.

#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>

class QPainter;

class Circle
{
public:
    Circle();
    ~Circle() = default;

    // Bounds the radii and recomputes rect from centre and radius.
    void UpdateRect();
    // Centre and radius from rect, then UpdateRect.
    void UpdateAll();
    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    // Handles 1 top, 3 right, 5 bottom, 7 left, 0/2/4/6 the diagonal quadrants;
    // a touch must lie within 20 pixels of the outer circle.
    bool PtInCtrl(QPoint p, int* handle);
    bool Contains(QPoint p) const;
    void setShowA(float sx, float sy);
    // New outer radius = distance of `to` from the centre; the centre stays.
    void Resize(int handle, QPoint from, QPoint to);
    // Image geometry; imageRect is cut to the camera frame.
    void setImageRect();
    // 8-bit mask of imageRect's size, 255 on the ring.
    cv::Mat UpdateMask() const;
    void Draw(QPainter& painter) const;
    void GetRectExt(QRect& out) const { out = rect; }

    QRect rect;       // bounding square of the outer circle, display coordinates
    QRect imageRect;  // bounding square in image coordinates, cut to the frame
    int centerX, centerY, radius, innerRadius;
    int imageCenterX, imageCenterY, imageRadius, imageInnerRadius;
    float scaleX, scaleY;
    int hitHandle;
    bool selected;
    char reserved[3]; // always 0: no padding bytes
};
static_assert(sizeof(Circle) == 2 * sizeof(QRect) + 11 * 4 + 4, "Circle must have no padding");
