// Restarts of the platform agent, on a clock the test turns and ticks it
// calls itself: after failed reconnects the agent is restarted at once a few
// times, then after pauses that double up to a bound; a link that stays up
// long enough starts the count anew. A restart's killall runs while the GUI
// thread goes on, and the agent is started only after both have ended.
// The commands are only recorded; the agent's port is one of this test's.

#include "apitestfolder.h"
#include "commandrunner.h"
#include "network.h"
#include "quellon2tln.h"

#include <QSemaphore>
#include <QTcpServer>
#include <QTcpSocket>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

bool isAgentStart(const RecordingCommandRunner::Call& c)
{
    return c.detached && c.program.endsWith(QLatin1String("pynet_monitor"));
}

} // namespace

class TstAgentRestart : public QObject
{
    Q_OBJECT
    RecordingCommandRunner runner;
    std::unique_ptr<KQZ_NETMN> net;
    std::shared_ptr<std::atomic<qint64>> clock;
    quint16 port = 0;
    QList<qint64> startTimes; // the test clock at each agent start
    // A killall that waits for the test (on the link's command worker).
    QSemaphore release;
    std::atomic<int> entered {0}, ended {0};
    void holdKillall()
    {
        runner.handler = [this](const QString& program, const QStringList&) {
            if (program == QLatin1String("killall")) {
                ++entered;
                release.tryAcquire(1, 5000);
                ++ended;
            }
            return CommandResult {true, true, 0, QByteArray()};
        };
    }

    Quellon2Tln* link() { return net->agentLink; }

    // One tick a second later; waits for the restart it began, if any.
    void tick()
    {
        *clock += 1000;
        const int begun = link()->restartsBegun();
        link()->SlotTimerHB();
        if (link()->restartsBegun() != begun)
            waitForStart();
    }
    void waitForStart()
    {
        const int before = startTimes.size();
        QTRY_VERIFY_WITH_TIMEOUT(link()->agentStarts() > before, 20000);
        startTimes << clock->load();
    }
    // Everything posted to this thread so far has been handled.
    bool eventsRun()
    {
        bool ran = false;
        QMetaObject::invokeMethod(this, [&ran] { ran = true; }, Qt::QueuedConnection);
        return QTest::qWaitFor([&ran] { return ran; }, 10000);
    }
    // Switched on: the first start.
    void switchOn()
    {
        net->setWorkTask(true, false, false);
        link()->init();
        waitForStart();
    }

private slots:
    void init()
    {
        CommandRunner::setInstance(&runner);
        runner.clear();
        runner.handler = nullptr;
        release.acquire(release.available());
        entered = 0;
        ended = 0;
        clock = std::make_shared<std::atomic<qint64>>(1000000);
        net = std::make_unique<KQZ_NETMN>();
        PlatformTiming t;
        auto c = clock;
        t.clock = [c] { return c->load(); };
        // The ticks are the test's own (the link's timers never come), and a
        // link counts as live for as long as the test runs.
        t.tickMs = 3600000;
        t.workingTimeMs = 3600000;
        t.liveMs = 3600000;
        net->setTiming(t);
        port = apitest::closedPort();
        link()->setAgentPort(port);
        startTimes.clear();
    }
    void cleanup()
    {
        release.release(100);
        if (net) {
            net->setWorkTask(false, false, false);
            link()->init();
        }
        net.reset();
        CommandRunner::setInstance(nullptr);
    }

    // No agent ever answers: three restarts at the next failed reconnects,
    // then 2, 4, 8 and 10 s after the last start, then every 10 s.
    void backOffSchedule()
    {
        switchOn();
        const qint64 t0 = startTimes.first();
        while (clock->load() < t0 + 40000)
            tick();
        QList<qint64> offsets;
        for (qint64 t : startTimes)
            offsets << t - t0;
        QCOMPARE(offsets, (QList<qint64>{0, 1000, 2000, 3000, 5000, 9000, 17000, 27000, 37000}));
        QCOMPARE(link()->isAllowSnd_2_QN(), -2);
    }

