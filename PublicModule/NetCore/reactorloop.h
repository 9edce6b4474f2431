#pragma once
// The loop thread of an end point that is not a TCP reactor (the UDP
// reactor, the WebSocket end points): a pool of one thread running an event
// loop, started with a start step whose result the starter waits for, and
// stopped from the owner thread. The start and finish steps and the tick
// run on the loop thread.

#include "netmutex.h"

#include <QThreadPool>

#include <atomic>
#include <functional>
#include <memory>

class QEventLoop;

class ReactorLoop
{
public:
    struct Steps
    {
        std::function<bool()> onStart;   // false: the loop does not run
        std::function<void()> onFinish;  // after the loop, also after a failed start
        int tickMs = 0;                  // 0: no tick
        std::function<void()> onTick;
    };

    ReactorLoop();
    ~ReactorLoop();
    ReactorLoop(const ReactorLoop&) = delete;
    ReactorLoop& operator=(const ReactorLoop&) = delete;

    // Runs the loop task unless one runs; the result of onStart (false when
    // one was running already). Never on the loop thread itself.
    bool start(const Steps& steps);
    // Quits the loop and waits for the task to end; false when called on
    // the loop thread (nothing happens then) or when the wait failed.
    bool stop();
    bool isRunning() const { return m_pool->activeThreadCount() > 0; }
    bool onLoopThread() const;

private:
    void run(const Steps& steps, class QSemaphore* ready, bool* started);

    std::shared_ptr<QThreadPool> m_pool;
    NetMutex m_mutex;
    QEventLoop* m_loop = nullptr; // guarded by m_mutex
    std::atomic<bool> m_stopRequested{false};
    std::atomic<void*> m_thread{nullptr};
};
