// Latency of the mould cycle with the real pieces (board simulator, I/O port
// and thread, Modbus server, simulated colour cameras, camera views and the
// real recogniser), timing figures run by hand; not a test.
//
//   bench_cycle                  the table: 1, 4 and 8 cameras, position
//                                correction off, on at 0 deg and on at +-10 deg,
//                                10 ROIs each (one child process per row)
//   bench_cycle --rois-sweep     8 cameras, correction at +-10 deg, 1..100 ROIs
//   bench_cycle --one CAMERAS ROIS CORRECTION [--cycles N] [--size W H]
//                                one row (CORRECTION: off, 0 or 10)
//   bench_cycle --count-file     the end of a cycle's counter file: written and
//                                synced by the caller (the reference) against
//                                handed to the writer thread (also printed
//                                before the table)
//   bench_cycle --refused [--cycles N]
//                                resident growth over N (1000) headless cycles
//                                of 8 cameras, an NG picture every 10th, with
//                                the statistics as the counters' companion:
//                                every counter write refused (folders where
//                                "count.ini" and its journal go) against the
//                                same run with the writes taken (reference)
//
// Figures of a row, in milliseconds of the board simulator's clock:
//   delay end -> results  from the end of the cavity check's delay (the
//                         engine's own signal) to the board receiving the
//                         frame that releases the mould close, p50/p99, with
//                         the cameras judged in parallel (the product) and one
//                         after another (the serial reference, same process,
//                         alternating rounds), and their ratio;
//   recogniser sum        the sum of the cameras' recogniser times (position
//                         correction and ROIs) of that judgement: the serial
//                         cost, and the parallel figure's share of it;
//   correction            one camera's position correction inside the cycle;
//   edge -> interlock     input 1 closing at the board -> the board receiving
//                         the frame with both interlocks on;
//   memory                resident memory of the rig over that before it, per camera;
//   first cycles          the first 4 cycles after the start (parallel judge),
//                         measured apart from the rounds;
//   interlock trace       each parallel edge's way: link in, wait in the GUI
//                         thread's queue, poll pass, link out (interlocktrace.h);
//                         the parallel cycles alternate between the program's
//                         hand-over (high event priority) and the reference in
//                         plain queue order; edge -> interlock counts the
//                         program's cycles only.

#include "benchenvironment.h"
#include "countwriter.h"
#include "failimagemarker.h"
#include "failimages.h"
#include "imagesavingwiring.h"
#include "resstatisticsparam.h"
#include "savefialimagethread.h"
#include "interlocktrace.h"
#include "residentsize.h"
#include "viewmemory.h"
#include "visionrig.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QTransform>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>

namespace {

using Clock = std::chrono::steady_clock;

double pct(std::vector<double> v, double p)
{
    if (v.empty())
        return -1;
    std::sort(v.begin(), v.end());
    const size_t i = std::min(v.size() - 1, size_t(p * (v.size() - 1) + 0.5));
    return v[i];
}

double rssMb()
{
    const long kb = residentKb();
    return kb < 0 ? -1 : kb / 1024.0;
}

// The recogniser of a view with its times: position correction and the whole
// judgement of each detect (correction and ROIs), in nanoseconds.
class TimedRecogniser : public ViewRecogniserOf<CammerRecong>
{
public:
    using ViewRecogniserOf<CammerRecong>::ViewRecogniserOf;
    void ShapeMatch() override
    {
        const auto t0 = Clock::now();
        ViewRecogniserOf<CammerRecong>::ShapeMatch();
        m_pendingShape = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
        shapeNs.store(m_pendingShape);
    }
    void Run(int detect) override
    {
        const auto t0 = Clock::now();
        ViewRecogniserOf<CammerRecong>::Run(detect);
        const int64_t run = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now() - t0).count();
        if (detect >= 0 && detect < 8)
            judgedNs[detect].store(m_pendingShape + run);
        m_pendingShape = 0;
    }
    std::atomic<int64_t> judgedNs[8] = {};
    std::atomic<int64_t> shapeNs {0};

private:
    int64_t m_pendingShape = 0;
};

