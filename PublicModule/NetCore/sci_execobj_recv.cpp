#include "sci_execobj_recv.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>
#include <QJsonParseError>
#include <QRegularExpression>
#include <QStringList>

#include <limits>

namespace {
QString textUpToNul(const QByteArray& bytes)
{
    const int nul = bytes.indexOf('\0');
    return QString::fromUtf8(nul < 0 ? bytes : bytes.left(nul));
}

// "Key: a: b" -> "a:b" style value: everything after the first ":" piece.
QString headLineValue(const QString& line, bool removeSpaces)
{
    QStringList pieces = line.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return QString();
    pieces.removeFirst();
    QString value = pieces.join(QLatin1Char(':'));
    if (removeSpaces)
        value.remove(QLatin1Char(' '));
    return value;
}

// The field name of a head line: the text before its first ":", without
// surrounding blanks; empty for a line without one.
QStringRef fieldName(const QString& line)
{
    const int colon = line.indexOf(QLatin1Char(':'));
    return colon < 0 ? QStringRef() : line.leftRef(colon).trimmed();
}

// A size of a picture description: a whole number above 0 that fits an
// int, else 0.
quint64 descriptionSize(const QJsonObject& info, const char* key)
{
    const int n = info.value(QLatin1String(key)).toInt();
    return n > 0 ? quint64(n) : 0;
}

// The picture a description names, or an empty one (with the reason) when
// the description does not fit the bytes that arrived. The sizes come from
// the peer: every product is checked for overflow before it is compared
// with the data, so no crafted size reaches the picture's allocation.
cv::Mat pictureFromDescription(const QJsonObject& info, const QByteArray& data, QString* why)
{
    const quint64 channels = descriptionSize(info, "channels");
    const quint64 width = descriptionSize(info, "size_width");
    const quint64 height = descriptionSize(info, "size_height");
    if (channels == 0 || width == 0 || height == 0) {
        *why = QStringLiteral("sizes missing, zero, negative or beyond the int range");
        return cv::Mat();
    }
    const QString sizes = QStringLiteral("%1 x %2 x %3").arg(width).arg(height).arg(channels);
    quint64 pixels = 0;
    quint64 bytes = 0;
    if (__builtin_mul_overflow(width, height, &pixels) || __builtin_mul_overflow(pixels, channels, &bytes)
        || bytes != quint64(data.size())) {
        *why = QStringLiteral("%1 does not match the %2 bytes of its data part").arg(sizes).arg(data.size());
        return cv::Mat();
    }
    const int pictureChannels = channels == 1 ? 1 : 3;
    quint64 pictureBytes = 0;
    if (__builtin_mul_overflow(pixels, quint64(pictureChannels), &pictureBytes) || pictureBytes > quint64(data.size())) {
        *why = QStringLiteral("%1 holds too few bytes for a three-channel picture").arg(sizes);
        return cv::Mat();
    }
    cv::Mat view(int(height), int(width), CV_8UC(pictureChannels), const_cast<char*>(data.constData()));
    return view.clone();
}

QString peerOf(const CTask_FormData& task)
{
    return task.peerIp + QLatin1Char(':') + QString::number(task.peerPort);
}
} // namespace

SCI_ExecObj_Recv::SCI_ExecObj_Recv(const QByteArray& head, int sessionId)
{
    m_sessionId = sessionId;
    m_head = textUpToNul(head);
    const QStringList lines = m_head.split(QStringLiteral("\r\n"), Qt::SkipEmptyParts);
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("HTTP/1.1"))) {
            const QStringList pieces = line.split(QLatin1Char(' '), Qt::SkipEmptyParts);
            if (line.startsWith(QLatin1String("HTTP/1.1"))) {
                m_method = QStringLiteral("Response");
            } else if (pieces.size() > 2) {
                m_url = pieces.at(1);
                m_method = pieces.at(0);
            }
        }
        if (line.contains(QLatin1String("User-Agent")))
            m_taskId = headLineValue(line, true);
        if (line.contains(QLatin1String("Content-Type")))
            m_contentType = headLineValue(line, true);
        const QStringRef name = fieldName(line);
        if (name == QLatin1String("Content-Length"))
            readContentLength(line);
        if (name.compare(QLatin1String("Transfer-Encoding"), Qt::CaseInsensitive) == 0)
            m_transferEncoding = true;
        if (line.contains(QLatin1String("User-ID")))
            m_userId = headLineValue(line, true);
    }
    if (m_taskId.isEmpty()) {
        m_taskId = QStringLiteral("defalut#%1#%2")
                       .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")))
                       .arg(sessionId);
    }
    m_task.taskId = m_taskId;
    m_task.url = m_url;
    m_task.userId = m_userId;
    m_task.sessionId = sessionId;
}

