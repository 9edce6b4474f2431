// Runs on the machine itself: what the sandbox leaves visible outside while it
// runs and after it ends (nothing), and that it refuses to act outside.

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUuid>
#include <QtTest>

#include "testlimit.h"

#include <pty.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR");
}

QString script()
{
    return sourceDir() + QStringLiteral("/tests/support/sandbox/corvane-sandbox.sh");
}

QString serialDevice()
{
    return QStringLiteral("/dev/ttyS%1").arg(qEnvironmentVariable("CORVANE_SANDBOX_TTY_INDEX", QStringLiteral("0")));
}

QStringList listing(const QString& folder)
{
    QDir d(folder);
    if (!d.exists())
        return {QStringLiteral("<absent>")};
    return d.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden, QDir::Name);
}

// Mount points of this (the machine's) mount namespace where the sandbox
// mounts inside its own: serial devices, /tmp and the system folders it covers.
QStringList mountPoints()
{
    static const QStringList watched = {QStringLiteral("/dev/ttyS"), QStringLiteral("/etc"), QStringLiteral("/mnt"),
                                        QStringLiteral("/media"), QStringLiteral("/run/lock"), QStringLiteral("/root"),
                                        QStringLiteral("/dev/led")};
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    QStringList out;
    if (f.open(QIODevice::ReadOnly))
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() < 5)
                continue;
            const QString point = QString::fromLocal8Bit(fields.at(4));
            if (point == QLatin1String("/tmp") || point == QLatin1String("/"))
                out << point;
            for (const QString& w : watched)
                if (point.startsWith(w))
                    out << point;
        }
    return out;
}

// What the sandbox must never change on the machine.
struct HostState
{
    QStringList mounts;
    QStringList netplan, mnt, media, runLock;
    dev_t serialNode = 0;

    static HostState now()
    {
        HostState s;
        s.mounts = mountPoints();
        s.netplan = listing(QStringLiteral("/etc/netplan"));
        s.mnt = listing(QStringLiteral("/mnt"));
        s.media = listing(QStringLiteral("/media"));
        s.runLock = listing(QStringLiteral("/run/lock"));
        struct stat st;
        if (::stat(QFile::encodeName(serialDevice()).constData(), &st) == 0)
            s.serialNode = st.st_rdev;
        return s;
    }
};

// Inodes of the sockets listening on port in the machine's network namespace.
QSet<QString> listeningInodes(int port)
{
    QSet<QString> out;
    for (const char* table : {"/proc/net/tcp", "/proc/net/tcp6"}) {
        QFile f{QString::fromLatin1(table)};
        if (!f.open(QIODevice::ReadOnly))
            continue;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> c = line.simplified().split(' ');
            // sl local rem st tx:rx tr:tm retr uid timeout inode
            if (c.size() < 10 || c.at(3) != "0A")
                continue;
            bool ok = false;
            if (c.at(1).split(':').value(1).toInt(&ok, 16) == port && ok)
                out.insert(QString::fromLatin1(c.at(9)));
        }
    }
    return out;
}

bool processNamed(const QString& token)
{
    const QStringList pids = QDir(QStringLiteral("/proc")).entryList({QStringLiteral("[0-9]*")}, QDir::Dirs);
    for (const QString& pid : pids) {
        QFile f(QStringLiteral("/proc/%1/cmdline").arg(pid));
        if (f.open(QIODevice::ReadOnly) && f.readAll().split('\0').value(0) == token.toLocal8Bit())
            return true;
    }
    return false;
}

// Runs the sandbox script and waits for its end, however slow the machine,
// within the test's limit.
bool runScript(QProcess& p, const QStringList& args)
{
    p.start(script(), args);
    return p.waitForFinished(TestLimit::remainingMs());
}

// True where a sandbox can be made; else the case is skipped (the machine
// refuses namespaces) or fails (the check did not end: a busy machine is
// slow, not a reason to skip).
bool sandboxHere(const char* file, int line)
{
    QProcess p;
    ProcessEndsWithScope ends(p);
    p.setProcessChannelMode(QProcess::MergedChannels);
    if (!runScript(p, {QStringLiteral("--check")})) {
        QTest::qFail("the sandbox check did not end within the test's limit", file, line);
        return false;
    }
    if (p.exitCode() != 0) {
        const QString reason = QString::fromLocal8Bit(p.readAll()).trimmed();
        QTest::qSkip(qPrintable(QStringLiteral("no sandbox on this machine: ") + reason), file, line);
        return false;
    }
    return true;
}

} // namespace

