#include "resstatisticsparam.h"

#include "mainglobals.h"
#include "miscfunc.h"
#include "resstatisticsdatabase.h"
#include "statisticsclock.h"
#include "wizardpara.h"

#include <QDebug>
#include <QFile>
#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <memory>

const QString ResStatisticsParam::kRunningFile = QStringLiteral("ResStatistics.db");
const QString ResStatisticsParam::kTemplateFile = QStringLiteral("ResStatisticsNULL.db");
const QString ResStatisticsParam::kArchiveFolder = QStringLiteral("./ResStatistics");
const QString ResStatisticsParam::kConfigFile = QStringLiteral("resstatistics.json");

namespace {
ResStatisticsParam* g_instance = nullptr;
constexpr int kMaxDetects = 8;

int wrapHour(int h)
{
    return ((h % 24) + 24) % 24;
}

bool dayHasCounts(const CountGroupList& day)
{
    auto any = [](const QList<int>& l) {
        for (int v : l)
            if (v != 0)
                return true;
        return false;
    };
    auto rowHas = [&](const CountDetect& d) { return any(d.OK) || any(d.NG); };
    auto camHas = [&](const CountCamera& c) {
        if (rowHas(c.total))
            return true;
        for (const CountDetect& d : c.data)
            if (rowHas(d))
                return true;
        return false;
    };
    for (const CountGroup& g : day.groups) {
        if (camHas(g.total))
            return true;
        for (const CountCamera& c : g.datas)
            if (camHas(c))
                return true;
    }
    return false;
}
} // namespace

ResStatisticsParam::ResStatisticsParam(QObject* parent) : QObject(parent)
{
    qRegisterMetaType<CountGroup>("CountGroup");
}

ResStatisticsParam::~ResStatisticsParam()
{
    m_enrolment.reset();
    // The process-wide model is never destroyed while the program runs; a
    // model of a test or tool ends its worker cleanly.
    if (m_thread) {
        m_thread->quit();
        m_thread->wait();
        delete m_database;
    } else if (m_database) {
        m_database->deleteLater(); // on the writer's thread, after what waits there
    }
    delete m_thread;
    if (g_instance == this)
        g_instance = nullptr;
}

ResStatisticsParam* ResStatisticsParam::getInstance()
{
    if (!g_instance)
        g_instance = new ResStatisticsParam;
    return g_instance;
}

ResStatisticsParam* ResStatisticsParam::existingInstance()
{
    return g_instance;
}

// ============================================================ set-up

void ResStatisticsParam::init(QString group, int detects, QThread* writer, const QJsonObject& journalDay)
{
    if (m_initDone) {
        qWarning() << "statistics: init called twice; ignored";
        return;
    }
    m_initDone = true;
    curGroupName = group;
    detectCount = detects;
    laodConfig();
    // Names a running file without a day of its own while it is loaded.
    if (!m_dayStartFromConfig)
        createNewTime();

    // The worker makes sure of the running file and loads it here, on the
    // GUI thread, before it moves to its own thread.
    m_savedByWriter = writer != nullptr;
    if (!writer) {
        m_thread = new QThread;
        m_thread->setObjectName(QStringLiteral("ResStatistics"));
    }
    m_database = new ResStatisticsDatabase(this, nullptr);
    QJsonObject json;
    m_database->loadCountFromJson(kRunningFile, json);
    if (!journalDay.value(QStringLiteral("day")).toObject().isEmpty()) {
        json = journalDay.value(QStringLiteral("day")).toObject();
        m_unsnapped = true;
    }
    m_database->moveToThread(writer ? writer : m_thread);
    if (m_thread)
        m_thread->start(QThread::InheritPriority);

    StuCountFromJson(todayCounts, json);
    resolveDayStart(statisticsNow());
    checkCameraDetectCount(detects);
    normaliseRunningDay();
    calcCount(todayCounts);
    m_writtenDay = todayCounts; // as the disk has it
    if (!todayCounts.groups.isEmpty())
        shownGroupName = todayCounts.groups.first().groupName;

    connect(this, &ResStatisticsParam::sigSaveRecord, m_database, &ResStatisticsDatabase::slotSaveRecord,
            Qt::QueuedConnection);
    connect(this, &ResStatisticsParam::sigUpdateRecord, m_database, &ResStatisticsDatabase::slotUpdateRecord,
            Qt::QueuedConnection);
    connect(m_database, &ResStatisticsDatabase::sigLoadFinish, this, &ResStatisticsParam::slotRecvRecord,
            Qt::QueuedConnection);
    connect(m_database, &ResStatisticsDatabase::sigSaveFinish, this, &ResStatisticsParam::onSaveFinish,
            Qt::QueuedConnection);

    for (int i = 0; i < 8; ++i)
        cameraCycleOK.append(true);

    m_saveTimer = new QTimer(this);
    m_saveTimer->setInterval(60000);
    connect(m_saveTimer, &QTimer::timeout, this, &ResStatisticsParam::minuteCheck);

    const std::shared_ptr<SaveTickets> saves = m_saves;
    m_enrolment = WriterRegistry::Enrolment(
        {QStringLiteral("statistics"), [saves] { return qint64(saves->handed - saves->done); },
         [this, saves](int ms) { return savesDone(saves->handed, ms) == WriterRegistry::Came::Landed; },
         [saves] { return quint64(saves->handed); }, [this](quint64 t, int ms) { return savesDone(t, ms); }});
}

