// ROI shapes: hit tests, handles, resizing, display/image geometry, masks
// (checked against OpenCV's own drawing and point-in-polygon test) and drawing.
#include "circle.h"
#include "mainglobals.h"
#include "miscfunc.h"
#include "polygon.h"
#include "rect.h"

#include <QImage>
#include <QPainter>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <memory>
#include <random>
#include <vector>

namespace {

QRect coords(int l, int t, int r, int b)
{
    QRect x;
    x.setCoords(l, t, r, b);
    return x;
}

ClustomRect selectedRect(const QRect& r)
{
    ClustomRect rc;
    rc.rect = r;
    rc.SetSelected(true);
    return rc;
}

std::vector<cv::Point> toCv(const QPoint* p, int n)
{
    std::vector<cv::Point> out;
    for (int i = 0; i < n; ++i)
        out.emplace_back(p[i].x(), p[i].y());
    return out;
}

// Per-pixel reference: the strict inside test of OpenCV.
cv::Mat referenceInsideMask(const std::vector<cv::Point>& poly, const QRect& box)
{
    cv::Mat m = cv::Mat::zeros(box.height(), box.width(), CV_8UC1);
    for (int i = 0; i < box.height(); ++i)
        for (int j = 0; j < box.width(); ++j)
            if (cv::pointPolygonTest(poly, cv::Point2f(float(box.left() + j), float(box.top() + i)),
                                     false)
                > 0)
                m.at<uchar>(i, j) = 255;
    return m;
}

} // namespace

class TstShapes : public QObject
{
    Q_OBJECT
private slots:
    void unselectedShapesAnswerNothing()
    {
        MainGlobalsScope screen(800, 600);
        int h = 5;
        ClustomRect rc;
        rc.rect = coords(100, 100, 200, 200);
        QVERIFY(!rc.PtInCtrl(QPoint(100, 100), &h));
        QCOMPARE(h, -1);
        QCOMPARE(rc.hitHandle, -1);

        Circle c;
        c.centerX = c.centerY = 200;
        c.radius = 100;
        c.UpdateRect();
        h = 5;
        QVERIFY(!c.PtInCtrl(QPoint(200, 100), &h));
        QCOMPARE(h, -1);

        QPoint v[3] = {QPoint(10, 10), QPoint(100, 10), QPoint(50, 80)};
        auto p = std::make_unique<RePolygon>(3, v);
        h = 5;
        QVERIFY(!p->PtInCtrl(QPoint(10, 10), &h));
        QCOMPARE(h, -1);
        QCOMPARE(p->node, -1);
    }

    void rectHandles_data()
    {
        QTest::addColumn<QRect>("rect");
        QTest::addColumn<QPoint>("touch");
        QTest::addColumn<int>("handle");
        const QRect big = coords(100, 100, 499, 299);
        QTest::newRow("corner 0 beats the left edge") << big << QPoint(95, 115) << 0;
        QTest::newRow("corner at 19 px") << big << QPoint(119, 81) << 0;
        QTest::newRow("20 px is no corner, left edge") << big << QPoint(120, 105) << 7;
        QTest::newRow("top-right") << big << QPoint(510, 90) << 2;
        QTest::newRow("bottom-right") << big << QPoint(499, 299) << 4;
        QTest::newRow("bottom-left") << big << QPoint(85, 310) << 6;
        QTest::newRow("right edge") << big << QPoint(470, 200) << 3;
        QTest::newRow("top edge, quarter height 50") << big << QPoint(300, 149) << 1;
        QTest::newRow("bottom edge") << big << QPoint(300, 260) << 5;
        QTest::newRow("centre") << big << QPoint(300, 200) << -1;
        QTest::newRow("edge needs the other coordinate in range") << big << QPoint(470, 360) << -1;
        // Corners in the order 0, 2, 6, 4.
        QTest::newRow("small: all corners near") << coords(100, 100, 109, 109) << QPoint(105, 105) << 0;
        QTest::newRow("6 before 4") << coords(100, 100, 129, 129) << QPoint(115, 129) << 6;
        QTest::newRow("2 before 4") << coords(100, 100, 139, 109) << QPoint(139, 105) << 2;
        // An 8-pixel-wide rectangle: a quarter is 2, clamped up to 3.
        QTest::newRow("narrow, 2 off the left edge") << coords(100, 100, 107, 399) << QPoint(98, 250) << 7;
        QTest::newRow("narrow, 3 off the left edge") << coords(100, 100, 107, 399) << QPoint(97, 250) << -1;
        // 400 high: a quarter is 100, clamped down to 50.
        QTest::newRow("tall, 49 below the top") << coords(100, 100, 499, 499) << QPoint(300, 149) << 1;
        QTest::newRow("tall, 50 below the top") << coords(100, 100, 499, 499) << QPoint(300, 150) << -1;
    }
    void rectHandles()
    {
        QFETCH(QRect, rect);
        QFETCH(QPoint, touch);
        QFETCH(int, handle);
        ClustomRect rc = selectedRect(rect);
        int h = 99;
        QCOMPARE(rc.PtInCtrl(touch, &h), handle >= 0);
        QCOMPARE(h, handle);
        QCOMPARE(rc.hitHandle, handle);
    }

