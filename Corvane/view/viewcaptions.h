#pragma once
// The texts the camera view paints: detect names, ROI captions with their
// limits, the alarm-image labels and the header's state text. Pure functions
// over the settings and the language table.

#include <QColor>
#include <QString>
#include <QStringList>

class WizardPara;

namespace viewcaptions {

// Name of detect k by I/O mode ("sysFun"): left/right modes, multi-output
// mode, else product and mould.
QString detectName(int k, int sysFun);

// Limits of a ROI of function type t with parameters p[0..3]: on the
// template page (templatePage) or on the live and result views.
QString roiLimits(int t, const int p[4], bool templatePage, const WizardPara& settings);
// Limits on the alarm image.
QString failImageLimits(int t, const int p[4], const WizardPara& settings);

// "%1: %2 / %3 " (ROI number, limits, measured value) for a detect of at most
// 10 ROIs, else "%1: %2" (number and value).
QString roiCaption(int number, int roisInDetect, const QString& limits, int value);

// The current parameter group's name after its label, as the first view's
// header shows it.
QString groupCaption(const QString& group);

// The state text of the header and its pen.
struct HeaderState
{
    QString text;
    QColor pen;
};
struct HeaderInput
{
    int source = -1;
    int runState = 1;
    bool tempAlarm = false;
    bool recheckPending = false;
    int recheckTimes = 0; // "reCheckTimes" of the detect's slot
    int recheckLeft = 0;
    int detectState = 1;
};
HeaderState headerState(const HeaderInput& in);

// %1, %2, ... of `format` replaced by the arguments in order; a placeholder
// the format lacks simply takes nothing (texts differ between languages in
// how many values they show).
QString fill(QString format, const QStringList& args);

// Text of the delay countdown; empty when nothing is drawn (0.02 s or less).
QString countdownText(float remaining);

} // namespace viewcaptions
