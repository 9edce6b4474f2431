// The UDP core inside a private network namespace: the address helpers, the
// interface table over veth pairs with fixed MACs (and the default route it
// adds where there is none), the listener's buffer and its backlog under a
// flood, and send_core's codes.

#include "acamtestsupport.h"
#include "corvanesandbox.h"
#include "residentsize.h"
#include "udp_core.h"
#include "udpfloodsupport.h"

#include <QElapsedTimer>
#include <QNetworkDatagram>
#include <QScopeGuard>
#include <QThread>
#include <QUdpSocket>
#include <QtConcurrent>

#include <arpa/inet.h>

namespace {

struct Received
{
    QByteArray buffer;
    int received = -1;
};

class RecordingCore : public UDP_Core
{
public:
    using UDP_Core::UDP_Core;
    QString AnalysisRecvMessage(sockaddr_in peer, const QByteArray& recvbuf, int received) override
    {
        got << Received{recvbuf, received};
        return UDP_Core::AnalysisRecvMessage(peer, recvbuf, received);
    }
    QList<Received> got;
};

} // namespace

class TstUdpCore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void interfaceTable();
    void getSubNetTable_data();
    void getSubNetTable();
    void setIPLastTable_data();
    void setIPLastTable();
    void string2ethaddrTable_data();
    void string2ethaddrTable();
    void randPortRange();
    void listenerBuffer_data();
    void listenerBuffer();
    void listenerFloodIsBounded();
    void sendCoreCodes_data();
    void sendCoreCodes();
    void sendCoreWaitIsCapped();

private:
    PeerNamespace m_ns;
};

void TstUdpCore::initTestCase()
{
    QVERIFY(m_ns.start());
    // The first link made is the first interface the table queries.
    QVERIFY(m_ns.addLink("a0", "02:00:00:00:0a:02", "192.168.7.10/24", "b0", "02:00:00:00:0b:02",
                         "192.168.7.20/24"));
    QVERIFY(m_ns.addLink("a1", "02:00:00:00:0a:01", "10.9.0.10/24", "b1", "02:00:00:00:0b:01", "10.9.0.20/24"));
}

void TstUdpCore::interfaceTable()
{
    QByteArray routes;
    QVERIFY(runTool("ip", {"route", "show", "default"}, &routes));
    QVERIFY2(routes.trimmed().isEmpty(), routes.constData());

    UDP_Core core;
    const auto table = core.netInfos();
    QCOMPARE(table.keys(), QStringList({"02:00:00:00:0a:01", "02:00:00:00:0a:02"}));
    QCOMPARE(table.value("02:00:00:00:0a:01").name, QString("a1"));
    QCOMPARE(table.value("02:00:00:00:0a:01").ip, QString("10.9.0.10"));
    QCOMPARE(table.value("02:00:00:00:0a:02").ip, QString("192.168.7.10"));
    QCOMPARE(table.value("02:00:00:00:0a:02").netmask, QString("255.255.255.0"));
    // No default route: one was added through the first queried interface's
    // own address, and every entry reports it.
    QCOMPARE(table.value("02:00:00:00:0a:01").gateway, QString("192.168.7.10"));
    QCOMPARE(table.value("02:00:00:00:0a:02").gateway, QString("192.168.7.10"));
    QVERIFY(runTool("ip", {"route", "show", "default"}, &routes));
    QVERIFY2(routes.contains("via 192.168.7.10"), routes.constData());

    QCOMPARE(QString::fromStdString(ethaddr2string(reinterpret_cast<const unsigned char*>("\x02\x00\x5e\x10\xab\xff"))),
             QString("02:00:5e:10:ab:ff"));
    QCOMPARE(core.deviceId().size(), 32);
    QVERIFY(core.deviceId().startsWith("SC_#"));
    QCOMPARE(core.foundNetBaseByIP("10.9.0.10").name, QString("a1"));
    QVERIFY(core.foundNetBaseByIP("10.9.0.11").name.isEmpty());
    QCOMPARE(core.getSameUseNet("192.168.7.99"), QString("192.168.7.10"));
    QCOMPARE(core.getSameUseNet("192.168.8.1"), QString());
    QCOMPARE(core.getSameUseNet("10.9.0"), QString());
}

void TstUdpCore::getSubNetTable_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("expected");
    QTest::newRow("class C") << "192.168.1.77" << "255.255.255.0" << "192.168.1.0";
    QTest::newRow("odd mask") << "10.20.30.40" << "255.255.240.0" << "10.20.16.0";
    QTest::newRow("three parts") << "192.168.1" << "255.255.255.0" << "";
    QTest::newRow("not a number") << "192.168.1.x" << "255.255.255.0" << "";
    QTest::newRow("bad mask") << "192.168.1.7" << "255.255..0" << "";
    QTest::newRow("five parts") << "1.2.3.4.5" << "255.255.255.0" << "";
}

void TstUdpCore::getSubNetTable()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, expected);
    QCOMPARE(getSubNet(ip, mask), expected);
}

