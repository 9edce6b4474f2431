// The camera side of the camera management protocol in a private network
// namespace, against the independent Python peer in a second namespace
// joined by two veth pairs. The peer plays the application: it sends the
// commands and reports the acknowledgements byte for byte.

#include "acamtestsupport.h"
#include "acamcommands.h"
#include "corvanesandbox.h"
#include "udp_acam_server.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QTemporaryDir>

namespace {

const QString kMacA0 = "02:00:00:00:0a:02"; // a0, 192.168.7.10
const QString kMacA1 = "02:00:00:00:0a:01"; // a1, 10.9.0.10: the smallest MAC

quint16 be16(const QByteArray& b, int at)
{
    return quint16((quint8(b[at]) << 8) | quint8(b[at + 1]));
}

qint64 le64(const QByteArray& b, int at)
{
    quint64 v = 0;
    for (int i = 7; i >= 0; --i)
        v = (v << 8) | quint8(b[at + i]);
    return qint64(v);
}

QString dotted(const QByteArray& b, int at)
{
    return QStringLiteral("%1.%2.%3.%4").arg(quint8(b[at])).arg(quint8(b[at + 1])).arg(quint8(b[at + 2])).arg(
        quint8(b[at + 3]));
}

// Every call as program and arguments joined by "|": argument boundaries count.
QStringList argvs(const RecordingCommandRunner& runner)
{
    QStringList out;
    for (const auto& c : runner.calls())
        out << (QStringList{c.program} + c.args).join('|');
    return out;
}

bool isRecv(const QJsonObject& e, int port)
{
    return e.value("event").toString() == "recv" && e.value("port").toInt() == port;
}

} // namespace

class TstUdpAcamServer : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void discoveryAnswersOutOfEveryInterface();
    void discoveryAnswersOncePerRequester();
    void discoveryAnswersResume();
    void malformedCommandsAreIgnored_data();
    void malformedCommandsAreIgnored();
    void rawFrames_data();
    void rawFrames();
    void forceIpForAnotherDevice();
    void forceIpRefused_data();
    void forceIpRefused();
    void setTime_data();
    void setTime();
    void restartDaemon_data();
    void restartDaemon();
    void forceIpChangesTheSmallestMac_data();
    void forceIpChangesTheSmallestMac();

private:
    QByteArray built(const QJsonObject& cmd);
    void send(const QString& from, const QByteArray& datagram, int repeat = 1);
    // Sends a discovery from 10.9.0.20 and waits for its two answers: every
    // command sent before it has been handled by then.
    QList<QJsonObject> drainWithMarker();

    PeerNamespace m_ns;
    std::unique_ptr<PythonPeer> m_peer;
    RecordingCommandRunner m_runner;
    std::unique_ptr<ScopedCommandRunner> m_scoped;
    std::unique_ptr<UDP_ACam_Server> m_server;
    QTemporaryDir m_dir;
};

void TstUdpAcamServer::initTestCase()
{
    QVERIFY(m_dir.isValid());
    QVERIFY(m_ns.start());
    QVERIFY(m_ns.addLink("a0", kMacA0, "192.168.7.10/24", "b0", "02:00:00:00:0b:02", "192.168.7.20/24"));
    QVERIFY(m_ns.addLink("a1", kMacA1, "10.9.0.10/24", "b1", "02:00:00:00:0b:01", "10.9.0.20/24"));
    // Network commands really run, here only; the clock is never set.
    m_runner.handler = runAddressCommandsOnly;
    m_scoped = std::make_unique<ScopedCommandRunner>(&m_runner);
    m_peer = startAcamPeer(m_ns);
    QVERIFY(m_peer->started());
    m_peer->command({{"cmd", "listen"}, {"port", 10400}});
    QVERIFY(!m_peer->waitEvent("listening").isEmpty());
}

void TstUdpAcamServer::init()
{
    m_server = std::make_unique<UDP_ACam_Server>();
    m_server->setZoneFiles("/usr/share/zoneinfo", "Asia/Shanghai", m_dir.filePath("localtime"));
    QVERIFY(m_server->isListening());
    m_runner.clear();
}

