#include "commandrunner.h"

#include <QAtomicPointer>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QProcess>
#include <QThread>
#include <QTimer>

#include <memory>

namespace {
CommandRunner g_defaultRunner;
QAtomicPointer<CommandRunner> g_runner(nullptr);
// How long a killed program may take to be reaped.
constexpr int kReapMs = 100;
// How often a program given over to the reaper is looked at.
constexpr int kReaperPollMs = 500;

QThread* reaperThread()
{
    static QThread* thread = [] {
        auto* t = new QThread;
        t->setObjectName(QStringLiteral("command-reaper"));
        t->start();
        return t;
    }();
    return thread;
}

// A killed program that has not ended within kReapMs (one the disk holds
// ends only once the disk lets it) is kept on a thread of its own until it
// has ended and is reaped: the caller goes on at once, and no program is
// left behind as a zombie. proc has no parent and lives on the caller's
// thread, which hands it over for good.
void reapLater(QProcess* proc)
{
    proc->disconnect();
    proc->moveToThread(reaperThread());
    QMetaObject::invokeMethod(
        proc,
        [proc] {
            const auto reaped = [proc] { return proc->state() == QProcess::NotRunning || proc->waitForFinished(0); };
            if (reaped()) {
                delete proc;
                return;
            }
            auto* poll = new QTimer(proc);
            QObject::connect(poll, &QTimer::timeout, proc, [proc, reaped] {
                if (reaped())
                    proc->deleteLater();
            });
            poll->start(kReaperPollMs);
        },
        Qt::QueuedConnection);
}

// Kills the program and reaps it, or leaves that to the reaper: the caller
// never waits longer than kReapMs.
void endProgram(std::unique_ptr<QProcess> proc)
{
    if (proc->state() == QProcess::NotRunning)
        return;
    proc->kill();
    if (proc->waitForFinished(kReapMs))
        return;
    qWarning().noquote() << "command killed but not ended yet:" << proc->program() << "(reaped once it ends)";
    reapLater(proc.release());
}
} // namespace

QString CommandRunner::describe(const QString& program, const QStringList& args, const SecretArgs& secretArgs)
{
    QStringList parts{program};
    for (int i = 0; i < args.size(); ++i)
        parts << (secretArgs.contains(i) ? QStringLiteral("***") : args.at(i));
    return parts.join(QLatin1Char(' '));
}

CommandRunner::~CommandRunner() = default;

CommandRunner* CommandRunner::instance()
{
    CommandRunner* r = g_runner.loadAcquire();
    return r ? r : &g_defaultRunner;
}

void CommandRunner::setInstance(CommandRunner* runner)
{
    g_runner.storeRelease(runner);
}

CommandResult CommandRunner::run(const QString& program, const QStringList& args, int timeoutMs,
                                 const QString& workDir)
{
    return runSecret(program, args, {}, timeoutMs, workDir);
}

bool CommandRunner::startDetached(const QString& program, const QStringList& args, const QString& workDir)
{
    return startDetachedSecret(program, args, {}, workDir);
}

CommandResult CommandRunner::runSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                                       int timeoutMs, const QString& workDir)
{
    CommandResult result;
    qInfo().noquote() << "run:" << describe(program, args, secretArgs);
    // One bound for starting and running together.
    QElapsedTimer clock;
    clock.start();
    const auto left = [&] { return int(qMax<qint64>(0, timeoutMs - clock.elapsed())); };
    auto owned = std::make_unique<QProcess>();
    QProcess& proc = *owned;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    proc.start(program, args);
    if (!proc.waitForStarted(left())) {
        qWarning().noquote() << "command could not be started:" << program << proc.errorString();
        endProgram(std::move(owned));
        return result;
    }
    result.started = true;
    if (proc.waitForFinished(left())) {
        result.finished = true;
        result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    } else {
        qWarning().noquote() << "command did not end within" << timeoutMs << "ms:" << program;
    }
    result.output = proc.readAll();
    endProgram(std::move(owned));
    return result;
}

bool CommandRunner::startDetachedSecret(const QString& program, const QStringList& args,
                                        const SecretArgs& secretArgs, const QString& workDir)
{
    qInfo().noquote() << "start:" << describe(program, args, secretArgs);
    const bool ok = QProcess::startDetached(program, args, workDir);
    if (!ok)
        qWarning().noquote() << "command could not be started:" << program;
    return ok;
}

bool CommandRunner::startDetachedSilent(const QString& program, const QStringList& args, const QString& workDir)
{
    qInfo().noquote() << "start:" << describe(program, args);
    QProcess proc;
    proc.setProgram(program);
    proc.setArguments(args);
    proc.setStandardInputFile(QProcess::nullDevice());
    proc.setStandardOutputFile(QProcess::nullDevice());
    proc.setStandardErrorFile(QProcess::nullDevice());
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    const bool ok = proc.startDetached();
    if (!ok)
        qWarning().noquote() << "command could not be started:" << program;
    return ok;
}

AsyncCommand::~AsyncCommand() = default;

void AsyncCommand::kill()
{
    if (!m_done)
        killProgram();
}

