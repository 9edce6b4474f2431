// The loop thread: the library's daemon in external-poll mode on its epoll
// descriptor, beside the reactor's own eventfd, so that an answer from any
// thread wakes the loop at once. Admission, request records, suspended
// connections and their replies. The places and deadlines of the connections,
// which the library's idle time-out cannot give (every byte restarts it), are
// in httpreactor_mg_places.cpp.

#include "httpreactor_mg_p.h"

#include "publictools.h"
#include "servingsockets.h"

#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>

#include <microhttpd.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <cstdarg>
#include <fcntl.h>
#include <limits>
#include <linux/sockios.h> // SIOCOUTQ
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>
#include <utility>

namespace {

constexpr int kLoopTimeoutMs = 1000;
const QByteArray kQueueFull = QByteArrayLiteral("Service _Queue_RecvDatas is full.");
const QByteArray kSameUrl = QByteArrayLiteral("The previous same url task has not been completed.");
const QByteArray kLengthsDiffer = QByteArrayLiteral("Bad Request, the Content-Length headers differ.");
const QByteArray kLengthWithCoding = QByteArrayLiteral("Bad Request, Content-Length together with Transfer-Encoding.");
const QByteArray kOtherCoding = QByteArrayLiteral("Bad Request, a transfer coding other than chunked.");
const QByteArray kBlankInName = QByteArrayLiteral("Bad Request, whitespace between a header field name and its colon.");
// The library's own limit, above ours: it would stop accepting at its limit
// and leave clients waiting in the listen backlog, where ours closes them.
constexpr unsigned kLibraryConnectionLimit = 2 * HttpReactor_MG::kMaxConnections;
const QByteArray kNotFound = QByteArrayLiteral(
    "<html>  <head>    <title>404 Not Found</title>  </head>  <body>    <h1>404 Not Found</h1>    "
    "<p>The requested URL was not found on this server.</p>  </body></html>");

MHD_Result result(bool ok)
{
    return ok ? MHD_YES : MHD_NO;
}

// The bytes an answer sends after its head.
qint64 answerBytes(const HttpReply_MG& reply)
{
    return reply.file ? reply.file->size() : qint64(reply.body.size());
}

void freeBody(void* holder)
{
    delete static_cast<QByteArray*>(holder);
}

MHD_Result collectHeader(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    auto* list = static_cast<QList<QPair<QString, QString>>*>(cls);
    if (!key || !*key || !value || !*value)
        return MHD_NO;
    list->append(qMakePair(QString::fromUtf8(key), QString::fromUtf8(value)));
    return result(list->size() < HttpReactor_MG::kMaxHeaders);
}

// The header values that frame a request's body.
struct FramingHeaders
{
    QList<QByteArray> lengths; // Content-Length
    QList<QByteArray> codings; // Transfer-Encoding
    bool blankInName = false;  // a header name holds a blank or a tab
};

// The values as the library holds them, blanks and all: the library reads
// a body as chunked only when its coding is "chunked" to the letter (in any
// case), and parses a length without skipping what follows its digits.
MHD_Result collectFraming(void* cls, enum MHD_ValueKind, const char* key, const char* value)
{
    auto* framing = static_cast<FramingHeaders*>(cls);
    // The library keeps what comes before the colon as the name, blanks
    // included.
    if (key && strpbrk(key, " \t"))
        framing->blankInName = true;
    const QByteArray v(value ? value : "");
    if (key && qstricmp(key, MHD_HTTP_HEADER_CONTENT_LENGTH) == 0)
        framing->lengths.append(v);
    else if (key && qstricmp(key, MHD_HTTP_HEADER_TRANSFER_ENCODING) == 0)
        framing->codings.append(v);
    return MHD_YES;
}

bool lengthsDiffer(const QList<QByteArray>& lengths)
{
    for (const QByteArray& length : lengths) {
        bool ok = false;
        if (length.trimmed().toLongLong(&ok) != lengths.first().trimmed().toLongLong() || !ok)
            return true;
    }
    return false;
}

// Why the body's framing is not to be trusted (the text of a 400); empty
// when it is. Two Content-Length headers that differ (the library reads the
// first), or one beside a transfer coding (the library reads the chunks),
// may be read apart by a proxy in between. A transfer coding other than
// chunked alone (a blank or tab beside "chunked" included) the library reads
// as a body that lasts until the connection's end: a request never complete.
// A blank before a header's colon (RFC 9112 5.1) hides the header from the
// library, "Content-Length : 5" say, where another reader may take it.
QByteArray framingFault(MHD_Connection* conn)
{
    FramingHeaders framing;
    MHD_get_connection_values(conn, MHD_HEADER_KIND, collectFraming, &framing);
    if (framing.blankInName)
        return kBlankInName;
    if (lengthsDiffer(framing.lengths))
        return kLengthsDiffer;
    if (framing.codings.isEmpty())
        return QByteArray();
    if (!framing.lengths.isEmpty())
        return kLengthWithCoding;
    if (framing.codings.size() > 1 || qstricmp(framing.codings.first().constData(), "chunked") != 0)
        return kOtherCoding;
    return QByteArray();
}

} // namespace