class TstSandboxHost : public QObject
{
    Q_OBJECT

    // Starts the probe in a sandbox and waits until it holds everything.
    void startProbe(QProcess& p, const QString& token, QList<QByteArray>* inodes)
    {
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        p.start(script(), {QStringLiteral("--"), QStringLiteral("/usr/bin/python3"),
                           sourceDir() + QStringLiteral("/tests/sandbox/sandbox-probe.py"), token});
        QDeadlineTimer deadline(TestLimit::remainingMs());
        QVERIFY(p.waitForStarted(int(deadline.remainingTime())));
        QByteArray line;
        while (!line.endsWith('\n') && !deadline.hasExpired() && p.state() == QProcess::Running)
            if (p.waitForReadyRead(200))
                line += p.readLine();
        QVERIFY2(line.startsWith("ready "), line.isEmpty() ? "the probe said nothing" : line.constData());
        *inodes = line.trimmed().split(' ').mid(1);
        QCOMPARE(inodes->size(), 2);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(QFile::exists(script()), "CORVANE_SOURCE_DIR must name the source folder");
    }

    // Where namespaces are refused (not root, no user namespaces) the sandbox
    // says why and exits 77, which ctest counts as skipped; nothing runs.
    void skipsWhereNamespacesAreRefused()
    {
        QTemporaryDir dir;
        QVERIFY(dir.isValid());
        const QString fake = dir.filePath(QStringLiteral("unshare"));
        QFile f(fake);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("#!/bin/sh\necho 'unshare: unshare failed: Operation not permitted' >&2\nexit 1\n");
        f.close();
        QVERIFY(f.setPermissions(f.permissions() | QFileDevice::ExeOwner | QFileDevice::ExeUser));

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PATH"), dir.path() + QLatin1Char(':') + env.value(QStringLiteral("PATH")));
        const QString marker = dir.filePath(QStringLiteral("ran"));
        for (const QStringList& args : {QStringList{QStringLiteral("--check")},
                                        QStringList{QStringLiteral("--"), QStringLiteral("touch"), marker}}) {
            QProcess p;
            ProcessEndsWithScope ends(p);
            p.setProcessEnvironment(env);
            QVERIFY(runScript(p, args));
            QCOMPARE(p.exitCode(), 77);
            const QString err = QString::fromLocal8Bit(p.readAllStandardError());
            QVERIFY2(err.contains(QStringLiteral("not permitted")), qPrintable(err));
        }
        QVERIFY(!QFile::exists(marker));
    }

    // Binding over the serial device, and the set-up meant for the inside of
    // fresh namespaces (private /tmp, /etc, /mnt), are refused on the machine,
    // even when the sandbox's environment variables are there.
    void refusesToActOutside()
    {
        int m = -1, s = -1;
        char name[128] = {};
        QVERIFY(::openpty(&m, &s, name, nullptr, nullptr) == 0);
        const HostState before = HostState::now();

        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_SANDBOX"), QStringLiteral("1"));
        env.insert(QStringLiteral("CORVANE_SANDBOX_HOST_MNTNS"), QStringLiteral("mnt:[1]"));
        env.insert(QStringLiteral("CORVANE_SANDBOX_HOST_NETNS"), QStringLiteral("net:[1]"));
        const QList<QStringList> calls = {
            {QStringLiteral("--bind-tty"), QString::fromLocal8Bit(name)},
            {QStringLiteral("--unbind-tty")},
            {QStringLiteral("--corvane-sandbox-inner"), QStringLiteral("0"), QString(), QString(), QString(), QString(),
             QStringLiteral("true")},
        };
        for (const QStringList& args : calls) {
            QProcess p;
            ProcessEndsWithScope ends(p);
            p.setProcessEnvironment(env);
            QVERIFY(runScript(p, args));
            QVERIFY(p.exitCode() != 0);
            QVERIFY(QString::fromLocal8Bit(p.readAllStandardError()).contains(QStringLiteral("refused")));
        }
        const HostState after = HostState::now();
        QCOMPARE(after.mounts, before.mounts);
        QCOMPARE(after.serialNode, before.serialNode);
        QCOMPARE(after.netplan, before.netplan);
        ::close(m);
        ::close(s);
    }

