#include "udp_acam_client.h"

#include <QDateTime>
#include <QDebug>
#include <QEventLoop>
#include <QTimer>

namespace {

const int kCandidates = 250;

struct PlanEntry
{
    UDP_ACam_Client::ForceIpPlan plan;
    bool send = false;
};

DeviceNetInfo_Detail interfaceWithIp(const QMap<QString, DeviceNetInfo_Detail>& interfaces, const QString& ip)
{
    for (const DeviceNetInfo_Detail& info : interfaces)
        if (info.ip == ip)
            return info;
    return DeviceNetInfo_Detail();
}

// Where each camera should be: its own address when it already is in the
// subnet of the interface that found it, else that interface's address
// (always taken, so it is replaced when addresses are assigned).
QList<PlanEntry> targets(const QMap<QString, gvcp_discover_ack_payload>& cameras,
                         const QMap<QString, DeviceNetInfo_Detail>& interfaces)
{
    QList<PlanEntry> entries;
    for (auto it = cameras.cbegin(); it != cameras.cend(); ++it) {
        const QString device = gvcpAddress(it->ip);
        const QString deviceMask = gvcpAddress(it->netmask);
        const QString requester = gvcpAddress(it->requester);
        const DeviceNetInfo_Detail iface = interfaceWithIp(interfaces, requester);
        if (iface.ip.isEmpty())
            continue;
        const QString deviceNet = getSubNet(device, deviceMask);
        const QString ifaceNet = getSubNet(requester, iface.netmask);
        if (deviceNet.isEmpty() || ifaceNet.isEmpty())
            continue;
        PlanEntry e;
        e.plan.interfaceIp = requester;
        e.plan.deviceId = it.key();
        const bool inSubnet = deviceNet == ifaceNet;
        e.plan.ip = inSubnet ? device : requester;
        e.plan.netmask = inSubnet ? deviceMask : iface.netmask;
        entries << e;
    }
    return entries;
}

// The first free address after the taken one, wrapping from .253 to .1.
bool assignFreeAddress(PlanEntry& e, QStringList& used)
{
    const QStringList parts = e.plan.ip.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    const int k = parts.last().toInt();
    for (int i = 0; i < kCandidates; ++i) {
        QString candidate = e.plan.ip;
        if (!setIPLast(candidate, ((k + i) % 253) + 1))
            return false;
        if (used.contains(candidate))
            continue;
        e.plan.ip = candidate;
        e.plan.gateway = candidate;
        used << candidate;
        return true;
    }
    return false;
}

} // namespace

UDP_ACam_Client::UDP_ACam_Client(QObject* parent, const EndpointPeriods& periods) : UDP_Core(parent, periods)
{
    addListen("255.255.255.255", Gvcp::kApplicationPort);
    ActUpdateTime();
}

QString UDP_ACam_Client::AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received)
{
    const QByteArray datagram = receivedBytes(recvbuf, received);
    Gvcp::Header header;
    if (!Gvcp::readHeader(datagram, &header))
        return QStringLiteral("success");
    QByteArray payload;
    QString why;
    if (header.code == Gvcp::DiscoveryAck) {
        if (Gvcp::readPayload(datagram, header, int(sizeof(gvcp_discover_ack_payload)), &payload, &why))
            storeDiscoveryAck(payload);
    } else if (header.code == Gvcp::ForceIpAck) {
        if (Gvcp::readPayload(datagram, header, int(sizeof(gvcp_forceip_ack_payload)), &payload, &why))
            storeForceIpAck(payload);
    }
    if (!why.isEmpty())
        logIgnoredDatagram(saclient, why);
    qInfo().noquote() << QString(53, QLatin1Char('-'));
    return QStringLiteral("success");
}

void UDP_ACam_Client::storeDiscoveryAck(const QByteArray& payload)
{
    const auto ack = gvcpPayload<gvcp_discover_ack_payload>(payload);
    const QString id = gvcpText(ack.deviceId, Gvcp::kDeviceIdBytes);
    // Anyone on the network can answer: the table keeps a bounded number of
    // cameras.
    if (!cameras_.contains(id) && cameras_.size() >= periods().maxCameras) {
        if (!tableFullLogged_)
            qWarning() << "AppCli: camera table full at" << cameras_.size() << "cameras; further ids are dropped";
        tableFullLogged_ = true;
        return;
    }
    cameras_.insert(id, ack);
    qInfo().noquote() << "AppCli-Recv(GVCP_DISCOVERY_ACK):" << gvcpText(ack.model, sizeof(ack.model)) << id
                      << gvcpAddress(ack.ip) << gvcpAddress(ack.netmask) << "->" << gvcpAddress(ack.requester);
}