// ---------------------------------------------------------------- helpers

QString HttpReactor_MG::clientOf(MHD_Connection* conn) const
{
    const auto it = m_clients.constFind(conn);
    return it != m_clients.cend() ? it->peer : mgdetail::peerAddress(conn);
}

MgRequest::MgRequest(const char* uri) : rawUri(uri ? uri : "")
{
    const int q = rawUri.indexOf('?');
    path = q < 0 ? rawUri : rawUri.left(q);
    if (q >= 0)
        query = rawUri.mid(q + 1);
}

MgRequest::~MgRequest()
{
    if (parked && parked->record && parked->record->answer)
        parked->record->answer->take();
}

QList<QPair<QString, QString>> mgdetail::headerList(MHD_Connection* conn)
{
    QList<QPair<QString, QString>> list;
    MHD_get_connection_values(conn, MHD_HEADER_KIND, collectHeader, &list);
    return list;
}

QString mgdetail::peerAddress(MHD_Connection* conn)
{
    const MHD_ConnectionInfo* ci = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CLIENT_ADDRESS);
    if (!ci || !ci->client_addr)
        return QString();
    return ClientAllowList::plainAddress(QHostAddress(ci->client_addr)).toString();
}

int mgdetail::socketOf(MHD_Connection* conn)
{
    const MHD_ConnectionInfo* info = MHD_get_connection_info(conn, MHD_CONNECTION_INFO_CONNECTION_FD);
    return info ? info->connect_fd : -1;
}

qint64 mgdetail::declaredLength(MHD_Connection* conn)
{
    const char* v = MHD_lookup_connection_value(conn, MHD_HEADER_KIND, MHD_HTTP_HEADER_CONTENT_LENGTH);
    if (!v)
        return -1;
    bool ok = false;
    const qint64 n = QByteArray(v).trimmed().toLongLong(&ok);
    // The library refuses malformed lengths itself; a length past 63 bits
    // counts as too long.
    return ok ? n : std::numeric_limits<qint64>::max();
}

QMap<QString, QVariant> HttpReactor_MG::parseQuery(const QByteArray& rawQuery)
{
    QMap<QString, QVariant> query;
    const QList<QByteArray> pieces = rawQuery.split('&');
    for (const QByteArray& piece : pieces) {
        if (piece.isEmpty())
            continue;
        QList<QByteArray> parts = piece.split('=');
        parts.removeAll(QByteArray());
        if (parts.isEmpty())
            continue;
        if (parts.size() == 1) {
            query.insert(QString::fromUtf8(parts.first()), QString());
            continue;
        }
        const int eq = piece.indexOf('=');
        query.insert(QString::fromUtf8(piece.left(eq)), QString::fromUtf8(piece.mid(eq + 1)));
    }
    return query;
}

// ---------------------------------------------------------------- the library's callbacks

struct HttpReactorCallbacks
{
    static MHD_Result accept(void* cls, const struct sockaddr* addr, socklen_t)
    {
        return result(static_cast<HttpReactor_MG*>(cls)->acceptClient(addr));
    }

    static void* uriLog(void* cls, const char* uri, MHD_Connection* conn)
    {
        return static_cast<HttpReactor_MG*>(cls)->newRequest(conn, uri);
    }

    static MHD_Result access(void* cls, MHD_Connection* conn, const char*, const char* method, const char*,
                             const char* upload, size_t* size, void** reqCls)
    {
        return MHD_Result(static_cast<HttpReactor_MG*>(cls)->onAccess(conn, method, upload, size, reqCls));
    }

    static void completed(void* cls, MHD_Connection* conn, void** reqCls, enum MHD_RequestTerminationCode)
    {
        auto* reactor = static_cast<HttpReactor_MG*>(cls);
        if (*reqCls)
            reactor->endRequest(conn, *reqCls);
        *reqCls = nullptr;
        reactor->awaitRequest(conn); // the next request on the connection
    }