// A length is read from a line whose field name is exactly Content-Length,
// never from a value that merely holds the text. A second line that
// declares another length leaves the body's end ambiguous, and so does a
// line that holds no length even when another does.
void SCI_ExecObj_Recv::readContentLength(const QString& line)
{
    if (!m_contentLengthOk)
        return; // the first line without a length is the one reported
    m_contentLengthText = headLineValue(line, false).trimmed();
    quint64 length = 0;
    m_contentLengthOk = parseUnsigned64(m_contentLengthText, &length);
    if (!m_contentLengthOk)
        length = 0;
    else if (m_lengthLines > 0 && length != m_declaredLength)
        m_lengthsDisagree = true;
    ++m_lengthLines;
    m_declaredLength = length;
    m_contentLength = qint64(qMin<quint64>(m_declaredLength, quint64(std::numeric_limits<qint64>::max())));
}

void SCI_ExecObj_Recv::setDuplex_Info(const QHostAddress& address, quint16 port)
{
    m_task.peerIp = address.toString().remove(QStringLiteral("::ffff:"));
    m_task.peerPort = port;
}

void SCI_ExecObj_Recv::parseQuery()
{
    const QStringList pieces = m_task.url.split(QLatin1Char('?'), Qt::SkipEmptyParts);
    if (pieces.size() <= 1)
        return;
    m_task.url = pieces.first();
    const QString query = pieces.mid(1).join(QLatin1Char('?'));
    for (const QString& pair : query.split(QLatin1Char('&'))) {
        const QStringList kv = pair.split(QLatin1Char('='), Qt::SkipEmptyParts);
        if (kv.size() == 2)
            m_task.queryMap.insert(kv.at(0), kv.at(1));
    }
}

bool SCI_ExecObj_Recv::parseUnsigned64(const QString& text, quint64* value)
{
    if (text.isEmpty())
        return false;
    quint64 v = 0;
    for (const QChar c : text) {
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
        if (__builtin_mul_overflow(v, quint64(10), &v) || __builtin_add_overflow(v, quint64(c.unicode() - '0'), &v))
            return false;
    }
    *value = v;
    return true;
}

bool SCI_ExecObj_Recv::analysisIntegrality()
{
    // The boundary of the reader: whatever fails inside (an allocation, a
    // library's check) drops this one message, never the process.
    try {
        return decode();
    } catch (const std::exception& e) {
        qWarning() << "analysisIntegrality" << "message from" << peerOf(m_task) << m_task.url << "dropped:" << e.what();
    } catch (...) {
        qWarning() << "analysisIntegrality" << "message from" << peerOf(m_task) << m_task.url << "dropped: unknown failure";
    }
    return false;
}

bool SCI_ExecObj_Recv::decode()
{
    if (getNeedLength() >= 1)
        return false;
    if ((m_method == QLatin1String("GET") || m_method == QLatin1String("PUT") || m_method == QLatin1String("POST"))
        && m_url.isEmpty())
        return false;
    parseQuery();
    if (m_body.isEmpty())
        return true;
    if (m_contentType.contains(QLatin1String("application/json")))
        return analysisIntegrality_json(m_body, m_task);
    if (m_contentType.contains(QLatin1String("multipart/form-data"))) {
        const int eq = m_contentType.indexOf(QLatin1Char('='));
        if (eq < 0)
            return false;
        return analysisIntegrality_multipart(m_contentType.mid(eq + 1).toUtf8(), m_body, m_task);
    }
    if (m_contentType == QLatin1String("application/octet-stream") || m_contentType == QLatin1String("image/jpeg"))
        return analysisIntegrality_file(m_body, m_task);
    return analysisIntegrality_Default(m_body, m_task);
}

