#pragma once
// The alarm button bar at the bottom right of the screen while a cycle has
// failed: the automatic template switch (setting "isShowSwitch", stored at
// once) and the recheck button; the pass, add-template and ignore buttons
// exist hidden (the editor panel's buttons serve them on screen). Every
// button is reported as btnsToggled; the main window forwards it to the
// editor panel (wireAlarmBar). GUI thread only.

#include <QWidget>

#include <functional>

class CheckBox;
class ColorButton;

class AlarmWidget : public QWidget
{
    Q_OBJECT
public:
    enum BTN_TYPE { PASS = 1, RECHECK = 2, ADD_TEMPLATE = 3, IGNORE_ALARM_POINTS = 4 };
    Q_ENUM(BTN_TYPE)

    explicit AlarmWidget(QWidget* parent = nullptr);

    // Sets the check box (the main window passes "isShowSwitch" != 0 at start).
    void setShowMode(bool on);
    // The recheck style sheet with the caption's pixel size.
    static QString recheckStyle(int pixelSize);
    // Where a failed store of the settings is reported (default: the shared message box).
    void setWarn(std::function<void(const QString&)> warn) { m_warn = std::move(warn); }

    CheckBox* switchBox() const { return m_switch; }
    ColorButton* recheckButton() const { return m_recheck; }
    ColorButton* passButton() const { return m_pass; }
    ColorButton* addTemplateButton() const { return m_addTemplate; }
    ColorButton* ignoreButton() const { return m_ignore; }

signals:
    void btnsToggled(AlarmWidget::BTN_TYPE type);

public slots:
    void btnsToggledSlot();

protected:
    void showEvent(QShowEvent* event) override;

private:
    void switchClicked();
    void switchRefused();

    CheckBox* m_switch = nullptr;
    ColorButton* m_ignore = nullptr;
    ColorButton* m_addTemplate = nullptr;
    ColorButton* m_pass = nullptr;
    ColorButton* m_recheck = nullptr;
    std::function<void(const QString&)> m_warn;
};
