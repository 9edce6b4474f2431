#include "quellon2tln.h"

#include "commandrunner.h"
#include "netapihost.h"
#include "network.h"
#include "publictools.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QtConcurrent/QtConcurrentRun>

namespace {

const char kAgentProgram[] = "./cnt_net/pynet_monitor/pynet_monitor";
const char kAgentName[] = "pynet_monitor";
const char kVideoName[] = "hls_avmn";
const char kConfigFile[] = "cnt_net/config.json";
constexpr int kKillWaitMs = 5000;

const char kHeartbeat[] = "/inline/bymain/heartbeat";
const char kOfferVideo[] = "/inline/bymain/offervideomem";
const char kDetectOnce[] = "/inline/bymain/detectonceinfo";
const char kAlarmPicture[] = "/inline/bymain/alarmpicture";
const char kAlarmStart[] = "/inline/bymain/alarm_starttiming";
const char kAlarmFinish[] = "/inline/bymain/alarm_finishtiming";
const char kRecordOperate[] = "/inline/bymain/recordoperate";
const char kSyncTempList[] = "/inline/bymain/synctemplist";
const char kWorkingTime[] = "/inline/bymain/working_time_record";

} // namespace

Quellon2Tln::Quellon2Tln(KQZ_NETMN* o) : HttpManager(1), owner(o)
{
    urlHandlers_.insert(QLatin1String(kHeartbeat), [this](CTask_FormData reply) { handle_HeartBeat(reply); });
    connect(&timerHB, &QTimer::timeout, this, &Quellon2Tln::SlotTimerHB);
    connect(&timerRunning, &QTimer::timeout, this, &Quellon2Tln::update_running_time);
    timerHB.setTimerType(Qt::PreciseTimer);
    lastCycleStartMs = owner->timing().now();
    m_commands.setMaxThreadCount(1);
}

Quellon2Tln::~Quellon2Tln()
{
    // The commands' end is posted to this object: let them finish first.
    m_commands.waitForDone();
    startVideo(false);
}

// ------------------------------------------------------------------ agent process and link

void Quellon2Tln::runAgentCommands(bool startAgent)
{
    const quint64 restart = startAgent ? m_restart : 0;
    const QString config = QDir::currentPath() + QLatin1Char('/') + QLatin1String(kConfigFile);
    // Handed to the worker once the caller's event is done: a command forks,
    // and a port the caller closes and binds again (the API's, in initStart)
    // must not be held by a child that has not reached its program yet.
    QMetaObject::invokeMethod(this, [this, restart, config] {
        if (restart != 0 && restart != m_restart)
            return; // switched off meanwhile: that brought its own commands
        // The destructor waits for these commands, so this object outlives them.
        QtConcurrent::run(&m_commands, [this, restart, config] {
            CommandRunner* runner = CommandRunner::instance();
            runner->run(QStringLiteral("killall"), {QStringLiteral("-9"), QLatin1String(kAgentName)}, kKillWaitMs);
            runner->run(QStringLiteral("killall"), {QStringLiteral("-9"), QLatin1String(kVideoName)}, kKillWaitMs);
            if (!restart)
                return;
            runner->startDetachedSilent(QLatin1String(kAgentProgram), {config});
            QMetaObject::invokeMethod(this, [this, restart] { agentCommandsDone(restart); }, Qt::QueuedConnection);
        });
    }, Qt::QueuedConnection);
}

void Quellon2Tln::waitForCommands()
{
    m_commands.waitForDone();
}

// The new agent runs (or was at least started): connect to it.
void Quellon2Tln::agentCommandsDone(quint64 restart)
{
    if (restart != m_restart)
        return; // switched off (or ended) meanwhile
    m_restart = 0;
    m_lastStartMs = owner->timing().now();
    ++m_agentStarts;
    startReactor(QHostAddress::LocalHost, m_port, 1);
    if (owner->workVideo) {
        createVideoShare(0, 1920, 1080);
        startVideo(true);
        sndVideoMeminfo();
    }
}

void Quellon2Tln::init()
{
    qInfo() << "Quellon2Tln::init";
    if (!owner->workNetFunc) {
        // Switched on again later, the agent starts afresh.
        m_restart = 0;
        m_failedRestarts = 0;
        m_upSinceMs = -1;
        runAgentCommands(false);
        startVideo(false);
        destoryVideoShare();
        timerHB.stop();
        timerRunning.stop();
        stopReactor();
        return;
    }
    if (m_restart == 0) {
        m_restart = ++m_lastRestart;
        ++m_restartsBegun;
        runAgentCommands(true);
    }
    const PlatformTiming& t = owner->timing();
    if (!timerHB.isActive())
        timerHB.start(t.tickMs);
    if (!timerRunning.isActive())
        timerRunning.start(t.workingTimeMs);
}

