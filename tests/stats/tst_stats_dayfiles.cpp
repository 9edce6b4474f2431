// The statistics day files, read back with sqlite3 and jq: the roll-over,
// files of the older row layout, a save that must not write over another
// day, archives merged instead of replaced, and the closed day surviving an
// archive folder that is a plain file, a missing template and a running file
// that is not a database.

#include "statstestutil.h"

using namespace statstest;

class TstStatsDayFiles : public QObject, public StatsCase<>
{
    Q_OBJECT

    RecordingCommandRunner m_runner;
    std::unique_ptr<ScopedCommandRunner> m_runnerScope;
    std::unique_ptr<ResStatisticsParam> m_model;
    // What the model told the window of its saves (sigSavingRefused).
    QList<bool> m_savingRefused;

    // journalDay: the running day of a counter journal newer than the file.
    void start(const QDateTime& now, const QString& group = QStringLiteral("P1"),
               const QJsonObject& journalDay = QJsonObject())
    {
        m_clock.set(now);
        m_model.reset(new ResStatisticsParam);
        m_savingRefused.clear();
        QObject::connect(m_model.get(), &ResStatisticsParam::sigSavingRefused,
                         [this](bool refused) { m_savingRefused << refused; });
        m_model->init(group, 2, nullptr, journalDay);
    }
    int detectsCounted() const
    {
        const CountGroup& g = m_model->runningDay().groups.first();
        return g.datas[0].data[0].day.ok + g.datas[0].data[1].day.ok;
    }
    void feed(int n)
    {
        for (int i = 0; i < n; ++i)
            m_model->addRecord(i % 2, 0, {true, i % 3 != 0}, i % 2 == 1);
    }
    void writeConfig(const QDateTime& dayStart)
    {
        QFile f(QStringLiteral("resstatistics.json"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QStringLiteral(R"({"morningsStart":8,"morningsEnd":20,"nightStart":20,"nightEnd":8,"time":"%1"})")
                    .arg(dayStart.toSecsSinceEpoch())
                    .toUtf8());
    }
    QString path(const QString& rel) const { return m_inst->filePath(rel); }
    void makeOlderLayout(const QString& file)
    {
        int rc = -1;
        runTool(QStringLiteral("sqlite3"),
                {file, QStringLiteral(
                           "CREATE TABLE resstatistics (name TEXT PRIMARY KEY, value1 TEXT NOT NULL, value2 TEXT "
                           "NOT NULL );"
                           "INSERT INTO resstatistics VALUES('C0_D0','1 2 3','0 0 4');"
                           "INSERT INTO resstatistics VALUES('C1_D1','5','x 6');"
                           "INSERT INTO resstatistics VALUES('C0_D8','7','8');"
                           "INSERT INTO resstatistics VALUES('C8_D0','9 9','1');"
                           "INSERT INTO resstatistics VALUES('C8_D8','10','11');"
                           "INSERT INTO resstatistics VALUES('C3_D0','99','99');"
                           "INSERT INTO resstatistics VALUES('C0_D5','99','99');")},
                {}, &rc);
        QCOMPARE(rc, 0);
    }

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        fillLanStrTable();
        QVERIFY(!lanStr(544).isEmpty());
        m_runnerScope = std::make_unique<ScopedCommandRunner>(&m_runner);
    }

    void init()
    {
        m_inst->resetStatistics();
        numCamera = 2;
        gDNum = 2;
        m_prompt.warnings.clear();
        m_runner.clear();
    }

    void cleanup()
    {
        m_model.reset();
        // Only the test that asks for them sees a message or a reboot.
        QCOMPARE(m_prompt.warnings, QStringList());
        QCOMPARE(m_runner.joinedCalls(), QStringList());
    }

