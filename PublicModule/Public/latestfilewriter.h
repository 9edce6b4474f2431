#pragma once
// A file whose newest content is what matters (a list, a state), written off
// the threads that change it, which must not wait for the disk: the content
// handed over goes into the file through AtomicFile on a thread of its own
// (diskqueue.h). Contents handed over while a write waits for the disk
// replace each other, so what waits is one content, the newest. A write the
// disk refuses is said once, in the log and on the error output (the log may
// be on that disk), its end once, and failing() tells the owner to hand the
// content over again.

#include "diskqueue.h"

#include <QByteArray>
#include <QString>

#include <memory>

class LatestFileWriter
{
public:
    // failure: the start of the warning logged when a write fails (the
    // reason follows).
    LatestFileWriter(const QString& path, const QString& failure);

    QString path() const;
    void write(const QByteArray& content);
    // The last write was refused: the file is not what was handed over.
    bool failing() const;
    // Waits until the content handed over last is written (or has failed);
    // false when timeoutMs passed first.
    bool settle(int timeoutMs);

private:
    struct Pending;
    std::shared_ptr<Pending> m_pending;
    DiskQueue m_queue;
};
