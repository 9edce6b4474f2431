#include "network.h"

#include "network_api.h"
#include "quellon2tln.h"
#include "publictools.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QFile>
#include <QJsonDocument>
#include <QThread>

KQZ_NETMN* KQZ_NETMN::__instance = nullptr;

HttpBusiness_MG_Config KQZ_NETMN::defaultApiConfig()
{
    HttpBusiness_MG_Config c;
    c.address = QHostAddress::Any;
    c.port = kApiPort;
    c.limit_max_recvdatas = 50;
    c.onlyurl = true;
    c.cachefile_path = QStringLiteral("/tmp/");
    return c;
}

KQZ_NETMN* KQZ_NETMN::getInstance()
{
    if (__instance)
        return __instance;
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread()) {
        qWarning() << "KQZ_NETMN: not made yet, and not to be made off the GUI thread";
        return nullptr;
    }
    __instance = new KQZ_NETMN;
    return __instance;
}

// Its own reactor (the client kind) is never started: only the API server
// talks to the network here.
KQZ_NETMN::KQZ_NETMN(const HttpBusiness_MG_Config& apiConfig) : HttpManager(1)
{
    qRegisterMetaType<sAPI_LastDetect_Info>("KQZ_NETMN::sAPI_LastDetect_Info");
    apiServer = new NetWorkApi_Server(apiConfig, this);
    agentLink = new Quellon2Tln(this);
}

KQZ_NETMN::~KQZ_NETMN()
{
    delete agentLink;
    agentLink = nullptr;
    delete apiServer;
    apiServer = nullptr;
    if (__instance == this)
        __instance = nullptr;
}

void KQZ_NETMN::setWorkTask(bool netFunc, bool video, bool apiFunc)
{
    workNetFunc = netFunc;
    workVideo = video;
    workApiFunc = apiFunc;
}

void KQZ_NETMN::stopServices()
{
    agentLink->stopForExit();
    apiServer->stop();
}

int KQZ_NETMN::isAllowSnd_2_QN() const
{
    return agentLink->isAllowSnd_2_QN();
}

void KQZ_NETMN::clearCycleRecord()
{
    dropCycleUnderWay();
    clearHeldRecord();
}

void KQZ_NETMN::dropCycleUnderWay()
{
    QMutexLocker lock(&cacheMutex);
    roiCache.clear();
    recordUnderWay = sAPI_LastDetect_Info();
}

void KQZ_NETMN::clearHeldRecord()
{
    QMutexLocker lock(&cacheMutex);
    lastDetectInfo.clear();
}

void KQZ_NETMN::initStart()
{
    QFile file(QStringLiteral("./") + QStringLiteral("cnt_net/config.json"));
    if (!file.open(QIODevice::ReadOnly)) {
        qWarning() << "network services: cnt_net/config.json cannot be read; nothing started";
        return;
    }
    const QJsonObject c = QJsonDocument::fromJson(file.readAll()).object();
    file.close();
    const QJsonValue name = c.value(QStringLiteral("devicename"));
    deviceName = name.isString() ? name.toString() : QString();
    workNetFunc = c.value(QStringLiteral("device_worknetfunc")).toBool(false);
    workVideo = c.value(QStringLiteral("device_workvideo")).toBool(false);
    workApiFunc = c.value(QStringLiteral("device_workapifunc")).toBool(false);
    const QJsonValue ws = c.value(QStringLiteral("workspace"));
    workspace = ws.isString() ? ws.toString() : QStringLiteral("./cnt_net/workspace/");
    if (!QDir(workspace).exists() && !QDir().mkpath(workspace))
        qWarning() << "network services: workspace folder cannot be made:" << workspace;
    clearCycleRecord();
    qInfo() << "network services: API" << workApiFunc << "platform link" << workNetFunc << "video" << workVideo;
    // An agent restart under way forks its commands: the API's port is
    // closed and bound again only after them (a child still holding it
    // would make the bind fail). They take milliseconds.
    agentLink->waitForCommands();
    agentLink->init();
    apiServer->init();
}

// ------------------------------------------------------------------ the cycle record

