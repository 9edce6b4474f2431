#include "cyclejudge.h"

#include "grabspread.h"

#include <QCoreApplication>
#include <QEvent>

#include <omp.h>
#include <pthread.h>
#include <stdlib.h>
#include <string.h>
#include <unistd.h>

namespace {
thread_local int t_threadShare = 1;

// OpenMP's threads spin for a while at the end of every parallel loop before
// they sleep. The judge's workers, the engine's thread and each recogniser's
// loops share the processors, and a spinning thread holds a processor that
// the thread still at work needs: the judgement then takes many times its
// own time (and the first judgements after the start more still). The
// runtime reads its waiting policy once, from the environment, while it is
// loaded. This pre-initialisation runs before that, but also before the C
// library's own start-up, which hands the process the environment it was
// started with: a variable set here would not reach the runtime. So a
// program started without a policy starts itself once more, with its own
// environment and the policy (if that cannot be done, it goes on with the
// runtime's default). A policy set in the environment stays.
constexpr char kWaitPolicy[] = "OMP_WAIT_POLICY=";

bool hasWaitPolicy(char** envp)
{
    for (char** e = envp; *e; ++e)
        if (::strncmp(*e, kWaitPolicy, sizeof kWaitPolicy - 1) == 0)
            return true;
    return false;
}

void preferSleepingOpenMpThreads(int, char** argv, char** envp)
{
    if (!argv || !argv[0] || !envp || hasWaitPolicy(envp))
        return;
    size_t n = 0;
    while (envp[n])
        ++n;
    // Left to the new program image; nothing of this one survives the exec.
    char** withPolicy = static_cast<char**>(::malloc((n + 2) * sizeof(char*)));
    if (!withPolicy)
        return;
    static char policy[] = "OMP_WAIT_POLICY=PASSIVE";
    for (size_t i = 0; i < n; ++i)
        withPolicy[i] = envp[i];
    withPolicy[n] = policy;
    withPolicy[n + 1] = nullptr;
    ::execve("/proc/self/exe", argv, withPolicy);
    ::free(withPolicy);
}
__attribute__((section(".preinit_array"), used)) void (*const g_openMpWaits)(int, char**, char**) =
    preferSleepingOpenMpThreads;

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

namespace {
QEvent::Type judgedEvent()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

// The end of a judgement, handed to the engine's thread.
struct JudgedEvent : QEvent
{
    explicit JudgedEvent(std::function<void()> f) : QEvent(judgedEvent()), done(std::move(f)) {}
    std::function<void()> done;
};
} // namespace

// One judgement: its tasks and how many are still to end.
struct ParallelJudge::Batch
{
    std::vector<std::function<void()>> tasks;
    std::vector<int> shares; // OpenMP threads of each task
    size_t left = 0;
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

// An asynchronous judgement leaves one processor to the engine's thread,
// which goes on painting and polling meanwhile: OpenMP loops split into
// static shares wait for their slowest thread, and a thread that shares its
// processor with a busy GUI thread is that slowest one.
int ParallelJudge::threadsForTasks() const
{
    return m_async && m_budget > 1 ? m_budget - 1 : m_budget;
}

int ParallelJudge::threadsPerCamera(int tasks) const
{
    return qMax(1, threadsForTasks() / workersFor(tasks));
}

// The threads left over by an uneven split go to the first tasks, so that no
// processor of the budget idles while a camera judges with fewer threads.
std::vector<int> ParallelJudge::sharesFor(int tasks) const
{
    const int workers = workersFor(tasks);
    const int base = threadsPerCamera(tasks);
    const int extra = qMax(0, threadsForTasks() - base * workers);
    std::vector<int> shares(size_t(qMax(0, tasks)), base);
    for (int i = 0; i < tasks && i < extra; ++i)
        shares[size_t(i)] += 1;
    return shares;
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
    batch->shares = sharesFor(int(batch->tasks.size()));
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
    // Named before its OpenMP threads are made, which take the name over: a
    // per-thread view of the process (top -H) shows the judgement's share.
    pthread_setname_np(pthread_self(), "judge");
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
        const int share = batch->shares[index];
        if (applied != share) {
            applied = share;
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
    // The decision on the engine's thread, ahead of the paints and frame
    // hand-overs queued there meanwhile: the mould waits for it as it waits
    // for an input word, which comes at the same priority.
    QCoreApplication::postEvent(this, new JudgedEvent(std::move(b.done)), Qt::HighEventPriority);
}

bool ParallelJudge::event(QEvent* e)
{
    if (e->type() != judgedEvent())
        return QObject::event(e);
    // The mutex the workers released: everything they wrote is seen here.
    {
        std::lock_guard<std::mutex> lock(m_mutex);
    }
    static_cast<JudgedEvent*>(e)->done();
    return true;
}
