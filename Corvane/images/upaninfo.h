#pragma once
// One USB disk partition as the disk watcher lists it and the copier takes it.

#include <QMetaType>
#include <QString>
#include <QVector>

struct UPanInfo
{
    QString uuid;      // filesystem UUID: the identity of the disk everywhere
    QString reserved1; // never filled
    QString label;     // filesystem label (udev "S:disk/by-label" link)
    QString device;    // device node, target of the UUID's link (e.g. /dev/sdb1)
    QString reserved4; // never filled
    QString bus;       // udev property "E:ID_BUS" (e.g. usb)
    QString mountPath; // mount point while mounted, else empty

    bool operator==(const UPanInfo& o) const
    {
        return uuid == o.uuid && reserved1 == o.reserved1 && label == o.label && device == o.device
               && reserved4 == o.reserved4 && bus == o.bus && mountPath == o.mountPath;
    }
    bool operator!=(const UPanInfo& o) const { return !(*this == o); }
};

Q_DECLARE_METATYPE(UPanInfo)
Q_DECLARE_METATYPE(QVector<UPanInfo>)

// Registers "UPanInfo" and "QVector<UPanInfo>" for queued connections; start-up
// calls it before any window exists.
void registerUPanInfoMetaTypes();
