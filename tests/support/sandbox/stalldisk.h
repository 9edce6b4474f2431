#pragma once
// The disk that stalls, as the stall tests use it: an ext4 image on a loop
// device mounted read-write at a point inside the sandbox, frozen for one
// case at a time (every write waits until the thaw or the freeze's
// watchdog).
//
//     QString error;
//     QVERIFY2(StallDisk::mount(m_disk, {"/tmp/x.img", 128, uuid, "STALL"}, kPoint, &error), qPrintable(error));
//     QVERIFY(StallDisk::freeze(m_disk, kPoint));

#include "loopdisk.h"
#include "testlimit.h"

#include <QDebug>
#include <QDir>
#include <QString>

namespace StallDisk {

// The image file to make: its size, the file system's UUID and label.
struct Image
{
    QString path;
    int sizeMiB;
    QString uuid;
    QString label;
};

// Makes the image, attaches it to a loop device of its own and mounts it
// read-write at point (made if missing); false with the reason otherwise.
inline bool mount(LoopDisk& disk, const Image& image, const QString& point, QString* error)
{
    if (!LoopDisk::makeImage(image.path, image.sizeMiB, QStringLiteral("ext4"), image.uuid, image.label, error)
        || !disk.attach(image.path, error))
        return false;
    if (!QDir().mkpath(point)) {
        *error = QStringLiteral("cannot make the mount point %1").arg(point);
        return false;
    }
    return disk.mount(point, QStringLiteral("rw"), error);
}

// The disk frozen for one case; the watchdog thaws it at the latest after
// 20 s (or sooner, where the test's own limit is near). A refusal is told
// on the test's output.
inline bool freeze(LoopDisk& disk, const QString& point)
{
    QString error;
    const bool frozen = disk.freeze(point, qMin(20000, TestLimit::remainingMs(60000)), &error);
    if (!frozen)
        qWarning().noquote() << "cannot freeze" << point << error;
    return frozen;
}

} // namespace StallDisk