    void rectContainsWithMargin()
    {
        ClustomRect rc;
        rc.rect = coords(100, 100, 200, 150);
        QVERIFY(rc.Contains(QPoint(80, 80)));
        QVERIFY(rc.Contains(QPoint(220, 170)));
        QVERIFY(!rc.Contains(QPoint(79, 120)));
        QVERIFY(!rc.Contains(QPoint(150, 171)));
    }

    void rectResize_data()
    {
        QTest::addColumn<int>("handle");
        QTest::addColumn<QRect>("result");
        QTest::addColumn<int>("dx");
        QTest::addColumn<int>("dy");
        // Start (100, 100, 200, 200), drag by (+7, -5); a component the handle
        // does not move keeps its previous value (-1 before the drag).
        QTest::newRow("0") << 0 << coords(107, 95, 200, 200) << 7 << -5;
        QTest::newRow("1") << 1 << coords(100, 95, 200, 200) << -1 << -5;
        QTest::newRow("2") << 2 << coords(100, 95, 207, 200) << 7 << -5;
        QTest::newRow("3") << 3 << coords(100, 100, 207, 200) << 7 << -1;
        QTest::newRow("4") << 4 << coords(100, 100, 207, 195) << 7 << -5;
        QTest::newRow("5") << 5 << coords(100, 100, 200, 195) << -1 << -5;
        QTest::newRow("6") << 6 << coords(107, 100, 200, 195) << 7 << -5;
        QTest::newRow("7") << 7 << coords(107, 100, 200, 200) << 7 << -1;
        QTest::newRow("other") << 8 << coords(100, 100, 200, 200) << -1 << -1;
    }
    void rectResize()
    {
        QFETCH(int, handle);
        QFETCH(QRect, result);
        QFETCH(int, dx);
        QFETCH(int, dy);
        ClustomRect rc;
        rc.rect = coords(100, 100, 200, 200);
        rc.dx = rc.dy = -1;
        rc.Resize(handle, QPoint(50, 50), QPoint(57, 45));
        QCOMPARE(rc.rect, result);
        QCOMPARE(rc.dx, dx);
        QCOMPARE(rc.dy, dy);
    }

    void rectImageGeometry()
    {
        MainGlobalsScope screen(1600, 1200);
        ClustomRect rc;
        rc.rect = coords(10, 10, 109, 59);
        rc.setShowA(2.0f, 2.0f);
        rc.setImageRect();
        QCOMPARE(rc.imageRect, coords(5, 5, 54, 29));
        const cv::Mat m = rc.UpdateMask();
        QCOMPARE(m.rows, 25);
        QCOMPARE(m.cols, 50);
        QCOMPARE(m.type(), CV_8UC1);
        QCOMPARE(cv::countNonZero(m == 255), 25 * 50);
    }

