// The judgement converts the colour frame and clears the failure points only
// where its ROIs lie: every result must be the one the whole frame gives.
#include "recogrig.h"

#include "lanstr.h"

#include <QDir>
#include <QTemporaryDir>
#include <QtTest>

namespace {

constexpr int kW = 320, kH = 240;

// Grainy colour texture (bytes blue, green, red, 0), the same for the same seed.
cv::Mat colourTexture(int seed)
{
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat small(kH / 8, kW / 8, CV_8UC3);
    rng.fill(small, cv::RNG::UNIFORM, 20, 235);
    cv::Mat big;
    cv::resize(small, big, cv::Size(kW, kH), 0, 0, cv::INTER_LINEAR);
    cv::Mat grain(kH, kW, CV_8UC3);
    rng.fill(grain, cv::RNG::UNIFORM, 0, 20);
    big += grain;
    return cameraLayout(big);
}

// The frame of the scene: the template with bright, dark and red blots, some of
// them on the frame's edges and in its corners.
cv::Mat blotted(const cv::Mat& t)
{
    cv::Mat f = t.clone();
    f(cv::Rect(0, 0, 7, 5)).setTo(cv::Scalar(250, 250, 250, 0));
    f(cv::Rect(kW - 6, 0, 6, 9)).setTo(cv::Scalar(5, 5, 5, 0));
    f(cv::Rect(0, kH - 8, 9, 8)).setTo(cv::Scalar(20, 30, 240, 0));
    f(cv::Rect(kW - 10, kH - 4, 10, 4)).setTo(cv::Scalar(250, 250, 250, 0));
    f(cv::Rect(150, 110, 12, 12)).setTo(cv::Scalar(20, 30, 240, 0));
    f(cv::Rect(100, 60, 4, 30)).setTo(cv::Scalar(5, 5, 5, 0));
    return f;
}

cv::Mat asGrey(const cv::Mat& colour)
{
    cv::Mat g;
    cv::cvtColor(colour, g, cv::COLOR_BGRA2GRAY);
    return g;
}

// Parameters of a ROI of each function type that make it measure something on
// the scene (A, B, C, D as the parameter store keeps them).
struct TypeParams {
    int a, b, c, d;
};
TypeParams paramsOf(int type)
{
    switch (type) {
    case FUNC_DEFECT: return {25, 0, 1, 0};
    case FUNC_SPOT: return {0, 100000, 180 | (255 << 8), 0};
    case FUNC_BLACK_AREA: return {70, 0, 100000, 0};
    case FUNC_WHITE_AREA: return {180, 0, 100000, 0};
    case FUNC_WHITE_COUNT: return {180, 50 << 16, 0, 0};
    case FUNC_BLACK_COUNT: return {70, 50 << 16, 0, 0};
    case FUNC_SIMILARITY: return {95, 0, 0, 0};
    case FUNC_COLOR_SPOT: return {150 | (255 << 16), 60 << 16, 60 << 16, 500 << 16};
    case FUNC_AI_DEFECT: return {90, 0, (1 << 16) | 2, 0};
    case FUNC_TEMPERATURE: return {0, 100, 0, 0};
    default: return {0, 0, 0, 0};
    }
}

// Everything a judgement of detect 0 leaves for its readers.
struct Outcome {
    char detectOK = 0, roisOK = 0;
    std::vector<int> roiOK, values, rects;
    std::vector<unsigned char> failMask;
    QStringList published, records;
    bool operator==(const Outcome& o) const
    {
        return detectOK == o.detectOK && roisOK == o.roisOK && roiOK == o.roiOK && values == o.values &&
               rects == o.rects && failMask == o.failMask && published == o.published && records == o.records;
    }
};

Outcome outcomeOf(RecogRig& rig)
{
    Outcome o;
    const CammerViewData& v = rig.view;
    o.detectOK = v.detectOK;
    o.roisOK = v.roisOK;
    for (int r = 0; r < rig.p()->roiCount[0]; ++r) {
        o.roiOK.push_back(v.roiOK[0][r]);
        o.values.push_back(v.roiValue[0][r]);
        for (int i = 0; i <= std::min(v.failRects[0][r][0][0], 99); ++i)
            o.rects.insert(o.rects.end(), v.failRects[0][r][i], v.failRects[0][r][i] + (i ? 4 : 1));
    }
    o.failMask = v.failMask;
    for (auto it = CammerRecong::localResultCache().cbegin(); it != CammerRecong::localResultCache().cend(); ++it)
        o.published << QStringLiteral("%1 %2 %3").arg(it.key()).arg(it->value).arg(it->result);
    o.records = rig.records;
    return o;
}

QString describe(const Outcome& a, const Outcome& b)
{
    int pixels = 0;
    for (size_t i = 0; i < std::min(a.failMask.size(), b.failMask.size()); ++i)
        pixels += a.failMask[i] != b.failMask[i];
    QStringList values;
    for (size_t i = 0; i < std::min(a.values.size(), b.values.size()); ++i)
        values << QStringLiteral("%1/%2").arg(a.values[i]).arg(b.values[i]);
    return QStringLiteral("values %1; failure points differing: %2; records %3 / %4")
        .arg(values.join(QLatin1Char(' ')))
        .arg(pixels)
        .arg(a.records.join(QLatin1Char('|')), b.records.join(QLatin1Char('|')));
}

int marksIn(const RecogRig& rig, cv::Rect box)
{
    const cv::Mat mask(kH, kW, CV_8UC1, const_cast<unsigned char*>(rig.view.failMask.data()));
    return cv::countNonZero(mask(box));
}

}  // namespace

