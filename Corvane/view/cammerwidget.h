#pragma once
// The view of one camera: it owns the camera object, the frame buffers, the
// template slots, the recent-NG ring, the parameter sets and the recogniser of
// its camera, supervises the camera link and applies the camera's image
// settings. The frame and ROI state the recogniser works on is the
// CammerViewData part. GUI thread only.
//
// Template slots and recent-NG frames are allocated when first used, so a
// large colour camera with many template slots costs memory only for the
// images it really holds.

#include "camerainterface.h"
#include "cammerviewdata.h"
#include "cycleservices.h"
#include "roieditor.h"
#include "viewhost.h"
#include "recogniserreports.h"
#include "blinktemplate.h"
#include "roioverlay.h"
#include "viewframe.h"

#include <QElapsedTimer>
#include <QImage>
#include <QSemaphore>
#include <QString>
#include <QStringList>
#include <QTimer>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

class CammerWidget;
class RoiParamPanel;
class WizardPara;

// What the view needs of its recogniser (position correction, judgement).
class ViewRecogniser
{
public:
    virtual ~ViewRecogniser();
    virtual void ShapeMatch() = 0;
    virtual void Run(int detect) = 0;
    // Test evaluation of one ROI of the edit copy (the parameter panel's preview).
    virtual void RunTest(int detect, int roi) { Q_UNUSED(detect) Q_UNUSED(roi) }
    // Whether ShapeMatch would move the detect's frame; a detect it would
    // take as it is is judged on the pulled frame without ShapeMatch.
    virtual bool correctsPosition(int detect) const
    {
        Q_UNUSED(detect)
        return true;
    }
    // Judging on a worker thread: open and report on the GUI thread around
    // it, run on the worker (what it reports meanwhile is kept until report).
    virtual void openOffThread() {}
    virtual void runOffThread(int detect, bool correctPosition)
    {
        if (correctPosition)
            ShapeMatch();
        Run(detect);
    }
    virtual void reportOffThread() {}
    // Training of one detect from the templates, the saved set and the ignore
    // mask, and its position model (the editor's commit and alarm operations).
    virtual void VarTrain(int detect) { Q_UNUSED(detect) }
    virtual void CreateShape(int detect) { Q_UNUSED(detect) }
};

// Wraps a recogniser class with ShapeMatch() and Run(int), built on the
// view's saved set and the view (CammerRecong).
template <class Recogniser>
class ViewRecogniserOf : public ViewRecogniser
{
public:
    template <class... Args>
    explicit ViewRecogniserOf(Args&&... args) : r(std::forward<Args>(args)...) {}
    void ShapeMatch() override { r.ShapeMatch(); }
    void Run(int detect) override { r.Run(detect); }
    void RunTest(int detect, int roi) override { r.RunTest(detect, roi); }
    bool correctsPosition(int detect) const override { return r.correctsPosition(detect); }
    void openOffThread() override { RecogniserReports<Recogniser>::open(); }
    void runOffThread(int detect, bool correctPosition) override
    {
        typename RecogniserReports<Recogniser>::Keep keep(&m_kept);
        ViewRecogniser::runOffThread(detect, correctPosition);
    }
    void reportOffThread() override
    {
        RecogniserReports<Recogniser>::report(m_kept);
        RecogniserReports<Recogniser>::close();
    }
    void VarTrain(int detect) override { r.VarTrain(detect); }
    void CreateShape(int detect) override { r.CreateShape(detect); }
    Recogniser r;

private:
    typename RecogniserReports<Recogniser>::Kept m_kept;
};

// Painting, ROI editing, ignore points, the parameter panel and the pass/fail
// pictures are each in a file of their own (cammerpaint.cpp, cammeredit.cpp,
// ignorepoints.cpp, roiparampanel.cpp, passfailimages.cpp); the drawing rules
// themselves are RoiEditor's.
//
// The frame and ROI state (CammerViewData, about 1.5 MB) is the last base, so
// that the polymorphic bases before it stay near the object's start (the
// sanitizers take a base more than 1 MB in for a broken object).
class CammerWidget : public QWidget, public CycleView, public RoiEditor, public CammerViewData
{
    Q_OBJECT
public:
    static constexpr int kRecentFrames = 10;

