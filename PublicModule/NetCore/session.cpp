#include "session.h"

#include "tcpreactor.h"

#include <QDebug>
#include <QTcpSocket>

#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
// True when the socket's descriptor is connected to the socket's own peer,
// i.e. no proxy sits in between, so bytes written to the descriptor are the
// connection's bytes.
bool descriptorIsConnection(const QTcpSocket* socket)
{
    const qintptr fd = socket->socketDescriptor();
    if (fd < 0)
        return false;
    sockaddr_storage peer{};
    socklen_t length = sizeof peer;
    if (::getpeername(int(fd), reinterpret_cast<sockaddr*>(&peer), &length) != 0)
        return false;
    quint16 port = 0;
    if (peer.ss_family == AF_INET)
        port = ntohs(reinterpret_cast<const sockaddr_in*>(&peer)->sin_port);
    else if (peer.ss_family == AF_INET6)
        port = ntohs(reinterpret_cast<const sockaddr_in6*>(&peer)->sin6_port);
    else
        return false;
    const QHostAddress address(reinterpret_cast<const sockaddr*>(&peer));
    return port == socket->peerPort() && address.isEqual(socket->peerAddress(), QHostAddress::TolerantConversion);
}

// The peer has ended its stream (or the connection broke): the system
// says so even while bytes sent before the end still wait unread, which
// the socket itself only learns once it has read them.
bool streamEnded(qintptr fd)
{
    if (fd < 0)
        return false;
    pollfd watched{int(fd), POLLRDHUP, 0};
    int n = -1;
    do {
        n = ::poll(&watched, 1, 0);
    } while (n < 0 && errno == EINTR);
    return n > 0 && (watched.revents & (POLLRDHUP | POLLHUP | POLLERR)) != 0;
}

// Answers up to this size may go out from the sending thread; larger ones
// are written on the session's thread, paced by its socket.
constexpr int kDirectAnswerBytes = 16384;

// Hands bytes to the system without waiting; what it took, or -1.
qint64 sendWithoutWaiting(int fd, const QByteArray& bytes)
{
    ssize_t n = -1;
    do {
        n = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    } while (n < 0 && errno == EINTR);
    return n;
}
} // namespace

// Counts a session as busy while one of its reads or writes is on the stack,
// so that it is never deleted under its own feet; a deletion asked for
// meanwhile happens once the session is idle again.
class SessionBusy
{
public:
    explicit SessionBusy(Session* s) : m_session(s) { ++m_session->m_busy; }
    ~SessionBusy() { m_session->leaveBusy(); }

private:
    Session* m_session;
};

Session::Session(void* reactor, QTcpSocket* socket, int id, const NetCoreSettings& settings)
    : m_sessionId(id)
    , m_owner(static_cast<KQZC::TcpReactor*>(reactor))
    , m_settings(settings)
    , m_framer(id, framerLimits(settings),
               m_owner ? m_owner->bodyBudget() : std::make_shared<BodyBudget>(settings.maxReceivingBodyBytes))
    , m_lastCompleteMs(settings.clock->nowMs())
    , m_lastProgressMs(m_lastCompleteMs)
    , m_boundsUnanswered(m_owner && m_owner->servesPeers() && settings.maxUnansweredRequests > 0)
{
    if (!socket)
        return;
    m_socket = QSharedPointer<QTcpSocket>(socket);
    m_peerAddress = socket->peerAddress();
    m_peerPort = socket->peerPort();
    qRegisterMetaType<SCI_ExecObj_Send>("SCI_ExecObj_Send");
    m_connected = socket->state() == QAbstractSocket::ConnectedState;
    m_directWrite = m_connected && descriptorIsConnection(socket);
    m_peerHost = peerText();
    if (m_directWrite)
        m_directFd = ::fcntl(int(socket->socketDescriptor()), F_DUPFD_CLOEXEC, 0); // -1: answers take the queued way
    // Request and answer go out at once, not held back for an ACK.
    socket->setSocketOption(QAbstractSocket::LowDelayOption, 1);
    // The socket takes no more from the system than one pass reads: a peer
    // that sends faster than its messages are handed on waits in its own
    // connection, not in this process.
    socket->setReadBufferSize(qMax<qint64>(1, m_settings.maxBytesPerPass));
    connect(socket, &QTcpSocket::readyRead, socket, [this] { analyseBuffer_Setup1(); });
    connect(socket, &QAbstractSocket::stateChanged, this,
            [this](QAbstractSocket::SocketState s) {
                m_connected = s == QAbstractSocket::ConnectedState;
                if (s != QAbstractSocket::ConnectedState)
                    closeDirectDescriptor();
            });
    connect(socket, &QTcpSocket::bytesWritten, this, [this] {
        if (m_socket && m_socket->bytesToWrite() < m_settings.writeBufferBytes)
            drainSendQueue();
        releaseOrderIfIdle();
        finishCloseIfAnswered();
    });
}

