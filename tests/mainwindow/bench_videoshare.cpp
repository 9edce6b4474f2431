// The screen video share on the monitor's main window (built in this process
// on the real pieces, its cameras live), run as the platform link runs it:
//  - GUI-thread time per picture (the copy of what the window painted), and
//    beside it the window rendered anew by QWidget::grab;
//  - conversion and copy under the semaphore on the copier thread;
//  - pictures a second and the intervals between them as they reach the share;
//  - how late a 100 ms timer on the GUI thread fires (the poll timers of the
//    machine interface are such timers) with the share off (the reference)
//    and on, in phases that take turns (off, on, off, on, ...);
//  - the share on with the link not usable (no pictures are taken then).
// The platform given is kept: run it on the display the program runs on,
// 1920x1080 as the device's:
//
//   Xvfb :N -screen 0 1920x1080x24 &  DISPLAY=:N bench_videoshare
//   bench_videoshare --seconds 5 --rounds 2     seconds a phase, off/on rounds (15, 4)
//   bench_videoshare --smoke                    short run; fails when a wait times
//                                               out or no picture reached the share

#include "benchenvironment.h"
#include "privatevideoshare.h"
#include "videoshare.h"
#include "windowrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QScreen>
#include <QTest>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <numeric>

namespace {

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(v.size() - 1, int(p * v.size())));
}

QString loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? QString::fromLatin1(f.readAll()).section(QLatin1Char(' '), 0, 2) : QString();
}

struct Figures
{
    QVector<double> lateness;  // |interval - 100 ms| of the GUI thread's timer
    QVector<double> pictures;  // ms of each picture on the GUI thread
    QVector<double> convert;   // ms on the copier
    QVector<double> copy;      // ms under the semaphore
    QVector<double> intervals; // ms between two pictures reaching the share
    double seconds = 0;
    void add(const Figures& o)
    {
        lateness << o.lateness;
        pictures << o.pictures;
        convert << o.convert;
        copy << o.copy;
        intervals << o.intervals;
        seconds += o.seconds;
    }
};

// One phase: the window runs for ms with the timer measuring; with share set,
// the copier runs on it as the link runs it, at the given link state, on the
// program's picture of the window (made once, as the program makes it).
Figures runPhase(const VideoThread::Grab& picture, int ms, const PrivateVideoShare* share, int linkState)
{
    Figures out;
    std::mutex copyMutex;
    QElapsedTimer clock;
    clock.start();
    qint64 lastCopyNs = -1;
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (since.isValid())
            out.lateness << qAbs(since.nsecsElapsed() / 1e6 - 100.0);
        since.start();
    });
    poll.start(100);
    QScopedPointer<VideoThread> copier;
    if (share) {
        copier.reset(new VideoThread(
            share->table(), [linkState] { return linkState; },
            [&out, &picture] {
                QElapsedTimer t;
                t.start();
                QImage img = picture();
                out.pictures << t.nsecsElapsed() / 1e6;
                return img;
            },
            80, nullptr, [&](qint64 convertNs, qint64 copyNs) {
                const qint64 now = clock.nsecsElapsed();
                std::lock_guard<std::mutex> lock(copyMutex);
                out.convert << convertNs / 1e6;
                out.copy << copyNs / 1e6;
                if (lastCopyNs >= 0)
                    out.intervals << (now - lastCopyNs) / 1e6;
                lastCopyNs = now;
            }));
    }
    waitAsleep([] { return false; }, ms);
    poll.stop();
    if (copier)
        copier->idestory();
    out.seconds = clock.nsecsElapsed() / 1e9;
    std::lock_guard<std::mutex> lock(copyMutex);
    return out;
}

// The window rendered anew, as QWidget::grab does it, every 80 ms.
QVector<double> grabTimes(QWidget* window, int count)
{
    QVector<double> out;
    for (int i = 0; i < count; ++i) {
        QElapsedTimer t;
        t.start();
        const QPixmap picture = window->grab();
        out << t.nsecsElapsed() / 1e6;
        waitAsleep([] { return false; }, 80);
    }
    return out;
}

