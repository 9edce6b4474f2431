#pragma once
// How the main window puts the editor panel and the alarm bar together with
// the cycle engine and the camera views:
//
//   1. Build the engine with an EditorCycleUi in CycleServices::ui (it hands
//      the engine's editor calls to the panel and everything else to the
//      window's own CycleUi), or forward those six calls itself.
//   2. Create the camera views, then wireEditor(window, services, views):
//      panel and alarm bar as hidden children of the window, the bar's
//      buttons connected to the panel, the views handed to the panel.
//   3. editorUi.setPanel(parts.panel).
//   4. Install a host for the views that answers from the engine and hands
//      double clicks, polygon starts and taps on a view to the panel:
//      EditorViewHost (or a subclass that adds the window's zoom, timers and
//      ChangeCammer through showViewAlone).
//   5. After the settings dialog's accept in multi-output mode:
//      panel->ChangeDetectNum("detectNum").
//   6. The re-train action calls panel->SlotTempDeleteAll().

#include "cycleservices.h"
#include "editorservices.h"
#include "viewhost.h"

#include <QList>

class AlarmWidget;
class DrawROIWidget;

// The views' host on the engine's state and the editor panel. The window's
// own parts (zoom, show timer, button-bar timer, ChangeCammer) keep the
// plain defaults unless a subclass overrides them.
class EditorViewHost : public CammerViewHost
{
public:
    EditorViewHost(MouldCycle* cycle, DrawROIWidget* panel) : m_cycle(cycle), m_panel(panel) {}
    void setPanel(DrawROIWidget* panel) { m_panel = panel; }
    void setCycle(MouldCycle* cycle) { m_cycle = cycle; }

    int screenState() const override;
    int runState() const override;
    int curDetect() const override;
    int numCamera() const override;
    bool delayTimerActive(int k) const override;
    float remainingDelay(int k) const override;
    bool recheckPending() const override;
    int recheckLeft(int slot) const override;
    int imageState(int camera, int detect) const override;
    void setImageState(int camera, int detect, int state) override;
    void setEditorCamera(int camera) override;
    // The views' files go to the editor's store thread.
    bool storeFile(const ViewFileWrite& file) override;
    void startDrawPolygon() override;
    void endDrawing(int shape, bool freeHand) override;

private:
    MouldCycle* m_cycle;
    DrawROIWidget* m_panel;
};

// The engine's calls to the editor go to the panel; everything else to the
// window's CycleUi (or the plain one).
class EditorCycleUi : public CycleUi
{
public:
    explicit EditorCycleUi(CycleUi* window = nullptr) : m_window(window ? window : &m_plain) {}
    void setPanel(DrawROIWidget* panel) { m_panel = panel; }
    void setWindowUi(CycleUi* window) { m_window = window ? window : &m_plain; }

    bool editorVisible() const override;
    void editorReset(bool on) override;
    void editorRestart() override;
    void editorSaveData() override;
    void editorNotCheckCur() override;
    void editorPressRecheck() override;

    void showMessage(const QString& text, bool modal) override { m_window->showMessage(text, modal); }
    void hideMessage() override { m_window->hideMessage(); }
    bool ask(const QString& text) override { return m_window->ask(text); }
    bool productAlarmBoxVisible() const override { return m_window->productAlarmBoxVisible(); }
    void showProductAlarmBox(const QString& text) override { m_window->showProductAlarmBox(text); }
    void showLostCameraBox() override { m_window->showLostCameraBox(); }
    void hideLostCameraBox() override { m_window->hideLostCameraBox(); }
    void showStopTrigBox(const QString& text) override { m_window->showStopTrigBox(text); }
    bool settingsVisible() const override { return m_window->settingsVisible(); }
    void hideSettings() override { m_window->hideSettings(); }
    void alarmLayout() override { m_window->alarmLayout(); }
    void hideButtonBar() override { m_window->hideButtonBar(); }
    void setStartStopText(const QString& text) override { m_window->setStartStopText(text); }
    void setCaptureModeText() override { m_window->setCaptureModeText(); }
    void setLed(int led, int on) override { m_window->setLed(led, on); }
    bool displayOff() const override { return m_window->displayOff(); }
    void lcdOn() override { m_window->lcdOn(); }
    void restartBacklight(int ms) override { m_window->restartBacklight(ms); }
    void passScreenEnded() override { m_window->passScreenEnded(); }
    void repaint() override { m_window->repaint(); }
    void flushAll() override { m_window->flushAll(); }
    void showCountsRefused(bool on) override { m_window->showCountsRefused(on); }
    void showCountsUnread(bool on) override { m_window->showCountsUnread(on); }
    void showCountsLost() override { m_window->showCountsLost(); }

private:
    CycleUi m_plain;
    CycleUi* m_window;
    DrawROIWidget* m_panel = nullptr;
};

// The alarm bar's buttons to the panel (1 pass, 2 re-check, 3 add template,
// 4 ignore alarm points), and the bar to the panel's pages.
void wireAlarmBar(AlarmWidget* bar, DrawROIWidget* panel);

struct EditorParts
{
    DrawROIWidget* panel = nullptr;
    AlarmWidget* alarmBar = nullptr;
};
// Creates the panel and the alarm bar as hidden children of the window,
// sets the bar's switch from "isShowSwitch", connects the bar to the panel
// and hands the views to the panel.
EditorParts wireEditor(QWidget* window, const DrawROIServices& services, const QList<CammerWidget*>& views);