class TstRecogJudgedArea : public QObject
{
    Q_OBJECT
private:
    QString m_origDir;
    std::unique_ptr<QTemporaryDir> m_dir;

    // ROIs of one type in the four corners, on the top and left edges (as
    // close as a ROI may come: 3 pixels in), two overlapping ones in the middle,
    // an ignore area over one of them, a position ROI that is not judged and a
    // ring.
    static void addLayout(RecogRig& rig, int type)
    {
        const TypeParams t = paramsOf(type);
        const cv::Rect boxes[] = {
            {0, 0, 64, 48},          {kW - 64, 0, 64, 48},   {0, kH - 48, 64, 48}, {kW - 64, kH - 48, 64, 48},
            {96, 0, 64, 40},         {0, 64, 40, 64},        {120, 90, 64, 64},    {150, 100, 64, 64},
        };
        for (const cv::Rect& b : boxes)
            rig.addRect(0, type, b.x, b.y, b.width, b.height, t.a, t.b, t.c, t.d);
        rig.addRect(0, FUNC_IGNORE, 140, 120, 20, 20);
        rig.addRect(0, FUNC_POSITION, 230, 60, 60, 60);
        rig.addRing(0, type, 160, 200, 10, 30);
        rig.p()->paramA[0][rig.p()->roiCount[0] - 1] = t.a;
        rig.p()->paramB[0][rig.p()->roiCount[0] - 1] = t.b;
        rig.p()->paramC[0][rig.p()->roiCount[0] - 1] = t.c;
        rig.p()->paramD[0][rig.p()->roiCount[0] - 1] = t.d;
    }

    // A scene of the type: templates, frame and trained recogniser.
    static void buildScene(RecogRig& rig, int type, bool colour)
    {
        rig.para.cpuProductLine = QStringLiteral("Core");
        rig.para.cpuGeneration = 8;
        const cv::Mat t = colourTexture(7);
        const cv::Mat t2 = colourTexture(8) * 0.1 + t * 0.9;
        rig.setTemplate(0, 0, colour ? t : asGrey(t));
        rig.setTemplate(0, 1, colour ? t2 : asGrey(t2));
        rig.view.templateCount[0] = 2;
        addLayout(rig, type);
        rig.recogniser().VarTrain(0);
        const cv::Mat f = blotted(t);
        rig.setFrame(colour ? f : asGrey(f));
    }

    // The plane buffer as a conversion of the whole frame leaves it.
    static void convertWholeFrame(RecogRig& rig)
    {
        if (!rig.view.isColorCamera)
            return;
        int* rgba = reinterpret_cast<int*>(rig.view.algoFrame.data());
        if (gisGrayHue)
            RGBA2Gray(rig.view.planeBuffer.data(), rgba, kW, kH);
        else
            RGBA2Hue(rig.view.planeBuffer.data(), rgba, kW, kH);
    }

    static Outcome judge(RecogRig& rig)
    {
        rig.records.clear();
        CammerRecong::localResultCache().clear();
        rig.recogniser().Run(0);
        return outcomeOf(rig);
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
        QVERIFY2(installTestAiModel(), qPrintable(testAiModelSource()));
    }
    void cleanup()
    {
        QDir::setCurrent(m_origDir);
        m_dir.reset();
    }

