#pragma once
// The mould-cycle engine: the poll pass, trigger scheduling, the detection run
// and pass/fail decision, output pulses, production counters, the Modbus
// register map and run control. One source file per topic:
//   mouldcycle.cpp       construction, the service defaults and shared helpers
//   cyclepoll.cpp        the poll pass, trigger dispatch and the countdowns
//   cycledetection.cpp   the detection run and the pass/fail decision
//   cyclepulses.cpp      output pulses and the starting state of the outputs
//   cyclecounters.cpp    counters, statistics and the Modbus registers
//   cycleclear.cpp       a clear of the counters, told once it is on the disk
//   cyclerun.cpp         run control, camera loss and manual triggers
//   cyclejudge.cpp       judging the cameras of a detect, in parallel
//   grabspread.cpp       the frame grabs of a pass, side by side
// The counter file, the register map and the parameter-group switch are small
// classes of their own beside the engine (countstore.h, registermap.h,
// paramgroupswitch.h).
//
// Thread contract: every member and method runs on the GUI thread. The
// production counters are atomics because the HTTP API thread reads and
// clears them.
//
// What is counted goes to the counter writer at the end of the judgement
// that counted it; the report gate (reportgate.h) says what waits for the
// writer (the counts shown, the platform link's reports) and what never
// does (the board's outputs, the alarm register, the state told outside,
// the per-camera results). The cameras of a detect are judged by the judge service, on
// worker threads; while they are, the engine's state waits: passes are
// deferred and every other entry point is queued until the decision has been
// taken, in the order it came (countdown ticks of other detects go on).

#include "countstore.h"
#include "countwriter.h"
#include "cyclejudge.h"
#include "cycleservices.h"
#include "paramgroupswitch.h"
#include "peerlogsummary.h"
#include "recordqueue.h"
#include "registermap.h"
#include "reportgate.h"

#include <QDeadlineTimer>

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <vector>

class QTimer;
class WizardPara;

// ---- the engine --------------------------------------------------------------------
class MouldCycle : public QObject
{
    Q_OBJECT
public:
    // Services left null get implementations that do nothing visible (a
    // QtCycleTimerService for the timers). Not owned.
    explicit MouldCycle(const CycleServices& services, QObject* parent = nullptr);
    ~MouldCycle() override;

    // The views in camera order (not owned).
    void setViews(const QList<CycleView*>& views);
    int numCamera() const { return m_views.size(); }
    // "count.ini"; default: <current folder>/cnt_net/workspace/count.ini.
    void setCountFile(const QString& path);
    QString countFile() const { return m_counts.path(); }
    // The folder of the parameter groups; default "./paraGroup".
    void setParaGroupDir(const QString& path) { m_groups.setGroupDir(path); }
    // Free bytes below which save mode skips its pictures (default 200 MB).
    void setMinFreeBytes(qint64 bytes) { m_minFreeBytes = bytes; }

    // Start-up: CountRead, registers 0/2 and the published values,
    // StartDetect, the first pass 5 ms later and the temperature check.
    void start();

