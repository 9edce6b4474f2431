#pragma once
// Shared pieces of the tests that drive a listening manager with the raw
// Python peer (rawpeer.py): the manager, the peer as a child process, the
// captured log, and the process's own descriptors, memory and CPU time.
#include "httpmanager.h"
#include "netcoretestsupport.h"

#include <QDir>
#include <QFile>
#include "netmutex.h"
#include <QtTest>

#include <malloc.h>
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANE_TSAN_BUILD)
// The sanitizers' allocator interface (their runtime has it; the compiler
// ships no header for it here).
extern "C" size_t __sanitizer_get_current_allocated_bytes();
#endif
#include <sys/resource.h>
#include <unistd.h>

namespace rawpeertest {
inline NetMutex g_logMutex; // seen by the race detector in its builds
inline QStringList g_log;
inline QStringList g_unexpected;
inline QtMessageHandler g_previous = nullptr;

// Lines the network core writes about what its peers do wrong: kept for
// the checks, not printed. Any other warning is a finding.
inline bool peerFaultLine(const QString& message)
{
    static const char* const prefixes[] = {"Session ", "analysisIntegrality", "TcpReactor:", "TcpServReactor:",
                                           "Task tracking:", "SlotRecvRequest", "paced write:"};
    for (const char* p : prefixes) {
        if (message.startsWith(QLatin1String(p)))
            return true;
    }
    return false;
}

inline void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("[Short_RCV]")))
        return;
    const bool expected = peerFaultLine(message);
    {
        NetMutexLocker lock(&g_logMutex);
        g_log << message;
        if (!expected && type != QtInfoMsg && type != QtDebugMsg)
            g_unexpected << message;
    }
    if (!expected && g_previous)
        g_previous(type, context, message);
}

// Warnings that are no peer's doing.
inline QStringList unexpectedWarnings()
{
    NetMutexLocker lock(&g_logMutex);
    return g_unexpected;
}

inline void clearLog()
{
    NetMutexLocker lock(&g_logMutex);
    g_log = QStringList();
}

inline QStringList logLines(const QString& needle)
{
    NetMutexLocker lock(&g_logMutex);
    return g_log.filter(needle);
}

inline int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// Bytes the allocator has handed out and not got back (the sanitizers
// replace the allocator and keep their own count).
inline qint64 allocatedBytes()
{
#if defined(__SANITIZE_ADDRESS__) || defined(CORVANE_TSAN_BUILD)
    return qint64(__sanitizer_get_current_allocated_bytes());
#else
    return qint64(mallinfo2().uordblks);
#endif
}

inline double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one core this process used over a quiet span in which it
// only serves events: near 0 for a loop that waits, near 1 for one that
// spins.
inline double cpuShareOver(int ms)
{
    const double before = cpuSeconds();
    QElapsedTimer wall;
    wall.start();
    QTest::qWait(ms);
    return (cpuSeconds() - before) / (wall.elapsed() / 1000.0);
}

// The soft descriptor limit of this process for one scope.
class DescriptorLimit
{
public:
    explicit DescriptorLimit(rlim_t soft)
    {
        getrlimit(RLIMIT_NOFILE, &m_saved);
        rlimit lower = m_saved;
        lower.rlim_cur = soft;
        m_ok = setrlimit(RLIMIT_NOFILE, &lower) == 0;
    }
    ~DescriptorLimit() { setrlimit(RLIMIT_NOFILE, &m_saved); }
    bool ok() const { return m_ok; }

private:
    rlimit m_saved{};
    bool m_ok = false;
};

class FaultManager : public HttpManager
{
public:
    explicit FaultManager(const NetCoreSettings& s) : HttpManager(0, s)
    {
        for (const QString url : {"/ping", "/pic", "/outer", "/hidden", "/body", "/silent"}) {
            urlHandlers_.insert(url, [this, url](CTask_FormData req) {
                ++calls[url];
                if (url == QLatin1String("/silent"))
                    return; // never answered
                if (url == QLatin1String("/pic"))
                    picturesSeen += req.images.size();
                CTask_FormData a;
                a.taskId = req.taskId;
                a.sessionId = req.sessionId;
                a.jsonObject.insert("url", url);
                sendAsync(a);
            });
        }
    }
    ~FaultManager() override { stopReactor(); }
    KQZC::TcpServReactor* server() const { return static_cast<KQZC::TcpServReactor*>(reactor().data()); }
    QString port() const { return QString::number(server()->serverPort()); }

    QMap<QString, int> calls;
    int picturesSeen = 0;
};

// The raw peer as a child process; this thread serves while it runs.
class RawPeer
{
public:
    explicit RawPeer(const QStringList& args)
    {
        m_process.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        m_process.start(QStringLiteral("/usr/bin/python3"), QStringList{netcoreTestFile(QStringLiteral("rawpeer.py"))} + args);
        m_process.waitForStarted(10000);
    }
    ~RawPeer()
    {
        if (m_process.state() != QProcess::NotRunning) {
            m_process.kill();
            m_process.waitForFinished(5000);
        }
    }
    // The next line the peer prints, as JSON.
    QJsonObject nextReport(int timeoutMs = 240000)
    {
        waitUntil([&] { return m_process.canReadLine() || m_process.state() == QProcess::NotRunning; }, timeoutMs);
        if (!m_process.canReadLine())
            m_process.waitForReadyRead(100);
        return QJsonDocument::fromJson(m_process.readLine()).object();
    }
    void go()
    {
        m_process.write("go\n");
        m_process.waitForBytesWritten(1000);
    }

private:
    QProcess m_process;
};

inline QJsonObject runPeer(const QStringList& args)
{
    RawPeer peer(args);
    return peer.nextReport();
}

// Resident memory after handing freed memory back to the system.
inline qint64 residentBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    return f.readAll().split(' ').value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}
} // namespace rawpeertest
