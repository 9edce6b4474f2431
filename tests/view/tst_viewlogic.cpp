// The camera view's rules that need no widget: parameter packing per function
// type with the panel's slider ranges, starting parameters, the order of
// function types, the panel's placement, the captions, the scale maths and
// the mark rules.

#include "lanstr.h"
#include "roiparampack.h"
#include "roiparampanel.h"
#include "viewcaptions.h"
#include "viewmarks.h"
#include "viewscale.h"
#include "cammersingleton.h"
#include "wizardpara.h"

#include <QtTest>

using namespace roiparam;

class TestViewLogic : public QObject
{
    Q_OBJECT
    WizardPara m_s;

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gLan = 1;
    }
    void init()
    {
        m_s = WizardPara();
        m_s.defectSensitivityMin = 5;
        m_s.defectSensitivityMax = 200;
        m_s.defectAreaMin = 10;
        m_s.defectAreaMax = 900;
    }

    // ---- packing

    void packingRoundTrip_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("second");
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        struct Row { int t; bool second; int slider; int min; int max; };
        const Row rows[] = {
            {0, false, Sensitivity, 5, 200},  {0, false, Area, 10, 900},    {0, false, MinSize, 1, 10},
            {1, false, Sensitivity, 0, 999999}, {1, false, Area, 0, 999999}, {1, false, MinSize, 0, 255},
            {1, true, MinSize, 0, 255},
            {2, false, Sensitivity, 0, 255},  {2, false, Area, 0, 255},     {2, false, MinSize, 0, 255},
            {3, false, Sensitivity, 0, 100},  {3, false, Area, 0, 10},      {3, false, MinSize, 0, 10},
            {4, false, Sensitivity, 0, 255},  {4, false, Area, 0, 50000},   {4, false, MinSize, 0, 50000},
            {5, false, Sensitivity, 0, 255},  {5, false, Area, 0, 50000},   {5, false, MinSize, 0, 50000},
            {6, false, Sensitivity, 0, 100},  {6, false, Area, 0, 50000},   {6, false, MinSize, 0, 255},
            {7, false, Sensitivity, 0, 255},  {7, false, Area, 0, 100},     {7, false, MinSize, 1, 100},
            {7, true, Area, 0, 100},
            {8, false, Sensitivity, 0, 255},  {8, false, Area, 0, 100},     {8, false, MinSize, 1, 100},
            {8, true, Area, 0, 100},
            {9, false, Sensitivity, 0, 255},  {9, false, Area, 0, 255},     {9, false, MinSize, 0, 255},
            {9, false, Reserve, 0, 50000},    {9, true, Sensitivity, 0, 255}, {9, true, Area, 0, 255},
            {9, true, MinSize, 0, 255},       {9, true, Reserve, 0, 50000},
            {10, false, Sensitivity, 1, 100}, {10, false, Area, 1, 50000},  {10, false, MinSize, 1, 4},
            {10, true, MinSize, 1, 8},
            {11, false, Sensitivity, -40, 600}, {11, false, Area, -40, 600}, {11, false, MinSize, 0, 100},
            {11, true, Sensitivity, 1, 3},    {11, true, Area, -100, 100},  {11, true, MinSize, -100, 100},
        };
        const char* names[] = {"sensitivity", "area", "min size", "reserve"};
        for (const Row& r : rows)
            QTest::addRow("type %d, page %d, %s", r.t, r.second ? 2 : 1, names[r.slider])
                << r.t << r.second << r.slider << r.min << r.max;
    }
    void packingRoundTrip()
    {
        QFETCH(int, type);
        QFETCH(bool, second);
        QFETCH(int, slider);
        QFETCH(int, min);
        QFETCH(int, max);
        const int start[4] = {0x11122233, 0x44455566, 0x778899AA, 0x0BCC0DDE};
        for (int v : {min, max, (min + max) / 2}) {
            int p[4] = {start[0], start[1], start[2], start[3]};
            applySlider(static_cast<SliderId>(slider), type, second, v, p);
            const PanelPageSetup page = second ? secondPage(type, p) : firstPage(type, p, m_s);
            const SliderSetup& s = page.slider[slider];
            QVERIFY(s.apply);
            QCOMPARE(s.min, min);
            QCOMPARE(s.max, max);
            QCOMPARE(s.value, v);
            QVERIFY(!s.name.isEmpty());
            // only the slider's own parameter changes, and within it only its part
            for (int i = 0; i < 4; ++i) {
                if (i != slider)
                    QCOMPARE(p[i], start[i]);
            }
            if (isHalfPacked(type, slider)) {
                const int other = second ? lo16(p[slider]) : hi16(p[slider]);
                QCOMPARE(other, second ? lo16(start[slider]) : hi16(start[slider]));
            } else if (type == 1 && slider == MinSize) {
                QCOMPARE(byteOf(p[2], second ? 0 : 1), byteOf(start[2], second ? 0 : 1));
                QCOMPARE(p[2] & int(0xFFFF0000), start[2] & int(0xFFFF0000));
            }
        }
    }

    void pagesListOnlyTheirSliders()
    {
        const int p[4] = {1, 2, 3, 4};
        for (int t = 0; t <= 11; ++t) {
            const PanelPageSetup first = firstPage(t, p, m_s);
            QCOMPARE(first.slider[Reserve].apply, t == 9);
            QVERIFY(!first.funcCaption.isEmpty());
            QCOMPARE(hasSecondPage(t), t == 1 || t == 7 || t == 8 || t == 9 || t == 10 || t == 11);
            int listed = 0;
            for (const SliderSetup& s : secondPage(t, p).slider)
                listed += s.apply;
            const int expected[12] = {0, 1, 0, 0, 0, 0, 0, 1, 1, 4, 1, 3};
            QCOMPARE(listed, expected[t]);
        }
        // any other value reads as the defect type
        QCOMPARE(firstPage(42, p, m_s).slider[Sensitivity].max, 200);
        QCOMPARE(firstPage(42, p, m_s).funcCaption, lanStr(25));
    }

    void temperatureHalvesKeepTheirSign()
    {
        int p[4] = {0, 0, 0, 0};
        applySlider(Sensitivity, 11, false, -40, p);
        applySlider(Sensitivity, 11, true, 3, p);
        applySlider(Area, 11, true, -100, p);
        QCOMPARE(firstPage(11, p, m_s).slider[Sensitivity].value, -40);
        QCOMPARE(secondPage(11, p).slider[Sensitivity].value, 3);
        QCOMPARE(secondPage(11, p).slider[Area].value, -100);
        QCOMPARE(slo16(p[0]), -40);
        QCOMPARE(lo16(p[0]), 0xFFD8); // the stored bits
    }

    void sliderEffects_data()
    {
        QTest::addColumn<int>("slider");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("v");
        QTest::addColumn<bool>("test");
        QTest::addColumn<bool>("clear");
        QTest::addColumn<bool>("set");
        QTest::addColumn<int>("hint");
        QTest::newRow("spot sensitivity: hint sqrt") << int(Sensitivity) << 1 << 400 << true << false << true << 20;
        QTest::newRow("defect sensitivity: no hint") << int(Sensitivity) << 0 << 400 << true << false << false << 0;
        QTest::newRow("colour half: no hint") << int(Sensitivity) << 9 << 400 << true << false << false << 0;
        QTest::newRow("defect area: hint sqrt") << int(Area) << 0 << 401 << true << true << true << 20;
        QTest::newRow("count half: hint cleared") << int(Area) << 7 << 50 << true << true << false << 0;
        QTest::newRow("defect min size: hint v") << int(MinSize) << 0 << 7 << true << false << true << 7;
        QTest::newRow("spot byte: no hint") << int(MinSize) << 1 << 7 << true << false << false << 0;
        QTest::newRow("AI half: no hint") << int(MinSize) << 10 << 3 << true << false << false << 0;
        QTest::newRow("reserve: no test") << int(Reserve) << 9 << 300 << false << false << false << 0;
        QTest::newRow("reserve whole: no test") << int(Reserve) << 0 << 300 << false << false << false << 0;
    }
    void sliderEffects()
    {
        QFETCH(int, slider);
        QFETCH(int, type);
        QFETCH(int, v);
        QFETCH(bool, test);
        QFETCH(bool, clear);
        QFETCH(bool, set);
        QFETCH(int, hint);
        int p[4] = {0, 0, 0, 0};
        const SliderWrite w = applySlider(static_cast<SliderId>(slider), type, false, v, p);
        QCOMPARE(w.runTest, test);
        QCOMPARE(w.clearHint, clear);
        QCOMPARE(w.setHint, set);
        if (set)
            QCOMPARE(w.hint, hint);
    }

    void initialParameters_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<bool>("known");
        QTest::addColumn<QVector<int>>("expected");
        const int keep1 = 111, keep2 = 222, keep3 = 333, keep4 = 777;
        QTest::newRow("defect") << 0 << true << QVector<int>{33, 66, 4, keep4};
        QTest::newRow("spot") << 1 << true << QVector<int>{80, 500, 50 << 8, 0};
        QTest::newRow("ignore") << 2 << true << QVector<int>{0, 0, 30, keep4};
        QTest::newRow("position") << 3 << true << QVector<int>{10, 0, 1, keep4};
        QTest::newRow("black area") << 4 << true << QVector<int>{50, 0, 1000, keep4};
        QTest::newRow("white area") << 5 << true << QVector<int>{200, 0, 1000, keep4};
        QTest::newRow("similarity") << 6 << true << QVector<int>{80, keep2, keep3, keep4};
        QTest::newRow("white count") << 7 << true << QVector<int>{128, 1 + (100 << 16), 1, keep4};
        QTest::newRow("black count") << 8 << true << QVector<int>{128, 1 + (100 << 16), 1, keep4};
        QTest::newRow("colour spot") << 9 << true
                                     << QVector<int>{1 + (100 << 16), 1 + (100 << 16), 1 + (100 << 16), 1000 << 16};
        QTest::newRow("AI defect") << 10 << true << QVector<int>{20, 100, 1 + (1 << 16), keep4};
        QTest::newRow("temperature") << 11 << true << QVector<int>{80 + (1 << 16), 120 + (20 << 16), 90, keep4};
        QTest::newRow("no such type") << 12 << false << QVector<int>{33, 66, 4, keep4};
        Q_UNUSED(keep1)
    }
    void initialParameters()
    {
        QFETCH(int, type);
        QFETCH(bool, known);
        QFETCH(QVector<int>, expected);
        m_s.defectSensitivity = 33;
        m_s.defectArea = 66;
        m_s.defect_minWH = 4;
        int p1 = 111, p2 = 222, p3 = 333, p4 = 777;
        QCOMPARE(initialParams(type, p1, p2, p3, p4, m_s), known);
        QCOMPARE((QVector<int>{p1, p2, p3, p4}), expected);
    }

    void functionOrder()
    {
        // nothing enabled: defect for a first ROI, and the type stays
        QCOMPARE(firstRoiFunc(m_s), 0);
        QCOMPARE(nextEnabledFunc(5, m_s), 5);
        QVERIFY(!anyExtraFuncEnabled(m_s));
        m_s.isUseTempMatch = 1;
        QCOMPARE(nextEnabledFunc(0, m_s), 0); // the only one
        QVERIFY(!anyExtraFuncEnabled(m_s));
        m_s.isUseSURF = 1;
        m_s.isUseTemperature = 1;
        QVERIFY(anyExtraFuncEnabled(m_s));
        QCOMPARE(nextEnabledFunc(0, m_s), 6);
        QCOMPARE(nextEnabledFunc(6, m_s), 11);
        QCOMPARE(nextEnabledFunc(11, m_s), 0); // wraps around
        QCOMPARE(nextEnabledFunc(3, m_s), 6);  // a disabled type moves on too
        // the first ROI of a detect: spot, black, white, similarity, ... in this order
        QCOMPARE(firstRoiFunc(m_s), 6);
        m_s.isUseWhiteArea = 1;
        QCOMPARE(firstRoiFunc(m_s), 5);
        m_s.isUseIngore = 1;   // ignore and position areas are never first
        m_s.isUseFindShape = 1;
        QCOMPARE(firstRoiFunc(m_s), 5);
        m_s.isUseThreshold = 1;
        QCOMPARE(firstRoiFunc(m_s), 1);
    }

    // ---- the panel's placement, near every edge and corner

    void panelPlacement_data()
    {
        QTest::addColumn<int>("extra");
        QTest::addColumn<int>("top");
        QTest::addColumn<int>("bottom");
        QTest::addColumn<float>("scale");
        QTest::addColumn<int>("kind");
        QTest::addColumn<QVector<int>>("ys");
        QTest::addColumn<int>("centreY");
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("y");
        // screen 1080 rows: H = 51 (k + 2), P = H + 20, fallback 1010 - H
        QTest::newRow("top edge: below") << 0 << 0 << 100 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 120;
        QTest::newRow("top left corner ring: below") << 0 << 0 << 60 << 1.0f << 4 << QVector<int>{} << 30 << 30 << 80;
        QTest::newRow("middle: above") << 0 << 500 << 600 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 378;
        QTest::newRow("bottom edge: above") << 0 << 900 << 1080 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 778;
        QTest::newRow("bottom right corner, three sliders") << 3 << 950 << 1080 << 1.0f << 1 << QVector<int>{} << 0 << 0
                                                            << 675;
        QTest::newRow("just no room above: below") << 0 << 162 << 300 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 320;
        QTest::newRow("room above by one row") << 0 << 163 << 300 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 41;
        QTest::newRow("full height rectangle") << 0 << 0 << 1080 << 1.0f << 1 << QVector<int>{} << 0 << 0 << 20;
        QTest::newRow("full height polygon, gap") << 0 << 0 << 1080 << 1.0f << 2 << QVector<int>{1075, 5, 700, 400}
                                                  << 0 << 0 << 278;
        QTest::newRow("full height polygon, room above first") << 0 << 0 << 1080 << 1.0f << 2
                                                               << QVector<int>{1075, 300, 300} << 0 << 0 << 178;
        QTest::newRow("full height polygon, no gap") << 0 << 0 << 1080 << 1.0f << 2
                                                     << QVector<int>{5, 100, 200, 300, 400, 500, 600, 700, 800, 900, 1000, 1075}
                                                     << 0 << 0 << 908;
        QTest::newRow("full height ring, large") << 0 << 0 << 1080 << 1.0f << 4 << QVector<int>{} << 540 << 540 << 418;
        QTest::newRow("full height ring, radius too small") << 0 << 0 << 1080 << 1.0f << 4 << QVector<int>{} << 540 << 122
                                                            << 908;
        QTest::newRow("other kind: fallback") << 1 << 0 << 1080 << 1.0f << 258 << QVector<int>{} << 0 << 0 << 857;
        QTest::newRow("image rows scaled, truncated") << 0 << 201 << 300 << 1.5f << 1 << QVector<int>{} << 0 << 0 << 179;
    }
    void panelPlacement()
    {
        QFETCH(int, extra);
        QFETCH(int, top);
        QFETCH(int, bottom);
        QFETCH(float, scale);
        QFETCH(int, kind);
        QFETCH(QVector<int>, ys);
        QFETCH(int, centreY);
        QFETCH(int, radius);
        QFETCH(int, y);
        roipanel::PlacementInput in;
        in.extraSliders = extra;
        in.roiTop = top;
        in.roiBottom = bottom;
        in.imageSH = scale;
        in.screenH = 1080;
        in.kind = kind;
        in.polygonYs = ys;
        in.circleCentreY = centreY;
        in.circleRadius = radius;
        QCOMPARE(roipanel::panelTop(in), y);
    }

    void panelRowGeometry()
    {
        using namespace roipanel;
        QCOMPARE(rowControlRect(FuncLabel, 100, 1), QRect(QPoint(400, 150), QPoint(479, 194)));
        QCOMPARE(rowControlRect(Sub10, 100, 1), QRect(QPoint(1292, 150), QPoint(1381, 194)));
        // Japanese: the two switch buttons are 60 pixels wider, the row shifts right
        QCOMPARE(rowControlRect(ParamSwitch, 100, 3), QRect(QPoint(606, 150), QPoint(785, 194)));
        QCOMPARE(rowControlRect(RoiSwitch, 100, 3), QRect(QPoint(857, 150), QPoint(1036, 194)));
        QCOMPARE(rowControlRect(Sub10, 100, 3), QRect(QPoint(1412, 150), QPoint(1501, 194)));
        QCOMPARE(sliderRect(100, 1920), QRect(QPoint(400, 100), QPoint(1384, 144)));
        QCOMPARE(bottomControlRect(MoveAll, 1080), QRect(QPoint(1580, 1000), QPoint(1759, 1074)));
        QCOMPARE(bottomControlRect(SyncRoi, 1080).width(), 180);
    }

    void sliderVisibilityByType()
    {
        bool v[4];
        auto row = [&](int t) {
            roipanel::sliderVisibility(t, m_s, v);
            return QString("%1%2%3%4").arg(v[0]).arg(v[1]).arg(v[2]).arg(v[3]);
        };
        QCOMPARE(row(0), QString("1000")); // defect without "isShowAll"
        QCOMPARE(row(1), QString("1110"));
        QCOMPARE(row(2), QString("0000"));
        QCOMPARE(row(3), QString("0000"));
        QCOMPARE(row(4), QString("1100"));
        QCOMPARE(row(5), QString("1100"));
        QCOMPARE(row(6), QString("1000"));
        QCOMPARE(row(9), QString("1111"));
        QCOMPARE(row(11), QString("1110"));
        m_s.isShowAll = 1;
        QCOMPARE(row(0), QString("1110"));
    }

    // ---- captions

    void roiLimits_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("showAll");
        QTest::addColumn<QVector<int>>("p");
        QTest::addColumn<QString>("templatePage");
        QTest::addColumn<QString>("otherPage");
        QTest::addColumn<QString>("alarmPicture");
        QTest::newRow("defect") << 0 << 0 << QVector<int>{45, 100, 3, 0} << "45, 50, 6" << "50" << "50";
        QTest::newRow("defect, show all") << 0 << 1 << QVector<int>{45, 100, 3, 0} << "45,100,3" << "100" << "100";
        QTest::newRow("spot") << 1 << 0 << QVector<int>{80, 500, 0x3205, 0} << "80--500,5--50" << "80--500" << "80--500";
        QTest::newRow("black area") << 4 << 0 << QVector<int>{0x120, 7, 9, 0} << "32, 7" << "7--9" << "7";
        QTest::newRow("similarity") << 6 << 0 << QVector<int>{80, 7, 9, 0} << "80" << "80" << "80";
        QTest::newRow("white count") << 7 << 0 << QVector<int>{128, 1 + (100 << 16), 2, 0} << "128,1--100,2" << "1--100"
                                     << "1--100";
        QTest::newRow("colour spot") << 9 << 0 << QVector<int>{0, 0, 0, 5 + (900 << 16)} << "5, 900" << "5, 900" << "5, 900";
        QTest::newRow("temperature, below zero") << 11 << 0 << QVector<int>{0xFFD8 + (1 << 16), 120, 0, 0} << "-40, 120"
                                                 << "-40, 120" << "-40, 120";
        QTest::newRow("AI defect") << 10 << 0 << QVector<int>{20, 100, 0, 0} << "100" << "100" << "100";
        QTest::newRow("position") << 3 << 0 << QVector<int>{20, 4, 0, 0} << "4" << "4" << "4";
    }
    void roiLimits()
    {
        QFETCH(int, type);
        QFETCH(int, showAll);
        QFETCH(QVector<int>, p);
        QFETCH(QString, templatePage);
        QFETCH(QString, otherPage);
        QFETCH(QString, alarmPicture);
        m_s.isShowAll = showAll;
        m_s.defect_areaMin = 50;
        m_s.defect_minWH = 6;
        QCOMPARE(viewcaptions::roiLimits(type, p.data(), true, m_s), templatePage);
        QCOMPARE(viewcaptions::roiLimits(type, p.data(), false, m_s), otherPage);
        QCOMPARE(viewcaptions::failImageLimits(type, p.data(), m_s), alarmPicture);
    }

    void captionsAndNames()
    {
        QCOMPARE(viewcaptions::roiCaption(3, 10, QStringLiteral("5--9"), 7), QStringLiteral("3: 5--9 / 7 "));
        QCOMPARE(viewcaptions::roiCaption(11, 11, QStringLiteral("5--9"), 7), QStringLiteral("11: 7"));
        // The group's name apart from its label, in the UI language.
        QCOMPARE(viewcaptions::groupCaption(QStringLiteral("grpA")), QStringLiteral("Product name: grpA"));
        QCOMPARE(viewcaptions::detectName(1, 0), QStringLiteral("Mold"));
        QCOMPARE(viewcaptions::detectName(2, 1), lanStr(374));
        QCOMPARE(viewcaptions::detectName(7, 3), lanStr(484));
        QCOMPARE(viewcaptions::detectName(2, 0), QString());
        // texts whose languages show different numbers of values
        QCOMPARE(viewcaptions::fill(QStringLiteral("%1 cam %2"), {"1", "2", "3", "4"}), QStringLiteral("1 cam 2"));
        QCOMPARE(viewcaptions::fill(QStringLiteral("%1 and %3"), {"a"}), QStringLiteral("a and "));
        QCOMPARE(viewcaptions::fill(QStringLiteral("%2-%1"), {"%2", "x"}), QStringLiteral("x-%2"));
        QCOMPARE(viewcaptions::fill(QStringLiteral("100%"), {"a"}), QStringLiteral("100%"));
        QCOMPARE(viewcaptions::countdownText(0.02f), QString());
        QCOMPARE(viewcaptions::countdownText(0.03f), QStringLiteral("0.03"));
        QCOMPARE(viewcaptions::countdownText(12.34f), QStringLiteral("12.3"));
    }

    void headerState_data()
    {
        QTest::addColumn<int>("source");
        QTest::addColumn<int>("run");
        QTest::addColumn<bool>("temp");
        QTest::addColumn<bool>("recheck");
        QTest::addColumn<int>("state");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QColor>("pen");
        QTest::newRow("template page") << 0 << 3 << false << true << 2 << QString::fromUtf8("模板 设定中") << QColor(Qt::red);
        QTest::newRow("stopped") << -1 << 3 << false << true << 2 << lanStr(311) << QColor(Qt::red);
        QTest::newRow("stopped, temperature") << -1 << 3 << true << false << 2
                                              << lanStr(311) + QString::fromUtf8("   温度报警") << QColor(Qt::red);
        QTest::newRow("recheck") << 1 << 1 << false << true << 2 << QString::fromUtf8("2次重检中") << QColor(Qt::green);
        QTest::newRow("waiting") << -1 << 1 << false << false << 1 << lanStr(529) << QColor(Qt::green);
        QTest::newRow("detected") << -1 << 1 << false << false << 4 << lanStr(528) << QColor(Qt::green);
        QTest::newRow("other low state") << -1 << 1 << false << false << 3 << QString() << QColor(Qt::green);
        QTest::newRow("resampling") << -1 << 1 << false << false << 32 << lanStr(310) << QColor(Qt::cyan);
        QTest::newRow("resampled") << -1 << 1 << false << false << 64 << QString::fromUtf8("取样完") << QColor(Qt::cyan);
        QTest::newRow("nothing") << -1 << 1 << false << false << 0 << QString() << QColor(Qt::green);
    }
    void headerState()
    {
        QFETCH(int, source);
        QFETCH(int, run);
        QFETCH(bool, temp);
        QFETCH(bool, recheck);
        QFETCH(int, state);
        QFETCH(QString, text);
        QFETCH(QColor, pen);
        viewcaptions::HeaderInput in;
        in.source = source;
        in.runState = run;
        in.tempAlarm = temp;
        in.recheckPending = recheck;
        in.recheckTimes = 3;
        in.recheckLeft = 1;
        in.detectState = state;
        const viewcaptions::HeaderState h = viewcaptions::headerState(in);
        QCOMPARE(h.text, text);
        QCOMPARE(h.pen, pen);
    }

    // ---- scale maths and mark rules

    void scaleMaths()
    {
        using namespace viewscale;
        QCOMPARE(screenPoint(QPointF(10.6, 20.4), 0, 0, 1.0), QPoint(11, 20));
        QCOMPARE(screenPoint(QPointF(110, 220), 10, 20, 2.0), QPoint(50, 100));
        QCOMPARE(screenPoint(QPointF(5, 5), 10, 10, 2.0), QPoint(-2, -2)); // toward zero
        // read-out: a 1280 x 1024 frame on a 1920 x 1080 screen
        QCOMPARE(readoutPixel(1919, 1079, 1280, 1024, 1920, 1080, 0, 0, 1.0), QPoint(1279, 1023));
        QCOMPARE(readoutPixel(960, 540, 1280, 1024, 1920, 1080, 0, 0, 1.0), QPoint(640, 512));
        QCOMPARE(readoutPixel(960, 540, 1280, 1024, 1920, 1080, 960, 540, 2.0), QPoint(0, 0));
        // cutting to the frame
        QCOMPARE(clipToFrame(QRect(QPoint(70, 40), QPoint(84, 53)), 80, 48), QRect(QPoint(70, 40), QPoint(79, 47)));
        QCOMPARE(clipToFrame(QRect(QPoint(-5, -5), QPoint(3, 3)), 80, 48), QRect(QPoint(0, 0), QPoint(3, 3)));
        QVERIFY(clipToFrame(QRect(QPoint(80, 0), QPoint(90, 10)), 80, 48).isEmpty());
        QVERIFY(clipToFrame(QRect(), 80, 48).isEmpty());
        QCOMPARE(clipExclusiveToFrame(70, 40, 90, 60, 80, 48), QRect(QPoint(70, 40), QPoint(79, 47)));
        QCOMPARE(clipExclusiveToFrame(1, 1, 2, 2, 80, 48), QRect(1, 1, 1, 1));
        QVERIFY(clipExclusiveToFrame(5, 5, 5, 9, 80, 48).isEmpty());
        QCOMPARE(centredSquare(250, 249, 9), QRect(QPoint(246, 245), QPoint(254, 253)));
        QCOMPARE(centredSquare(250, 249, 10), QRect(QPoint(245, 244), QPoint(254, 253)));
        QCOMPARE(ratio(960, 1920), 0.5f);
        QCOMPARE(ratio(5, 0), 1.0f);
    }

    void markedPixelsStayInTheFrame()
    {
        const int W = 7, H = 5;
        std::vector<std::uint32_t> px(W * H + 8, 0x111111); // 8 guard pixels
        std::vector<unsigned char> mask(W * H, 1);
        const int n = viewmarks::markMasked(px.data(), W, H, mask.data(), QRect(QPoint(4, 2), QPoint(20, 20)),
                                            viewmarks::kRed);
        QCOMPARE(n, 3 * 3);
        for (int i = W * H; i < W * H + 8; ++i)
            QCOMPARE(px[i], 0x111111u);
        QCOMPARE(px[2 * W + 3], 0x111111u);
        QCOMPARE(px[4 * W + 6], viewmarks::kRed);
    }
};

QTEST_MAIN(TestViewLogic)
#include "tst_viewlogic.moc"
