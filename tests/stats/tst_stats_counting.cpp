// Counting judged detects into the hour slots of the running production day,
// with a clock the test moves: slot boundaries, the cycle rows, the shift
// totals, the roll-over at the next morning start, a clock set back, a start
// before the morning hour and both daylight-saving changes. After every test
// the day files (read with sqlite3 and jq) hold exactly the detects counted.

#include "statstestutil.h"

#include <QJsonArray>

#include <ctime>

using namespace statstest;

namespace {

QList<int> listOf(const QString& compactJson)
{
    QList<int> out;
    for (const QJsonValue& v : QJsonDocument::fromJson(compactJson.toUtf8()).array())
        out << v.toInt();
    return out;
}

QList<int> oneAt(int slot, int value = 1)
{
    QList<int> l;
    for (int h = 0; h < 24; ++h)
        l << (h == slot ? value : 0);
    return l;
}

// Sets TZ for the life of the object.
class ScopedTimeZone
{
public:
    explicit ScopedTimeZone(const QByteArray& tz) : m_old(qgetenv("TZ")), m_had(qEnvironmentVariableIsSet("TZ"))
    {
        qputenv("TZ", tz);
        ::tzset();
    }
    ~ScopedTimeZone()
    {
        if (m_had)
            qputenv("TZ", m_old);
        else
            qunsetenv("TZ");
        ::tzset();
    }

private:
    QByteArray m_old;
    bool m_had;
};

} // namespace

class TstStatsCounting : public QObject, public StatsCase<>
{
    Q_OBJECT

    RecordingCommandRunner m_runner;
    std::unique_ptr<ScopedCommandRunner> m_runnerScope;
    std::unique_ptr<ResStatisticsParam> m_model;
    std::unique_ptr<QThread> m_writer; // the counter writer's thread, when a case has one
    qint64 m_fed = 0;

    void start(const QDateTime& now, int cameras = 2, int detects = 3)
    {
        m_clock.set(now);
        numCamera = cameras;
        gDNum = detects;
        m_model.reset(new ResStatisticsParam);
        m_model->init(QStringLiteral("P1"), detects);
    }

    // As in the program: the counter writer's thread writes the running day.
    void startWithWriter(const QDateTime& now)
    {
        m_writer = std::make_unique<QThread>();
        m_writer->start();
        m_clock.set(now);
        numCamera = 2;
        gDNum = 3;
        m_model.reset(new ResStatisticsParam);
        m_model->init(QStringLiteral("P1"), 3, m_writer.get());
    }

    void feed(int detect, const QList<bool>& ok, bool last)
    {
        m_model->addRecord(detect, m_clock.now().time().hour(), ok, last);
        m_fed += qMin(ok.size(), numCamera);
    }

    // One detect of camera 0 (2 cameras, both pass).
    void feedOne() { feed(0, {true, true}, false); }