void AsyncCommand::deliverOutput(const QByteArray& chunk)
{
    if (m_done || chunk.isEmpty())
        return;
    m_output += chunk;
    emit outputReady(chunk);
}

void AsyncCommand::deliverEnd(const CommandResult& result)
{
    if (m_done)
        return;
    m_done = true;
    CommandResult r = result;
    r.output = m_output;
    emit finished(r);
}

namespace {
// The real program behind an AsyncCommand.
class ProcessCommand : public AsyncCommand
{
public:
    ProcessCommand(const QString& program, const QStringList& args, QObject* parent, int timeoutMs,
                   const QString& workDir)
        : AsyncCommand(parent), m_program(program)
    {
        m_proc->setProcessChannelMode(QProcess::MergedChannels);
        if (!workDir.isEmpty())
            m_proc->setWorkingDirectory(workDir);
        connect(m_proc, &QProcess::readyRead, this, [this] { deliverOutput(m_proc->readAll()); });
        connect(m_proc, QOverload<int, QProcess::ExitStatus>::of(&QProcess::finished), this,
                [this](int code, QProcess::ExitStatus status) { end(true, status == QProcess::NormalExit ? code : -1); });
        connect(m_proc, &QProcess::errorOccurred, this, [this](QProcess::ProcessError e) {
            if (e == QProcess::FailedToStart) {
                qWarning().noquote() << "command could not be started:" << m_program << m_proc->errorString();
                m_started = false;
                end(false, -1);
            }
        });
        if (timeoutMs >= 0) {
            m_bound.setSingleShot(true);
            connect(&m_bound, &QTimer::timeout, this, [this, timeoutMs] {
                qWarning().noquote() << "command did not end within" << timeoutMs << "ms:" << m_program;
                killProgram();
            });
            m_bound.start(timeoutMs);
        }
        m_proc->start(program, args);
    }

    ~ProcessCommand() override
    {
        m_proc->disconnect(this);
        m_proc->setParent(nullptr);
        endProgram(std::unique_ptr<QProcess>(m_proc));
    }

protected:
    void killProgram() override
    {
        m_killed = true;
        if (m_proc->state() != QProcess::NotRunning)
            m_proc->kill();
    }

private:
    void end(bool finishedByItself, int exitCode)
    {
        m_bound.stop();
        deliverOutput(m_proc->readAll());
        CommandResult r;
        r.started = m_started;
        r.finished = finishedByItself && !m_killed;
        r.exitCode = r.finished ? exitCode : -1;
        deliverEnd(r);
    }

    QString m_program;
    QProcess* m_proc = new QProcess(this); // handed to the reaper when it outlives this
    QTimer m_bound{this};
    bool m_started = true;
    bool m_killed = false;
};

// A recorded call's answer, delivered on the event loop.
class CannedCommand : public AsyncCommand
{
public:
    CannedCommand(const CommandResult& answer, QObject* parent) : AsyncCommand(parent)
    {
        QTimer::singleShot(0, this, [this, answer] {
            deliverOutput(answer.output);
            CommandResult r = answer;
            deliverEnd(r);
        });
    }

protected:
    void killProgram() override
    {
        CommandResult r;
        r.started = true;
        deliverEnd(r);
    }
};
} // namespace

AsyncCommand* CommandRunner::startAsync(const QString& program, const QStringList& args, QObject* parent,
                                        int timeoutMs, const QString& workDir)
{
    qInfo().noquote() << "start:" << describe(program, args);
    return new ProcessCommand(program, args, parent, timeoutMs, workDir);
}

AsyncCommand* RecordingCommandRunner::startAsync(const QString& program, const QStringList& args, QObject* parent,
                                                 int timeoutMs, const QString& workDir)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(Call{program, args, timeoutMs, false, true, workDir, {}});
    }
    CommandResult answer;
    if (handler) {
        answer = handler(program, args);
    } else {
        answer.started = answer.finished = true;
        answer.exitCode = 0;
    }
    return new CannedCommand(answer, parent);
}

CommandResult RecordingCommandRunner::runSecret(const QString& program, const QStringList& args,
                                                const SecretArgs& secretArgs, int timeoutMs, const QString& workDir)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(Call{program, args, timeoutMs, false, false, workDir, secretArgs});
    }
    if (handler)
        return handler(program, args);
    CommandResult r;
    r.started = r.finished = true;
    r.exitCode = 0;
    return r;
}

bool RecordingCommandRunner::startDetachedSecret(const QString& program, const QStringList& args,
                                                 const SecretArgs& secretArgs, const QString& workDir)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(Call{program, args, 0, true, false, workDir, secretArgs});
    return true;
}

QList<RecordingCommandRunner::Call> RecordingCommandRunner::calls() const
{
    QMutexLocker lock(&m_mutex);
    return m_calls;
}

QStringList RecordingCommandRunner::joinedCalls() const
{
    QStringList out;
    for (const Call& c : calls())
        out << c.joined();
    return out;
}

void RecordingCommandRunner::clear()
{
    QMutexLocker lock(&m_mutex);
    m_calls.clear();
}
