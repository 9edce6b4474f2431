// curl, a real HTTP client, against a listening reactor with a dispatcher in
// thread mode 1.
#include "httpmanager.h"
#include "netcoretestsupport.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QSet>
#include <QtTest>

namespace {
class ApiManager : public HttpManager
{
public:
    ApiManager() : HttpManager(0)
    {
        auto answer = [this](const CTask_FormData& req, const QJsonObject& result) {
            CTask_FormData a;
            a.taskId = req.taskId;
            a.sessionId = req.sessionId;
            a.jsonObject = result;
            sendAsync(a);
        };
        urlHandlers_.insert("/get", [this, answer](CTask_FormData req) {
            sessions << req.sessionId;
            QJsonObject query;
            for (auto it = req.queryMap.constBegin(); it != req.queryMap.constEnd(); ++it)
                query.insert(it.key(), it.value());
            answer(req, {{"query", query}});
        });
        urlHandlers_.insert("/post", [this, answer](CTask_FormData req) {
            sessions << req.sessionId;
            answer(req, {{"echo", req.jsonObject}});
        });
        for (const QString url : {"/a", "/b"}) {
            urlHandlers_.insert(url, [this, answer, url](CTask_FormData req) {
                sessions << req.sessionId;
                answer(req, {{"at", url}});
            });
        }
    }
    ~ApiManager() override { stopReactor(); }
    QList<int> sessions;
};

struct CurlRun
{
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

// Runs curl while this thread keeps serving (the handlers run here).
CurlRun curl(const QStringList& args)
{
    QProcess p;
    p.start(QStringLiteral("curl"), QStringList{"-sS", "--max-time", "20"} + args);
    CurlRun r;
    if (!p.waitForStarted(10000))
        return r;
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, 30000);
    r.exitCode = p.exitCode();
    r.out = p.readAllStandardOutput();
    r.err = p.readAllStandardError();
    return r;
}
} // namespace

class TestCurl : public QObject
{
    Q_OBJECT
private:
    ApiManager* m_api = nullptr;
    QString m_base;

private slots:
    void initTestCase()
    {
        m_api = new ApiManager();
        QVERIFY(m_api->startReactor(QHostAddress::LocalHost, 0, 1));
        const int port = static_cast<KQZC::TcpServReactor*>(m_api->reactor().data())->serverPort();
        m_base = QStringLiteral("http://127.0.0.1:%1").arg(port);
    }
    void cleanupTestCase() { delete m_api; }

    void getWithQuery()
    {
        const CurlRun r = curl({"-i", m_base + "/get?x=1&y=two"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("HTTP/1.1 200 OK\r\n"), r.out.constData());
        const QByteArray body = r.out.mid(r.out.indexOf("\r\n\r\n") + 4);
        QCOMPARE(QJsonDocument::fromJson(body).object(),
                 (QJsonObject{{"code", 0}, {"msg", "OK"}, {"result", QJsonObject{{"query", QJsonObject{{"x", "1"}, {"y", "two"}}}}}}));
        QVERIFY(r.out.contains("Content-Type: application/json\r\n"));
    }

    void postJson()
    {
        const CurlRun r = curl({"-H", "Content-Type: application/json", "--data", "{\"v\":2,\"w\":[1]}", m_base + "/post"});
        QCOMPARE(r.exitCode, 0);
        QCOMPARE(QJsonDocument::fromJson(r.out).object().value("result").toObject().value("echo").toObject(),
                 (QJsonObject{{"v", 2}, {"w", QJsonArray{1}}}));
    }

    void severalUrlsOnOneConnection()
    {
        m_api->sessions.clear();
        const CurlRun r = curl({"-w", "|%{http_code} %{num_connects}\n", m_base + "/a", m_base + "/b", m_base + "/a"});
        QCOMPARE(r.exitCode, 0);
        const QList<QByteArray> lines = r.out.trimmed().split('\n');
        QCOMPARE(lines.size(), 3);
        QVERIFY2(lines.at(0).endsWith("|200 1"), lines.at(0).constData());
        QVERIFY2(lines.at(1).endsWith("|200 0"), lines.at(1).constData()); // no new connection
        QVERIFY2(lines.at(2).endsWith("|200 0"), lines.at(2).constData());
        QVERIFY(lines.at(1).startsWith("{\"code\":0,\"msg\":\"OK\",\"result\":{\"at\":\"/b\"}}"));
        QCOMPARE(m_api->sessions.size(), 3);
        QCOMPARE(QSet<int>(m_api->sessions.begin(), m_api->sessions.end()).size(), 1);
    }

    void unknownUrlIs404()
    {
        const CurlRun r = curl({"-i", "-w", "|%{http_code}", m_base + "/nope"});
        QCOMPARE(r.exitCode, 0);
        QVERIFY2(r.out.startsWith("HTTP/1.1 404 Not Found\r\n"), r.out.constData());
        QVERIFY(r.out.endsWith("{\"code\":-1,\"msg\":\"no found url\",\"result\":{}}|404"));
    }
};

QTEST_GUILESS_MAIN(TestCurl)
#include "tst_netcore_curl.moc"
