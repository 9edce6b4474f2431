#pragma once
// WebSocket end points exchanging JSON messages ({"data","url","user_agent"}
// as one compact text frame): the loop thread, the message record and its
// JSON form shared by the server and the client.

#include "endpointperiods.h"
#include "netcoresettings.h"
#include "reactorloop.h"

#include <QHostAddress>
#include <QJsonObject>
#include <QMetaType>
#include <QObject>
#include <QString>

struct CTask_FormData_WebSkt_Json
{
    bool isValid = false;
    void* peer = nullptr; // the QWebSocket it came from or goes to; null: none in particular
    QString url;
    QString user_agent;
    QJsonObject data;
};
Q_DECLARE_METATYPE(CTask_FormData_WebSkt_Json)

class WebSkt_Core : public QObject
{
    Q_OBJECT
public:
    explicit WebSkt_Core(const EndpointPeriods& periods = EndpointPeriods(),
                         std::shared_ptr<NetClock> clock = NetClock::steady());
    ~WebSkt_Core() override;

    virtual int isCnted() = 0;
    // Stops, stores the address and starts again: how an end point is
    // started from outside.
    virtual bool reAction(const QHostAddress& address, quint16 port);
    // Any thread.
    virtual void sendTextMessage(CTask_FormData_WebSkt_Json msg);
    virtual bool isRunning();
    virtual bool onStart() = 0;
    virtual void onFinish() = 0;
    virtual bool initialize();
    virtual void deinitialize();

    static CTask_FormData_WebSkt_Json analyseBuffer_Setup1_Json(const QString& text);
    static QString serialize_Setup2_Json(const CTask_FormData_WebSkt_Json& msg);

signals:
    void readyToClose();
    void sig_send_message(CTask_FormData_WebSkt_Json formdata);
    void sig_recv_message(CTask_FormData_WebSkt_Json formdata);

protected:
    QHostAddress hostAddress_;
    quint16 hostPort_ = 0;
    const EndpointPeriods periods_;
    std::shared_ptr<NetClock> clock_;

private:
    ReactorLoop loop_;
};