    // While a sandbox holds the serial device, the ports and files in the
    // system folders, the machine sees none of it; afterwards nothing is left.
    void leavesTheMachineUntouched()
    {
        if (!sandboxHere(__FILE__, __LINE__))
            return;

        const HostState before = HostState::now();
        QVERIFY2(!before.mounts.contains(serialDevice()), "something is bound over the machine's serial device");
        const QString token = QStringLiteral("corvane-sandbox-probe-") + QUuid::createUuid().toString(QUuid::Id128);

        QProcess p;
        ProcessEndsWithScope ends(p);
        QList<QByteArray> inodes;
        startProbe(p, token, &inodes);
        if (QTest::currentTestFailed())
            return;

        // During: the listeners are not in the machine's network, the binds and
        // files are not in its folders.
        QVERIFY(!listeningInodes(502).contains(QString::fromLatin1(inodes.at(0))));
        QVERIFY(!listeningInodes(10100).contains(QString::fromLatin1(inodes.at(1))));
        const HostState during = HostState::now();
        QCOMPARE(during.mounts, before.mounts);
        QCOMPARE(during.serialNode, before.serialNode);
        QCOMPARE(during.netplan, before.netplan);
        QCOMPARE(during.mnt, before.mnt);
        QCOMPARE(during.media, before.media);
        QVERIFY(!during.runLock.contains(QStringLiteral("LCK..") + serialDevice().mid(5)));
        QVERIFY(processNamed(token)); // the probe's process is there while the sandbox runs

        p.write("go\n");
        p.closeWriteChannel();
        QVERIFY(p.waitForFinished(TestLimit::remainingMs()));
        QCOMPARE(p.exitStatus(), QProcess::NormalExit);
        QCOMPARE(p.exitCode(), 0);

        // After: the same machine as before; the process left running is gone.
        const HostState after = HostState::now();
        QCOMPARE(after.mounts, before.mounts);
        QCOMPARE(after.serialNode, before.serialNode);
        QCOMPARE(after.netplan, before.netplan);
        QCOMPARE(after.mnt, before.mnt);
        QCOMPARE(after.media, before.media);
        QVERIFY(!after.runLock.contains(QStringLiteral("LCK..") + serialDevice().mid(5)));
        const int gone = TestLimit::remainingMs();
        QTRY_VERIFY_WITH_TIMEOUT(!processNamed(token), gone);
    }

    // A sandbox killed from outside (a test runner's time-out) takes everything
    // inside with it.
    void killedSandboxEndsEverythingInside()
    {
        if (!sandboxHere(__FILE__, __LINE__))
            return;
        const HostState before = HostState::now();
        const QString token = QStringLiteral("corvane-sandbox-probe-") + QUuid::createUuid().toString(QUuid::Id128);
        QProcess p;
        ProcessEndsWithScope ends(p);
        QList<QByteArray> inodes;
        startProbe(p, token, &inodes);
        if (QTest::currentTestFailed())
            return;
        QVERIFY(processNamed(token));
        p.kill();
        QVERIFY(p.waitForFinished(TestLimit::remainingMs()));
        const int gone = TestLimit::remainingMs();
        QTRY_VERIFY_WITH_TIMEOUT(!processNamed(token), gone);
        const HostState after = HostState::now();
        QCOMPARE(after.mounts, before.mounts);
        QCOMPARE(after.netplan, before.netplan);
        QCOMPARE(after.serialNode, before.serialNode);
    }