void Quellon2Tln::stopForExit()
{
    m_restart = 0;
    timerHB.stop();
    timerRunning.stop();
    startVideo(false);
    m_commands.waitForDone();
}

// The first restarts come at the next failed reconnect once the agent has
// had a moment to come up; later ones wait longer each time, up to the
// bound.
qint64 Quellon2Tln::restartPause() const
{
    const PlatformTiming& t = owner->timing();
    const int beyond = m_failedRestarts - t.restartsAtOnce;
    if (beyond < 0)
        return t.agentStartGraceMs;
    qint64 pause = t.restartBackoffMinMs;
    for (int i = 0; i < beyond && pause < t.restartBackoffMaxMs; ++i)
        pause *= 2;
    return qMin(pause, t.restartBackoffMaxMs);
}

void Quellon2Tln::restartAfterFailedReconnect()
{
    if (owner->timing().now() - m_lastStartMs < restartPause())
        return;
    ++m_failedRestarts;
    init();
}

void Quellon2Tln::noteLinkUp()
{
    const qint64 now = owner->timing().now();
    if (m_upSinceMs < 0)
        m_upSinceMs = now;
    else if (now - m_upSinceMs >= owner->timing().backoffResetMs)
        m_failedRestarts = 0;
}

void Quellon2Tln::SlotTimerHB()
{
    const PlatformTiming& t = owner->timing();
    const quint64 n = ++times_hb;
    if (n % quint64(t.restartTicks) == 0) {
        qInfo() << "restart time up by 15min";
        init();
        return;
    }
    if (m_restart != 0)
        return; // the restart connects when its commands are done
    if (getSoftCnted()) {
        noteLinkUp();
        if (n % quint64(t.heartbeatTicks) == 0)
            sndHeartBeat();
        return;
    }
    m_upSinceMs = -1;
    cntServer = false;
    if (startReactor(QHostAddress::LocalHost, m_port, 1)) {
        noteLinkUp();
        sndHeartBeat();
        sndVideoMeminfo();
    } else {
        restartAfterFailedReconnect();
    }
}

bool Quellon2Tln::getSoftCnted() const
{
    const QSharedPointer<KQZC::TcpReactor> r = reactor();
    auto* cli = qobject_cast<KQZC::TcpCliReactor*>(r.data());
    return cli && cli->hasSession() && cli->softConnectedAgeMs() <= owner->timing().liveMs;
}

int Quellon2Tln::isAllowSnd_2_QN() const
{
    if (!owner->workNetFunc || !reactor())
        return -1;
    if (!getSoftCnted())
        return -2;
    if (!cntServer)
        return -3;
    if (!isRegister)
        return -4;
    return 1;
}

void Quellon2Tln::post(const QString& path, const QJsonObject& body, const QString& taskId, bool needsLink)
{
    if (needsLink && isAllowSnd_2_QN() != 1)
        return;
    CTask_FormData task;
    task.method = QStringLiteral("POST");
    task.url = path;
    task.taskId = taskId;
    task.contentType = QStringLiteral("application/json");
    task.jsonObject = body;
    sendAsync(task);
}

QString Quellon2Tln::heldRecordId() const
{
    KQZ_NETMN::sAPI_LastDetect_Info record;
    return owner->copyRecord(&record) ? record.id : QString();
}

int Quellon2Tln::hostRunState() const
{
    const NetApiHost* h = owner->host();
    return h ? h->runState() : 0;
}

// ------------------------------------------------------------------ heartbeat

QString Quellon2Tln::deviceStateText(int runState, int resultState, bool boardLinkLost)
{
    if (boardLinkLost)
        return QStringLiteral("停止检测");
    if (resultState == 2)
        return QStringLiteral("检测完毕NG");
    if (resultState == 3)
        return QStringLiteral("设置区域中");
    if (resultState == 1)
        return QStringLiteral("检测完毕OK");
    if (runState == 2)
        return QStringLiteral("模板训练中");
    if (runState == 1)
        return QStringLiteral("运行中");
    if (runState == 3)
        return QStringLiteral("停止检测");
    return QStringLiteral("UNKNOW");
}

void Quellon2Tln::sndHeartBeat()
{
    const NetApiHost* h = owner->host();
    post(QLatin1String(kHeartbeat),
         QJsonObject{{QStringLiteral("deviceBaseinfo"), QStringLiteral("cpu：10%，memory：10%，disk：10%")},
                     {QStringLiteral("deviceState"), deviceStateText(h ? h->runState() : 0, h ? h->resultState() : 0,
                                                                     h && h->boardLinkLost())},
                     {QStringLiteral("isPutVideo"), bool(owner->workVideo)},
                     {QStringLiteral("cameracount"), h ? h->cameraCount() : 0}},
         QString(), false);
}

