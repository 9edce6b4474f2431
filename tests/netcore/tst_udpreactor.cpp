// The UDP reactor against an independent Python UDP peer on loopback:
// messages spread over datagrams, several in one datagram, two senders
// interleaving, the bounds of one sender's stream, and sending.

#include "netcoretestsupport.h"
#include "udpreactor.h"

#include <QRegularExpression>

namespace {

EndpointPeriods quickTicks()
{
    EndpointPeriods p;
    p.loopTickMs = 20;
    return p;
}

QString bodyText(const CTask_FormData& record)
{
    return QString::fromUtf8(QJsonDocument(record.jsonObject).toJson(QJsonDocument::Compact));
}

} // namespace

class TstUdpReactor : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void init();
    void cleanup();
    void spreadOverThreeDatagrams();
    void twoMessagesInOneDatagram();
    void twoSendersInterleaving();
    void requestAndStatusLine_data();
    void requestAndStatusLine();
    void headWithoutProtocolLineIsDropped();
    void overlongHeadDropsThatSenderOnly();
    void oversizedPayloadIsNotSent();
    void replyToTheSourcePort();
    void idleSenderStateExpires();
    void senderFloodStaysBounded();
    void leastRecentSendersGoFirst();
    void bodyBytesShareOneBudget();
    void livenessFollowsTheLoopTick();

private:
    QByteArray built(const QString& first, const QString& taskId, const QJsonObject& json);
    void send(const QString& name, const QByteArray& datagram);
    void flood(const QString& prefix, int count, const QByteArray& datagram);
    int open(const QString& name);
    void startReactor(const EndpointPeriods& periods);

    std::unique_ptr<PythonPeer> m_peer;
    std::shared_ptr<ManualClock> m_clock;
    std::unique_ptr<KQZC::UdpReactor> m_reactor;
    int m_reactorPort = 0;
    QMap<QString, int> m_ports;
    int m_hellos = 0;
};

void TstUdpReactor::initTestCase()
{
    m_peer = std::make_unique<PythonPeer>(netcoreTestFile("udppeer.py"));
    QVERIFY(m_peer->started());
    m_ports.insert("a", open("a"));
    m_ports.insert("b", open("b"));
    QVERIFY(m_ports.value("a") > 0 && m_ports.value("b") > 0);
}

int TstUdpReactor::open(const QString& name)
{
    m_peer->command({{"cmd", "open"}, {"name", name}});
    return m_peer->waitEvent("opened").value("port").toInt();
}

void TstUdpReactor::init()
{
    startReactor(quickTicks());
}

void TstUdpReactor::startReactor(const EndpointPeriods& periods)
{
    m_reactor.reset();
    m_clock = std::make_shared<ManualClock>();
    m_reactor = std::make_unique<KQZC::UdpReactor>(periods, m_clock);
    QVERIFY(!m_reactor->isRunning());
    // The socket is bound by its first datagram: say hello to the peer.
    const QString hello = QStringLiteral("hello-%1").arg(++m_hellos);
    const int helloPort = open(hello);
    QVERIFY(m_reactor->sendMsg("hello", "127.0.0.1", helloPort));
    QVERIFY(m_reactor->isRunning());
    const QJsonObject e = m_peer->waitEvent(
        [hello](const QJsonObject& e) { return e.value("event") == "recv" && e.value("name") == hello; });
    m_reactorPort = e.value("sport").toInt();
    QVERIFY(m_reactorPort > 0);
    QTRY_COMPARE(int(m_reactor->localPort()), m_reactorPort);
}

void TstUdpReactor::cleanup()
{
    m_reactor.reset();
}

QByteArray TstUdpReactor::built(const QString& first, const QString& taskId, const QJsonObject& json)
{
    m_peer->command({{"cmd", "build"}, {"first", first}, {"task_id", taskId}, {"json", json}});
    return QByteArray::fromHex(m_peer->waitEvent("built").value("hex").toString().toLatin1());
}

