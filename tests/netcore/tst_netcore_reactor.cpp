// The edge cases of reactors, task tracking, sending and the URL dispatcher,
// one table, with a clock the test moves by hand.
#include "httpmanager.h"
#include "netcoretestsupport.h"
#include "session.h"

#include <QJsonDocument>
#include <QSemaphore>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <functional>
#include <memory>

namespace {
// Collects what a reactor emits, on this (the test's) thread.
class Collector : public QObject
{
public:
    explicit Collector(KQZC::TcpReactor* r)
    {
        connect(r, &KQZC::TcpReactor::sigRequest, this, [this](const CTask_FormData& t) { requests << t; },
                Qt::QueuedConnection);
        connect(r, &KQZC::TcpReactor::sigResponse, this, [this](const CTask_FormData& t, bool stashed) {
            responses << t;
            stashedFlags << stashed;
        }, Qt::QueuedConnection);
    }
    QList<CTask_FormData> requests;
    QList<CTask_FormData> responses;
    QList<bool> stashedFlags;
};

QJsonObject bodyJson(const CTask_FormData& t)
{
    return QJsonDocument::fromJson(t.rawBody.isEmpty() ? QByteArray() : t.rawBody).object();
}

quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

quint16 portOf(const QSharedPointer<KQZC::TcpReactor>& r)
{
    return static_cast<KQZC::TcpServReactor*>(r.data())->serverPort();
}

// A listening manager whose handlers the scenario fills.
class TestManager : public HttpManager
{
public:
    explicit TestManager(KQZT_TYPE type, const NetCoreSettings& s) : HttpManager(type, s) {}
    ~TestManager() override { stopReactor(); }
    QMap<QString, UrlHandler>& handlers() { return urlHandlers_; }
    int activeWorkers() const { return workerPool_->activeThreadCount(); }
    int pendingCount()
    {
        NetMutexLocker lock(&mutex_);
        return pendingTasks_.size();
    }
};
} // namespace

class TestReactor : public QObject
{
    Q_OBJECT
private:
    std::shared_ptr<ManualClock> m_clock;
    NetCoreSettings m_settings;
    QMap<QString, std::function<void()>> m_scenarios;

    std::unique_ptr<KQZC::TcpServReactor> startServer()
    {
        auto s = std::make_unique<KQZC::TcpServReactor>(m_settings);
        if (!s->reAction(QHostAddress::LocalHost, 0))
            return nullptr;
        return s;
    }
    std::unique_ptr<KQZC::TcpCliReactor> startClient(quint16 port)
    {
        auto c = std::make_unique<KQZC::TcpCliReactor>(m_settings);
        if (!c->reAction(QHostAddress::LocalHost, port))
            return nullptr;
        return c;
    }
    CTask_FormData request(const QString& url, const QString& id = QString())
    {
        CTask_FormData t;
        t.url = url;
        t.taskId = id;
        return t;
    }

    void scenarios();

private slots:
    void initTestCase() { scenarios(); }
    void init()
    {
        m_clock = std::make_shared<ManualClock>();
        m_settings = NetCoreSettings();
        m_settings.clock = m_clock;
    }

    void edgeCases_data()
    {
        QTest::addColumn<QString>("scenario");
        for (const QString& name : m_scenarios.keys())
            QTest::newRow(qPrintable(name)) << name;
    }
    void edgeCases()
    {
        QFETCH(QString, scenario);
        m_scenarios.value(scenario)();
    }
};

