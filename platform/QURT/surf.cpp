#include "QURT.h"
#include "qurtplane.h"

#include <algorithm>
#include <cmath>
#include <vector>

struct SURF::Impl {
    int w = 0, h = 0;
    cv::Mat mask;  // 255 = used
    std::vector<cv::Mat> templates;
    int radius = 1;
    int diffThreshold = 50;
    int passScore = 0;
    bool valid = false;
};

SURF::SURF() = default;
SURF::~SURF() = default;
SURF::SURF(SURF&&) noexcept = default;
SURF& SURF::operator=(SURF&&) noexcept = default;

int SURF::Create(int w, int h, const cv::Mat& mask)
{
    try {
        d.reset();
        if (w < 1 || h < 1)
            return QURT_E_ARG;
        auto p = std::make_unique<Impl>();
        p->w = w;
        p->h = h;
        if (!qurtplane::checkedPixels(mask, w, h, p->mask))
            return QURT_E_ARG;
        d = std::move(p);
        return QURT_OK;
    } catch (...) {
        d.reset();
        return QURT_E_INTERNAL;
    }
}

int SURF::AddTemp(const cv::Mat& crop, int radius, int diffThreshold, int passScore)
{
    try {
        if (!d)
            return QURT_E_STATE;
        if (!qurtplane::isPlane(crop, d->w, d->h))
            return QURT_E_ARG;
        d->templates.push_back(crop.clone());
        d->radius = std::clamp(radius, 0, 16);
        d->diffThreshold = std::clamp(diffThreshold, 0, 255);
        d->passScore = passScore;
        d->valid = false;
        return QURT_OK;
    } catch (...) {
        return QURT_E_INTERNAL;
    }
}

int SURF::Train(int, int, int, int)
{
    if (!d)
        return QURT_E_STATE;
    d->valid = !d->templates.empty();
    return d->valid ? QURT_OK : QURT_E_NOMODEL;
}

namespace {

// Masked ZNCC of image and template shifted by (dx, dy): image(x, y) is compared with
// templ(x - dx, y - dy), over the masked template pixels whose image partner exists.
double zncc(const cv::Mat& img, const cv::Mat& tpl, const cv::Mat& mask, int dx, int dy, int diffThr)
{
    const int w = img.cols, h = img.rows;
    double n = 0, si = 0, st = 0, sii = 0, stt = 0, sit = 0;
    for (int y = std::max(0, dy); y < std::min(h, h + dy); ++y) {
        const uchar* pi = img.ptr<uchar>(y);
        const uchar* pt = tpl.ptr<uchar>(y - dy);
        const uchar* pm = mask.ptr<uchar>(y - dy);
        int64_t cn = 0, ci = 0, ct = 0, cii = 0, ctt = 0, cit = 0;
        for (int x = std::max(0, dx); x < std::min(w, w + dx); ++x) {
            if (!pm[x - dx])
                continue;
            const int a = pi[x], b = pt[x - dx];
            ++cn;
            ci += a;
            ct += b;
            cii += a * a;
            ctt += b * b;
            cit += a * b;
        }
        n += double(cn);
        si += double(ci);
        st += double(ct);
        sii += double(cii);
        stt += double(ctt);
        sit += double(cit);
    }
    if (n < 1)
        return 0.0;
    const double vi = sii - si * si / n;
    const double vt = stt - st * st / n;
    const double eps = 1e-6 * n;
    if (vi <= eps || vt <= eps) {
        if (vi <= eps && vt <= eps)
            return std::abs(si / n - st / n) <= diffThr ? 1.0 : 0.0;
        return 0.0;
    }
    return (sit - si * st / n) / std::sqrt(vi * vt);
}

}  // namespace

float SURF::Match(cv::Mat& image, cv::Mat& mask) const
{
    try {
        if (!d || !d->valid)
            return float(QURT_E_STATE);
        if (!qurtplane::isPlane(image, d->w, d->h))
            return float(QURT_E_ARG);
        double best = -2.0;
        int bestT = 0, bestDx = 0, bestDy = 0;
        const int r = d->radius;
        // Smaller shifts first, so that on ties (flat areas) the unshifted one wins.
        std::vector<cv::Point> shifts;
        for (int dy = -r; dy <= r; ++dy)
            for (int dx = -r; dx <= r; ++dx)
                shifts.emplace_back(dx, dy);
        std::stable_sort(shifts.begin(), shifts.end(), [](const cv::Point& a, const cv::Point& b) {
            return std::abs(a.x) + std::abs(a.y) < std::abs(b.x) + std::abs(b.y);
        });
        for (size_t t = 0; t < d->templates.size(); ++t)
            for (const cv::Point& sh : shifts) {
                    const int dx = sh.x, dy = sh.y;
                    const double c = zncc(image, d->templates[t], d->mask, dx, dy, d->diffThreshold);
                    // Prefer the smaller shift on ties so a perfect copy reports shift 0.
                    if (c > best + 1e-12) {
                        best = c;
                        bestT = int(t);
                        bestDx = dx;
                        bestDy = dy;
                    }
                }
        const float score = float(std::clamp(best * 100.0, 0.0, 100.0));
        qurtplane::prepareResultPlane(mask, d->w, d->h);
        if (score < float(d->passScore)) {
            const cv::Mat& tpl = d->templates[size_t(bestT)];
            for (int y = 0; y < d->h; ++y) {
                const int ty = y - bestDy;
                if (ty < 0 || ty >= d->h)
                    continue;
                const uchar* pi = image.ptr<uchar>(y);
                const uchar* pt = tpl.ptr<uchar>(ty);
                const uchar* pm = d->mask.ptr<uchar>(y);
                uchar* po = mask.ptr<uchar>(y);
                for (int x = 0; x < d->w; ++x) {
                    const int tx = x - bestDx;
                    if (tx < 0 || tx >= d->w || !pm[x])
                        continue;
                    if (std::abs(int(pi[x]) - int(pt[tx])) > d->diffThreshold)
                        po[x] = 255;
                }
            }
        }
        return score;
    } catch (...) {
        return float(QURT_E_INTERNAL);
    }
}

void SURF::Clear()
{
    d.reset();
}

bool SURF::IsValid() const
{
    return d && d->valid;
}

size_t SURF::MemoryBytes() const
{
    return d ? qurtplane::matBytes(d->mask) + qurtplane::matBytes(d->templates) : 0;
}
