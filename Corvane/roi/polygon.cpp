#include "polygon.h"

#include "miscfunc.h"

#include <QPainter>
#include <QPen>
#include <QPolygon>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstring>
#include <vector>

RePolygon::RePolygon()
    : count(0), points(), imagePoints(), rect(), imageRect(), dx(0), dy(0), scaleX(1.0f),
      scaleY(1.0f), node(-1), selected(false), hand(false), reserved()
{
}

RePolygon::RePolygon(int n, QPoint* vertices) : RePolygon()
{
    count = std::max(0, std::min(n, MAX_POLYGON_POINTS));
    if (count > 0)
        std::copy(vertices, vertices + count, points);
}

bool RePolygon::PtInCtrl(QPoint p, int* vertex)
{
    if (selected) {
        for (int i = 0; i < count; ++i) {
            if (PointAround(p, points[i], 20)) {
                node = i;
                *vertex = i;
                return true;
            }
        }
    }
    node = -1;
    *vertex = -1;
    return false;
}

void RePolygon::Resize(int vertex, QPoint from, QPoint to, float sx, float sy)
{
    dx = to.x() - from.x();
    dy = to.y() - from.y();
    if (vertex < 0 || vertex >= count)
        return;
    const int x = points[vertex].x() + dx;
    const int y = points[vertex].y() + dy;
    if (x <= 2 || x >= gShowW - 2 || y <= 2 || y >= gShowH - 2)
        return;
    points[vertex] = QPoint(x, y);
    imagePoints[vertex] = QPoint(static_cast<int>(std::nearbyint(static_cast<float>(x) / sx)),
                                 static_cast<int>(std::nearbyint(static_cast<float>(y) / sy)));
}

void RePolygon::BoundingRect()
{
    if (count >= 2) {
        int ixMin = INT_MAX, iyMin = INT_MAX, ixMax = INT_MIN, iyMax = INT_MIN;
        int xMin = INT_MAX, yMin = INT_MAX, xMax = INT_MIN, yMax = INT_MIN;
        for (int i = 0; i < count; ++i) {
            ixMin = std::min(ixMin, imagePoints[i].x());
            ixMax = std::max(ixMax, imagePoints[i].x());
            iyMin = std::min(iyMin, imagePoints[i].y());
            iyMax = std::max(iyMax, imagePoints[i].y());
            xMin = std::min(xMin, points[i].x());
            xMax = std::max(xMax, points[i].x());
            yMin = std::min(yMin, points[i].y());
            yMax = std::max(yMax, points[i].y());
        }
        imageRect.setCoords(ixMin, iyMin, ixMax - 1, iyMax - 1);
        rect.setCoords(xMin - 20, yMin - 20, xMax - 1, yMax - 1);
    } else {
        const QPoint ip = imagePoints[0], p = points[0];
        imageRect.setCoords(ip.x(), ip.y(), ip.x() - 1, ip.y() - 1);
        rect.setCoords(p.x() - 20, p.y() - 20, p.x() - 1, p.y() - 1);
    }
    // The mask and the frame cut-outs of training and evaluation use imageRect:
    // keep it inside the camera frame.
    const QRect frame = ImageFrameRect(scaleX, scaleY);
    if (!frame.isEmpty() && !imageRect.isEmpty()) {
        imageRect = imageRect.intersected(frame);
        if (imageRect.isEmpty())
            imageRect = QRect();
    }
}

void RePolygon::setImageRect()
{
    for (int i = 0; i < count; ++i)
        imagePoints[i] =
            QPoint(static_cast<int>(std::nearbyint(static_cast<float>(points[i].x()) / scaleX)),
                   static_cast<int>(std::nearbyint(static_cast<float>(points[i].y()) / scaleY)));
    BoundingRect();
}

void RePolygon::setShowA(float sx, float sy)
{
    scaleX = sx;
    scaleY = sy;
}

