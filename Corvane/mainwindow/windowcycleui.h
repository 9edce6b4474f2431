#pragma once
// The mould cycle's window face (CycleUi) on the real window: the shared
// message and choice boxes, the alarm boxes, the settings dialog, the ROI
// editor, the button bar, the front-panel lamps and the display.

#include "cycleservices.h"

class RiDoWizard;

class WindowCycleUi : public CycleUi
{
public:
    explicit WindowCycleUi(RiDoWizard* window) : m_w(window) {}

    void showMessage(const QString& text, bool modal) override;
    void hideMessage() override;
    bool ask(const QString& text) override;
    bool productAlarmBoxVisible() const override;
    void showProductAlarmBox(const QString& text) override;
    void showLostCameraBox() override;
    void hideLostCameraBox() override;
    void showStopTrigBox(const QString& text) override;
    bool settingsVisible() const override;
    void hideSettings() override;
    bool editorVisible() const override;
    void editorReset(bool on) override;
    void editorRestart() override;
    void editorSaveData() override;
    void editorNotCheckCur() override;
    void editorPressRecheck() override;
    void alarmLayout() override;
    void hideButtonBar() override;
    void setStartStopText(const QString& text) override;
    void setCaptureModeText() override;
    void setLed(int led, int on) override;
    bool displayOff() const override;
    void lcdOn() override;
    void restartBacklight(int ms) override;
    void passScreenEnded() override;
    void repaint() override;
    void flushAll() override;

private:
    RiDoWizard* m_w;
};
