#pragma once
// The I/O log's rows go to the disk on a thread of their own: a commit with
// full sync takes milliseconds (far more on a busy disk), and the GUI thread
// that collects the rows must meanwhile answer the next input edge. Batches
// are written in the order they were handed over, each stamped with the time
// it was handed over; a batch that finds the record file held by another
// connection is kept and written again with the newer ones (the record
// queue's rules); nothing handed over is lost on a clean stop (the destructor
// writes what is left).

#include "recordqueue.h"

#include <QDateTime>
#include <QStringList>

#include <memory>

class IoLogWriter
{
public:
    // Runs on the writer's thread with every batch waiting, oldest first; the
    // default stores them through a record-database connection of that
    // thread, in one transaction.
    using Sink = RecordQueue::Sink;

    explicit IoLogWriter(Sink sink = Sink(), RecordQueue::Limits limits = RecordQueue::Limits());
    ~IoLogWriter();
    IoLogWriter(const IoLogWriter&) = delete;
    IoLogWriter& operator=(const IoLogWriter&) = delete;

    void post(const QStringList& rows, const QDateTime& when);
    // Returns once every batch handed over so far is written (or dropped).
    void drain();

private:
    std::unique_ptr<RecordQueue> m_queue;
};