    // ---- poll pass and countdowns
    void Run();
    void TimerUp(int detect);
    void CheckInput(int input);
    int realyDetect(int slot) const;
    void InCheck();
    // ---- detection run and decision
    void RunAlgorithm(int camera, int detect);
    void CheckNG(bool isClearNG);
    void ReCheck();
    void SlotClearNGAlarm();
    void CheckTemp();
    void SlotResetAlarm();
    void CheckArea(bool unused = false);
    // ---- pulses
    void OutTimerOutNG();
    void OutTimerNotAllowClose();
    void OutTimerNotAllowThimble();
    void OutTimerSysFunc4Output();
    void OutTimerReserveOutput();
    void SlotTimerDelayOutput3();
    void ResetRun();
    void mulitOutputInit();
    // ---- counters and registers
    static constexpr int kCountReadRetryMs = 1000;
    // The counters as the disk holds them (the newer of "count.ini" and its
    // journal; a journal that could not be written again at the start is
    // written with a turn at once). A file there that cannot be read is read
    // again every second; meanwhile the cycle counts from zero in memory,
    // hands nothing over and refuses a clear, and once the file is read
    // what it counted goes on top of the file's counts.
    void CountRead();
    // Returns once the counters were tried on the disk (before a restart, a
    // power-off or a group switch; not in production).
    void CountWrite();
    // Hands the counters over as a turn and goes on (a clear): shown outside
    // once the writer confirms them.
    void CountPost();
    // The store written with the counters in every turn (the statistics'
    // running day); before start(). Its confirmed is told every turn the
    // writer confirms, here, with the counters shown.
    void setCountCompanion(const CountWriter::Companion& companion);
    // What the counters report that must be on the disk before them (the
    // NG pictures of the failures counted); runs on the writer's thread at
    // the start of every turn. Before start().
    void setCountPrerequisite(const std::function<void()>& before);
    // The counters are written on the writer's thread even on a virtual
    // clock, confirmed through the event loop (tests of what waits for the
    // disk). A new writer: before start() and anything set on it.
    void writeCountsInBackground();
    void AddStatistics();
    void writeStatisticsToModbus();
    void writeDetectResultToModbus();
    void onOutputChange(int mask);
    // The run and result state as it is told outside the process (the HTTP
    // API, the platform link): the live one, which never waits for the disk.
    struct ReportedState
    {
        int runState = 1;
        int screenState = 0;
        int curDetect = 0;
    };
    ReportedState reportedState() const;
    // A report to the outside (platform link): runs once the counts made so
    // far are on the disk, after the reports made before it; at once when
    // nothing waits or the disk refuses (reportgate.h). An empty one is no
    // report.
    void report(std::function<void()> fn);
    // Told on the GUI thread whether a clear of the counters is on the disk
    // (true) or was refused and left the counts as if it had not come.
    using ClearDone = std::function<void(bool onDisk)>;
    // How long a clear's turn may wait for the writer to begin it before
    // the clear is refused: a Modbus master waits for its answer (README).
    static constexpr int kClearBoundMs = 700;
    // values: what the client wrote into each register, in the order of the
    // indexes (the bank may already hold a later write). peer: the client's
    // address, for the operation records. done: told once the clear the
    // write carries is on the disk or refused (the client's answer); true at
    // once for a write that carries none. A register written to what it
    // already holds changes nothing: a virtual input written the level the
    // clients last wrote into it (a 1 only while the input is still up from
    // it), register 1 the group in use. Such a write is neither carried out
    // nor recorded nor logged on its own, but counted per client address: a
    // PLC writes its outputs at its scan rate, whether they changed or not.
    void SlotModbusDataChange(const QList<int>& indexes, const QList<int>& values, const QString& peer = QString(),
                              ClearDone done = {});
    // Installs parameter group n (its place in the group folder's name-ordered
    // listing) and restarts the device; from names the client in the record.
    // A group that is not there or holds no PARAM.db is logged and ignored.
    // The switch is asked here (ParamGroupSwitch::askSwitch: one joining a
    // switch on its way does nothing more, one refused is logged) unless the
    // caller asked for it first (`asked`, the API's answer given).
    void switchGroup(int n, const QString& from, bool asked = false);
    // Zeroes the production counters and hands them to the writer as a
    // turn; nothing here waits for the disk. Once that turn is on the disk
    // (count.ini or its journal) the clearing is recorded and done told true.
    // When the disk refuses it, or the writer has not begun it within the
    // clear bound, and it can be taken back from the writer's queue before
    // the writer begins it, done is told false and the counts are as if it
    // had not come (the counts before it plus those made since take its
    // place in the queue); a turn the writer has begun tells by its
    // outcome, however late (the next try of a refused one too). A clear
    // asked while another is on its way joins it: it is told that one's
    // outcome and leaves its own record when it lands. While the counts
    // cannot be saved and no clear is on its way to join, one that would
    // change nothing (nothing counted since the last clear landed) is done
    // at once with its record, any other refused at once (clearRefused);
    // the Modbus server refuses it on its own thread then
    // (guardCounterClear, cycleports.h). While a clear is on its way the
    // counts shown outside are those without it (reportgate.h). Its record
    // is handed over with the ask and stands once its turn is on the disk.
    // from: who asked, added to the record ("Modbus <address>"); empty for
    // the operator at the screen.
    void clearCounters(const QString& from = QString(), ClearDone done = {});
    // The same with the record made once it is on the disk given.
    void clearCountersRecorded(const QString& recordText, const QString& recordType, ClearDone done);
    // Tests: the clear bound (kClearBoundMs).
    void setClearBoundMs(int ms) { m_clearBoundMs = ms; }
    // The counts cannot be saved now (reportgate.h), no clear is on its way
    // to join, and a clear would change what the disk holds: it could not be
    // kept where a restart finds it, so it is refused and the asker told.
    bool clearRefused() const { return m_gate.countingInMemory() && !m_clear && !clearChangesNothing(); }
    // The same for any thread (the Modbus server's), of the cycle in service.
    static bool clearRefusedNow();
    // The settings dialog accepts new I/O-mode settings: edited is its working
    // copy before the detects are derived from it anew. The cycle's current
    // detect and mould side follow the product check and side settings, and
    // in the multi-output mode a new detect count drops every pending detect
    // of the old one. Waits for a judgement under way.
    void applyDetectSettings(const WizardPara& edited);
    // ---- run control
    void StartDetect();
    void SetStopDetect();
    void StopDetect();
    void SlotStartStop();
    void LostCamera();
    bool CameraCheck() const;
    // Asks every view whose link is down to reconnect; hides the shared box
    // once all links are up. The views reconnect by themselves; nothing in
    // the cycle calls this.
    void CameraRestart();
    void CameraChangeTrig();
    void SlotManualTrig(int detect);
    // The I/O board's link was lost (true) or is back: register 0 says so.
    void boardLinkChanged(bool lost);
    void stopTrigBoxAccepted();
    // The product-alarm box was confirmed.
    void productAlarmConfirmed();
    // Requests a pass 1 ms later (the published-output handler).
    void requestPass(int ms = 1);
    // The cameras of a detect are being judged (worker threads).
    bool isJudging() const { return m_judging; }
    // Runs fn now, or once the judgement under way has been decided (for
    // neighbours that change what the judgement reads, like the settings).
    void whenJudged(std::function<void()> fn);