    void rectRoundTrip_data()
    {
        QTest::addColumn<int>("showW");
        QTest::addColumn<int>("showH");
        QTest::addColumn<int>("imageW");
        QTest::addColumn<int>("imageH");
        QTest::newRow("1024x768 on 1280x1024") << 1024 << 768 << 1280 << 1024;
        QTest::newRow("1920x1080 on 1280x1024") << 1920 << 1080 << 1280 << 1024;
        QTest::newRow("1024x768 on 640x480") << 1024 << 768 << 640 << 480;
        QTest::newRow("1280x1024 on 1280x1024") << 1280 << 1024 << 1280 << 1024;
    }
    void rectRoundTrip()
    {
        QFETCH(int, showW);
        QFETCH(int, showH);
        QFETCH(int, imageW);
        QFETCH(int, imageH);
        MainGlobalsScope screen(showW, showH);
        const float sx = float(showW) / float(imageW), sy = float(showH) / float(imageH);
        std::mt19937 rng(7);
        for (int k = 0; k < 200; ++k) {
            // Image rectangle -> display rectangle -> image rectangle.
            const int l = int(rng() % (imageW / 2)) + 4, t = int(rng() % (imageH / 2)) + 4;
            const int w = int(rng() % (imageW / 3)) + 1, h = int(rng() % (imageH / 3)) + 1;
            ClustomRect rc;
            rc.setShowA(sx, sy);
            const int x1 = int(std::lround(l * sx)), y1 = int(std::lround(t * sy));
            rc.rect = QRect(x1, y1, int(std::lround(w * sx)), int(std::lround(h * sy)));
            rc.setImageRect();
            QVERIFY(rc.imageRect.isValid());
            // Exact when the display grid is at least as fine as the image grid;
            // otherwise within the display grid's step.
            const int tolX = sx >= 1.0f ? 0 : int(std::ceil(1.0f / sx));
            const int tolY = sy >= 1.0f ? 0 : int(std::ceil(1.0f / sy));
            QVERIFY2(std::abs(rc.imageRect.left() - l) <= tolX && std::abs(rc.imageRect.width() - w) <= tolX
                         && std::abs(rc.imageRect.top() - t) <= tolY
                         && std::abs(rc.imageRect.height() - h) <= tolY,
                     qPrintable(QStringLiteral("%1,%2 %3x%4 -> %5,%6 %7x%8")
                                    .arg(l).arg(t).arg(w).arg(h)
                                    .arg(rc.imageRect.left()).arg(rc.imageRect.top())
                                    .arg(rc.imageRect.width()).arg(rc.imageRect.height())));
            // Everything that reaches the engine lies inside the frame.
            QVERIFY(QRect(0, 0, imageW, imageH).contains(rc.imageRect));
        }
    }

    void rectIsCutToTheFrame()
    {
        MainGlobalsScope screen(800, 600);
        ClustomRect rc;
        rc.rect = coords(700, 500, 900, 700); // the editor may drag it past the edge
        rc.setShowA(1.0f, 1.0f);
        rc.setImageRect();
        QCOMPARE(rc.imageRect, coords(700, 500, 799, 599));
        const cv::Mat m = rc.UpdateMask();
        QCOMPARE(m.rows, 100);
        QCOMPARE(m.cols, 100);
    }

    void ringBoundsItsRadii()
    {
        MainGlobalsScope screen(800, 600);
        Circle c;
        QCOMPARE(c.rect, coords(0, 0, -1, -1));
        QCOMPARE(c.radius, 0);
        c.centerX = 30;
        c.centerY = 200;
        c.radius = 50;
        c.innerRadius = 40;
        c.UpdateRect();
        QCOMPARE(c.radius, 30);
        QCOMPARE(c.innerRadius, 40);
        QCOMPARE(c.rect, coords(0, 170, 59, 229));
        c.setShowA(1.0f, 1.0f);
        c.setImageRect();
        const cv::Mat m = c.UpdateMask();
        QCOMPARE(m.rows, 60);
        QCOMPARE(cv::countNonZero(m), 0);

        // Near the top: the box starts at 0.
        Circle top;
        top.centerX = 300;
        top.centerY = 20;
        top.radius = 50;
        top.innerRadius = -5;
        top.UpdateRect();
        QCOMPARE(top.innerRadius, 0);
        QCOMPARE(top.radius, 20);
        QCOMPARE(top.rect, coords(280, 0, 319, 39));
    }

    void ringUpdateAllFromRect()
    {
        Circle c;
        c.rect = coords(100, 50, 199, 129); // 100 x 80: radius 40
        c.UpdateAll();
        QCOMPARE(c.radius, 40);
        QCOMPARE(c.centerX, 140);
        QCOMPARE(c.centerY, 90);
        QCOMPARE(c.rect, coords(100, 50, 179, 129));
    }

