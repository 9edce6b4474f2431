#pragma once
// The disk side of a sandbox test: udev entries, disk links and mount points
// on the sandbox's tmpfs, the real mount table of the sandbox's mount
// namespace, the watcher and the copier connected as the main window connects
// them, and a writer over an install folder, with loop-device sticks that
// the test plugs and pulls.

#include "imagetestutil.h"
#include "loopdisk.h"

#include "copy2movedisk.h"
#include "diskfiles.h"
#include "diskmanager.h"
#include "failimagemarker.h"
#include "imagesavingwiring.h"
#include "savefialimagethread.h"
#include "wizardpara.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

class DiskWorld
{
public:
    QTemporaryDir tmp;
    DiskPaths paths;
    QString install;
    QDate day = QDate(2026, 3, 2);
    std::unique_ptr<DiskManager> watcher;
    std::unique_ptr<Copy2MoveDisk> copier;
    std::unique_ptr<SaveFialImageThread> writer;
    std::unique_ptr<QSignalSpy> states;
    QVector<QString> folders;
    FailImageMarker marker;
    qint64 clock = 1700000000;

    static constexpr QSize kFrame = QSize(320, 240);

    bool setUp(QString* error)
    {
        if (!tmp.isValid() || !CorvaneSandbox::isTmpfs(tmp.path())) {
            *error = "the test folder is not on the sandbox's tmpfs";
            return false;
        }
        paths.udevData = tmp.filePath("udev");
        paths.byUuid = tmp.filePath("by-uuid");
        paths.byPath = tmp.filePath("by-path");
        paths.procMounts = "/proc/mounts";
        paths.mountPoints = QStringList{tmp.filePath("mnt"), tmp.filePath("mnt0"), tmp.filePath("mnt1"),
                                        tmp.filePath("mnt2"), tmp.filePath("mnt3")};
        QDir().mkpath(paths.udevData);
        QDir().mkpath(paths.byUuid);
        // The system disk: an ext4 partition whose node is no loop device.
        imagetest::writeFile(tmp.filePath("dev/sda2"), "");
        imagetest::writeUdevEntry(paths.udevData, imagetest::UdevDisk{"b8:2", "5ba1e3c0-0000-4000-8000-00000000a002",
                                                                      "ext4", "ata", {}},
                                  ++clock);
        imagetest::linkByUuid(paths.byUuid, "5ba1e3c0-0000-4000-8000-00000000a002", tmp.filePath("dev/sda2"));
        install = tmp.filePath("install");
        setDiskPaths(paths);
        return true;
    }

    // Watcher, copier and writer running, connected as the main window does.
    void start(int cameras = 2)
    {
        watcher.reset(new DiskManager(paths));
        copier.reset(new Copy2MoveDisk);
        copier->setMountTable(paths.procMounts);
        copier->setAlarmImageRoot(install + "/alarmimage");
        const QDate d = day;
        copier->setClock([d] { return QDateTime(d, QTime(12, 0)); });
        states.reset(new QSignalSpy(copier.get(), &Copy2MoveDisk::diskStateChange));
        QObject::connect(watcher.get(), &DiskManager::diskInfoChange, copier.get(), &Copy2MoveDisk::diskInfoChange,
                         Qt::QueuedConnection);
        SaveFialImageThread::Layout layout;
        layout.frames = QVector<QSize>(cameras, kFrame);
        folders = layout.folders = makeAlarmImageFolders(install, cameras);
        writer.reset(new SaveFialImageThread(layout));
        writer->setPauses(10, 1000);
        writer->setFreeSpaceReserve(0);
        Copy2MoveDisk* c = copier.get();
        writer->setCopierHook([c](const QString& dir, const QString& name, const QImage& image) {
            c->add_map_actqueue(dir, name, image);
        });
        copier->start();
        writer->start();
        watcher->start();
    }
    void stop()
    {
        if (watcher)
            watcher->stop();
        if (writer) {
            writer->requestStop();
            writer->wait();
        }
        if (copier)
            copier->stop();
    }
    ~DiskWorld() { stop(); }

    void plugEntry(const QString& entry, const QString& uuid, const QString& device)
    {
        // The stick says FAT; the watcher never looks.
        imagetest::writeUdevEntry(paths.udevData, imagetest::UdevDisk{entry, uuid, "vfat", "usb", "STICK"}, ++clock);
        imagetest::linkByUuid(paths.byUuid, uuid, device);
    }
    void pullEntry(const QString& entry, const QString& uuid)
    {
        QFile::remove(paths.udevData + "/" + entry);
        QFile::remove(paths.byUuid + "/" + uuid);
    }

    // Renders and marks the NG image of a camera and detect.
    void markNg(int camera, int detect, QRgb colour, int failRoi = 1)
    {
        imagetest::renderSlot(camera, detect, 0, kFrame, colour, failRoi);
        marker.setPending(camera, detect, false, true, QDateTime::currentMSecsSinceEpoch());
    }
    QString localNg(int camera, int detect) const { return folders.value(failImageIndex(camera, detect, 0)); }
    QString dayFolder(const QString& mountPoint, const QString& uuid) const
    {
        return mountPoint + "/monitor_" + uuid + "/" + day.toString("yyyyMMdd");
    }
    // The disk's mount point in the watcher's list ("" while not mounted).
    QString mountOf(const QString& uuid) const
    {
        for (const UPanInfo& d : watcher->disks())
            if (d.uuid == uuid)
                return d.mountPath;
        return QString();
    }
    static QString mountOptions(const QString& point)
    {
        QFile f("/proc/self/mounts");
        f.open(QIODevice::ReadOnly);
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QList<QByteArray> fields = line.split(' ');
            if (fields.size() > 3 && QString::fromUtf8(fields.at(1)) == point)
                return QString::fromUtf8(fields.at(3));
        }
        return QString();
    }
};
