#pragma once
// The resident size of this process (VmRSS of /proc/self/status) in kB, -1
// when it cannot be read: tests and benchmarks that watch for growth.

#include <QByteArray>
#include <QFile>
#include <QString>

#include <sys/mman.h>
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <vector>

// One "<key>: <n> kB" figure of /proc/self/status (of another process:
// its pid), -1 when it cannot be read.
inline long statusKb(const QByteArray& key, qint64 pid = 0)
{
    QFile f(pid > 0 ? QStringLiteral("/proc/%1/status").arg(pid) : QStringLiteral("/proc/self/status"));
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

// The resident bytes of the pages of an object of `bytes` bytes at p
// (mincore): of a large object only the pages in use cost memory. A page
// that was only read counts too (it maps the shared zero page).
inline size_t residentBytesOf(const void* p, size_t bytes)
{
    const uintptr_t page = uintptr_t(sysconf(_SC_PAGESIZE));
    const uintptr_t lo = reinterpret_cast<uintptr_t>(p) / page * page;
    const uintptr_t hi = (reinterpret_cast<uintptr_t>(p) + bytes + page - 1) / page * page;
    std::vector<unsigned char> in((hi - lo) / page);
    if (in.empty() || mincore(reinterpret_cast<void*>(lo), hi - lo, in.data()) != 0)
        return bytes;
    size_t n = 0;
    for (unsigned char c : in)
        n += c & 1;
    return n * page;
}
