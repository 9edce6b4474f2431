#pragma once
// The ROI and template editor panel: the narrow side panel with which an
// operator edits the ROIs and templates of the camera views and deals with an
// alarm. It decides what the views show (the image source gSource), which
// camera and detect are edited and which drawing tool is armed; the views do
// the drawing on their edit copies. Leaving the panel commits the edit
// copies. GUI thread only.
//
// The panel is split by topic: drawroiwidget.cpp (controls, pages, tools,
// closing), drawroitemplates.cpp (image sources, pictures, templates),
// drawroicommit.cpp (the commit and its records), drawroialarm.cpp (the alarm
// operations).
//
// What the main window creates and connects (see wireEditor in editorwiring.h):
// the panel as its child with DrawROIServices, the camera views (setViews),
// the alarm bar (setAlarmBar, and its buttons through wireAlarmBar), the
// views' host answering from the panel and the engine (EditorViewHost), and
// the engine's editor calls forwarded to the panel (EditorCycleUi).

#include "editorservices.h"
#include "savenotice.h"
#include "templatestore.h"

#include <QHash>
#include <QImage>
#include <QList>
#include <QPointer>
#include <QSet>
#include <QStringList>
#include <QWidget>

#include <functional>
#include <memory>

class AlarmWidget;
class CammerSingleton;
class CammerViewHost;
class ColorButton;
class ComboBox;
struct ViewFileWrite;

class DrawROIWidget : public QWidget
{
    Q_OBJECT
public:
    // Image sources (gSource).
    enum Source { SourceNone = -1, SourceTemplate = 0, SourceLive = 1, SourceRecentNg = 2, SourceOk = 3, SourceNg = 4 };

    DrawROIWidget(QWidget* parent, const DrawROIServices& services);
    ~DrawROIWidget() override;

    // The camera views in camera order (not owned) and the alarm bar (not owned).
    void setViews(const QList<CammerWidget*>& views);
    QList<CammerWidget*> views() const { return m_views; }
    void setAlarmBar(AlarmWidget* bar) { m_alarmBar = bar; }
    AlarmWidget* alarmBar() const { return m_alarmBar; }
    int numCamera() const { return m_views.size(); }

    // ---- opening and closing
    // Opens the panel (the caller has set screenState 2 or 3).
    void Reset(bool again);
    void setSource(int source);
    // Closes the panel.
    void Restart();
    // Fills the detect combo with n multi-output detects.
    void ChangeDetectNum(int n);
    // A view placed the first point of a polygon in continuous-drawing mode.
    void startDrawPloygn();
    // The poll pass asks for a new evaluation during an alarm: a programmatic
    // click on the (hidden) re-detect button.
    void pressRecheck();
    // Pass by input (an input settles the alarm without a new evaluation).
    void notCheckcur();

    // ---- writes
    // Templates and their pictures, ignore masks, the commit's ROI sets and
    // the removal of template files go to the editor's store thread, in the
    // order they come; the GUI thread never waits for them, and the notice
    // says what is on its way, what landed and what the disk refused.
    // A view's file (CammerViewHost::storeFile through the editor's host).
    bool storeFile(const ViewFileWrite& file);
    SaveNotice* saveNotice() const { return m_notice; }
    // Waits until every write handed over has landed (tests).
    bool settleWrites(int timeoutMs);
    // The camera's ROI set is in force but the disk refused its store: the
    // next commit stores it again, with its change records.
    bool unsavedSet(int camera) const { return m_unsavedSets.contains(camera); }

    // ---- templates and pictures
    void AddTemp(int camera, int detect);
    void LoadPic();
    void GetTempTIme(int camera, int detect, int slot);

