#include "tcpreactor.h"

#include "netpooltask.h"
#include "session.h"

#include <QCoreApplication>
#include <QDebug>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>

#include <sys/resource.h>
#include <sys/socket.h>

#include <limits>

namespace KQZC {

QAtomicInt TcpReactor::_increase_index_session(0);

TcpReactor::TcpReactor(const NetCoreSettings& settings)
    : m_settings(settings), m_bodyBudget(std::make_shared<BodyBudget>(settings.maxReceivingBodyBytes))
{
    qRegisterMetaType<CTask_FormData>("CTask_FormData");
    qRegisterMetaType<QAbstractSocket::SocketState>("QAbstractSocket::SocketState");
    socketThreadPool_ = QSharedPointer<QThreadPool>::create();
    socketThreadPool_->setMaxThreadCount(1);
    taskExpiryTimer_ = new QTimer(this);
    sessionPruneTimer_ = new QTimer(this);
    connect(taskExpiryTimer_, &QTimer::timeout, this, &TcpReactor::expireTasks, Qt::QueuedConnection);
    connect(sessionPruneTimer_, &QTimer::timeout, this, &TcpReactor::pruneSessions, Qt::QueuedConnection);
    taskExpiryTimer_->start(m_settings.taskExpiryPeriodMs);
    sessionPruneTimer_->start(m_settings.sessionPrunePeriodMs);
}

TcpReactor::~TcpReactor()
{
    taskExpiryTimer_->stop();
    sessionPruneTimer_->stop();
    socketThreadPool_->waitForDone();
    NET_TSAN_ACQUIRE(&m_loopActive);
    NetMutexLocker sessions(&sessionMutex_);
    sessionMap_.clear();
    sessions.unlock();
    NetMutexLocker tasks(&taskMutex_);
    taskMap_.clear();
    taskOrder_.clear();
}

bool TcpReactor::loopActive() const
{
    return m_loopActive.load();
}

int TcpReactor::loopTickAgeMs() const
{
    const qint64 age = m_settings.clock->nowMs() - loopTick_.load();
    return int(qBound<qint64>(-1, age, 1 << 30));
}

qint64 TcpReactor::softConnectedAgeMs() const
{
    const qint64 last = lastSoftCnted_.load();
    return last == 0 ? std::numeric_limits<qint64>::max() : m_settings.clock->nowMs() - last;
}

void TcpReactor::updateSoftCnted()
{
    lastSoftCnted_ = m_settings.clock->nowMs();
}

bool TcpReactor::initialize()
{
    // A loop task that is still active (even one late with its tick) keeps
    // the single pool thread: a second one would only queue behind it.
    if (isRunning() || m_loopActive.load())
        return false;
    QSemaphore ready(0);
    bool started = false;
    m_stopRequested = false;
    m_loopActive = true;
    NET_TSAN_RELEASE(&m_loopThread);
    NetPoolTask::start(socketThreadPool_.data(), [this, &ready, &started] { runLoopTask(&ready, &started); });
    ready.acquire();
    NET_TSAN_ACQUIRE(&ready);
    return started;
}

void TcpReactor::runLoopTask(QSemaphore* ready, bool* started)
{
    NET_TSAN_ACQUIRE(&m_loopThread);
    QEventLoop loop;
    m_loopThread = QThread::currentThread();
    const auto closing = connect(
        this, &TcpReactor::readyToClose, &loop,
        [this, &loop] {
            // Writes waiting in their own loops end first, so the loop
            // below can return at once.
            QList<QPointer<Session>> live;
            {
                NetMutexLocker lock(&sessionMutex_);
                live = sessionMap_.values();
            }
            for (const QPointer<Session>& s : live) {
                if (s)
                    s->dispose();
            }
            loop.quit();
        },
        Qt::QueuedConnection);
    if (!onStart()) {
        disconnect(closing);
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_loopThread = nullptr;
        m_loopActive = false;
        *started = false;
        NET_TSAN_RELEASE(ready);
        NET_TSAN_RELEASE(&m_loopActive);
        ready->release();
        return;
    }
    loopTick_ = m_settings.clock->nowMs();
    QTimer tick;
    connect(&tick, &QTimer::timeout, &loop, [this] {
        loopTick_ = m_settings.clock->nowMs();
        closeIdleSessions();
    });
    tick.start(m_settings.loopTickMs);
    *started = true;
    NET_TSAN_RELEASE(ready);
    ready->release(); // ready and started belong to the caller and are gone from here on
    if (!m_stopRequested.load())
        loop.exec();
    disconnect(closing);
    tick.stop();
    onFinish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_loopThread = nullptr;
    NET_TSAN_RELEASE(&m_loopActive);
    m_loopActive = false;
}

void TcpReactor::deinitialize()
{
    // Stopping does not depend on liveness: a loop late with its tick still
    // runs and must be ended before its reactor goes.
    if (!m_loopActive.load())
        return;
    if (QThread::currentThread() == m_loopThread.load()) {
        qWarning() << "deinitialize called on the reactor's own loop thread; ignored";
        return;
    }
    m_stopRequested = true;
    emit readyToClose();
    if (socketThreadPool_->activeThreadCount() > 0 && !socketThreadPool_->waitForDone())
        qInfo() << "socketThreadPool_->waitForDone error!";
    NET_TSAN_ACQUIRE(&m_loopActive);
}

void TcpReactor::stopLoop()
{
    deinitialize();
    socketThreadPool_->waitForDone();
    NET_TSAN_ACQUIRE(&m_loopActive);
}

bool TcpReactor::reAction(const QHostAddress& address, quint16 port)
{
    deinitialize();
    hostAddress_ = address;
    hostPort_ = port;
    return initialize();
}

void TcpReactor::blockAllRecvSIG()
{
    disconnect(this, &TcpReactor::sigResponse, nullptr, nullptr);
    disconnect(this, &TcpReactor::sigRequest, nullptr, nullptr);
}

void TcpReactor::InitSession(Session* session)
{
    connect(session, &Session::sigRequest, this, &TcpReactor::onSessionRequest, Qt::DirectConnection);
    connect(session, &Session::sigResponse, this, &TcpReactor::onSessionResponse, Qt::DirectConnection);
    // The closing handler runs on this reactor's thread. The connection is
    // made on the loop thread with the socket as context and hands each
    // state over by a queued call through the meta-object, so no slot
    // object made on the loop thread is read on the owner thread.
    const int id = session->getSessionId();
    connect(session->socket(), &QAbstractSocket::stateChanged, session->socket(), [this, id](QAbstractSocket::SocketState state) {
        QMetaObject::invokeMethod(this, "closingState", Qt::QueuedConnection, Q_ARG(int, id), Q_ARG(int, int(state)));
    });
}

void TcpReactor::closingState(int sessionId, int state)
{
    onSessionState(sessionId, QAbstractSocket::SocketState(state));
}

void TcpReactor::onSessionRequest(const CTask_FormData& request)
{
    updateSoftCnted();
    emit sigRequest(request);
}

void TcpReactor::onSessionResponse(const CTask_FormData& response)
{
    updateSoftCnted();
    CTask_FormData copy(response);
    if (isAliveTcpTask(copy.taskId)) {
        const CVariant<TcpTsk_Info> taken = remove_TaskFromList(copy.taskId);
        {
            NetMutexLocker own(&copy.timingMutex);
            NetMutexLocker holder(&taken.mutex());
            copy.timingList = taken.listLocked();
        }
        emit sigResponse(copy, true);
    } else {
        emit sigResponse(copy, false);
    }
}

void TcpReactor::onSessionState(int sessionId, QAbstractSocket::SocketState state)
{
    if (state != QAbstractSocket::ClosingState && state != QAbstractSocket::UnconnectedState)
        return;
    NetMutexLocker lock(&sessionMutex_);
    const QPointer<Session> session = sessionMap_.value(sessionId);
    if (session)
        QMetaObject::invokeMethod(session.data(), "dispose", Qt::QueuedConnection);
}

void TcpReactor::acceptSession(QTcpSocket* socket)
{
    updateSoftCnted();
    const int id = _increase_index_session.fetchAndAddOrdered(1) + 1;
    ++m_liveSessions;
    auto* session = new Session(this, socket, id, m_settings);
    InitSession(session);
    append_ClientSession(session);
}

void TcpReactor::append_ClientSession(void* session)
{
    auto* s = static_cast<Session*>(session);
    if (!s)
        return;
    NetMutexLocker lock(&sessionMutex_);
    sessionMap_.insert(s->getSessionId(), QPointer<Session>(s));
}

void TcpReactor::detachSession(int id, Session* session)
{
    --m_liveSessions;
    NetMutexLocker lock(&sessionMutex_);
    auto it = sessionMap_.find(id);
    if (it != sessionMap_.end() && it.value().data() == session)
        it.value() = QPointer<Session>();
}

void TcpReactor::deleteAllSessions()
{
    QList<QPointer<Session>> live;
    {
        NetMutexLocker lock(&sessionMutex_);
        live = sessionMap_.values();
    }
    for (const QPointer<Session>& s : live)
        delete s.data();
    NetMutexLocker lock(&sessionMutex_);
    sessionMap_.clear();
}

void TcpReactor::remove_ClientSession(int id)
{
    const bool onLoopThread = QThread::currentThread() == m_loopThread.load();
    if (onLoopThread || !m_loopActive.load()) {
        // After the loop ended, or while none runs: nothing else deletes.
        QList<QPointer<Session>> doomed;
        {
            NetMutexLocker lock(&sessionMutex_);
            for (auto it = sessionMap_.begin(); it != sessionMap_.end();) {
                if (!it.value()) {
                    it = sessionMap_.erase(it);
                } else {
                    if (it.key() == id || id == -1)
                        doomed << it.value();
                    ++it;
                }
            }
        }
        for (const QPointer<Session>& s : doomed) {
            if (!s)
                continue;
            if (onLoopThread && QThread::currentThread()->loopLevel() > 0)
                s->dispose(); // a running loop deletes it once it is idle
            else
                delete s.data();
        }
    } else {
        // The loop thread deletes; this thread waits for each deletion
        // without holding the lock the loop thread may need meanwhile.
        QEventLoop wait;
        int pending = 0;
        {
            NetMutexLocker lock(&sessionMutex_);
            for (auto it = sessionMap_.begin(); it != sessionMap_.end(); ++it) {
                Session* s = it.value().data();
                if (!s || (it.key() != id && id != -1))
                    continue;
                ++pending;
                connect(s, &QObject::destroyed, &wait, [&] {
                    if (--pending == 0)
                        wait.quit();
                }, Qt::QueuedConnection);
                QMetaObject::invokeMethod(s, "dispose", Qt::QueuedConnection);
            }
        }
        if (pending > 0)
            wait.exec();
    }
    NetMutexLocker lock(&sessionMutex_);
    for (auto it = sessionMap_.begin(); it != sessionMap_.end();) {
        if (!it.value())
            it = sessionMap_.erase(it);
        else
            ++it;
    }
}

// Only the listening reactor closes idle and stalled sessions: its
// connections are the peers'; a connecting reactor's one connection is its
// owner's to keep.
void TcpReactor::closeIdleSessions()
{
    const qint64 now = m_settings.clock->nowMs();
    QList<QPointer<Session>> sessions;
    {
        NetMutexLocker lock(&sessionMutex_);
        sessions = sessionMap_.values();
    }
    QList<QPointer<Session>> idle;
    QList<QPointer<Session>> stalled;
    for (const QPointer<Session>& s : qAsConst(sessions)) {
        if (!s)
            continue;
        s->closeIfAnswersLate(now);
        if (!m_closesIdleSessions)
            continue;
        s->closeIfEndedWhileWaiting();
        s->stopWaitingIfAnswersLate(now);
        if (m_settings.idleTimeoutMs > 0 && s->isIdle(now, m_settings.idleTimeoutMs))
            idle << s;
        else if (m_settings.bodyProgressTimeoutMs > 0 && s->bodyStalled(now, m_settings.bodyProgressTimeoutMs))
            stalled << s;
    }
    closeAll(idle, QStringLiteral("without a complete message"), m_settings.idleTimeoutMs);
    closeAll(stalled, QStringLiteral("without a byte of the body they declared"), m_settings.bodyProgressTimeoutMs);
}

void TcpReactor::closeAll(const QList<QPointer<Session>>& sessions, const QString& why, int afterMs)
{
    if (sessions.isEmpty())
        return;
    for (const QPointer<Session>& s : sessions) {
        if (s)
            s->closeSession(QString(), false);
    }
    qInfo().noquote() << "TcpReactor:" << sessions.size() << "connections closed after" << afterMs << "ms" << why
                      << "- among them" << (sessions.first() ? sessions.first()->peerText() : QString());
}

void TcpReactor::pruneSessions()
{
    remove_ClientSession(-2);
}

int TcpReactor::sessionEntryCount() const
{
    NetMutexLocker lock(&sessionMutex_);
    return sessionMap_.size();
}

QList<int> TcpReactor::getAliveSession()
{
    QList<int> ids;
    NetMutexLocker lock(&sessionMutex_);
    for (auto it = sessionMap_.constBegin(); it != sessionMap_.constEnd(); ++it) {
        if (it.value() && it.value()->isWorking())
            ids << it.key();
    }
    return ids;
}

// ---- listening reactor -------------------------------------------------------

namespace {
// Descriptors of one session: its socket and the duplicate that small
// answers from other threads are written to.
constexpr qint64 kDescriptorsPerSession = 2;
// Descriptors left to the rest of the process (files, pipes, other
// sockets) when the limit bounds the sessions.
constexpr qint64 kReservedDescriptors = 64;

int connectionCapFor(int setting)
{
    rlimit limit{};
    if (getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY)
        return qMax(1, setting);
    const qint64 room = (qint64(limit.rlim_cur) - kReservedDescriptors) / kDescriptorsPerSession;
    const int cap = int(qBound<qint64>(1, room, qMax(1, setting)));
    if (cap < setting)
        qInfo() << "TcpServReactor: at most" << cap << "connections: the descriptor limit is" << qint64(limit.rlim_cur);
    return cap;
}
} // namespace

TcpServReactor::TcpServReactor(const NetCoreSettings& settings) : TcpReactor(settings)
{
    m_closesIdleSessions = true;
}

TcpServReactor::~TcpServReactor()
{
    stopLoop();
    tcpServer_.reset();
}

bool TcpServReactor::isRunning() const
{
    return m_listening.load() && loopTickAgeMs() < m_settings.livenessMs;
}

bool TcpServReactor::onStart()
{
    CQTcpServer* server = nullptr;
    {
        NetMutexLocker lock(&sessionMutex_);
        tcpServer_ = QSharedPointer<CQTcpServer>::create();
        server = tcpServer_.data();
    }
    m_connectionCap = connectionCapFor(m_settings.maxConnections);
    connect(server, &QTcpServer::newConnection, server, [this, server] { takeConnections(server); });
    connect(server, &QTcpServer::acceptError, server, [this, server] { pauseAccepting(server); });
    if (!server->listen(hostAddress_, hostPort_)) {
        qInfo() << "TcpServReactor: listening on" << hostAddress_.toString() << hostPort_
                << "failed:" << server->errorString();
        NetMutexLocker lock(&sessionMutex_);
        tcpServer_.reset();
        return false;
    }
    // Qt listens with a backlog of 50: a burst of connections beyond that
    // waits for SYN-ACK retransmissions (a second and more) or is lost.
    // Listening again on the same socket only raises the backlog.
    if (::listen(int(server->socketDescriptor()), SOMAXCONN) != 0)
        qInfo() << "TcpServReactor: the accept backlog stays at Qt's default";
    m_serverPort = server->serverPort();
    m_listening = true;
    return true;
}

void TcpServReactor::takeConnections(CQTcpServer* server)
{
    while (server->hasPendingConnections()) {
        QTcpSocket* socket = server->nextPendingConnection();
        socket->setParent(nullptr); // the session owns it
        if (liveSessionCount() >= m_connectionCap.load())
            refuse(socket);
        else
            acceptSession(socket);
    }
}

// Beyond the cap a connection is closed at once: the peer learns it now
// instead of waiting for an answer that does not come.
void TcpServReactor::refuse(QTcpSocket* socket)
{
    const qint64 refused = m_refusals.count(m_settings.clock->nowMs());
    if (refused > 0) {
        qWarning() << "TcpServReactor:" << refused << "connections refused, the latest from"
                   << socket->peerAddress().toString().remove(QStringLiteral("::ffff:")) + QLatin1Char(':')
                + QString::number(socket->peerPort())
                   << "- at most" << m_connectionCap.load() << "connections at once";
    }
    socket->abort();
    delete socket;
}

// Qt stops accepting after an accept error (no descriptor left, EMFILE or
// ENFILE) and never resumes: accepting resumes after a pause, and the pause
// keeps a lasting shortage from turning into a busy loop.
void TcpServReactor::pauseAccepting(CQTcpServer* server)
{
    server->pauseAccepting();
    const qint64 errors = m_acceptErrors.count(m_settings.clock->nowMs());
    if (errors > 0) {
        qWarning() << "TcpServReactor: accepting paused for" << m_settings.acceptPauseMs << "ms after" << errors
                   << "accept errors:" << server->errorString();
    }
    QTimer::singleShot(qMax(1, m_settings.acceptPauseMs), server, [server] { server->resumeAccepting(); });
}

void TcpServReactor::onFinish()
{
    deleteAllSessions();
    m_listening = false;
    NetMutexLocker lock(&sessionMutex_);
    tcpServer_.reset();
}

// ---- connecting reactor ------------------------------------------------------

TcpCliReactor::TcpCliReactor(const NetCoreSettings& settings) : TcpReactor(settings) {}

TcpCliReactor::~TcpCliReactor()
{
    stopLoop();
    remove_ClientSession(-1);
}

bool TcpCliReactor::isRunning() const
{
    return loopActive();
}

bool TcpCliReactor::onStart()
{
    QPointer<CQTcpSocket> socket;
    {
        NetMutexLocker lock(&sessionMutex_);
        socket = new CQTcpSocket();
    }
    socket->connectToHost(hostAddress_, hostPort_, QIODevice::ReadWrite);
    if (!socket->waitForConnected(m_settings.connectWaitMs)) {
        delete socket.data();
        return false;
    }
    acceptSession(socket);
    return true;
}

void TcpCliReactor::onFinish()
{
    deleteAllSessions();
}

QList<int> TcpCliReactor::getAliveSession()
{
    bool lostConnection = false;
    {
        NetMutexLocker lock(&sessionMutex_);
        for (auto it = sessionMap_.constBegin(); it != sessionMap_.constEnd(); ++it) {
            if (it.value() && !it.value()->isWorking())
                lostConnection = true;
        }
    }
    // Reconnecting stops and starts the loop: never under the lock, never
    // on the loop thread itself.
    if (lostConnection && QThread::currentThread() != loopThread())
        reAction(hostAddress_, hostPort_);
    return TcpReactor::getAliveSession();
}

bool TcpCliReactor::hasSession()
{
    NetMutexLocker lock(&sessionMutex_);
    for (auto it = sessionMap_.constBegin(); it != sessionMap_.constEnd(); ++it) {
        if (it.value())
            return true;
    }
    return false;
}

QSharedPointer<TcpReactor> shareReactor(TcpReactor* reactor)
{
    return QSharedPointer<TcpReactor>(reactor, [](TcpReactor* r) {
        if (QThread::currentThread() == r->thread())
            delete r;
        else
            r->deleteLater();
    });
}

} // namespace KQZC