    static void connection(void* cls, MHD_Connection* conn, void**, enum MHD_ConnectionNotificationCode code)
    {
        auto* reactor = static_cast<HttpReactor_MG*>(cls);
        if (code == MHD_CONNECTION_NOTIFY_STARTED) {
            reactor->m_openConnections.ref();
            reactor->clientOpened(conn);
        } else {
            reactor->m_openConnections.deref();
            reactor->endRequest(conn, nullptr);
            reactor->clientClosed(conn);
        }
    }

    static void log(void* cls, const char* format, va_list ap)
    {
        char text[512];
        vsnprintf(text, sizeof text, format, ap);
        static_cast<HttpReactor_MG*>(cls)->logLibrary(format, QString::fromLocal8Bit(text).trimmed());
    }
};

// Hostile peers make the library report every connection they break: each
// kind of report is logged at once and then at most once a minute, with the
// count of the reports left out.
void HttpReactor_MG::logLibrary(const char* format, const QString& text)
{
    // (the report that follows a connection closed once its answer was out)
    if (std::exchange(m_closingAnswered, false) && text.contains(QLatin1String("internal error")))
        return;
    const qint64 n = m_libraryLog[QByteArray(format)].count(m_clock->nowMs());
    if (n == 1)
        qWarning().noquote() << "[MHD]" << text;
    else if (n > 1)
        qWarning().noquote() << "[MHD]" << text << QStringLiteral("(%1 such reports in the last minute)").arg(n);
}

bool HttpReactor_MG::acceptClient(const struct sockaddr* addr)
{
    const QHostAddress peer = ClientAllowList::plainAddress(QHostAddress(addr));
    {
        NetMutexLocker lock(&m_configMutex);
        if (!m_allowed.allows(peer)) {
            lock.unlock();
            const QString address = peer.toString();
            if (m_peerLog.count(QStringLiteral("HTTP API connections refused, address not allowed"), address,
                                true))
                qWarning().noquote() << QStringLiteral("HTTP API connection refused, address not allowed: %1").arg(address);
            return false;
        }
    }
    const QString key = peer.toString();
    const QString full = refusalOf(key);
    if (full.isEmpty())
        return true;
    const qint64 n = m_refusals.count(m_clock->nowMs());
    if (n > 0)
        qWarning().noquote() << QStringLiteral("HTTP API: connection from %1 refused, %2 (%3 refused in the last minute)")
                                    .arg(key, full)
                                    .arg(n);
    return false;
}

int HttpReactor_MG::onAccess(MHD_Connection* conn, const char* method, const char* upload, size_t* size, void** cls)
{
    auto* r = static_cast<MgRequest*>(*cls);
    if (!r) {
        r = newRequest(conn, "");
        *cls = r;
    }
    // Its answer is out: the library closes it, with no report of an error.
    if (r->answeredAside) {
        m_closingAnswered = true;
        return MHD_NO;
    }
    // A connection let go may still bring what it had sent: it is not served.
    const auto client = m_clients.constFind(conn);
    if (r->closing || (m_stopping && !r->reply) || (client != m_clients.cend() && client->leaving))
        return MHD_NO;
    if (r->reply) {
        const std::unique_ptr<HttpReply_MG> reply = std::move(r->reply);
        return queueReply(conn, *reply);
    }
    if (!r->started)
        return onHead(conn, method, r);
    if (*size > 0) {
        const size_t n = *size;
        *size = 0;
        bodyArrived(conn, qint64(n));
        return r->upload ? onUploadData(r, upload, n) : onBody(conn, r, upload, n);
    }
    if (r->upload)
        return parseAnd2Queue_CacheFile(conn, r);
    return onFullMessage(conn, method, r);
}

// The library reports the end of a request only when its handler has seen
// it; a request it refused on its own ends with the next request on the
// connection or with the connection. Each connection has one at a time.
MgRequest* HttpReactor_MG::newRequest(MHD_Connection* conn, const char* uri)
{
    endRequest(conn, nullptr);
    auto* r = new MgRequest(uri);
    r->connection = conn;
    m_requests.insert(conn, r);
    requestBegins(conn);
    return r;
}

// Ends the connection's request; when `expected` is given only if it is that
// one (compared, never read: it may be gone).
void HttpReactor_MG::endRequest(MHD_Connection* conn, const void* expected)
{
    const auto it = m_requests.find(conn);
    if (it == m_requests.end() || (expected && it.value() != expected))
        return;
    MgRequest* r = it.value();
    m_requests.erase(it);
    if (r->suspended)
        m_suspended.remove(r->id);
    unpark(r);
    turnEnded(r);
    releaseBudget(r);
    delete r;
}

