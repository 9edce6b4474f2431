// The vision library's contract: what each constant argument means and what the
// recogniser relies on.
#include "QURT.h"
#include "testimages.h"

#include <opencv2/imgproc.hpp>

#include <QtTest>

namespace {

// Same maths as the application's frame correction: rotate about centre, then shift.
cv::Mat transform(const cv::Mat& src, cv::Point shift, cv::Point centre, double angle)
{
    cv::Mat m = cv::getRotationMatrix2D(cv::Point2f(float(centre.x), float(centre.y)), angle, 1.0);
    m.at<double>(0, 2) += shift.x;
    m.at<double>(1, 2) += shift.y;
    cv::Mat dst;
    cv::warpAffine(src, dst, m, src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
    return dst;
}

cv::Mat flat(int w, int h, int v) { return cv::Mat(h, w, CV_8UC1, cv::Scalar(v)); }

// A moulded part as a camera sees it: a smooth ground with sharp-edged features.
cv::Mat partFrame(int w, int h, int seed)
{
    cv::Mat f = smoothFrame(w, h, seed);
    cv::RNG rng(static_cast<uint64>(seed));
    for (int i = 0; i < 40; ++i) {
        const cv::Point p(rng.uniform(0, w), rng.uniform(0, h));
        const int v = rng.uniform(20, 235);
        if (i % 2)
            cv::circle(f, p, rng.uniform(10, 60), cv::Scalar(v), cv::FILLED, cv::LINE_AA);
        else
            cv::rectangle(f, cv::Rect(p.x, p.y, rng.uniform(20, 120), rng.uniform(20, 90)), cv::Scalar(v), cv::FILLED);
    }
    cv::GaussianBlur(f, f, cv::Size(3, 3), 0);
    return f;
}

int maxDiff(const cv::Mat& a, const cv::Mat& b, cv::Rect r)
{
    cv::Mat d;
    cv::absdiff(a(r), b(r), d);
    double mx;
    cv::minMaxLoc(d, nullptr, &mx);
    return int(mx);
}

// The default template: from a quarter of the frame to its right and bottom edges.
cv::Rect defaultTemplateRect(int w, int h)
{
    return cv::Rect(w / 4, h / 4, 3 * w / 4, 3 * h / 4);
}

cv::Point centreOf(const cv::Rect& r)
{
    return cv::Point(r.x + r.width / 2, r.y + r.height / 2);
}

}  // namespace

class TstQurt : public QObject
{
    Q_OBJECT
private slots:
    // ---------------- GrayMatch ----------------
    void defaultObjectsAreSmall()
    {
        // The recogniser keeps 1,600 matchers per camera: an empty one is a null pointer.
        QCOMPARE(sizeof(GrayMatch), sizeof(void*));
        QCOMPARE(sizeof(SURF), sizeof(void*));
        QCOMPARE(sizeof(FindShape), sizeof(void*));
        std::vector<GrayMatch> many(1600);
        for (const GrayMatch& g : many)
            QVERIFY(!g.IsValid());
    }

    void grayDefaultIsEmpty()
    {
        GrayMatch g;
        QVERIFY(!g.IsValid());
        cv::Mat img = flat(10, 10, 0), mask;
        QCOMPARE(g.Match(img, mask), int(QURT_E_STATE));
        QCOMPARE(g.AddTemp(img), int(QURT_E_STATE));
        QCOMPARE(g.Create(10, 10, cv::Mat(), 0), int(QURT_OK));
        QCOMPARE(g.Train(10, 0, 100, 150), int(QURT_E_NOMODEL));  // no templates: no model
        QVERIFY(!g.IsValid());
        QCOMPARE(g.AddTemp(flat(9, 10, 0)), int(QURT_E_ARG));
        QCOMPARE(g.AddTemp(cv::Mat(10, 10, CV_8UC3)), int(QURT_E_ARG));
        QCOMPARE(g.Create(10, 10, flat(5, 5, 255), 0), int(QURT_E_ARG));
        QCOMPARE(g.Create(0, 10, cv::Mat(), 0), int(QURT_E_ARG));
    }

