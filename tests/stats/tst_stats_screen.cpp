// The statistics screen offscreen: its tabs, the day list, archived days and
// their groups, the live refresh, leaving with and without changed shift
// hours (answering the real choice box) and the bar chart's pixels.

#include "commonWidget.h"
#include "histogram.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "statstestutil.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>

using namespace statstest;

namespace {

// Answers the shared choice box each time it shows.
class BoxAnswer : public QObject
{
public:
    bool yes = false;
    int asked = 0;

protected:
    bool eventFilter(QObject* obj, QEvent* e) override
    {
        if (obj == gpChooseBox && e->type() == QEvent::Show) {
            ++asked;
            QMetaObject::invokeMethod(
                this, [this] { (yes ? gpChooseBox->yesButton() : gpChooseBox->noButton())->click(); },
                Qt::QueuedConnection);
        }
        return false;
    }
};

bool isGreen(QRgb p)
{
    return qGreen(p) > 180 && qRed(p) < 120 && qBlue(p) < 120;
}
bool isRed(QRgb p)
{
    return qRed(p) > 180 && qGreen(p) < 120 && qBlue(p) < 120;
}

} // namespace

class TstStatsScreen : public QObject, public StatsCase<WidgetUserPrompt>
{
    Q_OBJECT

    std::unique_ptr<ResStatisticsParam> m_model;
    std::unique_ptr<StatisticsWidget> m_screen;
    BoxAnswer m_answer;

    void start(int cameras, int detects)
    {
        numCamera = cameras;
        gDNum = detects;
        m_model.reset(new ResStatisticsParam);
        m_model->init(QStringLiteral("P1"), detects);
        m_screen.reset(new StatisticsWidget(m_model.get()));
        m_screen->createWidget(statisticsDetectNames(0, detects));
        connectStatisticsScreen(m_model.get(), m_screen.get());
    }

    // An archived day file, made before the model starts (a worker saving
    // beside a running model would first archive the running day).
    void archive(const QString& date, const QStringList& groups)
    {
        ResStatisticsDatabase worker(nullptr);
        CountGroupList day;
        day.date = date;
        for (const QString& g : groups) {
            CountGroup group;
            ResStatisticsParam::initStuCountGroup(group, g);
            day.groups << group;
        }
        worker.slotSaveRecord(date, ResStatisticsParam::StuCountToJson(day), true);
    }

    QStringList dayListTexts() const
    {
        QStringList out;
        for (int i = 0; i < m_screen->dayList()->count(); ++i)
            out << m_screen->dayList()->item(i)->text();
        return out;
    }

    QStringList groupTexts() const
    {
        QStringList out;
        for (int i = 0; i < m_screen->groupSelector()->count(); ++i)
            out << m_screen->groupSelector()->itemText(i);
        return out;
    }

    void showScreen()
    {
        m_screen->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_screen.get()));
    }

