#include "modbustcp.h"

#include "placeshare.h"
#include "servingsockets.h"
#include "wizardpara.h"

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QRunnable>
#include <QTcpServer>
#include <QtDebug>
#include <cerrno>
#include <climits>
#include <fcntl.h>
#include <functional>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/epoll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
constexpr int kMbapHeader = 6;     // transaction, protocol, length
// The longest frame read whole, unit byte included as the length field
// counts it: a write whose byte count is 255 (unit, function, start, count,
// byte count and its bytes). Modbus allows 254; a longer write is still read
// whole, so that one of too many registers is answered 03, not taken for a
// stream whose frames cannot be found.
constexpr int kMaxFrameLength = 7 + 255;
constexpr int kMaxReadCount = 125;
constexpr int kMaxWriteCount = 123;

inline int be16(const uchar* p)
{
    return (p[0] << 8) | p[1];
}

// Sends as much of data as the socket takes now. Returns the bytes sent, or -1
// on an error that ends the connection.
qint64 sendWithoutBlocking(int fd, const char* data, qint64 size)
{
    qint64 sent = 0;
    while (sent < size) {
        const ssize_t n = ::send(fd, data + sent, static_cast<size_t>(size - sent),
                                 MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0)
            sent += n;
        else if (n < 0 && errno == EINTR)
            continue;
        else if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            return -1;
        else
            break;
    }
    return sent;
}
} // namespace

// The listening socket is opened by QTcpServer (address families, dual
// stack, error texts) but accepted from by the server's own epoll loop:
// requests are read and answered on the descriptors directly, without a
// socket object's buffering or a general event dispatcher in between. That
// keeps the work per request to one wake-up, one receive and one send.
class ModbusListener : public QTcpServer
{
public:
    std::function<void(qintptr)> incoming;

protected:
    void incomingConnection(qintptr fd) override { incoming(fd); }
};

struct ModbusServer::Connection
{
    QByteArray buffer;
    QByteArray pendingOut; // answers the client's window could not take yet
    QElapsedTimer lastData;    // the newest bytes of a partial request
    QElapsedTimer lastRequest; // the last complete request (or the connect)
    QString peer;
    QString address; // the peer's address alone: places are shared by address
    quint64 opened = 0; // the order of the connects: the lower, the longer held
    bool writing = false; // waiting for the window; reading paused meanwhile
    // An awaited write's ticket (0: none); nothing is read meanwhile.
    quint64 awaiting = 0;
    // The ticket of the write in hand, answered already (0: none); nothing
    // is read meanwhile either.
    quint64 inHand = 0;
    QByteArray awaitedAnswer, awaitedRefusal;
    QElapsedTimer awaitedSince;
};

namespace {
// Keep-alive: probe a silent peer after 30 s, every 10 s, give up after 3.
constexpr int kKeepIdleS = 30;
constexpr int kKeepIntervalS = 10;
constexpr int kKeepCount = 3;
} // namespace

ModbusServer::ModbusServer(unsigned short port, const QHostAddress& address, QObject* parent, bool starting)
    : QObject(parent)
    , starting_(starting ? 1 : 0)
    , socketThreadPool_(new QThreadPool)
    , readRegs_(kRegisterCount, 0)
    , writeRegs_(kRegisterCount, 0)
{
    qRegisterMetaType<QList<int>>("QList<int>");
    qRegisterMetaType<quint64>("quint64");
    socketThreadPool_->setMaxThreadCount(1);
    // The pool's one thread must stay for the life of the server task.
    socketThreadPool_->setExpiryTimeout(-1);
    const QStringList allowed = configuredAllowedClients();
    if (!allowed.isEmpty())
        setAllowedClients(allowed);
    reAction(address, port);
}

ModbusServer::~ModbusServer()
{
    if (isRunning())
        deinitialize();
    socketThreadPool_->waitForDone();
}

bool ModbusServer::reAction(QHostAddress address, unsigned short port)
{
    deinitialize();
    hostAddress_ = address;
    port_ = port;
    return initialize();
}

bool ModbusServer::initialize()
{
    if (isRunning())
        return true;
    socketThreadPool_->start(QRunnable::create([this] { runTask(); }));
    started_.acquire();
    return isRunning();
}

void ModbusServer::deinitialize()
{
    if (!isRunning())
        return;
    emit readyToClose();
    socketThreadPool_->waitForDone();
}

bool ModbusServer::isRunning() const
{
    return running_.loadAcquire() != 0;
}

unsigned short ModbusServer::serverPort() const
{
    return static_cast<unsigned short>(listenPort_.loadAcquire());
}