    CammerWidget(QWidget* parent, int cameraIndex, _cameraInfo info);
    ~CammerWidget() override;

    // ---- seams installed at start-up
    // Builds the recogniser of a view (CammerRecong on the saved set).
    using RecogniserFactory = std::function<ViewRecogniser*(CammerWidget*)>;
    static void setRecogniserFactory(RecogniserFactory factory);
    // The main window's reaction to a lost camera (RiDoWizard::LostCamera).
    static void setLossHandler(std::function<void(CammerWidget*)> handler);
    // The main window's screenState (2: alarm shown); without a provider the
    // host's screenState() is read.
    static void setScreenStateProvider(std::function<int()> provider);
    static int screenStateNow();
    // Whether the settings dialog is visible (its working copy is the source).
    static void setSettingsVisibleProvider(std::function<bool()> provider);
    // Operation records (default: ParameterManager).
    static void setRecordSink(std::function<void(const QString&, const QString&)> sink);
    // Interval of the reconnection attempts (1000 ms).
    static void setReconnectIntervalMs(int ms);
    // Folder holding the "cammer<c><d>" template folders (default ".").
    static void setTemplateRoot(const QString& path);
    // What the views read of the main window and the editor panel (not owned;
    // nullptr: a host of plain defaults).
    static void setHost(CammerViewHost* host) { setViewHost(host); }
    static CammerViewHost& host() { return viewHost(); }
    // Milliseconds of the wall clock for the double-click rule (tests).
    static void setClock(std::function<qint64()> clock);
    // "<template root>/cammer<camera><detect>" of this view (numbers from 1).
    QString cammerFolder(int detect) const;

    // ---- identity and camera
    char serialNumber[100];
    QString pluginType;
    CameraInterface* camera = nullptr;
    bool isOpen = false;
    bool isColor = false;
    bool isInfrared = false;
    bool isSimulated_ = true;
    bool linkUp_ = true;
    int lossCount = 0;
    int fps = 0;
    int detectState = 1;

    // ---- geometry
    float showSW = 1.0f, showSH = 1.0f;
    float imageSW = 1.0f, imageSH = 1.0f;
    float winSW = 1.0f, winSH = 1.0f;

    // ---- buffers (the frame buffers of the detection state under their view names)
    std::vector<unsigned char>& grabBuffer = grabFrame;
    std::vector<unsigned char>& judgedFrame = algoFrame;
    std::vector<unsigned char>& alarmPointMask = failMask;
    // The newest pulled frame. A judgement that reads the frame as it came
    // (no position correction) judges it where it lies: grabFrame's buffer
    // becomes algoFrame (the two are swapped, not copied), and the pulled
    // frame is read from there until a fresh pull fills the other buffer.
    // Read the newest frame through this, not through grabFrame.
    const std::vector<unsigned char>& pulledFrame() const { return m_pulledInJudged ? algoFrame : grabFrame; }
    // What the view shows: the newest pulled frame, the judged frame, or a
    // picture held in displayBuffer (the editor's template, a recent frame,
    // the judged frame kept while the next judgement rewrites it). The live
    // and judged frames are not copied: the view paints a picture of its own
    // size made from them (viewFrame), and displayBuffer is allocated only
    // while it holds something (holdDisplay); the next shown pull goes back
    // to the live frame.
    enum class Shown { Grab, Judged, Held };
    Shown shown = Shown::Grab;
    std::vector<unsigned char> displayBuffer;
    // The full-size frame shown (pixel read-outs, marks, the zoomed view);
    // empty while the camera is not open.
    const std::vector<unsigned char>& shownFrame() const;
    // Holds `frame` in displayBuffer as the picture shown.
    bool holdDisplay(const std::vector<unsigned char>& frame);
    // Full-size scratch for the failure marks and the pass/fail pictures,
    // allocated when first needed.
    std::vector<unsigned char> paintBuffer;
    QImage paintImage;
    bool ensurePaintBuffer();
    // Waits for the view's picture being made from the live or judged frame:
    // called before either is written.
    void settleViewFrame() { m_viewFrame.settle(); }
    // The view-size picture of the frame shown (tests read what is painted).
    const ViewFrame& viewFrame() const { return m_viewFrame; }
    // The picture shown now and the last one painted from the worker's
    // picture (equal once a new frame has reached the screen).
    quint64 shownKey() const { return m_shownKey; }
    quint64 paintedKey() const { return m_paintedKey; }

