#pragma once
// The monitor's HTTP API: the routes under "/v18/http/" on the business base.
// Most handlers are first called on a reactor worker and post themselves to
// the GUI thread (the object's thread), where the counters, the run state,
// the settings and the operation log live; the two parameter-group routes do
// their file-system work on the worker. Slow work (the record and statistics
// queries, the clock commands) runs on the server's own job threads. Every request gets
// exactly one answer.
//
// Data routes: network_api_routes.cpp; maintenance routes: network_api_maint.cpp.

#include "httpbusiness_mg.h"
#include "paramgroupswitch.h"

#include <QAtomicInt>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>

#include <functional>

class KQZ_NETMN;
class NetApiHost;

class NetWorkApi_Server : public HttpBusiness_MG
{
    Q_OBJECT
public:
    NetWorkApi_Server(HttpBusiness_MG_Config config, KQZ_NETMN* context);
    ~NetWorkApi_Server() override;

    // Applies the API settings of the device configuration (allowed clients,
    // upload limit), registers the routes and (re)starts the reactor.
    void init();
    // Closes the port and waits for the handlers and jobs under way.
    void stop();

    // The reply record of a request: its identity and the device identifier.
    CTask_FormData_Mongoose callback_inherit(const CTask_FormData_Mongoose& request) const;

    // The parameter-group folder (default "./paraGroup").
    void setParaGroupDir(const QString& path) { m_groups.setGroupDir(path); }

    // The device configuration's keys of the API: clients allowed on the API
    // port (same form as "modbusAllowedClients") and the upload size limit.
    static QStringList configuredAllowedClients();
    static qint64 configuredUploadLimit();

public slots:
    void httpapi__get_product_infos(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_product_infos();
    void httpapi__get_production_count_bytime(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_production_count_bytime();
    void httpapi__get_last_detailinfo(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_last_detailinfo();
    void httpapi__get_detected_picture(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_detected_picture();
    void httpapi__get_records(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_records();
    void httpapi__get_project_list(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__get_project_list();
    void httpapi__set_clear_curcount(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__set_clear_curcount();
    void httpapi__set_localclock(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__set_localclock();
    void httpapi__change_project(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__change_project();

private:
    using Guard = QSharedPointer<CLimit_List_WorkingUrl>;

    // Common frame of the routes that run on the GUI thread: true when the
    // call was posted there (the caller returns); false on the GUI thread.
    bool postToOwnThread(const char* handler, const CTask_FormData_Mongoose& formdata);
    // Refuses (403) without a context (or without the running monitor when
    // the route needs it) or with the API function off.
    bool refusedByFrame(const CTask_FormData_Mongoose& formdata, bool needsHost = false);
    Guard guardOf(const CTask_FormData_Mongoose& formdata);
    void reply(const CTask_FormData_Mongoose& request, const QJsonObject& result, bool accessControl = true);
    void route(const char* url, void (NetWorkApi_Server::*handler)(const CTask_FormData_Mongoose&));
    // Runs job on one of the server's job threads.
    void runJob(std::function<void()> job);
    // Runs job on the statistics job thread (one query at a time).
    void runStatisticsJob(std::function<void()> job);
    NetApiHost* host() const;
    // "API <client address>", for the operation records.
    static QString clientText(const CTask_FormData_Mongoose& formdata);

    KQZ_NETMN* context;
    ParamGroupSwitch m_groups;
    // A group switch is queued or running: further switches are refused.
    QAtomicInt m_switching {0};
    QThreadPool m_jobs;
    QThreadPool m_statisticsJobs;
};
