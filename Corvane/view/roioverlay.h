#pragma once
// The ROI outlines and captions of the live and result view as a picture of
// the view's size, transparent elsewhere. What it shows is copied into a job
// on the GUI thread (geometry, pens, caption texts); the job is drawn on any
// thread, so that a new judgement's picture can be drawn by a worker while
// the GUI thread goes on, and the paint that follows only copies it.

#include "circle.h"
#include "rect.h"

#include <QByteArray>
#include <QColor>
#include <QFont>
#include <QImage>
#include <QPoint>
#include <QSize>
#include <QString>
#include <QTransform>
#include <QVector>

#include <future>
#include <vector>

class QFontMetrics;
class QPainter;

namespace roioverlay {

struct Item
{
    int kind = 0; // ROI_KIND_*; another kind draws its caption only
    QColor pen;
    QString caption;
    QPoint anchor; // top left of the shape: the caption sits above it
    ClustomRect rect;
    Circle circle;
    QVector<QPoint> polygon;
    bool polygonSelected = false;
    bool polygonHand = false;
    int polygonNode = -1;
};

struct Job
{
    QByteArray key; // everything the picture depends on
    QSize size;
    QTransform world;
    QFont font;
    float showSW = 1.0f, showSH = 1.0f;
    float winSW = 1.0f, winSH = 1.0f;
    std::vector<Item> items;
};

struct Picture
{
    QByteArray key;
    QImage image;
};

// The job drawn into a new picture of its size.
Picture render(const Job& job);

// Draws the job on a worker thread; the picture is collected from the future.
std::shared_future<Picture> renderLater(Job job);

// A polygon's outline as RePolygon::Draw draws it; an outline of thousands of
// vertices is thinned to the vertices two device pixels apart first.
void drawPolygonShape(QPainter& painter, const QPoint* vertices, int n, bool selected, bool hand, int node);

// Text left-aligned and vertically centred in a box, on a computed baseline
// (no text layout: a hundred ROI captions stay cheap).
void drawLeftCentred(QPainter& painter, const QFontMetrics& fm, const QRect& box, const QString& text);

} // namespace roioverlay
