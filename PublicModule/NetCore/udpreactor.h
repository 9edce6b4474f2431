#pragma once
// Network-core messages over UDP: one socket on a loop thread of its own,
// datagrams framed like a TCP session's input, one framing state per sender
// so that two senders' bytes never mix, and re-emitted as requests or
// responses. Sending writes bytes the caller has put together.

#include "ctask_formdata.h"
#include "endpointperiods.h"
#include "messageframer.h"
#include "netcoresettings.h"
#include "reactorloop.h"

#include <QHostAddress>
#include <QObject>
#include <QUdpSocket>

#include <atomic>
#include <map>
#include <memory>

namespace KQZC {

class UdpReactor : public QObject
{
    Q_OBJECT
public:
    explicit UdpReactor(const EndpointPeriods& periods = EndpointPeriods(),
                        std::shared_ptr<NetClock> clock = NetClock::steady());
    ~UdpReactor() override;

    virtual void reAction();
    // Sends content as one datagram; starts the reactor first when it has no
    // socket or isReAction is set. Always true.
    virtual bool sendMsg(const QByteArray& content, QString ip, int port, bool isReAction = false);
    virtual bool getTimerAlived() const;
    virtual bool isRunning();
    virtual bool onStart();
    virtual void onFinish();
    virtual bool initialize();
    virtual void deinitialize();

    // The port the socket is bound to; 0 before its first datagram.
    quint16 localPort() const { return localPort_.load(); }
    // Senders whose framing state is held.
    int senderStates() const { return senderCount_.load(); }
    // The budget of bodies being received, shared by every sender.
    const std::shared_ptr<BodyBudget>& bodyBudget() const { return bodyBudget_; }

signals:
    void sigResponse(CTask_FormData formdata);
    void sigRequest(CTask_FormData formdata);
    void sigSendMsg(const QByteArray& content, QString ip, int port);
    void readyToClose();

private:
    struct Sender
    {
        std::unique_ptr<MessageFramer> framer;
        qint64 lastMs = 0;
        quint64 lastTurn = 0; // order of the datagrams: the smallest was heard from longest ago
    };
    using SenderKey = std::pair<quint32, quint16>;

    void readDatagrams();
    void writeDatagram(const QByteArray& content, const QString& ip, int port);
    void analyseBuffer_Setup1(const QHostAddress& sender, quint16 port, const QByteArray& datagram);
    void analyseBuffer_Setup2_5(const QSharedPointer<SCI_ExecObj_Recv>& recv);
    void expireSenders();
    std::map<SenderKey, Sender>::iterator senderFor(const QHostAddress& sender, quint16 port);
    void keepSendersBounded();
    void dropLeastRecentSender();
    void forgetSender(std::map<SenderKey, Sender>::iterator it);

    EndpointPeriods periods_;
    std::shared_ptr<NetClock> clock_;
    ReactorLoop loop_;
    std::shared_ptr<QUdpSocket> udpSocket_;  // loop thread only
    std::atomic<bool> hasSocket_{false};     // read by sendMsg on any thread
    std::atomic<quint16> localPort_{0};
    std::atomic<qint64> loopTick_{0};        // monotonic ms of the last loop stamp
    std::map<SenderKey, Sender> senders_;    // loop thread only
    std::atomic<int> senderCount_{0};
    quint64 lastTurn_ = 0;                   // loop thread only
    NetLogThrottle senderDrops_;             // loop thread only
    std::shared_ptr<BodyBudget> bodyBudget_;
};

} // namespace KQZC
