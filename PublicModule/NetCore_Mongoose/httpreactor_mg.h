#pragma once
// The HTTP server of the HTTP API, on libmicrohttpd. One loop thread owns the
// library's daemon and every connection: it admits or refuses each complete
// request (queue length, a path still being handled for the same address,
// no route), lets one for a path handled for another address wait its turn
// (httpreactor_mg_turns.cpp), parks the admitted ones (suspended
// connections) and queues their records for three
// worker threads, which call the route handlers. Handlers answer from any
// thread through finishWorkAction / finishWorkAction_ParamError: the reply is
// composed there, put into the outbox under the reactor mutex and the loop is
// woken through its own eventfd; only the loop thread resumes a connection
// and gives the library its reply.
//
// A second road streams the bodies of upload paths into cache files
// (httpreactor_mg_upload.cpp).
//
// When the program ends, the listening socket and every connection are shut
// down at once (servingsockets.h): clients are refused, not left waiting.
//
// Bounds: 128 connections and 32 per client address. With all 128 taken, a
// client from an address under its share (128 divided among the addresses
// holding places, the newcomer's counted, at least 1 and at most 32) takes
// the place of a connection that waits, whatever its address: first one idle
// before or between requests of an address holding more than its share, then
// one whose head is coming, whose body comes slower than the body rate or
// whose answer its reader takes slower than that (the pace of the last 5 to
// 10 s), then the longest-held connection of the address holding the most
// beyond its share, whatever its pace, and last one idle of an address within
// its share (a client's one kept-alive connection); within each of the
// others, the longest-waiting of the address holding the most beyond its
// share, or of all when none holds more. An address holding no place gets one
// while any address holds more than one, and only 128 addresses holding one
// place each fill the server. A request being handled, and a body or an
// answer going at the rate from an address within its share, are never closed
// for it; any other client is closed as soon as it is accepted. A
// connection's next request within 10 s of its opening or its last answer
// (announced as "Keep-Alive: timeout=10"); from the request's first line, its
// head within 10 s and the whole request within that time plus its declared
// body at 4096 bytes a second, at most 30 s (uploads: no such bound); a body
// byte at least every 30 s; an answer out within 10 s plus its size at the
// body rate (all settings), and closed when nothing of it moves for 60 s. A
// body of at most its path's limit (64 KB unless the route names another, at
// most 20971519 bytes; 413 at the head, or for a chunked one as soon as it
// passes the limit or a chunk-size line does not fit the library's read
// buffer); Content-Length headers that differ, Content-Length beside
// Transfer-Encoding, a transfer coding other than chunked: 400; each closes
// the connection. A path with no route is answered at its head, its body
// unread; 256 MiB of bodies received and not yet admitted, counted as their
// bytes arrive; a queue of limit_max_recvdatas + 1 records. JSON bodies are
// parsed by the worker that takes the record, not on the loop.
//
// A client that shuts its sending side once its request is out gets its
// answer: one in memory of at most 64 KB is written past the library, which
// would close such a connection unanswered (a file answer is left to it).
// What clients cause request by request (each request received, a refusal
// of a kind) is logged as counts per kind and address (peerlogsummary.h).

#include "clientallowlist.h"
#include "ctask_formdata_mongoose.h"
#include "netcoresettings.h"
#include "netmutex.h"
#include "peerlogsummary.h"

#include <QAtomicInt>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QPair>
#include <QSemaphore>
#include <QSet>
#include <QSharedPointer>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QWaitCondition>

#include <functional>
#if defined(CORVANE_TSAN_BUILD)
#include <condition_variable>
#endif

struct MHD_Connection;
struct MHD_Daemon;
struct MgRequest;

// A reply as the loop hands it to the library: status, header lines in
// order ("Content-Length" is the library's, from the body), body. Error
// replies close the connection after sending.
struct HttpReply_MG
{
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    QByteArray body;
    QSharedPointer<const CTask_ReplyFile> file; // the body instead, when set
    bool close = false;

    QByteArray header(const QByteArray& name) const;
};

