#include "udp_acam_server.h"

#include "atomicfile.h"
#include "commandrunner.h"

#include <QDateTime>
#include <QDebug>
#include <QFile>
#include <QTimeZone>
#include <QtEndian>

#include <arpa/inet.h>

namespace {

const int kCommandTimeoutMs = 30000;
const int kFirstYear = 2000; // set-time: the clock takes years in this range only
const int kLastYear = 2099;

const char kManufacturer[] = "GEV";
const char kModel[] = "Mould monitor camera";
const char kVersion[] = "V2.8.6 180210 143913";
const char kInformation[] = "Camera management endpoint";

QString peerAddress(const sockaddr_in& peer)
{
    return QString::fromStdString(nint2string(peer.sin_addr.s_addr));
}

void runCommand(const QString& program, const QStringList& args)
{
    CommandRunner::instance()->run(program, args, kCommandTimeoutMs);
}

// The interface block the two acknowledgements share: the MAC text (left
// zero unless it has six parts) and dotted addresses.
template <typename Ack>
void setGvcpInterface(Ack& p, const char* requester, const char* ip, const char* mask, const char* gateway,
                      const char* mac)
{
    string2ethaddr(QString::fromLatin1(mac), p.mac);
    setGvcpAddress(p.requester, requester);
    setGvcpAddress(p.ip, ip);
    setGvcpAddress(p.netmask, mask);
    setGvcpAddress(p.gateway, gateway);
}

QByteArray latin1(const QString& text)
{
    return text.toLatin1();
}

quint32 hostOrder(const quint8* wire)
{
    return qFromBigEndian<quint32>(wire);
}

// The prefix length of a contiguous mask, -1 for a mask with holes.
int maskPrefix(quint32 mask)
{
    int ones = 0;
    while (ones < 32 && (mask & (0x80000000u >> ones)))
        ++ones;
    const quint32 contiguous = ones == 0 ? 0 : 0xFFFFFFFFu << (32 - ones);
    return mask == contiguous ? ones : -1;
}

// An address a host can have in its subnet: not in 0/8, 127/8, multicast or
// above, and neither the subnet's network nor its broadcast address.
bool isHostAddress(quint32 addr, quint32 mask)
{
    const quint32 first = addr >> 24;
    if (first == 0 || first == 127 || first >= 224)
        return false;
    const quint32 host = addr & ~mask;
    return host != 0 && host != ~mask;
}

// Why a force-IP command's values cannot be applied; empty when they can.
// Flushing the interface for values it cannot take would cut the camera off.
QString forceIpRefusal(const gvcp_forceip_payload& cmd)
{
    const quint32 ip = hostOrder(cmd.ip);
    const quint32 mask = hostOrder(cmd.netmask);
    const quint32 gateway = hostOrder(cmd.gateway);
    const int prefix = maskPrefix(mask);
    if (prefix < 8 || prefix > 30)
        return QStringLiteral("netmask %1 is not a contiguous mask of /8 to /30").arg(gvcpAddress(cmd.netmask));
    if (!isHostAddress(ip, mask))
        return QStringLiteral("%1 is no host address of its subnet").arg(gvcpAddress(cmd.ip));
    if (gateway != 0 && (!isHostAddress(gateway, mask) || (gateway & mask) != (ip & mask)))
        return QStringLiteral("gateway %1 is not a host of the new subnet").arg(gvcpAddress(cmd.gateway));
    return QString();
}

} // namespace

UDP_ACam_Server::UDP_ACam_Server(QObject* parent, const EndpointPeriods& periods) : UDP_Core(parent, periods)
{
    addListen("255.255.255.255", Gvcp::kDevicePort);
}

void UDP_ACam_Server::setZoneFiles(const QString& zoneDir, const QString& zoneId, const QString& localtimePath)
{
    zoneDir_ = zoneDir;
    zoneId_ = zoneId;
    localtimePath_ = localtimePath;
}

QString UDP_ACam_Server::AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received)
{
    const QByteArray datagram = receivedBytes(recvbuf, received);
    Gvcp::Header header;
    if (!Gvcp::readHeader(datagram, &header))
        return QStringLiteral("no success");
    if (header.key != Gvcp::kKey)
        return QStringLiteral("success");
    const QString sender = peerAddress(saclient);
    QString why;
    // A length beyond the datagram reads as zeros; a command is refused only
    // when the bytes it acts on did not arrive.
    switch (header.code) {
    case Gvcp::DiscoveryCmd:
        answerDiscovery(sender);
        break;
    case Gvcp::ForceIpCmd:
        if (Gvcp::payloadArrived(datagram, int(sizeof(gvcp_forceip_payload)), &why))
            applyForceIp(sender, Gvcp::payloadBytes(datagram, header, int(sizeof(gvcp_forceip_payload))));
        break;
    case Gvcp::TimeCmd:
        handleTime(datagram, header, &why);
        break;
    default:
        break;
    }
    if (!why.isEmpty())
        logIgnoredDatagram(saclient, why);
    return QStringLiteral("success");
}

