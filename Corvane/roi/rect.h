#pragma once
// A rectangular ROI in display coordinates (the gShowW x gShowH screen grid)
// and in camera image coordinates. Plain data without heap members: the
// parameter store copies thousands of shapes with one memory copy.

#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>

class QPainter;

class ClustomRect
{
public:
    ClustomRect();
    ~ClustomRect() = default;

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }

    // Handle under p (0 top-left corner, then clockwise: 1 top edge, 2 top-right,
    // 3 right edge, 4 bottom-right, 5 bottom edge, 6 bottom-left, 7 left edge);
    // only a selected rectangle answers. Writes the handle or -1.
    bool PtInCtrl(QPoint p, int* handle);
    // p lies in rect grown by 20 pixels on every side.
    bool Contains(QPoint p) const;
    void setShowA(float sx, float sy);
    // Moves the sides of a handle by the pointer displacement; no clamping.
    void Resize(int handle, QPoint from, QPoint to);
    // Image rectangle from the display one, cut to the camera frame.
    void setImageRect();
    // 8-bit mask of imageRect's size, 255 everywhere.
    cv::Mat UpdateMask() const;
    void Draw(QPainter& painter) const;
    void GetRectExt(QRect& out) const { out = rect; }

    QRect rect;           // display coordinates, inclusive corners
    QRect imageRect;      // image coordinates
    int dx, dy;           // displacement applied by the last Resize
    float scaleX, scaleY; // display-to-image scale factors
    int hitHandle;        // handle of the last PtInCtrl, -1 none
    bool selected;
    // Explicit filler (always 0) so that the object has no padding bytes and
    // equal shapes are equal byte for byte.
    char reserved[3];
};
static_assert(sizeof(ClustomRect) == 2 * sizeof(QRect) + 5 * 4 + 4, "ClustomRect must have no padding");
