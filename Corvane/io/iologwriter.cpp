#include "iologwriter.h"

#include "parametermanager.h"

#include <QAtomicInt>

namespace {
QAtomicInt g_writers;
}

IoLogWriter::IoLogWriter(Sink sink) : m_sink(std::move(sink))
{
    m_connection = QStringLiteral("iolog_writer_%1").arg(g_writers.fetchAndAddRelaxed(1));
    if (!m_sink) {
        const QString connection = m_connection;
        m_sink = [connection](const QStringList& rows, const QDateTime& when) {
            ParameterManager::InsertIORecordOn(connection, rows, when);
        };
    }
    m_thread = std::thread([this] { run(); });
}

IoLogWriter::~IoLogWriter()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    m_thread.join();
}

void IoLogWriter::post(const QStringList& rows, const QDateTime& when)
{
    if (rows.isEmpty())
        return;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_queue.emplace_back(rows, when);
    }
    m_wake.notify_one();
}

void IoLogWriter::drain()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    m_idle.wait(lock, [this] { return m_queue.empty() && !m_writing; });
}

void IoLogWriter::run()
{
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
        if (m_queue.empty())
            break; // stopping, and everything is written
        auto batch = std::move(m_queue.front());
        m_queue.pop_front();
        m_writing = true;
        lock.unlock();
        m_sink(batch.first, batch.second);
        lock.lock();
        m_writing = false;
        if (m_queue.empty())
            m_idle.notify_all();
    }
    lock.unlock();
    ParameterManager::closeIORecordConnection(m_connection);
}
