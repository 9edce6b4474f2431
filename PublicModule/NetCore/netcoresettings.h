#pragma once
// Periods and limits of the network core, and the clock that measures ages
// and liveness. One struct with the defaults the system runs with; tests hand
// a reactor or a manager their own copy (shorter guards, a manual clock).

#include <QtGlobal>

#include <memory>

// Monotonic milliseconds. Liveness, connection ages and task expiry are
// measured with it, so setting the wall clock (the API can) never makes a
// reactor look dead or alive nor keeps tasks for ever.
class NetClock
{
public:
    virtual ~NetClock() = default;
    virtual qint64 nowMs() const = 0;

    // The process-wide steady clock.
    static std::shared_ptr<NetClock> steady();
};

// Counts events of one kind and says when a log line about them is due: the
// first at once, then at most one per period, with the count since the last
// line. Not thread-safe: the caller guards it.
class NetLogThrottle
{
public:
    explicit NetLogThrottle(qint64 periodMs = 60000) : m_periodMs(periodMs) {}
    void add(qint64 n = 1) { m_unreported += n; }
    // Counts n events; the number to report if a line is due now, else 0.
    qint64 count(qint64 nowMs, qint64 n = 1)
    {
        add(n);
        return due(nowMs);
    }
    // The events not yet reported if a line is due now, else 0.
    qint64 due(qint64 nowMs)
    {
        if (m_unreported == 0 || (m_logged && nowMs - m_lastMs < m_periodMs))
            return 0;
        const qint64 n = m_unreported;
        m_unreported = 0;
        m_lastMs = nowMs;
        m_logged = true;
        return n;
    }

private:
    qint64 m_periodMs;
    qint64 m_unreported = 0;
    qint64 m_lastMs = 0;
    bool m_logged = false;
};

struct NetCoreSettings
{
    int loopTickMs = 1000;           // loop-alive stamp period
    int livenessMs = 2000;           // a listening loop silent this long counts as stopped
    int connectWaitMs = 200;         // connecting reactor: wait for the connection
    int taskExpiryPeriodMs = 30001;  // housekeeping: forget stale tracked tasks
    int sessionPrunePeriodMs = 10001; // housekeeping: drop entries of gone sessions
    qint64 taskMaxAgeMs = 60000;     // tracked tasks older than this are forgotten
    int maxTrackedTasks = 16384;     // tracked tasks beyond this: the oldest are forgotten first
    int fileGuardMs = 30000;         // a file body must be out within this
    int fixLandGuardMs = 10000;      // a paced byte array must be out within this
    int maxHeadBytes = 64 * 1024;    // a head without its blank line beyond this closes the session
    qint64 maxContentLength = 20971520; // a declared body beyond this closes the session
    // Bodies being received on one reactor, all sessions together; a head
    // whose declared body would pass it closes its session.
    qint64 maxReceivingBodyBytes = qint64(256) * 1024 * 1024;
    // Connections of a listening reactor at once; fewer when the descriptor
    // limit of the process (getrlimit) leaves room for fewer. One more is
    // closed at once.
    int maxConnections = 1024;
    // An accepted connection without a complete message this long (and
    // nothing waiting to be written to it) is closed; 0: never.
    int idleTimeoutMs = 60000;
    // An accepted connection whose body being received gets no byte this
    // long is closed, however recently its last message was; 0: never.
    int bodyProgressTimeoutMs = 30000;
    // What one session hands on in one pass of its loop: the rest waits
    // for the next pass, after every other connection has had its turn.
    int maxMessagesPerPass = 16;
    qint64 maxBytesPerPass = 64 * 1024;
    // A peer of a listening reactor with this many requests handed on and
    // not yet answered is read on only as answers go out (its further
    // requests wait in its own connection); 0: no bound. Answers that do
    // not come within unansweredWaitMs are no longer waited for.
    int maxUnansweredRequests = 16;
    int unansweredWaitMs = 2000;
    // A session that breaks a bound first writes the answers to the
    // requests it already handed on, for at most this long, then closes.
    int closingAnswerWaitMs = 5000;
    // When the system refuses a descriptor for a new connection (EMFILE,
    // ENFILE), accepting pauses this long.
    int acceptPauseMs = 250;
    qint64 writeBufferBytes = 1024 * 1024; // the next message starts once less than this is unsent
    int maxQueuedMessages = 64;      // messages waiting on one session beyond this close it
    qint64 maxQueuedBytes = qint64(64) * 1024 * 1024; // bytes waiting on one session beyond this close it
    std::shared_ptr<NetClock> clock = NetClock::steady();
};
