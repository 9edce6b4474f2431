// Both sides of the camera management protocol, each in a network namespace
// of its own: the application side here, the camera side (a program of its
// own) in the second namespace with three interfaces, one of them joined to
// ours by a veth pair and outside our subnet.

#include "acamtestsupport.h"
#include "corvanesandbox.h"
#include "udp_acam_client.h"

#include <QRegularExpression>

namespace {

const QString kCameraMac = "02:00:00:00:0b:01"; // the smallest: the one force IP changes

bool isRun(const QJsonObject& e, const QString& program)
{
    return e.value("event") == "run" && e.value("argv").toArray().first().toString() == program;
}

QStringList argv(const QJsonObject& e)
{
    QStringList out;
    for (const QJsonValue& v : e.value("argv").toArray())
        out << v.toString();
    return out;
}

// Windows that a busy machine meets: discovery collects for seconds, and the
// wait after force IP, which ends with the acknowledgement, outlasts any
// camera that is merely slow.
EndpointPeriods busyMachinePeriods()
{
    EndpointPeriods p;
    p.discoveryWaitMs = 5000;
    p.forceIpWaitMs = 60000;
    p.commandWaitMs = 50;
    return p;
}

// The camera's processor is busy: each command it runs takes this long, so
// its four address commands outlast the client's default wait after force
// IP.
const char* const kCameraCommandMs = "400";

} // namespace

class TstUdpAcamE2e : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void discoveryFindsTheCamera();
    void forceIpMovesTheCameraIntoOurSubnet();
    void setTimeAndRestart();

private:
    bool addLoneInterface(const QString& name, const QString& mac, const QString& cidr);

    PeerNamespace m_ns;
    std::unique_ptr<PythonPeer> m_device;
    QString m_deviceId;
};

bool TstUdpAcamE2e::addLoneInterface(const QString& name, const QString& mac, const QString& cidr)
{
    // A veth whose other end stays down: an interface that leads nowhere.
    return m_ns.exec({"ip", "link", "add", name, "address", mac, "type", "veth", "peer", "name", name + "x"})
           && m_ns.exec({"ip", "addr", "add", cidr, "dev", name}) && m_ns.exec({"ip", "link", "set", name, "up"});
}

void TstUdpAcamE2e::initTestCase()
{
    QVERIFY(m_ns.start());
    QVERIFY(m_ns.addLink("a0", "02:00:00:00:0a:01", "192.168.7.10/24", "b0", kCameraMac, "172.16.0.20/24"));
    QVERIFY(addLoneInterface("b2", "02:00:00:00:0b:02", "10.20.0.20/24"));
    QVERIFY(addLoneInterface("b3", "02:00:00:00:0b:03", "10.30.0.20/24"));
    const QStringList cmd = m_ns.enter() + QStringList{ACAMDEVICE_PATH, "--command-ms", kCameraCommandMs};
    m_device = std::make_unique<PythonPeer>(cmd.first(), cmd.mid(1));
    QVERIFY(m_device->started());
    m_device->command({{"cmd", "go"}});
    const QJsonObject ready = m_device->waitEvent("ready");
    m_deviceId = ready.value("id").toString();
    QCOMPARE(m_deviceId.size(), 32);
    QCOMPARE(ready.value("interfaces").toObject().value(kCameraMac).toString(), QString("172.16.0.20"));
    QCOMPARE(ready.value("interfaces").toObject().keys(),
             QStringList({kCameraMac, "02:00:00:00:0b:02", "02:00:00:00:0b:03"}));
}

void TstUdpAcamE2e::discoveryFindsTheCamera()
{
    UDP_ACam_Client client(nullptr, busyMachinePeriods());
    const auto found = client.findCamera();
    QCOMPARE(found.keys(), QStringList({m_deviceId}));
    const gvcp_discover_ack_payload& cam = found.first();
    QCOMPARE(gvcpAddress(cam.ip), QString("172.16.0.20"));
    QCOMPARE(gvcpAddress(cam.netmask), QString("255.255.255.0"));
    QCOMPARE(gvcpAddress(cam.requester), QString("192.168.7.10"));
    QCOMPARE(QByteArray(reinterpret_cast<const char*>(cam.mac), 6), QByteArray::fromHex("020000000b01"));
}

void TstUdpAcamE2e::forceIpMovesTheCameraIntoOurSubnet()
{
    UDP_ACam_Client client(nullptr, busyMachinePeriods());
    QVERIFY(client.findCamera().contains(m_deviceId));
    client.ActForceIP(); // waits for the acknowledgement
    QCOMPARE(gvcpAddress(client.cameras().value(m_deviceId).ip), QString("192.168.7.11"));
    QCOMPARE(argv(m_device->waitEvent([](const QJsonObject& e) { return isRun(e, "ifconfig"); })),
             QStringList({"ifconfig", "b0", "192.168.7.11", "netmask", "255.255.255.0"}));
    QCOMPARE(interfaceAddresses("b0", m_ns.enter()), QStringList({"192.168.7.11"}));
    QCOMPARE(interfaceAddresses("b2", m_ns.enter()), QStringList({"10.20.0.20"}));
    QCOMPARE(interfaceAddresses("b3", m_ns.enter()), QStringList({"10.30.0.20"}));
    // Found again, now in our subnet: nothing left to change.
    QCOMPARE(gvcpAddress(client.findCamera().value(m_deviceId).ip), QString("192.168.7.11"));
}

void TstUdpAcamE2e::setTimeAndRestart()
{
    UDP_ACam_Client client(nullptr, busyMachinePeriods());
    const QJsonObject date = m_device->waitEvent([](const QJsonObject& e) { return isRun(e, "date"); });
    const QStringList dateArgv = argv(date);
    QCOMPARE(dateArgv.size(), 3);
    QCOMPARE(dateArgv.at(1), QString("-s"));
    QVERIFY2(QRegularExpression("^\\d{8} \\d\\d:\\d\\d:\\d\\d$").match(dateArgv.at(2)).hasMatch(),
             qPrintable(dateArgv.at(2)));
    QCOMPARE(argv(m_device->waitEvent([](const QJsonObject& e) { return isRun(e, "hwclock"); })),
             QStringList({"hwclock", "--systohc"}));
    QVERIFY(!m_device->waitEvent("updatetime").isEmpty());

    QVERIFY(client.findCamera().contains(m_deviceId));
    client.ActRebootDaemon(m_deviceId);
    QVERIFY(!m_device->waitEvent("reboot").isEmpty());
}

CORVANE_SANDBOX_TEST_MAIN(TstUdpAcamE2e)
#include "tst_udp_acam_e2e.moc"