// An admitted request waiting for a worker. A JSON body is parsed by the
// worker that takes it, so that a large one never holds up the loop.
struct HttpQueuedRequest
{
    QSharedPointer<CTask_FormData_Mongoose> record;
    bool parseJson = false;
    QByteArray jsonBody;
};

// The workers' wait for the queue, on the reactor mutex. In ThreadSanitizer
// builds both are the standard library's, which the tool sees.
#if defined(CORVANE_TSAN_BUILD)
class HttpQueueCondition
{
public:
    void wait(NetMutex* mutex) { m_condition.wait(*mutex); }
    void wakeOne() { m_condition.notify_one(); }
    void wakeAll() { m_condition.notify_all(); }

private:
    std::condition_variable_any m_condition;
};
#else
using HttpQueueCondition = QWaitCondition;
#endif

// What the loop thread shares with the threads that answer, and with the
// answer tokens (which may outlive the reactor).
class HttpReactorCore
{
public:
    HttpReactorCore();
    ~HttpReactorCore();
    // Puts a reply into the outbox and wakes the loop (any thread). A path
    // given is no longer being handled: its answer is on the way, and the
    // client's next request for it must not meet the working mark.
    void post(quint64 request, HttpReply_MG reply, const QString& answeredPath = QString());
    void wake();

    // Marks a path as being handled; returns the mark's number (the path's
    // current one when it is already marked).
    quint64 markPath(const QString& path);
    // Removes the path's mark when it is still the given one: a guard that
    // outlives its answer leaves alone the mark of the client's next request.
    void unmarkPath(const QString& path, quint64 mark);

    // The reactor mutex: guards queue, working_urls, working_marks, guarded,
    // outbox and workers_running.
    NetMutex mutex;
    HttpQueueCondition queueCondition;
    QList<HttpQueuedRequest> queue;
    QStringList working_urls;
    QHash<QString, quint64> working_marks; // the number of each path's mark
    QSet<QString> guarded;                 // paths whose handlers have marked them (one at a time)
    quint64 lastMark = 0;
    QList<QPair<quint64, HttpReply_MG>> outbox;
    bool workers_running = true;
    int wakeFd = -1; // eventfd the loop polls beside the library's epoll descriptor
};

class HttpReactor_MG : public QThread
{
    Q_OBJECT
public:
    using Handler = std::function<void(const CTask_FormData_Mongoose&)>;

    static constexpr qint64 kMaxRecvSize = 20971520;     // a declared body this long or longer: 413
    // The body limit of a route that names none: a route added later is
    // bounded unless it asks for more.
    static constexpr qint64 kDefaultBodyLimit = 64 * 1024;
    static constexpr int kMaxConnections = 128;
    // A quarter of the total: a few misbehaving clients leave room for the rest.
    static constexpr int kMaxConnectionsPerAddress = 32;
    // The least share of an address while every place is taken: one, so that
    // an address holding none gets one while any holds more than one.
    static constexpr int kMinConnectionsPerAddress = 1;
    // The pace of a body or an answer is that of the last 5 to 10 s, so that
    // a burst at its start does not count for long after.
    static constexpr qint64 kPaceWindowMs = 5000;
    // The library closes a connection on which nothing has moved this long.
    static constexpr int kStallTimeoutSeconds = 60;
    static constexpr int kDefaultIdleTimeoutMs = 10000;
    static constexpr int kDefaultHeadTimeoutMs = 10000;
    static constexpr int kDefaultBodyTimeoutMs = 30000;
    static constexpr int kDefaultRequestTimeoutMs = 30000;
    static constexpr int kDefaultTurnTimeoutMs = 10000;
    static constexpr qint64 kDefaultBodyRate = 4096; // bytes a second
    static constexpr qint64 kDefaultBodyBudget = qint64(256) * 1024 * 1024;
    static constexpr qint64 kDefaultUploadLimit = qint64(1024) * 1024 * 1024;
    static constexpr int kMaxHeaders = 30;
    static constexpr int kMaxUploadDescriptor = 1023;
    // The longest answer written for the library to a client that has shut
    // its sending side (see sendToHalfClosed).
    static constexpr int kMaxHalfClosedAnswer = 64 * 1024;

