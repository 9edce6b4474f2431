#include "diskqueue.h"

#include <QDebug>

#include <chrono>
#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <thread>
#include <utility>

#include <pthread.h>

struct DiskQueue::State
{
    std::string name;
    qint64 maxBytes = 0;
    DropReport report;

    std::mutex mutex;
    std::condition_variable wake;
    std::condition_variable written;
    std::deque<std::pair<qint64, Write>> queue; // oldest first
    qint64 queuedBytes = 0;   // the write in hand included
    quint64 posted = 0;       // writes handed over
    quint64 done = 0;         // of them, written (or given up at the stop)
    quint64 droppedSince = 0; // since the last report
    quint64 droppedTotal = 0;
    bool stop = false;
    std::thread::id threadId;
    std::thread thread;
};

DiskQueue::DiskQueue(const char* name, qint64 maxBytes, DropReport report) : m_state(std::make_shared<State>())
{
    m_state->name = name;
    m_state->maxBytes = maxBytes;
    m_state->report = std::move(report);
    std::lock_guard<std::mutex> lock(m_state->mutex);
    m_state->thread = std::thread(&DiskQueue::run, m_state);
    m_state->threadId = m_state->thread.get_id();
}

DiskQueue::~DiskQueue()
{
    m_enrolment.reset();
    const bool caughtUp = drain(kStopWaitMs);
    quint64 left = 0;
    {
        std::lock_guard<std::mutex> lock(m_state->mutex);
        m_state->stop = true;
        left = m_state->posted - m_state->done;
        m_state->done += m_state->queue.size();
        m_state->queue.clear();
    }
    m_state->wake.notify_all();
    if (left > 0)
        qWarning().noquote() << QStringLiteral("%1: stopped with %2 writes not written, the disk holding them (the one under way "
                                                   "finishes if the disk lets it, the others are not written)")
                                    .arg(QString::fromStdString(m_state->name))
                                    .arg(left);
    // A write held by a stalled disk keeps the thread; it ends after it.
    if (caughtUp)
        m_state->thread.join();
    else
        m_state->thread.detach();
}

bool DiskQueue::post(qint64 bytes, Write write)
{
    State& s = *m_state;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (s.stop)
            return false;
        if (s.queuedBytes + bytes > s.maxBytes && std::this_thread::get_id() != s.threadId) {
            ++s.droppedSince;
            ++s.droppedTotal;
            return false;
        }
        s.queue.emplace_back(bytes, std::move(write));
        s.queuedBytes += bytes;
        ++s.posted;
    }
    s.wake.notify_one();
    return true;
}

bool DiskQueue::drain(int timeoutMs)
{
    return drainTo(ticket(), timeoutMs) == WriterRegistry::Came::Landed;
}

quint64 DiskQueue::ticket() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->posted;
}

WriterRegistry::Came DiskQueue::drainTo(quint64 ticket, int timeoutMs)
{
    State& s = *m_state;
    std::unique_lock<std::mutex> lock(s.mutex);
    return s.written.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return s.done >= ticket; })
               ? WriterRegistry::Came::Landed
               : WriterRegistry::Came::Waiting;
}

qint64 DiskQueue::held() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return qint64(m_state->posted - m_state->done);
}

void DiskQueue::enrol(const QString& name)
{
    // The queue leaves the registry first thing as it ends.
    m_enrolment = WriterRegistry::Enrolment({name, [this] { return held(); }, [this](int ms) { return drain(ms); },
                                             [this] { return ticket(); },
                                             [this](quint64 t, int ms) { return drainTo(t, ms); }});
}

bool DiskQueue::isQueueThread() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return std::this_thread::get_id() == m_state->threadId;
}

quint64 DiskQueue::droppedTotal() const
{
    std::lock_guard<std::mutex> lock(m_state->mutex);
    return m_state->droppedTotal;
}

void DiskQueue::run(const std::shared_ptr<State>& state)
{
    State& s = *state;
    pthread_setname_np(pthread_self(), s.name.substr(0, 15).c_str());
    std::unique_lock<std::mutex> lock(s.mutex);
    for (;;) {
        s.wake.wait(lock, [&] { return s.stop || !s.queue.empty(); });
        if (s.queue.empty())
            return; // stopped
        std::pair<qint64, Write> next = std::move(s.queue.front());
        s.queue.pop_front();
        lock.unlock();
        next.second();
        next.second = nullptr; // what it owned goes before the next write
        lock.lock();
        s.queuedBytes -= next.first;
        ++s.done;
        // It went through: the disk takes writes again. The count goes after
        // the writes that waited before it.
        if (s.droppedSince > 0 && s.report) {
            const quint64 dropped = std::exchange(s.droppedSince, 0);
            s.queue.emplace_back(0, [report = s.report, dropped] { report(dropped); });
            ++s.posted;
        }
        s.written.notify_all();
    }
}
