#pragma once
// The listening WebSocket end point: any number of clients up to a bound,
// messages to one client or to all.

#include "webskt_core.h"

#include <QList>
#include <QWebSocket>
#include <QWebSocketServer>

#include <memory>
#include <shared_mutex>

class WebSkt_Server : public WebSkt_Core
{
    Q_OBJECT
public:
    explicit WebSkt_Server(const EndpointPeriods& periods = EndpointPeriods(),
                           std::shared_ptr<NetClock> clock = NetClock::steady());
    ~WebSkt_Server() override;

    int isCnted() override;
    bool onStart() override;
    void onFinish() override;

    // The port listened on (the one chosen when started with port 0).
    quint16 serverPort() const { return serverPort_.load(); }

private:
    void acceptClients();
    void receive(QWebSocket* socket, const QString& text);
    void dropClient(QWebSocket* socket);
    void send(const CTask_FormData_WebSkt_Json& msg);

    std::shared_ptr<QWebSocketServer> webSocketServer_;
    std::shared_mutex clientLock_; // a lock the thread checker sees, unlike Qt's
    QList<QWebSocket*> clientList_;
    std::atomic<quint16> serverPort_{0};
};
