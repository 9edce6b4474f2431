// The arrangement of the camera views by camera count and the zoom and pan
// arithmetic, as plain functions.
#include "viewlayout.h"

#include <QtTest>

using Rects = QVector<QRect>;

class TstViewLayout : public QObject
{
    Q_OBJECT
private slots:
    void overviewCells_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<Rects>("cells");
        const int W = 1920, H = 1080;
        QTest::newRow("1 camera fills the screen") << 1 << Rects{{0, 0, W, H}};
        QTest::newRow("2 side by side") << 2 << Rects{{0, 0, 960, 1080}, {960, 0, 960, 1080}};
        QTest::newRow("3 in a 2x2 grid, lower right empty")
            << 3 << Rects{{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}};
        QTest::newRow("4 in a 2x2 grid")
            << 4 << Rects{{0, 0, 960, 540}, {960, 0, 960, 540}, {0, 540, 960, 540}, {960, 540, 960, 540}};
        // W / 3 + 1 = 641: the right column reaches 3 pixels past the edge
        QTest::newRow("5 in three columns")
            << 5 << Rects{{0, 0, 641, 540}, {641, 0, 641, 540}, {1282, 0, 641, 540}, {0, 540, 641, 540},
                          {641, 540, 641, 540}};
        QTest::newRow("6 in three columns")
            << 6 << Rects{{0, 0, 641, 540}, {641, 0, 641, 540}, {1282, 0, 641, 540}, {0, 540, 641, 540},
                          {641, 540, 641, 540}, {1282, 540, 641, 540}};
        QTest::newRow("7 in four columns, last cell empty")
            << 7 << Rects{{0, 0, 480, 540}, {480, 0, 480, 540}, {960, 0, 480, 540}, {1440, 0, 480, 540},
                          {0, 540, 480, 540}, {480, 540, 480, 540}, {960, 540, 480, 540}};
        QTest::newRow("8 in two rows of four")
            << 8 << Rects{{0, 0, 480, 540}, {480, 0, 480, 540}, {960, 0, 480, 540}, {1440, 0, 480, 540},
                          {0, 540, 480, 540}, {480, 540, 480, 540}, {960, 540, 480, 540}, {1440, 540, 480, 540}};
    }
    void overviewCells()
    {
        QFETCH(int, cameras);
        QFETCH(Rects, cells);
        // the overview: shownView equal to the camera count (one camera: 0)
        const ViewLayout l = layoutCameraViews(cameras, cameras == 1 ? 0 : cameras, 1920, 1080);
        QCOMPARE(l.rects, cells);
        QCOMPARE(l.visible, QVector<bool>(cameras, true));
        QCOMPARE(l.setScales, cameras > 1);
        if (cameras > 1) {
            QCOMPARE(l.cellWidth, cells.first().width());
            QCOMPARE(l.cellHeight, cells.first().height());
        }
    }

    void oneViewChosen()
    {
        const ViewLayout l = layoutCameraViews(4, 2, 1920, 1080);
        QCOMPARE(l.visible, QVector<bool>({false, false, true, false}));
        QCOMPARE(l.rects.at(2), QRect(0, 0, 1920, 1080));
        // the hidden views keep being scaled as if they filled the screen
        QVERIFY(l.setScales);
        QCOMPARE(l.cellWidth, 1920);
        QCOMPARE(l.cellHeight, 1080);
    }

    void noCameraLaysOutNothing()
    {
        const ViewLayout l = layoutCameraViews(0, 0, 1920, 1080);
        QVERIFY(l.rects.isEmpty());
        QVERIFY(l.visible.isEmpty());
    }

    void zoomSlider_data()
    {
        QTest::addColumn<bool>("setting");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("shown");
        QTest::addColumn<bool>("visible");
        QTest::newRow("one camera, setting on") << true << 1 << 0 << true;
        QTest::newRow("one camera, setting off") << false << 1 << 0 << false;
        QTest::newRow("overview of two") << true << 2 << 2 << false;
        QTest::newRow("one of two full screen") << true << 2 << 1 << true;
        QTest::newRow("one of eight full screen, setting off") << false << 8 << 3 << false;
    }
    void zoomSlider()
    {
        QFETCH(bool, setting);
        QFETCH(int, cameras);
        QFETCH(int, shown);
        QFETCH(bool, visible);
        QCOMPARE(zoomSliderShown(setting, cameras, shown), visible);
    }

    void zoomAboutAnchor_data()
    {
        QTest::addColumn<double>("offsetX");
        QTest::addColumn<double>("offsetY");
        QTest::addColumn<double>("scale");
        QTest::addColumn<float>("factor");
        QTest::addColumn<QPoint>("anchor");
        QTest::addColumn<double>("wantX");
        QTest::addColumn<double>("wantY");
        // x' = ax - ((ax - x) / s) * f
        QTest::newRow("2x from rest about (100, 50)") << 0.0 << 0.0 << 1.0 << 2.0f << QPoint(100, 50) << -100.0 << -50.0;
        QTest::newRow("2x to 4x about the same point")
            << -100.0 << -50.0 << 2.0 << 4.0f << QPoint(100, 50) << -300.0 << -150.0;
        QTest::newRow("back to 1.5x about another point")
            << -300.0 << -150.0 << 4.0 << 1.5f << QPoint(400, 250) << 137.5 << 100.0;
        QTest::newRow("factor 1 always resets") << -300.0 << -150.0 << 4.0 << 1.0f << QPoint(777, 333) << 0.0 << 0.0;
        QTest::newRow("anchor at the origin keeps the origin")
            << 0.0 << 0.0 << 1.0 << 5.0f << QPoint(0, 0) << 0.0 << 0.0;
    }
    void zoomAboutAnchor()
    {
        QFETCH(double, offsetX);
        QFETCH(double, offsetY);
        QFETCH(double, scale);
        QFETCH(float, factor);
        QFETCH(QPoint, anchor);
        QFETCH(double, wantX);
        QFETCH(double, wantY);
        const ZoomState z = zoomAbout(ZoomState{offsetX, offsetY, scale}, factor, anchor);
        QCOMPARE(z.offsetX, wantX);
        QCOMPARE(z.offsetY, wantY);
        QCOMPARE(z.scale, double(factor));
    }

    // The quotient goes through single precision before the product.
    void zoomQuotientInSinglePrecision()
    {
        const ZoomState z = zoomAbout(ZoomState{0.0, 0.0, 3.0}, 2.0f, QPoint(1, 1));
        const float q = 1.0f / 3.0f; // 0.333333343267...
        QCOMPARE(z.offsetX, 1.0 - double(q * 2.0f));
        QVERIFY(z.offsetX != 1.0 - (1.0 / 3.0) * 2.0);
    }

    void panOnlyWhileZoomed()
    {
        ZoomState z{0.0, 0.0, 1.0};
        QPoint drag(10, 10);
        QVERIFY(!panZoom(z, drag, QPoint(30, 50)));
        QCOMPARE(drag, QPoint(10, 10));
        QCOMPARE(z.offsetX, 0.0);

        z.scale = 2.0;
        QVERIFY(panZoom(z, drag, QPoint(30, 50)));
        QCOMPARE(drag, QPoint(30, 50));
        QCOMPARE(z.offsetX, 20.0);
        QCOMPARE(z.offsetY, 40.0);
        QVERIFY(panZoom(z, drag, QPoint(25, 45)));
        QCOMPARE(z.offsetX, 15.0);
        QCOMPARE(z.offsetY, 35.0);
    }
};

QTEST_APPLESS_MAIN(TstViewLayout)
#include "tst_viewlayout.moc"
