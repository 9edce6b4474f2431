// Crafted peers against a listening manager in thread mode 1, one table row
// per fault with its exact bytes: the process lives, only the offending
// session closes (with a log line naming its peer), memory and descriptors
// stay bounded and come back.
#include "rawpeertestsupport.h"

#include <fcntl.h>

#include <atomic>
#include <functional>
#include <memory>

using namespace rawpeertest;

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
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        QCOMPARE(unexpectedWarnings(), QStringList());
    }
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
        m_settings.maxTrackedTasks = 400;
        auto api = startManager();
        QVERIFY(api);
        malloc_trim(0);
        const qint64 before = allocatedBytes();
        const QJsonObject out = runPeer({"agents", api->port(), "1200", "65000"});
        QCOMPARE(out.value("answered").toInt(), 1200);
        KQZC::TcpReactor* r = api->server();
        // Each request is tracked on arrival and its answer on sending:
        // only the newest 400 stay, each under a bounded key.
        QCOMPARE(r->trackedTaskCount(), 400);
        const qint64 tracked = allocatedBytes() - before;
        qInfo() << "allocated while 400 tasks are tracked:" << tracked;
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
        QCOMPARE(peer.nextReport().value("closed").toInt(), 260);
        QVERIFY(!logLines("ms without a complete message").isEmpty());
        QVERIFY(waitUntil([&] { return api->server()->liveSessionCount() == 0; }));
        peer.go();
        QCOMPARE(peer.nextReport().value("fresh_answered").toBool(), true);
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
