// The screen video share's cost on a 1920x1080 window with 8 camera views
// that repaint as the live cameras do:
//  - the grab of the window on the GUI thread (every 80 ms);
//  - conversion (to 32-bit BGRA, the share's size, I420) and copy under the
//    semaphore on the copier thread;
//  - the lateness of a 100 ms timer on the GUI thread (the poll timers of
//    the machine interface are such timers), with the video off (the
//    reference, same window, same run), on with the link up, and on with the
//    link down (no grabs then).
// Run it on a real or virtual display of 1920x1080:
//
//   xvfb-run -s "-screen 0 1920x1080x24" bench_videoshare            60 s a phase
//   bench_videoshare --seconds 20
//   bench_videoshare --smoke                                          short run (offscreen)

#include "benchenvironment.h"
#include "videoshare.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGridLayout>
#include <QPainter>
#include <QScreen>
#include <QTest>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <mutex>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(v.size() - 1, int(p * v.size())));
}

// One camera view: a 1280x1024 grey picture that changes with every frame,
// drawn scaled into the view with a region frame and a caption, as the
// monitor's views draw the live picture.
class CameraView : public QWidget
{
public:
    explicit CameraView(int id) : m_id(id)
    {
        for (int f = 0; f < 4; ++f) {
            QImage img(1280, 1024, QImage::Format_Grayscale8);
            for (int y = 0; y < img.height(); ++y) {
                uchar* line = img.scanLine(y);
                for (int x = 0; x < img.width(); ++x)
                    line[x] = uchar((x / 8 + y / 8 + f * 16 + id * 31) & 0xff);
            }
            m_frames << img;
        }
    }
    void nextFrame()
    {
        m_frame = (m_frame + 1) % m_frames.size();
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.drawImage(rect(), m_frames.at(m_frame));
        p.setPen(QPen(Qt::green, 2));
        p.drawRect(rect().adjusted(width() / 5, height() / 5, -width() / 5, -height() / 5));
        p.setPen(Qt::yellow);
        p.drawText(rect().adjusted(8, 8, -8, -8), Qt::AlignLeft | Qt::AlignTop, QStringLiteral("Camera %1").arg(m_id + 1));
    }

private:
    int m_id;
    int m_frame = 0;
    QVector<QImage> m_frames;
};

struct Phase
{
    QVector<double> lateness; // |interval - 100 ms| of the poll timer
    QVector<double> grabs;    // ms of each grab on the GUI thread
    QVector<double> convert;  // ms on the copier
    QVector<double> copy;
};

// Runs the window for the given time with the poll timer measuring; with
// grab and share set, the video copier runs as the link runs it.
Phase runPhase(QWidget* window, const QList<CameraView*>& views, int seconds, bool video, int linkState,
               const QMap<int, VideoShareInfo>& shares)
{
    Phase out;
    std::mutex copyMutex;
    QTimer cameras;
    QObject::connect(&cameras, &QTimer::timeout, [&] {
        for (CameraView* v : views)
            v->nextFrame();
    });
    cameras.start(80); // 12.5 pictures a second per camera
    QElapsedTimer since;
    QTimer poll;
    QObject::connect(&poll, &QTimer::timeout, [&] {
        if (since.isValid())
            out.lateness << qAbs(since.nsecsElapsed() / 1e6 - 100.0);
        since.start();
    });
    poll.start(100);
    QScopedPointer<VideoThread> thread;
    if (video) {
        thread.reset(new VideoThread(
            shares, [linkState] { return linkState; },
            [&] {
                QElapsedTimer t;
                t.start();
                QImage img = window->grab().toImage();
                out.grabs << t.nsecsElapsed() / 1e6;
                return img;
            },
            80, nullptr, [&](qint64 convertNs, qint64 copyNs) {
                std::lock_guard<std::mutex> lock(copyMutex);
                out.convert << convertNs / 1e6;
                out.copy << copyNs / 1e6;
            }));
    }
    QTest::qWait(seconds * 1000);
    poll.stop();
    cameras.stop();
    if (thread)
        thread->idestory();
    std::lock_guard<std::mutex> lock(copyMutex);
    return out;
}

