// Timing figures of the whole main window (run by hand; not a test):
//   bench_monitor [cycles] [cameras] [width height]      (defaults 1000, 8, 1280 1024)
// The window is built in this process on the real pieces: the board simulator
// on a pseudo-terminal, 8 simulated colour cameras running and painting, each
// with 10 ROIs per detect and position correction; every tenth cycle the parts
// turn by +2 or -2 degrees (searched over +-10 degrees). Printed, in milliseconds of the simulator's clock:
//   edge -> interlock:   input 1 closes -> the board receives outputs 1 and 2 on
//   delay end -> result: the cavity check's delay ends -> the board receives
//                        output 1 off (every camera judged)
// the GUI thread's load while the cycles run (its share of processor time,
// and how late a 5 ms timer on it fires: p99 and longest stall) and the start-up time of the program
// from launch to its ready record. Each figure is printed with its target and
// the ratio to it; the reference in the same process is the board's own poll
// period (the I/O thread asks every 5 ms). The interlock trace splits each
// edge's way into the link in, the wait in the GUI thread's queue, the poll
// pass and the link out (interlocktrace.h); blocks of ten cycles alternate
// between the program's hand-over (high event priority) and the reference, the
// same hand-over in plain queue order, and the ratio of their p99 is printed.
// Every fourth block has the cameras' grabs one after another on the GUI
// thread instead of side by side (the reference for the frame pulls); the
// trace prints each block kind's poll pass split. The platform link is up to
// the stand-in agent with the screen video switched on, as the run command
// has it; the screen share runs in every fourth block (the program's second
// block) and is off in the others, and edge -> interlock is printed for the
// program's blocks with the share off and on.
// The program's blocks with the share off alternate between none and a
// clear of the counters (as a Modbus client sends it) queued on the GUI
// thread just before each edge; edge -> interlock is printed for both.
// The edge -> interlock figure counts the program's blocks only; the result
// figure leaves out the first judgement after the start (the judge's buffers
// are first touched then), printed apart. Where a judgement's time goes: the
// processor time of the process's threads by kind from the end of the delay
// to the result, against the wall time and the cores this process may use.

#include "benchenvironment.h"
#include "residentsize.h"
#include "viewmemory.h"
#include "windowrig.h"
#include "interlocktrace.h"

#include "grabspread.h"

#include "netapiwiring.h"
#include "netcycleplatform.h"
#include "network.h"
#include "quellon2tln.h"
#include "videoshare.h"

#include "cammersingleton.h"
#include "drawroiwidget.h"
#include "simframesource.h"
#include "corvanesandbox.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLocalSocket>
#include <QScreen>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <numeric>
#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

using Clock = std::chrono::steady_clock;

double pct(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p * double(v.size() - 1) + 0.5))];
}

double firstOutputFrame(const boardsim::Board& b, int64_t t0, int mask, int want)
{
    for (const boardsim::Frame& f : b.hostFrames())
        if (f.tNs >= t0 && f.cmd == 1 && (f.value & mask) == want)
            return double(f.tNs);
    return -1;
}

QJsonObject frames(int seed, double rotation)
{
    return QJsonObject{{"generator", QJsonObject{{"seed", seed}, {"rotation", rotation}}}};
}

QString control(const QString& socket, const QString& request)
{
    QLocalSocket s;
    s.connectToServer(socket);
    if (!s.waitForConnected(3000))
        return QStringLiteral("error");
    s.write((request + '\n').toUtf8());
    while (!s.canReadLine())
        if (!s.waitForReadyRead(3000))
            return QStringLiteral("error");
    return QString::fromUtf8(s.readLine()).trimmed();
}

// The number of the newest frame the simulated camera made.
double frameSequence(const QString& socket, int camera)
{
    const QString reply = control(socket, QStringLiteral("state BENCH%1").arg(camera));
    return QJsonDocument::fromJson(reply.section(QLatin1Char(' '), 1).toUtf8()).object().value("seq").toDouble(-1);
}

