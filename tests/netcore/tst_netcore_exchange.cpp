// Listening and connecting reactors exchange JSON, multipart and file
// messages with the independent Python peer, in all four thread modes.
#include "httpmanager.h"
#include "netcoretestsupport.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include "netmutex.h"
#include <QtTest>

namespace {
QByteArray peerPattern(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((seed + i) % 251);
    return b;
}

QString sha256(const QByteArray& b)
{
    return QString::fromLatin1(QCryptographicHash::hash(b, QCryptographicHash::Sha256).toHex());
}

class EchoManager : public HttpManager
{
public:
    explicit EchoManager(KQZT_TYPE type) : HttpManager(type)
    {
        urlHandlers_.insert("/json", [this](CTask_FormData req) {
            CTask_FormData a = answerTo(req);
            a.jsonObject.insert("got", req.jsonObject);
            sendAsync(a);
        });
        urlHandlers_.insert("/multipart", [this](CTask_FormData req) {
            // Sends the pictures back as they arrived, with the form parts.
            CTask_FormData a = answerTo(req);
            for (auto it = req.images.constBegin(); it != req.images.constEnd(); ++it)
                a.images.insert(it.key(), it.value());
            for (auto it = req.formParts.constBegin(); it != req.formParts.constEnd(); ++it)
                a.formParts.insert(it.key(), it.value());
            sendAsync(a);
        });
        urlHandlers_.insert("/file", [this](CTask_FormData req) {
            CTask_FormData a = answerTo(req);
            const QByteArray bytes = req.files.value(QString());
            a.jsonObject.insert("bytes", bytes.size());
            a.jsonObject.insert("sha256", sha256(bytes));
            sendAsync(a);
        });
    }
    ~EchoManager() override { stopReactor(); }
    // The client side: what the peer answered, per URL of the request.
    void recordAnswers()
    {
        for (const QString url : {"/ask/json", "/ask/multipart", "/ask/file"}) {
            urlHandlers_.insert(url, [this](CTask_FormData answer) {
                NetMutexLocker lock(&m_lock);
                m_answers << answer;
            });
        }
    }
    QList<CTask_FormData> answers()
    {
        NetMutexLocker lock(&m_lock);
        return m_answers;
    }

private:
    static CTask_FormData answerTo(const CTask_FormData& req)
    {
        CTask_FormData a;
        a.taskId = req.taskId;
        a.sessionId = req.sessionId;
        return a;
    }
    NetMutex m_lock;
    QList<CTask_FormData> m_answers;
};
} // namespace

