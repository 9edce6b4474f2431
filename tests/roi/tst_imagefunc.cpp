// Grey and hue planes, frame correction and the screen geometry helpers.
#include "mainglobals.h"
#include "miscfunc.h"

#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <cmath>
#include <vector>

namespace {

int packPixel(int b0, int b1, int b2, int b3 = 0)
{
    const uchar bytes[4] = {static_cast<uchar>(b0), static_cast<uchar>(b1), static_cast<uchar>(b2),
                            static_cast<uchar>(b3)};
    int v;
    std::memcpy(&v, bytes, 4);
    return v;
}

// The rotation-plus-shift matrix built from its definition, not from
// getRotationMatrix2D: x' = cos*(x-cx) + sin*(y-cy) + cx + sx, y' = -sin*(x-cx) + cos*(y-cy) + cy + sy.
cv::Mat referenceMatrix(cv::Point shift, cv::Point centre, double degrees)
{
    const double a = degrees * CV_PI / 180.0;
    const double c = std::cos(a), s = std::sin(a);
    cv::Mat m = (cv::Mat_<double>(2, 3) << c, s, centre.x - c * centre.x - s * centre.y + shift.x,
                 -s, c, centre.y + s * centre.x - c * centre.y + shift.y);
    return m;
}

cv::Mat randomImage(int rows, int cols, int type, int seed)
{
    cv::Mat img(rows, cols, type);
    cv::RNG rng(static_cast<uint64_t>(seed));
    rng.fill(img, cv::RNG::UNIFORM, 0, 256);
    // Smooth it a little so that bilinear sampling has something to interpolate.
    cv::GaussianBlur(img, img, cv::Size(5, 5), 1.5);
    return img;
}

} // namespace

class TstImageFunc : public QObject
{
    Q_OBJECT
private slots:
    void greyTableTellingRows()
    {
        QCOMPARE(gaRGB2Gray[1], 306);
        QCOMPARE(gaRGB2Gray[255], 78074);
        QCOMPARE(gaRGB2Gray[257], 601);
        QCOMPARE(gaRGB2Gray[511], 153277);
        QCOMPARE(gaRGB2Gray[513], 116);
        QCOMPARE(gaRGB2Gray[767], 29767);
        QCOMPARE(gaRGB2Gray[255] + gaRGB2Gray[511] + gaRGB2Gray[767], 255 * 1024 - 2);
        // Every entry is the truncated product, within one unit of the exact value.
        const double w[3] = {0.299, 0.587, 0.114};
        for (int b = 0; b < 3; ++b)
            for (int i = 0; i < 256; ++i)
                QVERIFY(std::abs(gaRGB2Gray[b * 256 + i] - std::floor(i * w[b] * 1024.0)) <= 1);
    }

    void greyPlane_data()
    {
        QTest::addColumn<int>("b0");
        QTest::addColumn<int>("b1");
        QTest::addColumn<int>("b2");
        QTest::addColumn<int>("grey");
        QTest::newRow("white") << 255 << 255 << 255 << 254;
        QTest::newRow("grey 100") << 100 << 100 << 100 << 99;
        QTest::newRow("grey 1") << 1 << 1 << 1 << 0;
        QTest::newRow("black") << 0 << 0 << 0 << 0;
        // Byte 0 carries the 0.299 weight, byte 2 the 0.114 weight.
        QTest::newRow("byte 0 only") << 255 << 0 << 0 << 76;
        QTest::newRow("byte 2 only") << 0 << 0 << 255 << 29;
    }
    void greyPlane()
    {
        QFETCH(int, b0);
        QFETCH(int, b1);
        QFETCH(int, b2);
        QFETCH(int, grey);
        int frame[3] = {packPixel(b0, b1, b2, 77), packPixel(b0, b1, b2), packPixel(b0, b1, b2, 255)};
        uchar out[3] = {7, 7, 7};
        RGBA2Gray(out, frame, 3, 1);
        for (uchar v : out)
            QCOMPARE(int(v), grey);
    }