Session::~Session()
{
    m_framer.clear(); // its budget is back before the session counts as gone
    if (m_owner)
        m_owner->detachSession(m_sessionId, this);
    closeDirectDescriptor();
    if (m_socket) {
        m_socket->disconnect(this);
        QObject::disconnect(m_socket.data(), &QTcpSocket::readyRead, nullptr, nullptr);
        m_socket.clear();
    }
}

bool Session::isWorking() const
{
    return m_connected.load();
}

QString Session::peerText() const
{
    return m_peerAddress.toString().remove(QStringLiteral("::ffff:")) + QLatin1Char(':') + QString::number(m_peerPort);
}

void Session::leaveBusy()
{
    if (--m_busy == 0 && m_disposeRequested)
        QMetaObject::invokeMethod(this, "dispose", Qt::QueuedConnection);
}

void Session::dispose()
{
    m_disposeRequested = true;
    // Messages the peer sent whole before it closed are still handed on,
    // a pass at a time.
    if (!m_closing && !m_closeAfterAnswers && m_passPending)
        return;
    m_closing = true;
    closeDirectDescriptor();
    if (m_writing)
        m_writing->abortWrite();
    if (m_busy > 0)
        return;
    deleteLater();
}

bool Session::isIdle(qint64 nowMs, int timeoutMs) const
{
    return !m_closing && !m_writing && m_sendQueue.isEmpty() && nowMs - m_lastCompleteMs >= timeoutMs;
}

bool Session::bodyStalled(qint64 nowMs, int timeoutMs) const
{
    return !m_closing && !m_closeAfterAnswers && m_framer.collecting() && nowMs - m_lastProgressMs >= timeoutMs;
}

void Session::closeSession(const QString& reason, bool logIt)
{
    if (m_closing)
        return;
    m_closing = true;
    closeDirectDescriptor();
    if (logIt)
        qInfo() << "Session" << m_sessionId << "closed:" << reason << "peer" << peerText();
    m_sendQueue.clear();
    m_queuedBytes = 0;
    if (m_writing)
        m_writing->abortWrite();
    if (m_socket)
        m_socket->abort();
}

// Requests already handed on are answered before the connection goes: the
// peer sent them whole, and their handlers run anyway.
void Session::onFault(const QString& reason)
{
    int owed = 0;
    {
        NetMutexLocker lock(&m_inboxMutex);
        owed = m_unanswered;
        if (owed > 0)
            m_loopOwnsOrder = true; // every answer passes this thread, which then sees the session out
    }
    if (owed == 0 || !m_socket) {
        closeSession(reason);
        return;
    }
    qInfo() << "Session" << m_sessionId << "closed:" << reason << "peer" << peerText() << "- once the answers to" << owed
            << "requests are out";
    m_closeAfterAnswers = true;
    m_closeDeadlineMs = m_settings.clock->nowMs() + m_settings.closingAnswerWaitMs;
}

void Session::finishCloseIfAnswered()
{
    if (!m_closeAfterAnswers || m_closing || m_writing || m_draining || m_takingInbox > 0 || !m_sendQueue.isEmpty())
        return;
    if (m_socket && m_socket->bytesToWrite() > 0)
        return;
    {
        NetMutexLocker lock(&m_inboxMutex);
        if (m_unanswered > 0 || !m_inbox.isEmpty())
            return;
    }
    closeSession(QString(), false);
}

void Session::closeIfAnswersLate(qint64 nowMs)
{
    if (m_closeAfterAnswers && !m_closing && nowMs >= m_closeDeadlineMs)
        closeSession(QString(), false);
}

// ---- receiving -------------------------------------------------------------

