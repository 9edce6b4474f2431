#include "atomicfile.h"
#include "atomicfiledoor.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRandomGenerator>
#include <QRegularExpression>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <memory>
#include <mutex>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace AtomicFile {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString reason(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

// False, with "<path>: <why>".
bool fail(QString* error, const QString& path, const QString& why)
{
    if (error)
        *error = QStringLiteral("%1: %2").arg(path, why);
    return false;
}

// 0 once what the path holds is on the disk, else errno.
int syncPath(const QString& path, int flags)
{
    const int fd = ::open(native(path).constData(), flags | O_CLOEXEC);
    if (fd < 0)
        return errno;
    const int synced = ::fsync(fd) == 0 ? 0 : errno;
    const int closed = ::close(fd) == 0 ? 0 : errno;
    return synced ? synced : closed;
}

// The file a chain of links ends in; the path itself when it is no link
// (or the chain does not end).
QString finalPath(const QString& path)
{
    QFileInfo info(path);
    for (int depth = 0; depth < 40 && info.isSymLink(); ++depth)
        info.setFile(info.symLinkTarget());
    return info.isSymLink() ? path : info.filePath();
}

int modeFor(const QString& path, Access access)
{
    if (access == Access::OwnerOnly)
        return S_IRUSR | S_IWUSR;
    struct stat st {};
    if (::stat(native(path).constData(), &st) == 0 && S_ISREG(st.st_mode))
        return int(st.st_mode & 07777);
    return kDefaultMode;
}

// A name of its own beside the target, hidden, that no other writer takes.
QString temporaryPath(const QString& path)
{
    const QFileInfo target(path);
    return target.absolutePath() + QStringLiteral("/.") + target.fileName()
           + QStringLiteral(".part%1").arg(QRandomGenerator::global()->generate(), 8, 16, QLatin1Char('0'));
}

// The names temporaryPath gives, and only those.
bool isTemporaryName(const QString& name)
{
    static const QRegularExpression re(QStringLiteral("^\\..+\\.part[0-9a-f]{8}$"));
    return re.match(name).hasMatch();
}

// Gives the new temporary file its mode, fills, syncs and closes it; false,
// with the reason, when any step failed (the descriptor is closed either way).
bool fillSyncClose(int fd, int mode, const Fill& fill, QString* why)
{
    bool ok = true;
    if (mode >= 0 && ::fchmod(fd, mode_t(mode)) != 0) {
        *why = reason(errno);
        ok = false;
    }
    ok = ok && fill(fd, why);
    if (ok && ::fsync(fd) != 0) {
        *why = reason(errno);
        ok = false;
    }
    if (::close(fd) != 0 && ok) {
        *why = reason(errno);
        ok = false;
    }
    return ok;
}

std::atomic<bool> g_doorSet{false};
std::mutex g_doorMutex;
std::shared_ptr<const Door> g_door;

// 0, or the errno the door refuses the write with.
int throughDoor(const QString& path)
{
    if (!g_doorSet.load(std::memory_order_acquire))
        return 0;
    std::shared_ptr<const Door> door;
    {
        std::lock_guard<std::mutex> lock(g_doorMutex);
        door = g_door;
    }
    return door ? (*door)(path) : 0;
}

} // namespace

int askDoor(const QString& path)
{
    return throughDoor(path);
}

void setDoor(Door door)
{
    std::lock_guard<std::mutex> lock(g_doorMutex);
    g_door = door ? std::make_shared<const Door>(std::move(door)) : nullptr;
    g_doorSet.store(bool(g_door), std::memory_order_release);
}

bool writeAll(int fd, const char* data, qint64 size, QString* error)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::write(fd, data + done, static_cast<size_t>(size - done));
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0) {
            if (error)
                *error = QStringLiteral("%1 of %2 bytes written: %3").arg(done).arg(size).arg(reason(n < 0 ? errno : ENOSPC));
            return false;
        }
        done += n;
    }
    return true;
}

bool replace(const QString& path, int mode, const Fill& fill, QString* error)
{
    if (const int refused = throughDoor(path))
        return fail(error, path, reason(refused));
    const QString temp = temporaryPath(path);
    const int fd = ::open(native(temp).constData(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC,
                          mode >= 0 ? mode_t(mode) & 0600 : mode_t(0666));
    if (fd < 0)
        return fail(error, path, QStringLiteral("no temporary file beside it: %1").arg(reason(errno)));
    QString why;
    if (!fillSyncClose(fd, mode, fill, &why)) {
        ::unlink(native(temp).constData());
        return fail(error, path, why);
    }
    if (::rename(native(temp).constData(), native(path).constData()) != 0) {
        const int err = errno;
        ::unlink(native(temp).constData());
        return fail(error, path, reason(err));
    }
    const int folderSynced = syncPath(QFileInfo(path).absolutePath(), O_RDONLY | O_DIRECTORY);
    return folderSynced == 0 || fail(error, path, QStringLiteral("replaced, but its folder is not synced: %1").arg(reason(folderSynced)));
}

bool write(const QString& path, const QByteArray& bytes, QString* error, Access access)
{
    const QString target = finalPath(path);
    const Fill fill = [&bytes](int fd, QString* why) { return writeAll(fd, bytes.constData(), bytes.size(), why); };
    return replace(target, modeFor(target, access), fill, error);
}

ReadState read(const QString& path, QByteArray* bytes, QString* error)
{
    bytes->clear();
    const int fd = ::open(native(path).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        const int err = errno;
        // ENOTDIR: a file stands where a folder of the path should be, so
        // no file can be there.
        if (err == ENOENT || err == ENOTDIR)
            return ReadState::Missing;
        fail(error, path, reason(err));
        return ReadState::Unreadable;
    }
    QByteArray content;
    char chunk[16384];
    int err = 0;
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n > 0) {
            content.append(chunk, int(n));
        } else if (n == 0) {
            break;
        } else if (errno != EINTR) {
            err = errno;
            break;
        }
    }
    ::close(fd);
    if (err) {
        fail(error, path, reason(err));
        return ReadState::Unreadable;
    }
    *bytes = content;
    return ReadState::Read;
}

bool syncFile(const QString& path)
{
    return syncPath(path, O_RDONLY) == 0;
}

bool syncFolder(const QString& path)
{
    return syncPath(path, O_RDONLY | O_DIRECTORY) == 0;
}

bool makeFolder(const QString& path)
{
    return QFileInfo(path).isDir() || QDir().mkpath(path);
}

QStringList removeLeftovers(const QString& folder)
{
    QStringList removed;
    const QDir dir(folder);
    for (const QString& name : dir.entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System)) {
        struct stat st {};
        const QByteArray path = native(dir.filePath(name));
        // A link of that name is none of ours (the writes open O_NOFOLLOW).
        if (!isTemporaryName(name) || ::lstat(path.constData(), &st) != 0 || !S_ISREG(st.st_mode))
            continue;
        if (::unlink(path.constData()) == 0)
            removed << name;
    }
    if (!removed.isEmpty())
        syncFolder(folder);
    return removed;
}

QString setAsideDamaged(const QString& path, QString* error)
{
    const QString base = path + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString aside = base;
    for (int n = 1; QFileInfo::exists(aside) || QFileInfo(aside).isSymLink(); ++n)
        aside = base + QLatin1Char('-') + QString::number(n);
    if (::rename(native(path).constData(), native(aside).constData()) != 0) {
        fail(error, path, reason(errno));
        return QString();
    }
    syncFolder(QFileInfo(path).absolutePath());
    return aside;
}

} // namespace AtomicFile
