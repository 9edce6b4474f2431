#include "reactorloop.h"

#include "netmutex.h"
#include "netpooltask.h"

#include <QCoreApplication>
#include <QEventLoop>
#include <QSemaphore>
#include <QThread>
#include <QTimer>

ReactorLoop::ReactorLoop() : m_pool(std::make_shared<QThreadPool>())
{
    m_pool->setMaxThreadCount(1);
}

ReactorLoop::~ReactorLoop()
{
    stop();
}

bool ReactorLoop::onLoopThread() const
{
    return m_thread.load() == QThread::currentThread();
}

bool ReactorLoop::start(const Steps& steps)
{
    if (isRunning() || onLoopThread())
        return false;
    m_stopRequested = false;
    QSemaphore ready(0);
    bool started = false;
    // The pool and the semaphore hand over inside Qt, which the thread
    // checker does not see: say so.
    NET_TSAN_RELEASE(this);
    NetPoolTask::start(m_pool.get(), [this, steps, &ready, &started] { run(steps, &ready, &started); });
    ready.acquire();
    NET_TSAN_ACQUIRE(&ready);
    if (!started) {
        // A failed start leaves the end point stopped: the task is over
        // (its finish step done) before the caller hears of it.
        m_pool->waitForDone();
        NET_TSAN_ACQUIRE(&m_stopRequested);
    }
    return started;
}

void ReactorLoop::run(const Steps& steps, QSemaphore* ready, bool* started)
{
    NET_TSAN_ACQUIRE(this);
    QEventLoop loop;
    m_thread = QThread::currentThread();
    {
        NetMutexLocker lock(&m_mutex);
        m_loop = &loop;
    }
    const bool ok = steps.onStart();
    QTimer tick;
    if (ok && steps.tickMs > 0) {
        QObject::connect(&tick, &QTimer::timeout, &loop, steps.onTick);
        tick.start(steps.tickMs);
    }
    *started = ok;
    NET_TSAN_RELEASE(ready);
    ready->release(); // ready and started belong to the starter and are gone from here on
    if (ok && !m_stopRequested.load())
        loop.exec();
    tick.stop();
    {
        NetMutexLocker lock(&m_mutex);
        m_loop = nullptr;
    }
    steps.onFinish();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    m_thread = nullptr;
    NET_TSAN_RELEASE(&m_stopRequested);
}

bool ReactorLoop::stop()
{
    if (onLoopThread())
        return false;
    m_stopRequested = true;
    {
        NetMutexLocker lock(&m_mutex);
        // By name: the queued call then carries nothing of ours across.
        if (m_loop)
            QMetaObject::invokeMethod(m_loop, "quit", Qt::QueuedConnection);
    }
    const bool done = m_pool->waitForDone();
    NET_TSAN_ACQUIRE(&m_stopRequested);
    return done;
}
