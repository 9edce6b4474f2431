#pragma once
// The connecting WebSocket end point: one server, kept alive with pings;
// it does not reconnect by itself (its owner restarts it with reAction).

#include "webskt_core.h"

#include <QEventLoop>
#include <QTimer>
#include <QWebSocket>

#include <atomic>
#include <memory>

class WebSkt_Client : public WebSkt_Core
{
    Q_OBJECT
public:
    explicit WebSkt_Client(const EndpointPeriods& periods = EndpointPeriods(),
                           std::shared_ptr<NetClock> clock = NetClock::steady());
    ~WebSkt_Client() override;

    // 1 while connected and a pong (or the connection) is younger than the
    // liveness period, else 0. Any thread.
    int isCnted() override;
    bool onStart() override;
    void onFinish() override;

private:
    void onConnected();
    void receive(const QString& text);
    void send(const CTask_FormData_WebSkt_Json& msg);

    std::shared_ptr<QWebSocket> webSocket_;
    QTimer* pingTimer_ = nullptr;      // loop thread
    QEventLoop* connectLoop_ = nullptr; // loop thread, while connecting
    std::atomic<bool> hasSocket_{false};
    std::atomic<qint64> pongTick_{0};   // monotonic ms of the last pong or the connection
};
