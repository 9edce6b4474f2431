#include "loopdisk.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QThread>

#include <cerrno>
#include <csignal>
#include <cstring>

#include <fcntl.h>
#include <linux/fs.h>
#include <linux/loop.h>
#include <sys/ioctl.h>
#include <sys/mount.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

namespace {

QByteArray enc(const QString& s)
{
    return QFile::encodeName(s);
}

bool runTool(const QString& program, const QStringList& args, QString* output, int timeoutMs = 60000)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(timeoutMs) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(1000);
    }
    if (output)
        *output = QString::fromLocal8Bit(p.readAll()).trimmed() + (ok ? QString() : QLatin1Char(' ') + p.errorString());
    return ok;
}

void setError(QString* error, const QString& text)
{
    if (error)
        *error = text;
}

// Waits (bounded) for the device node the kernel announces for a new loop.
bool waitForNode(const QString& path)
{
    QElapsedTimer t;
    t.start();
    while (!QFile::exists(path)) {
        if (t.elapsed() > 5000)
            return false;
        QThread::msleep(10);
    }
    return true;
}

struct MountLine
{
    QString source;
    QString target;
};

QString unescape(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            out.append(char(((field.at(i + 1) - '0') << 6) | ((field.at(i + 2) - '0') << 3) | (field.at(i + 3) - '0')));
            i += 3;
        } else {
            out.append(field.at(i));
        }
    }
    return QString::fromUtf8(out);
}

QVector<MountLine> mountLines()
{
    QVector<MountLine> out;
    QFile f(QStringLiteral("/proc/self/mounts"));
    if (!f.open(QIODevice::ReadOnly))
        return out;
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2)
            out.append(MountLine{unescape(fields.at(0)), unescape(fields.at(1))});
    }
    return out;
}

} // namespace

// The frozen file system's descriptor and the watchdog that thaws it: a
// child process, so that the file system is thawed at the deadline even when
// this process hangs on it, and at once when this process ends (a crash, a
// failed check's early return) without thawing it. Only the sandbox's own
// kill at the test's time-out ends both, and the deadline comes before it.
struct LoopDisk::Freeze
{
    int fd = -1;
    pid_t watchdog = -1;
    bool thawed = false; // by this process

    // In the watchdog: waits for the word (SIGUSR1), this process's end
    // (SIGTERM through PR_SET_PDEATHSIG) or the deadline, then thaws. Only
    // calls that are safe after a fork in a threaded process.
    static void watch(int fd, pid_t parent, int deadlineMs)
    {
        sigset_t set;
        sigemptyset(&set);
        sigaddset(&set, SIGUSR1);
        sigaddset(&set, SIGTERM);
        sigprocmask(SIG_BLOCK, &set, nullptr);
        ::prctl(PR_SET_PDEATHSIG, SIGTERM);
        if (::getppid() == parent) {
            const timespec wait{deadlineMs / 1000, long(deadlineMs % 1000) * 1000000L};
            while (::sigtimedwait(&set, nullptr, &wait) < 0 && errno == EINTR) {
            }
        }
        ::ioctl(fd, FITHAW, 0);
        ::_exit(0);
    }
    // Whether the watchdog has ended (and so thawed it).
    bool watchdogEnded()
    {
        if (watchdog < 0)
            return true;
        if (::waitpid(watchdog, nullptr, WNOHANG) != watchdog)
            return false;
        watchdog = -1;
        return true;
    }
    void thaw()
    {
        if (thawed)
            return;
        ::ioctl(fd, FITHAW, 0);
        thawed = true;
        if (watchdog > 0) {
            ::kill(watchdog, SIGUSR1);
            ::waitpid(watchdog, nullptr, 0);
            watchdog = -1;
        }
    }
    ~Freeze()
    {
        thaw();
        ::close(fd);
    }
};

LoopDisk::LoopDisk() = default;

LoopDisk::~LoopDisk()
{
    detach();
}

