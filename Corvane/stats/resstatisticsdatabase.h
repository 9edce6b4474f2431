#pragma once
// The statistics database worker: all day-file work of the statistics model.
// Made on the GUI thread (it makes sure of the running file and loads it
// once there), then moved to a thread of its own where it writes the running
// day every minute, archives it at the roll-over and loads day files for the
// screen. Also home of the range query of the HTTP API (static).
//
// No closed day is lost: a day whose archive fails stays in the running file
// and in memory and is archived again at every following save; a running file
// that holds another day than the one to save is archived first; an archive
// of a date that exists already is merged slot by slot, once, even when the
// program is killed half-way (the merged running file carries a mark).

#include "countrecords.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSqlQuery>
#include <QString>

class ResStatisticsParam;

class ResStatisticsDatabase : public QObject
{
    Q_OBJECT
public:
    ResStatisticsDatabase(ResStatisticsParam* param, QObject* parent = nullptr);
    ~ResStatisticsDatabase() override;

    // Loads a day file into json (left unchanged when the file does not open).
    void loadCountFromJson(QString path, QJsonObject& json);
    // The count JSON of the open file behind the query; converts a file of
    // the older row layout (path names the day).
    QJsonObject loadCountFromJson(QSqlQuery query, QString path);
    bool saveCountFromJson(QJsonObject json, QSqlQuery query);
    // Older row layout: fills a prepared group / camera row / detect row.
    static bool loadCountFromJson(CountGroup& group, QSqlQuery& query);
    static bool loadCountCamera(CountCamera& row, int camera, QSqlQuery query);
    static bool loadCountDetect(CountDetect& row, QString statement, QSqlQuery query);

    // The production-count range query: hour series of inspected and NG
    // parts between two local times ("yyyy-MM-dd hh:mm:ss"). False, and no
    // key set, when a time does not parse or the range is longer than 366 days.
    // Days without a file are laid out for camerasFound cameras (-1: as many
    // as the camera manager found). Any thread, one query at a time, on read-
    // only connections of its own; off the GUI thread give the group (an
    // empty one is the live settings' current group, read on the GUI thread)
    // and camerasFound.
    static bool loadCount(QString start, QString finish, QJsonObject& result, QString group,
                          int camerasFound = -1);
    // The query keeps the groups it read from unchanged archived day files;
    // this forgets them (measurements of a first query).
    static void clearQueryCache();

    // Closed days not archived yet (their archive failed), oldest first.
    QStringList pendingClosedDays() const;

public slots:
    // Writes the day into the running file (isMove: closes it and archives
    // it), closed days whose archive failed first; false when not all of it
    // was written. Reported through sigSaveFinish too.
    bool slotSaveRecord(QString curDate, QJsonObject json, bool isMove);
    void slotUpdateRecord(QString path);
    void loadCountFromJson(QString path);

signals:
    void sigLoadFinish(QJsonObject json, bool ok);
    // After every save: whether the day was written (and, for a closed day,
    // archived together with every closed day before it).
    void sigSaveFinish(QString date, bool ok);

private:
    struct ClosedDay
    {
        QString date;
        QJsonObject json;
    };
    bool ensureRunningFile();
    bool openRunningFile(QString* why);
    void replaceDamagedRunningFile(const QString& why);
    bool saveDay(const QString& date, const QJsonObject& json);
    // merged (optional) receives the day as merged with an existing archive.
    bool archiveRunning(const QString& date, QJsonObject* merged = nullptr);
    bool mergeIntoRunning(const QString& archive, const QString& date, QJsonObject* merged);
    bool runningHoldsArchive(const QString& date);
    void replaceRunningByTemplate();
    QString runningDayName() const;
    QString runningGroupName() const;

    ResStatisticsParam* param = nullptr;
    QList<ClosedDay> m_closedDays;
};

// The file name of a path without folder and extension ("./ResStatistics/2024-05-01.db"
// gives "2024-05-01").
QString removeSuffix(const QString& path);