    explicit HttpReactor_MG(QObject* parent = nullptr);
    ~HttpReactor_MG() override;

    virtual void set_limit_max_recvdatas(int limit);
    virtual int get_limit_max_recvdatas() const;
    // On (the default): a path whose handler marks it (CLimit_List_WorkingUrl)
    // runs one request at a time; a second request for it from the address
    // whose request runs is refused with 503, one from another address waits
    // for its turn (at most the turn time-out, then 503).
    virtual void set_limit_onlyurl(bool on);
    virtual bool get_limit_onlyurl() const;
    // Stops loop and workers (dropping what waits), then listens on the
    // address and port and starts them again. Returns true; whether listening
    // worked shows in listeningPort().
    virtual bool reAction(const QHostAddress& address, unsigned short port);
    // Stops the loop (closing every connection) and then the workers.
    void stop();

    // The thread runs and its last pass is under 2 s old.
    bool isRunning_mg() const;
    // The port listened on (the real one for port 0); 0 when not listening.
    quint16 listeningPort() const;
    // Admitted records waiting for a worker.
    int queuedCount() const;
    // Client connections open now.
    int openConnections() const { return m_openConnections.loadAcquire(); }

    // Any thread: composes the reply and hands it to the loop.
    void finishWorkAction(const CTask_FormData_Mongoose& reply);
    // Any thread: error reply with status code and the text as a text/html
    // body; the connection closes after it.
    void finishWorkAction_ParamError(const CTask_FormData_Mongoose& task, int code, const QString& text);

    // The reply writers: status 200, header lines in name order.
    static HttpReply_MG Reply_Integrality_Json(const CTask_FormData_Mongoose& reply);
    static HttpReply_MG Reply_Integrality_Empty(const CTask_FormData_Mongoose& reply);
    static HttpReply_MG Reply_Integrality_BinaryStream(const CTask_FormData_Mongoose& reply);
    // False when the file cannot be read (then the missing-file reply is sent).
    static bool Reply_Integrality_File(const CTask_FormData_Mongoose& reply, HttpReply_MG* out);
    // The reply's open file as the body, sent by the library from its descriptor.
    static HttpReply_MG Reply_Integrality_OpenFile(const CTask_FormData_Mongoose& reply);
    static HttpReply_MG Reply_Integrality_MultiPart(const CTask_FormData_Mongoose& reply);
    // An error reply as the loop sends it.
    static HttpReply_MG errorReply(int code, const QByteArray& text,
                                   const QByteArray& contentType = "text/html; charset=UTF-8");
    // The type of a file name's suffix (exact, case-sensitive); octet-stream otherwise.
    static QString mimeTypeOf(const QString& path);

    // Query pairs of a raw query string, keys and values not decoded.
    static QMap<QString, QVariant> parseQuery(const QByteArray& rawQuery);

    // The upload cache folder: existing leftovers of ours are removed, a
    // missing folder is created.
    void set_cachefile_path(const QString& path);
    QString get_cachefile_path() const;
    // Bodies of upload paths larger than this are refused (413 at the head,
    // a chunked one is closed when it passes it).
    void setUploadLimit(qint64 bytes);
    qint64 uploadLimit() const;
    // Bytes of bodies received for requests not yet admitted, over all
    // connections: a head whose body would pass it, with what is held now,
    // is refused with 503; a body that passes it as it comes is closed.
    void setBodyBudget(qint64 bytes);
    // A connection that has not begun a request (sent its request line) the
    // idle time-out after its opening or its last answer is closed; the
    // answers announce it in whole seconds ("Keep-Alive: timeout=…"). From
    // the request line on, a connection that has not delivered the whole
    // head within the head time-out is closed, however many bytes trickle
    // in; so is one whose body brings no byte for the body time-out, and one
    // whose request is not complete the head time-out plus its declared body
    // (a chunked one: its path's limit) at the body rate after the request
    // line, or the request time-out after it, whichever comes first. Upload
    // bodies have no whole-request bound. An answer not out the head
    // time-out plus its size at the body rate after it began is given up.
    // All take effect at the next reAction.
    void setIdleTimeout(int ms);
    void setHeadTimeout(int ms);
    void setBodyTimeout(int ms);
    void setRequestTimeout(int ms);
    // How long a request waits for its turn at a path another address's
    // request holds (see set_limit_onlyurl) before it is answered 503. Takes
    // effect at the next reAction.
    void setTurnTimeout(int ms);
    void setBodyRate(qint64 bytesPerSecond);

