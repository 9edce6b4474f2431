#pragma once
// The I/O log's rows go to the disk on a thread of their own: a commit with
// full sync takes milliseconds (far more on a busy disk), and the GUI thread
// that collects the rows must meanwhile answer the next input edge. Batches
// are written one after another in the order they were handed over, each
// stamped with the time it was handed over; nothing handed over is lost on a
// clean stop (the destructor writes what is left).

#include <QDateTime>
#include <QStringList>

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>

class IoLogWriter
{
public:
    // Runs on the writer's thread; the default stores the rows through a
    // record-database connection of that thread.
    using Sink = std::function<void(const QStringList& rows, const QDateTime& when)>;

    explicit IoLogWriter(Sink sink = Sink());
    ~IoLogWriter();
    IoLogWriter(const IoLogWriter&) = delete;
    IoLogWriter& operator=(const IoLogWriter&) = delete;

    void post(const QStringList& rows, const QDateTime& when);
    // Returns once every batch handed over so far is written.
    void drain();

private:
    void run();

    Sink m_sink;
    QString m_connection;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<std::pair<QStringList, QDateTime>> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    std::thread m_thread;
};
