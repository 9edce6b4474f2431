#pragma once
// Keeps every thread of the global pool busy until released, so that work the
// code under test hands to the pool meanwhile waits in its queue.
//
// A blocker may be scheduled long after it was started (a busy machine), even
// after the case that started it has returned. So the blockers own what they
// wait on, and the holder waits, bounded, for all of them to end before it
// goes: no blocker of a case outlives it, and the process never waits at its
// exit for a blocker stuck on a semaphore that is gone.
//
// Header only: it needs Qt Core alone.

#include <QSemaphore>
#include <QThreadPool>

#include <memory>

class PoolHold
{
public:
    explicit PoolHold(QThreadPool* pool = QThreadPool::globalInstance())
        : m_gates(std::make_shared<Gates>()), m_count(pool->maxThreadCount())
    {
        for (int i = 0; i < m_count; ++i)
            pool->start([gates = m_gates] {
                gates->open.acquire();
                gates->ended.release();
            });
    }
    ~PoolHold() { releaseAndWait(); }
    PoolHold(const PoolHold&) = delete;
    PoolHold& operator=(const PoolHold&) = delete;

    // Lets the blockers end; the held work then runs.
    void release()
    {
        if (m_released)
            return;
        m_released = true;
        m_gates->open.release(m_count);
    }

    // Releases and waits until every blocker has ended; false when they have
    // not within ms.
    bool releaseAndWait(int ms = 30000)
    {
        release();
        if (!m_allEnded)
            m_allEnded = m_gates->ended.tryAcquire(m_count, ms);
        return m_allEnded;
    }

private:
    struct Gates
    {
        QSemaphore open;
        QSemaphore ended;
    };
    std::shared_ptr<Gates> m_gates;
    int m_count = 0;
    bool m_released = false;
    bool m_allEnded = false;
};
