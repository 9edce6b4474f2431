// The simulated camera plug-ins as the camera views, the face login and the
// end-to-end runs drive them: loaded through QPluginLoader, controlled through
// their real control socket, checked through their journal.
#include "camerainterface.h"
#include "camtestutil.h"
#include "simframesource.h"

#include <QJsonArray>
#include <QPluginLoader>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <opencv2/imgcodecs.hpp>
#include <opencv2/imgproc.hpp>

#include <atomic>
#include <thread>
#include <array>
#include <algorithm>
#include <cmath>

using namespace camtest;

class TstSimCamera : public QObject
{
    Q_OBJECT

    QTemporaryDir m_tmp;
    int m_folders = 0;

    struct Loaded
    {
        CameraInterface* plugin = nullptr;
        QString dir;
        QString journal;
        QString socket;
    };

    // A fresh copy of one plug-in variant with the given cameras.
    Loaded load(const QString& variant, const QJsonArray& cameras, const QJsonObject& sectionExtra = {})
    {
        Loaded l;
        const QString root = m_tmp.filePath(QStringLiteral("p%1").arg(++m_folders));
        QJsonObject section{{"cameras", cameras}};
        for (auto it = sectionExtra.begin(); it != sectionExtra.end(); ++it)
            section.insert(it.key(), it.value());
        l.dir = makePluginFolder(root, {variant}, QJsonObject{{variant, section}});
        l.journal = l.dir + QStringLiteral("/simcam-%1.journal").arg(variant);
        l.socket = l.dir + QStringLiteral("/simcam-%1.sock").arg(variant);
        QPluginLoader loader(l.dir + QStringLiteral("/libsimcamera_%1.so").arg(variant));
        l.plugin = qobject_cast<CameraInterface*>(loader.instance());
        if (!l.plugin)
            qWarning() << loader.errorString();
        return l;
    }

    static CameraInterface* create(CameraInterface* plugin, const QString& serial)
    {
        for (const _cameraInfo& info : plugin->EnumCameras()) {
            if (info.serialNumber() == serial)
                return plugin->CreateCamera(info);
        }
        return nullptr;
    }

    // The camera view's start-up sequence; the view's external trigger follows sysUsage.
    static bool startLikeView(CameraInterface* cam, bool sysUsage, bool color = true)
    {
        cam->SetColorMode(color);
        if (!cam->Open())
            return false;
        cam->IsColor();
        int w = 0, h = 0;
        cam->GetSize(&w, &h);
        const QJsonObject settings{{"exposetime", 1000}, {"gain", 5}, {"sysUsage", sysUsage},
                                   {"HMirror", false}, {"VMirror", false}};
        cam->ApplySettings(settings);
        cam->CameraKind();
        cam->StartGrab();
        cam->ApplySettings(settings);
        cam->SetParam(QVariant(QJsonObject{{"roiInfos", QJsonArray{}}, {"showAW", 2.0}, {"showAH", 2.0}}), 0);
        return true;
    }

    // GrabImage answers true once per new frame, so it is polled here rather
    // than inside QTRY_VERIFY, which evaluates its expression once more.
    static bool waitGrab(CameraInterface* cam, char* buffer, int timeoutMs = 5000)
    {
        QElapsedTimer t;
        t.start();
        while (!cam->GrabImage(buffer)) {
            if (t.elapsed() > timeoutMs)
                return false;
            QTest::qWait(5);
        }
        return true;
    }

    static cv::Mat expectedFrame(const QJsonObject& frames, int w, int h, quint64 index, bool color)
    {
        SimFrameSource src(frames, QString(), w, h);
        cv::Mat out;
        cv::cvtColor(src.frame(index), out, color ? cv::COLOR_BGR2BGRA : cv::COLOR_BGR2GRAY);
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        registerCameraMetaTypes();
    }