    void ringHandles_data()
    {
        QTest::addColumn<QPoint>("touch");
        QTest::addColumn<int>("handle");
        QTest::newRow("top") << QPoint(200, 95) << 1;
        QTest::newRow("bottom") << QPoint(200, 305) << 5;
        QTest::newRow("right") << QPoint(310, 200) << 3;
        QTest::newRow("left") << QPoint(90, 210) << 7;
        QTest::newRow("lower left") << QPoint(130, 270) << 0;
        QTest::newRow("upper left") << QPoint(130, 130) << 6;
        QTest::newRow("lower right") << QPoint(270, 270) << 2;
        QTest::newRow("upper right") << QPoint(270, 130) << 4;
        QTest::newRow("centre") << QPoint(200, 200) << -1;
        QTest::newRow("21 px outside") << QPoint(321, 200) << -1;
        QTest::newRow("20 px outside") << QPoint(320, 200) << 3;
        QTest::newRow("20 px inside") << QPoint(280, 200) << 3;
        QTest::newRow("21 px inside") << QPoint(279, 200) << -1;
    }
    void ringHandles()
    {
        QFETCH(QPoint, touch);
        QFETCH(int, handle);
        Circle c;
        c.centerX = c.centerY = 200;
        c.radius = 100;
        c.UpdateRect();
        c.SetSelected(true);
        int h = 99;
        QCOMPARE(c.PtInCtrl(touch, &h), handle >= 0);
        QCOMPARE(h, handle);
        QCOMPARE(c.hitHandle, handle);
    }

    void ringResizeKeepsTheCentre()
    {
        MainGlobalsScope screen(800, 600);
        Circle c;
        c.centerX = 300;
        c.centerY = 250;
        c.radius = 10;
        c.UpdateRect();
        c.Resize(5, QPoint(0, 0), QPoint(330, 290)); // 30-40-50
        QCOMPARE(c.radius, 50);
        QCOMPARE(c.centerX, 300);
        QCOMPARE(c.rect, coords(250, 200, 349, 299));
        c.Resize(1, QPoint(0, 0), QPoint(301, 251)); // sqrt(2) truncated
        QCOMPARE(c.radius, 1);
        c.Resize(1, QPoint(0, 0), QPoint(300, 0)); // bounded by the top edge
        QCOMPARE(c.radius, 250);
        QCOMPARE(c.rect.top(), 0);
    }

    void ringImageGeometry()
    {
        MainGlobalsScope screen(1600, 1200);
        Circle c;
        c.centerX = 401;
        c.centerY = 301;
        c.radius = 51;
        c.innerRadius = 21;
        c.UpdateRect();
        c.setShowA(2.0f, 2.0f);
        c.setImageRect();
        QCOMPARE(c.imageCenterX, 200); // truncated
        QCOMPARE(c.imageCenterY, 150);
        QCOMPARE(c.imageRadius, 26);      // 25.5 rounds to even
        QCOMPARE(c.imageInnerRadius, 10); // 10.5 rounds to even
        QCOMPARE(c.imageRect, coords(174, 124, 225, 175));
    }

    void ringMaskMatchesOpenCvDrawing_data()
    {
        QTest::addColumn<int>("radius");
        QTest::addColumn<int>("inner");
        QTest::newRow("disc 40") << 40 << 0;
        QTest::newRow("ring 60/25") << 60 << 25;
        QTest::newRow("thin ring 33/30") << 33 << 30;
    }
    void ringMaskMatchesOpenCvDrawing()
    {
        QFETCH(int, radius);
        QFETCH(int, inner);
        MainGlobalsScope screen(800, 600);
        Circle c;
        c.centerX = 300;
        c.centerY = 250;
        c.radius = radius;
        c.innerRadius = inner;
        c.UpdateRect();
        c.setShowA(1.0f, 1.0f);
        c.setImageRect();
        const cv::Mat mask = c.UpdateMask();
        QCOMPARE(mask.rows, 2 * radius);
        QCOMPARE(mask.cols, 2 * radius);
        // OpenCV's filled circles of the same ring, in the same box.
        cv::Mat drawn = cv::Mat::zeros(mask.size(), CV_8UC1);
        const cv::Point centre(radius, radius);
        cv::circle(drawn, centre, radius, cv::Scalar(255), cv::FILLED, cv::LINE_8);
        if (inner > 0)
            cv::circle(drawn, centre, inner, cv::Scalar(0), cv::FILLED, cv::LINE_8);
        // The two rasterisations may only differ right on the two circles.
        int differing = 0;
        for (int i = 0; i < mask.rows; ++i)
            for (int j = 0; j < mask.cols; ++j) {
                if (mask.at<uchar>(i, j) == drawn.at<uchar>(i, j))
                    continue;
                ++differing;
                const double d = std::hypot(j - radius, i - radius);
                QVERIFY2(std::abs(d - radius) <= 1.0 || std::abs(d - inner) <= 1.0,
                         qPrintable(QStringLiteral("pixel %1,%2 at %3").arg(j).arg(i).arg(d)));
            }
        QVERIFY(differing < 8 * radius);
        // And the mask is the ring: centre empty when there is a hole, solid otherwise.
        QCOMPARE(int(mask.at<uchar>(radius, radius)), inner > 0 ? 0 : 255);
    }