// The cameras, their good-part templates and the ROIs of both detects, in the
// install folder before the cameras are looked for.
void setUpCameras(const QString& root, int cameras, int w, int h)
{
    QJsonArray list;
    for (int c = 1; c <= cameras; ++c)
        list << QJsonObject{{"serial", QStringLiteral("BENCH%1").arg(c)}, {"width", w}, {"height", h},
                            {"color", true}, {"fps", 25}, {"frames", frames(c, 0)}};
    QFile cfg(root + "/Plugins/Cameras/simcameras.json");
    cfg.open(QIODevice::WriteOnly);
    cfg.write(QJsonDocument(QJsonObject{{"virtual", QJsonObject{{"kind", 0}, {"cameras", list}}},
                                        {"real", QJsonObject{{"kind", 1}, {"cameras", QJsonArray()}}},
                                        {"analog", QJsonObject{{"kind", 1}, {"cameras", QJsonArray()}}}})
                  .toJson());
    cfg.close();

    const QSize screen = QGuiApplication::primaryScreen()->geometry().size();
    const double sx = double(screen.width()) / w, sy = double(screen.height()) / h;
    auto roi = [&](int d, int r, int type, int x, int y, int rw, int rh, QJsonArray params) {
        return QJsonObject{{"detect_index", d}, {"roi_index", r}, {"roi_type", "rect"}, {"func_type_id", type},
                           {"roi_infos", QJsonArray{int(x * sx), int(y * sy), int(rw * sx), int(rh * sy)}},
                           {"func_params", params}};
    };
    for (int c = 0; c < cameras; ++c) {
        SimFrameSource source(frames(c + 1, 0), root, w, h);
        const cv::Mat bgr = source.frame(0);
        cv::Mat bgra;
        cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
        const QImage tpl = QImage(bgra.data, bgra.cols, bgra.rows, int(bgra.step), QImage::Format_RGB32).copy();
        QJsonArray rois;
        for (int d = 0; d < 2; ++d) {
            QDir().mkpath(QStringLiteral("%1/cammer%2%3").arg(root).arg(c + 1).arg(d + 1));
            tpl.save(QStringLiteral("%1/cammer%2%3/template0.bmp").arg(root).arg(c + 1).arg(d + 1), "BMP");
            rois << roi(d, 0, FUNC_POSITION, w * 3 / 8, h * 3 / 8, w / 4, h / 4, {0, 0, 0, 0});
            // Ten ROIs on a 5 x 2 grid kept well inside the frame: a part turned
            // by 2 degrees and corrected leaves black wedges at the frame's
            // edges, which an ROI reaching there would judge as a defect.
            const int cellW = w * 7 / 40, cellH = h * 3 / 8;
            for (int i = 0; i < 10; ++i) {
                const int x = w / 16 + (i % 5) * cellW + cellW / 10, y = h / 8 + (i / 5) * cellH + cellH / 6;
                const int type = i % 3 == 0 ? FUNC_DEFECT : i % 3 == 1 ? FUNC_BLACK_AREA : FUNC_WHITE_AREA;
                const QJsonArray params = type == FUNC_DEFECT ? QJsonArray{45, 40, 3, 0}
                                          : type == FUNC_BLACK_AREA ? QJsonArray{10, 0, 10000000, 0}
                                                                    : QJsonArray{250, 0, 10000000, 0};
                rois << roi(d, i + 1, type, x, y, cellW * 4 / 5, cellH * 2 / 3, params);
            }
        }
        const QString json = QString::fromUtf8(QJsonDocument(QJsonObject{{"rois", rois}}).toJson());
        ParameterManager::getInstance()->executeTransaction(QList<SqlStatement>{
            SqlStatement("CREATE TABLE IF NOT EXISTS cameraparam (name TEXT PRIMARY KEY NOT NULL, value TEXT)"),
            SqlStatement("INSERT OR REPLACE INTO cameraparam VALUES(?, ?)", {QStringLiteral("camera%1").arg(c), json})});
    }
    WizardPara& p = *gpWPara;
    p.isUse0 = 1;
    p.trigInDelay[0] = 1; // 0.1 s delays keep 1000 cycles short; the figures do not depend on them
    p.trigInDelay[1] = 1;
    p.isGrayHue = 1;
    p.isFindShape = 1;
    p.angle = 10; // the search range: +-10 degrees
    p.cannyT = 8000;
    p.minSpot = 3;
    p.defect_areaMin = 100000000; // judged in full, never failed
    p.numTemp = 2;
    for (int c = 0; c < 8; ++c)
        p.isColors[c] = 1;
    p.CheckParamRange();
}

