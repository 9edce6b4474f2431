// The places of the client connections, on the loop thread: who gets one
// when all are taken, which waiting connection makes room for a newcomer,
// where each connection stands and when one that does not move on is closed.

#include "httpreactor_mg_p.h"
#include "placeshare.h"
#include "servingsockets.h"

#include <QDebug>

#include <microhttpd.h>

#include <linux/tcp.h> // tcp_info with the bytes the peer acknowledged and those received from it
#include <netinet/in.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>

#include <cstddef>
#include <limits>

namespace {

// A round trip and a window of buffers: bytes that have not moved within it
// say nothing about a peer's pace.
constexpr qint64 kPaceGraceMs = 1000;

// The bytes from the peer that wait in the socket, not yet read by the
// library; -1 when the system does not say.
qint64 unreadBytes(MHD_Connection* conn)
{
    const int fd = mgdetail::socketOf(conn);
    int bytes = 0;
    return fd >= 0 && ::ioctl(fd, FIONREAD, &bytes) == 0 ? bytes : -1;
}

// Whether bytes from the peer wait in the socket (a request that came with
// the connection itself).
bool inputWaits(MHD_Connection* conn)
{
    return unreadBytes(conn) > 0;
}

// The system's account of the connection's stream, telling at least
// `needed` bytes of it; false when it tells less.
bool streamInfo(MHD_Connection* conn, tcp_info* info, size_t needed)
{
    const int fd = mgdetail::socketOf(conn);
    socklen_t size = sizeof *info;
    return fd >= 0 && ::getsockopt(fd, IPPROTO_TCP, TCP_INFO, info, &size) == 0 && size >= needed;
}

// The bytes of the connection's output that its peer has acknowledged, that
// is, taken into its receive buffer; -1 when the system does not say.
qint64 acknowledgedBytes(MHD_Connection* conn)
{
    tcp_info info {};
    const size_t needed = offsetof(tcp_info, tcpi_bytes_acked) + sizeof info.tcpi_bytes_acked;
    return streamInfo(conn, &info, needed) ? qint64(info.tcpi_bytes_acked) : -1;
}

// The bytes the peer has sent on the connection that the system has
// received; -1 when it does not say.
qint64 receivedBytes(MHD_Connection* conn)
{
    tcp_info info {};
    const size_t needed = offsetof(tcp_info, tcpi_bytes_received) + sizeof info.tcpi_bytes_received;
    return streamInfo(conn, &info, needed) ? qint64(info.tcpi_bytes_received) : -1;
}

} // namespace

// ---------------------------------------------------------------- places

bool mgdetail::peerClosed(MHD_Connection* conn)
{
    pollfd p = {mgdetail::socketOf(conn), POLLRDHUP, 0};
    return p.fd >= 0 && ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR)) && !inputWaits(conn);
}

QString HttpReactor_MG::refusalOf(const QString& address)
{
    const int held = m_clientsPerAddress.value(address);
    if (held >= kMaxConnectionsPerAddress)
        return QStringLiteral("%1 connections from that address open").arg(held);
    const int taken = placesTaken();
    if (taken < kMaxConnections)
        return QString();
    const int share = shareOf(address);
    if (held >= share) {
        // A client that opens a connection for each request comes again
        // before the library has seen its last one closed (its share may be
        // one place): that place is free.
        if (letGoClosed(address))
            return QString();
        return QStringLiteral("%1 connections open, %2 from that address").arg(taken).arg(held);
    }
    if (!makeRoomFor(address, share))
        return QStringLiteral("%1 connections open, none that may be closed for it").arg(taken);
    return QString();
}

int HttpReactor_MG::shareOf(const QString& address) const
{
    return placeShare(m_clientsPerAddress, address, kMaxConnections, kMinConnectionsPerAddress,
                      kMaxConnectionsPerAddress);
}

