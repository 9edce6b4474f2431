// Runs inside the sandbox (the main re-runs this executable there): the
// program's ports, serial device and install folder are private to it.

#include "boardsim.h"
#include "corvanesandbox.h"
#include "testinstallfolder.h"

#include <QDir>
#include <QFile>
#include <QSerialPort>
#include <QtTest>

#include <arpa/inet.h>
#include <cerrno>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace {

struct Fd
{
    int fd = -1;
    Fd() = default;
    explicit Fd(int f) : fd(f) {}
    ~Fd()
    {
        if (fd >= 0)
            ::close(fd);
    }
    Fd(const Fd&) = delete;
    Fd& operator=(const Fd&) = delete;
};

void makeRaw(int fd)
{
    termios t;
    if (::tcgetattr(fd, &t) == 0) {
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
    }
}

// Reads exactly n bytes or gives up after timeoutMs without data.
QByteArray readBytes(int fd, int n, int timeoutMs = 3000)
{
    QByteArray out;
    char buf[512];
    while (out.size() < n) {
        pollfd p = {fd, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0)
            break;
        const ssize_t r = ::read(fd, buf, sizeof buf);
        if (r <= 0)
            break;
        out.append(buf, static_cast<int>(r));
    }
    return out;
}

bool writeAll(int fd, const QByteArray& data)
{
    qsizetype done = 0;
    while (done < data.size()) {
        const ssize_t w = ::write(fd, data.constData() + done, static_cast<size_t>(data.size() - done));
        if (w < 0 && errno == EINTR)
            continue;
        if (w <= 0)
            return false;
        done += w;
    }
    return true;
}

