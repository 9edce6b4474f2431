#include "httpbusiness_mg.h"

#include <QMetaMethod>
#include <QThread>

HttpBusiness_MG::HttpBusiness_MG(HttpBusiness_MG_Config cfg, QObject* parent)
    : QObject(parent), reactor(new HttpReactor_MG), config(cfg)
{
    reactor->set_limit_max_recvdatas(config.limit_max_recvdatas);
    reactor->set_limit_onlyurl(config.onlyurl);
    reactor->set_cachefile_path(config.cachefile_path);
}

HttpBusiness_MG::HttpBusiness_MG(QObject* parent) : HttpBusiness_MG(HttpBusiness_MG_Config(), parent) {}

HttpBusiness_MG::~HttpBusiness_MG()
{
    // The reactor stops before the handlers' object is gone.
    reactor.reset();
}

void HttpBusiness_MG::setListenAddress(const QHostAddress& address, quint16 port)
{
    config.address = address;
    config.port = port;
}

void HttpBusiness_MG::start()
{
    // The running loop and workers read the route tables without a lock:
    // they stop before the tables change.
    reactor->stop();
    const QMetaObject* mo = metaObject();
    for (int i = 0; i < mo->methodCount(); ++i) {
        const QMetaMethod m = mo->method(i);
        if (m.methodType() != QMetaMethod::Slot || !m.name().contains("WITH_REGISTER_"))
            continue;
        m.invoke(this, Qt::AutoConnection);
    }
    reactor->reAction(config.address, config.port);
}

void HttpBusiness_MG::WITH_REGISTER_mghttpbus_demo()
{
    reactor->routes.insert(QStringLiteral("/demo"),
                           [this](const CTask_FormData_Mongoose& formdata) { mghttpbus_demo(formdata); });
    reactor->body_limits.insert(QStringLiteral("/demo"), kRouteBodyLimit);
}

void HttpBusiness_MG::mghttpbus_demo(const CTask_FormData_Mongoose& formdata)
{
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, "mghttpbus_demo", Qt::QueuedConnection,
                                  Q_ARG(CTask_FormData_Mongoose, formdata));
        return;
    }
    CLimit_List_WorkingUrl guard(reactor.data(), formdata.url);
    reactor->finishWorkAction_ParamError(formdata, 400, QStringLiteral("json参数错误smon_daemon_main_runstate"));
}