    // ---- panel state (read by the views through their host and by tests)
    int pictureCamera() const { return m_pictureCamera; }
    int pictureDetect() const { return m_pictureDetect; }
    int pictureCount() const { return m_pictureList.size(); }
    int pictureKind() const { return m_pictureKind; }
    int pictureIndex() const { return m_pictureIndex; }
    QStringList pictureList() const { return m_pictureList; }
    QImage picture() const { return m_picture; }
    QString pictureName() const { return m_pictureName; }
    bool leftSide() const { return m_leftSide; }
    bool retrainMarked(int camera) const { return camera >= 0 && camera < 8 && m_retrain[camera]; }
    void setRetrainMark(int camera) { if (camera >= 0 && camera < 8) m_retrain[camera] = 1; }
    // An operation is waiting for a question, a message or the training to end.
    bool busy() const { return m_nested > 0; }

    // ---- controls (tests and the main window's layout)
    ColorButton* sideButton() const { return m_side; }
    ComboBox* sourceCombo() const { return m_sourceCombo; }
    ComboBox* cameraCombo() const { return m_cameraCombo; }
    ComboBox* detectCombo() const { return m_detectCombo; }
    ComboBox* rangeCombo() const { return m_rangeCombo; }
    ColorButton* endSetButton() const { return m_endSet; }
    ColorButton* noCheckButton() const { return m_noCheck; }
    ColorButton* addTempButton() const { return m_addTemp; }
    ColorButton* autoChangeButton() const { return m_autoChange; }
    ColorButton* drawRectButton() const { return m_drawRect; }
    ColorButton* drawCircleButton() const { return m_drawCircle; }
    ColorButton* drawPolygonButton() const { return m_drawPolygon; }
    ColorButton* drawHandButton() const { return m_drawHand; }
    ColorButton* copyAreaButton() const { return m_copyArea; }
    ColorButton* deleteRoiButton() const { return m_deleteRoi; }
    ColorButton* deleteAllButton() const { return m_deleteAll; }
    ColorButton* previousButton() const { return m_previous; }
    ColorButton* nextButton() const { return m_next; }
    ColorButton* deleteTempButton() const { return m_deleteTemp; }
    ColorButton* ignoreAlarmButton() const { return m_ignoreAlarm; }
    ColorButton* deleteIgnoreButton() const { return m_deleteIgnore; }
    ColorButton* reDetectButton() const { return m_reDetect; }

public slots:
    void SlotShowHide();
    void SlotChangeSource(int source);
    void SlotChangeCamera(int index);
    void SlotChangeDetect(int d);
    void SlotChangeRange(int block);
    void SlotChangePage();
    void SlotReturn();
    void SlotAutoChange();
    void SlotDrawRect();
    void SlotDrawCircle();
    void SlotDrawPloygn();
    void SlotDrawHand();
    void SlotCopyArea();
    void SlotDeleteROI();
    void SlotDeleteAllROI();
    // templates and pictures
    void SlotTempLast();
    void SlotTempNext();
    void SlotTempDeleteCur();
    void SlotAddTemp();
    void SlotTempDeleteAll();
    // alarm operations
    void SlotNoCheckCur();
    void SlotReCheck();
    void SlotIgnoreAlarmPoint();
    void SlotDeleteIgnorePoint();
    // the commit
    void SlotSaveData();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    // Counts the questions, messages and training the panel waits for; what
    // the poll pass asks meanwhile runs afterwards.
    class Nested
    {
    public:
        explicit Nested(DrawROIWidget* w);
        ~Nested();
        Nested(const Nested&) = delete;
        Nested& operator=(const Nested&) = delete;

    private:
        DrawROIWidget* m_w;
    };
    friend class Nested;