void TstUdpAcamServer::cleanup()
{
    m_server.reset();
    m_peer->backlog(); // drop what the test left
}

QByteArray TstUdpAcamServer::built(const QJsonObject& cmd)
{
    QJsonObject c = cmd;
    c["cmd"] = "build";
    m_peer->command(c);
    return QByteArray::fromHex(m_peer->waitEvent("built").value("hex").toString().toLatin1());
}

void TstUdpAcamServer::send(const QString& from, const QByteArray& datagram, int repeat)
{
    m_peer->command({{"cmd", "send"},
                     {"from", from},
                     {"port", 3956},
                     {"hex", QString(datagram.toHex())},
                     {"repeat", repeat}});
    QVERIFY(!m_peer->waitEvent("sent").isEmpty());
}

QList<QJsonObject> TstUdpAcamServer::drainWithMarker()
{
    send("10.9.0.20", built({{"what", "discover"}}));
    QList<QJsonObject> before;
    int markers = 0;
    while (markers < 2) {
        const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isRecv(e, 10400); });
        if (e.isEmpty())
            break;
        const QByteArray d = QByteArray::fromHex(e.value("hex").toString().toLatin1());
        if (be16(d, 2) == 0x0003 && d.size() == 224 && dotted(d, 16) == "10.9.0.20")
            ++markers;
        else
            before << e;
    }
    [&] { QCOMPARE(markers, 2); }();
    return before;
}

void TstUdpAcamServer::discoveryAnswersOutOfEveryInterface()
{
    const QByteArray cmd = built({{"what", "discover"}});
    QCOMPARE(cmd, QByteArray::fromHex("4211000200000001"));
    send("192.168.7.20", cmd);
    QMap<QString, QByteArray> bySource;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isRecv(e, 10400); });
        QVERIFY(!e.isEmpty());
        bySource.insert(e.value("src").toString(), QByteArray::fromHex(e.value("hex").toString().toLatin1()));
    }
    QCOMPARE(bySource.keys(), QStringList({"10.9.0.10", "192.168.7.10"}));
    const QByteArray id = m_server->deviceId().toLatin1();
    QCOMPARE(id.size(), 32);
    for (auto it = bySource.cbegin(); it != bySource.cend(); ++it) {
        const QByteArray& d = it.value();
        const bool a1 = it.key() == "10.9.0.10";
        QCOMPARE(d.size(), 224);
        QCOMPARE(d.left(8), QByteArray::fromHex("0000000300d80001"));
        QCOMPARE(d.mid(8, 8), QByteArray::fromHex(a1 ? "020000000a010000" : "020000000a020000"));
        QCOMPARE(dotted(d, 16), QString("192.168.7.20")); // requester
        QCOMPARE(dotted(d, 20), it.key());
        QCOMPARE(dotted(d, 24), QString("255.255.255.0"));
        QCOMPARE(dotted(d, 28), QString("192.168.7.10")); // the default route the table added
        QCOMPARE(d.mid(32, 32), QByteArray("GEV") + QByteArray(29, '\0'));
        QCOMPARE(d.mid(96, 32), QByteArray("V2.8.6 180210 143913") + QByteArray(12, '\0'));
        QCOMPARE(d.mid(176, 32), id); // the whole field, no terminating zero
        QCOMPARE(d.mid(208, 16), QByteArray(16, '\0'));
    }
}

void TstUdpAcamServer::discoveryAnswersOncePerRequester()
{
    // An interval no run of this test outlasts, however slowly it runs.
    m_server.reset();
    EndpointPeriods periods;
    periods.discoveryAnswerMs = 3600 * 1000;
    m_server = std::make_unique<UDP_ACam_Server>(nullptr, periods);
    QVERIFY(m_server->isListening());
    const QByteArray discover = built({{"what", "discover"}});
    send("192.168.7.20", discover, 3);
    send("192.168.7.20", discover);
    // One answer out of each interface; the marker's requester is another
    // and is answered.
    const QList<QJsonObject> got = drainWithMarker();
    QStringList sources;
    for (const QJsonObject& e : got)
        sources << e.value("src").toString();
    sources.sort();
    QCOMPARE(sources, QStringList({"10.9.0.10", "192.168.7.10"}));
}

