#include "resstatisticsdatabase.h"

#include "dayfiles.h"
#include "filecopy.h"
#include "resstatisticsparam.h"
#include "statisticsclock.h"
#include "userprompt.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QJsonDocument>
#include <QRegularExpression>
#include <QSqlError>
#include <QTextCodec>
#include <QThread>

namespace {
// The worker's saves and its loads each have a connection name of their own;
// the range query makes a fresh name per call.
const QString kSaveConnection = QStringLiteral("dbResStatistics");
const QString kLoadConnection = QStringLiteral("dbFindResStatistics");

QString runningPath()
{
    return ResStatisticsParam::kRunningFile;
}

QString archivePath(const QString& date)
{
    return ResStatisticsParam::kArchiveFolder + QLatin1Char('/') + date + QStringLiteral(".db");
}
} // namespace

QString removeSuffix(const QString& path)
{
    return DayFiles::removeSuffix(path);
}

ResStatisticsDatabase::ResStatisticsDatabase(ResStatisticsParam* model, QObject* parent)
    : QObject(parent), param(model)
{
    qRegisterMetaType<QJsonObject>("QJsonObject");
    if (!QFileInfo::exists(runningPath()))
        replaceRunningByTemplate();
    QString why;
    if (!openRunningFile(&why))
        replaceDamagedRunningFile(why);
}

// Opened, SQLite finds it sound and it has its table.
bool ResStatisticsDatabase::openRunningFile(QString* why)
{
    DayFiles::Connection c(kSaveConnection, runningPath());
    if (!c.isOpen()) {
        *why = c.errorText();
        return false;
    }
    return DayFiles::isSound(c.db(), why) && DayFiles::ensureTable(c.db());
}

// A running file that is damaged is kept aside for the supplier and the day
// starts again from the template: the program runs on instead of restarting
// into the same damage.
void ResStatisticsDatabase::replaceDamagedRunningFile(const QString& why)
{
    qCritical().noquote() << "statistics: the running file is damaged:" << why;
    const QString aside = DayFiles::setAside(runningPath(), statisticsNow());
    QString again;
    if (!aside.isEmpty()) {
        qCritical().noquote() << "statistics: the damaged running file is kept as" << aside;
        replaceRunningByTemplate();
        if (openRunningFile(&again)) {
            UserPrompt::instance()->warn(tr("生产统计文件已损坏，已另存备份，\n今日统计重新开始。"));
            return;
        }
    }
    qCritical().noquote() << "statistics: no usable running file; counts are kept in memory only" << again;
    UserPrompt::instance()->warn(ResStatisticsParam::saveFailedText());
}

ResStatisticsDatabase::~ResStatisticsDatabase() = default;

// The model is asked only on its own thread (the first load at start-up);
// later the worker names an unconverted running file by the clock.
QString ResStatisticsDatabase::runningDayName() const
{
    if (param && QThread::currentThread() == param->thread())
        return param->getCurDBDate();
    return statisticsNow().date().toString(QStringLiteral("yyyy-MM-dd"));
}

QString ResStatisticsDatabase::runningGroupName() const
{
    if (param && QThread::currentThread() == param->thread())
        return param->getCurGroupName();
    return QStringLiteral("default");
}

QStringList ResStatisticsDatabase::pendingClosedDays() const
{
    QStringList dates;
    for (const ClosedDay& d : m_closedDays)
        dates << d.date;
    return dates;
}

// ============================================================ saving

bool ResStatisticsDatabase::slotSaveRecord(QString curDate, QJsonObject json, bool isMove)
{
    if (isMove) {
        // The same day closed twice (the clock went back and forth): one entry.
        bool merged = false;
        for (ClosedDay& d : m_closedDays) {
            if (d.date == curDate) {
                CountGroupList into, from;
                ResStatisticsParam::StuCountFromJson(into, d.json);
                ResStatisticsParam::StuCountFromJson(from, json);
                CountRecords::addDay(into, from);
                d.json = ResStatisticsParam::StuCountToJson(into);
                merged = true;
            }
        }
        if (!merged)
            m_closedDays.append({curDate, json});
    }
    while (!m_closedDays.isEmpty()) {
        ClosedDay& d = m_closedDays.first();
        QJsonObject merged;
        if (!saveDay(d.date, d.json) || !archiveRunning(d.date, &merged)) {
            // The running file may hold the day merged with its archive now:
            // so does the day kept here, which the next save writes again.
            if (!merged.isEmpty())
                d.json = merged;
            qWarning().noquote() << "statistics: the closed day" << d.date
                                 << "stays in the running file; its archive is tried again at the next save";
            emit sigSaveFinish(curDate, false);
            return false;
        }
        m_closedDays.removeFirst();
    }
    const bool ok = isMove || saveDay(curDate, json);
    emit sigSaveFinish(curDate, ok);
    return ok;
}

