#include "shutdown.h"

#include "commandrunner.h"
#include "programend.h"
#include "userprompt.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QHash>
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

// The device's restart or power-off on its way, from its ask until its
// command has run: first the writes of the road that asked (a new language,
// a parameter group's files, the settings of a new time), handed over by the
// road itself; then, carried out, once the install folder's disk has taken a
// write of the program's own and the writers have landed what was handed
// over before it (waited for off the application's thread, whose mould
// cycle, interlock, Modbus and API go on), the command runs in the
// background. A wait for the disk of more than a moment, at either stage,
// is told on the screen. One that fails or is killed (a disk that holds what
// it writes holds it past its bound) is tried again once the disk takes
// writes again. One at a time per command: a second ask joins it.
class DeviceCommand : public QObject
{
public:
    DeviceCommand(QStringList command, QObject* parent) : QObject(parent), m_command(std::move(command))
    {
        onItsWay().insert(key(m_command), this);
    }
    ~DeviceCommand() override { leave(); }

    // The one on its way for that command, if any (application's thread).
    static DeviceCommand* of(const QStringList& command) { return onItsWay().value(key(command)); }

    // Waits for the road's own writes: the wait is told from now on, until
    // they have landed.
    void asked() { beginWaiting(); }
    void askedLanded()
    {
        if (!m_carriedOut)
            m_waitingSince.invalidate();
    }
    bool carriedOut() const { return m_carriedOut; }

    // The command once the disk takes writes, the disks' caches first where
    // asked.
    void carryOut(bool syncFirst)
    {
        m_carriedOut = true;
        whenTheDiskTakesWrites([this, syncFirst] {
            if (syncFirst)
                syncThenAttempt();
            else
                attempt();
        });
    }

private:
    static QString key(const QStringList& command) { return command.join(QLatin1Char(' ')); }
    // Its command has run: a later ask is one of its own.
    void leave()
    {
        if (onItsWay().value(key(m_command)) == this)
            onItsWay().remove(key(m_command));
    }
    static QHash<QString, DeviceCommand*>& onItsWay()
    {
        static QHash<QString, DeviceCommand*> commands;
        return commands;
    }

    // A wait for the disk begins: told once it lasts more than a moment,
    // before the first try (a failed try tells the screen itself).
    void beginWaiting()
    {
        m_waitingSince.start();
        QTimer::singleShot(kWaitToldAfterMs, this, [this] { noticeDue(); });
    }
    void noticeDue()
    {
        if (m_told || m_tries > 0 || !m_waitingSince.isValid())
            return;
        const qint64 waited = m_waitingSince.elapsed();
        if (waited < kWaitToldAfterMs) {
            // The thread was held meanwhile (a fixed wait of the road).
            QTimer::singleShot(int(kWaitToldAfterMs - waited), this, [this] { noticeDue(); });
            return;
        }
        m_told = true;
        UserPrompt::instance()->notify(waitNotice(m_command));
    }

    void whenTheDiskTakesWrites(std::function<void()> then)
    {
        beginWaiting();
        const QPointer<DeviceCommand> self(this);
        ProgramEnd::afterWriters(m_command.join(QLatin1Char(' ')), [self, then] {
            if (!self)
                return;
            self->m_waitingSince.invalidate();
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
            if (!r.ok()) {
                failed(r);
                return;
            }
            leave();
            deleteLater();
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
    bool m_carriedOut = false;
    bool m_told = false;
    // Since the present wait for the disk began; invalid between waits.
    QElapsedTimer m_waitingSince;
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

namespace {
// On the application's thread, at once when called there.
void onAppThread(QCoreApplication* app, std::function<void()> step)
{
    if (QThread::currentThread() == app->thread())
        step();
    else
        QMetaObject::invokeMethod(app, std::move(step), Qt::QueuedConnection);
}
} // namespace

void endAsked(const QStringList& command)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (command.isEmpty() || !app)
        return;
    onAppThread(app, [app, command] {
        if (!DeviceCommand::of(command))
            (new DeviceCommand(command, app))->asked();
    });
}

void endAskedLanded(const QStringList& command)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (command.isEmpty() || !app)
        return;
    onAppThread(app, [command] {
        if (DeviceCommand* asked = DeviceCommand::of(command))
            asked->askedLanded();
    });
}

void endNotCarriedOut(const QStringList& command)
{
    QCoreApplication* app = QCoreApplication::instance();
    if (command.isEmpty() || !app)
        return;
    onAppThread(app, [command] {
        DeviceCommand* asked = DeviceCommand::of(command);
        if (asked && !asked->carriedOut())
            delete asked;
    });
}

bool endOnItsWay(const QStringList& command)
{
    return DeviceCommand::of(command) != nullptr;
}

void endWithCommand(const QStringList& command, bool syncFirst)
{
    if (command.isEmpty())
        return;
    QCoreApplication* app = QCoreApplication::instance();
    if (!app) {
        runWaiting(command, syncFirst);
        return;
    }
    onAppThread(app, [app, command, syncFirst] {
        DeviceCommand* onItsWay = DeviceCommand::of(command);
        if (onItsWay && onItsWay->carriedOut()) {
            qInfo().noquote() << command.join(QLatin1Char(' ')) << "asked again: joins the one on its way";
            return;
        }
        (onItsWay ? onItsWay : new DeviceCommand(command, app))->carryOut(syncFirst);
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