void ModbusServer::runTask()
{
    const int stopFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    stopFd_.storeRelease(stopFd);
    const int wakeFd = ::eventfd(0, EFD_NONBLOCK | EFD_CLOEXEC);
    wakeFd_.storeRelease(wakeFd);
    // Called on the thread that asks the server to close.
    QMetaObject::Connection quitConn = connect(
        this, &ModbusServer::readyToClose, this,
        [this] {
            const int fd = stopFd_.loadAcquire();
            const uint64_t one = 1;
            if (fd >= 0 && ::write(fd, &one, sizeof one) < 0)
                qWarning("modbus server: cannot signal its loop to stop");
        },
        Qt::DirectConnection);
    bool ok = stopFd >= 0 && wakeFd >= 0 && onStart();
    if (ok)
        running_.storeRelease(1);
    started_.release();
    if (ok)
        eventLoop();
    disconnect(quitConn);
    onFinish();
    stopFd_.storeRelease(-1);
    if (stopFd >= 0)
        ::close(stopFd);
    {
        QMutexLocker lock(&awaitMutex_);
        wakeFd_.storeRelease(-1);
    }
    if (wakeFd >= 0)
        ::close(wakeFd);
}

void ModbusServer::eventLoop()
{
    const int stopFd = stopFd_.loadAcquire();
    epoll_event ev[32];
    for (;;) {
        const int n = ::epoll_wait(epollFd_, ev, 32, nextWait());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            qWarning().noquote() << QStringLiteral("modbus server loop failed: %1").arg(qt_error_string(errno));
            return;
        }
        for (int i = 0; i < n; ++i) {
            const int fd = ev[i].data.fd;
            if (fd == stopFd)
                return;
            if (fd == listenFd_) {
                if (ServingSockets::serving())
                    acceptPending();
                else
                    stopListening();
                continue;
            }
            if (fd == wakeFd_.loadAcquire()) {
                uint64_t n = 0;
                if (::read(fd, &n, sizeof n) < 0 && errno != EAGAIN)
                    qWarning("modbus server: cannot read its wake-up");
                answerFinished();
                continue;
            }
            // A connection closed earlier in this batch has left the table.
            Connection* c = connections_.value(fd);
            if (!c)
                continue;
            if (c->writing) {
                if (ev[i].events & (EPOLLOUT | EPOLLERR | EPOLLHUP))
                    onWritable(fd);
            } else if (c->awaiting || c->inHand) {
                if (ev[i].events & (EPOLLERR | EPOLLHUP))
                    closeConnection(fd, QStringLiteral("lost while a write waits for its command"));
            } else if (ev[i].events & (EPOLLIN | EPOLLERR | EPOLLHUP)) {
                onReadable(fd);
            }
        }
    }
}

// The program's end has shut the listening socket down: it is readable for
// good and takes nothing.
void ModbusServer::stopListening()
{
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, listenFd_, nullptr);
    qInfo("modbus server: no longer takes connections, the program ends");
}

void ModbusServer::acceptPending()
{
    for (;;) {
        // The address as accepted: a client that reset its connection while
        // it waited to be taken has no peer any more to ask for it.
        sockaddr_storage from {};
        socklen_t fromLength = sizeof from;
        const int fd = ::accept4(listenFd_, reinterpret_cast<sockaddr*>(&from), &fromLength,
                                 SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd >= 0) {
            onIncoming(fd, fromLength > 0 ? &from : nullptr);
            continue;
        }
        if (errno == EINTR || errno == ECONNABORTED)
            continue;
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            qWarning().noquote() << QStringLiteral("modbus server cannot accept: %1").arg(qt_error_string(errno));
        return;
    }
}

bool ModbusServer::onStart()
{
    auto* listener = new ModbusListener;
    listener->incoming = [this](qintptr fd) { onIncoming(fd); };
    tcpServer_.reset(listener);
    if (!tcpServer_->listen(hostAddress_, port_)) {
        qWarning().noquote() << QStringLiteral("modbus server cannot listen on port %1: %2")
                                    .arg(port_)
                                    .arg(tcpServer_->errorString());
        tcpServer_.reset();
        return false;
    }
    // The loop below accepts; the server object's own notifier stays off.
    tcpServer_->pauseAccepting();
    listenFd_ = static_cast<int>(tcpServer_->socketDescriptor());
    ::fcntl(listenFd_, F_SETFL, ::fcntl(listenFd_, F_GETFL) | O_NONBLOCK);
    epollFd_ = ::epoll_create1(EPOLL_CLOEXEC);
    epoll_event le {};
    le.events = EPOLLIN;
    le.data.fd = listenFd_;
    epoll_event se {};
    se.events = EPOLLIN;
    se.data.fd = stopFd_.loadAcquire();
    epoll_event we {};
    we.events = EPOLLIN;
    we.data.fd = wakeFd_.loadAcquire();
    if (epollFd_ < 0 || ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, listenFd_, &le) != 0
        || ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, se.data.fd, &se) != 0
        || ::epoll_ctl(epollFd_, EPOLL_CTL_ADD, we.data.fd, &we) != 0) {
        qWarning().noquote() << QStringLiteral("modbus server cannot wait for its sockets: %1")
                                    .arg(qt_error_string(errno));
        if (epollFd_ >= 0)
            ::close(epollFd_);
        epollFd_ = -1;
        listenFd_ = -1;
        tcpServer_.reset();
        return false;
    }
    listenPort_.storeRelease(tcpServer_->serverPort());
    ServingSockets::enrol(listenFd_);
    return true;
}