// Peers that take every place, however often they are closed and from
// however many addresses, must not keep a client under its share out: a
// connection that only waits makes room for it, whatever its address. Idle
// ones of an address beyond its share go first (a client loses nothing but a
// connection to open anew), then one that lags behind the body rate, then
// one that keeps pace of an address beyond its share, and the idle place of
// an address within its share last: a client that keeps its one connection
// alive between requests is no holder to take from while others hold more
// than their share. Within each, the longest-waiting of the address holding
// the most beyond the share, or, when none holds more, the longest-waiting
// of all. (A client with a second connection for a moment, its last one not
// yet seen closed, is no holder to take from first.) A connection that keeps
// pace goes only when its address holds more than its share, its
// longest-held first: readers that keep just above the rate would otherwise
// hold every place for as long as their answers last, while a client within
// its share keeps what it reads or sends. The share goes down to one place,
// so that many addresses holding a few places each (32 with four, 64 with
// two) leave room for one more: only 128 addresses with one place each are
// full.
bool HttpReactor_MG::makeRoomFor(const QString& address, int share)
{
    const qint64 now = m_clock->nowMs();
    auto victim = m_clients.end();
    VictimOrder victimOrder;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        const ClientConnection& c = it.value();
        if (c.leaving)
            continue;
        // The system is asked (closeRank) only about a connection that could
        // go before the one found so far, even with the least rank its phase
        // allows.
        const int held = m_clientsPerAddress.value(c.peer);
        const bool overShare = held > share;
        VictimOrder order {leastRank(c, overShare), overShare ? held : 0, c.age};
        if (victim != m_clients.end() && !order.goesBefore(victimOrder))
            continue;
        order.rank = closeRank(it.key(), c, now, overShare);
        if (order.rank == CloseRank::Never)
            continue;
        if (order.rank == CloseRank::BeyondShare)
            order.since = c.opened;
        if (victim == m_clients.end() || order.goesBefore(victimOrder)) {
            victim = it;
            victimOrder = order;
        }
    }
    if (victim == m_clients.end())
        return false;
    const qint64 n = m_madeRoom.count(now);
    if (n > 0) {
        // one pass over each text: an address may hold a "%" (an IPv6 scope)
        const QString which = victimOrder.rank == CloseRank::BeyondShare
                                  ? QStringLiteral("the longest-held one from %1, which holds %2 of a share of %3,")
                                        .arg(victim->peer, QString::number(m_clientsPerAddress.value(victim->peer)),
                                             QString::number(share))
                                  : QStringLiteral("the oldest waiting one from %1").arg(victim->peer);
        qWarning().noquote() << QStringLiteral("HTTP API: %1 connections open; %2 closed for a client from %3 "
                                               "(%4 closed in the last minute)")
                                    .arg(QString::number(placesTaken()), which, address, QString::number(n));
    }
    letGo(victim);
    return true;
}

bool HttpReactor_MG::VictimOrder::goesBefore(const VictimOrder& other) const
{
    if (rank != other.rank)
        return rank < other.rank;
    if (heldBeyondShare != other.heldBeyondShare)
        return heldBeyondShare > other.heldBeyondShare;
    return since < other.since;
}

HttpReactor_MG::CloseRank HttpReactor_MG::leastRank(const ClientConnection& c, bool overShare)
{
    if (c.phase != Phase::Idle)
        return CloseRank::Lagging;
    return overShare ? CloseRank::IdleBeyondShare : CloseRank::IdleWithinShare;
}

HttpReactor_MG::CloseRank HttpReactor_MG::closeRank(MHD_Connection* conn, const ClientConnection& c, qint64 now,
                                                    bool overShare) const
{
    switch (c.phase) {
    case Phase::Idle:
        // Bytes in the socket are read in this very pass: the client does
        // not wait (its request may have come with its connection).
        if (!inputWaits(conn))
            return overShare ? CloseRank::IdleBeyondShare : CloseRank::IdleWithinShare;
        break;
    case Phase::Head:
        return CloseRank::Lagging;
    case Phase::Body:
        if (!keepsPace(c, c.bodyBytes, now))
            return CloseRank::Lagging;
        break;
    case Phase::Handled:
        return CloseRank::Never;
    case Phase::Turn:
        break; // within its share, its wait is as good as a handled request
    case Phase::Answer: {
        // A reader that has stalled its answer waits as much as a slow body.
        const qint64 acked = c.ackedBefore >= 0 ? acknowledgedBytes(conn) : -1;
        if (acked >= 0 && !keepsPace(c, acked, now))
            return CloseRank::Lagging;
        break;
    }
    }
    return overShare ? CloseRank::BeyondShare : CloseRank::Never;
}

bool HttpReactor_MG::keepsPace(const ClientConnection& c, qint64 bytes, qint64 now) const
{
    return (bytes - c.paceFrom.bytes) * 1000 >= m_loopBodyRate * (now - c.paceFrom.ms - kPaceGraceMs);
}

void HttpReactor_MG::beginPace(ClientConnection& c, qint64 bytes, qint64 now)
{
    c.paceFrom = PaceMark {now, bytes};
    c.paceLast = c.paceFrom;
}

// Every pass: a body or an answer whose last mark is a window old gets a new
// one, and its older mark moves up to the last. (The loop passes at least
// once a second; each mark holds the moment it was taken.)
void HttpReactor_MG::markPaces()
{
    const qint64 now = m_clock->nowMs();
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        ClientConnection& c = it.value();
        if (c.leaving || now - c.paceLast.ms < kPaceWindowMs)
            continue;
        qint64 bytes = -1;
        if (c.phase == Phase::Body)
            bytes = c.bodyBytes;
        else if (c.phase == Phase::Answer && c.ackedBefore >= 0)
            bytes = acknowledgedBytes(it.key());
        if (bytes < 0)
            continue;
        c.paceFrom = c.paceLast;
        c.paceLast = PaceMark {now, bytes};
    }
}

