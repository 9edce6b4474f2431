#pragma once
// The mould cycle's neighbours as the engine sees them: the shared counters
// and flags, the timer service, one camera view, the I/O port, the register
// banks, the window and its boxes, records, platform link, permissions,
// statistics and fail images. The engine reaches each only through these, so
// it runs headless with a virtual clock; the main window fills them in.

#include <QAtomicInt>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>

#include <functional>
#include <memory>
#include <vector>

class RecordGate;

// ---- globals shared with the views, the editor and the HTTP API -------------
// Thread contract of the production counters: written on the GUI thread by
// the cycle (atomic increments, and atomic stores when read from "count.ini"
// or cleared by a Modbus client); the HTTP API threads read them and clear
// them with atomic stores. No lock: each counter is one atomic value.
extern QAtomicInt gAllNum[8];       // detects judged per camera
extern QAtomicInt gFailNum[8];      // detects failed per camera
extern QAtomicInt gAllCycleNum[8];  // cycles judged per camera
extern QAtomicInt gFailCycleNum[8]; // cycles failed per camera
extern QAtomicInt gSyncNGNum;       // detects whose overall result failed
extern QAtomicInt gSyncNGCycleNum;  // cycles in which any camera failed
// Thread contract of the flags below: GUI thread only (the cycle, the views
// and the ROI editor), no lock.
extern int gRunCount;   // poll passes run
extern int gFromTrain;  // area adjusting after re-sampling; CheckNG waits
extern int gisReTrain;  // templates are re-trained at the next pass-screen end
extern int gisReShape;  // a re-train image of detect 2 was asked for
extern int gisTempAlarm; // a temperature ROI is over its limit
extern int gSource;     // image source of the ROI editor (-1 none, 1 live, ...)

// Output of each multi-output slot (numbers from 1): slot k < gDNum - 1 drives
// OutputNo[k], the last slot OutputNo[7].
extern const int OutputNo[8];

// ---- timer service ------------------------------------------------------------
class CycleTimer
{
public:
    virtual ~CycleTimer();
    virtual void start(int ms) = 0;
    virtual void stop() = 0;
    virtual bool isActive() const = 0;
};

class CycleTimerService
{
public:
    virtual ~CycleTimerService();
    // A timer calling onTimeout; singleShot false repeats until stopped.
    virtual std::unique_ptr<CycleTimer> createTimer(std::function<void()> onTimeout,
                                                    bool singleShot) = 0;
    // Monotonic milliseconds (cycle time).
    virtual qint64 monotonicMs() const = 0;
    // Wall clock for shown and stored stamps.
    virtual QDateTime now() const = 0;
};

// Precise QTimers and the real clocks.
class QtCycleTimerService : public CycleTimerService
{
public:
    QtCycleTimerService();
    std::unique_ptr<CycleTimer> createTimer(std::function<void()> onTimeout, bool singleShot) override;
    qint64 monotonicMs() const override;
    QDateTime now() const override;

private:
    qint64 m_origin;
};

// ---- one camera view as the cycle sees it --------------------------------------
class CycleView
{
public:
    virtual ~CycleView();
    virtual int cameraId() const = 0;
    virtual bool updateImage() = 0;          // pull the newest frame; true when new
    // The same pull in three steps, as the judgement below: begin on the
    // engine's thread (false: nothing to pull, updateImage would answer
    // false), grab on any thread (only the camera and the view's own frame
    // buffer; true when new), end back on the engine's thread with what the
    // grab answered. A view whose camera must be called on the engine's
    // thread is pulled with updateImage.
    virtual bool grabbableOffThread() const { return false; }
    virtual bool beginPull() { return true; }
    virtual bool grabPulled() { return updateImage(); }
    virtual void endPull(bool fresh) { Q_UNUSED(fresh) }
    // How long the last grab waited for the view's own work on the frame it
    // rewrites (the picture being made from it), in nanoseconds.
    virtual qint64 pullWaitNs() const { return 0; }
    virtual void manualUpdateImage() = 0;    // fresh frame of a picture camera
    virtual bool linkUp() const = 0;
    // One reconnection attempt of a lost camera; true when the link is up.
    virtual bool reconnect() { return linkUp(); }
    virtual bool isSimulated() const = 0;
    virtual bool isColour() const = 0;

    virtual bool passed() const = 0;
    virtual void setPassed(bool on) = 0;
    virtual bool allRoisPassed() const = 0;
    virtual bool auxPassed() const = 0;
    virtual int roiCount(int detect) const = 0;    // of the saved set
    virtual bool roiPassed(int detect, int roi) const = 0;
    virtual int roiNgOutput(int detect, int roi) const = 0; // 0..3 = N1..N4
    // Every pass flag set, ROI flags 1, measured values 0.
    virtual void resetResults() = 0;

    virtual bool detectHandled(int detect) const = 0;
    virtual void setDetectHandled(int detect, bool on) = 0;
    virtual bool resampleRequest(int detect) const = 0;
    virtual void setResampleRequest(int detect, bool on) = 0;
    virtual void setDetectState(int state) = 0;