void TstUdpAcamServer::discoveryAnswersResume()
{
    // With the default interval, a requester that keeps asking is answered
    // again and again, out of each interface.
    const QByteArray discover = built({{"what", "discover"}});
    QMap<QString, int> answers;
    QVERIFY(waitUntil(
        [&] {
            send("192.168.7.20", discover);
            const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isRecv(e, 10400); }, 50);
            if (!e.isEmpty())
                ++answers[e.value("src").toString()];
            return answers.value("10.9.0.10") >= 2 && answers.value("192.168.7.10") >= 2;
        },
        20000));
}

void TstUdpAcamServer::malformedCommandsAreIgnored_data()
{
    QTest::addColumn<QByteArray>("datagram");
    QTest::addColumn<int>("answers");
    const QByteArray discover = QByteArray::fromHex("4211000200000001");
    QTest::newRow("4 bytes") << discover.left(4) << 0;
    QTest::newRow("7 bytes") << discover.left(7) << 0;
    QTest::newRow("wrong key") << QByteArray::fromHex("4311000200000001") << 0;
    QTest::newRow("unknown code") << QByteArray::fromHex("4211000600000001") << 0;
    // Only the code decides a discovery.
    QTest::newRow("length 0xFFFF") << QByteArray::fromHex("42110002ffff0001") << 2;
    QTest::newRow("3000 bytes") << discover + QByteArray(2992, '\x7f') << 2;
    QTest::newRow("flags and id not examined") << QByteArray::fromHex("4200000200000009") << 2;
}

void TstUdpAcamServer::malformedCommandsAreIgnored()
{
    QFETCH(QByteArray, datagram);
    QFETCH(int, answers);
    send("192.168.7.20", datagram);
    QCOMPARE(drainWithMarker().size(), answers);
    QVERIFY(m_runner.calls().isEmpty());
}

void TstUdpAcamServer::rawFrames_data()
{
    QTest::addColumn<bool>("badChecksum");
    QTest::addColumn<QString>("source");
    QTest::addColumn<int>("answers");
    QTest::newRow("wrong UDP checksum") << true << "192.168.7.20" << 0;
    // The protocol has no authentication: a forged source is answered, and
    // the answer names it as the requester.
    QTest::newRow("spoofed source") << false << "172.16.5.5" << 2;
}

void TstUdpAcamServer::rawFrames()
{
    QFETCH(bool, badChecksum);
    QFETCH(QString, source);
    QFETCH(int, answers);
    m_peer->command({{"cmd", "rawudp"},
                     {"ifname", "b0"},
                     {"src", source},
                     {"port", 3956},
                     {"hex", "4211000200000001"},
                     {"badsum", badChecksum}});
    QVERIFY(!m_peer->waitEvent("sent").isEmpty());
    const QList<QJsonObject> got = drainWithMarker();
    QCOMPARE(got.size(), answers);
    for (const QJsonObject& e : got)
        QCOMPARE(dotted(QByteArray::fromHex(e.value("hex").toString().toLatin1()), 16), source);
}

void TstUdpAcamServer::forceIpForAnotherDevice()
{
    QString other = m_server->deviceId();
    other[31] = other[31] == QLatin1Char('0') ? QLatin1Char('1') : QLatin1Char('0');
    send("192.168.7.20",
         built({{"what", "forceip"}, {"ip", "192.168.7.55"}, {"mask", "255.255.255.0"}, {"gw", "192.168.7.55"},
                {"id", other}}));
    QVERIFY(drainWithMarker().isEmpty());
    QVERIFY(m_runner.calls().isEmpty());
    QCOMPARE(interfaceAddresses("a1"), QStringList({"10.9.0.10"}));
}

