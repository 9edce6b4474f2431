#pragma once
// A worker thread that runs one pass at a fixed interval until it is stopped.
// Stopping wakes it at once and waits for the pass under way to end.

#include <QMutex>
#include <QString>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class QThread;

class PassThread
{
public:
    PassThread(const QString& name, int intervalMs, std::function<void()> pass);
    ~PassThread();
    PassThread(const PassThread&) = delete;
    PassThread& operator=(const PassThread&) = delete;

    // Clears the stop mark and, with ownThread, starts the thread (nothing
    // while it runs). Without it the owner runs the passes itself.
    void start(bool ownThread = true);
    // Marks the loop stopped, wakes it and waits for it to end.
    void stop();
    // Stopped, or never started.
    bool isStopped() const { return m_stop; }

private:
    void loop();

    const QString m_name;
    const int m_intervalMs;
    const std::function<void()> m_pass;
    std::atomic<bool> m_stop{true};
    QThread* m_thread = nullptr;
    QMutex m_waitMutex;
    QWaitCondition m_wake;
};