    // Position correction and judgement of the detect on the newest frame.
    virtual void runRecogniser(int detect) = 0;
    // The same on a worker thread, in three steps: begin on the engine's
    // thread (whatever shared state the recogniser reads), judge on the
    // worker (only the view's own frames and results), end back on the
    // engine's thread (what the worker left for it, in camera order). A view
    // that cannot be judged off its thread is judged with runRecogniser.
    virtual bool judgeableOffThread() const { return false; }
    virtual void beginJudgement(int detect) { Q_UNUSED(detect) }
    virtual void judgeOffThread(int detect) { runRecogniser(detect); }
    virtual void endJudgement(int detect) { Q_UNUSED(detect) }
    // Shows the judged frame (true) or the newest frame (false).
    virtual void showFrame(bool judged) = 0;
    // Stores the judged frame in the detect's recent-NG ring.
    virtual void pushRecentNg(int detect, const QString& caption) = 0;
    // The newest frame as a picture file (save mode).
    virtual bool saveOriginal(const QString& path) = 0;
    virtual void saveReTrainImage(int detect) = 0;
    virtual void saveFailImage(int detect, int slot) = 0;
    virtual void updateFailImage(int detect, int slot) = 0;

    virtual void startBlink() = 0;
    virtual void setTriggerMode(int mode) = 0;    // 1 software, 2 normal
    virtual void setSoftTrigger(bool on) = 0;     // the 100 ms software trigger
    virtual void setContinuous(bool on) = 0;      // capture-mode switch
    virtual void repaintCountdown() = 0;
    virtual void repaint() = 0;
};

// ---- the I/O port ---------------------------------------------------------------
class CycleIO
{
public:
    virtual ~CycleIO();
    virtual bool inTrigger(int input) = 0;     // consumes the input's edge
    virtual int inState(int input) = 0;        // logical level 0/1
    virtual void setOut(int output, int on) = 0; // 0-based, logical
    virtual void resetAllOut() = 0;
    virtual void flashOut() = 0;               // publish the pending mask
    virtual void refreshHeartbeat() = 0;
    virtual void clearSafeDoor() = 0;          // gisSafeDoorOpen = 0
    // True once start-up has finished (the I/O thread exists).
    virtual bool ready() const = 0;
    // Virtual input from a Modbus client: bit of the input word.
    virtual void setVirtualInput(int bit, bool on) = 0;
    // The bit of the newest input word, raw (the level a virtual input sets).
    virtual bool inputBit(int bit) = 0;
    // Runs the input handler (latches the word and runs the poll pass).
    virtual void inputsChanged() = 0;
};

// ---- the Modbus banks -------------------------------------------------------------
class CycleRegisters
{
public:
    virtual ~CycleRegisters();
    virtual void write(int reg, unsigned short value) = 0;   // read bank
    // Consecutive registers of the read bank from start; a client reads them
    // all old or all new (a 32-bit value as a register pair). The default
    // writes them one by one.
    virtual void writeRange(int start, const QVector<unsigned short>& values);
    virtual unsigned short readWritten(int reg) = 0;         // write bank
};

// ---- the window, the shared boxes and the ROI editor --------------------------------
class CycleUi
{
public:
    virtual ~CycleUi();
    virtual void showMessage(const QString& text, bool modal) { Q_UNUSED(text) Q_UNUSED(modal) }
    virtual void hideMessage() {}
    virtual bool ask(const QString& text) { Q_UNUSED(text) return false; }
    virtual bool productAlarmBoxVisible() const { return false; }
    virtual void showProductAlarmBox(const QString& text) { Q_UNUSED(text) }
    virtual void showLostCameraBox() {}
    virtual void hideLostCameraBox() {}
    // The stop-trigger box; the window calls MouldCycle::stopTrigBoxAccepted.
    virtual void showStopTrigBox(const QString& text) { Q_UNUSED(text) }
    virtual bool settingsVisible() const { return false; }
    virtual void hideSettings() {}
    virtual bool editorVisible() const { return false; }
    virtual void editorReset(bool on) { Q_UNUSED(on) }
    virtual void editorRestart() {}
    virtual void editorSaveData() {}
    virtual void editorNotCheckCur() {}
    virtual void editorPressRecheck() {}
    // Alarm layout: views laid out, help, settings and button bar hidden.
    virtual void alarmLayout() {}
    virtual void hideButtonBar() {}
    virtual void setStartStopText(const QString& text) { Q_UNUSED(text) }
    virtual void setCaptureModeText() {}
    virtual void setLed(int led, int on) { Q_UNUSED(led) Q_UNUSED(on) }
    virtual bool displayOff() const { return false; }
    virtual void lcdOn() {}
    virtual void restartBacklight(int ms) { Q_UNUSED(ms) }
    virtual void passScreenEnded() {}      // the show timer's end (TimerShow)
    virtual void repaint() {}
    virtual void flushAll() {}
    // The counters cannot be saved (the disk refuses them; counting goes on
    // in memory): the operator's notice on (true) or off.
    virtual void showCountsRefused(bool on) { Q_UNUSED(on) }
    // The counter file is there but could not be read (counting goes on in
    // memory, nothing is written over it, and it is read again): said in
    // place of the notice above while it lasts (true), until it reads (false).
    virtual void showCountsUnread(bool on) { Q_UNUSED(on) }
    // The saved counters could not be read (their files were damaged and
    // are kept aside): counting started from zero. The operator's notice
    // stands until the operator acknowledges it.
    virtual void showCountsLost() {}
};