    void ringNearTheEdgeIsCutToTheFrame()
    {
        // 1280x1024 frame shown on 1024x768; a ring dragged to the bottom-right corner.
        MainGlobalsScope screen(1024, 768);
        const float sx = 1024.0f / 1280.0f, sy = 768.0f / 1024.0f;
        Circle c;
        c.centerX = 1000;
        c.centerY = 740;
        c.radius = 60;
        c.innerRadius = 10;
        c.UpdateRect();
        c.setShowA(sx, sy);
        c.setImageRect();
        const QRect frame(0, 0, 1280, 1024);
        QVERIFY2(frame.contains(c.imageRect),
                 qPrintable(QStringLiteral("%1,%2 %3x%4").arg(c.imageRect.left()).arg(c.imageRect.top())
                                .arg(c.imageRect.width()).arg(c.imageRect.height())));
        QCOMPARE(c.imageRect.right(), 1279);
        QCOMPARE(c.imageRect.bottom(), 1023);
        const cv::Mat mask = c.UpdateMask();
        QCOMPARE(mask.rows, c.imageRect.height());
        QCOMPARE(mask.cols, c.imageRect.width());
        // Same pixels as the uncut ring over the part inside the frame.
        const int R = c.imageRadius;
        cv::Mat full = cv::Mat::zeros(2 * R, 2 * R, CV_8UC1);
        for (int i = 0; i < 2 * R; ++i)
            for (int j = 0; j < 2 * R; ++j) {
                const int d2 = (j - R) * (j - R) + (i - R) * (i - R);
                if (c.imageInnerRadius * c.imageInnerRadius <= d2 && d2 < R * R)
                    full.at<uchar>(i, j) = 255;
            }
        const cv::Rect inFull(c.imageRect.left() - (c.imageCenterX - R),
                              c.imageRect.top() - (c.imageCenterY - R), mask.cols, mask.rows);
        QCOMPARE(cv::norm(mask, full(inFull), cv::NORM_INF), 0.0);
        QVERIFY(cv::countNonZero(mask) > 0);
    }

    void polygonVertexHit()
    {
        QPoint v[4] = {QPoint(100, 100), QPoint(110, 105), QPoint(300, 100), QPoint(200, 300)};
        auto p = std::make_unique<RePolygon>(4, v);
        p->SetSelected(true);
        int h = 99;
        QVERIFY(p->PtInCtrl(QPoint(108, 103), &h)); // near 0 and 1: the first wins
        QCOMPARE(h, 0);
        QCOMPARE(p->node, 0);
        QVERIFY(p->PtInCtrl(QPoint(319, 119), &h));
        QCOMPARE(h, 2);
        QVERIFY(!p->PtInCtrl(QPoint(320, 100), &h));
        QCOMPARE(h, -1);
        QCOMPARE(p->node, -1);
        p->SetHand(true); // free-hand answers the same way
        QVERIFY(p->PtInCtrl(QPoint(200, 290), &h));
        QCOMPARE(h, 3);
    }

    void polygonResizeStopsAtTheMargin()
    {
        MainGlobalsScope screen(800, 600);
        QPoint v[3] = {QPoint(10, 10), QPoint(100, 10), QPoint(50, 80)};
        auto p = std::make_unique<RePolygon>(3, v);
        p->Resize(0, QPoint(0, 0), QPoint(-8, 0), 2.0f, 2.0f); // x would be 2
        QCOMPARE(p->points[0], QPoint(10, 10));
        QCOMPARE(p->dx, -8);
        QCOMPARE(p->dy, 0);
        p->Resize(1, QPoint(0, 0), QPoint(698, 3), 2.0f, 2.0f); // x would be 798 = gShowW - 2
        QCOMPARE(p->points[1], QPoint(100, 10));
        QCOMPARE(p->dx, 698);
        QCOMPARE(p->dy, 3);
        p->Resize(2, QPoint(5, 5), QPoint(10, 6), 2.0f, 2.0f);
        QCOMPARE(p->points[2], QPoint(55, 81));
        QCOMPARE(p->imagePoints[2], QPoint(28, 40)); // 27.5 and 40.5 round to even
    }

