// The recogniser: training, position correction and the verdict of every function type.
#include "recogrig.h"

#include "lanstr.h"
#include "testimages.h"

#include <QtTest>

namespace {

cv::Mat flat(int w, int h, int v, int type = CV_8UC1) { return cv::Mat(h, w, type, cv::Scalar::all(v)); }

cv::Mat texture(int w, int h, int seed)
{
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat t(h, w, CV_8UC1);
    rng.fill(t, cv::RNG::UNIFORM, 60, 160);
    cv::GaussianBlur(t, t, cv::Size(5, 5), 0);
    return t;
}

// The lines of one kind the call logs (they still reach the test log).
QStringList* g_lines = nullptr;
QtMsgType g_kind = QtInfoMsg;
QtMessageHandler g_previousHandler = nullptr;
void keepLine(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_lines && type == g_kind)
        g_lines->append(text);
    g_previousHandler(type, context, text);
}
template <typename F>
QStringList logLines(QtMsgType kind, F&& call)
{
    QStringList lines;
    g_lines = &lines;
    g_kind = kind;
    g_previousHandler = qInstallMessageHandler(keepLine);
    call();
    qInstallMessageHandler(g_previousHandler);
    g_lines = nullptr;
    return lines;
}
template <typename F>
QStringList infoLines(F&& call)
{
    return logLines(QtInfoMsg, std::forward<F>(call));
}

// A position ROI on a smooth template frame (the one returned) with its shape
// made over the whole frame (cannyT 7002) and searched in (160, 110, 340 x 300);
// cannyT is setupCannyT while the template and the ROI are set.
cv::Mat positionShapeInSearchArea(RecogRig& rig, int w, int h, int setupCannyT)
{
    rig.para.isFindShape = 1;
    rig.para.angle = 10;
    rig.para.cannyT = setupCannyT;
    const cv::Mat frame = smoothFrame(w, h, 41);
    rig.setTemplate(0, 0, frame);
    rig.addRect(0, FUNC_POSITION, 200, 150, 260, 220);
    CammerRecong& rc = rig.recogniser();
    rig.para.cannyT = 7002;
    rc.CreateShape(0);
    rc.searchRect[0] = cv::Rect(160, 110, 340, 300);
    return frame;
}

}  // namespace

