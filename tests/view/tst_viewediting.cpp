// Drawing and editing ROIs on the camera view with synthesized mouse and
// touch events: every shape created, picked (the smallest of overlapping
// ROIs wins), moved, resized, nudged and deleted; the limits of 100 ROIs,
// 8096 vertices and 10 temperature vertices; the double click made of two
// releases; the parameter panel's placement, sliders and buttons.

// Mouse events travel through the window system like real ones
// (QTEST_QPA_MOUSE_HANDLING, given in CMake).
#include "viewrig.h"

#include "commonWidget.h"
#include "roiparampack.h"
#include "roiparampanel.h"
#include "slider.h"

#include <QTouchDevice>

namespace {
constexpr int kW = 1920;
constexpr int kH = 1080;

// Language text 31 ("Point %1") for vertex n.
QString pointCaption(int n)
{
    return lanStr(31).replace(QStringLiteral("%1"), QString::number(n));
}

// Counts the test runs the parameter panel asks for.
class CountingRecogniser : public ViewRecogniser
{
public:
    QList<QPair<int, int>> tests;
    void ShapeMatch() override {}
    void Run(int) override {}
    void RunTest(int detect, int roi) override { tests << qMakePair(detect, roi); }
};
} // namespace

class TestViewEditing : public QObject
{
    Q_OBJECT
    ViewRig m_rig;
    QTouchDevice* m_touch = nullptr;
    qint64 m_now = 1000000;

    std::unique_ptr<CammerWidget> view()
    {
        auto v = std::make_unique<CammerWidget>(nullptr, 0, m_rig.info(0));
        v->resize(kW, kH);
        v->show();
        if (!QTest::qWaitForWindowExposed(v.get()))
            qFatal("the view was not exposed");
        return v;
    }
    CammerSingleton& edit(CammerWidget& v) { return *v.editSet; }

    // A click at a point with the clock moved on (no double click).
    void click(CammerWidget& v, QPoint p, qint64 step = 2000)
    {
        m_now += step;
        QTest::mouseClick(&v, Qt::LeftButton, Qt::NoModifier, p);
    }
    void drag(CammerWidget& v, QPoint from, QPoint to, int steps = 4)
    {
        QTest::mousePress(&v, Qt::LeftButton, Qt::NoModifier, from);
        for (int i = 1; i <= steps; ++i)
            QTest::mouseMove(&v, from + (to - from) * i / steps);
        m_now += 2000;
        QTest::mouseRelease(&v, Qt::LeftButton, Qt::NoModifier, to);
    }
    QRect rectOf(CammerWidget& v, int r) { return edit(v).rects[0][r].rect; }

private slots:
    void initTestCase()
    {
        // frame, view and screen of one size: screen points are image pixels
        const QJsonArray cams{QJsonObject{{"serial", "EDIT0001"}, {"width", kW}, {"height", kH}, {"kind", 1}}};
        QVERIFY(m_rig.setUp(cams, kW, kH));
        m_touch = QTest::createTouchDevice();
    }
    void init()
    {
        m_rig.reset();
        gSource = 0;
        m_rig.host.m_shownView = 0;
        CammerWidget::setClock([this] { return m_now; });
    }
    void cleanupTestCase() { m_rig.tearDown(); }

    // ---- creating

    void rectangleByMouse()
    {
        auto v = view();
        m_rig.para.defectSensitivity = 45;
        m_rig.para.defectArea = 100;
        m_rig.para.defect_minWH = 3;
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        drag(*v, QPoint(100, 100), QPoint(300, 250));
        CammerSingleton& s = edit(*v);
        QCOMPARE(s.roiCount[0], 1);
        QCOMPARE(s.shapeKind[0][0], ROI_KIND_RECT);
        QCOMPARE(s.rects[0][0].rect, QRect(QPoint(100, 100), QPoint(300, 250)));
        QVERIFY(s.rects[0][0].IsSelected());
        QCOMPARE(v->curRoi, 0);
        QCOMPARE(s.funcType[0][0], 0);
        QCOMPARE(s.paramA[0][0], 45);
        QCOMPARE(s.paramB[0][0], 100);
        QCOMPARE(s.paramC[0][0], 3);
        QCOMPARE(v->editMasks[0][0].cols, 201);
        QCOMPARE(v->editMasks[0][0].rows, 151);
        QCOMPARE(m_rig.host.m_drawShape, DRAW_SHAPE_NONE); // not continuous: the tool is disarmed
        QCOMPARE(v->drawState, int(RoiEditor::Idle));
        QVERIFY(!v->rubberActive);
        QVERIFY(v->savedSet->roiCount[0] == 0); // the saved set is untouched
    }

    void rectangleBandsThatCreateNothing_data()
    {
        QTest::addColumn<QPoint>("from");
        QTest::addColumn<QPoint>("to");
        QTest::newRow("9 pixels wide") << QPoint(100, 100) << QPoint(109, 200);
        QTest::newRow("9 pixels high") << QPoint(100, 100) << QPoint(200, 109);
        QTest::newRow("dragged up and left") << QPoint(300, 300) << QPoint(100, 100);
        QTest::newRow("pressed without moving") << QPoint(300, 300) << QPoint(300, 300);
    }
    void rectangleBandsThatCreateNothing()
    {
        QFETCH(QPoint, from);
        QFETCH(QPoint, to);
        auto v = view();
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        if (from == to)
            QTest::mouseClick(v.get(), Qt::LeftButton, Qt::NoModifier, from);
        else
            drag(*v, from, to);
        QCOMPARE(edit(*v).roiCount[0], 0);
        QCOMPARE(v->drawState, int(RoiEditor::Idle));
        QCOMPARE(m_rig.host.m_drawShape, DRAW_SHAPE_NONE);
    }

