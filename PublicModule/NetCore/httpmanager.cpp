#include "httpmanager.h"

#include <QDebug>
#include <QEventLoop>

#include <QtConcurrent/QtConcurrentRun>

// Tells one worker loop to stop, also before it has started running.
struct HttpManager::WorkerStop
{
    NetMutex mutex;
    bool stopped = false;
    QEventLoop* loop = nullptr;
};

namespace {
void logTiming(const char* prefix, const CTask_FormData& request)
{
    qint64 usetime = -1;
    qint64 packs = -1;
    const QList<TcpTsk_Info> timing = request.timingCopy();
    if (!timing.isEmpty()) {
        const QMap<QString, QVariant> report = timing.first().getReportParam();
        usetime = report.value(QStringLiteral("_tsk_finishrecv_timing")).toLongLong()
            - report.value(QStringLiteral("_tsk_create_timing")).toLongLong();
        packs = report.value(QStringLiteral("_tsk_recv_times")).toLongLong();
    }
    qInfo() << prefix << request.url << "usetime_ms:" << usetime << "packs:" << packs;
}

const char* const kSlotTimingPrefix = "[Short_RCV][SlotRecvRequest] **********************";
const char* const kWorkerTimingPrefix = "[Short_RCV] *********************************";
} // namespace

HttpManager::HttpManager(KQZT_TYPE type, const NetCoreSettings& settings)
    : reactorType_(type), m_settings(settings), m_workerSignals(new HttpManagerWorkerSignals)
{
    qRegisterMetaType<CTask_FormData>("CTask_FormData");
    workerPool_ = QSharedPointer<QThreadPool>::create();
    workerPool_->setMaxThreadCount(3);
}

HttpManager::~HttpManager()
{
    bool handlersElsewhere = false;
    {
        NetMutexLocker lock(&m_reactorLock);
        handlersElsewhere = reactor_ && m_mode >= 2 && m_mode <= 4;
    }
    if (handlersElsewhere) {
        // The derived part is gone while its handlers could still run on
        // the loop thread or a worker.
        qCritical() << "HttpManager" << property("name").toString()
                    << "destroyed with its reactor running in a thread mode with handlers on other threads;"
                       " the derived destructor must call stopReactor() first";
        Q_ASSERT_X(false, "HttpManager::~HttpManager", "a derived manager did not call stopReactor()");
    }
    stopReactor();
    workerPool_->waitForDone();
    delete m_workerSignals;
    NetMutexLocker lock(&mutex_);
    pendingTasks_.clear();
    urlHandlers_.clear();
}

void HttpManager::stopReactor()
{
    Reload_Future_Workfunc(true);
    QSharedPointer<KQZC::TcpReactor> old;
    {
        NetMutexLocker lock(&m_reactorLock);
        old.swap(reactor_);
        m_mode = 0;
    }
    if (!old)
        return;
    // Stop the loop here even if a sender still holds a reference, so
    // that no handler is called after this returns.
    old->blockAllRecvSIG();
    old->deinitialize();
    old.reset();
}

QSharedPointer<KQZC::TcpReactor> HttpManager::reactor() const
{
    NetMutexLocker lock(&m_reactorLock);
    return reactor_;
}

bool HttpManager::startReactor(const QHostAddress& address, quint16 port, int mode)
{
    QSharedPointer<KQZC::TcpReactor> old;
    {
        NetMutexLocker lock(&m_reactorLock);
        old.swap(reactor_);
    }
    if (old) {
        old->blockAllRecvSIG();
        old->deinitialize(); // a sender may still hold it; it is deleted when that one lets go
        old.reset();
    }
    KQZC::TcpReactor* built = nullptr;
    if (reactorType_ == 0)
        built = new KQZC::TcpServReactor(m_settings);
    else if (reactorType_ == 1)
        built = new KQZC::TcpCliReactor(m_settings);
    if (!built)
        return false;
    const QSharedPointer<KQZC::TcpReactor> fresh = KQZC::shareReactor(built);
    const QVariant name = property("name");
    if (name.isValid() && !name.toString().isEmpty())
        fresh->setProperty("name", name);
    fresh->blockAllRecvSIG();
    Reload_Future_Workfunc(true);
    connectMode(fresh.data(), mode);
    if (mode == 3)
        Reload_Future_Workfunc(false);
    {
        NetMutexLocker lock(&m_reactorLock);
        reactor_ = fresh;
        m_mode = mode;
    }
    return fresh->reAction(address, port);
}