// A client that has taken its whole answer and closed may come again
// before the library has marked the answer done.
bool HttpReactor_MG::letGoClosed(const QString& address)
{
    bool any = false;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        const ClientConnection& c = it.value();
        if (c.leaving || c.peer != address)
            continue;
        const bool done = c.phase == Phase::Idle
                          || (c.phase == Phase::Answer && c.ackedBefore >= 0
                              && acknowledgedBytes(it.key()) - c.ackedBefore >= c.answerSize);
        // (one that shut its side after a request it waits for is not done)
        if (!done || !mgdetail::peerClosed(it.key()))
            continue;
        letGo(it);
        any = true;
    }
    return any;
}

// The socket is shut down, not closed: the library sees the end of input,
// closes the connection itself and reports it like any other. An answer cut
// short is reset: what it left unsent would otherwise still trickle out to
// a reader that takes nothing.
void HttpReactor_MG::letGo(ClientTable::iterator it)
{
    ClientConnection& c = it.value();
    const int fd = mgdetail::socketOf(it.key());
    if (fd >= 0 && c.phase == Phase::Answer) {
        const linger reset {1, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset);
    }
    c.dueMs = 0;
    c.leaving = true;
    ++m_leaving;
    forgetPlace(c.peer);
    if (fd >= 0)
        ::shutdown(fd, SHUT_RDWR);
}

void HttpReactor_MG::forgetPlace(const QString& address)
{
    const auto count = m_clientsPerAddress.find(address);
    if (count != m_clientsPerAddress.end() && --count.value() <= 0)
        m_clientsPerAddress.erase(count);
}

// ---------------------------------------------------------------- phases and deadlines

void HttpReactor_MG::clientOpened(MHD_Connection* conn)
{
    ClientConnection c;
    c.socket = mgdetail::socketOf(conn);
    ServingSockets::enrol(c.socket);
    c.peer = mgdetail::peerAddress(conn);
    c.opened = ++m_lastAge;
    ++m_clientsPerAddress[c.peer];
    m_clients.insert(conn, c);
    awaitRequest(conn);
}

void HttpReactor_MG::clientClosed(MHD_Connection* conn)
{
    const auto it = m_clients.find(conn);
    if (it == m_clients.end())
        return;
    ServingSockets::withdraw(it->socket);
    if (it->leaving)
        --m_leaving;
    else
        forgetPlace(it->peer);
    m_clients.erase(it);
}

HttpReactor_MG::ClientConnection* HttpReactor_MG::tracked(MHD_Connection* conn)
{
    const auto it = m_clients.find(conn);
    return it == m_clients.end() || it->leaving ? nullptr : &it.value();
}

// The wait for a request has its own bound, so that a request that comes
// late in it still has its whole time.
void HttpReactor_MG::awaitRequest(MHD_Connection* conn)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->phase = Phase::Idle;
    c->age = ++m_lastAge;
    c->sinceMs = m_clock->nowMs();
    c->requestDueMs = 0;
    c->dueMs = c->sinceMs + m_loopIdleTimeoutMs;
}

// One count for head and body together, from the request line on, so that
// neither bytes trickling in nor a long declared body keeps a place for ever.
void HttpReactor_MG::requestBegins(MHD_Connection* conn)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->phase = Phase::Head;
    c->sinceMs = m_clock->nowMs();
    c->requestDueMs = c->sinceMs + qMin(m_loopHeadTimeoutMs, m_loopRequestTimeoutMs);
    c->dueMs = c->requestDueMs;
}

void HttpReactor_MG::awaitBody(MHD_Connection* conn, qint64 bodyBytes, bool chunked)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->phase = Phase::Body;
    c->bodyBytes = 0;
    c->chunked = chunked;
    c->takenWhenInputWaited = -1;
    c->passesTakingNothing = 0;
    beginPace(*c, 0, m_clock->nowMs());
    c->requestDueMs = 0;
    if (bodyBytes >= 0) {
        const qint64 bodyMs = qMin<qint64>(bodyBytes, kMaxRecvSize) * 1000 / m_loopBodyRate;
        c->requestDueMs = c->sinceMs + qMin<qint64>(m_loopHeadTimeoutMs + bodyMs, m_loopRequestTimeoutMs);
    }
    bodyArrived(conn, 0);
}

void HttpReactor_MG::bodyArrived(MHD_Connection* conn, qint64 bytes)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->bodyBytes += bytes;
    const qint64 stalledMs = m_clock->nowMs() + m_loopBodyTimeoutMs;
    c->dueMs = c->requestDueMs != 0 && c->requestDueMs <= stalledMs ? c->requestDueMs : stalledMs;
}