    void greyPlaneWritesNothingForEmptySize()
    {
        int frame[1] = {packPixel(255, 255, 255)};
        uchar out[1] = {42};
        RGBA2Gray(out, frame, 0, 5);
        RGBA2Gray(out, frame, 1, -1);
        RGBA2Hue(out, frame, 0, 1);
        QCOMPARE(int(out[0]), 42);
    }

    void hueByte_data()
    {
        QTest::addColumn<int>("c0");
        QTest::addColumn<int>("c1");
        QTest::addColumn<int>("c2");
        QTest::addColumn<int>("hue");
        QTest::newRow("red") << 255 << 0 << 0 << 0;
        QTest::newRow("green") << 0 << 255 << 0 << 85;
        QTest::newRow("blue") << 0 << 0 << 255 << 170;
        QTest::newRow("yellow") << 255 << 255 << 0 << 42;
        QTest::newRow("cyan") << 0 << 255 << 255 << 127;
        QTest::newRow("magenta") << 255 << 0 << 255 << 212;
        QTest::newRow("almost red") << 255 << 0 << 1 << 254;
        QTest::newRow("grey") << 128 << 128 << 128 << 0;
        QTest::newRow("black") << 0 << 0 << 0 << 0;
    }
    void hueByte()
    {
        QFETCH(int, c0);
        QFETCH(int, c1);
        QFETCH(int, c2);
        QFETCH(int, hue);
        QCOMPARE(int(RGB2HueByte(uchar(c0), uchar(c1), uchar(c2))), hue);
        int frame[1] = {packPixel(c0, c1, c2, 200)};
        uchar out[1];
        RGBA2Hue(out, frame, 1, 1);
        QCOMPARE(int(out[0]), hue);
    }

    void hueNeverReaches255()
    {
        int maxHue = 0;
        for (int a = 0; a < 256; a += 3)
            for (int b = 0; b < 256; b += 5)
                for (int c = 0; c < 256; c += 7)
                    maxHue = std::max(maxHue, int(RGB2HueByte(uchar(a), uchar(b), uchar(c))));
        QVERIFY(maxHue <= 254);
    }

    void greyToFrame()
    {
        uchar grey[3] = {0, 128, 255};
        int frame[3] = {-1, -1, -1};
        Gray2RGBA(grey, frame, 3, 1);
        for (int i = 0; i < 3; ++i)
            QCOMPARE(frame[i], packPixel(grey[i], grey[i], grey[i], 0));
    }

    void transformMatchesIndependentWarp_data()
    {
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("sx");
        QTest::addColumn<int>("sy");
        QTest::addColumn<int>("cx");
        QTest::addColumn<int>("cy");
        QTest::addColumn<double>("angle");
        QTest::newRow("grey rotate+shift") << int(CV_8UC1) << 7 << -4 << 60 << 40 << 12.5;
        QTest::newRow("grey negative angle") << int(CV_8UC1) << -3 << 9 << 20 << 70 << -33.0;
        QTest::newRow("colour rotate+shift") << int(CV_8UC4) << 5 << 5 << 50 << 50 << 3.25;
        QTest::newRow("colour shift only") << int(CV_8UC4) << -11 << 2 << 0 << 0 << 0.0;
    }
    void transformMatchesIndependentWarp()
    {
        QFETCH(int, type);
        QFETCH(int, sx);
        QFETCH(int, sy);
        QFETCH(int, cx);
        QFETCH(int, cy);
        QFETCH(double, angle);
        const cv::Mat src = randomImage(90, 120, type, sx * 31 + cy);
        const cv::Mat before = src.clone();
        cv::Mat dst;
        TransformImage(src, dst, cv::Point(sx, sy), cv::Point(cx, cy), angle);
        cv::Mat ref;
        cv::warpAffine(src, ref, referenceMatrix(cv::Point(sx, sy), cv::Point(cx, cy), angle),
                       src.size(), cv::INTER_LINEAR, cv::BORDER_CONSTANT, cv::Scalar::all(0));
        QCOMPARE(dst.size(), src.size());
        QCOMPARE(dst.type(), src.type());
        cv::Mat diff;
        cv::absdiff(dst, ref, diff);
        double maxDiff = 0;
        cv::minMaxLoc(diff.reshape(1), nullptr, &maxDiff);
        // The two matrices differ only in the last bits of their doubles.
        QVERIFY2(maxDiff <= 1.0, qPrintable(QString::number(maxDiff)));
        QCOMPARE(cv::norm(src, before, cv::NORM_INF), 0.0); // the source is untouched
    }

