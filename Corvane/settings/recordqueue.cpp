#include "recordqueue.h"

#include <QDebug>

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

RecordQueue::RecordQueue(const QString& what, Sink sink, std::function<void()> finish, Limits limits)
    : m_what(what), m_sink(std::move(sink)), m_finish(std::move(finish)), m_limits(limits)
{
    m_thread = std::thread([this] { run(); });
}

RecordQueue::~RecordQueue()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
        m_stopDeadline = Clock::now() + std::chrono::milliseconds(m_limits.stopWaitMs);
    }
    m_wake.notify_all();
    m_thread.join();
}

void RecordQueue::post(const RecordBatch& batch)
{
    if (batch.texts.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.append(batch);
        m_queuedRows += batch.texts.size();
        if (const int dropped = dropOldest(m_limits.maxRows))
            reportDropped(dropped, "the record file was busy too long");
    }
    m_wake.notify_one();
}

bool RecordQueue::drain(int timeoutMs)
{
    std::unique_lock<std::mutex> lock(m_mutex);
    const auto done = [this] { return idleLocked(); };
    if (timeoutMs < 0) {
        m_idle.wait(lock, done);
        return true;
    }
    return m_idle.wait_for(lock, std::chrono::milliseconds(timeoutMs), done);
}

bool RecordQueue::idle()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return idleLocked();
}

void RecordQueue::run()
{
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
        lock.unlock();
        const int held = passGates(hand);
        const RecordWrite result = hand.isEmpty() ? RecordWrite::Stored : m_sink(hand);
        lock.lock();
        rows -= held;
        m_writing = false;
        settle(hand, rows, result, lock);
        if (idleLocked())
            m_idle.notify_all();
    }
    lock.unlock();
    if (m_finish)
        m_finish();
}

// Waits for the gates of the batches in hand, in order (the batches after a
// gate wait with it), and takes out those whose gate closed: the count of
// their rows.
int RecordQueue::passGates(QList<RecordBatch>& hand)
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
bool RecordQueue::gaveUpWaiting()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_stop && Clock::now() >= m_stopDeadline;
}

void RecordQueue::settle(QList<RecordBatch>& hand, int rows, RecordWrite result, std::unique_lock<std::mutex>& lock)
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

void RecordQueue::keep(QList<RecordBatch>& hand, int rows)
{
    hand += m_queue; // the kept batches first: they came first
    m_queue.swap(hand);
    m_queuedRows += rows;
    if (const int dropped = dropOldest(m_limits.maxRows))
        reportDropped(dropped, "the record file was busy too long");
}

// The newest batch stays whatever its size.
int RecordQueue::dropOldest(int rowsToKeep)
{
    int dropped = 0;
    while (m_queuedRows > rowsToKeep && m_queue.size() > 1) {
        const int n = m_queue.takeFirst().texts.size();
        m_queuedRows -= n;
        dropped += n;
    }
    return dropped;
}

void RecordQueue::reportDropped(int rows, const char* why)
{
    m_droppedRows += rows;
    qWarning().noquote() << QStringLiteral("%1 dropped, %2: %3 (%4 dropped since the writer started)")
                                .arg(m_what)
                                .arg(QLatin1String(why))
                                .arg(rows)
                                .arg(m_droppedRows);
}
