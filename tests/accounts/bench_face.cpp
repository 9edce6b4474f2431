// Timing figures of face login (run by hand):
//
//   bin/bench_face [--runs N] [--logins N]
//
//   model load         FaceRecognize::init with Debian's landmark model and the
//                      generated network; reference: reading both files' bytes
//   descriptor         one still image, the dialog's crop of 640x480 and
//                      1280x1024 frames with 0, 1 and 2 faces: detector,
//                      landmarks and chip, network, total (p50, p99)
//   dialog frame       the face dialog's GUI-thread work per camera frame (crop,
//                      conversion, still gate, preview) at 640x480 and
//                      1280x1024; reference: the crop's bare copy
//   login latency      from the frame that completes a still image (the
//                      dialog's still) to SigLogIn, the simulated face camera
//                      at 25 frames a second, through the real plug-in loader
//
// The network is untrained but of the published type and size, so its time
// is that of the real one.

#include "benchenvironment.h"
#include "accountfacedlg.h"
#include "accountmanager.h"
#include "accounttestutil.h"
#include "cameramanager.h"
#include "camtestutil.h"
#include "facetestutil.h"

#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QTemporaryDir>
#include <QJsonArray>
#include <QLabel>

#include <algorithm>
#include <cstdio>

using namespace facetest;

namespace {

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    const int i = qBound(0, int(std::ceil(p / 100.0 * v.size())) - 1, v.size() - 1);
    return v.at(i);
}

void row(const char* what, const QVector<double>& v)
{
    std::printf("  %-34s p50 %8.2f ms   p99 %8.2f ms   (n=%d)\n", what, percentile(v, 50), percentile(v, 99),
                int(v.size()));
}

double ms(const QElapsedTimer& t)
{
    return double(t.nsecsElapsed()) / 1e6;
}

void modelLoad(int runs)
{
    std::printf("model load (start-up)\n");
    QVector<double> load, raw;
    for (int i = 0; i < runs; ++i) {
        QElapsedTimer t;
        t.start();
        for (const QString& f : {landmarkModel(), testNetwork()}) {
            QFile file(f);
            if (file.open(QIODevice::ReadOnly))
                file.readAll();
        }
        raw << ms(t);
        FaceRecognize face;
        t.restart();
        if (!face.init(landmarkModel(), testNetwork()))
            std::printf("  models do not load\n");
        load << ms(t);
    }
    row("init (both models)", load);
    row("reference: read the files' bytes", raw);
    std::printf("  ratio init / read: %.1f\n", percentile(load, 50) / qMax(0.001, percentile(raw, 50)));
}

void descriptorTimes(int runs)
{
    std::printf("descriptor per still image (dialog crop, on a pool thread as the job runs)\n");
    FaceRecognize face;
    face.init(landmarkModel(), testNetwork());
    for (const cv::Size& size : {cv::Size(640, 480), cv::Size(1280, 1024)}) {
        for (const char* name : {"grey.png", "face_one.png", "face_two.png"}) {
            const cv::Mat crop = centreHalf(picture(name, size));
            QVector<double> det, land, net, total;
            int faces = -1;
            for (int i = 0; i < runs; ++i) {
                QVector<double> d;
                QVector<QRect> f;
                FaceRecognize::StageTimes st;
                QElapsedTimer t;
                t.start();
                face.describe(crop, d, f, &st);
                total << ms(t);
                det << st.detectMs;
                land << st.landmarksMs;
                net << st.networkMs;
                faces = f.size();
            }
            std::printf(" %dx%d frame, crop %dx%d, %d face(s)\n", size.width, size.height, crop.cols, crop.rows, faces);
            row("detector", det);
            row("landmarks and chip", land);
            row("network", net);
            row("total", total);
        }
    }
}

void dialogFrameCost(int runs)
{
    std::printf("face dialog, GUI thread per frame (goal: p99 under 10 ms at 640x480)\n");
    for (const cv::Size& size : {cv::Size(640, 480), cv::Size(1280, 1024)}) {
        AccountFaceRecognizeDlg::resetStillGate();
        AccountFaceRecognizeDlg dlg;
        dlg.isRecognize = true;
        dlg.slotFacePosition({QRect(60, 120, 150, 150)});
        dlg.show();
        QApplication::processEvents();
        const cv::Mat base = picture("face_one.png", size);
        // Frames that differ by sensor noise, so every frame is compared.
        QVector<cv::Mat> frames;
        for (int i = 0; i < 8; ++i) {
            cv::Mat noise(base.size(), CV_8UC3);
            cv::randu(noise, cv::Scalar::all(0), cv::Scalar::all(3));
            frames << base + noise;
        }
        QVector<double> cost, reference;
        int stills = 0;
        QObject::connect(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage, &dlg, [&] { ++stills; });
        for (int i = 0; i < runs; ++i) {
            const cv::Mat& f = frames.at(i % frames.size());
            QElapsedTimer t;
            t.start();
            dlg.slotCaptureCompleted(f);
            cost << ms(t);
            t.restart();
            cv::Mat copy;
            f(cv::Rect(f.cols / 4, 0, f.cols / 2, f.rows)).copyTo(copy);
            reference << ms(t);
        }
        std::printf(" %dx%d frames (%d stills)\n", size.width, size.height, stills);
        row("crop, convert, PSNR, preview", cost);
        row("reference: copy of the crop", reference);
        std::printf("  ratio: %.1f\n", percentile(cost, 50) / qMax(0.001, percentile(reference, 50)));
    }
}

