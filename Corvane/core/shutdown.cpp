#include "shutdown.h"

#include "commandrunner.h"
#include "programend.h"

#include <QThread>

#include <atomic>
#include <cstdlib>

bool gisRunWTD = false;

namespace {
// The device's own commands are bounded, not quick.
constexpr int kCommandTimeoutMs = 30000;
std::atomic<bool> g_waitsSkipped{false};
std::function<void()> g_flush;

// An exit the program did not choose (the X server went away: the platform
// ends the process with exit()) still flushes, as long as the window that
// installed the flush is there, and then ends as every end does, with the
// status given: the process's static objects are not destroyed under the
// writers still at work.
void flushAtExit(int status, void*)
{
    if (!g_flush)
        return;
    runShutdownFlush();
    ProgramEnd::finish(status);
}
} // namespace

void setShutdownFlush(std::function<void()> flush)
{
    static bool atExitRegistered = false;
    if (flush && !atExitRegistered) {
        on_exit(flushAtExit, nullptr);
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

void endWithCommand(const QStringList& command, bool syncFirst)
{
    if (command.isEmpty())
        return;
    ProgramEnd::afterWriters(command.join(QLatin1Char(' ')), [command, syncFirst] {
        CommandRunner* runner = CommandRunner::instance();
        if (syncFirst)
            runner->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
        runner->run(command.first(), command.mid(1), kCommandTimeoutMs);
    });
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
    ProgramEnd::finish(status);
}
