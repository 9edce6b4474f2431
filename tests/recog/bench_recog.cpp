// Speed of the detection engine on 1280 x 1024 frames, beside the same work done
// naively. Not a test: run bench_recog by hand (figures depend on the machine).
//
//   bench_recog [--benchmark_filter=...]
//
// Thread counts are part of each case's name (threads:N sets both OpenCV's and
// OpenMP's pool).
#include "benchenvironment.h"
#include "recogrig.h"

#include "benchratio.h"
#include "lanstr.h"
#include "simframesource.h"

#include <benchmark/benchmark.h>
#include <omp.h>
#include <opencv2/imgproc.hpp>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonArray>
#include <QJsonObject>
#include <QTemporaryDir>

#include <map>

namespace {

constexpr int W = 1280, H = 1024;
constexpr int kTrainRois = 12;
QString gModel;

void threads(int n)
{
    cv::setNumThreads(n);
    omp_set_num_threads(n);
}

// A moulded part: smooth background, sharp features, a little noise.
cv::Mat partImage(int seed)
{
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat small(H / 64, W / 64, CV_32F);
    rng.fill(small, cv::RNG::UNIFORM, 60, 140);
    cv::Mat f;
    cv::resize(small, f, cv::Size(W, H), 0, 0, cv::INTER_CUBIC);
    f.convertTo(f, CV_8U);
    for (int i = 0; i < 40; ++i) {
        const cv::Point c(rng.uniform(0, W), rng.uniform(0, H));
        const int v = rng.uniform(20, 235);
        if (i % 2)
            cv::circle(f, c, rng.uniform(10, 60), cv::Scalar(v), cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(f, cv::Rect(c.x, c.y, rng.uniform(20, 120), rng.uniform(20, 90)), cv::Scalar(v), cv::FILLED);
    }
    cv::GaussianBlur(f, f, cv::Size(3, 3), 0);
    cv::Mat noise(H, W, CV_8UC1);
    rng.fill(noise, cv::RNG::UNIFORM, 0, 4);
    return f + noise;
}

cv::Mat toColour(const cv::Mat& g)
{
    cv::Mat c;
    std::vector<cv::Mat> ch{g, g, g, cv::Mat::zeros(g.size(), CV_8UC1)};
    cv::merge(ch, c);
    // a red patch for the colour-spot ROI
    c(cv::Rect(900, 700, 12, 10)).setTo(cv::Scalar(30, 40, 220, 0));
    return c;
}

struct Scene
{
    std::unique_ptr<QTemporaryDir> dir;
    std::unique_ptr<RecogRig> rig;
    cv::Mat reference, frame;  // work planes
};

void logSink(QtMsgType, const QMessageLogContext&, const QString&) {}

// kind: "shape" (position ROI only), a function type name, or "mixed" (20 ROIs).
Scene& scene(bool colour, const std::string& kind, int angle)
{
    static std::map<std::string, Scene> scenes;
    const std::string key = std::to_string(colour) + kind + std::to_string(angle);
    auto it = scenes.find(key);
    if (it != scenes.end())
        return it->second;
    Scene& s = scenes[key];
    s.dir.reset(new QTemporaryDir);
    QDir::setCurrent(s.dir->path());
    QDir().mkpath(QStringLiteral("model"));
    QFile::copy(gModel, QStringLiteral("model/zel_ai_diff.onnx"));
    s.rig.reset(new RecogRig(W, H, colour, 10));
    RecogRig& rig = *s.rig;
    rig.para.isFindShape = 1;
    rig.para.angle = angle;
    rig.para.cpuProductLine = QStringLiteral("Core");
    rig.para.cpuGeneration = 8;
    rig.para.defect_areaMin = 50;
    rig.para.minSpot = 3;
    s.reference = partImage(1);
    const cv::Mat ref = colour ? toColour(s.reference) : s.reference;
    const int templates = kind == "train" ? 10 : 5;
    for (int t = 0; t < templates; ++t) {
        cv::Mat v = ref.clone();
        if (t)
            v += cv::Scalar::all(t - 2);  // templates differ a little in brightness
        rig.setTemplate(0, t, v);
    }
    rig.view.templateCount[0] = templates;
    const int d = 0;
    if (kind == "defect")
        rig.addRect(d, FUNC_DEFECT, 400, 300, 200, 200, 30, 50, 3);
    else if (kind == "similarity")
        rig.addRect(d, FUNC_SIMILARITY, 400, 300, 200, 200, 80);
    else if (kind == "spot")
        rig.addRect(d, FUNC_SPOT, 400, 300, 200, 200, 0, 100000, 200 | (255 << 8));
    else if (kind == "area")
        rig.addRect(d, FUNC_WHITE_AREA, 400, 300, 200, 200, 200, 0, 100000);
    else if (kind == "count")
        rig.addRect(d, FUNC_WHITE_COUNT, 400, 300, 200, 200, 200, 0 | (50 << 16), 1);
    else if (kind == "colour")
        rig.addRect(d, FUNC_COLOR_SPOT, 850, 650, 200, 200, 150 << 16 | 255, 60 << 16, 60, 0 | (500 << 16));
    else if (kind == "ai")
        rig.addRect(d, FUNC_AI_DEFECT, 400, 300, 320, 320, 90, 0, (1 << 16) | 2);
    else if (kind == "cycle") {
        // bench_cycle's 10 ROIs: five cells of a fifth of the frame, each judged
        // by a defect and a black-area ROI
        for (int r = 0; r < 10; ++r) {
            const bool black = r % 2 == 1;
            const int cell = r / 2;
            rig.addRect(d, black ? FUNC_BLACK_AREA : FUNC_DEFECT, W / 8 + (cell % 3) * W / 4,
                        H / 6 + (cell / 3) * H / 3, W / 5, H / 5, black ? 40 : 45, black ? 0 : 40, black ? 100 : 3);
        }
    }
    else if (kind == "train") {
        for (int i = 0; i < kTrainRois; ++i)
            rig.addRect(d, FUNC_DEFECT, 40 + (i % 4) * 300, 40 + (i / 4) * 300, 200, 200, 30, 50, 3);
    }
    else if (kind == "mixed") {
        const int types[20] = {FUNC_DEFECT, FUNC_DEFECT, FUNC_DEFECT, FUNC_DEFECT, FUNC_DEFECT, FUNC_DEFECT,
                               FUNC_SPOT, FUNC_SPOT, FUNC_WHITE_AREA, FUNC_BLACK_AREA, FUNC_WHITE_AREA, FUNC_BLACK_AREA,
                               FUNC_SIMILARITY, FUNC_SIMILARITY, FUNC_WHITE_COUNT, FUNC_BLACK_COUNT, FUNC_IGNORE,
                               FUNC_COLOR_SPOT, FUNC_AI_DEFECT, FUNC_TEMPERATURE};
        for (int i = 0; i < 20; ++i) {
            const int x = 40 + (i % 5) * 240, y = 40 + (i / 5) * 240;
            switch (types[i]) {
            case FUNC_DEFECT: rig.addRect(d, FUNC_DEFECT, x, y, 180, 180, 30, 50, 3); break;
            case FUNC_SPOT: rig.addRect(d, FUNC_SPOT, x, y, 180, 180, 0, 100000, 200 | (255 << 8)); break;
            case FUNC_WHITE_AREA: rig.addRect(d, FUNC_WHITE_AREA, x, y, 180, 180, 200, 0, 100000); break;
            case FUNC_BLACK_AREA: rig.addRect(d, FUNC_BLACK_AREA, x, y, 180, 180, 40, 0, 100000); break;
            case FUNC_SIMILARITY: rig.addRect(d, FUNC_SIMILARITY, x, y, 180, 180, 80); break;
            case FUNC_WHITE_COUNT: rig.addRect(d, FUNC_WHITE_COUNT, x, y, 180, 180, 200, 50 << 16, 1); break;
            case FUNC_BLACK_COUNT: rig.addRect(d, FUNC_BLACK_COUNT, x, y, 180, 180, 40, 50 << 16, 1); break;
            case FUNC_IGNORE: rig.addRect(d, FUNC_IGNORE, x, y, 60, 60); break;
            case FUNC_COLOR_SPOT: rig.addRect(d, FUNC_COLOR_SPOT, x, y, 180, 180, 150 << 16 | 255, 60 << 16, 60, 500 << 16); break;
            case FUNC_AI_DEFECT: rig.addRect(d, FUNC_AI_DEFECT, x, y, 160, 160, 90, 0, (1 << 16) | 2); break;
            default: rig.addRect(d, FUNC_TEMPERATURE, x, y, 100, 100, 100, 0); break;
            }
        }
    }
    CammerRecong& rc = rig.recogniser();
    rc.CreateShape(0);
    rc.VarTrain(0);
    // the newest frame: moved, and turned when a range is searched
    cv::Mat moved;
    TransformImage(ref, moved, cv::Point(9, -6), cv::Point(rc.shapeCenterX[0], rc.shapeCenterY[0]), angle ? 4.0 : 0.0);
    rig.setFrame(moved);
    s.frame = moved;
    gRunDetect = 0;
    return s;
}

// ---------------------------------------------------------------- position correction

void BM_PositionCorrection(benchmark::State& st)
{
    const bool colour = st.range(0);
    const int angle = int(st.range(1));
    threads(int(st.range(2)));
    Scene& s = scene(colour, "shape", angle);
    s.rig->recogniser().ShapeMatch();
    cv::Mat out = s.rig->plane(s.rig->view.algoFrame);
    if (colour)
        cv::extractChannel(out, out, 1);
    const cv::Rect inner(W / 4 + 40, H / 4 + 40, 3 * W / 4 - 80, 3 * H / 4 - 80);
    cv::Mat diff;
    cv::absdiff(out(inner), s.reference(inner), diff);
    if (cv::mean(diff)[0] > 3) {
        st.SkipWithError("the frame was not brought back");
        return;
    }
    for (auto _ : st)
        s.rig->recogniser().ShapeMatch();
    st.SetLabel(std::string(colour ? "colour" : "grey") + (angle ? " +-10 deg" : " 0 deg"));
}
BENCHMARK(BM_PositionCorrection)->ArgNames({"colour", "angle", "threads"})
    ->Args({0, 0, 1})->Args({1, 0, 1})->Args({0, 10, 1})->Args({1, 10, 1})->Args({0, 10, 2})
    ->Unit(benchmark::kMillisecond);

// The simulated colour camera's mould plate: a part whose surface has a fine
// grain, turned by 4 degrees and moved by fractions of a pixel; the position
// template in the middle of the frame (a quarter of its width and height), as
// the monitor is set up on the simulated cameras.
cv::Mat simulatedFrame(const QJsonObject& generator)
{
    SimFrameSource src(QJsonObject{{QStringLiteral("generator"), generator}}, QString(), W, H);
    cv::Mat bgra;
    cv::cvtColor(src.frame(0), bgra, cv::COLOR_BGR2BGRA);
    cv::Mat alpha(bgra.size(), CV_8UC1, cv::Scalar(0));
    cv::insertChannel(alpha, bgra, 3);  // as the camera delivers it
    return bgra;
}

Scene& texturedScene()
{
    static Scene s;
    if (s.rig)
        return s;
    s.rig.reset(new RecogRig(W, H, true, 1));
    RecogRig& rig = *s.rig;
    rig.para.isFindShape = 1;
    rig.para.angle = 10;
    const QJsonObject still{{QStringLiteral("seed"), 5}, {QStringLiteral("noise"), 2}};
    QJsonObject moved = still;
    moved.insert(QStringLiteral("rotation"), 4.0);
    moved.insert(QStringLiteral("shift"), QJsonArray{-2.3, 3.1});
    rig.setTemplate(0, 0, simulatedFrame(still));
    rig.view.templateCount[0] = 1;
    rig.addRect(0, FUNC_POSITION, W * 3 / 8, H * 3 / 8, W / 4, H / 4);
    CammerRecong& rc = rig.recogniser();
    rc.CreateShape(0);
    rig.setFrame(simulatedFrame(moved));
    gRunDetect = 0;
    return s;
}

void BM_PositionCorrectionTextured(benchmark::State& st)
{
    threads(int(st.range(0)));
    Scene& s = texturedScene();
    CammerRecong& rc = s.rig->recogniser();
    // The template's centre is the frame's, about which the part turned: it
    // lands where the part moved to.
    rc.ShapeMatch();
    const cv::Point found = rc.shapeFinder[0].lastFoundCentre() + rc.searchRect[0].tl();
    if (cv::norm(found - cv::Point(W / 2 - 2, H / 2 + 3)) > 1) {
        st.SkipWithError("the turned part was not found");
        return;
    }
    for (auto _ : st)
        rc.ShapeMatch();
    st.SetLabel("colour, grained part turned 4 deg, +-10 deg");
}
BENCHMARK(BM_PositionCorrectionTextured)->ArgNames({"threads"})->Arg(1)->Arg(2)->Unit(benchmark::kMillisecond);

// Naive: the template searched with a plain full-frame matchTemplate (per angle step of 1 degree).
void BM_PositionNaive(benchmark::State& st)
{
    const int angle = int(st.range(0));
    threads(1);
    Scene& s = scene(false, "shape", angle);
    const cv::Rect tr(W / 4, H / 4, 3 * W / 4, 3 * H / 4);
    const cv::Mat templ = s.reference(tr).clone();
    for (auto _ : st) {
        double best = -2;
        for (int a = -angle; a <= angle; ++a) {
            cv::Mat rot = templ;
            if (a) {
                const cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(tr.width / 2.f, tr.height / 2.f), a, 1.0);
                cv::warpAffine(templ, rot, m, templ.size());
            }
            cv::Mat res;
            cv::matchTemplate(s.frame, rot, res, cv::TM_CCOEFF_NORMED);
            double mx;
            cv::minMaxLoc(res, nullptr, &mx);
            best = std::max(best, mx);
        }
        benchmark::DoNotOptimize(best);
    }
    st.SetLabel(angle ? "+-10 deg, 21 angle steps" : "0 deg");
}
BENCHMARK(BM_PositionNaive)->Arg(0)->Arg(10)->Unit(benchmark::kMillisecond)->Iterations(2);

// ---------------------------------------------------------------- single ROIs

const char* const kKinds[] = {"defect", "similarity", "spot", "area", "count", "colour", "ai", "mixed", "cycle"};

void BM_Run(benchmark::State& st)
{
    const bool colour = st.range(0);
    const std::string kind = kKinds[st.range(1)];
    threads(int(st.range(2)));
    Scene& s = scene(colour || kind == "colour", kind, 0);
    s.rig->recogniser().Run(0);
    if (!s.rig->records.isEmpty()) {
        st.SkipWithError("the scene does not evaluate");
        return;
    }
    for (auto _ : st)
        s.rig->recogniser().Run(0);
    st.SetLabel(kind + (colour || kind == "colour" ? " colour" : " grey"));
}
BENCHMARK(BM_Run)->ArgNames({"colour", "kind", "threads"})
    ->Args({0, 0, 1})->Args({0, 1, 1})->Args({0, 2, 1})->Args({0, 3, 1})->Args({0, 4, 1})->Args({1, 5, 1})
    ->Args({0, 6, 1})->Args({0, 6, 2})->Args({0, 8, 1})->Args({1, 8, 1})
    ->Unit(benchmark::kMillisecond);

// A whole detect: position correction and the evaluation of 20 mixed ROIs.
void BM_WholeDetect(benchmark::State& st)
{
    const bool colour = st.range(0);
    threads(int(st.range(1)));
    Scene& s = scene(colour, "mixed", 10);
    s.rig->recogniser().Run(0);
    if (!s.rig->records.isEmpty()) {
        st.SkipWithError("the scene does not evaluate");
        return;
    }
    for (auto _ : st) {
        s.rig->recogniser().ShapeMatch();
        s.rig->recogniser().Run(0);
    }
    st.SetLabel(colour ? "20 ROIs colour, +-10 deg" : "20 ROIs grey, +-10 deg");
}
BENCHMARK(BM_WholeDetect)->ArgNames({"colour", "threads"})->Args({0, 2})->Args({1, 2})->Args({0, 1})
    ->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- training

// 12 defect ROIs taught from 10 colour templates.
void BM_Train(benchmark::State& st)
{
    threads(1);
    Scene& s = scene(true, "train", 0);
    for (auto _ : st)
        s.rig->recogniser().VarTrain(0);
    st.SetLabel("12 defect ROIs x 10 colour templates");
}
BENCHMARK(BM_Train)->Unit(benchmark::kMillisecond);

// The same training with every template brought to the work plane again for each ROI.
void BM_TrainConvertPerRoi(benchmark::State& st)
{
    threads(1);
    Scene& s = scene(true, "train", 0);
    RecogRig& rig = *s.rig;
    std::vector<GrayMatch> matchers(kTrainRois);
    std::vector<unsigned char> plane(size_t(W) * H);
    for (auto _ : st) {
        for (int r = 0; r < kTrainRois; ++r) {
            const QRect q = rig.p()->rects[0][r].imageRect;
            const cv::Rect box(q.left(), q.top(), q.width(), q.height());
            matchers[size_t(r)].Create(box.width, box.height, rig.view.roiMasks[0][r], 0);
            for (int t = 0; t < 10; ++t) {
                RGBA2Gray(plane.data(), reinterpret_cast<int*>(rig.view.templateImages[0][size_t(t)].data()), W, H);
                matchers[size_t(r)].AddTemp(cv::Mat(H, W, CV_8UC1, plane.data())(box));
            }
            matchers[size_t(r)].Train(30, 0, 100, 150);
        }
    }
}
BENCHMARK(BM_TrainConvertPerRoi)->Unit(benchmark::kMillisecond);

// ---------------------------------------------------------------- naive ROI work

// Grey band of 5 templates over a 3 x 3 neighbourhood, per pixel at match time.
void BM_DefectNaive(benchmark::State& st)
{
    Scene& s = scene(false, "defect", 0);
    const cv::Rect box(400, 300, 200, 200);
    std::vector<cv::Mat> t;
    for (int i = 0; i < 5; ++i)
        t.push_back(s.reference(box) + cv::Scalar(i ? i - 2 : 0));
    const cv::Mat img = s.frame(box);
    for (auto _ : st) {
        int fails = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                int lo = 255, hi = 0;
                for (const cv::Mat& m : t)
                    for (int dy = -1; dy <= 1; ++dy)
                        for (int dx = -1; dx <= 1; ++dx) {
                            const int yy = std::clamp(y + dy, 0, 199), xx = std::clamp(x + dx, 0, 199);
                            const int v = m.at<uchar>(yy, xx);
                            lo = std::min(lo, v);
                            hi = std::max(hi, v);
                        }
                const int p = img.at<uchar>(y, x);
                fails += (p < lo - 30 || p > hi + 30);
            }
        benchmark::DoNotOptimize(fails);
    }
}
BENCHMARK(BM_DefectNaive)->Unit(benchmark::kMillisecond);