void TstUdpReactor::send(const QString& name, const QByteArray& datagram)
{
    m_peer->command({{"cmd", "send"}, {"name", name}, {"port", m_reactorPort}, {"hex", QString(datagram.toHex())}});
    QVERIFY(!m_peer->waitEvent("sent").isEmpty());
}

void TstUdpReactor::spreadOverThreeDatagrams()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    const QByteArray m = built("POST /three HTTP/1.1", "t3", {{"text", "0123456789abcdef"}});
    const int head = m.indexOf("\r\n\r\n") + 4;
    send("a", m.left(head));
    send("a", m.mid(head, 5));
    // Another sender's message, handled after the two datagrams: the first
    // message is not whole yet.
    send("b", built("POST /other HTTP/1.1", "o", {{"k", 0}}));
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.first().url, QString("/other"));
    send("a", m.mid(head + 5));
    QTRY_COMPARE(requests.count(), 2);
    const auto record = requests.at(1);
    QCOMPARE(record.url, QString("/three"));
    QCOMPARE(record.taskId, QString("t3"));
    QCOMPARE(bodyText(record), QString("{\"text\":\"0123456789abcdef\"}"));
    QCOMPARE(record.peerIp, QString("127.0.0.1"));
    QCOMPARE(record.peerPort, m_ports.value("a"));
}

void TstUdpReactor::twoMessagesInOneDatagram()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    send("a", built("POST /one HTTP/1.1", "m1", {{"n", 1}}) + built("POST /two HTTP/1.1", "m2", {{"n", 2}}));
    QTRY_COMPARE(requests.count(), 2);
    QCOMPARE(requests.at(0).url, QString("/one"));
    QCOMPARE(requests.at(1).url, QString("/two"));
}

void TstUdpReactor::twoSendersInterleaving()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    const QByteArray ma = built("POST /from-a HTTP/1.1", "ma", {{"who", "aaaaaaaaaaaaaaaa"}});
    const QByteArray mb = built("POST /from-b HTTP/1.1", "mb", {{"who", "bbbbbbbbbbbbbbbb"}});
    const int ha = ma.size() - 10;
    const int hb = mb.size() - 10;
    send("a", ma.left(ha));
    send("b", mb.left(hb));
    send("a", ma.mid(ha));
    send("b", mb.mid(hb));
    QTRY_COMPARE(requests.count(), 2);
    QMap<QString, QString> bodies;
    for (const CTask_FormData& r : requests.values())
        bodies.insert(r.url, bodyText(r));
    QCOMPARE(bodies.value("/from-a"), QString("{\"who\":\"aaaaaaaaaaaaaaaa\"}"));
    QCOMPARE(bodies.value("/from-b"), QString("{\"who\":\"bbbbbbbbbbbbbbbb\"}"));
}

void TstUdpReactor::requestAndStatusLine_data()
{
    QTest::addColumn<QString>("first");
    QTest::addColumn<bool>("request");
    QTest::newRow("request line") << "POST /path HTTP/1.1" << true;
    QTest::newRow("status line") << "HTTP/1.1 200 OK" << false;
}

void TstUdpReactor::requestAndStatusLine()
{
    QFETCH(QString, first);
    QFETCH(bool, request);
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    QueuedRecorder<CTask_FormData> responses(m_reactor.get(), &KQZC::UdpReactor::sigResponse);
    send("a", "junk line\r\n" + built(first, "rs", {{"k", "v"}}));
    QTRY_COMPARE(requests.count() + responses.count(), 1);
    QCOMPARE(requests.count(), request ? 1 : 0);
}

void TstUdpReactor::headWithoutProtocolLineIsDropped()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    send("a", "POST /x\r\nUser-Agent: nothing\r\n\r\n");
    send("a", built("POST /after HTTP/1.1", "after", {{"k", 1}}));
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.first().url, QString("/after"));
}