    void ringByTouch()
    {
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        m_rig.host.m_drawShape = DRAW_SHAPE_CIRCLE;
        QTest::touchEvent(v.get(), m_touch).press(0, QPoint(100, 100), v.get());
        QTest::touchEvent(v.get(), m_touch).move(0, QPoint(150, 150), v.get());
        QTest::touchEvent(v.get(), m_touch).move(0, QPoint(300, 250), v.get());
        QTest::touchEvent(v.get(), m_touch).release(0, QPoint(300, 250), v.get());
        QTRY_COMPARE(edit(*v).roiCount[0], 1);
        const Circle& c = edit(*v).circles[0][0];
        QCOMPARE(edit(*v).shapeKind[0][0], ROI_KIND_CIRCLE);
        // inscribed at the band's top-left corner with its shorter side
        QCOMPARE(c.radius, 75);
        QCOMPARE(QPoint(c.centerX, c.centerY), QPoint(175, 175));
        QVERIFY(c.IsSelected());
        QVERIFY(!v->editMasks[0][0].empty());
    }

    void rectangleAsPolygonInContinuousMode()
    {
        auto v = view();
        m_rig.para.isRectToPolygon = 1;
        m_rig.para.isContinueDraw = 1;
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        drag(*v, QPoint(100, 100), QPoint(300, 250));
        drag(*v, QPoint(400, 100), QPoint(600, 250));
        CammerSingleton& s = edit(*v);
        QCOMPARE(s.roiCount[0], 2);
        QCOMPARE(s.shapeKind[0][1], ROI_KIND_POLYGON);
        QCOMPARE(s.polygon(0, 1).count, 4);
        QCOMPARE(s.polygon(0, 1).points[2], QPoint(600, 250));
        QVERIFY(!s.polygon(0, 1).getHand());
        QVERIFY(!s.polygon(0, 0).IsSelected()); // the next band deselected the first
        QCOMPARE(m_rig.host.m_drawShape, DRAW_SHAPE_RECT); // still armed
        // its vertices can be dragged one by one
        m_rig.host.m_drawShape = DRAW_SHAPE_NONE;
        drag(*v, QPoint(600, 250), QPoint(650, 300));
        QCOMPARE(s.polygon(0, 1).points[2], QPoint(650, 300));
        QCOMPARE(s.polygon(0, 1).points[1], QPoint(600, 100));
    }

    void polygonByClicks()
    {
        auto v = view();
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        const QPoint pts[4] = {QPoint(100, 100), QPoint(400, 120), QPoint(380, 400), QPoint(90, 350)};
        for (const QPoint& p : pts)
            click(*v, p);
        QCOMPARE(v->polyCount, 4);
        QVERIFY(v->polyActive);
        QCOMPARE(edit(*v).roiCount[0], 0); // a release does not end a polygon
        v->SavePolygon(); // the editor panel's polygon button
        CammerSingleton& s = edit(*v);
        QCOMPARE(s.roiCount[0], 1);
        QCOMPARE(s.shapeKind[0][0], ROI_KIND_POLYGON);
        QCOMPARE(s.polygon(0, 0).count, 4);
        QCOMPARE(s.polygon(0, 0).points[3], QPoint(90, 350));
        QVERIFY(!v->polyActive);
        QCOMPARE(v->polyCount, 0);
        QCOMPARE(m_rig.host.m_drawShape, DRAW_SHAPE_NONE);
    }

    void polygonOfTwoVerticesIsNotStored()
    {
        auto v = view();
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        click(*v, QPoint(100, 100));
        click(*v, QPoint(300, 100));
        v->SavePolygon();
        QCOMPARE(edit(*v).roiCount[0], 0);
        QCOMPARE(v->polyCount, 0);
    }

    // Continuous polygon mode: the double click made of two releases ends
    // the outline without the two vertices of its own clicks.
    void doubleClickEndsAContinuousPolygon()
    {
        auto v = view();
        m_rig.para.isContinueDraw = 1;
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        CammerWidget* raw = v.get();
        // what the editor panel's polygon button does while the tool is armed
        m_rig.host.onEnd = [raw](int shape, bool hand) {
            QCOMPARE(shape, DRAW_SHAPE_POLYGON);
            QVERIFY(!hand);
            const bool active = raw->polyActive;
            raw->SavePolygon();
            if (active) {
                raw->polyActive = false;
                raw->drawState = 0;
            }
        };
        click(*v, QPoint(100, 100));
        QCOMPARE(m_rig.host.m_polygonStarts, 1); // the panel hears of the first vertex
        click(*v, QPoint(400, 120));
        click(*v, QPoint(380, 400));
        click(*v, QPoint(90, 350));
        click(*v, QPoint(95, 355), 300); // second release 300 ms later, 5 pixels away
        QCOMPARE(m_rig.host.ends.size(), 1);
        CammerSingleton& s = edit(*v);
        QCOMPARE(s.roiCount[0], 1);
        QCOMPARE(s.polygon(0, 0).count, 3);
        QCOMPARE(s.polygon(0, 0).points[2], QPoint(380, 400));
        QVERIFY(!v->polyActive);
        QCOMPARE(v->polyCount, 0);
    }

    void releasesThatAreNoDoubleClick_data()
    {
        QTest::addColumn<qint64>("gap");
        QTest::addColumn<QPoint>("second");
        QTest::addColumn<int>("continuous");
        QTest::newRow("800 ms apart") << qint64(800) << QPoint(92, 352) << 1;
        QTest::newRow("20 pixels apart in x") << qint64(100) << QPoint(110, 350) << 1;
        QTest::newRow("20 pixels apart in y") << qint64(100) << QPoint(90, 370) << 1;
        QTest::newRow("not continuous") << qint64(100) << QPoint(92, 352) << 0;
    }
    void releasesThatAreNoDoubleClick()
    {
        QFETCH(qint64, gap);
        QFETCH(QPoint, second);
        QFETCH(int, continuous);
        auto v = view();
        m_rig.para.isContinueDraw = continuous;
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        click(*v, QPoint(90, 350));
        click(*v, second, gap);
        QVERIFY(m_rig.host.ends.isEmpty());
        QCOMPARE(v->polyCount, 2);
    }

