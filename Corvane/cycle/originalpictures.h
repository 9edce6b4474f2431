#pragma once
// Save mode's pictures ("./originalimage/cammer<c><d>/", the newest frame of
// each camera judged) are written on a thread of their own: the cycle that
// takes them runs on the GUI thread, which never waits for the disk. That
// thread also measures the free space on their disk (the mount table and
// statvfs, which a disk that stalls can hold as well), in turn with the
// pictures: the cycle only reads the last value measured.
//
// What waits is bounded: a picture beyond it is dropped and the drops are
// logged once the disk takes writes again. Never ended: the end of the
// program waits for it with the other writers, and a picture still on its
// way then is lost with the process, as at a power cut.

#include "diskqueue.h"

#include <QString>

#include <atomic>
#include <functional>

class OriginalPictures
{
public:
    static OriginalPictures& instance();

    // Hands a picture's write (its folder made by the write itself) over;
    // false when it was dropped.
    bool post(qint64 bytes, std::function<void()> write);
    // The free bytes on the disk of path as the writer's thread measured them
    // last; -1 while unknown (none measured yet, or path was not there). Asks
    // that thread to measure again, unless it has that still to do.
    qint64 freeBytes(const QString& path);

private:
    OriginalPictures();

    DiskQueue m_queue;
    std::atomic<qint64> m_freeBytes{-1};
    std::atomic<bool> m_measureAsked{false};
};
