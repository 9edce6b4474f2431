#pragma once
// The time limit a test runs under, and processes that never outlive a case.
//
// ctest ends a test at its TIMEOUT; corvane_test hands the same limit to
// QtTest's watchdog as QTEST_FUNCTION_TIMEOUT. On a busy machine a slow step
// is normal, so a wait for something that comes late (a sandbox starting, a
// child program ending) is bounded by what is left of that limit rather than
// by a figure of its own: a slow run passes, and a hang still ends in the
// test's own failure message, with its children ended, before ctest kills it.
//
// Header only: it needs Qt Core alone.

#include <QFile>
#include <QProcess>
#include <QtGlobal>

#include <climits>
#include <time.h>
#include <unistd.h>

namespace TestLimit {

// Set by a test that re-runs itself inside the sandbox, so that the run
// inside counts from the start ctest made.
inline const char* startVariable()
{
    return "CORVANE_TEST_STARTED_MS";
}

// Milliseconds since the machine started (the clock /proc's start times use).
inline qint64 bootClockMs()
{
    timespec ts {};
    clock_gettime(CLOCK_BOOTTIME, &ts);
    return qint64(ts.tv_sec) * 1000 + ts.tv_nsec / 1000000;
}

// When this process started, on the boot clock.
inline qint64 processStartMs()
{
    QFile f(QStringLiteral("/proc/self/stat"));
    if (!f.open(QIODevice::ReadOnly))
        return bootClockMs();
    const QByteArray stat = f.readAll();
    // The fields after the command name, which may hold blanks: state is
    // field 3, the start time field 22.
    const QList<QByteArray> fields = stat.mid(stat.lastIndexOf(')') + 2).split(' ');
    const qint64 ticks = fields.value(22 - 3).toLongLong();
    return ticks * 1000 / sysconf(_SC_CLK_TCK);
}

// When the test run started: the outer start where the test re-ran itself.
inline qint64 startMs()
{
    bool ok = false;
    const qint64 given = qEnvironmentVariable(startVariable()).toLongLong(&ok);
    return ok ? given : processStartMs();
}

// The whole limit in ms (QtTest's own default where none is given).
inline qint64 limitMs()
{
    bool ok = false;
    const qint64 limit = qEnvironmentVariable("QTEST_FUNCTION_TIMEOUT").toLongLong(&ok);
    return ok && limit > 0 ? limit : 300000;
}

// What is left of the limit, less reserveMs to report and clean up; at
// least minMs, so that a run already late still gets a real look.
inline int remainingMs(int reserveMs = 15000, int minMs = 1000)
{
    const qint64 left = limitMs() - (bootClockMs() - startMs()) - reserveMs;
    return int(qBound(qint64(minMs), left, qint64(INT_MAX)));
}

} // namespace TestLimit

// Ends a child process that still runs when the scope ends, as it does when
// a check fails and returns early: killed and waited for, so that no QProcess
// is destroyed while its process runs.
class ProcessEndsWithScope
{
public:
    explicit ProcessEndsWithScope(QProcess& p) : m_p(p) {}
    ~ProcessEndsWithScope()
    {
        if (m_p.state() == QProcess::NotRunning)
            return;
        m_p.kill();
        m_p.waitForFinished(TestLimit::remainingMs(5000));
    }
    ProcessEndsWithScope(const ProcessEndsWithScope&) = delete;
    ProcessEndsWithScope& operator=(const ProcessEndsWithScope&) = delete;

private:
    QProcess& m_p;
};