// Band threshold and area of a 200 x 200 ROI, per pixel.
void BM_ThresholdNaive(benchmark::State& st)
{
    Scene& s = scene(false, "spot", 0);
    const cv::Mat img = s.frame(cv::Rect(400, 300, 200, 200));
    for (auto _ : st) {
        cv::Mat out(200, 200, CV_8UC1);
        int area = 0;
        for (int y = 0; y < 200; ++y)
            for (int x = 0; x < 200; ++x) {
                const int v = img.at<uchar>(y, x);
                const bool in = v >= 200 && v <= 255;
                out.at<uchar>(y, x) = in ? 255 : 0;
                area += in;
            }
        benchmark::DoNotOptimize(area);
    }
}
BENCHMARK(BM_ThresholdNaive)->Unit(benchmark::kMicrosecond);

void BM_Threshold(benchmark::State& st)
{
    Scene& s = scene(false, "spot", 0);
    const cv::Mat img = s.frame(cv::Rect(400, 300, 200, 200));
    for (auto _ : st) {
        cv::Mat out;
        CammerRecong::ThresholdFUNC(img, out, 200, 255);
        benchmark::DoNotOptimize(cv::countNonZero(out));
    }
}
BENCHMARK(BM_Threshold)->Unit(benchmark::kMicrosecond);

