#include "roichangerecords.h"

#include "cammersingleton.h"
#include "cammerviewdata.h"
#include "lanstr.h"
#include "roieditor.h"
#include "roiparampack.h"

#include <algorithm>

// The parameter panel leaves the three position parameters unnamed; the
// change record names p1 the positioning accuracy, p2 the least match and
// p3 the search speed, and the added-ROI record uses the same meaning.
namespace {

int clampedCount(const CammerSingleton& s, int d)
{
    return std::max(0, std::min(s.roiCount[d], CAMMER_ROIS));
}

QString num(int v)
{
    return QString::number(v);
}

// The grey limits of a spot ROI as the parameter panel shows and sets them:
// the minimum in byte 0 of its third parameter, the maximum in byte 1.
int spotMinGrey(int p3)
{
    return roiparam::byteOf(p3, 0);
}
int spotMaxGrey(int p3)
{
    return roiparam::byteOf(p3, 1);
}

// The function's name as the parameter panel's function button shows it.
QString funcName(int type)
{
    return roiparam::funcCaption(type >= 0 && type < FUNC_TYPE_COUNT ? type : FUNC_DEFECT);
}

// One "from %1 to %2" phrase, empty when the value did not change.
QString phrase(int textId, int before, int after)
{
    return before == after ? QString() : lanStr(textId).arg(num(before), num(after));
}

struct ParamPart
{
    QString text;
    bool anyPhrase = false;
};

ParamPart changedParams(const CammerSingleton& o, const CammerSingleton& n, int d, int r)
{
    const int type = n.funcType[d][r];
    const int a0 = o.paramA[d][r], a1 = n.paramA[d][r];
    const int b0 = o.paramB[d][r], b1 = n.paramB[d][r];
    const int c0 = o.paramC[d][r], c1 = n.paramC[d][r];
    ParamPart part;
    switch (type) {
    case FUNC_DEFECT: {
        const QString s1 = phrase(94, a0, a1), s2 = phrase(95, b0, b1), s3 = phrase(96, c0, c1);
        part.anyPhrase = !(s1 + s2 + s3).isEmpty();
        part.text = lanStr(97).arg(s1, s2, s3);
        break;
    }
    case FUNC_SPOT: {
        const QString s1 = phrase(85, spotMinGrey(c0), spotMinGrey(c1));
        const QString s2 = phrase(86, spotMaxGrey(c0), spotMaxGrey(c1));
        const QString s3 = phrase(87, a0, a1), s4 = phrase(88, b0, b1);
        part.anyPhrase = !(s1 + s2 + s3 + s4).isEmpty();
        part.text = lanStr(89).arg(s1, s2, s3, s4);
        break;
    }
    case FUNC_IGNORE:
        part.text = lanStr(17);
        break;
    case FUNC_POSITION: {
        const QString s1 = phrase(90, a0, a1), s2 = phrase(91, b0, b1), s3 = phrase(92, c0, c1);
        part.anyPhrase = !(s1 + s2 + s3).isEmpty();
        part.text = lanStr(93).arg(s1, s2, s3);
        break;
    }
    default:
        break;
    }
    return part;
}

// The record of a ROI kept in both sets; empty when nothing worth a record changed.
QString keptRoiRecord(const CammerSingleton& o, const CammerSingleton& n, int d, int r, bool* positionTouched)
{
    const int kind = n.shapeKind[d][r];
    const bool geometry = !sameRoiGeometry(o, n, d, r, kind);
    const int oldType = o.funcType[d][r], newType = n.funcType[d][r];
    QString funcPart;
    if (oldType == newType) {
        funcPart = lanStr(84);
    } else {
        funcPart = lanStr(82) + funcName(oldType) + lanStr(83);
        if (oldType == FUNC_POSITION)
            *positionTouched = true;
    }
    if (newType == FUNC_POSITION)
        *positionTouched = true;
    const ParamPart params = changedParams(o, n, d, r);
    const bool recordedType = newType == FUNC_DEFECT || newType == FUNC_SPOT || newType == FUNC_POSITION;
    if (!geometry && !(recordedType && params.anyPhrase))
        return QString();
    return lanStr(99).arg(roiShapeCaption(kind), num(r + 1), funcPart, params.text,
                          geometry ? lanStr(98) : QString());
}

} // namespace

QString roiRecordPrefix(int camera, int detect, int sysFun)
{
    int row = 263 + detect;
    if (sysFun == 1 || sysFun == 2)
        row = 372 + detect;
    else if (sysFun == 3)
        row = 477 + detect;
    return lanStr(73).arg(num(camera + 1), lanStr(row));
}

QString roiShapeCaption(int kind)
{
    if (kind == ROI_KIND_RECT)
        return lanStr(74);
    if (kind == ROI_KIND_CIRCLE)
        return lanStr(75);
    return lanStr(76);
}

QString newRoiDescription(const CammerSingleton& s, int d, int r)
{
    const int a = s.paramA[d][r], b = s.paramB[d][r], c = s.paramC[d][r];
    switch (s.funcType[d][r]) {
    case FUNC_DEFECT:
        // sensitivity, filter size, alarm area
        return lanStr(78).arg(num(a), num(c), num(b));
    case FUNC_SPOT:
        return lanStr(77).arg(num(spotMinGrey(c)), num(spotMaxGrey(c)), num(a), num(b));
    case FUNC_IGNORE:
        return lanStr(17);
    case FUNC_POSITION:
        // search speed, positioning accuracy, least match
        return lanStr(79).arg(num(c), num(a), num(b));
    default:
        // no description of its own: the function's name
        return funcName(s.funcType[d][r]);
    }
}

RoiChangeRecords roiChangeRecords(const CammerSingleton& saved, const CammerSingleton& edited, int camera,
                                  int detects, int sysFun)
{
    RoiChangeRecords out;
    const int n = std::max(0, std::min(detects, CAMMER_DETECTS));
    for (int d = 0; d < n; ++d) {
        const QString prefix = roiRecordPrefix(camera, d, sysFun);
        const int nOld = clampedCount(saved, d), nNew = clampedCount(edited, d);
        for (int r = 0; r < std::max(nOld, nNew); ++r) {
            QString body;
            if (r >= nOld) {
                body = lanStr(80).arg(roiShapeCaption(edited.shapeKind[d][r]), num(r + 1),
                                      newRoiDescription(edited, d, r));
                if (edited.funcType[d][r] == FUNC_POSITION)
                    out.positionTouched = true;
            } else if (r >= nNew) {
                body = lanStr(81).arg(roiShapeCaption(saved.shapeKind[d][r]), num(r + 1),
                                      funcName(saved.funcType[d][r]));
                if (saved.funcType[d][r] == FUNC_POSITION)
                    out.positionTouched = true;
            } else {
                body = keptRoiRecord(saved, edited, d, r, &out.positionTouched);
            }
            if (!body.isEmpty())
                out.texts << prefix + body;
        }
    }
    return out;
}
