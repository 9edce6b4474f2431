#include "recordqueue.h"

#include <QDebug>

#include <pthread.h>

void RecordGate::decide(bool pass)
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_state >= 0)
            return;
        m_state = pass ? 1 : 0;
    }
    m_decided.notify_all();
}

int RecordGate::wait(std::chrono::milliseconds ms)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_decided.wait_for(lock, ms, [this] { return m_state >= 0; });
    return m_state;
}

namespace {
// How long a stopping queue past its bound still waits for a write in hand.
constexpr int kHeldWriteMs = 1000;
} // namespace

class RecordQueue::Core
{
public:
    using Clock = std::chrono::steady_clock;

    Core(const QString& what, const char* threadName, Sink sink, std::function<void()> finish, Limits limits)
        : m_what(what), m_threadName(threadName), m_sink(std::move(sink)), m_finish(std::move(finish)),
          m_limits(limits)
    {
    }

    void run();
    int passGates(QList<RecordBatch>& hand);
    bool gaveUpWaiting();
    void settle(QList<RecordBatch>& hand, int rows, RecordWrite result, std::unique_lock<std::mutex>& lock);
    void keep(QList<RecordBatch>& hand, int rows);
    int dropOldest(int rowsToKeep);
    void reportDropped(int rows, const char* why);
    bool idleLocked() const { return m_queue.isEmpty() && !m_writing; }
    // Every batch up to this number has been written or given up: the
    // batches on their way are the newest (the kept ones first in the queue).
    quint64 cameBackLocked() const
    {
        quint64 first = m_posted + 1;
        if (m_writing)
            first = qMin(first, m_handFirst);
        if (!m_queue.isEmpty())
            first = qMin(first, m_queue.first().serial);
        return first - 1;
    }

    const QString m_what;
    const QByteArray m_threadName;
    const Sink m_sink;
    const std::function<void()> m_finish;
    const Limits m_limits;

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::condition_variable m_endedSignal;
    std::condition_variable m_cameBack; // a write came back
    QList<RecordBatch> m_queue; // oldest first
    int m_queuedRows = 0;
    long long m_droppedRows = 0;
    bool m_writing = false;
    int m_handRows = 0;           // of the write in hand
    quint64 m_handFirst = 0;      // the number of its first batch
    quint64 m_posted = 0;         // batches handed over
    quint64 m_writes = 0;         // writes begun
    quint64 m_givenUpOn = 0;      // the write a bounded drain gave up on (0: none)
    Clock::time_point m_writeSince; // of the write in hand
    bool m_busy = false; // the last write found the file busy
    Clock::time_point m_busySince;
    bool m_stop = false;
    bool m_ended = false; // the thread has done its work
    Clock::time_point m_stopDeadline;
    std::thread m_thread;
};

RecordQueue::RecordQueue(const QString& what, const char* threadName, Sink sink, std::function<void()> finish,
                         Limits limits)
    : m_core(std::make_shared<Core>(what, threadName, std::move(sink), std::move(finish), limits))
{
    const std::shared_ptr<Core> core = m_core;
    {
        std::lock_guard<std::mutex> lock(core->m_mutex);
        core->m_thread = std::thread([core] { core->run(); });
    }
    m_enrolment = WriterRegistry::Enrolment({what, [this] { return held(); }, [this](int ms) { return drain(ms); },
                                             [this] { return ticket(); },
                                             [this](quint64 t, int ms) { return drainTo(t, ms); }});
}

