#include "network_api.h"

#include "clientallowlist.h"
#include "network.h"
#include "publictools.h"
#include "wizardpara.h"

#include <QDebug>
#include <QThread>
#include <QtConcurrent/QtConcurrentRun>

NetWorkApi_Server::NetWorkApi_Server(HttpBusiness_MG_Config config, KQZ_NETMN* ctx)
    : HttpBusiness_MG(config, nullptr), context(ctx)
{
    registerHttpApiMetaTypes();
    // The record query and the clock commands; never the GUI thread.
    m_jobs.setMaxThreadCount(2);
    m_statisticsJobs.setMaxThreadCount(1);
    push_timer.setSingleShot(true);
    connect(&push_timer, &QTimer::timeout, this, &NetWorkApi_Server::send_detected_info);
}

NetWorkApi_Server::~NetWorkApi_Server()
{
    // No handler may run on a half-destroyed server.
    stop();
}

void NetWorkApi_Server::stop()
{
    reactor->stop();
    m_jobs.waitForDone();
    m_statisticsJobs.waitForDone();
    push_timer.stop();
    m_publish.stop();
    m_registrationLog.reportAll();
}

QStringList NetWorkApi_Server::configuredAllowedClients()
{
    if (!gpWPara)
        return {};
    return ClientAllowList::entriesFromSetting(gpWPara->configJson.value(QStringLiteral("apiAllowedClients")));
}

namespace {

// A number of the device configuration from `low` up; the fallback when the
// key is missing or holds something else (logged).
double configuredNumber(const char* key, double low, const char* what, double fallback)
{
    const QJsonValue v = gpWPara ? gpWPara->configJson.value(QLatin1String(key)) : QJsonValue(QJsonValue::Undefined);
    if (!v.isDouble() || v.toDouble() < low) {
        if (!v.isUndefined())
            qWarning().noquote() << QStringLiteral("HTTP API: %1 is not %2; the default applies")
                                        .arg(QLatin1String(key), QLatin1String(what));
        return fallback;
    }
    return v.toDouble();
}

int configuredTimeoutMs(const char* key, int fallbackMs)
{
    const double seconds = configuredNumber(key, 0.001, "a number of seconds", fallbackMs / 1000.0);
    return int(qMin(seconds * 1000, 24 * 3600 * 1000.0));
}

} // namespace

qint64 NetWorkApi_Server::configuredUploadLimit()
{
    return qint64(configuredNumber("apiUploadLimitBytes", 0, "a byte count", HttpReactor_MG::kDefaultUploadLimit));
}

void NetWorkApi_Server::init()
{
    if (!context) {
        qWarning() << "init" << "KQZ_NETMN *context is Null";
        return;
    }
    reactor->setAllowedClients(configuredAllowedClients());
    reactor->setUploadLimit(configuredUploadLimit());
    reactor->setIdleTimeout(configuredTimeoutMs("apiIdleTimeoutSeconds", HttpReactor_MG::kDefaultIdleTimeoutMs));
    reactor->setHeadTimeout(configuredTimeoutMs("apiHeadTimeoutSeconds", HttpReactor_MG::kDefaultHeadTimeoutMs));
    reactor->setBodyTimeout(configuredTimeoutMs("apiBodyTimeoutSeconds", HttpReactor_MG::kDefaultBodyTimeoutMs));
    reactor->setRequestTimeout(
        configuredTimeoutMs("apiRequestTimeoutSeconds", HttpReactor_MG::kDefaultRequestTimeoutMs));
    reactor->setBodyRate(qint64(configuredNumber("apiBodyRateBytesPerSecond", 1, "a byte count a second",
                                                 HttpReactor_MG::kDefaultBodyRate)));
    start();
    loadSubscribers();
    m_publish.start(context->timing().pushWaitMs);
}

