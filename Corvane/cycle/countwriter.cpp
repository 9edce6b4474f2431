#include "countwriter.h"

CountWriter::CountWriter(bool background) : m_background(background)
{
    if (m_background)
        m_thread = std::thread([this] { run(); });
}

CountWriter::~CountWriter()
{
    if (!m_background)
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void CountWriter::post(const QString& path, const ProductionCounts& counts)
{
    if (!m_background) {
        CountStore(path).write(counts);
        return;
    }
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_queue.empty() && m_queue.back().path == path)
            m_queue.back().counts = counts;
        else
            m_queue.push_back({path, counts});
    }
    m_wake.notify_one();
}

void CountWriter::drain()
{
    if (!m_background)
        return;
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void CountWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            break; // stopping, and everything is written
        const Snapshot snapshot = m_queue.front();
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        CountStore(snapshot.path).write(snapshot.counts);
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
}
