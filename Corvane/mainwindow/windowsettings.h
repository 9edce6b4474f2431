#pragma once
// The main window as the settings dialog and its companion dialogs see it:
// the camera views and the shown view, the cycle engine, the ROI editor, the
// button bar, the status strip, the I/O name dialog, the camera-numbering
// dialog, the release of the databases and the kinds of data to export.
//
// GUI thread only.

#include "settingshost.h"

class RiDoWizard;

class WindowSettingsHost : public SettingsHost
{
public:
    explicit WindowSettingsHost(RiDoWizard* window) : m_w(window) {}

    int cameraCount() const override;
    CammerWidget* view(int camera) const override;
    int shownView() const override;
    void showView(int camera) override;
    void cameraSetSpeed() override;
    void repaintViews() override;
    MouldCycle* cycle() const override;
    DrawROIWidget* roiPanel() const override;
    void relayoutButtonBar() override;
    void showButtonBar() override;
    void hideButtonBar() override;
    void refreshCaptureModeCaption() override;
    void showhideMscale() override;
    void showhideAccount(bool show) override;
    void showIONameDialog() override;
    void showChangeCameraDialog() override;
    void flushAll() override;
    void repaintWindow() override;
    void stopTouchCalibrationHold() override;
    QStringList exportNames() const override;
    QString exportAllName() const override;
    QStringList exportPaths(const QStringList& chosen) const override;

private:
    RiDoWizard* m_w;
};
