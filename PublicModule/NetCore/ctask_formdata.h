#pragma once
// The single message record of the network core (a request to send, an
// answer, every message that arrives) and the transfer timing of one task.

#include <QByteArray>
#include <QJsonObject>
#include <QList>
#include <QMap>
#include <QMetaType>
#include "netmutex.h"
#include <QString>
#include <QVariant>

#include <opencv2/core.hpp>

// Transfer times of one task. The stamps are wall-clock milliseconds for the
// report; ages are measured elsewhere on the monotonic clock.
struct TcpTsk_Info
{
    QString url;
    qint64 create_timing = -1;
    qint64 firstrecv_timing = -1;
    qint64 finishrecv_timing = -1;
    qint64 finishact_timing = -1;
    qint64 recv_times = -1;
    QString uuid;
    qint32 recvpacklength = -1;

    TcpTsk_Info() = default;
    explicit TcpTsk_Info(const QString& taskId);

    QMap<QString, QVariant> getReportParam() const;
    void tskup_chg_recvpacklength(const QList<QVariant>& params);
};

// Package kinds, which select the body writer.
enum CTask_PkgType { PkgType_Empty = 0, PkgType_Json = 1, PkgType_Multipart = 2, PkgType_File = 3 };

class CTask_FormData
{
public:
    QString peerIp;
    int peerPort = 0;
    QString method = QStringLiteral("POST");
    QString url;
    QString taskId;
    int sessionId = -1; // send: -1 every session, -2 none; receipt: arrival session
    QString contentType;
    int statusCode = 200;
    int resultCode = 0;
    QString message = QStringLiteral("OK");
    QString deviceId;
    QString userId;
    QMap<QString, QString> queryMap;
    QMap<QString, QString> headerMap;
    QByteArray rawBody;
    QJsonObject jsonObject;
    QMap<QString, QVariant> formParts;
    QMap<QString, cv::Mat> images;
    QMap<QString, QByteArray> files;
    QList<TcpTsk_Info> timingList; // guarded by timingMutex
    mutable NetMutex timingMutex;

    CTask_FormData() = default;
    CTask_FormData(const CTask_FormData& other);
    // Moves every field but the timing list, which is copied: the source
    // keeps it.
    CTask_FormData(CTask_FormData&& other) noexcept;
    CTask_FormData& operator=(const CTask_FormData& other);
    ~CTask_FormData();

    int getTaskPkgType() const;
    // Not const: a 404 or 503 response has its message and result code
    // rewritten to the standard wording.
    QString getResponseFirstLine();

    bool isRequest() const { return !url.isEmpty(); }
    // A copy of the timing list taken under its mutex.
    QList<TcpTsk_Info> timingCopy() const;
    // Replaces the timing list under its mutex.
    void setTimingList(const QList<TcpTsk_Info>& list);

private:
    void copyFieldsFrom(const CTask_FormData& other);
};

Q_DECLARE_METATYPE(CTask_FormData)
