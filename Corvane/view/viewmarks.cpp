#include "viewmarks.h"

#include "cammersingleton.h"
#include "viewscale.h"

#include <cstring>

namespace viewmarks {

void fillPixels(std::uint32_t* dst, const unsigned char* frame, int W, int H, bool colour)
{
    if (W <= 0 || H <= 0)
        return;
    const size_t n = static_cast<size_t>(W) * static_cast<size_t>(H);
    if (colour) {
        std::memcpy(dst, frame, n * 4);
        return;
    }
    for (size_t i = 0; i < n; ++i)
        dst[i] = static_cast<std::uint32_t>(frame[i]) * 0x010101u;
}

int markMasked(std::uint32_t* pixels, int W, int H, const unsigned char* mask, const QRect& rect,
               std::uint32_t colour)
{
    const QRect r = viewscale::clipToFrame(rect, W, H);
    if (r.isEmpty())
        return 0;
    int changed = 0;
    const int x1 = r.left(), x2 = r.right();
    for (int y = r.top(); y <= r.bottom(); ++y) {
        const size_t row = static_cast<size_t>(y) * static_cast<size_t>(W);
        const unsigned char* m = mask + row;
        std::uint32_t* p = pixels + row;
        int x = x1;
        // Failure and ignore points are sparse: eight mask bytes at a time
        // are skipped while they are all zero.
        while (x <= x2) {
            if (x + 8 <= x2 + 1) {
                std::uint64_t eight;
                std::memcpy(&eight, m + x, sizeof(eight));
                if (eight == 0) {
                    x += 8;
                    continue;
                }
            }
            if (m[x]) {
                p[x] = colour;
                ++changed;
            }
            ++x;
        }
    }
    return changed;
}

QRect roiImageRect(const CammerSingleton& s, int d, int r, bool* known)
{
    *known = true;
    switch (s.shapeKind[d][r]) {
    case ROI_KIND_RECT:
        return s.rects[d][r].imageRect;
    case ROI_KIND_CIRCLE:
        return s.circles[d][r].imageRect;
    case ROI_KIND_POLYGON:
        return s.polygon(d, r).imageRect;
    default:
        *known = false;
        return QRect();
    }
}

bool failurePointsShown(int screenState, int source, int blinkPhase, bool passed, bool showTimerActive)
{
    const bool whileShown = !passed && showTimerActive;
    if (screenState == 2 && source == 1)
        return blinkPhase == 0 ? true : whileShown;
    return whileShown;
}

bool ignorePointsShown(int screenState, int source)
{
    return source == 0 || (screenState == 2 && source == 1);
}

bool templateInsteadOfFrame(bool showSwitch, bool passed, int screenState, int source, int blinkPhase)
{
    return showSwitch && !passed && screenState == 2 && source == 1 && blinkPhase == 1;
}

bool resultAndRoisShown(int screenState, int source)
{
    return screenState == 0 || screenState == 1 || source == 0 || (source == 1 && screenState == 2);
}

bool bigResultShown(int screenState, int source)
{
    return screenState == 1 || (source == 1 && (screenState == 0 || screenState == 2));
}

} // namespace viewmarks
