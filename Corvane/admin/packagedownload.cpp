#include "packagedownload.h"

#include "packagecheck.h"

#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QStorageInfo>
#include <QTimer>

#include <unistd.h>

namespace {

// What the network layer may hold for the reply before the file takes it:
// the socket is read no further until the file has taken this.
constexpr qint64 kReadBufferBytes = 1024 * 1024;
// The disk's free room is looked at again after this much.
constexpr qint64 kRoomCheckBytes = 4 * 1024 * 1024;
// A tar header's "ustar" magic lies at this offset.
constexpr int kTarMagicAt = 257;
// How often the transfer looks whether its caller asked for the stop.
constexpr int kStopPollMs = 50;

// One transfer: its reply, its file, what has arrived and the first failure.
class Transfer
{
public:
    Transfer(QNetworkReply* reply, PackageKind kind, const PackageDownload::Limits& limits, QFile* file)
        : m_reply(reply), m_kind(kind), m_limits(limits), m_file(file)
    {
    }

    PackageDownload::Outcome outcome;

    bool failed() const { return !outcome.ok(); }

    // The loop that waits for the reply; a failure ends it.
    void waitIn(QEventLoop* loop) { m_loop = loop; }

    // The first failure ends the transfer; later ones are consequences. The
    // reply is aborted once the loop has ended (fetch): aborted inside it,
    // the reply would still be handed what it had queued (an error status)
    // and report a second error.
    void fail(PackageDownload::Failure failure, const QString& detail)
    {
        if (failed())
            return;
        outcome.failure = failure;
        outcome.detail = detail;
        if (m_loop)
            m_loop->quit();
    }

    // The status and the announced length, once the headers are in.
    void checkHeaders()
    {
        if (m_headersChecked || failed())
            return;
        m_headersChecked = true;
        const QVariant status = m_reply->attribute(QNetworkRequest::HttpStatusCodeAttribute);
        outcome.status = status.toInt();
        if (!status.isValid())
            return;
        if (outcome.status != 200) {
            fail(PackageDownload::Failure::NotAPackage, QStringLiteral("HTTP status %1").arg(outcome.status));
            return;
        }
        const QVariant length = m_reply->header(QNetworkRequest::ContentLengthHeader);
        if (!length.isValid())
            return;
        m_announced = length.toLongLong();
        if (m_announced > m_limits.maxBytes)
            fail(PackageDownload::Failure::TooLarge, QStringLiteral("%1 bytes announced").arg(m_announced));
        else
            checkRoom(m_announced);
    }

    // Takes what has arrived into the file.
    void drain()
    {
        checkHeaders();
        while (!failed() && m_reply->bytesAvailable() > 0) {
            const QByteArray chunk = m_reply->read(kReadBufferBytes);
            if (chunk.isEmpty())
                break;
            take(chunk);
        }
    }

    // The connection failed: after part of an announced body, the package
    // is incomplete.
    void failNetwork(const QString& why)
    {
        checkHeaders();
        const bool cut = outcome.status == 200 && m_announced > outcome.received && outcome.received > 0;
        fail(cut ? PackageDownload::Failure::Incomplete : PackageDownload::Failure::Network,
             QStringLiteral("%1 after %2 bytes").arg(why).arg(outcome.received));
    }

    // The checks that need the whole body.
    void finish()
    {
        checkHeaders();
        if (failed())
            return;
        if (outcome.status != 200) {
            fail(PackageDownload::Failure::NotAPackage, QStringLiteral("no HTTP status"));
            return;
        }
        if (m_head.size() < PackageDownload::leadingBytes(m_kind)) {
            fail(PackageDownload::Failure::WrongKind, QStringLiteral("%1 bytes only").arg(outcome.received));
            return;
        }
        if (m_announced >= 0 && outcome.received != m_announced) {
            fail(PackageDownload::Failure::Incomplete,
                 QStringLiteral("%1 of %2 bytes").arg(outcome.received).arg(m_announced));
            return;
        }
        if (m_limits.listedSize >= 0 && outcome.received != m_limits.listedSize) {
            fail(PackageDownload::Failure::NotAsListed,
                 QStringLiteral("%1 bytes, %2 listed").arg(outcome.received).arg(m_limits.listedSize));
            return;
        }
        // A body that ends with the connection, of a package that cannot be
        // read through, may have ended early.
        if (m_kind == PackageKind::Rar && m_announced < 0 && m_limits.listedSize < 0) {
            fail(PackageDownload::Failure::SizeUnknown, QStringLiteral("no size announced or listed"));
            return;
        }
        // The staged package runs at the next start: it must be on the disk whole.
        if (!m_file->flush() || ::fsync(m_file->handle()) != 0)
            fail(PackageDownload::Failure::WriteFailed, m_file->errorString());
    }

