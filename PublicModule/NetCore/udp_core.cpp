#include "udp_core.h"

#include "netpooltask.h"
#include "publictools.h"

#include <QDebug>
#include <QEventLoop>
#include <QMetaObject>
#include <QMetaType>
#include <QNetworkInterface>
#include <QSemaphore>
#include <QStringList>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <arpa/inet.h>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <net/if.h>
#include <net/route.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

const int kRecvBufferBytes = 2048;
const int kMaxThrottledSenders = 256;

int openDatagramSocket()
{
    return ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
}

bool enableBroadcast(int fd)
{
    const int on = 1;
    return ::setsockopt(fd, SOL_SOCKET, SO_BROADCAST, &on, sizeof(on)) == 0;
}

sockaddr_in ipv4Address(const std::string& addr, int port)
{
    sockaddr_in sa{};
    sa.sin_family = AF_INET;
    sa.sin_port = htons(quint16(port));
    sa.sin_addr.s_addr = inet_addr(addr.c_str());
    return sa;
}

void writeText(char* out, const std::string& text)
{
    // Callers pass buffers of at least 18 bytes; every text here fits.
    std::snprintf(out, 18, "%s", text.c_str());
}

// The gateway of the first default route of the routing table, or 0 when
// there is none; -1 when the table cannot be read.
int defaultGateway(uint32_t* gateway)
{
    FILE* f = std::fopen("/proc/net/route", "re");
    if (!f)
        return -1;
    char line[256];
    bool found = false;
    if (std::fgets(line, sizeof(line), f)) {
        while (std::fgets(line, sizeof(line), f)) {
            char iface[64];
            unsigned long dest = 0;
            unsigned long gw = 0;
            if (std::sscanf(line, "%63s\t%lX\t%lX", iface, &dest, &gw) == 3 && dest == 0) {
                *gateway = uint32_t(gw);
                found = uint32_t(gw) != 0xFFFFFFFFu;
                break;
            }
        }
    }
    std::fclose(f);
    return found ? 1 : 0;
}

rtentry defaultRoute(unsigned short flags)
{
    rtentry route{};
    auto* dst = reinterpret_cast<sockaddr_in*>(&route.rt_dst);
    auto* mask = reinterpret_cast<sockaddr_in*>(&route.rt_genmask);
    dst->sin_family = AF_INET;
    mask->sin_family = AF_INET;
    route.rt_flags = flags;
    return route;
}

// No default route: one through the interface's own address, as the
// camera side of the protocol expects of a lone device.
int repairDefaultRoute(uint32_t ownAddr, char* gateway)
{
    const int fd = openDatagramSocket();
    if (fd < 0)
        return -7;
    rtentry del = defaultRoute(RTF_UP);
    int last = ::ioctl(fd, SIOCDELRT, &del);
    if ((last == 0 || errno == ESRCH) && ownAddr != 0) {
        rtentry add = defaultRoute(RTF_UP | RTF_GATEWAY);
        auto* gw = reinterpret_cast<sockaddr_in*>(&add.rt_gateway);
        gw->sin_family = AF_INET;
        gw->sin_addr.s_addr = ownAddr;
        last = ::ioctl(fd, SIOCADDRT, &add);
    }
    ::close(fd);
    if (last != 0)
        return -8;
    writeText(gateway, nint2string(ownAddr));
    return 0;
}

QString localEndpoint(int fd, quint16* port)
{
    sockaddr_in local{};
    socklen_t len = sizeof(local);
    *port = 0;
    if (::getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len) != 0)
        return QString();
    *port = ntohs(local.sin_port);
    return QString::fromStdString(nint2string(local.sin_addr.s_addr));
}

} // namespace

// ---------------------------------------------------------------- addresses

std::string nint2string(uint32_t addr)
{
    in_addr a{};
    a.s_addr = addr;
    char text[INET_ADDRSTRLEN] = {0};
    ::inet_ntop(AF_INET, &a, text, sizeof(text));
    return text;
}

