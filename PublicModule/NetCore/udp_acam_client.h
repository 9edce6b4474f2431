#pragma once
// The application side of the camera management protocol: finds cameras on
// every local network, moves them into the subnet of the interface that
// found them, sets their clocks and asks one to restart its daemon.

#include "gvcp_packets.h"
#include "udp_core.h"

#include <QMap>
#include <QSet>

class QEventLoop;

class UDP_ACam_Client : public UDP_Core
{
    Q_OBJECT
public:
    // One force-IP command the planner decided on.
    struct ForceIpPlan
    {
        QString interfaceIp; // sent out of this interface
        QString deviceId;
        QString ip;
        QString netmask;
        QString gateway;
    };

    explicit UDP_ACam_Client(QObject* parent = nullptr, const EndpointPeriods& periods = EndpointPeriods());

    QString AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received) override;

    static QByteArray gvcp_cmd_discover();
    static QByteArray gvcp_cmd_forceip(const char* ip, const char* mask, const char* gateway, const char* deviceId);
    static QByteArray gvcp_cmd_uptime();
    static QByteArray gvcp_cmd_rebootdaemon();

    QMap<QString, gvcp_discover_ack_payload> findCamera();
    void ActForceIP();
    void ActUpdateTime();
    void ActRebootDaemon(const QString& deviceId);

    // The commands ActForceIP sends for these cameras and interfaces, in
    // sending order.
    static QList<ForceIpPlan> planForceIp(const QMap<QString, gvcp_discover_ack_payload>& cameras,
                                          const QMap<QString, DeviceNetInfo_Detail>& interfaces);

    QMap<QString, gvcp_discover_ack_payload> cameras() const { return cameras_; }

private:
    void storeDiscoveryAck(const QByteArray& payload);
    void storeForceIpAck(const QByteArray& payload);
    void waitMs(int ms);

    QMap<QString, gvcp_discover_ack_payload> cameras_;
    bool tableFullLogged_ = false;
    // Cameras sent a force-IP command whose acknowledgement has not come yet;
    // the wait after the commands ends when the last one comes.
    QSet<QString> awaitedForceIpAcks_;
    QEventLoop* waiting_ = nullptr; // the local loop of the action now waiting
};