// The running file names the day its counts belong to; the day start follows
// it, so that counts are never saved under another day. A day start that
// was never stored (missing file or key, or 0) comes from that date, or for
// an empty running file from the clock.
void ResStatisticsParam::resolveDayStart(const QDateTime& now)
{
    const QDate fileDate = QDate::fromString(todayCounts.date, QStringLiteral("yyyy-MM-dd"));
    const qint64 before = dayStart;
    if (fileDate.isValid()) {
        if (!m_dayStartFromConfig || getCurDBDate() != todayCounts.date)
            dayStart = morningStartOn(fileDate).toSecsSinceEpoch();
    } else if (!m_dayStartFromConfig || dayStart == 0) {
        dayStart = latestMorningStart(now).toSecsSinceEpoch();
    }
    // Nothing counted yet: a day start in the future (clock set back, or a
    // configuration from a later day) simply starts today's day.
    if (dayStart > now.toSecsSinceEpoch() && !dayHasCounts(todayCounts))
        dayStart = latestMorningStart(now).toSecsSinceEpoch();
    todayCounts.date = getCurDBDate();
    if (dayStart != before || !m_dayStartFromConfig)
        saveConfig();
}

void ResStatisticsParam::normaliseRunningDay()
{
    for (CountGroup& g : todayCounts.groups) {
        const int detects = g.groupName == curGroupName ? detectCount : 0;
        CountRecords::normaliseGroup(g, 0, detects);
    }
}

void ResStatisticsParam::setTimer(bool on)
{
    if (!m_saveTimer)
        return;
    if (on)
        m_saveTimer->start();
    else
        m_saveTimer->stop();
}

// With the counter writer the running day is written with the counters: a
// save of its own here could put counts on the disk that "count.ini" does
// not have yet. Only a day that has ended is closed.
void ResStatisticsParam::minuteCheck()
{
    if (!m_savedByWriter || dayEnded(statisticsNow()))
        checkDate();
}

// The copy kept for the turn shares its lists with the running day until
// the next count changes them.
QJsonObject ResStatisticsParam::runningDaySnapshot(quint64 turn)
{
    if (!m_unsnapped)
        return QJsonObject();
    m_unsnapped = false;
    todayCounts.date = getCurDBDate();
    if (m_savedByWriter) {
        // A new writer numbers its turns afresh: what the last one left
        // unconfirmed never will be.
        if (!m_unconfirmed.empty() && m_unconfirmed.back().first >= turn)
            m_unconfirmed.clear();
        // The writer holds a turn being written (among the oldest here) and
        // the newest waiting, which a newer turn replaces: a copy between
        // them may go, its confirmation then shows an older day for a while.
        // So a writer that lags keeps a few days here, not one per turn.
        if (m_unconfirmed.size() >= kUnconfirmedKept)
            m_unconfirmed.erase(m_unconfirmed.begin() + 1);
        m_unconfirmed.emplace_back(turn, todayCounts);
    }
    return QJsonObject{{QStringLiteral("date"), todayCounts.date}, {QStringLiteral("day"), StuCountToJson(todayCounts)}};
}

void ResStatisticsParam::runningDayWritten(quint64 turn)
{
    bool taken = false;
    while (!m_unconfirmed.empty() && m_unconfirmed.front().first <= turn) {
        m_writtenDay = std::move(m_unconfirmed.front().second);
        m_unconfirmed.pop_front();
        taken = true;
    }
    if (taken)
        emit sigRunningDayUpdate();
}