// While a handler runs, the connection waits for the system, not for its
// client: no deadline, and it is never closed for a newcomer.
void HttpReactor_MG::requestHandled(MHD_Connection* conn)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->phase = Phase::Handled;
    c->dueMs = 0;
}

// An answer must keep going out: a reader that takes it slower than the body
// rate is given up at last, and meanwhile counts as waiting.
void HttpReactor_MG::answerBegins(MHD_Connection* conn, qint64 bytes)
{
    ClientConnection* c = tracked(conn);
    if (!c)
        return;
    c->phase = Phase::Answer;
    c->age = ++m_lastAge;
    c->sinceMs = m_clock->nowMs();
    c->ackedBefore = acknowledgedBytes(conn);
    c->answerSize = bytes;
    beginPace(*c, c->ackedBefore, c->sinceMs);
    const qint64 answerMs = qMin<qint64>(bytes, std::numeric_limits<qint64>::max() / 1000) * 1000 / m_loopBodyRate;
    c->dueMs = c->sinceMs + m_loopHeadTimeoutMs + answerMs;
}

int HttpReactor_MG::closeOverdue()
{
    const qint64 now = m_clock->nowMs();
    qint64 next = -1;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        const ClientConnection& c = it.value();
        if (c.dueMs == 0)
            continue;
        if (c.dueMs > now) {
            next = next < 0 ? c.dueMs - now : qMin(next, c.dueMs - now);
            continue;
        }
        logOverdue(c, now);
        letGo(it);
    }
    return int(qMin<qint64>(next, std::numeric_limits<int>::max()));
}

// The library hands over the data of a chunk as it comes and keeps only an
// unfinished line of the framing (a chunk-size line with its extensions, the
// line end after a chunk). Its read buffer is bounded as the head is: a
// chunk-size line that does not fit stops its reading, and it would wait for
// the line's end until a deadline. Input that waits after one pass, the
// library having taken nothing more from the socket by the end of the next
// two, is such a line (two: a pass in which the library only writes, a "100
// Continue" say, takes nothing). Bytes that come meanwhile only make the
// library seem to have taken more: the unread bytes are asked first.
bool HttpReactor_MG::refuseOverlongChunkLines()
{
    constexpr int kPassesToTell = 2;
    bool watched = false;
    for (auto it = m_clients.begin(); it != m_clients.end(); ++it) {
        ClientConnection& c = it.value();
        if (c.leaving || c.phase != Phase::Body || !c.chunked)
            continue;
        const qint64 unread = unreadBytes(it.key());
        const qint64 received = unread > 0 ? receivedBytes(it.key()) : -1;
        if (received < 0) {
            c.takenWhenInputWaited = -1;
            continue;
        }
        const qint64 taken = received - unread;
        if (taken != c.takenWhenInputWaited) {
            c.takenWhenInputWaited = taken;
            c.passesTakingNothing = 0;
            watched = true;
            continue;
        }
        if (++c.passesTakingNothing < kPassesToTell) {
            watched = true;
            continue;
        }
        if (m_peerLog.count(QStringLiteral("HTTP API chunk-size lines too long, answered 413"), c.peer,
                            true))
            qWarning().noquote() << QStringLiteral("HTTP API: a chunk-size line from %1 too long, answered 413 and closed")
                                        .arg(c.peer);
        refuseMidBody(it.key(), payloadTooLarge("a chunk-size line too long"));
    }
    return watched;
}

void HttpReactor_MG::logOverdue(const ClientConnection& c, qint64 now)
{
    const qint64 n = m_overdue.count(now);
    if (n <= 0)
        return;
    const bool stalledBody = c.phase == Phase::Body && c.dueMs != c.requestDueMs;
    QString what;
    switch (c.phase) {
    case Phase::Idle:
        what = QStringLiteral("no request from %1 within %2 ms");
        break;
    case Phase::Head:
        what = QStringLiteral("no whole request head from %1 within %2 ms");
        break;
    case Phase::Body:
        what = stalledBody ? QStringLiteral("a body from %1 brought nothing for %2 ms")
                           : QStringLiteral("the request from %1 was not complete within %2 ms");
        break;
    case Phase::Turn:
    case Phase::Handled:
    case Phase::Answer:
        what = QStringLiteral("the answer to %1 did not go out within %2 ms");
        break;
    }
    const qint64 ms = stalledBody ? m_loopBodyTimeoutMs : c.dueMs - c.sinceMs;
    qWarning().noquote() << QStringLiteral("HTTP API: %1, connection closed (%2 closed in the last minute)")
                                .arg(what.arg(c.peer).arg(ms))
                                .arg(n);
}
