#pragma once
// The sqlite3 tool as the outside reader of the databases the program writes.
// The program's threads write those files while a test reads them, so every
// run of the tool waits for a held lock instead of failing at once with
// "database is locked" (the tool's own default).

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

namespace sqlitetool {

// Longest wait for another connection's lock, in milliseconds.
constexpr int kLockWaitMs = 5000;

// The tool's arguments with the lock wait in front of them.
inline QStringList arguments(const QStringList& args)
{
    return QStringList{QStringLiteral("-cmd"), QStringLiteral(".timeout %1").arg(kLockWaitMs)} + args;
}

// Starts the tool with the lock wait; the caller waits for it.
inline void start(QProcess& p, const QStringList& args)
{
    p.start(QStringLiteral("sqlite3"), arguments(args));
}

// Runs the tool (stopping at the first error) on a database file: its output
// without the last line end, or "<sqlite3 failed: ...>".
inline QString sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    start(p, {QStringLiteral("-bail"), db, sql});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// Another program (Debian's Python) holding a database's exclusive lock for
// a while after it said so.
class OutsideLock
{
public:
    bool take(const QString& path, double seconds)
    {
        const QString script = QStringLiteral(
            "import sqlite3, sys, time\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('BEGIN EXCLUSIVE')\n"
            "print('locked', flush=True)\n"
            "time.sleep(float(sys.argv[2]))\n"
            "c.execute('ROLLBACK')\n");
        m_peer.start(QStringLiteral("/usr/bin/python3"),
                     {QStringLiteral("-c"), script, path, QString::number(seconds)});
        QElapsedTimer clock;
        clock.start();
        while (!m_peer.canReadLine() && clock.elapsed() < 20000 && m_peer.state() != QProcess::NotRunning)
            m_peer.waitForReadyRead(100);
        return m_peer.readLine().trimmed() == "locked";
    }
    // Whether it let go and ended without an error.
    bool released() { return m_peer.waitForFinished(30000) && m_peer.exitCode() == 0; }

private:
    QProcess m_peer;
};

} // namespace sqlitetool
