#pragma once
// Where the camera views go on the screen and how a full-screen view is
// zoomed and panned, as plain functions of the numbers involved, so that the
// window's slots only apply their results.

#include <QPoint>
#include <QRect>
#include <QVector>

// The arrangement of numCamera views for the shown view (numCamera: all).
struct ViewLayout
{
    QVector<QRect> rects;   // per view; empty rect for a hidden view
    QVector<bool> visible;  // per view
    int cellWidth = 0;      // w and h of the views' scale factors
    int cellHeight = 0;
    bool setScales = false; // one camera keeps its scale factors as they are
};

// Integer divisions throughout, as the window lays the views out; with 5 or 6
// cameras the cells are W / 3 + 1 wide, so the right column passes the edge.
ViewLayout layoutCameraViews(int numCamera, int shownView, int screenW, int screenH);

// The zoom of the camera pictures: translation in screen pixels and factor.
struct ZoomState
{
    double offsetX = 0.0;
    double offsetY = 0.0;
    double scale = 1.0;
};

// Zooms to factor about the image point anchor. Factor 1 always resets the
// translation; the quotient is rounded to single precision before the product.
ZoomState zoomAbout(const ZoomState& z, float factor, QPoint anchor);

// Pans by the pointer's move from dragPoint to to (only while zoomed in);
// dragPoint becomes to. Returns whether anything moved.
bool panZoom(ZoomState& z, QPoint& dragPoint, QPoint to);

// The zoom slider is offered when the setting allows it and one view fills
// the screen (a single camera, or one view chosen among several).
bool zoomSliderShown(bool useMScale, int numCamera, int shownView);
