// The application side of the camera management protocol: the force-IP
// planner as a table, and the client in a private network namespace against
// the independent Python peer playing a camera in a second namespace.

#include "acamtestsupport.h"
#include "corvanesandbox.h"
#include "countedlines.h"
#include "udp_acam_client.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QRegularExpression>

#include <arpa/inet.h>

namespace {

const QString kDeviceId = "SC_#0badcafe_#20261214_235959123";

// Discovery collects for a window that a busy machine meets.
EndpointPeriods quickPeriods()
{
    EndpointPeriods p;
    p.discoveryWaitMs = 5000;
    p.commandWaitMs = 50;
    return p;
}

gvcp_discover_ack_payload camera(const QString& id, const QString& ip, const QString& mask,
                                 const QString& requester)
{
    gvcp_discover_ack_payload p;
    memset(&p, 0, sizeof(p));
    const in_addr_t a = inet_addr(ip.toLatin1().constData());
    const in_addr_t m = inet_addr(mask.toLatin1().constData());
    const in_addr_t r = inet_addr(requester.toLatin1().constData());
    memcpy(p.ip, &a, 4);
    memcpy(p.netmask, &m, 4);
    memcpy(p.requester, &r, 4);
    memcpy(p.deviceId, id.toLatin1().constData(), size_t(qMin(32, id.size())));
    return p;
}

bool isEvent(const QJsonObject& e, const char* name)
{
    return e.value("event").toString() == QLatin1String(name);
}

// The peer's events not taken yet, for a failure's message.
QString eventsText(const QList<QJsonObject>& events)
{
    QStringList lines;
    for (const QJsonObject& e : events)
        lines << QString::fromUtf8(QJsonDocument(e).toJson(QJsonDocument::Compact));
    return lines.isEmpty() ? QStringLiteral("none") : lines.join(' ');
}

} // namespace

using Cameras = QMap<QString, gvcp_discover_ack_payload>;
using Interfaces = QMap<QString, DeviceNetInfo_Detail>;
Q_DECLARE_METATYPE(Cameras)
Q_DECLARE_METATYPE(Interfaces)

class TstUdpAcamClient : public QObject
{
    Q_OBJECT
private slots:
    void planner_data();
    void planner();
    void initTestCase();
    void constructionSetsTimeOutOfEveryInterface();
    void commandBytes();
    void findAndForceIp();
    void unacknowledgedForceIpEndsAtItsBound();
    void nothingToChangeReturnsAtOnce();
    void rebootDaemon();
    void malformedAcks_data();
    void malformedAcks();
    void cameraTableIsBounded();

private:
    void setDevice(const QString& advertise, bool forceIpAcks = true);
    // Sets the time once more and waits until the camera has seen it: every
    // command sent out of a0 before has arrived by then.
    void settle(UDP_ACam_Client& client);
    // Restart commands the camera has seen and not yet taken.
    int takeRestarts();
    QByteArray built(const QJsonObject& cmd);
    void sendAck(const QByteArray& datagram);

    PeerNamespace m_ns;
    std::unique_ptr<PythonPeer> m_peer;
};

void TstUdpAcamClient::planner_data()
{
    QTest::addColumn<Interfaces>("interfaces");
    QTest::addColumn<Cameras>("cameras");
    QTest::addColumn<QStringList>("commands"); // interface|id|ip|mask|gateway
    Interfaces one;
    one.insert("02:00:00:00:00:01", {"eth0", "192.168.1.10", "255.255.255.0", "02:00:00:00:00:01", ""});
    const QString mask = "255.255.255.0";
    const QString req = "192.168.1.10";

    Cameras c;
    c.insert("A", camera("A", "192.168.1.11", mask, req));
    c.insert("B", camera("B", "10.0.0.5", mask, req));
    QTest::newRow("in subnet first") << one << c
                                     << QStringList({"192.168.1.10|B|192.168.1.12|255.255.255.0|192.168.1.12"});
    c.clear();
    c.insert("A", camera("A", "10.0.0.5", mask, req));
    c.insert("B", camera("B", "192.168.1.11", mask, req));
    QTest::newRow("other subnet first") << one << c
                                        << QStringList({"192.168.1.10|A|192.168.1.11|255.255.255.0|192.168.1.11",
                                                        "192.168.1.10|B|192.168.1.12|255.255.255.0|192.168.1.12"});
    c.clear();
    c.insert("A", camera("A", "192.168.1.11", mask, req));
    c.insert("B", camera("B", "192.168.1.11", mask, req));
    QTest::newRow("same address") << one << c
                                  << QStringList({"192.168.1.10|B|192.168.1.12|255.255.255.0|192.168.1.12"});
    Interfaces at253;
    at253.insert("02:00:00:00:00:01", {"eth0", "192.168.1.253", "255.255.255.0", "02:00:00:00:00:01", ""});
    c.clear();
    c.insert("A", camera("A", "10.0.0.5", mask, "192.168.1.253"));
    c.insert("B", camera("B", "10.0.0.6", mask, "192.168.1.253"));
    QTest::newRow("interface at .253 wraps") << at253 << c
                                             << QStringList({"192.168.1.253|A|192.168.1.1|255.255.255.0|192.168.1.1",
                                                             "192.168.1.253|B|192.168.1.2|255.255.255.0|192.168.1.2"});
    c.clear();
    c.insert("A", camera("A", "192.168.1.11", mask, req));
    c.insert("B", camera("B", "192.168.1.12", mask, req));
    QTest::newRow("nothing to change") << one << c << QStringList();
    c.clear();
    c.insert("A", camera("A", "10.0.0.5", mask, "172.16.0.1"));
    QTest::newRow("requester not ours") << one << c << QStringList();
    c.clear();
    c.insert("A", camera("A", "192.168.1.10", mask, req));
    QTest::newRow("camera on the interface's address")
        << one << c << QStringList({"192.168.1.10|A|192.168.1.11|255.255.255.0|192.168.1.11"});

}

