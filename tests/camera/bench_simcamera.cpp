// Timing figures of the simulated cameras: the frame generator (it runs on
// the plug-in's own thread at the camera's frame rate) and GrabImage (it runs
// on the GUI thread for every camera in every poll pass and must only copy).
#include "benchratio.h"
#include "camerainterface.h"
#include "camtestutil.h"
#include "simframesource.h"

#include <cstring>

#include <QCoreApplication>
#include <QJsonArray>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <opencv2/imgcodecs.hpp>

namespace {

void BM_Generator(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    const QJsonObject desc{{"generator", QJsonObject{{"seed", 1}, {"motion", 6}, {"noise", 2}}}};
    SimFrameSource src(desc, QString(), w, h);
    quint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(src.frame(i++).data);
}
BENCHMARK(BM_Generator)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

void BM_GrabImage(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    QTemporaryDir tmp;
    const QJsonObject cam{{"serial", "BENCH001"}, {"width", w}, {"height", h}};
    const QString dir = camtest::makePluginFolder(
        tmp.path(), {"real"},
        QJsonObject{{"real", QJsonObject{{"cameras", QJsonArray{cam}}, {"journal", ""}}}});
    QPluginLoader loader(dir + "/libsimcamera_real.so");
    auto* plugin = qobject_cast<CameraInterface*>(loader.instance());
    CameraInterface* camera = plugin->CreateCamera(plugin->EnumCameras().at(0));
    camera->Open();
    camera->ApplySettings(QJsonObject{{"sysUsage", true}});
    camera->StartGrab();
    QByteArray buf(w * h * 4, '\0');
    const QString sock = dir + "/simcam-real.sock";
    for (auto _ : state) {
        state.PauseTiming();
        camtest::control(sock, "snap BENCH001");
        state.ResumeTiming();
        if (!camera->GrabImage(buf.data()))
            state.SkipWithError("no frame");
    }
}
BENCHMARK(BM_GrabImage)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

// Reference for GrabImage: the plain copy of one frame, the least it can cost.
void BM_FrameCopy(benchmark::State& state)
{
    const size_t bytes = size_t(state.range(0)) * size_t(state.range(1)) * 4;
    QByteArray from(int(bytes), '\x11'), to(int(bytes), '\0');
    for (auto _ : state) {
        std::memcpy(to.data(), from.constData(), bytes);
        benchmark::DoNotOptimize(to.data());
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_FrameCopy)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMicrosecond);

// Reference for the generator: a frame of the same size read from a picture file.
void BM_FrameFromFile(benchmark::State& state)
{
    const int w = int(state.range(0)), h = int(state.range(1));
    QTemporaryDir tmp;
    const QJsonObject desc{{"generator", QJsonObject{{"seed", 1}, {"motion", 6}, {"noise", 2}}}};
    SimFrameSource gen(desc, QString(), w, h);
    const QString file = tmp.filePath("frame.png");
    if (!cv::imwrite(file.toStdString(), gen.frame(0))) {
        state.SkipWithError("no picture written");
        return;
    }
    SimFrameSource src(QJsonObject{{"image", file}}, QString(), w, h);
    quint64 i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(src.frame(i++).data);
}
BENCHMARK(BM_FrameFromFile)->Args({640, 480})->Args({1280, 1024})->Unit(benchmark::kMillisecond);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    RatioReporter ratios({
        {"BM_GrabImage/640/480", "BM_FrameCopy/640/480", "GrabImage vs plain copy, 640x480"},
        {"BM_GrabImage/1280/1024", "BM_FrameCopy/1280/1024", "GrabImage vs plain copy, 1280x1024"},
        {"BM_Generator/640/480", "BM_FrameFromFile/640/480", "generator vs picture file, 640x480"},
        {"BM_Generator/1280/1024", "BM_FrameFromFile/1280/1024", "generator vs picture file, 1280x1024"},
    });
    benchmark::RunSpecifiedBenchmarks(&ratios);
    benchmark::Shutdown();
    return 0;
}
