#pragma once
// The monitor's HTTP API: the routes under "/v18/http/" on the business base.
// Most handlers are first called on a reactor worker and post themselves to
// the GUI thread (the object's thread), where the counters, the run state,
// the settings and the operation log live; the two parameter-group routes do
// their file-system work on the worker, and the picture route is answered
// there whole (a file under the alarm image folder). Slow work (the record and statistics
// queries, the clock commands) runs on the server's own job threads. Every request gets
// exactly one answer.
//
// Data routes: network_api_routes.cpp; maintenance routes: network_api_maint.cpp.

#include "httpbusiness_mg.h"
#include "latestfilewriter.h"
#include "network.h"
#include "paramgroupswitch.h"
#include "peerlogsummary.h"
#include "publishlanes.h"

#include <QAtomicInt>
#include <QHash>
#include <QMutex>
#include <QNetworkRequest>
#include <QSharedPointer>
#include <QString>
#include <QThreadPool>
#include <QTimer>
#include <QVariantMap>

#include <atomic>
#include <functional>
#include <memory>

class NetApiHost;

class NetWorkApi_Server : public HttpBusiness_MG
{
    Q_OBJECT
public:
    // One saved picture to push (camera and detect from 0).
    struct sRequestPictureInfo
    {
        int camera = 0;
        int detect = 0;
        bool passed = false;
        QString picture_path;
        QString business_id; // the cycle record's id
    };
    // One push.
    using sRequestContent = PublishLanes::Push;
    // One selected subscriber.
    struct Skt_Session
    {
        QString address;
        int port = 0;
    };

    static constexpr qint64 kSubscriberLifeMs = 3600000;
    static constexpr int kSubscriberLimit = 32;

    NetWorkApi_Server(HttpBusiness_MG_Config config, KQZ_NETMN* context);
    ~NetWorkApi_Server() override;

    // Applies the API settings of the device configuration (allowed clients,
    // upload limit, idle, head, body and request time-outs and the body rate:
    // "apiIdleTimeoutSeconds", "apiHeadTimeoutSeconds",
    // "apiBodyTimeoutSeconds", "apiRequestTimeoutSeconds",
    // "apiBodyRateBytesPerSecond"), registers the routes and (re)starts the
    // reactor.
    void init();
    // Closes the port, waits for the handlers and jobs under way and ends
    // the publish lanes' thread.
    void stop();

    // Subscriber pushes. The live subscribers of one topic, in key order;
    // expired ones are dropped (and the file rewritten) on the way.
    QList<Skt_Session> getSubscriber_FromTopic(const QString& topic);
    // GUI thread, a cycle's finished record told outside: its report goes
    // out after the push delay; records finished meanwhile share it (the
    // last one goes).
    void finish_PeriodRecord(const KQZ_NETMN::sAPI_LastDetect_Info& record);
    void send_detected_info_delay(int ms);
    // Fail-image thread: one picture for the picture subscribers.
    void send_picture_result(sRequestPictureInfo info);
    // The subscriber map as it stands (key -> registration ms).
    QVariantMap subscriberMap() const;
    // Waits until "subscriber.ini" holds the list as it stands (its writer
    // runs on a thread of its own); false when timeoutMs passed first.
    bool settleSubscriberFile(int timeoutMs);
    // Pushes waiting, and pushes sent whose reply is still open (tests).
    int publishWaiting() const { return m_publish.waiting(); }
    int publishInFlight() const { return m_publish.inFlight(); }
    // A cycle report waits for the push delay.
    bool pushPending() const { return push_timer.isActive(); }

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
    void httpapi__subscriber_baseinfo(const CTask_FormData_Mongoose& formdata);
    void WITH_REGISTER_httpapi__subscriber_baseinfo();

    // The push timer's end: the held cycle report to every "detected_info"
    // subscriber.
    void send_detected_info();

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
    // The alarm image folder's real path, resolved at its first use where it
    // exists; empty until then.
    QString alarmImageRoot();
    // "API <client address>", for the operation records.
    static QString clientText(const CTask_FormData_Mongoose& formdata);

    // Subscriber pushes (network_api_push.cpp).
    void loadSubscribers();
    // Under subscriberMutex: the file's list joined to the one in memory (a
    // registration made meanwhile is the newer); false while the file is
    // there but cannot be read.
    bool readSubscribersLocked(QString* error);
    // Under subscriberMutex: writes the map when it differs from the file's,
    // once the file has been read (nothing is written over a file that was
    // not); a write that failed is tried again with the next call.
    void storeSubscribersLocked();
    // Under subscriberMutex: drops expired entries; true when one went.
    bool pruneSubscribersLocked(qint64 now);
    // Under subscriberMutex: a place in the full list for an entry the
    // address asks for, made by dropping one of an address beyond its share;
    // false when none may go (the entry is refused).
    bool makeSubscriberRoomLocked(const QString& asker);
    void logRegistration(const QString& asker, const QStringList& registered, const QStringList& refused,
                         const QStringList& skipped);
    // Hands the push to the subscriber's lane; pushes of one batch (a
    // cycle's pictures) wait together.
    void queuePush(const Skt_Session& to, const QString& topic, const sRequestContent& push,
                   const QString& batch = QString());
    QNetworkRequest pushRequest(const QString& url, const QString& query, const QByteArray& type,
                                const QString& taskId, int length) const;

    KQZ_NETMN* context;
    // The subscriber list and its file; the GUI and fail-image threads
    // both search it.
    mutable QMutex subscriberMutex;
    std::unique_ptr<LatestFileWriter> m_subscriberFile; // "subscriber.ini" in the workspace, once loaded
    QVariantMap subscribers;
    QVariantMap m_storedSubscribers; // what the file holds
    bool m_subscribersRead = false;   // the file was read (or is missing)
    // The address that last asked for each entry; an entry read from the
    // file has none until it is asked for again. Under subscriberMutex.
    QHash<QString, QString> m_subscriberAskers;
    // What each client asks of the list, as counts (GUI thread).
    PeerLogSummary m_registrationLog;
    QTimer push_timer;
    KQZ_NETMN::sAPI_LastDetect_Info push_record; // the record the push is armed with
    // The pushes on their way, a lane per subscriber, on a thread of their own.
    PublishLanes m_publish;
    ParamGroupSwitch m_groups;
    QThreadPool m_jobs;
    QThreadPool m_statisticsJobs;
    QMutex m_alarmRootMutex;
    QString m_alarmRoot;
};
