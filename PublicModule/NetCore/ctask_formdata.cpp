#include "ctask_formdata.h"

#include "publictools.h"


#include <QStringList>

TcpTsk_Info::TcpTsk_Info(const QString& taskId) : create_timing(gettimeofday_ms()), uuid(taskId) {}

QMap<QString, QVariant> TcpTsk_Info::getReportParam() const
{
    QMap<QString, QVariant> map;
    map.insert(QStringLiteral("_tsk_url"), url);
    map.insert(QStringLiteral("_tsk_create_timing"), create_timing);
    map.insert(QStringLiteral("_tsk_firstrecv_timing"), firstrecv_timing);
    map.insert(QStringLiteral("_tsk_finishrecv_timing"), finishrecv_timing);
    map.insert(QStringLiteral("_tsk_finishact_timing"), finishact_timing);
    map.insert(QStringLiteral("_tsk_recv_times"), recv_times);
    map.insert(QStringLiteral("_tsk_uuid"), uuid);
    map.insert(QStringLiteral("_tsk_recvpacklength"), int(recvpacklength));
    return map;
}

void TcpTsk_Info::tskup_chg_recvpacklength(const QList<QVariant>& params)
{
    if (!params.isEmpty() && params.first().userType() == QMetaType::Int)
        recvpacklength = params.first().toInt();
}

// A record crosses threads as the argument of a queued signal: Qt copies it
// into its event on the sending thread and the slot copies it out on the
// receiving one, ordered by Qt's own locks, which the race detector does
// not see. So whatever writes a whole record publishes it, and every copy
// from a record first takes what that writer published.
void CTask_FormData::copyFieldsFrom(const CTask_FormData& other)
{
    NET_TSAN_ACQUIRE(&other);
    peerIp = other.peerIp;
    peerPort = other.peerPort;
    method = other.method;
    url = other.url;
    taskId = other.taskId;
    sessionId = other.sessionId;
    contentType = other.contentType;
    statusCode = other.statusCode;
    resultCode = other.resultCode;
    message = other.message;
    deviceId = other.deviceId;
    userId = other.userId;
    queryMap = other.queryMap;
    headerMap = other.headerMap;
    rawBody = other.rawBody;
    jsonObject = other.jsonObject;
    formParts = other.formParts;
    images = other.images;
    files = other.files;
}

CTask_FormData::CTask_FormData(const CTask_FormData& other)
{
    copyFieldsFrom(other);
    timingList = other.timingCopy();
    NET_TSAN_RELEASE(this);
}

CTask_FormData::CTask_FormData(CTask_FormData&& other) noexcept
    : peerIp(std::move(other.peerIp)),
      peerPort(other.peerPort),
      method(std::move(other.method)),
      url(std::move(other.url)),
      taskId(std::move(other.taskId)),
      sessionId(other.sessionId),
      contentType(std::move(other.contentType)),
      statusCode(other.statusCode),
      resultCode(other.resultCode),
      message(std::move(other.message)),
      deviceId(std::move(other.deviceId)),
      userId(std::move(other.userId)),
      queryMap(std::move(other.queryMap)),
      headerMap(std::move(other.headerMap)),
      rawBody(std::move(other.rawBody)),
      jsonObject(std::move(other.jsonObject)),
      formParts(std::move(other.formParts)),
      images(std::move(other.images)),
      files(std::move(other.files)),
      timingList(other.timingCopy())
{
    NET_TSAN_RELEASE(this);
}

CTask_FormData& CTask_FormData::operator=(const CTask_FormData& other)
{
    if (this == &other)
        return *this;
    copyFieldsFrom(other);
    // Own mutex first, then the source's.
    NetMutexLocker own(&timingMutex);
    NetMutexLocker theirs(&other.timingMutex);
    timingList = other.timingList;
    NET_TSAN_RELEASE(this);
    return *this;
}

CTask_FormData::~CTask_FormData()
{
    // A queued argument that no slot copied out is destroyed on the
    // receiving thread all the same.
    NET_TSAN_ACQUIRE(this);
    timingList.clear();
}

QList<TcpTsk_Info> CTask_FormData::timingCopy() const
{
    NetMutexLocker lock(&timingMutex);
    return timingList;
}

void CTask_FormData::setTimingList(const QList<TcpTsk_Info>& list)
{
    NetMutexLocker lock(&timingMutex);
    timingList = list;
}

int CTask_FormData::getTaskPkgType() const
{
    if (!images.isEmpty())
        return PkgType_Multipart;
    if (!files.isEmpty())
        return PkgType_File;
    if (!jsonObject.isEmpty())
        return PkgType_Json;
    return PkgType_Empty;
}

namespace {
QString requestTarget(const QString& url, const QMap<QString, QString>& queryMap)
{
    QStringList pairs;
    for (auto it = queryMap.constBegin(); it != queryMap.constEnd(); ++it) {
        QString value = it.value();
        value.remove(QLatin1Char('&')).remove(QLatin1Char('#')).remove(QLatin1Char('='));
        if (!value.isEmpty())
            pairs << it.key() + QLatin1Char('=') + value;
    }
    if (pairs.isEmpty())
        return url;
    return url + QLatin1Char('?') + pairs.join(QLatin1Char('&'));
}
} // namespace

QString CTask_FormData::getResponseFirstLine()
{
    if (!url.isEmpty())
        return QStringLiteral("%1 %2 HTTP/1.1").arg(method).arg(requestTarget(url, queryMap));
    if (statusCode == 404) {
        message = QStringLiteral("no found url");
        resultCode = -1;
        return QStringLiteral("HTTP/1.1 %1 Not Found").arg(statusCode);
    }
    if (statusCode == 503) {
        message = QStringLiteral("服务器忙碌中");
        resultCode = -1;
        return QStringLiteral("HTTP/1.1 %1 Service Unavailable").arg(statusCode);
    }
    return QStringLiteral("HTTP/1.1 %1 OK").arg(statusCode);
}