    // ---- per-detect state
    unsigned char detectHandled_[8] = {};
    unsigned char resampleRequest_[8] = {};
    // Set by the recogniser's test run of one ROI, cleared by the parameter panel.
    bool& testPreview = showTestResult;
    // The view's names for the results of the last evaluation.
    int (&roiAlarmArea)[CAMMER_DETECTS][CAMMER_ROIS] = roiValue;
    int (&roiFailRects)[CAMMER_DETECTS][CAMMER_ROIS][100][4] = failRects;
    // The saved set (judged) and the edit copy, and their ROI and ignore masks.
    std::unique_ptr<CammerSingleton>& savedSet = savedParams;
    std::unique_ptr<CammerSingleton>& editSet = editParams;
    cv::Mat (&savedMasks)[CAMMER_DETECTS][CAMMER_ROIS] = roiMasks;
    cv::Mat (&editMasks)[CAMMER_DETECTS][CAMMER_ROIS] = editRoiMasks;
    std::vector<unsigned char> (&ignoreMask)[CAMMER_DETECTS] = ignoreMasks;
    // The template slot shown on the editor's template page.
    int& currentTemplateIndex = currentTemplate;
    // Recent-NG ring per detect; a frame is allocated when first stored.
    std::vector<unsigned char> recentFrames[8][kRecentFrames];
    QString recentCaptions[8][kRecentFrames];
    int ngImageCount[8] = {};
    int ringPosition = 0;
    bool paramSecondPage = false;
    // The ROI parameter panel's controls (children of the view).
    RoiParamPanel* paramPanel = nullptr;

    // ---- timers and blink
    QTimer* blinkTimer = nullptr;
    int blinkPhase = 0;
    QTimer* fpsTimer = nullptr;
    QTimer softTriggerTimer;
    QTimer reconnectTimer;

    std::unique_ptr<ViewRecogniser> recogniser;
    bool beingJudged_ = false;
    // Taken by whoever trains the recogniser off the GUI thread (the editor's
    // commit) from the moment the saved set changes until the training has
    // ended; judging a detect and storing a re-train picture wait for it,
    // since both use the recogniser and the frame scratch the training uses.
    // A semaphore, because the training thread gives back what the GUI
    // thread took.
    QSemaphore recogniserLock{1};
    // Takes recogniserLock on the GUI thread: a judgement of the cycle takes
    // it on this thread and gives it back from the event loop
    // (endJudgement), so events are handled while it waits.
    void takeRecogniserLock();

    // ---- camera operations
    void CameraOpen();
    void CameraClose();
    bool CameraStart();
    void CameraStop();
    bool UpdateImage();
    void ManualUpdateImage();
    void CameraChangeTrig(bool continuous);
    void CameraChangeTrig(CAMERA_TRIG_MODE mode);
    // ---- camera settings
    void initSetting();
    void SetExposeTime();
    void SetAdjustPlus();
    void SetSharp();
    void SetContrast();
    void SetGamma();
    void SetSaturation();
    void Set3DNoise();
    void Set2DNoise();
    void SetWDR();
    void SetHMirror();
    void SetVMirror();
    bool SetSpeed();
    void SetWB();
    void RestoreDefaultSettings();
    void IRCameraUpdateROI();
    int IRCameraGetTemperature(int detect, int roi) override;
    void requestUpdate() override;
    // The camera settings object initSetting applies (tests read it).
    QJsonObject cameraSettings() const;

