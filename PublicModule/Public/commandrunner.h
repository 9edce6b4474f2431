#pragma once
// Every outside program the monitor starts goes through CommandRunner:
// an argument list (never a shell string built from outside text) and a
// bounded wait. Tests install a RecordingCommandRunner so that nothing real
// (reboot, date -s, mount, ...) is ever run by a test.

#include <QByteArray>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <functional>

struct CommandResult
{
    bool started = false;    // the program could be started
    bool finished = false;   // it ended within the wait
    int exitCode = -1;       // valid when finished
    QByteArray output;       // standard output and standard error merged
    bool ok() const { return started && finished && exitCode == 0; }
};
Q_DECLARE_METATYPE(CommandResult)

class QProcess;

// A program running in the background for a caller on the caller's thread:
// its output arrives in chunks as it is printed, and finished() comes exactly
// once (also when it could not be started, was killed or ran past its bound).
// Deleting the object kills a program still running.
class AsyncCommand : public QObject
{
    Q_OBJECT
public:
    ~AsyncCommand() override;
    bool isRunning() const { return !m_done; }
    // Ends the program; finished() follows with finished = false.
    void kill();

signals:
    void outputReady(const QByteArray& chunk);
    void finished(const CommandResult& result);

protected:
    explicit AsyncCommand(QObject* parent) : QObject(parent) {}
    void deliverOutput(const QByteArray& chunk);
    void deliverEnd(const CommandResult& result);
    virtual void killProgram() {}

private:
    friend class CommandRunner;
    friend class RecordingCommandRunner;
    bool m_done = false;
    QByteArray m_output;   // everything so far, for the final result
};

class CommandRunner
{
public:
    // Positions (from 0) of arguments whose values must not be logged
    // (passwords, keys): the log shows "***" in their place.
    using SecretArgs = QList<int>;

    virtual ~CommandRunner();

    // Runs the program and waits at most timeoutMs in all for it to start and
    // end; a program still running then is killed. Whatever it printed so far
    // is returned.
    virtual CommandResult run(const QString& program, const QStringList& args, int timeoutMs,
                              const QString& workDir = QString());
    // The same with secret arguments (run forwards here with none).
    virtual CommandResult runSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                                    int timeoutMs, const QString& workDir = QString());

    // Starts the program in the background; nobody waits for it.
    virtual bool startDetached(const QString& program, const QStringList& args, const QString& workDir = QString());
    virtual bool startDetachedSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                                     const QString& workDir = QString());

    // Starts the program in the background and hands its output to the
    // caller as it comes (see AsyncCommand). timeoutMs < 0: no bound. The
    // object belongs to parent; its signals come on parent's thread.
    virtual AsyncCommand* startAsync(const QString& program, const QStringList& args, QObject* parent,
                                     int timeoutMs = -1, const QString& workDir = QString());

    // Starts the program in the background with its output discarded.
    virtual bool startDetachedSilent(const QString& program, const QStringList& args, const QString& workDir = QString());

    // The command as the log shows it: the secret arguments as "***".
    static QString describe(const QString& program, const QStringList& args, const SecretArgs& secretArgs = {});

    // The runner in force; a plain CommandRunner unless one was installed.
    static CommandRunner* instance();
    // Installs a runner (not owned); nullptr restores the default one.
    static void setInstance(CommandRunner* runner);
};

// Records every call instead of running it. Answers come from a handler the
// test sets, else an empty successful result.
class RecordingCommandRunner : public CommandRunner
{
public:
    struct Call
    {
        QString program;
        QStringList args;       // as given, secrets included
        int timeoutMs = 0;
        bool detached = false;
        bool async = false;     // started with startAsync
        QString workDir;
        SecretArgs secretArgs;
        // As the log would show it.
        QString joined() const { return describe(program, args, secretArgs); }
    };

    CommandResult runSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                            int timeoutMs, const QString& workDir = QString()) override;
    bool startDetachedSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                             const QString& workDir = QString()) override;
    bool startDetachedSilent(const QString& program, const QStringList& args, const QString& workDir = QString()) override
    {
        return startDetachedSecret(program, args, {}, workDir);
    }

    // Answers from handler (else an empty success), output first, both
    // queued so that the caller connects before they arrive.
    AsyncCommand* startAsync(const QString& program, const QStringList& args, QObject* parent, int timeoutMs = -1,
                             const QString& workDir = QString()) override;

    QList<Call> calls() const;
    QStringList joinedCalls() const;
    void clear();

    // Optional canned answer for run(); called with the program and its arguments.
    std::function<CommandResult(const QString&, const QStringList&)> handler;

private:
    mutable QMutex m_mutex;
    QList<Call> m_calls;
};

// Installs a runner for the lifetime of the guard (tests).
class ScopedCommandRunner
{
public:
    explicit ScopedCommandRunner(CommandRunner* runner) { CommandRunner::setInstance(runner); }
    ~ScopedCommandRunner() { CommandRunner::setInstance(nullptr); }
    ScopedCommandRunner(const ScopedCommandRunner&) = delete;
    ScopedCommandRunner& operator=(const ScopedCommandRunner&) = delete;
};