CTask_FormData_Mongoose NetWorkApi_Server::callback_inherit(const CTask_FormData_Mongoose& request) const
{
    CTask_FormData_Mongoose reply;
    reply.inherit(request);
    reply.device_id = gDeviceID;
    return reply;
}

bool NetWorkApi_Server::postToOwnThread(const char* handler, const CTask_FormData_Mongoose& formdata)
{
    if (QThread::currentThread() == thread())
        return false;
    // A call that cannot be queued drops its copy of the request; the
    // reactor then answers it with 500.
    QMetaObject::invokeMethod(this, handler, Qt::QueuedConnection, Q_ARG(CTask_FormData_Mongoose, formdata));
    return true;
}

bool NetWorkApi_Server::refusedByFrame(const CTask_FormData_Mongoose& formdata, bool needsHost)
{
    if (!context || (needsHost && !context->host())) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("应用程序出错"));
        return true;
    }
    if (!context->workApiFunc) {
        reactor->finishWorkAction_ParamError(formdata, 403, QStringLiteral("未启用API服务"));
        return true;
    }
    return false;
}

NetWorkApi_Server::Guard NetWorkApi_Server::guardOf(const CTask_FormData_Mongoose& formdata)
{
    return Guard::create(reactor.data(), formdata.url);
}

void NetWorkApi_Server::reply(const CTask_FormData_Mongoose& request, const QJsonObject& result, bool accessControl)
{
    CTask_FormData_Mongoose r = callback_inherit(request);
    if (accessControl)
        r.addAccessControl();
    r.json = result;
    reactor->finishWorkAction(r);
}

void NetWorkApi_Server::runJob(std::function<void()> job)
{
    QtConcurrent::run(&m_jobs, std::move(job));
}

void NetWorkApi_Server::runStatisticsJob(std::function<void()> job)
{
    QtConcurrent::run(&m_statisticsJobs, std::move(job));
}

NetApiHost* NetWorkApi_Server::host() const
{
    return context ? context->host() : nullptr;
}

QString NetWorkApi_Server::clientText(const CTask_FormData_Mongoose& formdata)
{
    return formdata.peer_ip;
}

void NetWorkApi_Server::route(const char* url, void (NetWorkApi_Server::*handler)(const CTask_FormData_Mongoose&))
{
    reactor->routes.insert(QString::fromLatin1(url),
                           [this, handler](const CTask_FormData_Mongoose& formdata) { (this->*handler)(formdata); });
    reactor->body_limits.insert(QString::fromLatin1(url), kRouteBodyLimit);
}

// ---------------------------------------------------------------- registrars, in route order

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_product_infos()
{
    route("/v18/http/get_product_infos", &NetWorkApi_Server::httpapi__get_product_infos);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_production_count_bytime()
{
    route("/v18/http/production_count_bytime", &NetWorkApi_Server::httpapi__get_production_count_bytime);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_last_detailinfo()
{
    route("/v18/http/get_last_detectinfo", &NetWorkApi_Server::httpapi__get_last_detailinfo);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_detected_picture()
{
    route("/v18/http/get_detected_picture", &NetWorkApi_Server::httpapi__get_detected_picture);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_records()
{
    route("/v18/http/get_records", &NetWorkApi_Server::httpapi__get_records);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__get_project_list()
{
    route("/v18/http/get_project_list", &NetWorkApi_Server::httpapi__get_project_list);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__set_clear_curcount()
{
    route("/v18/http/set_clear_curcount", &NetWorkApi_Server::httpapi__set_clear_curcount);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__set_localclock()
{
    route("/v18/http/set_localclock", &NetWorkApi_Server::httpapi__set_localclock);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__change_project()
{
    route("/v18/http/change_project", &NetWorkApi_Server::httpapi__change_project);
}

void NetWorkApi_Server::WITH_REGISTER_httpapi__subscriber_baseinfo()
{
    route("/v18/http/subscriber_baseinfo", &NetWorkApi_Server::httpapi__subscriber_baseinfo);
}