int string2nint(const std::string& text)
{
    return int(inet_addr(text.c_str()));
}

std::string ethaddr2string(const unsigned char* mac)
{
    char text[18];
    std::snprintf(text, sizeof(text), "%02x:%02x:%02x:%02x:%02x:%02x", mac[0], mac[1], mac[2], mac[3], mac[4],
                  mac[5]);
    return text;
}

int string2ethaddr(const QString& text, unsigned char* mac)
{
    const QStringList parts = text.split(QLatin1Char(':'), Qt::KeepEmptyParts);
    if (parts.size() != 6)
        return 0;
    for (int i = 0; i < 6; ++i) {
        bool ok = false;
        const uint value = parts.at(i).toUInt(&ok, 16);
        mac[i] = ok ? static_cast<unsigned char>(value & 0xFF) : 0;
    }
    return 0;
}

int set_socket_nonblock(int fd)
{
    const int flags = ::fcntl(fd, F_GETFL, 0);
    return ::fcntl(fd, F_SETFL, flags | O_NONBLOCK);
}

int RandPort()
{
    for (;;) {
        const int port = std::rand() & 0xFFFF;
        if (port > 10000 && (port < 10410 || port > 10419))
            return port;
    }
}

int GetIfAddr(const char* ifname, char* ip, char* mask, char* gateway, char* mac)
{
    if (std::strlen(ifname) >= IFNAMSIZ)
        return -3;
    const int fd = openDatagramSocket();
    if (fd < 0) {
        qWarning() << "socket error";
        return -1;
    }
    ifreq req{};
    std::memcpy(req.ifr_name, ifname, std::strlen(ifname));
    if (::ioctl(fd, SIOCGIFHWADDR, &req) != 0) {
        ::close(fd);
        qWarning() << "ioctl SIOCGIFHWADDR error";
        return -2;
    }
    writeText(mac, ethaddr2string(reinterpret_cast<unsigned char*>(req.ifr_hwaddr.sa_data)));
    if (::ioctl(fd, SIOCGIFADDR, &req) != 0) {
        ::close(fd);
        return -4;
    }
    const uint32_t own = reinterpret_cast<sockaddr_in*>(&req.ifr_addr)->sin_addr.s_addr;
    writeText(ip, nint2string(own));
    if (::ioctl(fd, SIOCGIFNETMASK, &req) != 0) {
        ::close(fd);
        return -5;
    }
    writeText(mask, nint2string(reinterpret_cast<sockaddr_in*>(&req.ifr_netmask)->sin_addr.s_addr));
    ::close(fd);

    uint32_t gw = 0;
    const int route = defaultGateway(&gw);
    if (route < 0)
        return -6;
    if (route > 0) {
        writeText(gateway, nint2string(gw));
        return 0;
    }
    return repairDefaultRoute(own, gateway);
}

bool setIPLast(QString& ip, int value)
{
    QStringList parts = ip.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (parts.size() != 4)
        return false;
    parts[3] = QString::number(value);
    ip = parts.join(QLatin1Char('.'));
    return true;
}

QString getSubNet(const QString& ip, const QString& mask)
{
    const QStringList a = ip.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    const QStringList m = mask.split(QLatin1Char('.'), Qt::KeepEmptyParts);
    if (a.size() != 4 || m.size() != 4)
        return QString();
    QStringList out;
    for (int i = 0; i < 4; ++i) {
        bool okA = false;
        bool okM = false;
        const int va = a.at(i).toInt(&okA, 10);
        const int vm = m.at(i).toInt(&okM, 10);
        if (!okA || !okM)
            return QString();
        out << QString::number(va & vm);
    }
    return out.join(QLatin1Char('.'));
}

// ---------------------------------------------------------------- send socket

