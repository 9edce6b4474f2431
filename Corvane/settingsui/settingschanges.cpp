#include "settingschanges.h"

#include "lanstr.h"

#include <QCoreApplication>

#include <cstring>

namespace {
// How one changed setting reads in the record.
enum class Form {
    Delay,  // language text 236: "，%1延时从%2改为%3"
    Recheck, // language text 239
    Value,  // language text 245: "，%1从%2改为%3"
    Switch, // language text 240 with "启用" / "不用"
};

struct Row
{
    Form form;
    int label;                 // language text of the label; -1: text below
    const char* trLabel;       // a label translated through Qt (when label is -1)
    int WizardPara::*field;    // plain settings
    int entry;                 // array settings: the entry, with arrayField
    int (WizardPara::*arrayField)[9];
};

QString label(const Row& r)
{
    return r.label >= 0 ? lanStr(r.label) : QCoreApplication::translate("WizardParaWidget", r.trLabel);
}

QString piece(Form form, const QString& name, int before, int after)
{
    switch (form) {
    case Form::Delay:
        return lanStr(236).arg(name, QString::number(before), QString::number(after));
    case Form::Recheck:
        return lanStr(239).arg(name, QString::number(before), QString::number(after));
    case Form::Value:
        return lanStr(245).arg(name, QString::number(before), QString::number(after));
    case Form::Switch:
        return lanStr(240).arg(name) + lanStr(after != 0 ? 250 : 251);
    }
    return QString();
}

Row plain(Form form, int labelId, int WizardPara::*field)
{
    return Row{form, labelId, nullptr, field, -1, nullptr};
}

// Rows 13 to 38 of the record, in their order.
const QList<Row>& middleRows()
{
    static const QList<Row> rows = {
        plain(Form::Switch, 271, &WizardPara::isGrayHue),
        plain(Form::Switch, 582, &WizardPara::isImageNormalize),
        plain(Form::Switch, 388, &WizardPara::isAutoWDR),
        plain(Form::Switch, 519, &WizardPara::sysUsage),
        plain(Form::Switch, 196, &WizardPara::isUseTempMatch),
        plain(Form::Switch, 197, &WizardPara::isUseThreshold),
        plain(Form::Switch, 198, &WizardPara::isUseIngore),
        plain(Form::Switch, 199, &WizardPara::isUseFindShape),
        plain(Form::Switch, 200, &WizardPara::isShowAll),
        plain(Form::Switch, 390, &WizardPara::isUseBlackArea),
        plain(Form::Switch, 391, &WizardPara::isUseWhiteArea),
        plain(Form::Switch, 520, &WizardPara::isUseWhiteNumber),
        plain(Form::Switch, 625, &WizardPara::isUseBlackNumber),
        plain(Form::Switch, 397, &WizardPara::isUseSURF),
        plain(Form::Value, 269, &WizardPara::isCom),
        plain(Form::Value, 336, &WizardPara::inTime),
        plain(Form::Value, 166, &WizardPara::preCut),
        plain(Form::Value, 168, &WizardPara::pulse0),
        plain(Form::Value, 169, &WizardPara::pulse1),
        plain(Form::Value, 203, &WizardPara::isUseBackIn),
        plain(Form::Value, 334, &WizardPara::isUseBackOut),
        Row{Form::Value, 273, nullptr, nullptr, 0, &WizardPara::trigOut},
        Row{Form::Value, 274, nullptr, nullptr, 1, &WizardPara::trigOut},
        Row{Form::Value, 275, nullptr, nullptr, 2, &WizardPara::trigOut},
        Row{Form::Value, 281, nullptr, nullptr, 3, &WizardPara::trigOut},
        plain(Form::Switch, 178, &WizardPara::isCloseCut),
    };
    return rows;
}

// Rows 40 to 56, in their order.
const QList<Row>& lateRows()
{
    static const QList<Row> rows = {
        plain(Form::Switch, 192, &WizardPara::isNG0NoCut),
        plain(Form::Switch, 190, &WizardPara::isNG0Pulse),
        plain(Form::Switch, 659, &WizardPara::isNG1Pulse),
        plain(Form::Switch, 193, &WizardPara::isClosePulse),
        plain(Form::Switch, 195, &WizardPara::isSafeDoorDealAlarm),
        plain(Form::Switch, 265, &WizardPara::isAllSafeDoor),
        plain(Form::Switch, 202, &WizardPara::isNG1OK2),
        plain(Form::Value, 185, &WizardPara::numTemp),
        plain(Form::Value, 186, &WizardPara::numPicNG),
        plain(Form::Value, 187, &WizardPara::numPicOK),
        plain(Form::Value, 188, &WizardPara::diffAmpl),
        plain(Form::Value, 213, &WizardPara::cannyT),
        plain(Form::Value, 243, &WizardPara::pydNum),
        plain(Form::Value, 181, &WizardPara::minSpot),
        plain(Form::Value, 403, &WizardPara::angle),
        Row{Form::Switch, -1, QT_TRANSLATE_NOOP("WizardParaWidget", "缺陷检测边缘忽略"),
            &WizardPara::isDefectCannyIngore, -1, nullptr},
        plain(Form::Switch, 170, &WizardPara::isPswUsed),
    };
    return rows;
}
} // namespace