void TstUdpAcamServer::forceIpRefused_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gw");
    QTest::newRow("all zero, broadcast gateway") << "0.0.0.0" << "0.0.0.0" << "255.255.255.255";
    QTest::newRow("multicast, holey mask") << "224.0.0.1" << "255.0.255.0" << "0.0.0.0";
    QTest::newRow("multicast") << "239.1.2.3" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("this network") << "0.1.2.3" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("loopback") << "127.0.0.5" << "255.0.0.0" << "0.0.0.0";
    QTest::newRow("reserved") << "240.0.0.1" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("limited broadcast") << "255.255.255.255" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("subnet's network address") << "192.168.9.0" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("subnet's broadcast address") << "192.168.9.255" << "255.255.255.0" << "0.0.0.0";
    QTest::newRow("mask /31") << "192.168.9.33" << "255.255.255.254" << "0.0.0.0";
    QTest::newRow("mask /32") << "192.168.9.33" << "255.255.255.255" << "0.0.0.0";
    QTest::newRow("mask /7") << "192.168.9.33" << "254.0.0.0" << "0.0.0.0";
    QTest::newRow("mask 0") << "192.168.9.33" << "0.0.0.0" << "0.0.0.0";
    QTest::newRow("holey mask") << "192.168.9.33" << "255.255.0.255" << "0.0.0.0";
    QTest::newRow("gateway outside the subnet") << "192.168.9.33" << "255.255.255.0" << "192.168.10.1";
    QTest::newRow("gateway is the network address") << "192.168.9.33" << "255.255.255.0" << "192.168.9.0";
    QTest::newRow("gateway is the broadcast address") << "192.168.9.33" << "255.255.255.0" << "192.168.9.255";
    QTest::newRow("gateway multicast") << "192.168.9.33" << "255.255.255.0" << "224.0.0.1";
}

void TstUdpAcamServer::forceIpRefused()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gw);
    send("192.168.7.20",
         built({{"what", "forceip"}, {"ip", ip}, {"mask", mask}, {"gw", gw}, {"id", m_server->deviceId()}}));
    QVERIFY(drainWithMarker().isEmpty()); // no acknowledgement
    QVERIFY(m_runner.calls().isEmpty());
    QCOMPARE(interfaceAddresses("a1"), QStringList({"10.9.0.10"}));
    QCOMPARE(m_server->netInfos().value(kMacA1).ip, QString("10.9.0.10"));
}

void TstUdpAcamServer::setTime_data()
{
    QTest::addColumn<QString>("hex"); // empty: the peer's own set-time command with ms
    QTest::addColumn<QString>("ms");  // a decimal text: JSON numbers cannot hold every 64-bit value
    QTest::addColumn<int>("dateExit");
    QTest::addColumn<QStringList>("expectedCalls");
    QTest::addColumn<int>("acks");
    const auto set = [](const QString& text) { return QStringList({"date|-s|" + text, "hwclock|--systohc"}); };
    QTest::newRow("2024") << "" << "1714528800000" << 0 << set("20240501 10:00:00") << 1;
    QTest::newRow("first second of 2000") << "" << "946656000000" << 0 << set("20000101 00:00:00") << 1;
    QTest::newRow("last second of 2099") << "" << "4102415999000" << 0 << set("20991231 23:59:59") << 1;
    // The clock was not set: no signal, no acknowledgement.
    QTest::newRow("date fails") << "" << "1714528800000" << 1 << QStringList({"date|-s|20240501 10:00:00"}) << 0;
    // Out of range: nothing runs.
    QTest::newRow("epoch") << "" << "0" << 0 << QStringList() << 0;
    QTest::newRow("last second of 1999") << "" << "946655999000" << 0 << QStringList() << 0;
    QTest::newRow("first second of 2100") << "" << "4102416000000" << 0 << QStringList() << 0;
    QTest::newRow("year 10000") << "" << "253402300800000" << 0 << QStringList() << 0;
    QTest::newRow("INT64_MAX") << "" << "9223372036854775807" << 0 << QStringList() << 0;
    QTest::newRow("INT64_MIN") << "" << "-9223372036854775808" << 0 << QStringList() << 0;
    // Only the code decides: a length beyond the datagram reads as zeros.
    QTest::newRow("length 0xFFFF") << "42110082ffff0001" "0100000000000000" "004de1318f010000" << "" << 0
                                   << set("20240501 10:00:00") << 1;
    // A command cut inside its time would set 1970: refused.
    QTest::newRow("truncated") << "4211008200100001010000000000" << "" << 0 << QStringList() << 0;
    QTest::newRow("length beyond datagram") << "4211008200200001" + QString(32, '0') << "" << 0 << QStringList()
                                            << 0;
    QTest::newRow("sub-command 3") << "42110082001000010300000000000000" + QString(16, '0') << "" << 0
                                   << QStringList() << 0;
}

