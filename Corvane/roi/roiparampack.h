#pragma once
// How the four integer parameters of a ROI carry each function type's values,
// which slider of the camera view's parameter panel shows which value on which
// page (the published description of a ROI's parameters follows the same
// pages), the starting parameters of a new ROI, and the order in which function
// types are offered. Pure functions: no widget, no store.
//
// Packed parameters: two 16-bit halves (lo = bits 0-15, hi = bits 16-31) for
// p1 of types 9 and 11, p2 of 7, 8, 9 and 11, p3 of 9, 10 and 11, p4 of 9;
// bytes for p3 of type 1 (byte 0 on the first page, byte 1 on the second,
// bytes 2 and 3 kept). The halves of type 11 are signed 16-bit values.

#include <QString>

class WizardPara;

namespace roiparam {

// The four sliders of the panel, in row order.
enum SliderId { Sensitivity = 0, Area = 1, MinSize = 2, Reserve = 3, SliderCount = 4 };

// ---- halves and bytes
inline int lo16(int p) { return p & 0xFFFF; }
inline int hi16(int p) { return static_cast<int>((static_cast<unsigned>(p) >> 16) & 0xFFFFu); }
inline int slo16(int p) { return static_cast<short>(static_cast<unsigned short>(p & 0xFFFF)); }
inline int shi16(int p) { return static_cast<short>(static_cast<unsigned short>(hi16(p))); }
inline int byteOf(int p, int i) { return static_cast<int>((static_cast<unsigned>(p) >> (8 * i)) & 0xFFu); }
// p with one half replaced by the low 16 bits of v.
int withHalf(int p, bool high, int v);
// p with byte i replaced by the low 8 bits of v.
int withByte(int p, int i, int v);
// Two halves into one parameter.
inline int pack16(int lo, int hi) { return withHalf(withHalf(0, false, lo), true, hi); }

// Whether a type's parameter `index` (0..3 for p1..p4) holds two 16-bit halves.
bool isHalfPacked(int type, int index);
// Whether the halves of a type are read as signed numbers.
inline bool halvesSigned(int type) { return type == 11; }

// ---- slider pages
struct SliderSetup
{
    bool apply = false; // the page sets this slider
    int min = 0;
    int max = 0;
    int value = 0;
    QString name;
};
struct PanelPageSetup
{
    SliderSetup slider[SliderCount];
    QString funcCaption; // caption of the function button (first page only)
};

// The first page for a type (unknown types as type 0): ranges, values drawn
// from p[0..3] and captions. The defect ranges come from the settings.
PanelPageSetup firstPage(int type, const int p[4], const WizardPara& settings);
// The second page: only the sliders that page changes (types 1, 7, 8, 9, 10, 11).
PanelPageSetup secondPage(int type, const int p[4]);
// Types that have a second page (the parameter-switch button is shown).
bool hasSecondPage(int type);

// What a slider change does besides storing the value.
struct SliderWrite
{
    bool runTest = false;   // run a test evaluation of the ROI
    bool clearHint = false; // the drawing hint is set to 0 first
    bool setHint = false;   // the drawing hint is set to `hint` and its timer started
    int hint = 0;
};
// Stores slider value v into p[0..3] for a ROI of `type` on the given page.
SliderWrite applySlider(SliderId slider, int type, bool secondPage, int v, int p[4]);

// ---- new ROIs and function types
// Starting parameters of a ROI of `type`; p4 (and others marked unchanged)
// keep their value. False (p1..p3 as for type 0) for a type outside 0..11.
bool initialParams(int type, int& p1, int& p2, int& p3, int& p4, const WizardPara& settings);
// The function type switch of a type ("isUseTempMatch" ... "isUseTemperature").
bool funcEnabled(int type, const WizardPara& settings);
// Next enabled type after t in the cyclic order 0..11; t itself when no other
// is enabled (and t when none at all is).
int nextEnabledFunc(int t, const WizardPara& settings);
// Type of the first ROI of an empty detect: spot, black area, white area,
// similarity, white count, black count, colour spot, AI defect, temperature
// in this order when enabled, else defect.
int firstRoiFunc(const WizardPara& settings);
// Whether any type other than defect is enabled (the function button shows).
bool anyExtraFuncEnabled(const WizardPara& settings);
// Display name of a type on the function button.
QString funcCaption(int type);

} // namespace roiparam
