#pragma once
// The mount table ("/proc/mounts") read field by field. Comparing whole fields
// keeps "/dev/sdb1" apart from "/dev/sdb10" and "/mnt" apart from "/mnt0" or
// "/mnt/x", which a substring test over the line would mix up.

#include <QString>
#include <QVector>

struct MountEntry
{
    QString source;  // as listed, escapes decoded
    QString target;  // mount point, escapes decoded
    QString type;
    QString options;
};

class MountTable
{
public:
    // Reads the table; false when the file cannot be opened.
    bool read(const QString& path);
    const QVector<MountEntry>& entries() const { return m_entries; }

    // Whether `device` is mounted exactly at `mountPoint`.
    bool isMountedAt(const QString& device, const QString& mountPoint) const;
    // Whether anything is mounted exactly at `mountPoint`.
    bool isTarget(const QString& mountPoint) const;
    // Mount points, last mounted first, of every entry whose mount point is
    // `name` or whose source is the device `name`.
    QStringList targetsMatching(const QString& name) const;

    // The table's octal escapes (\040 blank, \011 tab, \012 newline, \134
    // backslash) decoded.
    static QString decodeField(const QByteArray& field);
    // A device path with links followed when it exists (a by-uuid link or a
    // second node name gives the node it stands for), else cleaned as written.
    static QString resolveDevice(const QString& path);
    // Whether two device paths name one device.
    static bool sameDevice(const QString& a, const QString& b);

private:
    QVector<MountEntry> m_entries;
};