int listenOn(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const int one = 1;
    ::setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_ANY);
    if (::bind(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(s, 4) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

int connectTo(int port)
{
    const int s = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in a = {};
    a.sin_family = AF_INET;
    a.sin_port = htons(static_cast<uint16_t>(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
        ::close(s);
        return -1;
    }
    return s;
}

dev_t rdevOf(const QString& path)
{
    struct stat st;
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 ? st.st_rdev : 0;
}

} // namespace

class TstSandboxInside : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        QVERIFY2(CorvaneSandbox::isInside(), "the main re-runs the test inside the sandbox");
        QVERIFY(QFile::exists(CorvaneSandbox::serialDevice()));
    }

    void onlyLoopbackIsThere()
    {
        QFile f(QStringLiteral("/proc/net/dev"));
        QVERIFY(f.open(QIODevice::ReadOnly));
        QStringList names;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.contains(':'))
                names << QString::fromLatin1(line.left(line.indexOf(':')).trimmed());
        QCOMPARE(names, QStringList{QStringLiteral("lo")});
    }

    void privateFoldersAreEmptyAndWritable_data()
    {
        QTest::addColumn<QString>("folder");
        QTest::newRow("network configuration") << QStringLiteral("/etc/netplan");
        QTest::newRow("mount points") << QStringLiteral("/mnt");
        QTest::newRow("removable disks") << QStringLiteral("/media");
        QTest::newRow("serial lock files") << QStringLiteral("/run/lock");
        QTest::newRow("temporary files") << QStringLiteral("/tmp");
    }
    void privateFoldersAreEmptyAndWritable()
    {
        QFETCH(QString, folder);
        QDir dir(folder);
        QVERIFY(dir.exists());
        const QStringList entries = dir.entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        if (folder != QLatin1String("/tmp")) // the sandbox keeps its own work folder there
            QVERIFY2(entries.isEmpty(), qPrintable(entries.join(QLatin1Char(' '))));
        QFile f(dir.filePath(QStringLiteral("written-inside")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        QVERIFY(f.write("inside\n") > 0);
        f.close();
        QVERIFY(f.remove());
    }

    // The program's ports bind in the private network; a client reaches them.
    void portsBindInside_data()
    {
        QTest::addColumn<int>("port");
        QTest::newRow("Modbus") << 502;
        QTest::newRow("HTTP") << 10100;
    }
    void portsBindInside()
    {
        QFETCH(int, port);
        Fd server(listenOn(port));
        QVERIFY2(server.fd >= 0, strerror(errno));
        Fd client(connectTo(port));
        QVERIFY(client.fd >= 0);
        Fd peer(::accept4(server.fd, nullptr, nullptr, SOCK_CLOEXEC));
        QVERIFY(peer.fd >= 0);
        QVERIFY(writeAll(client.fd, "ping"));
        QCOMPARE(readBytes(peer.fd, 4), QByteArray("ping"));
        QVERIFY(CorvaneSandbox::waitForPort(port, 1000));
        ::close(server.fd);
        server.fd = -1;
        QVERIFY(!CorvaneSandbox::waitForPort(port, 100));
    }

    // A pseudo-terminal bound over the serial device carries every byte value
    // both ways; taking the bind off gives the machine's node back.
    void terminalOverSerialDevice()
    {
        int m = -1, s = -1;
        char name[128] = {};
        QVERIFY(::openpty(&m, &s, name, nullptr, nullptr) == 0);
        Fd master(m), slave(s);
        makeRaw(master.fd);
        makeRaw(slave.fd);
        const dev_t machineNode = rdevOf(CorvaneSandbox::serialDevice());

        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromLocal8Bit(name), &error), qPrintable(error));
        QVERIFY(CorvaneSandbox::serialPortIsBound());
        QCOMPARE(rdevOf(CorvaneSandbox::serialDevice()), rdevOf(QString::fromLocal8Bit(name)));

        Fd dev(::open(QFile::encodeName(CorvaneSandbox::serialDevice()).constData(), O_RDWR | O_NOCTTY | O_CLOEXEC));
        QVERIFY2(dev.fd >= 0, strerror(errno));
        makeRaw(dev.fd);
        QByteArray all;
        for (int i = 0; i < 256; ++i)
            all.append(static_cast<char>(i));
        QVERIFY(writeAll(dev.fd, all));
        QCOMPARE(readBytes(master.fd, all.size()), all);
        QVERIFY(writeAll(master.fd, all));
        QCOMPARE(readBytes(dev.fd, all.size()), all);

        QVERIFY2(CorvaneSandbox::unbindSerialPort(&error), qPrintable(error));
        QVERIFY(!CorvaneSandbox::serialPortIsBound());
        QCOMPARE(rdevOf(CorvaneSandbox::serialDevice()), machineNode);
    }

    // A simulator that re-opens its line has a new terminal: binding again
    // replaces the old one instead of stacking on it.
    void bindingAgainReplacesTheTerminal()
    {
        int m1 = -1, s1 = -1, m2 = -1, s2 = -1;
        char first[128] = {}, second[128] = {};
        QVERIFY(::openpty(&m1, &s1, first, nullptr, nullptr) == 0);
        QVERIFY(::openpty(&m2, &s2, second, nullptr, nullptr) == 0);
        Fd a(m1), b(s1), c(m2), d(s2);
        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromLocal8Bit(first), &error), qPrintable(error));
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromLocal8Bit(second), &error), qPrintable(error));
        QCOMPARE(rdevOf(CorvaneSandbox::serialDevice()), rdevOf(QString::fromLocal8Bit(second)));
        QVERIFY2(CorvaneSandbox::unbindSerialPort(&error), qPrintable(error));
        QVERIFY(!CorvaneSandbox::serialPortIsBound());
    }

    // Only terminals and other character devices go over the serial device.
    void refusesToBindAFile()
    {
        QTemporaryFile f;
        QVERIFY(f.open());
        QString error;
        QVERIFY(!CorvaneSandbox::bindSerialPort(f.fileName(), &error));
        QVERIFY2(error.contains(QStringLiteral("not a character device")), qPrintable(error));
        QVERIFY(!CorvaneSandbox::serialPortIsBound());
    }

    // The board simulator answers a poll sent through the serial device opened
    // the way the program opens it (its lock file stays in the private lock folder).
    void boardSimulatorAnswersOnSerialDevice()
    {
        boardsim::Board board;
        std::string err;
        QVERIFY2(board.start(std::string(), &err), err.c_str());
        board.setInputs(0x005);
        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), &error), qPrintable(error));

        QSerialPort port(CorvaneSandbox::serialDevice());
        port.setBaudRate(QSerialPort::Baud115200);
        port.setDataBits(QSerialPort::Data8);
        port.setParity(QSerialPort::NoParity);
        port.setStopBits(QSerialPort::OneStop);
        port.setFlowControl(QSerialPort::NoFlowControl);
        QVERIFY2(port.open(QIODevice::ReadWrite), qPrintable(port.errorString()));
        const std::vector<uint8_t> poll = boardsim::Board::makeRequest(2, 0);
        port.write(reinterpret_cast<const char*>(poll.data()), static_cast<qint64>(poll.size()));
        QVERIFY(port.waitForBytesWritten(1000));
        QByteArray reply;
        QElapsedTimer t;
        t.start();
        while (reply.size() < 8 && t.elapsed() < 30000)
            if (port.waitForReadyRead(100))
                reply += port.readAll();
        const std::vector<uint8_t> expected = boardsim::Board::makeReply(2, 0x005);
        QCOMPARE(reply, QByteArray(reinterpret_cast<const char*>(expected.data()), static_cast<int>(expected.size())));
        QCOMPARE(board.countHostCommand(2), 1);
        QCOMPARE(board.violations().total(), 0);
        port.close();
        QVERIFY2(CorvaneSandbox::unbindSerialPort(&error), qPrintable(error));
    }

    // The whole program starts in an install folder on the sandbox's tmpfs and ends cleanly.
    void programStartsInTmpfsInstallFolder()
    {
        TestInstallFolder inst;
        QVERIFY2(inst.isValid(), qPrintable(inst.errorString()));
        QVERIFY(CorvaneSandbox::isTmpfs(inst.path()));

        QProcess proc;
        proc.setProcessChannelMode(QProcess::MergedChannels);
        const bool up = CorvaneSandbox::startProgram(inst, proc);
        QVERIFY2(up, proc.readAll().right(2000).constData());
        QCOMPARE(proc.state(), QProcess::Running);
        QVERIFY(CorvaneSandbox::programLog(inst, proc.processId()).contains(QStringLiteral("start-up complete")));

        // Ctrl+C ends it (it keeps no handler of its own for that).
        QVERIFY(CorvaneSandbox::stopProgram(proc));
        QCOMPARE(proc.state(), QProcess::NotRunning);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstSandboxInside)
#include "tst_sandbox_inside.moc"
