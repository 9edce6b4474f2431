#pragma once
// Private to the QURT library: the checks and set-up every matcher does on its planes.

#include <opencv2/core.hpp>

#include <vector>

namespace qurtplane {

// Pixel bytes of a matrix and of a list of them.
inline size_t matBytes(const cv::Mat& m)
{
    return m.empty() ? 0 : m.total() * m.elemSize();
}

inline size_t matBytes(const std::vector<cv::Mat>& list)
{
    size_t n = 0;
    for (const cv::Mat& m : list)
        n += matBytes(m);
    return n;
}

// An 8-bit single-channel w x h image.
inline bool isPlane(const cv::Mat& m, int w, int h)
{
    return !m.empty() && m.type() == CV_8UC1 && m.cols == w && m.rows == h;
}

// The 0/255 plane of the pixels a model looks at: every pixel when `mask` is empty, else the
// non-zero ones. False (and `out` untouched) when a given mask is not an 8-bit w x h plane.
inline bool checkedPixels(const cv::Mat& mask, int w, int h, cv::Mat& out)
{
    if (mask.empty()) {
        out = cv::Mat(h, w, CV_8UC1, cv::Scalar(255));
        return true;
    }
    if (!isPlane(mask, w, h))
        return false;
    cv::compare(mask, 0, out, cv::CMP_NE);
    return true;
}

// The caller's result plane gets failing pixels set to 255. A plane of the right size and type
// is kept as it is (the caller may collect several results in it); anything else starts black.
inline void prepareResultPlane(cv::Mat& result, int w, int h)
{
    if (result.rows != h || result.cols != w || result.type() != CV_8UC1)
        result = cv::Mat::zeros(h, w, CV_8UC1);
}

}  // namespace qurtplane