// A moulded part with clear edges all over the frame (grey 120, shapes at 60
// and 200: no black area below 40), for the position template to hold on to.
QImage partPicture(int w, int h)
{
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(120, 120, 120));
    QPainter p(&img);
    p.setPen(Qt::NoPen);
    for (int i = 0; i < 40; ++i) {
        const int x = (i * 211) % (w - 80), y = (i * 137) % (h - 60);
        p.setBrush(i % 2 ? QColor(200, 190, 180) : QColor(60, 70, 80));
        if (i % 3 == 0)
            p.drawEllipse(QRect(x, y, 50 + i % 7 * 4, 40 + i % 5 * 5));
        else
            p.drawRect(x, y, 40 + i % 6 * 6, 30 + i % 4 * 8);
    }
    return img;
}

// The first frame setting outputs, at or after t0 (ns, board clock), whose
// masked bits are as wanted.
double firstOutputFrame(const boardsim::Board& b, int64_t t0, int mask, int want)
{
    for (const boardsim::Frame& f : b.hostFrames())
        if (f.tNs >= t0 && f.cmd == 1 && (f.value & mask) == want)
            return double(f.tNs);
    return -1;
}

// Memory per camera after the cycles (viewmemory.h); the plug-in keeps
// one frame per camera, the still picture it delivers (frameBytes).
void printMemoryAfterCycles(const VisionRig& rig, const viewmemory::Baseline& base)
{
    std::vector<CammerWidget*> views;
    size_t pluginFrames = 0;
    for (const auto& v : rig.views) {
        views.push_back(v.get());
        pluginFrames += size_t(std::max(0, v->frameBytes));
    }
    const QString title = QStringLiteral("%1 cams after the cycles").arg(views.size());
    viewmemory::printPerCamera(qPrintable(title), base, views, pluginFrames, true);
}

struct Figures
{
    std::vector<double> result, recogSum, correction, edge;
};

