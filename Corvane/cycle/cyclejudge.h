#pragma once
// Judging the cameras of a detect: one task per camera, run by a judge. The
// parallel judge runs them on worker threads with one thread budget shared by
// the cameras and the OpenMP loops inside each camera's recogniser (the
// threads of all workers <= budget, less the engine thread's processor while
// that thread goes on; at least one thread per camera), so that the two never
// oversubscribe the processor. The engine takes the decision afterwards on its own thread, in
// camera order, exactly as after a serial judgement.

#include "cycleservices.h"

#include <QObject>

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>
#include <vector>

// One camera after another on the engine's thread, as the cycle judged
// before the judgement went to worker threads (the reference of the tests).
class InlineJudge : public CycleJudge
{
public:
    void judge(std::vector<std::function<void()>> tasks, std::function<void()> done) override;
    bool asynchronous() const override { return false; }
    bool parallel() const override { return false; }
};

// Runs the camera tasks on worker threads.
class ParallelJudge : public QObject, public CycleJudge
{
    Q_OBJECT
public:
    // asynchronous: done comes later through the calling thread's event loop
    // (the GUI thread goes on meanwhile); otherwise the call waits for the
    // workers and calls done before it returns (a virtual clock in tests).
    // budget: threads for cameras and OpenMP together; 0 = the processors
    // this process may run on.
    explicit ParallelJudge(bool asynchronous, int budget = 0, QObject* parent = nullptr);
    ~ParallelJudge() override;

    void judge(std::vector<std::function<void()>> tasks, std::function<void()> done) override;
    bool asynchronous() const override { return m_async; }

    int budget() const { return m_budget; }
    bool event(QEvent* e) override;
    // The worker threads for n camera tasks, and the OpenMP threads each of
    // them may use (at least 1).
    int workersFor(int tasks) const;
    int threadsPerCamera(int tasks) const;
    // Each task's OpenMP threads: threadsPerCamera, plus one for the first
    // tasks while the budget has threads left over.
    std::vector<int> sharesFor(int tasks) const;

private:
    struct Batch;
    int threadsForTasks() const;
    void work();
    void taskDone(Batch& b);

    bool m_async;
    int m_budget;
    // The workers (started at the first judgement) and their queue: plain
    // threads and a standard mutex, so that a thread checker sees every
    // hand-over.
    std::vector<std::thread> m_workers;
    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_done;
    std::deque<std::pair<std::shared_ptr<Batch>, size_t>> m_queue;
    bool m_stop = false;
};

// The OpenMP threads a judgement task of the calling thread may use (1 when
// the thread is not judging). A recogniser that takes a thread count (the
// shape finder, say) reads its share here.
int judgementThreadShare();
