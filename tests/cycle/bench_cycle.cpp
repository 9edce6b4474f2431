// Latency of the mould cycle against the I/O board simulator (timing figures,
// run by hand; not a test):
//   bench_cycle <cameras> [cycles] [width height rois]
// prints, in milliseconds of the simulator's clock, p50/p99/max of
//   edge -> interlock: input 1 closes -> the board receives outputs 1 and 2 on
//   delay end -> result: end of the cavity check's delay -> the board receives
//                        output 1 off (every camera judged)
// then the same edge -> interlock figure right after 2 s of an input toggling
// every 5 ms, the largest lateness of a 10 ms GUI timer during the chatter,
// and the resident memory of the process.

#include "visionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

bool waitFor(const std::function<bool()>& pred, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!pred()) {
        if (t.elapsed() > ms)
            return false;
        QCoreApplication::processEvents(QEventLoop::AllEvents, 2);
    }
    return true;
}

double pct(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i];
}

QString rss()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return QStringLiteral("?");
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return QString::fromLatin1(line.mid(6).trimmed());
    return QStringLiteral("?");
}

// The first host frame at or after t0 (ns, board clock) setting outputs with mask bits as wanted.
double firstOutputFrame(const boardsim::Board& b, int64_t t0, int mask, int want)
{
    for (const boardsim::Frame& f : b.hostFrames())
        if (f.tNs >= t0 && f.cmd == 1 && (f.value & mask) == want)
            return double(f.tNs);
    return -1;
}

} // namespace

int main(int argc, char** argv)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const int cameras = argc > 1 ? atoi(argv[1]) : 1;
    const int cycles = argc > 2 ? atoi(argv[2]) : 50;
    const int width = argc > 4 ? atoi(argv[3]) : 1280;
    const int height = argc > 4 ? atoi(argv[4]) : 1024;
    const int rois = argc > 5 ? atoi(argv[5]) : 10;

    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    fillLanStrTable();
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (t >= QtCriticalMsg)
            fprintf(stderr, "%s\n", qPrintable(m));
    });
    const Clock::time_point epoch = Clock::now(); // the board's clock starts with the rig
    QString error;
    VisionRig rig(dir.path(), cameras, width, height, rois, &error);
    if (!rig.ok) {
        fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    auto boardNow = [&] { return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - epoch).count()); };
    waitFor([] { return false; }, 1500); // cameras running, first passes done
    printf("cameras %d, %dx%d colour, %d ROIs each, resident memory %s\n", cameras, width, height, rois,
           qPrintable(rss()));

    std::vector<double> edge, result;
    for (int i = 0; i < cycles; ++i) {
        rig.board.clearRecord();
        const int64_t t0 = boardNow();
        rig.board.setInput(0, true);
        if (!waitFor([&] { return (rig.logicalOut() & 3) == 3; }, 3000)) {
            fprintf(stderr, "cycle %d: no interlock\n", i);
            return 1;
        }
        rig.board.setInput(0, false);
        if (!waitFor([&] { return rig.logicalOut() == 0; }, 5000)) {
            fprintf(stderr, "cycle %d: no release (outputs %x)\n", i, rig.logicalOut());
            return 1;
        }
        const double tInter = firstOutputFrame(rig.board, t0, 0x3, 0x3);
        const double tRelease = firstOutputFrame(rig.board, int64_t(tInter), 0x1, 0x0);
        edge.push_back((tInter - t0) / 1e6);
        // delays: 0.5 s product check, then 1.0 s (0.5 + 0.5) for the cavity check
        result.push_back((tRelease - tInter) / 1e6 - 1000.0);
        waitFor([] { return false; }, 150);
    }
    printf("edge -> interlock   p50 %.1f  p99 %.1f  max %.1f ms\n", pct(edge, 0.5), pct(edge, 0.99),
           pct(edge, 1.0));
    printf("delay end -> result p50 %.1f  p99 %.1f  max %.1f ms (from the interlock frame + 1000 ms)\n",
           pct(result, 0.5), pct(result, 0.99), pct(result, 1.0));

    // chattering input 3 (not a cycle input here): every 5 ms for 2 s
    qint64 worstLate = 0;
    QElapsedTimer tick;
    tick.start();
    qint64 last = 0;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = tick.elapsed();
        worstLate = std::max(worstLate, now - last - 10);
        last = now;
    });
    probe.start(10);
    std::atomic<bool> stop {false};
    std::thread chatter([&] {
        bool on = false;
        for (int i = 0; i < 400 && !stop; ++i) {
            on = !on;
            rig.board.setInput(2, on);
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
        rig.board.setInput(2, false);
    });
    waitFor([] { return false; }, 2100);
    chatter.join();
    probe.stop();
    std::vector<double> edgeAfter;
    for (int i = 0; i < 5; ++i) {
        rig.board.clearRecord();
        const int64_t t0 = boardNow();
        rig.board.setInput(0, true);
        waitFor([&] { return (rig.logicalOut() & 3) == 3; }, 3000);
        rig.board.setInput(0, false);
        waitFor([&] { return rig.logicalOut() == 0; }, 5000);
        edgeAfter.push_back((firstOutputFrame(rig.board, t0, 0x3, 0x3) - t0) / 1e6);
        waitFor([] { return false; }, 150);
    }
    printf("after 2 s of chatter: edge -> interlock max %.1f ms; GUI timer lateness max %lld ms\n",
           pct(edgeAfter, 1.0), static_cast<long long>(worstLate));
    printf("board protocol violations %d\n", rig.board.violations().total());
    return 0;
}
