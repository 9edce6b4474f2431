// Timing figures of the camera view, run by hand (not by ctest):
//   paint time per view per frame for 1280 x 1024 colour frames in a quarter
//   screen cell and full screen, live and judged with 100 ROIs;
//   hit testing with 100 ROIs, one of them a polygon of 8096 vertices;
//   the failure blink's first paint of the template (read from its file).
// Each figure is printed with p50 and p99 over many rounds, next to a
// reference measured in the same process (the bare scaled drawing of the
// frame; one point-in-polygon test of the big polygon), and their ratio.
//
//   bench_viewpaint [rounds]

#include "benchenvironment.h"
#include "viewrig.h"

#include <QElapsedTimer>
#include <QPainter>
#include <QThread>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <memory>
#include <random>

namespace {
constexpr int kScreenW = 1920;
constexpr int kScreenH = 1080;
constexpr int kFrameW = 1280;
constexpr int kFrameH = 1024;

struct Figures
{
    double p50 = 0, p99 = 0;
};

Figures percentiles(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    Figures f;
    if (v.empty())
        return f;
    f.p50 = v[v.size() / 2];
    f.p99 = v[std::min(v.size() - 1, static_cast<size_t>(std::ceil(v.size() * 0.99)) - 1)];
    return f;
}

void report(const char* what, const std::vector<double>& ours, const std::vector<double>& ref)
{
    const Figures f = percentiles(ours), r = percentiles(ref);
    std::vector<double> ratio;
    for (size_t i = 0; i < ours.size() && i < ref.size(); ++i)
        ratio.push_back(ref[i] > 0 ? ours[i] / ref[i] : 0.0);
    std::printf("%-46s p50 %7.3f ms  p99 %7.3f ms   reference p50 %7.3f ms  ratio p50 %5.2f\n", what, f.p50, f.p99,
                r.p50, percentiles(ratio).p50);
}

// 100 ROIs on detect 0 of a store: 60 rectangles, 20 rings, 19 small
// polygons and one polygon of 8096 vertices around the middle of the screen.
void fillRois(CammerWidget& v, CammerSingleton& s)
{
    std::mt19937 rng(7);
    std::uniform_int_distribution<int> x(60, kScreenW - 260), y(60, kScreenH - 200);
    for (int i = 0; i < 60; ++i) {
        const int x0 = x(rng), y0 = y(rng);
        addRectRoi(v, s, 0, QRect(QPoint(x0, y0), QPoint(x0 + 80 + i % 5 * 30, y0 + 60 + i % 3 * 40)), i % 12);
    }
    for (int i = 0; i < 20; ++i)
        addCircleRoi(v, s, 0, x(rng) + 100, y(rng) + 100, 30 + i * 3, i % 12);
    for (int i = 0; i < 19; ++i) {
        QVector<QPoint> pts;
        const int cx = x(rng) + 100, cy = y(rng) + 100;
        for (int k = 0; k < 20; ++k) {
            const double a = 2 * M_PI * k / 20;
            const int r = 40 + (k % 2) * 30;
            pts << QPoint(cx + int(r * std::cos(a)), cy + int(r * std::sin(a)));
        }
        addPolygonRoi(v, s, 0, pts, i % 12);
    }
    QVector<QPoint> big;
    for (int k = 0; k < MAX_POLYGON_POINTS; ++k) {
        const double a = 2 * M_PI * k / MAX_POLYGON_POINTS;
        const double r = 380 + 60 * std::sin(a * 37);
        big << QPoint(kScreenW / 2 + int(r * std::cos(a)), kScreenH / 2 + int(r * std::sin(a)));
    }
    addPolygonRoi(v, s, 0, big, 0);
}

// Paint time of one view (repaint() paints at once into the backing store),
// each round paired with the reference right before it, so that both see
// the same load of the machine: the bare minimum a view does per frame, the
// frame scaled smoothly to the view's size.
// How a new result reaches the paint: straight into the results (the paint
// lays the ROIs out itself), or announced as the cycle announces a verdict,
// the paint following at once or once the worker has drawn the layout.
enum class NewResult { None, Unannounced, AnnouncedPaintAtOnce, AnnouncedLayoutReady };

void paintTimes(CammerWidget& v, const QImage& frame, int rounds, std::vector<double>& ours, std::vector<double>& ref,
                NewResult newResult = NewResult::None)
{
    ours.clear();
    ref.clear();
    QImage target(v.size(), QImage::Format_RGB32);
    QElapsedTimer clock;
    for (int i = 0; i < rounds; ++i) {
        clock.start();
        {
            QPainter p(&target);
            p.setRenderHint(QPainter::SmoothPixmapTransform, true);
            p.drawImage(QRect(QPoint(0, 0), target.size()), frame);
        }
        ref.push_back(clock.nsecsElapsed() / 1e6);
        v.grabBuffer[static_cast<size_t>(i) * 4 % v.grabBuffer.size()] ^= 0xFF; // a new frame
        v.showFrame(false);
        // a new frame is painted once the worker has scaled it (the view's
        // paint follows the worker's hand-over)
        QElapsedTimer scaled;
        scaled.start();
        while (!v.viewFrame().finished() && scaled.elapsed() < 5000)
            QThread::yieldCurrentThread();
        if (newResult != NewResult::None)
            v.roiValue[0][i % 100] += 1; // a new judgement: every ROI caption drawn again
        if (newResult == NewResult::AnnouncedPaintAtOnce || newResult == NewResult::AnnouncedLayoutReady)
            v.prepareResultOverlay();
        if (newResult == NewResult::AnnouncedLayoutReady) {
            QElapsedTimer bound;
            bound.start();
            while (v.resultOverlayPending() && bound.elapsed() < 5000)
                QThread::yieldCurrentThread();
        }
        clock.start();
        static_cast<QWidget&>(v).repaint();
        ours.push_back(clock.nsecsElapsed() / 1e6);
    }
}
// The blink's template is read by a worker from the failure on; the blink
// shows it a second later, long after the read.
void waitForBlinkTemplate(CammerWidget& v)
{
    QElapsedTimer bound;
    bound.start();
    while (v.blinkTemplate().reading() && bound.elapsed() < 5000)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
}
} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const int rounds = argc > 1 ? std::max(10, atoi(argv[1])) : 300;
    ViewRig rig;
    const QJsonArray cams{QJsonObject{{"serial", "BENCH001"}, {"width", kFrameW}, {"height", kFrameH}, {"kind", 1},
                                      {"color", true}}};
    if (!rig.setUp(cams, kScreenW, kScreenH)) {
        std::fprintf(stderr, "set-up failed\n");
        return 1;
    }
    rig.reset();
    rig.para.isColors[0] = 1;
    auto ownView = std::make_unique<CammerWidget>(nullptr, 0, rig.info(0));
    CammerWidget& v = *ownView;
    if (!v.isOpen || !v.isColor) {
        std::fprintf(stderr, "camera did not open in colour\n");
        return 1;
    }
    std::mt19937 rng(3);
    for (auto& b : v.grabBuffer)
        b = static_cast<unsigned char>(rng());
    fillRois(v, *v.savedSet);
    for (int i = 0; i < 100; ++i)
        v.roiOK[0][i] = 0;
    for (size_t i = 0; i < v.alarmPointMask.size(); i += 97)
        v.alarmPointMask[i] = 255;
    v.show();

    const QImage frame(v.grabBuffer.data(), kFrameW, kFrameH, kFrameW * 4, QImage::Format_RGB32);
    std::printf("camera view paint, %d rounds, 1280 x 1024 colour frames, 100 ROIs (one of 8096 vertices)\n", rounds);
    const struct
    {
        const char* name;
        QSize size;
    } cells[] = {{"quarter-screen cell 960 x 540", QSize(kScreenW / 2, kScreenH / 2)},
                 {"full screen 1920 x 1080", QSize(kScreenW, kScreenH)}};
    std::vector<double> ours, ref;
    for (const auto& cell : cells) {
        v.resize(cell.size);
        QCoreApplication::processEvents();
        rig.host.m_shownView = cell.size.width() == kScreenW ? 0 : 8;
        auto run = [&](const QString& what, NewResult newResult = NewResult::None) {
            paintTimes(v, frame, rounds, ours, ref, newResult);
            report(what.toLatin1().constData(), ours, ref);
        };
        // live: the frame, ROI outlines and captions, header
        gSource = -1;
        rig.host.m_screenState = 0;
        rig.host.m_showTimerActive = false;
        v.setPassed(true);
        run(QString("live, %1").arg(cell.name));
        // judged: failure points of every ROI, the big verdict, red outlines
        rig.host.m_screenState = 1;
        rig.host.m_showTimerActive = true;
        v.setPassed(false);
        run(QString("judged NG, %1").arg(cell.name));
        run(QStringLiteral("  first paint of each new result"), NewResult::Unannounced);
        run(QStringLiteral("  same, result announced, paint at once"), NewResult::AnnouncedPaintAtOnce);
        run(QStringLiteral("  same, announced, layout drawn before paint"), NewResult::AnnouncedLayoutReady);
        // breakdown: without the big polygon, and the frame alone
        v.savedSet->roiCount[0] = 99;
        run(QStringLiteral("  new results, 99 ROIs without the big one"), NewResult::Unannounced);
        v.savedSet->roiCount[0] = 0;
        run(QStringLiteral("  frame and header only"));
        v.savedSet->roiCount[0] = 100;
    }

    // ---- hit testing on the edit copy
    *v.editSet = *v.savedSet;
    for (int r = 0; r < 100; ++r)
        v.editMasks[0][r] = v.savedMasks[0][r];
    v.resize(kScreenW, kScreenH);
    gSource = 0;
    rig.host.m_shownView = 0;
    rig.host.m_screenState = 0;
    std::uniform_int_distribution<int> px(0, kScreenW - 1), py(0, kScreenH - 1);
    std::vector<double> press, move;
    QElapsedTimer clock;
    for (int i = 0; i < rounds * 10; ++i) {
        const QPoint p(px(rng), py(rng));
        clock.start();
        v.pressAt(p);
        press.push_back(clock.nsecsElapsed() / 1e6);
        v.pressed = false;
        v.drawState = 0;
        v.rubberActive = v.polyActive = false;
        const QPoint q(px(rng), py(rng));
        clock.start();
        v.moveAt(q, false, q);
        move.push_back(clock.nsecsElapsed() / 1e6);
    }
    // reference: one strict point-in-polygon test of the big polygon
    const RePolygon& big = v.editSet->polygon(0, 99);
    std::vector<cv::Point> contour;
    for (int k = 0; k < big.count; ++k)
        contour.emplace_back(big.points[k].x(), big.points[k].y());
    std::vector<double> hitRef;
    for (int i = 0; i < rounds * 10; ++i) {
        const cv::Point2f p(float(px(rng)), float(py(rng)));
        clock.start();
        volatile double d = cv::pointPolygonTest(contour, p, false);
        (void)d;
        hitRef.push_back(clock.nsecsElapsed() / 1e6);
    }
    std::printf("hit testing, %d presses and %d moves at random points, 100 ROIs\n", rounds * 10, rounds * 10);
    report("press (pick, smallest mask wins)", press, hitRef);
    report("move (hover: cursor over handles and ROIs)", move, hitRef);

    // ---- the failure blink: slot 0 read from its file, not held
    if (!v.SaveReTrainImage(0)) {
        std::fprintf(stderr, "template file not written\n");
        return 1;
    }
    ownView.reset();
    CammerWidget blinking(nullptr, 0, rig.info(0));
    blinking.resize(kScreenW / 2, kScreenH / 2);
    blinking.show();
    QCoreApplication::processEvents();
    rig.para.isShowSwitch = 1;
    gSource = 1;
    rig.host.m_screenState = 2;
    rig.host.m_showTimerActive = false;
    rig.host.m_shownView = 8;
    std::vector<double> blink, frameRef, readRef;
    std::vector<unsigned char> scratch;
    for (int i = 0; i < rounds; ++i) {
        // a pass ends the failure episode: its template is dropped
        blinking.setPassed(true);
        blinking.blinkPhase = 0;
        static_cast<QWidget&>(blinking).repaint();
        // the next failure, its blink's first template phase a second later
        blinking.setPassed(false);
        blinking.startBlink();
        blinking.blinkTimer->stop();
        waitForBlinkTemplate(blinking);
        clock.start();
        static_cast<QWidget&>(blinking).repaint();
        frameRef.push_back(clock.nsecsElapsed() / 1e6);
        blinking.blinkPhase = 1;
        clock.start();
        static_cast<QWidget&>(blinking).repaint();
        blink.push_back(clock.nsecsElapsed() / 1e6);
        clock.start();
        const unsigned char* t = blinking.templatePixels(0, 0, scratch);
        readRef.push_back(clock.nsecsElapsed() / 1e6);
        if (!t) {
            std::fprintf(stderr, "template not readable\n");
            return 1;
        }
    }
    std::printf("failure blink, %d failures, quarter-screen cell, 1280 x 1024 colour template file\n", rounds);
    report("first template paint of each failure", blink, frameRef);
    report("  reference: the template's file read", readRef, frameRef);
    blinking.hide();
    rig.tearDown();
    return 0;
}
