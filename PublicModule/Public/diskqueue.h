#pragma once
// Writes for the disk, handed over by threads that must never wait for it
// (the mould cycle, the board link, Modbus, the API): one thread of the
// queue's own runs them in the order they came, so a disk that stalls holds
// that thread alone. What waits is bounded in bytes: a write that finds the
// queue full is dropped and counted, never waited for. Once a write has gone
// through again (the disk takes writes) the count dropped since goes to the
// drop report, on the queue's thread, after the writes handed over before.
//
// A write must own what it touches (shared, not borrowed): a queue ended
// while its disk stalls leaves its thread behind, which finishes the write
// in hand whenever the disk lets it and then ends; the writes behind it are
// not written, and a warning counts them. A queue enrolled (enrol) is waited
// for by the end of the program, which names what it still holds
// (writerregistry.h).

#include "writerregistry.h"

#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

class DiskQueue
{
public:
    using Write = std::function<void()>;
    // dropped: the writes dropped since the last report.
    using DropReport = std::function<void(quint64 dropped)>;

    // name: the thread's name; maxBytes: what may wait, at most.
    DiskQueue(const char* name, qint64 maxBytes, DropReport report = {});
    // Waits up to kStopWaitMs for what waits, then leaves the rest (said
    // with its count).
    ~DiskQueue();
    DiskQueue(const DiskQueue&) = delete;
    DiskQueue& operator=(const DiskQueue&) = delete;

    // Hands a write of that many bytes over; false when it was dropped. The
    // queue's own thread (a drop report, say) is never refused.
    bool post(qint64 bytes, Write write);
    // Waits until everything handed over so far has been written; false
    // when timeoutMs passed first.
    bool drain(int timeoutMs);
    // Whether the caller is the queue's own thread.
    bool isQueueThread() const;
    // Writes dropped since the queue started.
    quint64 droppedTotal() const;
    // Writes handed over and not yet written (the one in hand among them).
    qint64 held() const;
    // The writes handed over so far (a number that only grows); waits at
    // most ms until those up to a ticket are written (WriterRegistry::Came:
    // Landed or Waiting; a write does its own refusing).
    quint64 ticket() const;
    WriterRegistry::Came drainTo(quint64 ticket, int timeoutMs);
    // Takes part in the end of the program under that name.
    void enrol(const QString& name);

    static constexpr int kStopWaitMs = 2000;

private:
    struct State;
    static void run(const std::shared_ptr<State>& state);

    std::shared_ptr<State> m_state;
    WriterRegistry::Enrolment m_enrolment;
};