    // Clients let in (empty: everyone); refusals are logged.
    void setAllowedClients(const QStringList& entries);
    QStringList allowedClients() const;

    // Path to handler, and the longest body a path takes (bytes, at most
    // kMaxRecvSize - 1; a path not named takes kDefaultBodyLimit). Filled before reAction: the loop and the
    // workers use the copy reAction takes while they are stopped, so a change
    // made while they run waits for the next start.
    QMap<QString, Handler> routes;
    QMap<QString, Handler> upload_routes;
    QMap<QString, qint64> body_limits;

signals:
    void sigRecvMessage(const CTask_FormData_Mongoose& formdata);

protected:
    void run() override;

private:
    friend class CLimit_List_WorkingUrl;
    friend struct HttpReactorCallbacks;

    // The requests of a path: those admitted and not yet answered (by
    // number, with their addresses), those waiting for their turn in order,
    // and the address of the last admitted.
    struct RouteTurn
    {
        QHash<quint64, QString> running;
        QList<MgRequest*> waiting;
        QString lastPeer;
    };
    // The tables the running loop and workers read, without a lock.
    struct RouteTable
    {
        QMap<QString, Handler> routes;
        QMap<QString, Handler> uploads;
        QMap<QString, qint64> bodyLimits;
    };
    // Where a connection stands.
    enum class Phase
    {
        Idle,    // no request begun since its opening or its last answer
        Head,    // a request line in, the rest of the head coming
        Body,    // the head in, the body coming
        Turn,    // the request complete, waiting for its turn at its path
        Handled, // the request admitted: its handler runs
        Answer,  // its answer ready or going out
    };
    // The bytes a body or an answer had moved at a moment.
    struct PaceMark
    {
        qint64 ms = 0;
        qint64 bytes = 0;
    };
    // A client connection as the loop tracks it.
    struct ClientConnection
    {
        QString peer;
        int socket = -1;
        quint64 opened = 0;      // the order of its opening: the lowest has held its place longest
        quint64 age = 0;         // the order of the start of its wait: the lowest has waited longest
        qint64 sinceMs = 0;      // its opening or last answer (Idle), its request line (Head, Body),
                                 // its answer's start (Answer)
        qint64 dueMs = 0;        // when it is closed unless it moves on; 0: never (Handled)
        qint64 requestDueMs = 0; // the deadline of the whole request; 0: none
        qint64 bodyBytes = 0;    // of the body, received
        qint64 ackedBefore = -1; // the peer's acknowledged bytes when the answer began; -1: unknown
        qint64 answerSize = 0;   // the bytes of the answer after its head
        bool chunked = false;    // its body comes in chunks
        // Of a chunked body: the bytes the library had taken from the socket
        // when input waited after its pass (-1: none waited), and how many
        // passes since then it has taken none.
        qint64 takenWhenInputWaited = -1;
        int passesTakingNothing = 0;
        // Two marks of the bytes moved (the body's received, the answer's
        // acknowledged), taken a pace window apart: the pace is judged from
        // the older one, between one and two windows ago.
        PaceMark paceFrom;
        PaceMark paceLast;
        Phase phase = Phase::Idle;
        bool leaving = false;    // shut down; the library has yet to report its end
    };
    using ClientTable = QHash<MHD_Connection*, ClientConnection>;