    // The file as it is on the disk, read through to its end.
    void checkWhole(const std::atomic<bool>* stop)
    {
        if (failed())
            return;
        const PackageCheck::Result read = PackageCheck::check(m_file->fileName(), m_kind, stop);
        outcome.format = read.format;
        switch (read.verdict) {
        case PackageCheck::Verdict::Whole:
            return;
        case PackageCheck::Verdict::Cut:
            fail(PackageDownload::Failure::Incomplete, read.format + QStringLiteral(": ") + read.detail);
            return;
        case PackageCheck::Verdict::Damaged:
            fail(PackageDownload::Failure::Damaged, read.format + QStringLiteral(": ") + read.detail);
            return;
        case PackageCheck::Verdict::Unreadable:
            fail(PackageDownload::Failure::WriteFailed, QStringLiteral("read back: ") + read.detail);
            return;
        case PackageCheck::Verdict::Stopped:
            fail(PackageDownload::Failure::Stopped, QStringLiteral("stopped while the file was read back"));
            return;
        }
    }

    // Whether `bytes` more fit on the file's disk beside the room kept free.
    void checkRoom(qint64 bytes)
    {
        QStorageInfo disk(QFileInfo(m_file->fileName()).absolutePath());
        if (disk.isValid() && disk.bytesAvailable() - bytes < m_limits.keepFreeBytes)
            fail(PackageDownload::Failure::NoRoom,
                 QStringLiteral("%1 bytes to come, %2 free").arg(bytes).arg(disk.bytesAvailable()));
    }

private:
    void take(const QByteArray& chunk)
    {
        outcome.received += chunk.size();
        if (outcome.received > m_limits.maxBytes) {
            fail(PackageDownload::Failure::TooLarge, QStringLiteral("more than %1 bytes").arg(m_limits.maxBytes));
            return;
        }
        if (!checkKind(chunk) || !checkAnnouncedAsListed())
            return;
        if (m_file->write(chunk) != chunk.size()) {
            const bool full = m_file->error() == QFileDevice::ResourceError;
            fail(full ? PackageDownload::Failure::NoRoom : PackageDownload::Failure::WriteFailed,
                 m_file->errorString());
            return;
        }
        if (outcome.received - m_roomCheckedAt >= kRoomCheckBytes) {
            m_roomCheckedAt = outcome.received;
            checkRoom(m_announced >= 0 ? m_announced - outcome.received : 0);
        }
    }

    // Collects the leading bytes and judges them once they are all in.
    bool checkKind(const QByteArray& chunk)
    {
        const int needed = PackageDownload::leadingBytes(m_kind);
        if (m_head.size() >= needed)
            return true;
        m_head += chunk.left(needed - m_head.size());
        if (m_head.size() == needed && !PackageDownload::isKind(m_kind, m_head)) {
            fail(PackageDownload::Failure::WrongKind,
                 QStringLiteral("begins with %1").arg(QString::fromLatin1(m_head.left(16).toHex(' '))));
            return false;
        }
        return true;
    }

    // Once the body shows what it is (an error page says so rather than that
    // its length is wrong): the announced length against the listed size.
    bool checkAnnouncedAsListed()
    {
        if (m_head.size() < PackageDownload::leadingBytes(m_kind) || m_limits.listedSize < 0 || m_announced < 0 ||
            m_announced == m_limits.listedSize)
            return true;
        fail(PackageDownload::Failure::NotAsListed,
             QStringLiteral("%1 bytes announced, %2 listed").arg(m_announced).arg(m_limits.listedSize));
        return false;
    }

