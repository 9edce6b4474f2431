#include "diskfiles.h"

#include <QDebug>
#include <QFile>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include <dirent.h>
#include <fcntl.h>
#include <strings.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <unistd.h>

namespace DiskFiles {
namespace {

// Deeper trees than this are left partly in place rather than risk the stack.
constexpr int kMaxDepth = 128;

QByteArray enc(const QString& s)
{
    return QFile::encodeName(s);
}

bool isDotOrDotDot(const char* n)
{
    return n[0] == '.' && (n[1] == '\0' || (n[1] == '.' && n[2] == '\0'));
}

// Calls visit(fd, name) for every entry of the open folder fd except "." and
// "..", and closes fd. False when fd is not a readable folder.
template <typename Visit>
bool forEachEntry(int fd, Visit visit)
{
    if (fd < 0)
        return false;
    DIR* d = ::fdopendir(fd);
    if (!d) {
        ::close(fd);
        return false;
    }
    while (dirent* e = ::readdir(d)) {
        if (!isDotOrDotDot(e->d_name))
            visit(fd, e->d_name);
    }
    ::closedir(d);
    return true;
}

// Removes `name` inside the open folder dirfd; folders only on file system dev.
bool removeAt(int dirfd, const char* name, dev_t dev, int depth)
{
    struct stat st;
    if (::fstatat(dirfd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlinkat(dirfd, name, 0) == 0 || errno == ENOENT;
    if (st.st_dev != dev || depth > kMaxDepth)
        return false; // another file system mounted here, or absurdly deep
    bool all = true;
    const bool listed = forEachEntry(::openat(dirfd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC),
                                     [&](int fd, const char* entry) {
                                         all = removeAt(fd, entry, dev, depth + 1) && all;
                                     });
    return listed && all && ::unlinkat(dirfd, name, AT_REMOVEDIR) == 0;
}

} // namespace

PathState makeFolders(const QString& base, const QStringList& parts, bool* created)
{
    if (created)
        *created = false;
    QString path = base;
    for (const QString& part : parts) {
        if (part.isEmpty() || part == QLatin1String(".") || part == QLatin1String("..")
            || part.contains(QLatin1Char('/')))
            return PathState::Error;
        path += QLatin1Char('/') + part;
        const QByteArray p = enc(path);
        struct stat st;
        bool made = false;
        if (::lstat(p.constData(), &st) != 0) {
            if (errno != ENOENT)
                return PathState::Error;
            if (::mkdir(p.constData(), 0755) != 0 && errno != EEXIST)
                return PathState::Error;
            made = true;
            if (::lstat(p.constData(), &st) != 0)
                return PathState::Error;
        }
        if (S_ISLNK(st.st_mode))
            return PathState::Symlink;
        if (!S_ISDIR(st.st_mode))
            return PathState::NotDir;
        if (created)
            *created = made;
    }
    return PathState::Ok;
}

bool isSymlink(const QString& path)
{
    struct stat st;
    return ::lstat(enc(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool removeEntry(const QString& path)
{
    const int slash = path.lastIndexOf(QLatin1Char('/'));
    const QString parent = slash > 0 ? path.left(slash) : QStringLiteral("/");
    const QByteArray name = enc(path.mid(slash + 1));
    if (name.isEmpty() || isDotOrDotDot(name.constData()))
        return false;
    const int dirfd = ::open(enc(parent).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (dirfd < 0)
        return false;
    struct stat st;
    bool ok = false;
    if (::fstat(dirfd, &st) == 0)
        ok = removeAt(dirfd, name.constData(), st.st_dev, 0);
    ::close(dirfd);
    return ok;
}

QStringList subFolders(const QString& dir)
{
    QStringList out;
    forEachEntry(::open(enc(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), [&](int fd, const char* name) {
        struct stat st;
        // Following a link here only classifies it; it is removed as a link.
        if (::fstatat(fd, name, &st, 0) == 0 && S_ISDIR(st.st_mode))
            out << QFile::decodeName(name);
    });
    std::sort(out.begin(), out.end());
    return out;
}

bool writeFileNoFollow(const QString& path, const QByteArray& bytes)
{
    const int fd = ::open(enc(path).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0644);
    if (fd < 0)
        return false;
    qint64 done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.constData() + done, size_t(bytes.size() - done));
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const int err = errno;
            ::close(fd);
            errno = err;
            return false;
        }
        done += n;
    }
    return ::close(fd) == 0;
}

QVector<JpegEntry> jpegsOldestFirst(const QString& dir)
{
    QVector<JpegEntry> out;
    forEachEntry(::open(enc(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC), [&](int fd, const char* name) {
        const size_t len = ::strlen(name);
        struct stat st;
        if (len < 4 || ::strcasecmp(name + len - 4, ".jpg") != 0
            || ::fstatat(fd, name, &st, AT_SYMLINK_NOFOLLOW) != 0)
            return;
        out.append(JpegEntry{qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec,
                             QByteArray(name, int(len))});
    });
    std::sort(out.begin(), out.end(), [](const JpegEntry& a, const JpegEntry& b) {
        return a.mtimeNs != b.mtimeNs ? a.mtimeNs < b.mtimeNs : a.name < b.name;
    });
    return out;
}

int pruneJpegs(const QString& dir, int limit)
{
    if (limit < 1)
        return 0;
    const QVector<JpegEntry> entries = jpegsOldestFirst(dir);
    const int excess = entries.size() - (limit - 1);
    if (excess <= 0)
        return 0;
    const int fd = ::open(enc(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0)
        return 0;
    int removed = 0;
    for (int i = 0; i < excess; ++i)
        if (::unlinkat(fd, entries.at(i).name.constData(), 0) == 0)
            ++removed;
    ::close(fd);
    return removed;
}

namespace {
bool folderStamp(const QString& dir, qint64* mtimeNs, quint64* inode)
{
    struct stat st;
    if (::stat(enc(dir).constData(), &st) != 0)
        return false;
    *mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    *inode = quint64(st.st_ino);
    return true;
}
} // namespace

void JpegPruner::tellStuck(const QString& dir, const QByteArray& name, int err)
{
    const QString path = dir + QLatin1Char('/') + QFile::decodeName(name);
    if (m_stuckTold.contains(path))
        return;
    m_stuckTold.insert(path);
    qWarning().noquote() << "alarm images:" << path << "cannot be deleted (" << QString::fromLocal8Bit(::strerror(err))
                         << "); it is left in place and the other images are pruned";
}

bool JpegPruner::relist(const QString& dir, Folder& f)
{
    const QVector<JpegEntry> all = jpegsOldestFirst(dir);
    f.count = all.size();
    f.oldest = all.mid(0, kKept);
    f.next = 0;
    f.valid = folderStamp(dir, &f.dirMtimeNs, &f.dirInode);
    return f.valid;
}

void JpegPruner::stampFolder(const QString& dir, Folder& f)
{
    if (!folderStamp(dir, &f.dirMtimeNs, &f.dirInode))
        f.valid = false;
}

int JpegPruner::prune(const QString& dir, int limit)
{
    if (limit < 1)
        return 0;
    Folder& f = m_folders[dir];
    qint64 mtime = 0;
    quint64 inode = 0;
    if (!f.valid || !folderStamp(dir, &mtime, &inode) || mtime != f.dirMtimeNs || inode != f.dirInode)
        relist(dir, f);
    const int fd = ::open(enc(dir).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd < 0) {
        f.valid = false;
        return 0;
    }
    int removed = 0;
    int removedAtRelist = -1;
    while (f.count > limit - 1) {
        if (f.next >= f.oldest.size()) {
            // The kept entries are used up: look again, unless the last look
            // freed nothing (only entries that cannot go are left).
            if (removed == removedAtRelist || !relist(dir, f) || f.oldest.isEmpty())
                break;
            removedAtRelist = removed;
        }
        const QByteArray& name = f.oldest.at(f.next).name;
        const int rc = ::unlinkat(fd, name.constData(), 0);
        if (rc == 0)
            ++removed;
        else if (errno != ENOENT)
            tellStuck(dir, name, errno);
        // An entry that cannot go (a folder named "*.jpg") is passed over:
        // the ones behind it are pruned all the same.
        ++f.next;
        --f.count;
    }
    ::close(fd);
    if (f.valid)
        stampFolder(dir, f);
    return removed;
}

void JpegPruner::noteWritten(const QString& dir, const QString& fileName, bool existed)
{
    const QByteArray name = enc(fileName);
    auto it = m_folders.find(dir);
    if (it == m_folders.end() || !it->valid)
        return;
    Folder& f = *it;
    struct stat st;
    if (::lstat(enc(dir + QLatin1Char('/') + fileName).constData(), &st) != 0) {
        stampFolder(dir, f);
        return;
    }
    const qint64 mtime = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
    if (existed) {
        // Replaced: now the newest, no longer among the oldest.
        for (int i = f.next; i < f.oldest.size(); ++i)
            if (f.oldest.at(i).name == name) {
                f.oldest.remove(i);
                break;
            }
    } else {
        ++f.count;
    }
    // A clock set back makes the new file older than kept ones: look again next time.
    if (f.next < f.oldest.size() && mtime < f.oldest.last().mtimeNs)
        f.valid = false;
    else
        stampFolder(dir, f);
}

qint64 freeBytes(const QString& path)
{
    struct statvfs s;
    if (::statvfs(enc(path).constData(), &s) != 0)
        return -1;
    return qint64(s.f_bavail) * qint64(s.f_frsize);
}

} // namespace DiskFiles