    QString running() const { return m_inst->filePath(QStringLiteral("ResStatistics.db")); }
    QString archived(const QString& date) const
    {
        return m_inst->filePath(QStringLiteral("ResStatistics/%1.db").arg(date));
    }
    QList<int> fileSlots(const QString& db, int camera, int detect, const char* list = "OK")
    {
        const QString sel = QStringLiteral(".groups[] | select(.groupName==\"P1\") | .datas[] | "
                                           "select(.cameraID==%1) | .data[] | select(.detectID==%2) | .%3")
                                .arg(camera)
                                .arg(detect)
                                .arg(QLatin1String(list));
        return listOf(jqOf(db, sel));
    }
    const CountGroup& group() const { return m_model->runningDay().groups.first(); }

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(m_inst->path().contains(QLatin1Char(' ')) && m_inst->path().contains(QLatin1Char('\'')));
        QVERIFY(QFile::exists(m_inst->filePath(QStringLiteral("ResStatisticsNULL.db"))));
        m_runnerScope = std::make_unique<ScopedCommandRunner>(&m_runner);
    }

    void init()
    {
        m_inst->resetStatistics();
        m_fed = 0;
        m_prompt.warnings.clear();
        m_runner.clear();
    }

    void cleanup()
    {
        if (m_model) {
            QVERIFY(checkAndWait(*m_model));
            QCOMPARE(detectResultsInAllDayFiles(m_inst->path()), m_fed);
        }
        m_model.reset();
        if (m_writer) {
            m_writer->quit();
            QVERIFY(m_writer->wait(30000));
            m_writer.reset();
        }
        QCOMPARE(m_prompt.warnings, QStringList());
        QCOMPARE(m_runner.joinedCalls(), QStringList());
    }

    void hourSlots_data()
    {
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("slot");
        QTest::newRow("08:00:00") << "2024-05-01 08:00:00" << 0;
        QTest::newRow("08:59:59") << "2024-05-01 08:59:59" << 0;
        QTest::newRow("09:00:00") << "2024-05-01 09:00:00" << 1;
        QTest::newRow("19:59:59") << "2024-05-01 19:59:59" << 11;
        QTest::newRow("20:00:00") << "2024-05-01 20:00:00" << 12;
        QTest::newRow("00:30 next day") << "2024-05-02 00:30:00" << 16;
        QTest::newRow("07:59 next day") << "2024-05-02 07:59:00" << 23;
    }
    void hourSlots()
    {
        QFETCH(QString, when);
        QFETCH(int, slot);
        start(at("2024-05-01 08:00:00"));
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-05-01"));
        m_clock.set(at(when));
        feedOne();
        QCOMPARE(group().datas[0].data[0].OK, oneAt(slot));
        QCOMPARE(group().total.data[0].OK, oneAt(slot));
        // The default shifts: slots 0..11 morning, 12..23 night.
        const CountDetect& row = group().datas[0].data[0];
        QCOMPARE(row.morning.ok, slot < 12 ? 1 : 0);
        QCOMPARE(row.night.ok, slot < 12 ? 0 : 1);
        QCOMPARE(row.day.ok, 1);
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QCOMPARE(fileSlots(running(), 0, 0), oneAt(slot));
        QCOMPARE(fileSlots(running(), 1, 0), oneAt(slot));
        QCOMPARE(fileSlots(running(), -1, 0), oneAt(slot));
        QCOMPARE(jqOf(running(), ".date"), QStringLiteral("\"2024-05-01\""));
    }

    void cycleWithOneFailedDetect()
    {
        start(at("2024-05-01 10:15:00"), 2, 3);
        feed(0, {true, true}, false);
        feed(1, {true, false}, false);
        feed(2, {true, true}, true);
        const int s = 2;
        const CountGroup& g = group();
        for (int d = 0; d < 3; ++d)
            QCOMPARE(g.datas[0].data[d].OK, oneAt(s));
        QCOMPARE(g.datas[0].total.OK, oneAt(s));
        QCOMPARE(g.datas[1].data[0].OK, oneAt(s));
        QCOMPARE(g.datas[1].data[1].NG, oneAt(s));
        QCOMPARE(g.datas[1].data[1].OK, oneAt(-1));
        QCOMPARE(g.datas[1].data[2].OK, oneAt(s));
        QCOMPARE(g.datas[1].total.NG, oneAt(s));
        QCOMPARE(g.total.data[0].OK, oneAt(s));
        QCOMPARE(g.total.data[1].NG, oneAt(s));
        QCOMPARE(g.total.data[2].OK, oneAt(s));
        QCOMPARE(g.total.total.NG, oneAt(s));
        QCOMPARE(g.total.total.OK, oneAt(-1));
        // The next cycle starts with every flag set again.
        feed(0, {true, true}, false);
        feed(1, {true, true}, false);
        feed(2, {true, true}, true);
        QCOMPARE(group().datas[1].total.OK, oneAt(s));
        QCOMPARE(group().total.total.OK, oneAt(s));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(fileSlots(running(), 1, -1, "NG"), oneAt(s));
        QCOMPARE(fileSlots(running(), -1, -1, "OK"), oneAt(s));
        QCOMPARE(fileSlots(running(), -1, 1, "NG"), oneAt(s));
    }

    void cameraFlagsLongerOrShorter_data()
    {
        QTest::addColumn<QList<bool>>("flags");
        QTest::addColumn<QList<int>>("okPerCamera");
        QTest::addColumn<QList<int>>("ngPerCamera");
        QTest::addColumn<bool>("allOK");
        QTest::newRow("an extra failing flag is ignored") << QList<bool>{true, true, false} << QList<int>{1, 1}
                                                          << QList<int>{0, 0} << true;
        QTest::newRow("a missing flag leaves camera 1 alone") << QList<bool>{false} << QList<int>{0, 0}
                                                              << QList<int>{1, 0} << false;
        QTest::newRow("no flag at all") << QList<bool>{} << QList<int>{0, 0} << QList<int>{0, 0} << true;
    }
    void cameraFlagsLongerOrShorter()
    {
        QFETCH(QList<bool>, flags);
        QFETCH(QList<int>, okPerCamera);
        QFETCH(QList<int>, ngPerCamera);
        QFETCH(bool, allOK);
        start(at("2024-05-01 08:30:00"), 2, 2);
        feed(1, flags, true);
        for (int c = 0; c < 2; ++c) {
            QCOMPARE(group().datas[c].data[1].day.ok, okPerCamera[c]);
            QCOMPARE(group().datas[c].data[1].day.ng, ngPerCamera[c]);
        }
        QCOMPARE(group().total.data[1].day.ok, allOK ? 1 : 0);
        QCOMPARE(group().total.total.day.ok, allOK ? 1 : 0);
    }

    void morningStartEqualsEnd()
    {
        QFile cfg(QStringLiteral("resstatistics.json"));
        QVERIFY(cfg.open(QIODevice::WriteOnly));
        cfg.write(QStringLiteral(R"({"morningsStart": 8, "morningsEnd": 8, "nightStart": 20, "nightEnd": 8,
                                    "time": "%1"})")
                      .arg(at("2024-05-01 08:00:00").toSecsSinceEpoch())
                      .toUtf8());
        cfg.close();
        start(at("2024-05-01 09:10:00"));
        feedOne();
        m_clock.set(at("2024-05-01 22:10:00"));
        feedOne();
        const CountDetect& row = group().datas[0].data[0];
        QCOMPARE(row.morning.ok, 0);
        QCOMPARE(row.night.ok, 2);
        QCOMPARE(row.day.ok, 2);
        m_model->takeRunningDayAsShown();
        m_model->shownGroupName = QStringLiteral("P1");
        QCOMPARE(m_model->getRes(MorningShift, true, 0, 0), QList<int>{});
        QCOMPARE(m_model->getShiftTimeList(MorningShift).size(), 24);
    }

    void shiftChangeAtTwoPm()
    {
        start(at("2024-05-01 09:00:00"));
        const QDateTime dayStart = m_model->dayStartTime();
        feedOne(); // slot 1
        m_clock.set(at("2024-05-01 13:30:00"));
        feedOne(); // slot 5
        QCOMPARE(group().datas[0].data[0].morning.ok, 2);
        m_clock.set(at("2024-05-01 14:00:00"));
        QJsonObject hours{{"morningsStart", 8}, {"morningsEnd", 12}, {"nightStart", 12}, {"nightEnd", 8}};
        QVERIFY(m_model->checkParam(hours));
        SaveReports saved(m_model->database());
        m_model->applyShiftHours(hours);
        QVERIFY(saved.waitFor(1));
        QCOMPARE(m_model->dayStartTime(), dayStart);
        // The whole day is split by the new hours at once, earlier slots included.
        QCOMPARE(group().datas[0].data[0].morning.ok, 1);
        QCOMPARE(group().datas[0].data[0].night.ok, 1);
        // Saved at once, the day start unchanged.
        const QString cfg = QString::fromUtf8(runTool(QStringLiteral("jq"), {QStringLiteral("-c"),
                                                                             QStringLiteral("[.time, .morningsEnd, .nightStart]")},
                                                      [] {
                                                          QFile f(QStringLiteral("resstatistics.json"));
                                                          f.open(QIODevice::ReadOnly);
                                                          return f.readAll();
                                                      }()))
                                .trimmed();
        QCOMPARE(cfg, QStringLiteral("[\"%1\",12,12]").arg(dayStart.toSecsSinceEpoch()));
        QCOMPARE(jqOf(running(), ".groups[0].morningStart"), QStringLiteral("8"));
        QCOMPARE(fileSlots(running(), 0, 0), (QList<int>{0, 1, 0, 0, 0, 1, 0, 0, 0, 0, 0, 0,
                                                         0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}));
    }

    void detectThirtySecondsPastTheDay()
    {
        start(at("2024-05-01 08:00:10"));
        feedOne();
        m_clock.set(at("2024-05-02 08:00:30"));
        feedOne(); // before the check: slot 23 of the closing day
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QList<int> closed = oneAt(0);
        closed[23] = 1;
        QCOMPARE(fileSlots(archived("2024-05-01"), 0, 0), closed);
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-05-02"));
        QCOMPARE(m_model->dayStartTime(), at("2024-05-02 08:00:00"));
        feedOne(); // after it: slot 0 of the new day
        QCOMPARE(group().datas[0].data[0].OK, oneAt(0));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(jqOf(running(), ".date"), QStringLiteral("\"2024-05-02\""));
        QCOMPARE(fileSlots(running(), 0, 0), oneAt(0));
    }

    void statisticsOffForTwoDays()
    {
        start(at("2024-05-01 09:05:00"));
        feedOne();
        // No minute check runs while the statistics are off.
        m_clock.set(at("2024-05-03 10:00:00"));
        feedOne();
        QVERIFY(checkAndWait(*m_model));
        QList<int> expected = oneAt(1);
        expected[23] = 1;
        QCOMPARE(fileSlots(archived("2024-05-01"), 0, 0), expected);
        QVERIFY(!QFile::exists(archived("2024-05-02")));
        QCOMPARE(m_model->dayStartTime(), at("2024-05-03 08:00:00"));
        feedOne();
        QCOMPARE(group().datas[0].data[0].OK, oneAt(2));
    }

    void startBeforeTheMorningHourWithoutConfiguration()
    {
        start(at("2024-05-02 06:00:00"));
        QCOMPARE(m_model->dayStartTime(), at("2024-05-01 08:00:00"));
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-05-01"));
        feedOne();
        QCOMPARE(group().datas[0].data[0].OK, oneAt(22));
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QVERIFY(!QDir(QStringLiteral("ResStatistics")).exists()); // no roll-over
        QCOMPARE(jqOf(running(), ".date"), QStringLiteral("\"2024-05-01\""));
        QFile cfg(QStringLiteral("resstatistics.json"));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(cfg.readAll()).object().value("time").toString(),
                 QString::number(at("2024-05-01 08:00:00").toSecsSinceEpoch()));
    }

    void missingDayStartTakesTheRunningFilesDate()
    {
        // A running file of 2024-04-30 and a configuration without "time".
        start(at("2024-04-30 12:00:00"));
        feedOne();
        QVERIFY(checkAndWait(*m_model));
        m_model.reset();
        QFile cfg(QStringLiteral("resstatistics.json"));
        QVERIFY(cfg.open(QIODevice::WriteOnly | QIODevice::Truncate));
        cfg.write(R"({"morningsStart": 8, "morningsEnd": 20, "nightStart": 20, "nightEnd": 8})");
        cfg.close();
        start(at("2024-04-30 15:00:00"));
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-04-30"));
        QVERIFY(m_model->dayStartTime().toSecsSinceEpoch() > 0);
        feedOne();
        QList<int> expected = oneAt(4);
        expected[7] = 1;
        QCOMPARE(group().datas[0].data[0].OK, expected);
    }

    void clockSetBackADay()
    {
        start(at("2024-05-02 10:00:00"));
        feedOne();
        feedOne();
        m_clock.set(at("2024-05-01 10:00:00"));
        // The first detect after the step back closes 2 May and counts into 1 May.
        SaveReports closed(m_model->database());
        feedOne();
        QVERIFY(closed.waitFor(1));
        QCOMPARE(closed.saves.first(), qMakePair(QStringLiteral("2024-05-02"), true));
        QCOMPARE(detectResultsIn(archived("2024-05-02")), 4);
        QCOMPARE(m_model->dayStartTime(), at("2024-05-01 08:00:00"));
        QCOMPARE(group().datas[0].data[0].OK, oneAt(2));
        feedOne();
        QCOMPARE(group().datas[0].data[0].OK, oneAt(2, 2));
        // Without a detect the minute check does it: back once more.
        m_clock.set(at("2024-04-30 23:00:00"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(detectResultsIn(archived("2024-05-01")), 4);
        QCOMPARE(m_model->dayStartTime(), at("2024-04-30 08:00:00"));
        // 1 May and 2 May come again: their archives are merged, not replaced.
        m_clock.set(at("2024-05-01 08:00:30"));
        QVERIFY(checkAndWait(*m_model));
        feedOne(); // 1 May, slot 0
        m_clock.set(at("2024-05-02 09:30:00"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(detectResultsIn(archived("2024-05-01")), 6);
        feedOne(); // 2 May, slot 1
        m_clock.set(at("2024-05-03 08:01:00"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(detectResultsIn(archived("2024-05-02")), 6);
        QList<int> expected = oneAt(2, 2);
        expected[1] = 1;
        QCOMPARE(fileSlots(archived("2024-05-02"), 0, 0), expected);
        expected = oneAt(2, 2);
        expected[0] = 1;
        QCOMPARE(fileSlots(archived("2024-05-01"), 0, 0), expected);
    }

    void daylightSavingChangesInBerlin()
    {
        ScopedTimeZone berlin("Europe/Berlin");
        QCOMPARE(at("2024-03-31 12:00:00").offsetFromUtc(), 7200);
        QCOMPARE(at("2024-10-27 12:00:00").offsetFromUtc(), 3600);

        // Spring: the day of 30 March has 23 hours.
        start(at("2024-03-30 09:00:00"));
        feedOne();
        m_clock.set(at("2024-03-31 07:30:00"));
        feedOne(); // 22.5 hours after the day start
        QVERIFY(checkAndWait(*m_model));
        QVERIFY(!QFile::exists(archived("2024-03-30")));
        m_clock.set(at("2024-03-31 08:00:30"));
        QVERIFY(checkAndWait(*m_model));
        QVERIFY(QFile::exists(archived("2024-03-30")));
        QList<int> spring = oneAt(1);
        spring[22] = 1;
        QCOMPARE(fileSlots(archived("2024-03-30"), 0, 0), spring);
        QCOMPARE(m_model->dayStartTime(), at("2024-03-31 08:00:00"));

        // Autumn: the day of 26 October has 25 hours; no roll-over at 24.
        m_clock.set(at("2024-10-26 09:00:00"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(m_model->dayStartTime(), at("2024-10-26 08:00:00"));
        m_clock.set(at("2024-10-27 07:30:00"));
        QVERIFY(checkAndWait(*m_model));
        QVERIFY(!QFile::exists(archived("2024-10-26")));
        feedOne(); // 24.5 hours after the day start: the last slot
        m_clock.set(at("2024-10-27 08:00:30"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(fileSlots(archived("2024-10-26"), 0, 0), oneAt(23));
        QCOMPARE(m_model->dayStartTime(), at("2024-10-27 08:00:00"));
        feedOne();
        QCOMPARE(group().datas[0].data[0].OK, oneAt(0));
        QVERIFY(checkAndWait(*m_model));
    }

    void detectNumberBeyondTheRowsExtendsThem()
    {
        start(at("2024-05-01 08:30:00"), 2, 2);
        feed(4, {true, false}, false); // a detect count raised without the check
        QCOMPARE(group().datas[1].data.size(), 5);
        QCOMPARE(group().datas[1].data[4].NG, oneAt(0));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("detect 9 out of range"));
        m_model->addRecord(9, 8, {true, true}, false);
    }

    // With the counter writer the running day reaches the disk only in its
    // turns, from a snapshot taken when something was counted, written on
    // the writer's thread, where the worker lives; the minute check writes
    // nothing until the day has ended, and then closes it.
    void runningDayWrittenByTheCounterWriter()
    {
        startWithWriter(at("2024-05-01 08:30:00"));
        QCOMPARE(m_model->database()->thread(), m_writer.get());
        auto onWriter = [this](std::function<void()> fn) {
            QMetaObject::invokeMethod(m_model->database(), fn, Qt::BlockingQueuedConnection);
        };
        SaveReports reports(m_model->database());

        feedOne();
        m_model->minuteCheck();
        onWriter([] {});
        QCoreApplication::processEvents();
        QVERIFY(reports.saves.isEmpty());
        QCOMPARE(detectResultsIn(running()), 0);

        const QJsonObject snapshot = m_model->runningDaySnapshot(1);
        QCOMPARE(snapshot.value(QStringLiteral("date")).toString(), QStringLiteral("2024-05-01"));
        QVERIFY(m_model->runningDaySnapshot(2).isEmpty()); // nothing counted since
        bool written = false;
        onWriter([&] { written = m_model->writeRunningDay(snapshot); });
        QVERIFY(written);
        QCOMPARE(detectResultsIn(running()), 2);
        QVERIFY(reports.waitFor(1));

        m_clock.set(at("2024-05-02 08:00:30"));
        m_model->minuteCheck();
        QVERIFY(reports.waitFor(2));
        QCOMPARE(reports.saves.last(), qMakePair(QStringLiteral("2024-05-01"), true));
        QCOMPARE(detectResultsIn(archived(QStringLiteral("2024-05-01"))), 2);
    }

    // With the counter writer the running day shown is the one of the last
    // turn confirmed on the disk: a count not before its turn (or a later
    // one, turns merged) is confirmed, never one of a later turn; a turn
    // without a snapshot (nothing counted) holds the one before. After the
    // roll-over the new day is shown, and a turn of the closed day confirmed
    // late does not bring its counts back. A new writer numbers afresh.
    void shownRunningDayFollowsTheConfirmedTurns()
    {
        startWithWriter(at("2024-05-01 08:30:00"));
        m_model->shownGroupName = QStringLiteral("P1");
        QSignalSpy updates(m_model.get(), &ResStatisticsParam::sigRunningDayUpdate);
        auto shown = [this] {
            m_model->takeRunningDayAsShown();
            return m_model->getCount(WholeDay, true, 0, 0);
        };

        feedOne();
        QCOMPARE(shown(), 0);
        QVERIFY(!m_model->runningDaySnapshot(1).isEmpty());
        feedOne();
        QVERIFY(!m_model->runningDaySnapshot(2).isEmpty());
        QVERIFY(m_model->runningDaySnapshot(3).isEmpty());
        feedOne();
        QVERIFY(!m_model->runningDaySnapshot(4).isEmpty());
        QCOMPARE(shown(), 0);
        QCOMPARE(updates.count(), 0);
        m_model->runningDayWritten(1);
        QCOMPARE(shown(), 1);
        QCOMPARE(updates.count(), 1);
        m_model->runningDayWritten(3);
        QCOMPARE(shown(), 2);
        QCOMPARE(updates.count(), 2);
        m_model->runningDayWritten(3); // nothing new
        QCOMPARE(updates.count(), 2);

        feedOne();
        QVERIFY(!m_model->runningDaySnapshot(5).isEmpty());
        m_clock.set(at("2024-05-02 08:00:30"));
        m_model->minuteCheck();
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-05-02"));
        QCOMPARE(shown(), 0);
        m_model->runningDayWritten(5);
        QCOMPARE(shown(), 0);

        feedOne();
        QVERIFY(!m_model->runningDaySnapshot(6).isEmpty());
        feedOne();
        QVERIFY(!m_model->runningDaySnapshot(1).isEmpty()); // a new writer's first turn
        m_model->runningDayWritten(1);
        QCOMPARE(shown(), 2);
        m_model->runningDayWritten(6);
        QCOMPARE(shown(), 2);
    }

    void timerFollowsTheSwitch()
    {
        start(at("2024-05-01 08:30:00"));
        QVERIFY(!m_model->isTimerActive());
        m_model->setTimer(true);
        QVERIFY(m_model->isTimerActive());
        m_model->setTimer(false);
        QVERIFY(!m_model->isTimerActive());
    }
};

QTEST_GUILESS_MAIN(TstStatsCounting)
#include "tst_stats_counting.moc"