    void polygonContains()
    {
        MainGlobalsScope screen(800, 600);
        // Narrow box (x2 - x1 = 78): every point of the box counts.
        QPoint thin[3] = {QPoint(120, 120), QPoint(179, 300), QPoint(120, 300)};
        auto a = std::make_unique<RePolygon>(3, thin);
        a->setImageRect();
        QCOMPARE(a->rect, coords(100, 100, 178, 299));
        QPoint corner(100, 100), farCorner(178, 299), beyond(179, 299);
        QVERIFY(a->Contains(corner));
        QVERIFY(a->Contains(farCorner));
        QVERIFY(!a->Contains(beyond));
        // One pixel wider (x2 - x1 = 79): the outline decides.
        QPoint wider[3] = {QPoint(120, 120), QPoint(180, 300), QPoint(120, 300)};
        auto w = std::make_unique<RePolygon>(3, wider);
        w->setImageRect();
        QCOMPARE(w->rect.right() - w->rect.left(), 79);
        QVERIFY(!w->Contains(corner));
        QPoint in(125, 290);
        QVERIFY(w->Contains(in));
        // Box of at least 80 x 80: strictly inside the outline only.
        QPoint tri[3] = {QPoint(120, 120), QPoint(400, 120), QPoint(120, 400)};
        auto b = std::make_unique<RePolygon>(3, tri);
        b->setImageRect();
        QPoint inside(150, 150), onEdge(200, 120), outside(390, 390), vertex(120, 120);
        QVERIFY(b->Contains(inside));
        QVERIFY(!b->Contains(onEdge));
        QVERIFY(!b->Contains(vertex));
        QVERIFY(!b->Contains(outside));
    }

    void polygonBoxesAndMask()
    {
        MainGlobalsScope screen(800, 600);
        QPoint sq[4] = {QPoint(0, 0), QPoint(10, 0), QPoint(10, 10), QPoint(0, 10)};
        auto p = std::make_unique<RePolygon>(4, sq);
        p->setShowA(1.0f, 1.0f);
        p->setImageRect();
        QCOMPARE(p->imageRect, coords(0, 0, 9, 9));
        QCOMPARE(p->rect, coords(-20, -20, 9, 9));
        const cv::Mat m = p->UpdateMask();
        QCOMPARE(m.rows, 10);
        QCOMPARE(m.cols, 10);
        QCOMPARE(cv::countNonZero(m.row(0)), 0);
        QCOMPARE(cv::countNonZero(m.col(0)), 0);
        QCOMPARE(cv::countNonZero(m), 81);

        QPoint one[1] = {QPoint(50, 60)};
        auto q = std::make_unique<RePolygon>(1, one);
        q->setImageRect();
        QVERIFY(q->imageRect.isEmpty());
        QCOMPARE(q->rect, coords(30, 40, 49, 59));
        QVERIFY(q->UpdateMask().empty());
    }

    void polygonImagePointsRound()
    {
        MainGlobalsScope screen(1024, 768);
        QPoint v[3] = {QPoint(5, 7), QPoint(600, 9), QPoint(301, 700)};
        auto p = std::make_unique<RePolygon>(3, v);
        const float sx = 1024.0f / 1280.0f, sy = 768.0f / 1024.0f;
        p->setShowA(sx, sy);
        p->setImageRect();
        for (int i = 0; i < 3; ++i) {
            QCOMPARE(p->imagePoints[i].x(), int(std::nearbyint(float(v[i].x()) / sx)));
            QCOMPARE(p->imagePoints[i].y(), int(std::nearbyint(float(v[i].y()) / sy)));
        }
    }