void HttpManager::connectMode(KQZC::TcpReactor* r, int mode)
{
    using R = KQZC::TcpReactor;
    switch (mode) {
    case 1:
        connect(r, &R::sigRequest, this, &HttpManager::SlotRecvRequest, Qt::QueuedConnection);
        connect(r, &R::sigResponse, this, &HttpManager::SlotRecvResponse, Qt::QueuedConnection);
        break;
    case 2:
        connect(r, &R::sigRequest, this, &HttpManager::SlotRecvRequest, Qt::DirectConnection);
        connect(r, &R::sigResponse, this, &HttpManager::SlotRecvResponse, Qt::QueuedConnection);
        break;
    case 3:
        connect(r, &R::sigRequest, this, [this](CTask_FormData request) { enqueueRequest(request); },
                Qt::DirectConnection);
        break;
    case 4:
        connect(r, &R::sigRequest, this, &HttpManager::SlotRecvRequest_Pre_ThreadMold2, Qt::DirectConnection);
        connect(r, &R::sigResponse, this, &HttpManager::SlotRecvResponse, Qt::DirectConnection);
        break;
    default:
        break;
    }
}

void HttpManager::sendAsync(const CTask_FormData& task)
{
    const QSharedPointer<KQZC::TcpReactor> r = reactor();
    if (r)
        r->post_async(task);
}

void HttpManager::callback_immediately(const CTask_FormData& request, int code, const QString& text)
{
    CTask_FormData answer;
    answer.taskId = request.taskId;
    answer.sessionId = request.sessionId;
    answer.jsonObject = QJsonObject();
    answer.statusCode = code;
    if (!text.isEmpty())
        answer.message = text;
    sendAsync(answer);
}

// ---- thread mode 3 workers ---------------------------------------------------

void HttpManager::Reload_Future_Workfunc(bool stopOnly)
{
    emit readyToClose();
    emit m_workerSignals->stop();
    for (const QSharedPointer<WorkerStop>& stop : qAsConst(m_workerStops)) {
        NetMutexLocker lock(&stop->mutex);
        stop->stopped = true;
        if (stop->loop)
            QMetaObject::invokeMethod(stop->loop, "quit", Qt::QueuedConnection);
    }
    for (QFuture<void>& future : workerFutures_)
        future.waitForFinished();
    for (const QSharedPointer<WorkerStop>& stop : qAsConst(m_workerStops))
        NET_TSAN_ACQUIRE(stop.data());
    workerFutures_.clear();
    m_workerStops.clear();
    if (stopOnly)
        return;
    for (int i = 0; i < workerPool_->maxThreadCount(); ++i) {
        auto stop = QSharedPointer<WorkerStop>::create();
        m_workerStops << stop;
        NET_TSAN_RELEASE(stop.data());
        workerFutures_ << QtConcurrent::run(workerPool_.data(), [this, stop] { runWorker(stop); });
    }
}

void HttpManager::runWorker(const QSharedPointer<WorkerStop>& stop)
{
    NET_TSAN_ACQUIRE(stop.data());
    {
        QEventLoop loop;
        HttpManagerWorkerSignals waker; // this worker's own wake-up, emitted by a request
        connect(&waker, &HttpManagerWorkerSignals::wake, &loop, [this, &waker] { takeAll(&waker); }, Qt::QueuedConnection);
        connect(m_workerSignals, &HttpManagerWorkerSignals::stop, &loop, &QEventLoop::quit, Qt::QueuedConnection);
        bool stopped = false;
        {
            // A stop that came before this point is seen here; one that
            // comes later finds the loop and quits it.
            NetMutexLocker lock(&stop->mutex);
            stopped = stop->stopped;
            if (!stopped)
                stop->loop = &loop;
        }
        if (!stopped) {
            // Requests that came while no worker ran woke nobody.
            emit waker.wake();
            loop.exec();
            {
                NetMutexLocker lock(&mutex_);
                m_idleWorkers.removeAll(&waker);
            }
            NetMutexLocker lock(&stop->mutex);
            stop->loop = nullptr;
        }
    }
    NET_TSAN_RELEASE(stop.data());
}