    void generatorIsDeterministic_data()
    {
        QTest::addColumn<QJsonObject>("generator");
        QTest::addColumn<bool>("differsFromPlain");
        QTest::newRow("plain") << QJsonObject{{"seed", 5}} << false;
        QTest::newRow("shift") << QJsonObject{{"seed", 5}, {"shift", QJsonArray{7, -3}}} << true;
        QTest::newRow("rotation") << QJsonObject{{"seed", 5}, {"rotation", 4.5}} << true;
        QTest::newRow("defect") << QJsonObject{{"seed", 5},
                                               {"defects", QJsonArray{QJsonObject{{"x", 40}, {"y", 30}, {"r", 6}, {"value", 250}}}}}
                                << true;
        QTest::newRow("patch") << QJsonObject{{"seed", 5},
                                              {"patches", QJsonArray{QJsonObject{{"x", 10}, {"y", 10}, {"w", 12}, {"h", 8},
                                                                                 {"color", QJsonArray{255, 0, 0}}}}}}
                               << true;
        QTest::newRow("gain") << QJsonObject{{"seed", 5}, {"gain", 1.3}} << true;
        QTest::newRow("noise") << QJsonObject{{"seed", 5}, {"noise", 5}} << true;
        QTest::newRow("other seed") << QJsonObject{{"seed", 6}} << true;
    }

    void generatorIsDeterministic()
    {
        QFETCH(QJsonObject, generator);
        QFETCH(bool, differsFromPlain);
        const QJsonObject desc{{"generator", generator}};
        SimFrameSource a(desc, QString(), 160, 120), b(desc, QString(), 160, 120);
        SimFrameSource plain(QJsonObject{{"generator", QJsonObject{{"seed", 5}}}}, QString(), 160, 120);
        const cv::Mat fa = a.frame(3), fb = b.frame(3), fp = plain.frame(3);
        QCOMPARE(fa.type(), CV_8UC3);
        QCOMPARE(fa.cols, 160);
        QCOMPARE(fa.rows, 120);
        QCOMPARE(cv::norm(fa, fb, cv::NORM_INF), 0.0);
        QCOMPARE(cv::norm(fa, fp, cv::NORM_INF) > 0, differsFromPlain);
        // A textured scene, not a flat picture.
        cv::Scalar mean, dev;
        cv::meanStdDev(fa, mean, dev);
        QVERIFY(dev[0] > 10);
    }

    void motionMovesTheScene()
    {
        const QJsonObject desc{{"generator", QJsonObject{{"seed", 2}, {"motion", 5}, {"period", 8}}}};
        SimFrameSource s(desc, QString(), 120, 90);
        QVERIFY(cv::norm(s.frame(0), s.frame(2), cv::NORM_INF) > 0);
        QCOMPARE(cv::norm(s.frame(1), s.frame(9), cv::NORM_INF), 0.0);
    }