    void grayToleranceAndAmplification_data()
    {
        QTest::addColumn<int>("delta");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<int>("amplification");
        QTest::addColumn<bool>("fails");
        // fails when delta * (1 + amplification) > tolerance
        QTest::newRow("at tolerance") << 20 << 20 << 0 << false;
        QTest::newRow("one above") << 21 << 20 << 0 << true;
        QTest::newRow("doubled at") << 10 << 20 << 1 << false;
        QTest::newRow("doubled above") << 11 << 20 << 1 << true;
        QTest::newRow("five times") << 5 << 20 << 4 << true;
        QTest::newRow("five times at") << 4 << 20 << 4 << false;
        QTest::newRow("darker") << -30 << 20 << 0 << true;
        QTest::newRow("zero tolerance") << 1 << 0 << 0 << true;
    }
    void grayToleranceAndAmplification()
    {
        QFETCH(int, delta);
        QFETCH(int, tolerance);
        QFETCH(int, amplification);
        QFETCH(bool, fails);
        GrayMatch g;
        QCOMPARE(g.Create(40, 30, cv::Mat(), 0), int(QURT_OK));
        QCOMPARE(g.AddTemp(flat(40, 30, 100)), int(QURT_OK));
        QCOMPARE(g.Train(tolerance, amplification, 100, 150), int(QURT_OK));
        QVERIFY(g.IsValid());
        cv::Mat img = flat(40, 30, 100);
        img(cv::Rect(10, 5, 4, 3)).setTo(100 + delta);
        cv::Mat mask = cv::Mat::zeros(30, 40, CV_8UC1);
        const int n = g.Match(img, mask);
        QCOMPARE(n, fails ? 12 : 0);
        QCOMPARE(cv::countNonZero(mask), n);
        if (fails)
            QCOMPARE(cv::countNonZero(mask(cv::Rect(10, 5, 4, 3))), 12);
    }

    void grayBandSpansTemplatesAndNeighbourhood()
    {
        // Two templates of 90 and 110: anything in 90..110 passes with tolerance 0.
        GrayMatch g;
        g.Create(20, 20, cv::Mat(), 0);
        g.AddTemp(flat(20, 20, 90));
        g.AddTemp(flat(20, 20, 110));
        g.Train(0, 0, 100, 150);
        cv::Mat m;
        QCOMPARE(g.Match(flat(20, 20, 100), m), 0);
        QCOMPARE(g.Match(flat(20, 20, 111), m), 400);

        // A step edge moved by one pixel is absorbed; by two it is not.
        cv::Mat t = flat(40, 20, 50);
        t.colRange(20, 40).setTo(200);
        GrayMatch e;
        e.Create(40, 20, cv::Mat(), 0);
        e.AddTemp(t);
        e.Train(10, 0, 100, 150);
        cv::Mat s1 = flat(40, 20, 50), s2 = flat(40, 20, 50);
        s1.colRange(19, 40).setTo(200);
        s2.colRange(18, 40).setTo(200);
        cv::Mat m1, m2;
        QCOMPARE(e.Match(s1, m1), 0);
        QCOMPARE(e.Match(s2, m2), 20);
        QCOMPARE(cv::countNonZero(m2.col(18)), 20);
    }

    void grayMaskLimitsTheCheck()
    {
        cv::Mat mask = flat(20, 20, 255);
        mask(cv::Rect(0, 0, 10, 20)).setTo(0);
        GrayMatch g;
        g.Create(20, 20, mask, 0);
        g.AddTemp(flat(20, 20, 100));
        g.Train(5, 0, 100, 150);
        cv::Mat img = flat(20, 20, 100);
        img(cv::Rect(2, 2, 3, 3)).setTo(250);    // outside the mask
        img(cv::Rect(12, 12, 2, 2)).setTo(250);  // inside
        cv::Mat out(20, 20, CV_8UC1, cv::Scalar(0));
        QCOMPARE(g.Match(img, out), 4);
        QCOMPARE(cv::countNonZero(out(cv::Rect(12, 12, 2, 2))), 4);
    }