// A write the disk holds is not waited for past the bound: the thread keeps
// what it works on and ends after it.
RecordQueue::~RecordQueue()
{
    m_enrolment.reset();
    Core& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m_mutex);
    c.m_stop = true;
    c.m_stopDeadline = Core::Clock::now() + std::chrono::milliseconds(c.m_limits.stopWaitMs);
    c.m_wake.notify_all();
    c.m_endedSignal.wait_until(lock, c.m_stopDeadline, [&c] { return c.m_ended; });
    // Past the bound, the thread's last steps are waited for (a pause, a try
    // of a busy file), a write the disk has held for a while is not.
    const auto held = [&c] {
        return c.m_writing && Core::Clock::now() - c.m_writeSince >= std::chrono::milliseconds(kHeldWriteMs);
    };
    while (!c.m_ended && !held())
        c.m_endedSignal.wait_for(lock, std::chrono::milliseconds(50));
    const bool ended = c.m_ended;
    if (!ended)
        qWarning().noquote() << QStringLiteral("%1: the writer is still writing after %2 ms; not waited for: %3 waiting")
                                    .arg(c.m_what)
                                    .arg(c.m_limits.stopWaitMs)
                                    .arg(c.m_queuedRows);
    lock.unlock();
    if (ended)
        c.m_thread.join();
    else
        c.m_thread.detach();
}

void RecordQueue::post(const RecordBatch& batch)
{
    if (batch.texts.isEmpty())
        return;
    Core& c = *m_core;
    {
        std::lock_guard<std::mutex> lock(c.m_mutex);
        c.m_queue.append(batch);
        c.m_queue.last().serial = ++c.m_posted;
        c.m_queuedRows += batch.texts.size();
        if (const int dropped = c.dropOldest(c.m_limits.maxRows))
            c.reportDropped(dropped, "the record file was busy too long");
    }
    c.m_wake.notify_one();
}

bool RecordQueue::drain(int timeoutMs)
{
    Core& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m_mutex);
    const auto done = [&c] { return c.idleLocked(); };
    if (timeoutMs < 0) {
        c.m_idle.wait(lock, done);
        return true;
    }
    if (!done() && c.m_writing && c.m_givenUpOn == c.m_writes) {
        qWarning().noquote() << QStringLiteral("%1: the writer is still on the write not waited for before; not "
                                               "waited for again: %2 waiting")
                                    .arg(c.m_what)
                                    .arg(c.m_queuedRows + c.m_handRows);
        return false;
    }
    if (c.m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), done))
        return true;
    if (c.m_writing && timeoutMs > 0) {
        c.m_givenUpOn = c.m_writes;
        qWarning().noquote() << QStringLiteral("%1: the writer is still writing after %2 ms; not waited for: %3 waiting")
                                    .arg(c.m_what)
                                    .arg(timeoutMs)
                                    .arg(c.m_queuedRows + c.m_handRows);
    }
    return false;
}

bool RecordQueue::idle()
{
    std::lock_guard<std::mutex> lock(m_core->m_mutex);
    return m_core->idleLocked();
}

qint64 RecordQueue::held()
{
    std::lock_guard<std::mutex> lock(m_core->m_mutex);
    return m_core->m_queuedRows + m_core->m_handRows;
}

quint64 RecordQueue::ticket()
{
    std::lock_guard<std::mutex> lock(m_core->m_mutex);
    return m_core->m_posted;
}

WriterRegistry::Came RecordQueue::drainTo(quint64 ticket, int timeoutMs)
{
    Core& c = *m_core;
    std::unique_lock<std::mutex> lock(c.m_mutex);
    return c.m_cameBack.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                 [&c, ticket] { return c.cameBackLocked() >= ticket; })
               ? WriterRegistry::Came::Landed
               : WriterRegistry::Came::Waiting;
}

void RecordQueue::Core::run()
{
    pthread_setname_np(pthread_self(), m_threadName.left(15).constData());
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.isEmpty(); });
        if (m_queue.isEmpty())
            break; // stopping, and everything is written
        // Everything waiting goes in one transaction: after a busy spell
        // that is hundreds of batches, each of which would cost a synced
        // commit of its own.
        QList<RecordBatch> hand;
        hand.swap(m_queue);
        int rows = m_queuedRows;
        m_queuedRows = 0;
        m_writing = true;
        m_handRows = rows;
        m_handFirst = hand.first().serial;
        ++m_writes;
        m_writeSince = Clock::now();
        lock.unlock();
        const int held = passGates(hand);
        const RecordWrite result = hand.isEmpty() ? RecordWrite::Stored : m_sink(hand);
        lock.lock();
        rows -= held;
        m_writing = false;
        m_handRows = 0;
        settle(hand, rows, result, lock);
        m_cameBack.notify_all();
        if (idleLocked())
            m_idle.notify_all();
    }
    lock.unlock();
    if (m_finish)
        m_finish();
    {
        std::lock_guard<std::mutex> done(m_mutex);
        m_ended = true;
    }
    m_endedSignal.notify_all();
}