int ModbusServer::nextWait()
{
    const int swept = sweep();
    const qint64 reported = peerLog_.report();
    if (reported < 0)
        return swept;
    const int summary = int(qMin<qint64>(reported + 1, INT_MAX));
    return swept < 0 ? summary : qMin(swept, summary);
}

void ModbusServer::onFinish()
{
    {
        QMutexLocker lock(&awaitMutex_);
        awaitedTaken_.clear();
        awaitedFinished_.clear();
        inHandTaken_.clear();
        inHandFinished_.clear();
    }
    for (auto it = connections_.begin(); it != connections_.end(); ++it) {
        ServingSockets::withdraw(it.key());
        ::close(it.key());
        delete it.value();
    }
    connections_.clear();
    connectionCount_.storeRelease(0);
    if (epollFd_ >= 0)
        ::close(epollFd_);
    epollFd_ = -1;
    ServingSockets::withdraw(listenFd_);
    listenFd_ = -1;
    tcpServer_.reset();
    peerLog_.reportAll();
    running_.storeRelease(0);
}

void ModbusServer::setAllowedClients(const QStringList& clients)
{
    ClientAllowList list;
    list.setEntries(clients, QStringLiteral("modbus"));
    QMutexLocker lock(&configMutex_);
    allowed_ = list;
}

QStringList ModbusServer::configuredAllowedClients()
{
    if (!gpWPara)
        return {};
    return ClientAllowList::entriesFromSetting(gpWPara->configJson.value(QStringLiteral("modbusAllowedClients")));
}

QStringList ModbusServer::allowedClients() const
{
    QMutexLocker lock(&configMutex_);
    return allowed_.entries();
}

void ModbusServer::setMaxConnections(int n)
{
    maxConnections_.storeRelease(qMax(1, n));
}

void ModbusServer::setPartialTimeoutMs(int ms)
{
    partialTimeoutMs_.storeRelease(qMax(1, ms));
}

void ModbusServer::setEvictAfterMs(int ms)
{
    evictAfterMs_.storeRelease(qMax(0, ms));
}

void ModbusServer::setIdleTimeoutMs(int ms)
{
    idleTimeoutMs_.storeRelease(qMax(1, ms));
}

int ModbusServer::connectionCount() const
{
    return connectionCount_.loadAcquire();
}

int ModbusServer::bufferedBytes() const
{
    return bufferedBytes_.loadAcquire();
}

int ModbusServer::droppedPartialRequests() const
{
    return droppedPartials_.loadAcquire();
}

void ModbusServer::updateBufferedBytes()
{
    int n = 0;
    for (const Connection* c : qAsConst(connections_))
        n += c->buffer.size();
    bufferedBytes_.storeRelease(n);
}

int ModbusServer::sweep()
{
    const qint64 idle = idleTimeoutMs_.loadAcquire();
    const qint64 partial = partialTimeoutMs_.loadAcquire();
    qint64 next = -1;
    auto due = [&next](qint64 left) { next = next < 0 ? left : qMin(next, left); };
    bool dropped = false;
    const QList<int> fds = connections_.keys();
    for (int fd : fds) {
        Connection* c = connections_.value(fd);
        if (c->awaiting) {
            // Its command is carried out: neither idle nor a partial request.
            const qint64 left = expireUntaken(fd, c);
            if (left >= 0)
                due(left);
            continue;
        }
        if (c->inHand)
            continue; // the program carries its write out: the wait is ours
        const qint64 quiet = c->lastRequest.elapsed();
        if (quiet >= idle) {
            closeConnection(fd, QStringLiteral("no request for %1 ms").arg(quiet));
            continue;
        }
        due(idle - quiet);
        if (c->buffer.isEmpty())
            continue;
        const qint64 age = c->lastData.elapsed();
        if (age >= partial) {
            c->buffer.clear(); // a request that never completed
            droppedPartials_.fetchAndAddRelease(1);
            dropped = true;
        } else {
            due(partial - age);
        }
    }
    if (dropped)
        updateBufferedBytes();
    return next < 0 ? -1 : int(qMin<qint64>(next + 1, INT_MAX));
}