    void transformMovesPixelsWhereGeometrySays()
    {
        // A single bright pixel turned 90 degrees counter-clockwise about (50, 50)
        // and shifted by (3, -2): (70, 50) goes to (50, 30) then to (53, 28).
        cv::Mat src = cv::Mat::zeros(100, 100, CV_8UC1);
        src.at<uchar>(50, 70) = 200;
        cv::Mat dst;
        TransformImage(src, dst, cv::Point(3, -2), cv::Point(50, 50), 90.0);
        cv::Point maxLoc;
        double maxVal = 0;
        cv::minMaxLoc(dst, nullptr, &maxVal, nullptr, &maxLoc);
        QCOMPARE(maxLoc, cv::Point(53, 28));
        QCOMPARE(maxVal, 200.0);
    }

    void transformIntoItsOwnBuffer()
    {
        // The source as its own destination, and a destination that is a view of the
        // source's buffer: both warp from the source as it was.
        const cv::Mat src = randomImage(40, 60, CV_8UC1, 7);
        cv::Mat expected;
        TransformImage(src, expected, cv::Point(4, -3), cv::Point(30, 20), 7.5);
        cv::Mat inPlace = src.clone();
        TransformImage(inPlace, inPlace, cv::Point(4, -3), cv::Point(30, 20), 7.5);
        QCOMPARE(cv::norm(inPlace, expected, cv::NORM_INF), 0.0);
        cv::Mat buffer = src.clone();
        cv::Mat view(buffer.rows, buffer.cols, buffer.type(), buffer.data);
        TransformImage(buffer, view, cv::Point(4, -3), cv::Point(30, 20), 7.5);
        QCOMPARE(view.data, buffer.data); // written where it was
        QCOMPARE(cv::norm(view, expected, cv::NORM_INF), 0.0);
    }

    void transformIdentityAndShift()
    {
        const cv::Mat src = randomImage(40, 60, CV_8UC1, 5);
        cv::Mat same;
        TransformImage(src, same, cv::Point(0, 0), cv::Point(30, 20), 0.0);
        QCOMPARE(cv::norm(src, same, cv::NORM_INF), 0.0);

        cv::Mat moved(3, 3, CV_8UC4, cv::Scalar::all(9)); // wrong size: reallocated
        TransformImage(src, moved, cv::Point(10, 0), cv::Point(30, 20), 0.0);
        QCOMPARE(moved.size(), src.size());
        QCOMPARE(moved.type(), src.type());
        QCOMPARE(cv::countNonZero(moved.colRange(0, 10)), 0);
        QCOMPARE(cv::norm(moved.colRange(10, 60), src.colRange(0, 50), cv::NORM_INF), 0.0);

        // In place: source and destination are the same buffer.
        cv::Mat inPlace = src.clone();
        TransformImage(inPlace, inPlace, cv::Point(0, 5), cv::Point(0, 0), 0.0);
        QCOMPARE(cv::countNonZero(inPlace.rowRange(0, 5)), 0);
        QCOMPARE(cv::norm(inPlace.rowRange(5, 40), src.rowRange(0, 35), cv::NORM_INF), 0.0);
    }