// Waits for the gates of the batches in hand, in order (the batches after a
// gate wait with it), and takes out those whose gate closed: the count of
// their rows.
int RecordQueue::Core::passGates(QList<RecordBatch>& hand)
{
    int held = 0;
    for (int i = 0; i < hand.size();) {
        const std::shared_ptr<RecordGate> gate = hand[i].gate;
        const std::chrono::milliseconds step(100);
        int state = gate ? gate->wait(step) : 1;
        while (state < 0 && !gaveUpWaiting())
            state = gate->wait(step);
        if (state == 1) {
            hand[i].gate.reset();
            ++i;
            continue;
        }
        held += hand[i].texts.size();
        qInfo().noquote() << QStringLiteral("%1 not written, what they record did not land: %2")
                                 .arg(m_what)
                                 .arg(hand[i].texts.size());
        hand.removeAt(i);
    }
    return held;
}

// A stopping queue waits for an undecided gate as long as for a busy file.
bool RecordQueue::Core::gaveUpWaiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop && Clock::now() >= m_stopDeadline;
}

void RecordQueue::Core::settle(QList<RecordBatch>& hand, int rows, RecordWrite result, std::unique_lock<std::mutex>& lock)
{
    if (result != RecordWrite::Busy) {
        if (m_busy && result == RecordWrite::Stored) {
            const double seconds = std::chrono::duration<double>(Clock::now() - m_busySince).count();
            qInfo().noquote() << QStringLiteral("%1 written after the record file was busy for %2 s: %3")
                                     .arg(m_what)
                                     .arg(seconds, 0, 'f', 1)
                                     .arg(rows);
        }
        m_busy = false;
        return;
    }
    if (!m_busy) {
        m_busy = true;
        m_busySince = Clock::now();
        qWarning().noquote() << QStringLiteral("%1 kept, the record file is busy; written once it is free: %2")
                                    .arg(m_what)
                                    .arg(rows);
    }
    keep(hand, rows);
    if (m_stop && Clock::now() >= m_stopDeadline) {
        const int left = m_queuedRows;
        m_queue.clear();
        m_queuedRows = 0;
        reportDropped(left, "the record file stayed busy while the writer stopped");
        return;
    }
    // Batches handed over meanwhile join the kept ones at the next try.
    m_wake.wait_until(lock, Clock::now() + std::chrono::milliseconds(m_limits.retryPauseMs), [] { return false; });
}

void RecordQueue::Core::keep(QList<RecordBatch>& hand, int rows)
{
    hand += m_queue; // the kept batches first: they came first
    m_queue.swap(hand);
    m_queuedRows += rows;
    if (const int dropped = dropOldest(m_limits.maxRows))
        reportDropped(dropped, "the record file was busy too long");
}

// The newest batch stays whatever its size.
int RecordQueue::Core::dropOldest(int rowsToKeep)
{
    int dropped = 0;
    while (m_queuedRows > rowsToKeep && m_queue.size() > 1) {
        const int n = m_queue.takeFirst().texts.size();
        m_queuedRows -= n;
        dropped += n;
    }
    return dropped;
}

void RecordQueue::Core::reportDropped(int rows, const char* why)
{
    m_droppedRows += rows;
    qWarning().noquote() << QStringLiteral("%1 dropped, %2: %3 (%4 dropped since the writer started)")
                                .arg(m_what)
                                .arg(QLatin1String(why))
                                .arg(rows)
                                .arg(m_droppedRows);
}