void Session::analyseBuffer_Setup1()
{
    if (!m_passPending)
        runPass();
}

void Session::receiveBytes(const QByteArray& bytes)
{
    if (m_closing || m_closeAfterAnswers)
        return;
    m_framer.append(bytes);
    if (!m_passPending)
        runPass();
}

// Held messages first; the socket is read only once they are out, at most
// one buffer (maxBytesPerPass) per pass, so that its bytes wait in the
// system and the peer slows down instead of this process filling up.
void Session::runPass()
{
    m_passPending = false;
    SessionBusy busy(this);
    if (m_closing)
        return;
    if (m_closeAfterAnswers) {
        if (readable())
            m_socket->readAll(); // read and dropped, so that closing ends the stream cleanly
        return;
    }
    PassLeft pass{qMax(1, m_settings.maxMessagesPerPass)};
    bool full = frameHeld(&pass);
    if (!full && readable() && !m_closing && !m_closeAfterAnswers && !waitsForAnswers()) {
        // readAll takes at most the read buffer, which is one pass's bytes.
        const QByteArray bytes = m_socket->readAll();
        if (!bytes.isEmpty()) {
            m_framer.append(bytes);
            full = frameHeld(&pass);
        }
    }
    if (!m_closing && !m_closeAfterAnswers && (full || workWaiting()))
        schedulePass();
}

bool Session::readable() const
{
    return m_socket && m_socket->isReadable();
}

bool Session::workWaiting() const
{
    return readable() && m_socket->bytesAvailable() > 0 && !waitsForAnswers();
}

void Session::resumeReading()
{
    if (!m_passPending)
        runPass();
}

// A peer that pipelines requests faster than they are answered is read on
// as its answers go out: what it sends meanwhile waits in its connection,
// and the handlers' queue holds few of its requests ahead of other peers'.
bool Session::owesTooMany()
{
    if (!m_boundsUnanswered)
        return false;
    NetMutexLocker lock(&m_inboxMutex);
    if (m_unanswered < m_settings.maxUnansweredRequests)
        return false;
    if (!m_waitingForAnswers) {
        m_waitingForAnswers = true;
        m_waitSinceMs = m_settings.clock->nowMs();
    }
    return true;
}

bool Session::waitsForAnswers() const
{
    NetMutexLocker lock(&m_inboxMutex);
    return m_waitingForAnswers;
}

void Session::stopWaitingIfAnswersLate(qint64 nowMs)
{
    {
        NetMutexLocker lock(&m_inboxMutex);
        if (!m_waitingForAnswers || nowMs - m_waitSinceMs < m_settings.unansweredWaitMs)
            return;
        // Answers that took this long are not coming: no longer owed.
        m_waitingForAnswers = false;
        m_unanswered = 0;
    }
    resumeReading();
}

// While reading waits, the socket reads nothing more and so never sees the
// peer go: the session would be held for as long as the wait is renewed.
// What the peer sent and this session has not read is dropped with it (a
// peer cannot leave its requests to be read on without pace by ending the
// connection); the answers already owed still go out first.
void Session::closeIfEndedWhileWaiting()
{
    if (m_closing || m_closeAfterAnswers || !m_socket || !waitsForAnswers())
        return;
    if (!streamEnded(m_socket->socketDescriptor()))
        return;
    onFault(QStringLiteral("the peer ended the connection while its requests waited unread"));
    // Reads and drops what is left, so that the socket meets the end.
    if (!m_closing)
        schedulePass();
}

void Session::schedulePass()
{
    if (m_passPending)
        return;
    m_passPending = true;
    QMetaObject::invokeMethod(this, "runPass", Qt::QueuedConnection);
}

bool Session::frameHeld(PassLeft* pass)
{
    while (!m_closing && !m_closeAfterAnswers) {
        if (owesTooMany())
            return false;
        switch (m_framer.next()) {
        case MessageFramer::NeedMore:
            return false;
        case MessageFramer::Head:
            m_lastProgressMs = m_settings.clock->nowMs();
            onHead();
            break;
        case MessageFramer::BodyRead:
            m_lastProgressMs = m_settings.clock->nowMs();
            if (m_owner)
                m_owner->update_TcpTsk_ByUuid(m_framer.message()->taskId(), QStringLiteral("tskup_recv_times"));
            break;
        case MessageFramer::Complete:
            m_current = m_framer.message();
            m_lastCompleteMs = m_settings.clock->nowMs();
            if (m_owner)
                m_owner->update_TcpTsk_ByUuid(m_current->taskId(), QStringLiteral("tskup_finishrecv_timing"));
            analyseBuffer_Setup2_5();
            m_current.reset();
            if (--pass->messages <= 0)
                return true;
            break;
        case MessageFramer::Fault:
            onFault(m_framer.faultText());
            return false;
        }
    }
    return false;
}