void ResStatisticsDatabase::replaceRunningByTemplate()
{
    QString error;
    if (QFileInfo::exists(ResStatisticsParam::kTemplateFile) &&
        FileCopy::copyFileAtomic(ResStatisticsParam::kTemplateFile, runningPath(), &error))
        return;
    if (!error.isEmpty())
        qWarning().noquote() << "statistics: cannot copy the template:" << error;
    // Without a template the next open makes an empty file and its table.
}

bool ResStatisticsDatabase::ensureRunningFile()
{
    if (!QFileInfo::exists(runningPath()))
        replaceRunningByTemplate();
    return true;
}

// Writes the day into the running file; a running file that holds another
// day is archived first, so that no day is ever written over another.
bool ResStatisticsDatabase::saveDay(const QString& date, const QJsonObject& json)
{
    ensureRunningFile();
    const QString held = DayFiles::storedDate(runningPath(), kSaveConnection);
    if (!held.isEmpty() && held != date) {
        qInfo().noquote() << "statistics: the running file holds" << held << "; archived before" << date
                          << "is saved";
        if (!archiveRunning(held))
            return false;
        ensureRunningFile();
    }
    DayFiles::Connection c(kSaveConnection, runningPath());
    QString error = c.errorText();
    if (c.isOpen() && DayFiles::ensureTable(c.db()) && DayFiles::writeCountJson(c.db(), json, &error))
        return true;
    qWarning().noquote() << "statistics: saving the day" << date << "failed:" << error;
    return false;
}

// Adds the counts of an existing archive into the running file, which then
// replaces it: an archive is never overwritten by a day that lacks them. The
// merged day is marked in the same transaction, so that a roll-over cut
// short before the rename does not merge the archive a second time.
bool ResStatisticsDatabase::mergeIntoRunning(const QString& archive, const QString& date, QJsonObject* merged)
{
    QJsonObject old;
    {
        DayFiles::Connection a(kSaveConnection + QStringLiteral("Archive"), archive);
        if (a.isOpen() && DayFiles::ensureTable(a.db()))
            old = loadCountFromJson(QSqlQuery(a.db()), archive);
    }
    if (old.isEmpty()) {
        // Unreadable: kept aside under a name the day list does not show.
        const QString aside = archive + QStringLiteral(".unreadable-") +
                              QString::number(statisticsNow().toMSecsSinceEpoch());
        qWarning().noquote() << "statistics: the archive" << archive << "cannot be read; kept as" << aside;
        return DayFiles::moveFile(archive, aside);
    }
    DayFiles::Connection c(kSaveConnection, runningPath());
    if (!c.isOpen())
        return false;
    CountGroupList into, from;
    ResStatisticsParam::StuCountFromJson(into, loadCountFromJson(QSqlQuery(c.db()), runningPath()));
    ResStatisticsParam::StuCountFromJson(from, old);
    CountRecords::addDay(into, from);
    const QJsonObject json = ResStatisticsParam::StuCountToJson(into);
    QString error;
    if (DayFiles::writeMergedCountJson(c.db(), json, date, &error)) {
        if (merged)
            *merged = json;
        return true;
    }
    qWarning().noquote() << "statistics: merging" << archive << "failed:" << error;
    return false;
}

// Whether the running file already holds the archive of that date (a merge
// whose rename did not happen).
bool ResStatisticsDatabase::runningHoldsArchive(const QString& date)
{
    DayFiles::Connection c(kSaveConnection, runningPath());
    return c.isOpen() && DayFiles::mergedDate(c.db()) == date;
}

bool ResStatisticsDatabase::archiveRunning(const QString& date, QJsonObject* merged)
{
    const QString folder = ResStatisticsParam::kArchiveFolder;
    const QFileInfo fi(folder);
    if ((fi.exists() && !fi.isDir()) || !QDir().mkpath(folder)) {
        qWarning().noquote() << "statistics: no archive folder" << folder;
        return false;
    }
    const QString target = archivePath(date);
    if (QFileInfo::exists(target)) {
        if (runningHoldsArchive(date))
            qInfo().noquote() << "statistics: the running file holds the archive of" << date << "already";
        else if (!mergeIntoRunning(target, date, merged))
            return false;
    }
    QString error;
    if (!DayFiles::moveFile(runningPath(), target, &error)) {
        qWarning().noquote() << "statistics: archiving" << date << "failed:" << error;
        return false;
    }
    qInfo().noquote() << "statistics: day" << date << "archived";
    replaceRunningByTemplate();
    return true;
}