namespace {
const char kStampFormat[] = "yyyy-MM-dd hh:mm:ss.zzz";

bool allPassed(const QMap<QString, param_roi>& cache)
{
    for (const param_roi& r : cache)
        if (r.result == 0)
            return false;
    return true;
}

QJsonObject roiObject(const param_roi& r)
{
    QJsonArray alg;
    for (const algorithm_param& a : r.algParams)
        alg.append(QJsonObject{{QStringLiteral("name"), a.name},
                               {QStringLiteral("max"), a.max},
                               {QStringLiteral("min"), a.min},
                               {QStringLiteral("value"), a.value}});
    return QJsonObject{{QStringLiteral("roi_index"), r.roiIndex},
                       {QStringLiteral("roi_result"), r.result != 0},
                       {QStringLiteral("roi_func"), r.funcType},
                       {QStringLiteral("roi_algorithm"), alg},
                       {QStringLiteral("roi_value"), r.value}};
}
} // namespace

bool KQZ_NETMN::copyRecord(sAPI_LastDetect_Info* out) const
{
    NetMutexLocker lock(&lastDetectInfo.mutex());
    const QList<sAPI_LastDetect_Info>& held = lastDetectInfo.listLocked();
    if (held.isEmpty())
        return false;
    *out = held.first();
    return true;
}

void KQZ_NETMN::storeRoiResult(const QString& key, const param_roi& roi)
{
    QMutexLocker lock(&cacheMutex);
    roiCache.insert(key, roi);
}

void KQZ_NETMN::start_PeriodRecord()
{
    start_PeriodRecord(openPeriodRecord());
}

void KQZ_NETMN::finish_PeriodRecord()
{
    finish_PeriodRecord(closePeriodRecord());
}

// The cycle's results gather from its start, under the id and start time of
// this moment, whenever its start is told outside.
KQZ_NETMN::sAPI_LastDetect_Info KQZ_NETMN::openPeriodRecord()
{
    QMutexLocker lock(&cacheMutex);
    roiCache.clear();
    recordUnderWay = sAPI_LastDetect_Info();
    if (!recording())
        return recordUnderWay;
    recordUnderWay.starttime = QDateTime::currentDateTime().toString(QLatin1String(kStampFormat));
    recordUnderWay.id = QStringLiteral("V18_") + deviceName + QStringLiteral("_") + QString::number(gettimeofday_ms(), 16);
    const sAPI_LastDetect_Info opened = recordUnderWay;
    lock.unlock();
    agentLink->noteCycleStart();
    return opened;
}

void KQZ_NETMN::start_PeriodRecord(const sAPI_LastDetect_Info& opened)
{
    QMutexLocker lock(&cacheMutex);
    lastDetectInfo.clear();
    if (recording() && !opened.id.isEmpty())
        lastDetectInfo.setValue(opened);
}

// The report is made when the cycle ends, from the results gathered since
// its start: told outside later, it still holds this cycle alone.
KQZ_NETMN::sFinishedCycle KQZ_NETMN::closePeriodRecord()
{
    sFinishedCycle finished;
    if (!recording()) {
        dropCycleUnderWay();
        return finished;
    }
    {
        QMutexLocker lock(&cacheMutex);
        if (recordUnderWay.id.isEmpty())
            return finished;
        finished.record = recordUnderWay;
        finished.rois = roiCache;
    }
    QJsonObject report{{QStringLiteral("device_id"), deviceName},
                       {QStringLiteral("device_sn"), gDeviceID},
                       {QStringLiteral("curProjectName"), gpWPara ? gpWPara->getCurGroupName() : QString()}};
    report.insert(QStringLiteral("detail"), Parse_CacheDetectedRoiInfos_2_QJsonArray(finished.rois));
    report.insert(QStringLiteral("detect_result"), allPassed(finished.rois));
    report.insert(QStringLiteral("starttime"), finished.record.starttime);
    report.insert(QStringLiteral("finishtime"), QDateTime::currentDateTime().toString(QLatin1String(kStampFormat)));
    report.insert(QStringLiteral("uuid"), finished.record.id);
    finished.record.json = report;
    const NetApiHost* h = host();
    finished.cycleTenths = h ? h->cycleTime() : 0;
    return finished;
}