    void stopLoop();
    void stopWorkers();
    void startWorkers();
    void onWorkAction();
    // The oldest queued request, waiting for one; false when the workers stop.
    bool takeNext(HttpQueuedRequest* entry);
    void loop(MHD_Daemon* daemon);
    // Stops watching the listening socket; returns it, now ours to close.
    int stopListening(MHD_Daemon* daemon);
    void drainOutbox();
    void closeSuspended(MHD_Daemon* daemon);
    void clientOpened(MHD_Connection* conn);
    void clientClosed(MHD_Connection* conn);
    // Why a client from the address gets no place; empty when it gets one
    // (it may be made for it).
    QString refusalOf(const QString& address);
    int placesTaken() const { return m_clients.size() - m_leaving; }
    int shareOf(const QString& address) const;
    // How readily a connection is closed for a newcomer, first to last.
    enum class CloseRank
    {
        IdleBeyondShare, // idle, its address holding more than its share
        Lagging,         // its head coming, or its body or answer behind the body rate
        BeyondShare,     // keeping pace (or its pace not told), its address holding more than its share
        IdleWithinShare, // idle, its address within its share: a client's kept-alive place
        Never,
    };
    // The order in which connections go for a newcomer: by rank; within one,
    // that of the address holding the most beyond its share (an address
    // within it counts as holding none); then the one that has waited
    // longest (for one that keeps pace: held its place longest).
    struct VictimOrder
    {
        CloseRank rank = CloseRank::Never;
        int heldBeyondShare = 0; // the places its address holds, when more than its share
        quint64 since = 0;       // the order of the start of its wait, or of its opening
        bool goesBefore(const VictimOrder& other) const;
    };
    // Closes the connection that goes first for a newcomer from the address,
    // whose share is given; false when none may go.
    bool makeRoomFor(const QString& address, int share);
    // The rank of the connection for a newcomer; `overShare`: its address
    // holds more than its share.
    CloseRank closeRank(MHD_Connection* conn, const ClientConnection& c, qint64 now, bool overShare) const;
    // The first rank the connection's phase allows, without asking the system.
    static CloseRank leastRank(const ClientConnection& c, bool overShare);
    // Whether the bytes moved by now (`bytes`) keep up with the body rate
    // since the older pace mark, allowing a round trip and a window of
    // buffers.
    bool keepsPace(const ClientConnection& c, qint64 bytes, qint64 now) const;
    // The pace marks of a body or an answer that begins with `bytes` moved,
    // and the next mark of each once a window has passed since its last.
    static void beginPace(ClientConnection& c, qint64 bytes, qint64 now);
    void markPaces();
    // Shuts the connection down; its place is free at once. An answer going
    // out is reset, not finished.
    void letGo(ClientTable::iterator it);
    // Lets go the connections of the address whose peer has closed them
    // when idle or having taken its whole answer; whether there was one.
    bool letGoClosed(const QString& address);
    void forgetPlace(const QString& address);
    // The connection's phases and their deadlines: the next request (from
    // now: its opening or its last answer), its head once its request line
    // is in, its body once the head is in (`bodyBytes` it declares; < 0: no
    // bound for the whole; `chunked`: it comes in chunks), its body's
    // progress, none while its request is handled, and its answer of `bytes`.
    // The connection as tracked, unless it is let go.
    ClientConnection* tracked(MHD_Connection* conn);
    void awaitRequest(MHD_Connection* conn);
    void requestBegins(MHD_Connection* conn);
    void awaitBody(MHD_Connection* conn, qint64 bodyBytes, bool chunked);
    void bodyArrived(MHD_Connection* conn, qint64 bytes);
    void requestHandled(MHD_Connection* conn);
    void answerBegins(MHD_Connection* conn, qint64 bytes);
    // Closes the connections past their deadline; the time to the next one (ms, -1 none).
    int closeOverdue();
    // After each pass of the library: answers 413 and closes a chunked body
    // whose input the library no longer reads, its read buffer full of one
    // chunk-size line (it would wait for the line's end until a deadline).
    // True when input waits in a chunked body that the library's next pass
    // must show read or not.
    bool refuseOverlongChunkLines();
    void logOverdue(const ClientConnection& c, qint64 now);
    qint64 bodyLimitOf(const QByteArray& path) const;
    static HttpReply_MG payloadTooLarge(const QByteArray& why);
    // The 413 at the head of a body declared over its limit (why: the
    // limit, in its text), logged as counts per address.
    int refuseDeclaredBody(MHD_Connection* conn, const MgRequest* r, qint64 declared, const QByteArray& why);
    void logLibrary(const char* format, const QString& text);

