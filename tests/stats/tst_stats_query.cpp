// The production-count range query over day files made by the worker: series
// of hand-computed hours for ranges inside a day, across the morning start,
// on hour boundaries, reversed, over missing days, over days with more or
// fewer cameras, with several groups, older layouts, refused ranges and the
// running file between midnight and the morning start.

#include "cameramanager.h"
#include "statstestutil.h"

#include <QJsonArray>
#include <QSqlDatabase>

using namespace statstest;

namespace {

// The count a fixture file holds in a row (camera and detect -1 for the
// all-camera and whole-cycle rows) at an hour slot.
int okAt(int seed, int camera, int detect, int slot)
{
    return seed + 100 * (camera + 2) + 10 * (detect + 2) + slot;
}
int ngAt(int seed, int camera, int detect, int slot)
{
    return (seed + camera * 3 + detect * 5 + slot) % 4;
}

CountDetect fixtureRow(int seed, int camera, int detect)
{
    CountDetect d;
    for (int h = 0; h < 24; ++h) {
        d.OK << okAt(seed, camera, detect, h);
        d.NG << ngAt(seed, camera, detect, h);
    }
    return d;
}

CountGroup fixtureGroup(const QString& name, int cameras, int detects, int seed, int morningStart = 8)
{
    CountGroup g;
    g.groupName = name;
    g.morningStart = morningStart;
    for (int c = 0; c < cameras; ++c) {
        CountCamera cam;
        for (int d = 0; d < detects; ++d)
            cam.data << fixtureRow(seed, c, d);
        cam.total = fixtureRow(seed, c, -1);
        g.datas << cam;
    }
    for (int d = 0; d < detects; ++d)
        g.total.data << fixtureRow(seed, -1, d);
    g.total.total = fixtureRow(seed, -1, -1);
    return g;
}

QJsonObject dayJson(const QString& date, const QVector<CountGroup>& groups)
{
    CountGroupList day;
    day.date = date;
    day.groups = groups;
    return ResStatisticsParam::StuCountToJson(day);
}

QList<int> ints(const QJsonValue& v)
{
    QList<int> out;
    for (const QJsonValue& e : v.toArray())
        out << e.toInt(-999);
    return out;
}

// Expected "all" (OK + NG) and "ng" values of a row over slots first..end-1.
QList<int> allOf(int seed, int camera, int detect, int first, int end)
{
    QList<int> out;
    for (int h = first; h < end; ++h)
        out << okAt(seed, camera, detect, h) + ngAt(seed, camera, detect, h);
    return out;
}
QList<int> ngOf(int seed, int camera, int detect, int first, int end)
{
    QList<int> out;
    for (int h = first; h < end; ++h)
        out << ngAt(seed, camera, detect, h);
    return out;
}
QList<int> zeros(int n)
{
    return QList<int>() << QVector<int>(n, 0).toList();
}

} // namespace

class TstStatsQuery : public QObject, public StatsCase<>
{
    Q_OBJECT

    // Archived days first (each through the worker's roll-over), then the running day.
    void makeFiles(const QList<QPair<QString, QVector<CountGroup>>>& archived,
                   const QPair<QString, QVector<CountGroup>>& running = {})
    {
        ResStatisticsDatabase worker(nullptr);
        for (const auto& day : archived)
            worker.slotSaveRecord(day.first, dayJson(day.first, day.second), true);
        if (!running.first.isEmpty())
            worker.slotSaveRecord(running.first, dayJson(running.first, running.second), false);
    }

    QJsonObject query(const QString& from, const QString& to, const QString& group = QStringLiteral("A"))
    {
        QJsonObject result;
        result.insert(QStringLiteral("kept"), 1);
        const bool ok = ResStatisticsDatabase::loadCount(from, to, result, group);
        if (!ok)
            result.insert(QStringLiteral("refused"), true);
        return result;
    }