    // For script drivers the sandbox starts the board simulator itself, puts its
    // terminal over the serial device and lays out an install folder on its tmpfs.
    void startsTheBoardForScriptDrivers()
    {
        if (!sandboxHere(__FILE__, __LINE__))
            return;
        const QString build = qEnvironmentVariable("CORVANE_BUILD_DIR");
        if (!QFile::exists(build + QStringLiteral("/bin/boardsim")))
            QSKIP("the board simulator is not built");
        const QString driver = QStringLiteral(
            "import os, subprocess, sys, tty\n"
            "assert os.access(os.environ['CORVANE_SANDBOX_INSTALL'] + '/Corvane', os.X_OK)\n"
            "fd = os.open(os.environ['CORVANE_SANDBOX_TTY'], os.O_RDWR | os.O_NOCTTY)\n"
            "tty.setraw(fd)\n"
            "os.write(fd, bytes([0x5f, 2, 0, 0, 0x61, 0xf5]))\n"
            "print('reply', os.read(fd, 8).hex(), flush=True)\n"
            "subprocess.run([sys.argv[1], 'state'], check=True)\n"
            "os.close(fd)\n"
            "subprocess.run([sys.argv[1], 'fault', 'reopen'], check=True, stdout=subprocess.DEVNULL)\n"
            "subprocess.run([os.environ['CORVANE_SANDBOX_SCRIPT'], '--bind-tty', os.environ['BOARDSIM_LINK']], check=True)\n"
            "fd = os.open(os.environ['CORVANE_SANDBOX_TTY'], os.O_RDWR | os.O_NOCTTY)\n"
            "tty.setraw(fd)\n"
            "os.write(fd, bytes([0x5f, 2, 0, 0, 0x61, 0xf5]))\n"
            "print('after reopen', os.read(fd, 8).hex(), flush=True)\n");
        QProcess p;
        ProcessEndsWithScope ends(p);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QVERIFY(runScript(p, {QStringLiteral("--board"), QStringLiteral("--install"), QStringLiteral("--build"), build,
                              QStringLiteral("--"), QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), driver,
                              build + QStringLiteral("/bin/boardsim")}));
        const QString out = QString::fromLocal8Bit(p.readAllStandardOutput());
        QCOMPARE(p.exitCode(), 0);
        QVERIFY2(out.contains(QStringLiteral("reply 5f020000000061f5")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("requests 1 violations 0")), qPrintable(out));
        QVERIFY2(out.contains(QStringLiteral("after reopen 5f020000000061f5")), qPrintable(out));
        QVERIFY(!mountPoints().contains(serialDevice()));
    }

    // A port number whose device the machine lacks gets a private one inside.
    void makesAMissingSerialDeviceInside()
    {
        if (!sandboxHere(__FILE__, __LINE__))
            return;
        int n = 4;
        while (n < 100 && QFile::exists(QStringLiteral("/dev/ttyS%1").arg(n)))
            ++n;
        QVERIFY(n < 100);
        const QString device = QStringLiteral("/dev/ttyS%1").arg(n);
        const QString driver = QStringLiteral(
            "import os, pty, subprocess, sys, tty\n"
            "m, s = pty.openpty()\n"
            "tty.setraw(m); tty.setraw(s)\n"
            "subprocess.run([os.environ['CORVANE_SANDBOX_SCRIPT'], '--bind-tty', os.ttyname(s)], check=True)\n"
            "fd = os.open(os.environ['CORVANE_SANDBOX_TTY'], os.O_RDWR | os.O_NOCTTY)\n"
            "os.write(fd, b'through')\n"
            "print(os.environ['CORVANE_SANDBOX_TTY'], os.read(m, 7).decode(), flush=True)\n");
        QProcess p;
        ProcessEndsWithScope ends(p);
        p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        QVERIFY(runScript(p, {QStringLiteral("--tty"), QString::number(n), QStringLiteral("--"),
                              QStringLiteral("/usr/bin/python3"), QStringLiteral("-c"), driver}));
        QCOMPARE(p.exitCode(), 0);
        QCOMPARE(QString::fromLocal8Bit(p.readAllStandardOutput()).trimmed(), device + QStringLiteral(" through"));
        QVERIFY(!QFile::exists(device));
    }

    // The command's exit status comes back through the sandbox.
    void passesTheExitStatusOn()
    {
        if (!sandboxHere(__FILE__, __LINE__))
            return;
        QProcess p;
        ProcessEndsWithScope ends(p);
        QVERIFY(runScript(p, {QStringLiteral("--"), QStringLiteral("/bin/sh"), QStringLiteral("-c"), QStringLiteral("exit 3")}));
        QCOMPARE(p.exitCode(), 3);
    }
};

QTEST_GUILESS_MAIN(TstSandboxHost)
#include "tst_sandbox_host.moc"
