#include "sci_execobj_send.h"

#include "publictools.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QFile>
#include <QHostAddress>
#include <QFileInfo>
#include <QJsonDocument>
#include "netmutex.h"

#include <QTcpSocket>
#include <QTimer>

#include <algorithm>
#include <vector>

#include <cerrno>
#include <sys/socket.h>

QAtomicInt SCI_ExecObj_Send::_increase_index_task(0);

namespace {
constexpr qint64 kPieceBytes = 65536;
// A paced writer keeps at most this much in the socket's own buffer, so a
// slow reader never makes the whole file sit in memory.
constexpr qint64 kPacedBufferBytes = 2 * kPieceBytes;

QByteArray compactJson(const QJsonObject& object)
{
    return QJsonDocument(object).toJson(QJsonDocument::Compact);
}

QString peerText(const QTcpSocket* socket)
{
    return socket->peerAddress().toString().remove(QStringLiteral("::ffff:")) + QLatin1Char(':')
        + QString::number(socket->peerPort());
}

QByteArray boundaryLine()
{
    return SCI_ExecObj_Send::boundary() + "\r\n";
}

QByteArray partHead(const QString& name, const char* type)
{
    return boundaryLine() + "Content-Disposition: form-data; name=\"" + name.toUtf8() + "\"\r\n"
        + "Content-Type: " + type + "\r\n" + "\r\n";
}

// Process-wide figures of multipart sends; several reactors write on
// several loop threads, hence the lock.
struct MultipartStats
{
    NetMutex mutex;
    double storage_all = 0;
    double min_time = 0;
    double max_time = 0;
    int sendtimes = 0;
    qint64 roundtimes = 0;
};

MultipartStats& multipartStats()
{
    static MultipartStats stats;
    return stats;
}
} // namespace

const QByteArray& SCI_ExecObj_Send::boundary()
{
    static const QByteArray b("------------------------tcpservreactor");
    return b;
}

QString SCI_ExecObj_Send::headValue(const QString& value)
{
    QString v = value;
    v.remove(QLatin1Char('\r')).remove(QLatin1Char('\n'));
    return v;
}

SCI_ExecObj_Send::SCI_ExecObj_Send() = default;

