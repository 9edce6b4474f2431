#pragma once
// Drawing and editing the ROIs of a camera view, in screen coordinates, on
// the view's edit copy of the detection parameter store: the press, move and
// release state machine for rectangles, rings, polygons and free-hand
// outlines; picking (the smallest mask wins), moving, resizing, nudging,
// deleting and copying ROIs; the limits of 100 ROIs, 8096 polygon vertices
// and 10 vertices of a temperature polygon. Independent of painting: the
// camera view derives from it and supplies the panel refresh, the repaint,
// the cursor and the ignore-mask file through the hooks below; tests drive
// it on a plain CammerViewData.
//
// The edited detect is the host's editing detect. Nothing here touches the
// saved set; the editor panel's commit does. The store keeps no editing
// state of its own beyond the shapes' selection marks: what is being drawn,
// dragged or picked lives here.

#include "cammersingleton.h"
#include "viewhost.h"

#include <QPoint>
#include <QSize>
#include <Qt>

#include <functional>

class CammerViewData;

// Recognises a double click from two releases: less than 800 ms apart and
// less than 20 pixels apart in both directions.
class ReleaseDoubleClick
{
public:
    // The first release of a pair is remembered; true for the second.
    // `bothClose`: whether the y distance to the remembered point was below
    // 20 as well (a pair close only in x renews the memory but is no click).
    bool release(QPoint p, qint64 nowMs, bool* bothClose);

private:
    QPoint m_point;
    qint64 m_time = -1000000;
    bool m_any = false;
};

class RoiEditor
{
public:
    // Drawing states.
    enum { Idle = 0, Creating = 1, Moving = 2, Resizing = 3, Armed = 5 };

    explicit RoiEditor(CammerViewData* data);
    virtual ~RoiEditor();
    RoiEditor(const RoiEditor&) = delete;
    RoiEditor& operator=(const RoiEditor&) = delete;

    // ---- the editing state
    int curRoi = -1;   // written only through setCurRoi
    int lastRoi = -1;  // the ROI the last press outside it deselected
    int drawState = Idle;
    bool rubberActive = false;
    ClustomRect rubberRect;
    Circle rubberCircle;
    int hitHandle = -1;
    QPoint lastPos;
    QPoint curPos;
    QPoint pickPos;
    QPoint polyPoints[MAX_POLYGON_POINTS];
    int polyCount = 0;
    bool polyActive = false;
    bool pressed = false;
    int moveMode = 0;
    int nudgeObject = 0;
    // The corners of the band as pressed and dragged (before a ring is
    // inscribed); a band qualifies by them.
    QPoint bandStart;
    QPoint bandEnd;

    // ---- operations of the view
    void setCurRoi(int roi);
    void DeselectROI();
    bool GetSelectedRect();
    bool PtInRegion(QPoint p);
    bool PtInRect(QPoint p);
    bool PtInRectMove(QPoint p);
    int newROIFunc() const;
    void SavePolygon();
    void DeleteROI(int roi);
    void BackMask();
    void RestorMask();

    // ---- pointer, in screen coordinates (the view converts its events)
    // Steps from the copy-area check on; false when the press went to the
    // area copy (the base press handling is then skipped).
    bool pressAt(QPoint p);
    // Template-editing move; leftHeld and the rounded local position for
    // panning the zoom while nothing is dragged.
    void moveAt(QPoint p, bool leftHeld, QPoint local);
    // Release after the release signal was emitted.
    void releaseAt(QPoint p);
    // The double-click rule on a release point (SlotCheckDoubleClicked).
    void checkDoubleClick(QPoint p, qint64 nowMs);

    // ---- the parameter panel's buttons
    void changeFunc();          // next enabled function type, new parameters
    void nextRoi();             // next ROI under the last pick point
    void changeObject();        // next part to nudge
    // Move mode 0 -> 1 -> 2 -> 0; false (unchanged) without a selection.
    bool moveAll();
    void moveRois(int dx, int dy);
    void nudge(int step);       // steps 0..3: +10, +1, -1, -10 (see the table)
    // The area copy at screen point p.
    void copyArea(QPoint p);

    // ---- helpers
    CammerSingleton* editSet() const;
    int editDetect() const;
    int roiCountOf(int d) const;
    // Whether ROI r of the editing detect contains p or has a handle under it.
    bool hits(int r, QPoint p);
    // Recomputes image geometry and edit mask of ROI r of the editing detect.
    void updateGeometry(int r);

protected:
    // Hooks the view fills in.
    virtual void ShowHideROIPara() {}
    virtual void repaintView() {}
    virtual void setPointerCursor(Qt::CursorShape shape) { Q_UNUSED(shape) }
    virtual void SaveIgnorePoint(int detect) { Q_UNUSED(detect) }
    // Size of the view that is being edited (the screen while it is shown alone).
    virtual QSize editCanvasSize() const;

    CammerViewData* m_data;

private:
    bool armed(int shape) const;
    void setSelected(int d, int r, bool on);
    bool isSelected(int d, int r) const;
    bool ptInCtrl(int d, int r, QPoint p, int* handle);
    bool contains(int d, int r, QPoint p);
    void pressWithTool(QPoint p, int shape);
    void pressWithoutTool(QPoint p);
    void moveBand(QPoint p);
    void movePolygon(QPoint p);
    void hover(QPoint p, bool leftHeld, QPoint local);
    bool stepBigEnough(QPoint p) const;
    bool polygonFits(const RePolygon& poly, int dx, int dy) const;
    void endBand();
    void createFromBand(int shape);
    // A new ROI at index n of detect d: function, parameters, value, NG output.
    void takeFunctionAndParams(int d, int n);
    ReleaseDoubleClick m_doubleClick;
};

// Whether two stores hold the same ROIs: counts, kinds, function types,
// parameters, NG outputs and the geometry of the shapes in use. Selection
// marks, handles and anything beyond each detect's count are not compared,
// so an edit copy that was only looked at equals its saved set.
bool sameRois(const CammerSingleton& a, const CammerSingleton& b);
// Whether ROI r of detect d has the same geometry in both stores, read from
// the shape record of `kind` (rectangle 1, ring 4, any other kind the
// polygon): outline and image geometry, without selection marks.
bool sameRoiGeometry(const CammerSingleton& a, const CammerSingleton& b, int d, int r, int kind);

// The host every view reads (the main window installs its own).
CammerViewHost& viewHost();
void setViewHost(CammerViewHost* host);