// Workers take requests until none is left and then wait as idle; a
// request wakes one idle worker, if any (a busy one comes back for it). A
// wake of every worker per request cost each a wake-up, most of them finding
// nothing.
void HttpManager::enqueueRequest(const CTask_FormData& request)
{
    {
        NetMutexLocker lock(&mutex_);
        pendingTasks_.append(request);
        // Under the lock: an idle worker leaves the list before it ends.
        if (!m_idleWorkers.isEmpty())
            emit m_idleWorkers.takeFirst()->wake();
    }
    emit new_message_arrive();
}

void HttpManager::takeAll(HttpManagerWorkerSignals* worker)
{
    while (takeOne(worker)) {
    }
}

bool HttpManager::takeOne(HttpManagerWorkerSignals* worker)
{
    CTask_FormData request;
    {
        NetMutexLocker lock(&mutex_);
        if (pendingTasks_.isEmpty()) {
            if (!m_idleWorkers.contains(worker))
                m_idleWorkers.append(worker);
            return false;
        }
        request = pendingTasks_.takeFirst();
    }
    logTiming(kWorkerTimingPrefix, request);
    const auto handler = urlHandlers_.constFind(request.url);
    if (handler != urlHandlers_.constEnd())
        handler.value()(request);
    else
        callback_immediately(request, 404, QString());
    return true;
}

// ---- dispatch slots ------------------------------------------------------------

void HttpManager::SlotRecvRequest(CTask_FormData request)
{
    if (!request.timingCopy().isEmpty())
        logTiming(kSlotTimingPrefix, request);
    const auto handler = urlHandlers_.constFind(request.url);
    if (handler != urlHandlers_.constEnd()) {
        handler.value()(request);
        return;
    }
    callback_immediately(request, 404, QString());
    qInfo() << "SlotRecvRequest" << "404 Not Found";
}

void HttpManager::SlotRecvRequest_Pre_ThreadMold2(CTask_FormData request)
{
    if (!request.timingCopy().isEmpty())
        logTiming(kSlotTimingPrefix, request);
    if (!urlHandlers_.contains(request.url)) {
        callback_immediately(request, 404, QString());
        qInfo() << "SlotRecvRequest_Pre_ThreadMold2" << "404 Not Found";
        return;
    }
    bool busy = false;
    {
        NetMutexLocker lock(&mutex_);
        busy = workingUrls_.contains(request.url);
    }
    if (busy) {
        callback_immediately(request, 503, QString());
        qInfo() << "SlotRecvRequest_Pre_ThreadMold2" << "503  Service Unavailable";
        return;
    }
    QMetaObject::invokeMethod(this, "SlotRecvRequest_ThreadMold2", Qt::QueuedConnection,
                              Q_ARG(CTask_FormData, request));
}

void HttpManager::SlotRecvRequest_ThreadMold2(CTask_FormData request)
{
    const auto handler = urlHandlers_.constFind(request.url);
    if (handler == urlHandlers_.constEnd())
        return;
    {
        NetMutexLocker lock(&mutex_);
        workingUrls_.append(request.url);
    }
    handler.value()(request);
    NetMutexLocker lock(&mutex_);
    workingUrls_.removeOne(request.url);
}

void HttpManager::SlotRecvResponse(CTask_FormData response, bool stashed)
{
    if (!stashed)
        return;
    const QList<TcpTsk_Info> timing = response.timingCopy();
    if (timing.isEmpty())
        return;
    const auto handler = urlHandlers_.constFind(timing.first().url);
    if (handler != urlHandlers_.constEnd())
        handler.value()(response);
}