class CycleRecords
{
public:
    virtual ~CycleRecords();
    // Hands an operation record to the record writer's thread and returns
    // at once: the cycle never waits for the disk.
    virtual void postRecord(const QString& text, const QString& type);
    // The same for a record that stands only once what it records has
    // landed: handed over now, in its place, and written once the gate
    // opens (with the records handed over after it); never when it closes.
    virtual void postRecordWhen(const QString& text, const QString& type, std::shared_ptr<RecordGate> gate);
    virtual void releaseDB();
};

// The cycle record's steps take what the record holds the moment they happen
// (the cycle's start, its results at its end, a stop); each returns what
// tells the record outside, which the cycle calls once the counts before it
// are on the disk (possibly after the next cycle has begun). Empty: nothing
// to tell.
class CyclePlatform
{
public:
    virtual ~CyclePlatform();
    virtual std::function<void()> startPeriodRecord() { return {}; }
    virtual std::function<void()> finishPeriodRecord() { return {}; }
    virtual std::function<void()> clearOpenRecords() { return {}; }
    virtual void alarmStartTiming(int detect) { Q_UNUSED(detect) }
    virtual void addClearMethod(int camera, int method) { Q_UNUSED(camera) Q_UNUSED(method) }
    virtual void setAlarmCleared() {}
    virtual void alarmFinishTiming() {}
    virtual void syncTempList(const QJsonObject& obj) { Q_UNUSED(obj) }
};

class CyclePermissions
{
public:
    virtual ~CyclePermissions();
    virtual bool login(int action) { Q_UNUSED(action) return true; }
};

class CycleStatistics
{
public:
    virtual ~CycleStatistics();
    virtual void addRecord(int detect, int hour, const QList<bool>& cameraOK, bool lastDetect)
    {
        Q_UNUSED(detect) Q_UNUSED(hour) Q_UNUSED(cameraOK) Q_UNUSED(lastDetect)
    }
};

class CycleImages
{
public:
    virtual ~CycleImages();
    // `at`: the moment the cycle decided what the pictures show (ms since
    // the epoch, the wall clock of the alarm and the counts); their files are
    // named from it, however late a stalled disk lets them be written.
    // Hands the camera's fail-image buffers of the detect to the writer: the
    // OK picture, the NG picture of a failure, or both (the OK one beside
    // the NG one).
    virtual void setPending(int camera, int detect, bool ok, bool ng, qint64 at)
    {
        Q_UNUSED(camera) Q_UNUSED(detect) Q_UNUSED(ok) Q_UNUSED(ng) Q_UNUSED(at)
    }
    // The NG picture of a failure whose alarm now waits for the operator:
    // written at once, so that a power cut during the alarm leaves it; its
    // buffer is kept for the clearing's stamp.
    virtual void setAlarmPending(int camera, int detect, qint64 at)
    {
        Q_UNUSED(camera) Q_UNUSED(detect) Q_UNUSED(at)
    }
    // That NG picture stamped with its clearing, over the file of its
    // failure; ok: the re-check's OK picture beside it.
    virtual void setAlarmCleared(int camera, int detect, bool ok, qint64 at)
    {
        setPending(camera, detect, ok, true, at);
    }
    // Free bytes on the disk of the original images, as their writer's
    // thread measured them last (originalpictures.h); -1 unknown.
    virtual qint64 freeBytes(const QString& path) const;
};

// ---- judging the cameras of a detect -------------------------------------------------
class CycleJudge
{
public:
    virtual ~CycleJudge();
    // Runs every task (one per camera) and then calls done on the engine's
    // thread: before returning, or later from its event loop.
    virtual void judge(std::vector<std::function<void()>> tasks, std::function<void()> done) = 0;
    // Whether done comes later, the engine's thread going on meanwhile.
    virtual bool asynchronous() const = 0;
    // False: the engine judges one camera after another itself, each with
    // RunAlgorithm, as without a judge.
    virtual bool parallel() const { return true; }
};

struct CycleServices
{
    CycleTimerService* timers = nullptr;
    CycleIO* io = nullptr;
    CycleRegisters* regs = nullptr;
    CycleUi* ui = nullptr;
    CycleRecords* records = nullptr;
    CyclePlatform* platform = nullptr;
    CyclePermissions* perms = nullptr;
    CycleStatistics* stats = nullptr;
    CycleImages* images = nullptr;
    // Null: cameras judged in parallel; asynchronously on the Qt timers, on a
    // virtual clock within the same instant.
    CycleJudge* judge = nullptr;
};
