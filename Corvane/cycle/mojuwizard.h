#pragma once
// The mould cycle: the poll pass, trigger scheduling, the detection run and
// pass/fail decision, output pulses, production counters, the Modbus register
// map and run control.
//
// The cycle logic lives in MouldCycle, which is not a widget. It reaches every
// neighbour through the small interfaces below (camera views, I/O port,
// register banks, shared boxes and window, records, platform link,
// permissions, statistics, fail images) and every timer through one
// CycleTimerService, so it runs headless with a virtual clock. The main window
// RiDoWizard owns one engine and keeps the public names as thin forwarders.
//
// Everything runs on the GUI thread. The production counters are atomics
// because the HTTP API thread reads and clears them.

#include <QAtomicInt>
#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>
#include <QVector>
#include <QWidget>

#include <functional>
#include <memory>
#include <vector>

// ---- globals shared with the views, the editor and the HTTP API -------------
extern QAtomicInt gAllNum[8];       // detects judged per camera
extern QAtomicInt gFailNum[8];      // detects failed per camera
extern QAtomicInt gAllCycleNum[8];  // cycles judged per camera
extern QAtomicInt gFailCycleNum[8]; // cycles failed per camera
extern QAtomicInt gSyncNGNum;       // detects whose overall result failed
extern QAtomicInt gSyncNGCycleNum;  // cycles in which any camera failed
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
    // Runs the input handler (latches the word and runs the poll pass).
    virtual void inputsChanged() = 0;
};

// ---- the Modbus banks -------------------------------------------------------------
class CycleRegisters
{
public:
    virtual ~CycleRegisters();
    virtual void write(int reg, unsigned short value) = 0;   // read bank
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
};

class CycleRecords
{
public:
    virtual ~CycleRecords();
    virtual void insertRecord(const QString& text, const QString& type);
    virtual void releaseDB();
};

class CyclePlatform
{
public:
    virtual ~CyclePlatform();
    virtual void startPeriodRecord() {}
    virtual void finishPeriodRecord() {}
    virtual void clearOpenRecords() {}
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
    // Hands the camera's fail-image buffers of the detect to the writer.
    virtual void setPending(int camera, int detect, bool ok, bool ng)
    {
        Q_UNUSED(camera) Q_UNUSED(detect) Q_UNUSED(ok) Q_UNUSED(ng)
    }
    // Free bytes on the disk of the original images; -1 unknown.
    virtual qint64 freeBytes(const QString& path) const;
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
};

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
    QString countFile() const { return m_countFile; }
    // The folder of the parameter groups; default "./paraGroup".
    void setParaGroupDir(const QString& path) { m_paraGroupDir = path; }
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
    void CountRead();
    void CountWrite();
    void AddStatistics();
    void writeStatisticsToModbus();
    void writeDetectResultToModbus();
    void onOutputChange(int mask);
    // peer: the client's address, for the operation records.
    void SlotModbusDataChange(const QList<int>& indexes, const QString& peer = QString());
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
    void stopTrigBoxAccepted();
    // The product-alarm box was confirmed.
    void productAlarmConfirmed();
    // Requests a pass 1 ms later (the published-output handler).
    void requestPass(int ms = 1);

    // ---- state (plain members, GUI thread; the views, editor and window read them)
    char trigFlag[8] = {};
    float remainingDelay[8] = {};
    int detectMask[8] = {};
    int curDetect = 0;
    int runState = 1;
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

signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

private:
    class Guard;
    friend class Guard;
    bool enabled(int detect) const;
    bool slotEnabled(int slot) const;
    int slotOf(int detect) const;
    int lastSlot() const;
    int outputOfSlot(int slot) const;   // 0-based output index
    int rowOfSlot(int slot) const;      // mode 3; -1 none
    int cutModeOfSlot(int slot) const;  // mode 3; -1 none
    int nextTrigSlot(int from) const;   // first slot after `from` with a trigger input
    void publish();
    void out(int outputNo, int on);      // outputs numbered from 1
    void recordCycleTime();
    void record(const QString& text, const QString& type);
    void pass();
    bool dispatchInput(int j, bool forced, bool& startedCycle, bool& rearmed, bool& toTail, bool& endScan);
    bool mayStartCycle(int j, bool forced) const;
    void cycleStart(int j);
    bool startSlot(int k, int detect, int delay); // true: the pass goes to the tail
    void safeDoorStep();
    void onSafeDoorTimer();
    void alarmScreenTriggers();
    void stoppedTriggers();
    void onDebounce(int j);
    void raiseAlarm(int s, bool failedCameras[8]);
    void clearAlarm(int s);
    void modeThreeNextForced();
    void handOverImages(int s, bool recheckLeftNow);
    void switchGroup(int n, const QString& peer);

    CycleServices m_s;
    std::unique_ptr<CycleTimerService> m_ownTimers;
    std::unique_ptr<CycleUi> m_ownUi;
    std::unique_ptr<CycleRecords> m_ownRecords;
    std::unique_ptr<CyclePlatform> m_ownPlatform;
    std::unique_ptr<CyclePermissions> m_ownPerms;
    std::unique_ptr<CycleStatistics> m_ownStats;
    std::unique_ptr<CycleImages> m_ownImages;
    QList<CycleView*> m_views;
    QString m_countFile;
    QString m_paraGroupDir = QStringLiteral("./paraGroup");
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

    int m_depth = 0;          // passes, countdown steps and CheckNG on the stack
    bool m_passDeferred = false;
};

// ---- the real I/O port and register banks -------------------------------------------
class ControlPort;
class ModbusServer;

