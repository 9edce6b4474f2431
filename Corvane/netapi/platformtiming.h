#pragma once
// Every interval of the platform link and the subscriber pushes in one place,
// with the clock that measures them. The program runs with the defaults;
// tests scale them down (and may put in their own clock) so that a scenario
// of minutes runs in seconds.

#include <QtGlobal>

#include <functional>

struct PlatformTiming
{
    int tickMs = 1000;              // the link tick
    int heartbeatTicks = 3;         // a heartbeat every 3rd tick
    int restartTicks = 1200;        // the agent restarted every 1200th tick
    qint64 liveMs = 8000;           // the link counts as connected this long after a sign of life
    int workingTimeMs = 60000;      // the working-time tick (one minute counted per tick)
    qint64 stoppedAfterMs = 180000; // no cycle start for this long: the minute counts as stopped
    int grabMs = 80;                // the screen grab and copy period
    int pushDelayMs = 100;          // cycle end -> subscriber push
    int pushWaitMs = 1200;          // a push unfinished after this is aborted
    // Restarts after failed reconnects: the first restartsAtOnce come at the
    // first failed reconnect once the agent has had agentStartGraceMs to come
    // up; then the pause since the last start doubles from
    // restartBackoffMinMs up to restartBackoffMaxMs. A link up for
    // backoffResetMs starts the count anew.
    int restartsAtOnce = 3;
    qint64 agentStartGraceMs = 500;
    qint64 restartBackoffMinMs = 2000;
    qint64 restartBackoffMaxMs = 10000;
    qint64 backoffResetMs = 30000;

    // Monotonic milliseconds (never the wall clock); null: the system's
    // steady clock.
    std::function<qint64()> clock;

    // Wall-clock milliseconds since the epoch, for the stamps stored in
    // "subscriber.ini" (they outlive the process); null: the system clock.
    std::function<qint64()> wallClock;

    qint64 now() const;
    qint64 wallNow() const;
};