void ModbusServer::dropPeerClosed()
{
    const QList<int> fds = connections_.keys();
    for (int fd : fds) {
        char b;
        const ssize_t r = ::recv(fd, &b, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r == 0)
            closeConnection(fd, QStringLiteral("closed by the client"));
        else if (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeConnection(fd, QStringLiteral("reset by the client"));
    }
}

namespace {
// How readily a connection goes for a newcomer; the least goes first.
struct VictimOrder
{
    // Awaiting a write's command: its answer would be lost, so it goes last.
    bool awaitsAnswer = false;
    // Connections its address holds beyond the share: the most go first.
    int beyondShare = 0;
    // Without a request for so long (none awaiting): the longest goes first.
    qint64 quietMs = 0;
    // Then the one held longest.
    quint64 opened = 0;

    bool goesBefore(const VictimOrder& o) const
    {
        if (awaitsAnswer != o.awaitsAnswer)
            return !awaitsAnswer;
        if (beyondShare != o.beyondShare)
            return beyondShare > o.beyondShare;
        if (quietMs != o.quietMs)
            return quietMs > o.quietMs;
        return opened < o.opened;
    }
};
} // namespace

QHash<QString, int> ModbusServer::placesPerAddress() const
{
    QHash<QString, int> held;
    for (const Connection* c : qAsConst(connections_))
        ++held[c->address];
    return held;
}

// One address, however many connections it opens and however busy it keeps
// them, must not keep another out (a supervisory system that leaks
// connections, beside the machine's controller): below its share a newcomer
// takes a place from the address holding the most beyond it, or else one
// that has fallen idle. At its share, only what has fallen idle of its own
// address or of one beyond its share makes room for it.
bool ModbusServer::makeRoomFor(const QString& address, const QHash<QString, int>& held, int share)
{
    const bool belowShare = held.value(address) < share;
    int victim = -1;
    VictimOrder victimOrder;
    for (auto it = connections_.constBegin(); it != connections_.constEnd(); ++it) {
        const Connection& c = *it.value();
        const int beyond = held.value(c.address) - share;
        if (!mayGoFor(c, address, belowShare, beyond))
            continue;
        VictimOrder order;
        order.awaitsAnswer = c.awaiting != 0;
        order.beyondShare = qMax(0, beyond); // within its share: by quiet alone
        order.quietMs = c.awaiting ? 0 : c.lastRequest.elapsed();
        order.opened = c.opened;
        if (victim < 0 || order.goesBefore(victimOrder)) {
            victim = it.key();
            victimOrder = order;
        }
    }
    if (victim < 0)
        return false;
    const Connection& c = *connections_.value(victim);
    const QString which = victimOrder.awaitsAnswer
                              ? QStringLiteral("held longest, its awaited write unanswered")
                              : QStringLiteral("no request for %1 ms").arg(victimOrder.quietMs);
    closeConnection(victim, QStringLiteral("%1; its address holds %2 connections, a share being %3; "
                                           "its place goes to a new client from %4")
                                .arg(which)
                                .arg(held.value(c.address))
                                .arg(share)
                                .arg(address));
    return true;
}

// A connection that has asked nothing for the eviction time and awaits no
// answer holds a place nobody uses: a newcomer below its share takes it
// whatever its address, so that silent connections from as many addresses
// as there are places cannot keep out one more (the poller that asks keeps
// its own).
bool ModbusServer::mayGoFor(const Connection& c, const QString& newcomer, bool newcomerBelowShare,
                            int beyondShare) const
{
    if (newcomerBelowShare && beyondShare > 0)
        return true;
    if (!newcomerBelowShare && beyondShare <= 0 && c.address != newcomer)
        return false;
    const qint64 idle = qMin(evictAfterMs_.loadAcquire(), idleTimeoutMs_.loadAcquire());
    return !c.awaiting && c.lastRequest.elapsed() >= idle;
}

bool ModbusServer::peerAllowed(const QHostAddress& peer) const
{
    QMutexLocker lock(&configMutex_);
    return allowed_.allows(peer);
}

namespace {

// The peer of a connected socket, as accepted (null: asked of the socket):
// its address and port, and "ip:port".
QHostAddress peerOf(int fd, const sockaddr_storage* accepted, quint16* portOut, QString* text)
{
    sockaddr_storage ss {};
    socklen_t len = sizeof ss;
    QHostAddress address;
    quint16 port = 0;
    if (accepted)
        ss = *accepted;
    if (accepted || ::getpeername(fd, reinterpret_cast<sockaddr*>(&ss), &len) == 0) {
        address = ClientAllowList::plainAddress(QHostAddress(reinterpret_cast<sockaddr*>(&ss)));
        if (ss.ss_family == AF_INET)
            port = ntohs(reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
        else if (ss.ss_family == AF_INET6)
            port = ntohs(reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port);
    }
    *text = QStringLiteral("%1:%2").arg(address.toString()).arg(port);
    *portOut = port;
    return address;
}

// Non-blocking, no delay for small answers, and keep-alive: a client that
// loses power never closes.
void configureClientSocket(int fd)
{
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    const int one = 1;
    ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    const int keepIdle = kKeepIdleS, keepInterval = kKeepIntervalS, keepCount = kKeepCount;
    ::setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &one, sizeof one);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &keepIdle, sizeof keepIdle);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &keepInterval, sizeof keepInterval);
    ::setsockopt(fd, IPPROTO_TCP, TCP_KEEPCNT, &keepCount, sizeof keepCount);
}

} // namespace

