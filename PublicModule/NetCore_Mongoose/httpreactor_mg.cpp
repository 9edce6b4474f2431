// The reactor's threads and hand-overs: configuration, restart, the three
// worker loops, the answers of the handlers and the working-path guard. The
// library's loop is in httpreactor_mg_loop.cpp.

#include "httpreactor_mg.h"

#include "netpooltask.h"
#include "publictools.h"

#include <QDebug>
#include <QFileInfo>
#include <QJsonDocument>

#include <sys/eventfd.h>
#include <unistd.h>

// ---------------------------------------------------------------- shared core

HttpReactorCore::HttpReactorCore() : wakeFd(::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK))
{
    if (wakeFd < 0)
        qWarning() << "HTTP API: no eventfd for the reactor loop:" << strerror(errno);
}

HttpReactorCore::~HttpReactorCore()
{
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void HttpReactorCore::post(quint64 request, HttpReply_MG reply, const QString& answeredPath)
{
    {
        NetMutexLocker lock(&mutex);
        if (!answeredPath.isEmpty()) {
            working_urls.removeAll(answeredPath);
            working_marks.remove(answeredPath);
        }
        outbox.append(qMakePair(request, std::move(reply)));
    }
    wake();
}

quint64 HttpReactorCore::markPath(const QString& path)
{
    NetMutexLocker lock(&mutex);
    guarded.insert(path);
    if (!working_urls.contains(path)) {
        working_urls.append(path);
        working_marks.insert(path, ++lastMark);
    }
    return working_marks.value(path);
}

void HttpReactorCore::unmarkPath(const QString& path, quint64 mark)
{
    {
        NetMutexLocker lock(&mutex);
        if (working_marks.value(path) != mark)
            return;
        working_urls.removeAll(path);
        working_marks.remove(path);
    }
    wake(); // a request from another address may wait for the path
}

void HttpReactorCore::wake()
{
    const quint64 one = 1;
    if (wakeFd >= 0) {
        // A full counter (never in practice) still leaves the loop readable.
        const ssize_t n = ::write(wakeFd, &one, sizeof one);
        Q_UNUSED(n)
    }
}

// ---------------------------------------------------------------- configuration

HttpReactor_MG::HttpReactor_MG(QObject* parent)
    : QThread(parent), m_core(QSharedPointer<HttpReactorCore>::create()), m_pool(new QThreadPool)
{
    registerHttpApiMetaTypes();
    m_pool->setMaxThreadCount(3);
    // The worker loops hold their threads for the life of the reactor.
    m_pool->setExpiryTimeout(-1);
}

HttpReactor_MG::~HttpReactor_MG()
{
    stop();
    m_pool->waitForDone();
}

void HttpReactor_MG::set_limit_max_recvdatas(int limit)
{
    limit_max_recvdatas = limit;
}

int HttpReactor_MG::get_limit_max_recvdatas() const
{
    return limit_max_recvdatas;
}

void HttpReactor_MG::set_limit_onlyurl(bool on)
{
    limit_onlyurl = on;
}

bool HttpReactor_MG::get_limit_onlyurl() const
{
    return limit_onlyurl;
}

void HttpReactor_MG::setUploadLimit(qint64 bytes)
{
    NetMutexLocker lock(&m_configMutex);
    m_uploadLimit = qMax<qint64>(0, bytes);
}

qint64 HttpReactor_MG::uploadLimit() const
{
    NetMutexLocker lock(&m_configMutex);
    return m_uploadLimit;
}

void HttpReactor_MG::setBodyBudget(qint64 bytes)
{
    NetMutexLocker lock(&m_configMutex);
    m_bodyBudget = qMax<qint64>(0, bytes);
}

void HttpReactor_MG::setIdleTimeout(int ms)
{
    NetMutexLocker lock(&m_configMutex);
    m_idleTimeoutMs = qMax(1, ms);
}

void HttpReactor_MG::setHeadTimeout(int ms)
{
    NetMutexLocker lock(&m_configMutex);
    m_headTimeoutMs = qMax(1, ms);
}

void HttpReactor_MG::setBodyTimeout(int ms)
{
    NetMutexLocker lock(&m_configMutex);
    m_bodyTimeoutMs = qMax(1, ms);
}

void HttpReactor_MG::setRequestTimeout(int ms)
{
    NetMutexLocker lock(&m_configMutex);
    m_requestTimeoutMs = qMax(1, ms);
}

void HttpReactor_MG::setTurnTimeout(int ms)
{
    NetMutexLocker lock(&m_configMutex);
    m_turnTimeoutMs = qMax(1, ms);
}

void HttpReactor_MG::setBodyRate(qint64 bytesPerSecond)
{
    NetMutexLocker lock(&m_configMutex);
    m_bodyRate = qMax<qint64>(1, bytesPerSecond);
}

void HttpReactor_MG::setAllowedClients(const QStringList& entries)
{
    ClientAllowList list;
    list.setEntries(entries, QStringLiteral("HTTP API"));
    NetMutexLocker lock(&m_configMutex);
    m_allowed = list;
}

QStringList HttpReactor_MG::allowedClients() const
{
    NetMutexLocker lock(&m_configMutex);
    return m_allowed.entries();
}

quint16 HttpReactor_MG::listeningPort() const
{
    return quint16(m_listeningPort.loadAcquire());
}

int HttpReactor_MG::queuedCount() const
{
    NetMutexLocker lock(&m_core->mutex);
    return m_core->queue.size();
}

bool HttpReactor_MG::isRunning_mg() const
{
    return isRunning() && curtime_qint64_2_int() - heartbeat.loadAcquire() <= 199;
}

// ---------------------------------------------------------------- start and stop

bool HttpReactor_MG::reAction(const QHostAddress& addr, unsigned short listenPort)
{
    stop();
    {
        // The records are released outside the lock: a record's last copy may
        // answer 500 through the same mutex.
        QList<HttpQueuedRequest> dropped;
        QList<QPair<quint64, HttpReply_MG>> stale;
        NetMutexLocker lock(&m_core->mutex);
        dropped.swap(m_core->queue);
        stale.swap(m_core->outbox);
        m_core->working_urls.clear();
        m_core->working_marks.clear();
        m_core->guarded.clear();
        lock.unlock();
        // Their connections are closed: nobody is left to answer.
        for (const auto& entry : qAsConst(dropped))
            if (entry.record->answer)
                entry.record->answer->take();
    }
    address = addr;
    port = listenPort;
    m_table = RouteTable{routes, upload_routes, body_limits};
    {
        NetMutexLocker lock(&m_configMutex);
        m_loopBodyBudget = m_bodyBudget;
        m_loopUploadLimit = m_uploadLimit;
        m_loopIdleTimeoutMs = m_idleTimeoutMs;
        m_loopHeadTimeoutMs = m_headTimeoutMs;
        m_loopBodyTimeoutMs = m_bodyTimeoutMs;
        m_loopRequestTimeoutMs = m_requestTimeoutMs;
        m_loopTurnTimeoutMs = m_turnTimeoutMs;
        m_loopBodyRate = m_bodyRate;
    }
    m_loopCacheFolder = get_cachefile_path();
    loop_running.storeRelease(1);
    start(QThread::InheritPriority);
    m_started.acquire(); // listening, or known to have failed
    NET_TSAN_ACQUIRE(&m_started);
    startWorkers();
    return true;
}

void HttpReactor_MG::stop()
{
    stopLoop();
    stopWorkers();
}

void HttpReactor_MG::stopLoop()
{
    loop_running.storeRelease(0);
    m_core->wake();
    if (isRunning())
        wait();
    NET_TSAN_ACQUIRE(&loop_running); // the end of run(), through Qt's join
    m_listeningPort.storeRelease(0);
}

void HttpReactor_MG::stopWorkers()
{
    {
        NetMutexLocker lock(&m_core->mutex);
        m_core->workers_running = false;
        m_core->queueCondition.wakeAll();
    }
    // The pool runs nothing but the worker loops.
    m_pool->waitForDone();
    NET_TSAN_ACQUIRE(m_pool.data()); // the ends of the loops, through Qt's pool
}

void HttpReactor_MG::startWorkers()
{
    {
        NetMutexLocker lock(&m_core->mutex);
        m_core->workers_running = true;
    }
    for (int i = 0; i < m_pool->maxThreadCount(); ++i)
        NetPoolTask::start(m_pool.data(), [this] { onWorkAction(); });
}

bool HttpReactor_MG::takeNext(HttpQueuedRequest* entry)
{
    HttpReactorCore& core = *m_core;
    NetMutexLocker lock(&core.mutex);
    while (core.workers_running && core.queue.isEmpty())
        core.queueCondition.wait(&core.mutex);
    if (!core.workers_running)
        return false;
    *entry = core.queue.takeFirst();
    return true;
}

void HttpReactor_MG::onWorkAction()
{
    HttpQueuedRequest entry;
    while (takeNext(&entry)) {
        parseJsonBody(entry);
        const CTask_FormData_Mongoose& record = *entry.record;
        Handler handler = m_table.routes.value(record.url);
        if (!handler)
            handler = m_table.uploads.value(record.url);
        if (handler) {
            emit sigRecvMessage(record);
            handler(record);
        }
        entry.record.reset(); // outside the lock: an unanswered last copy answers 500
    }
    NET_TSAN_RELEASE(m_pool.data());
}

// ---------------------------------------------------------------- answers

void HttpReactor_MG::finishWorkAction(const CTask_FormData_Mongoose& reply)
{
    if (reply.answer && !reply.answer->take()) {
        qWarning().noquote() << QStringLiteral("HTTP API: second answer to %1 dropped").arg(reply.url);
        return;
    }
    HttpReply_MG out;
    if (reply.file) {
        out = Reply_Integrality_OpenFile(reply);
    } else if (!reply.file_path.isEmpty()) {
        if (!QFileInfo(reply.file_path).isFile() || !Reply_Integrality_File(reply, &out)) {
            CTask_FormData_Mongoose missing;
            missing.inherit(reply);
            missing.code = 1;
            missing.msg = QStringLiteral("未查询到需要获取的图片文件");
            missing.content_type = QStringLiteral("application/json");
            out = Reply_Integrality_Json(missing);
        }
    } else if (!reply.bytes.isEmpty()) {
        out = Reply_Integrality_BinaryStream(reply);
    } else if (!reply.parts.isEmpty() || !reply.images.isEmpty()) {
        out = Reply_Integrality_MultiPart(reply);
    } else if (reply.json.isEmpty()) {
        out = Reply_Integrality_Empty(reply);
    } else {
        out = Reply_Integrality_Json(reply);
    }
    m_core->post(reply.connection, std::move(out), reply.url);
}

void HttpReactor_MG::finishWorkAction_ParamError(const CTask_FormData_Mongoose& task, int code, const QString& text)
{
    if (task.answer && !task.answer->take()) {
        qWarning().noquote() << QStringLiteral("HTTP API: second answer to %1 dropped").arg(task.url);
        return;
    }
    m_core->post(task.connection, errorReply(code, text.toUtf8()), task.url);
}

// ---------------------------------------------------------------- working paths

CLimit_List_WorkingUrl::CLimit_List_WorkingUrl(HttpReactor_MG* reactor, const QString& url)
    : m_core(reactor->m_core), m_url(url), m_mark(m_core->markPath(url))
{
}

CLimit_List_WorkingUrl::~CLimit_List_WorkingUrl()
{
    m_core->unmarkPath(m_url, m_mark);
}
