#include "shutdown.h"

#include <QThread>

#include <atomic>
#include <cstdlib>

bool gisRunWTD = false;

namespace {
std::atomic<bool> g_waitsSkipped{false};
std::function<void()> g_flush;

// An exit the program did not choose (the X server went away: the platform
// ends the process with exit()) still flushes, as long as the window that
// installed the flush is there.
void flushAtExit()
{
    runShutdownFlush();
}
} // namespace

void setShutdownFlush(std::function<void()> flush)
{
    static bool atExitRegistered = false;
    if (flush && !atExitRegistered) {
        std::atexit(flushAtExit);
        atExitRegistered = true;
    }
    g_flush = std::move(flush);
}

void runShutdownFlush()
{
    if (g_flush)
        g_flush();
}

int shutdownWaitMs(int deviceMs)
{
    return g_waitsSkipped.load() ? 0 : deviceMs;
}

void setShutdownWaitsSkipped(bool skipped)
{
    g_waitsSkipped = skipped;
}

void StopWTD()
{
    gisRunWTD = false;
    QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(1000)));
}

void Exit(int status)
{
    runShutdownFlush();
    setShutdownFlush(nullptr); // flushed: not again at the exit
    StopWTD();
    std::exit(status);
}