// AI cell comparison: single-threaded against the parallel loop of the evaluation.
void BM_AiCompareSingle(benchmark::State& st)
{
    threads(1);
    Scene& s = scene(false, "ai", 0);
    CammerRecong& rc = s.rig->recogniser();
    cv::Mat crop = s.frame(cv::Rect(400, 300, 320, 320)).clone();
    AiFeatureMap f;
    rc.inference_features(crop, 2, rc.aiInputSize[0][0], f);
    for (auto _ : st)
        benchmark::DoNotOptimize(CammerRecong::compare_feature(2, rc.aiInputSize[0][0], 90, f, rc.aiTemplateFeatures[0][0]));
}
BENCHMARK(BM_AiCompareSingle)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv)
{
    qInstallMessageHandler(logSink);
    fillLanStrTable();
    prepareBenchmarkEnvironment();
    const QString build = testBuildDir();
    gModel = QFileInfo(build + QStringLiteral("/tests/recog/zel_ai_diff.onnx")).absoluteFilePath();
    benchmark::Initialize(&argc, argv);
    RatioReporter ratios({
        {"BM_PositionCorrection/colour:0/angle:0/threads:1", "BM_PositionNaive/0/iterations:2", "position, 0 deg"},
        {"BM_PositionCorrection/colour:0/angle:10/threads:1", "BM_PositionNaive/10/iterations:2",
         "position, +-10 deg, 1 thread"},
        {"BM_PositionCorrection/colour:0/angle:10/threads:2", "BM_PositionNaive/10/iterations:2",
         "position, +-10 deg, 2 threads"},
        {"BM_Run/colour:0/kind:0/threads:1", "BM_DefectNaive", "defect ROI"},
        {"BM_Threshold", "BM_ThresholdNaive", "band threshold"},
        {"BM_Train", "BM_TrainConvertPerRoi", "training, converted once"},
        {"BM_Run/colour:1/kind:8/threads:1", "BM_Run/colour:0/kind:8/threads:1",
         "bench_cycle's 10 ROIs, colour frame (converted) against grey"},
    });
    benchmark::RunSpecifiedBenchmarks(&ratios);
    benchmark::Shutdown();
    return 0;
}