    void grayEdgeIgnoreUsesCannyThresholds_data()
    {
        QTest::addColumn<int>("contrast");
        QTest::addColumn<int>("edgeIgnore");
        QTest::addColumn<bool>("fails");
        // Canny(100, 150) on a 3 x 3 Sobel sees a step of c grey levels as 4c:
        // 60 -> 240 is an edge, 30 -> 120 stays below the high threshold.
        QTest::newRow("strong edge ignored") << 60 << 1 << false;
        QTest::newRow("strong edge checked") << 60 << 0 << true;
        QTest::newRow("weak edge is no edge") << 30 << 1 << true;
    }
    void grayEdgeIgnoreUsesCannyThresholds()
    {
        QFETCH(int, contrast);
        QFETCH(int, edgeIgnore);
        QFETCH(bool, fails);
        cv::Mat t = flat(40, 20, 100);
        t.colRange(20, 40).setTo(100 + contrast);
        GrayMatch g;
        g.Create(40, 20, cv::Mat(), edgeIgnore);
        g.AddTemp(t);
        g.Train(10, 0, 100, 150);
        cv::Mat img = flat(40, 20, 100);
        img.colRange(18, 40).setTo(100 + contrast);  // moved by two pixels
        cv::Mat m;
        QCOMPARE(g.Match(img, m) > 0, fails);
    }

    void grayRetrainWithFailingImagePasses()
    {
        cv::RNG rng(7);
        cv::Mat t(50, 60, CV_8UC1);
        rng.fill(t, cv::RNG::UNIFORM, 60, 120);
        cv::GaussianBlur(t, t, cv::Size(5, 5), 0);
        GrayMatch g;
        g.Create(60, 50, cv::Mat(), 0);
        g.AddTemp(t);
        g.Train(20, 0, 100, 150);
        cv::Mat m;
        QCOMPARE(g.Match(t, m), 0);
        cv::Mat bad = t.clone();
        cv::circle(bad, cv::Point(30, 25), 6, cv::Scalar(250), cv::FILLED);
        QVERIFY(g.Match(bad, m) > 80);
        g.Create(60, 50, cv::Mat(), 0);
        g.AddTemp(t);
        g.AddTemp(bad);
        g.Train(20, 0, 100, 150);
        m.release();
        QCOMPARE(g.Match(bad, m), 0);
        QCOMPARE(g.Match(t, m), 0);
        g.Clear();
        QVERIFY(!g.IsValid());
    }

    // ---------------- SURF ----------------
    void surfDefaultIsEmpty()
    {
        SURF s;
        QVERIFY(!s.IsValid());
        cv::Mat img = flat(8, 8, 1), m;
        QVERIFY(s.Match(img, m) < 0);
        QCOMPARE(s.Create(8, 8, cv::Mat()), int(QURT_OK));
        QCOMPARE(s.Train(0, 0, 0, 0), int(QURT_E_NOMODEL));
        QVERIFY(!s.IsValid());
        QCOMPARE(s.AddTemp(flat(7, 8, 1), 1, 50, 80), int(QURT_E_ARG));
    }

