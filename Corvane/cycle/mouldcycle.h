#pragma once
// The mould-cycle engine: the poll pass, trigger scheduling, the detection run
// and pass/fail decision, output pulses, production counters, the Modbus
// register map and run control.
//
// Everything runs on the GUI thread. The production counters are atomics
// because the HTTP API thread reads and clears them.

#include "cycleservices.h"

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
