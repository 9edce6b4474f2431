#include "cyclejudge.h"

#include <QMetaObject>
#include <QThread>

#include <omp.h>
#include <sched.h>

namespace {
thread_local int t_threadShare = 1;

// The processors this process may run on (its affinity, e.g. "taskset").
int processorsInUse()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (::sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return CPU_COUNT(&set);
    return qMax(1, QThread::idealThreadCount());
}
} // namespace

int judgementThreadShare()
{
    return t_threadShare;
}

CycleJudge::~CycleJudge() = default;

void InlineJudge::judge(std::vector<std::function<void()>> tasks, std::function<void()> done)
{
    for (auto& t : tasks)
        t();
    done();
}

// One judgement: its tasks and how many are still to end.
struct ParallelJudge::Batch
{
    std::vector<std::function<void()>> tasks;
    size_t left = 0;
    int share = 1;
    std::function<void()> done;
};

ParallelJudge::ParallelJudge(bool asynchronous, int budget, QObject* parent)
    : QObject(parent), m_async(asynchronous), m_budget(budget > 0 ? budget : processorsInUse())
{
}

ParallelJudge::~ParallelJudge()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stop = true;
    }
    m_wake.notify_all();
    for (std::thread& t : m_workers)
        t.join();
}

int ParallelJudge::workersFor(int tasks) const
{
    return qBound(1, qMin(tasks, m_budget), 8);
}

int ParallelJudge::threadsPerCamera(int tasks) const
{
    return qMax(1, m_budget / workersFor(tasks));
}

void ParallelJudge::judge(std::vector<std::function<void()>> tasks, std::function<void()> done)
{
    if (tasks.empty()) {
        done();
        return;
    }
    auto batch = std::make_shared<Batch>();
    batch->tasks = std::move(tasks);
    batch->left = batch->tasks.size();
    batch->share = threadsPerCamera(int(batch->tasks.size()));
    batch->done = std::move(done);
    const int workers = workersFor(int(batch->tasks.size()));
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        while (int(m_workers.size()) < workers)
            m_workers.emplace_back([this] { work(); });
        for (size_t i = 0; i < batch->tasks.size(); ++i)
            m_queue.emplace_back(batch, i);
    }
    m_wake.notify_all();
    if (m_async)
        return;
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_done.wait(lock, [&] { return batch->left == 0; });
    }
    batch->done();
}

void ParallelJudge::work()
{
    int applied = 0; // OpenMP threads set for this worker
    for (;;) {
        std::shared_ptr<Batch> batch;
        size_t index = 0;
        {
            std::unique_lock<std::mutex> lock(m_mutex);
            m_wake.wait(lock, [this] { return m_stop || !m_queue.empty(); });
            if (m_queue.empty())
                return;
            batch = m_queue.front().first;
            index = m_queue.front().second;
            m_queue.pop_front();
        }
        if (applied != batch->share) {
            applied = batch->share;
            t_threadShare = applied;
            omp_set_num_threads(applied);
        }
        batch->tasks[index]();
        taskDone(*batch);
    }
}

void ParallelJudge::taskDone(Batch& b)
{
    bool last = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        last = --b.left == 0;
    }
    if (!last)
        return;
    if (!m_async) {
        std::lock_guard<std::mutex> lock(m_mutex); // the waiter checks under it
        m_done.notify_all();
        return;
    }
    // The decision on the engine's thread; it takes the mutex the workers
    // released, so everything they wrote is seen there.
    std::function<void()> done = std::move(b.done);
    QMetaObject::invokeMethod(
        this,
        [this, done] {
            {
                std::lock_guard<std::mutex> lock(m_mutex);
            }
            done();
        },
        Qt::QueuedConnection);
}