    void surfScoreAndFailurePoints()
    {
        cv::RNG rng(3);
        cv::Mat t(60, 80, CV_8UC1);
        rng.fill(t, cv::RNG::UNIFORM, 30, 220);
        cv::GaussianBlur(t, t, cv::Size(7, 7), 0);
        SURF s;
        s.Create(80, 60, cv::Mat());
        s.AddTemp(t, 1, 50, 95);
        QCOMPARE(s.Train(0, 0, 0, 0), int(QURT_OK));
        cv::Mat m;

        cv::Mat same = t.clone();
        QCOMPARE(s.Match(same, m), 100.f);
        QCOMPARE(cv::countNonZero(m), 0);

        // Brightness and contrast do not change the score.
        cv::Mat lit;
        t.convertTo(lit, CV_8U, 0.8, 30);
        QVERIFY(s.Match(lit, m) > 99.f);

        // A one-pixel shift is searched (radius 1).
        cv::Mat shifted = transform(t, cv::Point(1, 0), cv::Point(40, 30), 0);
        shifted.col(0).setTo(128);
        QVERIFY(s.Match(shifted, m) > 99.f);

        // A blob drops the score below 95: failure points exactly where it differs by > 50.
        cv::Mat blob = t.clone();
        blob(cv::Rect(30, 20, 20, 20)).setTo(255);
        m.release();
        const float score = s.Match(blob, m);
        QVERIFY2(score < 95.f && score > 0.f, qPrintable(QString::number(score)));
        cv::Mat diff;
        cv::absdiff(blob, t, diff);
        QCOMPARE(cv::countNonZero(m), cv::countNonZero(diff > 50));
        QCOMPARE(cv::countNonZero(m(cv::Rect(30, 20, 20, 20))), cv::countNonZero(m));

        // Above the pass score nothing is marked.
        SURF lenient;
        lenient.Create(80, 60, cv::Mat());
        lenient.AddTemp(t, 1, 50, int(score) - 1);
        lenient.Train(0, 0, 0, 0);
        cv::Mat m2;
        QCOMPARE(int(lenient.Match(blob, m2)), int(score));
        QCOMPARE(cv::countNonZero(m2), 0);
    }

    void surfRadiusZeroSearchesNoShift()
    {
        cv::RNG rng(5);
        cv::Mat t(40, 40, CV_8UC1);
        rng.fill(t, cv::RNG::UNIFORM, 0, 255);
        cv::Mat shifted = transform(t, cv::Point(1, 0), cv::Point(20, 20), 0);
        SURF r0, r1;
        r0.Create(40, 40, cv::Mat());
        r1.Create(40, 40, cv::Mat());
        r0.AddTemp(t, 0, 50, 0);
        r1.AddTemp(t, 1, 50, 0);
        r0.Train(0, 0, 0, 0);
        r1.Train(0, 0, 0, 0);
        cv::Mat m;
        QVERIFY(r0.Match(shifted, m) < 30.f);
        QVERIFY(r1.Match(shifted, m) > 99.f);
    }

    void surfFlatAreas()
    {
        SURF s;
        s.Create(10, 10, cv::Mat());
        s.AddTemp(flat(10, 10, 100), 1, 50, 50);
        s.Train(0, 0, 0, 0);
        cv::Mat a = flat(10, 10, 140), b = flat(10, 10, 160), m;
        QCOMPARE(s.Match(a, m), 100.f);
        QCOMPARE(s.Match(b, m), 0.f);
        QCOMPARE(cv::countNonZero(m), 100);
    }

    // ---------------- FindShape ----------------
    void shapeDefaultIsEmpty()
    {
        FindShape f;
        QVERIFY(!f.IsValid());
        cv::Mat img = flat(100, 100, 0);
        int x = 7, y = 7;
        double s, a = 7;
        QVERIFY(!f.Find(img, 0, &x, &y, &s, &a));
        QCOMPARE(x, 7);
        // no edges at all: no model
        QVERIFY(f.CreateShape(flat(50, 50, 9), 0.0, 0, 10, 25, 25, false, 10, cv::Mat(), 5, 5) < 0);
        QVERIFY(!f.IsValid());
        QVERIFY(f.CreateShape(cv::Mat(), 0.0, 0, 10, 25, 25, false, 10, cv::Mat(), 5, 5) < 0);
    }

    void shapeEdgeLevelIsTheGreyStep()
    {
        // A step of 200 grey levels has edge strength 200.
        cv::Mat t = flat(64, 64, 20);
        t.colRange(32, 64).setTo(220);
        FindShape f;
        QCOMPARE(f.CreateShape(t, 0.0, 0, 0, 32, 32, false, 200, cv::Mat(), 5, 1), int(QURT_OK));
        QVERIFY(f.IsValid());
        QCOMPARE(f.CreateShape(t, 0.0, 0, 0, 32, 32, false, 201, cv::Mat(), 5, 1), int(QURT_E_NOMODEL));
        QVERIFY(!f.IsValid());
    }