void TstUdpReactor::overlongHeadDropsThatSenderOnly()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("UdpReactor: dropped the stream of .*127\\.0\\.0\\.1"));
    const QByteArray mb = built("POST /b-whole HTTP/1.1", "bw", {{"k", 2}});
    send("b", mb.left(20)); // another sender's message, half sent
    for (int i = 0; i < 3; ++i)
        send("a", QByteArray(30000, 'h')); // no empty line: a head beyond 64 KiB
    send("b", mb.mid(20));
    send("a", built("POST /a-fresh HTTP/1.1", "af", {{"k", 1}}));
    QTRY_COMPARE(requests.count(), 2);
    QStringList urls;
    for (const CTask_FormData& r : requests.values())
        urls << r.url;
    urls.sort();
    QCOMPARE(urls, QStringList({"/a-fresh", "/b-whole"}));
}

void TstUdpReactor::oversizedPayloadIsNotSent()
{
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression(QString("^udp heartsend error: -1 70000 %1$").arg(m_reactorPort)));
    m_peer->command({{"cmd", "open"}, {"name", "big"}});
    const int bigPort = m_peer->waitEvent("opened").value("port").toInt();
    QVERIFY(m_reactor->sendMsg(QByteArray(70000, 'x'), "127.0.0.1", bigPort));
    QVERIFY(m_reactor->sendMsg("after", "127.0.0.1", bigPort));
    // Sends run in order: once "after" is there, the big one was tried.
    const QJsonObject e = m_peer->waitEvent([](const QJsonObject& e) { return e.value("name") == "big"; });
    QCOMPARE(QByteArray::fromHex(e.value("hex").toString().toLatin1()), QByteArray("after"));
}

void TstUdpReactor::replyToTheSourcePort()
{
    QueuedRecorder<CTask_FormData> responses(m_reactor.get(), &KQZC::UdpReactor::sigResponse);
    m_peer->command({{"cmd", "autoreply"}, {"name", "b"}});
    QVERIFY(!m_peer->waitEvent("autoreply").isEmpty());
    QVERIFY(m_reactor->sendMsg("ping", "127.0.0.1", m_ports.value("b")));
    QTRY_COMPARE(responses.count(), 1);
    const auto record = responses.first();
    QCOMPARE(record.taskId, QString("reply-4"));
    QCOMPARE(bodyText(record), QString("{\"got\":4}"));
    QCOMPARE(record.peerPort, m_ports.value("b"));
}

void TstUdpReactor::idleSenderStateExpires()
{
    send("a", "POST /partial HTTP/1.1\r\n");
    QTRY_COMPARE(m_reactor->senderStates(), 1);
    m_clock->advance(9000);
    // A tick that has seen the new time stamps the loop again.
    QTRY_VERIFY(m_reactor->getTimerAlived());
    QCOMPARE(m_reactor->senderStates(), 1);
    m_clock->advance(1001);
    QTRY_COMPARE(m_reactor->senderStates(), 0);
}

// count senders, each sending the datagram once; in batches small enough for
// the socket's receive buffer, each batch read before the next is sent (a
// message from "a" after it has come out).
void TstUdpReactor::flood(const QString& prefix, int count, const QByteArray& datagram)
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    const int batch = 25;
    for (int first = 0; first < count; first += batch) {
        m_peer->command({{"cmd", "flood"},
                         {"prefix", prefix},
                         {"first", first},
                         {"count", qMin(batch, count - first)},
                         {"port", m_reactorPort},
                         {"hex", QString(datagram.toHex())}});
        QVERIFY(!m_peer->waitEvent("flooded").isEmpty());
        send("a", built("POST /read HTTP/1.1", QStringLiteral("read%1").arg(first), {{"k", 1}}));
        QTRY_VERIFY(!requests.values().isEmpty() && requests.values().last().taskId == QStringLiteral("read%1").arg(first));
    }
}