void TstUdpAcamClient::planner()
{
    QFETCH(Interfaces, interfaces);
    QFETCH(Cameras, cameras);
    QFETCH(QStringList, commands);
    QStringList got;
    for (const auto& p : UDP_ACam_Client::planForceIp(cameras, interfaces))
        got << QStringList({p.interfaceIp, p.deviceId, p.ip, p.netmask, p.gateway}).join('|');
    QCOMPARE(got, commands);
}

void TstUdpAcamClient::initTestCase()
{
    QVERIFY(m_ns.start());
    QVERIFY(m_ns.addLink("a0", "02:00:00:00:0a:02", "192.168.7.10/24", "b0", "02:00:00:00:0b:02",
                         "192.168.7.20/24"));
    QVERIFY(m_ns.addLink("a1", "02:00:00:00:0a:01", "10.9.0.10/24", "b1", "02:00:00:00:0b:01", "10.9.0.20/24"));
    m_peer = startAcamPeer(m_ns);
    QVERIFY(m_peer->started());
    setDevice("10.0.0.5");
}

void TstUdpAcamClient::setDevice(const QString& advertise, bool forceIpAcks)
{
    const QJsonObject iface{{"ip", "192.168.7.20"},
                            {"advertise", advertise},
                            {"mask", "255.255.255.0"},
                            {"gw", "192.168.7.20"},
                            {"mac", "02:00:00:00:0b:02"}};
    m_peer->command({{"cmd", "device"},
                     {"id", kDeviceId},
                     {"interfaces", QJsonArray{iface}},
                     {"only", QJsonArray{"192.168.7.10"}},
                     {"forceip_acks", forceIpAcks}});
    QVERIFY(!m_peer->waitEvent("listening").isEmpty());
}

QByteArray TstUdpAcamClient::built(const QJsonObject& cmd)
{
    QJsonObject c = cmd;
    c["cmd"] = "build";
    m_peer->command(c);
    return QByteArray::fromHex(m_peer->waitEvent("built").value("hex").toString().toLatin1());
}

void TstUdpAcamClient::sendAck(const QByteArray& datagram)
{
    m_peer->command({{"cmd", "send"}, {"from", "192.168.7.20"}, {"port", 10400}, {"hex", QString(datagram.toHex())}});
    QVERIFY(!m_peer->waitEvent("sent").isEmpty());
}

void TstUdpAcamClient::constructionSetsTimeOutOfEveryInterface()
{
    const qint64 before = QDateTime::currentMSecsSinceEpoch();
    UDP_ACam_Client client(nullptr, quickPeriods());
    QStringList sources;
    for (int i = 0; i < 2; ++i) {
        const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isEvent(e, "time"); });
        QVERIFY2(!e.isEmpty(), qPrintable(QStringLiteral("set-time seen from [%1] only; the camera's other events: %2")
                                              .arg(sources.join(", "), eventsText(m_peer->backlog()))));
        QCOMPARE(e.value("sub").toInt(), 1);
        QVERIFY(e.value("ms").toDouble() >= double(before));
        QVERIFY(e.value("ms").toDouble() <= double(QDateTime::currentMSecsSinceEpoch()));
        sources << e.value("src").toString();
    }
    sources.sort();
    QCOMPARE(sources, QStringList({"10.9.0.10", "192.168.7.10"}));
}

