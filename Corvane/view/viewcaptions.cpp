#include "viewcaptions.h"

#include "lanstr.h"
#include "roiparampack.h"
#include "wizardpara.h"

#include <QCoreApplication>

using namespace roiparam;

namespace viewcaptions {

namespace {
QString n(int v)
{
    return QString::number(v);
}
} // namespace

QString detectName(int k, int sysFun)
{
    if (k < 0 || k > 7)
        return QString();
    if (sysFun == 1 || sysFun == 2)
        return k <= 3 ? lanStr(372 + k) : QString();
    if (sysFun == 3)
        return lanStr(477 + k);
    return k <= 1 ? lanStr(263 + k) : QString();
}

QString roiLimits(int t, const int p[4], bool tpl, const WizardPara& s)
{
    switch (t) {
    case 0:
        if (s.isShowAll == 0) {
            return tpl ? QStringLiteral("%1, %2, %3").arg(n(p[0]), n(s.defect_areaMin), n(s.defect_minWH))
                       : n(s.defect_areaMin);
        }
        return tpl ? QStringLiteral("%1,%2,%3").arg(n(p[0]), n(p[1]), n(p[2])) : n(p[1]);
    case 1:
        return tpl ? QStringLiteral("%1--%2,%3--%4").arg(n(p[0]), n(p[1]), n(byteOf(p[2], 0)), n(byteOf(p[2], 1)))
                   : QStringLiteral("%1--%2").arg(n(p[0]), n(p[1]));
    case 4:
    case 5:
        return tpl ? QStringLiteral("%1, %2").arg(n(byteOf(p[0], 0)), n(p[1]))
                   : QStringLiteral("%1--%2").arg(n(p[1]), n(p[2]));
    case 6:
        return n(p[0]);
    case 7:
    case 8:
        return tpl ? QStringLiteral("%1,%2--%3,%4").arg(n(byteOf(p[0], 0)), n(lo16(p[1])), n(hi16(p[1])), n(p[2]))
                   : QStringLiteral("%1--%2").arg(n(lo16(p[1])), n(hi16(p[1])));
    case 9:
        return QStringLiteral("%1, %2").arg(n(lo16(p[3])), n(hi16(p[3])));
    case 11:
        return QStringLiteral("%1, %2").arg(n(slo16(p[0])), n(slo16(p[1])));
    default:
        return n(p[1]);
    }
}

QString failImageLimits(int t, const int p[4], const WizardPara& s)
{
    switch (t) {
    case 0:
        return s.isShowAll == 0 ? n(s.defect_areaMin) : n(p[1]);
    case 1:
        return QStringLiteral("%1--%2").arg(n(p[0]), n(p[1]));
    case 6:
        return n(p[0]);
    case 7:
    case 8:
        return QStringLiteral("%1--%2").arg(n(lo16(p[1])), n(hi16(p[1])));
    case 9:
        return QStringLiteral("%1, %2").arg(n(lo16(p[3])), n(hi16(p[3])));
    case 11:
        return QStringLiteral("%1, %2").arg(n(slo16(p[0])), n(slo16(p[1])));
    default:
        return n(p[1]);
    }
}

QString roiCaption(int number, int roisInDetect, const QString& limits, int value)
{
    if (roisInDetect > 10)
        return QStringLiteral("%1: %2").arg(n(number), n(value));
    return QStringLiteral("%1: %2 / %3 ").arg(n(number), limits, n(value));
}

HeaderState headerState(const HeaderInput& in)
{
    HeaderState h;
    h.pen = Qt::green;
    if (in.source == 0) {
        h.pen = Qt::red;
        h.text = QCoreApplication::translate("CammerWidget", "模板 设定中");
    } else if (in.runState == 3) {
        h.pen = Qt::red;
        h.text = lanStr(311);
        if (in.tempAlarm)
            h.text += QStringLiteral("   ") + QStringLiteral("温度报警");
    } else if (in.recheckPending) {
        h.text = QCoreApplication::translate("CammerWidget", "%1次重检中").arg(in.recheckTimes - in.recheckLeft);
    } else if (in.detectState & 0x0F) {
        switch (in.detectState) {
        case 1: h.text = lanStr(529); break;
        case 2: h.text = lanStr(312); break;
        case 4: h.text = lanStr(528); break;
        default: break;
        }
    } else if (in.detectState & 0xF0) {
        h.pen = Qt::cyan;
        switch (in.detectState) {
        case 16: h.text = QCoreApplication::translate("CammerWidget", "等待中"); break;
        case 32: h.text = lanStr(310); break;
        case 64: h.text = QCoreApplication::translate("CammerWidget", "取样完"); break;
        default: break;
        }
    }
    return h;
}

QString fill(QString format, const QStringList& args)
{
    // One pass, so that a value holding "%1" is never replaced again.
    QString out;
    out.reserve(format.size() + 16);
    const int n = format.size();
    for (int i = 0; i < n; ++i) {
        const QChar c = format[i];
        if (c != QLatin1Char('%') || i + 1 >= n || !format[i + 1].isDigit()) {
            out += c;
            continue;
        }
        int number = format[i + 1].digitValue();
        int used = 1;
        if (i + 2 < n && format[i + 2].isDigit()) {
            const int two = number * 10 + format[i + 2].digitValue();
            if (two >= 1 && two <= args.size()) {
                number = two;
                used = 2;
            }
        }
        if (number >= 1 && number <= args.size()) {
            out += args[number - 1];
            i += used;
        } else if (number >= 1) {
            i += used; // a value this text does not get: nothing
        } else {
            out += c;
        }
    }
    return out;
}

QString groupCaption(const QString& group)
{
    return lanStr(557) + QLatin1Char(' ') + group;
}

QString countdownText(float remaining)
{
    if (remaining <= 0.02f)
        return QString();
    return QString::number(static_cast<double>(remaining), 'g', 3);
}

} // namespace viewcaptions