// ---------------------------------------------------------------- head, body, admission

int HttpReactor_MG::onHead(MHD_Connection* conn, const char* method, MgRequest* r)
{
    r->started = true;
    const QByteArray fault = framingFault(conn);
    if (!fault.isEmpty())
        return queueReply(conn, errorReply(400, fault));
    // (a transfer coding left is chunked)
    const bool chunked =
        MHD_lookup_connection_value(conn, MHD_HEADER_KIND, MHD_HTTP_HEADER_TRANSFER_ENCODING) != nullptr;
    const QString path = QString::fromUtf8(r->path);
    if (m_table.uploads.contains(path)) {
        awaitBody(conn, -1, chunked);
        return onUploadHead(conn, method, r);
    }
    const qint64 declared = mgdetail::declaredLength(conn);
    if (declared >= kMaxRecvSize)
        return refuseDeclaredBody(conn, r, declared, "MG_MAX_RECV_SIZE is " + QByteArray::number(kMaxRecvSize));
    // A path with no route meets admission at its head, so that its body is
    // never read: the body budget holds only bodies that a route takes.
    HttpReply_MG refusal;
    if (!m_table.routes.contains(path) && !preprocessRecvDatas(path, &refusal))
        return queueReply(conn, refusal);
    const qint64 limit = bodyLimitOf(r->path);
    if (declared > limit)
        return refuseDeclaredBody(conn, r, declared, "the limit of this path is " + QByteArray::number(limit));
    // Only bytes received count against the budget: a head that merely
    // declares a body holds nothing that others need.
    if (declared > 0 && m_bufferedBodies + declared > m_loopBodyBudget)
        return queueReply(conn, errorReply(503, kQueueFull));
    awaitBody(conn, declared < 0 ? limit : declared, chunked);
    return MHD_YES;
}

qint64 HttpReactor_MG::bodyLimitOf(const QByteArray& path) const
{
    return qMin(kMaxRecvSize - 1, m_table.bodyLimits.value(QString::fromUtf8(path), kDefaultBodyLimit));
}

HttpReply_MG HttpReactor_MG::payloadTooLarge(const QByteArray& why)
{
    HttpReply_MG tooLarge;
    tooLarge.status = 413;
    tooLarge.body = "Payload Too Large, " + why + '\n';
    tooLarge.close = true;
    return tooLarge;
}

// What one address declares beyond the limits in bulk adds a few lines a
// minute: the refusals are logged as counts. Refused at its head, such a
// body has cost nothing: it is told as a request is, not warned of.
int HttpReactor_MG::refuseDeclaredBody(MHD_Connection* conn, const MgRequest* r, qint64 declared, const QByteArray& why)
{
    const QString client = clientOf(conn);
    if (m_peerLog.count(QStringLiteral("HTTP API bodies declared over their limit, answered 413"), client))
        qInfo().noquote() << "HTTP API: body of" << QString::fromUtf8(r->path) << "declared" << declared
                          << "bytes, over its limit, answered 413 at the head and closed; client" << client;
    return queueReply(conn, payloadTooLarge(why));
}

// The body is reserved from the budget and kept as its bytes arrive. One
// that passes its path's limit (a chunked one: its length is not told at
// the head) is answered 413 at once; one that passes the budget ends the
// connection.
int HttpReactor_MG::onBody(MHD_Connection* conn, MgRequest* r, const char* data, size_t size)
{
    const qint64 total = qint64(r->body.size()) + qint64(size);
    const qint64 limit = bodyLimitOf(r->path);
    if (total > limit) {
        const QString client = clientOf(conn);
        if (m_peerLog.count(QStringLiteral("HTTP API bodies over their path's limit, answered 413"), client,
                            true))
            qWarning().noquote() << "HTTP API: body of" << QString::fromUtf8(r->path) << "over" << limit
                                 << "bytes, answered 413 and closed; client" << client;
        return refuseMidBody(conn, payloadTooLarge("the limit of this path is " + QByteArray::number(limit)));
    }
    const qint64 extra = total - r->budgeted;
    if (extra > 0) {
        if (m_bufferedBodies + extra > m_loopBodyBudget) {
            const QString client = clientOf(conn);
            if (m_peerLog.count(QStringLiteral("HTTP API bodies over the loop's budget, closed"), client, true))
                qWarning().noquote() << "HTTP API: request bodies over the budget, connection closed; client" << client;
            return MHD_NO;
        }
        r->budgeted += extra;
        m_bufferedBodies += extra;
    }
    r->body.append(data, int(size));
    return MHD_YES;
}

