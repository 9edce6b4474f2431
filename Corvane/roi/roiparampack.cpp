#include "roiparampack.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QCoreApplication>

#include <algorithm>
#include <cmath>

namespace roiparam {

namespace {
SliderSetup setup(int min, int max, int value, const QString& name)
{
    SliderSetup s;
    s.apply = true;
    s.min = min;
    s.max = max;
    s.value = value;
    s.name = name;
    return s;
}

int truncSqrt(int v)
{
    return v > 0 ? static_cast<int>(std::sqrt(static_cast<double>(v))) : 0;
}
} // namespace

int withHalf(int p, bool high, int v)
{
    unsigned u = static_cast<unsigned>(p);
    const unsigned half = static_cast<unsigned>(v) & 0xFFFFu;
    if (high)
        u = (u & 0x0000FFFFu) | (half << 16);
    else
        u = (u & 0xFFFF0000u) | half;
    return static_cast<int>(u);
}

int withByte(int p, int i, int v)
{
    const unsigned shift = 8u * static_cast<unsigned>(i);
    unsigned u = static_cast<unsigned>(p) & ~(0xFFu << shift);
    u |= (static_cast<unsigned>(v) & 0xFFu) << shift;
    return static_cast<int>(u);
}

bool isHalfPacked(int type, int index)
{
    switch (index) {
    case 0: return type == 9 || type == 11;
    case 1: return type == 7 || type == 8 || type == 9 || type == 11;
    case 2: return type == 9 || type == 10 || type == 11;
    case 3: return type == 9;
    default: return false;
    }
}

bool hasSecondPage(int type)
{
    return type == 1 || type == 7 || type == 8 || type == 9 || type == 10 || type == 11;
}

QString funcCaption(int type)
{
    switch (type) {
    case 1: return lanStr(15);
    case 2: return lanStr(17);
    case 3: return lanStr(21);
    case 4: return lanStr(392);
    case 5: return lanStr(393);
    case 6: return lanStr(398);
    case 7: return lanStr(521);
    case 8: return lanStr(626);
    case 9: return QCoreApplication::translate("CammerWidget", "颜色斑点");
    case 10: return QCoreApplication::translate("CammerWidget", "AI缺陷");
    case 11: return QCoreApplication::translate("CammerWidget", "温度检测");
    default: return lanStr(25);
    }
}

PanelPageSetup firstPage(int type, const int p[4], const WizardPara& s)
{
    PanelPageSetup g;
    SliderSetup* sl = g.slider;
    const QString reserved = lanStr(16);
    switch (type) {
    case 1:
        sl[Sensitivity] = setup(0, 999999, p[0], lanStr(13));
        sl[Area] = setup(0, 999999, p[1], lanStr(14));
        sl[MinSize] = setup(0, 255, byteOf(p[2], 0), lanStr(10));
        break;
    case 2:
        sl[Sensitivity] = setup(0, 255, p[0], reserved);
        sl[Area] = setup(0, 255, p[1], reserved);
        sl[MinSize] = setup(0, 255, p[2], reserved);
        break;
    case 3:
        sl[Sensitivity] = setup(0, 100, p[0], reserved);
        sl[Area] = setup(0, 10, p[1], reserved);
        sl[MinSize] = setup(0, 10, p[2], reserved);
        break;
    case 4:
    case 5:
        sl[Sensitivity] = setup(0, 255, p[0], lanStr(type == 4 ? 11 : 10));
        sl[Area] = setup(0, 50000, p[1], lanStr(13));
        sl[MinSize] = setup(0, 50000, p[2], lanStr(14));
        break;
    case 6:
        sl[Sensitivity] = setup(0, 100, p[0], lanStr(362));
        sl[Area] = setup(0, 50000, p[1], lanStr(24));
        sl[MinSize] = setup(0, 255, p[2], reserved);
        break;
    case 7:
    case 8:
        sl[Sensitivity] = setup(0, 255, p[0], lanStr(type == 7 ? 10 : 11));
        sl[Area] = setup(0, 100, lo16(p[1]), lanStr(627));
        sl[MinSize] = setup(1, 100, p[2], lanStr(22));
        break;
    case 9:
        sl[Sensitivity] = setup(0, 255, lo16(p[0]), QCoreApplication::translate("CammerWidget", "红色最小"));
        sl[Area] = setup(0, 255, lo16(p[1]), QCoreApplication::translate("CammerWidget", "绿色最小"));
        sl[MinSize] = setup(0, 255, lo16(p[2]), QCoreApplication::translate("CammerWidget", "蓝色最小"));
        sl[Reserve] = setup(0, 50000, lo16(p[3]), QCoreApplication::translate("CammerWidget", "面积最小"));
        break;
    case 10:
        sl[Sensitivity] = setup(1, 100, p[0], QCoreApplication::translate("CammerWidget", "相似度"));
        sl[Area] = setup(1, 50000, p[1], QCoreApplication::translate("CammerWidget", "报警面积"));
        sl[MinSize] = setup(1, 4, lo16(p[2]), QCoreApplication::translate("CammerWidget", "最小尺寸"));
        break;
    case 11:
        sl[Sensitivity] = setup(-40, 600, slo16(p[0]), lanStr(569));
        sl[Area] = setup(-40, 600, slo16(p[1]), lanStr(568));
        sl[MinSize] = setup(0, 100, slo16(p[2]), lanStr(571));
        break;
    default: // the defect type, and any value that is no type
        sl[Sensitivity] = setup(s.defectSensitivityMin, s.defectSensitivityMax, p[0], lanStr(23));
        sl[Area] = setup(s.defectAreaMin, s.defectAreaMax, p[1], lanStr(24));
        sl[MinSize] = setup(1, 10, p[2], lanStr(22));
        break;
    }
    g.funcCaption = funcCaption(type >= 0 && type <= 11 ? type : 0);
    return g;
}

PanelPageSetup secondPage(int type, const int p[4])
{
    PanelPageSetup g;
    SliderSetup* sl = g.slider;
    switch (type) {
    case 1:
        sl[MinSize] = setup(0, 255, byteOf(p[2], 1), lanStr(11));
        break;
    case 7:
    case 8:
        sl[Area] = setup(0, 100, hi16(p[1]), lanStr(628));
        break;
    case 9:
        sl[Sensitivity] = setup(0, 255, hi16(p[0]), QCoreApplication::translate("CammerWidget", "红色最大"));
        sl[Area] = setup(0, 255, hi16(p[1]), QCoreApplication::translate("CammerWidget", "绿色最大"));
        sl[MinSize] = setup(0, 255, hi16(p[2]), QCoreApplication::translate("CammerWidget", "蓝色最大"));
        sl[Reserve] = setup(0, 50000, hi16(p[3]), QCoreApplication::translate("CammerWidget", "面积最大"));
        break;
    case 10:
        sl[MinSize] = setup(1, 8, hi16(p[2]), QCoreApplication::translate("CammerWidget", "缩小倍数"));
        break;
    case 11:
        sl[Sensitivity] = setup(1, 3, shi16(p[0]), lanStr(679));
        sl[Area] = setup(-100, 100, shi16(p[1]), lanStr(574));
        sl[MinSize] = setup(-100, 100, shi16(p[2]), lanStr(573));
        break;
    default:
        break;
    }
    return g;
}

SliderWrite applySlider(SliderId slider, int t, bool second, int v, int p[4])
{
    SliderWrite w;
    switch (slider) {
    case Sensitivity:
        w.runTest = true;
        if (t == 9 || t == 11) {
            p[0] = withHalf(p[0], second, v);
        } else {
            p[0] = v;
            if (t == 1) {
                w.setHint = true;
                w.hint = truncSqrt(v);
            }
        }
        break;
    case Area:
        w.runTest = true;
        w.clearHint = true;
        if (t == 7 || t == 8 || t == 9 || t == 11) {
            p[1] = withHalf(p[1], second, v);
        } else {
            p[1] = v;
            w.setHint = true;
            w.hint = truncSqrt(v);
        }
        break;
    case MinSize:
        w.runTest = true;
        if (t == 1) {
            p[2] = withByte(p[2], second ? 1 : 0, v);
        } else if (t == 9 || t == 10 || t == 11) {
            p[2] = withHalf(p[2], second, v);
        } else {
            p[2] = v;
            w.setHint = true;
            w.hint = v;
        }
        break;
    case Reserve:
        if (t == 9)
            p[3] = withHalf(p[3], second, v);
        else
            p[3] = v;
        break;
    default:
        break;
    }
    return w;
}

bool initialParams(int type, int& p1, int& p2, int& p3, int& p4, const WizardPara& s)
{
    switch (type) {
    case 1: p1 = 80; p2 = 500; p3 = withByte(0, 1, 50); p4 = 0; return true;
    case 2: p1 = 0; p2 = 0; p3 = 30; return true;
    case 3: p1 = 10; p2 = 0; p3 = 1; return true;
    case 4: p1 = 50; p2 = 0; p3 = 1000; return true;
    case 5: p1 = 200; p2 = 0; p3 = 1000; return true;
    case 6: p1 = 80; return true;
    case 7:
    case 8: p1 = 128; p2 = pack16(1, 100); p3 = 1; return true;
    case 9: p1 = pack16(1, 100); p2 = pack16(1, 100); p3 = pack16(1, 100); p4 = pack16(0, 1000); return true;
    case 10: p1 = 20; p2 = 100; p3 = pack16(1, 1); return true;
    case 11: p1 = pack16(80, 1); p2 = pack16(120, 20); p3 = 90; return true;
    default:
        p1 = s.defectSensitivity;
        p2 = s.defectArea;
        p3 = s.defect_minWH;
        return type == 0;
    }
}

bool funcEnabled(int type, const WizardPara& s)
{
    switch (type) {
    case 0: return s.isUseTempMatch != 0;
    case 1: return s.isUseThreshold != 0;
    case 2: return s.isUseIngore != 0;
    case 3: return s.isUseFindShape != 0;
    case 4: return s.isUseBlackArea != 0;
    case 5: return s.isUseWhiteArea != 0;
    case 6: return s.isUseSURF != 0;
    case 7: return s.isUseWhiteNumber != 0;
    case 8: return s.isUseBlackNumber != 0;
    case 9: return s.isUseColorSpot != 0;
    case 10: return s.isUseAiDiff != 0;
    case 11: return s.isUseTemperature != 0;
    default: return false;
    }
}

int nextEnabledFunc(int t, const WizardPara& s)
{
    const int from = t >= 0 && t <= 11 ? t : 11;
    for (int step = 1; step <= 12; ++step) {
        const int c = (from + step) % 12;
        if (funcEnabled(c, s))
            return c;
    }
    return t;
}

int firstRoiFunc(const WizardPara& s)
{
    static const int order[] = {1, 4, 5, 6, 7, 8, 9, 10, 11};
    for (int t : order) {
        if (funcEnabled(t, s))
            return t;
    }
    return 0;
}

bool anyExtraFuncEnabled(const WizardPara& s)
{
    for (int t = 1; t <= 11; ++t) {
        if (funcEnabled(t, s))
            return true;
    }
    return false;
}

} // namespace roiparam