void ModbusServer::onIncoming(qintptr descriptor, const sockaddr_storage* from)
{
    const int fd = static_cast<int>(descriptor);
    QString peer;
    quint16 peerPort = 0;
    const QHostAddress peerAddr = peerOf(fd, from, &peerPort, &peer);
    if (!admit(peerAddr, peer)) {
        ::close(fd);
        return;
    }
    if (peerLog_.count(QStringLiteral("modbus connects"), peerAddr.toString()))
        qInfo().noquote() << QStringLiteral("connect ip: %1, port:%2").arg(peerAddr.toString()).arg(peerPort);
    ServingSockets::enrol(fd);
    configureClientSocket(fd);
    epoll_event ev {};
    ev.events = EPOLLIN;
    ev.data.fd = fd;
    if (::epoll_ctl(epollFd_, EPOLL_CTL_ADD, fd, &ev) != 0) {
        qWarning().noquote() << QStringLiteral("modbus connection dropped, cannot wait for it: %1 (%2)")
                                    .arg(peer, qt_error_string(errno));
        ServingSockets::withdraw(fd);
        ::close(fd);
        return;
    }
    auto* c = new Connection;
    c->peer = peer;
    c->address = peerAddr.toString();
    c->opened = ++lastOpened_;
    c->lastData.start();
    c->lastRequest.start();
    connections_.insert(fd, c);
    connectionCount_.storeRelease(connections_.size());
}

// An allowed address, and a place below the cap (made when needed).
bool ModbusServer::admit(const QHostAddress& address, const QString& peer)
{
    const QString from = address.toString();
    if (!peerAllowed(address)) {
        if (peerLog_.count(QStringLiteral("modbus connections refused, address not allowed"), from,
                           true))
            qWarning().noquote() << QStringLiteral("modbus connection refused, address not allowed: %1").arg(peer);
        return false;
    }
    const int cap = maxConnections_.loadAcquire();
    if (connections_.size() >= cap)
        dropPeerClosed();
    if (connections_.size() < cap)
        return true;
    const QHash<QString, int> held = placesPerAddress();
    const int share = placeShare(held, from, cap, 1, cap);
    if (makeRoomFor(from, held, share))
        return true;
    if (peerLog_.count(QStringLiteral("modbus connections refused, no place"), from, true))
        qWarning().noquote() << QStringLiteral("modbus connection refused, %1 clients already connected, %2 from "
                                               "its address (a share of %3), none that may go for it: %4")
                                    .arg(connections_.size())
                                    .arg(held.value(from))
                                    .arg(share)
                                    .arg(peer);
    return false;
}

void ModbusServer::closeConnection(int fd, const QString& why)
{
    Connection* c = connections_.take(fd);
    if (!c)
        return;
    if (peerLog_.count(QStringLiteral("modbus disconnects"), c->address))
        qInfo().noquote() << QStringLiteral("disconnect ip: %1 (%2)").arg(c->peer, why);
    if (c->awaiting) {
        QMutexLocker lock(&awaitMutex_);
        awaitedTaken_.remove(c->awaiting);
    }
    const bool hadBytes = !c->buffer.isEmpty();
    ::epoll_ctl(epollFd_, EPOLL_CTL_DEL, fd, nullptr);
    ServingSockets::withdraw(fd);
    ::close(fd);
    delete c;
    connectionCount_.storeRelease(connections_.size());
    if (hadBytes)
        updateBufferedBytes();
}

void ModbusServer::onReadable(int fd)
{
    Connection* c = connections_.value(fd);
    if (!c)
        return;
    char chunk[4096];
    const ssize_t n = ::recv(fd, chunk, sizeof chunk, 0);
    if (n == 0) {
        closeConnection(fd, QStringLiteral("closed by the client"));
        return;
    }
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR)
            closeConnection(fd, QStringLiteral("receive error"));
        return;
    }
    QByteArray& buf = c->buffer;
    if (!buf.isEmpty() && c->lastData.elapsed() > partialTimeoutMs_.loadAcquire()) {
        buf.clear(); // a request that never completed
        droppedPartials_.fetchAndAddRelease(1);
    }
    c->lastData.restart();
    buf.append(chunk, static_cast<int>(n));
    serveBuffered(fd, c);
}

bool ModbusServer::serveBuffered(int fd, Connection* c)
{
    QByteArray& buf = c->buffer;
    QByteArray out;
    const int used = handleFrames(c, buf.constData(), buf.size(), out);
    if (used < 0)
        buf.clear();
    else if (used > 0)
        buf.remove(0, used);
    if (used > 0)
        c->lastRequest.restart();
    updateBufferedBytes();
    if (!out.isEmpty()) {
        sendNow(fd, c, out);
        if (connections_.value(fd) != c)
            return false;
    }
    watch(fd, c);
    return true;
}

