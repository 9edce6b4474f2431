#pragma once
// The USB copy settings: days kept on the disk, copying on or off, and the
// warning when the disk is lost. Exchanges its values as one flat JSON object
// ("days", "useDiskSaveImage", "lostUpanAlarm") with the settings dialog.

#include "commonWidget.h"

#include <QJsonObject>

class CheckBox;
class ColorButton;
class Edit;

class SaveImageSettingDailog : public Dialog
{
    Q_OBJECT
public:
    explicit SaveImageSettingDailog(QWidget* parent = nullptr);

    // Fills the editors of the keys present; missing keys leave them as they are.
    void init(QJsonObject values);
    // "days": the edit's number, or -1 when its text is not a number;
    // the two switches as 1 or 0.
    void save(QJsonObject& values);

    void setDays(int days);
    int getDays(bool* ok);

    Edit* daysEdit() const { return m_days; }
    CheckBox* useDiskBox() const { return m_useDisk; }
    CheckBox* lostAlarmBox() const { return m_lostAlarm; }
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }

private:
    Edit* m_days = nullptr;
    CheckBox* m_useDisk = nullptr;
    CheckBox* m_lostAlarm = nullptr;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
};
