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

    // Thread mode 1 answers on this thread; mode 2 on the loop thread,
    // within the pass that read the request.
    std::unique_ptr<FaultManager> startManager(int mode = 1)
    {
        auto m = std::make_unique<FaultManager>(m_settings);
        if (!m->startReactor(QHostAddress::LocalHost, 0, mode))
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
        RawPeer peer({"idle", api->port(), "260", QString::number(260 - 168)});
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
        // The peer may see its connections closed before the loop's line
        // about them is in the log on a busy machine.
        QVERIFY(waitUntil([&] { return !logLines("ms without a complete message").isEmpty(); }));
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
        // Twenty sessions each sending 4 MiB of a body declared at the
        // per-message limit, 80 MiB in all: the bytes that arrive count,
        // so the sessions whose bytes would pass 64 MiB close and give
        // their share back; the others keep theirs.
        const qint64 sent = 4 * 1024 * 1024;
        RawPeer peer({"bodies", api->port(), "20", "20971520", QString::number(sent)});
        QCOMPARE(peer.nextReport().value("opened").toInt(), 20);
        // Every body decided: each session left holds all it was sent.
        KQZC::TcpServReactor* server = api->server();
        const auto refusals = [&] { return logLines("would take the bodies being received beyond 67108864 bytes").mid(before); };
        QVERIFY2(waitUntil([&] { return server->bodyBudget()->reserved() == (20 - refusals().size()) * sent; }, 60000),
                 qPrintable(QString::number(server->bodyBudget()->reserved())));
        peer.go();
        const int closed = peer.nextReport().value("closed").toInt();
        QVERIFY2(closed >= 4, qPrintable(QString::number(closed)));
        const QStringList lines = refusals();
        QCOMPARE(lines.size(), closed);
        for (const QString& line : lines)
            QVERIFY2(line.contains("peer \"127.0.0.1:"), qPrintable(line));
        peer.go();
        QCOMPARE(peer.nextReport().value("step").toString(), QStringLiteral("done"));
        QVERIFY(waitUntil([&] { return server->liveSessionCount() == 0; }));
        QCOMPARE(server->bodyBudget()->reserved(), qint64(0));
        QCOMPARE(api->calls.value("/body"), 0);
    };

    R["6 heads without a body byte hold nothing another body needs"] = [this] {
        auto api = startManager();
        QVERIFY(api);
        KQZC::TcpServReactor* server = api->server();
        const qint64 address = virtualBytes();
        // Thirteen heads declaring 12 x 20971520 + 16777216 bytes, the whole
        // budget, and not a byte of body; then a 7-byte body elsewhere.
        RawPeer peer({"hogs", api->port()});
        const QJsonObject sent = peer.nextReport();
        QCOMPARE(sent.value("small_answered").toBool(), true);
        QCOMPARE(sent.value("hogs_closed").toInt(), 0);
        QCOMPARE(api->calls.value("/body"), 1);
        QCOMPARE(server->bodyBudget()->reserved(), qint64(0));
        const qint64 grown = virtualBytes() - address;
        qInfo() << "address space grown by 13 heads declaring 256 MiB:" << grown;
        QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QString::number(grown)));
        // A body that gets no byte for the progress time-out closes,
        // before the idle time-out would.
        QVERIFY(m_settings.bodyProgressTimeoutMs < m_settings.idleTimeoutMs);
        m_clock->advance(m_settings.bodyProgressTimeoutMs);
        QVERIFY(waitUntil([&] { return !logLines("without a byte of the body they declared").isEmpty(); }));
        peer.go();
        QCOMPARE(peer.nextReport().value("hogs_closed").toInt(), 13);
        QVERIFY(logLines("without a byte of the body they declared").first().contains("13 connections closed after 30000 ms"));
    };

    R["7 answers to pipelined requests before a broken head closes the session"] = [this] {
        auto api = startManager();
        QVERIFY(api);
        const int before = logLines("closed:").size();
        const QJsonObject out = runPeer({"pipelined", api->port()});
        QCOMPARE(out.value("answers").toVariant().toStringList(), QStringList({"ok1", "ok2"}));
        QCOMPARE(out.value("closed").toBool(), true);
        QCOMPARE(out.value("reset").toBool(), false);
        QCOMPARE(api->calls.value("/ping"), 2);
        const QStringList closed = logLines("closed:").mid(before);
        QCOMPARE(closed.size(), 1);
        QVERIFY2(closed.first().contains("12x") && closed.first().contains("is no length")
                     && closed.first().contains("once the answers to 2 requests are out"),
                 qPrintable(closed.first()));
    };

    R["7 answers that do not come are waited for a bounded time"] = [this] {
        auto api = startManager();
        QVERIFY(api);
        RawPeer peer({"pipelined", api->port(), "/silent"});
        QVERIFY(waitUntil([&] { return !logLines("once the answers to 2 requests are out").isEmpty(); }));
        m_clock->advance(m_settings.closingAnswerWaitMs);
        const QJsonObject out = peer.nextReport();
        QCOMPARE(out.value("answers").toArray().size(), 0);
        QCOMPARE(out.value("closed").toBool(), true);
        QCOMPARE(api->calls.value("/silent"), 2);
    };

    // Heads whose body length is ambiguous end their session before the
    // request behind them is read; a length is read from its own field
    // only. The peer pings once more on the same connection.
    const QList<QPair<QString, QStringList>> smuggling{{"chunked", {}},
                                                       {"two-lengths", {}},
                                                       {"same-lengths", {"outer", "after"}},
                                                       {"note", {"outer", "after"}},
                                                       {"task-id", {"outer-Content-Length-7", "after"}}};
    for (const auto& kind : smuggling) {
        R["8 smuggling: " + kind.first] = [this, kind] {
            auto api = startManager();
            QVERIFY(api);
            const QJsonObject out = runPeer({"smuggle", api->port(), kind.first});
            QCOMPARE(out.value("answers").toVariant().toStringList(), kind.second);
            QCOMPARE(api->calls.value("/hidden"), 0);
            QCOMPARE(api->calls.value("/outer"), kind.second.isEmpty() ? 0 : 1);
            QCOMPARE(out.value("closed").toBool(), kind.second.isEmpty());
        };
    }

    // A session whose peer has closed is deleted: an answer made in the
    // pass that read the request (thread mode 2) still goes out; one made
    // later, on another thread (mode 1), may find the session gone.
    for (int mode : {1, 2}) {
        R[QStringLiteral("9 a request followed at once by the end of the stream, mode %1").arg(mode)] = [this, mode] {
            auto api = startManager(mode);
            QVERIFY(api);
            const QJsonObject out = runPeer({"fin", api->port()});
            QCOMPARE(out.value("closed").toBool(), true);
            if (mode == 2)
                QCOMPARE(out.value("answers").toVariant().toStringList(), QStringList{"fin"});
            else
                QVERIFY(waitUntil([&] { return api->calls.value("/ping") == 1; }));
        };
    }

    // A peer held to its unanswered requests has most of what it sent still
    // waiting in the connection (a pass reads 4 KiB here) when it goes; the
    // wait for answers never ends on this clock, so only noticing the end
    // frees its session.
    for (const QString end : {"close", "reset"}) {
        R["10 a peer whose reading waits for answers ends the connection: " + end] = [this, end] {
            m_settings.maxBytesPerPass = 4096;
            auto api = startManager();
            QVERIFY(api);
            const int before = logLines("closed:").size();
            RawPeer peer({"flood", api->port(), "400", end});
            QCOMPARE(peer.nextReport().value("step").toString(), QStringLiteral("sent"));
            const int bound = m_settings.maxUnansweredRequests;
            QVERIFY(waitUntil([&] { return api->calls.value("/silent") == bound; }));
            QCOMPARE(api->server()->getAliveSession().size(), 1);
            peer.go();
            QCOMPARE(peer.nextReport().value("step").toString(), QStringLiteral("ended"));
            QVERIFY(waitUntil([&] { return api->server()->getAliveSession().isEmpty(); }));
            QVERIFY(waitUntil([&] { return api->server()->liveSessionCount() == 0; }));
            // What it sent and was not read is not handed on.
            QCOMPARE(api->calls.value("/silent"), bound);
            const QStringList closed = logLines("closed:").mid(before);
            QCOMPARE(closed.size(), 1);
            QVERIFY2(closed.first().contains("ended") && closed.first().contains("peer \"127.0.0.1:"),
                     qPrintable(closed.first()));
        };
    }
}

QTEST_GUILESS_MAIN(TestFaults)
#include "tst_netcore_faults.moc"
