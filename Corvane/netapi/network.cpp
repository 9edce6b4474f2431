#include "network.h"

#include "network_api.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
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
}

KQZ_NETMN::~KQZ_NETMN()
{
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
    apiServer->stop();
}

void KQZ_NETMN::clearCycleRecord()
{
    QMutexLocker lock(&cacheMutex);
    roiCache.clear();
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
    apiServer->init();
}
