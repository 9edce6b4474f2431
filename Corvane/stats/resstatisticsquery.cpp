// The production-count range query of the HTTP API: hour-by-hour series of
// inspected and NG parts of one parameter group between two local times, for
// the whole cycle, per camera, per detect and per detect and camera. Days and
// rows without data are filled with zeros so that every series has one value
// per hour of the range.
//
// The series are built in plain vectors and turned into JSON once at the end;
// after every day all of them have the same length, whatever a day file holds.

#include "cameramanager.h"
#include "dayfiles.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "statisticsclock.h"
#include "wizardpara.h"

#include <QAtomicInt>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QMutex>
#include <QSqlQuery>
#include <QThread>
#include <QThreadPool>
#include <QtConcurrent>

#include <vector>

#include <sys/stat.h>

namespace {

const QString kTimeFormat = QStringLiteral("yyyy-MM-dd hh:mm:ss");
QAtomicInt g_queryCalls;

struct Series
{
    std::vector<int> all;
    std::vector<int> ng;
};

struct DetectSeries
{
    Series total;
    std::vector<Series> cams;
    bool indexed = false; // created while a day without data was filled
};

Series zeroSeries(int length)
{
    Series s;
    s.all.assign(size_t(length), 0);
    s.ng.assign(size_t(length), 0);
    return s;
}

QJsonArray toJson(const std::vector<int>& values)
{
    QJsonArray a;
    for (int v : values)
        a.append(v);
    return a;
}

class RangeSeries
{
public:
    int length() const { return m_length; }

    void growCameras(std::vector<Series>& cams, int n) const
    {
        while (int(cams.size()) < n)
            cams.push_back(zeroSeries(m_length));
    }

    void growDetects(int n, bool indexed)
    {
        while (int(m_detects.size()) < n) {
            DetectSeries d;
            d.total = zeroSeries(m_length);
            // Shaped like the first element, as many camera series as it has.
            if (!m_detects.empty())
                growCameras(d.cams, int(m_detects.front().cams.size()));
            d.indexed = indexed;
            m_detects.push_back(d);
        }
    }

    // Makes room for a day: the rows it needs, then n more hour slots of zeros.
    void openDay(int cameras, int detects, bool indexed, int n)
    {
        growCameras(m_cams, cameras);
        growDetects(detects, indexed);
        for (DetectSeries& d : m_detects)
            growCameras(d.cams, cameras);
        auto extend = [n](Series& s) {
            s.all.resize(s.all.size() + size_t(n), 0);
            s.ng.resize(s.ng.size() + size_t(n), 0);
        };
        extend(m_total);
        for (Series& s : m_cams)
            extend(s);
        for (DetectSeries& d : m_detects) {
            extend(d.total);
            for (Series& s : d.cams)
                extend(s);
        }
        m_dayOffset = m_length;
        m_length += n;
    }

    // The series of a row: camera and detect -1 stand for the all-camera and
    // the whole-cycle rows.
    Series* series(int camera, int detect)
    {
        if (detect == -1) {
            if (camera == -1)
                return &m_total;
            return camera >= 0 && camera < int(m_cams.size()) ? &m_cams[size_t(camera)] : nullptr;
        }
        if (detect < 0 || detect >= int(m_detects.size()))
            return nullptr;
        DetectSeries& d = m_detects[size_t(detect)];
        if (camera == -1)
            return &d.total;
        return camera >= 0 && camera < int(d.cams.size()) ? &d.cams[size_t(camera)] : nullptr;
    }

    // The day's row values of hours first .. end-1.
    void put(int camera, int detect, const CountDetect& row, int first, int end)
    {
        Series* s = series(camera, detect);
        if (!s)
            return;
        for (int h = first; h < end; ++h) {
            const int ok = h < row.OK.size() ? row.OK.at(h) : 0;
            const int ng = h < row.NG.size() ? row.NG.at(h) : 0;
            const size_t at = size_t(m_dayOffset + h - first);
            s->all[at] = ok + ng;
            s->ng[at] = ng;
        }
    }

