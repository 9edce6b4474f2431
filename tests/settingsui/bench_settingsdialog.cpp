// Figures of the settings dialog in the real main window on simulated
// cameras, each beside a reference measured in the same process:
//   - GUI-thread time of building the dialog (reference: its I/O mapping
//     page, a panel of the same size), of filling it (reference: the
//     settings' JSON form out and back, as the sub-dialogs exchange it), of
//     one preview setter (reference: the camera's own call) and of a mirror
//     on every camera (each stops and restarts acquisition);
//   - Confirm with retraining ("diffAmpl" changed): wall time and the longest
//     time the GUI thread went without handling an event, against the I/O
//     link's 10 s rule (the I/O thread stops polling when the GUI thread's
//     heartbeat is older than 10 s); reference: the same training in a plain
//     loop;
//   - a language switch (question answered, the settings record and every
//     camera's parameter set stored, the restart asked for): CPU time the
//     GUI thread spends and the longest time it went without handling an
//     event, from the choice in the combo to the restart, against a frame
//     of a 60 Hz screen and against the same writes made on the GUI thread.
//
//   bench_settingsdialog                          both cases, each in a process of its own
//   bench_settingsdialog <cameras> <detects> <templates>   one case

#include "benchenvironment.h"
#include "settingsrig.h"

#include "cammerrecongnize.h"
#include "windowsettings.h"

#include <QElapsedTimer>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <ctime>

using namespace settingstest;

namespace {
constexpr int kRoisPerDetect = 10;
const QSize kFrame(640, 480);

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

// The mean of fn over n runs, in milliseconds.
double meanMs(int n, const std::function<void()>& fn)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < n; ++i)
        fn();
    return ms(t) / n;
}

void printPair(const char* what, double subject, double reference, const char* refName)
{
    std::printf("  %-42s %10.3f ms   reference %-34s %10.3f ms   ratio %6.2f\n", what, subject, refName, reference,
                subject > 0 ? reference / subject : 0.0);
}

// The longest gap between two ticks of a 1 ms timer while work runs.
qint64 longestGap(const std::function<void()>& work)
{
    QElapsedTimer clock;
    qint64 last = 0, longest = 0;
    QTimer timer;
    timer.setTimerType(Qt::PreciseTimer);
    timer.setInterval(1);
    QObject::connect(&timer, &QTimer::timeout, [&] {
        longest = std::max(longest, clock.elapsed() - last);
        last = clock.elapsed();
    });
    clock.start();
    timer.start();
    work();
    longest = std::max(longest, clock.elapsed() - last);
    timer.stop();
    return longest;
}

// CPU time of the calling thread, in milliseconds.
double threadCpuMs()
{
    timespec ts{};
    clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
    return ts.tv_sec * 1e3 + ts.tv_nsec / 1e6;
}

void settle(int ms = 200)
{
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
}

// A language switch from the combo to the restart it asks for, the GUI
// thread's CPU time and longest gap printed beside a frame and beside the
// same writes made here. Last of a case: the restart closes the databases.
bool switchLanguage(SettingsRig& rig, RiDoWizard* w)
{
    auto storeHere = [&] {
        const QString text = gpWPara->storedText();
        if (!WizardPara::storeText(text))
            return false;
        for (int c = 0; c < numCamera; ++c)
            if (w->cameraViews[c]->savedParams)
                std::make_unique<CammerSingleton>(*w->cameraViews[c]->savedParams)->SaveDatatoDB();
        return true;
    };
    const double refStart = threadCpuMs();
    if (!storeHere()) {
        std::fprintf(stderr, "the settings could not be stored for the reference\n");
        return false;
    }
    const double refMs = threadCpuMs() - refStart;
    if (!rig.open())
        return false;
    WizardParaWidget* d = rig.dialog();
    const int language = gLan == 1 ? 0 : 1;
    BoxAnswerer boxes(60000);
    boxes.answer(lanStr(318), true);
    rig.w.runner.clear();
    const double cpuStart = threadCpuMs();
    QElapsedTimer wall;
    wall.start();
    const qint64 gap = longestGap([&] {
        d->languageCombo->setCurrentIndex(d->languageCombo->findData(language));
        waitAsleep([&] { return rig.w.runner.joinedCalls().contains("reboot"); }, 60000);
    });
    const double cpuMs = threadCpuMs() - cpuStart;
    if (!boxes.done() || !rig.w.runner.joinedCalls().contains("reboot")) {
        std::fprintf(stderr, "the language switch did not run as expected: %s %s\n",
                     qPrintable(boxes.errors.join("; ")), qPrintable(boxes.pending().join("; ")));
        return false;
    }
    printPair("language switch, GUI thread CPU", cpuMs, 1000.0 / 60, "a frame at 60 Hz");
    printPair("language switch, GUI thread CPU", cpuMs, refMs, "its writes made on the GUI thread");
    std::printf("  language switch: wall %.0f ms (the question's box answered after 5 ms), GUI thread longest "
                "without events %lld ms\n",
                ms(wall), static_cast<long long>(gap));
    return true;
}

