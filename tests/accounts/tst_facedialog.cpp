// The face dialog and the face camera's settings dialog on their own: the
// crop and conversion of frames of every form, the still-image gate, the
// preview, the registration countdown and the two modes; the settings
// dialog's boxes, live values and picture.
#include "accountfacedlg.h"
#include "accountparamdlg.h"
#include "accounttestutil.h"
#include "edit.h"
#include "facetestutil.h"

#include <QLabel>
#include <QSignalSpy>
#include <QtTest>

using namespace facetest;

class TstFaceDialog : public QObject
{
    Q_OBJECT

    // A frame whose every value is v (plus the row number, so rows differ).
    static cv::Mat frame(int w, int h, int type, int v)
    {
        cv::Mat m(h, w, type, cv::Scalar::all(v));
        for (int r = 0; r < h; ++r)
            m.row(r) += cv::Scalar::all(r % 7);
        return m;
    }

    std::unique_ptr<acctest::WorkFolder> m_work;

private slots:
    void initTestCase()
    {
        acctest::initGuiCase();
        registerCameraMetaTypes();
        m_work = std::make_unique<acctest::WorkFolder>();
    }
    void cleanupTestCase()
    {
        acctest::deletePads();
        m_work.reset();
    }
    void init() { AccountFaceRecognizeDlg::resetStillGate(); }

    // Frames in a row and the stills they give: identical frames are still
    // (+infinity dB); exactly 20 dB is not.
    void stillGate_data()
    {
        QTest::addColumn<QVector<int>>("offsets"); // per frame: added to every value of the base frame
        QTest::addColumn<QVector<int>>("quarterJumps"); // per frame: one value in four off by this
        QTest::addColumn<int>("stills");
        QTest::newRow("3 identical") << QVector<int>{0, 0, 0} << QVector<int>{0, 0, 0} << 1;
        QTest::newRow("4 identical") << QVector<int>{0, 0, 0, 0} << QVector<int>{0, 0, 0, 0} << 1;
        QTest::newRow("5 identical") << QVector<int>{0, 0, 0, 0, 0} << QVector<int>{0, 0, 0, 0, 0} << 2;
        QTest::newRow("2 identical") << QVector<int>{0, 0} << QVector<int>{0, 0} << 0;
        // +1 everywhere: 48.13 dB, still.
        QTest::newRow("drift of 1") << QVector<int>{0, 1, 2} << QVector<int>{0, 0, 0} << 1;
        // The third frame is exactly 20 dB from the second: the count starts again.
        QTest::newRow("20 dB resets") << QVector<int>{0, 0, 0} << QVector<int>{0, 0, 51} << 0;
        QTest::newRow("20 dB then 3 still") << QVector<int>{0, 0, 0, 0, 0} << QVector<int>{0, 0, 51, 51, 51} << 1;
    }
    void stillGate()
    {
        QFETCH(QVector<int>, offsets);
        QFETCH(QVector<int>, quarterJumps);
        QFETCH(int, stills);
        AccountFaceRecognizeDlg dlg;
        dlg.isRecognize = true;
        QSignalSpy spy(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage);
        // 16 x 8 BGR frames: the dialog looks at the centre 8 x 8.
        cv::Mat base(8, 16, CV_8UC3);
        cv::randu(base, cv::Scalar::all(60), cv::Scalar::all(150));
        for (int i = 0; i < offsets.size(); ++i) {
            cv::Mat f = base + cv::Scalar::all(offsets.at(i));
            if (quarterJumps.at(i)) {
                cv::Mat centre = f(cv::Rect(4, 0, 8, 8));
                for (int r = 0; r < 8; ++r)
                    for (int c = 0; c < 8 * 3; c += 4)
                        centre.ptr<uchar>(r)[c] = uchar(centre.ptr<uchar>(r)[c] + quarterJumps.at(i));
            }
            dlg.slotCaptureCompleted(f);
        }
        QCOMPARE(spy.size(), stills);
        for (const QList<QVariant>& s : qAsConst(spy)) {
            const cv::Mat still = s.first().value<cv::Mat>();
            QCOMPARE(still.cols, 8);
            QCOMPARE(still.rows, 8);
            QCOMPARE(still.type(), CV_8UC3);
        }
    }