    // Each pixel a function reads must have been converted for this frame: the
    // plane buffer is filled with values no conversion gives there before each
    // judgement, and the results must be those of a plane converted whole.
    void resultsAreThoseOfTheWholeFrame_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("colour");
        QTest::addColumn<int>("grayHue");
        QTest::addColumn<bool>("normalise");
        const std::pair<int, const char*> types[] = {
            {FUNC_DEFECT, "defect"},           {FUNC_SPOT, "spot"},
            {FUNC_BLACK_AREA, "black area"},   {FUNC_WHITE_AREA, "white area"},
            {FUNC_BLACK_COUNT, "black count"}, {FUNC_WHITE_COUNT, "white count"},
            {FUNC_SIMILARITY, "similarity"},   {FUNC_COLOR_SPOT, "colour spot"},
            {FUNC_AI_DEFECT, "AI defect"},     {FUNC_TEMPERATURE, "temperature"},
        };
        for (const auto& t : types) {
            QTest::addRow("%s, colour, grey plane", t.second) << t.first << true << 1 << false;
            QTest::addRow("%s, colour, hue plane", t.second) << t.first << true << 0 << false;
            QTest::addRow("%s, colour, normalised", t.second) << t.first << true << 1 << true;
            QTest::addRow("%s, grey camera", t.second) << t.first << false << 1 << false;
        }
        QTest::addRow("defect, grey camera, normalised") << int(FUNC_DEFECT) << false << 1 << true;
    }
    void resultsAreThoseOfTheWholeFrame()
    {
        QFETCH(int, type);
        QFETCH(bool, colour);
        QFETCH(int, grayHue);
        QFETCH(bool, normalise);
        RecogRig rig(kW, kH, colour);
        gisGrayHue = grayHue;
        rig.para.isImageNormalize = normalise ? 1 : 0;
        buildScene(rig, type, colour);
        QVERIFY2(rig.records.isEmpty(), qPrintable(rig.records.join(QLatin1Char('\n'))));
        if (normalise)
            QVERIFY(rig.recogniser().refNorm[0] > 0);

        convertWholeFrame(rig);
        const Outcome whole = judge(rig);
        QVERIFY2(whole.records.isEmpty(), qPrintable(whole.records.join(QLatin1Char('\n'))));
        QCOMPARE(int(whole.values.size()), 11);
        for (const unsigned char poison : {0, 255, 128}) {
            std::fill(rig.view.planeBuffer.begin(), rig.view.planeBuffer.end(), poison);
            const Outcome part = judge(rig);
            QVERIFY2(part == whole, qPrintable(QStringLiteral("plane filled with %1: ").arg(poison) +
                                               describe(part, whole)));
        }
    }

    // Failure points of an earlier judgement or preview must not outlive it,
    // wherever they were: the mask after a judgement is the one a cleared mask
    // gives.
    void earlierFailurePointsGo_data()
    {
        QTest::addColumn<QString>("change");
        QTest::newRow("ROI moved") << QStringLiteral("move");
        QTest::newRow("ROI removed") << QStringLiteral("remove");
        QTest::newRow("another detect judged") << QStringLiteral("detect");
        QTest::newRow("ROI moved, new recogniser") << QStringLiteral("recogniser");
        QTest::newRow("preview in between") << QStringLiteral("preview");
    }
    void earlierFailurePointsGo()
    {
        QFETCH(QString, change);
        RecogRig rig(kW, kH, true);
        // nothing of it reaches the white level
        const cv::Mat t(kH, kW, CV_8UC4, cv::Scalar(90, 100, 110, 0));
        rig.setTemplate(0, 0, t);
        rig.setTemplate(1, 0, t);
        const int kept = rig.addRect(0, FUNC_WHITE_AREA, 140, 100, 40, 40, 180, 0, 100000);
        const int moving = rig.addRect(0, FUNC_WHITE_AREA, kW - 50, kH - 40, 50, 40, 180, 0, 100000);
        rig.addRect(1, FUNC_WHITE_AREA, 10, 10, 40, 40, 180, 0, 100000);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        rc.VarTrain(1);
        cv::Mat f = t.clone();
        f(cv::Rect(150, 110, 8, 8)).setTo(cv::Scalar(250, 250, 250, 0));
        const cv::Rect oldBlot(kW - 40, kH - 30, 30, 20);
        f(oldBlot).setTo(cv::Scalar(250, 250, 250, 0));
        f(cv::Rect(20, 20, 5, 5)).setTo(cv::Scalar(250, 250, 250, 0));
        rig.setFrame(f);
        rc.Run(0);
        QCOMPARE(marksIn(rig, oldBlot), oldBlot.area());
        QCOMPARE(rig.view.roiValue[0][moving], oldBlot.area());
        QVERIFY(rig.view.roiValue[0][kept] > 0);

        int detect = 0;
        if (change == QLatin1String("move")) {
            rig.p()->SetRoiInfo(0, moving, QJsonArray{0, 0, 49, 39});
            rc.VarTrain(0);
        } else if (change == QLatin1String("remove")) {
            rig.p()->roiCount[0] = 1;
            rc.VarTrain(0);
        } else if (change == QLatin1String("detect")) {
            detect = 1;
        } else if (change == QLatin1String("recogniser")) {
            // the ROI moved and saved: the view builds a new recogniser
            rig.p()->SetRoiInfo(0, moving, QJsonArray{0, 0, 49, 39});
            rig.recog.reset();
            rig.recogniser().VarTrain(0);
        } else {
            // the preview marks the old place in the editor's copy
            rig.setTemplate(0, 0, f);
            rig.syncEdit();
            rig.recogniser().RunTest(0, moving);
            QCOMPARE(marksIn(rig, oldBlot), oldBlot.area());
            QCOMPARE(rig.view.roiValue[0][moving], oldBlot.area());
            rig.setTemplate(0, 0, t);
            rig.p()->SetRoiInfo(0, moving, QJsonArray{0, 0, 49, 39});
            rig.recogniser().VarTrain(0);
        }
        rig.recogniser().Run(detect);
        QCOMPARE(marksIn(rig, oldBlot), 0);
        const std::vector<unsigned char> judged = rig.view.failMask;
        QVERIFY(std::count(judged.begin(), judged.end(), 255) > 0);

        std::fill(rig.view.failMask.begin(), rig.view.failMask.end(), 0);
        rig.recogniser().Run(detect);
        QVERIFY(rig.view.failMask == judged);
    }

    // The preview measures the template the editor shows, whatever frame a
    // judgement converted since the editor filled the plane buffer.
    void previewMeasuresTheShownTemplate_data()
    {
        QTest::addColumn<int>("grayHue");
        QTest::newRow("grey plane") << 1;
        QTest::newRow("hue plane") << 0;
    }
    void previewMeasuresTheShownTemplate()
    {
        QFETCH(int, grayHue);
        RecogRig rig(kW, kH, true);
        gisGrayHue = grayHue;
        // on green (grey 117, hue 85): a white patch for the grey plane, a red
        // one (hue 170) for the hue plane
        cv::Mat tpl(kH, kW, CV_8UC4, cv::Scalar(0, 200, 0, 0));
        const cv::Rect patch(100, 80, 30, 20);
        tpl(patch).setTo(grayHue ? cv::Scalar(250, 250, 250, 0) : cv::Scalar(0, 0, 250, 0));
        rig.setTemplate(0, 0, tpl);
        const int r = rig.addRect(0, FUNC_WHITE_AREA, 90, 70, 60, 50, grayHue ? 180 : 150, 0, 100000);
        CammerRecong& rc = rig.recogniser();
        rc.VarTrain(0);
        // the editor shows the template: its plane in the plane buffer
        int* shown = reinterpret_cast<int*>(rig.view.templateImages[0][0].data());
        if (grayHue)
            RGBA2Gray(rig.view.planeBuffer.data(), shown, kW, kH);
        else
            RGBA2Hue(rig.view.planeBuffer.data(), shown, kW, kH);
        // meanwhile a judgement of a live frame without the patch
        rig.setFrame(cv::Mat(kH, kW, CV_8UC4, cv::Scalar(0, 200, 0, 0)));
        rc.Run(0);
        QCOMPARE(rig.view.roiValue[0][r], 0);
        rig.syncEdit();
        rc.RunTest(0, r);
        QCOMPARE(rig.view.roiValue[0][r], patch.area());
        QCOMPARE(marksIn(rig, patch), patch.area());
    }
};

QTEST_GUILESS_MAIN(TstRecogJudgedArea)
#include "tst_recog_judgedarea.moc"