void Quellon2Tln::handle_HeartBeat(const CTask_FormData& reply)
{
    bool server = false, reg = false, okImg = false, video = false;
    const QJsonValue result = reply.jsonObject.value(QStringLiteral("result"));
    if (result.isObject()) {
        const QJsonObject r = result.toObject();
        const auto flag = [&r](const char* key) {
            const QJsonValue v = r.value(QLatin1String(key));
            return v.isBool() && v.toBool();
        };
        server = flag("cntserver");
        reg = flag("register");
        okImg = flag("needokimg");
        video = flag("needvideo");
    }
    cntServer = server;
    isRegister = reg;
    needOkImg = okImg;
    needVideo = video;
}

void Quellon2Tln::sndVideoMeminfo()
{
    QJsonArray info;
    for (const VideoShareInfo& s : qAsConst(videoShares))
        info.append(QJsonObject{{QStringLiteral("shmid"), s.shmid},
                                {QStringLiteral("semid"), s.semid},
                                {QStringLiteral("cameraid"), s.cameraid},
                                {QStringLiteral("size"), s.size},
                                {QStringLiteral("width"), s.width},
                                {QStringLiteral("height"), s.height},
                                {QStringLiteral("fps"), s.fps}});
    post(QLatin1String(kOfferVideo), QJsonObject{{QStringLiteral("memoryinfo"), info}}, QString(), false);
}

// ------------------------------------------------------------------ cycle reports

void Quellon2Tln::sndDetectOnceInfo(const QMap<QString, param_roi>& cache, int cycleTenths)
{
    if (isAllowSnd_2_QN() != 1)
        return;
    bool passed = true;
    QMap<QString, QList<param_roi>> groups;
    for (auto it = cache.constBegin(); it != cache.constEnd(); ++it) {
        passed = passed && it.value().result != 0;
        groups[QStringLiteral("%1;%2").arg(it.value().cameraIndex).arg(it.value().detectIndex)].append(it.value());
    }
    QJsonArray detail;
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g) {
        QJsonArray rois;
        for (const param_roi& r : g.value())
            rois.append(QJsonObject{{QStringLiteral("roi_id"), r.roiIndex},
                                    {QStringLiteral("algorithm_type"), r.funcType},
                                    {QStringLiteral("algorithm_result"), r.value},
                                    {QStringLiteral("is_alarm"), r.result != 0 ? 1 : 0}});
        const QStringList parts = g.key().split(QLatin1Char(';'));
        detail.append(QJsonObject{{QStringLiteral("camera"), parts.first().toInt()},
                                  {QStringLiteral("detect"), parts.last().toInt()},
                                  {QStringLiteral("roi_detail"), rois}});
    }
    const int alarmMs = owner->alarmDuration.isEmpty() ? 0 : owner->alarmDuration.getValue();
    const double dtime = (cycleTenths - alarmMs / 100) / 10.0;
    post(QLatin1String(kDetectOnce),
         QJsonObject{{QStringLiteral("result"), passed}, {QStringLiteral("dtime"), dtime}, {QStringLiteral("detect_detail"), detail}},
         heldRecordId(), true);
}

void Quellon2Tln::sndAlarmPicture(int camera, int detect, bool pass, const QString& path)
{
    if (isAllowSnd_2_QN() != 1)
        return;
    if (pass && !needOkImg)
        return;
    post(QLatin1String(kAlarmPicture),
         QJsonObject{{QStringLiteral("camera"), camera},
                     {QStringLiteral("detect"), detect},
                     {QStringLiteral("result"), pass ? 1 : 0},
                     {QStringLiteral("alarmpic_path"), path},
                     {QStringLiteral("uuid"), currentAlarmUuid()}},
         heldRecordId(), true);
}

// ------------------------------------------------------------------ alarms

QString Quellon2Tln::currentAlarmUuid() const
{
    QMutexLocker lock(&alarmMutex);
    return alarmUuid;
}

void Quellon2Tln::updataAlarmInfo()
{
    if (isAllowSnd_2_QN() != 1)
        return;
    QString id;
    QFile f(m_uuidPath);
    if (f.open(QIODevice::ReadOnly))
        id = QString::fromLatin1(f.readAll()).remove(QLatin1Char('\n'));
    else
        id = QString::number(gettimeofday_ms());
    {
        QMutexLocker lock(&alarmMutex);
        alarmUuid = id;
    }
    clearMethod.clear();
    alarmState = 1;
}