    void rollOverIntoTheArchive()
    {
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 08:10:00"));
        feed(6);
        QVERIFY(checkAndWait(*m_model));
        QVERIFY(!QFileInfo::exists(path("ResStatistics")));
        QSignalSpy closed(m_model.get(), &ResStatisticsParam::sigDayClosed);
        m_clock.set(at("2024-05-02 08:00:30"));
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QCOMPARE(closed.count(), 1);
        // The closed day's final JSON, now the archive file of its date.
        const QString archive = path("ResStatistics/2024-05-01.db");
        QCOMPARE(jqOf(archive, ".date"), QStringLiteral("\"2024-05-01\""));
        QCOMPARE(detectResultsIn(archive), 12);
        QCOMPARE(jqOf(archive, "[.groups[].groupName]"), QStringLiteral("[\"P1\"]"));
        QCOMPARE(jqOf(archive, ".groups[0].datas[] | select(.cameraID==1) | .data[0].NG[0]"), QStringLiteral("1"));
        // A copy of the template took the running file's place.
        QCOMPARE(sqlite(path("ResStatistics.db"), "select count(*) from resstatistics"), QStringLiteral("0"));
        QCOMPARE(m_model->getCurDBDate(), QStringLiteral("2024-05-02"));
        // The next minute's save writes the new day into it.
        m_clock.set(at("2024-05-02 08:01:30"));
        feed(2);
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-02\""));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 4);
        QCOMPARE(detectResultsIn(archive), 12);
        QFile cfg(QStringLiteral("resstatistics.json"));
        QVERIFY(cfg.open(QIODevice::ReadOnly));
        QCOMPARE(QJsonDocument::fromJson(cfg.readAll()).object().value("time").toString(),
                 QString::number(at("2024-05-02 08:00:00").toSecsSinceEpoch()));
    }

    void olderLayoutRunningFileIsConverted()
    {
        makeOlderLayout(path("ResStatistics.db"));
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 11:00:00"), QStringLiteral("Mould A"));
        const QString db = path("ResStatistics.db");
        QCOMPARE(jqOf(db, "[.date, .groups[0].groupName, .groups[0].cameraCount, .groups[0].detectCount]"),
                 QStringLiteral("[\"2024-05-01\",\"Mould A\",2,2]"));
        QCOMPARE(jqOf(db, ".groups[0].datas[0].data[0].OK[0:4]"), QStringLiteral("[1,2,3,0]"));
        QCOMPARE(jqOf(db, ".groups[0].datas[0].data[0].NG[0:4]"), QStringLiteral("[0,0,4,0]"));
        QCOMPARE(jqOf(db, ".groups[0].datas[1].data[1].NG[0:2]"), QStringLiteral("[0,6]")); // "x" reads 0
        QCOMPARE(jqOf(db, ".groups[0].datas[0].data[2].OK[0]"), QStringLiteral("7"));         // the whole cycle
        QCOMPARE(jqOf(db, ".groups[0].datas[2].data[0].OK[0:2]"), QStringLiteral("[9,9]"));    // all cameras
        QCOMPARE(jqOf(db, ".groups[0].datas[2].data[2].NG[0]"), QStringLiteral("11"));
        // Rows for more cameras or detects are not read; the old rows stay.
        QCOMPARE(jqOf(db, "[.groups[0].datas[].data[].OK[]] | map(select(. == 99)) | length"), QStringLiteral("0"));
        QCOMPARE(sqlite(db, "select count(*) from resstatistics where name like 'C%'"), QStringLiteral("7"));
        QCOMPARE(m_model->runningDay().groups.first().datas[0].data[0].day.ok, 6);
    }

    void olderLayoutArchiveIsConvertedWhenShown()
    {
        start(at("2024-05-01 11:00:00"));
        QVERIFY(QDir().mkpath(QStringLiteral("ResStatistics")));
        const QString file = path("ResStatistics/2023-01-05.db");
        makeOlderLayout(file);
        QSignalSpy shown(m_model.get(), &ResStatisticsParam::sigLoadFinish);
        m_model->slotUpdateRecord(1, QDir(QStringLiteral("ResStatistics")).absolutePath() + "//2023-01-05.db");
        QVERIFY(shown.wait(10000));
        QCOMPARE(shown.first().at(0).toBool(), true);
        QCOMPARE(m_model->shownDay().date, QStringLiteral("2023-01-05"));
        QCOMPARE(m_model->getGroups(), QList<QString>{QStringLiteral("default")});
        QCOMPARE(jqOf(file, "[.date, .groups[0].groupName]"), QStringLiteral("[\"2023-01-05\",\"default\"]"));
        m_model->shownGroupName = QStringLiteral("default");
        QCOMPARE(m_model->getCount(WholeDay, true, 0, 0), 6);
        QCOMPARE(m_model->getCount(WholeDay, false, 8, 8), 11);
    }

    void emptyCountRowReadsLikeTheOlderLayout()
    {
        start(at("2024-05-01 11:00:00"));
        QVERIFY(QDir().mkpath(QStringLiteral("ResStatistics")));
        const QString file = path("ResStatistics/2023-02-01.db");
        makeOlderLayout(file);
        runTool(QStringLiteral("sqlite3"), {file, "INSERT INTO resstatistics VALUES('statisticsjson','','');"});
        QSignalSpy shown(m_model.get(), &ResStatisticsParam::sigLoadFinish);
        m_model->slotUpdateRecord(2, file);
        QVERIFY(shown.wait(10000));
        QCOMPARE(jqOf(file, ".groups[0].datas[0].data[0].OK[0:3]"), QStringLiteral("[1,2,3]"));
    }

    void loadingAMissingFileGivesADefaultDay()
    {
        start(at("2024-05-01 11:00:00"));
        QVERIFY(QDir().mkpath(QStringLiteral("ResStatistics")));
        QSignalSpy shown(m_model.get(), &ResStatisticsParam::sigLoadFinish);
        m_model->slotUpdateRecord(3, path("ResStatistics/2022-12-31.db"));
        QVERIFY(shown.wait(10000));
        QCOMPARE(m_model->shownDay().date, QStringLiteral("2022-12-31"));
        QCOMPARE(m_model->getGroups(), QList<QString>{QStringLiteral("default")});
        QVERIFY(QFile::exists(path("ResStatistics/2022-12-31.db")));
    }

    void aSaveNeverWritesOverAnotherDay()
    {
        // Worker alone: the running file holds 29 April when 1 May is saved.
        ResStatisticsDatabase worker(nullptr);
        CountGroupList day = oneGroupDay(QStringLiteral("2024-04-29"));
        day.groups[0].datas[0].data[0].OK[3] = 5;
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), false);
        day.date = QStringLiteral("2024-05-01");
        day.groups[0].datas[0].data[0].OK[3] = 2;
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), false);
        QCOMPARE(detectResultsIn(path("ResStatistics/2024-04-29.db")), 5);
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-01\""));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 2);
    }

    void anExistingArchiveIsMerged()
    {
        ResStatisticsDatabase worker(nullptr);
        CountGroupList day;
        day.date = QStringLiteral("2024-05-01");
        CountGroup a;
        ResStatisticsParam::initStuCountGroup(a, QStringLiteral("A"));
        a.datas[1].data[1].NG[7] = 3;
        day.groups << a;
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);
        QCOMPARE(detectResultsIn(path("ResStatistics/2024-05-01.db")), 3);
        CountGroup b;
        ResStatisticsParam::initStuCountGroup(b, QStringLiteral("B"));
        b.datas[0].data[0].OK[0] = 4;
        day.groups[0].datas[1].data[1].NG[7] = 1;
        day.groups << b;
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);
        const QString archive = path("ResStatistics/2024-05-01.db");
        QCOMPARE(jqOf(archive, "[.groups[].groupName]"), QStringLiteral("[\"A\",\"B\"]"));
        QCOMPARE(jqOf(archive, ".groups[0].datas[1].data[1].NG[7]"), QStringLiteral("4"));
        QCOMPARE(detectResultsIn(archive), 8);
        QCOMPARE(worker.pendingClosedDays(), QStringList());
    }

    void archiveFolderIsAPlainFile()
    {
        QFile plain(QStringLiteral("ResStatistics"));
        QVERIFY(plain.open(QIODevice::WriteOnly));
        plain.write("not a folder");
        plain.close();
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 09:00:00"));
        feed(4);
        m_clock.set(at("2024-05-02 08:00:30"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no archive folder"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("closed day 2024-05-01 stays in the running file"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot be saved; counting goes on"));
        bool stored = true;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(!stored);
        // The operator is told, once.
        QTRY_COMPARE(m_savingRefused, QList<bool>{true});
        // The closed day is still the running file's day, whole.
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-01\""));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 8);
        // The new day's saves do not write over it while the folder is missing.
        feed(2);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("no archive folder"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("closed day 2024-05-01 stays in the running file"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-01\""));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 8);
        // Once the folder can be made, the closed day is archived and the new day saved.
        QVERIFY(QFile::remove(QStringLiteral("ResStatistics")));
        bool later = false;
        QVERIFY(checkAndWait(*m_model, &later));
        QVERIFY(later);
        // The good save takes the notice away: its words are no longer true.
        QTRY_COMPARE(m_savingRefused, (QList<bool>{true, false}));
        QCOMPARE(detectResultsIn(path("ResStatistics/2024-05-01.db")), 8);
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-02\""));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 4);
    }

    void missingTemplateStillGivesARunningFile()
    {
        const QString tmpl = path("ResStatisticsNULL.db");
        QVERIFY(QFile::rename(tmpl, tmpl + ".away"));
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 09:00:00"));
        feed(2);
        m_clock.set(at("2024-05-02 08:00:30"));
        QVERIFY(checkAndWait(*m_model));
        m_clock.set(at("2024-05-02 08:01:30"));
        feed(2);
        QVERIFY(checkAndWait(*m_model));
        QVERIFY(QFile::rename(tmpl + ".away", tmpl));
        QCOMPARE(detectResultsIn(path("ResStatistics/2024-05-01.db")), 4);
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 4);
    }

    // A roll-over whose day already has an archive, killed at each of its
    // file steps and finished by the next start: the archive counts the
    // closed day once.
    void killedDuringTheMerge_data()
    {
        QTest::addColumn<QString>("renameTo"); // the rename the child is killed at
        QTest::addColumn<QString>("when");
        QTest::addColumn<int>("archiveAtKill");
        QTest::addColumn<int>("runningAtKill"); // -1: no running file

        QTest::newRow("not killed") << QString() << QString() << 110 << 0;
        QTest::newRow("merged, not yet moved") << "/ResStatistics/2024-05-01.db" << "before" << 100 << 110;
        QTest::newRow("moved, no running file") << "/ResStatistics/2024-05-01.db" << "after" << 110 << -1;
        QTest::newRow("the fresh running file not in place") << "ResStatistics.db" << "before" << 110 << -1;
    }
    void killedDuringTheMerge()
    {
        QFETCH(QString, renameTo);
        QFETCH(QString, when);
        QFETCH(int, archiveAtKill);
        QFETCH(int, runningAtKill);
        {
            // 100 results archived for 1 May, 10 more of that day in the running file.
            ResStatisticsDatabase worker(nullptr);
            CountGroupList day = oneGroupDay(QStringLiteral("2024-05-01"));
            day.groups[0].datas[0].data[0].OK[3] = 100;
            worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);
            day.groups[0].datas[0].data[0].OK[3] = 0;
            day.groups[0].datas[1].data[1].NG[5] = 10;
            worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), false);
        }
        const QString archive = path("ResStatistics/2024-05-01.db");
        QCOMPARE(detectResultsIn(archive), 100);
        writeConfig(at("2024-05-01 08:00:00"));

        // The program of 2 May closes the day and is killed on the way.
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        if (!renameTo.isEmpty()) {
            env.insert(QStringLiteral("LD_PRELOAD"), QStringLiteral(STATS_KILLSHIM));
            env.insert(QStringLiteral("CORVANE_KILL_RENAME_TO"), renameTo);
            env.insert(QStringLiteral("CORVANE_KILL_WHEN"), when);
        }
        child.setProcessEnvironment(env);
        child.setWorkingDirectory(m_inst->path());
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--close-day-child"), QStringLiteral("2024-05-02 08:00:30")});
        QVERIFY(child.waitForFinished(30000));
        if (renameTo.isEmpty())
            QCOMPARE(child.exitCode(), 0);
        else
            QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        QCOMPARE(detectResultsIn(archive), archiveAtKill);
        const QString running = path("ResStatistics.db");
        QCOMPARE(QFile::exists(running) ? int(detectResultsIn(running)) : -1, runningAtKill);

        // The next start finishes what was left.
        start(at("2024-05-02 08:01:30"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(detectResultsIn(archive), 110);
        m_clock.set(at("2024-05-02 08:02:30"));
        QVERIFY(checkAndWait(*m_model));
        QCOMPARE(detectResultsIn(archive), 110);
        QCOMPARE(jqOf(running, ".date"), QStringLiteral("\"2024-05-02\""));
        QCOMPARE(detectResultsIn(running), 0);
        QCOMPARE(QDir(path("ResStatistics")).entryList({QStringLiteral("*.db")}), QStringList{"2024-05-01.db"});
    }

    // The running file damaged while the program runs: one box at the first
    // failed save, counting goes on in memory, and the next start keeps the
    // damaged file aside and starts a sound one instead of restarting.
    void runningFileDamagedWhileRunning()
    {
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 09:00:00"));
        feed(4);
        QVERIFY(checkAndWait(*m_model));
        const QByteArray bytes = damageRunningFile();

        for (int minute = 1; minute <= 2; ++minute) {
            feed(2);
            m_clock.set(at("2024-05-01 09:00:00").addSecs(60 * minute));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("saving the day 2024-05-01 failed"));
            if (minute == 1)
                QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot be saved; counting goes on"));
            bool stored = true;
            QVERIFY(checkAndWait(*m_model, &stored));
            QVERIFY(!stored);
            QTRY_COMPARE(m_savingRefused, QList<bool>{true});
        }
        QCoreApplication::processEvents();
        QCOMPARE(m_savingRefused, QList<bool>{true});
        // Every detect is still counted.
        QCOMPARE(detectsCounted(), 8);
        QCOMPARE(readFile(path("ResStatistics.db")), bytes);

        m_model.reset();
        startsAgainBesideTheDamagedFile(bytes, at("2024-05-01 10:00:00"));
    }

    // A start whose counter journal could not be written again: the day
    // starts from the journal's running day, newer than the running file,
    // and the writer's next turn takes it (its first snapshot is not empty);
    // without one the day is the file's and nothing is due.
    void aJournalDayNewerThanTheFileIsTaken()
    {
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 09:00:00"));
        feed(4);
        QVERIFY(checkAndWait(*m_model));
        feed(2);
        const QJsonObject journalDay = m_model->runningDaySnapshot(1); // the turn a kill left in the journal
        QVERIFY(!journalDay.isEmpty());
        m_model.reset();

        start(at("2024-05-01 09:05:00"));
        QCOMPARE(detectsCounted(), 4);
        QVERIFY(m_model->runningDaySnapshot(1).isEmpty());
        m_model.reset();

        start(at("2024-05-01 09:05:00"), QStringLiteral("P1"), journalDay);
        QCOMPARE(detectsCounted(), 6);
        const QJsonObject due = m_model->runningDaySnapshot(1);
        QCOMPARE(due.value("date").toString(), QStringLiteral("2024-05-01"));
        QVERIFY(due.value("day") == journalDay.value("day"));
    }

    // Found damaged at start: kept aside, a sound running file, no restart;
    // the archived days stay as they were.
    void runningFileThatIsNotADatabase()
    {
        writeConfig(at("2024-05-01 08:00:00"));
        start(at("2024-05-01 09:00:00"));
        feed(4);
        m_clock.set(at("2024-05-02 08:00:30"));
        QVERIFY(checkAndWait(*m_model));
        m_model.reset();
        const QByteArray bytes = damageRunningFile();

        startsAgainBesideTheDamagedFile(bytes, at("2024-05-02 09:00:00"));
        QCOMPARE(detectResultsIn(path("ResStatistics/2024-05-01.db")), 8);
    }

