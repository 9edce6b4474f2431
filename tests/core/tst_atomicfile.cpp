// The one write of files a power cut must not lose: a target is replaced
// whole or left exactly as it was, with no temporary file left beside it,
// and every failure is reported with its reason. Full file systems are tried
// in the sandbox (tst_fulldisk_writers); here the kernel refuses writes in
// other ways: a file-size limit that cuts a write short, a folder standing
// where the file goes, a folder that may not be written.

#include "atomicfile.h"
#include "atomicfiledoor.h"
#include "filefixture.h"
#include "writegate.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstring>
#include <linux/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace filefixture;

namespace {

// Files larger than `bytes` cannot be written while it lives: a write
// across the limit is cut short, the next one refused (EFBIG).
class FileSizeLimit
{
public:
    explicit FileSizeLimit(rlim_t bytes)
    {
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        ::getrlimit(RLIMIT_FSIZE, &m_old);
        rlimit lower = m_old;
        lower.rlim_cur = bytes;
        m_set = ::setrlimit(RLIMIT_FSIZE, &lower) == 0;
    }
    ~FileSizeLimit()
    {
        ::setrlimit(RLIMIT_FSIZE, &m_old);
        std::signal(SIGXFSZ, m_signal);
    }
    bool isSet() const { return m_set; }

private:
    rlimit m_old {};
    void (*m_signal)(int) = SIG_DFL;
    bool m_set = false;
};

// Folder modes bind this thread while it lives, as they bind a user who is
// not root: the rights that pass over them are taken from its effective set.
class FolderModesBind
{
public:
    FolderModesBind()
    {
        m_head.version = _LINUX_CAPABILITY_VERSION_3;
        if (::syscall(SYS_capget, &m_head, m_saved) != 0)
            return;
        __user_cap_data_struct lowered[2] = {m_saved[0], m_saved[1]};
        lowered[0].effective &= ~((1u << CAP_DAC_OVERRIDE) | (1u << CAP_DAC_READ_SEARCH) | (1u << CAP_FOWNER));
        m_set = ::syscall(SYS_capset, &m_head, lowered) == 0;
    }
    ~FolderModesBind()
    {
        if (m_set)
            ::syscall(SYS_capset, &m_head, m_saved);
    }
    bool isSet() const { return m_set; }

private:
    __user_cap_header_struct m_head {};
    __user_cap_data_struct m_saved[2] {};
    bool m_set = false;
};

QByteArray pattern(int size, int seed)
{
    QByteArray data(size, '\0');
    for (int i = 0; i < size; ++i)
        data[i] = char(i * 31 + seed);
    return data;
}

int modeOf(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? int(st.st_mode & 07777) : -1;
}

} // namespace

class TstAtomicFile : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString at(const QString& rel) const { return m_dir.filePath(rel); }
    // Everything in the folder, hidden entries included.
    QStringList entries(const QString& folder = QString()) const
    {
        return QDir(folder.isEmpty() ? m_dir.path() : folder)
            .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
    }