    // The scanline mask gives exactly OpenCV's strict inside test, also for
    // self-crossing outlines, repeated vertices, horizontal and vertical edges
    // and boxes that cut the outline.
    void polygonMaskEqualsPointPolygonTest()
    {
        std::mt19937 rng(12345);
        int checked = 0;
        for (int k = 0; k < 300; ++k) {
            const int n = 2 + int(rng() % (k < 150 ? 8 : 40));
            const int span = 10 + int(rng() % 60);
            std::vector<QPoint> v;
            for (int i = 0; i < n; ++i) {
                int x = int(rng() % unsigned(span)), y = int(rng() % unsigned(span));
                if (i > 0 && rng() % 5 == 0)
                    y = v.back().y(); // horizontal edge
                if (i > 0 && rng() % 7 == 0)
                    x = v.back().x(); // vertical edge
                if (i > 0 && rng() % 11 == 0) {
                    x = v.back().x(); // repeated vertex
                    y = v.back().y();
                }
                v.emplace_back(x + 5, y + 5);
            }
            QRect box(0, 0, span + 10, span + 10);
            if (k % 4 == 3) // a box that cuts the outline
                box = QRect(int(rng() % 20), int(rng() % 20), span / 2 + 3, span / 2 + 7);
            const cv::Mat got = PolygonInsideMask(v.data(), n, box);
            const cv::Mat want = referenceInsideMask(toCv(v.data(), n), box);
            QCOMPARE(got.size(), want.size());
            const double diff = cv::norm(got, want, cv::NORM_INF);
            if (diff != 0.0) {
                QString s;
                for (const QPoint& p : v)
                    s += QStringLiteral("(%1,%2) ").arg(p.x()).arg(p.y());
                QFAIL(qPrintable(QStringLiteral("polygon %1 differs: %2").arg(k).arg(s)));
            }
            checked += got.rows * got.cols;
        }
        QVERIFY(checked > 100000);
    }

    void largeFreeHandMaskIsExact()
    {
        // 4000 traced vertices over most of a 1280x1024 frame; checked against
        // the per-pixel test on a sample of the box's pixels.
        std::mt19937 rng(99);
        std::normal_distribution<double> jitter(0.0, 1.5);
        std::vector<QPoint> v;
        for (int i = 0; i < 4000; ++i) {
            const double a = 2 * CV_PI * i / 4000;
            const double r = 420 + 60 * std::sin(5 * a) + 25 * std::sin(17 * a + 1.0) + jitter(rng);
            v.emplace_back(int(std::lround(640 + 1.3 * r * std::cos(a))), int(std::lround(512 + r * std::sin(a))));
        }
        const QRect box(70, 20, 1140, 990);
        const cv::Mat got = PolygonInsideMask(v.data(), int(v.size()), box);
        const std::vector<cv::Point> contour = toCv(v.data(), int(v.size()));
        int inside = 0;
        for (int i = 0; i < got.rows; i += 5)
            for (int j = i % 7; j < got.cols; j += 7) {
                const bool want = cv::pointPolygonTest(
                                      contour, cv::Point2f(float(box.left() + j), float(box.top() + i)), false)
                    > 0;
                QCOMPARE(got.at<uchar>(i, j) == 255, want);
                inside += want;
            }
        QVERIFY(inside > 10000);
    }

    void polygonMaskAgainstFillPoly()
    {
        // A star-shaped free-hand outline; fillPoly also paints the outline
        // itself, so the strict mask lies inside it and differs only there.
        MainGlobalsScope screen(1280, 1024);
        std::vector<QPoint> v;
        const int n = 720;
        for (int i = 0; i < n; ++i) {
            const double a = 2 * CV_PI * i / n;
            const double r = 200 + 60 * std::sin(7 * a) + 15 * std::cos(23 * a);
            v.emplace_back(int(std::lround(640 + r * std::cos(a))), int(std::lround(512 + r * std::sin(a))));
        }
        auto p = std::make_unique<RePolygon>(n, v.data());
        p->setShowA(1.0f, 1.0f);
        p->setImageRect();
        const cv::Mat mask = p->UpdateMask();
        const QRect box = p->imageRect;
        cv::Mat drawn = cv::Mat::zeros(box.height(), box.width(), CV_8UC1);
        std::vector<std::vector<cv::Point>> polys{toCv(p->imagePoints, n)};
        cv::fillPoly(drawn, polys, cv::Scalar(255), cv::LINE_8, 0, cv::Point(-box.left(), -box.top()));
        cv::Mat outside;
        cv::bitwise_and(mask, ~drawn, outside);
        QCOMPARE(cv::countNonZero(outside), 0);
        cv::Mat onlyDrawn;
        cv::bitwise_and(drawn, ~mask, onlyDrawn);
        std::vector<cv::Point> extra;
        cv::findNonZero(onlyDrawn, extra);
        const std::vector<cv::Point> contour = toCv(p->imagePoints, n);
        for (const cv::Point& e : extra) {
            const double d = cv::pointPolygonTest(
                contour, cv::Point2f(float(e.x + box.left()), float(e.y + box.top())), true);
            QVERIFY2(std::abs(d) <= 1.0, qPrintable(QString::number(d)));
        }
        QVERIFY(cv::countNonZero(mask) > 100000);
    }