SettingsChanges::SettingsChanges(const WizardPara& live, const WizardPara& edited) : m_before(live), m_after(edited)
{
}

bool SettingsChanges::colourChanged() const
{
    for (int c = 0; c < 8; ++c)
        if (changed(&WizardPara::isColors, c))
            return true;
    return false;
}

bool SettingsChanges::passwordChanged() const
{
    return std::strncmp(m_before.password, m_after.password, WIZARDPARA_PASSWORD_SIZE) != 0;
}

QString SettingsChanges::recordText() const
{
    const WizardPara& a = m_before;
    const WizardPara& b = m_after;
    QString text = lanStr(235);
    auto add = [&text](const Row& r, int before, int after) {
        if (before != after)
            text += piece(r.form, label(r), before, after);
    };
    auto addRows = [&](const QList<Row>& rows) {
        for (const Row& r : rows) {
            if (r.arrayField)
                add(r, (a.*r.arrayField)[r.entry], (b.*r.arrayField)[r.entry]);
            else
                add(r, a.*r.field, b.*r.field);
        }
    };

    add(Row{Form::Delay, 263, nullptr, nullptr, -1, nullptr}, a.trigInDelay[0], b.trigInDelay[0]);
    add(Row{Form::Delay, 264, nullptr, nullptr, -1, nullptr}, a.trigInDelay[1], b.trigInDelay[1]);
    add(Row{Form::Recheck, 264, nullptr, nullptr, -1, nullptr}, a.reCheckTimes[1], b.reCheckTimes[1]);
    addRows({plain(Form::Value, 22, &WizardPara::defect_minWH), plain(Form::Value, 24, &WizardPara::defect_areaMin),
             plain(Form::Switch, 174, &WizardPara::isHalfAuto), plain(Form::Switch, 175, &WizardPara::isUse0),
             plain(Form::Switch, 176, &WizardPara::isFindShape), plain(Form::Switch, 400, &WizardPara::isUpdateTemp)});

    // Every camera's entries, whatever the number of cameras in use.
    struct CameraRow
    {
        int text;
        int (WizardPara::*field)[8];
    };
    const CameraRow cameraRows[5] = {{237, &WizardPara::exposeTime}, {238, &WizardPara::gain},
                                     {246, &WizardPara::sharp},      {247, &WizardPara::contrast},
                                     {365, &WizardPara::gamma}};
    for (int c = 0; c < 8; ++c)
        for (const CameraRow& r : cameraRows)
            if ((a.*r.field)[c] != (b.*r.field)[c])
                text += lanStr(r.text).arg(QString::number(c + 1), QString::number((a.*r.field)[c]),
                                           QString::number((b.*r.field)[c]));

    add(plain(Form::Value, 244, &WizardPara::speed), a.speed, b.speed);
    // The colour switches: the new state of the first camera whose switch changed.
    for (int c = 0; c < 8; ++c) {
        if (changed(&WizardPara::isColors, c)) {
            text += piece(Form::Switch, lanStr(270), 0, b.isColors[c]);
            break;
        }
    }
    addRows(middleRows());
    if (a.isCloseAllow != b.isCloseAllow)
        text += lanStr(240).arg(lanStr(179)) + lanStr(b.isCloseAllow != 0 ? 252 : 253);
    addRows(lateRows());
    if (passwordChanged())
        text += lanStr(249);
    return text;
}

WizardPara SettingsChanges::editsOnto(const WizardPara& live, const WizardPara& shown, const WizardPara& edited)
{
    WizardPara out = live;
#define SC_TAKE_INT(name, def, kind)                                                                                   \
    if (edited.name != shown.name)                                                                                     \
        out.name = edited.name;
#define SC_TAKE_ARR(name, n, fill, kind)                                                                               \
    for (int i = 0; i < n; ++i)                                                                                        \
        if (edited.name[i] != shown.name[i])                                                                           \
            out.name[i] = edited.name[i];
    WIZARDPARA_FIELDS(SC_TAKE_INT, SC_TAKE_ARR)
#undef SC_TAKE_INT
#undef SC_TAKE_ARR
#define SC_TAKE_MEMBER(type, name, def)                                                                                \
    if (!(edited.name == shown.name))                                                                                  \
        out.name = edited.name;
    WIZARDPARA_MEMBERS(SC_TAKE_MEMBER)
#undef SC_TAKE_MEMBER
    if (std::strncmp(edited.password, shown.password, WIZARDPARA_PASSWORD_SIZE) != 0)
        std::memcpy(out.password, edited.password, WIZARDPARA_PASSWORD_SIZE);
    return out;
}

QString SettingsChanges::switchText(int labelId, int value)
{
    QString text = piece(Form::Switch, lanStr(labelId), 0, value);
    int start = 0;
    while (start < text.size() && (text.at(start).isPunct() || text.at(start).isSpace()))
        ++start;
    return text.mid(start);
}