class TestExchange : public QObject
{
    Q_OBJECT
private slots:
    void listeningReactorAnswersThePeer_data()
    {
        QTest::addColumn<int>("mode");
        for (int m = 1; m <= 4; ++m)
            QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(m))) << m;
    }
    void listeningReactorAnswersThePeer()
    {
        QFETCH(int, mode);
        EchoManager server(0);
        QVERIFY(server.startReactor(QHostAddress::LocalHost, 0, mode));
        const int port = static_cast<KQZC::TcpServReactor*>(server.reactor().data())->serverPort();
        PythonPeer peer;
        QVERIFY(peer.started());
        const int conn = peer.connectTo(port);

        peer.command({{"cmd", "message"}, {"conn", conn}, {"url", "/json"}, {"task_id", "j1"},
                      {"json", QJsonObject{{"n", 5}, {"s", "text"}}}});
        const QJsonObject json = peer.waitEvent("message");
        QCOMPARE(json.value("first_line").toString(), QStringLiteral("HTTP/1.1 200 OK"));
        QCOMPARE(json.value("json").toObject(),
                 (QJsonObject{{"code", 0}, {"msg", "OK"}, {"result", QJsonObject{{"got", QJsonObject{{"n", 5}, {"s", "text"}}}}}}));

        const QJsonArray parts{QJsonObject{{"name", "meta"}, {"json", QJsonObject{{"cycle", 7}}}},
                               QJsonObject{{"name", "cam0"}, {"image", QJsonObject{{"w", 640}, {"h", 480}, {"c", 3}, {"seed", 11}}}}};
        peer.command({{"cmd", "message"}, {"conn", conn}, {"url", "/multipart"}, {"task_id", "m1"}, {"parts", parts}});
        const QJsonObject mp = peer.waitEvent("message");
        QCOMPARE(mp.value("multipart_errors").toArray().size(), 0);
        const QJsonArray back = mp.value("parts").toArray();
        QCOMPARE(back.size(), 3);
        QCOMPARE(back.at(0).toObject().value("json").toObject(), (QJsonObject{{"cycle", 7}}));
        // The picture came back under its description's name.
        QCOMPARE(back.at(1).toObject().value("name").toString(), QStringLiteral("cam0-info-info"));
        QCOMPARE(back.at(2).toObject().value("name").toString(), QStringLiteral("cam0-info"));
        QCOMPARE(back.at(2).toObject().value("sha256").toString(), sha256(peerPattern(640 * 480 * 3, 11)));

        peer.command({{"cmd", "message"}, {"conn", conn}, {"url", "/file"}, {"task_id", "f1"}, {"file_len", 100000}});
        const QJsonObject file = peer.waitEvent("message");
        QByteArray expected(100000, '\0');
        for (int i = 0; i < expected.size(); ++i)
            expected[i] = char(i % 253);
        QCOMPARE(file.value("json").toObject().value("result").toObject(),
                 (QJsonObject{{"bytes", 100000}, {"sha256", sha256(expected)}}));

        QCOMPARE(json.value("headers").toArray().at(1).toArray().at(1).toString(), QStringLiteral("j1"));
        QCOMPARE(mp.value("headers").toArray().at(1).toArray().at(1).toString(), QStringLiteral("m1"));
        QCOMPARE(file.value("headers").toArray().at(1).toArray().at(1).toString(), QStringLiteral("f1"));
    }

    void connectingReactorTalksToThePeer_data()
    {
        QTest::addColumn<int>("mode");
        for (int m = 1; m <= 4; ++m)
            QTest::newRow(qPrintable(QStringLiteral("mode %1").arg(m))) << m;
    }
    void connectingReactorTalksToThePeer()
    {
        QFETCH(int, mode);
        PythonPeer peer;
        QVERIFY(peer.started());
        const int port = peer.listen();
        // Answering is on before the first request can reach the peer's reader.
        peer.command({{"cmd", "autoreply"}, {"on", true}});
        QVERIFY(!peer.waitEvent("ok").isEmpty());
        EchoManager client(1);
        client.recordAnswers();
        QVERIFY(client.startReactor(QHostAddress::LocalHost, quint16(port), mode));
        QList<bool> stashed;
        QObject::connect(client.reactor().data(), &KQZC::TcpReactor::sigResponse, &client,
                         [&stashed](const CTask_FormData&, bool s) { stashed << s; }, Qt::QueuedConnection);

        CTask_FormData json;
        json.url = "/ask/json";
        json.jsonObject.insert("q", 1);
        CTask_FormData multipart;
        multipart.url = "/ask/multipart";
        cv::Mat picture(480, 640, CV_8UC3);
        cv::randu(picture, 0, 255);
        multipart.images.insert("shot", picture);
        CTask_FormData file;
        file.url = "/ask/file";
        file.files.insert(QString(), QByteArray(50000, 'z'));
        client.sendAsync(json);
        client.sendAsync(multipart);
        client.sendAsync(file);

        QJsonObject seen[3];
        for (auto& ev : seen) {
            ev = peer.waitEvent("message");
            QVERIFY(!ev.isEmpty());
        }
        QCOMPARE(seen[0].value("json").toObject(), (QJsonObject{{"q", 1}}));
        QCOMPARE(seen[1].value("multipart_errors").toArray().size(), 0);
        QCOMPARE(seen[1].value("parts").toArray().at(1).toObject().value("length").toInt(), 640 * 480 * 3);
        QCOMPARE(seen[2].value("body_len").toInt(), 50000);

        QVERIFY(waitUntil([&] { return stashed.size() == 3; }));
        QCOMPARE(stashed, (QList<bool>{true, true, true}));
        if (mode == 3) {
            QVERIFY(client.answers().isEmpty()); // answers reach no handler in this mode
            return;
        }
        QVERIFY(waitUntil([&] { return client.answers().size() == 3; }));
        QStringList sawUrls;
        for (const CTask_FormData& a : client.answers())
            sawUrls << a.jsonObject.value("result").toObject().value("peer_saw").toString();
        QCOMPARE(sawUrls, (QStringList{"/ask/json", "/ask/multipart", "/ask/file"}));
    }
};

QTEST_GUILESS_MAIN(TestExchange)
#include "tst_netcore_exchange.moc"