SCI_ExecObj_Send::SCI_ExecObj_Send(const CTask_FormData& task) : m_createTime(gettimeofday_ms()), m_task(task)
{
    if (m_task.taskId.isEmpty()) {
        m_task.taskId = QStringLiteral("duzerudi#%1#%2")
                            .arg(QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz")))
                            .arg(_increase_index_task.fetchAndAddOrdered(1) + 1);
    }
}

SCI_ExecObj_Send::SCI_ExecObj_Send(const SCI_ExecObj_Send& other)
    : m_createTime(other.m_createTime),
      m_task(other.m_task),
      m_socket(other.m_socket),
      m_fileGuardMs(other.m_fileGuardMs),
      m_fixLandGuardMs(other.m_fixLandGuardMs),
      m_directWrite(other.m_directWrite),
      m_rest(other.m_rest)
{
}

SCI_ExecObj_Send& SCI_ExecObj_Send::operator=(const SCI_ExecObj_Send& other)
{
    if (this != &other) {
        m_createTime = other.m_createTime;
        m_task = other.m_task;
        m_socket = other.m_socket;
        m_fileGuardMs = other.m_fileGuardMs;
        m_fixLandGuardMs = other.m_fixLandGuardMs;
        m_directWrite = other.m_directWrite;
        m_rest = other.m_rest;
    }
    return *this;
}

void SCI_ExecObj_Send::setGuards(int fileGuardMs, int fixLandGuardMs)
{
    m_fileGuardMs = fileGuardMs;
    m_fixLandGuardMs = fixLandGuardMs;
}

qint64 SCI_ExecObj_Send::estimatedBytes() const
{
    if (!m_rest.isNull())
        return m_rest.size();
    qint64 bytes = 256 + m_task.rawBody.size();
    for (const cv::Mat& m : m_task.images)
        bytes += qint64(m.total()) * qint64(m.elemSize());
    if (!m_task.files.isEmpty()) {
        const auto first = m_task.files.constBegin();
        bytes += first.key().isEmpty() ? first.value().size() : QFileInfo(first.key()).size();
    }
    return bytes;
}

bool SCI_ExecObj_Send::socketReady() const
{
    return m_socket && m_socket->state() == QAbstractSocket::ConnectedState;
}

// A buffered socket write switches the socket's write notifier on and, once
// the bytes are out, off again. With thousands of connections on one loop
// each switch walks the event dispatcher's list of every descriptor and wakes
// the loop for one more pass over all of them. So while nothing of this socket
// waits in its buffer, the bytes go to the system here; what it does not take
// at once, and everything after an error, goes the ordinary way: the order
// stays, and the socket reports errors as before.
void SCI_ExecObj_Send::writeOut(const char* data, qint64 size)
{
    qint64 sent = 0;
    if (m_directWrite && size > 0 && m_socket->bytesToWrite() == 0) {
        const int fd = int(m_socket->socketDescriptor());
        if (fd >= 0) {
            ssize_t n = -1;
            do {
                n = ::send(fd, data, size_t(size), MSG_NOSIGNAL | MSG_DONTWAIT);
            } while (n < 0 && errno == EINTR);
            if (n > 0)
                sent = n;
        }
    }
    if (sent < size)
        m_socket->write(data + sent, size - sent);
}

void SCI_ExecObj_Send::abortWrite()
{
    m_aborted = true;
    if (m_waitLoop)
        m_waitLoop->quit();
}

SCI_ExecObj_Send::SendOutcome SCI_ExecObj_Send::SerializeWrite(QTcpSocket* socket)
{
    m_socket = socket;
    m_outcome = Send_Nothing;
    if (!m_rest.isNull()) {
        if (socketReady()) {
            writeOut(m_rest);
            m_outcome = Send_Complete;
        }
        m_socket = nullptr;
        return m_outcome;
    }
    if (m_socket)
        m_peer = peerText(m_socket);
    switch (m_task.getTaskPkgType()) {
    case PkgType_Json:
        m_task.contentType = QStringLiteral("application/json");
        Integrality_Json(m_task);
        break;
    case PkgType_Multipart: {
        m_task.contentType = QStringLiteral("multipart/form-data");
        const qint64 before = gettimeofday_ms();
        Integrality_Mat(m_task);
        recordMultipartTime((gettimeofday_ms() - before) / 1000.0);
        break;
    }
    case PkgType_File: {
        if (m_task.contentType.isEmpty())
            m_task.contentType = QStringLiteral("application/octet-stream");
        const auto first = m_task.files.constBegin();
        if (!first.key().isEmpty() && QFileInfo::exists(first.key())) {
            Integrality_File(m_task);
        } else if (first.key().isEmpty() && !first.value().isEmpty()) {
            Integrality_BinaryStream(m_task);
        } else {
            m_task.resultCode = 1;
            m_task.message = QStringLiteral("未查询到需要获取的图片文件");
            m_task.contentType = QStringLiteral("application/json");
            Integrality_Json(m_task);
        }
        break;
    }
    default:
        Integrality_Empty(m_task);
        break;
    }
    m_socket = nullptr;
    return m_outcome;
}

QByteArray SCI_ExecObj_Send::buildHead(qint64 contentLength, bool withContentType, const QString& extraType)
{
    QString head = headValue(m_task.getResponseFirstLine()) + QStringLiteral("\r\n");
    head += QStringLiteral("HOST: ") + m_peer + QStringLiteral("\r\n");
    head += QStringLiteral("User-Agent: ") + headValue(m_task.taskId) + QStringLiteral("\r\n");
    if (withContentType)
        head += QStringLiteral("Content-Type: ") + headValue(m_task.contentType + extraType) + QStringLiteral("\r\n");
    if (!m_task.deviceId.isEmpty())
        head += QStringLiteral("Device-ID: ") + headValue(m_task.deviceId) + QStringLiteral("\r\n");
    head += QStringLiteral("Content-Length: ") + QString::number(contentLength) + QStringLiteral("\r\n");
    for (auto it = m_task.headerMap.constBegin(); it != m_task.headerMap.constEnd(); ++it)
        head += headValue(it.key()) + QStringLiteral(": ") + headValue(it.value()) + QStringLiteral("\r\n");
    head += QStringLiteral("\r\n");
    return head.toUtf8();
}

void SCI_ExecObj_Send::Integrality_Empty(const CTask_FormData& task)
{
    if (!socketReady())
        return;
    writeOut(emptyMessage(task));
    m_outcome = Send_Complete;
}

QByteArray SCI_ExecObj_Send::emptyMessage(const CTask_FormData& task)
{
    // The first line goes first: it words a 404/503 answer before the body.
    const QString first = m_task.getResponseFirstLine();
    Q_UNUSED(first);
    QByteArray body;
    if (task.url.isEmpty()) {
        QJsonObject wrapper;
        wrapper.insert(QStringLiteral("code"), task.resultCode);
        wrapper.insert(QStringLiteral("msg"), task.message);
        wrapper.insert(QStringLiteral("result"), QJsonObject());
        body = compactJson(wrapper);
    }
    return buildHead(body.size(), false) + body;
}

void SCI_ExecObj_Send::writeJson(const CTask_FormData& task)
{
    writeOut(jsonMessage(task));
    m_outcome = Send_Complete;
}

QByteArray SCI_ExecObj_Send::jsonMessage(const CTask_FormData& task)
{
    QByteArray body;
    if (task.url.isEmpty()) {
        QJsonObject wrapper;
        wrapper.insert(QStringLiteral("code"), task.resultCode);
        wrapper.insert(QStringLiteral("msg"), task.message);
        wrapper.insert(QStringLiteral("result"), task.jsonObject);
        body = compactJson(wrapper);
    } else {
        body = compactJson(task.jsonObject);
    }
    return buildHead(body.size(), true) + body;
}

bool SCI_ExecObj_Send::serializeHeld(const QString& peer, QByteArray* out)
{
    if (!m_rest.isNull())
        return false;
    const int kind = m_task.getTaskPkgType();
    if (kind != PkgType_Json && kind != PkgType_Empty)
        return false;
    m_peer = peer;
    if (kind == PkgType_Json) {
        m_task.contentType = QStringLiteral("application/json");
        const QString first = m_task.getResponseFirstLine();
        Q_UNUSED(first);
        *out = jsonMessage(m_task);
    } else {
        *out = emptyMessage(m_task);
    }
    return true;
}

SCI_ExecObj_Send SCI_ExecObj_Send::rest(const QByteArray& bytes)
{
    SCI_ExecObj_Send send;
    send.m_rest = bytes.isNull() ? QByteArray("") : bytes;
    return send;
}

void SCI_ExecObj_Send::Integrality_Json(const CTask_FormData& task)
{
    if (!socketReady())
        return;
    const QString first = m_task.getResponseFirstLine();
    Q_UNUSED(first);
    writeJson(task);
}

void SCI_ExecObj_Send::Integrality_Mat(const CTask_FormData& task)
{
    if (!socketReady())
        return;
    const QString first = m_task.getResponseFirstLine();
    Q_UNUSED(first);

    std::vector<QByteArray> texts;   // every piece but picture data
    std::vector<cv::Mat> pictures;   // one per image, between its texts
    qint64 length = 0;
    for (auto it = task.formParts.constBegin(); it != task.formParts.constEnd(); ++it) {
        if (it.value().userType() != QMetaType::QJsonObject)
            continue;
        texts.push_back(partHead(it.key(), "application/json") + compactJson(it.value().toJsonObject()) + "\r\n");
        length += texts.back().size();
    }
    const size_t jsonParts = texts.size();
    for (auto it = task.images.constBegin(); it != task.images.constEnd(); ++it) {
        cv::Mat picture = it.value();
        if (picture.depth() != CV_8U) {
            qInfo() << "Integrality_Mat: picture" << it.key() << "is not 8-bit, not sent";
            continue;
        }
        if (!picture.isContinuous())
            picture = picture.clone();
        QJsonObject info;
        info.insert(QStringLiteral("channels"), picture.channels());
        info.insert(QStringLiteral("data_type"), QStringLiteral("data_type"));
        info.insert(QStringLiteral("datakey"), it.key());
        info.insert(QStringLiteral("size_height"), picture.rows);
        info.insert(QStringLiteral("size_width"), picture.cols);
        texts.push_back(partHead(it.key() + QStringLiteral("-info"), "application/json") + compactJson(info) + "\r\n"
                        + partHead(it.key(), "application/octet-stream"));
        length += texts.back().size();
        pictures.push_back(picture);
        length += qint64(picture.rows) * picture.cols * picture.channels() + 2;
    }
    length += boundaryLine().size();

    writeOut(buildHead(length, true, QStringLiteral(";boundary=") + QString::fromUtf8(boundary())));
    for (size_t i = 0; i < jsonParts; ++i)
        writeOut(texts[i]);
    for (size_t i = 0; i < pictures.size(); ++i) {
        const cv::Mat& p = pictures[i];
        writeOut(texts[jsonParts + i]);
        writeOut(reinterpret_cast<const char*>(p.data), qint64(p.rows) * p.cols * p.channels());
        writeOut("\r\n", 2);
    }
    writeOut(boundaryLine());
    m_outcome = Send_Complete;
}

SCI_ExecObj_Send::SendOutcome SCI_ExecObj_Send::runPaced(qint64 total, int guardMs,
                                                          const std::function<qint64()>& nextPiece)
{
    QEventLoop loop;
    m_waitLoop = &loop;
    qint64 remainder = total;
    bool done = false;
    bool guardExpired = false;
    QTimer guard;
    guard.setSingleShot(true);
    QObject::connect(&guard, &QTimer::timeout, &loop, [&] {
        guardExpired = true;
        loop.quit();
    });
    auto pace = [&] {
        if (done)
            return;
        if (remainder < 1) {
            done = true;
            guard.stop();
            loop.quit();
            return;
        }
        while (remainder > 0 && m_socket->bytesToWrite() < kPacedBufferBytes) {
            const qint64 accepted = nextPiece();
            if (accepted <= 0) { // the source failed: the body cannot be completed
                loop.quit();
                return;
            }
            remainder -= accepted;
        }
    };
    const auto written = QObject::connect(m_socket, &QTcpSocket::bytesWritten, &loop, pace);
    const auto state = QObject::connect(m_socket, &QAbstractSocket::stateChanged, &loop,
                                        [&](QAbstractSocket::SocketState s) {
                                            if (s != QAbstractSocket::ConnectedState)
                                                loop.quit();
                                        });
    guard.start(guardMs);
    pace();
    if (!done && !m_aborted && m_socket->state() == QAbstractSocket::ConnectedState)
        loop.exec();
    guard.stop();
    QObject::disconnect(written);
    QObject::disconnect(state);
    m_waitLoop = nullptr;
    if (guardExpired)
        qInfo() << "paced write: guard of" << guardMs << "ms expired towards" << peerText(m_socket);
    return done ? Send_Complete : Send_Cut;
}

void SCI_ExecObj_Send::Integrality_File(const CTask_FormData& task)
{
    if (!socketReady())
        return;
    QFile file(task.files.constBegin().key());
    if (!file.open(QIODevice::ReadOnly))
        return;
    const qint64 size = file.size();
    const QByteArray head = buildHead(size, true);
    if (!socketReady())
        return;
    m_socket->write(head);
    m_outcome = runPaced(size, m_fileGuardMs, [&]() -> qint64 {
        const QByteArray piece = file.read(kPieceBytes);
        if (piece.isEmpty())
            return 0;
        return m_socket->write(piece);
    });
}

void SCI_ExecObj_Send::Integrality_BinaryStream(const CTask_FormData& task)
{
    if (!socketReady())
        return;
    const QByteArray bytes = task.files.constBegin().value();
    if (bytes.isEmpty())
        return;
    writeOut(buildHead(bytes.size(), true));
    writeOut(bytes);
    m_outcome = Send_Complete;
}

SCI_ExecObj_Send::SendOutcome SCI_ExecObj_Send::SendFixLand(const QByteArray& bytes)
{
    if (!socketReady())
        return Send_Nothing;
    qint64 offset = 0;
    return runPaced(bytes.size(), m_fixLandGuardMs, [&]() -> qint64 {
        const qint64 piece = std::min<qint64>(bytes.size() - offset, kPieceBytes);
        const qint64 accepted = m_socket->write(bytes.constData() + offset, piece);
        offset += piece;
        return accepted;
    });
}

SCI_ExecObj_Send::SendOutcome SCI_ExecObj_Send::SendFixLand(QTcpSocket* socket, const QByteArray& bytes)
{
    QTcpSocket* const stored = m_socket;
    m_socket = socket;
    const SendOutcome outcome = SendFixLand(bytes);
    m_socket = stored;
    return outcome;
}

void SCI_ExecObj_Send::recordMultipartTime(double seconds)
{
    MultipartStats& s = multipartStats();
    NetMutexLocker lock(&s.mutex);
    if (s.roundtimes == 0)
        s.roundtimes = gettimeofday_ms();
    s.storage_all += seconds;
    s.min_time = s.min_time == 0 ? seconds : std::min(s.min_time, seconds);
    s.max_time = s.max_time == 0 ? seconds : std::max(s.max_time, seconds);
    s.sendtimes += 1;
    if (s.sendtimes % 100 != 0)
        return;
    const qint64 previous = s.roundtimes;
    s.roundtimes = gettimeofday_ms();
    const double span = (s.roundtimes - previous) / 100.0;
    const double fps = span > 0 ? 1000.0 / span : 0.0;
    qInfo() << "ImgSend_Report --send:" << QStringLiteral("(%1)").arg(s.storage_all / 100, 0, 'f', 3)
            << "--min/max:"
            << QStringLiteral("(%1 / %2)").arg(s.min_time, 0, 'f', 3).arg(s.max_time, 0, 'f', 3)
            << "--fps:" << fps;
    s.storage_all = 0;
    s.min_time = 0;
    s.max_time = 0;
}
