#pragma once
// Writes that a thread which must never wait for the disk (the GUI thread:
// the mould cycle, the interlock, the screens) starts and whose result it
// must learn: each runs on a DiskQueue thread of the store's own, one after
// another in the order handed over, so that a disk that stalls holds that
// thread alone; the landing is told on the thread that made the store. What
// waits is bounded in bytes: a write beyond the bound is refused at once.
// A write owns what it writes (copies, never a caller's buffers). The end of
// the program waits for the store's writes under its name (`what`,
// writerregistry.h). Ending the store waits a little for what is on its
// way, then leaves a write held by a stalled disk to finish behind it; its
// landing is not told any more.

#include <QObject>
#include <QtGlobal>

#include <functional>
#include <memory>

class DiskQueue;

class DiskStore
{
public:
    using Write = std::function<bool()>;
    using Landed = std::function<void(bool stored)>;

    // name: the thread's name; what: the writes' name in log lines.
    DiskStore(const char* name, const char* what, qint64 maxBytes);
    ~DiskStore();
    DiskStore(const DiskStore&) = delete;
    DiskStore& operator=(const DiskStore&) = delete;

    // Hands a write holding about `bytes` over; `landed` (optional) runs on
    // the store's thread of origin with its result once it has run, or
    // (false) right after this call returns when the bound refused it.
    void post(qint64 bytes, Write write, Landed landed);
    // Writes handed over whose landing has not been told yet.
    int pending() const { return m_pending; }
    // Waits until every write handed over has landed and been told (the
    // calling thread's events are handled meanwhile): for tests and for an
    // end that is bounded anyway, never on the GUI thread of the running
    // program.
    bool settle(int timeoutMs);
    // Whether the caller is the store's writer thread.
    bool isStoreThread() const;

private:
    struct Replies;
    const char* m_what;
    const qint64 m_maxBytes;
    std::shared_ptr<Replies> m_replies;
    std::unique_ptr<QObject> m_target;
    std::unique_ptr<DiskQueue> m_queue;
    int m_pending = 0;
};