bool SCI_ExecObj_Recv::analysisIntegrality_json(const QByteArray& body, CTask_FormData& task)
{
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(body, &error);
    if (doc.isNull() || error.error != QJsonParseError::NoError) {
        qWarning() << "analysisIntegrality_json" << "json error:" << task.url << error.errorString();
        return false;
    }
    task.jsonObject = doc.object();
    return true;
}

bool SCI_ExecObj_Recv::analysisIntegrality_file(const QByteArray& body, CTask_FormData& task)
{
    task.files.clear();
    task.files.insert(QString(), body);
    return true;
}

bool SCI_ExecObj_Recv::analysisIntegrality_Default(const QByteArray& body, CTask_FormData& task)
{
    task.rawBody = body;
    return true;
}

namespace {
struct PartHead
{
    QString name;
    QString type;
};

PartHead parsePartHead(const QByteArray& head, const QByteArray& part)
{
    static const QRegularExpression nameRe(QStringLiteral(".*name=\"(\\S+)\".*"));
    PartHead result;
    const QStringList lines = QString::fromUtf8(head).split(QStringLiteral("\r\n"));
    for (const QString& line : lines) {
        if (line.contains(QLatin1String("Content-Disposition"))) {
            // The head holds the name line; the whole part only when the
            // head alone does not match.
            QRegularExpressionMatch m = nameRe.match(textUpToNul(head));
            if (!m.hasMatch())
                m = nameRe.match(textUpToNul(part));
            result.name = m.hasMatch() ? m.captured(1) : QString();
        } else if (line.contains(QLatin1String("Content-Type"))) {
            const QStringList pieces = line.split(QLatin1Char(':'));
            if (pieces.size() == 2)
                result.type = pieces.at(1);
        }
    }
    return result;
}
} // namespace

bool SCI_ExecObj_Recv::analysisIntegrality_multipart(const QByteArray& boundary, const QByteArray& body,
                                                     CTask_FormData& task)
{
    QMap<QString, QVariant> texts; // JSON objects and texts
    QMap<QString, QByteArray> raws;
    int p = 0;
    while (!body.isEmpty() && p < body.size() && !boundary.isEmpty()) {
        const int at = body.indexOf(boundary, p);
        if (at < 0)
            break;
        const QByteArray part = body.mid(p, at - p);
        p = at + boundary.size() + 2;
        if (part.isEmpty())
            continue;
        const int headEnd = part.indexOf("\r\n\r\n");
        if (headEnd < 0)
            continue;
        const QByteArray head = part.left(headEnd);
        QByteArray data = part.mid(headEnd + 4);
        data.chop(2);
        const PartHead ph = parsePartHead(head, part);
        if (ph.name.isEmpty())
            continue;
        if (ph.type.contains(QLatin1String("application/json"))) {
            QJsonParseError error;
            const QJsonDocument doc = QJsonDocument::fromJson(data, &error);
            if (!doc.isNull() && error.error == QJsonParseError::NoError)
                texts.insert(ph.name, doc.object());
        } else if (ph.type.contains(QLatin1String("application/octet-stream"))) {
            raws.insert(ph.name, data);
        } else {
            texts.insert(ph.name, QString::fromUtf8(data));
        }
    }
    for (auto it = texts.constBegin(); it != texts.constEnd(); ++it) {
        if (it.value().userType() != QMetaType::QJsonObject) {
            task.formParts.insert(it.key(), it.value());
            continue;
        }
        const QJsonObject object = it.value().toJsonObject();
        if (!object.contains(QStringLiteral("data_type")) || !it.key().contains(QLatin1String("-info"))) {
            task.formParts.insert(it.key(), object);
            continue;
        }
        const QString dataKey = object.value(QStringLiteral("datakey")).toString();
        QString why = QStringLiteral("no data part named \"%1\"").arg(dataKey);
        const cv::Mat picture = raws.contains(dataKey) ? pictureFromDescription(object, raws.value(dataKey), &why) : cv::Mat();
        if (picture.empty()) {
            qWarning() << "analysisIntegrality_multipart" << "picture" << it.key() << "from" << peerOf(task) << "dropped:" << why;
            continue;
        }
        task.images.insert(it.key(), picture);
    }
    return true;
}