bool ResStatisticsParam::writeRunningDay(const QJsonObject& snapshot)
{
    const QString date = snapshot.value(QStringLiteral("date")).toString();
    const QJsonObject day = snapshot.value(QStringLiteral("day")).toObject();
    if (date.isEmpty() || day.isEmpty())
        return true;
    if (m_database)
        return m_database->slotSaveRecord(date, day, false);
    ResStatisticsDatabase atStart(nullptr, nullptr);
    return atStart.slotSaveRecord(date, day, false);
}

// Any thread: a mark queued behind what waits for the worker.
bool ResStatisticsParam::workerCaughtUp(int waitMs)
{
    if (!m_database)
        return true;
    // Shared with the worker: the mark may come back after this call has
    // returned, the disk holding a save.
    const auto reached = std::make_shared<QSemaphore>();
    QMetaObject::invokeMethod(m_database, [reached] { reached->release(); }, Qt::QueuedConnection);
    return reached->tryAcquire(1, qMax(0, waitMs));
}

// Saves are done in the order they were queued: a mark behind them comes
// back once they are.
WriterRegistry::Came ResStatisticsParam::savesDone(quint64 ticket, int waitMs)
{
    if (m_saves->done >= ticket || (workerCaughtUp(waitMs) && m_saves->done >= ticket))
        return WriterRegistry::Came::Landed;
    return WriterRegistry::Came::Waiting;
}

// The running day (a due roll-over included) queued for the worker, which
// says in the log how the save went; whether it was stored, once it is done.
std::shared_ptr<std::atomic<bool>> ResStatisticsParam::queueSave()
{
    // Shared with the worker: a save the disk holds may come back after the
    // caller has stopped waiting.
    const auto stored = std::make_shared<std::atomic<bool>>(false);
    const auto told = std::make_shared<QMetaObject::Connection>();
    *told = connect(
        m_database, &ResStatisticsDatabase::sigSaveFinish, m_database,
        [stored](const QString&, bool ok) { *stored = ok; }, Qt::DirectConnection);
    checkDate();
    const QString date = getCurDBDate();
    QMetaObject::invokeMethod(
        m_database,
        [told, stored, date] {
            QObject::disconnect(*told);
            qInfo().noquote() << "statistics: running day" << date << (*stored ? "saved" : "NOT saved");
        },
        Qt::QueuedConnection);
    return stored;
}

void ResStatisticsParam::handOverForEnd()
{
    if (m_database)
        queueSave();
}

bool ResStatisticsParam::saveNow(int waitMs)
{
    if (!m_database)
        return false;
    const std::shared_ptr<std::atomic<bool>> stored = queueSave();
    if (!workerCaughtUp(waitMs)) {
        qCritical() << "statistics: the running day was not written within" << waitMs << "ms";
        return false;
    }
    return *stored;
}

QString ResStatisticsParam::saveFailedText()
{
    return tr("生产统计文件无法保存！\n统计继续在内存中进行，\n请联系供应商。");
}

// One notice for a run of failed saves, taken away by the good save that
// ends it: a box would stay over the camera views with words no longer true.
void ResStatisticsParam::onSaveFinish(const QString& date, bool ok)
{
    if (ok == !m_saveFailureTold)
        return;
    m_saveFailureTold = !ok;
    if (ok)
        qInfo().noquote() << "statistics: the running day is saved again";
    else
        qCritical().noquote() << "statistics: the day" << date << "cannot be saved; counting goes on in memory";
    emit sigSavingRefused(!ok);
}

bool ResStatisticsParam::isTimerActive() const
{
    return m_saveTimer && m_saveTimer->isActive();
}

void ResStatisticsParam::checkCameraDetectCount(int n)
{
    detectCount = n;
    for (CountGroup& g : todayCounts.groups) {
        if (g.groupName != curGroupName)
            continue;
        while (g.total.data.size() < n) {
            CountDetect d;
            initStuCountDetect(d);
            g.total.data.append(d);
        }
        for (CountCamera& c : g.datas) {
            while (c.data.size() < n) {
                CountDetect d;
                initStuCountDetect(d);
                c.data.append(d);
            }
        }
    }
}

void ResStatisticsParam::createNewTime()
{
    dayStart = latestMorningStart(statisticsNow()).toSecsSinceEpoch();
}

QString ResStatisticsParam::getCurDBDate() const
{
    return QDateTime::fromSecsSinceEpoch(dayStart).date().toString(QStringLiteral("yyyy-MM-dd"));
}

QDateTime ResStatisticsParam::dayStartTime() const
{
    return QDateTime::fromSecsSinceEpoch(dayStart);
}

// ============================================================ morning starts

QDateTime ResStatisticsParam::morningStartOn(const QDate& date) const
{
    return QDateTime(date, QTime(wrapHour(morningsStart), 0), Qt::LocalTime);
}

