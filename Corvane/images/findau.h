#pragma once
// The one-off export mount: makes one removable disk available for an export
// and says where. blkid names the block devices; the system disk is the disk
// of an ext4 partition listed before; the first other FAT, NTFS or exFAT
// partition is the pick. A disk the watcher already mounted is used where it
// is; otherwise the pick is mounted on the export mount point ("/mnt").

#include <QString>
#include <QStringList>

// The mount point the export writes to, or an empty string when no disk
// could be made available. Blocks its caller (GUI thread) for the commands.
QString FindAU();

// The blkid listing's pick: the system disk's name and the candidates in
// listing order (what FindAU works from).
struct BlkidPick
{
    QString systemDisk;
    QStringList candidates;
};
BlkidPick parseBlkidListing(const QString& text);