void Session::onHead()
{
    const QSharedPointer<SCI_ExecObj_Recv>& recv = m_framer.message();
    recv->setDuplex_Info(m_peerAddress, m_peerPort);
    if (!m_owner)
        return;
    if (!recv->url().isEmpty())
        m_owner->append_TcpTask(recv->taskId());
    m_owner->update_TcpTsk_ByUuid(recv->taskId(), QStringLiteral("tskup_firstrecv_timing"));
    m_owner->update_TcpTsk_ByUuid(recv->taskId(), QStringLiteral("tskup_chg_recvpacklength"),
                                  QList<QVariant>() << QVariant(int(recv->contentLength())));
}

void Session::analyseBuffer_Setup2_5()
{
    if (!m_current || !m_current->analysisIntegrality())
        return;
    CTask_FormData record = m_current->getFormData();
    if (m_owner) {
        const CVariant<TcpTsk_Info> tracked = m_owner->getTcpTask(record.taskId);
        NetMutexLocker own(&record.timingMutex);
        NetMutexLocker holder(&tracked.mutex());
        record.timingList = tracked.listLocked();
    }
    if (!record.url.isEmpty()) {
        if (m_owner)
            m_owner->remove_TaskFromList(record.taskId);
        {
            // Counted before it goes: a handler on this thread answers
            // within the emission.
            NetMutexLocker lock(&m_inboxMutex);
            ++m_unanswered;
        }
        emit sigRequest(record);
    } else {
        emit sigResponse(record);
    }
}

// ---- sending ---------------------------------------------------------------

bool Session::SlotSendAction(SCI_ExecObj_Send send)
{
    if (QThread::currentThread() != thread())
        return sendFromOtherThread(send);
    bool resume = false;
    {
        NetMutexLocker lock(&m_inboxMutex);
        resume = countAnswerLocked(send);
    }
    enqueueSend(send);
    finishCloseIfAnswered();
    if (resume)
        QMetaObject::invokeMethod(this, "resumeReading", Qt::QueuedConnection);
    return true;
}

// An answer names the session of its request; messages to every session
// answer nothing in particular.
bool Session::countAnswerLocked(const SCI_ExecObj_Send& send)
{
    if (m_unanswered == 0 || send.task().sessionId != m_sessionId)
        return false;
    --m_unanswered;
    if (!m_waitingForAnswers || m_unanswered >= m_settings.maxUnansweredRequests)
        return false;
    m_waitingForAnswers = false;
    return true;
}

// A small answer goes to the system right here while nothing of this session
// waits on its own thread: a hand-over would cost the session's loop one
// more pass over every connection it serves. Everything else, and what the
// system does not take at once, goes through the inbox, whose queued call
// only wakes the session's thread, which then writes in order.
bool Session::sendFromOtherThread(SCI_ExecObj_Send send)
{
    QByteArray bytes;
    const bool held = m_directWrite && send.serializeHeld(m_peerHost, &bytes) && bytes.size() <= kDirectAnswerBytes;
    bool wake = false;
    bool resume = false;
    {
        NetMutexLocker lock(&m_inboxMutex);
        resume = countAnswerLocked(send);
        if (held && m_directFd >= 0 && !m_loopOwnsOrder) {
            const qint64 sent = sendWithoutWaiting(m_directFd, bytes);
            if (sent == bytes.size()) {
                lock.unlock();
                if (resume)
                    QMetaObject::invokeMethod(this, "resumeReading", Qt::QueuedConnection);
                return false;
            }
            if (sent > 0)
                send = SCI_ExecObj_Send::rest(bytes.mid(int(sent)));
            // Else untouched: the session's thread meets the socket's error.
        }
        m_loopOwnsOrder = true;
        wake = m_inbox.isEmpty(); // otherwise a wake-up is already on its way
        m_inbox.append(send);
    }
    if (wake)
        QMetaObject::invokeMethod(this, "takeInbox", Qt::QueuedConnection);
    if (resume)
        QMetaObject::invokeMethod(this, "resumeReading", Qt::QueuedConnection);
    return false;
}