void line(const char* what, const QVector<double>& v, const char* goal = "")
{
    std::printf("  %-46s n %5d  p50 %8.3f  p99 %8.3f  max %8.3f ms  %s\n", what, int(v.size()), percentile(v, 0.5),
                percentile(v, 0.99), percentile(v, 1.0), goal);
}

int intArgument(const QStringList& args, const QString& name, int fallback)
{
    const int at = args.indexOf(name);
    return at > 0 ? args.value(at + 1).toInt() : fallback;
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const int seconds = smoke ? 1 : intArgument(args, QStringLiteral("--seconds"), 15);
    const int rounds = smoke ? 1 : intArgument(args, QStringLiteral("--rounds"), 4);
    const QString loadBefore = loadAverage();

    WindowRig rig;
    QString error;
    if (!rig.prepare(&error)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    RiDoWizard* window = rig.build();
    window->setGeometry(window->screen()->geometry()); // as the start-up shows it
    window->showFullScreen();
    if (!QTest::qWaitForWindowExposed(window, 10000)) {
        std::fprintf(stderr, "the window was not shown\n");
        return 1;
    }
    waitAsleep([] { return false; }, 1000); // cameras running, views painting

    const PrivateVideoShare share;
    if (!share.isValid()) {
        std::fprintf(stderr, "no share: segment %d semaphore %d\n", share.info.shmid, share.info.semid);
        return 1;
    }
    std::printf("main window %dx%d on %s (screen %dx%d), %d cameras live; %d rounds of %d s share off, %d s on; "
                "load average %s\n",
                window->width(), window->height(), qPrintable(QGuiApplication::platformName()),
                window->screen()->size().width(), window->screen()->size().height(), numCamera, rounds, seconds,
                seconds, qPrintable(loadBefore));
    std::fflush(stdout);

    const VideoThread::Grab picture = videoshare::windowPicture(window);
    Figures off, on;
    for (int r = 0; r < rounds; ++r) {
        off.add(runPhase(picture, seconds * 1000, nullptr, 1));
        on.add(runPhase(picture, seconds * 1000, &share, 1));
    }
    const Figures down = runPhase(picture, seconds * 1000, &share, -2);
    const QVector<double> grabs = grabTimes(window, smoke ? 5 : 50);

    std::printf("share on, link state 1:\n");
    line("picture of the window (GUI thread)", on.pictures, "goal < 1 ms at 1920x1080");
    line("the window rendered by QWidget::grab (beside)", grabs);
    line("conversion to I420 (copier)", on.convert);
    line("copy under the semaphore (copier)", on.copy);
    line("interval between pictures in the share", on.intervals, "goal p99 < 100 ms");
    const double meanInterval =
        on.intervals.isEmpty() ? 0 : std::accumulate(on.intervals.begin(), on.intervals.end(), 0.0) / on.intervals.size();
    std::printf("  pictures in the share: %.2f a second (goal 12.5); GUI thread %.2f ms a second for them\n",
                meanInterval > 0 ? 1000.0 / meanInterval : 0.0,
                on.seconds > 0 ? std::accumulate(on.pictures.begin(), on.pictures.end(), 0.0) / on.seconds : 0.0);
    std::printf("share on, link state -2: %d pictures taken, %d copied (none are taken below state 1)\n",
                int(down.pictures.size()), int(down.convert.size()));
    std::printf("100 ms timer on the GUI thread, |interval - 100 ms|:\n");
    line("share off (reference)", off.lateness);
    line("share on, link state 1", on.lateness);
    line("share on, link state -2", down.lateness);
    const double offP99 = percentile(off.lateness, 0.99), onP99 = percentile(on.lateness, 0.99);
    std::printf("p99 lateness, share on - off (same run): %+.3f ms (goal within 2 ms); load average %s at the end\n",
                onP99 - offP99, qPrintable(loadAverage()));

    rig.destroy();
    if (on.convert.isEmpty() || !down.convert.isEmpty()) {
        std::fprintf(stderr, "the share did not run as the link runs it: %d copies with the link up, %d down\n",
                     int(on.convert.size()), int(down.convert.size()));
        return 1;
    }
    return 0;
}
