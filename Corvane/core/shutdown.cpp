#include "shutdown.h"

#include <QThread>

#include <atomic>
#include <cstdlib>

bool gisRunWTD = false;

namespace {
std::atomic<bool> g_waitsSkipped{false};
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
    StopWTD();
    std::exit(status);
}
