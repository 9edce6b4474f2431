// The statistics export against the export program's stand-in: the date
// choices, the files handed over, the result folders moved onto the "disk"
// (a folder the mount table lists), a press while an export runs, cancelling,
// every fault ending in the failure message with the save timer restored,
// odd folder names arriving intact, and nothing written where no disk is mounted.

#include "commonWidget.h"
#include "statisticsexport.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "statstestutil.h"

#include <QApplication>
#include <QAtomicInt>
#include <QDateEdit>
#include <QPushButton>
#include <QRadioButton>

using namespace statstest;

namespace {

// Drives the date dialog when it shows: picks a choice (or dates) and confirms or cancels.
class DateDriver : public QObject
{
public:
    int choice = 1;
    QDate start, end; // for choice 0
    bool confirm = true;
    int shown = 0;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        auto* dlg = qobject_cast<DateSeletDialog*>(obj);
        if (dlg && e->type() == QEvent::Show) {
            ++shown;
            QMetaObject::invokeMethod(
                this,
                [this, dlg] {
                    if (choice == 0) {
                        dlg->startEdit()->setDate(start);
                        dlg->endEdit()->setDate(end);
                    } else {
                        dlg->choiceButton(choice)->click();
                    }
                    (confirm ? dlg->okButton() : dlg->cancelButton())->click();
                },
                Qt::QueuedConnection);
        }
        return false;
    }
};

QString escapeMountField(const QString& path)
{
    QString out = path;
    out.replace(QLatin1Char('\\'), QStringLiteral("\\134"));
    out.replace(QLatin1Char(' '), QStringLiteral("\\040"));
    return out;
}

} // namespace

class TstStatsExport : public QObject, public StatsCase<>
{
    Q_OBJECT

    DateDriver m_dates;
    WizardPara m_para;
    std::unique_ptr<ResStatisticsParam> m_model;
    std::unique_ptr<StatisticsWidget> m_screen;
    QString m_disk;
    QString m_mounts;
    QAtomicInt m_findCalls;
    QStringList m_findAnswers; // answered first, then m_disk
    QList<QPair<int, int>> m_progress;

    void archive(const QString& date, int seed)
    {
        ResStatisticsDatabase worker(nullptr);
        CountGroupList day;
        day.date = date;
        CountGroup g;
        ResStatisticsParam::initStuCountGroup(g, QStringLiteral("P1"));
        g.datas[0].data[0].OK[2] = seed;
        day.groups << g;
        worker.slotSaveRecord(date, ResStatisticsParam::StuCountToJson(day), true);
    }

    void writeMountTable(bool listDisk)
    {
        QFile f(m_mounts);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write("proc /proc proc rw,nosuid 0 0\n");
        f.write(QStringLiteral("tmpfs %1x tmpfs rw 0 0\n").arg(escapeMountField(m_disk)).toUtf8());
        if (listDisk)
            f.write(QStringLiteral("/dev/sdz1 %1 vfat rw 0 0\n").arg(escapeMountField(m_disk)).toUtf8());
    }

    void writeControl(const QByteArray& text)
    {
        const QString control = m_inst->filePath("cnt_net/export_result_statistics/control");
        QFile::remove(control + ".release");
        QFile f(control);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(text);
    }
    // Lets a program held by "fault hold" go on.
    void releaseProgram()
    {
        QFile f(m_inst->filePath("cnt_net/export_result_statistics/control.release"));
        QVERIFY(f.open(QIODevice::WriteOnly));
    }

    // Starts an export from the screen's button and waits for its end.
    bool exportAndWait(int ms = 20000)
    {
        QSignalSpy finished(m_screen.get(), &StatisticsWidget::sigExportDataFinish);
        m_screen->exportButton()->click();
        return finished.count() > 0 || finished.wait(ms);
    }

    QStringList exportFolders() const
    {
        return QDir(m_disk).entryList(QDir::Dirs | QDir::NoDotAndDotDot | QDir::Hidden);
    }

    QStringList programCalls() const
    {
        return m_inst->folder().standinCalls().filter(QRegularExpression("^export_result_statistics"));
    }