// The library takes a reply only at the head or once the whole request is
// in. Nothing of this connection is on its way out while its body comes (a
// "100 Continue" has gone before the first body byte), so the reply's bytes,
// as the library writes them, go straight into the socket, which then closes.
int HttpReactor_MG::refuseMidBody(MHD_Connection* conn, const HttpReply_MG& reply)
{
    const QByteArray bytes = closingBytes(reply, true);
    const int fd = mgdetail::socketOf(conn);
    if (fd >= 0 && ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT) != bytes.size()
        && m_peerLog.count(QStringLiteral("HTTP API refusals not sent whole"), clientOf(conn), true))
        qWarning() << "HTTP API: refusal not sent whole:" << strerror(errno);
    const auto it = m_clients.find(conn);
    if (it != m_clients.end() && !it->leaving)
        letGo(it);
    return MHD_NO;
}

QByteArray HttpReactor_MG::closingBytes(const HttpReply_MG& reply, bool withBody)
{
    const char* reason = MHD_get_reason_phrase_for(unsigned(reply.status));
    QByteArray bytes = "HTTP/1.1 " + QByteArray::number(reply.status) + ' ' + reason + "\r\n";
    for (const auto& h : reply.headers)
        if (!h.second.isEmpty())
            bytes += h.first + ": " + h.second + "\r\n";
    bytes += "Connection: close\r\nContent-Length: " + QByteArray::number(reply.body.size()) + "\r\n\r\n";
    return withBody ? bytes + reply.body : bytes;
}

void HttpReactor_MG::releaseBudget(MgRequest* r)
{
    m_bufferedBodies -= r->budgeted;
    r->budgeted = 0;
}

int HttpReactor_MG::onFullMessage(MHD_Connection* conn, const char* method, MgRequest* r)
{
    r->headOnly = method && qstrcmp(method, MHD_HTTP_METHOD_HEAD) == 0;
    const QString path = QString::fromUtf8(r->path);
    // (only routes come here: their number bounds the kinds)
    const QString client = clientOf(conn);
    if (m_peerLog.count(QStringLiteral("[MG_RECV]: requests for ") + path, client))
        qInfo() << "[MG_RECV]:" << "*********************************" << path << "body length:" << r->body.size()
                << "from" << client.toUtf8().constData();
    if (waitsItsTurn(conn, path)) {
        parkForTurn(conn, r, parseAnd2Queue(conn, method, r));
        return MHD_YES;
    }
    HttpReply_MG refusal;
    if (!preprocessRecvDatas(path, &refusal))
        return queueReply(conn, refusal);
    suspendAndQueue(conn, r, parseAnd2Queue(conn, method, r));
    return MHD_YES;
}

bool HttpReactor_MG::preprocessRecvDatas(const QString& path, HttpReply_MG* refusal)
{
    NetMutexLocker lock(&m_core->mutex);
    if (m_core->queue.size() > limit_max_recvdatas) {
        *refusal = errorReply(503, kQueueFull);
        return false;
    }
    if (limit_onlyurl && m_core->working_urls.contains(path)) {
        *refusal = errorReply(503, kSameUrl);
        return false;
    }
    if (!m_table.routes.contains(path)) {
        *refusal = errorReply(404, kNotFound, QByteArrayLiteral("text/html"));
        return false;
    }
    return true;
}

int HttpReactor_MG::queueReply(MHD_Connection* conn, const HttpReply_MG& reply)
{
    MHD_Response* response = nullptr;
    if (reply.file) {
        // The library closes the copy it is given; the reply keeps its own.
        const int fd = ::fcntl(reply.file->fd(), F_DUPFD_CLOEXEC, 0);
        if (fd >= 0) {
            response = MHD_create_response_from_fd64(uint64_t(reply.file->size()), fd);
            if (!response)
                ::close(fd);
        }
    } else if (reply.body.isEmpty()) {
        response = MHD_create_response_from_buffer(0, const_cast<char*>(""), MHD_RESPMEM_PERSISTENT);
    } else {
        auto* holder = new QByteArray(reply.body);
        response = MHD_create_response_from_buffer_with_free_callback_cls(
            size_t(holder->size()), const_cast<char*>(holder->constData()), freeBody, holder);
        if (!response)
            delete holder;
    }
    if (!response)
        return MHD_NO;
    for (const auto& h : reply.headers) {
        // The library writes no header line with an empty value.
        if (h.second.isEmpty())
            continue;
        if (MHD_add_response_header(response, h.first.constData(), h.second.constData()) != MHD_YES)
            qWarning() << "HTTP API: reply header left out:" << h.first;
    }
    // A client that knows how long an idle connection is kept does not send
    // into one that is about to close.
    if (reply.close)
        MHD_add_response_header(response, MHD_HTTP_HEADER_CONNECTION, "close");
    else
        MHD_add_response_header(response, "Keep-Alive",
                                QByteArray("timeout=" + QByteArray::number(m_loopIdleTimeoutMs / 1000)).constData());
    const MHD_Result queued = MHD_queue_response(conn, unsigned(reply.status), response);
    MHD_destroy_response(response);
    if (queued == MHD_YES)
        answerBegins(conn, answerBytes(reply));
    return queued;
}

