#include "commandrunner.h"

#include <QAtomicPointer>
#include <QDebug>
#include <QMutexLocker>
#include <QProcess>

namespace {
CommandRunner g_defaultRunner;
QAtomicPointer<CommandRunner> g_runner(nullptr);

QString describe(const QString& program, const QStringList& args)
{
    return (QStringList{program} + args).join(QLatin1Char(' '));
}
} // namespace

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
    CommandResult result;
    qInfo().noquote() << "run:" << describe(program, args);
    QProcess proc;
    proc.setProcessChannelMode(QProcess::MergedChannels);
    if (!workDir.isEmpty())
        proc.setWorkingDirectory(workDir);
    proc.start(program, args);
    if (!proc.waitForStarted(qMax(timeoutMs, 1000))) {
        qWarning().noquote() << "command could not be started:" << program << proc.errorString();
        return result;
    }
    result.started = true;
    if (proc.waitForFinished(timeoutMs)) {
        result.finished = true;
        result.exitCode = proc.exitStatus() == QProcess::NormalExit ? proc.exitCode() : -1;
    } else {
        qWarning().noquote() << "command did not end within" << timeoutMs << "ms:" << program;
        proc.kill();
        proc.waitForFinished(1000);
    }
    result.output = proc.readAll();
    return result;
}

bool CommandRunner::startDetached(const QString& program, const QStringList& args, const QString& workDir)
{
    qInfo().noquote() << "start:" << describe(program, args);
    const bool ok = QProcess::startDetached(program, args, workDir);
    if (!ok)
        qWarning().noquote() << "command could not be started:" << program;
    return ok;
}

CommandResult RecordingCommandRunner::run(const QString& program, const QStringList& args, int timeoutMs,
                                          const QString& workDir)
{
    {
        QMutexLocker lock(&m_mutex);
        m_calls.append(Call{program, args, timeoutMs, false, workDir});
    }
    if (handler)
        return handler(program, args);
    CommandResult r;
    r.started = r.finished = true;
    r.exitCode = 0;
    return r;
}

bool RecordingCommandRunner::startDetached(const QString& program, const QStringList& args, const QString& workDir)
{
    QMutexLocker lock(&m_mutex);
    m_calls.append(Call{program, args, 0, true, workDir});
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
