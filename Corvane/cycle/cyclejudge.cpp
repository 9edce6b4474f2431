#include "cyclejudge.h"

#include <QAtomicInt>
#include <QMetaObject>
#include <QMutex>
#include <QRunnable>
#include <QSemaphore>
#include <QThread>
#include <QThreadPool>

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

ParallelJudge::ParallelJudge(bool asynchronous, int budget, QObject* parent)
    : QObject(parent)
    , m_async(asynchronous)
    , m_budget(budget > 0 ? budget : processorsInUse())
    , m_pool(new QThreadPool)
{
    m_pool->setMaxThreadCount(qMin(m_budget, 8));
    m_pool->setExpiryTimeout(-1); // the workers stay for the next detect
}

ParallelJudge::~ParallelJudge()
{
    m_pool->waitForDone();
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
    struct Batch
    {
        std::vector<std::function<void()>> tasks;
        QAtomicInt next {0};
        QAtomicInt left {0};
        int share = 1;
        QSemaphore finished;
    };
    auto batch = std::make_shared<Batch>();
    batch->tasks = std::move(tasks);
    const int n = int(batch->tasks.size());
    batch->left.storeRelease(n);
    batch->share = threadsPerCamera(n);
    const int workers = workersFor(n);
    m_pool->setMaxThreadCount(workers);
    const bool async = m_async;
    // Delivered on this object's thread (the engine's) once the last task ends.
    auto finish = [this, done] { done(); };
    for (int w = 0; w < workers; ++w) {
        m_pool->start(QRunnable::create([batch, async, finish, this] {
            t_threadShare = batch->share;
            omp_set_num_threads(batch->share);
            for (;;) {
                const int i = batch->next.fetchAndAddOrdered(1);
                if (i >= int(batch->tasks.size()))
                    break;
                batch->tasks[size_t(i)]();
                if (batch->left.fetchAndAddOrdered(-1) == 1) {
                    if (async)
                        QMetaObject::invokeMethod(this, finish, Qt::QueuedConnection);
                    else
                        batch->finished.release();
                }
            }
            t_threadShare = 1;
        }));
    }
    if (!async) {
        batch->finished.acquire();
        done();
    }
}