BSU_BroadcastSocket::BSU_BroadcastSocket(Udpsend_Cond cond, int bindTries) : cond_(std::move(cond))
{
    for (int i = 0; i < bindTries; ++i) {
        const int fd = openDatagramSocket();
        if (fd < 0)
            continue;
        enableBroadcast(fd);
        set_socket_nonblock(fd);
        const sockaddr_in local = ipv4Address(cond_.localAddr, RandPort());
        if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) == 0) {
            sock_ = fd;
            break;
        }
        ::close(fd);
    }
    dstSockAddr_ = ipv4Address(cond_.dstAddr, cond_.dstPort);
}

BSU_BroadcastSocket::~BSU_BroadcastSocket()
{
    if (sock_ > 0)
        ::close(sock_);
}

int BSU_BroadcastSocket::send(const std::string& data)
{
    return send(data.data(), int(data.size()));
}

int BSU_BroadcastSocket::send(const void* data, int len)
{
    if (sock_ <= 0)
        return -1;
    return int(::sendto(sock_, data, size_t(len), 0, reinterpret_cast<const sockaddr*>(&dstSockAddr_),
                        sizeof(dstSockAddr_)));
}

// ---------------------------------------------------------------- UDP core

UDP_Core::UDP_Core(QObject* parent, const EndpointPeriods& periods) : QObject(parent), periods_(periods)
{
    qRegisterMetaType<sockaddr_in>("sockaddr_in");
    qRegisterMetaType<std::string>("std::string");
    buildInterfaceTable();
    deviceId_ = new_uuid(0);
}

UDP_Core::~UDP_Core()
{
    // The task must be gone before the descriptors: closing under a running
    // poll could read a descriptor the process has meanwhile reused.
    stopListen();
    QMutexLocker lock(&socketMutex_);
    for (int fd : qAsConst(listenSockets_))
        if (fd > 0)
            ::close(fd);
    listenSockets_.clear();
}

void UDP_Core::buildInterfaceTable()
{
    const auto interfaces = QNetworkInterface::allInterfaces();
    for (const QNetworkInterface& iface : interfaces) {
        if (iface.name() == QLatin1String("lo"))
            continue;
        char ip[32] = {0};
        char mask[32] = {0};
        char gateway[32] = {0};
        char mac[32] = {0};
        if (GetIfAddr(iface.name().toLatin1().constData(), ip, mask, gateway, mac) < 0)
            continue;
        DeviceNetInfo_Detail info{iface.name(), QString::fromLatin1(ip), QString::fromLatin1(mask),
                                  QString::fromLatin1(mac), QString::fromLatin1(gateway)};
        netInfos_.insert(info.mac, info);
        qInfo() << "UDP_Core modify:" << netInfos_.keys();
    }
}

int UDP_Core::addListen(std::string addr, int port)
{
    qInfo().noquote() << "listen:" << QString::fromStdString(addr) << "/" << port;
    isListening_ = true;
    const int fd = openDatagramSocket();
    if (fd < 0)
        return 2;
    if (!enableBroadcast(fd)) {
        ::close(fd);
        return 2;
    }
    if (set_socket_nonblock(fd) == -1) {
        ::close(fd);
        return 8;
    }
    const sockaddr_in local = ipv4Address(addr, port);
    if (::bind(fd, reinterpret_cast<const sockaddr*>(&local), sizeof(local)) != 0) {
        ::close(fd);
        return 4;
    }
    QMutexLocker lock(&socketMutex_);
    listenSockets_.append(fd);
    if (!listenTask_.isRunning()) {
        QFutureInterface<void> task;
        task.reportStarted();
        listenTask_ = task.future();
        NetPoolTask::start(QThreadPool::globalInstance(), [this, task]() mutable {
            Slot_StartListen();
            task.reportFinished();
        });
    }
    return 0;
}

void UDP_Core::stopListen()
{
    isListening_ = false;
    QFuture<void> task;
    {
        QMutexLocker lock(&socketMutex_);
        task = listenTask_;
    }
    if (task.isRunning())
        task.waitForFinished();
}

