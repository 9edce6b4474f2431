// A whole detect on frames of the simulated colour camera: the part moved and
// turned, then with defects; every ROI type gives its verdict. Then cameras
// whose grained part moves by fractions of a pixel and turns by up to 8
// degrees: position correction brings every frame back and the defect ROIs
// pass.
#include "recogrig.h"

#include "lanstr.h"
#include "simframesource.h"

#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int W = 640, H = 480;

// The camera's 4-byte frame layout: blue, green, red, 0.
cv::Mat cameraFrame(const QJsonObject& generator, quint64 index, int w = W, int h = H)
{
    SimFrameSource src(QJsonObject{{QStringLiteral("generator"), generator}}, QString(), w, h);
    return cameraLayout(src.frame(index));
}

QJsonObject scene(bool moved, bool defects)
{
    QJsonObject g{{QStringLiteral("seed"), 3}, {QStringLiteral("noise"), 2}};
    if (moved) {
        g.insert(QStringLiteral("shift"), QJsonArray{6, -4});
        g.insert(QStringLiteral("rotation"), 2.5);
    }
    if (defects) {
        g.insert(QStringLiteral("defects"),
                 QJsonArray{QJsonObject{{"x", 180}, {"y", 170}, {"r", 7}, {"value", 255}},
                            QJsonObject{{"x", 420}, {"y", 330}, {"r", 9}, {"value", 255}},
                            QJsonObject{{"x", 300}, {"y", 410}, {"r", 7}, {"value", 0}}});
        g.insert(QStringLiteral("patches"),
                 QJsonArray{QJsonObject{{"x", 520}, {"y", 120}, {"w", 14}, {"h", 10}, {"color", QJsonArray{235, 15, 15}}}});
    }
    return g;
}

// The correction that undoes the generator's move: the generator turns the scene
// by `turn` degrees about the frame's middle and then shifts it; the correction
// turns by -turn about `centre` and shifts by where the undoing puts the centre.
struct Correction {
    double angle;
    cv::Point2d shift;
};
Correction idealCorrection(double turn, cv::Point2d move, cv::Size frame, cv::Point centre)
{
    cv::Mat g = cv::getRotationMatrix2D(cv::Point2f(frame.width / 2.0f, frame.height / 2.0f), turn, 1.0);
    g.at<double>(0, 2) += move.x;
    g.at<double>(1, 2) += move.y;
    cv::Mat undo;
    cv::invertAffineTransform(g, undo);
    const cv::Matx23d u(undo);
    const cv::Point2d back(u(0, 0) * centre.x + u(0, 1) * centre.y + u(0, 2),
                           u(1, 0) * centre.x + u(1, 1) * centre.y + u(1, 2));
    return {-turn, back - cv::Point2d(centre)};
}

// The info lines a call writes (they still reach the test log).
QStringList* g_infoLines = nullptr;
QtMessageHandler g_previousHandler = nullptr;
void keepInfo(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    if (g_infoLines && type == QtInfoMsg)
        g_infoLines->append(text);
    g_previousHandler(type, context, text);
}
template <typename F>
QStringList infoLines(F&& call)
{
    QStringList lines;
    g_infoLines = &lines;
    g_previousHandler = qInstallMessageHandler(keepInfo);
    call();
    qInstallMessageHandler(g_previousHandler);
    g_infoLines = nullptr;
    return lines;
}

}  // namespace