int runOne(int cameras, int rois, const QString& correction, int cycles, int width, int height)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    fillLanStrTable();
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (t == QtCriticalMsg || t == QtFatalMsg || (qEnvironmentVariableIsSet("BENCH_CYCLE_LOG") && m.contains(QString::fromUtf8(qgetenv("BENCH_CYCLE_LOG")))))
            fprintf(stderr, "%s\n", qPrintable(m));
    });
    VisionRigOptions options;
    options.gridLayout = true;
    options.goodPicture = partPicture;
    options.settings = [correction](WizardPara& p) {
        p.isFindShape = correction == QLatin1String("off") ? 0 : 1;
        p.angle = correction == QLatin1String("10") ? 10 : 0;
    };
    std::vector<TimedRecogniser*> timed;
    options.recogniserFactory = [&timed](CammerWidget* v) -> ViewRecogniser* {
        auto* r = new TimedRecogniser(v->savedParams.get(), v);
        timed.push_back(r);
        return r;
    };
    InlineJudge serial;
    ParallelJudge parallel(true);
    options.judge = &parallel;
    const double rssBefore = rssMb();
    const viewmemory::Baseline memoryBase;
    QString error;
    VisionRig rig(dir.path(), cameras, width, height, rois, &error, options);
    if (!rig.ok) {
        fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    const double rssAfter = rssMb();
    if (correction != QLatin1String("off")
        && !static_cast<TimedRecogniser*>(rig.views[0]->recogniser.get())->r.shapeFinder[1].IsValid()) {
        fprintf(stderr, "no position template: the picture has no edges to find\n");
        return 1;
    }
    // With position correction the part lies displaced in the frames, so
    // that the correction has work to do and the ROIs pass only on the
    // corrected frame; with +-10 degrees the finder searches that range.
    if (correction != QLatin1String("off")) {
        QTransform move;
        move.translate(6, 4);
        QImage moved(width, height, QImage::Format_RGB32);
        moved.fill(QColor(120, 120, 120));
        {
            QPainter p(&moved);
            p.setRenderHint(QPainter::SmoothPixmapTransform);
            p.setTransform(move);
            p.drawImage(0, 0, rig.good);
        }
        moved.save(dir.filePath(QStringLiteral("Plugins/Cameras/moved.png")));
        for (int c = 0; c < cameras; ++c)
            camtest::control(rig.socket, QStringLiteral("frame E2E%1 {\"image\":\"moved.png\"}").arg(c));
    }
    waitAsleep([] { return false; }, 1500); // cameras running, first passes done

    int64_t delayEnd = -1;
    auto watchDelays = [&] {
        QObject::connect(rig.cycle.get(), &MouldCycle::delayEnded, [&](int slot) {
            if (slot == 1)
                delayEnd = rig.board.sinceStartNs(Clock::now());
        });
    };
    InterlockTrace trace(rig.port.get(), rig.board, [](int mask) { return (mask & 3) == 3; });
    QObject::connect(rig.cycle.get(), &MouldCycle::passTimed, [&trace](const MouldCycle::PassTiming& t) {
        trace.notePass(t.pullBeginNs / 1e6, t.pullWaitNs / 1e6, t.pullGrabNs / 1e6, t.pullEndNs / 1e6, t.passNs / 1e6);
    });
    const std::string program = "hand-over at high priority (the program)";
    const std::string reference = "hand-over in queue order (reference)";
    bool tracing = false;
    int traced = 0;
    auto oneCycle = [&](Figures& f, bool keep) {
        rig.board.clearRecord();
        delayEnd = -1;
        const bool programCycle = !tracing || traced++ % 2 == 0;
        trace.handOverWith(programCycle ? Qt::HighEventPriority : Qt::NormalEventPriority,
                           programCycle ? program : reference);
        trace.arm();
        const int64_t t0 = rig.board.sinceStartNs(Clock::now());
        rig.board.setInput(0, true);
        if (!waitAsleep([&] { return (rig.logicalOut() & 3) == 3; }, 5000))
            return false;
        if (keep && tracing)
            trace.finish(0x3, 0x3);
        rig.board.setInput(0, false);
        if (!waitAsleep([&] { return rig.logicalOut() == 0 && delayEnd >= 0; }, 10000))
            return false;
        const double tInter = firstOutputFrame(rig.board, t0, 0x3, 0x3);
        const double tRelease = firstOutputFrame(rig.board, delayEnd, 0x1, 0x0);
        if (keep) {
            if (programCycle)
                f.edge.push_back((tInter - t0) / 1e6);
            f.result.push_back((tRelease - double(delayEnd)) / 1e6);
            int64_t sum = 0;
            for (TimedRecogniser* r : timed)
                sum += r->judgedNs[1].load();
            f.recogSum.push_back(sum / 1e6);
            f.correction.push_back(timed.front()->shapeNs.load() / 1e6);
        }
        waitAsleep([] { return false; }, 100);
        return true;
    };

    // The first judgements after the start take longer, on either judge:
    // they are measured apart (with the product's parallel judge), so that
    // the rounds compare the two judges settled.
    Figures startup;
    rig.rebuildCycle(&parallel);
    watchDelays();
    waitAsleep([] { return false; }, 200);
    for (int i = 0; i < 4; ++i)
        if (!oneCycle(startup, true)) {
            fprintf(stderr, "start-up cycle did not complete (outputs %x)\n", rig.logicalOut());
            return 1;
        }
    Figures fp, fs;
    const int rounds = 6;
    for (int round = 0; round < rounds; ++round) {
        const bool par = round % 2 == 0;
        rig.rebuildCycle(par ? static_cast<CycleJudge*>(&parallel) : &serial);
        tracing = par;
        watchDelays();
        waitAsleep([] { return false; }, 200);
        oneCycle(par ? fp : fs, false); // warm-up after the new engine
        for (int i = 0; i < (cycles + rounds / 2 - 1) / (rounds / 2); ++i)
            if (!oneCycle(par ? fp : fs, true)) {
                fprintf(stderr, "cycle did not complete (outputs %x)\n", rig.logicalOut());
                return 1;
            }
    }
    printf("%d cams %3d ROIs corr %-3s | delay end -> results p50 %6.1f p99 %6.1f (serial %6.1f / %6.1f, "
           "ratio p99 %.2f) | recogniser sum p50 %6.1f p99 %6.1f, parallel p99 / sum p99 %.2f | correction "
           "p50 %5.1f | edge -> interlock p50 %4.1f p99 %4.1f max %4.1f | memory %.0f MB, %.1f MB/camera | "
           "budget %d, %d workers x %d threads | violations %d\n",
           cameras, rois, qPrintable(correction), pct(fp.result, 0.5), pct(fp.result, 0.99), pct(fs.result, 0.5),
           pct(fs.result, 0.99), pct(fp.result, 0.99) / qMax(0.001, pct(fs.result, 0.99)), pct(fp.recogSum, 0.5),
           pct(fp.recogSum, 0.99), pct(fp.result, 0.99) / qMax(0.001, pct(fp.recogSum, 0.99)),
           pct(fp.correction, 0.5), pct(fp.edge, 0.5), pct(fp.edge, 0.99), pct(fp.edge, 1.0), rssAfter,
           (rssAfter - rssBefore) / cameras, parallel.budget(), parallel.workersFor(cameras),
           parallel.threadsPerCamera(cameras), rig.board.violations().total());
    printf("%d cams %3d ROIs corr %-3s | first 4 cycles after the start: delay end -> results max %6.1f, recogniser "
           "sum max %6.1f (settled parallel p50 %6.1f)\n",
           cameras, rois, qPrintable(correction), pct(startup.result, 1.0), pct(startup.recogSum, 1.0),
           pct(fp.result, 0.5));
    printMemoryAfterCycles(rig, memoryBase);
    trace.print(qPrintable(QStringLiteral("%1 cams corr %2").arg(cameras).arg(correction)));
    printf("interlock p99, program / reference (same run): %.2f / %.2f ms = %.2f\n", trace.wholeP99(program),
           trace.wholeP99(reference), trace.wholeP99(program) / std::max(0.001, trace.wholeP99(reference)));
    fflush(stdout);
    return 0;
}

