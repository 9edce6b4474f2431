// Crafted peers against a listening manager in thread mode 1, one table row
// per fault with its exact bytes: the process lives, only the offending
// session closes (with a log line naming its peer), memory and descriptors
// stay bounded and come back.
#include "httpmanager.h"
#include "netcoretestsupport.h"

#include <QDir>
#include <QMutex>
#include <QtTest>

#include <fcntl.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>

namespace {
QMutex g_logMutex;
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("[Short_RCV]")))
        return;
    {
        QMutexLocker lock(&g_logMutex);
        g_log << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

QStringList logLines(const QString& needle)
{
    QMutexLocker lock(&g_logMutex);
    return g_log.filter(needle);
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// Bytes the allocator has handed out and not got back.
qint64 allocatedBytes()
{
    return qint64(mallinfo2().uordblks);
}

double cpuSeconds()
{
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_utime.tv_sec + u.ru_stime.tv_sec + (u.ru_utime.tv_usec + u.ru_stime.tv_usec) / 1e6;
}

// The share of one core this process used over a quiet span in which it
// only serves events: near 0 for a loop that waits, near 1 for one that
// spins.
double cpuShareOver(int ms)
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
        for (const QString url : {"/ping", "/pic", "/outer", "/hidden", "/body"}) {
            urlHandlers_.insert(url, [this, url](CTask_FormData req) {
                ++calls[url];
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
    QJsonObject nextReport(int timeoutMs = 120000)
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

QJsonObject runPeer(const QStringList& args)
{
    RawPeer peer(args);
    return peer.nextReport();
}
} // namespace

class TestFaults : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<ManualClock> m_clock;
    NetCoreSettings m_settings;
    QMap<QString, std::function<void()>> m_rows;

    std::unique_ptr<FaultManager> startManager()
    {
        auto m = std::make_unique<FaultManager>(m_settings);
        if (!m->startReactor(QHostAddress::LocalHost, 0, 1))
            return nullptr;
        return m;
    }
    void rows();

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(captureMessages);
        rows();
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }
    void init()
    {
        m_clock = std::make_shared<ManualClock>();
        m_settings = NetCoreSettings();
        m_settings.clock = m_clock;
        m_settings.loopTickMs = 100;
    }

    void faults_data()
    {
        QTest::addColumn<QString>("row");
        for (const QString& name : m_rows.keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void faults()
    {
        QFETCH(QString, row);
        m_rows.value(row)();
    }
};

void TestFaults::rows()
{
    auto& R = m_rows;

    R["1 picture sizes whose product wraps to the bytes sent"] = [this] {
        auto api = startManager();
        QVERIFY(api);
        const QJsonObject out = runPeer({"picture", api->port()});
        QCOMPARE(out.value("pic_answered").toBool(), true);
        QCOMPARE(out.value("ping_answered").toBool(), true); // the session goes on
        QCOMPARE(api->calls.value("/pic"), 1);
        QCOMPARE(api->picturesSeen, 0);
        const QStringList dropped = logLines("picture \"k-info\" from \"127.0.0.1:");
        QCOMPARE(dropped.size(), 1);
        QVERIFY2(dropped.first().contains("2147418113 x 1718039348 x 5 does not match the 4 bytes"), qPrintable(dropped.first()));
    };

    for (const QString value : {"2147483648", "4294967296", "99999999999", "-1", "abc"}) {
        R["2 Content-Length " + value + " with a request hidden in the body"] = [this, value] {
            auto api = startManager();
            QVERIFY(api);
            const int before = logLines("closed:").size();
            const QJsonObject out = runPeer({"length", api->port(), value});
            QCOMPARE(out.value("closed").toBool(), true);
            QCOMPARE(out.value("answers").toArray().size(), 0);
            QCOMPARE(api->calls.value("/hidden"), 0);
            QCOMPARE(api->calls.value("/outer"), 0);
            const QStringList closed = logLines("closed:").mid(before);
            QCOMPARE(closed.size(), 1);
            QVERIFY2(closed.first().contains(value) && closed.first().contains("peer \"127.0.0.1:"), qPrintable(closed.first()));
        };
    }

    R["3 every answer tracked under a 64 KiB User-Agent"] = [this] {
        m_settings.maxTrackedTasks = 1000;
        auto api = startManager();
        QVERIFY(api);
        malloc_trim(0);
        const qint64 before = allocatedBytes();
        const QJsonObject out = runPeer({"agents", api->port(), "3000", "65000"});
        QCOMPARE(out.value("answered").toInt(), 3000);
        KQZC::TcpReactor* r = api->server();
        // Each request is tracked on arrival and its answer on sending:
        // only the newest 1000 stay, each under a bounded key.
        QCOMPARE(r->trackedTaskCount(), 1000);
        const qint64 tracked = allocatedBytes() - before;
        qInfo() << "allocated while 1000 tasks are tracked:" << tracked;
        QVERIFY2(tracked < 4 * 1024 * 1024, qPrintable(QString::number(tracked)));
        QCOMPARE(logLines("tracked tasks forgotten before their time").size(), 1); // once a minute
        m_clock->advance(60001);
        r->expireTasks();
        QCOMPARE(r->trackedTaskCount(), 0);
        QCOMPARE(logLines("tracked tasks forgotten before their time").size(), 2); // the rest of the minute
        const qint64 after = allocatedBytes() - before;
        QVERIFY2(after < 1024 * 1024, qPrintable(QString::number(after)));
    };

    R["4 idle connections beyond the descriptor limit"] = [this] {
        m_settings.idleTimeoutMs = 60000;
        // 400 descriptors leave room for (400 - 64) / 2 sessions.
        DescriptorLimit limit(400);
        QVERIFY(limit.ok());
        auto api = startManager();
        QVERIFY(api);
        QCOMPARE(api->server()->connectionCap(), 168);
        RawPeer peer({"idle", api->port(), "260"});
        const QJsonObject opened = peer.nextReport();
        QCOMPARE(opened.value("opened").toInt(), 260);
        QCOMPARE(opened.value("closed").toInt(), 260 - 168);
        QCOMPARE(api->server()->liveSessionCount(), 168);
        QVERIFY(openDescriptors() < 400);
        QVERIFY(!logLines("connections refused, the latest from \"127.0.0.1:").isEmpty());
        // The loop waits for events instead of spinning on the descriptors.
        QVERIFY2(cpuShareOver(1000) < 0.5, "the loop spins while idle connections are held");
        // The idle time-out passes: every idle connection goes, a new
        // client is served.
        m_clock->advance(60000);
        peer.go();
        const QJsonObject done = peer.nextReport();
        QCOMPARE(done.value("closed").toInt(), 260);
        QCOMPARE(done.value("fresh_answered").toBool(), true);
        QVERIFY(!logLines("ms without a complete message").isEmpty());
        QVERIFY(waitUntil([&] { return api->server()->liveSessionCount() == 0; }));
    };

    R["4 accept errors when no descriptor is left"] = [this] {
        m_settings.acceptPauseMs = 100;
        auto api = startManager();
        QVERIFY(api);
        RawPeer peer({"gated-ping", api->port()});
        QCOMPARE(peer.nextReport().value("step").toString(), QStringLiteral("ready"));
        // Every descriptor of a low limit taken: the next accept fails.
        QList<int> filler;
        {
            DescriptorLimit limit(rlim_t(openDescriptors() + 16));
            QVERIFY(limit.ok());
            for (int fd = ::open("/dev/null", O_RDONLY); fd >= 0; fd = ::open("/dev/null", O_RDONLY))
                filler << fd;
            QCOMPARE(errno, EMFILE);
            const int before = logLines("accepting paused").size();
            peer.go();
            QVERIFY(waitUntil([&] { return logLines("accepting paused").size() > before; }, 30000));
            QVERIFY(logLines("accepting paused").last().contains("accept errors:"));
            // While no descriptor is left, accepting pauses between tries.
            QVERIFY2(cpuShareOver(1000) < 0.5, "the loop spins while no descriptor is left");
            for (int fd : filler)
                ::close(fd);
        }
        // Descriptors are back: the waiting connection is taken.
        QCOMPARE(peer.nextReport().value("ping_answered").toBool(), true);
        QVERIFY(api->server()->isRunning());
    };

    R["5 bodies being received beyond the total budget"] = [this] {
        m_settings.maxReceivingBodyBytes = 64 * 1024 * 1024;
        auto api = startManager();
        QVERIFY(api);
        const int before = logLines("would take the bodies being received beyond 67108864 bytes").size();
        // Twenty sessions each declaring a body at the per-message limit:
        // three fit the budget, the others close at their head.
        RawPeer peer({"bodies", api->port(), "20", "20971520", "1048576"});
        const QJsonObject sent = peer.nextReport();
        QCOMPARE(sent.value("opened").toInt(), 20);
        QCOMPARE(sent.value("closed").toInt(), 17);
        const QStringList closed = logLines("would take the bodies being received beyond 67108864 bytes").mid(before);
        QCOMPARE(closed.size(), 17);
        for (const QString& line : closed)
            QVERIFY2(line.contains("peer \"127.0.0.1:"), qPrintable(line));
        QCOMPARE(api->server()->bodyBudget()->reserved(), qint64(3) * 20971520);
        peer.go();
        QCOMPARE(peer.nextReport().value("step").toString(), QStringLiteral("done"));
        QVERIFY(waitUntil([&] { return api->server()->liveSessionCount() == 0; }));
        QCOMPARE(api->server()->bodyBudget()->reserved(), qint64(0));
        QCOMPARE(api->calls.value("/body"), 0);
    };
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_netcore_faults.moc"
