#include "filecopy.h"

#include "atomicfile.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <cerrno>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace FileCopy {

namespace {

QByteArray native(const QString& path)
{
    return QFile::encodeName(path);
}

QString errnoText(int err)
{
    return QString::fromLocal8Bit(std::strerror(err));
}

bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

// Closes the descriptor when the scope ends.
struct Fd
{
    int fd = -1;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
    // Closes now and answers whether the close reported no error.
    bool close()
    {
        const int f = fd;
        fd = -1;
        return f < 0 || ::close(f) == 0;
    }
};

// Plain reads and writes: for file systems without copy_file_range.
bool copyByReading(int in, int out, qint64 done, qint64 size, qint64* copied, int* err)
{
    std::vector<char> buffer(1 << 20);
    while (done < size) {
        const ssize_t n = ::read(in, buffer.data(), buffer.size());
        if (n < 0) {
            if (errno == EINTR)
                continue;
            *err = errno;
            return false;
        }
        if (n == 0)
            break; // the source shrank: the size check reports it
        ssize_t written = 0;
        while (written < n) {
            const ssize_t w = ::write(out, buffer.data() + written, static_cast<size_t>(n - written));
            if (w < 0) {
                if (errno == EINTR)
                    continue;
                *err = errno;
                return false;
            }
            written += w;
        }
        done += n;
    }
    *copied = done;
    return true;
}

// The kernel copies (no round trip through this process) where it can.
bool copyContents(int in, int out, qint64 size, qint64* copied, int* err)
{
    qint64 done = 0;
    while (done < size) {
        const ssize_t n = ::copy_file_range(in, nullptr, out, nullptr, static_cast<size_t>(size - done), 0);
        if (n < 0) {
            if (errno == EINTR)
                continue;
            const bool unsupported =
                errno == EXDEV || errno == EINVAL || errno == ENOSYS || errno == EOPNOTSUPP || errno == EBADF;
            if (unsupported)
                return copyByReading(in, out, done, size, copied, err);
            *err = errno;
            return false;
        }
        if (n == 0)
            break;
        done += n;
    }
    *copied = done;
    return true;
}

// Copies the source's contents into `out` and checks that all of them
// arrived; false with the reason otherwise.
bool copyInto(int in, const struct stat& src, int out, const QString& from, QString* why)
{
    qint64 copied = 0;
    int err = 0;
    struct stat dst {};
    if (!copyContents(in, out, src.st_size, &copied, &err) || ::fstat(out, &dst) != 0) {
        *why = errnoText(err ? err : errno);
        return false;
    }
    if (copied != src.st_size || dst.st_size != src.st_size) {
        *why = QStringLiteral("%1 of %2 bytes of %3 arrived").arg(dst.st_size).arg(src.st_size).arg(from);
        return false;
    }
    return true;
}

// The source opened and checked as a regular file; false, with the reason, otherwise.
bool openSource(const QString& from, Fd* in, struct stat* src, QString* error)
{
    in->fd = ::open(native(from).constData(), O_RDONLY | O_CLOEXEC);
    if (in->fd < 0)
        return fail(error, QStringLiteral("%1: %2").arg(from, errnoText(errno)));
    if (::fstat(in->fd, src) != 0 || !S_ISREG(src->st_mode))
        return fail(error, QStringLiteral("%1: not a regular file").arg(from));
    return true;
}

bool copyChecked(const QString& from, const QString& to, QString* error)
{
    Fd in(-1);
    struct stat src {};
    if (!openSource(from, &in, &src, error))
        return false;
    Fd out(::open(native(to).constData(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC,
                  src.st_mode & 0777));
    if (out.fd < 0) {
        const int e = errno;
        return fail(error, QStringLiteral("%1: %2").arg(to, e == ELOOP ? QStringLiteral("is a link") : errnoText(e)));
    }
    QString why;
    bool ok = copyInto(in.fd, src, out.fd, from, &why);
    if (!out.close() && ok) {
        why = errnoText(errno);
        ok = false;
    }
    if (!ok) {
        ::unlink(native(to).constData());
        return fail(error, QStringLiteral("%1: %2").arg(to, why));
    }
    return true;
}

// Makes one folder; an existing folder is fine, an existing link or file is not.
bool makeFolder(const QString& path, QString* error)
{
    if (::mkdir(native(path).constData(), 0755) == 0)
        return true;
    const int e = errno;
    struct stat st {};
    if (e == EEXIST && ::lstat(native(path).constData(), &st) == 0) {
        if (S_ISDIR(st.st_mode))
            return true;
        return fail(error, QStringLiteral("%1: %2").arg(path, S_ISLNK(st.st_mode) ? QStringLiteral("is a link")
                                                                                   : QStringLiteral("is no folder")));
    }
    return fail(error, QStringLiteral("%1: %2").arg(path, errnoText(e)));
}

void note(TreeResult* result, const QString& error)
{
    if (result->error.isEmpty())
        result->error = error;
}

void copyTreeInto(const QString& from, const QString& to, TreeResult* result)
{
    QString error;
    if (!makeFolder(to, &error)) {
        note(result, error);
        return;
    }
    const QDir src(from);
    const QStringList names = src.entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                            QDir::Name);
    for (const QString& name : names) {
        const QString path = src.filePath(name);
        const QString target = to + QLatin1Char('/') + name;
        struct stat st {};
        if (::lstat(native(path).constData(), &st) != 0) {
            note(result, QStringLiteral("%1: %2").arg(path, errnoText(errno)));
        } else if (S_ISDIR(st.st_mode)) {
            copyTreeInto(path, target, result);
        } else if (S_ISREG(st.st_mode)) {
            if (copyChecked(path, target, &error)) {
                ++result->files;
                result->bytes += st.st_size;
                result->copied << path;
            } else {
                note(result, error);
            }
        } else {
            result->skipped << path;
        }
    }
}

// Empties the folder open as `dir` (taken over and closed here) entry by
// entry relative to its descriptor, as "rm -rf" does: no path is looked up
// again and no link is followed.
bool emptyFolder(int dir)
{
    DIR* d = ::fdopendir(dir);
    if (!d) {
        ::close(dir);
        return false;
    }
    bool ok = true;
    while (dirent* e = ::readdir(d)) {
        const char* name = e->d_name;
        if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0)
            continue;
        struct stat st {};
        if (::fstatat(dir, name, &st, AT_SYMLINK_NOFOLLOW) != 0) {
            ok = ok && errno == ENOENT;
            continue;
        }
        if (S_ISDIR(st.st_mode)) {
            const int sub = ::openat(dir, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
            ok = sub >= 0 && emptyFolder(sub) && ok;
            ok = (::unlinkat(dir, name, AT_REMOVEDIR) == 0 || errno == ENOENT) && ok;
        } else {
            ok = (::unlinkat(dir, name, 0) == 0 || errno == ENOENT) && ok;
        }
    }
    ::closedir(d);
    return ok;
}

} // namespace

