#pragma once
// The maintenance buttons of the settings dialog that hand the device to the
// operating system: software update from a USB disk, factory reset, touch
// calibration, exit and the clock. Each asks its question
// in the shared boxes, writes its operation record, closes the databases and
// restarts through the command runner; packages and system files are copied
// in-process and checked first, and a failed copy ends in a message with the
// device still running.
//
// While a data export runs, none of them restarts or exits: the operator is
// told that the export runs. GUI thread only.

#include "updatepackage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class EditDateTime;
class QWidget;

class MaintenanceActions : public QObject
{
    Q_OBJECT
public:
    // What the actions need of the settings dialog and the main window.
    struct Hooks
    {
        // The dialog's accept (pending edits asked for and saved), then the
        // live record stored; `handing` (optional) runs as the live record is
        // handed over, every question answered; `then` runs once that has
        // landed (stored) or was refused. Returns at once: the writes never
        // wait here.
        std::function<void(std::function<void(bool stored)> then, std::function<void()> handing)> save;
        // Closes the databases (RiDoWizard::FLushAll).
        std::function<void()> flushAll;
        // Clears the watchdog run flag and waits (StopWTD); sets it again.
        std::function<void()> stopWatchdog;
        std::function<void()> resumeWatchdog;
        // Stops and closes every camera; ends the process (Exit).
        std::function<void()> closeCameras;
        std::function<void(int)> exitProgram;
        // The mount paths of the USB disks (DiskManager::getMountPath).
        std::function<QStringList()> mountPaths;
        // The update package the operator picks on those disks; empty when cancelled.
        std::function<QString(const QStringList& mounts)> chooseUpdateFile;
        // The clock dialog: its editor when the operator confirmed a time, else null.
        std::function<EditDateTime*()> askNewTime;
        // A fixed pause of the device's restart paths (tests make it none).
        std::function<void(int ms)> pause;
    };

    explicit MaintenanceActions(Hooks hooks, QObject* parent = nullptr);

    // Where packages are staged (the install folder, by default the working
    // directory) and where the update's system files go.
    void setInstallDir(const QString& dir);
    UpdatePackage::SystemFiles& systemFiles() { return m_systemFiles; }

    void updateApp();
    void restoreFactorySet();
    void calibration();
    void exitProgram();
    void modifyTime();

    // The calibration program may take the operator a while.
    static constexpr int kCalibrationWaitMs = 10 * 60 * 1000;

private:
    void record(const QString& text) const;
    void pause(int ms) const;

    Hooks m_hooks;
    QString m_installDir;
    UpdatePackage::SystemFiles m_systemFiles;
};