// ---------------------------------------------------------------- request records

void HttpReactor_MG::fillRequestHead(CTask_FormData_Mongoose& t, MHD_Connection* conn, const char* method,
                                     const MgRequest* r)
{
    t.message = conn;
    t.peer_ip = mgdetail::peerAddress(conn);
    t.url = QString::fromUtf8(r->path);
    t.method = QString::fromUtf8(method);
    t.query = parseQuery(r->query);
    for (const auto& h : mgdetail::headerList(conn))
        t.headers.insert(h.first, h.second);
}

HttpQueuedRequest HttpReactor_MG::parseAnd2Queue(MHD_Connection* conn, const char* method, MgRequest* r)
{
    HttpQueuedRequest entry;
    entry.record = QSharedPointer<CTask_FormData_Mongoose>::create();
    CTask_FormData_Mongoose& t = *entry.record;
    fillRequestHead(t, conn, method, r);
    t.user_agent = t.headers.contains(QStringLiteral("User-Agent"))
                       ? t.headers.value(QStringLiteral("User-Agent")).toString()
                       : new_uuid(0);
    t.content_type = t.headers.value(QStringLiteral("Content-Type")).toString();
    t.user_id = t.headers.value(QStringLiteral("User-ID")).toString();
    if (t.content_type == QLatin1String("application/json")) {
        entry.parseJson = true;
        entry.jsonBody = std::move(r->body);
    } else {
        t.bytes = std::move(r->body);
    }
    r->body.clear();
    return entry;
}

void HttpReactor_MG::parseJsonBody(HttpQueuedRequest& entry)
{
    if (!entry.parseJson)
        return;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(entry.jsonBody, &error);
    entry.jsonBody = QByteArray();
    if (doc.isNull() || error.error != QJsonParseError::NoError) {
        const QString& client = entry.record->peer_ip;
        if (m_peerLog.count(QStringLiteral("HTTP API JSON bodies that cannot be read"), client, true))
            qWarning() << "parseAnd2Queue" << "json error:" << error.errorString() << "from"
                       << client.toUtf8().constData();
    } else {
        entry.record->json = doc.object();
    }
}

void HttpReactor_MG::numberRequest(MgRequest* r, HttpQueuedRequest& entry)
{
    CTask_FormData_Mongoose& t = *entry.record;
    r->id = ++m_nextRequest;
    t.connection = r->id;
    t.message = nullptr; // the library's connection is the loop's alone
    t.answer = QSharedPointer<CTask_AnswerToken>::create(r->id, t.url, m_core.toWeakRef());
}

void HttpReactor_MG::suspendAndQueue(MHD_Connection* conn, MgRequest* r, HttpQueuedRequest entry)
{
    numberRequest(r, entry);
    requestHandled(conn);
    MHD_suspend_connection(conn);
    r->suspended = true;
    m_suspended.insert(r->id, r);
    queueEntry(r, std::move(entry));
}

void HttpReactor_MG::queueEntry(MgRequest* r, HttpQueuedRequest entry)
{
    releaseBudget(r);
    turnTaken(r);
    NetMutexLocker lock(&m_core->mutex);
    m_core->queue.append(std::move(entry));
    m_core->queueCondition.wakeOne();
}

// ---------------------------------------------------------------- the loop

void HttpReactor_MG::drainOutbox()
{
    QList<QPair<quint64, HttpReply_MG>> ready;
    {
        NetMutexLocker lock(&m_core->mutex);
        if (m_core->outbox.isEmpty())
            return;
        ready.swap(m_core->outbox);
    }
    for (auto& entry : ready) {
        MgRequest* r = m_suspended.value(entry.first);
        if (!r || r->parked)
            continue; // its connection has gone (or it was answered already)
        m_suspended.remove(entry.first);
        turnEnded(r);
        r->suspended = false;
        resumeWithAnswer(r, std::move(entry.second));
    }
}

