#include "webskt_core.h"

#include <QDateTime>
#include <QDebug>
#include <QJsonDocument>

WebSkt_Core::WebSkt_Core(const EndpointPeriods& periods, std::shared_ptr<NetClock> clock)
    : periods_(periods), clock_(std::move(clock))
{
    qRegisterMetaType<CTask_FormData_WebSkt_Json>("CTask_FormData_WebSkt_Json");
}

// The derived end points stop the loop in their own destructors, while
// their onFinish is still theirs.
WebSkt_Core::~WebSkt_Core() = default;

bool WebSkt_Core::isRunning()
{
    return loop_.isRunning();
}

bool WebSkt_Core::initialize()
{
    if (isRunning())
        return false;
    ReactorLoop::Steps steps;
    steps.onStart = [this] { return onStart(); };
    steps.onFinish = [this] { onFinish(); };
    return loop_.start(steps);
}

void WebSkt_Core::deinitialize()
{
    if (!isRunning())
        return;
    if (loop_.onLoopThread()) {
        qWarning() << metaObject()->className() << "deinitialize called on its own loop thread; ignored";
        return;
    }
    emit readyToClose();
    loop_.stop();
}

bool WebSkt_Core::reAction(const QHostAddress& address, quint16 port)
{
    deinitialize();
    hostAddress_ = address;
    hostPort_ = port;
    return initialize();
}

void WebSkt_Core::sendTextMessage(CTask_FormData_WebSkt_Json msg)
{
    if (msg.user_agent.isEmpty())
        msg.user_agent = QStringLiteral("sc_webskt#")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd_hhmmss_zzz"));
    emit sig_send_message(msg);
}

CTask_FormData_WebSkt_Json WebSkt_Core::analyseBuffer_Setup1_Json(const QString& text)
{
    CTask_FormData_WebSkt_Json record;
    QJsonParseError error;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8(), &error);
    if (error.error != QJsonParseError::NoError)
        return record;
    const QJsonObject obj = doc.object();
    if (!obj.contains(QLatin1String("url")) || !obj.contains(QLatin1String("user_agent")))
        return record;
    record.url = obj.value(QLatin1String("url")).toString();
    record.user_agent = obj.value(QLatin1String("user_agent")).toString();
    const QJsonValue data = obj.value(QLatin1String("data"));
    if (data.isObject()) {
        record.data = data.toObject();
        record.isValid = true;
    }
    return record;
}

QString WebSkt_Core::serialize_Setup2_Json(const CTask_FormData_WebSkt_Json& msg)
{
    // QJsonObject keeps its keys sorted: "data", "url", "user_agent".
    QJsonObject obj;
    obj.insert(QLatin1String("url"), msg.url);
    obj.insert(QLatin1String("user_agent"), msg.user_agent);
    obj.insert(QLatin1String("data"), msg.data);
    return QString::fromUtf8(QJsonDocument(obj).toJson(QJsonDocument::Compact));
}
