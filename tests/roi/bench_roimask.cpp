// Cost of ROI masks: a 4000-vertex free-hand ROI on a 1280x1024 frame, the
// scanline mask against OpenCV's polygon fill (same outline, same box) and
// against the per-pixel inside test the scanline form replaces.
#include "benchratio.h"
#include "circle.h"
#include "mainglobals.h"
#include "polygon.h"

#include <benchmark/benchmark.h>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

constexpr int kFrameW = 1280;
constexpr int kFrameH = 1024;
constexpr int kVertices = 4000;

// A traced outline: a wobbly closed loop around most of the frame, with the
// small back-and-forth steps of a finger on a touch screen.
std::vector<QPoint> freeHandOutline()
{
    std::mt19937 rng(2024);
    std::normal_distribution<double> jitter(0.0, 1.5);
    std::vector<QPoint> v;
    v.reserve(kVertices);
    for (int i = 0; i < kVertices; ++i) {
        const double a = 2 * M_PI * i / kVertices;
        const double r = 420 + 60 * std::sin(5 * a) + 25 * std::sin(17 * a + 1.0) + jitter(rng);
        int x = int(std::lround(kFrameW / 2 + 1.3 * r * std::cos(a)));
        int y = int(std::lround(kFrameH / 2 + r * std::sin(a)));
        x = std::max(3, std::min(kFrameW - 4, x));
        y = std::max(3, std::min(kFrameH - 4, y));
        v.emplace_back(x, y);
    }
    return v;
}

QRect boxOf(const std::vector<QPoint>& v)
{
    int x0 = INT_MAX, y0 = INT_MAX, x1 = INT_MIN, y1 = INT_MIN;
    for (const QPoint& p : v) {
        x0 = std::min(x0, p.x());
        y0 = std::min(y0, p.y());
        x1 = std::max(x1, p.x());
        y1 = std::max(y1, p.y());
    }
    QRect r;
    r.setCoords(x0, y0, x1 - 1, y1 - 1);
    return r;
}

const std::vector<QPoint>& outline()
{
    static const std::vector<QPoint> v = freeHandOutline();
    return v;
}

void BM_ScanlineMask(benchmark::State& state)
{
    const std::vector<QPoint>& v = outline();
    const QRect box = boxOf(v);
    for (auto _ : state) {
        cv::Mat m = PolygonInsideMask(v.data(), int(v.size()), box);
        benchmark::DoNotOptimize(m.data);
    }
    state.counters["box_px"] = double(box.width()) * box.height();
}
BENCHMARK(BM_ScanlineMask)->Unit(benchmark::kMillisecond);

void BM_FillPoly(benchmark::State& state)
{
    const std::vector<QPoint>& v = outline();
    const QRect box = boxOf(v);
    std::vector<std::vector<cv::Point>> polys(1);
    for (const QPoint& p : v)
        polys[0].emplace_back(p.x(), p.y());
    for (auto _ : state) {
        cv::Mat m = cv::Mat::zeros(box.height(), box.width(), CV_8UC1);
        cv::fillPoly(m, polys, cv::Scalar(255), cv::LINE_8, 0, cv::Point(-box.left(), -box.top()));
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_FillPoly)->Unit(benchmark::kMillisecond);

// The whole update a loaded free-hand ROI goes through.
void BM_PolygonUpdateMask(benchmark::State& state)
{
    MainGlobalsScope screen(1024, 768);
    const std::vector<QPoint>& img = outline();
    const float sx = 1024.0f / kFrameW, sy = 768.0f / kFrameH;
    std::vector<QPoint> display;
    for (const QPoint& p : img)
        display.emplace_back(int(std::lround(p.x() * sx)), int(std::lround(p.y() * sy)));
    auto poly = std::make_unique<RePolygon>(int(display.size()), display.data());
    poly->SetHand(true);
    poly->setShowA(sx, sy);
    for (auto _ : state) {
        poly->setImageRect();
        cv::Mat m = poly->UpdateMask();
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_PolygonUpdateMask)->Unit(benchmark::kMillisecond);

// The per-pixel inside test over the same box: what a mask costs without scanlines.
void BM_PerPixelInsideTest(benchmark::State& state)
{
    const std::vector<QPoint>& v = outline();
    const QRect box = boxOf(v);
    std::vector<cv::Point> contour;
    for (const QPoint& p : v)
        contour.emplace_back(p.x(), p.y());
    for (auto _ : state) {
        cv::Mat m = cv::Mat::zeros(box.height(), box.width(), CV_8UC1);
        for (int i = 0; i < m.rows; ++i)
            for (int j = 0; j < m.cols; ++j)
                if (cv::pointPolygonTest(contour, cv::Point2f(float(box.left() + j), float(box.top() + i)), false) > 0)
                    m.at<uchar>(i, j) = 255;
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_PerPixelInsideTest)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_RingMask(benchmark::State& state)
{
    MainGlobalsScope screen(1024, 768);
    Circle c;
    c.centerX = 512;
    c.centerY = 384;
    c.radius = 350;
    c.innerRadius = 120;
    c.UpdateRect();
    c.setShowA(1024.0f / kFrameW, 768.0f / kFrameH);
    c.setImageRect();
    for (auto _ : state) {
        cv::Mat m = c.UpdateMask();
        benchmark::DoNotOptimize(m.data);
    }
}
BENCHMARK(BM_RingMask)->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    benchmark::Initialize(&argc, argv);
    RatioReporter ratios({
        {"BM_ScanlineMask", "BM_FillPoly", "scanline mask vs polygon fill"},
        {"BM_ScanlineMask", "BM_PerPixelInsideTest/iterations:1", "scanline mask vs inside test"},
    });
    benchmark::RunSpecifiedBenchmarks(&ratios);
    benchmark::Shutdown();
    return 0;
}
