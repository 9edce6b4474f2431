#include "shutdown.h"

#include "commandrunner.h"
#include "programend.h"

#include <QCoreApplication>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <cstdlib>
#include <memory>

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

namespace {
void runDeviceCommand(const QStringList& command)
{
    CommandRunner::instance()->run(command.first(), command.mid(1), kCommandTimeoutMs);
}

// The disks' caches go out in the background: a disk that still holds
// writes after the end's deadline holds the sync, not the GUI thread. The
// command comes once the sync has ended, or its bound has passed (a sync the
// disk holds cannot be killed).
void syncThenRun(const QStringList& command, QObject* context)
{
    const auto ran = std::make_shared<bool>(false);
    const auto runOnce = [ran, command] {
        if (*ran)
            return;
        *ran = true;
        runDeviceCommand(command);
    };
    AsyncCommand* sync = CommandRunner::instance()->startAsync(QStringLiteral("sync"), {}, context, kCommandTimeoutMs);
    QObject::connect(sync, &AsyncCommand::finished, sync, [sync, runOnce](const CommandResult&) {
        sync->deleteLater();
        runOnce();
    });
    QTimer::singleShot(kCommandTimeoutMs, context, runOnce);
}
} // namespace

void endWithCommand(const QStringList& command, bool syncFirst)
{
    if (command.isEmpty())
        return;
    ProgramEnd::afterWriters(command.join(QLatin1Char(' ')), [command, syncFirst] {
        QCoreApplication* app = QCoreApplication::instance();
        if (!syncFirst) {
            runDeviceCommand(command);
        } else if (app && QThread::currentThread() == app->thread()) {
            syncThenRun(command, app);
        } else {
            CommandRunner::instance()->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
            runDeviceCommand(command);
        }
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
