#include "QURT.h"
#include "qurtplane.h"

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <vector>

struct GrayMatch::Impl {
    int w = 0, h = 0;
    int edgeIgnore = 0;
    cv::Mat mask;                    // 255 = checked
    std::vector<cv::Mat> templates;
    cv::Mat lo, hi;                  // band, widened over 3 x 3
    cv::Mat checked;                 // mask minus ignored edges
    int limit = 0;                   // a pixel fails when deviation > limit
    bool valid = false;
};

GrayMatch::GrayMatch() = default;
GrayMatch::~GrayMatch() = default;
GrayMatch::GrayMatch(GrayMatch&&) noexcept = default;
GrayMatch& GrayMatch::operator=(GrayMatch&&) noexcept = default;

int GrayMatch::Create(int w, int h, const cv::Mat& mask, int edgeIgnore)
{
    try {
        d.reset();
        if (w < 1 || h < 1)
            return QURT_E_ARG;
        auto p = std::make_unique<Impl>();
        p->w = w;
        p->h = h;
        p->edgeIgnore = edgeIgnore;
        if (!qurtplane::checkedPixels(mask, w, h, p->mask))
            return QURT_E_ARG;
        d = std::move(p);
        return QURT_OK;
    } catch (...) {
        d.reset();
        return QURT_E_INTERNAL;
    }
}

int GrayMatch::AddTemp(const cv::Mat& crop)
{
    try {
        if (!d)
            return QURT_E_STATE;
        if (!qurtplane::isPlane(crop, d->w, d->h))
            return QURT_E_ARG;
        d->templates.push_back(crop.clone());
        d->valid = false;
        return QURT_OK;
    } catch (...) {
        return QURT_E_INTERNAL;
    }
}

int GrayMatch::Train(int tolerance, int amplification, int edgeLow, int edgeHigh)
{
    try {
        if (!d)
            return QURT_E_STATE;
        d->valid = false;
        if (d->templates.empty())
            return QURT_E_NOMODEL;
        cv::Mat lo = d->templates[0].clone();
        cv::Mat hi = lo.clone();
        for (size_t i = 1; i < d->templates.size(); ++i) {
            cv::min(lo, d->templates[i], lo);
            cv::max(hi, d->templates[i], hi);
        }
        const cv::Mat k3 = cv::getStructuringElement(cv::MORPH_RECT, cv::Size(3, 3));
        cv::erode(lo, d->lo, k3, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);
        cv::dilate(hi, d->hi, k3, cv::Point(-1, -1), 1, cv::BORDER_REPLICATE);

        d->checked = d->mask.clone();
        if (d->edgeIgnore) {
            cv::Mat edges = cv::Mat::zeros(d->h, d->w, CV_8UC1), e;
            for (const cv::Mat& t : d->templates) {
                cv::Canny(t, e, std::max(0, edgeLow), std::max(0, edgeHigh));
                edges |= e;
            }
            cv::dilate(edges, edges, k3);
            d->checked.setTo(0, edges);
        }
        const int tol = std::max(0, tolerance);
        const int amp = std::max(0, amplification);
        // deviation * (1 + amp) > tol  <=>  deviation > floor(tol / (1 + amp))
        d->limit = tol / (1 + amp);
        d->valid = true;
        return QURT_OK;
    } catch (...) {
        if (d)
            d->valid = false;
        return QURT_E_INTERNAL;
    }
}

int GrayMatch::Match(const cv::Mat& image, cv::Mat& mask) const
{
    try {
        if (!d || !d->valid)
            return QURT_E_STATE;
        if (!qurtplane::isPlane(image, d->w, d->h))
            return QURT_E_ARG;
        qurtplane::prepareResultPlane(mask, d->w, d->h);
        cv::Mat below, above, dev, fail;
        cv::subtract(d->lo, image, below);   // saturating: 0 when inside
        cv::subtract(image, d->hi, above);
        cv::max(below, above, dev);
        cv::compare(dev, d->limit, fail, cv::CMP_GT);
        fail &= d->checked;
        mask.setTo(255, fail);
        return cv::countNonZero(fail);
    } catch (...) {
        return QURT_E_INTERNAL;
    }
}

void GrayMatch::Clear()
{
    d.reset();
}

bool GrayMatch::IsValid() const
{
    return d && d->valid;
}

size_t GrayMatch::MemoryBytes() const
{
    using qurtplane::matBytes;
    return d ? matBytes(d->mask) + matBytes(d->templates) + matBytes(d->lo) + matBytes(d->hi) + matBytes(d->checked)
             : 0;
}