bool LoopDisk::freeze(const QString& point, int deadlineMs, QString* error)
{
    bool ours = false;
    for (const MountLine& m : mountLines())
        if (m.target == point && isOurSource(m.source))
            ours = true;
    if (!ours || !stillOurs() || !CorvaneSandbox::isInside() || isFrozen()) {
        setError(error, QStringLiteral("refused: ") + point
                            + QStringLiteral(" does not hold this helper's device, or it is frozen already"));
        return false;
    }
    m_freeze.reset();
    auto f = std::make_unique<Freeze>();
    f->fd = ::open(enc(point).constData(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (f->fd < 0) {
        setError(error, point + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    // The watchdog first: nothing is frozen without one.
    const pid_t parent = ::getpid();
    f->watchdog = ::fork();
    if (f->watchdog == 0)
        Freeze::watch(f->fd, parent, deadlineMs);
    if (f->watchdog < 0 || ::ioctl(f->fd, FIFREEZE, 0) != 0) {
        setError(error, point + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        f->thawed = true; // nothing to thaw; the destructor ends the watchdog
        if (f->watchdog > 0) {
            ::kill(f->watchdog, SIGUSR1);
            ::waitpid(f->watchdog, nullptr, 0);
        }
        ::close(f->fd);
        f->fd = -1;
        return false;
    }
    m_freeze = std::move(f);
    return true;
}

void LoopDisk::thaw()
{
    if (m_freeze)
        m_freeze->thaw();
}

bool LoopDisk::isFrozen() const
{
    return m_freeze && !m_freeze->thawed && !m_freeze->watchdogEnded();
}

bool LoopDisk::available(QString* reason)
{
    if (!CorvaneSandbox::isInside()) {
        setError(reason, QStringLiteral("not inside the sandbox"));
        return false;
    }
    const int ctl = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        setError(reason, QStringLiteral("/dev/loop-control: ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    ::close(ctl);
    QTemporaryDir dir;
    const QString image = dir.filePath(QStringLiteral("probe.img"));
    QFile f(image);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(1024 * 1024)) {
        setError(reason, QStringLiteral("cannot make a probe image"));
        return false;
    }
    f.close();
    LoopDisk probe;
    QString error;
    if (!probe.attach(image, &error)) {
        setError(reason, error);
        return false;
    }
    return probe.detach(reason);
}

bool LoopDisk::makeImage(const QString& path, int sizeMiB, const QString& fsType, const QString& uuid,
                         const QString& label, QString* error)
{
    if (!CorvaneSandbox::isInside()) {
        setError(error, QStringLiteral("refused: not inside the sandbox"));
        return false;
    }
    QFile::remove(path);
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || !f.resize(qint64(sizeMiB) * 1024 * 1024)) {
        setError(error, QStringLiteral("cannot make the image file ") + path);
        return false;
    }
    f.close();
    QString out;
    bool ok = false;
    if (fsType == QLatin1String("ext4")) {
        QStringList args{QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-L"), label};
        if (!uuid.isEmpty())
            args << QStringLiteral("-U") << uuid;
        ok = runTool(QStringLiteral("mkfs.ext4"), args << path, &out);
    } else if (fsType == QLatin1String("ntfs")) {
        ok = runTool(QStringLiteral("mkntfs"),
                     {QStringLiteral("-q"), QStringLiteral("-F"), QStringLiteral("-f"), QStringLiteral("-L"), label, path},
                     &out);
    } else {
        out = QStringLiteral("unknown file system ") + fsType;
    }
    if (!ok)
        setError(error, out);
    return ok;
}

QString LoopDisk::uuidOf(const QString& path)
{
    QString out;
    // No cache file: the machine's blkid cache stays untouched.
    runTool(QStringLiteral("blkid"),
            {QStringLiteral("-c"), QStringLiteral("/dev/null"), QStringLiteral("-o"), QStringLiteral("value"),
             QStringLiteral("-s"), QStringLiteral("UUID"), path},
            &out);
    return out.trimmed();
}

bool LoopDisk::attach(const QString& image, QString* error)
{
    if (!CorvaneSandbox::isInside()) {
        setError(error, QStringLiteral("refused: loop devices are attached only inside the sandbox"));
        return false;
    }
    if (isAttached()) {
        setError(error, QStringLiteral("already attached"));
        return false;
    }
    struct stat st;
    const int file = ::open(enc(image).constData(), O_RDWR | O_CLOEXEC);
    if (file < 0 || ::fstat(file, &st) != 0) {
        setError(error, image + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (file >= 0)
            ::close(file);
        return false;
    }
    const int ctl = ::open("/dev/loop-control", O_RDWR | O_CLOEXEC);
    if (ctl < 0) {
        setError(error, QStringLiteral("/dev/loop-control: ") + QString::fromLocal8Bit(std::strerror(errno)));
        ::close(file);
        return false;
    }
    QString lastError = QStringLiteral("no free loop device");
    for (int attempt = 0; attempt < 20 && !isAttached(); ++attempt) {
        const int n = ::ioctl(ctl, LOOP_CTL_GET_FREE);
        if (n < 0) {
            lastError = QStringLiteral("LOOP_CTL_GET_FREE: ") + QString::fromLocal8Bit(std::strerror(errno));
            break;
        }
        const QString dev = QStringLiteral("/dev/loop%1").arg(n);
        if (!waitForNode(dev)) {
            lastError = dev + QStringLiteral(" did not appear");
            continue;
        }
        const int lfd = ::open(enc(dev).constData(), O_RDWR | O_CLOEXEC);
        if (lfd < 0) {
            lastError = dev + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
            continue;
        }
        loop_config cfg;
        std::memset(&cfg, 0, sizeof cfg);
        cfg.fd = unsigned(file);
        std::strncpy(reinterpret_cast<char*>(cfg.info.lo_file_name), enc(image).constData(), LO_NAME_SIZE - 1);
        struct stat dst;
        if (::ioctl(lfd, LOOP_CONFIGURE, &cfg) == 0 && ::fstat(lfd, &dst) == 0) {
            m_device = dev;
            m_image = image;
            m_inode = st.st_ino;
            m_fileDev = st.st_dev;
            m_rdev = dst.st_rdev;
        } else {
            // Taken by someone else between the two calls: try the next one.
            lastError = dev + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno));
        }
        ::close(lfd);
    }
    ::close(ctl);
    ::close(file);
    if (!isAttached())
        setError(error, lastError);
    return isAttached();
}

bool LoopDisk::stillOurs() const
{
    if (!isAttached())
        return false;
    const int fd = ::open(enc(m_device).constData(), O_RDONLY | O_CLOEXEC);
    if (fd < 0)
        return false;
    loop_info64 info;
    std::memset(&info, 0, sizeof info);
    const bool ok = ::ioctl(fd, LOOP_GET_STATUS64, &info) == 0;
    ::close(fd);
    return ok && info.lo_inode == m_inode && major(info.lo_device) == major(m_fileDev)
           && minor(info.lo_device) == minor(m_fileDev);
}

bool LoopDisk::isOurSource(const QString& source) const
{
    struct stat st;
    return ::stat(enc(source).constData(), &st) == 0 && S_ISBLK(st.st_mode) && st.st_rdev == m_rdev;
}

QStringList LoopDisk::mountPoints() const
{
    QStringList out;
    if (!isAttached())
        return out;
    for (const MountLine& m : mountLines())
        if (isOurSource(m.source))
            out << m.target;
    return out;
}

void LoopDisk::unmountAll()
{
    // Thawed, and its descriptor closed, before it comes off.
    m_freeze.reset();
    QStringList points = mountPoints();
    // Last mounted first, so stacked mounts come off in order.
    for (int i = points.size() - 1; i >= 0; --i)
        if (::umount2(enc(points.at(i)).constData(), 0) != 0)
            ::umount2(enc(points.at(i)).constData(), MNT_DETACH);
}

bool LoopDisk::detach(QString* error)
{
    if (!isAttached())
        return true;
    unmountAll();
    for (const QString& node : m_nodes)
        QFile::remove(node);
    m_nodes.clear();
    bool ok = true;
    if (stillOurs()) {
        const int fd = ::open(enc(m_device).constData(), O_RDONLY | O_CLOEXEC);
        // A device still open elsewhere is cleared by the kernel when the last user lets go.
        ok = fd >= 0 && ::ioctl(fd, LOOP_CLR_FD) == 0;
        if (!ok)
            setError(error, m_device + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        if (fd >= 0)
            ::close(fd);
    }
    m_device.clear();
    m_image.clear();
    return ok;
}

bool LoopDisk::makeNode(const QString& path, QString* error)
{
    if (!stillOurs() || !CorvaneSandbox::isTmpfs(QFileInfo(path).absolutePath())) {
        setError(error, QStringLiteral("refused: nodes of our own device on the sandbox's tmpfs only"));
        return false;
    }
    QFile::remove(path);
    if (::mknod(enc(path).constData(), S_IFBLK | 0600, m_rdev) != 0) {
        setError(error, path + QStringLiteral(": ") + QString::fromLocal8Bit(std::strerror(errno)));
        return false;
    }
    m_nodes << path;
    return true;
}

bool LoopDisk::mount(const QString& point, const QString& options, QString* error, const QString& node)
{
    const QString source = node.isEmpty() ? m_device : node;
    if (!stillOurs() || !isOurSource(source) || !CorvaneSandbox::isInside()) {
        setError(error, QStringLiteral("refused: only this helper's device, inside the sandbox"));
        return false;
    }
    QString out;
    const bool ok = runTool(QStringLiteral("mount"), {QStringLiteral("-o"), options, source, point}, &out);
    if (!ok)
        setError(error, out);
    return ok;
}

bool LoopDisk::shutdown(const QString& point, QString* error)
{
    bool ours = false;
    for (const MountLine& m : mountLines())
        if (m.target == point && isOurSource(m.source))
            ours = true;
    if (!ours || !stillOurs()) {
        setError(error, QStringLiteral("refused: ") + point + QStringLiteral(" does not hold this helper's device"));
        return false;
    }
    QString out;
    const bool ok = runTool(QStringLiteral("xfs_io"), {QStringLiteral("-x"), QStringLiteral("-c"),
                                                       QStringLiteral("shutdown"), point},
                            &out);
    if (!ok)
        setError(error, out);
    return ok;
}
