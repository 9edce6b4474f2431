// The statistics screen offscreen: its tabs, the day list, archived days and
// their groups, the live refresh, leaving with and without changed shift
// hours (answering the real choice box) and the bar chart's pixels.

#include "appresources.h"
#include "commonWidget.h"
#include "histogram.h"
#include "publictools_widget.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "statstestutil.h"
#include "textfit.h"

#include <QApplication>
#include <QLabel>
#include <QListWidget>
#include <QPainter>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTimer>
#include <QTranslator>

#include <functional>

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

// Dark pixels of drawn text, neither swatch's colour.
bool isInk(QRgb p)
{
    return !isRed(p) && !isGreen(p) && qGray(p) < 128;
}

// The columns x0..x1 (inclusive) and rows y0..y1 of the pixels that match,
// inside `area` of img; null when none does.
QRect extent(const QImage& img, const QRect& area, const std::function<bool(QRgb)>& match)
{
    QRect box;
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (match(img.pixel(x, y)))
                box |= QRect(x, y, 1, 1);
    return box;
}

// The inked extent of a caption drawn alone in font: what it takes whole.
QRect inkOf(const QString& caption, const QFont& font)
{
    const QFontMetrics fm(font);
    QImage img(fm.horizontalAdvance(caption) + 20, fm.height() + 20, QImage::Format_RGB32);
    img.fill(Qt::white);
    QPainter p(&img);
    p.setFont(font);
    p.setPen(Qt::black);
    p.drawText(10, 10 + fm.ascent(), caption);
    p.end();
    return extent(img, img.rect(), isInk);
}