void TstUdpAcamServer::setTime()
{
    QFETCH(QString, hex);
    QFETCH(QString, ms);
    QFETCH(int, dateExit);
    QFETCH(QStringList, expectedCalls);
    QFETCH(int, acks);
    auto realHandler = m_runner.handler;
    m_runner.handler = [&](const QString& program, const QStringList& args) {
        CommandResult r = realHandler(program, args);
        if (program == "date")
            r.exitCode = dateExit;
        return r;
    };
    QSignalSpy updated(m_server.get(), &UDP_ACam_Server::sig_updatetime);
    QFile::remove(m_dir.filePath("localtime"));
    if (dateExit != 0)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the clock was not set to 20240501 10:00:00"));
    const QByteArray cmd = hex.isEmpty() ? built({{"what", "time"}, {"sub", 1}, {"ms", ms}})
                                         : QByteArray::fromHex(hex.toLatin1());
    QCOMPARE(cmd.left(12), hex.isEmpty() ? QByteArray::fromHex("421100820010000101000000")
                                         : QByteArray::fromHex(hex.toLatin1()).left(12));
    send("192.168.7.20", cmd);
    const QList<QJsonObject> got = drainWithMarker();
    m_runner.handler = realHandler;
    QCOMPARE(argvs(m_runner), expectedCalls);
    QCOMPARE(updated.count(), acks);
    QCOMPARE(got.size(), acks);
    // The zone is installed only for a time that is set.
    QCOMPARE(QFile::exists(m_dir.filePath("localtime")), !expectedCalls.isEmpty());
    if (acks == 0)
        return;
    const QByteArray d = QByteArray::fromHex(got.first().value("hex").toString().toLatin1());
    QCOMPARE(got.first().value("src").toString(), QString("10.9.0.10")); // the first interface
    QCOMPARE(d.size(), 24);
    QCOMPARE(d.left(12), QByteArray::fromHex("000000830010000101000000"));
    QVERIFY(qAbs(le64(d, 16) - QDateTime::currentMSecsSinceEpoch()) < 60000);
    QFile zone(m_dir.filePath("localtime"));
    QFile source("/usr/share/zoneinfo/Asia/Shanghai");
    QVERIFY(zone.open(QIODevice::ReadOnly) && source.open(QIODevice::ReadOnly));
    QCOMPARE(zone.readAll(), source.readAll());
}

void TstUdpAcamServer::restartDaemon_data()
{
    QTest::addColumn<QString>("hex"); // empty: the peer's own restart command
    QTest::newRow("peer's command") << "";
    // Only the sub-command matters: missing bytes read as zero.
    QTest::newRow("length 0xFFFF") << "42110082ffff0001" "0200000000000000" "0000000000000000";
    QTest::newRow("cut after the sub-command") << "421100820010000102000000";
}