int ModbusServer::handleFrames(Connection* c, const char* data, int size, QByteArray& out)
{
    int pos = 0;
    while (size - pos >= kMbapHeader + 1) {
        const uchar* p = reinterpret_cast<const uchar*>(data) + pos;
        const int protocol = be16(p + 2);
        const int length = be16(p + 4);
        // Not a Modbus TCP frame: the next frame boundary cannot be found.
        if (protocol != 0 || length < 2 || length > kMaxFrameLength)
            return -1;
        if (size - pos < kMbapHeader + length)
            break; // wait for the rest
        handleFrame(p, c, out);
        pos += kMbapHeader + length;
        if (c->awaiting || c->inHand)
            break; // the rest is read after it
    }
    return pos;
}

// Answers within the arrival. What the client's window cannot take at once
// waits, in order, for the descriptor to become writable.
void ModbusServer::sendNow(int fd, Connection* c, const QByteArray& out)
{
    qint64 sent = 0;
    if (c->pendingOut.isEmpty()) {
        sent = sendWithoutBlocking(fd, out.constData(), out.size());
        if (sent < 0) {
            closeConnection(fd, QStringLiteral("send error"));
            return;
        }
    }
    if (sent == out.size())
        return;
    c->pendingOut.append(out.constData() + sent, static_cast<int>(out.size() - sent));
    // Read no more requests from this client until it has taken its answers:
    // what waits stays bounded by the answers to one chunk of requests.
    c->writing = true;
    watch(fd, c);
}

void ModbusServer::watch(int fd, Connection* c)
{
    epoll_event ev {};
    // Waiting for a command: errors and hang-ups are told all the same.
    ev.events = c->writing ? uint32_t(EPOLLOUT) : (c->awaiting || c->inHand) ? 0u : uint32_t(EPOLLIN);
    ev.data.fd = fd;
    ::epoll_ctl(epollFd_, EPOLL_CTL_MOD, fd, &ev);
}

void ModbusServer::onWritable(int fd)
{
    Connection* c = connections_.value(fd);
    if (!c)
        return;
    const qint64 sent = sendWithoutBlocking(fd, c->pendingOut.constData(), c->pendingOut.size());
    if (sent < 0) {
        closeConnection(fd, QStringLiteral("send error"));
        return;
    }
    c->pendingOut.remove(0, static_cast<int>(sent));
    if (!c->pendingOut.isEmpty())
        return;  // the rest when the client's window opens again
    c->writing = false;
    watch(fd, c);
}

void ModbusServer::handleFrame(const uchar* f, Connection* c, QByteArray& out)
{
    const int length = be16(f + 4);
    if (f[6] != 1 || length < 6)
        return; // another unit, or too short for either function
    if (f[7] == 0x03)
        answerRead(f, out);
    else if (f[7] == 0x10)
        answerWrite(f, c, out);
}

namespace {
// An exception response to the request frame: its transaction and protocol,
// unit 1, the function with its high bit set, the code.
QByteArray exceptionAnswer(const uchar* f, uchar code)
{
    const char answer[] = {static_cast<char>(f[0]), static_cast<char>(f[1]), static_cast<char>(f[2]),
                           static_cast<char>(f[3]), 0x00, 0x03, 0x01, static_cast<char>(f[7] | 0x80),
                           static_cast<char>(code)};
    return QByteArray(answer, sizeof answer);
}

// A master must not take a short answer for the whole, nor believe a write
// that did not happen: a quantity the function does not take is answered
// with exception 03 (illegal data value), registers past the bank with 02
// (illegal data address), in the order a master checks them.
constexpr uchar kIllegalAddress = 0x02;
constexpr uchar kIllegalValue = 0x03;

uchar rangeFault(int start, int count, int most)
{
    if (count < 1 || count > most)
        return kIllegalValue;
    if (start + count > ModbusServer::kRegisterCount)
        return kIllegalAddress;
    return 0;
}
} // namespace

void ModbusServer::started()
{
    starting_.storeRelease(0);
}

// Function 03: the registers of the read bank.
void ModbusServer::answerRead(const uchar* f, QByteArray& out)
{
    const int start = be16(f + 8);
    const int count = be16(f + 10);
    if (be16(f + 4) != 6)
        return;
    if (const uchar fault = rangeFault(start, count, kMaxReadCount)) {
        out.append(exceptionAnswer(f, fault));
        return;
    }
    if (starting_.loadAcquire()) {
        out.append(exceptionAnswer(f, 0x06)); // server busy
        return;
    }
    const int n = count;
    const int pduLen = 3 + 2 * n;
    const int at = out.size();
    out.resize(at + 6 + pduLen);
    uchar* r = reinterpret_cast<uchar*>(out.data()) + at;
    memcpy(r, f, 5); // transaction, protocol, high byte of the length
    r[5] = static_cast<uchar>(pduLen);
    r[6] = 0x01;
    r[7] = 0x03;
    r[8] = static_cast<uchar>(2 * n);
    uchar* d = r + 9;
    // One lock for the whole copy: a 32-bit counter pair is never torn.
    QMutexLocker lock(&banksMutex_);
    const unsigned short* regs = readRegs_.constData() + start;
    for (int i = 0; i < n; ++i) {
        d[2 * i] = static_cast<uchar>(regs[i] >> 8);
        d[2 * i + 1] = static_cast<uchar>(regs[i] & 0xFF);
    }
}