// ============================================================ loading

void ResStatisticsDatabase::loadCountFromJson(QString path, QJsonObject& json)
{
    DayFiles::Connection c(kLoadConnection, path);
    if (!c.isOpen()) {
        qWarning().noquote() << "statistics: cannot open" << path << c.errorText();
        return;
    }
    json = loadCountFromJson(QSqlQuery(c.db()), path);
}

void ResStatisticsDatabase::loadCountFromJson(QString path)
{
    QJsonObject json;
    bool ok = false;
    {
        DayFiles::Connection c(kLoadConnection, path);
        ok = c.isOpen();
        if (ok)
            json = loadCountFromJson(QSqlQuery(c.db()), path);
    }
    emit sigLoadFinish(ok ? json : QJsonObject(), ok);
}

void ResStatisticsDatabase::slotUpdateRecord(QString path)
{
    loadCountFromJson(path);
}

QJsonObject ResStatisticsDatabase::loadCountFromJson(QSqlQuery query, QString path)
{
    QString text;
    if (query.exec(QStringLiteral("select value1 from resstatistics where name='statisticsjson'")) && query.next())
        text = query.value(0).toString();
    query.finish();
    if (text.isEmpty()) {
        CountGroup group;
        ResStatisticsParam::initStuCountGroup(group, QStringLiteral("default"));
        loadCountFromJson(group, query);
        CountGroupList day;
        if (removeSuffix(path) == QLatin1String("ResStatistics")) {
            day.date = runningDayName();
            group.groupName = runningGroupName();
        } else {
            day.date = removeSuffix(path);
        }
        day.groups.append(group);
        const QJsonObject converted = ResStatisticsParam::StuCountToJson(day);
        saveCountFromJson(converted, query);
        if (query.exec(QStringLiteral("select value1 from resstatistics where name='statisticsjson'")) &&
            query.next())
            text = query.value(0).toString();
        query.finish();
        if (text.isEmpty()) {
            qInfo() << "resstatistics laod statisticsjson fail";
            text = QString::fromUtf8(QJsonDocument(converted).toJson(QJsonDocument::Indented));
        }
    }
    QTextCodec* codec = QTextCodec::codecForLocale();
    return QJsonDocument::fromJson(codec ? codec->fromUnicode(text) : text.toUtf8()).object();
}

bool ResStatisticsDatabase::saveCountFromJson(QJsonObject json, QSqlQuery query)
{
    query.prepare(QStringLiteral("INSERT INTO resstatistics (name, value1, value2) VALUES (:name, :value1, :value2) "
                                 "ON CONFLICT(name) DO UPDATE SET value1 = excluded.value1, value2 = excluded.value2"));
    query.bindValue(QStringLiteral(":name"), QStringLiteral("statisticsjson"));
    query.bindValue(QStringLiteral(":value1"), QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented)));
    query.bindValue(QStringLiteral(":value2"), QString(QLatin1String("")));
    const bool ok = query.exec();
    if (!ok)
        qDebug().noquote() << "Upsert failed:" << query.lastError().text();
    query.finish();
    return ok;
}

bool ResStatisticsDatabase::loadCountFromJson(CountGroup& group, QSqlQuery& query)
{
    for (int c = 0; c < group.datas.size(); ++c)
        loadCountCamera(group.datas[c], c, query);
    loadCountCamera(group.total, 8, query);
    group.groupName = QStringLiteral("default");
    return true;
}

bool ResStatisticsDatabase::loadCountCamera(CountCamera& row, int camera, QSqlQuery query)
{
    const QString statement = QStringLiteral("select value1 ,value2 from resstatistics where name='C%1_D%2'");
    for (int d = 0; d < row.data.size(); ++d)
        loadCountDetect(row.data[d], statement.arg(camera).arg(d), query);
    loadCountDetect(row.total, statement.arg(camera).arg(8), query);
    return true;
}

bool ResStatisticsDatabase::loadCountDetect(CountDetect& row, QString statement, QSqlQuery query)
{
    if (!query.exec(statement) || !query.next()) {
        query.finish();
        return false;
    }
    auto fill = [](QList<int>& hours, const QString& text) {
        CountRecords::normaliseHours(hours);
        const QStringList tokens = text.split(QRegularExpression(QStringLiteral("\\s+")), Qt::SkipEmptyParts);
        for (int i = 0; i < tokens.size() && i < kHourSlots; ++i)
            hours[i] = tokens.at(i).toInt();
    };
    fill(row.OK, query.value(0).toString());
    fill(row.NG, query.value(1).toString());
    query.finish();
    return true;
}
