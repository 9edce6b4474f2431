#pragma once
// What the camera views read of the main window and the ROI editor panel, and
// what they ask of them. One host serves every view (CammerWidget::setHost);
// the main window installs a subclass that answers from its own state and
// the editor panel's, overriding what it keeps elsewhere. Until then, and in
// tests, the plain members below are the state. GUI thread only.

#include <QImage>
#include <QPoint>
#include <QRgb>
#include <QString>
#include <QVector>

#include <functional>

// Drawing shapes armed by the editor panel.
constexpr int DRAW_SHAPE_NONE = 0;
constexpr int DRAW_SHAPE_RECT = 1;
constexpr int DRAW_SHAPE_POLYGON = 2;
constexpr int DRAW_SHAPE_CIRCLE = 4;

// One of the views' files to be written (a template picture, an ignore
// mask): the write owns what it writes (a copy of the pixels), so that it
// may run on another thread after the view has changed them again.
struct ViewFileWrite
{
    enum Kind { Template, IgnoreMask };
    Kind kind = Template;
    QString path;
    // What the log calls it ("re-train picture", "ignore points").
    QString name;
    // Bytes the write holds in memory.
    qint64 bytes = 0;
    // Writes the file (making its folder when missing); false, with the
    // reason, when it was not written.
    std::function<bool(QString* error)> write;
    // What the operator is told when it is refused.
    QString refusal;
};

class CammerViewHost
{
public:
    virtual ~CammerViewHost();

    // ---- the main window's state
    // 0 normal, 1 pass shown, 2 alarm shown, 3 area adjusting.
    virtual int screenState() const { return m_screenState; }
    // 3: detection stopped.
    virtual int runState() const { return m_runState; }
    // The detect the live and result views show.
    virtual int curDetect() const { return m_curDetect; }
    // The detect whose ROIs the editor edits (also kept in gCurrentDetect).
    virtual int editDetect() const;
    // The camera shown alone, or numCamera() while all are shown.
    virtual int shownView() const { return m_shownView; }
    virtual int numCamera() const { return m_numCamera; }
    virtual double zoomOffsetX() const { return m_zoomOffsetX; }
    virtual double zoomOffsetY() const { return m_zoomOffsetY; }
    virtual double zoomScale() const { return m_zoomScale; }
    // The 2000 ms timer that keeps a pass or fail shown.
    virtual bool showTimerActive() const { return m_showTimerActive; }
    // Delay countdown of detect k.
    virtual bool delayTimerActive(int k) const;
    virtual float remainingDelay(int k) const;
    virtual bool recheckPending() const { return m_recheckPending; }
    virtual int recheckLeft(int slot) const;
    // Alarm-image state of (camera, detect), advanced by the clearing stamp.
    virtual int imageState(int camera, int detect) const;
    virtual void setImageState(int camera, int detect, int state);
    // The safe-door detect is being judged (its caption on the alarm image).
    virtual bool safeDoorDetect() const { return m_safeDoorDetect; }
    // Grey colour table of 8-bit pictures (entry i: opaque grey i).
    virtual QVector<QRgb> greyTable() const;

    // ---- the editor panel's drawing tools
    virtual int drawShape() const { return m_drawShape; }
    virtual void setDrawShape(int shape) { m_drawShape = shape; }
    virtual bool freeHand() const { return m_freeHand; }
    virtual void setFreeHand(bool on) { m_freeHand = on; }
    virtual bool copyArea() const { return m_copyArea; }
    virtual void setCopyArea(bool on) { m_copyArea = on; }
    // A drawing tool is armed in the editor: the parameter panel stays hidden.
    virtual bool drawingActive() const { return m_drawingActive; }
    virtual void setDrawingActive(bool on) { m_drawingActive = on; }

    // ---- pointer read-out of the shown view
    virtual void setDragPoint(QPoint p) { m_dragPoint = p; }
    virtual void setZoomAnchor(QPoint p) { m_zoomAnchor = p; }
    virtual void setReadout(quint32 value) { m_readout = value; }
    virtual quint32 readout() const { return m_readout; }

