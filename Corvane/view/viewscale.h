#pragma once
// Scale maths of the camera view. Three spaces: view pixels (the widget),
// screen coordinates (the view as if it filled the screen, gShowW x gShowH,
// without zoom; ROI outlines live here) and image pixels (the camera frame).

#include <QPoint>
#include <QPointF>
#include <QRect>

namespace viewscale {

// Ratio of two sizes as the view keeps it (view pixels per screen or image pixel).
float ratio(int numerator, int denominator);

// The screen point of a pointer position: the local position rounded to whole
// pixels, then (trunc((x - ox) / z), trunc((y - oy) / z)).
QPoint screenPoint(QPointF local, double ox, double oy, double z);
// The rounded local position.
QPoint roundedLocal(QPointF local);

// The image pixel under view pixel (x, y) of the shown view: column
// trunc((x - ox) * W / (screenW * z)), row likewise; the difference is taken
// in single precision, multiplied in single precision and divided in double.
QPoint readoutPixel(int x, int y, int frameW, int frameH, int screenW, int screenH, double ox, double oy,
                    double z);

// An inclusive image rectangle cut to the frame [0, W) x [0, H); empty when
// nothing of it lies inside. Every per-pixel loop goes through this first:
// a ring's image rectangle can pass the right and bottom edges.
QRect clipToFrame(const QRect& inclusive, int frameW, int frameH);
// The same for an end-exclusive rectangle (x1 <= x < x2), returned inclusive.
QRect clipExclusiveToFrame(int x1, int y1, int x2, int y2, int frameW, int frameH);

// The square of side b centred on (px, py): corners (px - b/2, py - b/2) and
// (px - b/2 + b - 1, py - b/2 + b - 1), b/2 rounded toward zero.
QRect centredSquare(int px, int py, int b);

} // namespace viewscale
