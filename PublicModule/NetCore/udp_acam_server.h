#pragma once
// The camera side of the camera management protocol: answers discovery out
// of every interface, takes a new address (force IP), sets the clock and
// reports restart requests. It restarts nothing itself.

#include "gvcp_packets.h"
#include "udp_core.h"

class UDP_ACam_Server : public UDP_Core
{
    Q_OBJECT
public:
    explicit UDP_ACam_Server(QObject* parent = nullptr, const EndpointPeriods& periods = EndpointPeriods());

    // Where set-time puts the zone: zoneDir/zoneId is copied to localtimePath.
    void setZoneFiles(const QString& zoneDir, const QString& zoneId, const QString& localtimePath);

    QString AnalysisRecvMessage(sockaddr_in saclient, const QByteArray& recvbuf, int received) override;

    static QByteArray gvcp_ack_discover(const char* deviceId, const char* requester, const char* ip,
                                        const char* mask, const char* gateway, const char* mac);
    static QByteArray gvcp_ack_forceip(const char* deviceId, const char* requester, const char* ip,
                                       const char* mask, const char* gateway, const char* mac);
    static QByteArray gvcp_ack_updatetime();
    static QByteArray gvcp_ack_rebootdaemon();

    // The clock text a set-time command with this time runs "date -s" with;
    // empty for a time outside the years 2000 to 2099 in that zone.
    static QString setTimeText(qint64 msecsSinceEpoch, const QString& zoneId);

signals:
    void sig_updatetime();
    void sig_rebootdaemon();

private:
    void answerDiscovery(const QString& requester);
    bool discoveryAnswerDue(const QString& requester, const QString& mac);
    void applyForceIp(const QString& requester, const QByteArray& payload);
    void changeFirstInterface(const gvcp_forceip_payload& cmd);
    void handleTime(const QByteArray& datagram, const Gvcp::Header& header, QString* why);
    bool setClock(qint64 msecsSinceEpoch, QString* why);
    bool installZone();
    void sendTimeAck(const QByteArray& ack);

    QString zoneDir_ = QStringLiteral("/usr/share/zoneinfo");
    QString zoneId_ = QStringLiteral("Asia/Shanghai");
    QString localtimePath_ = QStringLiteral("/etc/localtime");
    QHash<QString, qint64> discoveryAnswered_; // requester and MAC -> when last answered
    int pruneDiscoveryAt_ = 256;
};
