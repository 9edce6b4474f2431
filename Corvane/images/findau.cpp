#include "findau.h"

#include "commandrunner.h"
#include "diskmanager.h"
#include "diskpaths.h"
#include "mounttable.h"

#include <QDebug>

namespace {
const QString kMountOptions = QStringLiteral("nosuid,nodev,noexec");

QString deviceOf(const QString& line)
{
    return line.left(line.indexOf(QLatin1Char(':')));
}

// A candidate the watcher has mounted (and that the mount table still shows there).
QString watcherMountOf(const QStringList& candidates, const MountTable& table)
{
    if (!DiskManager::_instance)
        return QString();
    const QVector<UPanInfo> disks = DiskManager::_instance->disks();
    for (const QString& candidate : candidates)
        for (const UPanInfo& d : disks)
            if (!d.mountPath.isEmpty() && MountTable::sameDevice(d.device, candidate)
                && table.isMountedAt(candidate, d.mountPath))
                return d.mountPath;
    return QString();
}

bool watcherHolds(const QString& point)
{
    return DiskManager::_instance && DiskManager::_instance->getMountPath().contains(point);
}
} // namespace

BlkidPick parseBlkidListing(const QString& text)
{
    BlkidPick pick;
    for (const QString& line : text.split(QLatin1Char('\n'), Qt::SkipEmptyParts)) {
        if (line.contains(QLatin1String("TYPE=\"ext4\""))) {
            QString disk = deviceOf(line);
            while (!disk.isEmpty() && disk.back().isDigit())
                disk.chop(1);
            pick.systemDisk = disk;
        } else if (line.contains(QLatin1String("TYPE=\"vfat\"")) || line.contains(QLatin1String("TYPE=\"ntfs\""))
                   || line.contains(QLatin1String("TYPE=\"exfat\""))) {
            const QString device = deviceOf(line);
            if (!pick.systemDisk.isEmpty() && !device.contains(pick.systemDisk))
                pick.candidates << device;
        }
    }
    return pick;
}

QString FindAU(int waitMs)
{
    qInfo() << "findAU";
    const DiskPaths paths = diskPaths();
    const QString point = paths.exportMountPoint();
    CommandRunner* runner = CommandRunner::instance();

    QByteArray listing = runner->run(QStringLiteral("blkid"), {}, waitMs).output;
    const int zero = listing.indexOf('\0');
    if (zero >= 0)
        listing.truncate(zero);
    if (listing.isEmpty())
        return QString();
    const BlkidPick pick = parseBlkidListing(QString::fromUtf8(listing));
    if (pick.candidates.isEmpty())
        return QString();

    MountTable table;
    if (!table.read(paths.procMounts))
        return QString();
    // The watcher's disks stay where they are: the export writes there.
    const QString watched = watcherMountOf(pick.candidates, table);
    if (!watched.isEmpty()) {
        qInfo().noquote() << "FindAU: the disk watcher's" << watched;
        return watched;
    }
    const QString picked = pick.candidates.first();
    qInfo().noquote() << "FindAU" << "pickdev" << picked;
    if (watcherHolds(point)) {
        qInfo().noquote() << "FindAU:" << point << "holds a disk of the watcher; nothing is mounted";
        return QString();
    }

    for (int i = table.targetsMatching(point).size(); i > 0; --i)
        runner->run(QStringLiteral("umount"), {point}, waitMs);
    runner->run(QStringLiteral("mount"), {QStringLiteral("-o"), kMountOptions, picked, point}, waitMs);

    if (!table.read(paths.procMounts))
        return QString();
    return table.isMountedAt(picked, point) ? point : QString();
}