// What the end of a cycle costs its thread for the counter file (on the
// disk, as the program's): written and synced by it (the reference)
// against handed to the writer, which writes and syncs meanwhile; and how
// long the counts then wait before the writer confirms them, which is how
// long what is shown outside lags behind the count.
int countFileCost(int rounds)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
    std::vector<double> inline_, handed, confirmed;
    ProductionCounts c;
    auto ms = [](Clock::time_point t0) { return std::chrono::duration<double, std::milli>(Clock::now() - t0).count(); };
    {
        CountWriter writer;
        Clock::time_point posted;
        writer.setWrittenHandler([&](const CountWriter::Written&) { confirmed.push_back(ms(posted)); });
        for (int i = 0; i < rounds; ++i) {
            ++c.allCycle[0];
            auto t0 = Clock::now();
            CountStore(path).write(c, quint64(i + 1));
            inline_.push_back(ms(t0));
            ++c.allCycle[0];
            posted = t0 = Clock::now();
            writer.post(path, c);
            handed.push_back(ms(t0));
            writer.drain(); // the next cycle comes long after the sync
        }
    }
    printf("count file per cycle, %d cycles: written and synced by the caller p50 %.2f p99 %.2f ms (reference); "
           "handed to the writer p50 %.3f p99 %.3f ms; ratio p99 %.0f\n",
           rounds, pct(inline_, 0.5), pct(inline_, 0.99), pct(handed, 0.5), pct(handed, 0.99),
           pct(inline_, 0.99) / std::max(0.001, pct(handed, 0.99)));
    printf("  confirmed on the disk after the hand-over p50 %.2f p99 %.2f ms (shown outside from then on)\n",
           pct(confirmed, 0.5), pct(confirmed, 0.99));
    fflush(stdout);
    return 0;
}

