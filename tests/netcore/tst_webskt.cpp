// The WebSocket end points against Debian's python3-websockets as an
// independent server and client, on loopback: the JSON form, per-client and
// broadcast messages, the bounds, and the client's liveness.

#include "netcoretestsupport.h"
#include "webskt_client.h"
#include "webskt_server.h"

#include <QRegularExpression>
#include <QTcpServer>
#include <QThread>

#include <thread>
#include <vector>

namespace {

CTask_FormData_WebSkt_Json message(const QString& url, const QString& agent, const QJsonObject& data = {},
                                   void* peer = nullptr)
{
    CTask_FormData_WebSkt_Json m;
    m.url = url;
    m.user_agent = agent;
    m.data = data;
    m.peer = peer;
    return m;
}

// The handshake with the Python peer is slow on a busy machine; the
// client's wait for it ends as soon as it is made.
EndpointPeriods busyMachinePeriods()
{
    EndpointPeriods p;
    p.connectWaitMs = 30000;
    return p;
}

bool isMsg(const QJsonObject& e, int conn)
{
    return e.value("event") == "msg" && e.value("conn").toInt() == conn;
}

} // namespace

class TstWebSkt : public QObject
{
    Q_OBJECT
private slots:
    void init();
    void cleanup();
    void encoding();
    void decoding_data();
    void decoding();
    void perClientAndBroadcast();
    void replyToGoneClientReachesNobody();
    void arrayDataIsDropped();
    void emptyUserAgentIsStamped();
    void messageOverCapClosesThatClientOnly();
    void clientsAreBounded();
    void sendFromFourThreads();
    void clientExchangesWithServer();
    void clientToClosedPortFails();
    void silentServerReadsAsDisconnected();

private:
    int connectClient(int port);
    QString nextText(int conn);

    std::unique_ptr<PythonPeer> m_peer;
};

void TstWebSkt::init()
{
    m_peer = std::make_unique<PythonPeer>(netcoreTestFile("wspeer.py"));
    QVERIFY(m_peer->started());
}

void TstWebSkt::cleanup()
{
    m_peer.reset();
}

int TstWebSkt::connectClient(int port)
{
    m_peer->command({{"cmd", "connect"}, {"port", port}});
    return m_peer->waitEvent("connected").value("conn").toInt();
}

QString TstWebSkt::nextText(int conn)
{
    return m_peer->waitEvent([conn](const QJsonObject& e) { return isMsg(e, conn); }).value("text").toString();
}

void TstWebSkt::encoding()
{
    QCOMPARE(WebSkt_Core::serialize_Setup2_Json(message("/a", "x")),
             QString(R"({"data":{},"url":"/a","user_agent":"x"})"));
    QCOMPARE(WebSkt_Core::serialize_Setup2_Json(message("/b", "y", {{"z", 1}, {"a", "t"}})),
             QString(R"({"data":{"a":"t","z":1},"url":"/b","user_agent":"y"})"));
}

void TstWebSkt::decoding_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("valid");
    QTest::addColumn<QString>("url");
    QTest::newRow("any order, extra member") << R"({"user_agent":"u","extra":1,"data":{"k":2},"url":"/p"})" << true
                                             << "/p";
    QTest::newRow("empty data object") << R"({"url":"/p","user_agent":"u","data":{}})" << true << "/p";
    QTest::newRow("array data") << R"({"url":"/p","user_agent":"u","data":[]})" << false << "/p";
    QTest::newRow("no data") << R"({"url":"/p","user_agent":"u"})" << false << "/p";
    QTest::newRow("no url") << R"({"user_agent":"u","data":{}})" << false << "";
    QTest::newRow("url not a string") << R"({"url":5,"user_agent":"u","data":{}})" << true << "";
    QTest::newRow("not JSON") << "{url" << false << "";
    QTest::newRow("an array") << "[1,2]" << false << "";
}

void TstWebSkt::decoding()
{
    QFETCH(QString, text);
    QFETCH(bool, valid);
    QFETCH(QString, url);
    const CTask_FormData_WebSkt_Json r = WebSkt_Core::analyseBuffer_Setup1_Json(text);
    QCOMPARE(r.isValid, valid);
    QCOMPARE(r.url, url);
    QVERIFY(!r.peer);
}