void line(const char* what, const QVector<double>& v, const char* unit = "ms")
{
    std::printf("  %-40s n %5d  p50 %8.3f %s  p99 %8.3f %s\n", what, int(v.size()), percentile(v, 0.5), unit,
                percentile(v, 0.99), unit);
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains("--smoke");
    const int at = app.arguments().indexOf("--seconds");
    const int seconds = smoke ? 2 : at > 0 ? app.arguments().value(at + 1).toInt() : 60;

    QWidget window;
    window.setWindowTitle(QStringLiteral("video share bench"));
    auto* grid = new QGridLayout(&window);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setSpacing(2);
    QList<CameraView*> views;
    for (int i = 0; i < 8; ++i) {
        views << new CameraView(i);
        grid->addWidget(views.back(), i / 4, i % 4);
    }
    window.setGeometry(0, 0, 1920, 1080);
    window.show();
    if (!QTest::qWaitForWindowExposed(&window, 5000))
        std::fprintf(stderr, "the window was not shown\n");
    QTest::qWait(500);

    // A share of this process's own (private key), as the link makes it.
    VideoShareInfo s;
    s.width = 1920;
    s.height = 1080;
    s.size = s.width * s.height * 3 / 2;
    s.shmid = shmget(IPC_PRIVATE, size_t(s.size), IPC_CREAT | 0600);
    void* addr = s.shmid >= 0 ? shmat(s.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
    s.shmaddr = addr == reinterpret_cast<void*>(-1) ? nullptr : addr;
    s.semaphore = QSharedPointer<CNT_Semaphore>::create(int(IPC_PRIVATE));
    s.semid = s.semaphore->create_sem(1);
    if (!s.shmaddr || s.semid < 0) {
        std::fprintf(stderr, "no share: segment %d semaphore %d\n", s.shmid, s.semid);
        return 1;
    }
    QMap<int, VideoShareInfo> shares;
    shares.insert(0, s);

    std::printf("window %dx%d on %s (screen %dx%d), 8 camera views at 12.5 pictures/s, %d s a phase\n", window.width(),
                window.height(), qPrintable(QGuiApplication::platformName()), window.screen()->size().width(),
                window.screen()->size().height(), seconds);
    const Phase off = runPhase(&window, views, seconds, false, 1, shares);
    const Phase on = runPhase(&window, views, seconds, true, 1, shares);
    const Phase down = runPhase(&window, views, seconds, true, -2, shares);

    std::printf("video on, link state 1:\n");
    line("grab of the window (GUI thread, per 80 ms)", on.grabs);
    line("conversion BGRA/scale/I420 (copier)", on.convert);
    line("copy under the semaphore (copier)", on.copy);
    std::printf("video on, link state -2: %d grabs, %d copies (grabs are skipped below state 1)\n",
                int(down.grabs.size()), int(down.convert.size()));
    std::printf("100 ms poll timer, |interval - 100 ms|:\n");
    line("video off (reference)", off.lateness);
    line("video on, link state 1", on.lateness);
    line("video on, link state -2", down.lateness);
    const double refP99 = percentile(off.lateness, 0.99);
    const double onP99 = percentile(on.lateness, 0.99);
    const double downP99 = percentile(down.lateness, 0.99);
    std::printf("p99 lateness over the video-off reference: on %+.3f ms (ratio %.2f), link down %+.3f ms (ratio %.2f); "
                "goal: at most +10 ms\n",
                onP99 - refP99, refP99 > 0 ? onP99 / refP99 : 0.0, downP99 - refP99,
                refP99 > 0 ? downP99 / refP99 : 0.0);
    std::printf("GUI thread in grabs: %.1f ms per second (p50 grab x 12.5)\n", percentile(on.grabs, 0.5) * 12.5);

    shmdt(s.shmaddr);
    shmctl(s.shmid, IPC_RMID, nullptr);
    semctl(s.semid, 0, IPC_RMID);
    return 0;
}