void TestReactor::scenarios()
{
    auto& S = m_scenarios;

    S["reactor: a peer is read on as its requests are answered"] = [this] {
        // A session of a listening reactor, handed the bytes of a hundred
        // pipelined requests at once, none of them answered.
        KQZC::TcpServReactor owner(m_settings);
        Session session(&owner, nullptr, 7, m_settings);
        QList<CTask_FormData> got;
        QObject::connect(&session, &Session::sigRequest, [&](const CTask_FormData& t) { got << t; });
        QByteArray many;
        for (int i = 0; i < 100; ++i)
            many += "POST /p HTTP/1.1\r\nUser-Agent: p" + QByteArray::number(i) + "\r\nContent-Length: 0\r\n\r\n";
        session.receiveBytes(many);
        const int bound = m_settings.maxUnansweredRequests;
        QVERIFY(waitUntil([&] { return session.waitsForAnswers() && !session.passPending(); }));
        QCOMPARE(got.size(), bound);
        // Each answer lets one more in.
        auto answer = [&](int i) {
            CTask_FormData a;
            a.taskId = got.at(i).taskId;
            a.sessionId = got.at(i).sessionId;
            session.SlotSendAction(SCI_ExecObj_Send(a));
        };
        for (int i = 0; i < 4; ++i)
            answer(i);
        QVERIFY(waitUntil([&] { return got.size() == bound + 4 && session.waitsForAnswers() && !session.passPending(); }));
        // An answer to every session, or to none, answers nothing.
        CTask_FormData broadcast;
        broadcast.sessionId = -1;
        session.SlotSendAction(SCI_ExecObj_Send(broadcast));
        QVERIFY(session.waitsForAnswers());
        // Answers that do not come are waited for a bounded time.
        m_clock->advance(m_settings.unansweredWaitMs - 1);
        session.stopWaitingIfAnswersLate(m_clock->nowMs());
        QVERIFY(session.waitsForAnswers());
        m_clock->advance(1);
        session.stopWaitingIfAnswersLate(m_clock->nowMs());
        QVERIFY(waitUntil([&] { return got.size() == 2 * bound + 4 && session.waitsForAnswers() && !session.passPending(); }));
        QStringList ids;
        for (const CTask_FormData& t : got)
            ids << t.taskId;
        QCOMPARE(ids.first(), QStringLiteral("p0"));
        QCOMPARE(ids.last(), QStringLiteral("p%1").arg(2 * bound + 3));
        QCOMPARE(ids.removeDuplicates(), 0);
    };

    S["reactor: initialize on a running reactor changes nothing"] = [this] {
        auto server = startServer();
        QVERIFY(server);
        const quint16 port = server->serverPort();
        QVERIFY(!server->initialize());
        QVERIFY(server->isRunning());
        QCOMPARE(server->serverPort(), port);
        auto client = startClient(port);
        QVERIFY(client);
        QVERIFY(!client->initialize());
    };

    S["reactor: reAction on a running client connects anew with a higher id"] = [this] {
        auto server = startServer();
        auto client = startClient(server->serverPort());
        QVERIFY(client);
        const QList<int> first = client->getAliveSession();
        QCOMPARE(first.size(), 1);
        QVERIFY(client->reAction(QHostAddress::LocalHost, server->serverPort()));
        const QList<int> second = client->getAliveSession();
        QCOMPARE(second.size(), 1);
        QVERIFY(second.first() > first.first());
        QCOMPARE(client->sessionEntryCount(), 1);
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 1; }));
    };

    S["reactor: connecting where nothing listens fails and is not running"] = [this] {
        KQZC::TcpCliReactor client(m_settings);
        QVERIFY(!client.reAction(QHostAddress::LocalHost, freePort()));
        QVERIFY(!client.isRunning());
        QVERIFY(!client.loopActive());
        QVERIFY(client.getAliveSession().isEmpty());
    };

    S["reactor: a listening reactor on a used port fails"] = [this] {
        auto server = startServer();
        KQZC::TcpServReactor second(m_settings);
        QVERIFY(!second.reAction(QHostAddress::LocalHost, server->serverPort()));
        QVERIFY(!second.isRunning());
    };

    S["reactor: sessions of two reactors get different ids"] = [this] {
        auto server = startServer();
        auto a = startClient(server->serverPort());
        auto b = startClient(server->serverPort());
        QVERIFY(a && b);
        QVERIFY(a->getAliveSession().first() != b->getAliveSession().first());
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 2; }));
        const QList<int> ids = server->getAliveSession();
        QVERIFY(ids.first() != ids.last());
    };

    S["reactor: remove -2 keeps live sessions, -1 deletes all before returning"] = [this] {
        auto server = startServer();
        auto a = startClient(server->serverPort());
        auto b = startClient(server->serverPort());
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 2; }));
        server->remove_ClientSession(-2);
        QCOMPARE(server->getAliveSession().size(), 2);
        server->remove_ClientSession(-1);
        QCOMPARE(server->sessionEntryCount(), 0);
        QVERIFY(server->isRunning());
        // The clients see their connections end.
        QVERIFY(waitUntil([&] { return !a->hasSession() && !b->hasSession(); }));
    };

    S["reactor: a peer that closes leaves a null entry until the prune"] = [this] {
        auto server = startServer();
        auto client = startClient(server->serverPort());
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 1; }));
        server->deinitialize(); // the client's peer goes away
        QVERIFY(!server->loopActive());
        QVERIFY(waitUntil([&] { return !client->hasSession(); }));
        QCOMPARE(client->sessionEntryCount(), 1);
        QVERIFY(client->isRunning()); // it does not reconnect by itself
        client->pruneSessions();
        QCOMPARE(client->sessionEntryCount(), 0);
    };

    S["reactor: a listening reactor late for 2 s is not running and still stops"] = [this] {
        auto server = startServer();
        const quint16 port = server->serverPort();
        m_clock->advance(1999);
        QVERIFY(server->isRunning());
        m_clock->advance(1);
        QVERIFY(!server->isRunning());
        QVERIFY(server->loopActive());
        QVERIFY(!server->initialize()); // its loop still holds the thread
        server->deinitialize();
        QVERIFY(!server->loopActive());
        KQZC::TcpCliReactor probe(m_settings);
        QVERIFY(!probe.reAction(QHostAddress::LocalHost, port));
    };

    S["reactor: destroying a late server stops its loop"] = [this] {
        auto server = startServer();
        QPointer<KQZC::TcpServReactor> watch(server.get());
        const quint16 port = server->serverPort();
        m_clock->advance(5000);
        QVERIFY(!server->isRunning());
        server.reset();
        QVERIFY(watch.isNull());
        KQZC::TcpCliReactor probe(m_settings);
        QVERIFY(!probe.reAction(QHostAddress::LocalHost, port));
    };

    S["reactor: the soft-connected age counts from the last sign of life"] = [this] {
        auto server = startServer();
        // Never connected: older than any link check.
        QCOMPARE(server->softConnectedAgeMs(), std::numeric_limits<qint64>::max());
        KQZC::TcpCliReactor idle(m_settings);
        QCOMPARE(idle.softConnectedAgeMs(), std::numeric_limits<qint64>::max());
        auto client = startClient(server->serverPort());
        QCOMPARE(client->softConnectedAgeMs(), qint64(0)); // the connection
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 1; }));
        QCOMPARE(server->softConnectedAgeMs(), qint64(0)); // the accept
        m_clock->advance(8001);
        QCOMPARE(client->softConnectedAgeMs(), qint64(8001));
        QCOMPARE(server->softConnectedAgeMs(), qint64(8001));
        // A request refreshes the receiver only.
        Collector got(server.get());
        client->post_async(request("/alive", "alive"));
        QVERIFY(waitUntil([&] { return got.requests.size() == 1; }));
        QCOMPARE(server->softConnectedAgeMs(), qint64(0));
        QCOMPARE(client->softConnectedAgeMs(), qint64(8001));
    };

    S["dispatcher: a mode 1 manager needs no stopReactor of its own"] = [this] {
        // A derived manager that forgets stopReactor: requests still
        // arriving while it goes reach no handler of the gone part.
        struct Forgetful : HttpManager
        {
            Forgetful(const NetCoreSettings& s, std::atomic<int>* calls) : HttpManager(0, s), text(QStringLiteral("alive"))
            {
                urlHandlers_.insert("/f", [this, calls](CTask_FormData) {
                    if (text == QLatin1String("alive")) // reads the derived part
                        ++*calls;
                });
            }
            QString text;
        };
        std::atomic<int> calls{0};
        auto manager = std::make_unique<Forgetful>(m_settings, &calls);
        QVERIFY(manager->startReactor(QHostAddress::LocalHost, 0, 1));
        auto client = startClient(portOf(manager->reactor()));
        QPointer<KQZC::TcpReactor> reactor(manager->reactor().data());
        client->post_async(request("/f", "first"));
        QVERIFY(waitUntil([&] { return calls.load() == 1; }));
        for (int i = 0; i < 200; ++i)
            client->post_async(request("/f"));
        QVERIFY(waitUntil([&] { return calls.load() > 1; }));
        manager.reset(); // no critical line: mode 1 is safe
        QVERIFY(waitUntil([&] { return reactor.isNull(); }));
        const int after = calls.load();
        client->post_async(request("/f", "late"));
        QVERIFY(waitUntil([&] { return !client->hasSession(); }));
        QCOMPARE(calls.load(), after);
    };

    S["dispatcher: a manager gone in mode 2 without stopReactor is reported"] = [this] {
        struct Forgetful : HttpManager
        {
            explicit Forgetful(const NetCoreSettings& s) : HttpManager(0, s) { setProperty("name", "forgetful"); }
        };
        {
            Forgetful fine(m_settings);
            QVERIFY(fine.startReactor(QHostAddress::LocalHost, 0, 2));
            fine.stopReactor(); // what a derived destructor does: nothing to report
        }
        auto manager = std::make_unique<Forgetful>(m_settings);
        QVERIFY(manager->startReactor(QHostAddress::LocalHost, 0, 2));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("^HttpManager \"forgetful\" destroyed with its reactor running"
                                                               ".*must call stopReactor\\(\\) first$"));
        manager.reset();
    };

    S["tracking: 60000 ms old survives the expiry, 60001 ms does not"] = [this] {
        KQZC::TcpCliReactor r(m_settings);
        r.append_TcpTask(QStringLiteral("aged"));
        m_clock->advance(60000);
        r.expireTasks();
        QVERIFY(r.isAliveTcpTask("aged"));
        m_clock->advance(1);
        r.expireTasks();
        QVERIFY(!r.isAliveTcpTask("aged"));
    };

    S["tracking: beyond the bound the oldest go first, reported once a minute"] = [this] {
        m_settings.maxTrackedTasks = 3;
        KQZC::TcpCliReactor r(m_settings);
        for (const char* id : {"t1", "t2", "t3"})
            r.append_TcpTask(QString::fromLatin1(id));
        QTest::ignoreMessage(QtInfoMsg, "Task tracking: \"1 tracked tasks forgotten before their time, oldest first: at most 3 are tracked\"");
        r.append_TcpTask(QStringLiteral("t4"));
        QVERIFY(!r.isAliveTcpTask("t1"));
        r.append_TcpTask(QStringLiteral("t2")); // tracked again: now the newest
        r.append_TcpTask(QStringLiteral("t5"));
        QCOMPARE(r.trackedTaskCount(), 3);
        QVERIFY(!r.isAliveTcpTask("t3"));
        for (const char* id : {"t2", "t4", "t5"})
            QVERIFY(r.isAliveTcpTask(QString::fromLatin1(id)));
        // Within the minute no further line; the next pass after it reports.
        m_clock->advance(59999);
        r.expireTasks();
        QCOMPARE(r.trackedTaskCount(), 3);
        m_clock->advance(1);
        QTest::ignoreMessage(QtInfoMsg, "Task tracking: \"1 tracked tasks forgotten before their time, oldest first: at most 3 are tracked\"");
        r.expireTasks();
        QCOMPARE(r.trackedTaskCount(), 3);
        // t4 came 60000 ms before, t2 and t5 a moment later: the pass
        // stops at the first that is young enough.
        m_clock->advance(1);
        r.expireTasks();
        QCOMPARE(r.trackedTaskCount(), 0);
        r.append_TcpTask(QStringLiteral("fresh"));
        QVERIFY(r.isAliveTcpTask("fresh"));
    };

    S["tracking: a long task id is tracked under a bounded key"] = [this] {
        KQZC::TcpCliReactor r(m_settings);
        const QString a = QString(65000, QLatin1Char('a')) + "1";
        const QString b = QString(65000, QLatin1Char('a')) + "2";
        QCOMPARE(KQZC::TcpReactor::trackedKey("short"), QStringLiteral("short"));
        const QString exactly = QString(128, QLatin1Char('x'));
        QCOMPARE(KQZC::TcpReactor::trackedKey(exactly), exactly);
        QCOMPARE(KQZC::TcpReactor::trackedKey(exactly + "x").size(), 128);
        QVERIFY(KQZC::TcpReactor::trackedKey(a) != KQZC::TcpReactor::trackedKey(b));
        r.append_TcpTask(a);
        r.append_TcpTask(request("/b", b));
        QCOMPARE(r.trackedTaskCount(), 2);
        QVERIFY(r.isAliveTcpTask(a));
        r.update_TcpTsk_ByUuid(a, "tskup_recv_times");
        const TcpTsk_Info info = r.getTcpTask(a).getValue();
        QCOMPARE(info.recv_times, qint64(0)); // from -1, one stamp
        QVERIFY(info.uuid.size() <= 128);
        QVERIFY(info.url.size() <= 128);
        QCOMPARE(r.getTcpTask(b).getValue().url, QStringLiteral("/b"));
        QVERIFY(!r.remove_TaskFromList(a).isEmpty());
        QVERIFY(!r.isAliveTcpTask(a));
        QVERIFY(r.isAliveTcpTask(b));
    };

    S["tracking: stamps, replacement and removal"] = [this] {
        KQZC::TcpCliReactor r(m_settings);
        r.append_TcpTask(request("/one", "id"));
        r.append_TcpTask(request("/two", "id"));
        QCOMPARE(r.trackedTaskCount(), 1);
        QCOMPARE(r.getTcpTask("id").getValue().url, QStringLiteral("/two"));
        r.update_TcpTsk_ByUuid("id", "tskup_recv_times");
        r.update_TcpTsk_ByUuid("id", "tskup_recv_times");
        r.update_TcpTsk_ByUuid("id", "tskup_firstrecv_timing");
        QCOMPARE(r.getTcpTask("id").getValue().recv_times, qint64(1));
        r.update_TcpTsk_ByUuid("id", "tskup_chg_recvpacklength", {QVariant(42)});
        r.update_TcpTsk_ByUuid("id", "tskup_chg_recvpacklength", {QVariant("7")});
        r.update_TcpTsk_ByUuid("id", "tskup_chg_recvpacklength", {});
        QCOMPARE(r.getTcpTask("id").getValue().recvpacklength, 42);
        const TcpTsk_Info before = r.getTcpTask("id").getValue();
        r.update_TcpTsk_ByUuid("id", "no_such_stamp");
        r.update_TcpTsk_ByUuid("other", "tskup_firstrecv_timing");
        QCOMPARE(r.getTcpTask("id").getValue().getReportParam(), before.getReportParam());
        QVERIFY(r.getTcpTask("other").isEmpty());
        QVERIFY(r.remove_TaskFromList("other").isEmpty());
        QCOMPARE(r.trackedTaskCount(), 1);
        const CVariant<TcpTsk_Info> taken = r.remove_TaskFromList("id");
        QVERIFY(!taken.isEmpty());
        QVERIFY(taken.getValue().finishact_timing > 0);
        QVERIFY(!r.isAliveTcpTask("id"));
        r.append_TcpTask(QStringLiteral("byid"));
        QCOMPARE(r.getTcpTask("byid").getValue().url, QStringLiteral("byid"));
        r.append_TcpTask(QString());
        r.append_TcpTask(request("/x"));
        QCOMPARE(r.trackedTaskCount(), 1);
    };

    S["sending: post_async names a task without id and tracks it"] = [this] {
        auto server = startServer();
        Collector got(server.get());
        auto client = startClient(server->serverPort());
        QVERIFY(client->post_async(request("/p")));
        QVERIFY(client->post_async(request("/q", "given")));
        QVERIFY(waitUntil([&] { return got.requests.size() == 2; }));
        QVERIFY(QRegularExpression("^defalut#\\d{8}_\\d{6}_\\d{3}#\\d+$").match(got.requests.at(0).taskId).hasMatch());
        QVERIFY(client->isAliveTcpTask(got.requests.at(0).taskId));
        QCOMPARE(got.requests.at(1).taskId, QStringLiteral("given"));
        QVERIFY(client->isAliveTcpTask("given"));
        // The received request carries the timing of its own arrival.
        const QList<TcpTsk_Info> timing = got.requests.at(1).timingCopy();
        QCOMPARE(timing.size(), 1);
        QCOMPARE(timing.first().url, QStringLiteral("given"));
        QCOMPARE(timing.first().recv_times, qint64(1));
        QCOMPARE(timing.first().finishact_timing, qint64(-1));
        QVERIFY(!server->isAliveTcpTask("given"));
    };

    S["sending: post_sync refuses time-outs outside 1..60000 and sends nothing"] = [this] {
        auto server = startServer();
        Collector got(server.get());
        auto client = startClient(server->serverPort());
        CTask_FormData answer;
        CTask_FormData zero = request("/zero", "z");
        CTask_FormData over = request("/over", "o");
        QVERIFY(!client->post_sync(zero, answer, 0));
        QVERIFY(!client->post_sync(over, answer, 60001));
        client->post_async(request("/marker", "m"));
        QVERIFY(waitUntil([&] { return !got.requests.isEmpty(); }));
        QCOMPARE(got.requests.size(), 1);
        QCOMPARE(got.requests.first().url, QStringLiteral("/marker"));
        KQZC::TcpCliReactor unconnected(m_settings);
        QVERIFY(!unconnected.post_sync(zero, answer, 100));
    };

    S["sending: post_sync matches by substring, an empty id takes the first answer"] = [this] {
        TestManager serverSide(0, m_settings);
        serverSide.handlers().insert("/echo", [&serverSide](CTask_FormData req) {
            CTask_FormData answer;
            answer.taskId = "pre-" + req.taskId + "-post";
            answer.sessionId = req.sessionId;
            answer.jsonObject.insert("seen", req.url);
            serverSide.sendAsync(answer);
        });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 1));
        auto client = startClient(portOf(serverSide.reactor()));
        CTask_FormData req = request("/echo", "abc");
        CTask_FormData answer;
        QVERIFY(client->post_sync(req, answer, 5000));
        QCOMPARE(answer.taskId, QStringLiteral("pre-abc-post"));
        QCOMPARE(answer.jsonObject.value("result").toObject().value("seen").toString(), QStringLiteral("/echo"));
        CTask_FormData anyId = request("/echo", "");
        CTask_FormData first;
        QVERIFY(client->post_sync(anyId, first, 5000));
        QVERIFY(first.taskId.startsWith("pre-duzerudi#"));
    };

    S["sending: session -2 sends nothing, -1 every session"] = [this] {
        auto server = startServer();
        auto a = startClient(server->serverPort());
        auto b = startClient(server->serverPort());
        Collector ga(a.get());
        Collector gb(b.get());
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 2; }));
        CTask_FormData none = request("/none");
        none.sessionId = -2;
        server->post_async(none);
        CTask_FormData all = request("/all");
        all.sessionId = -1;
        server->post_async(all);
        QVERIFY(waitUntil([&] { return ga.requests.size() == 1 && gb.requests.size() == 1; }));
        QCOMPARE(ga.requests.first().url, QStringLiteral("/all"));
        QCOMPARE(gb.requests.first().url, QStringLiteral("/all"));
        CTask_FormData one = request("/one");
        one.sessionId = server->getAliveSession().last();
        server->post_async(one);
        QVERIFY(waitUntil([&] { return ga.requests.size() + gb.requests.size() == 3; }));
    };

    S["sending: an answer forgotten after 60 s arrives unstashed"] = [this] {
        TestManager serverSide(0, m_settings);
        QList<CTask_FormData> held;
        serverSide.handlers().insert("/later", [&held](CTask_FormData req) { held << req; });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 1));
        auto client = startClient(portOf(serverSide.reactor()));
        Collector got(client.get());
        client->post_async(request("/later", "kept"));
        client->post_async(request("/later", "forgotten"));
        QVERIFY(waitUntil([&] { return held.size() == 2; }));
        serverSide.callback_immediately(held.at(0), 200, QString());
        QVERIFY(waitUntil([&] { return got.responses.size() == 1; }));
        QCOMPARE(got.stashedFlags.at(0), true);
        const QList<TcpTsk_Info> timing = got.responses.at(0).timingCopy();
        QCOMPARE(timing.size(), 1);
        QCOMPARE(timing.first().url, QStringLiteral("/later"));
        QVERIFY(timing.first().finishact_timing >= timing.first().finishrecv_timing);
        m_clock->advance(60001);
        client->expireTasks();
        serverSide.callback_immediately(held.at(1), 200, QString());
        QVERIFY(waitUntil([&] { return got.responses.size() == 2; }));
        QCOMPARE(got.stashedFlags.at(1), false);
        QCOMPARE(got.responses.at(1).taskId, QStringLiteral("forgotten"));
    };

    for (int mode = 1; mode <= 4; ++mode) {
        S[QStringLiteral("dispatcher: 404 on the arrival connection in mode %1").arg(mode)] = [this, mode] {
            TestManager serverSide(0, m_settings);
            serverSide.handlers().insert("/known", [](CTask_FormData) {});
            QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, mode));
            auto a = startClient(portOf(serverSide.reactor()));
            auto b = startClient(portOf(serverSide.reactor()));
            Collector ga(a.get());
            Collector gb(b.get());
            a->post_async(request("/Known", "t404"));
            QVERIFY(waitUntil([&] { return ga.responses.size() == 1; }));
            QCOMPARE(ga.responses.first().taskId, QStringLiteral("t404"));
            QCOMPARE(ga.stashedFlags.first(), true);
            QCOMPARE(bodyJson(ga.responses.first()),
                     (QJsonObject{{"code", -1}, {"msg", "no found url"}, {"result", QJsonObject()}}));
            QVERIFY(gb.responses.isEmpty());
        };
    }

    S["dispatcher: mode 4 answers 503 while the URL's handler runs"] = [this] {
        TestManager serverSide(0, m_settings);
        std::unique_ptr<KQZC::TcpCliReactor> client;
        std::unique_ptr<Collector> got;
        int calls = 0;
        serverSide.handlers().insert("/busy", [&](CTask_FormData req) {
            ++calls;
            if (calls == 1) {
                client->post_async(request("/busy", "second"));
                // Still running: the second request is refused meanwhile.
                QVERIFY(waitUntil([&] { return got->responses.size() == 1; }));
            }
            serverSide.callback_immediately(req, 200, QStringLiteral("done"));
        });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 4));
        client = startClient(portOf(serverSide.reactor()));
        got = std::make_unique<Collector>(client.get());
        client->post_async(request("/busy", "first"));
        QVERIFY(waitUntil([&] { return got->responses.size() == 2; }));
        QCOMPARE(got->responses.at(0).taskId, QStringLiteral("second"));
        QCOMPARE(bodyJson(got->responses.at(0)).value("msg").toString(), QString::fromUtf8("服务器忙碌中"));
        QCOMPARE(got->responses.at(1).taskId, QStringLiteral("first"));
        QCOMPARE(bodyJson(got->responses.at(1)).value("msg").toString(), QStringLiteral("done"));
        client->post_async(request("/busy", "third"));
        QVERIFY(waitUntil([&] { return got->responses.size() == 3; }));
        QCOMPARE(calls, 2);
        QCOMPARE(got->responses.at(2).taskId, QStringLiteral("third"));
    };

    S["dispatcher: mode 1 runs the handler of the URL a response answers"] = [this] {
        auto server = startServer();
        Collector serverGot(server.get());
        TestManager clientSide(1, m_settings);
        QList<CTask_FormData> answers;
        clientSide.handlers().insert("/ask", [&answers](CTask_FormData t) { answers << t; });
        QVERIFY(clientSide.startReactor(QHostAddress::LocalHost, server->serverPort(), 1));
        clientSide.sendAsync(request("/ask", "q1"));
        QVERIFY(waitUntil([&] { return serverGot.requests.size() == 1; }));
        CTask_FormData reply;
        reply.taskId = serverGot.requests.first().taskId;
        reply.sessionId = serverGot.requests.first().sessionId;
        reply.jsonObject.insert("x", 1);
        server->post_async(reply);
        QVERIFY(waitUntil([&] { return answers.size() == 1; }));
        QVERIFY(answers.first().url.isEmpty());
        QCOMPARE(answers.first().taskId, QStringLiteral("q1"));
        QCOMPARE(answers.first().jsonObject.value("result").toObject().value("x").toInt(), 1);
    };

    S["dispatcher: mode 3 runs ten requests on three workers at once, never answers"] = [this] {
        TestManager serverSide(0, m_settings);
        std::mutex lock;
        std::condition_variable changed;
        QSet<QThread*> threads;
        int handled = 0;
        int answersSeen = 0;
        int inside = 0;
        int mostInside = 0;
        serverSide.handlers().insert("/w", [&](CTask_FormData req) {
            {
                std::unique_lock<std::mutex> l(lock);
                threads.insert(QThread::currentThread());
                ++handled;
                if (req.url.isEmpty())
                    ++answersSeen;
                mostInside = std::max(mostInside, ++inside);
                changed.notify_all();
                // The first three meet here: each waits until three
                // handlers run at once (bounded, should a worker be missing).
                changed.wait_for(l, std::chrono::seconds(20), [&] { return mostInside >= 3; });
                --inside;
            }
            serverSide.callback_immediately(req, 200, QString());
        });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 3));
        auto client = startClient(portOf(serverSide.reactor()));
        Collector got(client.get());
        for (int i = 0; i < 10; ++i)
            client->post_async(request("/w"));
        QVERIFY(waitUntil([&] { return got.responses.size() == 10; }, 30000));
        // A request from the server, answered by the client: the answer
        // reaches no handler in this mode.
        Collector clientRequests(client.get());
        CTask_FormData ask = request("/w", "from-server");
        serverSide.sendAsync(ask);
        QVERIFY(waitUntil([&] { return clientRequests.requests.size() == 1; }));
        CTask_FormData reply;
        reply.taskId = "from-server";
        reply.sessionId = clientRequests.requests.first().sessionId;
        client->post_async(reply);
        client->post_async(request("/w", "after"));
        QVERIFY(waitUntil([&] { return got.responses.size() == 11; }));
        std::lock_guard<std::mutex> l(lock);
        QCOMPARE(handled, 11);
        QCOMPARE(answersSeen, 0);
        QCOMPARE(mostInside, 3); // three at once, never more
        QCOMPARE(threads.size(), 3);
        QVERIFY(!threads.contains(QThread::currentThread()));
    };

    S["dispatcher: mode 3 takes every request that waits while its workers are busy or stopped"] = [this] {
        // The queue is under test: the peer is not held to its unanswered
        // requests, which would keep the rest in its connection.
        m_settings.maxUnansweredRequests = 0;
        TestManager serverSide(0, m_settings);
        QSemaphore gate(0);
        std::atomic<int> holding{0};
        std::atomic<int> arrived{0};
        serverSide.handlers().insert("/slow", [&](CTask_FormData req) {
            if (req.taskId.startsWith("hold")) {
                ++holding;
                gate.tryAcquire(1, 10000);
            }
            serverSide.callback_immediately(req, 200, QString());
        });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 3));
        QObject::connect(&serverSide, &HttpManager::new_message_arrive, &serverSide, [&] { ++arrived; },
                         Qt::DirectConnection);
        auto client = startClient(portOf(serverSide.reactor()));
        Collector got(client.get());
        for (int i = 0; i < 3; ++i)
            client->post_async(request("/slow", QStringLiteral("hold%1").arg(i)));
        QVERIFY(waitUntil([&] { return holding.load() == 3; }));
        // Every worker is held: these wait in the queue.
        for (int i = 0; i < 20; ++i)
            client->post_async(request("/slow", QStringLiteral("queued%1").arg(i)));
        QVERIFY(waitUntil([&] { return arrived.load() == 23; }));
        gate.release(3);
        QVERIFY(waitUntil([&] { return got.responses.size() == 23; }));
        // No worker runs: these wait until the next ones start.
        serverSide.Reload_Future_Workfunc(true);
        for (int i = 0; i < 5; ++i)
            client->post_async(request("/slow", QStringLiteral("unserved%1").arg(i)));
        QVERIFY(waitUntil([&] { return arrived.load() == 28; }));
        QCOMPARE(got.responses.size(), 23);
        serverSide.Reload_Future_Workfunc(false);
        QVERIFY(waitUntil([&] { return got.responses.size() == 28; }));
    };

    S["dispatcher: startReactor twice leaves only the second reactor"] = [this] {
        auto server = startServer();
        TestManager clientSide(1, m_settings);
        QVERIFY(clientSide.startReactor(QHostAddress::LocalHost, server->serverPort(), 1));
        QPointer<KQZC::TcpReactor> first(clientSide.reactor().data());
        const int firstId = clientSide.reactor()->getAliveSession().value(0);
        QVERIFY(clientSide.startReactor(QHostAddress::LocalHost, server->serverPort(), 1));
        QVERIFY(first.isNull());
        QVERIFY(clientSide.reactor()->getAliveSession().value(0) > firstId);
        QVERIFY(waitUntil([&] { return server->getAliveSession().size() == 1; }));
    };

    S["dispatcher: sendAsync before startReactor does nothing"] = [this] {
        TestManager clientSide(1, m_settings);
        clientSide.sendAsync(request("/nowhere"));
        QVERIFY(clientSide.reactor().isNull());
        TestManager noKind(5, m_settings);
        QVERIFY(!noKind.startReactor(QHostAddress::LocalHost, 0, 1));
        QVERIFY(noKind.reactor().isNull());
    };

    S["dispatcher: callback_immediately keeps OK unless given words"] = [this] {
        TestManager serverSide(0, m_settings);
        serverSide.handlers().insert("/cb", [&serverSide](CTask_FormData req) {
            serverSide.callback_immediately(req, 200, req.taskId == "worded" ? QStringLiteral("words") : QString());
        });
        QVERIFY(serverSide.startReactor(QHostAddress::LocalHost, 0, 1));
        auto client = startClient(portOf(serverSide.reactor()));
        Collector got(client.get());
        client->post_async(request("/cb", "plain"));
        QVERIFY(waitUntil([&] { return got.responses.size() == 1; }));
        client->post_async(request("/cb", "worded"));
        QVERIFY(waitUntil([&] { return got.responses.size() == 2; }));
        QCOMPARE(bodyJson(got.responses.at(0)).value("msg").toString(), QStringLiteral("OK"));
        QCOMPARE(bodyJson(got.responses.at(1)).value("msg").toString(), QStringLiteral("words"));
    };

    S["dispatcher: workers stopped right after starting never hang"] = [this] {
        TestManager m(0, m_settings);
        std::atomic<int> handled{0};
        m.handlers().insert("/r", [&](CTask_FormData req) {
            ++handled;
            m.callback_immediately(req, 200, QString());
        });
        QVERIFY(m.startReactor(QHostAddress::LocalHost, 0, 3));
        for (int i = 0; i < 50; ++i) {
            m.Reload_Future_Workfunc(false);
            m.Reload_Future_Workfunc(true);
        }
        // No worker is left running or hanging (the pool counts a thread
        // a moment longer than its worker runs).
        QVERIFY(waitUntil([&] { return m.activeWorkers() == 0; }));
        // Stopped: requests wait; started once more, the workers take them.
        auto client = startClient(portOf(m.reactor()));
        Collector got(client.get());
        for (int i = 0; i < 6; ++i)
            client->post_async(request("/r"));
        QVERIFY(waitUntil([&] { return m.pendingCount() == 6; }));
        QCOMPARE(handled.load(), 0);
        m.Reload_Future_Workfunc(false);
        QVERIFY(waitUntil([&] { return got.responses.size() == 6; }));
        QCOMPARE(handled.load(), 6);
        QCOMPARE(m.activeWorkers(), 3);
        m.Reload_Future_Workfunc(true);
        QVERIFY(waitUntil([&] { return m.activeWorkers() == 0; }));
    };
}

QTEST_GUILESS_MAIN(TestReactor)
#include "tst_netcore_reactor.moc"
