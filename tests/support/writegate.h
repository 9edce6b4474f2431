#pragma once
// A write that waits until the test lets it go, as a write to a stalled disk
// does: the writer's thread calls hold(), the test waits until it is in and
// opens the gate when the disk is to take it.

#include <chrono>
#include <condition_variable>
#include <mutex>

class WriteGate
{
public:
    void hold()
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        m_changed.wait(lock, [this] { return m_open; });
    }
    bool waitEntered(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_entered; });
    }
    // A writer's bounded wait for the disk: true once the gate is open.
    bool waitOpen(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_entered = true;
        m_changed.notify_all();
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_open; });
    }
    void open()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_open = true;
        m_changed.notify_all();
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_changed;
    bool m_entered = false;
    bool m_open = false;
};
