#include "grabspread.h"

#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <memory>
#include <mutex>

namespace {
QThreadPool& pool()
{
    static QThreadPool p;
    static const bool configured = [] {
        p.setMaxThreadCount(std::max(1, grabHelpers()));
        p.setExpiryTimeout(-1); // a pass every 100 ms: no thread start per pass
        return true;
    }();
    Q_UNUSED(configured)
    return p;
}

// Shared by the calling thread and the helpers: whoever takes the next index
// runs that call. A helper that starts after the last index was taken only
// leaves again; it touches `call` only for an index it took, and the calling
// thread waits for every taken call, so `call` outlives its use.
struct Batch
{
    explicit Batch(int count, const std::function<void(int)>* c) : n(count), call(c) {}
    const int n;
    const std::function<void(int)>* const call;
    std::atomic<int> next {0};
    int done = 0; // under mutex
    std::mutex mutex;
    std::condition_variable allDone;

    void work()
    {
        int ran = 0;
        for (int i = next.fetch_add(1); i < n; i = next.fetch_add(1)) {
            (*call)(i);
            ++ran;
        }
        if (ran == 0)
            return;
        std::lock_guard<std::mutex> lock(mutex);
        done += ran;
        if (done == n)
            allDone.notify_all();
    }
};
} // namespace

int processorsInUse()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return std::max(1, QThread::idealThreadCount());
}

int grabHelpers()
{
    static const int helpers = std::min(3, processorsInUse() - 1);
    return helpers;
}

void spreadGrabs(int n, const std::function<void(int)>& call)
{
    if (n <= 0)
        return;
    const int helpers = std::min(n - 1, grabHelpers());
    if (helpers <= 0) {
        for (int i = 0; i < n; ++i)
            call(i);
        return;
    }
    auto batch = std::make_shared<Batch>(n, &call);
    for (int h = 0; h < helpers; ++h)
        pool().start(QRunnable::create([batch] { batch->work(); }));
    batch->work();
    std::unique_lock<std::mutex> lock(batch->mutex);
    batch->allDone.wait(lock, [&] { return batch->done == n; });
}