    void checkShape(const QJsonObject& r, int hours, int cameras, int detects)
    {
        QCOMPARE(r.value("detect_all").toArray().size(), hours);
        QCOMPARE(r.value("detect_ng").toArray().size(), hours);
        QCOMPARE(r.value("detect_all_detail").toArray().size(), cameras);
        QCOMPARE(r.value("detect_ng_detail").toArray().size(), cameras);
        for (const QJsonValue& c : r.value("detect_all_detail").toArray())
            QCOMPARE(c.toArray().size(), hours);
        const QJsonArray every = r.value("every_detect").toArray();
        QCOMPARE(every.size(), detects);
        for (const QJsonValue& e : every) {
            const QJsonObject d = e.toObject();
            QCOMPARE(d.value("detect_index_all").toArray().size(), hours);
            QCOMPARE(d.value("detect_index_ng").toArray().size(), hours);
            QCOMPARE(d.value("detect_index_all_detail").toArray().size(), cameras);
            QCOMPARE(d.value("detect_index_ng_detail").toArray().size(), cameras);
            for (const QJsonValue& c : d.value("detect_index_ng_detail").toArray())
                QCOMPARE(c.toArray().size(), hours);
        }
        QCOMPARE(r.value("kept").toInt(), 1);
    }

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        // Days without data are laid out for the cameras the manager found.
        CameraManager::getInstance()->cameraInfos.resize(3);
    }

    void init()
    {
        m_inst->resetStatistics();
        numCamera = 2;
        gDNum = 2;
        m_clock.set(at("2024-06-10 12:00:00"));
    }

    void cleanup()
    {
        QCOMPARE(m_prompt.warnings, QStringList());
        // Every connection the query made is gone again.
        for (const QString& name : QSqlDatabase::connectionNames())
            QVERIFY2(!name.startsWith(QLatin1String("dbQuery")), qPrintable(name));
    }

    void rangeInsideOneDay()
    {
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 1)}}});
        const QJsonObject r = query("2024-05-01 10:20:00", "2024-05-01 12:05:00");
        checkShape(r, 3, 2, 2);
        QCOMPARE(ints(r.value("detect_all")), allOf(1, -1, -1, 2, 5));
        QCOMPARE(ints(r.value("detect_ng")), ngOf(1, -1, -1, 2, 5));
        QCOMPARE(ints(r.value("detect_all_detail").toArray().at(1)), allOf(1, 1, -1, 2, 5));
        const QJsonObject d1 = r.value("every_detect").toArray().at(1).toObject();
        QCOMPARE(ints(d1.value("detect_index_all")), allOf(1, -1, 1, 2, 5));
        QCOMPARE(ints(d1.value("detect_index_ng_detail").toArray().at(0)), ngOf(1, 0, 1, 2, 5));
        QVERIFY(!d1.contains("detect_index"));
    }

    void startBeforeTheMorningHour()
    {
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 1)}}, {"2024-05-02", {fixtureGroup("A", 2, 2, 7)}}});
        const QJsonObject r = query("2024-05-02 03:00:00", "2024-05-02 09:30:00");
        checkShape(r, 7, 2, 2);
        QCOMPARE(ints(r.value("detect_all")), allOf(1, -1, -1, 19, 24) + allOf(7, -1, -1, 0, 2));
        QCOMPARE(ints(r.value("detect_ng_detail").toArray().at(0)), ngOf(1, 0, -1, 19, 24) + ngOf(7, 0, -1, 0, 2));
    }

    void rangeBounds_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<int>("first");
        QTest::addColumn<int>("end");
        QTest::newRow("ends on an hour boundary") << "2024-05-01 10:00:00" << "2024-05-01 12:00:00" << 2 << 5;
        QTest::newRow("reversed, one slot") << "2024-05-01 10:40:00" << "2024-05-01 10:10:00" << 2 << 3;
        QTest::newRow("reversed by two hours") << "2024-05-01 12:40:00" << "2024-05-01 10:10:00" << 0 << 0;
        QTest::newRow("the whole day") << "2024-05-01 08:00:00" << "2024-05-02 07:59:59" << 0 << 24;
        QTest::newRow("the day's first minute") << "2024-05-01 08:00:00" << "2024-05-01 08:00:59" << 0 << 1;
    }
    void rangeBounds()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(int, first);
        QFETCH(int, end);
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 3)}}});
        const QJsonObject r = query(from, to);
        QCOMPARE(ints(r.value("detect_all")), allOf(3, -1, -1, first, end));
        QCOMPARE(ints(r.value("every_detect").toArray().at(0).toObject().value("detect_index_ng")),
                 ngOf(3, -1, 0, first, end));
    }

    void missingDaysAreZeros()
    {
        const QJsonObject r = query("2024-06-01 08:00:00", "2024-06-02 07:59:59");
        // The cameras the manager found, gDNum detects, numbered from 1.
        checkShape(r, 24, 3, 2);
        QCOMPARE(ints(r.value("detect_all")), zeros(24));
        const QJsonArray every = r.value("every_detect").toArray();
        QCOMPARE(every.at(0).toObject().value("detect_index").toInt(), 1);
        QCOMPARE(every.at(1).toObject().value("detect_index").toInt(), 2);
        QCOMPARE(ints(every.at(1).toObject().value("detect_index_all_detail").toArray().at(2)), zeros(24));
    }

    void camerasComingAndGoing()
    {
        // 1 camera on 1 May, 3 on 2 May, 1 on 3 May; every series stays aligned.
        makeFiles({{"2024-05-01", {fixtureGroup("A", 1, 2, 1)}},
                   {"2024-05-02", {fixtureGroup("A", 3, 2, 2)}},
                   {"2024-05-03", {fixtureGroup("A", 1, 2, 3)}}});
        const QJsonObject r = query("2024-05-01 08:00:00", "2024-05-04 07:59:59");
        checkShape(r, 72, 3, 2);
        QCOMPARE(ints(r.value("detect_all_detail").toArray().at(2)),
                 zeros(24) + allOf(2, 2, -1, 0, 24) + zeros(24));
        QCOMPARE(ints(r.value("detect_all_detail").toArray().at(0)),
                 allOf(1, 0, -1, 0, 24) + allOf(2, 0, -1, 0, 24) + allOf(3, 0, -1, 0, 24));
        const QJsonObject d0 = r.value("every_detect").toArray().at(0).toObject();
        QCOMPARE(ints(d0.value("detect_index_ng_detail").toArray().at(1)),
                 zeros(24) + ngOf(2, 1, 0, 0, 24) + zeros(24));
    }

    void oneGroupOfSeveral()
    {
        makeFiles({{"2024-05-01", {fixtureGroup("B", 2, 2, 5), fixtureGroup("A", 2, 2, 9)}}});
        QJsonObject r = query("2024-05-01 09:00:00", "2024-05-01 09:30:00");
        QCOMPARE(ints(r.value("detect_all")), allOf(9, -1, -1, 1, 2));
        // An empty name is the live settings' current group ("default").
        makeFiles({{"2024-05-02", {fixtureGroup("B", 2, 2, 5), fixtureGroup("default", 2, 2, 4)}}});
        r = query("2024-05-02 09:00:00", "2024-05-02 09:30:00", QString());
        QCOMPARE(ints(r.value("detect_all")), allOf(4, -1, -1, 1, 2));
        // A day without the group: zeros.
        r = query("2024-05-02 09:00:00", "2024-05-02 09:30:00", QStringLiteral("C"));
        QCOMPARE(ints(r.value("detect_all")), zeros(1));
    }

    void groupMorningStartLaysTheDayOut()
    {
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 1, 6)}}});
        const QJsonObject r = query("2024-05-01 07:00:00", "2024-05-01 08:30:00");
        // 07:00 to 08:00 is also slot 23 of 30 April, which has no file (laid out from 08:00).
        QCOMPARE(ints(r.value("detect_all")), zeros(1) + allOf(1, -1, -1, 1, 3));
    }

    void olderLayoutFiles()
    {
        QVERIFY(QDir().mkpath(QStringLiteral("ResStatistics")));
        const QString sql = QStringLiteral(
            "CREATE TABLE resstatistics (name TEXT PRIMARY KEY, value1 TEXT NOT NULL, value2 TEXT NOT NULL );"
            "INSERT INTO resstatistics VALUES('C8_D8','0 0 5 6','0 0 1 2');");
        runTool(QStringLiteral("sqlite3"), {m_inst->filePath("ResStatistics/2024-05-01.db"), sql});
        runTool(QStringLiteral("sqlite3"), {m_inst->filePath("ResStatistics.db"), sql});
        // The archived file counts as "default", the running one as the requested group.
        QJsonObject r = query("2024-05-01 10:00:00", "2024-05-01 11:59:00", QStringLiteral("default"));
        QCOMPARE(ints(r.value("detect_all")), (QList<int>{6, 8}));
        r = query("2024-05-01 10:00:00", "2024-05-01 11:59:00", QStringLiteral("A"));
        QCOMPARE(ints(r.value("detect_all")), (QList<int>{0, 0}));
        m_clock.set(at("2024-06-10 12:00:00"));
        r = query("2024-06-10 10:00:00", "2024-06-10 11:59:00", QStringLiteral("A"));
        QCOMPARE(ints(r.value("detect_all")), (QList<int>{6, 8}));
        QCOMPARE(ints(r.value("detect_ng")), (QList<int>{1, 2}));
        // Only read: neither file got a count row.
        QCOMPARE(sqlite(m_inst->filePath("ResStatistics.db"), "select count(*) from resstatistics"),
                 QStringLiteral("1"));
    }

    void runningFileStandsForTheDayItHolds()
    {
        // Between midnight and 08:00 of 2 May the running file still holds 1 May.
        makeFiles({}, {"2024-05-01", {fixtureGroup("A", 2, 2, 6)}});
        m_clock.set(at("2024-05-02 03:30:00"));
        const QJsonObject r = query("2024-05-02 00:00:00", "2024-05-02 03:30:00");
        QCOMPARE(ints(r.value("detect_all")), allOf(6, -1, -1, 16, 20));
        // Asked for 1 May's morning, it answers from the same file.
        const QJsonObject morning = query("2024-05-01 08:00:00", "2024-05-01 09:59:59");
        QCOMPARE(ints(morning.value("detect_all")), allOf(6, -1, -1, 0, 2));
    }

    void askedAgainAfterTheFilesChanged()
    {
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 1)}}, {"2024-05-02", {fixtureGroup("A", 2, 2, 2)}}});
        const QString from = "2024-05-01 10:00:00", to = "2024-05-02 10:59:59";
        const QList<int> first = ints(query(from, to).value("detect_all"));
        QCOMPARE(first, allOf(1, -1, -1, 2, 24) + allOf(2, -1, -1, 0, 3));
        QCOMPARE(ints(query(from, to).value("detect_all")), first);
        // 1 May merged with more counts, 2 May removed: the answer follows.
        makeFiles({{"2024-05-01", {fixtureGroup("A", 2, 2, 5)}}});
        QVERIFY(QFile::remove(m_inst->filePath("ResStatistics/2024-05-02.db")));
        QList<int> merged;
        for (int h = 2; h < 24; ++h)
            merged << allOf(1, -1, -1, h, h + 1).first() + allOf(5, -1, -1, h, h + 1).first();
        QCOMPARE(ints(query(from, to).value("detect_all")), merged + zeros(3));
    }

    void refusedRanges_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("refused");
        QTest::newRow("start not a time") << "2024-13-01 00:00:00" << "2024-05-01 00:00:00" << true;
        QTest::newRow("finish not a time") << "2024-05-01 00:00:00" << "yesterday" << true;
        QTest::newRow("empty texts") << "" << "" << true;
        QTest::newRow("367 days") << "2024-01-01 00:00:00" << "2025-01-02 00:00:00" << true;
        QTest::newRow("366 days and a second") << "2024-01-01 00:00:00" << "2025-01-01 00:00:01" << true;
        QTest::newRow("366 days") << "2024-01-01 00:00:00" << "2025-01-01 00:00:00" << false;
    }
    void refusedRanges()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, refused);
        const QJsonObject r = query(from, to);
        QCOMPARE(r.value("refused").toBool(), refused);
        QCOMPARE(r.contains("detect_all"), !refused);
        QCOMPARE(r.value("kept").toInt(), 1);
        if (!refused)
            QCOMPARE(r.value("detect_all").toArray().size(), 366 * 24 + 1);
    }
};

QTEST_GUILESS_MAIN(TstStatsQuery)
#include "tst_stats_query.moc"