void TstWebSkt::perClientAndBroadcast()
{
    WebSkt_Server server;
    QueuedRecorder<CTask_FormData_WebSkt_Json> received(&server, &WebSkt_Core::sig_recv_message);
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int port = server.serverPort();
    const int c1 = connectClient(port);
    const int c2 = connectClient(port);
    const int c3 = connectClient(port);
    QTRY_COMPARE(server.isCnted(), 3);

    m_peer->command({{"cmd", "send"}, {"conn", c1}, {"text", R"({"url":"/ask","user_agent":"q1","data":{"n":1}})"}});
    QTRY_COMPARE(received.count(), 1);
    const auto asked = received.first();
    QCOMPARE(asked.url, QString("/ask"));
    QVERIFY(asked.peer);
    server.sendTextMessage(message("/answer", "a1", {{"n", 2}}, asked.peer));
    server.sendTextMessage(message("/all", "b1"));
    QCOMPARE(nextText(c1), QString(R"({"data":{"n":2},"url":"/answer","user_agent":"a1"})"));
    QCOMPARE(nextText(c1), QString(R"({"data":{},"url":"/all","user_agent":"b1"})"));
    // The others' first message is the broadcast: the answer never reached them.
    QCOMPARE(nextText(c2), QString(R"({"data":{},"url":"/all","user_agent":"b1"})"));
    QCOMPARE(nextText(c3), QString(R"({"data":{},"url":"/all","user_agent":"b1"})"));

    m_peer->command({{"cmd", "close"}, {"conn", c2}});
    QTRY_COMPARE(server.isCnted(), 2);
}

void TstWebSkt::replyToGoneClientReachesNobody()
{
    WebSkt_Server server;
    QueuedRecorder<CTask_FormData_WebSkt_Json> received(&server, &WebSkt_Core::sig_recv_message);
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int c1 = connectClient(server.serverPort());
    const int c2 = connectClient(server.serverPort());
    QTRY_COMPARE(server.isCnted(), 2);
    m_peer->command({{"cmd", "send"}, {"conn", c1}, {"text", R"({"url":"/ask","user_agent":"q","data":{}})"}});
    QTRY_COMPARE(received.count(), 1);
    const auto asked = received.first();
    m_peer->command({{"cmd", "close"}, {"conn", c1}});
    QTRY_COMPARE(server.isCnted(), 1);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("message \"?late\"? for a client that has gone dropped"));
    server.sendTextMessage(message("/answer", "late", {}, asked.peer));
    server.sendTextMessage(message("/marker", "m"));
    QCOMPARE(nextText(c2), QString(R"({"data":{},"url":"/marker","user_agent":"m"})"));
}

void TstWebSkt::arrayDataIsDropped()
{
    WebSkt_Server server;
    QueuedRecorder<CTask_FormData_WebSkt_Json> received(&server, &WebSkt_Core::sig_recv_message);
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int c1 = connectClient(server.serverPort());
    m_peer->command({{"cmd", "send"}, {"conn", c1}, {"text", R"({"url":"/array","user_agent":"u","data":[]})"}});
    m_peer->command({{"cmd", "send"}, {"conn", c1}, {"text", R"({"url":"/object","user_agent":"u","data":{}})"}});
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().url, QString("/object"));
}

void TstWebSkt::emptyUserAgentIsStamped()
{
    WebSkt_Server server;
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int c1 = connectClient(server.serverPort());
    QTRY_COMPARE(server.isCnted(), 1);
    server.sendTextMessage(message("/stamp", ""));
    const QJsonObject got = QJsonDocument::fromJson(nextText(c1).toUtf8()).object();
    QVERIFY2(QRegularExpression("^sc_webskt#\\d{8}_\\d{6}_\\d{3}$").match(got.value("user_agent").toString()).hasMatch(),
             qPrintable(got.value("user_agent").toString()));
}

void TstWebSkt::messageOverCapClosesThatClientOnly()
{
    EndpointPeriods periods;
    periods.maxWebSocketMessageBytes = 1000;
    WebSkt_Server server(periods);
    QueuedRecorder<CTask_FormData_WebSkt_Json> received(&server, &WebSkt_Core::sig_recv_message);
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int big = connectClient(server.serverPort());
    const int small = connectClient(server.serverPort());
    QTRY_COMPARE(server.isCnted(), 2);
    m_peer->command({{"cmd", "send"}, {"conn", big}, {"size", 5000}});
    const QJsonObject closed = m_peer->waitEvent("closed");
    QCOMPARE(closed.value("conn").toInt(), big);
    QCOMPARE(closed.value("code").toInt(), 1009); // message too big
    QTRY_COMPARE(server.isCnted(), 1);
    m_peer->command({{"cmd", "send"}, {"conn", small}, {"text", R"({"url":"/small","user_agent":"s","data":{}})"}});
    QTRY_COMPARE(received.count(), 1);
    QCOMPARE(received.first().url, QString("/small"));
}

