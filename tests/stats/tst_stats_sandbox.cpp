// Runs inside the sandbox (the main re-runs this executable there), where
// tmpfs "disks" can be mounted: a full archive folder keeps the closed day in
// the running file until there is room, and the export moves odd result
// folder names intact onto a mounted tmpfs and writes nothing where nothing
// is mounted.

#include "corvanesandbox.h"
#include "dayfiles.h"
#include "statisticsexport.h"
#include "statstestutil.h"

using namespace statstest;

namespace {

// Fills the file system of the folder up to its last byte.
void fill(const QString& folder)
{
    QFile f(folder + "/filler");
    if (!f.open(QIODevice::WriteOnly))
        return;
    const QByteArray block(4096, 'x');
    while (f.write(block) == block.size() && f.flush()) {
    }
    const QByteArray byte(1, 'x');
    while (f.write(byte) == 1 && f.flush()) {
    }
}

} // namespace

class TstStatsSandbox : public QObject, public StatsCase<>
{
    Q_OBJECT

    void archive(const QString& date)
    {
        ResStatisticsDatabase worker(nullptr);
        CountGroupList day;
        day.date = date;
        CountGroup g;
        ResStatisticsParam::initStuCountGroup(g, QStringLiteral("P1"));
        g.datas[1].data[0].NG[5] = 3;
        day.groups << g;
        worker.slotSaveRecord(date, ResStatisticsParam::StuCountToJson(day), true);
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(CorvaneSandbox::isInside(), "the main re-runs the test inside the sandbox");
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(CorvaneSandbox::isTmpfs(m_inst->path()));
        qputenv("CORVANE_STANDIN_LOG", QFile::encodeName(m_inst->folder().standinLog()));
        numCamera = 2;
        gDNum = 2;
    }

    void init()
    {
        m_inst->resetStatistics();
        m_prompt.warnings.clear();
    }

    void cleanup() { QCOMPARE(m_prompt.warnings, QStringList()); }

    void fullArchiveDiskKeepsTheClosedDay()
    {
        const QString folder = m_inst->filePath("ResStatistics");
        QVERIFY(QDir().mkpath(folder));
        QString error;
        QVERIFY2(CorvaneSandbox::mountTmpfs(folder, "64k", &error), qPrintable(error));
        fill(folder);

        m_clock.set(at("2024-05-01 09:00:00"));
        ResStatisticsParam model;
        QList<bool> savingRefused;
        QObject::connect(&model, &ResStatisticsParam::sigSavingRefused,
                         [&savingRefused](bool refused) { savingRefused << refused; });
        model.init(QStringLiteral("P1"), 2);
        for (int i = 0; i < 5; ++i)
            model.addRecord(0, 9, {true, false}, false);
        m_clock.set(at("2024-05-02 08:00:30"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("archiving 2024-05-01 failed"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("closed day 2024-05-01 stays in the running file"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("cannot be saved; counting goes on"));
        bool stored = true;
        QVERIFY(checkAndWait(model, &stored));
        QVERIFY(!stored);
        // The operator is told.
        QTRY_COMPARE(savingRefused, QList<bool>{true});
        QCOMPARE(jqOf(m_inst->filePath("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-01\""));
        QCOMPARE(detectResultsIn(m_inst->filePath("ResStatistics.db")), 10);
        QVERIFY(!QFile::exists(folder + "/2024-05-01.db"));
        // No temporary file of a copy is left, hidden or not.
        QVERIFY(QDir(folder).entryList({"*.part*"}, QDir::Files | QDir::Hidden).isEmpty());

        // Room again: the next minute archives it and saves the new day.
        QVERIFY(QFile::remove(folder + "/filler"));
        m_clock.set(at("2024-05-02 08:05:00"));
        model.addRecord(1, 8, {true, true}, true);
        QVERIFY(checkAndWait(model, &stored));
        QVERIFY(stored);
        QTRY_COMPARE(savingRefused, (QList<bool>{true, false}));
        QCOMPARE(detectResultsIn(folder + "/2024-05-01.db"), 10);
        QCOMPARE(jqOf(m_inst->filePath("ResStatistics.db"), ".date"), QStringLiteral("\"2024-05-02\""));
        QCOMPARE(detectResultsIn(m_inst->filePath("ResStatistics.db")), 2);
        CorvaneSandbox::unmount(folder);
    }

    void oddNamesArriveOnAMountedDisk()
    {
        const QString disk = QStringLiteral("/mnt/usb 'disk' \\ 1");
        QVERIFY(QDir().mkpath(disk));
        QString error;
        QVERIFY2(CorvaneSandbox::mountTmpfs(disk, "4m", &error), qPrintable(error));
        QVERIFY(DayFiles::isMountPoint(disk));
        const QStringList days = {"2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09", "2024-03-10"};
        for (const QString& d : days)
            archive(d);
        QFile control(m_inst->filePath("cnt_net/export_result_statistics/control"));
        QVERIFY(control.open(QIODevice::WriteOnly | QIODevice::Truncate));
        control.write("names odd\n");
        control.close();

        m_clock.set(at("2024-03-20 16:45:10"));
        ExportResultWorker worker;
        worker.setExportRoot(disk);
        QSignalSpy finished(&worker, &ExportResultWorker::finish);
        worker.work(qMakePair(QStringLiteral("2024-03-06"), QStringLiteral("2024-03-10")));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), true);
        const QDir out(disk + "/2024-03-20_16.45.10");
        QStringList got = out.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList want = {"2024-03-06 result with blanks", "2024-03-07 'single' \"double\" quotes",
                            "2024-03-08 $(touch INJECTED) `touch INJECTED`", "2024-03-09; touch INJECTED; x",
                            "-2024-03-10 leading dash"};
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        for (const QString& name : want)
            QCOMPARE(QString::fromUtf8(runTool("jq", {"-r", ".date"}, [&] {
                         QFile f(out.filePath(name + "/counts.json"));
                         f.open(QIODevice::ReadOnly);
                         return f.readAll();
                     }())).trimmed(),
                     name.mid(name.startsWith('-') ? 1 : 0, 10));
        // Moved, not copied: nothing left in the archive folder but the day files.
        QCOMPARE(QDir("ResStatistics").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
        QVERIFY(QDir("/mnt").entryList({"INJECTED*"}).isEmpty());
        QVERIFY(QDir(m_inst->path()).entryList({"INJECTED*"}).isEmpty());
        CorvaneSandbox::unmount(disk);
    }

    void nothingWrittenWhereNoDiskIsMounted()
    {
        const QString notADisk = QStringLiteral("/mnt/plain folder");
        QVERIFY(QDir().mkpath(notADisk));
        QVERIFY(!DayFiles::isMountPoint(notADisk));
        archive("2024-03-10");
        QFile::remove(m_inst->filePath("cnt_net/export_result_statistics/control"));
        m_clock.set(at("2024-03-10 16:00:00"));
        ExportResultWorker worker;
        worker.setExportRoot(notADisk);
        QSignalSpy finished(&worker, &ExportResultWorker::finish);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a mounted disk"));
        worker.work(qMakePair(QStringLiteral("2024-03-10"), QStringLiteral("2024-03-10")));
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.first().at(0).toBool(), false);
        QCOMPARE(QDir(notADisk).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
        // The results stay where the program left them.
        QCOMPARE(QDir("ResStatistics").entryList(QDir::Dirs | QDir::NoDotAndDotDot).size(), 2);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstStatsSandbox)
#include "tst_stats_sandbox.moc"