void TstUdpCore::setIPLastTable_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<int>("value");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<QString>("expected");
    QTest::newRow("plain") << "192.168.1.10" << 11 << true << "192.168.1.11";
    QTest::newRow("no range check") << "10.0.0.5" << 300 << true << "10.0.0.300";
    QTest::newRow("three parts") << "10.0.5" << 7 << false << "10.0.5";
    QTest::newRow("empty last part") << "10.0.0." << 1 << true << "10.0.0.1";
}

void TstUdpCore::setIPLastTable()
{
    QFETCH(QString, ip);
    QFETCH(int, value);
    QFETCH(bool, ok);
    QFETCH(QString, expected);
    QCOMPARE(setIPLast(ip, value), ok);
    QCOMPARE(ip, expected);
}

void TstUdpCore::string2ethaddrTable_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("expected");
    QTest::newRow("six parts") << "02:00:5e:10:ab:FF" << QByteArray::fromHex("02005e10abff");
    QTest::newRow("last not hex") << "02:00:5e:10:ab:zz" << QByteArray::fromHex("02005e10ab00");
    QTest::newRow("low 8 bits") << "102:0:0:0:0:1" << QByteArray::fromHex("020000000001");
    QTest::newRow("five parts untouched") << "02:00:5e:10:ab" << QByteArray::fromHex("a5a5a5a5a5a5");
    QTest::newRow("seven parts untouched") << "1:2:3:4:5:6:7" << QByteArray::fromHex("a5a5a5a5a5a5");
}

void TstUdpCore::string2ethaddrTable()
{
    QFETCH(QString, text);
    QFETCH(QByteArray, expected);
    unsigned char mac[6];
    memset(mac, 0xa5, sizeof(mac));
    QCOMPARE(string2ethaddr(text, mac), 0);
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(mac), 6), expected);
}

void TstUdpCore::randPortRange()
{
    for (int i = 0; i < 20000; ++i) {
        const int port = RandPort();
        QVERIFY2(port > 10000 && port <= 65535, qPrintable(QString::number(port)));
        QVERIFY2(port < 10410 || port > 10419, qPrintable(QString::number(port)));
    }
}

void TstUdpCore::listenerBuffer_data()
{
    QTest::addColumn<int>("size");
    QTest::addColumn<int>("expectedReceived");
    QTest::newRow("10 bytes") << 10 << 10;
    QTest::newRow("3000 bytes cut") << 3000 << 2048;
}

void TstUdpCore::listenerBuffer()
{
    QFETCH(int, size);
    QFETCH(int, expectedReceived);
    RecordingCore core;
    QCOMPARE(core.addListen("127.0.0.1", 10411), 0);
    QByteArray datagram(size, 'x');
    for (int i = 0; i < size; ++i)
        datagram[i] = char('a' + i % 26);
    QUdpSocket sender;
    QCOMPARE(sender.writeDatagram(datagram, QHostAddress::LocalHost, 10411), qint64(size));
    QTRY_COMPARE(core.got.size(), 1);
    QCOMPARE(core.got.first().buffer.size(), 2048);
    QCOMPARE(core.got.first().received, expectedReceived);
    QCOMPARE(core.got.first().buffer.left(expectedReceived), datagram.left(expectedReceived));
    QCOMPARE(core.got.first().buffer.mid(expectedReceived), QByteArray(2048 - expectedReceived, '\0'));
}

void TstUdpCore::listenerFloodIsBounded()
{
    const int port = 10415;
    const int count = 30000;
    const int backlog = 1024; // the default
    std::unique_ptr<CountingCore> core;
    BusyThread worker; // ends before the core is destroyed
    core = std::make_unique<CountingCore>();
    core->moveToThread(&worker);
    QVERIFY(worker.block());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("listener backlog full"));
    QCOMPARE(core->addListen("127.0.0.1", port), 0);
    PythonPeer peer(netcoreTestFile("acampeer.py"));
    QVERIFY(peer.started());
    const long before = residentAnonKb();
    peer.command({{"cmd", "junk"}, {"from", "127.0.0.1"}, {"to", "127.0.0.1"}, {"port", port}, {"count", count},
                  {"size", 100}});
    QVERIFY(!peer.waitEvent("sent", 60000).isEmpty());
    QVERIFY(waitUntil([&] { return udpSocketState(port).rxQueue == 0; }, 30000));
    const long grownKb = residentAnonKb() - before;
    const UdpSocketState state = udpSocketState(port);
    QVERIFY(state.found);
    qInfo().noquote() << QString("flood of %1 datagrams while the handlers' thread is busy: %2 dropped by the "
                                 "kernel, resident size grew by %3 kB")
                             .arg(count)
                             .arg(state.drops)
                             .arg(grownKb);
    // What waits holds 2 kB a datagram: a full backlog is about 2 MB.
    QVERIFY2(grownKb < 8 * 1024, qPrintable(QString::number(grownKb)));
    // Every datagram the kernel kept was read: a full backlog waits, the
    // rest was dropped.
    QCOMPARE(core->listenerBacklog(), backlog);
    QCOMPARE(core->droppedDatagrams(), count - state.drops - backlog);
    worker.unblock();
    // The backlog drains, and a datagram after the flood is handled again.
    QVERIFY(waitUntil([&] { return core->handled.load() >= backlog; }));
    QUdpSocket marker;
    QCOMPARE(marker.writeDatagram("marker", QHostAddress::LocalHost, port), qint64(6));
    QVERIFY(waitUntil([&] { return core->markerSeen.load(); }));
    QCOMPARE(core->handled.load(), backlog + 1);
}