void TstUdpAcamServer::restartDaemon()
{
    QFETCH(QString, hex);
    QSignalSpy reboot(m_server.get(), &UDP_ACam_Server::sig_rebootdaemon);
    QSignalSpy updated(m_server.get(), &UDP_ACam_Server::sig_updatetime);
    const QByteArray cmd =
        hex.isEmpty() ? built({{"what", "time"}, {"sub", 2}, {"ms", 0}}) : QByteArray::fromHex(hex.toLatin1());
    if (hex.isEmpty())
        QCOMPARE(cmd, QByteArray::fromHex("421100820010000102000000") + QByteArray(12, '\0'));
    send("192.168.7.20", cmd);
    const QList<QJsonObject> got = drainWithMarker();
    QCOMPARE(reboot.count(), 1);
    QCOMPARE(updated.count(), 0);
    QVERIFY(m_runner.calls().isEmpty());
    QCOMPARE(got.size(), 1);
    const QByteArray d = QByteArray::fromHex(got.first().value("hex").toString().toLatin1());
    QCOMPARE(d.left(12), QByteArray::fromHex("000000830010000102000000"));
}

void TstUdpAcamServer::forceIpChangesTheSmallestMac_data()
{
    QTest::addColumn<QString>("ip");
    QTest::addColumn<QString>("mask");
    QTest::addColumn<QString>("gw");
    QTest::addColumn<QString>("ackGateway");
    QTest::addColumn<bool>("lengthFFFF"); // the header's length field says 0xFFFF
    QTest::newRow("gateway is the new address") << "192.168.9.33" << "255.255.255.0" << "192.168.9.33"
                                                << "192.168.9.33" << false;
    // "route" refuses gateway 0; the re-query finds no default route and adds
    // one through the interface's own address.
    QTest::newRow("/30 without a gateway") << "192.168.9.34" << "255.255.255.252" << "0.0.0.0" << "192.168.9.34"
                                           << false;
    // Only the bytes the command acts on count.
    QTest::newRow("/8 with a gateway, length 0xFFFF") << "10.20.30.40" << "255.0.0.0" << "10.0.0.1" << "10.0.0.1"
                                                      << true;
}

void TstUdpAcamServer::forceIpChangesTheSmallestMac()
{
    QFETCH(QString, ip);
    QFETCH(QString, mask);
    QFETCH(QString, gw);
    QFETCH(QString, ackGateway);
    QFETCH(bool, lengthFFFF);
    QByteArray cmd = built({{"what", "forceip"}, {"ip", ip}, {"mask", mask}, {"gw", gw}, {"id", m_server->deviceId()}});
    QCOMPARE(cmd.left(8), QByteArray::fromHex("4211000400380001"));
    if (lengthFFFF)
        cmd.replace(4, 2, QByteArray::fromHex("ffff"));
    // Comes in on a0; a1 has the smaller MAC and is the one changed.
    send("192.168.7.20", cmd);
    const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) {
        return isRecv(e, 10400) && QByteArray::fromHex(e.value("hex").toString().toLatin1()).size() == 64;
    });
    QVERIFY(!e.isEmpty());
    const QByteArray d = QByteArray::fromHex(e.value("hex").toString().toLatin1());
    QCOMPARE(d.left(8), QByteArray::fromHex("0000000500380001"));
    QCOMPARE(d.mid(8, 6), QByteArray::fromHex("020000000a01"));
    QCOMPARE(dotted(d, 16), QString("192.168.7.20"));
    QCOMPARE(dotted(d, 20), ip);
    QCOMPARE(dotted(d, 24), mask);
    QCOMPARE(dotted(d, 28), ackGateway);
    QCOMPARE(d.mid(32, 32), m_server->deviceId().toLatin1());
    QCOMPARE(e.value("src").toString(), ip);
    QCOMPARE(argvs(m_runner), QStringList({"ip|addr|flush|dev|a1", "ip|route|flush|table|main",
                                           "ifconfig|a1|" + ip + "|netmask|" + mask, "route|add|default|gw|" + gw}));
    QCOMPARE(interfaceAddresses("a1"), QStringList({ip}));
    QCOMPARE(interfaceAddresses("a0"), QStringList({"192.168.7.10"}));
    QCOMPARE(m_server->netInfos().value(kMacA1).ip, ip);
}

CORVANE_SANDBOX_TEST_MAIN(TstUdpAcamServer)
#include "tst_udp_acam_server.moc"
