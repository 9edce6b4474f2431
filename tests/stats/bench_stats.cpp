// Timing figures of the statistics on the GUI thread (run by hand; not a test):
//   bench_stats [samples]
// prints p50/p99/max in milliseconds of
//   addRecord with the screen shown on the running day (its synchronous
//   refresh included), then the same with the page painted, beside the same
//   counting with the screen hidden (reference);
//   addRecord followed by the counter writer's snapshot of the running day;
//   with the screen shown on the running day, addRecord, the snapshot and
//   its turn confirmed (the screen refreshed then), beside addRecord and the
//   snapshot of a model that refreshes the screen at every count (reference);
//   the day's count JSON and its text for 3 groups of 8 cameras x 8 detects;
//   loadCount over 1, 31 and 366 day files of 8 x 8, the files read (first
//   query) and asked again (unchanged files), beside reading and parsing the
//   same files alone (reference);
// and the goals: addRecord p99 < 1 ms, a 31-day query < 50 ms.

#include "benchenvironment.h"
#include "dayfiles.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "statisticsclock.h"
#include "statisticswidget.h"
#include "statisticswiring.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QListWidget>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Figures
{
    double p50 = 0, p99 = 0, max = 0;
};

Figures measure(int samples, const std::function<void()>& run)
{
    std::vector<double> ms;
    ms.reserve(size_t(samples));
    for (int i = 0; i < samples; ++i) {
        QElapsedTimer t;
        t.start();
        run();
        ms.push_back(double(t.nsecsElapsed()) / 1e6);
    }
    std::sort(ms.begin(), ms.end());
    auto at = [&ms](double p) { return ms[std::min(ms.size() - 1, size_t(p * double(ms.size() - 1) + 0.5))]; };
    return {at(0.5), at(0.99), ms.back()};
}

void print(const char* what, const Figures& f)
{
    std::printf("%-58s p50 %8.3f  p99 %8.3f  max %8.3f ms\n", what, f.p50, f.p99, f.max);
}

