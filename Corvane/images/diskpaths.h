#pragma once
// The system locations the disk code reads and mounts on, in one place. Real
// defaults; tests point them at fixtures on a temporary file system.

#include <QString>
#include <QStringList>

struct DiskPaths
{
    QString udevData = QStringLiteral("/run/udev/data/");     // udev database ("b8:*" entries)
    QString byUuid = QStringLiteral("/dev/disk/by-uuid/");    // links UUID -> device node
    QString byPath = QStringLiteral("/dev/disk/by-path/");    // links bus path -> device node
    QString procMounts = QStringLiteral("/proc/mounts");      // the mount table
    // The watcher's mount points in the order it hands them out; the first is
    // also where the export mount puts its disk.
    QStringList mountPoints = {QStringLiteral("/mnt"), QStringLiteral("/mnt0"), QStringLiteral("/mnt1"),
                               QStringLiteral("/mnt2"), QStringLiteral("/mnt3")};

    QString exportMountPoint() const { return mountPoints.value(0, QStringLiteral("/mnt")); }
};

// The locations in force (a copy; safe from any thread).
DiskPaths diskPaths();
// Replaces them for the process (tests); later users see the new ones.
void setDiskPaths(const DiskPaths& paths);
