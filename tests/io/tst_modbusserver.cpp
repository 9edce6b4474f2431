// The Modbus TCP server against real clients on loopback: raw sockets for the
// byte-level cases, libmodbus and pymodbus for ordinary reads and writes.

#include "modbustcp.h"
#include "peerlogsummary.h"
#include "residentsize.h"
#include "toldevents.h"
#include "wizardpara.h"

#include <QFile>
#include <QJsonArray>
#include <QJsonValue>
#include <QMutex>
#include <QProcess>
#include <QSignalSpy>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <functional>
#include <arpa/inet.h>
#include <modbus.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>

namespace {

// Bound of a wait for an answer or a signal: it ends as soon as they are
// there, and leaves room for a machine whose cores are all busy.
constexpr int kWaitMs = 30000;
// Newcomers in a test of the places: each must be answered at its first try.
constexpr int kRounds = 12;

QMutex gLogMutex;
QStringList gLog;

void captureLog(QtMsgType, const QMessageLogContext&, const QString& msg)
{
    // Keep only what the tests look at, so the memory check is not disturbed.
    if (msg.contains(QLatin1String("refused")) || msg.contains(QLatin1String("write"))
        || msg.contains(QLatin1String("new client")) || msg.contains(QLatin1String("no request for"))
        || msg.contains(QLatin1String("connect"))) {
        QMutexLocker lock(&gLogMutex);
        gLog << msg;
    }
}

QStringList logLines(const QString& part)
{
    QMutexLocker lock(&gLogMutex);
    return gLog.filter(part);
}

bool logContains(const QString& part)
{
    QMutexLocker lock(&gLogMutex);
    for (const QString& l : gLog)
        if (l.contains(part))
            return true;
    return false;
}

QByteArray hx(const char* text)
{
    return QByteArray::fromHex(QByteArray(text).replace(' ', ""));
}

// A blocking raw client.
struct Raw
{
    QTcpSocket s;
    bool open(quint16 port, const QHostAddress& a = QHostAddress::LocalHost)
    {
        s.connectToHost(a, port);
        return s.waitForConnected(kWaitMs);
    }
    void send(const QByteArray& b)
    {
        s.write(b);
        s.waitForBytesWritten(kWaitMs);
    }
    QByteArray readN(int n, int timeoutMs = kWaitMs)
    {
        QElapsedTimer t;
        t.start();
        while (s.bytesAvailable() < n && t.elapsed() < timeoutMs)
            s.waitForReadyRead(qMax<qint64>(1, timeoutMs - t.elapsed()));
        return s.read(n);
    }
    // One whole reply: MBAP header, then as many bytes as its length says.
    QByteArray reply()
    {
        QByteArray h = readN(6);
        if (h.size() < 6)
            return h;
        int len = (uchar(h[4]) << 8) | uchar(h[5]);
        return h + readN(len);
    }
    // Proves that nothing was answered before: the next reply must be the probe's.
    bool probeIsNextReply()
    {
        send(hx("7777 0000 0006 01 03 0000 0001"));
        QByteArray r = reply();
        return r.size() == 11 && r.startsWith(hx("7777 0000 0005 01 03 02"));
    }
    // After garbage: bytes that arrive together with the garbage are dropped
    // with it, so the first probe may go unanswered; the second must not. An
    // answer is waited for generously: a late one must not pass for none.
    bool recovers()
    {
        send(hx("7777 0000 0006 01 03 0000 0001"));
        QByteArray h = readN(6, 10000);
        if (h.isEmpty()) {
            send(hx("7777 0000 0006 01 03 0000 0001"));
            h = readN(6);
        }
        QByteArray r = h + readN(5);
        return r.size() == 11 && r.startsWith(hx("7777 0000 0005 01 03 02")) && s.bytesAvailable() == 0;
    }
};

// The server's write signals, collected on the test's thread: the signal is
// emitted on the server's thread, and a spy appending there would race with
// the test reading it.
class WriteSpy : public QObject
{
public:
    explicit WriteSpy(ModbusServer* server)
    {
        connect(server, &ModbusServer::sigWriteChange, this, [this](QList<int> l) { m_seen << l; },
                Qt::QueuedConnection);
    }
    int count() const { return m_seen.size(); }
    QList<int> at(int i) const { return m_seen.at(i); }
    bool wait(int ms)
    {
        const int before = m_seen.size();
        QElapsedTimer t;
        t.start();
        while (m_seen.size() == before && t.elapsed() < ms)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents, 10);
        return m_seen.size() > before;
    }

private:
    QList<QList<int>> m_seen;
};


// A socket connected to the server from a loopback address of its own (any
// of 127.0.0.0/8 stands for another host of the plant network); -1 when no
// connection was made.
int connectFrom(quint16 port, const char* from)
{
    const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0)
        return -1;
    sockaddr_in local {};
    local.sin_family = AF_INET;
    ::inet_pton(AF_INET, from, &local.sin_addr);
    sockaddr_in server {};
    server.sin_family = AF_INET;
    server.sin_port = htons(port);
    server.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::bind(fd, reinterpret_cast<sockaddr*>(&local), sizeof local) != 0
        || ::connect(fd, reinterpret_cast<sockaddr*>(&server), sizeof server) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

// Whether the server has closed (or refused) the connection: its end of
// input or a reset, whatever unread answers wait before it.
bool closedByServer(int fd)
{
    pollfd p = {fd, POLLRDHUP, 0};
    return ::poll(&p, 1, 0) > 0 && (p.revents & (POLLRDHUP | POLLHUP | POLLERR));
}

// A libmodbus master on a connection of its own from the given loopback
// address.
class Master
{
public:
    explicit Master(const char* from)
        : m_from(from)
        , m_ctx(modbus_new_tcp("127.0.0.1", 1))
    {
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, kWaitMs / 1000, 0);
    }
    ~Master() { modbus_free(m_ctx); }
    Master(const Master&) = delete;
    Master& operator=(const Master&) = delete;
    bool connect(quint16 port)
    {
        close();
        const int fd = connectFrom(port, m_from);
        if (fd < 0)
            return false;
        modbus_set_socket(m_ctx, fd);
        ++m_connects;
        return true;
    }
    void close() { modbus_close(m_ctx); }
    bool connected() const { return modbus_get_socket(m_ctx) >= 0; }
    int connects() const { return m_connects; }
    // One register written, answered as done.
    bool write(int index, uint16_t value)
    {
        return connected() && modbus_write_registers(m_ctx, index, 1, &value) == 1;
    }
    // Registers 7 and 8 as the tests fill them; a connection the server has
    // closed or refused fails and is closed here too.
    bool read()
    {
        uint16_t v[2] = {};
        if (connected() && modbus_read_registers(m_ctx, 7, 2, v) == 2 && v[0] == 0x1007 && v[1] == 0x1008)
            return true;
        close();
        return false;
    }

private:
    const char* m_from;
    modbus_t* m_ctx;
    int m_connects = 0;
};

// Raw connections from one address that each send a counter clear (a write
// of register 0) and never read: whenever the server closes one, it comes
// again with another clear.
class ClearCrowd
{
public:
    ClearCrowd(const char* from, int size)
        : m_from(from)
        , m_fds(size, -1)
    {
    }
    ~ClearCrowd()
    {
        for (int fd : m_fds)
            if (fd >= 0)
                ::close(fd);
    }
    ClearCrowd(const ClearCrowd&) = delete;
    ClearCrowd& operator=(const ClearCrowd&) = delete;
    void comeAgain(quint16 port)
    {
        static const QByteArray clear = hx("00c1 0000 0009 01 10 0000 0001 02 0001");
        for (int& fd : m_fds) {
            if (fd >= 0 && !closedByServer(fd))
                continue;
            if (fd >= 0)
                ::close(fd);
            fd = connectFrom(port, m_from);
            if (fd >= 0 && ::send(fd, clear.constData(), size_t(clear.size()), MSG_NOSIGNAL) != clear.size()) {
                ::close(fd);
                fd = -1;
            }
        }
    }

    // Whether the server has closed the connection made i-th.
    bool closedAt(int i) const { return m_fds[size_t(i)] < 0 || closedByServer(m_fds[size_t(i)]); }

private:
    const char* m_from;
    std::vector<int> m_fds;
};
} // namespace

class TstModbusServer : public QObject
{
    Q_OBJECT
private:
    ModbusServer* srv = nullptr;
    quint16 port = 0;

