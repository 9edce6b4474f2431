#pragma once
// One HTTP API request and, built from it, its reply: a plain value type that
// is copied freely and travels as the argument of queued invocations. The
// reactor builds a request record on its loop thread; a handler builds the
// reply as a default record that inherits the request's identity, fills the
// reply fields and hands it back to the reactor.
//
// `connection` is the reactor's own request number (64 bits, increasing, never
// reused), not a socket: a reply for a request whose connection has gone is
// recognised and dropped.

#include <QByteArray>
#include <QJsonObject>
#include <QMap>
#include <QMetaType>
#include <QSharedPointer>
#include <QString>
#include <QVariant>

#include <opencv2/core/mat.hpp>

class HttpReactorCore;

// Shared by every copy of one admitted request and by the replies built from
// it. The first answer takes it; when its last copy goes without an answer
// (a handler that forgot, a queued call that was dropped), the reactor answers
// 500 itself and logs the route, so that no connection waits for ever.
class CTask_AnswerToken
{
public:
    CTask_AnswerToken(quint64 request, const QString& url, const QWeakPointer<HttpReactorCore>& core);
    ~CTask_AnswerToken();
    CTask_AnswerToken(const CTask_AnswerToken&) = delete;
    CTask_AnswerToken& operator=(const CTask_AnswerToken&) = delete;

    // True for the first caller only.
    bool take();
    bool answered() const;

private:
    quint64 m_request;
    QString m_url;
    QWeakPointer<HttpReactorCore> m_core;
    QAtomicInt m_answered {0};
};

// An open regular file that a reply sends: the library is handed the
// descriptor, so what was checked is what goes out. Closed with the last copy.
class CTask_ReplyFile
{
public:
    CTask_ReplyFile(int fd, qint64 size) : m_fd(fd), m_size(size) {}
    ~CTask_ReplyFile();
    CTask_ReplyFile(const CTask_ReplyFile&) = delete;
    CTask_ReplyFile& operator=(const CTask_ReplyFile&) = delete;
    int fd() const { return m_fd; }
    qint64 size() const { return m_size; }

private:
    int m_fd;
    qint64 m_size;
};

// Request and reply fields (the reply fields are unused on a request).
struct TFM_Data
{
    QString url;            // path without the query: the route key
    QString method;
    QString content_type;   // request: "Content-Type"; reply: overrides the writer's type
    QString user_agent;     // the task id; never empty on an admitted request
    QString device_id;      // reply: the device identifier ("Device-ID")
    QString user_id;        // request: "User-ID"
    QMap<QString, QVariant> query;   // request: query pairs as strings (JSON values on an upload)
    QMap<QString, QVariant> headers; // request: headers; reply: extra headers, in key order
    int code = 0;                    // reply: "code" of the JSON body
    QString msg = QStringLiteral("OK"); // reply: "msg" of the JSON body
    QByteArray bytes;       // request: raw body unless exactly JSON; reply: octet-stream body
    QJsonObject json;       // request: the JSON object body; reply: "result"
    QMap<QString, QVariant> parts;   // reply: named JSON parts of a multipart body
    QMap<QString, cv::Mat> images;   // reply: named images of a multipart body
    QString file_path;      // request: the cached upload; reply: the file to send
};

struct CTask_FormData_Mongoose : TFM_Data
{
    quint64 connection = 0;          // the reactor's request number
    const void* message = nullptr;   // the library's connection, during admission only
    QString peer_ip;                 // dotted IPv4 (or the IPv6 text)
    QSharedPointer<CTask_AnswerToken> answer;
    // Reply: an open file to send in place of file_path's (which still
    // names it, for its type).
    QSharedPointer<const CTask_ReplyFile> file;

    // Copies connection, message, peer_ip, url, method, user_agent, device_id,
    // user_id and the answer token; nothing of the payload or the headers.
    void inherit(const CTask_FormData_Mongoose& formdata);
    // "Access-Control-Allow-Origin" and "Access-Control-Allow-Methods", each "*".
    void addAccessControl();
};
Q_DECLARE_METATYPE(CTask_FormData_Mongoose)

// Registers the record for queued invocations (idempotent).
void registerHttpApiMetaTypes();