void TstWebSkt::clientsAreBounded()
{
    EndpointPeriods periods;
    periods.maxWebSocketClients = 2;
    WebSkt_Server server(periods);
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    connectClient(server.serverPort());
    connectClient(server.serverPort());
    QTRY_COMPARE(server.isCnted(), 2);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("WebSkt_Server: refused a client from 127.0.0.1"));
    m_peer->command({{"cmd", "connect"}, {"port", server.serverPort()}});
    const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) {
        return e.value("event") == "closed" || e.value("event") == "connect_failed";
    });
    QVERIFY(!e.isEmpty());
    QCOMPARE(server.isCnted(), 2);
}

void TstWebSkt::sendFromFourThreads()
{
    WebSkt_Server server;
    QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
    const int c1 = connectClient(server.serverPort());
    QTRY_COMPARE(server.isCnted(), 1);
    const int perThread = 50;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t)
        threads.emplace_back([&server, t, perThread] {
            for (int i = 0; i < perThread; ++i)
                server.sendTextMessage(message("/t", QString("t%1-%2").arg(t).arg(i)));
        });
    for (auto& th : threads)
        th.join();
    QSet<QString> agents;
    for (int i = 0; i < 4 * perThread; ++i)
        agents << QJsonDocument::fromJson(nextText(c1).toUtf8()).object().value("user_agent").toString();
    QCOMPARE(agents.size(), 4 * perThread);
}

void TstWebSkt::clientExchangesWithServer()
{
    m_peer->command({{"cmd", "serve"}});
    const int port = m_peer->waitEvent("serving").value("port").toInt();
    WebSkt_Client client(busyMachinePeriods());
    QueuedRecorder<CTask_FormData_WebSkt_Json> received(&client, &WebSkt_Core::sig_recv_message);
    QCOMPARE(client.isCnted(), 0);
    QVERIFY(client.reAction(QHostAddress("::ffff:127.0.0.1"), quint16(port)));
    QCOMPARE(client.isCnted(), 1);
    const int conn = m_peer->waitEvent("accepted").value("conn").toInt();
    client.sendTextMessage(message("/up", "c1", {{"v", true}}));
    QCOMPARE(nextText(conn), QString(R"({"data":{"v":true},"url":"/up","user_agent":"c1"})"));
    m_peer->command({{"cmd", "send"}, {"conn", conn}, {"text", R"({"url":"/down","user_agent":"s1","data":{"w":3}})"}});
    QTRY_COMPARE(received.count(), 1);
    const auto r = received.first();
    QCOMPARE(r.url, QString("/down"));
    QCOMPARE(r.data.value("w").toInt(), 3);
    QVERIFY(r.peer);
    client.deinitialize();
    QCOMPARE(client.isCnted(), 0);
    QVERIFY(!client.isRunning());
}

void TstWebSkt::clientToClosedPortFails()
{
    quint16 port = 0;
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        port = probe.serverPort();
    }
    WebSkt_Client client;
    QTest::ignoreMessage(QtInfoMsg, "WebSkt_Client timer_connect_timeout.isActive() false");
    QVERIFY(!client.reAction(QHostAddress::LocalHost, port));
    QVERIFY(!client.isRunning());
    QCOMPARE(client.isCnted(), 0);
}

void TstWebSkt::silentServerReadsAsDisconnected()
{
    m_peer->command({{"cmd", "serve"}});
    const int port = m_peer->waitEvent("serving").value("port").toInt();
    // Pings often, and a liveness that a pong delayed by a busy machine
    // still meets.
    EndpointPeriods scaled = busyMachinePeriods();
    scaled.pingMs = 100;
    scaled.livenessMs = 3000;
    WebSkt_Client client(scaled);
    QVERIFY(client.reAction(QHostAddress::LocalHost, quint16(port)));
    QVERIFY(!m_peer->waitEvent("accepted").isEmpty());
    // Pongs keep it alive past two liveness periods.
    QElapsedTimer t;
    t.start();
    while (t.elapsed() < 2 * scaled.livenessMs + 500) {
        QCOMPARE(client.isCnted(), 1);
        QTest::qWait(50);
    }
    m_peer->command({{"cmd", "freeze"}});
    QVERIFY(!m_peer->waitEvent("frozen").isEmpty());
    QTRY_COMPARE_WITH_TIMEOUT(client.isCnted(), 0, 10 * scaled.livenessMs);
    QVERIFY(client.isRunning());
}

QTEST_GUILESS_MAIN(TstWebSkt)
#include "tst_webskt.moc"