    // ---- the library's callbacks (loop thread)
    bool acceptClient(const struct sockaddr* addr);
    int onAccess(MHD_Connection* conn, const char* method, const char* upload, size_t* size, void** cls);
    MgRequest* newRequest(MHD_Connection* conn, const char* uri);
    void endRequest(MHD_Connection* conn, const void* expected);
    int onHead(MHD_Connection* conn, const char* method, MgRequest* r);
    int onBody(MHD_Connection* conn, MgRequest* r, const char* data, size_t size);
    // A refusal given while the body comes, when the library takes no reply
    // any more: written to the socket as the library would, the connection
    // then let go. Returns MHD_NO.
    int refuseMidBody(MHD_Connection* conn, const HttpReply_MG& reply);
    // The reply's bytes as the library would write them, closing the
    // connection; its head alone for a HEAD request.
    static QByteArray closingBytes(const HttpReply_MG& reply, bool withBody);
    // Gives a suspended request its answer and resumes it.
    void resumeWithAnswer(MgRequest* r, HttpReply_MG reply);
    // The answer to a client that has shut its sending side, written to the
    // socket whole (or cut short); false when nothing was written.
    bool sendToHalfClosed(MgRequest* r, const HttpReply_MG& reply);
    int onFullMessage(MHD_Connection* conn, const char* method, MgRequest* r);
    // Gives the library the reply (a refusal, or an answer), its deadline
    // begun.
    int queueReply(MHD_Connection* conn, const HttpReply_MG& reply);
    // Admission under the reactor mutex: a refusal reply, or none (admitted).
    bool preprocessRecvDatas(const QString& path, HttpReply_MG* refusal);
    HttpQueuedRequest parseAnd2Queue(MHD_Connection* conn, const char* method, MgRequest* r);
    void fillRequestHead(CTask_FormData_Mongoose& t, MHD_Connection* conn, const char* method, const MgRequest* r);
    void suspendAndQueue(MHD_Connection* conn, MgRequest* r, HttpQueuedRequest entry);
    // The request's number and its answer token; the record is the worker's
    // from here.
    void numberRequest(MgRequest* r, HttpQueuedRequest& entry);
    void queueEntry(MgRequest* r, HttpQueuedRequest entry);

    // ---- turns at a path held one at a time (httpreactor_mg_turns.cpp)
    // Whether the complete request must wait for its turn: its path is held
    // one at a time, and a request from another address runs or waits.
    bool waitsItsTurn(MHD_Connection* conn, const QString& path);
    void parkForTurn(MHD_Connection* conn, MgRequest* r, HttpQueuedRequest entry);
    // Each pass: gives the turn of each free path to the request that waits
    // first, of another address than the one served last when there is one;
    // answers 503 to those that waited their bound. Returns the time to the
    // next such bound (ms, -1 none).
    int passTurns();
    MgRequest* nextInTurn(const RouteTurn& turn);
    qint64 expireTurns(const QString& path, RouteTurn& turn, qint64 now);
    void admitParked(MgRequest* r);
    // Answers a parked request with the reply, or closes it (none).
    void refuseParked(MgRequest* r, const HttpReply_MG* reply);
    // A parked request leaves its path's line (it is no longer suspended as
    // such: resumed, refused or gone).
    void unpark(MgRequest* r);
    void turnTaken(MgRequest* r);
    void turnEnded(MgRequest* r);
    // On the worker that takes the record.
    void parseJsonBody(HttpQueuedRequest& entry);
    // The address of the connection's client.
    QString clientOf(MHD_Connection* conn) const;
    void releaseBudget(MgRequest* r);

    // ---- upload road (httpreactor_mg_upload.cpp)
    int onUploadHead(MHD_Connection* conn, const char* method, MgRequest* r);
    int onUploadData(MgRequest* r, const char* data, size_t size);
    int parseAnd2Queue_CacheFile(MHD_Connection* conn, MgRequest* r);
    void tidyCacheFolder() const;
    void removeCacheFiles(const QString& folder) const;

