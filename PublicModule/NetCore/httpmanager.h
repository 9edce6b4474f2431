#pragma once
// Base of every component that speaks the network-core protocol: owns one
// reactor (listening or connecting), maps URLs to handlers and dispatches
// requests and answers in one of four thread modes.

#include "tcpreactor.h"

#include <QFuture>
#include <QHostAddress>
#include <QMap>
#include "netmutex.h"
#include <QObject>
#include <QSharedPointer>
#include <QStringList>
#include <QThreadPool>

#include <functional>

// The worker loops' own wake-up and stop signals. Kept apart from the
// manager so that a worker ending while a derived manager is being
// destroyed never touches the manager object.
class HttpManagerWorkerSignals : public QObject
{
    Q_OBJECT
signals:
    void wake();
    void stop();
};

// 0 builds a listening reactor, 1 a connecting one.
typedef int KQZT_TYPE;

class HttpManager : public QObject
{
    Q_OBJECT
public:
    using UrlHandler = std::function<void(CTask_FormData)>;

    explicit HttpManager(KQZT_TYPE type, const NetCoreSettings& settings = NetCoreSettings());
    ~HttpManager() override;

    // Thread modes: 1 handlers on this object's thread; 2 request handlers
    // on the reactor's loop thread; 3 request handlers on three workers,
    // answers dropped; 4 busy check on the loop thread, request handlers
    // here, answer handlers on the loop thread.
    virtual bool startReactor(const QHostAddress& address, quint16 port, int mode);
    virtual void callback_immediately(const CTask_FormData& request, int code, const QString& text);

    // Safe from any thread, also while startReactor replaces the reactor.
    void sendAsync(const CTask_FormData& task);
    // A strong reference to the current reactor (null before startReactor);
    // safe from any thread, also while startReactor replaces the reactor.
    QSharedPointer<KQZC::TcpReactor> reactor() const;

    void Reload_Future_Workfunc(bool stopOnly);

    // Stops the workers and releases the reactor, so that no handler runs
    // any more. The destructor does it too, which is enough in thread mode
    // 1 (handlers run on this object's thread, never during its
    // destruction). In modes 2 to 4 handlers run on other threads and may
    // use the derived part: a derived class that starts one of them calls
    // stopReactor() first in its own destructor; the base destructor
    // reports one that did not (a critical log line; an assertion in debug
    // builds).
    void stopReactor();

public slots:
    virtual void SlotRecvResponse(CTask_FormData response, bool stashed);
    virtual void SlotRecvRequest(CTask_FormData request);
    virtual void SlotRecvRequest_Pre_ThreadMold2(CTask_FormData request);
    virtual void SlotRecvRequest_ThreadMold2(CTask_FormData request);

signals:
    void readyToClose();
    void new_message_arrive();

protected:
    KQZT_TYPE reactorType_;
    // Filled before startReactor, read-only afterwards.
    QMap<QString, UrlHandler> urlHandlers_;
    NetMutex mutex_; // pendingTasks_ and workingUrls_
    QList<CTask_FormData> pendingTasks_;
    QList<QFuture<void>> workerFutures_;
    QSharedPointer<QThreadPool> workerPool_;
    QStringList workingUrls_;
    NetCoreSettings m_settings;

private:
    struct WorkerStop;
    void enqueueRequest(const CTask_FormData& request);
    void runWorker(const QSharedPointer<WorkerStop>& stop);
    void takeAll(HttpManagerWorkerSignals* worker);
    bool takeOne(HttpManagerWorkerSignals* worker);
    void connectMode(KQZC::TcpReactor* reactor, int mode);

    mutable NetMutex m_reactorLock;
    // Written only by startReactor and stopReactor under m_reactorLock;
    // other threads take a reference through reactor().
    QSharedPointer<KQZC::TcpReactor> reactor_;
    int m_mode = 0; // thread mode of the running reactor; under m_reactorLock
    HttpManagerWorkerSignals* m_workerSignals; // owned; outlives the workers
    QList<QSharedPointer<WorkerStop>> m_workerStops;
    QList<HttpManagerWorkerSignals*> m_idleWorkers; // guarded by mutex_; wake-ups of workers waiting for a request
};
