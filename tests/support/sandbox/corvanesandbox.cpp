#include "corvanesandbox.h"

#include "testinstallfolder.h"
#include "testlimit.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QThread>

#include <arpa/inet.h>
#include <csignal>
#include <cstdio>
#include <netinet/in.h>
#include <string>
#include <sys/socket.h>
#include <sys/statfs.h>
#include <unistd.h>
#include <vector>

#ifndef TMPFS_MAGIC
#define TMPFS_MAGIC 0x01021994
#endif

namespace CorvaneSandbox {

namespace {

QString readLink(const QString& path)
{
    char buf[256];
    const ssize_t n = ::readlink(QFile::encodeName(path).constData(), buf, sizeof buf - 1);
    return n > 0 ? QString::fromLocal8Bit(buf, static_cast<int>(n)) : QString();
}

// A bound in ms: kUntilTheLimit becomes what is left of the test's limit.
int bound(int timeoutMs)
{
    return timeoutMs == kUntilTheLimit ? TestLimit::remainingMs() : timeoutMs;
}

// Runs a short command to its end; its output goes to *error when it fails.
bool runToEnd(const QString& program, const QStringList& args, QString* error)
{
    QProcess p;
    ProcessEndsWithScope ends(p);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, args);
    const bool ok = p.waitForFinished(TestLimit::remainingMs()) && p.exitStatus() == QProcess::NormalExit
                    && p.exitCode() == 0;
    if (!ok && error) {
        *error = QString::fromLocal8Bit(p.readAll()).trimmed();
        if (p.error() != QProcess::UnknownError)
            *error += QLatin1Char(' ') + p.errorString();
    }
    return ok;
}

bool runScript(const QStringList& args, QString* error)
{
    return runToEnd(scriptPath(), args, error);
}

} // namespace

QString scriptPath()
{
    const QString inside = qEnvironmentVariable("CORVANE_SANDBOX_SCRIPT");
    if (!inside.isEmpty())
        return inside;
    return qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/tests/support/sandbox/corvane-sandbox.sh");
}

bool isInside()
{
    if (qEnvironmentVariable("CORVANE_SANDBOX") != QLatin1String("1"))
        return false;
    const QString hostMnt = qEnvironmentVariable("CORVANE_SANDBOX_HOST_MNTNS");
    const QString hostNet = qEnvironmentVariable("CORVANE_SANDBOX_HOST_NETNS");
    // readlink gives "mnt:[4026531832]", as the script records it.
    const QString mnt = readLink(QStringLiteral("/proc/self/ns/mnt"));
    const QString net = readLink(QStringLiteral("/proc/self/ns/net"));
    if (hostMnt.isEmpty() || hostNet.isEmpty() || mnt.isEmpty() || net.isEmpty() || mnt == hostMnt ||
        net == hostNet)
        return false;
    // The first process of this process namespace is the script's inside part.
    QFile init(QStringLiteral("/proc/1/cmdline"));
    return init.open(QIODevice::ReadOnly) && init.readAll().split('\0').contains("--corvane-sandbox-inner");
}

int serialPortIndex()
{
    bool ok = false;
    const int n = qEnvironmentVariable("CORVANE_SANDBOX_TTY_INDEX").toInt(&ok);
    return ok && n >= 0 ? n : 0;
}

QString serialDevice()
{
    return QStringLiteral("/dev/ttyS%1").arg(serialPortIndex());
}

bool bindSerialPort(const QString& terminalPath, QString* error)
{
    if (!isInside()) {
        if (error)
            *error = QStringLiteral("refused: not inside the sandbox");
        return false;
    }
    return runScript({QStringLiteral("--bind-tty"), terminalPath, QString::number(serialPortIndex())}, error);
}

bool unbindSerialPort(QString* error)
{
    if (!isInside()) {
        if (error)
            *error = QStringLiteral("refused: not inside the sandbox");
        return false;
    }
    return runScript({QStringLiteral("--unbind-tty"), QString::number(serialPortIndex())}, error);
}

bool serialPortIsBound()
{
    QFile f(QStringLiteral("/proc/self/mountinfo"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QString dev = serialDevice();
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() > 4 && QString::fromLocal8Bit(fields.at(4)) == dev)
            return true;
    }
    return false;
}

bool isTmpfs(const QString& path)
{
    struct statfs s;
    if (::statfs(QFile::encodeName(path).constData(), &s) != 0)
        return false;
    return static_cast<unsigned long>(s.f_type) == static_cast<unsigned long>(TMPFS_MAGIC);
}

bool mountTmpfs(const QString& where, const QString& size, QString* error)
{
    return mountTmpfsWith(where, QStringLiteral("size=") + size, error);
}

bool mountTmpfsWith(const QString& where, const QString& options, QString* error)
{
    if (!isInside()) {
        if (error)
            *error = QStringLiteral("mounting is refused outside the sandbox");
        return false;
    }
    return runToEnd(QStringLiteral("mount"), {"-t", "tmpfs", "-o", options, "corvane-test", where}, error);
}

void unmount(const QString& where)
{
    if (!isInside())
        return;
    runToEnd(QStringLiteral("umount"), {where}, nullptr);
}

