#include "platformtiming.h"

#include "publictools.h"

#include <chrono>

qint64 PlatformTiming::now() const
{
    if (clock)
        return clock();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

qint64 PlatformTiming::wallNow() const
{
    return wallClock ? wallClock() : gettimeofday_ms();
}