    // ---- state (plain members, GUI thread; the views, editor and window read them)
    char trigFlag[8] = {};
    float remainingDelay[8] = {};
    int detectMask[8] = {};
    int curDetect = 0;
    int runState = 1;
    bool boardLinkLost = false; // the I/O board does not answer
    int screenState = 0;
    int forcedInput = -1;
    int forcedDetect2 = -1;
    int forcedNormalDetect = -1;
    int deferredDetect = 2;
    int startCounter = 0;
    int ignoredInput3 = 0;
    int stoppedTrigCount = 0;
    int sideFlag = 1;
    int outDetect = 1;
    int cycleTime = 0;
    qint64 cycleStartMs = 0;
    int recheckLeft[8] = {};
    int recheckPending = 0;
    int recheckDelay = 0;
    int productAlarmLatch = 0;
    int productPassCount = 0;
    char camerasUp = 1;
    char noInputShown = 0;
    int frameCount[8] = {};
    int imageState[8][8] = {};
    char clearFlag = 0;
    int samplingState = 0;
    char ngPulseOutput[4] = {};
    char detectJudged[8] = {};
    char cameraFailedInCycle[8] = {};
    char safeDoorRun = 0;
    int passShownDetect = 0;
    int multiPulseArmed = 0;
    int multiPulseOutput = -1;
    int cTrigImage = 0;
    int lastDelay = 0;
    int isShow = 0;

    // Timers (exposed for tests and the window).
    CycleTimer* pollTimer() const { return m_pollTimer.get(); }
    CycleTimer* detectDelayTimer(int k) const { return m_delayTimers[k].get(); }
    CycleTimer* autoClearTimer() const { return m_autoClearTimer.get(); }

    // Where the last poll pass spent its time, in nanoseconds: the frame
    // pulls' three steps (begun on this thread, grabbed, ended on this thread;
    // the grabs' waits for the views' pictures summed over the views) and the
    // whole pass. Benchmarks read it through passTimed.
    struct PassTiming
    {
        qint64 pullBeginNs = 0;
        qint64 pullWaitNs = 0;
        qint64 pullGrabNs = 0;
        qint64 pullEndNs = 0;
        qint64 passNs = 0;
        int freshFrames = 0;
    };

signals:
    // After every poll pass (connected directly: the figures are overwritten
    // by the next pass).
    void passTimed(const MouldCycle::PassTiming& timing);
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);
    // The delay of a detect slot has run out; its cameras are judged next.
    void delayEnded(int slot);