void TstUdpCore::sendCoreCodes_data()
{
    QTest::addColumn<int>("waitMs");
    QTest::addColumn<int>("resendMs");
    QTest::addColumn<bool>("answer");
    QTest::addColumn<int>("code");
    QTest::addColumn<bool>("sent");
    QTest::newRow("negative wait") << -1 << 0 << false << 32 << false;
    QTest::newRow("negative resend") << 0 << -1 << false << 32 << false;
    QTest::newRow("no wait") << 0 << 0 << false << 0 << true;
    QTest::newRow("no reply") << 100 << 0 << false << 16 << true;
    QTest::newRow("reply") << 300 << 0 << true << 0 << true;
}

void TstUdpCore::sendCoreCodes()
{
    QFETCH(int, waitMs);
    QFETCH(int, resendMs);
    QFETCH(bool, answer);
    QFETCH(int, code);
    QFETCH(bool, sent);
    // The peer: a plain socket that answers when asked to.
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    QList<QByteArray> seen;
    connect(&peer, &QUdpSocket::readyRead, &peer, [&]() {
        while (peer.hasPendingDatagrams()) {
            QByteArray d(int(peer.pendingDatagramSize()), '\0');
            QHostAddress from;
            quint16 port = 0;
            peer.readDatagram(d.data(), d.size(), &from, &port);
            seen << d;
            if (answer && d != "marker")
                peer.writeDatagram("pong " + d, QHostAddress::LocalHost, 10412);
        }
    });
    UDP_Core core;
    QCOMPARE(core.addListen("127.0.0.1", 10412), 0);
    Udpsend_Cond cond;
    cond.dstAddr = "127.0.0.1";
    cond.dstPort = peer.localPort();
    cond.localAddr = "127.0.0.1";
    cond.waitMs = waitMs;
    cond.resendMs = resendMs;
    std::string reply = "untouched";
    // A reply reaches a waiting send_core only when it waits on another
    // thread than the core's own.
    QFuture<int> result = QtConcurrent::run([&]() { return core.send_core(cond, "ping", reply); });
    // The pooled send uses this case's locals: it ends before they go, on every way out.
    const auto sendEnded = qScopeGuard([&] { result.waitForFinished(); });
    QVERIFY(waitUntil([&] { return result.isFinished(); }));
    QCOMPARE(result.result(), code);
    // What send_core sent is in the peer's queue before a marker sent after
    // it returned: once the marker is seen, nothing else can still come.
    QUdpSocket marker;
    QCOMPARE(marker.writeDatagram("marker", QHostAddress::LocalHost, peer.localPort()), qint64(6));
    QVERIFY(waitUntil([&] { return seen.contains("marker"); }));
    QCOMPARE(seen, sent ? QList<QByteArray>({"ping", "marker"}) : QList<QByteArray>({"marker"}));
    QCOMPARE(QString::fromStdString(reply), QString(answer ? "pong ping" : "untouched"));
}

void TstUdpCore::sendCoreWaitIsCapped()
{
    // The peer answers 2 s after the request: within the 5 s asked for, but
    // after the 1 s the wait is capped at, so the answer must not count.
    QUdpSocket peer;
    QVERIFY(peer.bind(QHostAddress(QHostAddress::LocalHost), 0));
    int asked = 0;
    connect(&peer, &QUdpSocket::readyRead, &peer, [&]() {
        while (peer.hasPendingDatagrams()) {
            peer.receiveDatagram();
            ++asked;
            QTimer::singleShot(2000, &peer, [&] { peer.writeDatagram("late", QHostAddress::LocalHost, 10414); });
        }
    });
    UDP_Core core;
    QCOMPARE(core.addListen("127.0.0.1", 10414), 0);
    Udpsend_Cond cond;
    cond.dstAddr = "127.0.0.1";
    cond.dstPort = peer.localPort();
    cond.localAddr = "127.0.0.1";
    cond.waitMs = 5000;
    std::string reply = "untouched";
    QElapsedTimer t;
    t.start();
    QFuture<int> result = QtConcurrent::run([&]() { return core.send_core(cond, "x", reply); });
    const auto sendEnded = qScopeGuard([&] { result.waitForFinished(); });
    QVERIFY(waitUntil([&] { return result.isFinished(); }));
    const qint64 waited = t.elapsed();
    QCOMPARE(result.result(), 16);
    QCOMPARE(QString::fromStdString(reply), QString("untouched"));
    QCOMPARE(asked, 1);
    // It did wait: a timer ends at most a twentieth early.
    QVERIFY2(waited >= 900, qPrintable(QString::number(waited)));
}

CORVANE_SANDBOX_TEST_MAIN(TstUdpCore)
#include "tst_udp_core.moc"
