#pragma once
// The production day of an install folder made to start half a day from
// now ("resstatistics.json"), so that a test counting into the running day
// never sees the statistics close it, whatever the hour it runs at.

#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QString>
#include <QTime>

inline bool placeDayStartAway(const QString& installFolder)
{
    const int morning = (QTime::currentTime().hour() + 12) % 24;
    QFile shifts(installFolder + QStringLiteral("/resstatistics.json"));
    if (!shifts.open(QIODevice::WriteOnly))
        return false;
    const QJsonObject hours{{"morningsStart", morning},
                            {"morningsEnd", (morning + 12) % 24},
                            {"nightStart", (morning + 12) % 24},
                            {"nightEnd", morning}};
    return shifts.write(QJsonDocument(hours).toJson()) > 0 && shifts.flush();
}
