#pragma once
// What the settings dialog and its companion dialogs need of the main window
// that holds them: the camera views and which one is shown, the cycle
// engine, the ROI editor, the button bar, the status strip, the I/O name
// dialog and the release of the databases before a restart. The main window
// fills it in; without a main window (tests of a single dialog) the defaults
// do nothing and there are no views.
//
// GUI thread only.

#include <QString>
#include <QStringList>

class CammerWidget;
class DrawROIWidget;
class MouldCycle;
class QWidget;

class SettingsHost
{
public:
    virtual ~SettingsHost();

    // ---- camera views
    virtual int cameraCount() const { return 0; }
    virtual CammerWidget* view(int camera) const { (void)camera; return nullptr; }
    // The view drawn full size; cameraCount() when all are drawn in the grid.
    virtual int shownView() const { return 0; }
    // Draws that view full size (cameraCount(): all in the grid).
    virtual void showView(int camera) { (void)camera; }
    // SetSpeed on every view.
    virtual void cameraSetSpeed() {}
    // Every view repaints.
    virtual void repaintViews() {}

    // ---- neighbours of the window
    virtual MouldCycle* cycle() const { return nullptr; }
    virtual DrawROIWidget* roiPanel() const { return nullptr; }
    // The button bar lays its buttons out again for the live settings and hides.
    virtual void relayoutButtonBar() {}
    virtual void showButtonBar() {}
    // The button bar and the zoom slider leave room for the dialog, as when
    // the settings button opened it.
    virtual void hideButtonBar() {}
    // The capture-mode button takes its caption from the live settings.
    virtual void refreshCaptureModeCaption() {}
    virtual void showhideMscale() {}
    virtual void showhideAccount(bool show) { (void)show; }
    virtual void showIONameDialog() {}
    virtual void showChangeCameraDialog() {}
    // Closes the databases before a restart or power-off (RiDoWizard::FLushAll).
    virtual void flushAll() {}
    // The window repaints (after the dialog changed how much of it it covers).
    virtual void repaintWindow() {}
    // Ends a touch-calibration hold that a press on a dialog started
    // (MApplication::manualStopTscTimeup).
    virtual void stopTouchCalibrationHold() {}

    // ---- data export
    // The kinds of data the window offers for export (RiDoWizard::getPathContext),
    // its all-files entry, and the paths of chosen names (getExportPathByContext).
    virtual QStringList exportNames() const { return {}; }
    virtual QString exportAllName() const { return {}; }
    virtual QStringList exportPaths(const QStringList& chosen) const { (void)chosen; return {}; }
};