QDateTime ResStatisticsParam::latestMorningStart(const QDateTime& t) const
{
    const QDateTime today = morningStartOn(t.date());
    return today <= t ? today : morningStartOn(t.date().addDays(-1));
}

QDateTime ResStatisticsParam::nextDayStart() const
{
    return morningStartOn(dayStartTime().date().addDays(1));
}

// ============================================================ counting

CountGroup& ResStatisticsParam::currentGroup()
{
    for (CountGroup& g : todayCounts.groups)
        if (g.groupName == curGroupName)
            return g;
    CountGroup fresh;
    initStuCountGroup(fresh, curGroupName);
    todayCounts.groups.append(fresh);
    return todayCounts.groups.last();
}

void ResStatisticsParam::addRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect)
{
    Q_UNUSED(hour)
    if (detect < 0 || detect >= kMaxDetects) {
        qWarning() << "statistics: detect" << detect << "out of range; not counted";
        return;
    }
    // The clock went back before the running day began: that day is closed
    // first, so the detect is counted into the day it belongs to.
    if (statisticsNow().toSecsSinceEpoch() < dayStart)
        checkDate();
    CountGroup& g = currentGroup();
    CountRecords::normaliseGroup(g, 0, qMax(detectCount, detect + 1));
    const qint64 elapsed = statisticsNow().toSecsSinceEpoch() - dayStart;
    const int h = elapsed < 0 ? 0 : int(qMin<qint64>(elapsed / 3600, kHourSlots - 1));

    const int n = qMin(cameraOK.size(), g.datas.size());
    while (cameraCycleOK.size() < g.datas.size())
        cameraCycleOK.append(true);
    bool allOK = true;
    for (int i = 0; i < n; ++i) {
        CountDetect& row = g.datas[i].data[detect];
        if (cameraOK.at(i)) {
            ++row.OK[h];
        } else {
            ++row.NG[h];
            cameraCycleOK[i] = false;
            allOK = false;
        }
    }
    CountDetect& all = g.total.data[detect];
    ++(allOK ? all.OK : all.NG)[h];
    if (!allOK)
        cycleOK = false;

    if (lastDetect) {
        const int cams = qMin(cameraCycleOK.size(), g.datas.size());
        for (int i = 0; i < cams; ++i) {
            CountDetect& whole = g.datas[i].total;
            ++(cameraCycleOK.at(i) ? whole.OK : whole.NG)[h];
            cameraCycleOK[i] = true;
        }
        ++(cycleOK ? g.total.total.OK : g.total.total.NG)[h];
        cycleOK = true;
    }
    calcCount(g);
    m_unsnapped = true;
    emit sigCheckUpdate();
    if (!m_savedByWriter)
        emit sigRunningDayUpdate();
}

// Due at the next morning start, and at once when the clock went back
// before the day began: that day is closed and the current one starts.
bool ResStatisticsParam::dayEnded(const QDateTime& now) const
{
    const qint64 t = now.toSecsSinceEpoch();
    return t >= nextDayStart().toSecsSinceEpoch() || t < dayStart;
}

void ResStatisticsParam::checkDate()
{
    const QDateTime now = statisticsNow();
    const bool isMove = dayEnded(now);
    calcCount(todayCounts);
    todayCounts.date = getCurDBDate();
    // Done once the worker has done it, behind the save on its thread.
    ++m_saves->handed;
    emit sigSaveRecord(getCurDBDate(), StuCountToJson(todayCounts), isMove);
    if (m_database)
        QMetaObject::invokeMethod(m_database, [saves = m_saves] { ++saves->done; }, Qt::QueuedConnection);
    else
        ++m_saves->done;
    if (!isMove)
        return;
    emit sigDayClosed();
    dayStart = latestMorningStart(now).toSecsSinceEpoch();
    saveConfig();
    todayCounts.groups.clear();
    CountGroup fresh;
    initStuCountGroup(fresh, curGroupName);
    CountRecords::normaliseGroup(fresh, 0, detectCount);
    todayCounts.groups.append(fresh);
    todayCounts.date = getCurDBDate();
    calcCount(todayCounts);
    // The closed day's turns still on their way are not the running day's.
    m_unconfirmed.clear();
    m_writtenDay = todayCounts;
}

// ============================================================ records

void ResStatisticsParam::initStuStatisticsCount(sCount& c)
{
    c.ng = 0;
    c.ok = 0;
}