    // Template slot of a detect, held in memory from now on (for writing):
    // read again from its source when it was not held, else allocated zeroed.
    std::vector<unsigned char>& templateSlot(int detect, int slot);
    // The same slot for a caller that writes all of its pixels: what it held
    // is not read again first.
    std::vector<unsigned char>& templateSlotToReplace(int detect, int slot);
    // Shows template slot (detect, slot) as the held picture without keeping
    // it in memory beyond the display buffer.
    bool holdTemplate(int detect, int slot);
    // The write of template slot (detect, slot) as it is held in memory now
    // (a copy of its pixels), for the host's storeFile.
    ViewFileWrite templateFileWrite(int detect, int slot);
    // The detects in use: 8 in the multi-output mode, else gDNum.
    int detectsInUse() const;
    // Reads one template file; false (logged) when it is missing or does not
    // fit the camera (size, bit depth, format).
    bool loadTemplateFile(const QString& path, std::vector<unsigned char>& dst) const;
    static bool readTemplateFile(const QString& path, int width, int height, bool colour,
                                 std::vector<unsigned char>& dst);
    // Reading template slot (detect, slot) again from its source, as a job
    // that holds copies of what it needs and nothing of the view, so that a
    // worker can run it; empty when the slot has no source to read.
    virtual BlinkTemplate::Reader templateReader(int detect, int slot) const;
    // The blink's reference picture as it stands (tests wait for its read).
    const BlinkTemplate& blinkTemplate() const { return m_blinkTemplate; }

    // ---- CycleView
    int cameraId() const override { return cameraIndex; }
    bool updateImage() override { return UpdateImage(); }
    // UpdateImage's steps for the cycle's pulls; grabbed off the GUI thread
    // when the camera object allows it (kGrabOnAnyThread), asked every pass.
    bool grabbableOffThread() const override;
    bool beginPull() override;
    bool grabPulled() override;
    void endPull(bool fresh) override;
    qint64 pullWaitNs() const override { return m_pullWaitNs; }
    void manualUpdateImage() override { ManualUpdateImage(); }
    bool linkUp() const override { return linkUp_; }
    bool isSimulated() const override { return isSimulated_; }
    bool isColour() const override { return isColor; }
    bool passed() const override { return detectOK != 0; }
    void setPassed(bool on) override { detectOK = on ? 1 : 0; }
    bool allRoisPassed() const override { return roisOK != 0; }
    bool auxPassed() const override { return auxResultOK != 0; }
    int roiCount(int detect) const override;
    bool roiPassed(int detect, int roi) const override;
    int roiNgOutput(int detect, int roi) const override;
    void resetResults() override;
    bool detectHandled(int detect) const override;
    void setDetectHandled(int detect, bool on) override;
    bool resampleRequest(int detect) const override;
    void setResampleRequest(int detect, bool on) override;
    void setDetectState(int state) override;
    void runRecogniser(int detect) override;
    // Judged on a worker thread unless the recogniser is missing or the
    // camera is an infrared one (its temperatures are read from the camera).
    bool judgeableOffThread() const override;
    void beginJudgement(int detect) override;
    void judgeOffThread(int detect) override;
    void endJudgement(int detect) override;
    // Between beginJudgement and endJudgement a worker writes the judged frame
    // and the results: painting keeps to the frame shown.
    bool isBeingJudged() const { return beingJudged_; }
    // The results painting and the failure blink show: the view's own, or,
    // while a worker judges, those of the last finished judgement as they
    // stood when it began.
    struct ShownResults
    {
        bool passed;
        const char (*roiOK)[CAMMER_ROIS];
        const int (*roiValue)[CAMMER_ROIS];
        const std::vector<unsigned char>& failMask;
    };
    ShownResults shownResults() const;
    void showFrame(bool judged) override;
    void pushRecentNg(int detect, const QString& caption) override;
    bool saveOriginal(const QString& path) override;
    void saveReTrainImage(int detect) override;
    void saveFailImage(int detect, int slot) override;
    void updateFailImage(int detect, int slot) override;
    void startBlink() override;
    void setTriggerMode(int mode) override;
    void setSoftTrigger(bool on) override;
    void setContinuous(bool on) override { CameraChangeTrig(on); }
    void repaintCountdown() override;
    // Baseline of the countdown in screen coordinates.
    int countdownBaseline() const;
    void repaint() override
    {
        prepareResultOverlay();
        update();
    }
    // Starts drawing the ROI outlines and captions of the results as they
    // stand on a worker, so that the next paint only copies the picture.
    // Nothing is started (false) when the picture shown or being drawn
    // already is that one, or the view shows no results.
    bool prepareResultOverlay();
    // Whether a picture started by prepareResultOverlay is still being drawn.
    bool resultOverlayPending() const;

