#pragma once
// The resident size of this process (VmRSS of /proc/self/status) in kB, -1
// when it cannot be read: tests and benchmarks that watch for growth.

#include <QByteArray>
#include <QFile>
#include <QString>

// One "<key>: <n> kB" figure of /proc/self/status, -1 when it cannot be read.
inline long statusKb(const QByteArray& key)
{
    QFile f(QStringLiteral("/proc/self/status"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    for (const QByteArray& line : f.readAll().split('\n'))
        if (line.startsWith(key + ':'))
            return line.mid(key.size() + 1).trimmed().split(' ').value(0).toLong();
    return -1;
}

inline long residentKb()
{
    return statusKb("VmRSS");
}

// The anonymous part of the resident size (RssAnon): the process's own data,
// without the pages of program and library files it has touched.
inline long residentAnonKb()
{
    return statusKb("RssAnon");
}
