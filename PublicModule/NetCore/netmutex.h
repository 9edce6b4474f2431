#pragma once
// The mutex of the network core. A QMutex, except in ThreadSanitizer builds:
// Qt's own library is not instrumented and its futex-based mutex is
// invisible to the tool, so there a pthread mutex stands in, which the tool
// sees.

#include <QMutex>
#include <QMutexLocker>

#if defined(CORVANE_TSAN_BUILD)
#include <mutex>

class NetMutex
{
public:
    void lock() { m_mutex.lock(); }
    void unlock() { m_mutex.unlock(); }
    bool tryLock() { return m_mutex.try_lock(); }

private:
    std::mutex m_mutex;
};

class NetMutexLocker
{
public:
    explicit NetMutexLocker(NetMutex* m) : m_mutex(m) { m_mutex->lock(); }
    ~NetMutexLocker()
    {
        if (m_locked)
            m_mutex->unlock();
    }
    void unlock()
    {
        if (m_locked) {
            m_locked = false;
            m_mutex->unlock();
        }
    }
    NetMutexLocker(const NetMutexLocker&) = delete;
    NetMutexLocker& operator=(const NetMutexLocker&) = delete;

private:
    NetMutex* m_mutex;
    bool m_locked = true;
};

// Hand-overs through Qt's event queue, told to the tool.
extern "C" void __tsan_acquire(void* addr);
extern "C" void __tsan_release(void* addr);
#define NET_TSAN_RELEASE(addr) __tsan_release(const_cast<void*>(static_cast<const void*>(addr)))
#define NET_TSAN_ACQUIRE(addr) __tsan_acquire(const_cast<void*>(static_cast<const void*>(addr)))
#else
using NetMutex = QMutex;
using NetMutexLocker = QMutexLocker;
#define NET_TSAN_RELEASE(addr) ((void)(addr))
#define NET_TSAN_ACQUIRE(addr) ((void)(addr))
#endif