    // ---- the editor's picture browser (OK and NG record pictures)
    virtual int pictureCount() const { return m_pictureCount; }
    virtual int pictureIndex() const { return m_pictureIndex; }
    virtual int pictureCamera() const { return m_pictureCamera; }
    virtual QImage picture() const { return m_picture; }
    virtual QString pictureName() const { return m_pictureName; }
    // The editor panel hands over the picture it browses.
    virtual void setPictureState(int count, int index, int camera, const QImage& picture, const QString& name)
    {
        m_pictureCount = count;
        m_pictureIndex = index;
        m_pictureCamera = camera;
        m_picture = picture;
        m_pictureName = name;
    }

    // ---- requests
    // A press on a view: the button bar's hide timer and visibility.
    virtual void pointerPressed() { ++m_pointerPresses; }
    // The view of `camera` fills the screen (ChangeCammer).
    virtual void showViewAlone(int camera) { m_shownView = camera; }
    // The editor panel's camera choice follows a tapped view.
    virtual void setEditorCamera(int camera) { m_editorCamera = camera; }
    // Pans the zoom while the pointer drags (updateMScale).
    virtual void panZoom(int x, int y);
    // The editor panel starts a continuous polygon (startDrawPloygn).
    virtual void startDrawPolygon() { ++m_polygonStarts; }
    // A double click ends the drawing with the armed shape (the panel's
    // free-hand, polygon, circle or rectangle button).
    virtual void endDrawing(int shape, bool freeHand);
    // Starts the 3000 ms timer that clears the drawing hint.
    virtual void startDrawHintTimer() { ++m_hintTimerStarts; }
    // A message in the shared message box; modal waits for its confirmation,
    // otherwise the box is only shown.
    virtual void warn(const QString& text, bool modal = true);
    // A question in the shared choice box; true when confirmed.
    virtual bool ask(const QString& text);
    // Writes one of the views' files. The plain host writes it at once and
    // says a refusal in the message box without waiting for it; the editor's
    // host hands it to the editor's store thread, which writes it in the
    // order the files came while the GUI thread goes on. False when it was
    // refused now (not written, or not taken).
    virtual bool storeFile(const ViewFileWrite& file);

    // ---- the state behind the defaults above
    int m_screenState = 0;
    int m_runState = 1;
    int m_curDetect = 0;
    int m_editDetect = -1; // -1: follow gCurrentDetect
    int m_shownView = 8;
    int m_numCamera = 8;
    double m_zoomOffsetX = 0.0;
    double m_zoomOffsetY = 0.0;
    double m_zoomScale = 1.0;
    bool m_showTimerActive = false;
    bool m_delayActive[8] = {};
    float m_remainingDelay[8] = {};
    bool m_recheckPending = false;
    int m_recheckLeft[8] = {};
    int m_imageState[8][8] = {};
    bool m_safeDoorDetect = false;
    int m_drawShape = DRAW_SHAPE_NONE;
    bool m_freeHand = false;
    bool m_copyArea = false;
    bool m_drawingActive = false;
    QPoint m_dragPoint;
    QPoint m_zoomAnchor;
    quint32 m_readout = 0;
    int m_pictureCount = 0;
    int m_pictureIndex = 0;
    int m_pictureCamera = 0;
    QImage m_picture;
    QString m_pictureName;
    int m_editorCamera = -1;
    int m_pointerPresses = 0;
    int m_polygonStarts = 0;
    int m_hintTimerStarts = 0;
    QPoint m_lastPan{-1, -1};
    int m_lastEndShape = -1;
};

// The drawing hint shown while a ROI parameter changes (0: none); written by
// the parameter panel, cleared by the main window's hint timer. GUI thread.
extern int gDrawHint;
// Modification time of the template shown on the editor's template page,
// "yyyy-MM-dd hh.mm.ss"; written by the editor, painted by the views. GUI thread.
extern QString gTempTime;
