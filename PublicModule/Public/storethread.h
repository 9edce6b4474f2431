#pragma once
// A thread that writes for the GUI thread and tells it how each write ended:
// every write a screen starts (templates, masks, the ROI sets, accounts)
// runs here, one after another in the order it was handed over, so that a
// disk that stalls holds this thread alone. The GUI thread hands a write
// over and goes on; it is told on its own thread when the write has landed.
// What waits is bounded in bytes: a write beyond the bound is refused at
// once. A write owns what it writes (copies, never a screen's buffers).
// Ending the store waits a little for what is on its way, then leaves a
// write held by a stalled disk to finish behind it; its landing is not told
// any more. Made and used on the GUI thread.

#include <QtGlobal>

#include <functional>
#include <memory>

class DiskQueue;
class QObject;

class StoreThread
{
public:
    // Runs on the store's thread: whether the write went through.
    using Write = std::function<bool()>;
    using Landed = std::function<void(bool stored)>;

    // name: the thread's name (also in log lines); maxBytes: what may wait.
    StoreThread(const char* name, qint64 maxBytes);
    ~StoreThread();
    StoreThread(const StoreThread&) = delete;
    StoreThread& operator=(const StoreThread&) = delete;

    // Hands a write holding about `bytes` over; `landed` runs on the GUI
    // thread with its result once it has run, or (false) right after this
    // call returns when the bound refused it.
    void post(qint64 bytes, Write write, Landed landed);
    // Writes handed over whose landing has not been told yet.
    int pending() const { return m_pending; }
    // Waits until every write handed over has landed and been told (the
    // GUI thread's events are handled meanwhile): for tests, and never on
    // the GUI thread of the running program.
    bool settle(int timeoutMs);

private:
    struct Replies;
    const char* m_name;
    const qint64 m_maxBytes;
    std::shared_ptr<Replies> m_replies;
    std::unique_ptr<QObject> m_target;
    std::unique_ptr<DiskQueue> m_queue;
    int m_pending = 0;
};