class TstRecog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fillLanStrTable(); }

    void thresholdBand_data()
    {
        QTest::addColumn<int>("lo");
        QTest::addColumn<int>("hi");
        QTest::addColumn<int>("count");  // of the values 0..255, one pixel each
        QTest::newRow("inclusive") << 10 << 20 << 11;
        QTest::newRow("single") << 7 << 7 << 1;
        QTest::newRow("empty") << 20 << 10 << 0;
        QTest::newRow("all") << 0 << 255 << 256;
        QTest::newRow("beyond") << -5 << 300 << 256;
    }
    void thresholdBand()
    {
        QFETCH(int, lo);
        QFETCH(int, hi);
        QFETCH(int, count);
        cv::Mat ramp(1, 256, CV_8UC1);
        for (int i = 0; i < 256; ++i)
            ramp.at<uchar>(0, i) = uchar(i);
        cv::Mat dst;
        CammerRecong::ThresholdFUNC(ramp, dst, lo, hi);
        QCOMPARE(cv::countNonZero(dst), count);
        if (count > 0 && count < 256)
            QCOMPARE(int(dst.at<uchar>(0, std::max(lo, 0))), 255);
    }

    void positionTemplateAndSearchArea()
    {
        {
            RecogRig rig(1280, 1024);
            rig.para.isFindShape = 1;
            rig.setTemplate(1, 0, smoothFrame(1280, 1024, 2));
            CammerRecong& rc = rig.recogniser();
            rc.CreateShape(1);
            QCOMPARE(rc.shapeCenterX[1], 800);
            QCOMPARE(rc.shapeCenterY[1], 640);
            QCOMPARE(rc.searchRect[1], cv::Rect(0, 0, 1280, 1024));
        }
        RecogRig rig(640, 480);
        rig.para.isFindShape = 1;
        rig.para.cannyT = 20;
        rig.setTemplate(0, 0, smoothFrame(640, 480, 3));
        rig.addRect(0, FUNC_SPOT, 10, 10, 30, 30);
        rig.addRect(0, FUNC_POSITION, 100, 100, 50, 40);
        rig.addRect(0, FUNC_POSITION, 5, 5, 50, 40);  // only the first position ROI counts
        CammerRecong& rc = rig.recogniser();
        rc.CreateShape(0);
        QCOMPARE(rc.searchRect[0], cv::Rect(80, 80, 90, 80));
        QCOMPARE(rc.shapeCenterX[0], 125);
        QCOMPARE(rc.shapeCenterY[0], 120);
        // "isFindShape" off: nothing changes
        rig.para.isFindShape = 0;
        rig.p()->roiCount[0] = 0;
        rc.CreateShape(0);
        QCOMPARE(rc.searchRect[0], cv::Rect(80, 80, 90, 80));
    }

    void positionCorrection_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("ty");
        QTest::addColumn<double>("angle");
        QTest::addColumn<bool>("colour");
        QTest::addColumn<bool>("corrected");
        QTest::newRow("still") << 0 << 0 << 0.0 << false << true;
        QTest::newRow("shift") << 17 << -9 << 0.0 << false << true;
        QTest::newRow("turn") << 0 << 0 << -6.0 << false << true;
        QTest::newRow("turn and shift") << -12 << 8 << 8.5 << false << true;
        QTest::newRow("colour turn and shift") << 6 << 11 << -3.0 << true << true;
        QTest::newRow("beyond the range") << 0 << 0 << 30.0 << false << false;
    }
    void positionCorrection()
    {
        QFETCH(int, tx);
        QFETCH(int, ty);
        QFETCH(double, angle);
        QFETCH(bool, colour);
        QFETCH(bool, corrected);
        const int W = 640, H = 512;
        RecogRig rig(W, H, colour);
        rig.para.isFindShape = 1;
        rig.para.angle = 10;
        rig.para.cannyT = 7002;  // edge level 2: the smooth texture has gentle edges
        const cv::Mat grey = smoothFrame(W, H, 31);
        cv::Mat f1 = grey;
        if (colour) {
            std::vector<cv::Mat> ch{grey, grey, grey, flat(W, H, 0)};
            cv::merge(ch, f1);
        }
        rig.setTemplate(2, 0, f1);
        CammerRecong& rc = rig.recogniser();
        rc.CreateShape(2);
        QVERIFY(rc.shapeFinder[2].IsValid());
        const cv::Point c(rc.shapeCenterX[2], rc.shapeCenterY[2]);
        cv::Mat f2;
        TransformImage(f1, f2, cv::Point(tx, ty), c, angle);
        rig.setFrame(f2);
        std::fill(rig.view.algoFrame.begin(), rig.view.algoFrame.end(), 7);
        gRunDetect = 2;
        if (!corrected)
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QStringLiteral("^1号相机 运动校正失败，运行时间 \\d+$")));
        rc.ShapeMatch();
        const cv::Mat out = rig.plane(rig.view.algoFrame);
        if (!corrected) {
            QCOMPARE(cv::norm(out, f2, cv::NORM_INF), 0.0);
            return;
        }
        const cv::Rect inner(W / 4 + 40, H / 4 + 40, 3 * W / 4 - 80, 3 * H / 4 - 80);
        const double diff = cv::norm(out(inner), f1(inner), cv::NORM_INF);
        QVERIFY2(diff <= 2, qPrintable(QString::number(diff)));
        // switched off: the frame is taken as it is
        rig.para.isFindShape = 0;
        rc.ShapeMatch();
        QCOMPARE(cv::norm(out, f2, cv::NORM_INF), 0.0);
    }

    void positionCorrectionInSearchArea()
    {
        // A small "cannyT" confines the search to the template's neighbourhood.
        const int W = 640, H = 512;
        RecogRig rig(W, H);
        const cv::Mat f1 = positionShapeInSearchArea(rig, W, H, 40);
        CammerRecong& rc = rig.recogniser();
        // the same template with a 40-pixel search margin
        rig.para.cannyT = 40;
        cv::Mat f2;
        TransformImage(f1, f2, cv::Point(-7, 5), cv::Point(rc.shapeCenterX[0], rc.shapeCenterY[0]), 4.0);
        rig.setFrame(f2);
        gRunDetect = 0;
        rc.ShapeMatch();
        const cv::Rect inner(240, 190, 180, 140);
        const double diff = cv::norm(rig.plane(rig.view.algoFrame)(inner), f1(inner), cv::NORM_INF);
        QVERIFY2(diff <= 3, qPrintable(QString::number(diff)));
    }

    // The shift ShapeMatch applies, rounded from the exact correction once: with a
    // search area at (160, 110) and these turns, rounding the finder's whole-pixel
    // shift first and the moved one again is one pixel off.
    void positionShiftIsRoundedOnce_data()
    {
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("ty");
        QTest::newRow("-3 deg, (-5, 3)") << -3.0 << -5 << 3;
        QTest::newRow("-3 deg, (4, 4)") << -3.0 << 4 << 4;
        QTest::newRow("6.5 deg, (-7, 8)") << 6.5 << -7 << 8;
        QTest::newRow("6.5 deg, (6, -7)") << 6.5 << 6 << -7;
        QTest::newRow("no turn, (5, -3)") << 0.0 << 5 << -3;
    }
    void positionShiftIsRoundedOnce()
    {
        QFETCH(double, angle);
        QFETCH(int, tx);
        QFETCH(int, ty);
        const int W = 640, H = 512;
        RecogRig rig(W, H);
        const cv::Mat f1 = positionShapeInSearchArea(rig, W, H, 7002);
        CammerRecong& rc = rig.recogniser();
        const cv::Point c(rc.shapeCenterX[0], rc.shapeCenterY[0]);
        cv::Mat f2;
        TransformImage(f1, f2, cv::Point(tx, ty), c, angle);
        rig.setFrame(f2);
        gRunDetect = 0;
        const QStringList log = infoLines([&] { rc.ShapeMatch(); });
        // The correction that undoes a turn a about c and a move t is the turn -a
        // with the move -R(-a) t.
        const double a = angle * CV_PI / 180.0;
        const double sx = -(std::cos(a) * tx - std::sin(a) * ty);
        const double sy = -(std::sin(a) * tx + std::cos(a) * ty);
        static const QRegularExpression re(QStringLiteral("x:  (-?\\d+) y:  (-?\\d+) a:  (\\S+)$"));
        QCOMPARE(log.size(), 1);
        const QRegularExpressionMatch m = re.match(log.first());
        QVERIFY2(m.hasMatch(), qPrintable(log.first()));
        QCOMPARE(m.captured(1).toInt(), int(std::lround(sx)));
        QCOMPARE(m.captured(2).toInt(), int(std::lround(sy)));
        QVERIFY2(std::abs(m.captured(3).toDouble() + angle) <= 0.1, qPrintable(log.first()));
    }

    void stillFrameIsTakenAsItIs_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("ty");
        QTest::newRow("still") << 0 << 0;
        QTest::newRow("moved by whole pixels") << 7 << -4;
    }
    void stillFrameIsTakenAsItIs()
    {
        // With an angle range searched, a frame that is not turned is moved by whole
        // pixels: no interpolation touches a pixel. The camera's noise differs from
        // the template's, so the grey polish sees a tiny turn that is none.
        QFETCH(int, tx);
        QFETCH(int, ty);
        const int W = 640, H = 512;
        RecogRig rig(W, H);
        rig.para.isFindShape = 1;
        rig.para.angle = 10;
        rig.para.cannyT = 7002;
        cv::RNG rng(43);
        const auto noisy = [&](const cv::Mat& m) {
            cv::Mat noise(H, W, CV_8UC1);
            rng.fill(noise, cv::RNG::UNIFORM, 0, 5);
            return cv::Mat(m + noise);
        };
        cv::Mat part = smoothFrame(W, H, 43);
        for (int i = 0; i < 30; ++i)
            cv::circle(part, cv::Point(rng.uniform(0, W), rng.uniform(0, H)), rng.uniform(8, 40),
                       cv::Scalar(rng.uniform(20, 235)), cv::FILLED, cv::LINE_AA);
        rig.setTemplate(0, 0, noisy(part));
        CammerRecong& rc = rig.recogniser();
        QVERIFY(!rc.correctsPosition(0)); // no position model yet
        rc.CreateShape(0);
        QVERIFY(rc.correctsPosition(0));
        rig.para.isFindShape = 0;
        QVERIFY(!rc.correctsPosition(0));
        rig.para.isFindShape = 1;
        cv::Mat moved;
        TransformImage(part, moved, cv::Point(tx, ty), cv::Point(rc.shapeCenterX[0], rc.shapeCenterY[0]), 0.0);
        const cv::Mat f2 = noisy(moved);
        rig.setFrame(f2);
        gRunDetect = 0;
        const QStringList log = infoLines([&] { rc.ShapeMatch(); });
        QCOMPARE(log.size(), 1);
        QVERIFY2(log.first().endsWith(QStringLiteral("x:  %1 y:  %2 a:  0").arg(-tx).arg(-ty)), qPrintable(log.first()));
        const cv::Rect inner(std::max(0, -tx), std::max(0, -ty), W - std::abs(tx), H - std::abs(ty));
        QCOMPARE(cv::norm(rig.plane(rig.view.algoFrame)(inner), f2(inner + cv::Point(tx, ty)), cv::NORM_INF), 0.0);
    }

    void positionSearchKeepsItsThreadBudget()
    {
        RecogRig rig(640, 512);
        rig.para.isFindShape = 1;
        rig.para.angle = 10;
        rig.para.cannyT = 7002;
        rig.setTemplate(0, 0, smoothFrame(640, 512, 45));
        CammerRecong& rc = rig.recogniser();
        rc.setThreadBudget(1);
        rc.CreateShape(0);
        QCOMPARE(rc.shapeFinder[0].ThreadBudget(), 1);
        rc.setThreadBudget(0);
        QCOMPARE(rc.shapeFinder[0].ThreadBudget(), 0);
    }

    void detectWithoutTemplateSaysSoOnce()
    {
        RecogRig rig(120, 80);
        rig.view.templateUsed[1][0] = 0;  // no slot holds a template
        const int a = rig.addRect(1, FUNC_DEFECT, 5, 5, 30, 30, 10);
        const int b = rig.addRect(1, FUNC_DEFECT, 50, 5, 30, 30, 10);
        rig.addRect(1, FUNC_SIMILARITY, 5, 40, 30, 30, 50);
        cv::Mat f = flat(120, 80, 100);
        f(cv::Rect(10, 10, 10, 10)).setTo(250);
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(1);
        const QString expected = QStringLiteral("1号相机 2号检测 has no template: its defect, similarity and AI "
                                                "ROIs compare with nothing");
        for (int run = 0; run < 2; ++run) {
            QTest::ignoreMessage(QtWarningMsg, qPrintable(expected));
            const QStringList warnings = logLines(QtWarningMsg, [&] { rc.Run(1); });
            QCOMPARE(warnings, QStringList{expected});
            // The verdict stands as it was: nothing to compare, nothing found.
            QCOMPARE(int(rig.view.roiOK[1][a]), 1);
            QCOMPARE(int(rig.view.roiOK[1][b]), 1);
        }
        // With a template the same detect is judged without a word.
        rig.setTemplate(1, 0, flat(120, 80, 100));
        rc.VarTrain(1);
        QVERIFY(logLines(QtWarningMsg, [&] { rc.Run(1); }).isEmpty());
        QCOMPARE(int(rig.view.roiOK[1][a]), 0);
        QVERIFY(rig.records.isEmpty());
    }

    void huePlaneOfColourFrames_data()
    {
        QTest::addColumn<int>("grayHue");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("area");
        // Green background and a red 6 x 6 blob (bytes blue, green, red, 0). Hue
        // plane: green 85, red 170. Grey plane: both below 150, the red blob dark.
        QTest::newRow("hue: the red blob is bright") << 0 << int(FUNC_WHITE_AREA) << 150 << 36;
        QTest::newRow("hue: nothing is dark") << 0 << int(FUNC_BLACK_AREA) << 50 << 0;
        QTest::newRow("grey: nothing is bright") << 1 << int(FUNC_WHITE_AREA) << 150 << 0;
        QTest::newRow("grey: the red blob is dark") << 1 << int(FUNC_BLACK_AREA) << 50 << 36;
    }
    void huePlaneOfColourFrames()
    {
        QFETCH(int, grayHue);
        QFETCH(int, type);
        QFETCH(int, level);
        QFETCH(int, area);
        RecogRig rig(80, 60, true);
        gisGrayHue = grayHue;
        cv::Mat f(60, 80, CV_8UC4, cv::Scalar(0, 200, 0, 0));
        f(cv::Rect(20, 20, 6, 6)).setTo(cv::Scalar(0, 0, 200, 0));
        rig.setTemplate(0, 0, f);
        const int r = rig.addRect(0, type, 10, 10, 40, 40, level, 0, 100000);
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], area);
        QVERIFY(rig.records.isEmpty());
    }

    void defectRoi()
    {
        RecogRig rig(320, 240);
        rig.para.defect_areaMin = 20;
        const cv::Mat t = texture(320, 240, 1);
        rig.setTemplate(0, 0, t);
        const int r = rig.addRect(0, FUNC_DEFECT, 50, 40, 200, 150, 30, 0, 3);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(rc.grayMatch[0][r].IsValid());
        rig.setFrame(t);
        rc.Run(0);
        QCOMPARE(int(rig.view.detectOK), 1);
        QCOMPARE(rig.view.roiValue[0][r], 0);

        // a blob of 10 x 10 pixels 90 levels brighter
        cv::Mat bad = t.clone();
        bad(cv::Rect(120, 100, 10, 10)) += cv::Scalar(90);
        rig.setFrame(bad);
        rc.Run(0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);
        QCOMPARE(int(rig.view.detectOK), 0);
        QCOMPARE(rig.view.roiValue[0][r], 100);
        QCOMPARE(rig.failRects(0, r), QVector<cv::Rect>{cv::Rect(120, 100, 10, 10)});
        QCOMPARE(int(rig.view.failMask[size_t(105 * 320 + 125)]), 255);

        // below the limit: a 4 x 4 blob passes
        cv::Mat small = t.clone();
        small(cv::Rect(120, 100, 4, 4)) += cv::Scalar(90);
        rig.setFrame(small);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 16);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);

        // taught as a template, the failing frame passes after retraining
        rig.setTemplate(0, 1, bad);
        rig.view.templateCount[0] = 2;
        rc.VarTrain(0);
        rig.setFrame(bad);
        rc.Run(0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        QCOMPARE(rig.view.roiValue[0][r], 0);

        // detects taught with bad parts pass only with a defect
        rig.para.isAddNGTemps[0] = 1;
        rc.Run(0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);
    }

    void defectVerdictInversionFollowsTheIoMode_data()
    {
        QTest::addColumn<int>("sysFun");
        QTest::addColumn<int>("detect");
        QTest::addColumn<bool>("inverted");
        QTest::newRow("mode 1, detect 1") << 1 << 1 << true;
        QTest::newRow("mode 1, detect 3") << 1 << 3 << true;
        QTest::newRow("mode 0, detect 1") << 0 << 1 << true;
        QTest::newRow("mode 0, detect 3") << 0 << 3 << false;
    }
    void defectVerdictInversionFollowsTheIoMode()
    {
        QFETCH(int, sysFun);
        QFETCH(int, detect);
        QFETCH(bool, inverted);
        RecogRig rig(64, 48);
        rig.para.sysFun = sysFun;
        rig.para.isAddNGTemps[1] = 1;
        rig.setTemplate(detect, 0, flat(64, 48, 100));
        const int r = rig.addRect(detect, FUNC_DEFECT, 10, 10, 20, 20, 10);
        rig.setFrame(flat(64, 48, 100));
        rig.recogniser().VarTrain(detect);
        rig.recogniser().Run(detect);
        QCOMPARE(int(rig.view.roiOK[detect][r]), inverted ? 0 : 1);
    }

    void thresholdTypes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("a");
        QTest::addColumn<int>("b");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("blobs");     // bright 6 x 6 blobs (value 220) on grey 100
        QTest::addColumn<int>("value");
        QTest::addColumn<bool>("pass");
        // spot: band from paramC's two low bytes (either order), area within A..B
        QTest::newRow("spot pass") << int(FUNC_SPOT) << 0 << 80 << (200 | (250 << 8)) << 2 << 72 << true;
        QTest::newRow("spot fail above") << int(FUNC_SPOT) << 0 << 71 << (250 | (200 << 8)) << 2 << 72 << false;
        QTest::newRow("spot fail below") << int(FUNC_SPOT) << 73 << 500 << (200 | (250 << 8)) << 2 << 72 << false;
        // white area: [A, 255], area within B..C
        QTest::newRow("white area pass") << int(FUNC_WHITE_AREA) << 200 << 0 << 108 << 3 << 108 << true;
        QTest::newRow("white area fail") << int(FUNC_WHITE_AREA) << 200 << 0 << 107 << 3 << 108 << false;
        // black area: [0, A]; the grey background is dark enough for A = 150
        QTest::newRow("black area pass") << int(FUNC_BLACK_AREA) << 150 << 0 << 100000 << 1 << 40 * 40 - 36 << true;
        QTest::newRow("black area fail") << int(FUNC_BLACK_AREA) << 150 << 1600 << 100000 << 1 << 40 * 40 - 36 << false;
        // white count: number of blobs within the halves of B; k = 2C + 1
        QTest::newRow("white count pass") << int(FUNC_WHITE_COUNT) << 200 << (2 | (4 << 16)) << 1 << 3 << 3 << true;
        QTest::newRow("white count fail") << int(FUNC_WHITE_COUNT) << 200 << (4 | (9 << 16)) << 1 << 3 << 3 << false;
        QTest::newRow("count too coarse") << int(FUNC_WHITE_COUNT) << 200 << (1 | (9 << 16)) << 4 << 3 << 3 << true;
        QTest::newRow("count filter removes") << int(FUNC_WHITE_COUNT) << 200 << (1 | (9 << 16)) << 3 << 3 << 0 << false;
    }
    void thresholdTypes()
    {
        QFETCH(int, type);
        QFETCH(int, a);
        QFETCH(int, b);
        QFETCH(int, c);
        QFETCH(int, blobs);
        QFETCH(int, value);
        QFETCH(bool, pass);
        RecogRig rig(200, 100);
        rig.setTemplate(0, 0, flat(200, 100, 100));
        const int r = rig.addRect(0, type, 20, 20, 40, 40, a, b, c);
        cv::Mat f = flat(200, 100, 100);
        for (int i = 0; i < blobs; ++i)
            f(cv::Rect(24 + 11 * i, 30, 6, 6)).setTo(220);
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        if (QByteArray(QTest::currentDataTag()) == "count too coarse") {
            // k = 9 on a 40-pixel box: 9 < 40 - 2, the opening removes the 6-pixel blobs
            QCOMPARE(rig.view.roiValue[0][r], 0);
            QCOMPARE(int(rig.view.roiOK[0][r]), 0);
            return;
        }
        QCOMPARE(rig.view.roiValue[0][r], value);
        QCOMPARE(int(rig.view.roiOK[0][r]), pass ? 1 : 0);
        QCOMPARE(int(rig.view.detectOK), pass ? 1 : 0);
        if (type == FUNC_SPOT || type == FUNC_WHITE_AREA || type == FUNC_WHITE_COUNT) {
            const QVector<cv::Rect> rects = rig.failRects(0, r);
            QCOMPARE(rects.size(), value ? blobs : 0);
            for (int i = 0; i < rects.size(); ++i)
                QVERIFY(rects.contains(cv::Rect(24 + 11 * i, 30, 6, 6)));
        }
    }

    void blackCount()
    {
        RecogRig rig(200, 100);
        rig.setTemplate(0, 0, flat(200, 100, 100));
        const int r = rig.addRect(0, FUNC_BLACK_COUNT, 20, 20, 60, 40, 50, 2 | (3 << 16), 1);
        cv::Mat f = flat(200, 100, 100);
        for (int i = 0; i < 4; ++i)
            f(cv::Rect(25 + 12 * i, 30, 6, 6)).setTo(20);
        f(cv::Rect(120, 30, 6, 6)).setTo(20);  // outside the ROI
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 4);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);  // more than 3
        QCOMPARE(rig.failRects(0, r).size(), 4);
        f(cv::Rect(25, 30, 6, 6)).setTo(100);
        rig.setFrame(f);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 3);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
    }

    void countSizeCheckDiffersBetweenRunAndPreview()
    {
        RecogRig rig(100, 80);
        rig.setTemplate(0, 0, flat(100, 80, 250));
        rig.setFrame(flat(100, 80, 250));
        // 12 x 40: m2 = 12; k = 9 is below 12 - 2 but not below 12 - 3
        const int r = rig.addRect(0, FUNC_WHITE_COUNT, 10, 10, 12, 40, 200, 0 | (5 << 16), 4);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 1);
        rig.view.currentTemplate = 0;
        rig.syncEdit();
        rc.RunTest(0, r);
        QCOMPARE(rig.view.roiValue[0][r], 0);
        QVERIFY(rig.view.showTestResult);
        QVERIFY(rig.view.repaints > 0);
        rig.p()->paramC[0][r] = 5;
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 0);
    }

    void colourSpot()
    {
        RecogRig rig(120, 80, true);
        cv::Mat f = flat(120, 80, 0, CV_8UC4);
        f.setTo(cv::Scalar(40, 40, 40, 0));
        f(cv::Rect(30, 30, 8, 5)).setTo(cv::Scalar(20, 30, 200, 0));  // red in byte 2
        rig.setTemplate(0, 0, f);
        rig.setFrame(f);
        // red 150..255 (range given high half first), green 0..60, blue 0..60; area 30..50
        const int r = rig.addRect(0, FUNC_COLOR_SPOT, 10, 10, 80, 60, 150 << 16 | 255, 60 << 16, 60, 30 | (50 << 16));
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 40);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        QCOMPARE(rig.failRects(0, r), QVector<cv::Rect>{cv::Rect(30, 30, 8, 5)});
        rig.p()->paramD[0][r] = 10 | (39 << 16);
        rc.Run(0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);

        // on a mono camera the colour spot measures nothing
        RecogRig mono(120, 80);
        mono.setTemplate(0, 0, flat(120, 80, 0));
        const int m = mono.addRect(0, FUNC_COLOR_SPOT, 10, 10, 80, 60, 0, 0, 0, 1);
        mono.recogniser().VarTrain(0);
        mono.recogniser().Run(0);
        QCOMPARE(mono.view.roiValue[0][m], 0);
        QCOMPARE(int(mono.view.roiOK[0][m]), 0);
    }

    void similarity()
    {
        RecogRig rig(160, 120);
        const cv::Mat t = texture(160, 120, 9);
        rig.setTemplate(0, 0, t);
        const int r = rig.addRect(0, FUNC_SIMILARITY, 20, 20, 100, 80, 80);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(rc.surf[0][r].IsValid());
        rig.setFrame(t);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 100);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        cv::Mat other = t.clone();
        other(cv::Rect(40, 40, 40, 30)).setTo(250);
        rig.setFrame(other);
        rc.Run(0);
        QVERIFY(rig.view.roiValue[0][r] < 80);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);
        QVERIFY(rig.view.failRects[0][r][0][0] > 0);
    }

    void temperature_data()
    {
        QTest::addColumn<int>("t");
        QTest::addColumn<bool>("pass");
        QTest::newRow("at the low limit") << -20 << true;
        QTest::newRow("at the high limit") << 85 << true;
        QTest::newRow("below") << -21 << false;
        QTest::newRow("above") << 86 << false;
    }
    void temperature()
    {
        QFETCH(int, t);
        QFETCH(bool, pass);
        RecogRig rig(64, 48);
        rig.setTemplate(0, 0, flat(64, 48, 0));
        // limits as signed 16-bit low halves, in either order
        const int r = rig.addRect(0, FUNC_TEMPERATURE, 5, 5, 30, 30, 85, 0xFFEC);
        rig.view.temperature = t;
        rig.recogniser().VarTrain(0);
        rig.recogniser().Run(0);
        QCOMPARE(rig.view.roiValue[0][r], t);
        QCOMPARE(int(rig.view.roiOK[0][r]), pass ? 1 : 0);
        QCOMPARE(rig.view.failRects[0][r][0][0], 0);
    }

    void ignoreAreasAndPoints()
    {
        RecogRig rig(200, 100);
        rig.setTemplate(0, 0, flat(200, 100, 100));
        const int w = rig.addRect(0, FUNC_WHITE_AREA, 10, 10, 100, 60, 200, 0, 100000);
        const int ig = rig.addRect(0, FUNC_IGNORE, 20, 20, 20, 20);
        const int pos = rig.addRect(0, FUNC_POSITION, 60, 20, 20, 20);
        // ignore points at (90..94, 50..54)
        std::vector<unsigned char>& ignore = rig.view.ignoreMaskOf(0);
        for (int y = 50; y < 55; ++y)
            for (int x = 90; x < 95; ++x)
                ignore[size_t(y * 200 + x)] = 1;
        cv::Mat f = flat(200, 100, 100);
        f(cv::Rect(25, 25, 5, 5)).setTo(250);   // inside the ignore area
        f(cv::Rect(90, 50, 5, 5)).setTo(250);   // on ignore points
        f(cv::Rect(70, 55, 5, 5)).setTo(250);   // inspected
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][w], 25);
        QCOMPARE(rig.view.roiValue[0][ig], 0);
        QCOMPARE(rig.view.roiValue[0][pos], 0);
        QCOMPARE(int(rig.view.roiOK[0][ig]), 1);
        const auto& cache = CammerRecong::localResultCache();
        QVERIFY(cache.contains(QStringLiteral("0;0;0")));
        QVERIFY(!cache.contains(QStringLiteral("0;0;1")));
        QVERIFY(!cache.contains(QStringLiteral("0;0;2")));
    }

    // Detects that ignore nothing share one all-checked plane; a detect that
    // gains ignore points gets a mask of its own and leaves the shared one
    // (and so the other detects' checks) as it was.
    void checkMaskOfDetectsThatIgnoreNothingIsShared()
    {
        RecogRig rig(200, 100);
        for (int d = 0; d < 2; ++d) {
            rig.setTemplate(d, 0, flat(200, 100, 100));
            rig.addRect(d, FUNC_WHITE_AREA, 10, 10, 100, 60, 200, 0, 100000);
        }
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.VarTrain(1);
        QCOMPARE(cv::countNonZero(rc.checkMask[0]), 200 * 100);
        QVERIFY(rc.checkMask[0].data == rc.checkMask[1].data);

        std::vector<unsigned char>& ignore = rig.view.ignoreMaskOf(1);
        for (int y = 50; y < 55; ++y)
            for (int x = 90; x < 95; ++x)
                ignore[size_t(y * 200 + x)] = 1;
        rc.VarTrain(1);
        QVERIFY(rc.checkMask[1].data != rc.checkMask[0].data);
        QCOMPARE(cv::countNonZero(rc.checkMask[1]), 200 * 100 - 25);
        QCOMPARE(int(rc.checkMask[1].at<uchar>(52, 92)), 0);
        QCOMPARE(cv::countNonZero(rc.checkMask[0]), 200 * 100);

        cv::Mat f = flat(200, 100, 100);
        f(cv::Rect(90, 50, 5, 5)).setTo(250);
        rig.setFrame(f);
        rc.Run(0);
        rc.Run(1);
        QCOMPARE(rig.view.roiValue[0][0], 25);
        QCOMPARE(rig.view.roiValue[1][0], 0);
    }

    // An empty ignore mask stands for "nothing ignored": the detect trains and
    // judges as with a mask of zeros. A frame of no size, or a mask left from
    // another frame format, leaves it untrained.
    void trainingWithTheIgnoreMask_data()
    {
        QTest::addColumn<QString>("mask");
        QTest::addColumn<bool>("trained");
        QTest::newRow("empty") << "empty" << true;
        QTest::newRow("all zero") << "zero" << true;
        QTest::newRow("of another frame format") << "stale" << false;
        QTest::newRow("frame of no size") << "noframe" << false;
    }
    void trainingWithTheIgnoreMask()
    {
        QFETCH(QString, mask);
        QFETCH(bool, trained);
        RecogRig rig(200, 100);
        rig.setTemplate(0, 0, flat(200, 100, 100));
        const int w = rig.addRect(0, FUNC_WHITE_AREA, 10, 10, 100, 60, 200, 0, 100000);
        cv::Mat f = flat(200, 100, 100);
        f(cv::Rect(70, 55, 5, 5)).setTo(250);
        rig.setFrame(f);
        size_t maskSize = 0;
        if (mask == QLatin1String("zero")) {
            rig.view.ignoreMaskOf(0);
            maskSize = 200 * 100;
        } else if (mask == QLatin1String("stale")) {
            rig.view.ignoreMasks[0].assign(size_t(100 * 50), 0);
            maskSize = 100 * 50;
        }
        QCOMPARE(rig.view.ignoreMasks[0].size(), maskSize);
        CammerRecong& rc = rig.recogniser();
        rc.checkMask[0] = cv::Mat(1, 1, CV_8UC1, cv::Scalar(255)); // a mask from an earlier training
        if (mask == QLatin1String("noframe")) {
            rig.view.imageWidth = 0;
            rc.VarTrain(0);
            rig.view.imageWidth = 200;
        } else {
            rc.VarTrain(0);
        }
        QCOMPARE(rc.checkMask[0].empty(), !trained);
        if (!trained)
            return;
        QCOMPARE(rc.checkMask[0].size(), cv::Size(200, 100));
        QCOMPARE(cv::countNonZero(rc.checkMask[0]), 200 * 100);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][w], 25);
        QCOMPARE(rig.failRects(0, w), QVector<cv::Rect>{cv::Rect(70, 55, 5, 5)});
    }

    void publishedRecord()
    {
        RecogRig rig(100, 80);
        rig.view.cameraIndex = 3;
        rig.setTemplate(5, 0, flat(100, 80, 100));
        rig.addRect(5, FUNC_SPOT, 5, 5, 10, 10, 0, 10, 0 | (255 << 8));
        rig.setFrame(flat(100, 80, 100));
        QMap<QString, param_roi> got;
        CammerRecong::setResultPublisher([&](const QString& key, const param_roi& rec) { got.insert(key, rec); });
        rig.recogniser().VarTrain(5);
        rig.recogniser().Run(5);
        QCOMPARE(got.keys(), QStringList{QStringLiteral("3;5;0")});
        const param_roi rec = got.value(QStringLiteral("3;5;0"));
        QCOMPARE(rec.cameraIndex, 3);
        QCOMPARE(rec.detectIndex, 5);
        QCOMPARE(rec.roiIndex, 0);
        QCOMPARE(rec.funcType, int(FUNC_SPOT));
        QCOMPARE(rec.value, 100);
        QCOMPARE(rec.result, 0);
        QCOMPARE(rec.funcName, CammerSingleton::GetFuncNameFromIndex(FUNC_SPOT));
        QCOMPARE(rec.algParams.size(), 4);
        QCOMPARE(int(rig.view.roisOK), 0);
        CammerRecong::setResultPublisher(nullptr);
    }

    void evaluationErrors()
    {
        RecogRig rig(100, 80);
        rig.setTemplate(3, 0, flat(100, 80, 100));
        rig.setFrame(flat(100, 80, 100));
        const int r0 = rig.addRect(3, FUNC_SPOT, 5, 5, 10, 10, 0, 1000, 0 | (255 << 8));
        const int r1 = rig.addRect(3, FUNC_SPOT, 30, 5, 10, 10, 0, 1000, 0 | (255 << 8));
        CammerRecong& rc = rig.recogniser();

        // never trained: no check mask (each error is logged too)
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 3, -2");
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 3, -2");
        rc.Run(3);
        QCOMPARE(rig.records, (QStringList{QStringLiteral("REG RUN ERROR = 0, 3, -2 [info]"),
                                           QStringLiteral("REG RUN ERROR = 0, 3, -2 [info]")}));
        QCOMPARE(int(rig.view.detectOK), 0);
        QCOMPARE(int(rig.view.roiOK[3][r0]), 1);
        QVERIFY(CammerRecong::localResultCache().isEmpty());

        // an empty mask: that ROI only
        rc.VarTrain(3);
        rig.records.clear();
        rig.view.roiMasks[3][r0] = cv::Mat();
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 3, -1");
        rc.Run(3);
        QCOMPARE(rig.records, QStringList{QStringLiteral("REG RUN ERROR = 0, 3, -1 [info]")});
        QCOMPARE(int(rig.view.detectOK), 0);
        QCOMPARE(int(rig.view.roisOK), 1);
        QCOMPARE(rig.view.roiValue[3][r1], 100);

        // a box outside the frame (a damaged store) is an error, not a crash
        rig.records.clear();
        rig.p()->rects[3][r0].imageRect = QRect(90, 70, 20, 20);
        rig.view.roiMasks[3][r0] = cv::Mat(20, 20, CV_8UC1, cv::Scalar(255));
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 3, -5");
        rc.Run(3);
        QCOMPARE(rig.records, QStringList{QStringLiteral("REG RUN ERROR = 0, 3, -5 [info]")});

        // no ROIs: all flags stay 1
        RecogRig empty(50, 40);
        empty.recogniser().VarTrain(0);
        empty.recogniser().Run(0);
        QCOMPARE(int(empty.view.detectOK), 1);
        QCOMPARE(int(empty.view.roisOK), 1);
        QCOMPARE(int(empty.view.auxResultOK), 1);
        QVERIFY(empty.records.isEmpty());
    }

    void normalisationUsesTheTemplateBrightness()
    {
        RecogRig rig(100, 80);
        rig.para.isImageNormalize = 1;
        cv::Mat t = flat(100, 80, 100);
        t(cv::Rect(20, 20, 10, 10)).setTo(240);
        rig.setTemplate(0, 0, t);
        const int r = rig.addRect(0, FUNC_WHITE_AREA, 10, 10, 60, 60, 200, 0, 100000);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(rc.refNorm[0] > 0);  // also without defect or similarity ROIs
        cv::Mat dim;
        t.convertTo(dim, CV_8U, 0.5);
        rig.setFrame(dim);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 100);
        // The brightness is matched on a copy: the judged frame (shown, kept as
        // the fail image) stays the frame as the camera delivered it.
        QCOMPARE(cv::norm(rig.plane(rig.view.algoFrame), dim, cv::NORM_INF), 0.0);
    }

    void trainingSlots()
    {
        // gTempNum 10, template count 3, used slots 0, 4, 7, 9: 0, 4 and 7 are trained
        RecogRig rig(60, 40);
        const int r = rig.addRect(0, FUNC_DEFECT, 5, 5, 20, 20, 0);
        for (int s : {0, 4, 7, 9})
            rig.setTemplate(0, s, flat(60, 40, 10 * (s + 1)));
        rig.view.templateCount[0] = 3;
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        cv::Mat m;
        QCOMPARE(rc.grayMatch[0][r].Match(flat(20, 20, 80), m), 0);     // slot 7
        QCOMPARE(rc.grayMatch[0][r].Match(flat(20, 20, 100), m), 400);  // slot 9 is not taught
        QCOMPARE(rc.refNorm[0], cv::norm(flat(60, 40, 80), cv::NORM_L2));
    }

    void positionEdgeLevel_data()
    {
        QTest::addColumn<int>("cannyT");
        QTest::addColumn<int>("zoomLayers");
        QTest::addColumn<int>("level");
        QTest::addColumn<int>("layers");
        QTest::newRow("5000 without layers") << 5000 << 0 << 255 << 10;
        QTest::newRow("5000 with 3 layers") << 5000 << 3 << 255 << 3;
        QTest::newRow("7100") << 7100 << 0 << 100 << 0;
        QTest::newRow("7001") << 7001 << 4 << 1 << 4;
        QTest::newRow("7254") << 7254 << 4 << 254 << 4;
        QTest::newRow("7000") << 7000 << 4 << 10 << 4;
        QTest::newRow("7255") << 7255 << 0 << 10 << 0;
        QTest::newRow("default 8000") << 8000 << 5 << 10 << 5;
    }
    void positionEdgeLevel()
    {
        QFETCH(int, cannyT);
        QFETCH(int, zoomLayers);
        QFETCH(int, level);
        QFETCH(int, layers);
        int gotLevel = -1, gotLayers = -1;
        CammerRecong::PositionEdgeLevel(cannyT, zoomLayers, &gotLevel, &gotLayers);
        QCOMPARE(gotLevel, level);
        QCOMPARE(gotLayers, layers);
    }

    void positionTemplatePyramidFollowsTheEdgeSetting()
    {
        // Sharp black and white squares: edges strong enough even for level 255.
        cv::Mat board(480, 640, CV_8UC1);
        for (int y = 0; y < board.rows; ++y)
            for (int x = 0; x < board.cols; ++x)
                board.at<uchar>(y, x) = ((x / 40 + y / 40) % 2) ? 255 : 0;
        RecogRig rig(640, 480);
        rig.para.isFindShape = 1;
        rig.para.zoomLayers = 0;
        rig.setTemplate(0, 0, board);
        CammerRecong& rc = rig.recogniser();
        rig.para.cannyT = 8000;  // zoomLayers 0: full resolution only
        rc.CreateShape(0);
        QVERIFY(rc.shapeFinder[0].IsValid());
        QCOMPARE(rc.shapeFinder[0].levels(), 1);
        rig.para.cannyT = 5000;  // zoomLayers 0 is read as 10
        rc.CreateShape(0);
        QVERIFY(rc.shapeFinder[0].IsValid());
        QVERIFY(rc.shapeFinder[0].levels() > 1);
    }

    void countMeasuresEveryBlob_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("highLimit");
        QTest::newRow("white, within") << int(FUNC_WHITE_COUNT) << 150;
        QTest::newRow("white, above") << int(FUNC_WHITE_COUNT) << 149;
        QTest::newRow("black, within") << int(FUNC_BLACK_COUNT) << 200;
        QTest::newRow("black, above") << int(FUNC_BLACK_COUNT) << 100;
    }
    void countMeasuresEveryBlob()
    {
        QFETCH(int, type);
        QFETCH(int, highLimit);
        const bool white = type == FUNC_WHITE_COUNT;
        RecogRig rig(300, 200);
        const cv::Mat background = flat(300, 200, white ? 100 : 200);
        rig.setTemplate(0, 0, background);
        const int r = rig.addRect(0, type, 10, 10, 160, 100, white ? 200 : 50, 0 | (highLimit << 16), 0);
        cv::Mat f = background.clone();
        QVector<cv::Rect> blobs;
        for (int i = 0; i < 15; ++i)
            for (int j = 0; j < 10; ++j)
                blobs << cv::Rect(12 + 10 * i, 12 + 9 * j, 4, 4);
        for (const cv::Rect& b : blobs)
            f(b).setTo(white ? 230 : 20);
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 150);  // every blob is counted
        const QVector<cv::Rect> rects = rig.failRects(0, r);
        QCOMPARE(rects.size(), 99);               // at most 99 are stored
        for (const cv::Rect& b : rects)
            QVERIFY(blobs.contains(b));
        QCOMPARE(int(rig.view.roiOK[0][r]), highLimit >= 150 ? 1 : 0);
        QCOMPARE(CammerRecong::localResultCache().value(QStringLiteral("0;0;0")).value, 150);
    }

    void previewOfUnmeasuredTypesOnlyRepaints_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("measured");
        QTest::newRow("defect") << int(FUNC_DEFECT) << false;
        QTest::newRow("ignore area") << int(FUNC_IGNORE) << false;
        QTest::newRow("position") << int(FUNC_POSITION) << false;
        QTest::newRow("similarity") << int(FUNC_SIMILARITY) << false;
        QTest::newRow("white area") << int(FUNC_WHITE_AREA) << true;
    }
    void previewOfUnmeasuredTypesOnlyRepaints()
    {
        QFETCH(int, type);
        QFETCH(bool, measured);
        RecogRig rig(100, 80);
        rig.setTemplate(0, 0, flat(100, 80, 250));
        const int r = rig.addRect(0, type, 10, 10, 30, 30, 200, 0, 100000);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rig.syncEdit();
        // what the last evaluation left
        std::fill(rig.view.failMask.begin(), rig.view.failMask.end(), 255);
        rig.view.roiValue[0][r] = 77;
        rig.view.failRects[0][r][0][0] = 5;
        rc.RunTest(0, r);
        QCOMPARE(rig.view.repaints, 1);
        QCOMPARE(rig.view.showTestResult, measured);
        QCOMPARE(rig.view.roiValue[0][r], measured ? 900 : 0);
        QCOMPARE(rig.view.failRects[0][r][0][0], 0);
        QCOMPARE(int(std::count(rig.view.failMask.begin(), rig.view.failMask.end(), 255)), measured ? 900 : 0);
    }

    void ringIgnoreAreaInspectsTheCornersOfItsSquare()
    {
        RecogRig rig(200, 120);
        rig.setTemplate(0, 0, flat(200, 120, 100));
        const int w = rig.addRect(0, FUNC_WHITE_AREA, 10, 10, 180, 100, 200, 0, 100000);
        const int ring = rig.addRing(0, FUNC_IGNORE, 100, 60, 0, 40);
        const QRect square = rig.p()->circles[0][ring].imageRect;
        QVERIFY(square.contains(62, 22) && square.contains(100, 60));
        // ignore points over the ring's whole bounding square
        std::vector<unsigned char>& ignore = rig.view.ignoreMaskOf(0);
        for (int y = square.top(); y <= square.bottom(); ++y)
            for (int x = square.left(); x <= square.right(); ++x)
                ignore[size_t(y * 200 + x)] = 1;
        cv::Mat f = flat(200, 120, 100);
        f(cv::Rect(square.left() + 1, square.top() + 1, 4, 4)).setTo(250);  // corner: outside the ring
        f(cv::Rect(98, 58, 4, 4)).setTo(250);                               // inside the ring
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][w], 16);
        QCOMPARE(rig.failRects(0, w), QVector<cv::Rect>{cv::Rect(square.left() + 1, square.top() + 1, 4, 4)});
    }

    void withoutAFrameTheDetectFails()
    {
        RecogRig rig(100, 80);
        rig.setTemplate(0, 0, flat(100, 80, 100));
        const int r = rig.addRect(0, FUNC_SPOT, 5, 5, 10, 10, 0, 1000, 0 | (255 << 8));
        rig.addRect(0, FUNC_IGNORE, 40, 5, 10, 10);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rig.view.algoFrame.clear();  // no frame arrived
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 0, -5");
        rc.Run(0);
        QCOMPARE(rig.records, QStringList{QStringLiteral("REG RUN ERROR = 0, 0, -5 [info]")});
        QCOMPARE(int(rig.view.detectOK), 0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        QVERIFY(CammerRecong::localResultCache().isEmpty());
    }

    void hugeOpeningSizes_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("minSpot");
        QTest::addColumn<int>("c");
        QTest::addColumn<int>("bright");  // side of the bright square at the ROI's corner
        QTest::addColumn<int>("value");
        // an opening wider than the box keeps a full mask and removes anything less
        QTest::newRow("area, all bright") << int(FUNC_WHITE_AREA) << 2000000000 << 100000 << 40 << 1600;
        QTest::newRow("area, partly bright") << int(FUNC_WHITE_AREA) << 2000000000 << 100000 << 30 << 0;
        QTest::newRow("area, box-sized opening") << int(FUNC_WHITE_AREA) << 161 << 100000 << 40 << 1600;
        QTest::newRow("count") << int(FUNC_WHITE_COUNT) << 1 << 1000000000 << 10 << 0;
        QTest::newRow("count, overflowing size") << int(FUNC_WHITE_COUNT) << 1 << 2000000000 << 10 << 0;
    }
    void hugeOpeningSizes()
    {
        QFETCH(int, type);
        QFETCH(int, minSpot);
        QFETCH(int, c);
        QFETCH(int, bright);
        QFETCH(int, value);
        RecogRig rig(100, 80);
        rig.para.minSpot = minSpot;
        rig.setTemplate(0, 0, flat(100, 80, 100));
        const int r = rig.addRect(0, type, 20, 20, 40, 40, 200, 0, c);
        cv::Mat f = flat(100, 80, 100);
        f(cv::Rect(20, 20, bright, bright)).setTo(250);
        rig.setFrame(f);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.Run(0);
        QVERIFY2(rig.records.isEmpty(), qPrintable(rig.records.join(QLatin1Char('\n'))));
        QCOMPARE(rig.view.roiValue[0][r], value);
    }
};

QTEST_GUILESS_MAIN(TstRecog)
#include "tst_recog.moc"