// It waits for its client from here: the library queues the answer only
// after it has taken the newcomers of this same pass, which must find it a
// connection that may make room for them.
void HttpReactor_MG::resumeWithAnswer(MgRequest* r, HttpReply_MG reply)
{
    answerBegins(r->connection, answerBytes(reply));
    if (mgdetail::peerClosed(r->connection) && sendToHalfClosed(r, reply))
        r->answeredAside = true;
    else
        r->reply.reset(new HttpReply_MG(std::move(reply)));
    MHD_resume_connection(r->connection);
}

// A client that has shut its sending side once its whole request was out
// still waits for the answer, but the library, reading the end of its input
// before it writes, closes the connection unanswered. An answer in memory
// goes into the socket here instead, whole (the socket's buffer is made
// room for it), and the connection closes after it. A file, or an answer
// larger than kMaxHalfClosedAnswer, is left to the library.
bool HttpReactor_MG::sendToHalfClosed(MgRequest* r, const HttpReply_MG& reply)
{
    const int fd = mgdetail::socketOf(r->connection);
    int queued = -1;
    if (reply.file || fd < 0 || ::ioctl(fd, SIOCOUTQ, &queued) != 0 || queued != 0)
        return false;
    const QByteArray bytes = closingBytes(reply, !r->headOnly);
    if (bytes.size() > kMaxHalfClosedAnswer)
        return false;
    int room = 0;
    socklen_t size = sizeof room;
    const int wanted = 2 * bytes.size();
    if (::getsockopt(fd, SOL_SOCKET, SO_SNDBUF, &room, &size) == 0 && room < wanted)
        ::setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &wanted, sizeof wanted);
    const ssize_t sent = ::send(fd, bytes.constData(), size_t(bytes.size()), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (sent <= 0)
        return false; // nothing went: the library answers or closes it
    const QString client = clientOf(r->connection);
    if (sent != bytes.size()
        && m_peerLog.count(QStringLiteral("HTTP API answers to half-closed clients cut short"), client, true))
        qWarning().noquote() << QStringLiteral("HTTP API: the answer to %1, which had shut its side, went out cut "
                                               "short (%2 of %3 bytes)")
                                    .arg(client)
                                    .arg(sent)
                                    .arg(bytes.size());
    return true;
}

// The program's end has shut the listening socket down: the library no
// longer watches it (readable for good, it takes nothing), and it is closed
// once the library has stopped.
int HttpReactor_MG::stopListening(MHD_Daemon* daemon)
{
    const int fd = MHD_quiesce_daemon(daemon);
    qInfo("HTTP API: no longer takes connections, the program ends");
    return fd;
}

void HttpReactor_MG::loop(MHD_Daemon* daemon)
{
    const MHD_DaemonInfo* info = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_EPOLL_FD);
    const int epollFd = info ? info->epoll_fd : -1;
    bool linesWatched = false;
    while (loop_running.loadAcquire()) {
        if (m_quiescedFd < 0 && !ServingSockets::serving())
            m_quiescedFd = stopListening(daemon);
        int timeout = kLoopTimeoutMs;
        MHD_UNSIGNED_LONG_LONG due = 0;
        if (MHD_get_timeout(daemon, &due) == MHD_YES && due < static_cast<MHD_UNSIGNED_LONG_LONG>(timeout))
            timeout = int(due);
        markPaces();
        const int overdue = closeOverdue();
        if (overdue >= 0 && overdue < timeout)
            timeout = overdue;
        const int turnDue = passTurns();
        if (turnDue >= 0 && turnDue < timeout)
            timeout = turnDue;
        // the library's next pass tells at once whether it still reads them
        if (linesWatched)
            timeout = 0;
        pollfd fds[2] = {{epollFd, POLLIN, 0}, {m_core->wakeFd, POLLIN, 0}};
        if (::poll(fds, 2, timeout) > 0 && (fds[1].revents & POLLIN)) {
            quint64 count = 0;
            const ssize_t n = ::read(m_core->wakeFd, &count, sizeof count);
            Q_UNUSED(n)
        }
        drainOutbox();
        passTurns(); // the paths its answers have freed
        MHD_run(daemon);
        linesWatched = refuseOverlongChunkLines();
        m_peerLog.report();
        heartbeat.storeRelease(curtime_qint64_2_int());
    }
}

// The library must not stop with suspended connections: each is resumed and
// closed by its handler's refusal. Requests that complete meanwhile are not
// admitted (they would be suspended anew), and the closing is repeated until
// none is left.
void HttpReactor_MG::closeSuspended(MHD_Daemon* daemon)
{
    m_stopping = true;
    do {
        for (MgRequest* r : qAsConst(m_suspended)) {
            r->suspended = false;
            r->closing = true;
            MHD_resume_connection(r->connection);
        }
        m_suspended.clear();
        MHD_run(daemon);
    } while (!m_suspended.isEmpty());
}

