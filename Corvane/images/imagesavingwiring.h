#pragma once
// Puts image saving and the removable disks into service, in one call:
//  - what the main window does while it is built: the limits gPicNumNG and
//    gPicNumOK from the live settings, the alarm-image folders of every camera
//    and detect, cleared fail-image flags (each buffer is allocated by its
//    first render), the started alarm-image writer (gpSaveFialImageThread),
//    the disk list handed from the watcher to the copier, and the handler of
//    the copier's disk-state change (operation record, lost-disk warning);
//  - what start-up does once the main window stands: the copier's retention
//    from "saveImageDays", the copier started when "isUseDiskSaveImage" is 1,
//    the disk watcher created and started.
// The main window calls it once its camera views exist, on the GUI thread,
// before the I/O polling thread starts, and passes `pending` to the mould
// cycle as its CycleImages.

#include <QSize>
#include <QString>
#include <QVector>

#include <functional>

class Copy2MoveDisk;
class DiskManager;
class FailImageMarker;
class QObject;
class SaveFialImageThread;

struct ImageSavingSetup
{
    // The frame size of each camera view in use, in camera order (numCamera entries).
    QVector<QSize> cameraFrames;
    // The install folder; empty: the working directory.
    QString installFolder;
    // Owner of the handlers (the main window); null: the application object.
    QObject* context = nullptr;
    // Adds an operation record; null: ParameterManager::PostRunRecord.
    std::function<void(const QString& text, const QString& type)> addRecord;
    // Shows the lost-disk warning without waiting; null: the shared message box.
    std::function<void(const QString& text)> showWarning;
    // Starts the copier and the watcher (start-up's part); tests may leave it out.
    bool startDisks = true;
};

struct ImageSaving
{
    SaveFialImageThread* writer = nullptr;
    FailImageMarker* pending = nullptr;
    Copy2MoveDisk* copier = nullptr;
    DiskManager* watcher = nullptr;
};

ImageSaving wireImageSaving(const ImageSavingSetup& setup);

// The absolute, cleaned alarm-image folder of every buffer index
// ((camera × 8 + detect) × 2 + slot) for `cameras` cameras, made when missing.
QVector<QString> makeAlarmImageFolders(const QString& installFolder, int cameras);
