#pragma once
// The resident size of this process (VmRSS of /proc/self/status) in kB, -1
// when it cannot be read: tests and benchmarks that watch for growth.

#include <QByteArray>
#include <QFile>
#include <QString>

inline long residentKb()
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith("VmRSS:"))
            return line.mid(6).trimmed().split(' ').value(0).toLong();
    return -1;
}