    void drawingColours()
    {
        QImage img(300, 300, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter painter(&img);
        painter.setPen(QPen(Qt::green));
        ClustomRect rc;
        rc.rect = coords(50, 50, 250, 250);
        rc.Draw(painter);
        QCOMPARE(QColor(img.pixel(150, 50)), QColor(Qt::green));
        QCOMPARE(painter.pen().width(), 1); // state restored
        rc.SetSelected(true);
        int h = -1;
        rc.PtInCtrl(QPoint(250, 50), &h); // top-right corner
        QCOMPARE(h, 2);
        rc.Draw(painter);
        QCOMPARE(QColor(img.pixel(250 - 10, 50 - 5)), QColor(Qt::yellow));  // hit corner square
        QCOMPARE(QColor(img.pixel(50 - 10, 50 - 5)), QColor(Qt::magenta)); // other corner square
        QCOMPARE(QColor(img.pixel(150, 250)), QColor(Qt::magenta));         // bottom side
        painter.end();
    }

    void drawingRingAndPolygon()
    {
        QImage img(400, 400, QImage::Format_RGB32);
        img.fill(Qt::black);
        QPainter painter(&img);
        painter.setPen(QPen(Qt::green));
        Circle c;
        c.centerX = c.centerY = 200;
        c.radius = 100;
        c.innerRadius = 40;
        c.UpdateRect();
        c.Draw(painter);
        QCOMPARE(QColor(img.pixel(200, 101)), QColor(Qt::green));  // outer circle, caller's colour
        QCOMPARE(QColor(img.pixel(200, 160)), QColor(Qt::yellow)); // inner circle always yellow
        c.SetSelected(true);
        int h = -1;
        QVERIFY(c.PtInCtrl(QPoint(299, 200), &h));
        QCOMPARE(h, 3);
        c.Draw(painter);
        QCOMPARE(QColor(img.pixel(299 + 9, 200 - 8)), QColor(Qt::yellow)); // hit handle square
        QCOMPARE(QColor(img.pixel(200 + 9, 100 - 8)), QColor(Qt::magenta)); // other handle square
        // The outer circle is magenta when selected: (104.6, 230) lies on it.
        bool magentaOnCircle = false;
        for (int x = 102; x <= 107; ++x)
            magentaOnCircle = magentaOnCircle || QColor(img.pixel(x, 230)) == QColor(Qt::magenta);
        QVERIFY(magentaOnCircle);

        img.fill(Qt::black);
        QPoint v[3] = {QPoint(50, 50), QPoint(350, 50), QPoint(200, 350)};
        auto p = std::make_unique<RePolygon>(3, v);
        p->Draw(painter);
        QCOMPARE(QColor(img.pixel(200, 50)), QColor(Qt::green));
        QCOMPARE(QColor(img.pixel(200, 200)), QColor(Qt::black)); // the brush is never changed
        p->SetSelected(true);
        p->setNode(1);
        p->Draw(painter);
        QCOMPARE(QColor(img.pixel(350 + 9, 50 + 9)), QColor(Qt::yellow));
        QCOMPARE(QColor(img.pixel(50 - 10, 50 + 9)), QColor(Qt::magenta));
        QCOMPARE(QColor(img.pixel(200, 50)), QColor(Qt::magenta));
        img.fill(Qt::black);
        p->SetHand(true); // free-hand: no vertex squares
        p->Draw(painter);
        QCOMPARE(QColor(img.pixel(50 - 10, 50 + 9)), QColor(Qt::black));
        QCOMPARE(QColor(img.pixel(200, 50)), QColor(Qt::magenta));
        painter.end();
    }
};

QTEST_MAIN(TstShapes)
#include "tst_shapes.moc"