bool isLink(const QString& path)
{
    struct stat st {};
    return ::lstat(native(path).constData(), &st) == 0 && S_ISLNK(st.st_mode);
}

bool copyFile(const QString& from, const QString& to, QString* error)
{
    return copyChecked(from, to, error);
}

bool copyFileAtomic(const QString& from, const QString& to, QString* error)
{
    if (isLink(to))
        return fail(error, QStringLiteral("%1: is a link").arg(to));
    Fd in(-1);
    struct stat src {};
    if (!openSource(from, &in, &src, error))
        return false;
    return AtomicFile::replace(to, int(src.st_mode & 0777),
                               [&](int out, QString* why) { return copyInto(in.fd, src, out, from, why); }, error);
}

bool copyTree(const QString& from, const QString& to, TreeResult* result)
{
    const QFileInfo src(from);
    if (src.isSymLink() || !src.isDir()) {
        note(result, QStringLiteral("%1: no folder").arg(from));
        return false;
    }
    copyTreeInto(from, to, result);
    return result->ok();
}

bool makePathUnder(const QString& base, const QString& relative, QString* error)
{
    QString path = base;
    const QStringList parts = relative.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    for (const QString& part : parts) {
        path += QLatin1Char('/') + part;
        if (!makeFolder(path, error))
            return false;
    }
    return true;
}

bool removePath(const QString& path)
{
    struct stat st {};
    if (::lstat(native(path).constData(), &st) != 0)
        return errno == ENOENT;
    if (!S_ISDIR(st.st_mode))
        return ::unlink(native(path).constData()) == 0 || errno == ENOENT;
    const int dir = ::open(native(path).constData(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    const bool emptied = dir >= 0 && emptyFolder(dir);
    return (::rmdir(native(path).constData()) == 0 || errno == ENOENT) && emptied;
}

bool syncFileSystem(const QString& path)
{
    Fd fd(::open(native(path).constData(), O_RDONLY | O_CLOEXEC));
    return fd.fd >= 0 && ::syncfs(fd.fd) == 0;
}

} // namespace FileCopy
