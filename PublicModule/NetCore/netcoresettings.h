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

struct NetCoreSettings
{
    int loopTickMs = 1000;           // loop-alive stamp period
    int livenessMs = 2000;           // a listening loop silent this long counts as stopped
    int connectWaitMs = 200;         // connecting reactor: wait for the connection
    int taskExpiryPeriodMs = 30001;  // housekeeping: forget stale tracked tasks
    int sessionPrunePeriodMs = 10001; // housekeeping: drop entries of gone sessions
    qint64 taskMaxAgeMs = 60000;     // tracked tasks older than this are forgotten
    int fileGuardMs = 30000;         // a file body must be out within this
    int fixLandGuardMs = 10000;      // a paced byte array must be out within this
    int maxHeadBytes = 64 * 1024;    // a head without its blank line beyond this closes the session
    qint64 maxContentLength = 20971520; // a declared body beyond this closes the session
    // Bodies being received on one reactor, all sessions together; a head
    // whose declared body would pass it closes its session.
    qint64 maxReceivingBodyBytes = qint64(256) * 1024 * 1024;
    qint64 writeBufferBytes = 1024 * 1024; // the next message starts once less than this is unsent
    int maxQueuedMessages = 64;      // messages waiting on one session beyond this close it
    qint64 maxQueuedBytes = qint64(64) * 1024 * 1024; // bytes waiting on one session beyond this close it
    std::shared_ptr<NetClock> clock = NetClock::steady();
};