void UDP_ACam_Server::answerDiscovery(const QString& requester)
{
    const QByteArray id = latin1(deviceId_);
    for (const DeviceNetInfo_Detail& info : qAsConst(netInfos_)) {
        if (!discoveryAnswerDue(requester, info.mac))
            continue;
        const QByteArray ack = gvcp_ack_discover(id.constData(), requester.toLatin1().constData(),
                                                 latin1(info.ip).constData(), latin1(info.netmask).constData(),
                                                 latin1(info.gateway).constData(), latin1(info.mac).constData());
        sendBroadcast(info.ip, Gvcp::kApplicationPort, ack);
        qInfo().noquote() << "RerUvuz-Send(gvcp_ack_discover) callback from:" << deviceId_ << info.ip << "to"
                          << requester;
    }
}

// A stream of discoveries from one requester is answered at a bounded rate:
// every answer is a broadcast on the answering interface's network.
bool UDP_ACam_Server::discoveryAnswerDue(const QString& requester, const QString& mac)
{
    const qint64 now = nowMs();
    const qint64 period = periods().discoveryAnswerMs;
    if (discoveryAnswered_.size() >= pruneDiscoveryAt_) {
        for (auto it = discoveryAnswered_.begin(); it != discoveryAnswered_.end();)
            it = now - it.value() >= period ? discoveryAnswered_.erase(it) : std::next(it);
        pruneDiscoveryAt_ = qMax(256, 2 * discoveryAnswered_.size());
    }
    const QString key = requester + QLatin1Char('/') + mac;
    const auto last = discoveryAnswered_.constFind(key);
    if (last != discoveryAnswered_.constEnd() && now - last.value() < period)
        return false;
    discoveryAnswered_.insert(key, now);
    return true;
}

void UDP_ACam_Server::applyForceIp(const QString& requester, const QByteArray& payload)
{
    const auto cmd = gvcpPayload<gvcp_forceip_payload>(payload);
    const QString id = gvcpText(cmd.deviceId, Gvcp::kDeviceIdBytes);
    qInfo().noquote() << "RerUvuz-Recv(gvcp_forceip_req):" << id << gvcpAddress(cmd.ip)
                      << gvcpAddress(cmd.netmask) << gvcpAddress(cmd.gateway);
    const QString refusal = id == deviceId_ ? forceIpRefusal(cmd) : QString();
    if (!refusal.isEmpty())
        qInfo().noquote() << "RerUvuz: force IP refused, nothing changed:" << refusal;
    if (id == deviceId_ && refusal.isEmpty() && !netInfos_.isEmpty()) {
        changeFirstInterface(cmd);
        const DeviceNetInfo_Detail info = netInfos_.first();
        const QByteArray ack = gvcp_ack_forceip(latin1(deviceId_).constData(), requester.toLatin1().constData(),
                                                latin1(info.ip).constData(), latin1(info.netmask).constData(),
                                                latin1(info.gateway).constData(), latin1(info.mac).constData());
        sendBroadcast(info.ip, Gvcp::kApplicationPort, ack);
        qInfo().noquote() << "RerUvuz-Send(gvcp_forceip_req) response new info:" << deviceId_ << info.ip;
    }
    qInfo().noquote() << QString(33, QLatin1Char('-'));
}

void UDP_ACam_Server::changeFirstInterface(const gvcp_forceip_payload& cmd)
{
    const QString name = netInfos_.first().name;
    runCommand(QStringLiteral("ip"), {QStringLiteral("addr"), QStringLiteral("flush"), QStringLiteral("dev"), name});
    runCommand(QStringLiteral("ip"),
               {QStringLiteral("route"), QStringLiteral("flush"), QStringLiteral("table"), QStringLiteral("main")});
    runCommand(QStringLiteral("ifconfig"),
               {name, gvcpAddress(cmd.ip), QStringLiteral("netmask"), gvcpAddress(cmd.netmask)});
    runCommand(QStringLiteral("route"),
               {QStringLiteral("add"), QStringLiteral("default"), QStringLiteral("gw"), gvcpAddress(cmd.gateway)});
    char ip[32] = {0};
    char mask[32] = {0};
    char gateway[32] = {0};
    char mac[32] = {0};
    if (GetIfAddr(name.toLatin1().constData(), ip, mask, gateway, mac) < 0)
        return;
    const DeviceNetInfo_Detail info{name, QString::fromLatin1(ip), QString::fromLatin1(mask),
                                    QString::fromLatin1(mac), QString::fromLatin1(gateway)};
    netInfos_.insert(info.mac, info);
}

