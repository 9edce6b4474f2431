#pragma once
// The link to the local platform agent: keeps the agent program running,
// talks to it as a network-core client on 127.0.0.1 port 10431 (handlers on
// this object's thread, the GUI thread), sends a heartbeat every third tick
// and learns from its reply whether the agent reaches the platform and the
// device is registered there. That gives the link state, which gates the
// cycle, alarm, operation and template reports.
//
// Thread contract: everything runs on the GUI thread except sndAlarmPicture
// (fail-image thread) and the link state it reads: the flags and alarmState
// are atomic, alarmUuid is guarded by alarmMutex, the record by its holder.
// A (re)start ends the old agent and video program (killall, waited for)
// and starts the new agent on a command worker of its own; the link connects
// when that is done, so the GUI thread never waits for the commands. Failed
// reconnects restart the agent at once a few times, then after a pause that
// doubles up to a bound; a link that stays up a while starts the count anew.

#include "httpmanager.h"
#include "paramroi.h"
#include "videoshare.h"

#include <QJsonObject>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>

#include <atomic>

class KQZ_NETMN;

class Quellon2Tln : public HttpManager
{
    Q_OBJECT
public:
    static constexpr quint16 kAgentPort = 10431;

    explicit Quellon2Tln(KQZ_NETMN* owner);
    ~Quellon2Tln() override;

    // (Re)starts or stops the agent by the owner's switches.
    void init();
    // Waits for the agent commands under way (a restart's kills and start).
    void waitForCommands();
    bool getSoftCnted() const;
    // 1 usable, -1 link off (or no reactor yet), -2 agent not connected,
    // -3 agent without server connection, -4 device not registered.
    int isAllowSnd_2_QN() const;

    void sndHeartBeat();
    void sndVideoMeminfo();
    // A cycle's report: its ROI results and cycle time (tenths of a second)
    // as they were when it ended.
    void sndDetectOnceInfo(const QMap<QString, param_roi>& cache, int cycleTenths);
    void sndAlarmPicture(int camera, int detect, bool pass, const QString& path);
    void sndAlarmStartTiming(int detect);
    void updataAlarmInfo();
    void addClearMethod(int camera, int method);
    void sndAlarmFinishTiming();
    void sndRecordOperate(const QJsonObject& row);
    void syncTempList(const QJsonObject& obj);

    // The main window: a cycle started (working-time count); the alarm
    // was cleared.
    void noteCycleStart();
    void setAlarmCleared() { alarmState = 2; }
    // The program ends: the timers and the video copier stop (the agent
    // keeps running).
    void stopForExit();
    int currentAlarmState() const { return alarmState.load(); }
    QString currentAlarmUuid() const;
    QString currentClearMethod() const { return clearMethod; }

    // Screen video (videoshare.cpp).
    void createVideoShare(int cameraId, int width, int height);
    void destoryVideoShare();
    void startVideo(bool on);
    QMap<int, VideoShareInfo> shares() const { return videoShares; }
    bool videoRunning() const { return !videoThread.isNull(); }

    // The heartbeat's "deviceState" for a run and result state; with the I/O
    // board's link lost nothing is detected, whatever they say.
    static QString deviceStateText(int runState, int resultState, bool boardLinkLost);
    // The clearing text of an alarm decision.
    static QString clearMethodText(int method);

    // Where the agent listens (tests in a shared network use another port)
    // and the file of alarm ids.
    void setAgentPort(quint16 port) { m_port = port; }
    void setUuidPath(const QString& path) { m_uuidPath = path; }
    // The picture the video share sends (the main window); set before init.
    void setScreenGrab(std::function<QImage()> grab) { m_screenGrab = std::move(grab); }
    // The folder the video share's System V keys are made from (the device's
    // "/tmp" unless set); set before init.
    void setVideoKeyFolder(const QString& folder) { m_videoKeyFolder = folder; }
    // Agent starts so far, counted when their commands are done (tests and
    // benchmarks); restarts begun so far (their commands may still run).
    int agentStarts() const { return m_agentStarts; }
    int restartsBegun() const { return m_restartsBegun; }
    // The link tick's count.
    quint64 tickCount() const { return times_hb; }

public slots:
    void SlotTimerHB();
    void handle_HeartBeat(const CTask_FormData& reply);
    void update_running_time();

private:
    // Posts one message; needsLink: only while the link state is 1.
    void post(const QString& path, const QJsonObject& body, const QString& taskId, bool needsLink);
    QString heldRecordId() const;
    // Ends the agent and the video program and, with startAgent, starts the
    // agent; on the command worker, in the order asked. A restart's end
    // comes back to agentCommandsDone.
    void runAgentCommands(bool startAgent);
    void agentCommandsDone(quint64 restart);
    // A failed reconnect: restart the agent unless the back-off holds it.
    void restartAfterFailedReconnect();
    qint64 restartPause() const;
    // The link is up at this tick: a link up long enough resets the back-off.
    void noteLinkUp();
    int hostRunState() const;

    KQZ_NETMN* owner;
    QTimer timerHB;
    QTimer timerRunning;
    QMap<int, VideoShareInfo> videoShares;
    QSharedPointer<VideoThread> videoThread;
    unsigned int workMinutes = 0;
    unsigned int stopMinutes = 0;
    std::atomic<qint64> lastCycleStartMs; // monotonic
    mutable QMutex alarmMutex;            // alarmUuid
    QString alarmUuid;
    qint64 alarmStartMs = 0; // monotonic
    QString clearMethod;
    std::atomic<int> alarmState {0};
    std::atomic<bool> cntServer {false};
    std::atomic<bool> isRegister {false};
    std::atomic<bool> needOkImg {false};
    std::atomic<bool> needVideo {false};
    quint64 times_hb = 0;
    int times = 0;
    QString cache_datetime;
    quint16 m_port = kAgentPort;
    QString m_uuidPath = QStringLiteral("/proc/sys/kernel/random/uuid");
    int m_failedRestarts = 0;  // restarts after failed reconnects since the back-off was reset
    qint64 m_lastStartMs = 0;  // monotonic
    qint64 m_upSinceMs = -1;   // monotonic; -1: the link is not up
    quint64 m_restart = 0;     // the restart whose commands count; 0: none under way
    quint64 m_lastRestart = 0;
    int m_agentStarts = 0;
    int m_restartsBegun = 0;
    std::function<QImage()> m_screenGrab;
    QString m_videoKeyFolder = QLatin1String(videoshare::kDeviceKeyFolder);
    QThreadPool m_commands;    // one thread: the agent's commands in order
};

// One message to the platform's app side, given up 3000 ms after it was
// made; not started by the program.
class Tcp_Push2APP : public HttpManager
{
    Q_OBJECT
public:
    explicit Tcp_Push2APP(QObject* parent = nullptr);
    bool isBusy() const { return m_busy; }

public slots:
    void SlotRecvResponse(CTask_FormData response, bool stashed) override;
    void SlotRecvRequest(CTask_FormData request) override;

private:
    bool m_busy = true;
};