// One phase of the refused-disk row: n cycles of the headless engine on a
// virtual clock, the writer on its thread, the statistics written with the
// counters and the NG pictures before them. The resident growth in MB from
// the end of a warm-up to the end of the phase.
double refusedPhase(const QString& root, bool refuse, int n)
{
    const QString countFile = root + QStringLiteral("/cnt_net/workspace/count.ini");
    if (refuse) {
        QDir().mkpath(countFile);
        QDir().mkpath(CountStore::journalPath(countFile));
    }
    WizardPara para, bak;
    para.isUse0 = 1;
    para.trigInDelay[0] = para.trigInDelay[1] = 10;
    para.CheckParamRange();
    CycleGlobalsScope globals(&para, &bak, 1);
    ResStatisticsParam* model = ResStatisticsParam::getInstance();
    CycleRig rig(8, countFile);
    rig.cycle->writeCountsInBackground();
    CountWriter::Companion day;
    day.snapshot = [model](quint64 turn) { return model->runningDaySnapshot(turn); };
    day.write = [model](const QJsonObject& snapshot) { return model->writeRunningDay(snapshot); };
    day.confirmed = [model](quint64 turn) { model->runningDayWritten(turn); };
    rig.cycle->setCountCompanion(day);
    QObject::connect(rig.cycle.get(), &MouldCycle::sendRecord, model, &ResStatisticsParam::addRecord);
    const QSize frame(1280, 1024);
    SaveFialImageThread::Layout layout;
    layout.frames = QVector<QSize>(8, frame);
    layout.folders = makeAlarmImageFolders(root, 8);
    SaveFialImageThread pictures(layout);
    pictures.setPauses(0, 0);
    pictures.setFreeSpaceReserve(0);
    pictures.setCopierHook(nullptr);
    pictures.start();
    rig.cycle->setCountPrerequisite([&pictures] { pictures.writeWaitingNgPictures(); });
    rig.cycle->start();
    long warm = 0;
    for (int i = 0; i < n + 50; ++i) {
        if (i == 50) {
            QCoreApplication::processEvents();
            warm = residentAnonKb();
        }
        const bool fails = i % 10 == 9;
        if (fails) {
            const int c = i % 8;
            {
                QMutexLocker lock(pMutexSaveFail);
                auto* buf = failImageBuffer(c, 1, 0, std::size_t(frame.width()) * frame.height() * 4);
                std::fill_n(reinterpret_cast<quint32*>(buf), frame.width() * frame.height(), 0xffd02020u);
            }
            FailImageMarker().setPending(c, 1, false, true, QDateTime::currentMSecsSinceEpoch());
            rig.views[c]->failQueue[1].push_back(true);
        }
        rig.clock.advance(500);
        rig.io.setInput(1, 1);
        rig.clock.advance(200);
        rig.io.setInput(1, 0);
        if (fails) {
            rig.cycle->SlotClearNGAlarm();
            rig.clock.advance(1000);
        }
        // A few milliseconds between cycles: the writer tries most turns
        // rather than merging them all.
        waitAsleep([] { return false; }, 5);
    }
    // What the writer and the picture writer still have to do is done.
    for (int k = 0; k < 20; ++k) {
        QCoreApplication::processEvents();
        waitAsleep([] { return false; }, 50);
    }
    const double grown = (residentAnonKb() - warm) / 1024.0;
    pictures.requestStop();
    pictures.wait();
    QDir(countFile).removeRecursively();
    QDir(CountStore::journalPath(countFile)).removeRecursively();
    return grown;
}