    // After the back-off has grown, an agent answers for a while and then
    // goes: up for less than 30 s, the restarts keep the long pause; up for
    // 30 s, they come at once again.
    void upLongEnoughResetsTheBackOff_data()
    {
        QTest::addColumn<int>("upSeconds");
        QTest::addColumn<QList<qint64>>("restartsAfterDrop");
        QTest::newRow("up 29 s") << 29 << QList<qint64> {1000, 11000};
        QTest::newRow("up 30 s") << 30 << QList<qint64> {1000, 2000, 3000, 5000};
    }
    void upLongEnoughResetsTheBackOff()
    {
        QFETCH(int, upSeconds);
        QFETCH(QList<qint64>, restartsAfterDrop);
        switchOn();
        while (startTimes.size() < 6)
            tick();
        QTcpServer agent;
        QVERIFY(agent.listen(QHostAddress::LocalHost, port));
        // The next failed-reconnect tick finds the agent and connects.
        tick();
        QTRY_VERIFY_WITH_TIMEOUT(agent.hasPendingConnections(), 10000);
        std::unique_ptr<QTcpSocket> session(agent.nextPendingConnection());
        const qint64 upAt = clock->load();
        QCOMPARE(link()->isAllowSnd_2_QN(), -3);
        const int starts = startTimes.size();
        while (clock->load() < upAt + qint64(upSeconds) * 1000)
            tick();
        QCOMPARE(startTimes.size(), starts);
        // The agent goes; the link notices.
        agent.close();
        session->abort();
        QTRY_COMPARE_WITH_TIMEOUT(link()->isAllowSnd_2_QN(), -2, 10000);
        const qint64 droppedAt = clock->load();
        while (clock->load() < droppedAt + restartsAfterDrop.last())
            tick();
        QList<qint64> offsets;
        for (qint64 t : startTimes.mid(starts))
            offsets << t - droppedAt;
        QCOMPARE(offsets, restartsAfterDrop);
    }

    // A restart's killall may take seconds: it runs while the GUI thread goes
    // on, and the agent is started after both have ended.
    void killallDoesNotHoldTheGuiThread()
    {
        holdKillall();
        net->setWorkTask(true, false, false);
        link()->init();
        QTRY_VERIFY_WITH_TIMEOUT(entered.load() == 1, 10000);
        // init() came back while the first killall still runs.
        QCOMPARE(ended.load(), 0);
        QCOMPARE(link()->agentStarts(), 0);
        // The GUI thread's events go on meanwhile.
        QVERIFY(eventsRun());
        QCOMPARE(ended.load(), 0);
        release.release(2);
        QTRY_COMPARE_WITH_TIMEOUT(link()->agentStarts(), 1, 10000);
        QCOMPARE(ended.load(), 2);
        const QList<RecordingCommandRunner::Call> calls = runner.calls();
        QCOMPARE(calls.size(), 3);
        QCOMPARE(calls.at(0).joined(), QString("killall -9 pynet_monitor"));
        QCOMPARE(calls.at(1).joined(), QString("killall -9 hls_avmn"));
        QVERIFY(isAgentStart(calls.at(2)));
        QCOMPARE(calls.at(2).args, QStringList{QDir::currentPath() + "/cnt_net/config.json"});
    }

    // Switched off during a restart: before its commands began, they are
    // left out; while its killall runs, the agent it then starts is ended
    // again. Either way the link stays off.
    void switchedOffDuringARestart_data()
    {
        QTest::addColumn<bool>("commandsBegun");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("before its commands") << false << QStringList{"killall -9 pynet_monitor", "killall -9 hls_avmn"};
        QTest::newRow("during its killall")
            << true << QStringList{"killall -9 pynet_monitor", "killall -9 hls_avmn", "agent start",
                                   "killall -9 pynet_monitor", "killall -9 hls_avmn"};
    }
    void switchedOffDuringARestart()
    {
        QFETCH(bool, commandsBegun);
        QFETCH(QStringList, calls);
        holdKillall();
        net->setWorkTask(true, false, false);
        link()->init();
        if (commandsBegun)
            QTRY_COMPARE_WITH_TIMEOUT(entered.load(), 1, 10000);
        net->setWorkTask(false, false, false);
        link()->init();
        release.release(4);
        const auto given = [this] {
            QStringList out;
            for (const RecordingCommandRunner::Call& c : runner.calls())
                out << (isAgentStart(c) ? QStringLiteral("agent start") : c.joined());
            return out;
        };
        QTRY_COMPARE_WITH_TIMEOUT(given(), calls, 10000);
        // Whatever the restart's end brings back changes nothing.
        link()->waitForCommands();
        QVERIFY(eventsRun());
        QCOMPARE(given(), calls);
        QCOMPARE(link()->agentStarts(), 0);
        QCOMPARE(link()->isAllowSnd_2_QN(), -1);
    }
};

QTEST_GUILESS_MAIN(TstAgentRestart)
#include "tst_agentrestart.moc"
