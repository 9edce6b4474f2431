#pragma once
// The USB disk watcher: polls the udev database for disk partitions, leaves
// the system disks (what "/" and "/boot*" are mounted from, and any ext4
// partition present at start) alone for the whole run, mounts every other
// partition with a filesystem UUID on one of the fixed mount points, unmounts
// partitions that vanished and publishes the list of mounted disks.
//
// Threads: the constructor, start() and getMountPath() run on the GUI thread;
// the watcher loop runs on a thread of its own and is the only writer of the
// disk list (guarded by m_mutex) and of the exclusions (its own).

#include "diskpaths.h"
#include "passthread.h"
#include "upaninfo.h"

#include <QHash>
#include <QMap>
#include <QMutex>
#include <QObject>
#include <QSet>

// The folder get_device searches: 0 "/dev/disk/by-uuid/", 1 "/dev/disk/by-path/".
enum DiskInfoType { DiskByUuid = 0, DiskByPath = 1 };

// Sets `device` to the target of the link `name` in the folder of `type`, when
// that entry exists and is a link; otherwise leaves it unchanged.
void get_device(const QString& name, QString& device, DiskInfoType type);
// The same against explicit folders.
void get_device(const QString& name, QString& device, DiskInfoType type, const DiskPaths& paths);

// Mount points of the filesystem with that UUID ("findmnt"; 30 s wait).
QStringList getMountPointsByUUID(const QString& uuid);
// Unmounts each point ("umount"; 30 s wait each), logging the outcome.
void unmountMountPoints(const QStringList& points);

class DiskManager : public QObject
{
    Q_OBJECT
public:
    // Created on first use on the GUI thread (by start-up or the main window,
    // whichever comes first) with the locations in force; never destroyed.
    // Read without a lock by the export mount (GUI thread).
    static DiskManager* _instance;
    static DiskManager* getInstance();

    // Works out the system disk from the udev entries present and clears the
    // mount points of leftovers of an earlier run (blocks the caller).
    explicit DiskManager(QObject* parent = nullptr);
    DiskManager(const DiskPaths& paths, QObject* parent = nullptr);
    ~DiskManager() override;

    // Starts the watcher loop on its own thread (once).
    void start();
    // Ends the loop and waits for it (tests; the running program never stops it).
    void stop();

    // Mount paths of the listed disks that are mounted, in list order.
    QStringList getMountPath() const;
    QStringList getMountPaths() const;
    // A copy of the disk list.
    QVector<UPanInfo> disks() const;
    // The system disks worked out at construction (e.g. "/dev/sda"); empty when none.
    QStringList systemDiskNames() const { return m_systemDisks; }
    QString systemDiskName() const { return m_systemDisks.value(0); }
    // The disk of a device node ("/dev/sdb1" gives "/dev/sdb", "/dev/nvme0n1p2" "/dev/nvme0n1").
    static QString diskOfNode(const QString& node);

    // One watcher pass; emits diskInfoChange when a disk was removed or newly
    // mounted. Returns whether it did. The loop calls it every 50 ms.
    bool watchPass();

    QString get_efficientMountPath() const;
    void updateUPanInfo(const UPanInfo& info);
    void removeUPanInfo(int index);
    void removeUPanInfo(const QString& uuid);
    UPanInfo get_mountDisk(const QString& uuid) const;
    void clear_mount(const QString& target);
    bool mountCommand(const QString& device, const QString& mountPoint);
    bool umountCommand(const QString& mountPoint);

signals:
    // The mounted disks, after every pass in which one was removed or newly mounted.
    void diskInfoChange(QVector<UPanInfo> infos);

private:
    // clear_mount of a device that is gone, detaching lazily what stays mounted.
    void clearGoneMount(const QString& device);

    struct UdevEntry
    {
        QString name;
        qint64 mtime = 0; // nanoseconds
        QStringList lines;
    };
    struct Found
    {
        UPanInfo info;
        QString entryName;
        qint64 entryMtime = 0;
    };

    void findSystemDisk();
    // Whether the node is a system disk or one of its partitions.
    bool isSystemNode(const QString& node) const;
    QVector<UdevEntry> listUdevEntries(bool withLines) const;
    bool readUdevEntry(const QString& path, QStringList* lines) const;
    bool isExcluded(const QString& name, qint64 mtime) const;
    void exclude(const QString& name, qint64 mtime);
    QMap<QString, Found> scanEntries();
    // A copy of the listed disk i; false once the list is shorter.
    bool diskAt(int i, UPanInfo* rec) const;
    bool checkKnownDisks(QMap<QString, Found>& found);
    void addNewDisks(const QMap<QString, Found>& found);
    bool mountWaitingDisks();
    QVector<UPanInfo> mountedDisks() const;

    const DiskPaths m_paths;
    QStringList m_systemDisks;
    // System-disk entries (and, while no system disk is known, every entry
    // present at construction): never read again while the program runs.
    QSet<QString> m_excludedForRun;
    // Entries without a file system UUID -> their mtime (ns): read again
    // only once udev has written them anew.
    QHash<QString, qint64> m_excluded;
    QVector<UPanInfo> m_disks;
    mutable QMutex m_mutex;
    QSet<QString> m_noMountPointLogged; // uuids told once that no mount point is free
    PassThread m_passes;
};