    // Rounds in which every place is taken again (`refill` does what that
    // takes and says when it is so), then a master from another address
    // comes and reads at its first try, or not (`answered` counts those
    // that did), and the poller reads on its one connection.
    void newcomerRounds(Master& poller, const std::function<bool(int round)>& refill, int* answered)
    {
        for (int round = 0; round < kRounds; ++round) {
            QTRY_VERIFY_WITH_TIMEOUT(refill(round), kWaitMs);
            Master newcomer(round % 2 ? "127.0.0.4" : "127.0.0.5");
            if (newcomer.connect(port) && newcomer.read())
                ++*answered;
            newcomer.close();
            QVERIFY2(poller.read(), qPrintable(QStringLiteral("round %1").arg(round)));
        }
        QCOMPARE(poller.connects(), 1);
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureLog);
    }

    void init()
    {
        {
            QMutexLocker lock(&gLogMutex);
            gLog.clear();
        }
        srv = new ModbusServer(0);
        QVERIFY(srv->isRunning());
        port = srv->serverPort();
        QVERIFY(port != 0);
        for (int i = 0; i < ModbusServer::kRegisterCount; ++i)
            srv->writeData(i, static_cast<unsigned short>(0x1000 + i));
    }

    void cleanup()
    {
        delete srv;
        srv = nullptr;
    }

    void answersTheDocumentedExamples()
    {
        Raw c;
        QVERIFY(c.open(port));
        srv->writeData(0, 0xABCD);
        srv->writeData(1, 0x0102);
        c.send(hx("0001 0000 0006 01 03 0000 0002"));
        QCOMPARE(c.reply(), hx("0001 0000 0007 01 03 04 ABCD 0102"));

        WriteSpy spy(srv);
        c.send(hx("0002 0000 0009 01 10 000A 0001 02 0001"));
        QCOMPARE(c.reply(), hx("0002 0000 0006 01 10 000A 0001"));
        QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
        QCOMPARE(spy.at(0), QList<int>{10});
        unsigned short v = 0;
        srv->readData(10, v);
        QCOMPARE(v, static_cast<unsigned short>(1));
        QVERIFY(logContains(QStringLiteral("write from 127.0.0.1")));
    }

    void bankEdges_data()
    {
        QTest::addColumn<QByteArray>("request");
        QTest::addColumn<QByteArray>("answer"); // empty: no answer at all
        QTest::addColumn<QList<int>>("written");
        QTest::newRow("read 2 from 998") << hx("0003 0000 0006 01 03 03E6 0002")
                                         << hx("0003 0000 0007 01 03 04 13E6 13E7") << QList<int>();
        QTest::newRow("read 5 from 998: past the bank") << hx("0003 0000 0006 01 03 03E6 0005")
                                                        << hx("0003 0000 0003 01 83 02") << QList<int>();
        QTest::newRow("read 125 from 999: past the bank") << hx("0010 0000 0006 01 03 03E7 007D")
                                                          << hx("0010 0000 0003 01 83 02") << QList<int>();
        QTest::newRow("read from 1000") << hx("0004 0000 0006 01 03 03E8 0001") << hx("0004 0000 0003 01 83 02")
                                        << QList<int>();
        QTest::newRow("read of 125") << hx("0005 0000 0006 01 03 0000 007D") << QByteArray("250") << QList<int>();
        QTest::newRow("read of 126") << hx("0006 0000 0006 01 03 0000 007E") << hx("0006 0000 0003 01 83 03")
                                     << QList<int>();
        QTest::newRow("read of 0") << hx("0011 0000 0006 01 03 0000 0000") << hx("0011 0000 0003 01 83 03")
                                   << QList<int>();
        QTest::newRow("read of 0 past the bank") << hx("0012 0000 0006 01 03 03E8 0000")
                                                 << hx("0012 0000 0003 01 83 03") << QList<int>();
        QTest::newRow("read with a byte too many") << hx("0013 0000 0007 01 03 0000 0001 00") << QByteArray()
                                                   << QList<int>();
        QTest::newRow("write 2 from 998 writes 2") << hx("0007 0000 000B 01 10 03E6 0002 04 0001 0002")
                                                   << hx("0007 0000 0006 01 10 03E6 0002") << QList<int>{998, 999};
        QTest::newRow("write 5 from 998: past the bank, nothing written")
            << hx("0014 0000 0011 01 10 03E6 0005 0A 0001 0002 0003 0004 0005") << hx("0014 0000 0003 01 90 02")
            << QList<int>();
        QTest::newRow("write 2 from 999: past the bank, nothing written")
            << hx("0015 0000 000B 01 10 03E7 0002 04 0001 0002") << hx("0015 0000 0003 01 90 02") << QList<int>();
        QTest::newRow("write at 1000") << hx("0008 0000 0009 01 10 03E8 0001 02 0001") << hx("0008 0000 0003 01 90 02")
                                       << QList<int>();
        QTest::newRow("write of 0") << hx("0016 0000 0007 01 10 0000 0000 00") << hx("0016 0000 0003 01 90 03")
                                    << QList<int>();
        QTest::newRow("write of 124") << hx("000A 0000 0009 01 10 0000 007C 02 0001")
                                      << hx("000A 0000 0003 01 90 03") << QList<int>();
        // Longer than Modbus allows (MBAP length 255 and 261), each frame is
        // read whole and its count answered.
        QTest::newRow("write of 124, whole") << hx("0018 0000 00FF 01 10 0000 007C F8") + QByteArray(248, '\x01')
                                             << hx("0018 0000 0003 01 90 03") << QList<int>();
        QTest::newRow("write of 127, whole") << hx("0019 0000 0105 01 10 0000 007F FE") + QByteArray(254, '\x01')
                                             << hx("0019 0000 0003 01 90 03") << QList<int>();
        QTest::newRow("write byte count wrong") << hx("0009 0000 0009 01 10 0000 0001 04 0001") << QByteArray()
                                                << QList<int>();
        QTest::newRow("write count and length disagree") << hx("000D 0000 000B 01 10 0000 0001 02 0001 0002")
                                                         << QByteArray() << QList<int>();
        QTest::newRow("write too short for its count") << hx("0017 0000 0006 01 10 0000 0001") << QByteArray()
                                                        << QList<int>();
        QTest::newRow("unit 2") << hx("000B 0000 0006 02 03 0000 0001") << QByteArray() << QList<int>();
        QTest::newRow("function 06") << hx("000C 0000 0006 01 06 0000 0001") << QByteArray() << QList<int>();
        QTest::newRow("transaction and protocol echoed") << hx("BEEF 0000 0006 01 03 0010 0001")
                                                         << hx("BEEF 0000 0005 01 03 02 1010") << QList<int>();
    }

    void bankEdges()
    {
        QFETCH(QByteArray, request);
        QFETCH(QByteArray, answer);
        QFETCH(QList<int>, written);
        Raw c;
        QVERIFY(c.open(port));
        WriteSpy spy(srv);
        c.send(request);
        if (answer.isEmpty()) {
            QVERIFY(c.probeIsNextReply());
        } else if (answer == "250") {
            QByteArray r = c.reply();
            QCOMPARE(r.size(), 9 + 250);
            QCOMPARE(r.left(9), hx("0005 0000 00FD 01 03 FA"));
            QCOMPARE(r.mid(9 + 248, 2), hx("107C"));
        } else {
            QCOMPARE(c.reply(), answer);
        }
        if (written.isEmpty()) {
            // the probe's answer came after whatever the request did
            QVERIFY(c.probeIsNextReply());
            QCoreApplication::processEvents();
            QCOMPARE(spy.count(), 0);
            QCOMPARE(srv->readData(0, 1), QVector<unsigned short>{0});
            QCOMPARE(srv->readData(998, 2), (QVector<unsigned short>{0, 0}));
        } else {
            QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
            QCOMPARE(spy.at(0), written);
            unsigned short a = 0, b = 0;
            srv->readData(998, a);
            srv->readData(999, b);
            QCOMPARE(a, static_cast<unsigned short>(1));
            QCOMPARE(b, static_cast<unsigned short>(2));
        }
    }

    // What one address causes connection by connection and write by write
    // goes into the log as counts: its first connect, close, write and
    // refusal each have a line of their own, the others are counted and told
    // when the program ends; the log gets a few lines, not one for each.
    void peersLoggedAsCounts()
    {
        const int rounds = 300;
        QElapsedTimer took;
        took.start();
        Master master("127.0.0.7");
        for (int i = 0; i < rounds; ++i) {
            QVERIFY(master.connect(port));
            QVERIFY2(master.write(10, uint16_t(i)), qPrintable(QStringLiteral("round %1").arg(i)));
            master.close();
        }
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 0, kWaitMs);
        srv->setAllowedClients({QStringLiteral("127.0.0.7")});
        for (int i = 0; i < rounds; ++i) {
            const int fd = connectFrom(port, "127.0.0.8");
            QVERIFY(fd >= 0);
            pollfd p = {fd, POLLRDHUP, 0};
            const bool refused = ::poll(&p, 1, kWaitMs) > 0;
            ::close(fd);
            QVERIFY2(refused, qPrintable(QStringLiteral("connection %1 not refused").arg(i)));
        }
        // The program's end, which runs no server's end, tells them all.
        PeerLogSummary::reportEverywhere();
        // of each kind its own line and a count at most once a minute, and at the end
        const int linesOfAKind = 2 + int(took.elapsed() / 60000);
        const QStringList ours = logLines(QStringLiteral("127.0.0.7"));
        QVERIFY2(ours.size() <= 3 * linesOfAKind, qPrintable(ours.mid(0, 8).join('\n')));
        QCOMPARE(toldEvents(ours, "connect ip: 127.0.0.7, port", "modbus connects", "127.0.0.7"), qint64(rounds));
        QCOMPARE(toldEvents(ours, "disconnect ip: 127.0.0.7:", "modbus disconnects", "127.0.0.7"), qint64(rounds));
        QCOMPARE(toldEvents(ours, "modbus write from 127.0.0.7:", "modbus writes", "127.0.0.7"), qint64(rounds));
        const QStringList refusals = logLines(QStringLiteral("127.0.0.8"));
        QVERIFY2(refusals.size() <= linesOfAKind, qPrintable(refusals.mid(0, 4).join('\n')));
        QCOMPARE(toldEvents(refusals, "address not allowed: 127.0.0.8:", "modbus connections refused, address not allowed",
                            "127.0.0.8"),
                 qint64(rounds));
        // The server's own end then has nothing more to tell.
        delete srv;
        srv = nullptr;
        QCOMPARE(logLines(QStringLiteral("127.0.0.7")), ours);
        QCOMPARE(logLines(QStringLiteral("127.0.0.8")), refusals);
    }

    // A client that resets its connection before the server takes it is
    // still logged and counted under its own address: one connecting and
    // resetting as fast as it can is not told as a client of no address.
    void connectionResetBeforeTakenKeepsItsAddress()
    {
        // The server's thread is held in a write's guard while the client
        // connects and resets.
        // (shared: a guard still running when a check fails outlives the case)
        const auto entered = QSharedPointer<QSemaphore>::create();
        const auto proceed = QSharedPointer<QSemaphore>::create();
        srv->setWriteGuard([entered, proceed](int) {
            entered->release();
            return proceed->tryAcquire(1, 2 * kWaitMs);
        });
        Raw writer;
        QVERIFY(writer.open(port));
        writer.send(hx("0031 0000 0009 01 10 000A 0001 02 0001"));
        QVERIFY(entered->tryAcquire(1, kWaitMs));
        const int fd = connectFrom(port, "127.0.0.9");
        QVERIFY(fd >= 0);
        const linger reset {1, 0};
        QVERIFY(::setsockopt(fd, SOL_SOCKET, SO_LINGER, &reset, sizeof reset) == 0);
        ::close(fd);
        proceed->release();
        QCOMPARE(writer.reply(), hx("0031 0000 0006 01 10 000A 0001"));
        // (the writer's connection stays: the only close is the reset one)
        QTRY_VERIFY_WITH_TIMEOUT(!logLines(QStringLiteral("disconnect ip: ")).isEmpty(), kWaitMs);
        const QStringList lines = logLines(QStringLiteral("connect ip: "));
        QVERIFY2(lines.filter(QStringLiteral("connect ip: 127.0.0.9, port:")).size() == 1
                     && lines.filter(QStringLiteral("disconnect ip: 127.0.0.9:")).size() == 1,
                 qPrintable(lines.join('\n')));
        srv->setWriteGuard(nullptr);
    }

    void requestsInOneArrivalAreAllAnsweredInOrder()
    {
        Raw c;
        QVERIFY(c.open(port));
        c.send(hx("0001 0000 0006 01 03 0002 0001") + hx("0002 0000 0009 01 10 0005 0001 02 1234")
               + hx("0003 0000 0006 01 03 0005 0001"));
        QCOMPARE(c.reply(), hx("0001 0000 0005 01 03 02 1002"));
        QCOMPARE(c.reply(), hx("0002 0000 0006 01 10 0005 0001"));
        QCOMPARE(c.reply(), hx("0003 0000 0005 01 03 02 1005"));
    }

    void longPipelinedBurstIsAnsweredInOrder()
    {
        // A client with a small receive window that reads its answers only
        // after sending every request: the server must hold answers back.
        int fd = ::socket(AF_INET, SOCK_STREAM, 0);
        QVERIFY(fd >= 0);
        const int small = 2048;
        ::setsockopt(fd, SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(port);
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        QCOMPARE(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
        timeval tv {5, 0};
        ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
        QByteArray burst;
        const int n = 20000; // about 5 MB of answers, more than the socket buffers hold
        for (int i = 0; i < n; ++i) {
            const int start = (i * 7) % 875;
            const char req[] = {char(i >> 8), char(i & 0xFF), 0, 0, 0, 6, 1, 3, char(start >> 8), char(start & 0xFF), 0, 125};
            burst.append(req, sizeof req);
        }
        // Sending blocks while the server holds answers back, so it runs
        // beside the slow reader below.
        std::atomic<ssize_t> sent {-1};
        std::thread sender([&] { sent = ::send(fd, burst.constData(), static_cast<size_t>(burst.size()), 0); });
        QByteArray all;
        all.reserve(n * 259);
        char chunk[1024];
        while (all.size() < n * 259) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0)
                break;
            all.append(chunk, static_cast<int>(got));
        }
        sender.join();
        ::close(fd);
        QCOMPARE(sent.load(), ssize_t(burst.size()));
        QCOMPARE(all.size(), n * 259);
        for (int i = 0; i < n; ++i) {
            const uchar* r = reinterpret_cast<const uchar*>(all.constData()) + i * 259;
            QCOMPARE((r[0] << 8) | r[1], i);
            QCOMPARE((r[9] << 8) | r[10], 0x1000 + (i * 7) % 875);
        }
    }

    void requestSplitIntoSingleBytesIsAnsweredOnceComplete()
    {
        Raw c;
        QVERIFY(c.open(port));
        QByteArray req = hx("0042 0000 0009 01 10 0014 0001 02 BEEF");
        for (char ch : req) {
            c.send(QByteArray(1, ch));
            QCOMPARE(c.s.bytesAvailable(), qint64(0));
        }
        QCOMPARE(c.reply(), hx("0042 0000 0006 01 10 0014 0001"));
    }

    // Each part is dropped for its age before the next one comes. The test
    // waits for the drops themselves: the moment between a part's arrival
    // and its drop may pass unseen on a busy machine.
    void stalePartialRequestIsDropped()
    {
        srv->setPartialTimeoutMs(150);
        Raw c;
        QVERIFY(c.open(port));
        WriteSpy spy(srv);
        const int dropped = srv->droppedPartialRequests();
        QByteArray req = hx("0001 0000 000D 01 10 0000 0003 06 0001 0002 0003");
        c.send(req.left(req.size() - 2));
        QTRY_COMPARE_WITH_TIMEOUT(srv->droppedPartialRequests(), dropped + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(srv->bufferedBytes(), 0, kWaitMs);
        c.send(req.right(2));
        QTRY_COMPARE_WITH_TIMEOUT(srv->droppedPartialRequests(), dropped + 2, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(srv->bufferedBytes(), 0, kWaitMs);
        QVERIFY(c.probeIsNextReply());
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 0);
    }

    // A write the program holds longer than a partial request may wait (a
    // clear whose turn the disk holds, a write in hand while the GUI thread
    // is busy): the start of the next frame, which came with it, is as fresh
    // as the moment the wait ended, and its rest completes it.
    void aFrameBehindAHeldWriteIsNotStale_data()
    {
        QTest::addColumn<bool>("awaited");
        QTest::newRow("an awaited write") << true;
        QTest::newRow("a write in hand") << false;
    }
    void aFrameBehindAHeldWriteIsNotStale()
    {
        QFETCH(bool, awaited);
        srv->setPartialTimeoutMs(2000);
        if (awaited) {
            srv->setAwaitedRegisters([](int index) { return index == 0; });
            srv->setAwaitTakeMs(120000);
        } else {
            srv->setOneWriteInHand(true);
        }
        QList<quint64> tickets;
        QObject receiver;
        connect(srv, &ModbusServer::sigWriteAwaiting, &receiver,
                [&tickets](QList<int>, QString, quint64 ticket) { tickets << ticket; }, Qt::QueuedConnection);
        Raw c, other;
        QVERIFY(c.open(port));
        QVERIFY(other.open(port));
        const QByteArray write = hx("0030 0000 0009 01 10 0000 0001 02 0001");
        const QByteArray read = hx("0031 0000 0006 01 03 0005 0001");
        c.send(write + read.left(5));
        QTRY_COMPARE_WITH_TIMEOUT(tickets.size(), 1, kWaitMs);
        if (!awaited)
            QCOMPARE(c.reply(), hx("0030 0000 0006 01 10 0000 0001"));
        // Held longer than the partial time-out: a half frame sent after it on
        // another connection has been dropped as stale meanwhile.
        const int dropped = srv->droppedPartialRequests();
        other.send(read.left(5));
        QTRY_COMPARE_WITH_TIMEOUT(srv->droppedPartialRequests(), dropped + 1, kWaitMs);
        QVERIFY(srv->takeAwaitedWrite(tickets.first()));
        srv->finishAwaitedWrite(tickets.first(), true);
        if (awaited)
            QCOMPARE(c.reply(), hx("0030 0000 0006 01 10 0000 0001"));
        c.send(read.mid(5));
        QCOMPARE(c.reply().left(9), hx("0031 0000 0005 01 03 02"));
    }

    void garbageIsDroppedAndTheConnectionRecovers()
    {
        Raw c;
        QVERIFY(c.open(port));
        c.send(QByteArray(51, char(0xAA)));
        QVERIFY(c.recovers());
        // A request glued after garbage in the same arrival is lost with it,
        // but the next arrival is framed afresh.
        c.send(QByteArray(3, char(0x55)) + hx("0001 0000 0006 01 03 0000 0001"));
        QVERIFY(c.recovers());
    }

    void interleavedClientsDoNotMix()
    {
        Raw a, b;
        QVERIFY(a.open(port));
        QVERIFY(b.open(port));
        WriteSpy spy(srv);
        QByteArray ra = hx("00A1 0000 0006 01 03 0064 0002");
        QByteArray rb = hx("00B1 0000 000B 01 10 0064 0002 04 5555 6666");
        a.send(ra.left(7));
        b.send(rb.left(9));
        a.send(ra.mid(7));
        QCOMPARE(a.reply(), hx("00A1 0000 0007 01 03 04 1064 1065"));
        b.send(rb.mid(9));
        QCOMPARE(b.reply(), hx("00B1 0000 0006 01 10 0064 0002"));
        QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
        QCOMPARE(spy.at(0), (QList<int>{100, 101}));
        QCOMPARE(a.s.bytesAvailable(), qint64(0));
    }

    void libmodbusClientReadsAndWritesTheBankEdges()
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        QVERIFY(ctx);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 10, 0);
        QCOMPARE(modbus_connect(ctx), 0);
        uint16_t regs[125] = {};
        QCOMPARE(modbus_read_registers(ctx, 0, 125, regs), 125);
        QCOMPARE(regs[124], uint16_t(0x1000 + 124));
        QCOMPARE(modbus_read_registers(ctx, 875, 125, regs), 125);
        QCOMPARE(regs[0], uint16_t(0x1000 + 875));
        QCOMPARE(regs[124], uint16_t(0x1000 + 999));

        WriteSpy spy(srv);
        uint16_t vals[123];
        for (int i = 0; i < 123; ++i)
            vals[i] = static_cast<uint16_t>(0xF000 + i);
        QCOMPARE(modbus_write_registers(ctx, 877, 123, vals), 123);
        QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
        QList<int> idx = spy.at(0);
        QCOMPARE(idx.size(), 123);
        QCOMPARE(idx.first(), 877);
        QCOMPARE(idx.last(), 999);
        QVector<unsigned short> back = srv->readData(990, 20);
        QCOMPARE(back[9], static_cast<unsigned short>(0xF000 + 122));
        QCOMPARE(back[10], static_cast<unsigned short>(0)); // past the bank
        // Past the bank: exception 02, told as such, and nothing written.
        QCOMPARE(modbus_read_registers(ctx, 1000, 1, regs), -1);
        QCOMPARE(errno, int(EMBXILADD));
        QCOMPARE(modbus_read_registers(ctx, 999, 2, regs), -1);
        QCOMPARE(errno, int(EMBXILADD));
        const uint16_t two[2] = {0x1111, 0x2222};
        QCOMPARE(modbus_write_registers(ctx, 999, 2, two), -1);
        QCOMPARE(errno, int(EMBXILADD));
        QCOMPARE(srv->readData(999, 1), QVector<unsigned short>{static_cast<unsigned short>(0xF000 + 122)});
        QCOMPARE(spy.count(), 1);
        // and the connection goes on
        QCOMPARE(modbus_read_registers(ctx, 999, 1, regs), 1);
        modbus_close(ctx);
        modbus_free(ctx);
    }

    // A write the guard refuses changes none of its registers, is not
    // reported, and is answered with exception 04 (server device failure),
    // to a raw client as to libmodbus; the guard decides at each write, and
    // writes of other registers go on.
    void guardedWriteIsRefusedWithAnException()
    {
        std::atomic<bool> refuse{true};
        srv->setWriteGuard([&refuse](int index) { return index != 0 || !refuse; });
        Raw c;
        QVERIFY(c.open(port));
        WriteSpy spy(srv);
        c.send(hx("0003 0000 0009 01 10 0000 0001 02 0001"));
        QCOMPARE(c.reply(), hx("0003 0000 0003 01 90 04"));
        c.send(hx("0004 0000 000B 01 10 0000 0002 04 0005 0006"));
        QCOMPARE(c.reply(), hx("0004 0000 0003 01 90 04"));
        QCOMPARE(srv->readData(0, 2), (QVector<unsigned short>{0, 0}));
        QVERIFY(logContains(QStringLiteral("refused now")));
        c.send(hx("0005 0000 0009 01 10 0005 0001 02 0007"));
        QCOMPARE(c.reply(), hx("0005 0000 0006 01 10 0005 0001"));
        QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
        QCOMPARE(spy.at(0), QList<int>{5});

        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        QVERIFY(ctx);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 10, 0);
        QCOMPARE(modbus_connect(ctx), 0);
        const uint16_t one = 1;
        QCOMPARE(modbus_write_registers(ctx, 0, 1, &one), -1);
        QCOMPARE(errno, int(EMBXSFAIL));
        refuse = false;
        QCOMPARE(modbus_write_registers(ctx, 0, 1, &one), 1);
        modbus_close(ctx);
        modbus_free(ctx);
        QVERIFY(spy.count() == 2 || spy.wait(kWaitMs));
        QCOMPARE(spy.at(1), QList<int>{0});
        QCOMPARE(spy.count(), 2);
        srv->setWriteGuard(nullptr);
    }

    // A server made while its program still starts answers reads "busy"
    // (exception 06) rather than its empty bank, until the program says the
    // registers hold its state; a real client sees the busy code, then the
    // values.
    void readsAreBusyUntilStarted()
    {
        ModbusServer starting(0, QHostAddress::LocalHost, nullptr, true);
        QVERIFY(starting.isRunning());
        Raw c;
        QVERIFY(c.open(starting.serverPort()));
        c.send(hx("0007 0000 0006 01 03 0032 0002"));
        QCOMPARE(c.reply(), hx("0007 0000 0003 01 83 06"));

        modbus_t* ctx = modbus_new_tcp("127.0.0.1", starting.serverPort());
        QVERIFY(ctx);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 10, 0);
        QCOMPARE(modbus_connect(ctx), 0);
        uint16_t regs[2] = {0xFFFF, 0xFFFF};
        QCOMPARE(modbus_read_registers(ctx, 50, 2, regs), -1);
        QCOMPARE(errno, int(EMBXSBUSY));
        starting.writeData(50, QVector<unsigned short>{0, 29});
        starting.started();
        QCOMPARE(modbus_read_registers(ctx, 50, 2, regs), 2);
        QCOMPARE(regs[1], uint16_t(29));
        modbus_close(ctx);
        modbus_free(ctx);
        c.send(hx("0008 0000 0006 01 03 0032 0002"));
        QCOMPARE(c.reply(), hx("0008 0000 0007 01 03 04 0000 001D"));
    }

    // A write of an awaited register is stored and reported with a ticket,
    // and its answer waits until whoever takes it says how its command
    // ended: the normal answer, or exception 04. Meanwhile another client is
    // answered, and what the same client sent after it is answered after it,
    // in order. One nobody takes within the take bound is answered with
    // exception 04 and can no longer be taken.
    void awaitedWriteIsAnsweredOnceCarriedOut()
    {
        srv->setAwaitedRegisters([](int index) { return index == 0; });
        QList<quint64> tickets;
        QObject receiver;
        connect(srv, &ModbusServer::sigWriteAwaiting, &receiver,
                [&tickets](QList<int> indexes, QString, quint64 ticket) {
                    if (indexes == QList<int>{0})
                        tickets << ticket;
                },
                Qt::QueuedConnection);
        const auto reset = qScopeGuard([this] {
            srv->setAwaitedRegisters(nullptr);
            srv->setAwaitTakeMs(3000);
        });
        // Taken by the test itself: a busy machine does not make it late.
        srv->setAwaitTakeMs(120000);
        Raw waiting, other;
        QVERIFY(waiting.open(port));
        QVERIFY(other.open(port));
        for (const bool carriedOut : {true, false}) {
            const int seen = tickets.size();
            // the clear and a read behind it, in one arrival
            waiting.send(hx("0011 0000 0009 01 10 0000 0001 02 0001") + hx("0012 0000 0006 01 03 0005 0001"));
            QTRY_COMPARE_WITH_TIMEOUT(tickets.size(), seen + 1, kWaitMs);
            QVERIFY(other.probeIsNextReply());
            QVERIFY(!waiting.s.waitForReadyRead(0) && waiting.s.bytesAvailable() == 0);
            QVERIFY(srv->takeAwaitedWrite(tickets.last()));
            QVERIFY(!srv->takeAwaitedWrite(tickets.last()));
            QVERIFY(other.probeIsNextReply());
            QCOMPARE(waiting.s.bytesAvailable(), qint64(0));
            srv->finishAwaitedWrite(tickets.last(), carriedOut);
            QCOMPARE(waiting.reply(), carriedOut ? hx("0011 0000 0006 01 10 0000 0001") : hx("0011 0000 0003 01 90 04"));
            QCOMPARE(waiting.reply().left(9), hx("0012 0000 0005 01 03 02"));
        }
        QCOMPARE(srv->readData(0, 1), (QVector<unsigned short>{1}));

        srv->setAwaitTakeMs(50);
        const int seen = tickets.size();
        waiting.send(hx("0013 0000 0009 01 10 0000 0001 02 0001"));
        QCOMPARE(waiting.reply(), hx("0013 0000 0003 01 90 04"));
        QTRY_COMPARE_WITH_TIMEOUT(tickets.size(), seen + 1, kWaitMs);
        QVERIFY(!srv->takeAwaitedWrite(tickets.last()));
        QVERIFY(logContains(QStringLiteral("nobody took")));
        QVERIFY(waiting.probeIsNextReply());
    }

    // One write in hand per connection: a write is answered at once and
    // handed over with a ticket, and the connection's next frame is read
    // only once that write is finished: the frames behind it are not in the
    // bank yet. Another client is answered meanwhile. Its connection is not
    // closed as idle while the write is held, and a write whose client has
    // gone can still be taken and finished, each write with the values it
    // wrote, in order.
    void oneWriteInHandPerConnection()
    {
        srv->setOneWriteInHand(true);
        srv->setIdleTimeoutMs(500);
        struct Handed
        {
            quint64 ticket;
            QList<int> indexes, values;
        };
        QList<Handed> handed;
        QObject receiver;
        connect(srv, &ModbusServer::sigWriteAwaiting, &receiver,
                [&handed](QList<int> indexes, QString, quint64 ticket, QList<int> values) {
                    handed << Handed{ticket, indexes, values};
                },
                Qt::QueuedConnection);
        Raw writer, other;
        QVERIFY(writer.open(port));
        QVERIFY(other.open(port));
        // a pulse of register 11, a write of register 12 and a read, in one arrival
        writer.send(hx("0021 0000 0009 01 10 000B 0001 02 0001") + hx("0022 0000 0009 01 10 000B 0001 02 0000")
                    + hx("0023 0000 0009 01 10 000C 0001 02 0007") + hx("0024 0000 0006 01 03 000B 0002"));
        QCOMPARE(writer.reply(), hx("0021 0000 0006 01 10 000B 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 1, kWaitMs);
        QCOMPARE(handed[0].values, QList<int>{1});
        QVERIFY(other.probeIsNextReply());
        QCOMPARE(writer.s.bytesAvailable(), qint64(0));
        QCOMPARE(srv->readData(11, 2), (QVector<unsigned short>{1, 0}));
        // Held past the idle time-out: a connection that opened later and
        // asked nothing is closed for it, the writer's is not.
        const int idler = connectFrom(port, "127.0.0.1");
        QVERIFY(idler >= 0);
        const auto closeIdler = qScopeGuard([idler] { ::close(idler); });
        QTRY_VERIFY_WITH_TIMEOUT(closedByServer(idler), kWaitMs);
        QCOMPARE(writer.s.state(), QAbstractSocket::ConnectedState);
        QVERIFY(!closedByServer(int(writer.s.socketDescriptor())));
        srv->setIdleTimeoutMs(60000);
        Raw another;
        QVERIFY(another.open(port));
        QVERIFY(srv->takeAwaitedWrite(handed[0].ticket));
        QVERIFY(!srv->takeAwaitedWrite(handed[0].ticket));
        srv->finishAwaitedWrite(handed[0].ticket, true);
        QCOMPARE(writer.reply(), hx("0022 0000 0006 01 10 000B 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(handed.size(), 2, kWaitMs);
        QCOMPARE(handed[1].values, QList<int>{0});
        QCOMPARE(srv->readData(11, 2), (QVector<unsigned short>{0, 0}));
        // The client goes while its second write is in hand: that write, which
        // it was told was taken, can still be taken and finished.
        writer.s.abort();
        QVERIFY(srv->takeAwaitedWrite(handed[1].ticket));
        srv->finishAwaitedWrite(handed[1].ticket, true);
        QVERIFY(another.probeIsNextReply());
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 1, kWaitMs);
        for (int i = 2; i < handed.size(); ++i) {
            QVERIFY(srv->takeAwaitedWrite(handed[i].ticket));
            srv->finishAwaitedWrite(handed[i].ticket, true);
        }
    }

    // Connections that pipeline writes as fast as they can: what the server
    // hands over and is not finished yet never exceeds one write per
    // connection, and every write is answered, in order, once those before
    // it on its connection are finished.
    void writesInHandAreBoundedByTheConnections()
    {
        srv->setOneWriteInHand(true);
        constexpr int kClients = 4, kWrites = 40;
        QList<quint64> waiting;
        int mostWaiting = 0, finished = 0;
        QObject receiver;
        connect(srv, &ModbusServer::sigWriteAwaiting, &receiver,
                [&](QList<int>, QString, quint64 ticket, QList<int>) {
                    waiting << ticket;
                    mostWaiting = qMax(mostWaiting, waiting.size());
                },
                Qt::QueuedConnection);
        std::vector<std::unique_ptr<Raw>> clients;
        for (int c = 0; c < kClients; ++c) {
            clients.emplace_back(new Raw);
            QVERIFY(clients.back()->open(port));
            QByteArray burst;
            for (int i = 0; i < kWrites; ++i)
                burst += hx("0000 0000 0009 01 10 0014 0001 02").replace(0, 2, QByteArray(1, char(c)) + char(i))
                         + QByteArray(1, char(c)) + char(i);
            clients.back()->send(burst);
        }
        Raw other;
        QVERIFY(other.open(port));
        while (finished < kClients * kWrites) {
            // Everything that could be handed over is, once another client
            // has been answered after the writers' bytes came.
            QTRY_VERIFY_WITH_TIMEOUT(waiting.size() == qMin(kClients, kClients * kWrites - finished), kWaitMs);
            QVERIFY(other.probeIsNextReply());
            QCoreApplication::processEvents();
            QCOMPARE(waiting.size(), qMin(kClients, kClients * kWrites - finished));
            for (const quint64 t : qAsConst(waiting)) {
                QVERIFY(srv->takeAwaitedWrite(t));
                srv->finishAwaitedWrite(t, true);
                ++finished;
            }
            waiting.clear();
        }
        QCOMPARE(mostWaiting, kClients);
        for (int c = 0; c < kClients; ++c)
            for (int i = 0; i < kWrites; ++i)
                QCOMPARE(clients[size_t(c)]->reply(),
                         hx("0000 0000 0006 01 10 0014 0001").replace(0, 2, QByteArray(1, char(c)) + char(i)));
    }

    // The run command's client tool says what the answer to its counter
    // clear told: cleared, refused (exception 04), or that no answer came in
    // time (the clear's write may still land), never a refusal it was not
    // given.
    void clearCountersToolSaysWhatItWasTold_data()
    {
        QTest::addColumn<int>("finished"); // -1: not within the tool's wait; else carried out (1) or not
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<QString>("said");
        QTest::newRow("carried out") << 1 << 0 << "counters cleared";
        QTest::newRow("refused") << 0 << 1 << "counters NOT cleared";
        QTest::newRow("no answer in time") << -1 << 2 << "the clear may still land";
    }
    void clearCountersToolSaysWhatItWasTold()
    {
        QFETCH(int, finished);
        QFETCH(int, exitCode);
        QFETCH(QString, said);
        srv->setAwaitedRegisters([](int index) { return index == 0; });
        srv->setAwaitTakeMs(120000);
        const auto reset = qScopeGuard([this] {
            srv->setAwaitedRegisters(nullptr);
            srv->setAwaitTakeMs(3000);
        });
        QList<quint64> tickets;
        QObject receiver;
        connect(srv, &ModbusServer::sigWriteAwaiting, &receiver,
                [&tickets](QList<int>, QString, quint64 ticket) { tickets << ticket; }, Qt::QueuedConnection);
        QProcess tool;
        tool.start(QStringLiteral("/usr/bin/python3"),
                   {QStringLiteral(CORVANE_TEST_SOURCE_DIR "/scripts/run.d/modbus-counters.py"),
                    QStringLiteral("127.0.0.1"), QString::number(port), QStringLiteral("--clear-counters")});
        QVERIFY(tool.waitForStarted(kWaitMs));
        QTRY_COMPARE_WITH_TIMEOUT(tickets.size(), 1, kWaitMs);
        QVERIFY(srv->takeAwaitedWrite(tickets.first()));
        if (finished >= 0)
            srv->finishAwaitedWrite(tickets.first(), finished == 1);
        QTRY_VERIFY_WITH_TIMEOUT(tool.state() == QProcess::NotRunning, kWaitMs);
        if (finished < 0)
            srv->finishAwaitedWrite(tickets.first(), true);
        const QByteArray out = tool.readAllStandardOutput() + tool.readAllStandardError();
        QVERIFY2(tool.exitCode() == exitCode, out.constData());
        QVERIFY2(out.contains(said.toUtf8()), out.constData());
    }

    void ipv6ClientOnLoopback()
    {
        modbus_t* ctx = modbus_new_tcp_pi("::1", QByteArray::number(port).constData());
        QVERIFY(ctx);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 10, 0);
        QCOMPARE(modbus_connect(ctx), 0);
        uint16_t regs[2] = {};
        QCOMPARE(modbus_read_registers(ctx, 998, 2, regs), 2);
        QCOMPARE(regs[1], uint16_t(0x1000 + 999));
        modbus_close(ctx);
        modbus_free(ctx);
    }

    void pymodbusClient()
    {
        srv->writeData(990, QVector<unsigned short> {11, 22, 33, 44, 55, 66, 77, 88, 99, 100});
        const QString script = QStringLiteral(
            "import sys\n"
            "from pymodbus.client import ModbusTcpClient\n"
            "c = ModbusTcpClient('127.0.0.1', port=int(sys.argv[1]))\n"
            "assert c.connect()\n"
            "r = c.read_holding_registers(990, 10, slave=1)\n"
            "print('read', *r.registers)\n"
            "w = c.write_registers(995, [7, 8, 9, 10, 11], slave=1)\n"
            "print('write', w.address, w.count)\n"
            "r = c.read_holding_registers(0, 125, slave=1)\n"
            "print('first', len(r.registers), r.registers[0])\n"
            "c.close()\n");
        WriteSpy spy(srv);
        QProcess p;
        p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, QString::number(port)});
        QVERIFY(p.waitForStarted(kWaitMs));
        // The client runs its own loop; this thread must keep delivering signals meanwhile.
        QTRY_VERIFY_WITH_TIMEOUT(p.state() == QProcess::NotRunning, kWaitMs);
        QByteArray out = p.readAllStandardOutput();
        QVERIFY2(p.exitCode() == 0, (out + p.readAllStandardError()).constData());
        QVERIFY2(out.contains("read 11 22 33 44 55 66 77 88 99 100"), out.constData());
        QVERIFY2(out.contains("write 995 5"), out.constData());
        QVERIFY2(out.contains("first 125 4096"), out.constData());
        QVERIFY(spy.count() == 1 || spy.wait(kWaitMs));
        QCOMPARE(spy.at(0), (QList<int>{995, 996, 997, 998, 999}));
        QCOMPARE(srv->readData(995, 5), (QVector<unsigned short> {7, 8, 9, 10, 11}));
    }

    void counterPairsAreNeverTorn()
    {
        std::atomic<bool> stop {false};
        std::atomic<int> torn {0}, reads {0};
        std::thread reader([&] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            modbus_set_slave(ctx, 1);
            if (modbus_connect(ctx) != 0) {
                torn = -1000;
                return;
            }
            uint16_t r[2];
            while (!stop && reads < 3000) {
                if (modbus_read_registers(ctx, 40, 2, r) == 2) {
                    ++reads;
                    if (r[0] != r[1])
                        ++torn;
                }
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
        unsigned short v = 0;
        QElapsedTimer t;
        t.start();
        while (reads < 3000 && t.elapsed() < 15000) {
            ++v;
            srv->writeData(40, QVector<unsigned short> {v, v});
        }
        stop = true;
        reader.join();
        QVERIFY(reads > 0);
        QCOMPARE(torn.load(), 0);
    }

    void allowedClientsAndConnectionCap()
    {
        srv->setAllowedClients({QStringLiteral("10.1.2.3")});
        {
            Raw c;
            QVERIFY(c.open(port));
            QVERIFY(c.s.state() == QAbstractSocket::UnconnectedState || c.s.waitForDisconnected(kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("address not allowed: 127.0.0.1")), kWaitMs);
        }
        srv->setAllowedClients({QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")});
        {
            Raw c4, c6;
            QVERIFY(c4.open(port));
            QVERIFY(c4.probeIsNextReply());
            QVERIFY(c6.open(port, QHostAddress::LocalHostIPv6));
            QVERIFY(c6.probeIsNextReply());
        }
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 0, kWaitMs);
        srv->setAllowedClients({});
        srv->setMaxConnections(2);
        Raw a, b, c;
        QVERIFY(a.open(port));
        QVERIFY(b.open(port));
        QVERIFY(a.probeIsNextReply());
        QVERIFY(b.probeIsNextReply());
        QVERIFY(c.open(port));
        QVERIFY(c.s.state() == QAbstractSocket::UnconnectedState || c.s.waitForDisconnected(kWaitMs));
        QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("clients already connected")), kWaitMs);
        a.s.disconnectFromHost();
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 1, kWaitMs);
        Raw d;
        QVERIFY(d.open(port));
        QVERIFY(d.probeIsNextReply());
    }

    // Clients that connect and never send a complete request lose their
    // places: the longest-idle one to a newcomer at the cap, all of them after
    // the idle time-out.
    void silentClientsDoNotLockOthersOut()
    {
        srv->setIdleTimeoutMs(60000);
        srv->setEvictAfterMs(300);
        std::vector<std::unique_ptr<Raw>> silent;
        for (int i = 0; i < 16; ++i) {
            silent.emplace_back(new Raw);
            QVERIFY(silent.back()->open(port));
        }
        silent[5]->send(hx("0001 0000 0006 01")); // one of them a half frame
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 16, kWaitMs);
        // A real client gets its answers within the bound, without waiting
        // for the idle time-out.
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        QVERIFY(ctx);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 10, 0);
        auto readOnce = [&] {
            modbus_close(ctx);
            uint16_t v[2] = {};
            return modbus_connect(ctx) == 0 && modbus_read_registers(ctx, 7, 2, v) == 2 && v[0] == 0x1007;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readOnce(), 60000);
        QVERIFY(logContains(QStringLiteral("its place goes to a new client")));
        QCOMPARE(srv->connectionCount(), 16);
        modbus_close(ctx);
        modbus_free(ctx);
    }

    // Fifteen addresses each hold one connection on which they never ask,
    // beside the plant's poller, which asks all the time: every place is
    // taken and no address holds more than its share. Once they have been
    // quiet for the eviction time, a master from another address is
    // answered at its first try, each time, in the place of the one quiet
    // the longest, which comes again at once; the poller keeps its place.
    void silentAddressesCannotKeepANewcomerOut()
    {
        srv->setIdleTimeoutMs(600000);
        const int evictMs = 300;
        srv->setEvictAfterMs(evictMs);
        Master poller("127.0.0.3");
        QVERIFY(poller.connect(port));
        QVERIFY(poller.read());
        std::vector<int> silent(15, -1);
        std::vector<QByteArray> from;
        for (int i = 0; i < 15; ++i)
            from.push_back(QByteArray("127.0.1.") + QByteArray::number(10 + i));
        QElapsedTimer allTaken; // since the server had every place taken
        int comeBack = 0;
        auto refill = [&](int) {
            if (!poller.read())
                return false;
            for (size_t i = 0; i < silent.size(); ++i) {
                if (silent[i] >= 0 && !closedByServer(silent[i]))
                    continue;
                if (silent[i] >= 0) {
                    ::close(silent[i]);
                    ++comeBack;
                }
                silent[i] = connectFrom(port, from[i].constData());
                allTaken.invalidate();
            }
            if (srv->connectionCount() != 16) {
                allTaken.invalidate();
                return false;
            }
            if (!allTaken.isValid())
                allTaken.start();
            return allTaken.elapsed() >= evictMs;
        };
        int answered = 0;
        newcomerRounds(poller, refill, &answered);
        for (int fd : silent)
            if (fd >= 0)
                ::close(fd);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answered, kRounds);
        // each newcomer but the last took the place of one of the fifteen,
        // which came again before the next
        QCOMPARE(comeBack, kRounds - 1);
        QVERIFY(logContains(QStringLiteral("its place goes to a new client from 127.0.0.")));
    }

    // The idle time-out is long enough to keep the busy client busy on a
    // machine with its cores taken.
    void silentClientsAreClosedAfterTheIdleTimeOut()
    {
        srv->setIdleTimeoutMs(3000);
        Raw a, b, busy;
        QVERIFY(a.open(port));
        QVERIFY(b.open(port));
        QVERIFY(busy.open(port));
        // The busy client is answered, so the server has taken all three (in
        // the order they came), whether or not the silent ones are closed yet.
        QVERIFY(busy.probeIsNextReply());
        // The busy client keeps asking and keeps its connection.
        QElapsedTimer t;
        t.start();
        while (srv->connectionCount() > 1 && t.elapsed() < 60000)
            QVERIFY(busy.probeIsNextReply());
        QCOMPARE(srv->connectionCount(), 1);
        QVERIFY(a.s.waitForDisconnected(kWaitMs) || a.s.state() == QAbstractSocket::UnconnectedState);
        QVERIFY(busy.probeIsNextReply());
        QVERIFY(logContains(QStringLiteral("no request for")));
    }

    // One address takes every place but the plant's poller's, and its 15
    // masters keep reading, so none of them is idle. A master from another
    // address is answered at its first try, each time, in the place of one
    // of the 15; the poller, from an address within its share, keeps its one
    // connection, although it is the one quiet the longest; a further master
    // of the 15's address is refused while that address holds its share.
    void readersFromOneAddressCannotKeepAnotherOut()
    {
        Master poller("127.0.0.3");
        QVERIFY(poller.connect(port));
        QVERIFY(poller.read());
        std::vector<std::unique_ptr<Master>> readers;
        for (int i = 0; i < 15; ++i) {
            readers.emplace_back(new Master("127.0.0.2"));
            QVERIFY(readers.back()->connect(port));
        }
        // Every reader reads; the one that lost its place comes again and
        // gets the place the last newcomer left.
        auto readAll = [&](int) {
            bool all = true;
            for (auto& r : readers)
                all = (r->read() || (r->connect(port) && r->read())) && all;
            return all && srv->connectionCount() == 16;
        };
        int answered = 0;
        newcomerRounds(poller, readAll, &answered);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answered, kRounds);
        QVERIFY(logContains(QStringLiteral("its place goes to a new client from 127.0.0.")));

        for (auto& r : readers)
            QVERIFY(r->read() || (r->connect(port) && r->read()));
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 16, kWaitMs);
        Master oneMore("127.0.0.2");
        QVERIFY(!oneMore.connect(port) || !oneMore.read());
        QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("clients already connected")), kWaitMs);
        QVERIFY(poller.read());
        for (auto& r : readers)
            QVERIFY(r->read());
    }

    // 40 connections from one address that each send a counter clear and
    // never read, coming again whenever one is closed: a master from another
    // address is answered at its first try, each time, and the poller keeps
    // its connection, whether the clears are answered at once (the
    // connections then idle), never taken (each waits for its command) or
    // taken and not finished (a disk that hangs). A clear whose connection
    // lost its place can no longer be taken, and finishing one taken before
    // changes nothing.
    void clearsFromOneAddressCannotKeepAnotherOut_data()
    {
        QTest::addColumn<bool>("take");
        QTest::addColumn<bool>("finishAtOnce");
        QTest::newRow("answered at once") << true << true;
        QTest::newRow("never taken") << false << false;
        QTest::newRow("taken, the disk hangs") << true << false;
    }
    void clearsFromOneAddressCannotKeepAnotherOut()
    {
        QFETCH(bool, take);
        QFETCH(bool, finishAtOnce);
        srv->setAwaitedRegisters([](int index) { return index == 0; });
        srv->setAwaitTakeMs(120000); // only the test takes or leaves them
        QList<quint64> tickets, taken;
        QObject carrier;
        connect(srv, &ModbusServer::sigWriteAwaiting, &carrier,
                [&](QList<int>, QString peer, quint64 ticket) {
                    if (!peer.startsWith(QLatin1String("127.0.0.2:")))
                        return;
                    tickets << ticket;
                    if (!take || !srv->takeAwaitedWrite(ticket))
                        return;
                    taken << ticket;
                    if (finishAtOnce)
                        srv->finishAwaitedWrite(ticket, true);
                },
                Qt::QueuedConnection);
        Master poller("127.0.0.3");
        QVERIFY(poller.connect(port));
        QVERIFY(poller.read());
        ClearCrowd crowd("127.0.0.2", 40);
        // Every place is taken again, and the clear of the crowd's newest
        // connection has come (the last newcomer took the place of one
        // whose clear had come).
        auto clearsCome = [&](int round) {
            crowd.comeAgain(port);
            return srv->connectionCount() == 16 && tickets.size() == 15 + round;
        };
        int answered = 0;
        newcomerRounds(poller, clearsCome, &answered);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(answered, kRounds);
        // The crowd's places: 14 of 16 once the last newcomer is gone.
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 15, kWaitMs);
        QCOMPARE(tickets.size(), 15 + kRounds - 1);
        if (!take) {
            int takeable = 0;
            for (quint64 t : qAsConst(tickets))
                takeable += srv->takeAwaitedWrite(t) ? 1 : 0;
            QCOMPARE(takeable, 14);
        }
        if (!finishAtOnce) {
            for (quint64 t : qAsConst(tickets))
                srv->finishAwaitedWrite(t, true);
        }
        QVERIFY(poller.read());
        QCOMPARE(srv->connectionCount(), 15);
    }

    // Of the address holding the most beyond its share, a connection whose
    // clear waits for its command goes only after its others, however
    // recently they read.
    void waitingClearGoesAfterTheOthersOfItsAddress()
    {
        srv->setMaxConnections(4);
        srv->setAwaitedRegisters([](int index) { return index == 0; });
        srv->setAwaitTakeMs(120000);
        QList<quint64> tickets;
        QObject carrier;
        connect(srv, &ModbusServer::sigWriteAwaiting, &carrier,
                [&](QList<int>, QString, quint64 ticket) { tickets << ticket; }, Qt::QueuedConnection);
        Master poller("127.0.0.3");
        QVERIFY(poller.connect(port));
        QVERIFY(poller.read());
        ClearCrowd crowd("127.0.0.2", 2);
        crowd.comeAgain(port);
        QTRY_COMPARE_WITH_TIMEOUT(tickets.size(), 2, kWaitMs);
        Master reader("127.0.0.2");
        QVERIFY(reader.connect(port));
        QVERIFY(reader.read());
        QCOMPARE(srv->connectionCount(), 4);
        Master newcomer("127.0.0.4");
        QVERIFY(newcomer.connect(port));
        QVERIFY(newcomer.read());
        QVERIFY(!reader.read());
        QVERIFY(poller.read());
        QVERIFY(!crowd.closedAt(0) && !crowd.closedAt(1));
        // Taken, and not finished: a disk that hangs.
        QVERIFY(srv->takeAwaitedWrite(tickets.at(0)));
        QVERIFY(srv->takeAwaitedWrite(tickets.at(1)));
        // Only waiting clears are left beyond the share: the one held longest goes.
        Master another("127.0.0.5");
        QVERIFY(another.connect(port));
        QVERIFY(another.read());
        QTRY_VERIFY_WITH_TIMEOUT(crowd.closedAt(0), kWaitMs);
        QVERIFY(!crowd.closedAt(1));
        QVERIFY(newcomer.read());
        QVERIFY(poller.read());
        srv->finishAwaitedWrite(tickets.at(0), true);
        srv->finishAwaitedWrite(tickets.at(1), true);
        QVERIFY(another.read());
        QCOMPARE(srv->connectionCount(), 4);
    }

    // A half frame is dropped once it is older than the partial time-out, also
    // when no more bytes arrive.
    void halfFrameIsDroppedWithoutMoreBytes()
    {
        srv->setPartialTimeoutMs(150);
        Raw c;
        QVERIFY(c.open(port));
        const int dropped = srv->droppedPartialRequests();
        c.send(hx("0001 0000 0006 01"));
        QTRY_COMPARE_WITH_TIMEOUT(srv->droppedPartialRequests(), dropped + 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(srv->bufferedBytes(), 0, kWaitMs);
        QCOMPARE(srv->connectionCount(), 1);
        QVERIFY(c.probeIsNextReply());
    }

    // One client reconnecting as fast as it can next to silent ones and 1000
    // ordinary connections: the connections it has already closed never count
    // against the cap, so no newcomer is refused and no silent client loses
    // its place.
    void reconnectStormRefusesNone()
    {
        srv->setEvictAfterMs(0); // a counted closed connection would cost a silent client its place
        std::vector<std::unique_ptr<Raw>> silent;
        for (int i = 0; i < 14; ++i) {
            silent.emplace_back(new Raw);
            QVERIFY(silent.back()->open(port));
        }
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 14, kWaitMs);
        std::atomic<bool> stop {false};
        std::atomic<int> storms {0};
        std::thread storm([&] {
            sockaddr_in a {};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            while (!stop.load()) {
                const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
                if (fd < 0)
                    break;
                if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0)
                    ++storms;
                ::close(fd);
            }
        });
        int answered = 0;
        for (int i = 0; i < 1000; ++i) {
            Raw c;
            if (c.open(port) && c.probeIsNextReply())
                ++answered;
            c.s.abort();
        }
        stop = true;
        storm.join();
        QVERIFY2(storms.load() > 20, qPrintable(QString::number(storms.load())));
        QCOMPARE(answered, 1000);
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 14, kWaitMs);
        QVERIFY(!logContains(QStringLiteral("refused")));
        QVERIFY(!logContains(QStringLiteral("its place goes to a new client")));
    }

    void allowedListForms_data()
    {
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("blank entries only") << QStringList {QString(), QStringLiteral("  ")} << true;
        QTest::newRow("unreadable entry") << QStringList {QStringLiteral("plant-pc")} << false;
        QTest::newRow("unreadable entry and loopback") << QStringList {QStringLiteral("plant-pc"), QStringLiteral(" 127.0.0.1 ")}
                                                       << true;
        QTest::newRow("other subnet") << QStringList {QStringLiteral("192.168.7.0/24")} << false;
    }

    void allowedListForms()
    {
        QFETCH(QStringList, list);
        QFETCH(bool, admitted);
        {
            QMutexLocker lock(&gLogMutex);
            gLog.clear();
        }
        srv->setAllowedClients(list);
        Raw c;
        QVERIFY(c.open(port));
        if (admitted) {
            QVERIFY(c.probeIsNextReply());
        } else {
            QVERIFY(c.s.state() == QAbstractSocket::UnconnectedState || c.s.waitForDisconnected(kWaitMs));
            QTRY_VERIFY_WITH_TIMEOUT(logContains(QStringLiteral("address not allowed: 127.0.0.1")), kWaitMs);
        }
    }

    void allowedClientsFromTheDeviceConfiguration_data()
    {
        QTest::addColumn<QJsonValue>("setting");
        QTest::addColumn<QStringList>("list");
        QTest::addColumn<bool>("admitted");
        QTest::newRow("absent") << QJsonValue(QJsonValue::Undefined) << QStringList() << true;
        QTest::newRow("empty list") << QJsonValue(QJsonArray()) << QStringList() << true;
        QTest::newRow("list without loopback") << QJsonValue(QJsonArray {QStringLiteral("10.1.2.3")})
                                               << QStringList {QStringLiteral("10.1.2.3")} << false;
        QTest::newRow("text with loopback")
            << QJsonValue(QStringLiteral("10.1.2.3, 127.0.0.0/8 ::1"))
            << QStringList {QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.0/8"), QStringLiteral("::1")} << true;
        QTest::newRow("wrong kind") << QJsonValue(5) << QStringList {QStringLiteral("<not a list>")} << false;
    }

    void allowedClientsFromTheDeviceConfiguration()
    {
        QFETCH(QJsonValue, setting);
        QFETCH(QStringList, list);
        QFETCH(bool, admitted);
        WizardPara para;
        if (!setting.isUndefined())
            para.configJson.insert(QStringLiteral("modbusAllowedClients"), setting);
        WizardPara* old = gpWPara;
        gpWPara = &para;
        ModbusServer server(0, QHostAddress::LocalHost);
        gpWPara = old;
        QVERIFY(server.isRunning());
        QCOMPARE(server.allowedClients(), list);
        Raw c;
        QVERIFY(c.open(server.serverPort()));
        if (admitted)
            QVERIFY(c.probeIsNextReply());
        else
            QVERIFY(c.s.state() == QAbstractSocket::UnconnectedState || c.s.waitForDisconnected(kWaitMs));
    }

    void thousandsOfReconnectsKeepMemoryFlat()
    {
        auto cycles = [&](int n) {
            for (int i = 0; i < n; ++i) {
                Raw c;
                if (!c.open(port) || !c.probeIsNextReply())
                    return false;
                c.s.abort();
            }
            return true;
        };
        QVERIFY(cycles(1000)); // warm-up: allocator pools and socket caches
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 0, kWaitMs);
        const long before = residentKb();
        QVERIFY(cycles(10000));
        QTRY_COMPARE_WITH_TIMEOUT(srv->connectionCount(), 0, kWaitMs);
        const long after = residentKb();
        QVERIFY2(after - before < 2048, qPrintable(QStringLiteral("RSS %1 kB -> %2 kB").arg(before).arg(after)));
    }

    void busyPortAndMoveToAnotherPort()
    {
        ModbusServer second(port);
        QVERIFY(!second.isRunning());
        second.writeData(3, 7); // the banks still work
        QVERIFY(second.reAction(QHostAddress::LocalHost, 0));
        QVERIFY(second.isRunning());
        QVERIFY(second.serverPort() != port);
        Raw c;
        QVERIFY(c.open(second.serverPort()));
        c.send(hx("0001 0000 0006 01 03 0003 0001"));
        QCOMPARE(c.reply(), hx("0001 0000 0005 01 03 02 0007"));
        second.deinitialize();
        QVERIFY(!second.isRunning());
    }

    void crcOfAKnownFrame()
    {
        unsigned char frame[] = {0x01, 0x03, 0x00, 0x00, 0x00, 0x0A};
        QCOMPARE(ModbusServer::CRC_Check(frame, 6).value<unsigned short>(), static_cast<unsigned short>(0xCDC5));
    }
};

QTEST_GUILESS_MAIN(TstModbusServer)
#include "tst_modbusserver.moc"