private:
    // A pass, a countdown step or CheckNG on the stack: a pass asked for
    // meanwhile (from a modal box's event loop, say) waits until the stack
    // has unwound.
    class Guard
    {
    public:
        explicit Guard(MouldCycle* c);
        ~Guard();
        Guard(const Guard&) = delete;
        Guard& operator=(const Guard&) = delete;

    private:
        MouldCycle* m_c;
    };
    friend class Guard;
    // Whether a pass step lets the pass go on or sends it to the tail.
    enum class PassStep { Continue, ToTail };
    // What handling one triggered input tells the dispatch scan.
    enum class Dispatch { NextInput, EndScan, ToTail };
    // What the decision of a judged detect led to.
    enum class Outcome { PassShown, AlarmCleared, Failed, PulseOnly };
    // The cameras' combined verdict of the detect just judged.
    struct Verdict
    {
        int slot = 0;          // detect slot of curDetect
        int last = 1;          // the cycle's last slot
        bool failed = false;   // some camera failed (or the temperature alarm)
        bool cameraFailed[8] = {};
        // When it was decided (ms since the epoch): the moment the alarm and
        // the counts show, which names its pictures.
        qint64 at = 0;
    };

    // ---- shared helpers (mouldcycle.cpp)
    void createTimers();
    int startingDetect() const;
    bool enabled(int detect) const;
    bool slotEnabled(int slot) const;
    int slotOf(int detect) const;
    int lastSlot() const;
    int outputOfSlot(int slot) const;   // 0-based output index
    int rowOfSlot(int slot) const;      // mode 3; -1 none
    int cutModeOfSlot(int slot) const;  // mode 3; -1 none
    int nextTrigSlot(int from) const;   // first slot after `from` with a trigger input
    // Mode 3: the trigger input of outDetect when the next slot that has a
    // trigger input shares it (a row driving several slots); -1 otherwise.
    int triggerSharedWithNextSlot() const;
    void publish();
    void out(int outputNo, int on);      // outputs numbered from 1
    void recordCycleTime();
    void record(const QString& text, const QString& type);

    // ---- poll pass (cyclepoll.cpp)
    void pass();
    void passSteps();
    void keepLinkAliveWhileDeferred();
    bool countdownRunning() const;
    void scanTriggers(bool busy);
    void pullFrames();
    bool superviseCameraLinks();
    PassStep routeByState();
    void showProductAlarm();
    void continueRecheck();
    void safeDoorTrigger();
    void applyTimeTrigger(bool busy);
    PassStep runDeferredDetect();
    void takeContinuousAcquisition();
    void dispatchTriggers();
    void finishPass();
    Dispatch dispatchInput(int j, bool forced);
    void keepForcedIndexForLaterInput(int j, int pendingForced, Dispatch result);
    bool mayStartCycle(int j, bool forced) const;
    bool startCycleIfDue(int j, bool forced);
    void cycleStart(int j);
    void resetCycleState();
    void armDetectsOfCycle();
    void setCycleInterlocks(int j);
    Dispatch startPairedSlots(int j, bool forced, bool started);
    bool rearmSecondSlot(int j);
    bool pairedSlotMatches(int k, int j);
    Dispatch startMultiOutputSlot(int j, bool forced);
    bool isNextInOrder(int j) const;
    int nextDrivenSlot() const;
    int firstSlotOfInput(int j) const;
    void switchSlotOutputs(int previousSlot, int j);
    bool startSlot(int k, int detect, int delay); // true: the pass goes to the tail
    void safeDoorStep();
    void onSafeDoorTimer();
    void alarmScreenTriggers();
    void stoppedTriggers();
    void onDebounce(int j);
    bool countdownStep(int k);
    bool preCutDue(int k, float remaining) const;
    void switchPreCutIfDue(int k);
    bool tickWhileJudging(int k);
    void endOfDelay(int k);
    bool judgeTogether(int d) const;
    void judgeCameras(int k, int d);
    void finishJudgement(int k, int d, const std::vector<bool>& offThread);
    void decideDetect(int k);
    void saveReTrainAfterLastDetect(int k);
    // While the cameras are judged, fn waits for the decision (true).
    bool deferWhileJudging(std::function<void()> fn);
    void runDeferred();

    // ---- pulses (cyclepulses.cpp)
    void endPassScreen();
    void endEjectPulse();

    // ---- detection run and decision (cycledetection.cpp)
    int judgedDetect(int k) const;
    void saveOriginalImage(int camera, int d);
    void takeResample(int camera, int d);
    void applyCameraVerdict(int camera, int d);
    void switchFailureOutputs(int slot);
    void markNgOutputs(CycleView* v, int d);
    Verdict collectVerdict();
    void applySecondSlotRules(Verdict& v);
    Outcome decide(const Verdict& v);
    void driveResultsDirectly(const Verdict& v);
    Outcome decideMultiOutput(const Verdict& v);
    Outcome decideInterlocks(const Verdict& v);
    Outcome passedOutcome(int s);
    void alarmOrRecheck(const Verdict& v);
    void showPassScreen(const Verdict& v);
    void countDetect(const Verdict& v, bool isClearNG);
    void countCycle();
    // A clear on its way to the disk.
    struct PendingClear
    {
        quint64 turn = 0; // 0: being handed over now
        ProductionCounts before; // the counts it took away
        std::vector<ClearDone> told; // its asker's, and those of the asks that joined it
        // The records of its asks, which stand once it lands.
        std::shared_ptr<RecordGate> recordGate;
        std::shared_ptr<RecordGate::Decider> record;
        QDeadlineTimer deadline;
        // The writer has begun its turn: the turn's outcome tells, not the bound.
        bool begun = false;
    };
    // The turn handed over (0: none, the counter file is unread).
    quint64 handCountsOver();
    // The clear on its way, once a turn reached the disk (onDisk) or was
    // refused; a clear whose bound ran out is refused, unless the writer has
    // begun its turn (cycleclear.cpp).
    void settleClear(quint64 turn, bool onDisk);
    void clearLanded(PendingClear& c);
    static void tell(PendingClear& c, bool onDisk);
    // A clear asked while one is on its way joins it; one asked while the
    // counts cannot be saved is answered at once; any other is handed over.
    void joinClear(const QString& recordText, const QString& recordType, ClearDone done);
    void answerWithoutTurn(const QString& recordText, const QString& recordType, ClearDone done);
    void beginClear(const QString& recordText, const QString& recordType, ClearDone done);
    // Nothing was counted since the last clear landed: the disk holds the
    // cleared counts, and a clear now would change nothing.
    bool clearChangesNothing() const;
    // The counts shown from memory: the live ones without the clear on its
    // way (the counts it took away given back).
    ProductionCounts countsWithoutClear() const;
    void noteClearOnItsWay();
    void clearOverdue();
    void refuseUnbegun(const QString& why);
    bool refuseClear(const QString& why);
    quint64 takeBackWithoutRecord(const ProductionCounts& counts);
    void armClearBound();
    void makeCountWriter(bool background);
    // A client's write of the register changes nothing (counted).
    void writeChangedNothing(const QString& peer, int index, int value);
    void reportClientWrites();
    void makeGateOutlets();
    // Runs fn on the cycle's thread: now when called there, else queued.
    void onCycleThread(std::function<void()> fn);
    // A judgement's reports, held together between these two: at its end
    // the counts it made go to the writer (after the pictures are marked),
    // and its reports wait for that turn.
    void beginReportBatch();
    void endReportBatch();
    void startResultPulses(const Verdict& v);
    void countProductPass(const Verdict& v);
    void raiseAlarm(int s, const bool failedCameras[8]);
    void clearAlarm(int s);
    void modeThreeNextForced();
    void handOverImages(int s, bool recheckLeftNow, qint64 at);
    int imageStateAfterJudgement(int state, bool ok, int s, bool recheckLeftNow) const;

    CycleServices m_s;
    std::unique_ptr<CycleTimerService> m_ownTimers;
    std::unique_ptr<CycleUi> m_ownUi;
    std::unique_ptr<CycleRecords> m_ownRecords;
    std::unique_ptr<CyclePlatform> m_ownPlatform;
    std::unique_ptr<CyclePermissions> m_ownPerms;
    std::unique_ptr<CycleStatistics> m_ownStats;
    std::unique_ptr<CycleImages> m_ownImages;
    std::unique_ptr<CycleJudge> m_ownJudge;
    QList<CycleView*> m_views;
    CountStore m_counts;
    std::unique_ptr<CountWriter> m_countWriter;
    CycleRegisterMap m_registers;
    ParamGroupSwitch m_groups;
    // Whether this ask is the first switch (ParamGroupSwitch::askSwitch).
    bool askedFirst(const QString& group, const QString& from);
    // A switch asked while another was on its way was logged (once).
    bool m_secondSwitchLogged = false;
    qint64 m_minFreeBytes = 200LL * 1024 * 1024;
    bool m_lowDiskLogged = false;

    std::unique_ptr<CycleTimer> m_pollTimer;
    std::unique_ptr<CycleTimer> m_debounce[8];
    std::unique_ptr<CycleTimer> m_delayTimers[8];
    std::unique_ptr<CycleTimer> m_safeDoorTimer;
    std::unique_ptr<CycleTimer> m_noInputTimer;
    std::unique_ptr<CycleTimer> m_recheckTimer;
    std::unique_ptr<CycleTimer> m_showTimer;
    std::unique_ptr<CycleTimer> m_autoClearTimer;
    std::unique_ptr<CycleTimer> m_ngPulseTimer;
    std::unique_ptr<CycleTimer> m_notAllowCloseTimer;
    std::unique_ptr<CycleTimer> m_notAllowEjectTimer;
    std::unique_ptr<CycleTimer> m_multiOutputTimer;
    std::unique_ptr<CycleTimer> m_ejectPulseTimer;
    std::unique_ptr<CycleTimer> m_reserveOutputTimer;
    std::unique_ptr<CycleTimer> m_delayOutput5Timer;
    std::unique_ptr<CycleTimer> m_tempTimer;
    std::unique_ptr<CycleTimer> m_resetAlarmTimer;
    // The disk's own time, not the cycle's (a virtual clock in tests): a
    // turn on its way (reportgate.h), and "count.ini" read again.
    QTimer* m_writeBoundTimer = nullptr;
    QTimer* m_countReadTimer = nullptr;
    // The levels the Modbus clients last wrote into the virtual inputs (bit
    // i: input i + 1).
    int m_virtualInputs = 0;
    // The writes that change nothing, counted per client address; the
    // timer tells the counts once their period has passed.
    PeerLogSummary m_writeLog;
    QTimer* m_writeLogTimer = nullptr;
    bool m_countsToPost = false;     // counted since the last hand-over
    bool m_countsUnread = false;     // "count.ini" is there but was not read yet
    ReportGate m_gate;               // what waits for the counter writer
    // The clear waiting for the disk: asks while it waits join it, so
    // there is never more than one.
    std::optional<PendingClear> m_clear;
    QTimer* m_clearBoundTimer = nullptr;
    int m_clearBoundMs = kClearBoundMs;
    bool m_clearLanded = false;      // a clear has reached the disk
    // The records of the clear on its way, opened on the counter writer's
    // thread the moment a turn handed over after the clear is on the disk,
    // so that a clear landing while the program ends (its GUI thread waiting
    // for the writers, taking no word of theirs) leaves its records; closed
    // where the clear is refused, under the mutex with its turn taken back.
    struct ClearRecords
    {
        struct Waiting
        {
            quint64 after = 0; // the last turn handed over before the clear
            std::shared_ptr<RecordGate::Decider> record;
        };
        // Recursive: a writer without a thread of its own tells a turn
        // taken back within takeBack.
        std::recursive_mutex mutex;
        std::optional<Waiting> waiting;
        // A turn is on the disk (the writer's thread).
        void landed(quint64 turn);
    };
    const std::shared_ptr<ClearRecords> m_clearRecords = std::make_shared<ClearRecords>();
    // m_clear is set, and m_clearLanded, of the cycle in service (GUI thread
    // writes).
    static std::atomic<bool> s_clearOnItsWay;
    static std::atomic<bool> s_clearLanded;

    int m_depth = 0;          // passes, countdown steps and CheckNG on the stack
    PassTiming m_passTiming;  // of the pass under way
    bool m_passDeferred = false;
    // The detect is being judged at the end of its delay (a new judgement),
    // not cleared or re-checked.
    bool m_newJudgement = false;
    bool m_judging = false;                          // cameras on worker threads
    std::deque<std::function<void()>> m_afterJudgement; // what waits for the decision
    bool m_endQueued[8] = {};                        // a detect's delay end waits
};
Q_DECLARE_METATYPE(MouldCycle::PassTiming)