void HttpReactor_MG::run()
{
    // A file reply goes out with sendfile(), which cannot keep a closed peer
    // from raising SIGPIPE: this thread keeps it blocked (the write fails
    // with EPIPE instead), as the library's own threads do.
    sigset_t pipeSignal;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, nullptr);
    const QString url = QStringLiteral("http://%1:%2").arg(address.toString()).arg(port);
    sockaddr_in v4 {};
    sockaddr_in6 v6 {};
    const sockaddr* where = nullptr;
    unsigned int flags =
        MHD_USE_EPOLL | MHD_ALLOW_SUSPEND_RESUME | MHD_USE_ERROR_LOG | MHD_USE_SUPPRESS_DATE_NO_CLOCK;
    QHostAddress a = address;
    if (a == QHostAddress::Any || a == QHostAddress::AnyIPv4 || a.isNull())
        a = QHostAddress(QHostAddress::AnyIPv4);
    if (a.protocol() == QAbstractSocket::IPv6Protocol) {
        v6.sin6_family = AF_INET6;
        v6.sin6_port = htons(port);
        const Q_IPV6ADDR bytes = a.toIPv6Address();
        memcpy(&v6.sin6_addr, bytes.c, sizeof bytes.c);
        where = reinterpret_cast<const sockaddr*>(&v6);
        flags |= MHD_USE_IPv6;
    } else {
        v4.sin_family = AF_INET;
        v4.sin_port = htons(port);
        v4.sin_addr.s_addr = htonl(a.toIPv4Address());
        where = reinterpret_cast<const sockaddr*>(&v4);
    }
    MHD_Daemon* daemon = MHD_start_daemon(
        flags, port, HttpReactorCallbacks::accept, this, HttpReactorCallbacks::access, this,
        MHD_OPTION_EXTERNAL_LOGGER, HttpReactorCallbacks::log, this,
        MHD_OPTION_SOCK_ADDR, where,
        MHD_OPTION_URI_LOG_CALLBACK, HttpReactorCallbacks::uriLog, this,
        MHD_OPTION_NOTIFY_COMPLETED, HttpReactorCallbacks::completed, this,
        MHD_OPTION_NOTIFY_CONNECTION, HttpReactorCallbacks::connection, this,
        MHD_OPTION_CONNECTION_LIMIT, kLibraryConnectionLimit,
        MHD_OPTION_CONNECTION_TIMEOUT, unsigned(qMax(kStallTimeoutSeconds, m_loopIdleTimeoutMs / 1000 + 1)),
        MHD_OPTION_SIGPIPE_HANDLED_BY_APP, 1,
        MHD_OPTION_END);
    if (!daemon) {
        qWarning() << "[NT_MONGOOSE]" << "Cannot listen on %s. Use http://ADDR:PORT or :PORT" << url;
        NET_TSAN_RELEASE(&m_started);
        NET_TSAN_RELEASE(&loop_running);
        m_started.release();
        return;
    }
    const MHD_DaemonInfo* listening = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_LISTEN_FD);
    const int listenFd = listening ? listening->listen_fd : -1;
    ServingSockets::enrol(listenFd);
    const MHD_DaemonInfo* bound = MHD_get_daemon_info(daemon, MHD_DAEMON_INFO_BIND_PORT);
    m_listeningPort.storeRelease(bound ? bound->port : port);
    heartbeat.storeRelease(curtime_qint64_2_int());
    qInfo().noquote() << QStringLiteral("HTTP API listening on %1:%2").arg(a.toString()).arg(listeningPort());
    NET_TSAN_RELEASE(&m_started);
    m_started.release();
    loop(daemon);
    closeSuspended(daemon);
    ServingSockets::withdraw(listenFd);
    MHD_stop_daemon(daemon);
    if (m_quiescedFd >= 0)
        ::close(m_quiescedFd); // no longer the library's
    m_quiescedFd = -1;
    // The library reported every connection's end; nothing is left, but a
    // restart must not meet anything of this run.
    m_turns.clear();
    qDeleteAll(m_requests);
    m_requests.clear();
    m_suspended.clear();
    m_clients.clear();
    m_clientsPerAddress.clear();
    m_leaving = 0;
    m_bufferedBodies = 0;
    m_stopping = false;
    m_peerLog.reportAll();
    NET_TSAN_RELEASE(&loop_running);
}
