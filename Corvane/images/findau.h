#pragma once
// The one-off export mount: makes one removable disk available for an export
// and says where. blkid names the block devices; the system disk is the disk
// of an ext4 partition listed before; the first other FAT, NTFS or exFAT
// partition is the pick. A disk the watcher already mounted is used where it
// is; otherwise the pick is mounted on the export mount point ("/mnt").

#include <QString>
#include <QStringList>

// How long each command may take before it is given up.
constexpr int kFindAUWaitMs = 1000;

// The mount point the export writes to, or an empty string when no disk
// could be made available. Blocks its caller (GUI thread) for the commands,
// each at most waitMs.
QString FindAU(int waitMs = kFindAUWaitMs);

// The blkid listing's pick: the system disk's name and the candidates in
// listing order (what FindAU works from).
struct BlkidPick
{
    QString systemDisk;
    QStringList candidates;
};
BlkidPick parseBlkidListing(const QString& text);
