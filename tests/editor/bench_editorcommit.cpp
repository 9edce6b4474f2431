// Figures of the editor's commit with 8 cameras of 100 ROIs each: every ROI
// of every camera changed, so that the commit compares, writes 800 records,
// stores 8 sets and re-trains 8 recognisers. Printed: the total, each step
// on its own, and the longest time the GUI thread went without handling an
// event (a 1 ms precise timer counts the gaps), against a reference commit in
// the same process that trains on the GUI thread.
//
//   bench_editorcommit [rounds]

#include "benchenvironment.h"
#include "editorrig.h"
#include "residentsize.h"

#include "cammerrecongnize.h"
#include "roichangerecords.h"

#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonObject>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>

namespace {
constexpr int kCameras = 8;
constexpr int kRois = 100;
constexpr int kW = 1280;
constexpr int kH = 1024;

// The longest gap between two ticks of a 1 ms timer while `work` runs.
struct GapMeter
{
    QElapsedTimer clock;
    qint64 last = 0;
    qint64 longest = 0;
    QTimer timer;
    GapMeter()
    {
        timer.setTimerType(Qt::PreciseTimer);
        timer.setInterval(1);
        QObject::connect(&timer, &QTimer::timeout, [this] { tick(); });
    }
    void tick()
    {
        const qint64 now = clock.elapsed();
        longest = std::max(longest, now - last);
        last = now;
    }
    qint64 measure(const std::function<void()>& work)
    {
        clock.start();
        last = 0;
        longest = 0;
        timer.start();
        work();
        tick();
        timer.stop();
        return longest;
    }
};

void fillRois(CammerWidget& v, int round)
{
    CammerSingleton& s = *v.savedSet;
    s.roiCount[0] = 0;
    for (int r = 0; r < kRois; ++r) {
        const QRect box(20 + (r % 10) * 120, 20 + (r / 10) * 98, 100, 80);
        EditorRig::addRect(v, s, 0, box, FUNC_DEFECT, 40 + round, 100, 3);
    }
    v.savedSet->SaveDatatoDB();
}

void changeEveryRoi(EditorRig& rig, int round)
{
    for (auto& v : rig.views)
        for (int r = 0; r < kRois; ++r)
            v->editSet->paramA[0][r] = 60 + round;
}

// The commit as one step on the GUI thread: compare, compose, store, copy,
// record and train camera after camera.
void plainCommit(EditorRig& rig)
{
    for (auto& v : rig.views) {
        if (sameRois(*v->savedSet, *v->editSet))
            continue;
        const QStringList texts = roiChangeRecords(*v->savedSet, *v->editSet, v->cameraIndex, gDNum, 0).texts;
        *v->savedSet = *v->editSet;
        v->RestorMask();
        v->savedSet->SaveDatatoDB();
        ParameterManager::getInstance()->InsertRecord(texts, "set");
    }
    for (auto& v : rig.views)
        for (int d = 0; d < gDNum; ++d)
            v->recogniser->VarTrain(d);
}

// Handles what the set-up left waiting (the views' first painting after
// their sets changed), so that a gap measured next is the commit's own.
void settle()
{
    QCoreApplication::processEvents();
}

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// ---- copy and compare of one store, against the whole-object memcpy/memcmp

QJsonArray polygonVertices(int n, int shift)
{
    QJsonArray vertices;
    for (int i = 0; i < n; ++i) {
        const double a = 2 * M_PI * i / n;
        vertices.append(QJsonArray{400 + shift + int(std::lround(300 * std::cos(a))),
                                   300 + int(std::lround(250 * std::sin(a)))});
    }
    return vertices;
}

QJsonObject roiOf(int d, int r, int kind, const QJsonArray& infos)
{
    QJsonObject o;
    o.insert(QStringLiteral("detect_index"), d);
    o.insert(QStringLiteral("roi_index"), r);
    o.insert(QStringLiteral("roi_type"), CammerSingleton::GetRoitypeFromIndex(kind));
    o.insert(QStringLiteral("func_type"), CammerSingleton::GetFuncNameFromIndex(FUNC_DEFECT));
    o.insert(QStringLiteral("roi_infos"), infos);
    o.insert(QStringLiteral("func_params"), QJsonArray{40, 100, 3, 0});
    return o;
}

// 10 ROIs of detect 0: 8 rectangles and 2 polygons of 12 vertices.
QJsonArray smallSet()
{
    QJsonArray rois;
    for (int r = 0; r < 8; ++r)
        rois.append(roiOf(0, r, ROI_KIND_RECT, QJsonArray{20 + r * 60, 20, 50, 40}));
    for (int r = 8; r < 10; ++r)
        rois.append(roiOf(0, r, ROI_KIND_POLYGON, polygonVertices(12, r)));
    return rois;
}

// 100 polygons of the most vertices a polygon holds, on detect 0.
QJsonArray fullPolygonSet()
{
    QJsonArray rois;
    const QJsonArray vertices = polygonVertices(MAX_POLYGON_POINTS, 0);
    for (int r = 0; r < 100; ++r)
        rois.append(roiOf(0, r, ROI_KIND_POLYGON, vertices));
    return rois;
}

struct CopyFigures
{
    double firstMs = 0;  // first copy + compare into a new store (page faults included)
    double againMs = 0;  // mean of the next copies + compares into the same store
    long growthKb = 0;   // resident growth of the first copy + compare
    bool same = false;
};

// Each way gets its own loaded source and new target, so that the pages it
// reads of the source count in its own growth.
template<typename Copy, typename Same>
CopyFigures measureCopy(const QJsonArray& rois, Copy copy, Same same)
{
    constexpr int kAgain = 10;
    CopyFigures f;
    std::unique_ptr<CammerSingleton> loaded(new CammerSingleton(nullptr, 0));
    loaded->SetAllROIs(rois);
    const CammerSingleton& source = *loaded;
    std::unique_ptr<CammerSingleton> target(new CammerSingleton(nullptr, 0));
    const long before = residentKb();
    QElapsedTimer t;
    t.start();
    copy(*target, source);
    f.same = same(*target, source);
    f.firstMs = ms(t);
    f.growthKb = residentKb() - before;
    t.restart();
    for (int i = 0; i < kAgain; ++i) {
        copy(*target, source);
        f.same = same(*target, source) && f.same;
    }
    f.againMs = ms(t) / kAgain;
    return f;
}

void printCopyFigures(const char* name, const QJsonArray& rois)
{
    const CopyFigures now = measureCopy(
        rois, [](CammerSingleton& to, const CammerSingleton& from) { to = from; },
        [](const CammerSingleton& a, const CammerSingleton& b) { return a.isSameAs(b); });
    const CopyFigures whole = measureCopy(
        rois,
        [](CammerSingleton& to, const CammerSingleton& from) {
            std::memcpy(static_cast<void*>(&to), static_cast<const void*>(&from), sizeof(CammerSingleton));
        },
        [](const CammerSingleton& a, const CammerSingleton& b) {
            return std::memcmp(static_cast<const void*>(&a), static_cast<const void*>(&b), sizeof(CammerSingleton))
                == 0;
        });
    std::printf("store copy + compare, %s: first %.2f ms, then %.3f ms, resident +%ld kB (equal %s); whole-object "
                "memcpy/memcmp reference: first %.2f ms, then %.3f ms, resident +%ld kB (equal %s); ratio time "
                "first %.3f, then %.3f, memory %.3f\n",
                name, now.firstMs, now.againMs, now.growthKb, now.same ? "yes" : "NO", whole.firstMs, whole.againMs,
                whole.growthKb, whole.same ? "yes" : "NO", now.firstMs / std::max(whole.firstMs, 1e-6),
                now.againMs / std::max(whole.againMs, 1e-6),
                double(now.growthKb) / double(std::max(whole.growthKb, 1L)));
}
} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(1, atoi(argv[1])) : 3;
    EditorRig rig;
    rig.colour = true;
    rig.recogniserFactory = [](CammerWidget* v) -> ViewRecogniser* {
        return new ViewRecogniserOf<CammerRecong>(v->savedParams.get(), v);
    };
    const long residentBeforeSetUp = residentKb();
    if (!rig.setUp(kCameras, kW, kH, 3)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(rig.error));
        return 1;
    }
    printCopyFigures("10 ROIs", smallSet());
    printCopyFigures("100 polygons of 8096 vertices", fullPolygonSet());
    const long residentBeforeReset = residentKb();
    rig.reset();
    rig.window.defaultAnswer = true;
    std::printf("commit of %d cameras x %d ROIs (%dx%d colour frames), %d rounds\n", kCameras, kRois, kW, kH, rounds);

    GapMeter gaps;
    {
        // opening the editor copies every saved set over its edit copy
        rig.cycle->screenState = 3;
        settle();
        QElapsedTimer t;
        t.start();
        const qint64 gap = gaps.measure([&] { rig.panel->Reset(false); });
        std::printf("opening the editor: %.0f ms, GUI thread longest without events %lld ms\n", ms(t),
                    static_cast<long long>(gap));
        // The rig's reset copies each saved set over its edit copy as the editor does.
        std::printf("resident: %ld kB after setting up %d cameras (+%ld kB), +%ld kB from the rig's reset through "
                    "opening the editor\n",
                    residentBeforeReset, kCameras, residentBeforeReset - residentBeforeSetUp,
                    residentKb() - residentBeforeReset);
        rig.panel->hide();
        rig.cycle->screenState = 0;
    }
    double worstGap = 0, worstGapRef = 0, total = 0, totalRef = 0;
    for (int round = 0; round < rounds; ++round) {
        for (auto& v : rig.views) {
            fillRois(*v, round);
            *v->editSet = *v->savedSet;
            v->BackMask();
        }
        // ---- the steps one by one, on their own
        changeEveryRoi(rig, round);
        QElapsedTimer t;
        t.start();
        int differ = 0;
        for (auto& v : rig.views)
            differ += sameRois(*v->savedSet, *v->editSet) ? 0 : 1;
        const double compare = ms(t);
        t.restart();
        QStringList texts;
        for (auto& v : rig.views)
            texts += roiChangeRecords(*v->savedSet, *v->editSet, v->cameraIndex, gDNum, 0).texts;
        const double compose = ms(t);
        t.restart();
        for (auto& v : rig.views)
            v->editSet->SaveDatatoDB();
        const double store = ms(t);
        t.restart();
        for (auto& v : rig.views)
            ParameterManager::getInstance()->InsertRecord(texts.mid(v->cameraIndex * kRois, kRois), "set");
        const double insert = ms(t);
        t.restart();
        for (auto& v : rig.views)
            *v->savedSet = *v->editSet;
        const double copy = ms(t);
        t.restart();
        for (auto& v : rig.views)
            for (int d = 0; d < gDNum; ++d)
                v->recogniser->VarTrain(d);
        const double trainAll = ms(t);
        std::printf("round %d steps: compare %.1f ms (%d differ), records %d composed %.1f ms, stored %.1f ms, "
                    "inserted %.1f ms, copies %.1f ms, training %.1f ms\n",
                    round, compare, differ, int(texts.size()), compose, store, insert, copy, trainAll);

        // ---- the commit as the operator runs it, training behind the busy indicator
        for (auto& v : rig.views)
            *v->editSet = *v->savedSet;
        changeEveryRoi(rig, round + 100);
        settle();
        QElapsedTimer whole;
        whole.start();
        const qint64 gap = gaps.measure([&] { rig.panel->SlotSaveData(); });
        const double wall = ms(whole);
        // ---- the reference: the same commit in one go on the GUI thread
        changeEveryRoi(rig, round + 200);
        settle();
        whole.restart();
        const qint64 gapRef = gaps.measure([&] { plainCommit(rig); });
        const double wallRef = ms(whole);
        std::printf("round %d commit: %.0f ms, GUI thread longest without events %lld ms; reference (all on the "
                    "GUI thread in one go): %.0f ms, longest %lld ms\n",
                    round, wall, static_cast<long long>(gap), wallRef, static_cast<long long>(gapRef));
        worstGap = std::max(worstGap, double(gap));
        worstGapRef = std::max(worstGapRef, double(gapRef));
        total += wall;
        totalRef += wallRef;
    }
    std::printf("mean commit %.0f ms (reference %.0f ms); longest GUI block %.0f ms (reference %.0f ms, ratio %.2f)\n",
                total / rounds, totalRef / rounds, worstGap, worstGapRef, worstGapRef > 0 ? worstGap / worstGapRef : 0.0);
    rig.tearDown();
    return 0;
}