// Launch of the program in a fresh install folder to its ready record, in ms.
double startUpTime(int cameras)
{
    TestInstallFolder inst;
    if (!inst.isValid())
        return -1;
    QJsonArray list;
    for (int c = 1; c <= cameras; ++c)
        list << QJsonObject{{"serial", QStringLiteral("START%1").arg(c)}, {"width", 1280}, {"height", 1024},
                            {"color", true}, {"fps", 25}, {"frames", frames(c, 0)}};
    QFile cfg(inst.filePath("Plugins/Cameras/simcameras.json"));
    cfg.open(QIODevice::WriteOnly);
    cfg.write(QJsonDocument(QJsonObject{{"virtual", QJsonObject{{"kind", 0}, {"cameras", list}}}}).toJson());
    cfg.close();
    QProcess proc;
    proc.setProcessEnvironment(inst.environment());
    proc.setWorkingDirectory(inst.path());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    QElapsedTimer t;
    t.start();
    proc.start(inst.binary(), QStringList());
    // the ready record is written just before the log says so
    auto ready = [&] { return CorvaneSandbox::programLog(inst, proc.processId()).contains("start-up complete"); };
    double ms = -1;
    if (waitAsleep(ready, 60000))
        ms = double(t.elapsed());
    proc.kill();
    proc.waitForFinished(5000);
    return ms;
}

// Resident memory of the window with its cameras over the process before it,
// per camera (run with 1, 4 and 8 cameras to see what each one costs).
void printMemoryPerCamera(int cameras, long atStartKb, long runningKb, long afterCyclesKb)
{
    if (cameras <= 0 || atStartKb < 0 || runningKb < 0 || afterCyclesKb < 0)
        return;
    printf("memory: %.0f MB resident with %d cameras running, %.1f MB per camera over the process before the "
           "window; after the cycles %.0f MB, %.1f MB per camera\n",
           runningKb / 1024.0, cameras, (runningKb - atStartKb) / 1024.0 / cameras, afterCyclesKb / 1024.0,
           (afterCyclesKb - atStartKb) / 1024.0 / cameras);
}

// Memory per camera after the cycles (viewmemory.h). The plug-in keeps per
// camera its newest frame (frameBytes) and the generator's scene (3 bytes a
// pixel).
void printViewMemory(RiDoWizard* w, const viewmemory::Baseline& base)
{
    std::vector<CammerWidget*> views;
    size_t pluginFrames = 0;
    for (CammerWidget* v : w->cameraViews)
        if (v) {
            views.push_back(v);
            pluginFrames += size_t(std::max(0, v->frameBytes)) + size_t(std::max(0, v->pixelCount)) * 3;
        }
    const QString title = QStringLiteral("%1 cams after the cycles").arg(views.size());
    viewmemory::printPerCamera(qPrintable(title), base, views, pluginFrames, false);
}

// The processor time of the process's threads by kind, in ns: the GUI
// thread, the judgement (workers and their OpenMP threads), Qt's pooled
// threads (view pictures, grabs), the simulated cameras, the I/O thread, the
// rest (OpenCV's own helper threads, the board simulator).
enum ThreadKind { GuiThread, JudgeThreads, PooledThreads, CameraThreads, IoThread, OtherThreads, ThreadKinds };

std::array<qint64, ThreadKinds> threadTimes()
{
    std::array<qint64, ThreadKinds> t {};
    const QString self = QString::number(getpid());
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + "/comm")), stat(tasks.filePath(tid + "/schedstat"));
        if (!comm.open(QIODevice::ReadOnly) || !stat.open(QIODevice::ReadOnly))
            continue; // the thread has ended
        const QByteArray name = comm.readAll().trimmed();
        const qint64 ns = stat.readAll().split(' ').value(0).toLongLong();
        const ThreadKind kind = tid == self                     ? GuiThread
                                : name == "judge"               ? JudgeThreads
                                : name.startsWith("Thread")     ? PooledThreads
                                : name.startsWith("simcam")     ? CameraThreads
                                : name == "IOThread"            ? IoThread
                                                                : OtherThreads;
        t[kind] += ns;
    }
    return t;
}

