// A whole detect on frames of the simulated colour camera: the part moved and
// turned, then with defects; every ROI type gives its verdict.
#include "recogrig.h"

#include "lanstr.h"
#include "simframesource.h"

#include <QJsonArray>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int W = 640, H = 480;

// The camera's 4-byte frame layout: blue, green, red, 0.
cv::Mat cameraFrame(const QJsonObject& generator, quint64 index)
{
    SimFrameSource src(QJsonObject{{QStringLiteral("generator"), generator}}, QString(), W, H);
    cv::Mat bgr = src.frame(index), bgra;
    cv::cvtColor(bgr, bgra, cv::COLOR_BGR2BGRA);
    std::vector<cv::Mat> ch;
    cv::split(bgra, ch);
    ch[3].setTo(0);
    cv::merge(ch, bgra);
    return bgra;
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
        QVERIFY(QDir().mkpath(QStringLiteral("model")));
        QVERIFY(QFile::copy(qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/tests/recog/zel_ai_diff.onnx"),
                            QStringLiteral("model/zel_ai_diff.onnx")));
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
};

QTEST_GUILESS_MAIN(TstRecogSimcam)
#include "tst_recog_simcam.moc"