// Px: the chart's figures are drawn at this size; its legend is no smaller.
const int kChartReadable = 15;
// Px between a shift's caption and its first hour box.
const int kCaptionGap = 8;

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

    // The language as start-up sets it: the index and its translator.
    void useLanguage(int lan)
    {
        if (m_translator) {
            QCoreApplication::removeTranslator(m_translator);
            delete m_translator;
            m_translator = nullptr;
        }
        gLan = lan;
        m_translator = installLanguageTranslator(lan);
    }
    QTranslator* m_translator = nullptr;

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
        useLanguage(0);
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

    // An archived day chosen while another connection holds its file (as
    // the statistics writer does while it writes): the read waits on the
    // writer's thread, never on the GUI thread, whose probe timer ticks on;
    // the screen says it is reading, and shows the day once it is read.
    void archivedDayReadBehindALock()
    {
        archive("2024-03-10", {"Mould B"});
        start(2, 2);
        showScreen();
        QSqlDatabase lock = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("daylock"));
        lock.setDatabaseName(ResStatisticsParam::kArchiveFolder + QStringLiteral("/2024-03-10.db"));
        QVERIFY(lock.open());
        QVERIFY(QSqlQuery(lock).exec(QStringLiteral("BEGIN EXCLUSIVE")));
        QSignalSpy loaded(m_model.get(), &ResStatisticsParam::sigLoadFinish);
        QListWidgetItem* day = m_screen->dayList()->item(1);
        m_screen->dayList()->setCurrentItem(day);
        emit m_screen->dayList()->itemClicked(day);
        int ticks = 0;
        QTimer probe;
        connect(&probe, &QTimer::timeout, [&ticks] { ++ticks; });
        probe.start(10);
        const bool ticked = QTest::qWaitFor([&] { return ticks >= 20; }, 10000);
        const bool readWhileHeld = !loaded.isEmpty();
        const bool saidReading = m_screen->loadingNotice() && m_screen->loadingNotice()->isVisible();
        const QString said = m_screen->loadingNotice() ? m_screen->loadingNotice()->text() : QString();
        QSqlQuery(lock).exec(QStringLiteral("ROLLBACK"));
        lock.close();
        lock = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("daylock"));
        QVERIFY2(ticked, "the GUI thread waited for the lock");
        QVERIFY2(!readWhileHeld, "the day was read while another connection held its file");
        QVERIFY(saidReading);
        QCOMPARE(said, lanStr(748));
        QVERIFY(loaded.wait(20000) || !loaded.isEmpty());
        QCOMPARE(groupTexts(), QStringList{"Mould B"});
        QVERIFY(!m_screen->loadingNotice()->isVisible());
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

    void offeredLanguages_data()
    {
        QTest::addColumn<int>("lan");
        for (const auto& e : languageListEntries())
            QTest::newRow(qPrintable(e.first)) << e.second;
    }

    // The legend of a shift's chart in every offered language: each caption
    // as large as the chart's figures and whole, beside its own swatch, clear
    // of the other swatch and caption, inside the chart.
    void legendReadable_data() { offeredLanguages_data(); }
    void legendReadable()
    {
        QFETCH(int, lan);
        useLanguage(lan);
        chooseFontFamily(QStringLiteral("./fonts/kopubheiti.otf"));
        // A shift's twelve hours.
        QList<int> hours;
        QList<int> ok;
        QList<int> ng;
        for (int h = 8; h < 20; ++h) {
            hours << h;
            ok << 3;
            ng << 1;
        }
        Histogram chart(nullptr, hours, ok, ng);
        chart.setFixedHeight(420);
        const QImage img = chart.grab().toImage();
        // Above the bars (the tallest reaches row 40) only the legend is drawn.
        const QRect band(0, 0, img.width(), 40);
        const QRect green = extent(img, band, isGreen);
        const QRect red = extent(img, band, isRed);
        QVERIFY(!green.isNull() && !red.isNull());
        QVERIFY2(red.right() < green.left(), "the NG swatch left of the OK swatch");
        const QRect okInk = extent(img, QRect(green.right() + 1, 0, img.width() - green.right() - 1, 40), isInk);
        const QRect ngInk = extent(img, QRect(red.right() + 1, 0, green.left() - red.right() - 1, 40), isInk);
        QStringList problems;
        const QFont readable = kitFont(kChartReadable);
        const auto check = [&](const QString& what, const QString& caption, const QRect& ink) {
            const QRect whole = inkOf(caption, readable);
            if (ink.isNull() || ink.height() < whole.height() - 1 || ink.width() < whole.width() - 2)
                problems << QStringLiteral("%1 \"%2\": drawn %3 x %4 px, %5 x %6 at %7 px")
                                .arg(what, caption)
                                .arg(ink.width())
                                .arg(ink.height())
                                .arg(whole.width())
                                .arg(whole.height())
                                .arg(kChartReadable);
        };
        check(QStringLiteral("OK"), lanStr(589), okInk);
        check(QStringLiteral("NG"), lanStr(590), ngInk);
        if (!okInk.isNull() && okInk.right() >= img.width() - 1)
            problems << QStringLiteral("the OK caption runs to the chart's edge");
        if (!extent(img, QRect(0, 0, red.left(), 40), isInk).isNull())
            problems << QStringLiteral("ink left of the NG swatch");
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
    }

    // The shift rows in every offered language: each caption whole at a
    // readable size, and clear of the hour box beside it.
    void shiftCaptionsClearOfTheirBoxes_data() { offeredLanguages_data(); }
    void shiftCaptionsClearOfTheirBoxes()
    {
        QFETCH(int, lan);
        useLanguage(lan);
        chooseFontFamily(QStringLiteral("./fonts/kopubheiti.otf"));
        start(1, 2);
        showScreen();
        QStringList problems;
        const QStringList captions{StatisticsWidget::tr("早班: 从"), StatisticsWidget::tr("晚班: 从")};
        for (int shift = 0; shift < 2; ++shift) {
            ComboBox* from = m_screen->hourSelector(2 * shift);
            QLabel* label = nullptr;
            for (QLabel* l : from->parentWidget()->findChildren<QLabel*>())
                if (l->text() == captions.at(shift))
                    label = l;
            QVERIFY2(label, qPrintable(captions.at(shift)));
            const QString whole = textfit::labelProblem(label, 14);
            if (!whole.isEmpty())
                problems << captions.at(shift) + ": " + whole;
            const int textRight = label->x() + label->contentsRect().left() + label->margin() +
                                  QFontMetrics(label->font()).horizontalAdvance(label->text());
            if (textRight + kCaptionGap > from->x())
                problems << QStringLiteral("%1: ends at %2, the hour box begins at %3")
                                .arg(captions.at(shift))
                                .arg(textRight)
                                .arg(from->x());
        }
        QVERIFY2(problems.isEmpty(), qPrintable(problems.join('\n')));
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
