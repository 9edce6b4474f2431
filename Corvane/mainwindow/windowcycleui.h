#pragma once
// The mould cycle's window face (CycleUi) on the real window: the shared
// message and choice boxes, the alarm boxes, the settings dialog, the button
// bar, the front-panel lamps and the display. The engine's calls to the ROI
// editor go to the panel through the editor's EditorCycleUi, which hands
// everything else to this one.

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
    void showCountsRefused(bool on) override;
    void showCountsUnread(bool on) override;
    void showCountsLost() override;

private:
    RiDoWizard* m_w;
};