void ResStatisticsParam::initStuCountDetect(CountDetect& row)
{
    row.detectID = -1;
    row.OK.clear();
    row.NG.clear();
    for (int i = 0; i < kHourSlots; ++i) {
        row.OK.append(0);
        row.NG.append(0);
    }
    initStuStatisticsCount(row.morning);
    initStuStatisticsCount(row.night);
    initStuStatisticsCount(row.day);
}

void ResStatisticsParam::initStuCountCamera(CountCamera& row)
{
    row.cameraID = -1;
    initStuCountDetect(row.total);
    row.data.clear();
    for (int i = 0; i < gDNum; ++i) {
        CountDetect d;
        initStuCountDetect(d);
        row.data.append(d);
    }
}

void ResStatisticsParam::initStuCountGroup(CountGroup& group, QString name)
{
    group.datas.clear();
    for (int i = 0; i < numCamera; ++i) {
        CountCamera c;
        initStuCountCamera(c);
        group.datas.append(c);
    }
    initStuCountCamera(group.total);
    group.groupName = name;
}

void ResStatisticsParam::initStuCount(CountGroupList& day) const
{
    day.groups.clear();
    CountGroup g;
    initStuCountGroup(g, QStringLiteral("default"));
    day.groups.append(g);
    day.date = getCurDBDate();
}

int ResStatisticsParam::morningLen() const
{
    return wrapHour(morningsEnd - morningsStart);
}

void ResStatisticsParam::calcCount(CountDetect& row) const
{
    const int len = morningLen();
    initStuStatisticsCount(row.morning);
    initStuStatisticsCount(row.night);
    initStuStatisticsCount(row.day);
    for (int h = 0; h < row.OK.size(); ++h) {
        (h < len ? row.morning : row.night).ok += row.OK.at(h);
        row.day.ok += row.OK.at(h);
    }
    for (int h = 0; h < row.NG.size(); ++h) {
        (h < len ? row.morning : row.night).ng += row.NG.at(h);
        row.day.ng += row.NG.at(h);
    }
}

void ResStatisticsParam::calcCount(CountCamera& row) const
{
    for (CountDetect& d : row.data)
        calcCount(d);
    calcCount(row.total);
}

void ResStatisticsParam::calcCount(CountGroup& group) const
{
    for (CountCamera& c : group.datas)
        calcCount(c);
    calcCount(group.total);
}

void ResStatisticsParam::calcCount(CountGroupList& day) const
{
    for (CountGroup& g : day.groups)
        calcCount(g);
}

// ============================================================ configuration

void ResStatisticsParam::laodConfigFromJson(QJsonObject json)
{
    if (json.contains(QStringLiteral("time"))) {
        bool ok = false;
        const qint64 t = json.value(QStringLiteral("time")).toString().toLongLong(&ok);
        dayStart = ok ? t : 0;
    }
    morningsStart = json.value(QStringLiteral("morningsStart")).toInt(0);
    morningsEnd = json.value(QStringLiteral("morningsEnd")).toInt(0);
    nightStart = json.value(QStringLiteral("nightStart")).toInt(0);
    nightEnd = json.value(QStringLiteral("nightEnd")).toInt(0);
}

void ResStatisticsParam::laodConfig()
{
    m_dayStartFromConfig = false;
    QFile f(kConfigFile);
    if (!f.open(QIODevice::ReadOnly))
        return; // the day start is decided once the running day is loaded
    QJsonParseError err;
    const QJsonDocument doc = QJsonDocument::fromJson(f.readAll(), &err);
    if (err.error != QJsonParseError::NoError) {
        qWarning().noquote() << "laodConfig fail, Error parsing JSON:" << err.errorString();
        return;
    }
    const QJsonObject obj = doc.object();
    laodConfigFromJson(obj);
    m_dayStartFromConfig = obj.contains(QStringLiteral("time")) && dayStart != 0;
}

bool ResStatisticsParam::saveConfig()
{
    QJsonObject obj;
    obj.insert(QStringLiteral("time"), QString::number(dayStart));
    obj.insert(QStringLiteral("morningsStart"), morningsStart);
    obj.insert(QStringLiteral("morningsEnd"), morningsEnd);
    obj.insert(QStringLiteral("nightStart"), nightStart);
    obj.insert(QStringLiteral("nightEnd"), nightEnd);
    QString error;
    if (!writeJsonObjectFile(kConfigFile, obj, false, &error)) {
        qWarning().noquote() << "statistics: cannot write" << error;
        return false;
    }
    m_dayStartFromConfig = true;
    return true;
}

void ResStatisticsParam::applyShiftHours(QJsonObject json)
{
    laodConfigFromJson(json);
    setCurGroup();
    checkDate();
    saveConfig();
}