void TstUdpAcamClient::commandBytes()
{
    QCOMPARE(UDP_ACam_Client::gvcp_cmd_discover(), built({{"what", "discover"}}));
    QCOMPARE(UDP_ACam_Client::gvcp_cmd_forceip("192.168.1.12", "255.255.255.0", "192.168.1.1",
                                               kDeviceId.toLatin1().constData()),
             built({{"what", "forceip"},
                    {"ip", "192.168.1.12"},
                    {"mask", "255.255.255.0"},
                    {"gw", "192.168.1.1"},
                    {"id", kDeviceId}}));
    QCOMPARE(UDP_ACam_Client::gvcp_cmd_rebootdaemon(), built({{"what", "time"}, {"sub", 2}, {"ms", 0}}));
    const QByteArray up = UDP_ACam_Client::gvcp_cmd_uptime();
    QCOMPARE(up.size(), 24);
    QCOMPARE(up.left(16), built({{"what", "time"}, {"sub", 1}, {"ms", 0}}).left(16));
}

void TstUdpAcamClient::findAndForceIp()
{
    // Longer than this test may run: a wait that did not end with the
    // acknowledgement would run into the test's limit.
    EndpointPeriods periods = quickPeriods();
    periods.forceIpWaitMs = 24 * 3600 * 1000;
    UDP_ACam_Client client(nullptr, periods);
    const Cameras found = client.findCamera();
    QCOMPARE(found.keys(), QStringList({kDeviceId}));
    QCOMPARE(gvcpAddress(found.first().ip), QString("10.0.0.5"));
    QCOMPARE(gvcpAddress(found.first().requester), QString("192.168.7.10"));
    QCOMPARE(gvcpText(found.first().model, 32), QString("peer model"));
    m_peer->backlog();
    client.ActForceIP(); // waits for the acknowledgement
    const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isEvent(e, "forceip"); });
    QCOMPARE(e.value("ip").toString(), QString("192.168.7.11"));
    QCOMPARE(e.value("mask").toString(), QString("255.255.255.0"));
    QCOMPARE(e.value("gw").toString(), QString("192.168.7.11"));
    QCOMPARE(e.value("id").toString(), kDeviceId);
    QCOMPARE(e.value("src").toString(), QString("192.168.7.10"));
    QCOMPARE(gvcpAddress(client.cameras().value(kDeviceId).ip), QString("192.168.7.11"));
}

void TstUdpAcamClient::unacknowledgedForceIpEndsAtItsBound()
{
    setDevice("10.0.0.5", false);
    EndpointPeriods periods = quickPeriods();
    periods.forceIpWaitMs = 200;
    UDP_ACam_Client client(nullptr, periods);
    QVERIFY(client.findCamera().contains(kDeviceId));
    client.ActForceIP();
    const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return isEvent(e, "forceip"); });
    QCOMPARE(e.value("id").toString(), kDeviceId);
    // Never acknowledged: the table keeps what discovery found.
    QCOMPARE(gvcpAddress(client.cameras().value(kDeviceId).ip), QString("10.0.0.5"));
    setDevice("10.0.0.5");
}

void TstUdpAcamClient::nothingToChangeReturnsAtOnce()
{
    setDevice("192.168.7.77");
    EndpointPeriods periods = quickPeriods();
    periods.forceIpWaitMs = 60000; // a wait would show as a time-out
    UDP_ACam_Client client(nullptr, periods);
    QCOMPARE(gvcpAddress(client.findCamera().value(kDeviceId).ip), QString("192.168.7.77"));
    QElapsedTimer t;
    t.start();
    client.ActForceIP();
    QVERIFY2(t.elapsed() < 30000, qPrintable(QString::number(t.elapsed())));
    client.ActRebootDaemon(kDeviceId); // a marker: the next command the camera sees
    const QJsonObject e = m_peer->waitEvent(
        [](const QJsonObject& e) { return isEvent(e, "forceip") || (isEvent(e, "time") && e.value("sub") == 2); });
    QCOMPARE(e.value("event").toString(), QString("time"));
    setDevice("10.0.0.5");
}

void TstUdpAcamClient::settle(UDP_ACam_Client& client)
{
    const qint64 t0 = QDateTime::currentMSecsSinceEpoch();
    client.ActUpdateTime();
    const QJsonObject e = m_peer->waitEvent([t0](const QJsonObject& e) {
        return isEvent(e, "time") && e.value("sub").toInt() == 1 && e.value("src").toString() == "192.168.7.10"
               && e.value("ms").toDouble() >= double(t0);
    });
    QVERIFY(!e.isEmpty());
}

