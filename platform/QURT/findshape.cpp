#include "QURT.h"
#include "qurtplane.h"

#include <opencv2/imgproc.hpp>

#include <omp.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <vector>

namespace {

constexpr double kPi = 3.14159265358979323846;
constexpr int kMinLevelSide = 24;   // coarsest template keeps at least this many pixels
constexpr int kMinPoints = 16;      // edge points a level needs to be usable
constexpr int kMaxPoints = 700;     // edge points kept per level
// Points a climb above full resolution scores at most; denser levels are thinned
// evenly.
constexpr size_t kClimbPoints = 350;
// Memory the turned-template spectra of one model may keep between searches.
constexpr size_t kSpectraCacheBytes = 4 * 1024 * 1024;
// Turns below this many degrees are reported as none: the grey polish finds a few
// thousandths of a degree in the noise of a still part, and at 0.02 degrees no pixel
// of a 1.3 MP frame moves by more than 0.3 pixels.
constexpr double kStillAngle = 0.02;
// How alike the gradient directions around an edge pixel must be (coherence of
// their structure tensor, 0 to 1) for the pixel to count as part of a contour.
// Along a contour it is near 1; in grain and noise it spreads over 0 to 0.7,
// and the few grain pixels above 0.8 keep their direction under a move as well
// as contours do.
constexpr float kContourCoherence = 0.8f;
// Side of the neighbourhood whose gradients the coherence looks at.
constexpr int kCoherenceWindow = 5;

struct LevelModel {
    std::vector<cv::Point2f> pts;   // relative to the template centre
    std::vector<cv::Point2f> dirs;  // unit gradient directions
    float radius = 0.f;             // largest distance of a point from the centre
    cv::Point2f centre;             // centre in the level's template coordinates
};

struct Pose {
    double x = 0, y = 0;  // centre in level coordinates
    double angle = 0;     // degrees
    double score = -2;
};

// Half-resolution image as used at every level: pixel i covers pixels 2i, 2i + 1.
cv::Mat half(const cv::Mat& src)
{
    cv::Mat dst;
    cv::resize(src, dst, cv::Size(std::max(1, src.cols / 2), std::max(1, src.rows / 2)), 0, 0,
               cv::INTER_AREA);
    return dst;
}

// Level coordinates: x_k = (x_{k-1} - 0.5) / 2.
inline double down(double v) { return (v - 0.5) / 2.0; }
inline double up(double v) { return v * 2.0 + 0.5; }

struct Gradient {
    cv::Mat gx, gy;     // CV_16S
    cv::Point origin;   // level coordinates of gx(0, 0)
};

// The Sobel gradient of an area of the image (a view of it: the filter reads
// the pixels around the area, as it would in the whole image).
Gradient gradientOf(const cv::Mat& img, cv::Rect area)
{
    Gradient g;
    area &= cv::Rect(0, 0, img.cols, img.rows);
    g.origin = area.tl();
    if (area.empty())
        return g;
    const cv::Mat sub = img(area);
    cv::Sobel(sub, g.gx, CV_16S, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(sub, g.gy, CV_16S, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    return g;
}

// Unit gradient directions (0 where weaker than thr or outside mask). Doubled: the
// direction angle is doubled so that opposite polarities look alike.
cv::Mat unitField(const cv::Mat& gx, const cv::Mat& gy, float thr, const cv::Mat& mask, bool doubled)
{
    cv::Mat out(gx.size(), CV_32FC2, cv::Scalar::all(0));
    for (int y = 0; y < gx.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        const uchar* pm = mask.empty() ? nullptr : mask.ptr<uchar>(y);
        cv::Vec2f* po = out.ptr<cv::Vec2f>(y);
        for (int x = 0; x < gx.cols; ++x) {
            if ((pm && !pm[x]) || std::abs(px[x]) + std::abs(py[x]) < thr)
                continue;
            const float n = std::sqrt(px[x] * px[x] + py[x] * py[x]);
            float ux = px[x] / n, uy = py[x] / n;
            if (doubled) {
                const float c2 = ux * ux - uy * uy, s2 = 2 * ux * uy;
                ux = c2;
                uy = s2;
            }
            po[x] = cv::Vec2f(ux, uy);
        }
    }
    return out;
}

// The grey values the final alignment compares are smoothed a little, so that
// texture finer than a pixel or two, which every move that is not a whole
// number of pixels draws anew, does not pull the fit off the part's shape.
constexpr double kPolishSigma = 1.0;
constexpr int kPolishBlurRadius = 3;  // of OpenCV's kernel for that sigma

// The smoothed grey values of an area of the image (a view of it: the filter
// reads the pixels around the area, as it would in the whole image).
cv::Mat polishView(const cv::Mat& img, cv::Rect area)
{
    area &= cv::Rect(0, 0, img.cols, img.rows);
    cv::Mat out(area.size(), CV_8UC1);
    if (area.empty())
        return out;
    cv::GaussianBlur(img(area), out, cv::Size(0, 0), kPolishSigma, kPolishSigma, cv::BORDER_REPLICATE);
    return out;
}

}  // namespace

struct FindShape::Impl {
    std::vector<LevelModel> levels;
    cv::Mat coarseGrad;  // CV_32FC2 gradient of the coarsest template, masked
    double minScore = 0.5;
    double angleCentre = 0;
    double angleRange = 0;
    int centreX = 0, centreY = 0;
    bool ignorePolarity = false;
    int edgeLevel = 10;
    int accuracy = 5;
    cv::Point lastCentre;
    // Grey samples of the template for the final intensity alignment: offset from the
    // centre and grey value.
    std::vector<cv::Point2f> samplePts;
    std::vector<float> sampleVals;
    cv::Size2f sampleReach;  // largest distance of a sample from the centre in x and in y

    cv::Point2d lastShift;
    int threadBudget = 0;  // 0: OpenMP's own choice

    struct Hit { double score; cv::Point pos; double angle; };
    int threadsFor(int tasks) const;
    std::vector<double> coarseAngles(double step) const;
    struct CoarseSpectrum { cv::Mat x, y; int hx = 0, hy = 0; };
    // Turned-template spectra kept between searches of one image size.
    mutable std::vector<CoarseSpectrum> spectra;
    mutable cv::Size spectraSize;
    void turnedTemplate(double a, int P, cv::Size size, cv::Mat& tx, cv::Mat& ty, int& hx, int& hy) const;
    void templateSpectrum(size_t i, double a, int P, cv::Size size, CoarseSpectrum& out) const;
    void coarseHitsAtAngle(const cv::Mat& imageX, const cv::Mat& imageY, const CoarseSpectrum& t, int P,
                           cv::Size img, double a, int wanted, std::vector<Hit>& out) const;
    bool coarseSearch(const cv::Mat& img, const std::vector<double>& angles, int wanted, std::vector<Hit>& all) const;
    static std::vector<Pose> distinctPoses(std::vector<Hit> all, int n);
    Gradient refineDownPyramid(const std::vector<cv::Mat>& pyr, std::vector<Pose>& poses, double& step) const;
    void refineAngle(const Gradient& g0, Pose& best, double step) const;
    cv::Rect polishArea(const Pose& p) const;
    void polishPose(const cv::Mat& image, Pose& best) const;
    cv::Point2d correctionShift(const Pose& best) const;
    bool polish(const cv::Mat& image, Pose& p, int iterations) const;
    struct GreyFit { double th, cx, cy, gain, bias; };
    double misfit(const cv::Mat& image, double px, double py, double pth) const;
    bool greyStep(const cv::Mat& image, GreyFit& f, double& cut, bool& converged) const;

    struct TurnedPoint { int ix, iy; float wx, wy, ux, uy; };
    struct TurnedModel { double angle = 0; std::vector<TurnedPoint> pts; };
    void turn(const LevelModel& m, double angle, TurnedModel& t) const;
    double score(const Gradient& g, const TurnedModel& t, int cx, int cy) const;
    double score(const Gradient& g, const LevelModel& m, double cx, double cy, double angle) const;
    void refine(const Gradient& g, const LevelModel& m, Pose& p, int window, double step) const;
    cv::Rect refineArea(const LevelModel& m, const std::vector<Pose>& poses, int window, double step,
                        int reach) const;
    void refineAll(const Gradient& g, const LevelModel& m, std::vector<Pose>& poses, int window, double step) const;
    double clampAngle(double a) const
    {
        return std::clamp(a, angleCentre - angleRange, angleCentre + angleRange);
    }
};

FindShape::FindShape() = default;
FindShape::~FindShape() = default;
FindShape::FindShape(FindShape&&) noexcept = default;
FindShape& FindShape::operator=(FindShape&&) noexcept = default;

namespace {

// The pixels of a template whose gradient belongs to a contour: those whose
// neighbours' gradients point the same way. Grain, a matte finish and noise
// finer than a pixel or two pass the edge level as well (a grey grain of a few
// levels does), but their gradients point every way, and every move of the part
// that is not a whole number of pixels, and every turn, draws them anew. As
// model points they score nothing on a moved part; on a textured part they
// outnumber the contours and pull the score of a right find below the minimum
// score. Returns 255 on contours.
cv::Mat contourPixels(const cv::Mat& gx, const cv::Mat& gy)
{
    cv::Mat xx = gx.mul(gx), yy = gy.mul(gy), xy = gx.mul(gy);
    const cv::Size window(kCoherenceWindow, kCoherenceWindow);
    cv::boxFilter(xx, xx, -1, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::boxFilter(yy, yy, -1, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::boxFilter(xy, xy, -1, window, cv::Point(-1, -1), true, cv::BORDER_REPLICATE);
    cv::Mat out(gx.size(), CV_8UC1, cv::Scalar(0));
    const float c2 = kContourCoherence * kContourCoherence;
    for (int y = 0; y < gx.rows; ++y) {
        const float* a = xx.ptr<float>(y);
        const float* b = yy.ptr<float>(y);
        const float* c = xy.ptr<float>(y);
        uchar* po = out.ptr<uchar>(y);
        for (int x = 0; x < gx.cols; ++x) {
            const float trace = a[x] + b[x], diff = a[x] - b[x];
            if (trace > 0.f && diff * diff + 4.f * c[x] * c[x] >= c2 * trace * trace)
                po[x] = 255;
        }
    }
    return out;
}

}  // namespace

static bool buildLevel(const cv::Mat& tpl, const cv::Mat& mask, cv::Point2f centre, int edgeLevel,
                       LevelModel& out, cv::Mat* denseGrad, bool doubled)
{
    cv::Mat gx, gy;
    cv::Sobel(tpl, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(tpl, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Mat inner;
    cv::erode(mask, inner, cv::Mat(), cv::Point(-1, -1), 1, cv::BORDER_CONSTANT, cv::Scalar(0));
    const float thr = 4.f * float(edgeLevel);
    // The contours where there are enough of them; a template of nothing but
    // texture keeps all its edges, as some model is better than none.
    const cv::Mat contours = contourPixels(gx, gy);
    cv::Mat usable, denseMask;
    cv::bitwise_and(contours, inner, usable);
    cv::Mat strong = cv::abs(gx) + cv::abs(gy) >= thr;
    cv::bitwise_and(strong, usable, strong);
    if (cv::countNonZero(strong) >= kMinPoints) {
        cv::bitwise_and(contours, mask, denseMask);
    } else {
        usable = inner;
        denseMask = mask;
    }
    struct Cand { float s; int x, y; };
    std::vector<Cand> cands;
    for (int y = 0; y < tpl.rows; ++y) {
        const float* px = gx.ptr<float>(y);
        const float* py = gy.ptr<float>(y);
        const uchar* pm = usable.ptr<uchar>(y);
        for (int x = 0; x < tpl.cols; ++x) {
            const float s = std::abs(px[x]) + std::abs(py[x]);
            if (pm[x] && s >= thr)
                cands.push_back({s, x, y});
        }
    }
    if (int(cands.size()) < kMinPoints)
        return false;
    // The strongest edges first, at most one point per grid cell so that the points
    // spread over the shape instead of crowding on one contour.
    std::sort(cands.begin(), cands.end(), [](const Cand& a, const Cand& b) { return a.s > b.s; });
    int cell = 1;
    while (double(tpl.cols) * tpl.rows / (double(cell) * cell) > 4.0 * kMaxPoints)
        ++cell;
    const int gw = (tpl.cols + cell - 1) / cell;
    std::vector<char> taken(size_t(gw) * size_t((tpl.rows + cell - 1) / cell), 0);
    std::vector<int> best;
    for (int i = 0; i < int(cands.size()) && int(best.size()) < kMaxPoints; ++i) {
        char& t = taken[size_t(cands[size_t(i)].y / cell) * size_t(gw) + size_t(cands[size_t(i)].x / cell)];
        if (!t) {
            t = 1;
            best.push_back(i);
        }
    }
    out = LevelModel();
    out.centre = centre;
    for (int b : best) {
        if (b < 0)
            continue;
        const Cand& c = cands[size_t(b)];
        const float vx = gx.at<float>(c.y, c.x), vy = gy.at<float>(c.y, c.x);
        const float n = std::sqrt(vx * vx + vy * vy);
        if (n <= 0.f)
            continue;
        const cv::Point2f p(float(c.x) - centre.x, float(c.y) - centre.y);
        out.pts.push_back(p);
        out.dirs.emplace_back(vx / n, vy / n);
        out.radius = std::max(out.radius, std::sqrt(p.x * p.x + p.y * p.y));
    }
    if (int(out.pts.size()) < kMinPoints)
        return false;
    if (denseGrad)
        *denseGrad = unitField(gx, gy, thr, denseMask, doubled);
    return true;
}

int FindShape::CreateShape(const cv::Mat& templ, double minScore, int angleCentre, int angleRange,
                           int centreX, int centreY, bool ignorePolarity, int edgeLevel, cv::Mat mask,
                           int accuracy, int zoomLayers)
{
    const int budget = ThreadBudget();
    try {
        d.reset();
        if (templ.empty() || templ.type() != CV_8UC1 || templ.cols < 8 || templ.rows < 8)
            return QURT_E_ARG;
        cv::Mat m;
        if (!qurtplane::checkedPixels(mask, templ.cols, templ.rows, m))
            return QURT_E_ARG;

        auto p = std::make_unique<Impl>();
        p->threadBudget = budget;
        p->minScore = minScore > 0 ? std::min(minScore, 1.0) : 0.5;
        p->angleCentre = angleCentre;
        p->angleRange = std::clamp(angleRange, 0, 180);
        p->centreX = centreX;
        p->centreY = centreY;
        p->ignorePolarity = ignorePolarity;
        p->edgeLevel = std::clamp(edgeLevel, 1, 255);
        p->accuracy = std::clamp(accuracy, 0, 10);
        const int wanted = std::clamp(zoomLayers, 1, 16);

        cv::Mat t = templ.clone();
        cv::Point2f c(float(templ.cols / 2), float(templ.rows / 2));
        for (int k = 0; k < wanted; ++k) {
            if (k > 0) {
                if (std::min(t.cols / 2, t.rows / 2) < kMinLevelSide)
                    break;
                t = half(t);
                cv::Mat hm;
                cv::resize(m, hm, t.size(), 0, 0, cv::INTER_AREA);
                m = hm > 127;
                c = cv::Point2f(float(down(c.x)), float(down(c.y)));
            }
            LevelModel lm;
            cv::Mat dense;
            if (!buildLevel(t, m, c, p->edgeLevel, lm, &dense, ignorePolarity))
                break;
            p->levels.push_back(std::move(lm));
            // the dense model belongs to the coarsest level that was accepted
            p->coarseGrad = dense;
        }
        if (p->levels.empty())
            return QURT_E_NOMODEL;
        {
            // grey samples on a grid inside the shape, away from its border
            cv::Mat full, inner;
            qurtplane::checkedPixels(mask, templ.cols, templ.rows, full);  // checked above
            // far enough from the border that the smoothing reads nothing outside the shape
            cv::erode(full, inner, cv::Mat(), cv::Point(-1, -1), 2 + kPolishBlurRadius, cv::BORDER_CONSTANT,
                      cv::Scalar(0));
            const int cnt = cv::countNonZero(inner);
            int step = 1;
            while (cnt / (step * step) > 2000)
                ++step;
            const float cx0 = float(templ.cols / 2), cy0 = float(templ.rows / 2);
            const cv::Mat grey = polishView(templ, cv::Rect(0, 0, templ.cols, templ.rows));
            for (int y = 0; y < templ.rows; y += step)
                for (int x = 0; x < templ.cols; x += step)
                    if (inner.at<uchar>(y, x)) {
                        p->samplePts.emplace_back(float(x) - cx0, float(y) - cy0);
                        p->sampleReach.width = std::max(p->sampleReach.width, std::abs(float(x) - cx0));
                        p->sampleReach.height = std::max(p->sampleReach.height, std::abs(float(y) - cy0));
                        p->sampleVals.push_back(float(grey.at<uchar>(y, x)));
                    }
        }
        d = std::move(p);
        return QURT_OK;
    } catch (...) {
        d.reset();
        return QURT_E_INTERNAL;
    }
}

// Mean squared difference of the grey samples placed at (px, py) turned by pth
// (radians), after the best brightness fit.
double FindShape::Impl::misfit(const cv::Mat& image, double px, double py, double pth) const
{
    const int w = image.cols, h = image.rows;
    const double ca = std::cos(pth), sa = std::sin(pth);
    double n = 0, st = 0, si = 0, stt = 0, sti = 0, sii = 0;
    for (size_t i = 0; i < samplePts.size(); ++i) {
        const double qx = samplePts[i].x, qy = samplePts[i].y;
        const double fx = px + ca * qx + sa * qy, fy = py - sa * qx + ca * qy;
        const int X = int(std::floor(fx)), Y = int(std::floor(fy));
        if (X < 0 || Y < 0 || X + 1 >= w || Y + 1 >= h)
            continue;
        const double wx = fx - X, wy = fy - Y;
        const uchar* r0 = image.ptr<uchar>(Y) + X;
        const uchar* r1 = image.ptr<uchar>(Y + 1) + X;
        const double I = (1 - wy) * ((1 - wx) * r0[0] + wx * r0[1]) + wy * ((1 - wx) * r1[0] + wx * r1[1]);
        const double T = sampleVals[i];
        n += 1;
        st += T;
        si += I;
        stt += T * T;
        sti += T * I;
        sii += I * I;
    }
    if (n < 16)
        return 1e30;
    const double vt = stt - st * st / n, vi = sii - si * si / n, c = sti - st * si / n;
    // residual variance of the least-squares line I = g T + b
    return (vt > 0 ? vi - c * c / vt : vi) / n;
}

// One Gauss-Newton step of the grey alignment. Samples whose residual exceeds
// `cut` (a part that moved out of the frame) do not pull; the next cut follows
// from this step's residuals. False when the step cannot be taken.
bool FindShape::Impl::greyStep(const cv::Mat& image, GreyFit& f, double& cut, bool& converged) const
{
    const bool turn = angleRange > 0;
    const int np = turn ? 5 : 4;
    const int w = image.cols, h = image.rows;
    double sumR2 = 0;
    int seen = 0, used = 0;
    cv::Matx<double, 5, 5> H = cv::Matx<double, 5, 5>::zeros();
    cv::Vec<double, 5> b = cv::Vec<double, 5>::all(0);
    const double ca = std::cos(f.th), sa = std::sin(f.th);
    for (size_t i = 0; i < samplePts.size(); ++i) {
        const double qx = samplePts[i].x, qy = samplePts[i].y;
        const double fx = f.cx + ca * qx + sa * qy, fy = f.cy - sa * qx + ca * qy;
        const int X = int(std::floor(fx)), Y = int(std::floor(fy));
        if (X < 1 || Y < 1 || X + 2 >= w || Y + 2 >= h)
            continue;
        const float wx = float(fx - X), wy = float(fy - Y);
        // bilinear grey value at (X + ox + wx, Y + oy + wy)
        auto bil = [&](int ox, int oy) {
            const uchar* r0 = image.ptr<uchar>(Y + oy) + X + ox;
            const uchar* r1 = image.ptr<uchar>(Y + oy + 1) + X + ox;
            return (1 - wy) * ((1 - wx) * float(r0[0]) + wx * float(r0[1])) +
                   wy * ((1 - wx) * float(r1[0]) + wx * float(r1[1]));
        };
        const double I = bil(0, 0);
        const double gx = 0.5 * (bil(1, 0) - bil(-1, 0)), gy = 0.5 * (bil(0, 1) - bil(0, -1));
        const double T = sampleVals[i];
        double J[5];
        int k = 0;
        if (turn)
            J[k++] = gx * (-sa * qx + ca * qy) + gy * (-ca * qx - sa * qy);
        J[k++] = gx;
        J[k++] = gy;
        J[k++] = -T;
        J[k++] = -1;
        const double r = I - (f.gain * T + f.bias);
        sumR2 += r * r;
        ++seen;
        if (std::abs(r) > cut)
            continue;
        for (int a = 0; a < np; ++a) {
            b[a] -= J[a] * r;
            for (int c = a; c < np; ++c)
                H(a, c) += J[a] * J[c];
        }
        ++used;
    }
    if (used < 16)
        return false;
    cut = std::max(8.0, 3.0 * std::sqrt(sumR2 / std::max(1, seen)));
    for (int a = 0; a < np; ++a)
        for (int c = 0; c < a; ++c)
            H(a, c) = H(c, a);
    for (int a = np; a < 5; ++a)
        H(a, a) = 1;
    cv::Vec<double, 5> delta;
    if (!cv::solve(H, b, delta, cv::DECOMP_CHOLESKY))
        return false;
    int k = 0;
    if (turn)
        f.th += delta[k++];
    f.cx += delta[k++];
    f.cy += delta[k++];
    f.gain += delta[k++];
    f.bias += delta[k++];
    if (!std::isfinite(f.cx) || !std::isfinite(f.cy) || !std::isfinite(f.th))
        return false;
    // converged: the move is below a hundredth of a pixel at the template's rim
    const double moveX = turn ? delta[1] : delta[0], moveY = turn ? delta[2] : delta[1];
    const double rim = turn ? std::abs(delta[0]) * 300.0 : 0.0;
    converged = std::abs(moveX) + std::abs(moveY) + rim < 0.01;
    return true;
}

// Gauss-Newton alignment of the template's grey samples to the image: position,
// angle (when a range is searched), gain and offset. Keeps p when it does not converge
// near where it started.
bool FindShape::Impl::polish(const cv::Mat& image, Pose& p, int iterations) const
{
    if (samplePts.size() < 16 || iterations <= 0)
        return false;
    GreyFit f{p.angle * kPi / 180.0, p.x, p.y, 1, 0};
    const double before = misfit(image, f.cx, f.cy, f.th);
    double cut = 1e30;
    bool converged = false;
    for (int it = 0; it < iterations && !converged; ++it) {
        if (!greyStep(image, f, cut, converged))
            return false;
    }
    const double a = f.th * 180.0 / kPi;
    if (std::abs(f.cx - p.x) > 8 || std::abs(f.cy - p.y) > 8 || std::abs(a - p.angle) > 2.0 || f.gain <= 0)
        return false;
    if (!(misfit(image, f.cx, f.cy, f.th) < before))
        return false;
    p.x = f.cx;
    p.y = f.cy;
    p.angle = clampAngle(a);
    return true;
}

// The model's points and directions turned by `angle` degrees: each point's
// whole-pixel offset from the centre and its bilinear weights, which stay the
// same for every whole-pixel position of the centre.
void FindShape::Impl::turn(const LevelModel& m, double angle, TurnedModel& t) const
{
    const double a = angle * kPi / 180.0;
    const float ca = float(std::cos(a)), sa = float(std::sin(a));
    // Above full resolution a climb only has to stay near the best pose: an even
    // share of a dense level's points (they are spread over the shape) tells the
    // way as well. Full resolution, which places the result, scores every point.
    const size_t stride = &m == &levels.front() ? 1 : (m.pts.size() + kClimbPoints - 1) / kClimbPoints;
    const size_t n = stride ? (m.pts.size() + stride - 1) / stride : 0;
    t.angle = angle;
    t.pts.resize(n);
    for (size_t j = 0; j < n; ++j) {
        const size_t i = j * stride;
        const cv::Point2f& p = m.pts[i];
        const cv::Point2f& u = m.dirs[i];
        const float fx = ca * p.x + sa * p.y, fy = -sa * p.x + ca * p.y;
        TurnedPoint& q = t.pts[j];
        q.ix = int(std::floor(fx));
        q.iy = int(std::floor(fy));
        q.wx = fx - float(q.ix);
        q.wy = fy - float(q.iy);
        q.ux = ca * u.x + sa * u.y;
        q.uy = -sa * u.x + ca * u.y;
    }
}

// The score of the turned model with its centre at the whole pixel (cx, cy).
double FindShape::Impl::score(const Gradient& g, const TurnedModel& t, int cx, int cy) const
{
    const int ox = cx - g.origin.x, oy = cy - g.origin.y;
    const int w = g.gx.cols, h = g.gx.rows;
    const float thr = 4.f * float(edgeLevel);
    double sum = 0;
    for (const TurnedPoint& q : t.pts) {
        const int X = ox + q.ix, Y = oy + q.iy;
        if (X < 0 || Y < 0 || X + 1 >= w || Y + 1 >= h)
            continue;
        const float wx = q.wx, wy = q.wy;
        const short* x0 = g.gx.ptr<short>(Y) + X;
        const short* x1 = g.gx.ptr<short>(Y + 1) + X;
        const short* y0 = g.gy.ptr<short>(Y) + X;
        const short* y1 = g.gy.ptr<short>(Y + 1) + X;
        const float vx = (1 - wy) * ((1 - wx) * x0[0] + wx * x0[1]) + wy * ((1 - wx) * x1[0] + wx * x1[1]);
        const float vy = (1 - wy) * ((1 - wx) * y0[0] + wx * y0[1]) + wy * ((1 - wx) * y1[0] + wx * y1[1]);
        if (std::abs(vx) + std::abs(vy) < thr)
            continue;
        float c = (q.ux * vx + q.uy * vy) / std::sqrt(vx * vx + vy * vy);
        if (ignorePolarity)
            c = std::abs(c);
        sum += double(c);
    }
    return t.pts.empty() ? 0.0 : sum / double(t.pts.size());
}

double FindShape::Impl::score(const Gradient& g, const LevelModel& m, double cx, double cy, double angle) const
{
    TurnedModel t;
    turn(m, angle, t);
    return score(g, t, int(cx), int(cy));
}

void FindShape::Impl::refine(const Gradient& g, const LevelModel& m, Pose& p, int window, double step) const
{
    // Hill climbing over whole-pixel positions and angle steps, at most `window`
    // moves in each direction from where the pose started. Neighbourhoods of
    // successive moves overlap: each pose is scored once.
    struct Scored { double x, y, angle, score; };
    std::vector<Scored> seen;
    seen.reserve(160);
    std::vector<TurnedModel> turned;  // each angle turned once, for all its positions
    auto scoreAt = [&](double x, double y, double a) {
        for (const Scored& e : seen)
            if (e.x == x && e.y == y && e.angle == a)
                return e.score;
        auto t = std::find_if(turned.begin(), turned.end(), [a](const TurnedModel& tm) { return tm.angle == a; });
        if (t == turned.end()) {
            turned.emplace_back();
            turn(m, a, turned.back());
            t = turned.end() - 1;
        }
        const double s = score(g, *t, int(x), int(y));
        seen.push_back({x, y, a, s});
        return s;
    };
    Pose cur = p;
    cur.x = std::round(p.x);
    cur.y = std::round(p.y);
    cur.score = scoreAt(cur.x, cur.y, cur.angle);
    const double x0 = cur.x, y0 = cur.y;
    for (int moves = 0; moves < 2 * window + 2; ++moves) {
        Pose best = cur;
        for (int da = -1; da <= 1; ++da) {
            const double a = clampAngle(cur.angle + da * step);
            if (da != 0 && a == cur.angle)
                continue;
            for (int dy = -1; dy <= 1; ++dy)
                for (int dx = -1; dx <= 1; ++dx) {
                    if (!da && !dx && !dy)
                        continue;
                    const double x = cur.x + dx, y = cur.y + dy;
                    if (std::abs(x - x0) > window || std::abs(y - y0) > window)
                        continue;
                    const double s = scoreAt(x, y, a);
                    if (s > best.score + 1e-9) {
                        best.score = s;
                        best.x = x;
                        best.y = y;
                        best.angle = a;
                    }
                }
        }
        if (best.x == cur.x && best.y == cur.y && best.angle == cur.angle)
            break;
        cur = best;
    }
    p = cur;
}

// The part of a level's image that refining these poses can read: the model's
// points turned with each pose and moved by up to `window` pixels and by the
// angle steps a climb (and the angle refinement after it) can take, with room
// for the gradient's own border; within the square of `reach` pixels around
// each pose, which bounds every point.
cv::Rect FindShape::Impl::refineArea(const LevelModel& m, const std::vector<Pose>& poses, int window,
                                     double step, int reach) const
{
    const double slack = std::min(kPi, std::abs(step) * (2 * window + 3) * kPi / 180.0);
    const int margin = window + 4 + int(std::ceil(m.radius * slack));
    cv::Rect area;
    for (const Pose& p : poses) {
        const double a = p.angle * kPi / 180.0;
        const double ca = std::cos(a), sa = std::sin(a);
        double x0 = 0, y0 = 0, x1 = 0, y1 = 0;
        for (const cv::Point2f& q : m.pts) {
            const double fx = ca * q.x + sa * q.y, fy = -sa * q.x + ca * q.y;
            x0 = std::min(x0, fx);
            y0 = std::min(y0, fy);
            x1 = std::max(x1, fx);
            y1 = std::max(y1, fy);
        }
        const int cx = int(p.x), cy = int(p.y);
        const cv::Rect square(cx - reach, cy - reach, 2 * reach + 1, 2 * reach + 1);
        const cv::Rect box(cv::Point(cx + int(std::floor(x0)) - margin, cy + int(std::floor(y0)) - margin),
                           cv::Point(cx + int(std::ceil(x1)) + margin + 1, cy + int(std::ceil(y1)) + margin + 1));
        area |= box & square;
    }
    return area;
}

// Refines each pose on its own. The climbs from the coarse level down, the
// gradients they read and the grey polish run on the calling thread: each is a
// fraction of a millisecond, less than waking a team of sleeping threads and
// waiting at its end for the last of them (several times the work itself once
// the processors are busy). Only the coarse search over every angle is shared.
void FindShape::Impl::refineAll(const Gradient& g, const LevelModel& m, std::vector<Pose>& poses, int window,
                                double step) const
{
    for (Pose& p : poses)
        refine(g, m, p, window, step);
}

std::vector<double> FindShape::Impl::coarseAngles(double step) const
{
    int n = 1;
    if (angleRange > 0)
        n = int(std::ceil(2.0 * angleRange / step)) + 1;
    std::vector<double> angles(static_cast<size_t>(n), angleCentre);
    for (int i = 0; i < n && n > 1; ++i)
        angles[size_t(i)] = angleCentre - angleRange + 2.0 * angleRange * i / (n - 1);
    return angles;
}

// The coarsest template's unit gradient field turned by `a` degrees about its
// centre (its directions turned with it), with its corner at the origin of a
// real plane pair of the given size; hx, hy receive its half extent.
void FindShape::Impl::turnedTemplate(double a, int P, cv::Size size, cv::Mat& tx, cv::Mat& ty, int& hx,
                                     int& hy) const
{
    const LevelModel& top = levels.back();
    const cv::Mat& tg = coarseGrad;
    const double r = a * kPi / 180.0;
    const double ca = std::cos(r), sa = std::sin(r);
    // doubled directions turn twice as fast
    const double rv = ignorePolarity ? 2 * r : r;
    const float cv2 = float(std::cos(rv)), sv2 = float(std::sin(rv));
    const int cw = 2 * int(std::ceil(std::abs(ca) * tg.cols / 2.0 + std::abs(sa) * tg.rows / 2.0)) + 3;
    const int ch = 2 * int(std::ceil(std::abs(sa) * tg.cols / 2.0 + std::abs(ca) * tg.rows / 2.0)) + 3;
    hx = std::min(cw / 2, P);
    hy = std::min(ch / 2, P);
    cv::Mat M = cv::getRotationMatrix2D(top.centre, a, 1.0);
    M.at<double>(0, 2) += hx - top.centre.x;
    M.at<double>(1, 2) += hy - top.centre.y;
    cv::Mat rot;
    cv::warpAffine(tg, rot, M, cv::Size(2 * hx + 1, 2 * hy + 1), cv::INTER_LINEAR, cv::BORDER_CONSTANT,
                   cv::Scalar::all(0));
    tx = cv::Mat::zeros(size, CV_32F);
    ty = cv::Mat::zeros(size, CV_32F);
    for (int y = 0; y < rot.rows; ++y) {
        const cv::Vec2f* v = rot.ptr<cv::Vec2f>(y);
        float* px = tx.ptr<float>(y);
        float* py = ty.ptr<float>(y);
        for (int x = 0; x < rot.cols; ++x) {
            px[x] = cv2 * v[x][0] + sv2 * v[x][1];
            py[x] = -sv2 * v[x][0] + cv2 * v[x][1];
        }
    }
}

// The spectra of the turned template of every coarse angle. They depend on the
// model and the search image's size only, so they are kept for the next search
// of the same size while they take little memory (a few angles); a wide range
// of angles computes them in every search instead.
void FindShape::Impl::templateSpectrum(size_t i, double a, int P, cv::Size size, CoarseSpectrum& out) const
{
    if (i < spectra.size() && !spectra[i].x.empty()) {
        out = spectra[i];
        return;
    }
    cv::Mat tx, ty;
    turnedTemplate(a, P, size, tx, ty, out.hx, out.hy);
    cv::dft(tx, out.x, 0, 2 * out.hy + 1);
    cv::dft(ty, out.y, 0, 2 * out.hy + 1);
    if (i < spectra.size())
        spectra[i] = out;
}

// The few best local maxima of the edge correlation of one angle at the coarsest
// level: the sum, over the template, of the dot products of the template's and
// the image's unit gradients at every shift, from the spectra of the two.
void FindShape::Impl::coarseHitsAtAngle(const cv::Mat& imageX, const cv::Mat& imageY, const CoarseSpectrum& t,
                                         int P, cv::Size img, double a, int wanted, std::vector<Hit>& out) const
{
    cv::Mat product, both, corr;
    cv::mulSpectrums(imageX, t.x, product, 0, true);
    cv::mulSpectrums(imageY, t.y, both, 0, true);
    both += product;
    cv::idft(both, corr, cv::DFT_SCALE | cv::DFT_REAL_OUTPUT);
    // corr(u, v): the template's corner at (u, v) of the padded field; a centre
    // position c of the image puts it at c + P - h.
    cv::Mat res = corr(cv::Rect(P - t.hx, P - t.hy, img.width + 1, img.height + 1));
    for (int k = 0; k < wanted; ++k) {
        double mx;
        cv::Point loc;
        cv::minMaxLoc(res, nullptr, &mx, nullptr, &loc);
        if (mx <= 0)
            break;
        out.push_back({mx, loc, a});
        cv::circle(res, loc, 3, cv::Scalar(-1e30), cv::FILLED);
    }
}

// Every position and every angle step of the coarsest level, angles in parallel.
bool FindShape::Impl::coarseSearch(const cv::Mat& img, const std::vector<double>& angles, int wanted,
                                   std::vector<Hit>& all) const
{
    const LevelModel& top = levels.back();
    cv::Mat gx, gy;
    cv::Sobel(img, gx, CV_32F, 1, 0, 3, 1, 0, cv::BORDER_REPLICATE);
    cv::Sobel(img, gy, CV_32F, 0, 1, 3, 1, 0, cv::BORDER_REPLICATE);
    const cv::Mat dense = unitField(gx, gy, 4.f * float(edgeLevel), cv::Mat(), ignorePolarity);
    // The border lets a template that lies partly outside the image still be found.
    const int P = int(std::ceil(top.radius)) + 2;
    const cv::Size size(cv::getOptimalDFTSize(img.cols + 2 * P), cv::getOptimalDFTSize(img.rows + 2 * P));
    cv::Mat sx = cv::Mat::zeros(size, CV_32F), sy = cv::Mat::zeros(size, CV_32F);
    {
        cv::Mat parts[2] = {sx(cv::Rect(P, P, img.cols, img.rows)), sy(cv::Rect(P, P, img.cols, img.rows))};
        cv::split(dense, parts);
    }
    cv::Mat imageX, imageY;
    cv::dft(sx, imageX, 0, img.rows + 2 * P);
    cv::dft(sy, imageY, 0, img.rows + 2 * P);

    const int n = int(angles.size());
    const size_t bytes = size_t(n) * size_t(size.area()) * 2 * sizeof(float);
    if (spectraSize != size || spectra.size() != size_t(n)) {
        spectra.clear();
        spectraSize = size;
        if (bytes <= kSpectraCacheBytes)
            spectra.resize(size_t(n));
    }
    std::vector<std::vector<Hit>> hits(static_cast<size_t>(n));
    std::atomic<bool> failed{false};
#pragma omp parallel for schedule(dynamic) num_threads(threadsFor(n))
    for (int i = 0; i < n; ++i) {
        try {
            CoarseSpectrum t;
            templateSpectrum(size_t(i), angles[size_t(i)], P, size, t);
            coarseHitsAtAngle(imageX, imageY, t, P, img.size(), angles[size_t(i)], wanted, hits[size_t(i)]);
        } catch (...) {
            failed = true;
        }
    }
    if (failed)
        return false;
    for (auto& h : hits)
        all.insert(all.end(), h.begin(), h.end());
    return true;
}

// The strongest hits, at most n, no two within 2 pixels of each other.
std::vector<Pose> FindShape::Impl::distinctPoses(std::vector<Hit> all, int n)
{
    std::sort(all.begin(), all.end(), [](const Hit& a, const Hit& b) { return a.score > b.score; });
    std::vector<Pose> poses;
    for (const Hit& h : all) {
        bool near = false;
        for (const Pose& p : poses)
            if (std::abs(p.x - h.pos.x) <= 2 && std::abs(p.y - h.pos.y) <= 2)
                near = true;
        if (near)
            continue;
        Pose p;
        p.x = h.pos.x;
        p.y = h.pos.y;
        p.angle = h.angle;
        poses.push_back(p);
        if (int(poses.size()) >= n)
            break;
    }
    return poses;
}

// Refines the candidates from the coarsest level down to full resolution; the
// weaker ones are dropped on the way. Leaves the best first and returns the
// full-resolution gradient around it; `step` ends at the finest angle step.
Gradient FindShape::Impl::refineDownPyramid(const std::vector<cv::Mat>& pyr, std::vector<Pose>& poses,
                                            double& step) const
{
    const int L = int(levels.size());
    auto keepBest = [&](size_t n) {
        std::sort(poses.begin(), poses.end(), [](const Pose& a, const Pose& b) { return a.score > b.score; });
        if (poses.size() > n)
            poses.resize(n);
    };
    const cv::Mat& img = pyr[size_t(L - 1)];
    refineAll(gradientOf(img, cv::Rect(0, 0, img.cols, img.rows)), levels.back(), poses, 1, step / 2);
    Gradient g0;
    for (int k = L - 2; k >= 0; --k) {
        const LevelModel& lm = levels[size_t(k)];
        if (angleRange > 0)
            step = std::min(step / 2, std::atan(1.0 / std::max(1.f, lm.radius)) * 180.0 / kPi * 2);
        for (Pose& p : poses) {
            p.x = up(p.x);
            p.y = up(p.y);
        }
        const cv::Rect area = refineArea(lm, poses, 2, step, int(std::ceil(lm.radius)) + 6);
        const Gradient g = gradientOf(pyr[size_t(k)], area);
        refineAll(g, lm, poses, 2, step);
        keepBest(k >= L - 2 ? 2 : 1);
        if (k == 0)
            g0 = g;
    }
    if (L == 1)
        g0 = gradientOf(pyr[0], cv::Rect(0, 0, pyr[0].cols, pyr[0].rows));
    return g0;
}

// Full resolution: the angle step is halved `accuracy` times.
void FindShape::Impl::refineAngle(const Gradient& g0, Pose& best, double step) const
{
    if (angleRange <= 0)
        return;
    for (int i = 0; i < accuracy; ++i) {
        step /= 2;
        for (int sgn : {-1, 1}) {
            const double a = clampAngle(best.angle + sgn * step);
            const double sc = score(g0, levels[0], best.x, best.y, a);
            if (sc > best.score) {
                best.score = sc;
                best.angle = a;
                break;
            }
        }
    }
}

// The part of the image the grey alignment can read: the box of the samples
// turned with the pose, with room for the moves the alignment may make (8
// pixels, 2 degrees) and for the interpolation and the gradient it reads.
cv::Rect FindShape::Impl::polishArea(const Pose& p) const
{
    const double a = p.angle * kPi / 180.0;
    const double ca = std::abs(std::cos(a)), sa = std::abs(std::sin(a));
    const double hw = sampleReach.width, hh = sampleReach.height;
    const double travel = 8 + std::max(hw, hh) * std::sin(2.0 * kPi / 180.0) + 3;
    const int ex = int(std::ceil(ca * hw + sa * hh + travel)), ey = int(std::ceil(sa * hw + ca * hh + travel));
    const int cx = int(std::floor(p.x)), cy = int(std::floor(p.y));
    return cv::Rect(cx - ex, cy - ey, 2 * ex + 2, 2 * ey + 2);
}

// Sub-pixel position and fine angle from the grey values around the find.
void FindShape::Impl::polishPose(const cv::Mat& image, Pose& best) const
{
    const cv::Rect area = polishArea(best) & cv::Rect(0, 0, image.cols, image.rows);
    Pose local = best;
    local.x -= area.x;
    local.y -= area.y;
    if (polish(polishView(image, area), local, std::min(30, 4 * accuracy))) {
        best.x = local.x + area.x;
        best.y = local.y + area.y;
        best.angle = local.angle;
    }
    // A turn this small moves no pixel of a camera frame by a visible amount; as 0
    // the caller can move the frame by whole pixels.
    if (std::abs(best.angle) < kStillAngle)
        best.angle = 0;
}

// The correction: rotate by -angle about the template centre and move the found
// centre onto it.
cv::Point2d FindShape::Impl::correctionShift(const Pose& best) const
{
    const double r = -best.angle * kPi / 180.0;
    const double ca = std::cos(r), sa = std::sin(r);
    const double ux = best.x - centreX, uy = best.y - centreY;
    return cv::Point2d(-(ca * ux + sa * uy), -(-sa * ux + ca * uy));
}

bool FindShape::Find(cv::Mat& image, int candidates, int* x, int* y, double* score, double* angle)
{
    try {
        if (!d || image.empty() || image.type() != CV_8UC1)
            return false;
        const Impl& m = *d;

        const int L = int(m.levels.size());
        std::vector<cv::Mat> pyr{image};
        for (int k = 1; k < L; ++k)
            pyr.push_back(half(pyr.back()));

        // The coarse angles turn the template's rim by two pixels of the coarsest
        // level from one to the next; the first refinement climbs in half steps.
        const double coarseStep =
            std::max(0.05, 2 * std::atan(1.0 / std::max(1.f, m.levels.back().radius)) * 180.0 / kPi);
        const int wanted = std::max(1, candidates > 0 ? candidates : 4);
        std::vector<Impl::Hit> hits;
        if (!m.coarseSearch(pyr.back(), m.coarseAngles(coarseStep), wanted, hits))
            return false;
        std::vector<Pose> poses = Impl::distinctPoses(std::move(hits), wanted);
        if (poses.empty()) {
            if (score)
                *score = 0;
            return false;
        }

        double step = m.angleRange > 0 ? coarseStep : 0.0;
        const Gradient g0 = m.refineDownPyramid(pyr, poses, step);
        Pose best = poses[0];
        m.refineAngle(g0, best, step);
        if (score)
            *score = best.score;
        if (best.score < m.minScore)
            return false;
        m.polishPose(image, best);

        const cv::Point2d shift = m.correctionShift(best);
        d->lastCentre = cv::Point(int(std::lround(best.x)), int(std::lround(best.y)));
        d->lastShift = shift;
        if (x)
            *x = int(std::lround(shift.x));
        if (y)
            *y = int(std::lround(shift.y));
        if (angle)
            *angle = best.angle == 0.0 ? 0.0 : -best.angle;
        return true;
    } catch (...) {
        return false;
    }
}

int FindShape::Impl::threadsFor(int tasks) const
{
    const int budget = threadBudget > 0 ? threadBudget : omp_get_max_threads();
    return std::max(1, std::min(budget, tasks));
}

void FindShape::SetThreadBudget(int threads)
{
    if (d)
        d->threadBudget = std::max(0, threads);
}

int FindShape::ThreadBudget() const
{
    return d ? d->threadBudget : 0;
}

cv::Point2d FindShape::lastShift() const
{
    return d ? d->lastShift : cv::Point2d();
}

bool FindShape::IsValid() const
{
    return d != nullptr;
}

cv::Point FindShape::lastFoundCentre() const
{
    return d ? d->lastCentre : cv::Point();
}

int FindShape::levels() const
{
    return d ? int(d->levels.size()) : 0;
}

size_t FindShape::MemoryBytes() const
{
    if (!d)
        return 0;
    using qurtplane::matBytes;
    size_t n = matBytes(d->coarseGrad) + d->samplePts.size() * sizeof(cv::Point2f) +
               d->sampleVals.size() * sizeof(float);
    for (const LevelModel& l : d->levels)
        n += (l.pts.size() + l.dirs.size()) * sizeof(cv::Point2f);
    for (const Impl::CoarseSpectrum& s : d->spectra)
        n += matBytes(s.x) + matBytes(s.y);
    return n;
}