void Quellon2Tln::sndAlarmStartTiming(int detect)
{
    if (isAllowSnd_2_QN() != 1)
        return;
    updataAlarmInfo();
    post(QLatin1String(kAlarmStart),
         QJsonObject{{QStringLiteral("alarm_detect"), detect}, {QStringLiteral("uuid"), currentAlarmUuid()}}, QString(), true);
    alarmStartMs = owner->timing().now();
}

QString Quellon2Tln::clearMethodText(int method)
{
    switch (method) {
    case 4:
        return QStringLiteral("不检测此模解除");
    case 5:
        return QStringLiteral("添加为模板解除");
    case 6:
        return QStringLiteral("重新检测切换到模腔检测");
    case 7:
        return QStringLiteral("进行重检检测");
    case 8:
        return QStringLiteral("重检检测OK");
    default:
        return QStringLiteral("unknow");
    }
}

void Quellon2Tln::addClearMethod(int camera, int method)
{
    if (isAllowSnd_2_QN() != 1) {
        clearMethod.clear();
        return;
    }
    clearMethod += QStringLiteral(" 相机%1:").arg(camera + 1) + clearMethodText(method);
}

void Quellon2Tln::sndAlarmFinishTiming()
{
    if (isAllowSnd_2_QN() != 1 || alarmState != 2)
        return;
    alarmState = 0;
    const QJsonObject body{{QStringLiteral("clear_method"), clearMethod}, {QStringLiteral("uuid"), currentAlarmUuid()}};
    if (!owner->alarmDuration.isEmpty())
        owner->alarmDuration.setValue(int(owner->timing().now() - alarmStartMs));
    post(QLatin1String(kAlarmFinish), body, QString(), true);
}

// ------------------------------------------------------------------ operation log, templates, working time

void Quellon2Tln::sndRecordOperate(const QJsonObject& row)
{
    post(QLatin1String(kRecordOperate), row, QString(), true);
}

void Quellon2Tln::syncTempList(const QJsonObject& obj)
{
    post(QLatin1String(kSyncTempList),
         QJsonObject{{QStringLiteral("cameraId"), obj.value(QStringLiteral("camera"))},
                     {QStringLiteral("detectId"), obj.value(QStringLiteral("detect"))},
                     {QStringLiteral("pagenum"), 1},
                     {QStringLiteral("pagesize"), 10}},
         QString(), true);
}

void Quellon2Tln::noteCycleStart()
{
    lastCycleStartMs = owner->timing().now();
}

void Quellon2Tln::update_running_time()
{
    if (hostRunState() == 3 || owner->timing().now() - lastCycleStartMs.load() > owner->timing().stoppedAfterMs)
        ++stopMinutes;
    else
        ++workMinutes;
    const QString key = QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hh"));
    if (key == cache_datetime && times++ <= 10)
        return;
    times = 0;
    cache_datetime = key;
    post(QLatin1String(kWorkingTime),
         QJsonObject{{QStringLiteral("working_time"), int(workMinutes)},
                     {QStringLiteral("stop_time"), int(stopMinutes)},
                     {QStringLiteral("record_timepart"),
                      QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss"))}},
         QString(), false);
    workMinutes = stopMinutes = 0;
}

// ------------------------------------------------------------------ Tcp_Push2APP

Tcp_Push2APP::Tcp_Push2APP(QObject* parent) : HttpManager(1)
{
    setParent(parent);
    auto* expiry = new QTimer(this);
    expiry->setSingleShot(true);
    connect(expiry, &QTimer::timeout, this, &QObject::deleteLater);
    expiry->start(3000);
}

void Tcp_Push2APP::SlotRecvResponse(CTask_FormData response, bool stashed)
{
    Q_UNUSED(stashed)
    if (response.taskId != property("uuid").toString())
        return;
    const double created = property("create-time").toDouble();
    const QJsonValue result = response.jsonObject.value(QStringLiteral("result"));
    const QJsonObject r = result.isObject() ? result.toObject() : QJsonObject();
    const auto number = [&r, &result](const char* key) {
        return result.isObject() && r.contains(QLatin1String(key)) ? r.value(QLatin1String(key)).toDouble() : -1.0;
    };
    qInfo() << "[POST_2_APP] -" << property("type").toString() << ": all-time(ms):" << double(gettimeofday_ms()) - created
            << "app-recv(ms):" << number("recv_time") << "app-parse(ms):" << number("analysis_time");
    m_busy = false;
    deleteLater();
}

void Tcp_Push2APP::SlotRecvRequest(CTask_FormData request)
{
    Q_UNUSED(request)
}