    void tolerances_data()
    {
        QTest::addColumn<int>("distance");
        QTest::addColumn<int>("tolerance");
        QTest::addColumn<bool>("near");
        QTest::newRow("tolerance 0 acts as 3, 2 apart") << 2 << 0 << true;
        QTest::newRow("tolerance 1 acts as 3, 3 apart") << 3 << 1 << false;
        QTest::newRow("tolerance 80 acts as 50, 49 apart") << 49 << 80 << true;
        QTest::newRow("tolerance 80 acts as 50, 50 apart") << 50 << 80 << false;
        QTest::newRow("exactly tolerance apart") << 20 << 20 << false;
        QTest::newRow("one less than tolerance") << 19 << 20 << true;
    }
    void tolerances()
    {
        QFETCH(int, distance);
        QFETCH(int, tolerance);
        QFETCH(bool, near);
        QCOMPARE(PointAround(QPoint(100, 100), QPoint(100 + distance, 100 - distance), tolerance), near);
        QCOMPARE(LineAround(100, 100 - distance, tolerance), near);
        QCOMPARE(LineAround(100, 100 + distance, 5, 5, 9, tolerance), near);
        QCOMPARE(LineAround(100, 100 + distance, 9, 5, 9, tolerance), near);
        QVERIFY(!LineAround(100, 100 + distance, 10, 5, 9, tolerance));
        QVERIFY(!LineAround(100, 100 + distance, 4, 5, 9, tolerance));
    }

    void valueClamp_data()
    {
        QTest::addColumn<int>("isX");
        QTest::addColumn<int>("value");
        QTest::addColumn<int>("expected");
        QTest::newRow("x 2") << 1 << 2 << 3;
        QTest::newRow("x -40") << 1 << -40 << 3;
        QTest::newRow("x 3") << 1 << 3 << 3;
        QTest::newRow("x W-2") << 1 << 798 << 797;
        QTest::newRow("x W-3") << 1 << 797 << 797;
        QTest::newRow("y H-2 uses the height") << 0 << 598 << 597;
        QTest::newRow("y 700") << 0 << 700 << 597;
        QTest::newRow("x 700 is inside") << 1 << 700 << 700;
    }
    void valueClamp()
    {
        MainGlobalsScope screen(800, 600);
        QFETCH(int, isX);
        QFETCH(int, value);
        QFETCH(int, expected);
        int v = value;
        CheckInRange(&v, isX);
        QCOMPARE(v, expected);
        // The image size of the four-argument form plays no part.
        int w = value;
        CheckInRange(&w, isX, 5, 5);
        QCOMPARE(w, expected);
    }

    void rectClamp_data()
    {
        QTest::addColumn<QRect>("in");
        QTest::addColumn<bool>("keepSize");
        QTest::addColumn<QRect>("out");
        auto r = [](int l, int t, int rr, int b) {
            QRect x;
            x.setCoords(l, t, rr, b);
            return x;
        };
        QTest::newRow("swapped then clamped") << r(900, 50, 100, 10) << false << r(100, 10, 797, 50);
        QTest::newRow("cut at the margin") << r(-5, -5, 900, 700) << false << r(3, 3, 797, 597);
        QTest::newRow("keep size from -10") << r(-10, 20, 90, 60) << true << r(3, 20, 103, 60);
        QTest::newRow("keep size at right/bottom") << r(750, 560, 810, 610) << true << r(737, 547, 797, 597);
        QTest::newRow("keep size, swapped") << r(90, 60, -10, 20) << true << r(3, 20, 103, 60);
        QTest::newRow("too wide, no second pass") << r(-10, 10, 900, 20) << true << r(-113, 10, 797, 20);
    }
    void rectClamp()
    {
        MainGlobalsScope screen(800, 600);
        QFETCH(QRect, in);
        QFETCH(bool, keepSize);
        QFETCH(QRect, out);
        QRect a = in;
        CheckInRange(&a, keepSize);
        QCOMPARE(a, out);
        QRect b = in;
        CheckInRange(&b, 1, 1, keepSize);
        QCOMPARE(b, out);
    }
};

QTEST_APPLESS_MAIN(TstImageFunc)
#include "tst_imagefunc.moc"