private slots:
    void initTestCase()
    {
        const QString why = enterInstallFolder();
        QVERIFY2(why.isEmpty(), qPrintable(why));
        fillLanStrTable();
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpChooseBox->installEventFilter(&m_answer);
    }

    void cleanupTestCase()
    {
        delete gpChooseBox;
        gpChooseBox = nullptr;
    }

    void init()
    {
        m_inst->resetStatistics();
        m_clock.set(at("2024-03-11 10:00:00"));
        m_answer.asked = 0;
    }

    void cleanup()
    {
        m_screen.reset();
        m_model.reset();
    }

    void tabsForThreeCamerasAndTwoDetects()
    {
        start(3, 2);
        QTabWidget* tabs = m_screen->cameraTabs();
        QCOMPARE(tabs->count(), 4);
        QCOMPARE(tabs->size(), QSize(1738, 980));
        QCOMPARE(tabs->tabText(0), lanStr(585));
        QCOMPARE(tabs->tabText(3), lanStr(586).arg(3));
        const int cameras[4] = {8, 0, 1, 2};
        for (int k = 0; k < 4; ++k) {
            CamereaTabWidget* page = m_screen->cameraPage(k);
            QCOMPARE(page->count(), 3);
            QCOMPARE(page->tabText(0), lanStr(584));
            QCOMPARE(page->tabText(1), lanStr(263));
            QCOMPARE(page->tabText(2), lanStr(264));
            QCOMPARE(page->page(0)->camera(), cameras[k]);
            QCOMPARE(page->page(0)->detect(), 8);
            QCOMPARE(page->page(1)->detect(), 0);
            QCOMPARE(page->page(2)->detect(), 1);
        }
    }

    void dayListOrder()
    {
        start(2, 2);
        showScreen();
        QCOMPARE(dayListTexts(), QStringList{"2024-03-11"});
        cleanup();
        m_inst->resetStatistics();
        archive("2024-03-09", {"P1"});
        archive("2023-12-31", {"P1"});
        archive("2024-03-10", {"P1"});
        start(2, 2);
        showScreen();
        QCOMPARE(dayListTexts(), (QStringList{"2024-03-11", "2024-03-10", "2024-03-09", "2023-12-31"}));
        QCOMPARE(m_screen->dayList()->currentRow(), 0);
    }

    void archivedDayShowsItsGroups()
    {
        archive("2024-03-10", {"Mould B", "Mould C"});
        start(2, 2);
        m_model->addRecord(0, 10, {true, true}, false); // the running day has P1
        showScreen();
        QCOMPARE(groupTexts(), QStringList{"P1"});
        QSignalSpy loaded(m_model.get(), &ResStatisticsParam::sigLoadFinish);
        QListWidgetItem* day = m_screen->dayList()->item(1);
        m_screen->dayList()->setCurrentItem(day);
        emit m_screen->dayList()->itemClicked(day);
        QVERIFY(loaded.wait(10000));
        QCOMPARE(groupTexts(), (QStringList{"Mould B", "Mould C"}));
        QCOMPARE(m_screen->groupSelector()->currentText(), QStringLiteral("Mould B"));
        QCOMPARE(m_model->shownGroupName, QStringLiteral("Mould B"));
        // Back on the running day the current group is selected again.
        QListWidgetItem* today = m_screen->dayList()->item(0);
        m_screen->dayList()->setCurrentItem(today);
        emit m_screen->dayList()->itemClicked(today);
        QCOMPARE(m_screen->groupSelector()->currentText(), QStringLiteral("P1"));
        QCOMPARE(m_model->shownGroupName, QStringLiteral("P1"));
    }

    void liveRefreshOfTheRunningDay()
    {
        start(2, 2);
        showScreen();
        CameraStatisticsWidget* page = m_screen->cameraPage(0)->page(0); // all cameras, whole cycle
        QCOMPARE(page->valueLabel(WholeDay, 0)->text(), QStringLiteral("0"));
        QCOMPARE(page->valueLabel(WholeDay, 2)->text(), QStringLiteral("--"));
        m_model->addRecord(0, 10, {true, true}, false);
        m_model->addRecord(1, 10, {true, true}, true);
        m_model->addRecord(0, 10, {true, false}, false);
        m_model->addRecord(1, 10, {true, true}, true);
        m_model->addRecord(0, 10, {true, true}, false);
        m_model->addRecord(1, 10, {true, true}, true);
        QCOMPARE(page->valueLabel(WholeDay, 0)->text(), QStringLiteral("3"));
        QCOMPARE(page->valueLabel(WholeDay, 1)->text(), QStringLiteral("2"));
        QCOMPARE(page->valueLabel(WholeDay, 2)->text(), QStringLiteral("66.67%"));
        QCOMPARE(page->valueLabel(MorningShift, 0)->text(), QStringLiteral("3"));
        QCOMPARE(page->valueLabel(NightShift, 0)->text(), QStringLiteral("0"));
        QCOMPARE(page->chart(MorningShift)->okValues().value(2), 2);
        QCOMPARE(page->chart(MorningShift)->ngValues().value(2), 1);
        QCOMPARE(page->chart(MorningShift)->xValues().value(2), 10);
        QCOMPARE(page->chart(NightShift)->xValues().value(4), 0);
    }

    void returnWithoutChangedHoursAsksNothing()
    {
        start(2, 2);
        showScreen();
        m_answer.yes = true;
        m_screen->returnButton()->click();
        QVERIFY(!m_screen->isVisible());
        QCOMPARE(m_answer.asked, 0);
    }

    void returnWithChangedHours_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("declined") << false;
        QTest::newRow("confirmed") << true;
    }
    void returnWithChangedHours()
    {
        QFETCH(bool, confirm);
        start(2, 2);
        showScreen();
        const QDateTime dayStart = m_model->dayStartTime();
        m_screen->hourSelector(1)->setCurrentIndex(14); // morning shift until 14:00
        SaveReports saved(m_model->database());
        m_answer.yes = confirm;
        m_screen->returnButton()->click();
        QCOMPARE(m_answer.asked, 1);
        QCOMPARE(gpChooseBox->text(), lanStr(234));
        QVERIFY(!m_screen->isVisible());
        QCOMPARE(m_model->morningsEnd, confirm ? 14 : 20);
        QCOMPARE(m_model->dayStartTime(), dayStart);
        if (confirm) {
            QVERIFY(saved.waitFor(1));
            QCOMPARE(QString::fromUtf8(runTool("jq", {"-c", "[.morningsEnd, .time]"}, [] {
                         QFile f("resstatistics.json");
                         f.open(QIODevice::ReadOnly);
                         return f.readAll();
                     }())).trimmed(),
                     QStringLiteral("[14,\"%1\"]").arg(dayStart.toSecsSinceEpoch()));
        }
        // The shown hours follow the model when the screen comes back.
        showScreen();
        QCOMPARE(m_screen->hourSelector(1)->currentIndex(), confirm ? 14 : 20);
    }

    void chartPixels()
    {
        Histogram chart(nullptr, {8, 9, 10}, {10, 0, 5}, {0, 4, 0});
        chart.setFixedHeight(420);
        QCOMPARE(chart.count(), 3);
        QCOMPARE(chart.maximum(), 10);
        const QImage img = chart.grab().toImage();
        const int H = 420;
        const double k = (H - 60) / 10.0;    // 36 px per count
        const int s = (1550 - 40) / (3 + 1); // 377
        const double half = s / 2.0;
        auto okColumn = [&](int i) { return int((i + 1) * s + 20 - half + half / 2); };
        auto ngColumn = [&](int i) { return int((i + 1) * s + 20 + half / 2); };
        // A bar's top at its computed row: H - value * k - 20.
        const int top0 = int(H - 10 * k - 20);
        QVERIFY(isGreen(img.pixel(okColumn(0), top0 + 1)));
        QVERIFY(!isGreen(img.pixel(okColumn(0), top0 - 2)));
        QVERIFY(isGreen(img.pixel(okColumn(0), H - 21)));
        const int top2 = int(H - 5 * k - 20);
        QVERIFY(isGreen(img.pixel(okColumn(2), top2 + 1)));
        QVERIFY(!isGreen(img.pixel(okColumn(2), top2 - 2)));
        const int ngTop = int(H - 4 * k - 20);
        QVERIFY(isRed(img.pixel(ngColumn(1), ngTop + 1)));
        QVERIFY(!isRed(img.pixel(ngColumn(1), ngTop - 2)));
        // Zeros draw no bar.
        QVERIFY(!isRed(img.pixel(ngColumn(0), H - 21)));
        QVERIFY(!isGreen(img.pixel(okColumn(1), H - 21)));
    }

    void chartOfZerosDrawsOnlyLabels()
    {
        Histogram chart(nullptr, {20, 21}, {0, 0}, {0, 0});
        const QImage img = chart.grab().toImage();
        const int W = img.width(), H = img.height();
        int coloured = 0;
        for (int y = 40; y < H - 20; ++y)
            for (int x = 0; x < W - 400; ++x) // left of the legend
                coloured += isGreen(img.pixel(x, y)) || isRed(img.pixel(x, y));
        QCOMPARE(coloured, 0);
        // The value labels "0" stand 20 to 40 pixels above the bottom edge.
        const int s = (W - 40) / 3;
        int ink = 0;
        for (int y = H - 40; y < H - 20; ++y)
            for (int x = s + 20 - s / 2; x < s + 20 + s / 2; ++x)
                ink += qGray(img.pixel(x, y)) < 100;
        QVERIFY(ink > 0);
    }
};

QTEST_MAIN(TstStatsScreen)
#include "tst_stats_screen.moc"
