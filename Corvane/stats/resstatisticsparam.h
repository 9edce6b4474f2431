#pragma once
// The statistics model: counts every judged detect into the hour slots of the
// running production day (per parameter group, camera and detect), has the
// day written, closes the day at the next morning start (the roll-over),
// keeps the day the statistics screen shows and answers its queries, and
// owns "resstatistics.json" (day start and shift hours).
//
// In the program the running day is written by the counter writer, in the
// same turn as the production counters (runningDaySnapshot, writeRunningDay),
// and the database worker lives on that writer's thread, so that its
// roll-overs keep the turns' order; the minute check then only closes a day
// that has ended. On its own (tests, tools) the model hands the whole day to
// a worker thread of its own once a minute.
//
// The running day the screen shows is, with the counter writer, the one of
// the last turn the writer confirmed on the disk (the snapshot of the turn
// being written and of the newest waiting are kept as copies until
// confirmed), so that no count is shown that a kill could still lose; while
// the disk refuses, the gate confirms each turn as it is counted (the
// operator is told); on its own, the live one.
//
// Everything here runs on the GUI thread except writeRunningDay; the worker
// is reached through queued signals only. When the running day cannot be
// saved counting goes on in memory and the operator is told until a save
// succeeds again (sigSavingRefused). The model knows no widget: the
// screen follows it through sigRunningDayUpdate and sigDayClosed.
//
// Time: the day start is kept as signed 64-bit seconds since 1970 and never
// lies in the future once the day is checked (a clock set back, or a start
// before the morning hour, moves it to the latest local morning start at or
// before now); a day ends when the clock reaches the next local morning start,
// which is 23 or 25 hours away across a daylight-saving change.

#include "countrecords.h"
#include "writerregistry.h"

#include <QDateTime>
#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QString>

#include <atomic>
#include <deque>
#include <memory>
#include <utility>

class QThread;
class QTimer;
class ResStatisticsDatabase;

class ResStatisticsParam : public QObject
{
    Q_OBJECT
public:
    // The running file, its template and the archive folder, relative to the
    // install folder (the working directory).
    static const QString kRunningFile;
    static const QString kTemplateFile;
    static const QString kArchiveFolder;
    static const QString kConfigFile;

    explicit ResStatisticsParam(QObject* parent = nullptr);
    ~ResStatisticsParam() override;

    // The process-wide model, created on first use and kept until the end.
    static ResStatisticsParam* getInstance();
    // The process-wide model if it was created, else null (never creates it).
    static ResStatisticsParam* existingInstance();

    // ---- set-up and control
    // Once, with the live group name and the detect count: reads the
    // configuration, starts the worker, loads the running day. writer: the
    // counter writer's thread, where the worker then lives and which writes
    // the running day; null: a worker thread of its own and the minute save.
    // journalDay: a snapshot of the running day newer than the running file
    // (a turn that could not be written again at the start, see
    // CountWriter::settleJournal): the day starts from it, and the writer's
    // next turn takes it.
    void init(QString group, int detects, QThread* writer = nullptr, const QJsonObject& journalDay = QJsonObject());
    // true (re)starts the minute save (the minute check), false stops it.
    void setTimer(bool on);
    // What the timer runs every minute: the running day saved, or with the
    // counter writer only closed once it has ended.
    void minuteCheck();
    // The running day as the counter writer takes it with the counters for
    // that turn ({"date", "day"}); empty when nothing was counted since the
    // last one.
    QJsonObject runningDaySnapshot(quint64 turn);
    // The counter writer confirmed that turn: the running day of its
    // snapshot, or of the last one before it, is the one shown.
    void runningDayWritten(quint64 turn);
    // Writes such a snapshot into the running file, on the calling thread:
    // the writer's, or at start-up, before init, a turn a kill cut short.
    bool writeRunningDay(const QJsonObject& snapshot);
    // Saves the running day at once (a due roll-over included) and waits
    // until the worker has written it, at most waitMs. False when it was not
    // written in time or failed.
    bool saveNow(int waitMs = kSaveNowWaitMs);
    // The last save before the program ends: the running day (a due
    // roll-over included) handed to the worker, which the end of the
    // program waits for as "statistics" (writerregistry.h).
    void handOverForEnd();
    static constexpr int kSaveNowWaitMs = 10000;
    // What the operator is told when the running day cannot be saved, and
    // whether that is so now (sigSavingRefused).
    static QString saveFailedText();
    bool savingRefused() const { return m_saveFailureTold; }
    bool isTimerActive() const;
    void checkCameraDetectCount(int n);
    // Day start = the latest local morning start at or before now.
    void createNewTime();
    // The running day's name "yyyy-MM-dd" (local date of the day start).
    QString getCurDBDate() const;
    QString getCurGroupName() const { return curGroupName; }
    QDateTime dayStartTime() const;
    int detectCountInUse() const { return detectCount; }
    ResStatisticsDatabase* database() const { return m_database; }

    // ---- shift hours and "resstatistics.json"
    void laodConfigFromJson(QJsonObject json);
    void laodConfig();
    // Writes the file through a temporary file; false (and logged) when it was not written.
    bool saveConfig();
    // The shift editor's confirmation: takes the hours (day start unchanged),
    // stamps the current group, saves the running day and the file at once.
    void applyShiftHours(QJsonObject json);

    // ---- the shown day and its queries (GUI thread)
    QList<QString> getGroups() const;
    CountGroup getGoupFromName(QString name) const;
    int getCount(ShiftType shift, bool ok, int camera, int detect) const;
    QList<int> getRes(ShiftType shift, bool ok, int camera, int detect) const;
    QList<int> getShiftTimeList(ShiftType shift) const;
    bool checkParam(QJsonObject& json) const;
    void setCurGroup();
    // The screen's refresh: the shown day becomes a fresh copy of the running
    // day as it is shown (with the counter writer, as it is on the disk).
    void takeRunningDayAsShown();

