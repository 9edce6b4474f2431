#pragma once
// Work handed to a thread pool. Qt gives the task to the pool thread under
// its own lock, which ThreadSanitizer does not see (an idle pool thread that
// takes it shows no order at all with the thread that started it): the task
// tells the tool of its hand-over before anything of it is read.

#include "netmutex.h"

#include <QRunnable>
#include <QThreadPool>

#include <functional>

class NetPoolTask : public QRunnable
{
public:
    explicit NetPoolTask(std::function<void()> body) : m_body(std::move(body)) { NET_TSAN_RELEASE(this); }
    void run() override
    {
        NET_TSAN_ACQUIRE(this);
        m_body();
    }

    // The pool owns and deletes the task once it has run.
    static void start(QThreadPool* pool, std::function<void()> body) { pool->start(new NetPoolTask(std::move(body))); }

private:
    std::function<void()> m_body;
};
