// The reply writers: a finished reply record becomes status, header lines and
// body. Header lines come out sorted by name (the record's map order); the
// library adds "Content-Length" from the body after them.

#include "httpreactor_mg.h"

#include "publictools.h"

#include <QDebug>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonDocument>
#include <QMap>

namespace {

const QByteArray kBoundary = QByteArrayLiteral("------------------------tcpservreactor");
constexpr qint64 kFilePiece = 64 * 1024;
// A reply is built whole in memory: a larger file is not sent.
constexpr qint64 kMaxFileReply = qint64(1) << 30;

using HeaderMap = QMap<QString, QVariant>;

HttpReply_MG fromMap(const HeaderMap& headers, QByteArray body)
{
    HttpReply_MG r;
    for (auto it = headers.constBegin(); it != headers.constEnd(); ++it)
        r.headers.append({it.key().toUtf8(), it.value().toString().toUtf8()});
    r.body = std::move(body);
    return r;
}

// Steps 1 to 5 of the JSON, empty, byte-stream and multipart writers.
HeaderMap bodyHeaders(const CTask_FormData_Mongoose& reply, const QString& defaultType)
{
    HeaderMap h;
    h.insert(QStringLiteral("Content-Type"), defaultType);
    for (auto it = reply.headers.constBegin(); it != reply.headers.constEnd(); ++it)
        h.insert(it.key(), it.value());
    if (!reply.content_type.isEmpty())
        h.insert(QStringLiteral("Content-Type"), reply.content_type);
    h.insert(QStringLiteral("User-Agent"), reply.user_agent.isEmpty() ? new_uuid(0) : reply.user_agent);
    h.insert(QStringLiteral("Device-ID"), reply.device_id);
    return h;
}

// The file writers' headers: the type of the file's name unless the reply
// gives one.
HeaderMap fileHeaders(const CTask_FormData_Mongoose& reply)
{
    HeaderMap h;
    for (auto it = reply.headers.constBegin(); it != reply.headers.constEnd(); ++it)
        h.insert(it.key(), it.value());
    h.insert(QStringLiteral("Content-Type"),
             reply.content_type.isEmpty() ? HttpReactor_MG::mimeTypeOf(reply.file_path) : reply.content_type);
    h.insert(QStringLiteral("User-Agent"), reply.user_agent.isEmpty() ? new_uuid(0) : reply.user_agent);
    h.insert(QStringLiteral("Device-ID"), reply.device_id);
    return h;
}

QByteArray jsonBody(const CTask_FormData_Mongoose& reply)
{
    // Keys in this order: Qt's compact writer sorts them, and code < msg < result.
    QJsonObject o;
    o.insert(QStringLiteral("code"), reply.code);
    o.insert(QStringLiteral("msg"), reply.msg);
    o.insert(QStringLiteral("result"), reply.json);
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

void appendLine(QByteArray& out, const QByteArray& line)
{
    out += line;
    out += "\r\n";
}

void appendJsonPart(QByteArray& out, const QString& name, const QJsonObject& object)
{
    appendLine(out, kBoundary);
    appendLine(out, "Content-Disposition: form-data; name=\"" + name.toUtf8() + '"');
    appendLine(out, "Content-Type: application/json");
    appendLine(out, QByteArray());
    appendLine(out, QJsonDocument(object).toJson(QJsonDocument::Compact));
}

// The image's bytes without row gaps: channels x columns x rows bytes from
// the start of its pixel data (8-bit images, which is what handlers give).
QByteArray rawPixels(const cv::Mat& image)
{
    const cv::Mat m = image.isContinuous() ? image : image.clone();
    const qint64 want = qint64(m.channels()) * m.cols * m.rows;
    const qint64 have = qint64(m.total()) * qint64(m.elemSize());
    return QByteArray(reinterpret_cast<const char*>(m.data), int(qMin(want, have)));
}

void appendImage(QByteArray& out, const QString& key, const cv::Mat& image)
{
    // Member order channels, data_type, datakey, size_height, size_width is
    // the writer's alphabetical order.
    QJsonObject info;
    info.insert(QStringLiteral("channels"), image.channels());
    info.insert(QStringLiteral("data_type"), QStringLiteral("data_type"));
    info.insert(QStringLiteral("datakey"), key);
    info.insert(QStringLiteral("size_height"), image.rows);
    info.insert(QStringLiteral("size_width"), image.cols);
    appendJsonPart(out, key + QStringLiteral("-info"), info);

    const QByteArray raw = rawPixels(image);
    appendLine(out, kBoundary);
    appendLine(out, "Content-Disposition: form-data; name=\"" + key.toUtf8() + '"');
    appendLine(out, "Content-Type: application/octet-stream");
    appendLine(out, "Content-Length: " + QByteArray::number(raw.size()));
    appendLine(out, QByteArray());
    appendLine(out, raw);
}

} // namespace

QByteArray HttpReply_MG::header(const QByteArray& name) const
{
    for (const auto& h : headers)
        if (h.first.compare(name, Qt::CaseInsensitive) == 0)
            return h.second;
    return QByteArray();
}

HttpReply_MG HttpReactor_MG::Reply_Integrality_Json(const CTask_FormData_Mongoose& reply)
{
    return fromMap(bodyHeaders(reply, QStringLiteral("application/json")), jsonBody(reply));
}

HttpReply_MG HttpReactor_MG::Reply_Integrality_Empty(const CTask_FormData_Mongoose& reply)
{
    return Reply_Integrality_Json(reply);
}

HttpReply_MG HttpReactor_MG::Reply_Integrality_BinaryStream(const CTask_FormData_Mongoose& reply)
{
    return fromMap(bodyHeaders(reply, QStringLiteral("application/octet-stream")), reply.bytes);
}

bool HttpReactor_MG::Reply_Integrality_File(const CTask_FormData_Mongoose& reply, HttpReply_MG* out)
{
    QFile file(reply.file_path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    // Read to the end: the length announced is what was read, also when the
    // file changes meanwhile.
    if (file.size() > kMaxFileReply) {
        qWarning().noquote() << "HTTP API: file too large to send:" << reply.file_path;
        return false;
    }
    QByteArray body;
    body.resize(int(file.size()));
    qint64 got = 0;
    for (;;) {
        if (got == body.size() && got < kMaxFileReply)
            body.resize(int(qMin<qint64>(got + kFilePiece, kMaxFileReply)));
        const qint64 n = got < body.size() ? file.read(body.data() + got, body.size() - got) : 0;
        if (n <= 0)
            break;
        got += n;
    }
    body.resize(int(got));
    *out = fromMap(fileHeaders(reply), std::move(body));
    return true;
}

HttpReply_MG HttpReactor_MG::Reply_Integrality_OpenFile(const CTask_FormData_Mongoose& reply)
{
    HttpReply_MG out = fromMap(fileHeaders(reply), QByteArray());
    out.file = reply.file;
    return out;
}

HttpReply_MG HttpReactor_MG::Reply_Integrality_MultiPart(const CTask_FormData_Mongoose& reply)
{
    QByteArray body;
    for (auto it = reply.parts.constBegin(); it != reply.parts.constEnd(); ++it) {
        if (it.value().userType() == QMetaType::QJsonObject)
            appendJsonPart(body, it.key(), it.value().toJsonObject());
    }
    for (auto it = reply.images.constBegin(); it != reply.images.constEnd(); ++it)
        appendImage(body, it.key(), it.value());
    appendLine(body, kBoundary);
    return fromMap(bodyHeaders(reply, QStringLiteral("multipart/form-data;boundary=") + QString::fromLatin1(kBoundary)),
                   body);
}

HttpReply_MG HttpReactor_MG::errorReply(int code, const QByteArray& text, const QByteArray& contentType)
{
    HttpReply_MG r;
    r.status = code;
    r.headers.append({QByteArrayLiteral("Content-Type"), contentType});
    r.body = text;
    r.close = true;
    return r;
}

QString HttpReactor_MG::mimeTypeOf(const QString& path)
{
    static const QHash<QString, QString> types = {
        {QStringLiteral("html"), QStringLiteral("text/html; charset=utf-8")},
        {QStringLiteral("htm"), QStringLiteral("text/html; charset=utf-8")},
        {QStringLiteral("shtml"), QStringLiteral("text/html; charset=utf-8")},
        {QStringLiteral("css"), QStringLiteral("text/css; charset=utf-8")},
        {QStringLiteral("js"), QStringLiteral("text/javascript; charset=utf-8")},
        {QStringLiteral("txt"), QStringLiteral("text/plain; charset=utf-8")},
        {QStringLiteral("csv"), QStringLiteral("text/csv")},
        {QStringLiteral("xml"), QStringLiteral("text/xml; charset=utf-8")},
        {QStringLiteral("json"), QStringLiteral("application/json")},
        {QStringLiteral("pdf"), QStringLiteral("application/pdf")},
        {QStringLiteral("zip"), QStringLiteral("application/zip")},
        {QStringLiteral("gz"), QStringLiteral("application/gzip")},
        {QStringLiteral("tgz"), QStringLiteral("application/tar-gz")},
        {QStringLiteral("tar"), QStringLiteral("application/tar")},
        {QStringLiteral("rar"), QStringLiteral("application/rar")},
        {QStringLiteral("7z"), QStringLiteral("application/x-7z-compressed")},
        {QStringLiteral("wasm"), QStringLiteral("application/wasm")},
        {QStringLiteral("jpg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("jpeg"), QStringLiteral("image/jpeg")},
        {QStringLiteral("png"), QStringLiteral("image/png")},
        {QStringLiteral("gif"), QStringLiteral("image/gif")},
        {QStringLiteral("bmp"), QStringLiteral("image/bmp")},
        {QStringLiteral("ico"), QStringLiteral("image/x-icon")},
        {QStringLiteral("svg"), QStringLiteral("image/svg+xml")},
        {QStringLiteral("webp"), QStringLiteral("image/webp")},
        {QStringLiteral("ttf"), QStringLiteral("font/ttf")},
        {QStringLiteral("woff"), QStringLiteral("font/woff")},
        {QStringLiteral("woff2"), QStringLiteral("font/woff2")},
        {QStringLiteral("mp3"), QStringLiteral("audio/mpeg")},
        {QStringLiteral("wav"), QStringLiteral("audio/wav")},
        {QStringLiteral("mp4"), QStringLiteral("video/mp4")},
        {QStringLiteral("avi"), QStringLiteral("video/x-msvideo")},
        {QStringLiteral("mov"), QStringLiteral("video/quicktime")},
        {QStringLiteral("mpeg"), QStringLiteral("video/mpeg")},
    };
    const QString name = QFileInfo(path).fileName();
    const int dot = name.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return QStringLiteral("application/octet-stream");
    return types.value(name.mid(dot + 1), QStringLiteral("application/octet-stream"));
}