void fillBytes(const QString& disk)
{
    QFile f(disk + QStringLiteral("/filler"));
    if (!f.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return;
    for (const int block : {65536, 4096, 1}) {
        const QByteArray bytes(block, 'x');
        while (f.write(bytes) == block) {
        }
    }
}

bool isFull(const QString& disk, bool bytes)
{
    QFile probe(disk + QStringLiteral("/filler-probe"));
    if (!probe.open(QIODevice::WriteOnly | QIODevice::Unbuffered))
        return !bytes;
    const bool tookAByte = probe.write("x", 1) == 1;
    probe.remove();
    return bytes && !tookAByte;
}

QString programLog(const TestInstallFolder& inst, qint64 pid)
{
    const QString folder = inst.filePath(QStringLiteral("cnt_net/workspace/log/"));
    const QStringList logs =
        QDir(folder).entryList({QStringLiteral("LOG_*.%1.log").arg(pid)}, QDir::Files, QDir::Time);
    if (logs.isEmpty())
        return QString();
    QFile f(folder + logs.first());
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

bool startProgram(const TestInstallFolder& inst, QProcess& proc, const QStringList& args, int timeoutMs,
                  const QString& display)
{
    QProcessEnvironment env = inst.environment();
    if (!display.isEmpty()) {
        env.insert(QStringLiteral("DISPLAY"), display);
        env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("xcb"));
    }
    proc.setProcessEnvironment(env);
    proc.setWorkingDirectory(inst.path());
    if (proc.processChannelMode() == QProcess::SeparateChannels)
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
    const QDeadlineTimer deadline(bound(timeoutMs));
    proc.start(inst.binary(), args);
    if (!proc.waitForStarted(int(deadline.remainingTime())))
        return false;
    while (!deadline.hasExpired() && proc.state() == QProcess::Running) {
        if (programLog(inst, proc.processId()).contains(QStringLiteral("start-up complete")))
            return true;
        // The test's own peers (an agent, a subscriber) answer meanwhile.
        QCoreApplication::processEvents();
        proc.waitForFinished(50);
    }
    return false;
}

bool stopProgram(QProcess& proc, int timeoutMs)
{
    if (proc.state() == QProcess::NotRunning)
        return true;
    ::kill(static_cast<pid_t>(proc.processId()), SIGINT);
    if (proc.waitForFinished(bound(timeoutMs)))
        return true;
    proc.kill();
    proc.waitForFinished(TestLimit::remainingMs(5000));
    return false;
}

bool startDisplay(QProcess& xvfb, const QString& display, const QStringList& more, QString* error)
{
    xvfb.start(QStringLiteral("Xvfb"), QStringList{display, "-displayfd", "1", "-noreset", "-screen", "0", "1920x1080x24",
                                                   "-nolisten", "tcp"}
                                           + more);
    if (!xvfb.waitForStarted(10000)) {
        if (error)
            *error = QStringLiteral("Xvfb did not start: ") + xvfb.errorString();
        return false;
    }
    QByteArray number;
    QDeadlineTimer deadline(bound(60000));
    while (!number.contains('\n') && xvfb.state() == QProcess::Running && !deadline.hasExpired()) {
        xvfb.waitForReadyRead(500);
        number += xvfb.readAllStandardOutput();
    }
    if (":" + number.trimmed() == display.toLatin1())
        return true;
    if (error)
        *error = QStringLiteral("Xvfb on %1 said \"%2\"").arg(display, QString::fromLatin1(number.trimmed()));
    return false;
}

bool waitForPort(int port, int timeoutMs)
{
    timeoutMs = bound(timeoutMs);
    QElapsedTimer t;
    t.start();
    for (;;) {
        const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (s < 0)
            return false;
        sockaddr_in a = {};
        a.sin_family = AF_INET;
        a.sin_port = htons(static_cast<uint16_t>(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        const bool ok = ::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
        ::close(s);
        if (ok)
            return true;
        if (t.elapsed() >= timeoutMs)
            return false;
        // Nothing to wait on for a port that is not open yet: retry shortly.
        QThread::msleep(20);
    }
}

int enter(int argc, char** argv)
{
    if (isInside())
        return -1;
    if (qEnvironmentVariable("CORVANE_SANDBOX") == QLatin1String("1")) {
        std::fprintf(stderr, "corvane-sandbox: the sandbox marker is set, but this is not a sandbox\n");
        return 1;
    }
    const QByteArray script = QFile::encodeName(scriptPath());
    const QByteArray self = QFile::encodeName(readLink(QStringLiteral("/proc/self/exe")));
    if (self.isEmpty() || ::access(script.constData(), X_OK) != 0) {
        std::fprintf(stderr, "corvane-sandbox: no sandbox script at %s (is CORVANE_SOURCE_DIR set?)\n",
                     script.constData());
        return 1;
    }
    std::vector<char*> av;
    av.push_back(const_cast<char*>(script.constData()));
    av.push_back(const_cast<char*>("--"));
    av.push_back(const_cast<char*>(self.constData()));
    for (int i = 1; i < argc; ++i)
        av.push_back(argv[i]);
    av.push_back(nullptr);
    // The run inside counts its time limit from this start, not its own.
    if (qEnvironmentVariableIsEmpty(TestLimit::startVariable()))
        qputenv(TestLimit::startVariable(), QByteArray::number(TestLimit::processStartMs()));
    std::fflush(stdout);
    ::execv(script.constData(), av.data());
    std::perror("corvane-sandbox: cannot run the sandbox script");
    return 1;
}

} // namespace CorvaneSandbox