class TstRecogSimcam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { fillLanStrTable(); }

    void wholeDetect()
    {
        QTemporaryDir dir;
        const QString orig = QDir::currentPath();
        QVERIFY(QDir::setCurrent(dir.path()));
        QVERIFY2(installTestAiModel(), qPrintable(testAiModelSource()));
        RecogRig rig(W, H, true);
        rig.para.cpuProductLine = QStringLiteral("Core");
        rig.para.cpuGeneration = 8;
        rig.para.isFindShape = 1;
        rig.para.angle = 5;
        rig.para.isShowAll = 1;
        const int d = 1;
        for (int s = 0; s < 3; ++s)
            rig.setTemplate(d, s, cameraFrame(scene(false, false), quint64(s)));
        rig.view.templateCount[d] = 3;

        const int defect = rig.addRect(d, FUNC_DEFECT, 120, 110, 150, 120, 45, 40, 3);
        const int similar = rig.addRect(d, FUNC_SIMILARITY, 300, 260, 200, 150, 70);
        const int white = rig.addRect(d, FUNC_WHITE_AREA, 300, 260, 200, 150, 250, 0, 0);
        const int count = rig.addRect(d, FUNC_WHITE_COUNT, 300, 260, 200, 150, 250, 0, 1);
        const int spot = rig.addRect(d, FUNC_SPOT, 120, 110, 150, 120, 0, 0, 250 | (255 << 8));
        const int colour = rig.addRect(d, FUNC_COLOR_SPOT, 480, 80, 100, 90, (200 << 16) | 255, 80, 80, 0);
        const int temp = rig.addRect(d, FUNC_TEMPERATURE, 20, 20, 40, 40, 20, 60);
        const int black = rig.addRect(d, FUNC_BLACK_AREA, 260, 395, 100, 35, 40, 0, 0);
        const int ai = rig.addRect(d, FUNC_AI_DEFECT, 372, 270, 128, 128, 80, 0, (1 << 16) | 2);
        rig.addRect(d, FUNC_IGNORE, 20, 400, 60, 60);
        rig.view.temperature = 41;

        CammerRecong& rc = rig.recogniser();
        rc.CreateShape(d);
        rc.VarTrain(d);
        QVERIFY(rc.shapeFinder[d].IsValid());
        gRunDetect = d;

        // The clean part, moved and turned: measure one frame and set the limits just
        // above; another frame of the clean part (other noise) then passes.
        rig.setFrame(cameraFrame(scene(true, false), 7));
        rc.ShapeMatch();
        rc.Run(d);
        QVERIFY(rig.records.isEmpty());
        QCOMPARE(int(rig.view.roiOK[d][defect]), 1);
        QVERIFY2(rig.view.roiValue[d][similar] >= 90, qPrintable(QString::number(rig.view.roiValue[d][similar])));
        CammerSingleton* p = rig.p();
        p->paramC[d][white] = rig.view.roiValue[d][white] + 30;
        p->paramB[d][count] = 0 | ((rig.view.roiValue[d][count]) << 16);
        p->paramB[d][spot] = rig.view.roiValue[d][spot] + 30;
        p->paramD[d][colour] = 0 | ((rig.view.roiValue[d][colour] + 20) << 16);
        p->paramC[d][black] = rig.view.roiValue[d][black] + 30;
        p->paramB[d][ai] = rig.view.roiValue[d][ai] + 64;
        rig.setFrame(cameraFrame(scene(true, false), 9));
        rc.ShapeMatch();
        rc.Run(d);
        for (int r : {defect, similar, white, count, spot, colour, temp, black, ai})
            QVERIFY2(rig.view.roiOK[d][r] == 1, qPrintable(QStringLiteral("ROI %1").arg(r)));
        QCOMPARE(int(rig.view.detectOK), 1);
        QCOMPARE(rig.view.roiValue[d][temp], 41);

        // Defects: each ROI that sees one fails, and says where.
        rig.setFrame(cameraFrame(scene(true, true), 8));
        rc.ShapeMatch();
        rc.Run(d);
        QCOMPARE(int(rig.view.detectOK), 0);
        QCOMPARE(int(rig.view.roiOK[d][defect]), 0);
        QCOMPARE(int(rig.view.roiOK[d][white]), 0);
        QCOMPARE(int(rig.view.roiOK[d][count]), 0);
        QCOMPARE(int(rig.view.roiOK[d][spot]), 0);
        QCOMPARE(int(rig.view.roiOK[d][colour]), 0);
        QCOMPARE(int(rig.view.roiOK[d][temp]), 1);
        QCOMPARE(int(rig.view.roiOK[d][black]), 0);
        QCOMPARE(int(rig.view.roiOK[d][ai]), 0);
        bool near = false;
        for (int i = 1; i <= rig.view.failRects[d][defect][0][0]; ++i) {
            const int* e = rig.view.failRects[d][defect][i];
            near = near || (std::abs((e[0] + e[2]) / 2 - 180) <= 3 && std::abs((e[1] + e[3]) / 2 - 170) <= 3);
        }
        QVERIFY(near);
        QCOMPARE(CammerRecong::localResultCache().size(), 9);

        rig.view.temperature = 61;
        rc.Run(d);
        QCOMPARE(int(rig.view.roiOK[d][temp]), 0);
        QDir::setCurrent(orig);
    }

    // A colour camera of 1.3 MP (as in the monitor's benchmark) or 640 x 480 (as
    // in the demonstration run) set up as in the benchmark: the position template
    // in the middle of the frame, turns searched over +-10 degrees, four defect
    // ROIs with their own limits, inside the part of the frame that the camera
    // still sees when the part has turned by 8 degrees. The generator moves the
    // grained mould plate by fractions of a pixel (as every real move is) and
    // turns it; the correction must be found, match the move within half a
    // pixel and 0.1 degrees, and leave every defect ROI passing, or failing only
    // where a dark blob lies.
    void turnedPartOnTheSimulatedCamera_data()
    {
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<double>("turn");
        QTest::addColumn<double>("dx");
        QTest::addColumn<double>("dy");
        QTest::addColumn<bool>("blob");
        QTest::addColumn<QPointF>("templateMove");
        QTest::newRow("still") << 1280 << 1024 << 0.0 << 0.0 << 0.0 << false << QPointF();
        QTest::newRow("shift by whole pixels") << 1280 << 1024 << 0.0 << 4.0 << -3.0 << false << QPointF();
        QTest::newRow("shift by half a pixel") << 1280 << 1024 << 0.0 << 0.5 << 0.5 << false << QPointF();
        QTest::newRow("shift by 3.5, -2.5") << 1280 << 1024 << 0.0 << 3.5 << -2.5 << false << QPointF();
        QTest::newRow("shift by -6.3, 4.7") << 1280 << 1024 << 0.0 << -6.3 << 4.7 << false << QPointF();
        QTest::newRow("turn +2") << 1280 << 1024 << 2.0 << 0.0 << 0.0 << false << QPointF();
        QTest::newRow("turn -2 and shift") << 1280 << 1024 << -2.0 << 1.5 << -0.5 << false << QPointF();
        QTest::newRow("turn +5 and shift") << 1280 << 1024 << 5.0 << -2.3 << 3.1 << false << QPointF();
        QTest::newRow("turn -5") << 1280 << 1024 << -5.0 << 0.0 << 0.0 << false << QPointF();
        QTest::newRow("turn +8") << 1280 << 1024 << 8.0 << 0.0 << 0.0 << false << QPointF();
        QTest::newRow("turn -8 and shift") << 1280 << 1024 << -8.0 << 4.6 << 2.2 << false << QPointF();
        QTest::newRow("turn +5 and shift, dark blob") << 1280 << 1024 << 5.0 << -2.3 << 3.1 << true << QPointF();
        QTest::newRow("640x480: shift by 2.5, -1.5") << 640 << 480 << 0.0 << 2.5 << -1.5 << false << QPointF();
        QTest::newRow("640x480: turn +3 and shift") << 640 << 480 << 3.0 << -1.2 << 0.7 << false << QPointF();
        QTest::newRow("640x480: turn -6") << 640 << 480 << -6.0 << 0.0 << 0.0 << false << QPointF();
        QTest::newRow("640x480: turn -4 and shift, dark blob") << 640 << 480 << -4.0 << 1.6 << -2.4 << true << QPointF();
        // The template taken while the part stood a fraction of a pixel off, as
        // it is on a camera whose part drifts.
        QTest::newRow("template of a moved part, turn -3 and shift")
            << 1280 << 1024 << -3.0 << 2.2 << 1.4 << false << QPointF(0.5, -0.3);
        QTest::newRow("640x480: template of a moved part, turn +4 and shift")
            << 640 << 480 << 4.0 << -0.8 << 1.3 << false << QPointF(-0.4, 0.7);
    }
    void turnedPartOnTheSimulatedCamera()
    {
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(double, turn);
        QFETCH(double, dx);
        QFETCH(double, dy);
        QFETCH(bool, blob);
        QFETCH(QPointF, templateMove);
        const int BW = width, BH = height;
        const QJsonObject good{{QStringLiteral("seed"), 5}, {QStringLiteral("noise"), 2}};
        QJsonObject still = good;
        if (!templateMove.isNull())
            still.insert(QStringLiteral("shift"), QJsonArray{templateMove.x(), templateMove.y()});
        RecogRig rig(BW, BH, true, 2);
        rig.para.isFindShape = 1;
        rig.para.angle = 10;
        rig.para.isShowAll = 1;
        const int d = 0;
        rig.setTemplate(d, 0, cameraFrame(still, 0, BW, BH));
        rig.setTemplate(d, 1, cameraFrame(still, 1, BW, BH));
        rig.view.templateCount[d] = 2;
        rig.addRect(d, FUNC_POSITION, BW * 3 / 8, BH * 3 / 8, BW / 4, BH / 4);
        // At 1280 x 1024: 200 x 160 at (200, 200), (880, 200), (200, 664), (880, 664).
        const int bw = BW * 5 / 32, bh = BH * 5 / 32, left = BW * 5 / 32, right = BW * 11 / 16;
        const int top = BH * 25 / 128, bottom = BH * 83 / 128;
        const QVector<cv::Rect> boxes{{left, top, bw, bh}, {right, top, bw, bh}, {left, bottom, bw, bh},
                                      {right, bottom, bw, bh}};
        QVector<int> defects;
        for (const cv::Rect& b : boxes)
            defects << rig.addRect(d, FUNC_DEFECT, b.x, b.y, b.width, b.height, 45, 40, 3);
        CammerRecong& rc = rig.recogniser();
        rc.CreateShape(d);
        rc.VarTrain(d);
        QVERIFY(rc.shapeFinder[d].IsValid());
        // The search area is the whole frame: the finder's shift is the frame's.
        QCOMPARE(rc.searchRect[d], cv::Rect(0, 0, BW, BH));
        gRunDetect = d;

        QJsonObject moved = good;
        moved.insert(QStringLiteral("rotation"), turn);
        moved.insert(QStringLiteral("shift"), QJsonArray{dx, dy});
        // In the first defect ROI, where the template has it (the generator draws
        // blobs into the scene before it moves it).
        const cv::Point blobAt(left + bw / 2, top + bh / 2);
        if (blob)
            moved.insert(QStringLiteral("defects"), QJsonArray{QJsonObject{
                                                        {"x", blobAt.x}, {"y", blobAt.y}, {"r", BW / 160}, {"value", 0}}});
        rig.setFrame(cameraFrame(moved, 7, BW, BH));
        const QStringList lines = infoLines([&] { rc.ShapeMatch(); });
        const QRegularExpression found(QStringLiteral("运动校正成功.*x: +(-?\\d+) +y: +(-?\\d+) +a: +(\\S+)"));
        QRegularExpressionMatch m;
        for (const QString& l : lines)
            if (!m.hasMatch())
                m = found.match(l);
        QVERIFY2(m.hasMatch(), qPrintable(lines.join(QLatin1Char('\n'))));

        const cv::Point centre(rc.shapeCenterX[d], rc.shapeCenterY[d]);
        Correction ideal = idealCorrection(turn, cv::Point2d(dx, dy), cv::Size(BW, BH), centre);
        ideal.shift += cv::Point2d(templateMove.x(), templateMove.y());  // and on to where the template has it
        const double angle = m.captured(3).toDouble();
        QVERIFY2(std::abs(angle - ideal.angle) <= 0.1,
                 qPrintable(QStringLiteral("angle %1, ideal %2").arg(angle).arg(ideal.angle)));
        const cv::Point2d shift = rc.shapeFinder[d].lastShift();
        QVERIFY2(cv::norm(shift - ideal.shift) <= 0.5,
                 qPrintable(QStringLiteral("shift (%1, %2), ideal (%3, %4)")
                                .arg(shift.x).arg(shift.y).arg(ideal.shift.x).arg(ideal.shift.y)));
        QCOMPARE(cv::Point(m.captured(1).toInt(), m.captured(2).toInt()),
                 cv::Point(int(std::lround(shift.x)), int(std::lround(shift.y))));

        rc.Run(d);
        for (int i = 0; i < defects.size(); ++i) {
            const int r = defects[i];
            const bool failing = blob && i == 0;
            QVERIFY2(rig.view.roiOK[d][r] == (failing ? 0 : 1),
                     qPrintable(QStringLiteral("ROI %1: area %2").arg(r).arg(rig.view.roiValue[d][r])));
        }
        QCOMPARE(int(rig.view.detectOK), blob ? 0 : 1);
        if (blob) {
            bool near = false;
            for (const cv::Rect& f : rig.failRects(d, defects[0]))
                near = near || cv::norm((f.tl() + f.br()) / 2 - blobAt) <= 4;
            QVERIFY(near);
        }
    }
};

QTEST_GUILESS_MAIN(TstRecogSimcam)
#include "tst_recog_simcam.moc"
