#pragma once
// The raw-socket UDP layer under the camera management protocol: the table
// of the machine's interfaces, listening sockets served by one task on the
// global pool, one-datagram sends out of a chosen interface, and the
// address helpers.

#include "endpointperiods.h"
#include "netcoresettings.h"

#include <QByteArray>
#include <QFuture>
#include <QHash>
#include <QList>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QString>

#include <netinet/in.h>

#include <atomic>
#include <string>

struct Udpsend_Cond
{
    std::string dstAddr = "255.255.255.255";
    int dstPort = 10411;
    std::string localAddr = "0.0.0.0"; // decides the outgoing interface
    int waitMs = 100;                  // 0: send without waiting
    int resendMs = 0;                  // 0: send once
};

struct DeviceNetInfo_Detail
{
    QString name;
    QString ip;
    QString netmask;
    QString mac; // "xx:xx:xx:xx:xx:xx", lower case
    QString gateway;
};

// One send socket bound to a local address on a random port; it owns its
// descriptor.
class BSU_BroadcastSocket
{
public:
    explicit BSU_BroadcastSocket(Udpsend_Cond cond, int bindTries = EndpointPeriods().bindTries);
    ~BSU_BroadcastSocket();
    BSU_BroadcastSocket(const BSU_BroadcastSocket&) = delete;
    BSU_BroadcastSocket& operator=(const BSU_BroadcastSocket&) = delete;

    int send(const std::string& data);
    int send(const void* data, int len);
    int descriptor() const { return sock_; }

private:
    Udpsend_Cond cond_;
    int sock_ = 0;
    sockaddr_in dstSockAddr_{};
};

std::string nint2string(uint32_t addr);
int string2nint(const std::string& text);
std::string ethaddr2string(const unsigned char* mac);
int string2ethaddr(const QString& text, unsigned char* mac);
int set_socket_nonblock(int fd);
int RandPort();
int GetIfAddr(const char* ifname, char* ip, char* mask, char* gateway, char* mac);
bool setIPLast(QString& ip, int value);
QString getSubNet(const QString& ip, const QString& mask);

class UDP_Core : public QObject
{
    Q_OBJECT
public:
    explicit UDP_Core(QObject* parent = nullptr, const EndpointPeriods& periods = EndpointPeriods());
    ~UDP_Core() override;

    int addListen(std::string addr, int port);
    void stopListen();
    bool isListening() const { return isListening_.load(); }
    // Datagrams read and waiting for the handlers' thread, and those dropped
    // because that many were waiting already.
    int listenerBacklog() const { return backlog_.load(); }
    qint64 droppedDatagrams() const { return dropped_.load(); }

    int send_core(Udpsend_Cond cond, std::string data, std::string& reply);
    DeviceNetInfo_Detail foundNetBaseByIP(const QString& ip);
    QString getSameUseNet(QString ip);

    QString deviceId() const { return deviceId_; }
    QMap<QString, DeviceNetInfo_Detail> netInfos() const { return netInfos_; }
    const EndpointPeriods& periods() const { return periods_; }

    // A datagram sent with the protocol's rules: to 255.255.255.255 and the
    // port, out of the interface that owns localIp, without waiting.
    void sendBroadcast(const QString& localIp, int port, const QByteArray& datagram);

signals:
    void sig_sync_send_core(const QString& recv);

public slots:
    void Slot_StartListen();
    // recvbuf is the datagram zero-padded to the receive buffer's size;
    // received is the number of bytes that arrived (a message is judged by
    // those, never by the padding).
    virtual QString AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received);
    virtual void PrintRecvMsg(QString result, QString line);

protected:
    // The bytes that arrived, at most the buffer.
    static QByteArray receivedBytes(const QByteArray& recvbuf, int received);
    // A datagram that does not hold its message: one line per sender and
    // minute, whoever sends.
    void logIgnoredDatagram(const sockaddr_in& peer, const QString& why);
    qint64 nowMs() const { return clock_->nowMs(); }

    QMap<QString, DeviceNetInfo_Detail> netInfos_;
    QString deviceId_;

private:
    void buildInterfaceTable();
    void serveReadable(int fd);
    bool queueForHandler(const sockaddr_in& peer, const QByteArray& message, int received);
    void logSend(const BSU_BroadcastSocket& socket, const Udpsend_Cond& cond, const std::string& data);
    int exchange(const Udpsend_Cond& cond, const std::string& data, std::string& reply);

    EndpointPeriods periods_;
    QList<int> listenSockets_;
    QMutex socketMutex_;
    std::atomic<bool> isListening_{false};
    QFuture<void> listenTask_;
    QHash<QString, NetLogThrottle> ignoredLog_;
    std::atomic<int> backlog_{0};
    std::atomic<qint64> dropped_{0};
    NetLogThrottle droppedLog_; // the listening task's own
    std::shared_ptr<NetClock> clock_ = NetClock::steady();
};

Q_DECLARE_METATYPE(sockaddr_in)
Q_DECLARE_METATYPE(std::string)