    QSharedPointer<HttpReactorCore> m_core;
    QHostAddress address;
    quint16 port = 65535;
    QAtomicInt loop_running {1};
    QAtomicInt heartbeat {0};
    QAtomicInt m_listeningPort {0};
    QAtomicInt m_openConnections {0};
    QSemaphore m_started;
    int limit_max_recvdatas = 50;
    bool limit_onlyurl = true;
    QString cachefile_path;
    qint64 m_uploadLimit = kDefaultUploadLimit;
    qint64 m_bodyBudget = kDefaultBodyBudget;
    int m_idleTimeoutMs = kDefaultIdleTimeoutMs;
    int m_headTimeoutMs = kDefaultHeadTimeoutMs;
    int m_bodyTimeoutMs = kDefaultBodyTimeoutMs;
    int m_requestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_turnTimeoutMs = kDefaultTurnTimeoutMs;
    qint64 m_bodyRate = kDefaultBodyRate;
    mutable NetMutex m_configMutex; // m_allowed, m_uploadLimit, m_bodyBudget, the time-outs, m_bodyRate
    ClientAllowList m_allowed;
    QSharedPointer<QThreadPool> m_pool; // the worker loops only
    // Written by reAction while the loop and the workers are stopped.
    RouteTable m_table;

    // Loop thread only.
    quint64 m_nextRequest = 0;                 // never reset: ids are not reused
    QHash<MHD_Connection*, MgRequest*> m_requests; // the request of each connection (owned)
    QHash<quint64, MgRequest*> m_suspended;    // admitted, waiting for the answer
    qint64 m_bufferedBodies = 0;
    qint64 m_loopBodyBudget = kDefaultBodyBudget;
    qint64 m_loopUploadLimit = kDefaultUploadLimit;
    int m_loopIdleTimeoutMs = kDefaultIdleTimeoutMs;
    int m_loopHeadTimeoutMs = kDefaultHeadTimeoutMs;
    int m_loopBodyTimeoutMs = kDefaultBodyTimeoutMs;
    int m_loopRequestTimeoutMs = kDefaultRequestTimeoutMs;
    int m_loopTurnTimeoutMs = kDefaultTurnTimeoutMs;
    QHash<QString, RouteTurn> m_turns;         // by path
    qint64 m_loopBodyRate = kDefaultBodyRate;
    QString m_loopCacheFolder;
    bool m_stopping = false;                   // no request is admitted any more
    int m_quiescedFd = -1;                     // the listening socket the library no longer watches
    ClientTable m_clients;
    QHash<QString, int> m_clientsPerAddress;   // places held, leaving connections not counted
    int m_leaving = 0;                         // connections shut down, not yet reported closed
    quint64 m_lastAge = 0;                     // the last order given to an opening or a wait
    std::shared_ptr<NetClock> m_clock = NetClock::steady();
    NetLogThrottle m_refusals;                 // connections refused over the limits
    NetLogThrottle m_overdue;                  // connections closed at a deadline
    NetLogThrottle m_madeRoom;                 // waiting connections closed for a newcomer
    QHash<QByteArray, NetLogThrottle> m_libraryLog; // the library's reports, by their format
    bool m_closingAnswered = false;            // a connection answered aside is being closed
    // What each client causes request by request (received, refused), as
    // counts; the loop and the workers.
    PeerLogSummary m_peerLog;
};

// Marks a path as being handled for the life of the guard; a second request
// for it from the same address is refused meanwhile, one from another
// address waits for its turn (when the same-path limit is on). A set, not a
// counter: the first guard of a path to go, or the first answer to a request
// for it, removes it. A guard whose path was freed by an answer does not
// remove a later mark of that path.
class CLimit_List_WorkingUrl
{
public:
    CLimit_List_WorkingUrl(HttpReactor_MG* reactor, const QString& url);
    ~CLimit_List_WorkingUrl();
    CLimit_List_WorkingUrl(const CLimit_List_WorkingUrl&) = delete;
    CLimit_List_WorkingUrl& operator=(const CLimit_List_WorkingUrl&) = delete;

private:
    QSharedPointer<HttpReactorCore> m_core;
    QString m_url;
    quint64 m_mark = 0;
};