void Session::takeInbox()
{
    QList<SCI_ExecObj_Send> arrived;
    {
        NetMutexLocker lock(&m_inboxMutex);
        arrived.swap(m_inbox);
    }
    // The order is handed back only once every one of them is out.
    ++m_takingInbox;
    for (const SCI_ExecObj_Send& send : qAsConst(arrived)) {
        if (!enqueueSend(send))
            break;
    }
    --m_takingInbox;
    releaseOrderIfIdle();
    finishCloseIfAnswered();
}

// Once nothing of this session waits on its thread, the next small answer
// may go out from its sending thread again.
void Session::releaseOrderIfIdle()
{
    if (m_writing || m_draining || m_takingInbox > 0 || !m_sendQueue.isEmpty() || m_closeAfterAnswers)
        return;
    if (m_socket && m_socket->bytesToWrite() > 0)
        return;
    NetMutexLocker lock(&m_inboxMutex);
    if (m_inbox.isEmpty())
        m_loopOwnsOrder = false;
}

void Session::closeDirectDescriptor()
{
    NetMutexLocker lock(&m_inboxMutex);
    if (m_directFd >= 0)
        ::close(m_directFd);
    m_directFd = -1;
}

bool Session::enqueueSend(const SCI_ExecObj_Send& send)
{
    if (m_closing || !m_socket)
        return false;
    {
        // From here on a small answer from another thread queues behind it.
        NetMutexLocker lock(&m_inboxMutex);
        m_loopOwnsOrder = true;
    }
    QueuedSend entry{send, send.estimatedBytes()};
    m_queuedBytes += entry.bytes;
    m_sendQueue.enqueue(entry);
    if (m_sendQueue.size() > m_settings.maxQueuedMessages || m_queuedBytes > m_settings.maxQueuedBytes) {
        closeSession(QStringLiteral("peer does not read: %1 messages, %2 bytes waiting")
                         .arg(m_sendQueue.size())
                         .arg(m_queuedBytes));
        return false;
    }
    drainSendQueue();
    releaseOrderIfIdle();
    return true;
}

// Writes waiting messages one at a time, each whole before the next, so
// messages never interleave. While the socket still holds more unsent bytes
// than its write buffer the rest waits; a peer that does not read is then
// noticed by the bounds above.
void Session::drainSendQueue()
{
    if (m_writing || m_draining || m_closing || !m_socket)
        return;
    SessionBusy busy(this);
    m_draining = true;
    bool more = true;
    while (more && !m_closing) {
        more = writeQueued();
        // Hand the bytes to the system now rather than one loop pass later
        // (with many connections a pass is not cheap); bytesWritten may
        // come back from here, which the flag above keeps from nesting.
        if (!m_closing && m_socket->state() == QAbstractSocket::ConnectedState)
            m_socket->flush();
        more = more && !m_sendQueue.isEmpty() && m_socket->bytesToWrite() < m_settings.writeBufferBytes;
    }
    m_draining = false;
}

// Writes waiting messages while the socket's buffer has room; true when it
// stopped for want of room.
bool Session::writeQueued()
{
    while (!m_sendQueue.isEmpty() && !m_closing) {
        if (m_socket->state() != QAbstractSocket::ConnectedState) {
            m_sendQueue.clear();
            m_queuedBytes = 0;
            return false;
        }
        if (m_socket->bytesToWrite() >= m_settings.writeBufferBytes)
            return true; // bytesWritten resumes
        QueuedSend entry = m_sendQueue.dequeue();
        m_queuedBytes -= entry.bytes;
        m_writing = &entry.send;
        entry.send.setDirectWrite(m_directWrite);
        const SCI_ExecObj_Send::SendOutcome outcome = entry.send.SerializeWrite(m_socket.data());
        m_writing = nullptr;
        if (outcome == SCI_ExecObj_Send::Send_Cut) {
            // The peer would read the next message as the rest of this body.
            closeSession(QStringLiteral("message cut short"));
            return false;
        }
    }
    return false;
}
