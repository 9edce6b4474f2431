#include "commandrunner.h"

#include <QAtomicPointer>
#include <QDebug>
#include <QElapsedTimer>
#include <QMutexLocker>
#include <QProcess>

namespace {
CommandRunner g_defaultRunner;
QAtomicPointer<CommandRunner> g_runner(nullptr);
// How long a killed program may take to be reaped.
constexpr int kReapMs = 100;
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
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    proc.start(program, args);
    if (!proc.waitForStarted(left())) {
        qWarning().noquote() << "command could not be started:" << program << proc.errorString();
        if (proc.state() != QProcess::NotRunning) {
            proc.kill();
            proc.waitForFinished(kReapMs);
        }
        return result;
    }
    result.started = true;
    if (proc.waitForFinished(left())) {
        result.finished = true;
        result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    } else {
        qWarning().noquote() << "command did not end within" << timeoutMs << "ms:" << program;
        proc.kill();
        proc.waitForFinished(kReapMs);
    }
    result.output = proc.readAll();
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

CommandResult RecordingCommandRunner::runSecret(const QString& program, const QStringList& args,
                                                const SecretArgs& secretArgs, int timeoutMs, const QString& workDir)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(Call{program, args, timeoutMs, false, workDir, secretArgs});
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
    m_calls.append(Call{program, args, 0, true, workDir, secretArgs});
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
