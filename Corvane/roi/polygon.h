#pragma once
// A polygon ROI, drawn vertex by vertex or traced free-hand. Holds its
// vertices inline (no heap), in display and in camera image coordinates.

#include <QPoint>
#include <QRect>
#include <opencv2/core.hpp>

class QPainter;

constexpr int MAX_POLYGON_POINTS = 8096;

class RePolygon
{
public:
    RePolygon();
    // n display vertices (n <= MAX_POLYGON_POINTS); image vertices stay zero
    // until setImageRect.
    RePolygon(int n, QPoint* vertices);
    ~RePolygon() = default;

    bool IsSelected() const { return selected; }
    void SetSelected(bool on) { selected = on; }
    void SetHand(bool on) { hand = on; }
    bool getHand() const { return hand; }
    // First vertex within 20 pixels of p (only when selected); -1 otherwise.
    bool PtInCtrl(QPoint p, int* vertex);
    // Moves one vertex unless it would reach the screen margin.
    void Resize(int vertex, QPoint from, QPoint to, float sx, float sy);
    void BoundingRect();
    // Image vertices and both boxes.
    void setImageRect();
    void setShowA(float sx, float sy);
    bool Contains(QPoint& p) const;
    // 8-bit mask of imageRect's size: 255 strictly inside the outline through
    // imagePoints, 0 on and outside it. Empty with fewer than 2 vertices.
    cv::Mat UpdateMask() const;
    void Draw(QPainter& painter) const;
    void setNode(int n) { node = n; }

    int count;
    QPoint points[MAX_POLYGON_POINTS];
    QPoint imagePoints[MAX_POLYGON_POINTS];
    QRect rect;       // display box
    QRect imageRect;  // image box, cut to the camera frame
    int dx, dy;
    float scaleX, scaleY;
    int node;
    bool selected;
    bool hand;
    char reserved[2]; // always 0: no padding bytes
};
static_assert(sizeof(RePolygon) == 4 + 2 * MAX_POLYGON_POINTS * sizeof(QPoint) + 2 * sizeof(QRect) + 5 * 4 + 4,
              "RePolygon must have no padding");

// The outline through n vertices as RePolygon::Draw draws it (3-pixel pen
// of the painter's colour; a selected polygon in magenta, with the vertex
// handles unless it was traced free-hand, vertex `node` in yellow).
void DrawPolygonOutline(QPainter& painter, const QPoint* vertices, int n, bool selected, bool hand, int node);

// Mask of `box` (rows = box height, columns = box width): 255 where the point
// (box.left + column, box.top + row) lies strictly inside the closed outline
// through the n vertices, 0 on the outline or outside. Gives exactly the
// result of a per-pixel cv::pointPolygonTest(..., false) > 0, by scanlines.
cv::Mat PolygonInsideMask(const QPoint* vertices, int n, const QRect& box);