    void noStillsWhileRecognitionIsOff()
    {
        AccountFaceRecognizeDlg dlg;
        QSignalSpy spy(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage);
        const cv::Mat f = frame(64, 48, CV_8UC3, 90);
        for (int i = 0; i < 6; ++i)
            dlg.slotCaptureCompleted(f);
        QCOMPARE(spy.size(), 0);
        // The previous frame is kept meanwhile, so recognition starts counting at once.
        dlg.isRecognize = true;
        dlg.slotCaptureCompleted(f);
        dlg.slotCaptureCompleted(f);
        QCOMPARE(spy.size(), 1);
    }

    // The previous frame is shared by every face dialog.
    void gateContinuesInTheNextDialog()
    {
        const cv::Mat f = frame(64, 48, CV_8UC3, 90);
        {
            AccountFaceRecognizeDlg first;
            first.slotCaptureCompleted(f);
        }
        AccountFaceRecognizeDlg second;
        second.isRecognize = true;
        QSignalSpy spy(&second, &AccountFaceRecognizeDlg::sigRecognizeImage);
        second.slotCaptureCompleted(f);
        second.slotCaptureCompleted(f);
        QCOMPARE(spy.size(), 1);
    }

    // Grey, BGR and BGRA frames give the same BGR crop; other forms are skipped.
    void framesOfEveryForm_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("used");
        QTest::newRow("grey") << int(CV_8UC1) << true;
        QTest::newRow("BGR") << int(CV_8UC3) << true;
        QTest::newRow("BGRA") << int(CV_8UC4) << true;
        QTest::newRow("two channels") << int(CV_8UC2) << false;
        QTest::newRow("16-bit BGR") << int(CV_16UC3) << false;
        QTest::newRow("float grey") << int(CV_32FC1) << false;
    }
    void framesOfEveryForm()
    {
        QFETCH(int, type);
        QFETCH(bool, used);
        AccountFaceRecognizeDlg dlg;
        cv::Mat bgr = picture("face_one.png", cv::Size(640, 480));
        cv::Mat f;
        switch (type) {
        case CV_8UC1: cv::cvtColor(bgr, f, cv::COLOR_BGR2GRAY); break;
        case CV_8UC3: f = bgr; break;
        case CV_8UC4: cv::cvtColor(bgr, f, cv::COLOR_BGR2BGRA); break;
        default: f = cv::Mat(480, 640, type, cv::Scalar::all(3)); break;
        }
        if (!used)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("face dialog skips camera frames of type"));
        dlg.slotCaptureCompleted(f);
        dlg.slotCaptureCompleted(f); // logged once
        if (!used) {
            QVERIFY(dlg.currentFrame().empty());
            QVERIFY(dlg.videoLabel()->pixmap(Qt::ReturnByValue).isNull());
            return;
        }
        QCOMPARE(dlg.cropRect(), QRect(160, 0, 320, 480));
        const cv::Mat& cur = dlg.currentFrame();
        QCOMPARE(cur.type(), CV_8UC3);
        QCOMPARE(cur.cols, 320);
        QCOMPARE(cur.rows, 480);
        cv::Mat expected = bgr(cv::Rect(160, 0, 320, 480));
        if (type == CV_8UC1) {
            cv::Mat g;
            cv::cvtColor(expected, g, cv::COLOR_BGR2GRAY);
            cv::cvtColor(g, expected, cv::COLOR_GRAY2BGR);
        }
        QCOMPARE(cv::norm(cur, expected, cv::NORM_INF), 0.0);
        // Shown at the largest size that fits 640 x 480.
        QCOMPARE(dlg.videoLabel()->pixmap(Qt::ReturnByValue).size(), QSize(320, 480));
    }

    void sizeOrFormChangeStartsCountingAgain()
    {
        AccountFaceRecognizeDlg dlg;
        dlg.isRecognize = true;
        QSignalSpy spy(&dlg, &AccountFaceRecognizeDlg::sigRecognizeImage);
        const cv::Mat small = frame(64, 48, CV_8UC3, 90);
        const cv::Mat large = frame(128, 96, CV_8UC3, 90);
        const cv::Mat grey = frame(64, 48, CV_8UC1, 90);
        dlg.slotCaptureCompleted(small);
        dlg.slotCaptureCompleted(small);  // one still comparison
        dlg.slotCaptureCompleted(large);  // another size: counting starts again
        dlg.slotCaptureCompleted(large);
        QCOMPARE(spy.size(), 0);
        dlg.slotCaptureCompleted(large);
        QCOMPARE(spy.size(), 1);
        QCOMPARE(dlg.currentFrame().cols, 64);
        // Grey of the same values at the first size: converted to BGR, it is the same picture.
        dlg.slotCaptureCompleted(small);
        dlg.slotCaptureCompleted(grey);
        dlg.slotCaptureCompleted(grey);
        QCOMPARE(spy.size(), 2);
        dlg.slotCaptureCompleted(cv::Mat());
        dlg.slotCaptureCompleted(cv::Mat(48, 1, CV_8UC3, cv::Scalar::all(1))); // nothing to crop
        QCOMPARE(dlg.currentFrame().cols, 32);
    }

    void previewDrawsFaceBoxesAndCountdown()
    {
        AccountFaceRecognizeDlg dlg;
        const cv::Mat black(480, 640, CV_8UC3, cv::Scalar::all(0));
        dlg.slotCaptureCompleted(black);
        const QImage plain = dlg.videoLabel()->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(plain.pixelColor(110, 110), QColor(0, 0, 0));
        dlg.slotFacePosition({QRect(100, 100, 50, 60)});
        dlg.slotCaptureCompleted(black);
        const QImage boxed = dlg.videoLabel()->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(boxed.pixelColor(100, 130), QColor(Qt::green));
        QCOMPARE(boxed.pixelColor(125, 130), QColor(0, 0, 0));
        dlg.countdown = 2;
        dlg.slotCaptureCompleted(black);
        const QImage counting = dlg.videoLabel()->pixmap(Qt::ReturnByValue).toImage();
        int green = 0;
        for (int y = 0; y < counting.height(); ++y)
            for (int x = 0; x < counting.width(); ++x)
                green += counting.pixelColor(x, y).green() > 128 ? 1 : 0;
        QVERIFY2(green > 5000, qPrintable(QString::number(green)));
    }

    void modes()
    {
        AccountFaceRecognizeDlg dlg;
        dlg.show();
        QCOMPARE(dlg.width(), 680);
        QVERIFY(dlg.passwordButton()->isVisible());
        QVERIFY(!dlg.registerButton()->isVisible());
        QVERIFY(!dlg.deleteButton()->isVisible());
        QVERIFY(!dlg.registeredLabel()->isVisible());
        QCOMPARE(dlg.registerButton()->objectName(), QStringLiteral("registerBtn"));
        QCOMPARE(dlg.deleteButton()->objectName(), QStringLiteral("deleteBtn"));
        QCOMPARE(dlg.exitButton()->objectName(), QStringLiteral("cancelBtn"));
        dlg.setRegizeterMode(true);
        QTRY_COMPARE(dlg.width(), 1360);
        QVERIFY(!dlg.passwordButton()->isVisible());
        QVERIFY(dlg.registerButton()->isVisible());
        QVERIFY(dlg.deleteButton()->isVisible());
        QVERIFY(dlg.registeredLabel()->isVisible());
        dlg.setRegizeterMode(true);
        QCOMPARE(dlg.width(), 1360);

        QSignalSpy password(&dlg, &AccountFaceRecognizeDlg::sigUsePassword);
        QSignalSpy del(&dlg, &AccountFaceRecognizeDlg::sigDeleteFace);
        dlg.passwordButton()->click();
        dlg.deleteButton()->click();
        QCOMPARE(password.size(), 1);
        QCOMPARE(del.size(), 1);
        dlg.exitButton()->click();
        QCOMPARE(dlg.result(), int(QDialog::Rejected));
    }

    void registrationCountdown()
    {
        AccountFaceRecognizeDlg dlg;
        dlg.setRegizeterMode(true);
        dlg.setCountdownIntervalMs(20);
        QCOMPARE(dlg.countdown, -1);
        dlg.registerButton()->click();
        QCOMPARE(dlg.countdown, 3);
        QCOMPARE(dlg.registerButton()->text(), QStringLiteral("注册中"));
        QVERIFY(!dlg.isRecognize);
        QTRY_VERIFY_WITH_TIMEOUT(dlg.isRecognize, 5000);
        QCOMPARE(dlg.countdown, -1);
        // A position only draws: it may come from an earlier dialog's job.
        dlg.slotFacePosition({QRect(1, 2, 30, 40)});
        QVERIFY(dlg.isRecognize);
        QCOMPARE(dlg.faceRects, QVector<QRect>{QRect(1, 2, 30, 40)});
        // The capture's own first result with faces ends it.
        dlg.endRegisterCapture();
        QVERIFY(!dlg.isRecognize);
        QCOMPARE(dlg.registerButton()->text(), QStringLiteral("开始注册"));
    }

    void clickDuringCountdownStartsAgain()
    {
        AccountFaceRecognizeDlg dlg;
        dlg.setRegizeterMode(true);
        dlg.setCountdownIntervalMs(600000); // no step comes during the case
        dlg.registerButton()->click();
        dlg.countdown = 1; // as if two steps had passed
        dlg.registerButton()->click();
        QCOMPARE(dlg.countdown, 3);
        QVERIFY(!dlg.isRecognize);
    }

    void loginModeKeepsRecognising()
    {
        AccountFaceRecognizeDlg dlg;
        dlg.isRecognize = true;
        dlg.slotFacePosition({QRect(1, 2, 30, 40)});
        QVERIFY(dlg.isRecognize);
    }

    void registeredPicture()
    {
        acctest::WorkFolder& work = *m_work;
        AccountFaceRecognizeDlg dlg;
        dlg.setRegizeterMode(true);
        dlg.updateRegister(work.file("missing.bmp"));
        QVERIFY(dlg.registeredPicture().isNull());
        QImage img(320, 480, QImage::Format_RGB32);
        img.fill(Qt::red);
        QVERIFY(img.save(work.file("p.bmp"), "bmp"));
        dlg.updateRegister(work.file("p.bmp"));
        QCOMPARE(dlg.registeredPicture().size(), QSize(320, 480));
        QCOMPARE(dlg.registeredLabel()->pixmap(Qt::ReturnByValue).size(), QSize(320, 480));
        dlg.updateRegister(QString());
        QVERIFY(dlg.registeredPicture().isNull());
    }

    // ---------------------------------------------------------------- camera settings dialog

    void cameraDialogReportsEveryValue()
    {
        CameraParamDlg dlg;
        QSignalSpy values(&dlg, &CameraParamDlg::valueChange);
        const QJsonObject stored{{"exposeTime", 45}, {"adjustPlus", 20}, {"sharp", 60}, {"contrast", 5},
                                 {"gamma", 110}};
        dlg.init(stored);
        QCOMPARE(values.size(), 5);
        QJsonObject reported;
        for (const QList<QVariant>& v : qAsConst(values))
            reported.insert(v.at(0).toString(), v.at(1).toInt());
        QCOMPARE(reported, stored);
        QJsonObject saved;
        dlg.save(saved);
        QCOMPARE(saved, stored);
    }

    void cameraDialogClampsToItsRanges_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<int>("given");
        QTest::addColumn<int>("kept");
        QTest::newRow("exposure below") << "exposeTime" << 0 << 1;
        QTest::newRow("exposure above") << "exposeTime" << 5000 << 1000;
        QTest::newRow("gain above") << "adjustPlus" << 65 << 64;
        QTest::newRow("sharp above") << "sharp" << 101 << 100;
        QTest::newRow("contrast above") << "contrast" << 201 << 200;
        QTest::newRow("gamma above") << "gamma" << 251 << 250;
        QTest::newRow("gamma below") << "gamma" << -1 << 0;
    }
    void cameraDialogClampsToItsRanges()
    {
        QFETCH(QString, key);
        QFETCH(int, given);
        QFETCH(int, kept);
        CameraParamDlg dlg;
        dlg.init(QJsonObject{{key, given}});
        QJsonObject saved;
        dlg.save(saved);
        QCOMPARE(saved.value(key).toInt(), kept);
    }

    void cameraDialogShowsFramesOfEveryForm_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("shown");
        QTest::newRow("grey") << int(CV_8UC1) << true;
        QTest::newRow("BGR") << int(CV_8UC3) << true;
        QTest::newRow("BGRA") << int(CV_8UC4) << true;
        QTest::newRow("16-bit") << int(CV_16UC3) << false;
    }
    void cameraDialogShowsFramesOfEveryForm()
    {
        QFETCH(int, type);
        QFETCH(bool, shown);
        CameraParamDlg dlg;
        QSignalSpy shownSpy(&dlg, &CameraParamDlg::dialogShown);
        dlg.show();
        QCOMPARE(shownSpy.size(), 1);
        cv::Mat f(600, 800, type, cv::Scalar(0, 0, 200, 255)); // red in BGR
        dlg.slotCaptureCompleted(f);
        if (!shown) {
            QVERIFY(dlg.pictureLabel()->pixmap(Qt::ReturnByValue).isNull());
            return;
        }
        const QImage img = dlg.pictureLabel()->pixmap(Qt::ReturnByValue).toImage();
        QCOMPARE(img.size(), QSize(640, 480));
        if (type != CV_8UC1)
            QCOMPARE(img.pixelColor(320, 240), QColor(200, 0, 0));
    }
};

QTEST_MAIN(TstFaceDialog)
#include "tst_facedialog.moc"
