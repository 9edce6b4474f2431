#pragma once
// Shared pieces of the network-core tests: the Python peer as a child
// process, a clock the tests move by hand, and waiting helpers that keep
// this thread's event loop running.

#include "netcoresettings.h"
#include "testlimit.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QTest>

#include <atomic>
#include <functional>

#include <unistd.h>

class ManualClock : public NetClock
{
public:
    qint64 nowMs() const override { return m_now.load(); }
    void advance(qint64 ms) { m_now += ms; }

private:
    std::atomic<qint64> m_now{1000000};
};

// The address space of the process: what it has reserved, touched or not.
inline qint64 virtualBytes()
{
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(0).toLongLong() * sysconf(_SC_PAGESIZE);
}

inline QString netcoreTestFile(const QString& name)
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/tests/netcore/") + name;
}

// Runs this thread's events until the condition holds or the time is up.
inline bool waitUntil(const std::function<bool()>& condition, int timeoutMs = 10000)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
        QTest::qWait(2);
    }
    return true;
}

// Records a signal's argument on the test's own thread (a queued
// connection): a QSignalSpy appends on the emitting thread, which races with
// the test reading it when the sender lives on a loop thread.
template <typename T>
class QueuedRecorder : public QObject
{
public:
    template <typename Sender, typename Signal>
    QueuedRecorder(Sender* sender, Signal signal)
    {
        connect(sender, signal, this, [this](const T& value) { m_values << value; }, Qt::QueuedConnection);
    }
    int count() const { return m_values.size(); }
    const T& at(int i) const { return m_values.at(i); }
    const T& first() const { return m_values.first(); }
    const QList<T>& values() const { return m_values; }

private:
    QList<T> m_values;
};

class PythonPeer
{
public:
    explicit PythonPeer(const QString& script = netcoreTestFile(QStringLiteral("netpeer.py")))
        : PythonPeer(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-u"), script})
    {
    }
    // A peer started another way (in another network namespace, say).
    PythonPeer(const QString& program, const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(program, args);
        m_started = m_process.waitForStarted(10000);
    }
    ~PythonPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            command({{"cmd", "quit"}});
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000)) {
                m_process.kill();
                m_process.waitForFinished(5000);
            }
        }
    }
    bool started() const { return m_started; }

    void command(const QJsonObject& cmd)
    {
        m_process.write(QJsonDocument(cmd).toJson(QJsonDocument::Compact) + "\n");
        m_process.waitForBytesWritten(1000);
    }

    // Bound of the waits below: what is left of the test's own limit
    // (testlimit.h). The peer is a second program: on a busy machine it
    // answers late, and a wait of its own would fail a slow run.
    static constexpr int kUntilTheLimit = -1;
    // The first event (oldest first) that matches, taken out of the backlog.
    QJsonObject waitEvent(const std::function<bool(const QJsonObject&)>& match, int timeoutMs = kUntilTheLimit)
    {
        QJsonObject found;
        waitUntil(
            [&] {
                readLines();
                for (int i = 0; i < m_events.size(); ++i) {
                    if (match(m_events.at(i))) {
                        found = m_events.takeAt(i);
                        return true;
                    }
                }
                return false;
            },
            timeoutMs == kUntilTheLimit ? TestLimit::remainingMs() : timeoutMs);
        return found;
    }
    QJsonObject waitEvent(const QString& name, int timeoutMs = kUntilTheLimit)
    {
        return waitEvent([name](const QJsonObject& e) { return e.value("event").toString() == name; }, timeoutMs);
    }
    int listen()
    {
        command({{"cmd", "listen"}});
        return waitEvent(QStringLiteral("listening")).value("port").toInt();
    }
    int connectTo(int port)
    {
        command({{"cmd", "connect"}, {"port", port}});
        return waitEvent(QStringLiteral("connected")).value("conn").toInt();
    }
    QList<QJsonObject> backlog()
    {
        readLines();
        return m_events;
    }

private:
    void readLines()
    {
        while (m_process.canReadLine()) {
            const QByteArray line = m_process.readLine().trimmed();
            if (!line.isEmpty())
                m_events << QJsonDocument::fromJson(line).object();
        }
    }

    QProcess m_process;
    bool m_started = false;
    QList<QJsonObject> m_events;
};