private slots:
    void init()
    {
        QVERIFY(m_dir.isValid());
        for (const QString& e : entries()) {
            QFile::setPermissions(at(e), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
            QFileInfo(at(e)).isDir() ? QDir(at(e)).removeRecursively() : QFile::remove(at(e));
        }
    }

    void writesTheWholeFile_data()
    {
        QTest::addColumn<bool>("present");
        QTest::addColumn<int>("size");
        QTest::newRow("target absent") << false << 1600;
        QTest::newRow("target present, longer") << true << 17;
        QTest::newRow("target present, empty bytes") << true << 0;
        QTest::newRow("several megabytes") << true << (5 << 20) + 3;
    }
    void writesTheWholeFile()
    {
        QFETCH(bool, present);
        QFETCH(int, size);
        if (present)
            put(at("count.ini"), pattern(4096, 3));
        const QByteArray bytes = pattern(size, 7);
        QString error;
        QVERIFY2(AtomicFile::write(at("count.ini"), bytes, &error), qPrintable(error));
        QCOMPARE(get(at("count.ini")), bytes);
        QCOMPARE(entries(), QStringList{"count.ini"});
    }

    void keepsWhoMayRead_data()
    {
        QTest::addColumn<int>("before");  // -1: no file
        QTest::addColumn<bool>("ownerOnly");
        QTest::addColumn<int>("after");   // -1: 0666 less the umask
        QTest::newRow("new file") << -1 << false << -1;
        QTest::newRow("replaced file keeps its mode") << 0640 << false << 0640;
        QTest::newRow("owner only, new") << -1 << true << 0600;
        QTest::newRow("owner only over a readable file") << 0644 << true << 0600;
    }
    void keepsWhoMayRead()
    {
        QFETCH(int, before);
        QFETCH(bool, ownerOnly);
        QFETCH(int, after);
        const mode_t mask = ::umask(0022);
        if (before >= 0) {
            put(at("wifi.txt"), "old");
            QCOMPARE(::chmod(QFile::encodeName(at("wifi.txt")).constData(), mode_t(before)), 0);
        }
        QString error;
        const bool ok = AtomicFile::write(at("wifi.txt"), "{\"passwd\": \"x\"}", &error,
                                          ownerOnly ? AtomicFile::Access::OwnerOnly : AtomicFile::Access::Kept);
        ::umask(mask);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(modeOf(at("wifi.txt")), after >= 0 ? after : 0644);
    }

    void writesThroughALink()
    {
        QDir().mkpath(at("real"));
        put(at("real/localtime"), "old zone");
        QVERIFY(QFile::link(at("real/localtime"), at("localtime")));
        QString error;
        QVERIFY2(AtomicFile::write(at("localtime"), "new zone", &error), qPrintable(error));
        QVERIFY(QFileInfo(at("localtime")).isSymLink());
        QCOMPARE(get(at("real/localtime")), QByteArray("new zone"));
        QCOMPARE(entries(at("real")), QStringList{"localtime"});
    }

    // Whatever the kernel refused, the target is as it was (or still
    // absent), nothing is left beside it and the reason is given.
    void aRefusedWriteLeavesTheTarget_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<bool>("present");
        QTest::addColumn<QString>("because");
        QTest::newRow("short write, target present") << "short" << true << QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::newRow("short write, target absent") << "short" << false << QString::fromLocal8Bit(std::strerror(EFBIG));
        QTest::newRow("rename refused: a folder stands there") << "folder" << false << QString::fromLocal8Bit(std::strerror(EISDIR));
        QTest::newRow("folder not writable, target present") << "readonly" << true << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("folder not writable, target absent") << "readonly" << false << QString::fromLocal8Bit(std::strerror(EACCES));
        QTest::newRow("folder missing") << "missing" << false << QString::fromLocal8Bit(std::strerror(ENOENT));
        QTest::newRow("the door refuses, target present") << "door" << true << QString::fromLocal8Bit(std::strerror(EIO));
        QTest::newRow("the door refuses, target absent") << "door" << false << QString::fromLocal8Bit(std::strerror(ENOSPC));
    }
    void aRefusedWriteLeavesTheTarget()
    {
        QFETCH(QString, how);
        QFETCH(bool, present);
        QFETCH(QString, because);
        const QString folder = at("workspace");
        const QString target = folder + "/count.ini";
        if (how != "missing")
            QVERIFY(QDir().mkpath(folder));
        const QByteArray old = pattern(3000, 5);
        if (present)
            put(target, old);
        if (how == "folder") {
            QVERIFY(QDir().mkpath(target));
            put(target + "/inside", "x");
        }
        const QStringList before = entries(folder);
        // Less than the buffer of a buffered writer: its write() takes them all.
        const QByteArray bytes = pattern(1600, 9);
        QString error;
        bool written = true;
        if (how == "short") {
            FileSizeLimit limit(1000);
            QVERIFY(limit.isSet());
            written = AtomicFile::write(target, bytes, &error);
        } else if (how == "readonly") {
            QCOMPARE(::chmod(QFile::encodeName(folder).constData(), 0555), 0);
            FolderModesBind bind;
            QVERIFY(bind.isSet());
            written = AtomicFile::write(target, bytes, &error);
            ::chmod(QFile::encodeName(folder).constData(), 0755);
        } else if (how == "door") {
            QStringList asked;
            AtomicFile::setDoor([&asked, present](const QString& path) {
                asked << path;
                return present ? EIO : ENOSPC;
            });
            written = AtomicFile::write(target, bytes, &error);
            QCOMPARE(AtomicFile::askDoor(target), present ? EIO : ENOSPC);
            AtomicFile::setDoor({});
            QCOMPARE(asked, QStringList({target, target}));
            QCOMPARE(AtomicFile::askDoor(target), 0);
        } else {
            written = AtomicFile::write(target, bytes, &error);
        }
        QVERIFY(!written);
        QVERIFY2(error.startsWith(target + ": "), qPrintable(error));
        QVERIFY2(error.contains(because), qPrintable(error));
        if (how == "folder")
            QCOMPARE(get(target + "/inside"), QByteArray("x"));
        else
            QCOMPARE(get(target), present ? old : QByteArray("<missing>"));
        QCOMPARE(entries(folder), before);
    }

    // A door that holds the write holds it before anything is written: the
    // target is as it was and no temporary file stands beside it until the
    // door lets the write go; a door taken away is asked no more.
    void aHeldWriteBeginsOnceTheDoorLetsItGo()
    {
        const QString target = at("held.ini");
        put(target, "old");
        WriteGate gate;
        AtomicFile::setDoor([&gate](const QString&) {
            gate.hold();
            return 0;
        });
        bool written = false;
        std::thread writer([&] { written = AtomicFile::write(target, "new"); });
        QVERIFY(gate.waitEntered(30000));
        QCOMPARE(get(target), QByteArray("old"));
        QCOMPARE(entries(), QStringList{"held.ini"});
        gate.open();
        writer.join();
        AtomicFile::setDoor({});
        QVERIFY(written);
        QCOMPARE(get(target), QByteArray("new"));
        QVERIFY(AtomicFile::write(target, "after"));
        QCOMPARE(get(target), QByteArray("after"));
    }

    void writeAllTakesShortWritesInTurn()
    {
        int fds[2];
        QCOMPARE(::pipe(fds), 0);
        // A pipe takes at most its buffer per write: the rest goes in later calls.
        const QByteArray bytes = pattern(200 * 1024, 1);
        QByteArray got;
        std::thread reader([&] {
            char buf[4096];
            ssize_t n;
            while ((n = ::read(fds[0], buf, sizeof buf)) > 0)
                got.append(buf, int(n));
        });
        QString error;
        const bool ok = AtomicFile::writeAll(fds[1], bytes.constData(), bytes.size(), &error);
        ::close(fds[1]);
        reader.join();
        ::close(fds[0]);
        QVERIFY2(ok, qPrintable(error));
        QCOMPARE(got, bytes);
    }

    void replaceFillsAndReportsTheFillersFailure()
    {
        put(at("template1.bmp"), "old picture");
        QString error;
        const bool ok = AtomicFile::replace(at("template1.bmp"), 0644, [](int fd, QString* why) {
            AtomicFile::writeAll(fd, "half", 4, why);
            *why = QStringLiteral("the source ended early");
            return false;
        }, &error);
        QVERIFY(!ok);
        QCOMPARE(error, at("template1.bmp") + ": the source ended early");
        QCOMPARE(get(at("template1.bmp")), QByteArray("old picture"));
        QCOMPARE(entries(), QStringList{"template1.bmp"});
    }

    // A process killed in the middle of a write (as a power cut stops it)
    // leaves its temporary file beside the target; the start's clean-up
    // removes it, the target stays as it was, and nothing that only looks
    // like such a file goes.
    void leftoversOfAKilledWriteAreRemoved()
    {
        put(at("count.ini"), "old counts");
        const QStringList lookAlikes{".count.ini.part0a1b2c3", "count.ini.part0a1b2c3d", ".count.ini.part0A1B2C3D",
                                     ".count.ini.part0a1b2c3d.keep", ".part0a1b2c3d"};
        for (const QString& name : lookAlikes)
            put(at(name), "not ours");
        QVERIFY(QDir().mkpath(at(".count.ini.part0a1b2c3e")));
        QVERIFY(QFile::link(at("count.ini"), at(".count.ini.part0a1b2c3f")));
        int ready[2];
        QCOMPARE(::pipe(ready), 0);
        const pid_t child = ::fork();
        QVERIFY(child >= 0);
        if (child == 0) {
            ::close(ready[0]);
            AtomicFile::replace(at("count.ini"), 0644, [&ready](int fd, QString* why) {
                AtomicFile::writeAll(fd, "half", 4, why);
                const char c = 'r';
                if (::write(ready[1], &c, 1) == 1)
                    ::pause(); // until killed, mid-write
                return false;
            });
            ::_exit(0);
        }
        ::close(ready[1]);
        char c = 0;
        QCOMPARE(::read(ready[0], &c, 1), ssize_t(1));
        ::close(ready[0]);
        QCOMPARE(::kill(child, SIGKILL), 0);
        QCOMPARE(::waitpid(child, nullptr, 0), child);
        QStringList left = entries().filter(QRegularExpression(QStringLiteral("^\\.count\\.ini\\.part[0-9a-f]{8}$")));
        for (const QString& name : {QStringLiteral(".count.ini.part0a1b2c3e"), QStringLiteral(".count.ini.part0a1b2c3f")})
            left.removeAll(name);
        QCOMPARE(left.size(), 1);

        QCOMPARE(AtomicFile::removeLeftovers(m_dir.path()), left);
        QVERIFY(!QFileInfo::exists(at(left.first())));
        QCOMPARE(get(at("count.ini")), QByteArray("old counts"));
        for (const QString& name : lookAlikes)
            QCOMPARE(get(at(name)), QByteArray("not ours"));
        QVERIFY(QFileInfo(at(".count.ini.part0a1b2c3e")).isDir());
        QVERIFY(QFileInfo(at(".count.ini.part0a1b2c3f")).isSymLink());
        QCOMPARE(AtomicFile::removeLeftovers(m_dir.path()), QStringList());
    }
};

QTEST_GUILESS_MAIN(TstAtomicFile)
#include "tst_atomicfile.moc"
