#pragma once
// The marks the camera view writes into its 32-bit paint buffer (failure
// points, ignore points, test preview), the rules that decide which are shown,
// and the image rectangles they cover. Pure functions over plain buffers.

#include <QRect>

#include <cstdint>

class CammerSingleton;

namespace viewmarks {

constexpr std::uint32_t kRed = 0xFF0000u;
constexpr std::uint32_t kYellow = 0xFFFF00u;
constexpr std::uint32_t kCyan = 0x00FFFFu;

// The frame as 32-bit pixels: a colour frame copied, a grey frame expanded
// (g -> g * 0x010101). `frame` holds W * H * (colour ? 4 : 1) bytes.
void fillPixels(std::uint32_t* dst, const unsigned char* frame, int W, int H, bool colour);

// Every pixel of `rect` (inclusive image rectangle) whose mask byte is
// non-zero becomes `colour`; the rectangle is cut to the frame first. The mask
// and the buffer are W * H, row after row. Returns the pixels changed.
int markMasked(std::uint32_t* pixels, int W, int H, const unsigned char* mask, const QRect& rect,
               std::uint32_t colour);

// The image bounding rectangle of ROI r of detect d (inclusive). A ROI of a
// kind other than rectangle, polygon and ring has none: `known` is false and
// the caller keeps the previous ROI's rectangle.
QRect roiImageRect(const CammerSingleton& set, int d, int r, bool* known);

// Whether the failure points of failed ROIs are shown.
bool failurePointsShown(int screenState, int source, int blinkPhase, bool passed, bool showTimerActive);
// Whether the ignore points under the ROIs are shown.
bool ignorePointsShown(int screenState, int source);
// Whether the view shows template 0 instead of the marked frame (the alarm
// blink of "isShowSwitch").
bool templateInsteadOfFrame(bool showSwitch, bool passed, int screenState, int source, int blinkPhase);
// Whether the result and the ROIs are painted at all.
bool resultAndRoisShown(int screenState, int source);
// Whether the big OK/NG text is painted.
bool bigResultShown(int screenState, int source);

} // namespace viewmarks