// Function 16: the values into the write bank, the written registers
// reported, the request's start and count echoed.
void ModbusServer::answerWrite(const uchar* f, Connection* c, QByteArray& out)
{
    const QString& peer = c->peer;
    const int start = be16(f + 8);
    const int count = be16(f + 10);
    if (be16(f + 4) < 7)
        return;
    if (const uchar fault = rangeFault(start, count, kMaxWriteCount)) {
        out.append(exceptionAnswer(f, fault));
        return;
    }
    if (be16(f + 4) != 7 + 2 * count || f[12] != 2 * count)
        return; // its values do not match its count: a frame not to be read
    const int n = count;
    if (writeRefused(start, n)) {
        if (peerLog_.count(QStringLiteral("modbus writes refused now"), c->address, true))
            qWarning().noquote() << QStringLiteral("modbus write from %1: registers %2 to %3 refused now")
                                        .arg(peer)
                                        .arg(start)
                                        .arg(start + n - 1);
        out.append(exceptionAnswer(f, 0x04));
        return;
    }
    QList<int> indexes;
    QList<int> values;
    indexes.reserve(n);
    values.reserve(n);
    {
        QMutexLocker lock(&banksMutex_);
        unsigned short* regs = writeRegs_.data();
        for (int i = 0; i < n; ++i) {
            regs[start + i] = static_cast<unsigned short>((f[13 + 2 * i] << 8) | f[14 + 2 * i]);
            indexes.append(start + i);
            values.append(regs[start + i]);
        }
    }
    const char head[] = {static_cast<char>(f[0]), static_cast<char>(f[1]), static_cast<char>(f[2]),
                         static_cast<char>(f[3]), static_cast<char>(f[4]), 0x06, 0x01, 0x10,
                         static_cast<char>(f[8]), static_cast<char>(f[9]), static_cast<char>(f[10]),
                         static_cast<char>(f[11])};
    if (peerLog_.count(QStringLiteral("modbus writes"), c->address))
        qInfo().noquote() << QStringLiteral("modbus write from %1: registers %2 to %3")
                                 .arg(peer)
                                 .arg(indexes.first())
                                 .arg(indexes.last());
    emit sigWriteChange(indexes);
    if (!writeAwaited(start, n)) {
        out.append(head, sizeof head);
        if (!oneWriteInHand_.loadAcquire()) {
            emit sigWriteChangeFrom(indexes, peer, values);
            return;
        }
        c->inHand = ++lastTicket_;
        {
            QMutexLocker lock(&awaitMutex_);
            inHandTaken_.insert(c->inHand, false);
        }
        emit sigWriteAwaiting(indexes, peer, c->inHand, values);
        return;
    }
    c->awaiting = ++lastTicket_;
    c->awaitedAnswer = QByteArray(head, sizeof head);
    c->awaitedRefusal = exceptionAnswer(f, 0x04);
    c->awaitedSince.start();
    {
        QMutexLocker lock(&awaitMutex_);
        awaitedTaken_.insert(c->awaiting, false);
    }
    emit sigWriteAwaiting(indexes, peer, c->awaiting, values);
}

void ModbusServer::setWriteGuard(const WriteGuard& guard)
{
    QMutexLocker lock(&configMutex_);
    writeGuard_ = guard;
}

void ModbusServer::setAwaitedRegisters(const AwaitedRegisters& awaited)
{
    QMutexLocker lock(&configMutex_);
    awaited_ = awaited;
}

void ModbusServer::setAwaitTakeMs(int ms)
{
    awaitTakeMs_.storeRelease(ms);
}

void ModbusServer::setOneWriteInHand(bool on)
{
    oneWriteInHand_.storeRelease(on ? 1 : 0);
}

bool ModbusServer::writeAwaited(int start, int count) const
{
    QMutexLocker lock(&configMutex_);
    if (!awaited_)
        return false;
    for (int i = start; i < start + count; ++i)
        if (awaited_(i))
            return true;
    return false;
}

bool ModbusServer::takeAwaitedWrite(quint64 ticket)
{
    QMutexLocker lock(&awaitMutex_);
    for (QHash<quint64, bool>* taken : {&awaitedTaken_, &inHandTaken_}) {
        auto it = taken->find(ticket);
        if (it == taken->end())
            continue;
        if (*it)
            return false;
        *it = true;
        return true;
    }
    return false;
}

void ModbusServer::finishAwaitedWrite(quint64 ticket, bool carriedOut)
{
    QMutexLocker lock(&awaitMutex_);
    if (inHandTaken_.value(ticket)) {
        // Answered already: whatever its outcome, the connection reads on.
        inHandTaken_.remove(ticket);
        inHandFinished_.append(ticket);
    } else if (awaitedTaken_.value(ticket)) {
        awaitedTaken_.remove(ticket);
        awaitedFinished_.append({ticket, carriedOut});
    } else {
        return; // not taken, or its client has gone
    }
    const int fd = wakeFd_.loadAcquire();
    const uint64_t one = 1;
    if (fd >= 0 && ::write(fd, &one, sizeof one) < 0)
        qWarning("modbus server: cannot wake its loop for a finished write");
}