// Where a judgement's time goes, from the end of the cavity check's delay
// until its result is at the board: the processor time of the whole process
// over the cores it may use is the least that judgement could take with
// that work, and the judgement threads' part over the cores is the least the
// recognisers alone could take.
class JudgementLoad
{
public:
    JudgementLoad(MouldCycle* cycle, QElapsedTimer& wall) : m_wall(wall)
    {
        QObject::connect(cycle, &MouldCycle::delayEnded, [this](int slot) {
            if (slot != 1)
                return;
            m_wall0 = m_wall.nsecsElapsed();
            m_start = threadTimes();
        });
    }
    // The result is at the board (called on the GUI thread); false when no
    // judgement began since the last call.
    bool resultArrived()
    {
        if (m_wall0 < 0)
            return false;
        const std::array<qint64, ThreadKinds> end = threadTimes();
        m_lastWallMs = (m_wall.nsecsElapsed() - m_wall0) / 1e6;
        for (int k = 0; k < ThreadKinds; ++k)
            m_lastMs[size_t(k)] = (end[size_t(k)] - m_start[size_t(k)]) / 1e6;
        m_wall0 = -1;
        return true;
    }
    double lastProcessMs() const { return std::accumulate(m_lastMs.begin(), m_lastMs.end(), 0.0); }
    void keepLast()
    {
        const double cores = processorsInUse();
        m_least.push_back(lastProcessMs() / cores);
        m_judgeLeast.push_back(m_lastMs[JudgeThreads] / cores);
        m_busy.push_back(lastProcessMs() / std::max(0.001, m_lastWallMs * cores));
        for (int k = 0; k < ThreadKinds; ++k)
            m_kinds[size_t(k)].push_back(m_lastMs[size_t(k)]);
    }
    void print(double resultP99) const
    {
        printf("judgement load on %d cores: the process's processor time / cores p50 %.1f p99 %.1f ms (result p99 %.2f "
               "x it); the judgement threads' / cores p50 %.1f p99 %.1f ms (result p99 %.2f x it); cores busy p50 %.0f "
               "%% p1 %.0f %%\n",
               processorsInUse(), pct(m_least, 0.5), pct(m_least, 0.99), resultP99 / std::max(0.001, pct(m_least, 0.99)),
               pct(m_judgeLeast, 0.5), pct(m_judgeLeast, 0.99), resultP99 / std::max(0.001, pct(m_judgeLeast, 0.99)),
               100 * pct(m_busy, 0.5), 100 * pct(m_busy, 0.01));
        printf("  processor time per judgement p50 (ms): GUI thread %.1f, judgement %.1f, pooled %.1f, cameras %.1f, "
               "I/O thread %.1f, other %.1f\n",
               pct(m_kinds[GuiThread], 0.5), pct(m_kinds[JudgeThreads], 0.5), pct(m_kinds[PooledThreads], 0.5),
               pct(m_kinds[CameraThreads], 0.5), pct(m_kinds[IoThread], 0.5), pct(m_kinds[OtherThreads], 0.5));
    }

private:
    QElapsedTimer& m_wall;
    qint64 m_wall0 = -1;
    std::array<qint64, ThreadKinds> m_start {};
    std::array<double, ThreadKinds> m_lastMs {};
    double m_lastWallMs = 0;
    std::vector<double> m_least, m_judgeLeast, m_busy;
    std::array<std::vector<double>, ThreadKinds> m_kinds;
};

// The slowest results, with the cycle and the parts' turn they came with.
struct SlowResults
{
    struct Entry
    {
        double ms;
        int cycle;
        double turn;
    };
    std::vector<Entry> all;
    void print() const
    {
        std::vector<Entry> sorted = all;
        std::sort(sorted.begin(), sorted.end(), [](const Entry& a, const Entry& b) { return a.ms > b.ms; });
        printf("slowest results:");
        for (size_t k = 0; k < std::min<size_t>(5, sorted.size()); ++k)
            printf("  %.1f ms (cycle %d, turn %+.0f deg)", sorted[k].ms, sorted[k].cycle, sorted[k].turn);
        printf("\n");
    }
};