int TstUdpAcamClient::takeRestarts()
{
    int n = 0;
    while (!m_peer->waitEvent([](const QJsonObject& e) { return isEvent(e, "time") && e.value("sub").toInt() == 2; },
                              0)
                .isEmpty())
        ++n;
    return n;
}

void TstUdpAcamClient::rebootDaemon()
{
    UDP_ACam_Client client(nullptr, quickPeriods());
    QVERIFY(client.findCamera().contains(kDeviceId));
    QTest::ignoreMessage(QtInfoMsg, "Reboot ZelCamera error!");
    client.ActRebootDaemon("SC_#00000000_#20000101_000000000");
    // Found through a0 but reporting 10.0.0.5: no interface shares its
    // subnet, so nothing is sent either.
    client.ActRebootDaemon(kDeviceId);
    settle(client);
    QCOMPARE(takeRestarts(), 0);

    setDevice("192.168.7.20");
    QVERIFY(client.findCamera().contains(kDeviceId));
    client.ActRebootDaemon(kDeviceId);
    const QJsonObject e = m_peer->waitEvent(
        [](const QJsonObject& e) { return isEvent(e, "time") && e.value("sub").toInt() == 2; });
    QCOMPARE(e.value("ms").toInt(), 0);
    QCOMPARE(e.value("src").toString(), QString("192.168.7.10"));
    settle(client);
    QCOMPARE(takeRestarts(), 0);
    setDevice("10.0.0.5");
}

void TstUdpAcamClient::malformedAcks_data()
{
    QTest::addColumn<QString>("hex");
    QTest::addColumn<bool>("stored");
    const QString id = QString(kDeviceId.toLatin1().toHex());
    const QString payload = QString(336, '0') + id + QString(32, '0'); // 168 zero bytes, the id, 16 zero bytes
    QTest::newRow("whole") << "0000000300d80001" + payload << true;
    QTest::newRow("first two bytes not examined") << "ffff000300d80001" + payload << true;
    QTest::newRow("truncated") << "0000000300d80001" + payload.left(200) << false;
    QTest::newRow("length beyond datagram") << "00000003ffff0001" + payload << false;
    QTest::newRow("7 bytes") << QString("00000003000000") << false;
}

void TstUdpAcamClient::malformedAcks()
{
    QFETCH(QString, hex);
    QFETCH(bool, stored);
    UDP_ACam_Client client(nullptr, quickPeriods());
    sendAck(QByteArray::fromHex(hex.toLatin1()));
    // A marker the client stores in any case, sent after the one under test.
    const QByteArray marker = QByteArray::fromHex("0000000300d80001") + QByteArray(168, '\0') + QByteArray("MARKER")
                              + QByteArray(26 + 16, '\0');
    sendAck(marker);
    QTRY_VERIFY(client.cameras().contains("MARKER"));
    QCOMPARE(client.cameras().contains(kDeviceId), stored);
    QCOMPARE(client.cameras().size(), stored ? 2 : 1);
}

void TstUdpAcamClient::cameraTableIsBounded()
{
    UDP_ACam_Client client(nullptr, quickPeriods());
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("camera table full at 256 cameras"));
    // Each datagram taken is logged, and each camera stored: thousands of lines.
    const QString stored = "AppCli-Recv(GVCP_DISCOVERY_ACK):";
    const CountedInfoLines traffic({"[UDP_RCV] ", QString(53, QLatin1Char('-')), stored});
    m_peer->command({{"cmd", "flood"}, {"from", "192.168.7.20"}, {"count", 10000}});
    QVERIFY(!m_peer->waitEvent("sent", 60000).isEmpty());
    // A force-IP acknowledgement for the first id, sent last: once it is
    // stored, every acknowledgement before it has been handled.
    QByteArray ack = QByteArray::fromHex("0000000500380001") + QByteArray(12, '\0') + QByteArray::fromHex("01020304")
                     + QByteArray(8, '\0');
    ack += QString("FLOOD_%1").arg(0, 26, 10, QLatin1Char('0')).toLatin1();
    sendAck(ack);
    QTRY_COMPARE(gvcpAddress(client.cameras().value(QString("FLOOD_%1").arg(0, 26, 10, QLatin1Char('0'))).ip),
                 QString("1.2.3.4"));
    QCOMPARE(client.cameras().size(), 256);
    QCOMPARE(traffic.count(stored), 256);
}

CORVANE_SANDBOX_TEST_MAIN(TstUdpAcamClient)
#include "tst_udp_acam_client.moc"