    void shapeAccuracyRefinesTheAngle()
    {
        const int W = 640, H = 512;
        const cv::Rect tr = defaultTemplateRect(W, H);
        const cv::Point c = centreOf(tr);
        const cv::Mat f1 = smoothFrame(W, H, 11);
        cv::Mat f2 = transform(f1, cv::Point(0, 0), c, 3.3);
        FindShape coarse, fine;
        coarse.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 2, cv::Mat(), 0, 5);
        fine.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 2, cv::Mat(), 5, 5);
        int x, y;
        double s, a0 = 0, a5 = 0;
        QVERIFY(coarse.Find(f2, 0, &x, &y, &s, &a0));
        QVERIFY(fine.Find(f2, 0, &x, &y, &s, &a5));
        QVERIFY2(std::abs(a0 + 3.3) < 1.0, qPrintable(QString::number(a0)));
        QVERIFY2(std::abs(a5 + 3.3) < 0.02, qPrintable(QString::number(a5)));
    }

    void shapePyramidIsCapped()
    {
        cv::Mat img = smoothFrame(640, 480, 1);
        cv::Mat t = img(cv::Rect(100, 100, 60, 70)).clone();
        FindShape f;
        QCOMPARE(f.CreateShape(t, 0.0, 0, 0, 130, 135, false, 2, cv::Mat(), 5, 10), int(QURT_OK));
        QCOMPARE(f.levels(), 2);  // 60 -> 30 -> (15 is too small)
        QCOMPARE(f.CreateShape(t, 0.0, 0, 0, 130, 135, false, 2, cv::Mat(), 5, 0), int(QURT_OK));
        QCOMPARE(f.levels(), 1);
    }

    void shapeCorrectionOracle_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("ty");
        QTest::addColumn<double>("angle");
        QTest::addColumn<int>("range");
        QTest::addColumn<bool>("found");
        QTest::newRow("still") << 0 << 0 << 0.0 << 0 << true;
        QTest::newRow("shift") << 13 << -7 << 0.0 << 0 << true;
        QTest::newRow("shift left up") << -25 << -18 << 0.0 << 10 << true;
        QTest::newRow("turn +4") << 0 << 0 << 4.0 << 10 << true;
        QTest::newRow("turn -7.5 and shift") << 9 << 12 << -7.5 << 10 << true;
        QTest::newRow("turn 9.3 and shift") << -11 << 5 << 9.3 << 10 << true;
        QTest::newRow("beyond range") << 0 << 0 << 25.0 << 10 << false;
        QTest::newRow("turn without range") << 0 << 0 << 20.0 << 0 << false;
    }
    void shapeCorrectionOracle()
    {
        QFETCH(int, tx);
        QFETCH(int, ty);
        QFETCH(double, angle);
        QFETCH(int, range);
        QFETCH(bool, found);
        const int W = 640, H = 512;
        const cv::Rect tr = defaultTemplateRect(W, H);
        const cv::Point c = centreOf(tr);
        const cv::Mat f1 = smoothFrame(W, H, 11);
        FindShape f;
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, range, c.x, c.y, false, 2, cv::Mat(), 5, 5), int(QURT_OK));
        QVERIFY(f.IsValid());
        cv::Mat f2 = transform(f1, cv::Point(tx, ty), c, angle);
        int x = 0, y = 0;
        double s = 0, a = 0;
        const bool ok = f.Find(f2, 0, &x, &y, &s, &a);
        QCOMPARE(ok, found);
        if (!found)
            return;
        const cv::Mat back = transform(f2, cv::Point(x, y), c, a);
        QVERIFY2(std::abs(a + angle) < 0.02, qPrintable(QString("angle %1 score %2").arg(a).arg(s)));
        const cv::Rect inner(tr.x + 40, tr.y + 40, tr.width - 80, tr.height - 80);
        QVERIFY2(maxDiff(back, f1, inner) <= 2,
                 qPrintable(QString("x %1 y %2 a %3 diff %4").arg(x).arg(y).arg(a).arg(maxDiff(back, f1, inner))));
    }

    // A 1.3 MP camera frame of a part with sharp features, searched over +-10
    // degrees at the monitor's default edge level: the exact shift within half a
    // pixel of the one that undoes the move, the angle within 0.1 degrees.
    void shapeOracleOnACameraFrame_data()
    {
        QTest::addColumn<int>("tx");
        QTest::addColumn<int>("ty");
        QTest::addColumn<double>("angle");
        QTest::newRow("still") << 0 << 0 << 0.0;
        QTest::newRow("shift") << 21 << -14 << 0.0;
        QTest::newRow("turn +9.7") << 0 << 0 << 9.7;
        QTest::newRow("turn -4.3 and shift") << -17 << 9 << -4.3;
        QTest::newRow("turn 6.1 and shift") << 12 << 23 << 6.1;
        QTest::newRow("turn -9.9 and shift") << 30 << -25 << -9.9;
    }
    void shapeOracleOnACameraFrame()
    {
        QFETCH(int, tx);
        QFETCH(int, ty);
        QFETCH(double, angle);
        const int W = 1280, H = 1024;
        const cv::Rect tr = defaultTemplateRect(W, H);
        const cv::Point c = centreOf(tr);
        const cv::Mat f1 = partFrame(W, H, 13);
        FindShape f;
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 10, cv::Mat(), 5, 5), int(QURT_OK));
        cv::Mat f2 = transform(f1, cv::Point(tx, ty), c, angle);
        int x = 0, y = 0;
        double s = 0, a = 0;
        QVERIFY(f.Find(f2, 0, &x, &y, &s, &a));
        // Undoing a turn by a about c and a move t takes the turn -a and the move -R(-a) t.
        const double r = angle * CV_PI / 180.0;
        const cv::Point2d ideal(-(std::cos(r) * tx - std::sin(r) * ty), -(std::sin(r) * tx + std::cos(r) * ty));
        const cv::Point2d found = f.lastShift();
        QVERIFY2(cv::norm(found - ideal) <= 0.5, qPrintable(QString("found (%1, %2), ideal (%3, %4)")
                                                               .arg(found.x).arg(found.y).arg(ideal.x).arg(ideal.y)));
        QCOMPARE(cv::Point(x, y), cv::Point(int(std::lround(found.x)), int(std::lround(found.y))));
        QVERIFY2(std::abs(a + angle) <= 0.1, qPrintable(QString::number(a)));
    }

    void shapeSearchAreaOffset()
    {
        // The search image is a part of the frame starting at s; the shift then is
        // (x, y) - R s, which for angle 0 is (x - sx, y - sy).
        const int W = 640, H = 512;
        const cv::Rect tr(200, 150, 240, 200);
        const cv::Point c = centreOf(tr);
        const cv::Mat f1 = smoothFrame(W, H, 21);
        FindShape f;
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 2, cv::Mat(), 5, 4), int(QURT_OK));
        for (double angle : {0.0, 5.0}) {
            cv::Mat f2 = transform(f1, cv::Point(6, -4), c, angle);
            const cv::Rect sr(tr.x - 60, tr.y - 60, tr.width + 120, tr.height + 120);
            cv::Mat search = f2(sr).clone();
            int x = 0, y = 0;
            double s = 0, a = 0;
            QVERIFY(f.Find(search, 0, &x, &y, &s, &a));
            const double r = a * CV_PI / 180;
            const double sx = std::cos(r) * sr.x + std::sin(r) * sr.y;
            const double sy = -std::sin(r) * sr.x + std::cos(r) * sr.y;
            const cv::Point shift(int(std::lround(x - sx)), int(std::lround(y - sy)));
            if (angle == 0.0)
                QCOMPARE(shift, cv::Point(x - sr.x, y - sr.y));
            const cv::Mat back = transform(f2, shift, c, a);
            const cv::Rect inner(tr.x + 30, tr.y + 30, tr.width - 60, tr.height - 60);
            QVERIFY2(maxDiff(back, f1, inner) <= 3, qPrintable(QString::number(maxDiff(back, f1, inner))));
        }
    }

    void shapeThreadBudget()
    {
        const int W = 640, H = 512;
        const cv::Rect tr = defaultTemplateRect(W, H);
        const cv::Point c = centreOf(tr);
        const cv::Mat f1 = smoothFrame(W, H, 11);
        FindShape f;
        f.SetThreadBudget(3);  // no model yet: nothing to keep it
        QCOMPARE(f.ThreadBudget(), 0);
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 2, cv::Mat(), 5, 5), int(QURT_OK));
        QCOMPARE(f.ThreadBudget(), 0);
        const cv::Mat f2 = transform(f1, cv::Point(-6, 4), c, 5.5);
        int x0 = 0, y0 = 0;
        double s0 = 0, a0 = 0;
        QVERIFY(f.Find(const_cast<cv::Mat&>(f2), 0, &x0, &y0, &s0, &a0));
        // One thread finds the same pose as many, and the budget outlives a new model.
        f.SetThreadBudget(1);
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, 10, c.x, c.y, false, 2, cv::Mat(), 5, 5), int(QURT_OK));
        QCOMPARE(f.ThreadBudget(), 1);
        int x1 = 0, y1 = 0;
        double s1 = 0, a1 = 0;
        QVERIFY(f.Find(const_cast<cv::Mat&>(f2), 0, &x1, &y1, &s1, &a1));
        QCOMPARE(x1, x0);
        QCOMPARE(y1, y0);
        QCOMPARE(a1, a0);
        QCOMPARE(s1, s0);
    }

    void shapePolarity()
    {
        // A part with sharp features on a plain background.
        cv::Mat f1 = flat(400, 320, 90);
        cv::RNG rng(5);
        for (int i = 0; i < 12; ++i)
            cv::circle(f1, cv::Point(rng.uniform(40, 360), rng.uniform(40, 280)), rng.uniform(8, 30),
                       cv::Scalar(rng.uniform(150, 230)), cv::FILLED);
        cv::rectangle(f1, cv::Rect(120, 100, 90, 50), cv::Scalar(30), cv::FILLED);
        const cv::Rect tr(100, 80, 200, 160);
        FindShape strict, loose;
        strict.CreateShape(f1(tr), 0.0, 0, 0, 200, 160, false, 2, cv::Mat(), 5, 3);
        loose.CreateShape(f1(tr), 0.0, 0, 0, 200, 160, true, 2, cv::Mat(), 5, 3);
        cv::Mat inv = 255 - f1;
        int x = 1, y = 1;
        double s = 0, a = 0;
        QVERIFY(!strict.Find(inv, 0, &x, &y, &s, &a));
        QVERIFY(loose.Find(inv, 0, &x, &y, &s, &a));
        QCOMPARE(x, 0);
        QCOMPARE(y, 0);
    }

    void shapeMaskAndMinScore()
    {
        // Only the masked half of the template is looked for: the other half may change.
        const cv::Mat f1 = smoothFrame(400, 320, 8);
        const cv::Rect tr(100, 80, 200, 160);
        cv::Mat mask = flat(200, 160, 0);
        mask(cv::Rect(0, 0, 100, 160)).setTo(255);
        FindShape f;
        QCOMPARE(f.CreateShape(f1(tr), 0.0, 0, 0, 200, 160, false, 2, mask, 5, 3), int(QURT_OK));
        cv::Mat f2 = transform(f1, cv::Point(4, 3), cv::Point(200, 160), 0);
        f2(cv::Rect(205, 0, 195, 320)).setTo(0);
        int x = 0, y = 0;
        double s = 0, a = 0;
        QVERIFY(f.Find(f2, 0, &x, &y, &s, &a));
        QCOMPARE(x, -4);
        QCOMPARE(y, -3);
        // A minimum score above what a good find reaches rejects it.
        FindShape picky;
        picky.CreateShape(f1(tr), 0.999, 0, 0, 200, 160, false, 2, cv::Mat(), 5, 3);
        cv::Mat noisy = f1.clone();
        cv::Mat n(noisy.size(), CV_8UC1);
        cv::randu(n, 0, 3);
        noisy += n;
        QVERIFY(!picky.Find(noisy, 0, &x, &y, &s, &a));
        QVERIFY(s > 0.5);
    }
};

QTEST_APPLESS_MAIN(TstQurt)
#include "tst_qurt.moc"