// One phase in a process of its own, so that neither inherits the other's
// memory: prints its growth in MB and the refusals logged.
int refusedChild(bool refuse, int n)
{
    QTemporaryDir dir;
    QDir::setCurrent(dir.path());
    fillLanStrTable();
    gPicNumNG = 100;
    gPicNumOK = 0;
    gDNum = 2;
    static std::atomic<int> refusals{0};
    qInstallMessageHandler([](QtMsgType t, const QMessageLogContext&, const QString& m) {
        if (m.contains(QStringLiteral("count.ini cannot be written")))
            ++refusals;
        else if (t == QtCriticalMsg || t == QtFatalMsg || qEnvironmentVariableIsSet("BENCH_CYCLE_LOG"))
            fprintf(stderr, "%s\n", qPrintable(m));
    });
    ResStatisticsParam::getInstance()->init(QStringLiteral("default"), 2, CountWriter::thread());
    const double grown = refusedPhase(dir.path(), refuse, n);
    printf("%.2f %d\n", grown, refusals.load());
    fflush(stdout);
    return 0;
}

int refusedRow(int n)
{
    auto phase = [n](bool refuse, double* grown, int* refusals) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        child.start(QCoreApplication::applicationFilePath(),
                    {QStringLiteral("--refused-phase"), refuse ? "1" : "0", QStringLiteral("--cycles"), QString::number(n)});
        child.waitForFinished(-1);
        const QStringList f = QString::fromUtf8(child.readAllStandardOutput()).trimmed().split(QLatin1Char(' '));
        *grown = f.value(0).toDouble();
        *refusals = f.value(1).toInt();
        return child.exitStatus() == QProcess::NormalExit && child.exitCode() == 0 && f.size() == 2;
    };
    double taken = 0, refused = 0;
    int none = 0, refusals = 0;
    if (!phase(false, &taken, &none) || !phase(true, &refused, &refusals)) {
        fprintf(stderr, "a phase failed\n");
        return 1;
    }
    printf("%d cycles of 8 cameras, an NG picture every 10th: resident growth with every counter write refused "
           "%.1f MB (target under 20 MB; %d refused writes logged); with the writes taken %.1f MB (reference, %d "
           "refused); refused - taken %+.1f MB\n",
           n, refused, refusals, taken, none, refused - taken);
    fflush(stdout);
    return 0;
}

int runChildren(const QList<QStringList>& rows, const QStringList& extra)
{
    for (const QStringList& row : rows) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), QStringList{"--one"} + row + extra);
        child.waitForFinished(-1);
        if (child.exitStatus() != QProcess::NormalExit || child.exitCode() != 0)
            fprintf(stderr, "row %s failed\n", qPrintable(row.join(' ')));
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const QStringList args = app.arguments().mid(1);
    int cycles = 30, width = 1280, height = 1024;
    QStringList extra;
    for (int i = 0; i < args.size(); ++i) {
        if (args[i] == QLatin1String("--cycles") && i + 1 < args.size()) {
            cycles = args[i + 1].toInt();
            extra << args[i] << args[i + 1];
        } else if (args[i] == QLatin1String("--size") && i + 2 < args.size()) {
            width = args[i + 1].toInt();
            height = args[i + 2].toInt();
            extra << args[i] << args[i + 1] << args[i + 2];
        }
    }
    if (args.value(0) == QLatin1String("--one") && args.size() >= 4)
        return runOne(args[1].toInt(), args[2].toInt(), args[3], cycles, width, height);
    if (args.value(0) == QLatin1String("--count-file"))
        return countFileCost(200);
    if (args.value(0) == QLatin1String("--refused-phase"))
        return refusedChild(args.value(1) == QLatin1String("1"), cycles);
    if (args.value(0) == QLatin1String("--refused"))
        return refusedRow(args.contains(QLatin1String("--cycles")) ? cycles : 1000);
    countFileCost(100);
    QList<QStringList> rows;
    if (args.value(0) == QLatin1String("--rois-sweep")) {
        for (int r : {1, 10, 50, 100})
            rows << QStringList{"8", QString::number(r), "10"};
    } else {
        for (const char* corr : {"off", "0", "10"})
            for (int c : {1, 4, 8})
                rows << QStringList{QString::number(c), "10", QLatin1String(corr)};
    }
    return runChildren(rows, extra);
}
