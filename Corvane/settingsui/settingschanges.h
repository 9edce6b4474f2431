#pragma once
// What the settings dialog's accept compares: the live record before it
// changes and the working copy as the operator left it. The operation record
// lists the changed settings in a fixed order; the apply steps ask which
// settings changed.

#include "wizardpara.h"

#include <QString>

class SettingsChanges
{
public:
    // Copies both records: the live one changes later in the accept.
    SettingsChanges(const WizardPara& live, const WizardPara& edited);

    const WizardPara& before() const { return m_before; }
    const WizardPara& after() const { return m_after; }

    // Whether a plain setting differs (a member such as &WizardPara::speed).
    bool changed(int WizardPara::*field) const { return m_before.*field != m_after.*field; }
    // Whether entry camera (0..7) of a per-camera setting differs.
    bool changed(int (WizardPara::*field)[8], int camera) const
    {
        return camera >= 0 && camera < 8 && (m_before.*field)[camera] != (m_after.*field)[camera];
    }
    // Any camera's colour switch differs.
    bool colourChanged() const;
    // The password texts differ (the stored buffers, compared up to their end).
    bool passwordChanged() const;
    // The whole records differ (every field, the password and the group included).
    bool anyChanged() const { return m_before != m_after; }

    // The text of the operation record: language text 235 followed by one
    // piece per changed setting, in the language now shown. The password
    // itself never appears in it.
    QString recordText() const;

    // The live record with the operator's edits: every setting where edited
    // differs from shown (the dialog's controls as they were filled) takes
    // the edited value; every other one keeps the live value, whatever the
    // controls made of it (a box clamps a stored value it cannot show).
    static WizardPara editsOnto(const WizardPara& live, const WizardPara& shown, const WizardPara& edited);
    // A switch's new state as the record words it ("显示算法详细参数 改为启用"),
    // without the separator that joins it to the record's other pieces.
    static QString switchText(int labelId, int value);

private:
    WizardPara m_before;
    WizardPara m_after;
};