    // ---- painting
    void setWinSW();
    void setWinSH();
    void setShowSW();
    void setShowSH();
    void setDetetctState(int state) { detectState = state; }
    void updateSyncROIText(int detect);
    // Pixel read-out of the shown view at view pixel (x, y).
    void MUpdateXYV(int x, int y);

    // ---- ROI parameter panel
    void ShowHideROIPara() override;
    // The editor leaves the template page (End Set): its controls on the
    // view go, before the status strip comes back over their place.
    void leaveTemplatePage();
    bool GetFuncInitParam(int type, int& p1, int& p2, int& p3, int& p4);

    // ---- ignore points
    void LoadIgnorePoint();
    void SaveIgnorePoint(int detect) override;
    void DeleteIgnorePoint();
    // The ignore-mask file of a detect.
    QString ignoreFile(int detect) const;
    // Adds the failure points of the detect's failed ROIs (inside their
    // failure rectangles) to its ignore mask; a ROI whose measured area is
    // above ignoreArea adds nothing and is listed in the result. The caller
    // stores the mask and re-trains.
    QVector<int> MergeAlarmPoints(int detect, int ignoreArea);

    // ---- pass/fail and re-train pictures
    void SaveFailImage(int detect, int slot);
    void UpdateFailImage(int detect, int slot);
    // The template in memory is replaced at once; its file is written
    // through the host (CammerViewHost::storeFile). False (logged and shown)
    // when the file was refused now.
    bool SaveReTrainImage(int detect);

public slots:
    void SlotLoss();
    void TimerFPS();
    void TimerShowAlarm();
    // editing
    void SlotCheckDoubleClicked(QPoint p);
    void SlotChangeFunc();
    void SlotNextROI();
    void SlotChangeObject();
    void SlotMove(int dx, int dy);
    void SlotMoveT() { SlotMove(0, -1); }
    void SlotMoveB() { SlotMove(0, 1); }
    void SlotMoveL() { SlotMove(-1, 0); }
    void SlotMoveR() { SlotMove(1, 0); }
    void SlotMoveAll();
    void CopyPara();
    void SlotCopyArea(QPoint p);
    // parameter panel
    void SlotChangeParaShow();
    void SlotSensitivity(int v);
    void SlotArea(int v);
    void SlotMinWH(int v);
    void SlotReserve(int v);
    void SlotOutN(int index);
    void SlotSyncParam();
    void SlotSyncROI();
    void SlotSize(int step);
    void SlotAdd10() { SlotSize(0); }
    void SlotAdd1() { SlotSize(1); }
    void SlotSub1() { SlotSize(2); }
    void SlotSub10() { SlotSize(3); }

signals:
    void clicked(QPoint);
    void sigMouseRelease(QPoint);

protected:
    void paintEvent(QPaintEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;
    // RoiEditor hooks
    void repaintView() override { update(); }
    void setPointerCursor(Qt::CursorShape shape) override { setCursor(shape); }
    QSize editCanvasSize() const override { return size(); }

private:
    void buildParamPanel();
    void applySlider(int slider, int v);
    // painting steps
    void paintStoredPictures(QPainter& painter);
    void paintRecentNg(QPainter& painter);
    void paintLiveAndTemplate(QPainter& painter);
    void paintFrame(QPainter& painter, const QImage& image, bool smooth);
    void paintRoiLoop(QPainter& painter, const CammerSingleton& set, int d, QString* headerCaption);
    void paintRoiOverlay(QPainter& painter, const CammerSingleton& set, int d, QString* headerCaption);
    QByteArray roiOverlayKey(const QTransform& world, const QFont& font, const CammerSingleton& set, int d) const;
    void renderTemplateOverlay(QPainter& painter, const CammerSingleton& set, int d);
    void adoptResultOverlay(const QByteArray& key, const QTransform& world, const QFont& font,
                            const CammerSingleton& set, int d);
    roioverlay::Job resultOverlayJob(const QByteArray& key, const QTransform& world, const QFont& font,
                                     const CammerSingleton& set, int d) const;
    QTransform resultOverlayTransform() const;
    void paintHeader(QPainter& painter, int d, const QString& headerCaption);
    void paintRubberBands(QPainter& painter);
    void paintNoCameraNotice(QPainter& painter) const;
    void applyZoom(QPainter& painter) const;
    bool zoomIsIdentity() const;
    void clearView(QPainter& painter) const;
    void fillPaintBufferFromDisplay();
    // Slot 0 of detect d as the blink shows it; null while its read runs.
    QImage templateImage(int d);
    // The reference picture of a detect without a template file: white
    // centre rectangle of half the frame's size on black.
    static void fillDefaultTemplate(int width, int height, bool colour, std::vector<unsigned char>& dst);
    bool reloadTemplate(int detect, int slot, std::vector<unsigned char>& dst) const override;
    std::vector<unsigned char>& heldTemplateSlot(int detect, int slot, bool keepPixels);
    QImage displayImage() const;
    QFont textFont(int pixelSize) const;
    void renderFailImage(int detect, int slot);
    bool writeIgnoreMask(int detect, QString* error);
    // The write of the detect's ignore mask as it stands now.
    std::function<bool(QString*)> ignoreMaskWrite(int detect) const;
    // Position correction only when an ROI of the detect reads the corrected
    // frame and the recogniser would move it; otherwise the frame is taken as
    // it is.
    bool usesCorrectedFrame(int detect) const;
    bool correctsFrame(int detect) const;
    // Puts the frame to judge into algoFrame (GUI thread, before the
    // judgement): the pulled frame itself without correction; with it,
    // grabFrame holds the pulled frame for the correction to read.
    void prepareJudgedFrame(bool corrected);
    void judge(int detect, bool offThread);
    void reconnectAttempt();
    void allocateBuffers();
    void loadTemplates();
    bool settingsSource() const;
    const WizardPara& source() const;
    QImage frameImage(const std::vector<unsigned char>& frame) const;
    // A new picture is shown: its view-size picture is made by a worker.
    void startViewFrame();
    void showPicture(Shown what);
    void keepJudgedFrameShown();
    // Paints for a new picture come at most at the display's rate.
    void requestFramePaint();
    void paintShownFrame(QPainter& painter, bool smooth);
    bool smoothScaling() const;

    // The results as they stood when the running judgement began.
    struct ResultsCopy
    {
        char detectOK = 1;
        char roiOK[CAMMER_DETECTS][CAMMER_ROIS];
        int roiValue[CAMMER_DETECTS][CAMMER_ROIS];
        std::vector<unsigned char> failMask;
    };
    ResultsCopy m_judgingResults;

    // The frame smoothly scaled to the view (reused between paints that
    // cannot use viewFrame: a zoom, marks, a held picture).
    QImage m_scaledFrame;
    ViewFrame m_viewFrame{[this] { requestFramePaint(); }};
    bool m_pullShown = false; // whether the pull under way is shown
    // The pulled frame is in algoFrame (see pulledFrame); grabFrame's buffer
    // then holds nothing anyone reads, ready for the next grab.
    bool m_pulledInJudged = false;
    // Whether the judgement under way corrects the position (decided on the
    // GUI thread with the frame it judges).
    bool m_correcting = false;
    qint64 m_pullWaitNs = 0;  // the last grab's wait for the picture being made
    // The reference picture painted in place of the frame (a failure shown
    // alternately with its template) when slot 0 is not held: read by a
    // worker once per failure shown, dropped once the view passes or the
    // template changes.
    BlinkTemplate m_blinkTemplate{[this] { update(); }};
    void dropShownTemplate();
    // Starts reading the picture the failure blink shows, when the view's
    // settings make it blink and it is not held.
    void prepareBlinkTemplate(int detect);
    // Counts the pictures shown, so that a view-size picture is known to be
    // of the newest one.
    quint64 m_shownKey = 0;
    quint64 m_paintedKey = 0;
    QTimer m_framePaintTimer;
    QElapsedTimer m_paintClock;
    qint64 m_lastPaintMs = -1000;
    // The ROI outlines and captions of the last paint, and what they show.
    QImage m_overlay;
    QByteArray m_overlayKey;
    QString m_overlayCaption;
    // The picture of the newest result, drawn by a worker (prepareResultOverlay).
    std::shared_future<roioverlay::Picture> m_pendingOverlay;
    QByteArray m_pendingOverlayKey;
};
