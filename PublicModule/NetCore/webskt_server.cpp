#include "webskt_server.h"

#include <QDebug>

WebSkt_Server::WebSkt_Server(const EndpointPeriods& periods, std::shared_ptr<NetClock> clock)
    : WebSkt_Core(periods, std::move(clock))
{
}

WebSkt_Server::~WebSkt_Server()
{
    deinitialize();
}

int WebSkt_Server::isCnted()
{
    std::shared_lock<std::shared_mutex> lock(clientLock_);
    return clientList_.size();
}

bool WebSkt_Server::onStart()
{
    webSocketServer_ =
        std::make_shared<QWebSocketServer>(QStringLiteral("websocket"), QWebSocketServer::NonSecureMode);
    QWebSocketServer* server = webSocketServer_.get();
    connect(server, &QWebSocketServer::newConnection, server, [this] { acceptClients(); });
    connect(this, &WebSkt_Core::sig_send_message, server,
            [this](const CTask_FormData_WebSkt_Json& msg) { send(msg); });
    if (!server->listen(hostAddress_, hostPort_)) {
        qInfo() << "websocket listen fail";
        return false;
    }
    serverPort_ = server->serverPort();
    return true;
}

void WebSkt_Server::onFinish()
{
    {
        std::unique_lock<std::shared_mutex> lock(clientLock_);
        clientList_.clear();
    }
    serverPort_ = 0;
    webSocketServer_.reset(); // its accepted sockets go with it
}

void WebSkt_Server::acceptClients()
{
    while (webSocketServer_ && webSocketServer_->hasPendingConnections()) {
        QWebSocket* socket = webSocketServer_->nextPendingConnection();
        if (!socket)
            return;
        qInfo() << "WebSkt_Server has new client connected!";
        {
            std::unique_lock<std::shared_mutex> lock(clientLock_);
            if (clientList_.size() >= periods_.maxWebSocketClients) {
                lock.unlock();
                qWarning().noquote() << "WebSkt_Server: refused a client from" << socket->peerAddress().toString()
                                     << "- already" << periods_.maxWebSocketClients << "clients";
                socket->close(QWebSocketProtocol::CloseCodeTooMuchData, QStringLiteral("too many clients"));
                socket->deleteLater();
                continue;
            }
            clientList_.append(socket);
        }
        socket->setMaxAllowedIncomingMessageSize(quint64(periods_.maxWebSocketMessageBytes));
        socket->setMaxAllowedIncomingFrameSize(quint64(periods_.maxWebSocketMessageBytes));
        connect(socket, &QWebSocket::textMessageReceived, socket,
                [this, socket](const QString& text) { receive(socket, text); });
        connect(socket, &QWebSocket::disconnected, socket, [this, socket] { dropClient(socket); });
    }
}

void WebSkt_Server::receive(QWebSocket* socket, const QString& text)
{
    CTask_FormData_WebSkt_Json record = analyseBuffer_Setup1_Json(text);
    if (!record.isValid)
        return;
    record.peer = socket;
    emit sig_recv_message(record);
}

void WebSkt_Server::dropClient(QWebSocket* socket)
{
    qInfo().noquote() << "WebSkt_Server had one client disconnected:" << socket->peerAddress().toString();
    socket->deleteLater();
    std::unique_lock<std::shared_mutex> lock(clientLock_);
    clientList_.removeAll(socket);
}

void WebSkt_Server::send(const CTask_FormData_WebSkt_Json& msg)
{
    std::shared_lock<std::shared_mutex> lock(clientLock_);
    QList<QWebSocket*> targets;
    if (!msg.peer) {
        targets = clientList_;
    } else if (clientList_.contains(static_cast<QWebSocket*>(msg.peer))) {
        targets << static_cast<QWebSocket*>(msg.peer);
    } else {
        // Meant for one client that has gone: nobody else may read it.
        qInfo().noquote() << "WebSkt_Server: message" << msg.user_agent << "for a client that has gone dropped";
        return;
    }
    const QString text = serialize_Setup2_Json(msg);
    for (QWebSocket* socket : qAsConst(targets))
        if (socket->sendTextMessage(text) <= 0)
            qWarning() << "QWebSocket send fail!";
}
