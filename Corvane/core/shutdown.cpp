#include "shutdown.h"

#include "commandrunner.h"
#include "programend.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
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
    ProgramEnd::finishWaiting(status);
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
// How often the device's command is tried with the disk taking writes
// before the program ends as the command would have ended it.
constexpr int kCommandTries = 3;
// A restart the disk lets go on at once is not told as waiting; one it
// holds is, before the operator wonders.
constexpr int kWaitToldAfterMs = 200;

// What the operator is told while the command waits for the disk.
QString waitNotice(const QStringList& command)
{
    return command.first() == QLatin1String("reboot")
               ? QCoreApplication::translate("Shutdown", "重启正在等待存储设备：\n存储设备恢复写入后将再次尝试重启。")
               : QCoreApplication::translate("Shutdown", "关机正在等待存储设备：\n存储设备恢复写入后将再次尝试关机。");
}

QString outcome(const CommandResult& r)
{
    if (!r.started)
        return QStringLiteral("could not be started");
    if (!r.finished || r.exitCode == -1)
        return QStringLiteral("was killed or did not end");
    return QStringLiteral("ended with status %1").arg(r.exitCode);
}

void sayTriedAgain(const QStringList& command, const CommandResult& r)
{
    qWarning().noquote() << QStringLiteral("%1: the command %2; tried again once the disk takes writes")
                                .arg(command.join(QLatin1Char(' ')), outcome(r));
}

// The program ends as the command would have ended it: the operator asked
// for the end, and a device that cannot be restarted or powered off from
// here is no longer watched by this program either way.
[[noreturn]] void endAsTheCommandWould(const QStringList& command, int tries)
{
    qWarning().noquote() << QStringLiteral("%1: the command failed %2 times with the disk taking writes; the program "
                                           "ends as the command would have ended it")
                                .arg(command.join(QLatin1Char(' ')))
                                .arg(tries);
    ProgramEnd::finish(0);
}

// The device's restart or power-off, carried out: once the disk has let
// the writers land what they were handed and taken a write of the
// program's own (waited for off the application's thread, whose mould
// cycle, interlock, Modbus and API go on), the command runs in the
// background. A wait for the disk of more than a moment is told on the
// screen, with what it holds up.
// One that fails or is killed (a disk that holds what it writes holds it
// past its bound) is tried again once the disk takes writes again.
class DeviceCommand : public QObject
{
public:
    DeviceCommand(QStringList command, QObject* parent) : QObject(parent), m_command(std::move(command)) {}

    // The command once the disk takes writes, the disks' caches first where
    // asked.
    void start(bool syncFirst)
    {
        // A failed try tells the screen itself.
        QTimer::singleShot(kWaitToldAfterMs, this, [this] {
            if (m_waiting && m_tries == 0)
                UserPrompt::instance()->notify(waitNotice(m_command));
        });
        whenTheDiskTakesWrites([this, syncFirst] {
            if (syncFirst)
                syncThenAttempt();
            else
                attempt();
        });
    }

private:
    void whenTheDiskTakesWrites(std::function<void()> then)
    {
        m_waiting = true;
        const QPointer<DeviceCommand> self(this);
        ProgramEnd::afterWriters(m_command.join(QLatin1Char(' ')), [self, then] {
            if (!self)
                return;
            self->m_waiting = false;
            then();
        });
    }

    // In the background: a disk that holds writes holds the sync, not the
    // GUI thread. The command comes once the sync has ended, or its bound
    // has passed (a sync the disk holds cannot be killed).
    void syncThenAttempt()
    {
        const auto ran = std::make_shared<bool>(false);
        const auto attemptOnce = [this, ran] {
            if (*ran)
                return;
            *ran = true;
            attempt();
        };
        AsyncCommand* sync = CommandRunner::instance()->startAsync(QStringLiteral("sync"), {}, this, kCommandTimeoutMs);
        connect(sync, &AsyncCommand::finished, this, [sync, attemptOnce](const CommandResult&) {
            sync->deleteLater();
            attemptOnce();
        });
        QTimer::singleShot(kCommandTimeoutMs, this, attemptOnce);
    }

    void attempt()
    {
        ++m_tries;
        AsyncCommand* run = CommandRunner::instance()->startAsync(m_command.first(), m_command.mid(1), this,
                                                                  kCommandTimeoutMs);
        connect(run, &AsyncCommand::finished, this, [this, run](const CommandResult& r) {
            run->deleteLater();
            if (!r.ok())
                failed(r);
        });
        // Killed at its bound, a command the disk holds ends only once the
        // disk lets it go: the screen says so meanwhile.
        const QPointer<AsyncCommand> running(run);
        QTimer::singleShot(kCommandTimeoutMs, this, [this, running] {
            if (running && running->isRunning())
                UserPrompt::instance()->notify(waitNotice(m_command));
        });
    }

    void failed(const CommandResult& r)
    {
        if (m_tries >= kCommandTries)
            endAsTheCommandWould(m_command, m_tries);
        sayTriedAgain(m_command, r);
        UserPrompt::instance()->notify(waitNotice(m_command));
        whenTheDiskTakesWrites([this] { attempt(); });
    }

    const QStringList m_command;
    int m_tries = 0;
    bool m_waiting = false;
};

// Without an event loop to go on (a tool, a test without one): the same
// waits and tries, on the caller's thread.
void runWaiting(const QStringList& command, bool syncFirst)
{
    const QString what = command.join(QLatin1Char(' '));
    CommandRunner* runner = CommandRunner::instance();
    ProgramEnd::afterWriters(what, {});
    if (syncFirst)
        runner->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
    for (int tries = 1;; ++tries) {
        const CommandResult r = runner->run(command.first(), command.mid(1), kCommandTimeoutMs);
        if (r.ok())
            return;
        if (tries >= kCommandTries)
            endAsTheCommandWould(command, tries);
        sayTriedAgain(command, r);
        UserPrompt::instance()->notify(waitNotice(command));
        ProgramEnd::afterWriters(what, {});
    }
}
} // namespace

void endWithCommand(const QStringList& command, bool syncFirst)
{
    if (command.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        runWaiting(command, syncFirst);
        return;
    }
    const auto carryOut = [app, command, syncFirst] { (new DeviceCommand(command, app))->start(syncFirst); };
    if (QThread::currentThread() == app->thread())
        carryOut();
    else
        QMetaObject::invokeMethod(app, carryOut, Qt::QueuedConnection);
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