    void writeInto(QJsonObject& result) const
    {
        QJsonArray allDetail, ngDetail, every;
        for (const Series& s : m_cams) {
            allDetail.append(toJson(s.all));
            ngDetail.append(toJson(s.ng));
        }
        for (size_t i = 0; i < m_detects.size(); ++i) {
            const DetectSeries& d = m_detects[i];
            QJsonArray camsAll, camsNg;
            for (const Series& s : d.cams) {
                camsAll.append(toJson(s.all));
                camsNg.append(toJson(s.ng));
            }
            QJsonObject e;
            e.insert(QStringLiteral("detect_index_all"), toJson(d.total.all));
            e.insert(QStringLiteral("detect_index_ng"), toJson(d.total.ng));
            e.insert(QStringLiteral("detect_index_all_detail"), camsAll);
            e.insert(QStringLiteral("detect_index_ng_detail"), camsNg);
            if (d.indexed)
                e.insert(QStringLiteral("detect_index"), int(i) + 1);
            every.append(e);
        }
        result.insert(QStringLiteral("detect_all"), toJson(m_total.all));
        result.insert(QStringLiteral("detect_ng"), toJson(m_total.ng));
        result.insert(QStringLiteral("detect_all_detail"), allDetail);
        result.insert(QStringLiteral("detect_ng_detail"), ngDetail);
        result.insert(QStringLiteral("every_detect"), every);
    }

private:
    int m_length = 0;
    int m_dayOffset = 0;
    Series m_total;
    std::vector<Series> m_cams;
    std::vector<DetectSeries> m_detects;
};

// The hour slots of a production day that lie in the range: false when none
// can (the day ends before the start or begins after the finish).
bool slotWindow(const QDateTime& dayStart, const QDateTime& start, const QDateTime& finish, int& first, int& end)
{
    first = 0;
    end = 24;
    const qint64 s = dayStart.secsTo(start);
    if (s > 86399)
        return false;
    if (s > 3599)
        first = int(s / 3600);
    const qint64 e = dayStart.secsTo(finish);
    if (e < 0)
        return false;
    if (e < 82800)
        end = int(e / 3600) + 1;
    return true;
}

// The count JSON of an open day file; a file of the older row layout is read
// as one group (converted in memory only: the query never writes).
QJsonObject readDayFile(const QString& path, const QString& connection, const QString& olderDate,
                        const QString& olderGroup, bool* opened)
{
    *opened = false;
    if (!QFileInfo::exists(path))
        return {};
    DayFiles::Connection c(connection, path, true);
    if (!c.isOpen())
        return {};
    *opened = true;
    const QByteArray text = DayFiles::readCountBytes(c.db());
    if (!text.isEmpty())
        return QJsonDocument::fromJson(text).object();
    CountGroup group;
    ResStatisticsParam::initStuCountGroup(group, QStringLiteral("default"));
    QSqlQuery q(c.db());
    ResStatisticsDatabase::loadCountFromJson(group, q);
    group.groupName = olderGroup;
    CountGroupList day;
    day.date = olderDate;
    day.groups.append(group);
    return ResStatisticsParam::StuCountToJson(day);
}

// The production day now in progress, for a running file that does not name it.
QString currentProductionDate()
{
    ResStatisticsParam* model = ResStatisticsParam::existingInstance();
    if (model && QThread::currentThread() == model->thread())
        return model->getCurDBDate();
    const QDateTime now = statisticsNow();
    const QDate date = now.time().hour() < 8 ? now.date().addDays(-1) : now.date();
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

// The requested group of a day, the groups of that name summed; false when
// the day has no such group.
bool groupOfDay(const CountGroupList& day, const QString& name, CountGroup& out)
{
    bool found = false;
    for (const CountGroup& g : day.groups) {
        if (g.groupName != name)
            continue;
        if (!found)
            out = g;
        else
            CountRecords::addGroup(out, g);
        found = true;
    }
    return found;
}

struct DayData
{
    bool found = false;
    CountGroup group;
};

// The requested group of one production day: its archived file, and the
// running file when that holds this day (a day archived before, when the
// clock went back, and running again: both count).
DayData readDay(const QDate& date, const QString& group, const QString& connection,
                const CountGroupList* runningDay)
{
    const QString name = date.toString(QStringLiteral("yyyy-MM-dd"));
    bool opened = false;
    const QJsonObject json =
        readDayFile(ResStatisticsParam::kArchiveFolder + QLatin1Char('/') + name + QStringLiteral(".db"), connection,
                    name, QStringLiteral("default"), &opened);
    CountGroupList day;
    ResStatisticsParam::StuCountFromJson(day, json);
    if (runningDay && runningDay->date == name) {
        CountRecords::addDay(day, *runningDay);
        opened = true;
    }
    DayData out;
    out.found = opened && groupOfDay(day, group, out.group);
    return out;
}

// Archived day files change only by being replaced (a merge renames a new
// file into place), so a file whose inode, size and modification time are
// unchanged still holds what was read from it. The HTTP clients ask for the
// same ranges again and again; the groups read are kept for them.
struct FileStamp
{
    quint64 inode = 0;
    qint64 size = -1;
    qint64 mtimeNs = 0;
    bool operator==(const FileStamp& o) const { return inode == o.inode && size == o.size && mtimeNs == o.mtimeNs; }
};

bool stampOf(const QString& path, FileStamp& out)
{
    struct stat st;
    if (::stat(QFile::encodeName(path).constData(), &st) != 0)
        return false;
    out.inode = quint64(st.st_ino);
    out.size = qint64(st.st_size);
    out.mtimeNs = qint64(st.st_mtim.tv_sec) * 1000000000 + st.st_mtim.tv_nsec;
    return true;
}

struct CachedDay
{
    FileStamp stamp;
    DayData data;
};
// Looked up before and filled after the pool's work, by one query at a time.
QHash<QString, CachedDay> g_dayCache;
// Queries run one at a time, on whichever thread calls them.
QMutex g_queryMutex;
constexpr int kDayCacheLimit = 800;

QString archivePathOf(const QDate& date)
{
    return ResStatisticsParam::kArchiveFolder + QLatin1Char('/') + date.toString(QStringLiteral("yyyy-MM-dd")) +
           QStringLiteral(".db");
}

QString cacheKey(const QString& group, const QDate& date)
{
    return group + QLatin1Char('\n') + QDir::current().absoluteFilePath(archivePathOf(date));
}

// Reads the days that are not known yet on a few threads of the query's own
// pool (most of the query's time is opening and parsing day files); the
// caller still waits for all of them.
QVector<DayData> readDays(const QVector<QDate>& dates, const QString& group, const QString& connection,
                          const CountGroupList* runningDay)
{
    QVector<DayData> days(dates.size());
    QVector<FileStamp> stamps(dates.size());
    QVector<int> toRead;
    const QString runningName = runningDay ? runningDay->date : QString();
    for (int i = 0; i < dates.size(); ++i) {
        const QString path = archivePathOf(dates.at(i));
        const bool running = dates.at(i).toString(QStringLiteral("yyyy-MM-dd")) == runningName;
        const bool stamped = !running && stampOf(path, stamps[i]);
        const auto hit = stamped ? g_dayCache.constFind(cacheKey(group, dates.at(i))) : g_dayCache.constEnd();
        if (hit != g_dayCache.constEnd() && hit->stamp == stamps.at(i))
            days[i] = hit->data;
        else
            toRead << i;
    }
    static QThreadPool pool;
    const int lanes = qMax(1, qMin(pool.maxThreadCount(), toRead.size()));
    QVector<QFuture<void>> work;
    for (int lane = 0; lane < lanes && !toRead.isEmpty(); ++lane) {
        work << QtConcurrent::run(&pool, [&, lane] {
            const QString name = connection + QStringLiteral("_%1").arg(lane);
            for (int k = lane; k < toRead.size(); k += lanes)
                days[toRead.at(k)] = readDay(dates.at(toRead.at(k)), group, name, runningDay);
        });
    }
    for (QFuture<void>& f : work)
        f.waitForFinished();
    if (g_dayCache.size() > kDayCacheLimit)
        g_dayCache.clear();
    for (int i : toRead) {
        // Only files that were there before the read and are unchanged after it.
        FileStamp after;
        if (stamps.at(i).size >= 0 && stampOf(archivePathOf(dates.at(i)), after) && after == stamps.at(i))
            g_dayCache.insert(cacheKey(group, dates.at(i)), {after, days.at(i)});
    }
    return days;
}

int detectRowsOf(const CountGroup& g)
{
    int n = g.total.data.size();
    for (const CountCamera& c : g.datas)
        n = qMax(n, c.data.size());
    return n;
}

void addDayWithData(RangeSeries& series, const CountGroup& g, const QDate& date, const QDateTime& start,
                    const QDateTime& finish)
{
    const int hour = ((g.morningStart % 24) + 24) % 24;
    int first = 0, end = 0;
    if (!slotWindow(QDateTime(date, QTime(hour, 0)), start, finish, first, end))
        return;
    series.openDay(g.datas.size(), detectRowsOf(g), false, qMax(0, end - first));
    series.put(-1, -1, g.total.total, first, end);
    for (int d = 0; d < g.total.data.size(); ++d)
        series.put(-1, d, g.total.data.at(d), first, end);
    for (int c = 0; c < g.datas.size(); ++c) {
        const CountCamera& cam = g.datas.at(c);
        series.put(c, -1, cam.total, first, end);
        for (int d = 0; d < cam.data.size(); ++d)
            series.put(c, d, cam.data.at(d), first, end);
    }
}

void addDayWithoutData(RangeSeries& series, const QDate& date, const QDateTime& start, const QDateTime& finish,
                       int cameras, int detects)
{
    int first = 0, end = 0;
    if (!slotWindow(QDateTime(date, QTime(8, 0)), start, finish, first, end))
        return;
    series.openDay(cameras, detects, true, qMax(0, end - first));
}

} // namespace

void ResStatisticsDatabase::clearQueryCache()
{
    QMutexLocker lock(&g_queryMutex);
    g_dayCache.clear();
}

bool ResStatisticsDatabase::loadCount(QString start, QString finish, QJsonObject& result, QString group,
                                      int camerasFound)
{
    QMutexLocker lock(&g_queryMutex);
    if (group.isEmpty())
        group = liveSettings().getCurGroupName();
    const QDateTime from = QDateTime::fromString(start, kTimeFormat);
    const QDateTime to = QDateTime::fromString(finish, kTimeFormat);
    if (!from.isValid() || !to.isValid() || to > from.addDays(366))
        return false;

    const QString connection = QStringLiteral("dbQueryResStatistics%1").arg(g_queryCalls.fetchAndAddRelaxed(1));
    if (camerasFound < 0)
        camerasFound = CameraManager::getInstance()->cameraInfos.size();

    // The running file stands for the production day it holds.
    bool runningOpened = false;
    CountGroupList runningDay;
    ResStatisticsParam::StuCountFromJson(
        runningDay,
        readDayFile(ResStatisticsParam::kRunningFile, connection, currentProductionDate(), group, &runningOpened));

    // The walk begins with the day before the start date, whose production
    // day holds the hours before the start date's morning start.
    QVector<QDate> dates;
    QDateTime cursor = from.addDays(-2);
    while (cursor < to) {
        cursor = cursor.addDays(1);
        dates << cursor.date();
    }
    const QVector<DayData> days = readDays(dates, group, connection, runningOpened ? &runningDay : nullptr);

    RangeSeries series;
    for (int i = 0; i < dates.size(); ++i) {
        if (days.at(i).found)
            addDayWithData(series, days.at(i).group, dates.at(i), from, to);
        else
            addDayWithoutData(series, dates.at(i), from, to, camerasFound, gDNum);
    }
    series.writeInto(result);
    return true;
}
