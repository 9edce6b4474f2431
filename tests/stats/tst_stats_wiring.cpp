// The one call that wires the statistics into the main window: detect names
// by I/O mode, the export progress text (a total of 0 included), and a record
// source, model and screen connected so that each detect counts once.

#include "statisticswidget.h"
#include "statisticswiring.h"
#include "statstestutil.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>

#include "commonWidget.h"

using namespace statstest;

// Stands in for the main window's record signal.
class RecordSource : public QObject
{
    Q_OBJECT
signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);
};

class TstStatsWiring : public QObject, public StatsCase<>
{
    Q_OBJECT

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        fillLanStrTable();
    }

    void detectNames_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("detects");
        QTest::addColumn<QList<int>>("ids");
        QTest::newRow("mode 0") << 0 << 2 << QList<int>{584, 263, 264};
        QTest::newRow("mode 1") << 1 << 2 << QList<int>{584, 372, 373};
        QTest::newRow("mode 2") << 2 << 3 << QList<int>{584, 372, 373, 374};
        QTest::newRow("mode 3") << 3 << 4 << QList<int>{584, 477, 478, 479, 480};
        QTest::newRow("mode 4") << 4 << 2 << QList<int>{584, 477, 478};
    }
    void detectNames()
    {
        QFETCH(int, mode);
        QFETCH(int, detects);
        QFETCH(QList<int>, ids);
        QStringList expected;
        for (int id : ids)
            expected << lanStr(id);
        QCOMPARE(statisticsDetectNames(mode, detects), expected);
        QVERIFY(!expected.last().isEmpty());
    }

    void progressText_data()
    {
        QTest::addColumn<int>("total");
        QTest::addColumn<int>("done");
        QTest::addColumn<int>("percent");
        QTest::newRow("nothing to export") << 0 << 0 << 0;
        QTest::newRow("a third") << 3 << 1 << 33;
        QTest::newRow("two of seven") << 7 << 2 << 28;
        QTest::newRow("all") << 3 << 3 << 100;
    }
    void progressText()
    {
        QFETCH(int, total);
        QFETCH(int, done);
        QFETCH(int, percent);
        QCOMPARE(statisticsExportProgressText(total, done), QString::fromUtf8("生产统计导出中%1%").arg(percent));
    }

    void wiredOnce()
    {
        m_clock.set(at("2024-05-01 10:00:00"));
        numCamera = 2;
        gDNum = 2;
        RecordSource source;
        QStringList status;
        StatisticsWiring w;
        w.recordSource = &source;
        w.groupName = QStringLiteral("Mould 7");
        w.detectCount = 2;
        w.ioMode = 1;
        w.useStatistics = true;
        w.setStatusText = [&status](const QString& text) { status << text; };
        const StatisticsWired wired = wireStatistics(w);
        QVERIFY(wired.recordConnected);
        QCOMPARE(wired.model, ResStatisticsParam::getInstance());
        QCOMPARE(wired.screen, StatisticsWidget::getInstance());
        QVERIFY(wired.model->isTimerActive());
        QCOMPARE(wired.screen->cameraTabs()->count(), 3);
        QCOMPARE(wired.screen->cameraPage(1)->tabText(1), lanStr(372));

        // One detect, counted once.
        emit source.sendRecord(0, 10, {true, false}, false);
        emit source.sendRecord(1, 10, {true, true}, true);
        const CountGroup& g = wired.model->runningDay().groups.first();
        QCOMPARE(g.groupName, QStringLiteral("Mould 7"));
        QCOMPARE(g.datas[1].data[0].day.ng, 1);
        QCOMPARE(g.datas[0].data[0].day.ok, 1);
        QCOMPARE(g.total.total.day.ng, 1);
        QCOMPARE(g.total.total.day.ok + g.total.total.day.ng, 1);

        // The screen follows the model: shown, live, then the day list after a roll-over.
        wired.screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(wired.screen));
        QCOMPARE(wired.screen->groupSelector()->currentText(), QStringLiteral("Mould 7"));
        QCOMPARE(wired.screen->cameraPage(0)->page(0)->valueLabel(WholeDay, 0)->text(), QStringLiteral("1"));
        emit source.sendRecord(0, 10, {true, true}, false);
        emit source.sendRecord(1, 10, {true, true}, true);
        QCOMPARE(wired.screen->cameraPage(0)->page(0)->valueLabel(WholeDay, 0)->text(), QStringLiteral("2"));
        m_clock.set(at("2024-05-02 08:00:30"));
        QVERIFY(checkAndWait(*wired.model));
        QCOMPARE(wired.screen->dayList()->item(0)->text(), QStringLiteral("2024-05-01"));
        wired.screen->hide();
        wired.screen->show();
        QCOMPARE(wired.screen->dayList()->count(), 2);
        QCOMPARE(wired.screen->dayList()->item(0)->text(), QStringLiteral("2024-05-02"));

        // The export progress reaches the window's status text; 0 of 0 does not divide.
        emit wired.screen->sigExportProgress(0, 0);
        emit wired.screen->sigExportProgress(4, 1);
        emit wired.screen->sigExportDataFinish();
        QCOMPARE(status, (QStringList{statisticsExportProgressText(0, 0), statisticsExportProgressText(4, 1), ""}));
        wired.screen->hide();
    }
};

QTEST_MAIN(TstStatsWiring)
#include "tst_stats_wiring.moc"