    QNetworkReply* m_reply;
    QEventLoop* m_loop = nullptr;
    PackageKind m_kind;
    PackageDownload::Limits m_limits;
    QFile* m_file;
    bool m_headersChecked = false;
    qint64 m_announced = -1;
    qint64 m_roomCheckedAt = 0;
    QByteArray m_head;
};

} // namespace

PackageKind PackageDownload::kindOf(const QString& name)
{
    if (name.endsWith(QLatin1String(".tar.gz")))
        return PackageKind::TarGzip;
    if (name.endsWith(QLatin1String(".gz")))
        return PackageKind::Gzip;
    if (name.endsWith(QLatin1String(".tar")))
        return PackageKind::Tar;
    if (name.endsWith(QLatin1String(".rar")))
        return PackageKind::Rar;
    return PackageKind::None;
}

int PackageDownload::leadingBytes(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Gzip:
    case PackageKind::TarGzip:
        return 2;
    case PackageKind::Tar:
        return kTarMagicAt + 5;
    case PackageKind::Rar:
        return 6;
    case PackageKind::None:
        break;
    }
    return 0;
}

bool PackageDownload::isKind(PackageKind kind, const QByteArray& head)
{
    switch (kind) {
    case PackageKind::Gzip:
    case PackageKind::TarGzip:
        return head.startsWith("\x1f\x8b");
    case PackageKind::Tar:
        return head.mid(kTarMagicAt, 5) == "ustar";
    case PackageKind::Rar:
        return head.startsWith("Rar!\x1a\x07");
    case PackageKind::None:
        break;
    }
    return false;
}

PackageDownload::Outcome PackageDownload::fetch(const QUrl& url, PackageKind kind, const Limits& limits, QFile* file,
                                                const std::atomic<bool>* stop, const std::function<void()>& checking)
{
    QNetworkAccessManager manager;
    QNetworkRequest request(url);
    request.setTransferTimeout(limits.transferTimeoutMs);
    // A redirect is an answer other than the package, not a way to it.
    request.setAttribute(QNetworkRequest::RedirectPolicyAttribute, QNetworkRequest::ManualRedirectPolicy);
    QNetworkReply* reply = manager.get(request);
    reply->setReadBufferSize(kReadBufferBytes);
    QEventLoop loop;
    Transfer transfer(reply, kind, limits, file);
    transfer.waitIn(&loop);
    if (kind == PackageKind::None)
        transfer.fail(Failure::WrongKind, QStringLiteral("no package ending"));
    else if (limits.listedSize > limits.maxBytes)
        transfer.fail(Failure::TooLarge, QStringLiteral("%1 bytes listed").arg(limits.listedSize));
    else if (limits.listedSize >= 0)
        transfer.checkRoom(limits.listedSize);

    QTimer wait;
    wait.setSingleShot(true);
    QObject::connect(&wait, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    QObject::connect(reply, &QNetworkReply::metaDataChanged, &loop, [&transfer] { transfer.checkHeaders(); });
    QObject::connect(reply, &QNetworkReply::readyRead, &loop, [&transfer] { transfer.drain(); });
    QTimer stopPoll;
    QObject::connect(&stopPoll, &QTimer::timeout, &loop, [&] {
        if (stop && stop->load())
            transfer.fail(Failure::Stopped, QStringLiteral("stopped after %1 bytes").arg(transfer.outcome.received));
    });
    if (!reply->isFinished() && !transfer.failed()) {
        wait.start(limits.waitMs);
        stopPoll.start(kStopPollMs);
        loop.exec();
    }
    transfer.waitIn(nullptr);
    if (!reply->isFinished() && !transfer.failed())
        transfer.fail(Failure::NoAnswer, QStringLiteral("no whole answer within %1 ms").arg(limits.waitMs));
    // Refused on the way or not whole in time: the rest is not fetched.
    if (!reply->isFinished())
        reply->abort();
    transfer.drain();
    if (reply->error() != QNetworkReply::NoError)
        transfer.failNetwork(reply->errorString());
    transfer.finish();
    if (checking && !transfer.failed())
        checking();
    transfer.checkWhole(stop);
    return transfer.outcome;
}