    // Every picture format a frames folder may hold, written by OpenCV, read
    // back in name order; a grey picture comes as grey in all three channels.
    void folderIsCycledInNameOrder()
    {
        QTemporaryDir dir;
        const std::vector<std::pair<const char*, cv::Mat>> files{
            {"e.png", cv::Mat(20, 30, CV_8UC1, cv::Scalar(90))},
            {"c.jpg", cv::Mat(20, 30, CV_8UC3, cv::Scalar(255, 0, 0))},
            {"a.png", cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 0, 255))},
            {"d.jpeg", cv::Mat(20, 30, CV_8UC3, cv::Scalar(40, 200, 120))},
            {"b.bmp", cv::Mat(20, 30, CV_8UC3, cv::Scalar(0, 255, 0))}};
        for (const auto& f : files)
            QVERIFY(cv::imwrite(dir.filePath(QLatin1String(f.first)).toStdString(), f.second));
        SimFrameSource src(QJsonObject{{"folder", dir.path()}}, QString(), 60, 40);
        struct Frame
        {
            cv::Scalar bgr;
            double tolerance; // jpeg is lossy
        };
        const std::vector<Frame> expected{{cv::Scalar(0, 0, 255), 0.5},  {cv::Scalar(0, 255, 0), 0.5},
                                          {cv::Scalar(255, 0, 0), 4},    {cv::Scalar(40, 200, 120), 4},
                                          {cv::Scalar(90, 90, 90), 0.5}, {cv::Scalar(0, 0, 255), 0.5}};
        for (size_t i = 0; i < expected.size(); ++i) {
            const cv::Mat f = src.frame(quint64(i));
            QCOMPARE(f.cols, 60);
            QCOMPARE(f.rows, 40);
            QCOMPARE(f.type(), CV_8UC3);
            const cv::Scalar m = cv::mean(f);
            for (int c = 0; c < 3; ++c)
                QVERIFY2(std::abs(m[c] - expected[i].bgr[c]) <= expected[i].tolerance,
                         qPrintable(QStringLiteral("frame %1 channel %2: %3").arg(i).arg(c).arg(m[c])));
        }
    }

    void journalShowsTheViewStartupAndFrameLayout()
    {
        const QJsonObject frames{{"generator", QJsonObject{{"seed", 9}}}};
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00001"), {{"frames", frames}})});
        QVERIFY(l.plugin);
        QCOMPARE(l.plugin->CameraKind(), 1);
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00001"));
        QVERIFY(cam);
        QVERIFY(startLikeView(cam, true));
        QCOMPARE(operations(readJournal(l.journal, QStringLiteral("SER00001"))),
                 (QStringList{"SetColorMode", "Open", "IsColor", "GetSize", "ApplySettings", "CameraKind",
                              "StartGrab", "ApplySettings", "SetParam"}));
        const QList<JournalLine> lines = readJournal(l.journal, QStringLiteral("SER00001"));
        QCOMPARE(lines.at(1).result, QStringLiteral("true"));
        QCOMPARE(lines.at(3).result, QStringLiteral("64 48"));
        QVERIFY(lines.at(8).args.contains(QStringLiteral("id=0 rois=0")));

        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00001")), QStringLiteral("ok 1"));
        QByteArray buf(64 * 48 * 4, '\0');
        QVERIFY(cam->GrabImage(buf.data()));
        const cv::Mat expected = expectedFrame(frames, 64, 48, 0, true);
        QCOMPARE(cv::norm(cv::Mat(48, 64, CV_8UC4, buf.data()), expected, cv::NORM_INF), 0.0);
        // Blue, green, red in memory: red sits in bits 16..23 of the little-endian word.
        const quint32 word = *reinterpret_cast<const quint32*>(buf.constData());
        QCOMPARE(int((word >> 16) & 0xff), int(expected.at<cv::Vec4b>(0, 0)[2]));
    }

    void journalStartsAgainPastItsLimit()
    {
        const int limit = 4096;
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00009"))},
                        QJsonObject{{"journalLimit", limit}});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00009"));
        QVERIFY(cam && startLikeView(cam, true));
        // A camera left on: far more calls than one journal may hold.
        for (int i = 0; i < 400; ++i)
            cam->SetGain(i);
        settleJournals();
        QFileInfo current(l.journal), older(l.journal + QStringLiteral(".1"));
        QVERIFY(older.exists());
        QVERIFY2(current.size() <= limit, qPrintable(QString::number(current.size())));
        QVERIFY2(older.size() <= limit, qPrintable(QString::number(older.size())));
        // The newest call is in the current journal, whole lines in both files.
        const QList<JournalLine> now = readJournal(l.journal, QStringLiteral("SER00009"));
        QVERIFY(!now.isEmpty());
        QCOMPARE(now.last().operation, QStringLiteral("SetGain"));
        QCOMPARE(now.last().args, QStringLiteral("399"));
        const QList<JournalLine> before = readJournal(older.filePath(), QStringLiteral("SER00009"));
        QVERIFY(!before.isEmpty());
        QCOMPARE(before.last().args.toInt() + 1, now.first().args.toInt());
    }

    void grabDeliversOnlyNewerFrames()
    {
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00002"))});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00002"));
        QVERIFY(cam && startLikeView(cam, true));
        QByteArray buf(64 * 48 * 4, '\x5a');
        QVERIFY(!cam->GrabImage(buf.data()));
        QCOMPARE(buf, QByteArray(64 * 48 * 4, '\x5a'));   // untouched
        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00002")), QStringLiteral("ok 1"));
        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00002")), QStringLiteral("ok 2"));
        QVERIFY(cam->GrabImage(buf.data()));
        QVERIFY(!cam->GrabImage(buf.data()));
        const QList<JournalLine> grabs = [&] {
            QList<JournalLine> g;
            for (const JournalLine& j : readJournal(l.journal, QStringLiteral("SER00002")))
                if (j.operation == QLatin1String("GrabImage"))
                    g.append(j);
            return g;
        }();
        QCOMPARE(grabs.size(), 3);
        QCOMPARE(grabs.at(1).args, QStringLiteral("2"));   // the newest frame, not the first
    }

    void triggerModes()
    {
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00003"))});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00003"));
        QVERIFY(cam && startLikeView(cam, true));
        QByteArray buf(64 * 48 * 4, '\0');

        // Software trigger: the external input is ignored, each SoftTrigger gives one frame.
        cam->SetTriggerMode(CAMERA_TRIG_SOFT);
        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00003")), QStringLiteral("ok ignored"));
        cam->SoftTrigger();
        QVERIFY(waitGrab(cam, buf.data()));

        // Back to the external input: SoftTrigger is ignored, the input works.
        cam->SetTriggerMode(CAMERA_TRIG_EXTERNAL);
        cam->SoftTrigger();
        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00003")), QStringLiteral("ok 2"));
        QVERIFY(cam->GrabImage(buf.data()));

        // Without the external trigger the camera runs freely.
        cam->SetExternalTrigger(false);
        QVERIFY(waitGrab(cam, buf.data()));
        QVERIFY(waitGrab(cam, buf.data()));
        cam->StopGrab();

        QStringList soft;
        for (const JournalLine& j : readJournal(l.journal, QStringLiteral("SER00003")))
            if (j.operation == QLatin1String("SoftTrigger") || j.operation == QLatin1String("SetTriggerMode")
                || j.operation == QLatin1String("SetExternalTrigger"))
                soft.append(j.operation + QLatin1Char(' ') + j.args + j.result);
        QCOMPARE(soft, (QStringList{"SetTriggerMode 1", "SoftTrigger taken", "SetTriggerMode 2",
                                    "SoftTrigger ignored", "SetExternalTrigger false"}));
    }

    void lossAndReconnectAcrossThreads()
    {
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00004"))});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00004"));
        QVERIFY(cam && startLikeView(cam, true));

        std::atomic<QThread*> emitter{nullptr};
        connect(cam, &CameraInterface::sigCameraLost, cam, [&] { emitter = QThread::currentThread(); },
                Qt::DirectConnection);
        QObject receiver;
        QThread* deliveredIn = nullptr;
        connect(cam, &CameraInterface::sigCameraLost, &receiver, [&] { deliveredIn = QThread::currentThread(); });
        QSignalSpy lost(cam, &CameraInterface::sigCameraLost);

        QCOMPARE(control(l.socket, QStringLiteral("lose SER00004")), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(deliveredIn != nullptr, 5000);
        QVERIFY(emitter.load() != QThread::currentThread());   // the plug-in's own thread
        QCOMPARE(deliveredIn, QThread::currentThread());        // queued to the receiver
        QCOMPARE(lost.count(), 1);
        // A second loss while down is not signalled again.
        QCOMPARE(control(l.socket, QStringLiteral("lose SER00004")), QStringLiteral("ok"));

        QByteArray buf(64 * 48 * 4, '\0');
        cam->OnCameraLost();
        QVERIFY(!cam->Reconnect());
        QCOMPARE(control(l.socket, QStringLiteral("trigger SER00004")), QStringLiteral("ok ignored"));
        QVERIFY(!cam->GrabImage(buf.data()));
        QVERIFY(!cam->Reconnect());

        QCOMPARE(control(l.socket, QStringLiteral("restore SER00004")), QStringLiteral("ok"));
        QVERIFY(cam->Reconnect());
        cam->ApplySettings(QJsonObject{{"sysUsage", true}});
        QVERIFY(control(l.socket, QStringLiteral("trigger SER00004")).startsWith(QLatin1String("ok 1")));
        QVERIFY(cam->GrabImage(buf.data()));
        QCOMPARE(lost.count(), 1);
    }

    void monoFramesAndMirrors()
    {
        const QJsonObject frames{{"generator", QJsonObject{{"seed", 3}}}};
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00005"), {{"frames", frames}})});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00005"));
        QVERIFY(cam && startLikeView(cam, true, false));
        QVERIFY(!cam->IsColor());
        QByteArray buf(64 * 48, '\0');
        control(l.socket, QStringLiteral("trigger SER00005"));
        QVERIFY(cam->GrabImage(buf.data()));
        const cv::Mat grey = expectedFrame(frames, 64, 48, 0, false);
        QCOMPARE(cv::norm(cv::Mat(48, 64, CV_8UC1, buf.data()), grey, cv::NORM_INF), 0.0);

        // The layout stays as opened: the caller's buffers were sized by it.
        cam->SetColorMode(true);
        QVERIFY(!cam->IsColor());
        cam->StopGrab();
        cam->SetHMirror(true);
        cam->StartGrab();
        control(l.socket, QStringLiteral("trigger SER00005"));
        QVERIFY(cam->GrabImage(buf.data()));
        cv::Mat flipped;
        cv::flip(expectedFrame(frames, 64, 48, 1, false), flipped, 1);
        QCOMPARE(cv::norm(cv::Mat(48, 64, CV_8UC1, buf.data()), flipped, cv::NORM_INF), 0.0);
    }

    void framesChangeThroughTheControlChannel()
    {
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00006"))});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00006"));
        QVERIFY(cam && startLikeView(cam, true));
        const QJsonObject frames{{"generator", QJsonObject{{"seed", 11}, {"defects", QJsonArray{QJsonObject{
                                                                  {"x", 20}, {"y", 20}, {"r", 4}, {"value", 255}}}}}}};
        QCOMPARE(control(l.socket, QStringLiteral("frame SER00006 ")
                                       + QString::fromUtf8(QJsonDocument(frames).toJson(QJsonDocument::Compact))),
                 QStringLiteral("ok 0"));
        QCOMPARE(control(l.socket, QStringLiteral("frame SER00006 {broken")).left(5), QStringLiteral("error"));
        control(l.socket, QStringLiteral("trigger SER00006"));
        QByteArray buf(64 * 48 * 4, '\0');
        QVERIFY(cam->GrabImage(buf.data()));
        QCOMPARE(cv::norm(cv::Mat(48, 64, CV_8UC4, buf.data()), expectedFrame(frames, 64, 48, 0, true), cv::NORM_INF),
                 0.0);
        QCOMPARE(control(l.socket, QStringLiteral("trigger NOSUCH")), QStringLiteral("error unknown camera NOSUCH"));
    }

    // A still source's frame is delivered again without being made again:
    // the next frame after a new source (or a new layout) is the new one.
    void stillFramesFollowTheirSource()
    {
        const QJsonObject first{{"generator", QJsonObject{{"seed", 12}, {"rotation", 3}}}};
        const QJsonObject second{{"generator", QJsonObject{{"seed", 13}, {"shift", QJsonArray{2, 1}}}}};
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00016"), {{"frames", first}})});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00016"));
        QVERIFY(cam && startLikeView(cam, true));
        QByteArray buf(64 * 48 * 4, '\0');
        auto shows = [&](const cv::Mat& want) {
            return cv::norm(cv::Mat(48, 64, CV_8UC4, buf.data()), want, cv::NORM_INF) == 0.0;
        };
        for (int k = 0; k < 2; ++k) {
            control(l.socket, QStringLiteral("trigger SER00016"));
            QVERIFY(waitGrab(cam, buf.data()));
            QVERIFY(shows(expectedFrame(first, 64, 48, 0, true)));
        }
        QVERIFY(control(l.socket, QStringLiteral("frame SER00016 ")
                                      + QString::fromUtf8(QJsonDocument(second).toJson(QJsonDocument::Compact)))
                    .startsWith(QLatin1String("ok")));
        control(l.socket, QStringLiteral("trigger SER00016"));
        QVERIFY(waitGrab(cam, buf.data()));
        QVERIFY(shows(expectedFrame(second, 64, 48, 0, true)));
        cam->StopGrab();
        cam->SetVMirror(true);
        cam->StartGrab();
        control(l.socket, QStringLiteral("trigger SER00016"));
        QVERIFY(waitGrab(cam, buf.data()));
        cv::Mat flipped;
        cv::flip(expectedFrame(second, 64, 48, 0, true), flipped, 0);
        QVERIFY(shows(flipped));
    }

    void infraredTemperature()
    {
        Loaded l = load(QStringLiteral("real"),
                        QJsonArray{camera(QStringLiteral("IR000001"), {{"kind", 3}, {"temperature", 21}}),
                                   camera(QStringLiteral("VIS00001"))});
        CameraInterface* ir = create(l.plugin, QStringLiteral("IR000001"));
        CameraInterface* vis = create(l.plugin, QStringLiteral("VIS00001"));
        QVERIFY(ir && vis);
        QCOMPARE(ir->CameraKind(), 3);
        QCOMPARE(vis->CameraKind(), 1);
        auto query = [](CameraInterface* c, int detect, int roi) {
            QVariant out(0);
            c->GetParam(QVariant(QJsonObject{{"detect", detect}, {"funcNO", roi}}), out, 0);
            return out.toInt();
        };
        QCOMPARE(query(ir, 0, 0), 21);
        QCOMPARE(control(l.socket, QStringLiteral("temp IR000001 85")), QStringLiteral("ok"));
        QCOMPARE(control(l.socket, QStringLiteral("temp IR000001 140 2 5")), QStringLiteral("ok"));
        QCOMPARE(query(ir, 0, 0), 85);
        QCOMPARE(query(ir, 2, 5), 140);
        QCOMPARE(query(vis, 2, 5), 0);
        QCOMPARE(control(l.socket, QStringLiteral("temp IR000001 hot")).left(5), QStringLiteral("error"));
    }

    void openFailuresDefaultsAndRanges()
    {
        Loaded l = load(QStringLiteral("real"),
                        QJsonArray{camera(QStringLiteral("SER00007"),
                                          {{"openFail", 1}, {"defaults", QJsonObject{{"exposeTime", 2500}}},
                                           {"ranges", QJsonObject{{"gain", QJsonArray{1, 16}}}}})});
        CameraInterface* cam = create(l.plugin, QStringLiteral("SER00007"));
        QVERIFY(cam);
        QVERIFY(!cam->Open());
        QVERIFY(!cam->IsOpen());
        QVERIFY(cam->Open());
        QVERIFY(cam->IsOpen());
        QJsonObject defaults{{"exposeTime", 1}, {"gamma", 1}, {"unknownKey", 7}};
        cam->GetDefaultSettings(defaults, 0);
        QCOMPARE(defaults.value("exposeTime").toInt(), 2500);
        QCOMPARE(defaults.value("gamma").toInt(), 50);
        QCOMPARE(defaults.value("unknownKey").toInt(), 7);
        QVERIFY(defaults.value("isHMirror").isDouble());
        int lo = -1, hi = -1;
        cam->GetGainRange(&lo, &hi);
        QCOMPARE(lo, 1);
        QCOMPARE(hi, 16);
        cam->GetExposeTimeRange(&lo, &hi);
        QVERIFY(lo < hi);
        QCOMPARE(control(l.socket, QStringLiteral("openfail SER00007 -1")), QStringLiteral("ok"));
        cam->Close();
        QVERIFY(!cam->Open());
    }

    void analogFaceCameraPushesFrames()
    {
        Loaded l = load(QStringLiteral("analog"), QJsonArray{camera(QStringLiteral("FACE0001"))});
        QVERIFY(l.plugin);
        QCOMPARE(l.plugin->PluginName(), QStringLiteral("com.zel.corvane.camerainterface.CameraAnalog"));
        const QVector<_cameraInfo> infos = l.plugin->EnumCameras();
        QCOMPARE(infos.size(), 1);
        QVERIFY(infos.at(0).isFaceCamera());
        CameraInterface* cam = l.plugin->CreateCamera(infos.at(0));
        QVERIFY(cam);
        QVERIFY(cam->IsUseFaceRecongnize());
        QCOMPARE(readJournal(l.journal, QStringLiteral("FACE0001")).last().operation,
                 QStringLiteral("IsUseFaceRecongnize"));
        QSignalSpy frames(cam, &CameraInterface::sigCaptureCompleted);
        QVERIFY(cam->Open());
        cam->StartGrab();
        cam->SetColorMode(true);
        QVERIFY(frames.wait(5000));
        const cv::Mat m = frames.first().first().value<cv::Mat>();
        QCOMPARE(m.cols, 64);
        QCOMPARE(m.rows, 48);
        cam->StopGrab();
        cam->Close();
        QVERIFY(!cam->IsOpen());
    }

    // The camera objects allow GrabImage off the GUI thread: each camera is
    // grabbed on a thread of its own, all at once, while its frames change
    // between two plain pictures. Every frame delivered is whole (one of the
    // two, never parts of both) and is the camera's own.
    void grabsOfSeveralCamerasFromThreadsAtOnce()
    {
        constexpr int kCameras = 4, kWidth = 320, kHeight = 240, kFresh = 20;
        // blue, green, red of picture k of camera c, and its pixel word
        auto shade = [](int c, int k) { return cv::Scalar(30 + 50 * k, k ? 200 : 10, 20 + 40 * c); };
        auto word = [&](int c, int k) {
            const cv::Scalar b = shade(c, k);
            return uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16;
        };
        QJsonArray cams;
        for (int c = 0; c < kCameras; ++c) {
            const QString folder = m_tmp.filePath(QStringLiteral("shades%1").arg(c));
            QDir().mkpath(folder);
            for (int k = 0; k < 2; ++k)
                QVERIFY(cv::imwrite(QStringLiteral("%1/%2.png").arg(folder).arg(k).toStdString(),
                                    cv::Mat(kHeight, kWidth, CV_8UC3, shade(c, k))));
            cams << camera(QStringLiteral("SHADE%1").arg(c),
                           QJsonObject{{"width", kWidth}, {"height", kHeight}, {"fps", 100},
                                       {"frames", QJsonObject{{"folder", folder}}}});
        }
        Loaded l = load(QStringLiteral("virtual"), cams);
        QVERIFY(l.plugin);
        std::vector<CameraInterface*> objects;
        for (int c = 0; c < kCameras; ++c) {
            objects.push_back(create(l.plugin, QStringLiteral("SHADE%1").arg(c)));
            QVERIFY(objects.back());
            QVERIFY(objects.back()->property(kGrabOnAnyThread).toBool());
            QVERIFY(startLikeView(objects.back(), false));
        }
        std::atomic<int> wrong {0};
        std::vector<std::array<int, 2>> seen(kCameras, std::array<int, 2> {{0, 0}});
        std::vector<std::thread> threads;
        for (int c = 0; c < kCameras; ++c)
            threads.emplace_back([&, c] {
                std::vector<uint32_t> buf(size_t(kWidth) * kHeight);
                QElapsedTimer t;
                t.start();
                for (int fresh = 0; fresh < kFresh && t.elapsed() < 10000;) {
                    if (!objects[size_t(c)]->GrabImage(reinterpret_cast<char*>(buf.data()))) {
                        QThread::yieldCurrentThread();
                        continue;
                    }
                    ++fresh;
                    int which = -1;
                    for (int k = 0; k < 2; ++k)
                        if ((buf.front() & 0xFFFFFFu) == word(c, k))
                            which = k;
                    const bool whole = std::all_of(buf.begin(), buf.end(), [&](uint32_t p) {
                        return (p & 0xFFFFFFu) == (buf.front() & 0xFFFFFFu);
                    });
                    if (which < 0 || !whole)
                        ++wrong;
                    else
                        ++seen[size_t(c)][size_t(which)];
                }
            });
        for (std::thread& t : threads)
            t.join();
        QCOMPARE(wrong.load(), 0);
        for (int c = 0; c < kCameras; ++c) {
            QCOMPARE(seen[size_t(c)][0] + seen[size_t(c)][1], kFresh);
            QVERIFY(seen[size_t(c)][0] > 0 && seen[size_t(c)][1] > 0); // the frames changed meanwhile
            objects[size_t(c)]->StopGrab();
            objects[size_t(c)]->Close();
            delete objects[size_t(c)];
        }
    }

    void enumCamerasFromTwoThreads()
    {
        Loaded l = load(QStringLiteral("analog"), QJsonArray{camera(QStringLiteral("FACE0002"))});
        std::atomic<int> bad{0};
        std::thread other([&] {
            for (int i = 0; i < 300; ++i) {
                if (l.plugin->EnumCameras().size() != 1 || l.plugin->PluginName().isEmpty())
                    ++bad;
            }
        });
        for (int i = 0; i < 300; ++i) {
            if (l.plugin->EnumCameras().size() != 1 || l.plugin->PluginName().isEmpty())
                ++bad;
        }
        other.join();
        QCOMPARE(bad.load(), 0);
    }

    // The folder or socket as an absolute path, or relative to where the
    // client is started.
    void commandLineClient_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<bool>("relative");
        QTest::newRow("folder, absolute") << "-d" << false;
        QTest::newRow("folder, relative") << "-d" << true;
        QTest::newRow("socket, absolute") << "-s" << false;
        QTest::newRow("socket, relative") << "-s" << true;
    }
    void commandLineClient()
    {
#ifndef SIMCAMCTL_PATH
        QSKIP("simcamctl is not part of this build");
#else
        QFETCH(QString, option);
        QFETCH(bool, relative);
        Loaded l = load(QStringLiteral("real"), QJsonArray{camera(QStringLiteral("SER00008"))});
        QVERIFY(l.plugin);
        QString where = option == QLatin1String("-d") ? l.dir : l.socket;
        QProcess p;
        if (relative) {
            const QFileInfo info(where);
            p.setWorkingDirectory(info.dir().absolutePath() + QStringLiteral("/.."));
            where = info.dir().dirName() + QLatin1Char('/') + info.fileName();
        }
        p.start(QStringLiteral(SIMCAMCTL_PATH), {option, where, "state", "SER00008"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 0);
        const QByteArray out = p.readAllStandardOutput().trimmed();
        QVERIFY(out.startsWith("ok {"));
        const QJsonObject state = QJsonDocument::fromJson(out.mid(3)).object();
        QCOMPARE(state.value("serial").toString(), QStringLiteral("SER00008"));
        QCOMPARE(state.value("open").toBool(), false);

        p.start(QStringLiteral(SIMCAMCTL_PATH), {"-s", l.socket, "lose", "NOSUCH"});
        QVERIFY(p.waitForFinished(10000));
        QCOMPARE(p.exitCode(), 1);
#endif
    }

    void virtualPluginWithoutConfigurationOffersTwoMovingCameras_data()
    {
        QTest::addColumn<bool>("withFile");
        QTest::newRow("no file") << false;
        QTest::newRow("file without the section") << true;
    }
    void virtualPluginWithoutConfigurationOffersTwoMovingCameras()
    {
        QFETCH(bool, withFile);
        const QString root = m_tmp.filePath(QStringLiteral("noconfig%1").arg(withFile));
        const QString dir = makePluginFolder(
            root, {"virtual"}, QJsonObject{{"real", QJsonObject{{"cameras", QJsonArray{camera("CAMR0001")}}}}});
        if (!withFile)
            QFile::remove(dir + QStringLiteral("/simcameras.json"));
        QPluginLoader loader(dir + QStringLiteral("/libsimcamera_virtual.so"));
        auto* plugin = qobject_cast<CameraInterface*>(loader.instance());
        QVERIFY(plugin);
        QCOMPARE(plugin->CameraKind(), 0);
        const QVector<_cameraInfo> infos = plugin->EnumCameras();
        QCOMPARE(infos.size(), 2);
        CameraInterface* cam = plugin->CreateCamera(infos.at(0));
        QVERIFY(cam && startLikeView(cam, false));
        int w = 0, h = 0;
        cam->GetSize(&w, &h);
        QByteArray a(w * h * 4, '\0'), b(w * h * 4, '\0');
        QVERIFY(waitGrab(cam, a.data()));
        QVERIFY(waitGrab(cam, b.data()));
        QVERIFY(a != b);
        cam->StopGrab();
    }
};

QTEST_MAIN(TstSimCamera)
#include "tst_simcamera.moc"