void UDP_ACam_Server::handleTime(const QByteArray& datagram, const Gvcp::Header& header, QString* why)
{
    const GvcpTimePayload cmd = gvcpReadTime(Gvcp::payloadBytes(datagram, header, kGvcpTimePayloadBytes));
    if (cmd.subCommand == Gvcp::SetTime) {
        // A command cut inside its time would set the clock to 1970.
        if (Gvcp::payloadArrived(datagram, kGvcpTimePayloadBytes, why) && setClock(cmd.msecsSinceEpoch, why)) {
            emit sig_updatetime();
            sendTimeAck(gvcp_ack_updatetime());
        }
    } else if (cmd.subCommand == Gvcp::RestartDaemon) {
        emit sig_rebootdaemon();
        sendTimeAck(gvcp_ack_rebootdaemon());
    }
}

QString UDP_ACam_Server::setTimeText(qint64 msecsSinceEpoch, const QString& zoneId)
{
    // Formatted in the zone the command installs, never in the zone the
    // process cached at start-up.
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, QTimeZone(zoneId.toLatin1()));
    if (!t.isValid() || t.date().year() < kFirstYear || t.date().year() > kLastYear)
        return QString();
    return t.toString(QStringLiteral("yyyyMMdd hh:mm:ss"));
}

// True when "date" set the clock.
bool UDP_ACam_Server::setClock(qint64 msecsSinceEpoch, QString* why)
{
    const QString text = setTimeText(msecsSinceEpoch, zoneId_);
    if (text.isEmpty()) {
        *why = QStringLiteral("set-time with %1 ms since 1970: not in the years %2 to %3")
                   .arg(msecsSinceEpoch)
                   .arg(kFirstYear)
                   .arg(kLastYear);
        return false;
    }
    installZone();
    const CommandResult set = CommandRunner::instance()->run(QStringLiteral("date"), {QStringLiteral("-s"), text},
                                                             kCommandTimeoutMs);
    if (!set.ok()) {
        qWarning().noquote() << "RerUvuz: the clock was not set to" << text << "- date"
                             << (set.finished ? QStringLiteral("ended with %1").arg(set.exitCode)
                                              : QStringLiteral("did not run to its end"));
        return false;
    }
    runCommand(QStringLiteral("hwclock"), {QStringLiteral("--systohc")});
    return true;
}

bool UDP_ACam_Server::installZone()
{
    QFile source(zoneDir_ + QLatin1Char('/') + zoneId_);
    const QByteArray zone = source.open(QIODevice::ReadOnly) ? source.readAll() : QByteArray();
    QString error = source.error() == QFileDevice::NoError ? QString() : source.errorString();
    if (error.isEmpty() && AtomicFile::write(localtimePath_, zone, &error))
        return true;
    qWarning().noquote() << "RerUvuz: cannot install the time zone" << source.fileName() << "as" << localtimePath_
                         << error;
    return false;
}

void UDP_ACam_Server::sendTimeAck(const QByteArray& ack)
{
    const QString from = netInfos_.isEmpty() ? QStringLiteral("0.0.0.0") : netInfos_.first().ip;
    sendBroadcast(from, Gvcp::kApplicationPort, ack);
}

QByteArray UDP_ACam_Server::gvcp_ack_discover(const char* deviceId, const char* requester, const char* ip,
                                              const char* mask, const char* gateway, const char* mac)
{
    gvcp_discover_ack_payload p;
    memset(&p, 0, sizeof(p));
    setGvcpInterface(p, requester, ip, mask, gateway, mac);
    setGvcpText(p.manufacturer, sizeof(p.manufacturer), kManufacturer);
    setGvcpText(p.model, sizeof(p.model), kModel);
    setGvcpText(p.version, sizeof(p.version), kVersion);
    setGvcpText(p.information, sizeof(p.information), kInformation);
    setGvcpText(p.deviceId, sizeof(p.deviceId), deviceId);
    return gvcpAck(Gvcp::DiscoveryAck, gvcpBytes(p));
}

QByteArray UDP_ACam_Server::gvcp_ack_forceip(const char* deviceId, const char* requester, const char* ip,
                                             const char* mask, const char* gateway, const char* mac)
{
    gvcp_forceip_ack_payload p;
    memset(&p, 0, sizeof(p));
    setGvcpInterface(p, requester, ip, mask, gateway, mac);
    setGvcpText(p.deviceId, sizeof(p.deviceId), deviceId);
    return gvcpAck(Gvcp::ForceIpAck, gvcpBytes(p));
}

QByteArray UDP_ACam_Server::gvcp_ack_updatetime()
{
    return gvcpTimeMessage(Gvcp::TimeAck, Gvcp::SetTime, QDateTime::currentMSecsSinceEpoch());
}

QByteArray UDP_ACam_Server::gvcp_ack_rebootdaemon()
{
    return gvcpTimeMessage(Gvcp::TimeAck, Gvcp::RestartDaemon, QDateTime::currentMSecsSinceEpoch());
}