    void freeHandStroke_data()
    {
        QTest::addColumn<int>("moves");
        QTest::addColumn<bool>("stored");
        QTest::newRow("6 points: stored") << 6 << true;
        QTest::newRow("5 points: discarded") << 5 << false;
    }
    void freeHandStroke()
    {
        QFETCH(int, moves);
        QFETCH(bool, stored);
        auto v = view();
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        m_rig.host.m_freeHand = true;
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(200, 200));
        QPoint last;
        for (int i = 0; i < moves; ++i) {
            last = QPoint(240 + 40 * i, 200 + (i % 2) * 80);
            QTest::mouseMove(v.get(), last);
        }
        QCOMPARE(v->polyCount, moves); // the press adds no point
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, last);
        QCOMPARE(edit(*v).roiCount[0], stored ? 1 : 0);
        if (stored) {
            QVERIFY(edit(*v).polygon(0, 0).getHand());
            QCOMPARE(edit(*v).polygon(0, 0).count, moves);
        }
        QVERIFY(!v->polyActive);
        QCOMPARE(v->polyCount, 0);
        QCOMPARE(m_rig.host.m_drawShape, DRAW_SHAPE_NONE);
    }

    // ---- picking, moving, resizing

    void pickTheSmallest_data()
    {
        QTest::addColumn<QVector<QRect>>("rois");
        QTest::addColumn<int>("picked");
        QTest::newRow("big first") << QVector<QRect>{QRect(QPoint(100, 100), QPoint(600, 600)),
                                                     QRect(QPoint(300, 300), QPoint(400, 400))} << 1;
        QTest::newRow("small first") << QVector<QRect>{QRect(QPoint(300, 300), QPoint(400, 400)),
                                                       QRect(QPoint(100, 100), QPoint(600, 600))} << 0;
        QTest::newRow("equal masks: the later visited") << QVector<QRect>{QRect(QPoint(300, 300), QPoint(400, 400)),
                                                                          QRect(QPoint(320, 320), QPoint(420, 420))} << 1;
        QTest::newRow("three, smallest in the middle") << QVector<QRect>{QRect(QPoint(100, 100), QPoint(600, 600)),
                                                                         QRect(QPoint(340, 340), QPoint(360, 360)),
                                                                         QRect(QPoint(200, 200), QPoint(500, 500))} << 1;
    }
    void pickTheSmallest()
    {
        QFETCH(QVector<QRect>, rois);
        QFETCH(int, picked);
        auto v = view();
        for (const QRect& r : rois)
            addRectRoi(*v, edit(*v), 0, r);
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 350));
        QCOMPARE(v->curRoi, picked);
        QVERIFY(edit(*v).rects[0][picked].IsSelected());
        QCOMPARE(v->drawState, int(RoiEditor::Moving));
        QCOMPARE(v->pickPos, QPoint(350, 350));
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(350, 350));
        QCOMPARE(v->drawState, int(RoiEditor::Idle));
        QCOMPARE(v->curRoi, picked);
        // the next ROI under the same point
        v->SlotNextROI();
        QVERIFY(v->curRoi != picked);
        QVERIFY(edit(*v).rects[0][v->curRoi].IsSelected());
        QVERIFY(!edit(*v).rects[0][picked].IsSelected());
    }

    void moveResizeAndDeselect()
    {
        auto v = view();
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)));
        // pick and drag by (60, 40)
        drag(*v, QPoint(400, 350), QPoint(460, 390));
        QCOMPARE(rectOf(*v, 0), QRect(QPoint(360, 340), QPoint(560, 440)));
        QCOMPARE(edit(*v).rects[0][0].imageRect, QRect(QPoint(360, 340), QPoint(560, 440)));
        // a step below 3 image pixels is ignored
        drag(*v, QPoint(460, 390), QPoint(462, 391), 1);
        QCOMPARE(rectOf(*v, 0), QRect(QPoint(360, 340), QPoint(560, 440)));
        // the bottom-right handle resizes
        drag(*v, QPoint(560, 440), QPoint(700, 600));
        QCOMPARE(rectOf(*v, 0), QRect(QPoint(360, 340), QPoint(700, 600)));
        QCOMPARE(v->editMasks[0][0].cols, 341);
        // dragged past the screen: clamped into the 3-pixel margin
        drag(*v, QPoint(700, 600), QPoint(kW - 1, kH - 1));
        QCOMPARE(rectOf(*v, 0).bottomRight(), QPoint(kW - 3, kH - 3));
        // a press outside deselects and remembers it
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
        QCOMPARE(v->curRoi, -1);
        QCOMPARE(v->lastRoi, 0);
        QVERIFY(!edit(*v).rects[0][0].IsSelected());
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(100, 100));
    }

    void ringMovesAndResizesByTouch()
    {
        auto v = view();
        QVERIFY(QTest::qWaitForWindowExposed(v.get()));
        addCircleRoi(*v, edit(*v), 0, 500, 500, 100);
        auto touchDrag = [this, &v](QPoint from, QPoint to) {
            QTest::touchEvent(v.get(), m_touch).press(0, from, v.get());
            QTest::touchEvent(v.get(), m_touch).move(0, (from + to) / 2, v.get());
            QTest::touchEvent(v.get(), m_touch).move(0, to, v.get());
            QTest::touchEvent(v.get(), m_touch).release(0, to, v.get());
        };
        touchDrag(QPoint(500, 480), QPoint(550, 520));
        QTRY_COMPARE(edit(*v).circles[0][0].centerX, 550);
        QCOMPARE(edit(*v).circles[0][0].centerY, 540);
        QCOMPARE(v->curRoi, 0);
        // the right handle: the outer radius follows the finger
        touchDrag(QPoint(650, 540), QPoint(700, 540));
        QTRY_COMPARE(edit(*v).circles[0][0].radius, 150);
    }

    void polygonMoveStopsAtTheEdge()
    {
        auto v = view();
        addPolygonRoi(*v, edit(*v), 0, {QPoint(10, 10), QPoint(200, 20), QPoint(100, 200)});
        drag(*v, QPoint(100, 60), QPoint(200, 160));
        QCOMPARE(edit(*v).polygon(0, 0).points[0], QPoint(110, 110));
        // a move that would push a vertex out of the view is refused as a whole
        drag(*v, QPoint(150, 150), QPoint(30, 150), 1);
        QCOMPARE(edit(*v).polygon(0, 0).points[0], QPoint(110, 110));
        // so is an arrow move of all ROIs
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(800, 800), QPoint(900, 900)));
        v->moveMode = 2;
        v->SlotMove(-108, 0);
        QCOMPARE(edit(*v).polygon(0, 0).points[0], QPoint(110, 110));
        QCOMPARE(rectOf(*v, 1).left(), 800);
        v->SlotMoveR();
        QCOMPARE(edit(*v).polygon(0, 0).points[0], QPoint(111, 110));
        QCOMPARE(rectOf(*v, 1).left(), 801);
    }

    // ---- nudging, objects, deleting

    void nudge_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<int>("part");
        QTest::addColumn<int>("step");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rect top-left, step 0") << 1 << 0 << 0 << "300,199,500,400";
        QTest::newRow("rect top-left, step 3") << 1 << 0 << 3 << "301,200,500,400";
        QTest::newRow("rect bottom-right, step 1") << 1 << 1 << 1 << "300,200,499,400";
        QTest::newRow("rect bottom-right, step 2") << 1 << 1 << 2 << "300,200,500,401";
        QTest::newRow("ring outer, +10") << 4 << 0 << 0 << "r110";
        QTest::newRow("ring outer, -10") << 4 << 0 << 3 << "r90";
        QTest::newRow("ring inner, +1") << 4 << 1 << 1 << "i21";
        QTest::newRow("ring centre, up") << 4 << 2 << 0 << "c500,499";
        QTest::newRow("ring centre, right") << 4 << 3 << 3 << "c501,500";
        QTest::newRow("polygon vertex 1, left") << 2 << 1 << 1 << "v199,100";
        QTest::newRow("polygon vertex 2, down") << 2 << 2 << 2 << "v300,301";
        QTest::newRow("polygon, no such vertex") << 2 << 5 << 2 << "v300,300";
    }
    void nudge()
    {
        QFETCH(int, kind);
        QFETCH(int, part);
        QFETCH(int, step);
        QFETCH(QString, expected);
        auto v = view();
        CammerSingleton& s = edit(*v);
        if (kind == 1) {
            addRectRoi(*v, s, 0, QRect(QPoint(300, 200), QPoint(500, 400)));
        } else if (kind == 4) {
            addCircleRoi(*v, s, 0, 500, 500, 100);
            s.circles[0][0].innerRadius = 20;
        } else {
            addPolygonRoi(*v, s, 0, {QPoint(100, 100), QPoint(200, 100), QPoint(300, 300)});
        }
        v->setCurRoi(0);
        v->nudgeObject = part;
        v->SlotSize(step);
        QString got;
        if (kind == 1) {
            const QRect r = s.rects[0][0].rect;
            got = QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
            QCOMPARE(s.rects[0][0].imageRect, r);
        } else if (kind == 4) {
            const Circle& c = s.circles[0][0];
            if (expected.startsWith('r'))
                got = QStringLiteral("r%1").arg(c.radius);
            else if (expected.startsWith('i'))
                got = QStringLiteral("i%1").arg(c.innerRadius);
            else
                got = QStringLiteral("c%1,%2").arg(c.centerX).arg(c.centerY);
        } else {
            const QPoint p = s.polygon(0, 0).points[std::min(part, 2)];
            got = QStringLiteral("v%1,%2").arg(p.x()).arg(p.y());
        }
        QCOMPARE(got, expected);
    }

    void nudgeClampsIntoTheMargin()
    {
        auto v = view();
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(3, 3), QPoint(100, 100)));
        v->setCurRoi(0);
        v->SlotSub10(); // left + 1 ... then back
        v->SlotAdd1();  // left - 1
        v->SlotAdd1();  // left - 1: clamped at 3
        QCOMPARE(rectOf(*v, 0).left(), 3);
        v->SlotAdd10(); // top - 1: clamped at 3
        QCOMPARE(rectOf(*v, 0).top(), 3);
    }

    void objectsAndCaptions()
    {
        auto v = view();
        addPolygonRoi(*v, edit(*v), 0, {QPoint(100, 100), QPoint(200, 100), QPoint(300, 300)});
        addCircleRoi(*v, edit(*v), 0, 800, 500, 100);
        v->setCurRoi(0);
        RoiParamPanel& c = *v->paramPanel;
        v->ShowHideROIPara();
        QCOMPARE(c.objectButton->text(), pointCaption(1));
        v->SlotChangeObject();
        v->SlotChangeObject();
        QCOMPARE(v->nudgeObject, 2);
        QCOMPARE(c.objectButton->text(), pointCaption(3));
        v->SlotChangeObject(); // wraps at the vertex count
        QCOMPARE(v->nudgeObject, 0);
        QCOMPARE(c.add10Button->text(), QStringLiteral("Y -1"));
        v->setCurRoi(1);
        v->nudgeObject = 0;
        v->ShowHideROIPara();
        QCOMPARE(c.objectButton->text(), lanStr(26));
        QCOMPARE(c.add10Button->text(), QStringLiteral("+10"));
        v->SlotChangeObject();
        QCOMPARE(c.objectButton->text(), lanStr(28));
        v->SlotChangeObject(); // a ring has two parts
        QCOMPARE(v->nudgeObject, 0);
    }

    void deleteShiftsTheLaterRois()
    {
        auto v = view();
        CammerSingleton& s = edit(*v);
        for (int k = 0; k < 4; ++k) {
            addRectRoi(*v, s, 0, QRect(QPoint(100 + 200 * k, 100), QPoint(250 + 200 * k, 250)), k);
            s.paramA[0][k] = 10 + k;
            s.ngGroup[k] = k;
        }
        std::fill(v->ignoreMaskOf(0).begin(), v->ignoreMaskOf(0).end(), 7);
        v->DeleteROI(1);
        QCOMPARE(s.roiCount[0], 3);
        QCOMPARE(rectOf(*v, 1).left(), 500);
        QCOMPARE(s.funcType[0][1], 2);
        QCOMPARE(s.paramA[0][2], 13);
        QCOMPARE(s.ngGroup[1], 2);
        QCOMPARE(v->editMasks[0][2].cols, 151);
        // ignore points under the deleted ROI are cleared and the mask stored
        QCOMPARE(int(v->ignoreMask[0][150 * kW + 350]), 0);
        QCOMPARE(int(v->ignoreMask[0][150 * kW + 550]), 7);
        QImage stored(v->ignoreFile(0));
        QCOMPARE(stored.format(), QImage::Format_Indexed8);
        QCOMPARE(stored.pixelIndex(350, 150), 0);
        QCOMPARE(stored.pixelIndex(550, 150), 7);
        // an index beyond the count shifts nothing
        v->DeleteROI(7);
        QCOMPARE(s.roiCount[0], 3);
    }

    // Once the last ignored point is cleared with its ROI the mask holds no
    // pixels, and its file is the picture of zeros.
    void deletingTheRoiOverTheLastIgnoredPointsFreesTheMask()
    {
        auto v = view();
        CammerSingleton& s = edit(*v);
        addRectRoi(*v, s, 0, QRect(QPoint(100, 100), QPoint(250, 250)));
        addRectRoi(*v, s, 0, QRect(QPoint(300, 100), QPoint(450, 250)));
        std::vector<unsigned char>& mask = v->ignoreMaskOf(0);
        mask[150 * kW + 120] = 255;
        mask[150 * kW + 350] = 255;
        v->DeleteROI(0);
        QCOMPARE(int(v->ignoreMask[0].size()), v->pixelCount); // a point is left under the other ROI
        QCOMPARE(int(v->ignoreMask[0][150 * kW + 120]), 0);
        QCOMPARE(int(v->ignoreMask[0][150 * kW + 350]), 255);
        QCOMPARE(QImage(v->ignoreFile(0)).pixelIndex(350, 150), 255);
        v->DeleteROI(0);
        QCOMPARE(s.roiCount[0], 0);
        QCOMPARE(v->ignoreMask[0].capacity(), size_t(0));
        const QImage stored(v->ignoreFile(0));
        QCOMPARE(stored.format(), QImage::Format_Indexed8);
        QCOMPARE(stored.pixelIndex(350, 150), 0);
        QCOMPARE(stored.pixelIndex(120, 150), 0);
    }

    // ---- limits

    void hundredRoisAreTheLimit()
    {
        auto v = view();
        for (int k = 0; k < 100; ++k)
            addRectRoi(*v, edit(*v), 0, QRect(QPoint(100 + (k % 10) * 150, 100 + (k / 10) * 90), QSize(100, 60)));
        const QRect last = rectOf(*v, 99);
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        drag(*v, QPoint(50, 1000), QPoint(300, 1070));
        QCOMPARE(edit(*v).roiCount[0], 100);
        QCOMPARE(m_rig.host.warnings, QStringList{lanStr(36)});
        QCOMPARE(rectOf(*v, 99), last);
        // polygons and copies are refused the same way
        m_rig.host.warnings.clear();
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        for (const QPoint& p : {QPoint(50, 1000), QPoint(300, 1000), QPoint(200, 1070)})
            click(*v, p);
        v->SavePolygon();
        QCOMPARE(edit(*v).roiCount[0], 100);
        QCOMPARE(m_rig.host.warnings, QStringList{lanStr(36)});
        m_rig.host.warnings.clear();
        v->DeselectROI();
        v->SlotCopyArea(QPoint(500, 1000));
        QCOMPARE(edit(*v).roiCount[0], 100);
        QCOMPARE(m_rig.host.warnings, QStringList{lanStr(36)});
    }

    void polygonVertexLimit()
    {
        auto v = view();
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        click(*v, QPoint(10, 10));
        // fill up to 8095 vertices, then two more clicks
        for (int i = 1; i < MAX_POLYGON_POINTS - 1; ++i)
            v->polyPoints[i] = QPoint(10 + i % 1800, 10 + (i / 1800) * 200 + (i % 2));
        v->polyCount = MAX_POLYGON_POINTS - 1;
        click(*v, QPoint(1000, 1000));
        QCOMPARE(v->polyCount, MAX_POLYGON_POINTS);
        QVERIFY(m_rig.host.warnings.isEmpty());
        click(*v, QPoint(1000, 900));
        QCOMPARE(v->polyCount, MAX_POLYGON_POINTS);
        QCOMPARE(m_rig.host.warnings, QStringList{lanStr(35)});
        QCOMPARE(v->polyPoints[MAX_POLYGON_POINTS - 1], QPoint(1000, 1000));
        v->SavePolygon();
        QCOMPARE(edit(*v).roiCount[0], 1);
        QCOMPARE(edit(*v).polygon(0, 0).count, MAX_POLYGON_POINTS - 1);
    }

    void temperaturePolygonVertexLimit()
    {
        auto v = view();
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(1500, 900), QPoint(1600, 1000)), 11);
        m_rig.host.m_drawShape = DRAW_SHAPE_POLYGON;
        for (int i = 0; i < 11; ++i)
            click(*v, QPoint(100 + 100 * i, 100 + 30 * (i % 2)));
        QCOMPARE(v->polyCount, 10);
        QCOMPARE(m_rig.host.warnings.size(), 1);
        QVERIFY(m_rig.host.warnings.first().contains(QStringLiteral("10")));
        v->SavePolygon();
        QCOMPARE(edit(*v).funcType[0][1], 11); // the type of the previous ROI
    }

    // ---- functions, move mode, copies

    void changeFunctionCyclesTheEnabledTypes()
    {
        auto v = view();
        m_rig.para.isUseTempMatch = 1;
        m_rig.para.isUseThreshold = 1;
        m_rig.para.isUseColorSpot = 1;
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)));
        CammerSingleton& s = edit(*v);
        s.paramD[0][0] = 55;
        v->setCurRoi(0);
        v->SlotChangeFunc();
        QCOMPARE(s.funcType[0][0], 1);
        QCOMPARE(s.paramA[0][0], 80);
        QCOMPARE(s.paramD[0][0], 0);
        QCOMPARE(v->paramPanel->funcButton->text(), lanStr(15));
        v->SlotChangeFunc();
        QCOMPARE(s.funcType[0][0], 9);
        QCOMPARE(s.paramD[0][0], 1000 << 16);
        v->SlotChangeFunc();
        QCOMPARE(s.funcType[0][0], 0);
        QVERIFY(!v->paramSecondPage);
    }

    void moveModeCaptions()
    {
        auto v = view();
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)));
        RoiParamPanel& c = *v->paramPanel;
        v->SlotMoveAll(); // nothing selected: no change
        QCOMPARE(v->moveMode, 0);
        v->setCurRoi(0);
        v->SlotMoveAll();
        QCOMPARE(v->moveMode, 1);
        QCOMPARE(c.moveAllButton->text(), lanStr(32));
        QVERIFY(c.sensitivitySlider->isHidden()); // sliders hide while moving
        v->SlotMoveAll();
        QCOMPARE(c.moveAllButton->text(), lanStr(34));
        v->SlotMoveAll();
        QCOMPARE(v->moveMode, 0);
        QCOMPARE(c.moveAllButton->text(), lanStr(12));
    }

    void areaCopy_data()
    {
        QTest::addColumn<int>("kind");
        QTest::addColumn<QPoint>("tap");
        QTest::addColumn<QString>("expected");
        QTest::newRow("rectangle centred on the tap") << 1 << QPoint(800, 600) << "750,550,850,650";
        QTest::newRow("rectangle at the right edge keeps its size") << 1 << QPoint(kW - 10, 600)
                                                                    << QString("%1,550,%2,650").arg(kW - 103).arg(kW - 3);
        QTest::newRow("ring at the bottom edge") << 4 << QPoint(800, kH - 5) << "c801,978";
        QTest::newRow("polygon from its first vertex") << 2 << QPoint(800, 600) << "800,600;900,600;900,700";
        QTest::newRow("polygon at the edge is flattened") << 2 << QPoint(kW - 50, 600)
                                                         << QString("%1,600;%2,600;%2,700").arg(kW - 50).arg(kW - 3);
    }
    void areaCopy()
    {
        QFETCH(int, kind);
        QFETCH(QPoint, tap);
        QFETCH(QString, expected);
        auto v = view();
        CammerSingleton& s = edit(*v);
        if (kind == 1)
            addRectRoi(*v, s, 0, QRect(QPoint(100, 100), QPoint(200, 200)), 5);
        else if (kind == 4)
            addCircleRoi(*v, s, 0, 300, 300, 100, 5);
        else
            addPolygonRoi(*v, s, 0, {QPoint(100, 100), QPoint(200, 100), QPoint(200, 200)}, 5);
        s.paramB[0][0] = 321;
        s.ngGroup[0] = 2;
        m_rig.host.m_copyArea = true;
        QTest::mouseClick(v.get(), Qt::LeftButton, Qt::NoModifier, tap);
        QVERIFY(!m_rig.host.m_copyArea); // not continuous: the tool is disarmed
        QCOMPARE(m_rig.host.questions, QStringList{lanStr(38)});
        QCOMPARE(s.roiCount[0], 2);
        QCOMPARE(v->curRoi, 1);
        QCOMPARE(s.funcType[0][1], 5);
        QCOMPARE(s.paramB[0][1], 321);
        QCOMPARE(s.ngGroup[1], 2);
        QString got;
        if (kind == 1) {
            const QRect r = s.rects[0][1].rect;
            got = QStringLiteral("%1,%2,%3,%4").arg(r.left()).arg(r.top()).arg(r.right()).arg(r.bottom());
            QVERIFY(s.rects[0][1].IsSelected());
            QVERIFY(!s.rects[0][0].IsSelected());
        } else if (kind == 4) {
            got = QStringLiteral("c%1,%2").arg(s.circles[0][1].centerX).arg(s.circles[0][1].centerY);
            QCOMPARE(s.circles[0][1].radius, 100);
        } else {
            QStringList pts;
            for (int i = 0; i < s.polygon(0, 1).count; ++i)
                pts << QStringLiteral("%1,%2").arg(s.polygon(0, 1).points[i].x()).arg(s.polygon(0, 1).points[i].y());
            got = pts.join(';');
        }
        QCOMPARE(got, expected);
        QVERIFY(!v->editMasks[0][1].empty());
    }

    void areaCopySourceAndRefusal()
    {
        auto v = view();
        CammerSingleton& s = edit(*v);
        addRectRoi(*v, s, 0, QRect(QPoint(100, 100), QPoint(200, 200)), 1);
        addRectRoi(*v, s, 0, QRect(QPoint(400, 100), QPoint(600, 200)), 4);
        // declined: nothing
        m_rig.host.answer = false;
        v->SlotCopyArea(QPoint(800, 800));
        QCOMPARE(s.roiCount[0], 2);
        m_rig.host.answer = true;
        // nothing selected, lastRoi 0: the copy is of ROI 0
        v->lastRoi = 0;
        v->SlotCopyArea(QPoint(800, 800));
        QCOMPARE(s.funcType[0][2], 1);
        // lastRoi no longer valid: the detect's last ROI
        v->DeselectROI();
        v->lastRoi = 42;
        v->SlotCopyArea(QPoint(800, 500));
        QCOMPARE(s.funcType[0][3], 1);
        QCOMPARE(s.rects[0][3].rect.width(), 101);
        // a detect without ROIs: nothing, not even the question
        m_rig.host.questions.clear();
        gCurrentDetect = 1;
        v->SlotCopyArea(QPoint(800, 500));
        QVERIFY(m_rig.host.questions.isEmpty());
        gCurrentDetect = 0;
    }

    // ---- the parameter panel

    void panelNearEachCorner_data()
    {
        QTest::addColumn<QRect>("roi");
        QTest::addColumn<int>("top");
        QTest::newRow("top left: below") << QRect(QPoint(3, 3), QPoint(300, 200)) << 221;
        QTest::newRow("top right: below") << QRect(QPoint(kW - 300, 3), QPoint(kW - 3, 200)) << 221;
        QTest::newRow("bottom left: above") << QRect(QPoint(3, 800), QPoint(300, kH - 3)) << 800 - 122;
        QTest::newRow("bottom right: above") << QRect(QPoint(kW - 300, 800), QPoint(kW - 3, kH - 3)) << 800 - 122;
        QTest::newRow("full height: below its top") << QRect(QPoint(500, 3), QPoint(800, kH - 3)) << 23;
    }
    void panelNearEachCorner()
    {
        QFETCH(QRect, roi);
        QFETCH(int, top);
        auto v = view();
        addRectRoi(*v, edit(*v), 0, roi);
        v->setCurRoi(0);
        v->ShowHideROIPara();
        RoiParamPanel& c = *v->paramPanel;
        // a defect ROI without "isShowAll": the sensitivity slider only
        QVERIFY(c.sensitivitySlider->isVisible());
        QVERIFY(c.areaSlider->isHidden());
        QCOMPARE(c.sensitivitySlider->geometry(), QRect(QPoint(400, top), QPoint(kW / 2 + 424, top + 44)));
        QCOMPARE(c.objectButton->geometry(), QRect(QPoint(920, top + 50), QPoint(1009, top + 94)));
        QVERIFY(c.objectButton->isVisible());
        QVERIFY(c.fineTuneButton->isVisible());
        QVERIFY(c.moveUpButton->isHidden());
        QVERIFY(c.funcButton->isHidden()); // only the defect type is enabled
        QVERIFY(v->rect().contains(c.sub10Button->geometry()));
    }

    void panelForEveryType()
    {
        auto v = view();
        m_rig.para.isUseColorSpot = 1;
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)), 9);
        CammerSingleton& s = edit(*v);
        s.paramA[0][0] = roiparam::pack16(10, 200);
        v->setCurRoi(0);
        v->ShowHideROIPara();
        RoiParamPanel& c = *v->paramPanel;
        QVERIFY(c.reserveSlider->isVisible());
        QVERIFY(c.funcButton->isVisible());
        QVERIFY(c.paramSwitchButton->isVisible());
        QCOMPARE(c.sensitivitySlider->value(), 10);
        QCOMPARE(c.sensitivitySlider->maximum(), 255);
        // four sliders, 255 rows: no room above, so 20 rows below the ROI
        QCOMPARE(c.sensitivitySlider->y(), 421);
        QCOMPARE(c.areaSlider->y(), 471);
        QCOMPARE(c.reserveSlider->y(), 571);
        QCOMPARE(c.objectButton->y(), 621);
        v->SlotChangeParaShow();
        QVERIFY(v->paramSecondPage);
        QCOMPARE(c.sensitivitySlider->value(), 200);
        QCOMPARE(s.paramA[0][0], roiparam::pack16(10, 200)); // switching pages changes nothing
        // while a drawing tool is armed the panel stays hidden
        m_rig.host.m_drawingActive = true;
        v->ShowHideROIPara();
        QVERIFY(c.sensitivitySlider->isHidden());
        QVERIFY(c.objectButton->isHidden());
        QVERIFY(c.fineTuneButton->isVisible());
        // deselected: everything hides and the fine-tune toggle is released
        m_rig.host.m_drawingActive = false;
        c.fineTuneButton->setChecked(true);
        QVERIFY(c.moveUpButton->isVisible());
        v->DeselectROI();
        v->ShowHideROIPara();
        QVERIFY(!c.fineTuneButton->isChecked());
        QVERIFY(c.fineTuneButton->isHidden());
        QVERIFY(c.moveUpButton->isHidden());
    }

    void slidersWriteTheEditCopyAndTestRun()
    {
        auto v = view();
        auto* recog = new CountingRecogniser;
        v->recogniser.reset(recog);
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)), 1);
        CammerSingleton& s = edit(*v);
        s.paramC[0][0] = roiparam::withByte(roiparam::withByte(0, 0, 7), 1, 50) | (0x12 << 16);
        v->setCurRoi(0);
        v->ShowHideROIPara();
        RoiParamPanel& c = *v->paramPanel;
        QVERIFY(recog->tests.isEmpty()); // loading the sliders writes nothing
        c.sensitivitySlider->setValue(400);
        QCOMPARE(s.paramA[0][0], 400);
        QCOMPARE(gDrawHint, 20);
        QCOMPARE(m_rig.host.m_hintTimerStarts, 1);
        QCOMPARE(recog->tests.size(), 1);
        QCOMPARE(recog->tests.first(), qMakePair(0, 0));
        // the spot's third slider on the second page: byte 1 of p3 only
        v->SlotChangeParaShow();
        QCOMPARE(c.minSizeSlider->value(), 50);
        c.minSizeSlider->setValue(90);
        QCOMPARE(roiparam::byteOf(s.paramC[0][0], 1), 90);
        QCOMPARE(roiparam::byteOf(s.paramC[0][0], 0), 7);
        QCOMPARE(roiparam::byteOf(s.paramC[0][0], 2), 0x12);
        // the reserve slider runs no test
        const int before = recog->tests.size();
        v->SlotReserve(33);
        QCOMPARE(s.paramD[0][0], 33);
        QCOMPARE(recog->tests.size(), before);
        // the saved set is never touched
        QCOMPARE(v->savedSet->roiCount[0], 0);
        // NG output: detect 0 only
        v->SlotOutN(3);
        QCOMPARE(s.ngGroup[0], 3);
        // nothing selected: sliders do nothing
        v->setCurRoi(-1);
        v->SlotSensitivity(5);
        QCOMPARE(s.paramA[0][0], 400);
    }

    void temperaturePanelKeepsTheSign()
    {
        auto v = view();
        m_rig.para.isUseTemperature = 1;
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)), 11);
        CammerSingleton& s = edit(*v);
        int p1 = 0, p2 = 0, p3 = 0, p4 = 0;
        QVERIFY(v->GetFuncInitParam(11, p1, p2, p3, p4));
        s.paramA[0][0] = p1;
        s.paramB[0][0] = p2;
        v->setCurRoi(0);
        v->ShowHideROIPara();
        RoiParamPanel& c = *v->paramPanel;
        QCOMPARE(c.sensitivitySlider->minimum(), -40);
        QCOMPARE(c.sensitivitySlider->value(), 80);
        c.sensitivitySlider->setValue(-40);
        QCOMPARE(roiparam::slo16(s.paramA[0][0]), -40);
        QCOMPARE(roiparam::hi16(s.paramA[0][0]), 1);
        v->SlotChangeParaShow();
        QCOMPARE(c.sensitivitySlider->minimum(), 1);
        QCOMPARE(c.sensitivitySlider->maximum(), 3);
        QCOMPARE(c.sensitivitySlider->value(), 1);
        QCOMPARE(roiparam::slo16(s.paramA[0][0]), -40); // the low half stays
        QCOMPARE(c.areaSlider->value(), 20);
    }

    void readOut()
    {
        auto v = view();
        for (int i = 0; i < kW * kH; ++i)
            v->grabBuffer[static_cast<size_t>(i)] = static_cast<unsigned char>(i % 251);
        gSource = -1;
        QTest::mouseMove(v.get(), QPoint(700, 500));
        QCOMPARE(m_rig.host.m_zoomAnchor, QPoint(700, 500));
        QCOMPARE(m_rig.host.m_readout, quint32((500 * kW + 700) % 251));
        m_rig.host.m_shownView = 8; // all shown: no read-out
        m_rig.host.m_readout = 0;
        QTest::mouseMove(v.get(), QPoint(701, 500));
        QCOMPARE(m_rig.host.m_readout, 0u);
    }

    void tapOnAViewOfAllShowsItAlone()
    {
        auto v = view();
        m_rig.host.m_shownView = 8;
        m_rig.host.m_screenState = 2;
        gSource = 1;
        QSignalSpy clicked(v.get(), &CammerWidget::clicked);
        QTest::mouseClick(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(10, 20));
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.first().first().toPoint(), QPoint(10, 20));
        QCOMPARE(m_rig.host.m_shownView, 0);
        QCOMPARE(m_rig.host.m_editorCamera, 0);
        QCOMPARE(m_rig.host.m_pointerPresses, 1);
    }

    void zoomedPointerPositions()
    {
        auto v = view();
        m_rig.host.m_zoomOffsetX = -100;
        m_rig.host.m_zoomOffsetY = -50;
        m_rig.host.m_zoomScale = 2.0;
        m_rig.host.m_drawShape = DRAW_SHAPE_RECT;
        QSignalSpy released(v.get(), &CammerWidget::sigMouseRelease);
        drag(*v, QPoint(300, 250), QPoint(700, 650));
        QCOMPARE(released.count(), 1);
        QCOMPARE(released.first().first().toPoint(), QPoint(400, 350));
        QCOMPARE(rectOf(*v, 0), QRect(QPoint(200, 150), QPoint(400, 350)));
    }

    void editingStateIsNoChange()
    {
        auto v = view();
        addRectRoi(*v, edit(*v), 0, QRect(QPoint(300, 300), QPoint(500, 400)));
        *v->savedSet = *v->editSet;
        QVERIFY(sameRois(*v->savedSet, *v->editSet));
        // select, hover a handle, deselect: no change to compare
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 350));
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(400, 350));
        QTest::mouseMove(v.get(), QPoint(500, 400));
        QVERIFY(sameRois(*v->savedSet, *v->editSet));
        QTest::mousePress(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1000, 1000));
        QTest::mouseRelease(v.get(), Qt::LeftButton, Qt::NoModifier, QPoint(1000, 1000));
        QVERIFY(sameRois(*v->savedSet, *v->editSet));
        edit(*v).paramB[0][0] += 1;
        QVERIFY(!sameRois(*v->savedSet, *v->editSet));
    }
};

QTEST_MAIN(TestViewEditing)
#include "tst_viewediting.moc"
