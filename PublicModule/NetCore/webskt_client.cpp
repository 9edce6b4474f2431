#include "webskt_client.h"

#include <QDebug>
#include <QUrl>

WebSkt_Client::WebSkt_Client(const EndpointPeriods& periods, std::shared_ptr<NetClock> clock)
    : WebSkt_Core(periods, std::move(clock))
{
}

WebSkt_Client::~WebSkt_Client()
{
    deinitialize();
}

int WebSkt_Client::isCnted()
{
    return hasSocket_.load() && clock_->nowMs() - pongTick_.load() < periods_.livenessMs ? 1 : 0;
}

bool WebSkt_Client::onStart()
{
    webSocket_ = std::make_shared<QWebSocket>(QString(), QWebSocketProtocol::Version13);
    QWebSocket* socket = webSocket_.get();
    socket->setMaxAllowedIncomingMessageSize(quint64(periods_.maxWebSocketMessageBytes));
    socket->setMaxAllowedIncomingFrameSize(quint64(periods_.maxWebSocketMessageBytes));
    pingTimer_ = new QTimer;
    connect(pingTimer_, &QTimer::timeout, socket, [socket] { socket->ping(QByteArrayLiteral("WebSkt_Client")); });
    connect(socket, &QWebSocket::textMessageReceived, socket, [this](const QString& text) { receive(text); });
    connect(socket, &QWebSocket::connected, socket, [this] { onConnected(); });
    connect(socket, &QWebSocket::pong, socket, [this] { pongTick_ = clock_->nowMs(); });
    connect(this, &WebSkt_Core::sig_send_message, socket,
            [this](const CTask_FormData_WebSkt_Json& msg) { send(msg); });
    hasSocket_ = true;

    const QString host = hostAddress_.toString().remove(QStringLiteral("::ffff:"));
    const QUrl url(QStringLiteral("ws://%1:%2").arg(host).arg(hostPort_));
    QEventLoop wait;
    QTimer timer_connect_timeout;
    timer_connect_timeout.setSingleShot(true);
    connect(&timer_connect_timeout, &QTimer::timeout, &wait, &QEventLoop::quit);
    timer_connect_timeout.start(periods_.connectWaitMs);
    connectLoop_ = &wait;
    socket->open(url);
    wait.exec();
    connectLoop_ = nullptr;
    const bool connected = timer_connect_timeout.isActive();
    qInfo().noquote() << "WebSkt_Client timer_connect_timeout.isActive()" << (connected ? "true" : "false");
    return connected;
}

void WebSkt_Client::onConnected()
{
    qInfo().noquote() << "WebSkt_Client connected:" << webSocket_->peerAddress().toString();
    pongTick_ = clock_->nowMs();
    pingTimer_->start(periods_.pingMs);
    if (connectLoop_)
        connectLoop_->quit();
}

void WebSkt_Client::onFinish()
{
    hasSocket_ = false;
    if (pingTimer_) {
        pingTimer_->stop();
        pingTimer_->deleteLater();
        pingTimer_ = nullptr;
    }
    webSocket_.reset();
}

void WebSkt_Client::receive(const QString& text)
{
    CTask_FormData_WebSkt_Json record = analyseBuffer_Setup1_Json(text);
    if (!record.isValid)
        return;
    record.peer = webSocket_.get();
    emit sig_recv_message(record);
}

void WebSkt_Client::send(const CTask_FormData_WebSkt_Json& msg)
{
    if (!webSocket_)
        return;
    if (webSocket_->sendTextMessage(serialize_Setup2_Json(msg)) <= 0)
        qWarning() << "WebSkt_Client send fail!";
}