// The platform link as the run command has it: the stand-in agent on a free
// port, the link and the screen video switched on in cnt_net/config.json,
// the share keyed from the install folder; the network services wired as the
// start-up wires them. share() turns the screen share on and off while the
// link stays up. The agent and its video program end with this object.
class PlatformLinkUp
{
public:
    bool start(RiDoWizard* w, const TestInstallFolder& inst, QString* error)
    {
        m_agentDir = inst.filePath(QStringLiteral("cnt_net/pynet_monitor"));
        const QString config = inst.filePath(QStringLiteral("cnt_net/config.json"));
        QFile f(config);
        QJsonObject keys;
        if (f.open(QIODevice::ReadOnly))
            keys = QJsonDocument::fromJson(f.readAll()).object();
        f.close();
        keys.insert(QStringLiteral("device_worknetfunc"), true);
        keys.insert(QStringLiteral("device_workvideo"), true);
        keys.insert(QStringLiteral("devicename"), QStringLiteral("press-1"));
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate) || f.write(QJsonDocument(keys).toJson()) < 0) {
            *error = QStringLiteral("cannot write ") + config;
            return false;
        }
        f.close();
        NetworkServicesOptions options;
        options.apiPort = 0;
        options.agentPort = WindowRig::freePort();
        options.videoKeyFolder = inst.path();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("PYNET_PORT"), QString::number(options.agentPort));
        m_agent.setProcessEnvironment(env);
        m_agent.setStandardOutputFile(QProcess::nullDevice());
        m_agent.setStandardErrorFile(QProcess::nullDevice());
        m_agent.start(m_agentDir + QStringLiteral("/pynet_monitor"), {config});
        const VideoThread::Grab picture = videoshare::windowPicture(w);
        m_net = wireNetworkServices(w->cycle(), [w] { w->FLushAll(); }, [this, picture] {
            QImage taken = picture();
            if (!taken.isNull())
                ++m_pictures;
            return taken;
        }, options);
        if (!m_net || !waitAsleep([this] { return m_net->isAllowSnd_2_QN() == 1; }, 30000)) {
            *error = QStringLiteral("the link to the stand-in agent did not come up (state %1)")
                         .arg(m_net ? m_net->isAllowSnd_2_QN() : -1);
            return false;
        }
        m_on.start();
        return true;
    }
    ~PlatformLinkUp() { stop(); }

    void share(bool on)
    {
        if (!m_net || m_net->agentLink->videoRunning() == on)
            return;
        if (!on)
            m_onNs += m_on.nsecsElapsed();
        m_net->agentLink->startVideo(on);
        m_on.start();
    }
    int pictures() const { return m_pictures; }
    double secondsOn() const
    {
        return (m_onNs + (m_net && m_net->agentLink->videoRunning() ? m_on.nsecsElapsed() : 0)) / 1e9;
    }

    // Before the window goes: the share removed as switching the link off
    // removes it, the services deleted, the agent and its video program ended.
    void stop()
    {
        if (m_net) {
            m_net->stopServices();
            m_net->agentLink->destoryVideoShare();
            delete m_net;
            m_net = nullptr;
            removePlatformHooks();
        }
        if (m_agent.state() != QProcess::NotRunning) {
            m_agent.kill();
            m_agent.waitForFinished(5000);
        }
        // The agent adds the pid of every video program it starts, one a line.
        QFile video(m_agentDir + QStringLiteral("/hls_avmn.pid"));
        if (video.open(QIODevice::ReadOnly)) {
            for (const QByteArray& line : video.readAll().split('\n')) {
                const int pid = line.trimmed().toInt();
                if (pid > 0)
                    ::kill(pid, SIGKILL);
            }
        }
    }