private:
    // A day of one group ("P1") with nothing counted yet.
    static CountGroupList oneGroupDay(const QString& date)
    {
        CountGroupList day;
        day.date = date;
        CountGroup g;
        ResStatisticsParam::initStuCountGroup(g, QStringLiteral("P1"));
        day.groups << g;
        return day;
    }
    static QByteArray readFile(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    QByteArray damageRunningFile()
    {
        QFile garbage(QStringLiteral("ResStatistics.db"));
        if (!garbage.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return QByteArray();
        const QByteArray bytes(8192, '\x5a');
        garbage.write(bytes);
        return bytes;
    }
    // A start with the damaged running file: its bytes kept beside, a sound
    // running file, one box, no restart; the next save of the day goes into
    // the new file.
    void startsAgainBesideTheDamagedFile(const QByteArray& bytes, const QDateTime& now)
    {
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("running file is damaged"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("kept as .*ResStatistics.db.damaged-"));
        start(now);
        const QStringList aside = QDir(m_inst->path()).entryList({QStringLiteral("ResStatistics.db.damaged-*")});
        QCOMPARE(aside.size(), 1);
        QCOMPARE(readFile(path(aside.first())), bytes);
        QCOMPARE(sqlite(path("ResStatistics.db"), "PRAGMA quick_check"), QStringLiteral("ok"));
        QCOMPARE(m_prompt.warnings.size(), 1);
        QVERIFY(m_prompt.warnings.first().contains(QStringLiteral("已损坏")));
        m_prompt.warnings.clear();
        QCOMPARE(m_runner.joinedCalls(), QStringList());
        feed(2);
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QCOMPARE(jqOf(path("ResStatistics.db"), ".date"), QStringLiteral("\"%1\"").arg(now.toString("yyyy-MM-dd")));
        QCOMPARE(detectResultsIn(path("ResStatistics.db")), 4);
    }
};

// The program's side of killedDuringTheMerge: starts the statistics at the
// given time in the working directory, closes the running day and waits for
// the worker to be done with it.
static int closeDayChild(const QString& now)
{
    ManualStatisticsClock clock(at(now));
    ScopedStatisticsClock scope(&clock);
    numCamera = 2;
    gDNum = 2;
    ResStatisticsParam model;
    model.init(QStringLiteral("P1"), 2);
    bool stored = false;
    return checkAndWait(model, &stored) && stored ? 0 : 1;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--close-day-child") == 0)
        return closeDayChild(QString::fromUtf8(argv[2]));
    TstStatsDayFiles tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_stats_dayfiles.moc"
