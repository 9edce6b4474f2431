#pragma once
// Inside the sandbox (private PID namespace) the test sees only the processes
// it started, so the real killall may run and a process can be looked up by
// name. Header only: its users link the command runner (library "public").

#include "commandrunner.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

namespace CorvaneSandbox {

// Runs every command as given, except that killall is the machine's real
// one (the stand-in on PATH only records): it can reach nothing but what
// this test started. The kills are recorded.
class RealKillallRunner : public CommandRunner
{
public:
    QStringList killed;
    CommandResult runSecret(const QString& program, const QStringList& args, const SecretArgs& secret, int timeoutMs,
                            const QString& workDir) override
    {
        if (program == QLatin1String("killall")) {
            killed << args.join(' ');
            return CommandRunner::runSecret(QStringLiteral("/usr/bin/killall"), args, secret, timeoutMs, workDir);
        }
        return CommandRunner::runSecret(program, args, secret, timeoutMs, workDir);
    }
};

// The live processes of that name in this PID namespace (zombies count as gone).
inline QList<int> processesNamed(const QString& name)
{
    QList<int> out;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const int pid = e.toInt(&ok);
        QFile comm(QStringLiteral("/proc/") + e + QStringLiteral("/comm"));
        if (ok && comm.open(QIODevice::ReadOnly) && comm.readAll().trimmed() == name.toLatin1()) {
            QFile stat(QStringLiteral("/proc/") + e + QStringLiteral("/stat"));
            if (stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z "))
                out << pid;
        }
    }
    return out;
}

// Every live process of this PID namespace but its first one (the
// sandbox's) and this test, as "pid comm: command line": what is left of
// what the test started.
inline QStringList otherProcesses()
{
    const auto read = [](const QString& path) {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    QStringList out;
    for (const QString& e : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs)) {
        bool ok = false;
        const qint64 pid = e.toLongLong(&ok);
        if (!ok || pid == 1 || pid == QCoreApplication::applicationPid())
            continue;
        const QByteArray stat = read(QStringLiteral("/proc/") + e + QStringLiteral("/stat"));
        if (stat.isEmpty() || stat.contains(") Z "))
            continue;
        QByteArray cmd = read(QStringLiteral("/proc/") + e + QStringLiteral("/cmdline"));
        cmd.replace('\0', ' ');
        out << QStringLiteral("%1 %2: %3")
                   .arg(e, QString::fromUtf8(read(QStringLiteral("/proc/") + e + QStringLiteral("/comm")).trimmed()),
                        QString::fromUtf8(cmd.trimmed()));
    }
    return out;
}

} // namespace CorvaneSandbox