void loginLatency(int logins)
{
    std::printf("login latency, simulated face camera at 25 frames a second\n");
    QTemporaryDir work;
    const QString previous = QDir::currentPath();
    QDir::setCurrent(work.path());
    QFile::link(previous + QStringLiteral("/images"), work.filePath(QStringLiteral("images")));
    linkModels(work.path());
    const QJsonObject camera{{"serial", "FACE0001"}, {"width", 640}, {"height", 480}, {"fps", 25},
                             {"frames", QJsonObject{{"image", fixture("face_one.png")}}}};
    camtest::makePluginFolder(work.filePath("install"), {QStringLiteral("analog")},
                              QJsonObject{{"analog", QJsonObject{{"cameras", QJsonArray{camera}}}}});
    CameraManager* cameras = CameraManager::getInstance();
    cameras->setApplicationFolder(work.filePath("install"));
    cameras->setFaceSearchIntervalMs(20);
    cameras->loadPlugins();
    {
        acctest::Accounts first;
        first->init();
        first->setValueParamsFromJson(QJsonObject{{"isUseFace", true}, {"isUsePWD", false}}, true);
        first->addAccountInfo(acctest::operatorAccount("alice", "1111"));
    }
    acctest::Accounts accounts;
    AccountManager* m = accounts.get();
    m->init();
    QElapsedTimer wait;
    wait.start();
    while (!m->faceCamera && wait.elapsed() < 20000)
        QTest::qWait(20);
    if (!m->faceCamera || !m->isFaceRecognizeReady()) {
        std::printf("  no face camera or no models\n");
        return;
    }
    // alice's face as registration stores it: the descriptor of the dialog's crop.
    QVector<double> d;
    QVector<QRect> f;
    m->faceRecognize->describe(centreHalf(picture("face_one.png", cv::Size(640, 480))), d, f);
    m->modifyAccountInfoFaceData("alice", d);

    QVector<double> latency, job;
    QElapsedTimer clock;
    clock.start();
    for (int i = 0; i < logins; ++i) {
        m->logout();
        double stillAt = -1, resultAt = -1, loginAt = -1;
        QMetaObject::Connection in = QObject::connect(m, &AccountManager::SigLogIn, m, [&](const AccountInfo& a) {
            if (a.name == QLatin1String("alice"))
                loginAt = ms(clock);
        });
        QMetaObject::Connection result = QObject::connect(m->faceRecognize, &FaceRecognize::sigRecognizeData, m,
                                                          [&] {
                                                              if (resultAt < 0)
                                                                  resultAt = ms(clock);
                                                          },
                                                          Qt::QueuedConnection);
        ModalDriver driver;
        driver.step<AccountFaceRecognizeDlg>("hook", [&](AccountFaceRecognizeDlg* dlg) {
            QObject::connect(dlg, &AccountFaceRecognizeDlg::sigRecognizeImage, dlg, [&] {
                if (stillAt < 0)
                    stillAt = ms(clock);
            });
            return true;
        });
        driver.start();
        bool usePassword = false;
        m->loginByFaceRecognize(SwitchAccount, usePassword);
        driver.stop();
        QObject::disconnect(in);
        QObject::disconnect(result);
        if (stillAt >= 0 && loginAt >= 0) {
            latency << loginAt - stillAt;
            job << resultAt - stillAt;
        }
    }
    row("still image to SigLogIn", latency);
    row("  of which: still image to result", job);
    QDir::setCurrent(previous);
}

} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"runs", "samples per figure", "n", "30"});
    parser.addOption({"logins", "face logins for the latency", "n", "30"});
    parser.process(app);
    const int runs = qMax(1, parser.value("runs").toInt());
    acctest::initGuiCase();
    registerCameraMetaTypes();
    std::printf("face login figures (%d samples each)\n", runs);
    modelLoad(qMin(runs, 5));
    descriptorTimes(runs);
    dialogFrameCost(qMax(runs, 300));
    loginLatency(qMax(1, parser.value("logins").toInt()));
    acctest::deletePads();
    return 0;
}
