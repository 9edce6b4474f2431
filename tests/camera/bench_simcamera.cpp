// Timing figures of the simulated cameras: the frame generator (it runs on
// the plug-in's own thread at the camera's frame rate) and GrabImage (it runs
// on the GUI thread for every camera in every poll pass and must only copy).
#include "camerainterface.h"
#include "camtestutil.h"
#include "simframesource.h"

#include <QCoreApplication>
#include <QJsonArray>
#include <QPluginLoader>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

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

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    return 0;
}