void UDP_Core::Slot_StartListen()
{
    while (isListening_.load()) {
        QList<int> sockets;
        {
            QMutexLocker lock(&socketMutex_);
            sockets = listenSockets_;
        }
        if (sockets.isEmpty()) {
            isListening_ = false;
            break;
        }
        std::vector<pollfd> fds;
        for (int fd : qAsConst(sockets))
            if (fd > 0)
                fds.push_back(pollfd{fd, POLLIN, 0});
        if (::poll(fds.data(), nfds_t(fds.size()), periods_.pollMs) <= 0)
            continue;
        for (const pollfd& p : fds)
            if (p.revents & POLLIN)
                serveReadable(p.fd);
    }
}

void UDP_Core::serveReadable(int fd)
{
    quint16 localPort = 0;
    const QString localIp = localEndpoint(fd, &localPort);
    QByteArray message(kRecvBufferBytes, '\0');
    sockaddr_in peer{};
    socklen_t peerLen = sizeof(peer);
    const ssize_t n = ::recvfrom(fd, message.data(), size_t(message.size()), 0, reinterpret_cast<sockaddr*>(&peer),
                                 &peerLen);
    if (n < 0)
        return; // another reader took it, or the socket failed: nothing arrived
    const int received = int(n);
    QString result = QStringLiteral("success");
    if (QThread::currentThread() != thread()) {
        if (!queueForHandler(peer, message, received))
            return; // counted in the backlog's report, not logged one by one
    } else {
        result = AnalysisRecvMessage(peer, message, received);
    }
    const int textLen = int(qstrnlen(message.constData(), uint(message.size())));
    const QString line = QStringLiteral("[UDP_RCV] %1/%2 <- %3/%4 (%5): ")
                             .arg(localIp)
                             .arg(localPort)
                             .arg(QString::fromStdString(nint2string(peer.sin_addr.s_addr)))
                             .arg(ntohs(peer.sin_port))
                             .arg(textLen)
                         + QString::fromUtf8(message.constData(), textLen);
    PrintRecvMsg(result, line);
}

// The handlers' thread may be busy for a while (a command runs there): what
// waits for it is bounded, the excess is dropped and counted.
bool UDP_Core::queueForHandler(const sockaddr_in& peer, const QByteArray& message, int received)
{
    if (backlog_.load() >= periods_.listenBacklog) {
        const qint64 total = ++dropped_;
        if (const qint64 n = droppedLog_.count(clock_->nowMs()))
            qWarning().noquote() << metaObject()->className() << "listener backlog full at"
                                 << periods_.listenBacklog << "datagrams:" << n << "dropped since the last report,"
                                 << total << "in all";
        return false;
    }
    ++backlog_;
    QMetaObject::invokeMethod(
        this,
        [this, peer, message, received]() {
            --backlog_;
            AnalysisRecvMessage(peer, message, received);
        },
        Qt::QueuedConnection);
    return true;
}

QByteArray UDP_Core::receivedBytes(const QByteArray& recvbuf, int received)
{
    return recvbuf.left(qBound(0, received, int(recvbuf.size())));
}

QString UDP_Core::AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received)
{
    Q_UNUSED(saclient)
    const QByteArray bytes = receivedBytes(recvbuf, received);
    const int textLen = int(qstrnlen(bytes.constData(), uint(bytes.size())));
    emit sig_sync_send_core(QString::fromLatin1(bytes.constData(), textLen));
    return QStringLiteral("success");
}

void UDP_Core::logIgnoredDatagram(const sockaddr_in& peer, const QString& why)
{
    const QString sender = QStringLiteral("%1:%2")
                               .arg(QString::fromStdString(nint2string(peer.sin_addr.s_addr)))
                               .arg(ntohs(peer.sin_port));
    if (!ignoredLog_.contains(sender) && ignoredLog_.size() >= kMaxThrottledSenders)
        ignoredLog_.clear();
    const qint64 n = ignoredLog_[sender].count(clock_->nowMs());
    if (n > 0)
        qInfo().noquote() << metaObject()->className() << "ignored" << n << "datagram(s) from" << sender << "-"
                          << why;
}