void ModbusServer::answerFinished()
{
    QList<QPair<quint64, bool>> finished;
    QList<quint64> inHand;
    {
        QMutexLocker lock(&awaitMutex_);
        finished.swap(awaitedFinished_);
        inHand.swap(inHandFinished_);
    }
    int fd = -1;
    for (const auto& f : qAsConst(finished))
        if (Connection* c = connectionHolding(f.first, &fd))
            endAwaiting(fd, c, f.second);
    for (const quint64 ticket : qAsConst(inHand))
        if (Connection* c = connectionHolding(ticket, &fd))
            endInHand(fd, c);
}

ModbusServer::Connection* ModbusServer::connectionHolding(quint64 ticket, int* fd) const
{
    for (auto it = connections_.constBegin(); it != connections_.constEnd(); ++it) {
        if (it.value()->awaiting == ticket || it.value()->inHand == ticket) {
            *fd = it.key();
            return it.value();
        }
    }
    return nullptr;
}

void ModbusServer::endInHand(int fd, Connection* c)
{
    c->inHand = 0;
    // The wait was the program's: what the client sent meanwhile is as
    // fresh as when it came.
    c->lastData.restart();
    c->lastRequest.restart();
    serveBuffered(fd, c);
}

void ModbusServer::endAwaiting(int fd, Connection* c, bool carriedOut)
{
    if (!carriedOut
        && peerLog_.count(QStringLiteral("modbus writes refused, command not carried out"), c->address, true))
        qWarning().noquote() << QStringLiteral("modbus write from %1: refused now, its command was not carried out")
                                    .arg(c->peer);
    const QByteArray answer = carriedOut ? c->awaitedAnswer : c->awaitedRefusal;
    c->awaiting = 0;
    c->awaitedAnswer.clear();
    c->awaitedRefusal.clear();
    c->lastData.restart();
    c->lastRequest.restart();
    sendNow(fd, c, answer);
    if (connections_.value(fd) == c)
        serveBuffered(fd, c);
}

qint64 ModbusServer::expireUntaken(int fd, Connection* c)
{
    const qint64 left = awaitTakeMs_.loadAcquire() - c->awaitedSince.elapsed();
    {
        QMutexLocker lock(&awaitMutex_);
        if (awaitedTaken_.value(c->awaiting, true))
            return -1; // taken: its finish answers it
        if (left > 0)
            return left;
        awaitedTaken_.remove(c->awaiting);
    }
    if (peerLog_.count(QStringLiteral("modbus writes not taken"), c->address, true))
        qWarning().noquote() << QStringLiteral("modbus write from %1: nobody took its command within %2 ms")
                                    .arg(c->peer)
                                    .arg(awaitTakeMs_.loadAcquire());
    endAwaiting(fd, c, false);
    return 0; // what came after it is looked at again at once
}

bool ModbusServer::writeRefused(int start, int count) const
{
    QMutexLocker lock(&configMutex_);
    if (!writeGuard_)
        return false;
    for (int i = start; i < start + count; ++i)
        if (!writeGuard_(i))
            return true;
    return false;
}

void ModbusServer::writeData(int index, unsigned short value)
{
    if (index < 0 || index >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    readRegs_[index] = value;
}

void ModbusServer::writeData(int start, QVector<unsigned short> values)
{
    if (values.isEmpty() || start < 0 || start >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    const int n = qMin(values.size(), kRegisterCount - start);
    for (int i = 0; i < n; ++i)
        readRegs_[start + i] = values[i];
}

void ModbusServer::readData(int index, unsigned short& value)
{
    if (index < 0 || index >= kRegisterCount)
        return;
    QMutexLocker lock(&banksMutex_);
    value = writeRegs_[index];
}

QVector<unsigned short> ModbusServer::readData(int start, int count)
{
    QVector<unsigned short> out;
    if (start < 0 || start >= kRegisterCount || count <= 0)
        return out;
    out.resize(count);
    QMutexLocker lock(&banksMutex_);
    for (int i = 0; i < count; ++i)
        out[i] = start + i < kRegisterCount ? writeRegs_[start + i] : 0;
    return out;
}

QVariant ModbusServer::CRC_Check(unsigned char* data, int len)
{
    unsigned short crc = 0xFFFF;
    for (int i = 0; i < len; ++i) {
        crc ^= data[i];
        for (int b = 0; b < 8; ++b)
            crc = (crc & 1) ? static_cast<unsigned short>((crc >> 1) ^ 0xA001) : static_cast<unsigned short>(crc >> 1);
    }
    return QVariant::fromValue<unsigned short>(crc);
}
