// The AI defect check with the small generated feature network.
#include "recogrig.h"

#include "lanstr.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

namespace {

cv::Mat texture(int w, int h, int seed)
{
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat t(h, w, CV_8UC1);
    rng.fill(t, cv::RNG::UNIFORM, 30, 220);
    cv::GaussianBlur(t, t, cv::Size(3, 3), 0);
    return t;
}

AiFeatureMap unitMap(int cells, std::vector<float> v)
{
    return AiFeatureMap(size_t(cells), v);
}

}  // namespace

class TstRecogAi : public QObject
{
    Q_OBJECT
private:
    QString m_origDir;
    std::unique_ptr<QTemporaryDir> m_dir;

    void installModel()
    {
        QVERIFY2(installTestAiModel(), qPrintable(testAiModelSource()));
    }
    static void supportAi(RecogRig& rig)
    {
        rig.para.cpuProductLine = QStringLiteral("Core");
        rig.para.cpuGeneration = 8;
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        m_origDir = QDir::currentPath();
    }
    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(QDir::setCurrent(m_dir->path()));
    }
    void cleanup()
    {
        QDir::setCurrent(m_origDir);
        m_dir.reset();
    }

    void inputSizeFromZoom()
    {
        installModel();
        RecogRig rig(400, 300);
        supportAi(rig);
        rig.setTemplate(0, 0, texture(400, 300, 1));
        const int a = rig.addRect(0, FUNC_AI_DEFECT, 10, 10, 200, 100, 90, 0, (2 << 16) | 1);
        const int b = rig.addRect(0, FUNC_AI_DEFECT, 10, 150, 200, 100, 90, 0, 1);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(!rc.aiNet.empty());
        QCOMPARE(rc.aiInputSize[0][a], cv::Size(96, 32));
        QCOMPARE(rc.aiInputSize[0][b], cv::Size(320, 320));
        QCOMPARE(rc.aiTemplateFeatures[0][a].size(), size_t(1));
        QCOMPARE(rc.aiTemplateFeatures[0][a][0].size(), size_t(8 * 24));  // 1/4 of 32 x 96
        // every vector has unit length
        for (const auto& v : rc.aiTemplateFeatures[0][a][0]) {
            double n = 0;
            for (float x : v)
                n += double(x) * x;
            QVERIFY(std::abs(n - 1.0) < 1e-4);
        }
    }

    void changedCellIsFound()
    {
        installModel();
        RecogRig rig(256, 192);
        supportAi(rig);
        const cv::Mat t = texture(256, 192, 2);
        rig.setTemplate(0, 0, t);
        rig.setTemplate(0, 1, t);
        rig.view.templateCount[0] = 2;
        // layer 2 (8-pixel cells), zoom 1: 128 x 128 input, 16 x 16 cells
        const int r = rig.addRect(0, FUNC_AI_DEFECT, 32, 32, 128, 128, 90, 0, (1 << 16) | 2);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QCOMPARE(rc.aiTemplateFeatures[0][r].size(), size_t(2));
        rig.setFrame(t);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        QVERIFY(rig.records.isEmpty());

        cv::Mat changed = t.clone();
        changed(cv::Rect(96, 96, 16, 16)).setTo(255);
        rig.setFrame(changed);
        rc.Run(0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 0);
        QVERIFY(rig.view.roiValue[0][r] >= 16 * 16);
        const QVector<cv::Rect> rects = rig.failRects(0, r);
        QVERIFY(!rects.isEmpty());
        bool covered = false;
        for (const cv::Rect& b : rects)
            covered = covered || (b & cv::Rect(96, 96, 16, 16)) == cv::Rect(96, 96, 16, 16);
        QVERIFY(covered);
        // far from the change nothing is marked
        QCOMPARE(int(rig.view.failMask[size_t(36 * 256 + 36)]), 0);
        QCOMPARE(int(rig.view.failMask[size_t(150 * 256 + 40)]), 0);
        QVERIFY(rig.view.failMask[size_t(104 * 256 + 104)] == 255);
    }

    void greyImageIsFedAsThreeEqualChannels()
    {
        installModel();
        RecogRig rig(128, 96);
        supportAi(rig);
        const cv::Mat t = texture(128, 96, 5);
        rig.setTemplate(0, 0, t);
        rig.addRect(0, FUNC_AI_DEFECT, 8, 8, 64, 64, 90, 0, (1 << 16) | 1);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(!rc.aiNet.empty());
        const cv::Mat frame = t.clone();
        cv::Mat crop = frame(cv::Rect(8, 8, 64, 64));
        cv::Mat colour;
        cv::cvtColor(crop, colour, cv::COLOR_GRAY2BGR);
        AiFeatureMap fromGrey, fromColour;
        QCOMPARE(rc.inference_features(crop, 1, cv::Size(64, 64), fromGrey), 0);
        QCOMPARE(rc.inference_features(colour, 1, cv::Size(64, 64), fromColour), 0);
        QCOMPARE(fromGrey.size(), size_t(16 * 16));
        QVERIFY(fromGrey == fromColour);
        // the grey crop got a three-channel buffer of its own; the frame is untouched
        QCOMPARE(crop.channels(), 3);
        QCOMPARE(cv::norm(frame, t, cv::NORM_INF), 0.0);
        // a feature of a template differs from that of another image
        AiFeatureMap other;
        cv::Mat different = texture(64, 64, 6);
        QCOMPARE(rc.inference_features(different, 1, cv::Size(64, 64), other), 0);
        QVERIFY(other != fromGrey);
    }

    void comparisonRule()
    {
        // 256 x 128 input at layer 2: 16 rows and 32 columns
        const int cells = 16 * 32;
        const cv::Size in(256, 128);
        const float s65 = std::sqrt(1.f - 0.65f * 0.65f);
        const AiFeatureMap f = unitMap(cells, {1.f, 0.f});
        const std::vector<AiFeatureMap> three{unitMap(cells, {0.65f, s65}), unitMap(cells, {0.2f, std::sqrt(1 - 0.04f)}),
                                              unitMap(cells, {-1.f, 0.f})};
        cv::Mat m = CammerRecong::compare_feature(2, in, 80, f, three);
        QCOMPARE(m.rows, 16);
        QCOMPARE(m.cols, 32);
        QCOMPARE(cv::countNonZero(m), cells);
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 60, f, three)), 0);
        const std::vector<AiFeatureMap> half{unitMap(cells, {0.5f, std::sqrt(0.75f)})};
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 50, f, half)), 0);
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 51, f, half)), cells);
        // without templates only a threshold above 100 marks
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 100, f, {})), 0);
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 101, f, {})), cells);
        QCOMPARE(cv::countNonZero(CammerRecong::compare_feature(2, in, 0, f, three)), 0);
        // sizes that do not agree give no map
        QVERIFY(CammerRecong::compare_feature(3, in, 80, f, three).empty());
        QVERIFY(CammerRecong::compare_feature(5, in, 80, f, three).empty());
    }

    void errorsGiveTheErrorCode_data()
    {
        QTest::addColumn<QString>("model");  // "none", "real" or "damaged"
        QTest::addColumn<int>("w");
        QTest::addColumn<int>("paramC");
        QTest::newRow("no model file") << "none" << 128 << ((1 << 16) | 2);
        QTest::newRow("damaged model file") << "damaged" << 128 << ((1 << 16) | 2);
        QTest::newRow("layer outside 1..4") << "real" << 128 << ((1 << 16) | 7);
        QTest::newRow("layer 0") << "real" << 128 << ((1 << 16) | 0);
        QTest::newRow("too small for the zoom") << "real" << 40 << ((2 << 16) | 1);
    }
    void errorsGiveTheErrorCode()
    {
        QFETCH(QString, model);
        QFETCH(int, w);
        QFETCH(int, paramC);
        if (model == QLatin1String("real")) {
            installModel();
        } else if (model == QLatin1String("damaged")) {
            // The start of the real file, cut off: it reads as an ONNX model that is not one.
            installModel();
            QFile f(QStringLiteral("model/zel_ai_diff.onnx"));
            QVERIFY(f.open(QIODevice::ReadWrite));
            QVERIFY(f.resize(f.size() / 3));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^AI model .* not loaded: ")));
        } else {
            QVERIFY(!QFile::exists(QStringLiteral("model/zel_ai_diff.onnx")));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^AI model .* not loaded: ")));
        }
        RecogRig rig(200, 160);
        supportAi(rig);
        const cv::Mat t = texture(200, 160, 3);
        rig.setTemplate(4, 0, t);
        const int r = rig.addRect(4, FUNC_AI_DEFECT, 10, 10, w, w, 90, 0, paramC);
        const int s = rig.addRect(4, FUNC_WHITE_AREA, 10, 10, 20, 20, 250, 0, 1000);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(4);
        QCOMPARE(rc.aiNet.empty(), model != QLatin1String("real"));
        rig.setFrame(t);
        QTest::ignoreMessage(QtWarningMsg, "REG RUN ERROR = 0, 4, -4");
        rc.Run(4);
        QCOMPARE(rig.records, QStringList{QStringLiteral("REG RUN ERROR = 0, 4, -4 [info]")});
        QCOMPARE(int(rig.view.detectOK), 0);
        QVERIFY(!CammerRecong::localResultCache().contains(QStringLiteral("0;4;%1").arg(r)));
        QVERIFY(CammerRecong::localResultCache().contains(QStringLiteral("0;4;%1").arg(s)));
    }

    // The cell rule as the evaluation applies it: a cell is a defect when the
    // threshold (percent) exceeds its best similarity with a template, 1 without one.
    void ruleOfTheEvaluation_data()
    {
        QTest::addColumn<bool>("templates");
        QTest::addColumn<int>("threshold");
        QTest::addColumn<bool>("marked");
        QTest::newRow("same part, 99") << true << 99 << false;
        QTest::newRow("same part, 101") << true << 101 << true;
        QTest::newRow("same part, 0") << true << 0 << false;
        QTest::newRow("no template, 100") << false << 100 << false;
        QTest::newRow("no template, 101") << false << 101 << true;
    }
    void ruleOfTheEvaluation()
    {
        QFETCH(bool, templates);
        QFETCH(int, threshold);
        QFETCH(bool, marked);
        installModel();
        RecogRig rig(256, 192);
        supportAi(rig);
        const cv::Mat t = texture(256, 192, 2);
        rig.setTemplate(0, 0, t);
        rig.view.templateUsed[0][0] = templates ? 1 : 0;
        // The defect limit (B) is the whole box: the verdict shows the marked area.
        const int r = rig.addRect(0, FUNC_AI_DEFECT, 32, 32, 128, 128, threshold, 128 * 128 - 1, (1 << 16) | 2);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rig.setFrame(t);
        if (!templates)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("has no template")));
        rc.Run(0);
        QVERIFY(rig.records.isEmpty());
        QCOMPARE(rig.view.roiValue[0][r], marked ? 128 * 128 : 0);
        QCOMPARE(int(rig.view.roiOK[0][r]), marked ? 0 : 1);
    }

    void withoutAiSupportNothingIsMeasured()
    {
        installModel();
        RecogRig rig(200, 160);  // no AI support: the processor is unknown
        const cv::Mat t = texture(200, 160, 4);
        rig.setTemplate(0, 0, t);
        const int r = rig.addRect(0, FUNC_AI_DEFECT, 10, 10, 128, 128, 90, 0, (1 << 16) | 2);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        QVERIFY(rc.aiNet.empty());
        cv::Mat changed = t.clone();
        changed(cv::Rect(40, 40, 30, 30)).setTo(255);
        rig.setFrame(changed);
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 0);
        QCOMPARE(int(rig.view.roiOK[0][r]), 1);
        QVERIFY(rig.records.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstRecogAi)
#include "tst_recog_ai.moc"