    const CountGroupList& runningDay() const { return todayCounts; }
    const CountGroupList& shownDay() const { return shownCounts; }
    // An archived day is being read on the writer's thread (behind its
    // writes, which a stalled disk may hold): the screen says so.
    bool isLoading() const { return m_pendingLoads > 0; }

    // ---- records
    static void initStuStatisticsCount(sCount& c);
    static void initStuCountDetect(CountDetect& row);
    static void initStuCountCamera(CountCamera& row);
    static void initStuCountGroup(CountGroup& group, QString name);
    void initStuCount(CountGroupList& day) const;
    void calcCount(CountDetect& row) const;
    void calcCount(CountCamera& row) const;
    void calcCount(CountGroup& group) const;
    void calcCount(CountGroupList& day) const;
    int morningLen() const;

    // ---- the count JSON (one day as text)
    static QJsonObject StuCountDetectToJson(CountDetect row, int id);
    static QJsonObject StuCountCameraToJson(CountCamera row, int id, int& counter);
    static QJsonObject StuCountGroupToJson(CountGroup group);
    static QJsonObject StuCountToJson(CountGroupList day);
    static void StuCountDetectFromJson(CountDetect& row, QJsonObject json);
    static void StuCountCameraFromJson(CountCamera& row, QJsonObject json);
    static void StuCountGroupFromJson(CountGroup& group, QJsonObject json);
    static void StuCountFromJson(CountGroupList& day, QJsonObject json);

    // ---- local morning starts (whole hours, local time)
    // The morning start hour on that date as local time.
    QDateTime morningStartOn(const QDate& date) const;
    // The latest morning start at or before t.
    QDateTime latestMorningStart(const QDateTime& t) const;
    // The morning start that ends the running day.
    QDateTime nextDayStart() const;

    // Shift hours (public: the screen presets its choosers from them).
    int morningsStart = 8;
    int morningsEnd = 20;
    int nightStart = 20;
    int nightEnd = 8;
    // The group counted into; the parameter-group backup and delete set it.
    QString curGroupName = QStringLiteral("default");
    // The group the screen shows; the screen writes it directly.
    QString shownGroupName;

public slots:
    void addRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);
    void checkDate();
    void slotUpdateRecord(int row, QString path);
    void slotRecvRecord(QJsonObject json, bool ok);

signals:
    void sigSaveRecord(QString curDate, QJsonObject json, bool isMove);
    void sigUpdateRecord(QString path);
    void sigLoadFinish(bool ok);
    // A detect was counted.
    void sigCheckUpdate();
    // The running day as it is shown changed (with the counter writer once
    // its counts are on the disk): the screen shows it when it shows the
    // running day.
    void sigRunningDayUpdate();
    // The running day was closed: the screen rebuilds its day list.
    void sigDayClosed();
    // The running day cannot be saved (true, at the first failed save of a
    // run of them) or is saved again (false, at the first good save after):
    // the window says so on its status strip while it lasts.
    void sigSavingRefused(bool refused);

private:
    void onSaveFinish(const QString& date, bool ok);
    // Waits until the worker has done what was queued before, at most waitMs.
    bool workerCaughtUp(int waitMs);
    // The end's and a restart's wait for the saves queued up to a ticket.
    WriterRegistry::Came savesDone(quint64 ticket, int waitMs);
    std::shared_ptr<std::atomic<bool>> queueSave();
    bool dayEnded(const QDateTime& now) const;
    CountGroup& currentGroup();
    void resolveDayStart(const QDateTime& now);
    void normaliseRunningDay();
    const CountCamera* shownCamera(const CountGroup& group, int camera) const;
    static const CountDetect* pickDetect(const CountCamera& row, int detect);

    ResStatisticsDatabase* m_database = nullptr;
    QThread* m_thread = nullptr;
    QTimer* m_saveTimer = nullptr;
    qint64 dayStart = 0; // seconds since 1970-01-01 00:00 UTC
    bool m_dayStartFromConfig = false;
    int detectCount = 2;
    CountGroupList todayCounts;
    CountGroupList shownCounts;
    // With the counter writer: the running day of the last turn confirmed,
    // and the snapshots of the turns not yet confirmed, in their order: the
    // oldest (among them the one being written) and the newest, a few in all.
    CountGroupList m_writtenDay;
    std::deque<std::pair<quint64, CountGroupList>> m_unconfirmed;
    static constexpr std::size_t kUnconfirmedKept = 4;
    QList<bool> cameraCycleOK;
    bool cycleOK = true;
    bool m_initDone = false;
    // The counter writer writes the running day (init's writer given).
    bool m_savedByWriter = false;
    // Counted since the last runningDaySnapshot.
    bool m_unsnapped = false;
    // Saves have failed since the last good one and the operator was told.
    bool m_saveFailureTold = false;
    // The screen's last choice was the running day; archived days still on
    // their way from the worker are out of date then.
    bool m_runningShown = false;
    int m_pendingLoads = 0;
    // Saves queued to the worker, and of them those done, in their order
    // (GUI thread and worker).
    struct SaveTickets
    {
        std::atomic<quint64> handed{0};
        std::atomic<quint64> done{0};
    };
    std::shared_ptr<SaveTickets> m_saves = std::make_shared<SaveTickets>();
    WriterRegistry::Enrolment m_enrolment;
};
