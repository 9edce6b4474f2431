#pragma once
// The loop thread's state of one request on a connection, kept as the
// library's per-request pointer from the raw URI on until the request ends.

#include "httpreactor_mg.h"

#include <QByteArray>

#include <memory>

struct MHD_Connection;

// A body streamed into a cache file (upload paths).
struct MgUpload
{
    QString file;         // absolute path of the cache file
    QByteArray descriptor; // compact JSON: cache_file, url, method, query, headers
    int fd = -1;          // -1: the file could not be made; the body is counted and dropped
    qint64 expected = -1; // declared length; -1 chunked
    qint64 received = 0;
    ~MgUpload();
    void closeFile();
};

struct MgRequest
{
    QByteArray rawUri;    // as the client sent it
    QByteArray path;      // before "?", not decoded: the route key
    QByteArray query;     // after the first "?"
    bool started = false; // the head has been handled
    QByteArray body;
    qint64 budgeted = 0;  // bytes counted in the reactor's body budget
    quint64 id = 0;       // request number once admitted
    MHD_Connection* connection = nullptr;
    bool suspended = false;
    bool closing = false; // the daemon stops: close when resumed
    bool answeredAside = false; // its answer went into the socket past the library: close when resumed
    bool headOnly = false; // a HEAD request: its answer has no body
    std::unique_ptr<HttpReply_MG> reply;
    std::unique_ptr<MgUpload> upload;
    // Waiting for its turn at its path (suspended meanwhile): its record, its
    // address and the end of its wait.
    std::unique_ptr<HttpQueuedRequest> parked;
    QString peer;
    qint64 turnDueMs = 0;
    bool holdsTurn = false; // admitted, its answer not yet taken

    explicit MgRequest(const char* uri);
    // A record that never reached a worker is nobody's to answer.
    ~MgRequest();
    MgRequest(const MgRequest&) = delete;
    MgRequest& operator=(const MgRequest&) = delete;
};

// Library callbacks and small helpers shared by the loop and the upload road.
namespace mgdetail {
// The request's headers in order, up to 30, until the first one with an
// empty name or value.
QList<QPair<QString, QString>> headerList(MHD_Connection* conn);
// The client's address as text (dotted IPv4 for IPv4 peers).
QString peerAddress(MHD_Connection* conn);
// The declared body length; -1 when none is declared (chunked, or no body).
qint64 declaredLength(MHD_Connection* conn);
// The connection's socket; -1 when the library does not tell it.
int socketOf(MHD_Connection* conn);
// Whether the peer has closed the connection (its end of input, or a
// reset), which the library may not have seen yet, with nothing sent before
// its end left unread.
bool peerClosed(MHD_Connection* conn);
} // namespace mgdetail
