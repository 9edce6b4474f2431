#pragma once
// The counter file is written and synced at the end of every cycle; the sync
// alone takes 5 to 100 ms on the panel's flash, time in which the GUI thread
// must answer the next input edge. The writer takes the snapshots on a thread
// of its own, one after another in the order they were handed over. A
// snapshot not yet begun is replaced by a newer one for the same file (the
// counters only grow between two snapshots, so the newer one holds the older).
// The file is replaced whole (write, sync, rename): a kill or power cut
// mid-write leaves the previous snapshot. The destructor writes what is left.
//
// Without a background thread (a virtual clock drives the cycle, nothing
// comes back through an event loop) every snapshot is written before post()
// returns.

#include "countstore.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

class CountWriter
{
public:
    explicit CountWriter(bool background = true);
    ~CountWriter();
    CountWriter(const CountWriter&) = delete;
    CountWriter& operator=(const CountWriter&) = delete;

    void post(const QString& path, const ProductionCounts& counts);
    // Returns once every snapshot handed over so far is on the disk.
    void drain();

private:
    struct Snapshot
    {
        QString path;
        ProductionCounts counts;
    };
    void run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::condition_variable m_idle;
    std::deque<Snapshot> m_queue;
    bool m_writing = false;
    bool m_stop = false;
    bool m_background;
    std::thread m_thread;
};