void UDP_ACam_Client::storeForceIpAck(const QByteArray& payload)
{
    const auto ack = gvcpPayload<gvcp_forceip_ack_payload>(payload);
    const QString id = gvcpText(ack.deviceId, Gvcp::kDeviceIdBytes);
    auto it = cameras_.find(id);
    if (it == cameras_.end())
        return;
    memcpy(it->requester, ack.requester, 4);
    memcpy(it->ip, ack.ip, 4);
    memcpy(it->netmask, ack.netmask, 4);
    memcpy(it->gateway, ack.gateway, 4);
    qInfo().noquote() << "AppCli-Recv(GVCP_FORCEIP_ACK) found:" << id << gvcpAddress(ack.ip)
                      << gvcpAddress(ack.netmask) << "->" << gvcpAddress(ack.requester);
    if (awaitedForceIpAcks_.remove(id) && awaitedForceIpAcks_.isEmpty() && waiting_)
        waiting_->quit();
}

void UDP_ACam_Client::waitMs(int ms)
{
    QEventLoop loop;
    QTimer::singleShot(ms, &loop, &QEventLoop::quit);
    QEventLoop* const outer = waiting_;
    waiting_ = &loop;
    loop.exec();
    waiting_ = outer;
}

QMap<QString, gvcp_discover_ack_payload> UDP_ACam_Client::findCamera()
{
    cameras_.clear();
    tableFullLogged_ = false;
    for (const DeviceNetInfo_Detail& info : qAsConst(netInfos_))
        sendBroadcast(info.ip, Gvcp::kDevicePort, gvcp_cmd_discover());
    waitMs(periods().discoveryWaitMs);
    return cameras_;
}

QList<UDP_ACam_Client::ForceIpPlan> UDP_ACam_Client::planForceIp(
    const QMap<QString, gvcp_discover_ack_payload>& cameras, const QMap<QString, DeviceNetInfo_Detail>& interfaces)
{
    QList<PlanEntry> entries = targets(cameras, interfaces);
    QStringList used;
    for (const DeviceNetInfo_Detail& info : interfaces)
        used << info.ip;
    QList<ForceIpPlan> commands;
    for (PlanEntry& e : entries) {
        if (!used.contains(e.plan.ip)) {
            used << e.plan.ip;
            continue;
        }
        if (assignFreeAddress(e, used))
            commands << e.plan;
    }
    return commands;
}

void UDP_ACam_Client::ActForceIP()
{
    const QList<ForceIpPlan> commands = planForceIp(cameras_, netInfos_);
    awaitedForceIpAcks_.clear();
    for (const ForceIpPlan& c : commands) {
        const QByteArray cmd = gvcp_cmd_forceip(c.ip.toLatin1().constData(), c.netmask.toLatin1().constData(),
                                                c.gateway.toLatin1().constData(), c.deviceId.toLatin1().constData());
        awaitedForceIpAcks_.insert(c.deviceId);
        sendBroadcast(c.interfaceIp, Gvcp::kDevicePort, cmd);
    }
    // A camera acknowledges only once its address has changed, which a busy
    // camera takes a while to do: the wait is a bound, not a pause.
    if (!commands.isEmpty())
        waitMs(periods().forceIpWaitMs);
    awaitedForceIpAcks_.clear();
}

void UDP_ACam_Client::ActUpdateTime()
{
    for (const DeviceNetInfo_Detail& info : qAsConst(netInfos_))
        sendBroadcast(info.ip, Gvcp::kDevicePort, gvcp_cmd_uptime());
    waitMs(periods().commandWaitMs);
}

void UDP_ACam_Client::ActRebootDaemon(const QString& deviceId)
{
    const auto it = cameras_.constFind(deviceId);
    if (it == cameras_.cend()) {
        qInfo() << "Reboot ZelCamera error!";
        return;
    }
    const QString local = getSameUseNet(gvcpAddress(it->ip));
    if (local.isEmpty())
        return;
    sendBroadcast(local, Gvcp::kDevicePort, gvcp_cmd_rebootdaemon());
    waitMs(periods().commandWaitMs);
}

QByteArray UDP_ACam_Client::gvcp_cmd_discover()
{
    return gvcpCommand(Gvcp::DiscoveryCmd, QByteArray());
}

QByteArray UDP_ACam_Client::gvcp_cmd_forceip(const char* ip, const char* mask, const char* gateway,
                                             const char* deviceId)
{
    gvcp_forceip_payload p;
    memset(&p, 0, sizeof(p));
    setGvcpAddress(p.ip, ip);
    setGvcpAddress(p.netmask, mask);
    setGvcpAddress(p.gateway, gateway);
    setGvcpText(p.deviceId, sizeof(p.deviceId), deviceId);
    return gvcpCommand(Gvcp::ForceIpCmd, gvcpBytes(p));
}

QByteArray UDP_ACam_Client::gvcp_cmd_uptime()
{
    return gvcpTimeMessage(Gvcp::TimeCmd, Gvcp::SetTime, QDateTime::currentMSecsSinceEpoch());
}

QByteArray UDP_ACam_Client::gvcp_cmd_rebootdaemon()
{
    return gvcpTimeMessage(Gvcp::TimeCmd, Gvcp::RestartDaemon, 0);
}