void UDP_Core::PrintRecvMsg(QString result, QString line)
{
    Q_UNUSED(result)
    qInfo().noquote() << line;
}

void UDP_Core::logSend(const BSU_BroadcastSocket& socket, const Udpsend_Cond& cond, const std::string& data)
{
    quint16 localPort = 0;
    const QString localIp = socket.descriptor() > 0 ? localEndpoint(socket.descriptor(), &localPort) : QString();
    const QString line = QStringLiteral("[UDP_SND] %1/%2 -> %3/%4 (%5): ")
                             .arg(localIp)
                             .arg(localPort)
                             .arg(QString::fromStdString(cond.dstAddr))
                             .arg(cond.dstPort)
                             .arg(data.size())
                         + QString::fromUtf8(data.data(), int(data.size()));
    PrintRecvMsg(line, line);
}

int UDP_Core::send_core(Udpsend_Cond cond, std::string data, std::string& reply)
{
    if (cond.waitMs < 0 || cond.resendMs < 0)
        return 32;
    if (cond.waitMs == 0) {
        BSU_BroadcastSocket socket(cond, periods_.bindTries);
        socket.send(data);
        logSend(socket, cond, data);
        return 0;
    }
    int result = 16;
    QSemaphore done(0);
    NetPoolTask::start(QThreadPool::globalInstance(), [&]() {
        result = exchange(cond, data, reply);
        done.release();
    });
    done.acquire();
    return result;
}

int UDP_Core::exchange(const Udpsend_Cond& cond, const std::string& data, std::string& reply)
{
    BSU_BroadcastSocket socket(cond, periods_.bindTries);
    QEventLoop loop;
    QObject context;
    bool answered = false;
    QTimer waitTimer;
    waitTimer.setSingleShot(true);
    QObject::connect(&waitTimer, &QTimer::timeout, &loop, &QEventLoop::quit);
    QObject::connect(
        this, &UDP_Core::sig_sync_send_core, &context,
        [&](const QString& recv) {
            if (answered)
                return;
            reply = recv.toUtf8().toStdString();
            answered = true;
            loop.quit();
        },
        Qt::QueuedConnection);
    QTimer resendTimer;
    QObject::connect(&resendTimer, &QTimer::timeout, &context, [&]() {
        if (cond.resendMs == 0)
            resendTimer.stop();
        socket.send(data);
        logSend(socket, cond, data);
    });
    waitTimer.start(qMin(cond.waitMs, periods_.replyWaitCapMs));
    resendTimer.start(cond.resendMs);
    loop.exec();
    waitTimer.stop();
    resendTimer.stop();
    return answered ? 0 : 16;
}

DeviceNetInfo_Detail UDP_Core::foundNetBaseByIP(const QString& ip)
{
    for (const DeviceNetInfo_Detail& info : qAsConst(netInfos_))
        if (info.ip == ip)
            return info;
    return DeviceNetInfo_Detail();
}

QString UDP_Core::getSameUseNet(QString ip)
{
    QString found;
    for (const DeviceNetInfo_Detail& info : qAsConst(netInfos_)) {
        const QString own = getSubNet(info.ip, info.netmask);
        if (!own.isEmpty() && own == getSubNet(ip, info.netmask))
            found = info.ip;
    }
    return found;
}

void UDP_Core::sendBroadcast(const QString& localIp, int port, const QByteArray& datagram)
{
    Udpsend_Cond cond;
    cond.localAddr = localIp.toStdString();
    cond.dstPort = port;
    cond.waitMs = 0;
    std::string reply;
    send_core(cond, datagram.toStdString(), reply);
}