bool RePolygon::Contains(QPoint& p) const
{
    if (rect.right() - rect.left() < 79 || rect.bottom() - rect.top() < 79)
        return rect.contains(p, false);
    if (count < 1)
        return false;
    std::vector<cv::Point> contour(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        contour[static_cast<size_t>(i)] = cv::Point(points[i].x(), points[i].y());
    return cv::pointPolygonTest(contour, cv::Point2f(static_cast<float>(p.x()),
                                                     static_cast<float>(p.y())),
                                false) > 0;
}

cv::Mat RePolygon::UpdateMask() const
{
    if (count < 2)
        return cv::Mat();
    return PolygonInsideMask(imagePoints, count, imageRect);
}

void RePolygon::Draw(QPainter& painter) const
{
    DrawPolygonOutline(painter, points, count, selected, hand, node);
}

void DrawPolygonOutline(QPainter& painter, const QPoint* vertices, int n, bool selected, bool hand, int node)
{
    painter.save();
    QPen pen = painter.pen();
    pen.setWidth(3);
    painter.setPen(pen);
    if (selected && !hand) {
        for (int i = 0; i < n; ++i) {
            pen.setColor(i == node ? Qt::yellow : Qt::magenta);
            painter.setPen(pen);
            painter.drawRect(QRect(QPoint(vertices[i].x() - 10, vertices[i].y() - 10),
                                   QPoint(vertices[i].x() + 9, vertices[i].y() + 9)));
        }
    }
    if (selected) {
        pen.setColor(Qt::magenta);
        painter.setPen(pen);
    }
    painter.drawPolygon(vertices, n, Qt::OddEvenFill);
    painter.restore();
}

namespace {
// The rows y of by0..by1 in which edge (a, b) is crossed, lo..hi:
// min(a.y, b.y) <= y < max(a.y, b.y), so that a vertex two edges share counts
// once. False when there are none (a horizontal edge or one outside the rows).
// Both the counting and the filling pass take the rows from here, so that they
// agree on how many crossings each row has.
bool crossedRows(QPoint a, QPoint b, int by0, int by1, int* lo, int* hi)
{
    if (a.y() == b.y())
        return false;
    *lo = std::max(std::min(a.y(), b.y()), by0);
    *hi = std::min(std::max(a.y(), b.y()) - 1, by1);
    return *lo <= *hi;
}
} // namespace

// Scanline form of the strict point-in-polygon test. For a pixel row y an
// edge (a, b) is crossed when exactly one of its ends lies at or above y
// (a.y <= y xor b.y <= y); a pixel x counts the edge when x < X, X being the
// exact crossing abscissa. The pixel is inside when it counts an odd number of
// edges and lies on no edge: not on a crossing exactly, not on a vertex and
// not on a horizontal edge of its row. That is the rule of
// cv::pointPolygonTest for integer contours, evaluated per row instead of per
// pixel, in integer arithmetic.
cv::Mat PolygonInsideMask(const QPoint* v, int n, const QRect& box)
{
    const int cols = std::max(0, box.width());
    const int rows = std::max(0, box.height());
    cv::Mat mask = cv::Mat::zeros(rows, cols, CV_8UC1);
    if (n < 2 || rows == 0 || cols == 0)
        return mask;
    const int bx0 = box.left(), by0 = box.top();
    const int bx1 = box.right(), by1 = box.bottom();

    // Pass 1: how many crossings each row gets (difference array over rows).
    std::vector<int> start(static_cast<size_t>(rows) + 1, 0);
    for (int i = 0; i < n; ++i) {
        int lo, hi;
        if (!crossedRows(v[i == 0 ? n - 1 : i - 1], v[i], by0, by1, &lo, &hi))
            continue;
        start[static_cast<size_t>(lo - by0)] += 1;
        start[static_cast<size_t>(hi - by0) + 1] -= 1;
    }
    // Turn per-row counts into start offsets.
    std::vector<int> rowCount(static_cast<size_t>(rows));
    int run = 0;
    for (int r = 0; r < rows; ++r) {
        run += start[static_cast<size_t>(r)];
        rowCount[static_cast<size_t>(r)] = run;
    }
    int total = 0;
    for (int r = 0; r < rows; ++r) {
        start[static_cast<size_t>(r)] = total;
        total += rowCount[static_cast<size_t>(r)];
    }
    start[static_cast<size_t>(rows)] = total;
    if (total == 0)
        return mask;

    // Pass 2: for every crossing the last counting column t (x <= t counts it)
    // and the exact crossing column when it is an integer.
    struct Crossing
    {
        int t;
        int exact;
    };
    std::vector<Crossing> cross(static_cast<size_t>(total));
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (int i = 0; i < n; ++i) {
        const QPoint a = v[i == 0 ? n - 1 : i - 1], b = v[i];
        int lo, hi;
        if (!crossedRows(a, b, by0, by1, &lo, &hi))
            continue;
        for (int y = lo; y <= hi; ++y) {
            // X = a.x + (y - a.y) * (b.x - a.x) / (b.y - a.y)
            long long nn = (static_cast<long long>(y) - a.y()) * (static_cast<long long>(b.x()) - a.x());
            long long dd = static_cast<long long>(b.y()) - a.y();
            if (dd < 0) {
                dd = -dd;
                nn = -nn;
            }
            long long q = nn / dd; // toward zero
            const long long rem = nn % dd;
            long long ceilQ = q;
            if (rem != 0 && nn > 0)
                ceilQ += 1;
            Crossing c;
            c.t = static_cast<int>(a.x() + ceilQ - 1);
            c.exact = rem == 0 ? static_cast<int>(a.x() + q) : INT_MIN;
            cross[static_cast<size_t>(fill[static_cast<size_t>(y - by0)]++)] = c;
        }
    }

    // Pass 3: fill between pairs of sorted thresholds, then clear the exact
    // crossings of the row.
    for (int r = 0; r < rows; ++r) {
        Crossing* first = cross.data() + start[static_cast<size_t>(r)];
        Crossing* last = cross.data() + start[static_cast<size_t>(r) + 1];
        const int k = static_cast<int>(last - first);
        if (k < 2)
            continue;
        if (k == 2) {
            if (first[0].t > first[1].t)
                std::swap(first[0], first[1]);
        } else {
            std::sort(first, last, [](const Crossing& l, const Crossing& rr) { return l.t < rr.t; });
        }
        uchar* row = mask.ptr<uchar>(r);
        for (int m = 0; m + 1 < k; m += 2) {
            // Columns t[m] + 1 .. t[m+1] count an odd number of edges.
            const int from = std::max(first[m].t + 1, bx0);
            const int to = std::min(first[m + 1].t, bx1);
            if (from <= to)
                std::memset(row + (from - bx0), 255, static_cast<size_t>(to - from + 1));
        }
        for (int m = 0; m < k; ++m) {
            const int x = first[m].exact;
            if (x != INT_MIN && x >= bx0 && x <= bx1)
                row[x - bx0] = 0;
        }
    }

    // Points on the outline are not inside: vertices and horizontal edges.
    for (int i = 0; i < n; ++i) {
        const QPoint a = v[i == 0 ? n - 1 : i - 1], b = v[i];
        if (b.y() >= by0 && b.y() <= by1 && b.x() >= bx0 && b.x() <= bx1)
            mask.at<uchar>(b.y() - by0, b.x() - bx0) = 0;
        if (a.y() == b.y() && a.y() >= by0 && a.y() <= by1) {
            const int from = std::max(std::min(a.x(), b.x()), bx0);
            const int to = std::min(std::max(a.x(), b.x()), bx1);
            if (from <= to)
                std::memset(mask.ptr<uchar>(a.y() - by0) + (from - bx0), 0,
                            static_cast<size_t>(to - from + 1));
        }
    }
    return mask;
}