// The finished record takes the place of the opened one it was made from; a
// record emptied meanwhile (detection stopped, the services restarted) stays
// empty, and nothing is sent for it.
void KQZ_NETMN::finish_PeriodRecord(const sFinishedCycle& finished)
{
    if (!recording()) {
        clearHeldRecord();
        return;
    }
    if (finished.record.json.isEmpty())
        return;
    {
        // Replaced only under cacheMutex, so that a picture is never stored
        // back into a record that another cycle has replaced.
        QMutexLocker lock(&cacheMutex);
        sAPI_LastDetect_Info held;
        if (!copyRecord(&held) || held.id != finished.record.id)
            return;
        sAPI_LastDetect_Info record = finished.record;
        record.pictures = held.pictures;
        lastDetectInfo.setValue(record);
    }
    if (workApiFunc)
        apiServer->finish_PeriodRecord(finished.record);
    if (workNetFunc)
        agentLink->sndDetectOnceInfo(finished.rois, finished.cycleTenths);
    applyFirstResultRule(allPassed(finished.rois));
}

void KQZ_NETMN::applyFirstResultRule(bool passed)
{
    if (firstResult.isEmpty()) {
        firstResult.setValue(passed);
        alarmDuration.setValue(0);
    } else if (!firstResult.getValue()) {
        alarmDuration.setValue(0);
    } else {
        alarmDuration.clear();
    }
}

void KQZ_NETMN::add_PeriodRecord_Picture(int camera, int detect, bool ok, const QString& path)
{
    if (!workNetFunc && !workApiFunc) {
        clearCycleRecord();
        return;
    }
    QString id;
    {
        QMutexLocker lock(&cacheMutex);
        sAPI_LastDetect_Info record;
        if (!copyRecord(&record) || record.json.isEmpty())
            return;
        record.pictures.insert(QStringLiteral("%1;%2;%3").arg(camera).arg(detect).arg(ok ? 1 : 0), path);
        lastDetectInfo.setValue(record);
        id = record.id;
    }
    if (workApiFunc)
        apiServer->send_picture_result(NetWorkApi_Server::sRequestPictureInfo{camera, detect, ok, path, id});
    if (workNetFunc)
        agentLink->sndAlarmPicture(camera, detect, ok, path);
}

QJsonArray KQZ_NETMN::Parse_CacheDetectedRoiInfos_2_QJsonArray(QMap<QString, param_roi> cache)
{
    QMap<QString, QList<param_roi>> groups;
    for (const param_roi& r : cache)
        groups[QStringLiteral("%1;%2").arg(r.cameraIndex).arg(r.detectIndex)].append(r);
    QJsonArray out;
    for (auto g = groups.constBegin(); g != groups.constEnd(); ++g) {
        const QStringList parts = g.key().split(QLatin1Char(';'));
        QMap<int, QJsonObject> rois;
        bool passed = true;
        for (const param_roi& r : g.value()) {
            rois.insert(r.roiIndex, roiObject(r));
            passed = passed && r.result != 0;
        }
        QJsonArray roiArray;
        for (const QJsonObject& o : qAsConst(rois))
            roiArray.append(o);
        out.append(QJsonObject{{QStringLiteral("camera_index"), parts.first().toInt()},
                               {QStringLiteral("detect_index"), parts.last().toInt()},
                               {QStringLiteral("rois"), roiArray},
                               {QStringLiteral("detect_result"), passed}});
    }
    return out;
}

QJsonObject KQZ_NETMN::reportWithPictures(const sAPI_LastDetect_Info& record)
{
    QJsonObject result = record.json;
    QJsonArray pictures;
    for (auto it = record.pictures.constBegin(); it != record.pictures.constEnd(); ++it) {
        const QStringList parts = it.key().split(QLatin1Char(';'), Qt::KeepEmptyParts);
        if (parts.size() != 3)
            continue;
        pictures.append(QJsonObject{{QStringLiteral("camera_index"), parts.at(0).toInt()},
                                    {QStringLiteral("detect_index"), parts.at(1).toInt()},
                                    {QStringLiteral("detect_result"), parts.at(2).toInt() == 1},
                                    {QStringLiteral("picture_name"), QFileInfo(it.value()).fileName()}});
    }
    result.insert(QStringLiteral("pictures"), pictures);
    return result;
}