// Heads from 300 source ports, each declaring 20 MiB: neither memory nor
// budget is taken for what is declared, and the states kept are capped.
void TstUdpReactor::senderFloodStaysBounded()
{
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^UdpReactor: 1 sender states dropped to keep at most 256 - the latest of 127\\.0\\.0\\.1:"));
    const qint64 address = virtualBytes();
    flood("f", 300, "POST /f{i} HTTP/1.1\r\nUser-Agent: f{i}\r\nContent-Length: 20971520\r\n\r\n");
    QCOMPARE(m_reactor->senderStates(), 256);
    QCOMPARE(m_reactor->bodyBudget()->reserved(), qint64(0));
    const qint64 grown = virtualBytes() - address;
    qInfo() << "address space grown by 300 senders declaring 20 MiB each:" << grown;
    QVERIFY2(grown < 64 * 1024 * 1024, qPrintable(QString::number(grown)));
}

void TstUdpReactor::leastRecentSendersGoFirst()
{
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^UdpReactor: 1 sender states dropped to keep at most 256 - the latest of 127\\.0\\.0\\.1:"));
    flood("g", 300, "POST /g{i} HTTP/1.1\r\nUser-Agent: g{i}\r\nContent-Length: 4\r\n\r\n");
    send("g299", "body");
    send("g0", "body"); // its head was dropped with its state: no message
    send("g100", "body");
    QTRY_VERIFY(!requests.values().isEmpty() && requests.values().last().url == QString("/g100"));
    QStringList urls;
    for (const CTask_FormData& r : requests.values()) {
        if (r.url != QLatin1String("/read"))
            urls << r.url;
    }
    QCOMPARE(urls, QStringList({"/g299", "/g100"}));
    QCOMPARE(requests.values().last().rawBody, QByteArray("body"));
}

// Body bytes from every sender count against one budget as they arrive: a
// sender whose bytes would pass it loses its stream, a small message from
// another still goes through.
void TstUdpReactor::bodyBytesShareOneBudget()
{
    EndpointPeriods periods = quickTicks();
    periods.maxReceivingBodyBytes = 100000;
    startReactor(periods);
    QueuedRecorder<CTask_FormData> requests(m_reactor.get(), &KQZC::UdpReactor::sigRequest);
    QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^UdpReactor: dropped the stream of 127\\.0\\.0\\.1:\\d+ - 10000 more body bytes "
                                                       "\\(50000 of 60000 held\\) would take the bodies being received beyond 100000 bytes$"));
    auto head = [](const char* name) {
        return QByteArray("POST /") + name + " HTTP/1.1\r\nUser-Agent: " + name + "\r\nContent-Length: 60000\r\n\r\n";
    };
    send("a", head("a") + QByteArray(45000, 'a'));
    send("b", head("b") + QByteArray(50000, 'b'));
    send("b", QByteArray(20000, 'b'));
    open("c");
    send("c", built("POST /small HTTP/1.1", "small", {{"k", 1}}));
    QTRY_COMPARE(requests.count(), 1);
    QCOMPARE(requests.at(0).url, QString("/small"));
    QCOMPARE(m_reactor->bodyBudget()->reserved(), qint64(45000));
    send("a", QByteArray(15000, 'a'));
    QTRY_COMPARE(requests.count(), 2);
    QCOMPARE(requests.at(1).url, QString("/a"));
    QCOMPARE(requests.at(1).rawBody.size(), 60000);
    QCOMPARE(m_reactor->bodyBudget()->reserved(), qint64(0));
}

void TstUdpReactor::livenessFollowsTheLoopTick()
{
    auto clock = std::make_shared<ManualClock>();
    EndpointPeriods slow;
    slow.loopTickMs = 3600000; // no tick during the test: the loop looks blocked
    KQZC::UdpReactor reactor(slow, clock);
    QVERIFY(!reactor.getTimerAlived() || !reactor.isRunning());
    QVERIFY(reactor.initialize());
    QVERIFY(!reactor.initialize()); // running already
    QVERIFY(reactor.getTimerAlived());
    clock->advance(1999);
    QVERIFY(reactor.getTimerAlived());
    clock->advance(1);
    QVERIFY(!reactor.getTimerAlived());
    QVERIFY(reactor.isRunning());
    reactor.deinitialize();
    QVERIFY(!reactor.isRunning());
}

QTEST_GUILESS_MAIN(TstUdpReactor)
#include "tst_udpreactor.moc"