    void buildControls();
    void setCheckable();
    void fitSpacing();
    void movePanel();
    void hideEverything();
    // services
    CammerViewHost& host() const;
    DrawROIWindow& window() const;
    bool allowed(int action);
    void warn(const QString& text);
    // A message that ends its operation: nothing waits for its answer, so
    // what the poll pass asks meanwhile (the safe door's re-check, a pass by
    // an input) runs while it stands.
    void tell(const QString& text);
    bool ask(const QString& text);
    void record(const QString& text, const QString& type);
    // Trains the jobs' cameras and waits for the end.
    void train(const QVector<TrainJob>& jobs);
    // Lets timers and painting through between the cameras of a long step.
    void letEventsThrough();
    // Runs op now, or after the question, message or training in progress.
    bool deferred(std::function<void()> op);
    void runDeferred();
    // state helpers
    int screenState() const;
    int alarmDetect() const;
    int editDetect() const;
    void setEditDetect(int d);
    int currentCamera() const;
    void setCurrentCamera(int c);
    CammerWidget* currentView() const;
    bool singleCameraShown() const;
    bool detectEnabled(int d) const;
    bool anyCameraFailed() const;
    void setAllRoisPassed(CammerWidget* v, int d);
    void moveToNextFailedCamera(int from);
    void repaintCurrent();
    void pushPictureState();
    // tools
    void setDrawingActive(bool on);
    void deselectCurrent();
    void drawRectOrCircle(int shape);
    // templates
    void showTemplate(CammerWidget* v, int d, int slot);
    // Previous (forward false) or next in the current image source.
    void stepSource(bool forward);
    void sourceTemplatePage();
    void sourceLivePage();
    void sourceRecentNgPage();
    void sourcePicturesPage(int s);
    // writes
    void storeWrite(SaveNotice::Kind kind, qint64 bytes, EditorStoreThread::Write write,
                    std::function<void(bool)> landed = {}, const QString& refusal = QString());
    void removeTemplateFile(const QString& path);
    void removeTemplateFiles(const QString& folder);
    templatestore::PendingFiles pendingFiles() const;
    // commit
    void commitCamera(CammerWidget* v);
    void storeSet(CammerWidget* v, const std::shared_ptr<CammerSingleton>& set, const QStringList& records);
    void setStored(int camera, bool stored, const QStringList& records);

    DrawROIServices m_s;
    std::unique_ptr<DrawROIWindow> m_ownWindow;
    std::unique_ptr<EditorTrainer> m_ownTrainer;
    // the writes and what is said of them
    std::unique_ptr<EditorStoreThread> m_store;
    QPointer<SaveNotice> m_notice;
    // template files on their way: path -> writes (removals) not landed
    QHash<QString, int> m_writing;
    QHash<QString, int> m_removing;
    // cameras whose set is in force but not stored, and its change records
    QSet<int> m_unsavedSets;
    QHash<int, QStringList> m_unsavedRecords;
    QList<CammerWidget*> m_views;
    AlarmWidget* m_alarmBar = nullptr;

    // stored-picture browser
    int m_pictureCamera = 0;
    int m_pictureDetect = 0;
    int m_pictureKind = 0;
    int m_pictureIndex = 0;
    QStringList m_pictureList;
    QImage m_picture;
    QString m_pictureName;
    QString m_pictureFolder;
    // flags
    bool m_leftSide = false;
    bool m_reloadOnTemplate = false;
    char m_retrain[8] = {};
    // questions, messages and training in progress, and what waits for them
    int m_nested = 0;
    QList<std::function<void()>> m_deferred;

    ColorButton* m_side = nullptr;
    ComboBox* m_sourceCombo = nullptr;
    ComboBox* m_cameraCombo = nullptr;
    ComboBox* m_detectCombo = nullptr;
    ComboBox* m_rangeCombo = nullptr;
    ColorButton* m_endSet = nullptr;
    ColorButton* m_noCheck = nullptr;
    ColorButton* m_addTemp = nullptr;
    ColorButton* m_autoChange = nullptr;
    ColorButton* m_drawRect = nullptr;
    ColorButton* m_drawCircle = nullptr;
    ColorButton* m_drawPolygon = nullptr;
    ColorButton* m_drawHand = nullptr;
    ColorButton* m_copyArea = nullptr;
    ColorButton* m_deleteRoi = nullptr;
    ColorButton* m_deleteAll = nullptr;
    ColorButton* m_previous = nullptr;
    ColorButton* m_next = nullptr;
    QWidget* m_previousNextRow = nullptr;
    ColorButton* m_deleteTemp = nullptr;
    ColorButton* m_ignoreAlarm = nullptr;
    ColorButton* m_deleteIgnore = nullptr;
    ColorButton* m_reDetect = nullptr;
};