CountGroup fullGroup(QRandomGenerator& rng, const QString& name)
{
    CountGroup g;
    ResStatisticsParam::initStuCountGroup(g, name);
    auto fill = [&rng](CountDetect& d) {
        for (int h = 0; h < 24; ++h) {
            d.OK[h] = int(rng.bounded(500));
            d.NG[h] = int(rng.bounded(20));
        }
    };
    for (CountCamera& c : g.datas) {
        for (CountDetect& d : c.data)
            fill(d);
        fill(c.total);
    }
    for (CountDetect& d : g.total.data)
        fill(d);
    fill(g.total.total);
    return g;
}

} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    fillLanStrTable();
    const int samples = argc > 1 ? qMax(100, atoi(argv[1])) : 5000;
    QTemporaryDir work(QDir::tempPath() + "/bench stats 'q' XXXXXX");
    QFile::copy(testBuildDir() + "/data/paraGroup/default/ResStatisticsNULL.db",
                work.filePath("ResStatisticsNULL.db"));
    QDir::setCurrent(work.path());
    numCamera = 8;
    gDNum = 8;
    UserPrompt quiet;
    UserPrompt::setInstance(&quiet);
    ManualStatisticsClock clock(QDateTime(QDate(2024, 5, 1), QTime(9, 0)));
    StatisticsClock::setInstance(&clock);
    QRandomGenerator rng(1);

    // ---- counting on the GUI thread
    ResStatisticsParam model;
    model.init(QStringLiteral("P1"), 8);
    StatisticsWidget screen(&model);
    screen.createWidget(statisticsDetectNames(3, 8));
    connectStatisticsScreen(&model, &screen);
    int detect = 0;
    auto countInto = [&](ResStatisticsParam& m) {
        QList<bool> ok;
        for (int c = 0; c < 8; ++c)
            ok << (rng.bounded(10) != 0);
        m.addRecord(detect, 9, ok, detect == 7);
        detect = (detect + 1) % 8;
    };
    auto oneDetect = [&] { countInto(model); };
    const Figures hidden = measure(samples, oneDetect);
    screen.show();
    app.processEvents();
    const Figures shown = measure(samples, oneDetect);
    const Figures painted = measure(samples / 10, [&] {
        oneDetect();
        screen.repaint();
    });
    std::printf("statistics benchmark, %d samples, 8 cameras x 8 detects\n", samples);
    print("addRecord, screen hidden (reference)", hidden);
    print("addRecord, screen shown on the running day", shown);
    print("addRecord, screen shown, page painted", painted);
    std::printf("  ratio shown/hidden p50 %.1f; goal addRecord p99 < 1 ms: %s\n", shown.p50 / hidden.p50,
                shown.p99 < 1.0 ? "met" : "MISSED");
    // What the counter writer takes with the counters, at every judged detect.
    screen.hide();
    quint64 turn = 0;
    const Figures snapped = measure(samples / 10, [&] {
        oneDetect();
        model.runningDaySnapshot(++turn);
    });
    print("addRecord and the counter writer's snapshot of the day", snapped);
    std::printf("  snapshot alone p50 %.3f ms, at every judged detect\n", snapped.p50 - hidden.p50);

    // The screen on the running day: refreshed at every count, or with the
    // counter writer once the turn is confirmed (every turn here).
    screen.show();
    app.processEvents();
    const Figures liveShown = measure(samples / 10, [&] {
        oneDetect();
        model.runningDaySnapshot(++turn);
    });
    screen.hide();
    QThread writer;
    writer.start();
    Figures confirmedShown;
    {
        ResStatisticsParam written;
        written.init(QStringLiteral("P1"), 8, &writer);
        StatisticsWidget onDisk(&written);
        onDisk.createWidget(statisticsDetectNames(3, 8));
        connectStatisticsScreen(&written, &onDisk);
        onDisk.show();
        app.processEvents();
        quint64 confirmed = 0;
        confirmedShown = measure(samples / 10, [&] {
            countInto(written);
            written.runningDaySnapshot(++confirmed);
            written.runningDayWritten(confirmed);
        });
    }
    writer.quit();
    writer.wait();
    print("shown: addRecord, snapshot, refresh at once (reference)", liveShown);
    print("shown: addRecord, snapshot, turn confirmed and refresh", confirmedShown);
    std::printf("  ratio confirmed/reference p50 %.2f, p99 %.2f\n", confirmedShown.p50 / liveShown.p50,
                confirmedShown.p99 / liveShown.p99);

    // ---- the day's count JSON (3 groups)
    CountGroupList day;
    day.date = "2024-05-01";
    for (const char* g : {"A", "B", "C"})
        day.groups << fullGroup(rng, g);
    QByteArray text;
    const Figures json = measure(samples / 10, [&] { ResStatisticsParam::StuCountToJson(day); });
    const Figures jsonText = measure(samples / 10, [&] {
        text = QJsonDocument(ResStatisticsParam::StuCountToJson(day)).toJson(QJsonDocument::Indented);
    });
    print("day snapshot: count JSON of 3 groups", json);
    print("day save: JSON and its text (writer side)", jsonText);
    std::printf("  text of one day: %d bytes\n", int(text.size()));

    // ---- the range query over day files of 8 x 8
    {
        ResStatisticsDatabase worker(nullptr);
        QDate d(2023, 5, 1);
        for (int i = 0; i < 367; ++i, d = d.addDays(1)) {
            CountGroupList one;
            one.date = d.toString("yyyy-MM-dd");
            one.groups << fullGroup(rng, "P1");
            worker.slotSaveRecord(one.date, ResStatisticsParam::StuCountToJson(one), true);
        }
    }
    const QDateTime last(QDate(2024, 4, 30), QTime(7, 59, 59));
    for (int days : {1, 31, 366}) {
        const QString from = last.addDays(-days).addSecs(1).toString("yyyy-MM-dd hh:mm:ss");
        const QString to = last.toString("yyyy-MM-dd hh:mm:ss");
        const int runs = days == 366 ? 5 : 30;
        const Figures cold = measure(runs, [&] {
            ResStatisticsDatabase::clearQueryCache();
            QJsonObject result;
            ResStatisticsDatabase::loadCount(from, to, result, "P1");
        });
        const Figures q = measure(runs, [&] {
            QJsonObject result;
            ResStatisticsDatabase::loadCount(from, to, result, "P1");
        });
        const Figures ref = measure(runs, [&] {
            QDate dd = last.date().addDays(-days);
            for (int i = 0; i <= days; ++i, dd = dd.addDays(1)) {
                DayFiles::Connection c("benchReference", "./ResStatistics/" + dd.toString("yyyy-MM-dd") + ".db");
                QJsonDocument::fromJson(DayFiles::readCountBytes(c.db()));
            }
        });
        char what[80];
        std::snprintf(what, sizeof what, "loadCount, %d day(s), files read", days);
        print(what, cold);
        std::snprintf(what, sizeof what, "loadCount, %d day(s), asked again", days);
        print(what, q);
        std::snprintf(what, sizeof what, "  reading and parsing the same files (reference)");
        print(what, ref);
        std::printf("  ratio files read/reference p50 %.2f, asked again/reference %.2f%s\n", cold.p50 / ref.p50,
                    q.p50 / ref.p50,
                    days == 31 ? (cold.p50 < 50.0 ? "; goal 31 days < 50 ms (files read): met"
                                                  : "; goal 31 days < 50 ms (files read): MISSED")
                               : "");
    }
    StatisticsClock::setInstance(nullptr);
    UserPrompt::setInstance(nullptr);
    return 0;
}
