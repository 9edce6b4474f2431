#pragma once
// Synthetic grey frames for the vision tests.

#include <opencv2/core.hpp>
#include <opencv2/imgproc.hpp>

// A smooth textured frame, the same for the same seed: gentle enough that half a
// pixel of residual offset changes a pixel by less than two grey levels, textured
// enough to be found.
inline cv::Mat smoothFrame(int w, int h, int seed)
{
    cv::RNG rng(static_cast<uint64>(seed));
    cv::Mat small(h / 48 + 2, w / 48 + 2, CV_32F);
    rng.fill(small, cv::RNG::UNIFORM, 0, 1);
    cv::Mat big;
    cv::resize(small, big, cv::Size(w, h), 0, 0, cv::INTER_CUBIC);
    cv::GaussianBlur(big, big, cv::Size(0, 0), 20);
    cv::normalize(big, big, 40, 215, cv::NORM_MINMAX);
    cv::Mat out;
    big.convertTo(out, CV_8U);
    return out;
}