private:
    QString m_agentDir;
    QProcess m_agent;
    KQZ_NETMN* m_net = nullptr;
    std::atomic<int> m_pictures {0};
    QElapsedTimer m_on;
    qint64 m_onNs = 0;
};

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const int cycles = argc > 1 ? atoi(argv[1]) : 1000;
    const int cameras = argc > 2 ? atoi(argv[2]) : 8;
    const int width = argc > 4 ? atoi(argv[3]) : 1280;
    const int height = argc > 4 ? atoi(argv[4]) : 1024;
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (t == QtFatalMsg)
            fprintf(stderr, "%s\n", qPrintable(m));
    });

    const long residentAtStart = residentKb();
    const viewmemory::Baseline memoryBase;
    WindowRig rig;
    QString error;
    if (!rig.prepare(&error, [&] { setUpCameras(QDir::currentPath(), cameras, width, height); })) {
        fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    RiDoWizard* w = rig.build();
    w->show();
    if (numCamera != cameras) {
        fprintf(stderr, "only %d cameras opened\n", numCamera);
        return 1;
    }
    auto boardNow = [&] {
        return int64_t(std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - rig.boardEpoch).count());
    };
    PlatformLinkUp platform;
    if (!platform.start(w, rig.inst, &error)) {
        fprintf(stderr, "platform link: %s\n", qPrintable(error));
        return 1;
    }
    waitAsleep([] { return false; }, 2000); // cameras running, views painting
    const long residentRunning = residentKb();

    // the GUI thread: its processor time against the wall clock, and how late
    // a 5 ms timer on it fires (the longest stretches it was held up)
    auto threadCpuNs = [] {
        timespec ts;
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1000000000 + ts.tv_nsec;
    };
    QElapsedTimer gui;
    gui.start();
    const qint64 cpuStart = threadCpuNs();
    std::vector<double> stalls;
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    qint64 lastTick = gui.nsecsElapsed();
    QObject::connect(&probe, &QTimer::timeout, [&] {
        const qint64 now = gui.nsecsElapsed();
        stalls.push_back(std::max(0.0, (now - lastTick) / 1e6 - 5.0));
        lastTick = now;
    });
    probe.start(5);

    const QString socket = rig.inst.filePath("Plugins/Cameras/simcam-virtual.sock");
    const double delays = (gpWPara->trigInDelay[0] + gpWPara->trigInDelay[1]) * 100.0;
    std::vector<double> edge, edgeByShare[2], edgeByClear[2], result, resultByTurn[2];
    double turn = 0, firstResult = -1, firstWork = -1;
    SlowResults slow;
    JudgementLoad load(w->cycle(), gui);
    int alarms = 0;
    InterlockTrace trace(gpControlIO, rig.board, [](int mask) { return (mask & 3) == 3; });
    QObject::connect(w->cycle(), &MouldCycle::passTimed, [&trace](const MouldCycle::PassTiming& t) {
        trace.notePass(t.pullBeginNs / 1e6, t.pullWaitNs / 1e6, t.pullGrabNs / 1e6, t.pullEndNs / 1e6, t.passNs / 1e6);
    });
    const std::string program = "hand-over at high priority (the program)";
    const std::string reference = "hand-over in queue order (reference)";
    const std::string grabsInARow = "hand-over at high priority, grabs in a row on the GUI thread (reference)";
    const std::string programShare = "hand-over at high priority, screen share on (the program)";
    // The cameras' grabs side by side (the program) or one after another on
    // the GUI thread, as a plug-in without kGrabOnAnyThread has them.
    auto grabsSideBySide = [w](bool on) {
        for (CammerWidget* v : w->cameraViews)
            if (v && v->camera)
                v->camera->setProperty(kGrabOnAnyThread, on);
    };
    bool programBlock = true;
    bool shareOn = false;
    bool clearEach = false;
    std::vector<double> clearMs; // the clear's own time on the GUI thread
    for (int i = 0; i < cycles; ++i) {
        if (i % 10 == 0) {
            // blocks of ten: program, reference hand-over, program with the
            // screen share on, grabs in a row
            const int block = (i / 10) % 4;
            programBlock = block == 0 || block == 2;
            shareOn = block == 2;
            clearEach = block == 0 && (i / 40) % 2 == 1;
            grabsSideBySide(block != 3);
            trace.handOverWith(block == 1 ? Qt::NormalEventPriority : Qt::HighEventPriority,
                               block == 1 ? reference : block == 3 ? grabsInARow : shareOn ? programShare : program);
            // the simulator's control socket is the rig's, not the program's:
            // its blocking round trips are kept out of the GUI thread's figures
            probe.stop();
            platform.share(shareOn);
            const double rotation = (i / 10) % 3 == 0 ? 0 : (i / 10) % 3 == 1 ? 2 : -2;
            turn = rotation;
            std::vector<double> changedAt;
            for (int c = 1; c <= cameras; ++c)
                changedAt.push_back(control(socket, QStringLiteral("frame BENCH%1 %2").arg(c).arg(QString::fromUtf8(
                                                        QJsonDocument(frames(c, rotation)).toJson(QJsonDocument::Compact))))
                                        .section(QLatin1Char(' '), 1, 1)
                                        .toDouble());
            // The simulated cameras render the turned scenes on their own
            // thread: the cycles begin once every camera has delivered one.
            for (int c = 1; c <= cameras; ++c)
                waitAsleep([&] { return frameSequence(socket, c) > changedAt[size_t(c - 1)]; }, 3000);
            lastTick = gui.nsecsElapsed();
            probe.start(5);
            waitAsleep([] { return false; }, 100);
        }
        rig.board.clearRecord();
        trace.arm();
        if (clearEach)
            QMetaObject::invokeMethod(
                w->cycle(),
                [w, &clearMs] {
                    QElapsedTimer took;
                    took.start();
                    w->cycle()->clearCounters(QStringLiteral("bench"));
                    clearMs.push_back(took.nsecsElapsed() / 1e6);
                },
                Qt::QueuedConnection);
        const int64_t t0 = boardNow();
        rig.board.setInput(0, true);
        if (!waitAsleep([&] { return (rig.logicalOut() & 3) == 3; }, 3000)) {
            fprintf(stderr, "cycle %d: no interlock (outputs %x, screen %d, run %d, detect %d, alarms %d)\n", i,
                    rig.logicalOut(), w->cycle()->screenState, w->cycle()->runState, w->cycle()->curDetect, alarms);
            return 1;
        }
        trace.finish(0x3, 0x3);
        rig.board.setInput(0, false);
        MouldCycle* cycle = w->cycle();
        if (!waitAsleep([&] { return (rig.logicalOut() & 7) == 0 || cycle->screenState == 2; }, 10000)) {
            fprintf(stderr, "cycle %d: no result (outputs %x, screen %d, run %d, detect %d)\n", i, rig.logicalOut(),
                    cycle->screenState, cycle->runState, cycle->curDetect);
            return 1;
        }
        const bool judged = load.resultArrived();
        const double tInter = firstOutputFrame(rig.board, t0, 0x3, 0x3);
        if (programBlock) { // the interlock comes first, whatever the verdict
            edge.push_back((tInter - t0) / 1e6);
            edgeByShare[shareOn].push_back(edge.back());
            if (!shareOn)
                edgeByClear[clearEach].push_back(edge.back());
        }
        if (cycle->screenState == 2) { // a failed part: counted, passed as an input would pass it
            for (int guard = 0; cycle->screenState == 2 && guard < 8; ++guard) {
                ++alarms;
                w->roiPanel()->notCheckcur();
                waitAsleep([&] { return cycle->screenState == 2 || (rig.logicalOut() & 7) == 0; }, 5000);
            }
            continue;
        }
        const double tRelease = firstOutputFrame(rig.board, int64_t(tInter), 0x1, 0x0);
        const double resultMs = (tRelease - tInter) / 1e6 - delays;
        if (i == 0) { // the judge's buffers are first touched: kept apart
            firstResult = resultMs;
            firstWork = judged ? load.lastProcessMs() : -1;
        } else {
            result.push_back(resultMs);
            resultByTurn[turn != 0].push_back(resultMs);
            slow.all.push_back({resultMs, i, turn});
            if (judged)
                load.keepLast();
        }
        waitAsleep([] { return false; }, 30);
    }
    const double loadSpan = gui.nsecsElapsed() / 1e9;
    const double busyShare = (threadCpuNs() - cpuStart) / 1e9 / loadSpan;
    probe.stop();
    platform.share(false);

    // the reference: the I/O thread's poll period as the board saw it
    std::vector<double> polls;
    {
        rig.board.clearRecord();
        waitAsleep([] { return false; }, 500);
        double last = -1;
        for (const boardsim::Frame& f : rig.board.hostFrames())
            if (f.fromHost && f.cmd == 2) {
                if (last >= 0)
                    polls.push_back((f.tNs - last) / 1e6);
                last = double(f.tNs);
            }
    }
    const double poll = pct(polls, 0.5);

    printf("window: %d cameras %dx%d colour, 10 ROIs and position correction per detect, parts turned by 0/+2/-2 deg, searched over +-10 deg\n",
           numCamera, width, height);
    printf("cycles %zu, %zu passed (failed detects cleared: %d; left out of the result figure), board poll period p50 %.1f ms\n",
           edge.size(), result.size(), alarms, poll);
    printf("edge -> interlock    p50 %6.1f  p99 %6.1f  max %6.1f ms   target p99 <= 12 ms  (p99 %.2f x target, %.1f x poll)\n",
           pct(edge, 0.5), pct(edge, 0.99), pct(edge, 1.0), pct(edge, 0.99) / 12.0, pct(edge, 0.99) / poll);
    printf("edge -> interlock, the program's blocks with the screen share off: p50 %.1f p99 %.1f ms; on: p50 %.1f "
           "p99 %.1f ms; on - off p99 %+.2f ms (goal within 1 ms); %d pictures shared, %.1f a second while on\n",
           pct(edgeByShare[0], 0.5), pct(edgeByShare[0], 0.99), pct(edgeByShare[1], 0.5), pct(edgeByShare[1], 0.99),
           pct(edgeByShare[1], 0.99) - pct(edgeByShare[0], 0.99), platform.pictures(),
           platform.pictures() / std::max(0.001, platform.secondsOn()));
    printf("edge -> interlock, the program's blocks with the share off: without clears p50 %.1f p99 %.1f ms (%zu); "
           "with a clear each cycle p50 %.1f p99 %.1f ms (%zu); with - without p99 %+.2f ms (goal within 1 ms); the "
           "clear itself on the GUI thread p50 %.2f p99 %.2f ms\n",
           pct(edgeByClear[0], 0.5), pct(edgeByClear[0], 0.99), edgeByClear[0].size(), pct(edgeByClear[1], 0.5),
           pct(edgeByClear[1], 0.99), edgeByClear[1].size(), pct(edgeByClear[1], 0.99) - pct(edgeByClear[0], 0.99),
           pct(clearMs, 0.5), pct(clearMs, 0.99));
    printf("delay end -> result  p50 %6.1f  p99 %6.1f  max %6.1f ms   target p99 <= 60 ms  (p99 %.2f x target)\n",
           pct(result, 0.5), pct(result, 0.99), pct(result, 1.0), pct(result, 0.99) / 60.0);
    printf("GUI thread: on the processor %.1f %% of %.0f s; a 5 ms timer late by p50 %.2f  p99 %.2f  max %.1f ms   "
           "target stall p99 <= 30 ms (%.2f x)\n",
           100.0 * busyShare, loadSpan, pct(stalls, 0.5), pct(stalls, 0.99), pct(stalls, 1.0), pct(stalls, 0.99) / 30.0);
    printf("delay end -> result by the parts' turn: 0 deg p50 %.1f p99 %.1f, +-2 deg p50 %.1f p99 %.1f ms; the first "
           "result after the start (left out above) %.1f ms, the process's processor time %.1f ms\n",
           pct(resultByTurn[0], 0.5), pct(resultByTurn[0], 0.99), pct(resultByTurn[1], 0.5), pct(resultByTurn[1], 0.99),
           firstResult, firstWork);
    load.print(pct(result, 0.99));
    slow.print();
    trace.print("window");
    printf("interlock p99, program / reference (same run): %.2f / %.2f ms = %.2f\n", trace.wholeP99(program),
           trace.wholeP99(reference), trace.wholeP99(program) / std::max(0.001, trace.wholeP99(reference)));
    printf("interlock p99, grabs side by side / in a row (same run): %.2f / %.2f ms = %.2f\n",
           trace.wholeP99(program), trace.wholeP99(grabsInARow),
           trace.wholeP99(program) / std::max(0.001, trace.wholeP99(grabsInARow)));
    printViewMemory(w, memoryBase);
    platform.stop();
    rig.destroy();

    const long residentAfterCycles = residentKb();
    for (int n : {2, 8}) {
        std::vector<double> t;
        for (int k = 0; k < 3; ++k)
            t.push_back(startUpTime(n));
        printf("start-up to the ready record, %d cameras 1280x1024: median %.0f ms (runs %.0f, %.0f, %.0f; no fixed device waits)\n",
               n, pct(t, 0.5), t[0], t[1], t[2]);
    }
    printf("board protocol violations %d\n", rig.board.violations().total());
    printMemoryPerCamera(cameras, residentAtStart, residentRunning, residentAfterCycles);
    return 0;
}