    void start()
    {
        m_model.reset(new ResStatisticsParam);
        m_model->init(QStringLiteral("P1"), 2);
        m_model->setTimer(m_para.isUseStatistics != 0);
        m_screen.reset(new StatisticsWidget(m_model.get()));
        m_screen->createWidget(statisticsDetectNames(0, 2));
        connectStatisticsScreen(m_model.get(), m_screen.get());
        m_screen->exportWorker()->setMountTable(m_mounts);
        connect(m_screen.get(), &StatisticsWidget::sigExportProgress, this,
                [this](int total, int done) { m_progress << qMakePair(total, done); });
    }

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        QVERIFY(QFileInfo(ExportResultWorker::kProgram).isExecutable());
        qputenv("CORVANE_STANDIN_LOG", QFile::encodeName(m_inst->folder().standinLog()));
        fillLanStrTable();
        qApp->installEventFilter(&m_dates);
        m_para.isUseStatistics = 1;
        gpWPara = &m_para;
        m_disk = m_inst->filePath("usb 'disk'");
        m_mounts = m_inst->filePath("mounts");
        setStatisticsFindAU([this] {
            m_findCalls.ref();
            return m_findAnswers.isEmpty() ? m_disk : m_findAnswers.takeFirst();
        });
    }

    void cleanupTestCase()
    {
        setStatisticsFindAU({});
        gpWPara = nullptr;
        qApp->removeEventFilter(&m_dates);
    }

    void init()
    {
        m_inst->resetStatistics();
        QFile::remove(m_disk);
        QDir(m_disk).removeRecursively();
        QVERIFY(QDir().mkpath(m_disk));
        writeMountTable(true);
        writeControl("");
        QFile::remove(m_inst->folder().standinLog());
        numCamera = 2;
        gDNum = 2;
        m_clock.set(at("2024-03-10 12:00:00"));
        m_prompt.warnings.clear();
        m_prompt.questions.clear();
        m_prompt.answers.clear();
        m_dates.choice = 1;
        m_dates.confirm = true;
        m_dates.shown = 0;
        m_findCalls = 0;
        m_findAnswers.clear();
        m_para.isUseStatistics = 1;
        m_progress.clear();
    }

    void cleanup()
    {
        const bool ran = bool(m_model);
        m_screen.reset();
        m_model.reset();
        QVERIFY(!ran || QFileInfo::exists("ResStatistics.db"));
        QDir here(m_inst->path());
        QVERIFY(here.entryList({"INJECTED*"}).isEmpty());
    }

    void dateChoices_data()
    {
        QTest::addColumn<QString>("today");
        QTest::addColumn<int>("choice");
        QTest::addColumn<QString>("start");
        QTest::newRow("1 day") << "2024-03-10" << 1 << "2024-03-10";
        QTest::newRow("7 days") << "2024-03-10" << 2 << "2024-03-04";
        QTest::newRow("7 days over a month end") << "2024-03-03" << 2 << "2024-02-26";
        QTest::newRow("1 month from the 31st") << "2024-03-31" << 3 << "2024-03-01";
        QTest::newRow("1 month from the 30th") << "2024-03-30" << 3 << "2024-03-01";
        QTest::newRow("1 month over a year end") << "2024-01-31" << 3 << "2024-01-01";
        QTest::newRow("1 month in May") << "2024-05-15" << 3 << "2024-04-16";
        QTest::newRow("6 months from 31 August") << "2024-08-31" << 4 << "2024-03-01";
        QTest::newRow("1 year from 29 February") << "2024-02-29" << 5 << "2023-03-01";
        QTest::newRow("1 year") << "2024-03-10" << 5 << "2023-03-11";
    }
    void dateChoices()
    {
        QFETCH(QString, today);
        QFETCH(int, choice);
        QFETCH(QString, start);
        m_clock.set(QDateTime(QDate::fromString(today, "yyyy-MM-dd"), QTime(9, 0)));
        DateSeletDialog dlg;
        QCOMPARE(dlg.choice(), 1);
        QCOMPARE(dlg.getDays(), qMakePair(today, today));
        dlg.choiceButton(choice)->click();
        QCOMPARE(dlg.choice(), choice);
        QCOMPARE(dlg.getDays(), qMakePair(start, today));
        // Editing a date makes it a custom range, kept as edited.
        dlg.startEdit()->setDate(QDate(2020, 1, 2));
        QCOMPARE(dlg.choice(), 0);
        QVERIFY(dlg.choiceButton(0)->isChecked());
        QCOMPARE(dlg.getDays(), qMakePair(QString("2020-01-02"), today));
    }

    void exportsTheRangeOntoTheDisk()
    {
        archive("2024-03-08", 1);
        archive("2024-03-09", 2);
        archive("2024-03-10", 3);
        start();
        m_model->addRecord(0, 12, {true, true}, false);
        QVERIFY(checkAndWait(*m_model));
        m_dates.choice = 0;
        m_dates.start = QDate(2024, 3, 9);
        m_dates.end = QDate(2024, 3, 10);
        QSignalSpy asked(m_screen.get(), &StatisticsWidget::sigExportData);
        QVERIFY(exportAndWait());
        QCOMPARE(asked.count(), 1);
        QCOMPARE(m_findCalls.loadAcquire(), 1);
        QCOMPARE(m_prompt.warnings.first(), StatisticsWidget::tr("开始生产统计数据导出\n导出进度可在主界面右下角查看"));
        QCOMPARE(m_prompt.warnings.last(), lanStr(147));
        QCOMPARE(programCalls(), QStringList{"export_result_statistics ./ResStatistics/2024-03-09.db,"
                                             "./ResStatistics/2024-03-10.db,./ResStatistics.db"});
        QCOMPARE(m_progress, (QList<QPair<int, int>>{{3, 0}, {3, 1}, {3, 2}, {3, 3}}));
        QCOMPARE(exportFolders(), QStringList{"2024-03-10_12.00.00"});
        const QDir out(m_disk + "/2024-03-10_12.00.00");
        QCOMPARE(out.entryList(QDir::Dirs | QDir::NoDotAndDotDot),
                 (QStringList{"2024-03-09_statistics", "2024-03-10_statistics", "ResStatistics_statistics"}));
        const QString counts = out.filePath("2024-03-09_statistics/counts.json");
        QCOMPARE(QString::fromUtf8(runTool("jq", {"-c", "[.date, .groups[0].datas[0].data[0].OK[2]]"}, [&] {
                     QFile f(counts);
                     f.open(QIODevice::ReadOnly);
                     return f.readAll();
                 }())).trimmed(),
                 QStringLiteral("[\"2024-03-09\",2]"));
        // Nothing left behind in the archive folder; the day files stay.
        QCOMPARE(QDir("ResStatistics").entryList(QDir::Dirs | QDir::NoDotAndDotDot), QStringList{});
        QCOMPARE(QDir("ResStatistics").entryList({"*.db"}).size(), 3);
        QVERIFY(m_screen->exportAllowed());
        QVERIFY(m_model->isTimerActive());
    }

    void startAfterEndExportsNothing()
    {
        archive("2024-03-09", 2);
        start();
        m_dates.choice = 0;
        m_dates.start = QDate(2024, 3, 10);
        m_dates.end = QDate(2024, 3, 1);
        QVERIFY(exportAndWait());
        QCOMPARE(m_progress, (QList<QPair<int, int>>{{0, 0}}));
        QCOMPARE(programCalls(), QStringList{"export_result_statistics "});
        QCOMPARE(m_prompt.warnings.last(), lanStr(147));
        QCOMPARE(statisticsExportProgressText(0, 0), QCoreApplication::translate("StatisticsWiring", "生产统计导出中%1%").arg(0));
    }

    // The program is held until the second press has been answered, however
    // long it takes to start and the test to get there.
    void pressWhileAnExportRuns()
    {
        writeControl("fault hold\n");
        start();
        QSignalSpy finished(m_screen.get(), &StatisticsWidget::sigExportDataFinish);
        m_screen->exportButton()->click();
        QVERIFY(!m_screen->exportAllowed());
        // The minute saves go on while the program reads the files.
        QVERIFY(m_model->isTimerActive());
        bool stored = false;
        QVERIFY(checkAndWait(*m_model, &stored));
        QVERIFY(stored);
        QTRY_COMPARE_WITH_TIMEOUT(programCalls().size(), 1, 60000);
        m_screen->exportButton()->click();
        QCOMPARE(m_prompt.warnings.last(), lanStr(654));
        QCOMPARE(m_findCalls.loadAcquire(), 1);
        QCOMPARE(m_dates.shown, 1);
        releaseProgram();
        QVERIFY(finished.wait(60000));
        QCOMPARE(programCalls().size(), 1);
        QCOMPARE(m_prompt.warnings.last(), lanStr(147));
        QVERIFY(m_screen->exportAllowed());
        QVERIFY(m_model->isTimerActive());
    }

    void cancellingKeepsTheExportAllowed()
    {
        start();
        QSignalSpy asked(m_screen.get(), &StatisticsWidget::sigExportData);
        // No disk and no retry.
        m_findAnswers = QStringList{QString()};
        m_prompt.answers = {false};
        m_screen->exportButton()->click();
        QCOMPARE(m_prompt.questions, QStringList{lanStr(320)});
        QCOMPARE(m_dates.shown, 0);
        QVERIFY(m_screen->exportAllowed());
        // No disk, retry, a disk, then the date dialog is cancelled.
        m_findAnswers = QStringList{QString()};
        m_prompt.answers = {true};
        m_dates.confirm = false;
        m_screen->exportButton()->click();
        QCOMPARE(m_findCalls.loadAcquire(), 3);
        QCOMPARE(m_dates.shown, 1);
        QVERIFY(m_screen->exportAllowed());
        QCOMPARE(asked.count(), 0);
        QVERIFY(m_model->isTimerActive());
        QCOMPARE(programCalls(), QStringList{});
        QCOMPARE(m_prompt.warnings, QStringList{});
    }

    void faultsEndInFailure_data()
    {
        QTest::addColumn<QByteArray>("control");
        QTest::addColumn<QString>("setUp");
        QTest::addColumn<QString>("logged");
        QTest::addColumn<int>("useStatistics");
        QTest::newRow("non-zero exit") << QByteArray("fault exit 3\n") << "" << "" << 1;
        QTest::newRow("crash") << QByteArray("fault crash\n") << "" << "Process crashed" << 1;
        QTest::newRow("hang") << QByteArray("fault hang\n") << "" << "did not end within" << 0;
        QTest::newRow("no Done line") << QByteArray("fault nodone\n") << "" << "finished 0 of 2" << 1;
        QTest::newRow("one Done line short") << QByteArray("fault fewdone\n") << "" << "finished 1 of 2" << 0;
        QTest::newRow("program missing") << QByteArray() << "missing" << "cannot start" << 1;
        QTest::newRow("no disk mounted") << QByteArray() << "unmounted" << "is not a mounted disk" << 1;
        QTest::newRow("disk not writable") << QByteArray() << "plain" << "cannot make the export folder" << 0;
        QTest::newRow("a link named like the export folder")
            << QByteArray() << "link" << "a symbolic link stands at" << 1;
    }
    void faultsEndInFailure()
    {
        QFETCH(QByteArray, control);
        QFETCH(QString, setUp);
        QFETCH(QString, logged);
        QFETCH(int, useStatistics);
        m_para.isUseStatistics = useStatistics;
        writeControl(control);
        const QString program = ExportResultWorker::kProgram;
        if (setUp == "missing")
            QVERIFY(QFile::rename(program, program + ".away"));
        if (setUp == "unmounted")
            writeMountTable(false);
        if (setUp == "plain") {
            QVERIFY(QDir(m_disk).removeRecursively());
            QFile f(m_disk);
            QVERIFY(f.open(QIODevice::WriteOnly));
        }
        const QString outside = m_inst->filePath("outside");
        QDir(outside).removeRecursively();
        if (setUp == "link") {
            QVERIFY(QDir().mkpath(outside));
            QVERIFY(QFile::link(outside, m_disk + "/2024-03-10_12.00.00"));
        }
        archive("2024-03-10", 1);
        start();
        if (control.contains("hang")) // a short bound, so that the test need not wait two minutes
            m_screen->exportWorker()->setTimeouts(100, 1500);
        if (!logged.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(logged));
        QVERIFY(exportAndWait());
        if (setUp == "missing")
            QVERIFY(QFile::rename(program + ".away", program));
        QCOMPARE(m_prompt.warnings.last(), StatisticsWidget::tr("生产统计数据导出失败，请检查U盘后重试！"));
        QVERIFY(m_prompt.warnings.last() != lanStr(147));
        QVERIFY(m_screen->exportAllowed());
        QCOMPARE(m_model->isTimerActive(), useStatistics != 0);
        if (setUp == "unmounted")
            QCOMPARE(exportFolders(), QStringList{}); // nothing written below a folder that is no disk
        if (setUp == "plain")
            QVERIFY(QFileInfo(m_disk).isFile());
        if (setUp == "link")
            QCOMPARE(QDir(outside).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList{});
    }

    void oddFolderNamesArriveIntact()
    {
        writeControl("names odd\n");
        const QStringList days = {"2024-03-06", "2024-03-07", "2024-03-08", "2024-03-09", "2024-03-10"};
        for (const QString& d : days)
            archive(d, 1);
        start();
        m_dates.choice = 2; // 7 days: the five archives and the running file
        QVERIFY(exportAndWait());
        QCOMPARE(m_prompt.warnings.last(), lanStr(147));
        const QDir out(m_disk + "/2024-03-10_12.00.00");
        const QStringList expected = {"2024-03-06 result with blanks",
                                      "2024-03-07 'single' \"double\" quotes",
                                      "2024-03-08 $(touch INJECTED) `touch INJECTED`",
                                      "2024-03-09; touch INJECTED; x",
                                      "-2024-03-10 leading dash",
                                      "ResStatistics result with blanks"};
        QStringList got = out.entryList(QDir::Dirs | QDir::NoDotAndDotDot);
        QStringList want = expected;
        got.sort();
        want.sort();
        QCOMPARE(got, want);
        for (const QString& name : expected)
            QVERIFY2(QFile::exists(out.filePath(name + "/counts.json")), qPrintable(name));
        QVERIFY(QDir(m_disk).entryList({"INJECTED*"}).isEmpty());
        QVERIFY(out.entryList({"INJECTED*"}).isEmpty());
    }
};

QTEST_MAIN(TstStatsExport)
#include "tst_stats_export.moc"