// The cycle's I/O through the I/O port object.
class ControlPortCycleIO : public CycleIO
{
public:
    explicit ControlPortCycleIO(ControlPort* port) : m_port(port) {}
    bool inTrigger(int input) override;
    int inState(int input) override;
    void setOut(int output, int on) override;
    void resetAllOut() override;
    void flashOut() override;
    void refreshHeartbeat() override;
    void clearSafeDoor() override;
    bool ready() const override;
    void setVirtualInput(int bit, bool on) override;
    void inputsChanged() override;

private:
    ControlPort* m_port;
};

// The cycle's registers in the Modbus server's banks.
class ModbusCycleRegisters : public CycleRegisters
{
public:
    explicit ModbusCycleRegisters(ModbusServer* server) : m_server(server) {}
    void write(int reg, unsigned short value) override;
    unsigned short readWritten(int reg) override;

private:
    ModbusServer* m_server;
};

// Connects the engine to the port and the server: the port's input handler
// runs the pass, a published output change asks for a pass 1 ms later and
// mirrors the mask into registers 10..17, client writes reach
// SlotModbusDataChange on the GUI thread.
void connectCycle(MouldCycle* cycle, ControlPort* port, ModbusServer* server);

// ---- the main window's cycle face ---------------------------------------------------
// The full window (screens, button bar, child dialogs) is built around this;
// the cycle names stay here as forwarders to the engine.
class RiDoWizard : public QWidget
{
    Q_OBJECT
public:
    explicit RiDoWizard(QWidget* parent = nullptr);
    ~RiDoWizard() override;

    // Builds the engine on the given services (the window's own pieces).
    MouldCycle* createCycle(const CycleServices& services);
    MouldCycle* cycle() const { return m_cycle.get(); }

public slots:
    void Run() { m_cycle->Run(); }
    void TimerUp(int detect) { m_cycle->TimerUp(detect); }
    void RunAlgorithm(int camera, int detect) { m_cycle->RunAlgorithm(camera, detect); }
    void CheckNG(bool isClearNG) { m_cycle->CheckNG(isClearNG); }
    void ReCheck() { m_cycle->ReCheck(); }
    void SlotClearNGAlarm() { m_cycle->SlotClearNGAlarm(); }
    void ResetRun() { m_cycle->ResetRun(); }
    void mulitOutputInit() { m_cycle->mulitOutputInit(); }
    void CountRead() { m_cycle->CountRead(); }
    void CountWrite() { m_cycle->CountWrite(); }
    void writeStatisticsToModbus() { m_cycle->writeStatisticsToModbus(); }
    void writeDetectResultToModbus() { m_cycle->writeDetectResultToModbus(); }
    void SlotModbusDataChange(QList<int> indexes) { m_cycle->SlotModbusDataChange(indexes); }
    void StartDetect() { m_cycle->StartDetect(); }
    void StopDetect() { m_cycle->StopDetect(); }
    void SetStopDetect() { m_cycle->SetStopDetect(); }
    void SlotStartStop() { m_cycle->SlotStartStop(); }
    void LostCamera() { m_cycle->LostCamera(); }
    bool CameraCheck() const { return m_cycle->CameraCheck(); }
    void CameraChangeTrig() { m_cycle->CameraChangeTrig(); }
    void SlotManualTrig(int detect) { m_cycle->SlotManualTrig(detect); }
    void SlotManualTrig0() { m_cycle->SlotManualTrig(0); }
    void SlotManualTrig1() { m_cycle->SlotManualTrig(1); }
    void CameraRestart() { m_cycle->CameraRestart(); }
    void CheckTemp() { m_cycle->CheckTemp(); }
    void CheckArea(bool unused = false) { m_cycle->CheckArea(unused); }
    void CheckInput(int input) { m_cycle->CheckInput(input); }
    int realyDetect(int slot) const { return m_cycle->realyDetect(slot); }
    void InCheck() { m_cycle->InCheck(); }
    void AddStatistics() { m_cycle->AddStatistics(); }
    void OutTimerOutNG() { m_cycle->OutTimerOutNG(); }
    void OutTimerNotAllowClose() { m_cycle->OutTimerNotAllowClose(); }
    void OutTimerNotAllowThimble() { m_cycle->OutTimerNotAllowThimble(); }
    void OutTimerSysFunc4Output() { m_cycle->OutTimerSysFunc4Output(); }
    void OutTimerReserveOutput() { m_cycle->OutTimerReserveOutput(); }
    void SlotTimerDelayOutput3() { m_cycle->SlotTimerDelayOutput3(); }
    // The countdown and input-check slots by index (the engine's timers call
    // TimerUp and CheckInput themselves; the input-check slots are not connected).
    void TimerUp0() { TimerUp(0); }
    void TimerUp1() { TimerUp(1); }
    void TimerUp2() { TimerUp(2); }
    void TimerUp3() { TimerUp(3); }
    void TimerUp4() { TimerUp(4); }
    void TimerUp5() { TimerUp(5); }
    void TimerUp6() { TimerUp(6); }
    void TimerUp7() { TimerUp(7); }
    void TimerCheckInput0() { CheckInput(0); }
    void TimerCheckInput1() { CheckInput(1); }
    void TimerCheckInput2() { CheckInput(2); }
    void TimerCheckInput3() { CheckInput(3); }
    void TimerCheckInput4() { CheckInput(4); }
    void TimerCheckInput5() { CheckInput(5); }
    void TimerCheckInput6() { CheckInput(6); }
    void TimerCheckInput7() { CheckInput(7); }
    // Before a restart or power-off: the counters go to the disk (the window
    // adds its own files).
    void FLushAll() { m_cycle->CountWrite(); }
    void SlotResetAlarm() { m_cycle->SlotResetAlarm(); }

signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

private:
    std::unique_ptr<MouldCycle> m_cycle;
};

extern RiDoWizard* gpWin;
