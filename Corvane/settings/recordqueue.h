#pragma once
// Log records on their way to RECORD.db on a writer thread of their own.
// The file has two writers (the I/O log and the operation log) and readers
// (the record page, the HTTP record query); one of them may hold it for
// longer than a writer waits for its lock, above all on a loaded machine. A
// write that finds the file busy keeps its batches and writes them again,
// together with the batches handed over since, in the order they came, each
// with the stamp it was given when it was handed over. What waits is bounded:
// beyond the limit the oldest batches are dropped, and every drop is logged
// with the count of records dropped so far. The end of the program waits for
// the queue under its name and counts the records it still holds
// (writerregistry.h).

#include "writerregistry.h"

#include <QDateTime>
#include <QList>
#include <QString>
#include <QStringList>

#include <chrono>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

// Who is logged in, as the operation log stores it.
struct RecordAccount
{
    QString levelName;   // display name of the account level (column recordpassword)
    QString accountName; // account name (column accountName)
};

// Holds records back until what they record has landed elsewhere (the ROI
// set that change records describe, stored by another thread): the writer
// keeps such a batch, and every batch handed over after it, until the gate
// is decided; the rows of a gate that closes are not written. Decided once
// (later decisions change nothing); the Decider closes the gate when it goes
// undecided (a write dropped, or never run before its thread ended).
class RecordGate
{
public:
    class Decider
    {
    public:
        explicit Decider(std::shared_ptr<RecordGate> gate) : m_gate(std::move(gate)) {}
        ~Decider() { m_gate->decide(false); }
        Decider(const Decider&) = delete;
        Decider& operator=(const Decider&) = delete;
        void decide(bool pass) { m_gate->decide(pass); }

    private:
        std::shared_ptr<RecordGate> m_gate;
    };

    void decide(bool pass);
    // Waits until decided, at most `ms`: 1 open (the records may be
    // written), 0 closed, -1 still undecided.
    int wait(std::chrono::milliseconds ms);

private:
    std::mutex m_mutex;
    std::condition_variable m_decided;
    int m_state = -1; // -1 undecided, 0 closed, 1 open
};

// The texts of one call, one row each, all with one stamp; the type and the
// account are those of the operation log (the I/O log has neither). A gate,
// where there is one, holds the rows back until it is decided.
struct RecordBatch
{
    QStringList texts;
    QDateTime when;
    QString type;
    RecordAccount account;
    std::shared_ptr<RecordGate> gate;
    // The queue's own number of the batch (set as it is handed over).
    quint64 serial = 0;
};

// How a write of records ended: on the disk; refused because another
// connection held the file (worth writing again); or failed for good (the
// writer has logged why).
enum class RecordWrite { Stored, Busy, Failed };

struct RecordQueueLimits
{
    // Records kept waiting, at most; about 200 bytes each.
    int maxRows = 20000;
    // Pause before a busy file is tried again (the write itself has already
    // waited for the lock).
    int retryPauseMs = 200;
    // How long a stopping queue goes on trying a busy file.
    int stopWaitMs = 10000;
};

class RecordQueue
{
public:
    // Writes the batches in one transaction; runs on the queue's thread.
    using Sink = std::function<RecordWrite(const QList<RecordBatch>& batches)>;

    using Limits = RecordQueueLimits;

    // what: the records' name in log lines ("I/O records"); threadName: its
    // thread's (at most 15 bytes); finish runs on the queue's thread before
    // it ends.
    RecordQueue(const QString& what, const char* threadName, Sink sink, std::function<void()> finish = {},
                Limits limits = Limits());
    // Writes what is left, trying a busy file for up to stopWaitMs; waits
    // that long at most, also for a write the disk holds. The sink and the
    // finish of a queue may thus run after it is gone: they must own what
    // they touch or reach only what lives for the process.
    ~RecordQueue();
    RecordQueue(const RecordQueue&) = delete;
    RecordQueue& operator=(const RecordQueue&) = delete;

    // Hands a batch over; never waits for the disk.
    void post(const RecordBatch& batch);
    // Waits until everything handed over so far is written (or given up);
    // false when timeoutMs (negative: no limit) passed first. A write that
    // a bounded wait gave up on is not waited for again while the disk
    // still holds it (a warning says so): the end of the program waits at
    // several steps, and a disk that hangs delays it by one bound.
    bool drain(int timeoutMs = -1);
    // Nothing waits and nothing is being written.
    bool idle();
    // Records handed over and not yet written (those being written among them).
    qint64 held();
    // The batches handed over so far (a number that only grows); waits at
    // most ms until those up to a ticket have been written or given up (a
    // busy file is waited for): WriterRegistry::Came Landed or Waiting.
    quint64 ticket();
    WriterRegistry::Came drainTo(quint64 ticket, int timeoutMs);

private:
    // What the queue's thread works on, shared with it: a queue ended while
    // the disk holds a write leaves its thread behind, which finishes that
    // write whenever the disk lets it and then ends.
    class Core;
    std::shared_ptr<Core> m_core;
    WriterRegistry::Enrolment m_enrolment;
};