int runCase(int cameras, int detects, int templates)
{
    SettingsRig rig;
    QString error;
    if (!rig.prepare(&error, cameras, kFrame, false)) {
        std::fprintf(stderr, "set-up failed: %s\n", qPrintable(error));
        return 1;
    }
    baseSettings(*gpWPara);
    gpWPara->numTemp = templates;
    if (detects > 2) {
        gpWPara->sysFun = gpWPara->sysFunSaved = 3;
        gpWPara->detectNum = detects;
        for (int k = 0; k < 8; ++k) {
            gpWPara->CurOutDetectNo[k] = k < detects ? k : -1;
            gpWPara->CurDetectTrigin[k] = k % 7;
        }
    }
    gpWPara->CheckParamRange();
    RiDoWizard* w = rig.build();
    if (!w || numCamera != cameras) {
        std::fprintf(stderr, "window with %d cameras expected, %d built\n", cameras, numCamera);
        return 1;
    }
    settle(500);
    std::printf("\n%d cameras x %d detects x %d templates, %d defect ROIs per detect, %dx%d grey frames\n", cameras,
                gDNum, templates, kRoisPerDetect, kFrame.width(), kFrame.height());

    // ---- GUI-thread times
    WindowSettingsHost host(w);
    const double build = meanMs(5, [&] { delete new WizardParaWidget(w, &host); });
    const double buildRef = meanMs(5, [&] { delete new IOWidget(w, nullptr); });
    printPair("dialog construction", build, buildRef, "I/O mapping page construction");
    if (!rig.open())
        return 1;
    WizardParaWidget* d = rig.dialog();
    const double fill = meanMs(20, [&] { d->WizardParaInit(); });
    const double fillRef = meanMs(20, [&] {
        QJsonObject json;
        gpWParaBak->GetParamstoJson(json);
        gpWParaBak->SetParamfromJson(json);
    });
    *gpWParaBak = *gpWPara;
    d->WizardParaInit();
    printPair("WizardParaInit (filling every control)", fill, fillRef, "JSON form out and back");
    d->SlotToCamera();
    CameraInterface* cam = w->cameraViews[0]->camera;
    int value = gpWParaBak->exposeTime[0];
    const double setter = meanMs(50, [&] { d->SetExposeTime(value = value == 20 ? 21 : 20); });
    const double setterRef = meanMs(50, [&] { cam->SetExposeTime(value = value == 20 ? 21 : 20); });
    printPair("preview setter (exposure, camera 1)", setter, setterRef, "the camera's own SetExposeTime");
    double mirrors = 0;
    {
        QElapsedTimer t;
        t.start();
        for (int c = 0; c < numCamera; ++c) {
            if (c > 0)
                d->SlotChangeCamera();
            d->hMirrorBox->click();
        }
        mirrors = ms(t);
    }
    const double mirrorRef = meanMs(1, [&] {
        for (int c = 0; c < numCamera; ++c)
            w->cameraViews[c]->camera->SetHMirror(gpWParaBak->isHMirror[c] != 0);
    });
    printPair(qPrintable(QStringLiteral("mirror preview on all %1 cameras").arg(numCamera)), mirrors, mirrorRef,
              "the cameras' own SetHMirror");
    d->hide();

    // ---- Confirm with retraining, against the same training in a plain loop.
    // The first training of new templates costs more than training them
    // again (what a changed setting does): it is done and shown first.
    teachDefects(w, gDNum, templates, kRoisPerDetect);
    settle();
    auto plainLoop = [&] {
        for (int c = 0; c < numCamera; ++c)
            for (int k = 0; k < gDNum; ++k)
                w->cameraViews[c]->recogniser->VarTrain(k);
    };
    QElapsedTimer first;
    first.start();
    const qint64 gapFirst = longestGap(plainLoop);
    std::printf("  first training of the taught templates (plain loop): %.0f ms, GUI thread longest without events "
                "%lld ms\n",
                ms(first), static_cast<long long>(gapFirst));
    settle();
    QElapsedTimer ref;
    ref.start();
    const qint64 gapRef = longestGap(plainLoop);
    const double refMs = ms(ref);
    settle();
    if (!rig.open())
        return 1;
    d->diffAmplBox->setValue((gpWPara->diffAmpl + 1) % 5);
    BoxAnswerer boxes(60000);
    boxes.answer(lanStr(234), true);
    QElapsedTimer whole;
    whole.start();
    const qint64 gap = longestGap([&] { d->accept(); });
    const double acceptMs = ms(whole);
    if (!boxes.done() || gpWPara->diffAmpl != gpWParaBak->diffAmpl) {
        std::fprintf(stderr, "the accept did not run as expected: %s %s; diffAmpl %d live, %d working\n",
                     qPrintable(boxes.errors.join("; ")), qPrintable(boxes.pending().join("; ")), gpWPara->diffAmpl,
                     gpWParaBak->diffAmpl);
        return 1;
    }
    printPair("accept with retraining, wall", acceptMs, refMs, "plain retraining loop, wall");
    std::printf("  GUI thread longest without events: accept %lld ms, reference %lld ms; I/O link rule 10000 ms: %s\n",
                static_cast<long long>(gap), static_cast<long long>(gapRef), gap < 10000 ? "kept" : "BROKEN");
    settle();
    return switchLanguage(rig, w) ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    if (argc >= 4)
        return runCase(atoi(argv[1]), atoi(argv[2]), atoi(argv[3]));
    // The camera plug-ins load once per process: one process per case.
    int rc = 0;
    for (const QStringList& args : {QStringList{"2", "2", "10"}, QStringList{"8", "8", "100"}}) {
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), args);
        child.waitForFinished(-1);
        rc |= child.exitCode();
    }
    return rc;
}
