// The HTTP API reactor on loopback with test routes that answer at once,
// block, answer later or never, driven by raw sockets (every byte of a reply
// checked), curl and Python's http.client.

#include "httpbusiness_mg.h"
#include "httpreactor_mg.h"
#include "rawhttp.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <memory>

namespace {

const QByteArray kJsonPath = "/v18/http/echo";

// Routes of the rig; each records what it saw.
class Rig
{
public:
    Rig()
    {
        reactor.reset(new HttpReactor_MG);
        reactor->routes.insert(QString::fromLatin1(kJsonPath), [this](const CTask_FormData_Mongoose& t) { echo(t); });
        reactor->routes.insert(QStringLiteral("/v18/http/plain"), [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.device_id = QStringLiteral("dev-1");
            r.addAccessControl();
            reactor->finishWorkAction(r);
        });
        reactor->routes.insert(QStringLiteral("/block"), [this](const CTask_FormData_Mongoose& t) {
            entered.release();
            release.acquire();
            CTask_FormData_Mongoose r;
            r.inherit(t);
            reactor->finishWorkAction(r);
        });
        reactor->routes.insert(QStringLiteral("/guarded"), [this](const CTask_FormData_Mongoose& t) {
            CLimit_List_WorkingUrl guard(reactor.data(), t.url);
            entered.release();
            release.acquire();
            CTask_FormData_Mongoose r;
            r.inherit(t);
            reactor->finishWorkAction(r);
        });
        // "then=block": waits for release before answering; "then=linger":
        // keeps its guard after the answer until lingering is released.
        reactor->routes.insert(QStringLiteral("/lingers"), [this](const CTask_FormData_Mongoose& t) {
            {
                CLimit_List_WorkingUrl guard(reactor.data(), t.url);
                const QString then = t.query.value(QStringLiteral("then")).toString();
                if (then == QLatin1String("block")) {
                    entered.release();
                    release.acquire();
                }
                CTask_FormData_Mongoose r;
                r.inherit(t);
                reactor->finishWorkAction(r);
                if (then == QLatin1String("linger"))
                    lingering.acquire();
            }
            guardGone.release();
        });
        reactor->routes.insert(QStringLiteral("/later"), [this](const CTask_FormData_Mongoose& t) {
            QMutexLocker lock(&mutex);
            held.append(t);
            entered.release();
        });
        reactor->routes.insert(QStringLiteral("/never"), [](const CTask_FormData_Mongoose&) {});
        reactor->routes.insert(QStringLiteral("/error"), [this](const CTask_FormData_Mongoose& t) {
            reactor->finishWorkAction_ParamError(t, 403, QStringLiteral("未启用API服务"));
        });
        reactor->routes.insert(QStringLiteral("/twice"), [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.json.insert(QStringLiteral("first"), true);
            reactor->finishWorkAction(r);
            r.json.insert(QStringLiteral("second"), true);
            reactor->finishWorkAction(r);
            twiceDone.release();
        });
        reactor->routes.insert(QStringLiteral("/file"), [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.file_path = QString::fromUtf8(t.bytes);
            reactor->finishWorkAction(r);
        });
        reactor->routes.insert(QStringLiteral("/image"), [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            cv::Mat img(3, 4, CV_8UC3);
            for (int i = 0; i < 36; ++i)
                img.data[i] = uchar(i);
            r.images.insert(QStringLiteral("pic"), img);
            r.parts.insert(QStringLiteral("meta"), QJsonObject{{QStringLiteral("a"), 1}});
            r.parts.insert(QStringLiteral("skipped"), QStringLiteral("a plain text"));
            reactor->finishWorkAction(r);
        });
    }

    bool start(quint16 port = 0)
    {
        reactor->reAction(QHostAddress::LocalHost, port);
        return reactor->listeningPort() != 0;
    }
    quint16 port() const { return reactor->listeningPort(); }

    void echo(const CTask_FormData_Mongoose& t)
    {
        {
            QMutexLocker lock(&mutex);
            seen.append(t);
        }
        CTask_FormData_Mongoose r;
        r.inherit(t);
        QJsonObject q;
        for (auto it = t.query.constBegin(); it != t.query.constEnd(); ++it)
            q.insert(it.key(), it.value().toString());
        r.json.insert(QStringLiteral("query"), q);
        r.json.insert(QStringLiteral("method"), t.method);
        r.json.insert(QStringLiteral("bytes"), QString::fromLatin1(t.bytes.toBase64()));
        r.json.insert(QStringLiteral("json"), t.json);
        r.json.insert(QStringLiteral("peer"), t.peer_ip);
        r.json.insert(QStringLiteral("headers"), int(t.headers.size()));
        reactor->finishWorkAction(r);
    }

    // Answers the oldest request that "/later" keeps.
    void answerHeld()
    {
        CTask_FormData_Mongoose t;
        {
            QMutexLocker lock(&mutex);
            t = held.takeFirst();
        }
        CTask_FormData_Mongoose r;
        r.inherit(t);
        reactor->finishWorkAction(r);
    }

    CTask_FormData_Mongoose lastSeen()
    {
        QMutexLocker lock(&mutex);
        return seen.value(seen.size() - 1);
    }

    QSharedPointer<HttpReactor_MG> reactor;
    QSemaphore entered;
    QSemaphore release;
    QSemaphore lingering;
    QSemaphore guardGone;
    QSemaphore twiceDone; // the handler of "/twice" has given both answers
    QMutex mutex;
    QList<CTask_FormData_Mongoose> seen;
    QList<CTask_FormData_Mongoose> held;
};

QByteArray get(const QByteArray& path, const QByteArray& extra = QByteArray())
{
    return "GET " + path + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: tst\r\n" + extra + "\r\n";
}

QByteArray post(const QByteArray& path, const QByteArray& body, const QByteArray& type = "application/json")
{
    return "POST " + path + " HTTP/1.1\r\nHost: localhost\r\nUser-Agent: tst\r\nContent-Type: " + type
           + "\r\nContent-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QJsonObject resultOf(const rawhttp::Response& r)
{
    return QJsonDocument::fromJson(r.body).object().value(QStringLiteral("result")).toObject();
}

QString run(const QString& program, const QStringList& args, int* exitCode = nullptr, const QByteArray& input = {})
{
    QProcess p;
    p.start(program, args);
    if (!input.isEmpty())
        p.write(input);
    p.closeWriteChannel();
    p.waitForFinished(120000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAllStandardOutput());
}

} // namespace

class TstHttpReactor : public QObject
{
    Q_OBJECT
    std::unique_ptr<Rig> rig;

private slots:
    void init()
    {
        rig.reset(new Rig);
        QVERIFY(rig->start());
    }
    void cleanup()
    {
        rig->release.release(100);
        rig->lingering.release(100);
        rig.reset();
    }

    // The JSON reply to a route that only adds the access-control headers,
    // byte for byte.
    void replyBytesOfAPlainRoute()
    {
        const rawhttp::Response r = rawhttp::exchange(rig->port(), get("/v18/http/plain"));
        QCOMPARE(r.raw, QByteArray("HTTP/1.1 200 OK\r\n"
                                   "Access-Control-Allow-Methods: *\r\n"
                                   "Access-Control-Allow-Origin: *\r\n"
                                   "Content-Type: application/json\r\n"
                                   "Device-ID: dev-1\r\n"
                                   "User-Agent: tst\r\n"
                                   "Content-Length: 33\r\n"
                                   "\r\n"
                                   "{\"code\":0,\"msg\":\"OK\",\"result\":{}}"));
    }

    // The multipart writer: the JSON part, the image's info part and its raw
    // part with its own length; a part that is not an object is left out.
    void imagePartBytes()
    {
        const rawhttp::Response r = rawhttp::exchange(rig->port(), get("/image"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("multipart/form-data;boundary=------------------------tcpservreactor"));
        QByteArray raw;
        for (int i = 0; i < 36; ++i)
            raw.append(char(i));
        const QByteArray b = "------------------------tcpservreactor";
        const QByteArray expected = b + "\r\nContent-Disposition: form-data; name=\"meta\"\r\nContent-Type: application/json\r\n\r\n"
                                        "{\"a\":1}\r\n"
                                  + b + "\r\nContent-Disposition: form-data; name=\"pic-info\"\r\nContent-Type: application/json\r\n\r\n"
                                        "{\"channels\":3,\"data_type\":\"data_type\",\"datakey\":\"pic\",\"size_height\":3,\"size_width\":4}\r\n"
                                  + b + "\r\nContent-Disposition: form-data; name=\"pic\"\r\nContent-Type: application/octet-stream\r\n"
                                        "Content-Length: 36\r\n\r\n"
                                  + raw + "\r\n" + b + "\r\n";
        QCOMPARE(r.body, expected);
    }

    void queryPairsKeepPercentSigns()
    {
        const rawhttp::Response r = rawhttp::exchange(rig->port(), get(kJsonPath + "?a=1&&b&c=x=y&=d&p=%41%2"));
        QCOMPARE(r.status, 200);
        const QJsonObject q = resultOf(r).value("query").toObject();
        QCOMPARE(q, (QJsonObject{{"a", "1"}, {"b", ""}, {"c", "x=y"}, {"d", ""}, {"p", "%41%2"}}));
    }

    void missingUserAgentGetsANewTaskId()
    {
        const rawhttp::Response r =
            rawhttp::exchange(rig->port(), "GET " + kJsonPath + " HTTP/1.1\r\nHost: localhost\r\n\r\n");
        QCOMPARE(r.status, 200);
        const QByteArray ua = r.header("User-Agent");
        QVERIFY2(QRegularExpression("^SC_#[0-9a-f]{8}_#\\d{8}_\\d{9}$").match(QString::fromLatin1(ua)).hasMatch(),
                 ua.constData());
        QCOMPARE(rig->lastSeen().user_agent.toLatin1(), ua);
    }

    // Bodies: exactly "application/json" is parsed; with a parameter the
    // bytes stay raw; an array gives no object; a broken object still reaches
    // the handler.
    void bodyByContentType_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<bool>("parsed");
        QTest::addColumn<bool>("raw");
        QTest::newRow("json") << QByteArray("application/json") << QByteArray("{\"k\":1}") << true << false;
        QTest::newRow("json with charset") << QByteArray("application/json; charset=utf-8") << QByteArray("{\"k\":1}")
                                           << false << true;
        QTest::newRow("array") << QByteArray("application/json") << QByteArray("[1,2]") << false << false;
        QTest::newRow("truncated") << QByteArray("application/json") << QByteArray("{\"k\":") << false << false;
        QTest::newRow("octets") << QByteArray("application/octet-stream") << QByteArray("\x00\x01%s", 4) << false
                                << true;
    }
    void bodyByContentType()
    {
        QFETCH(QByteArray, type);
        QFETCH(QByteArray, body);
        QFETCH(bool, parsed);
        QFETCH(bool, raw);
        if (body.startsWith("{\"k\":") && !body.endsWith('}'))
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("parseAnd2Queue json error:"));
        const rawhttp::Response r = rawhttp::exchange(rig->port(), post(kJsonPath, body, type));
        QCOMPARE(r.status, 200);
        const QJsonObject res = resultOf(r);
        QCOMPARE(res.value("json").toObject().isEmpty(), !parsed);
        QCOMPARE(QByteArray::fromBase64(res.value("bytes").toString().toLatin1()), raw ? body : QByteArray());
    }

    // The declared length decides at the head: one byte less is read whole.
    void bodyLimitAtTheHead()
    {
        {
            rawhttp::Connection c(rig->port());
            QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                           "Content-Length: 20971520\r\n\r\n"));
            rawhttp::Response r;
            QVERIFY(c.read(&r));
            QCOMPARE(r.status, 413);
            QCOMPARE(r.body, QByteArray("Payload Too Large, MG_MAX_RECV_SIZE is 20971520\n"));
            QVERIFY(!r.hasHeader("Content-Type"));
            QVERIFY(c.waitClosed());
        }
        const QByteArray body(20971519, 'x');
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(post(kJsonPath, body, "text/plain")));
        rawhttp::Response r;
        QVERIFY(c.read(&r, 60000));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes.size(), body.size());
    }

    // 3 workers busy and 51 records waiting: the next one is refused; one
    // place freed, it is admitted again.
    void queueLimit()
    {
        std::vector<std::unique_ptr<rawhttp::Connection>> conns;
        for (int i = 0; i < 3 + 51; ++i) {
            conns.emplace_back(new rawhttp::Connection(rig->port()));
            QVERIFY(conns.back()->send(get("/block")));
            if (i < 3)
                QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->queuedCount(), 51, 20000);
        rawhttp::Response r = rawhttp::exchange(rig->port(), get("/block"));
        QCOMPARE(r.status, 503);
        QCOMPARE(r.body, QByteArray("Service _Queue_RecvDatas is full."));
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=UTF-8"));
        rig->release.release(1);
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->queuedCount(), 50, 10000);
        rawhttp::Connection extra(rig->port());
        QVERIFY(extra.send(get("/block")));
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->queuedCount(), 51, 10000);
        rig->release.release(200);
        for (auto& c : conns) {
            rawhttp::Response done;
            QVERIFY(c->read(&done));
            QCOMPARE(done.status, 200);
        }
        QVERIFY(extra.read(&r));
        QCOMPARE(r.status, 200);
    }

    void samePathWhileItsHandlerRuns_data()
    {
        QTest::addColumn<bool>("limit");
        QTest::newRow("limit on") << true;
        QTest::newRow("limit off") << false;
    }
    void samePathWhileItsHandlerRuns()
    {
        QFETCH(bool, limit);
        rig->reactor->set_limit_onlyurl(limit);
        rawhttp::Connection first(rig->port());
        QVERIFY(first.send(get("/guarded")));
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        rawhttp::Connection second(rig->port());
        QVERIFY(second.send(get("/guarded")));
        rawhttp::Response r;
        if (limit) {
            QVERIFY(second.read(&r));
            QCOMPARE(r.status, 503);
            QCOMPARE(r.body, QByteArray("The previous same url task has not been completed."));
            QVERIFY(second.waitClosed());
        } else {
            QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        rig->release.release(2);
        QVERIFY(first.read(&r));
        QCOMPARE(r.status, 200);
        if (!limit) {
            QVERIFY(second.read(&r));
            QCOMPARE(r.status, 200);
        }
    }

    // A client that waits for each answer never meets the mark of its own
    // previous request, however long that handler still runs.
    void answeredPathIsFree()
    {
        rawhttp::Connection c(rig->port());
        rawhttp::Response r;
        QVERIFY(c.send(get("/lingers?then=linger")));
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QVERIFY(c.send(get("/lingers")));
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QVERIFY(rig->guardGone.tryAcquire(1, 10000));
        rig->lingering.release();
        QVERIFY(rig->guardGone.tryAcquire(1, 10000));
    }

    // The guard of an answered request, going late, leaves the mark of the
    // next request for its path: a third client still meets 503.
    void lateGuardKeepsTheNextMark()
    {
        rawhttp::Connection c(rig->port());
        rawhttp::Response r;
        QVERIFY(c.send(get("/lingers?then=linger")));
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QVERIFY(c.send(get("/lingers?then=block")));
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        rig->lingering.release();
        QVERIFY(rig->guardGone.tryAcquire(1, 10000));
        rawhttp::Connection other(rig->port());
        QVERIFY(other.send(get("/lingers")));
        QVERIFY(other.read(&r));
        QCOMPARE(r.status, 503);
        rig->release.release();
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
    }

    void pathsMatchExactly_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("trailing slash") << kJsonPath + "/";
        QTest::newRow("upper case") << QByteArray("/v18/http/Echo");
        QTest::newRow("encoded letter") << QByteArray("/v18/http/%65cho");
        QTest::newRow("unknown") << QByteArray("/nothing");
    }
    void pathsMatchExactly()
    {
        QFETCH(QByteArray, path);
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get(path)));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 404);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
        QVERIFY(r.body.contains("<h1>404 Not Found</h1>"));
        QVERIFY(c.waitClosed());
    }

    void keepAliveAndPipelining()
    {
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get(kJsonPath + "?n=1")));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(resultOf(r).value("query").toObject().value("n").toString(), QString("1"));
        // Three at once: answered in order on the same connection.
        QVERIFY(c.send(get(kJsonPath + "?n=2") + post(kJsonPath + "?n=3", "{\"x\":3}") + get(kJsonPath + "?n=4")));
        for (const char* n : {"2", "3", "4"}) {
            QVERIFY(c.read(&r));
            QCOMPARE(r.status, 200);
            QCOMPARE(resultOf(r).value("query").toObject().value("n").toString(), QString(n));
        }
        QVERIFY(!c.eof());
    }

    // A client gone while its handler runs: the late answer is dropped and
    // the server goes on.
    void clientGoneWhileHandled()
    {
        {
            rawhttp::Connection c(rig->port());
            QVERIFY(c.send(get("/later")));
            QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        rig->answerHeld();
        const rawhttp::Response again = rawhttp::exchange(rig->port(), get(kJsonPath));
        QCOMPARE(again.status, 200);
    }

    // A handler that never answers: when its record goes, the reactor
    // answers 500 and logs the route; the connection is not left waiting.
    void unansweredRequestGets500()
    {
        QTest::ignoreMessage(QtWarningMsg, "HTTP API: no answer from the handler of /never; answered 500");
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get("/never")));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 500);
    }

    void secondAnswerIsDropped()
    {
        QTest::ignoreMessage(QtWarningMsg, "HTTP API: second answer to /twice dropped");
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get("/twice") + get(kJsonPath)));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(resultOf(r), (QJsonObject{{"first", true}}));
        QVERIFY(c.read(&r));
        QVERIFY(resultOf(r).contains("query"));
        // the client may read both replies before the handler gives its
        // second answer: the warning is only certain once the handler is done
        QVERIFY(rig->twiceDone.tryAcquire(1, 10000));
    }

    void errorReplyIsTextAndCloses()
    {
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get("/error")));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 403);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=UTF-8"));
        QCOMPARE(QString::fromUtf8(r.body), QString("未启用API服务"));
        QVERIFY(!r.hasHeader("Device-ID"));
        QVERIFY(!r.hasHeader("Access-Control-Allow-Origin"));
        QVERIFY(c.waitClosed());
    }

    void fileReplies()
    {
        QTemporaryDir dir;
        const QString jpg = dir.filePath("a.jpg");
        QFile f(jpg);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QByteArray content(300 * 1024, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char(i * 7);
        f.write(content);
        f.close();
        rawhttp::Response r = rawhttp::exchange(rig->port(), post("/file", jpg.toUtf8(), "text/plain"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Content-Type"), QByteArray("image/jpeg"));
        QCOMPARE(r.body, content);
        QVERIFY(QFile::rename(jpg, dir.filePath("a.JPG")));
        r = rawhttp::exchange(rig->port(), post("/file", dir.filePath("a.JPG").toUtf8(), "text/plain"));
        QCOMPARE(r.header("Content-Type"), QByteArray("application/octet-stream"));
        r = rawhttp::exchange(rig->port(), post("/file", jpg.toUtf8(), "text/plain"));
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("{\"code\":1,\"msg\":\"未查询到需要获取的图片文件\",\"result\":{}}"));
    }

    // A restart closes the connections whose handlers still run; their late
    // answers are dropped; the new listener serves.
    void restartWhileSuspended()
    {
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send(get("/later")));
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        // The parked connection is resumed and refused by its handler.
        QTest::ignoreMessage(QtWarningMsg, "[MHD] Application reported internal error, closing connection.");
        QVERIFY(rig->start());
        QVERIFY(c.waitClosed());
        rig->answerHeld();
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
        QVERIFY(rig->reactor->isRunning_mg());
    }

    void demoRoute()
    {
        HttpBusiness_MG_Config config;
        config.address = QHostAddress::LocalHost;
        config.port = 0;
        HttpBusiness_MG business(config, nullptr);
        business.start();
        const quint16 port = business.getReactor()->listeningPort();
        QVERIFY(port != 0);
        rawhttp::Connection c(port);
        QVERIFY(c.send(post("/demo", "{}")));
        rawhttp::Response r;
        bool got = false; // the handler answers from this thread's event loop
        QTRY_VERIFY_WITH_TIMEOUT(got || (got = c.read(&r, 50)), 10000);
        QCOMPARE(r.status, 400);
        QCOMPARE(QString::fromUtf8(r.body), QString("json参数错误smon_daemon_main_runstate"));
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=UTF-8"));
        QVERIFY(c.waitClosed());
    }

    // Clients outside the list are turned away at the connection.
    void allowedClients()
    {
        QTest::ignoreMessage(QtWarningMsg, "HTTP API connection refused, address not allowed: 127.0.0.1");
        rig->reactor->setAllowedClients({QStringLiteral("10.1.2.3")});
        rawhttp::Connection refused(rig->port());
        QVERIFY(refused.send(get(kJsonPath)));
        QVERIFY(refused.waitClosed());
        QVERIFY(refused.pending().isEmpty());
        rig->reactor->setAllowedClients({QStringLiteral("10.1.2.3"), QStringLiteral("127.0.0.0/8")});
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
    }

    // Bodies waiting for admission share one budget: a head that would pass
    // it is refused; once the first body is in, the next one fits.
    void bodyBudget()
    {
        rig->reactor->setBodyBudget(1000);
        QVERIFY(rig->start());
        rawhttp::Connection first(rig->port());
        QVERIFY(first.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                           "Content-Length: 600\r\n\r\n" + QByteArray(100, 'a')));
        // The head was handled when a later request on another connection is.
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
        const QByteArray second = "POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: 600\r\n\r\n" + QByteArray(600, 'b');
        rawhttp::Response r = rawhttp::exchange(rig->port(), second);
        QCOMPARE(r.status, 503);
        QCOMPARE(r.body, QByteArray("Service _Queue_RecvDatas is full."));
        QVERIFY(first.send(QByteArray(500, 'a')));
        QVERIFY(first.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(rawhttp::exchange(rig->port(), second).status, 200);
    }

    // At most 64 connections from one address; a place freed is usable again.
    void connectionsPerAddress()
    {
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (int i = 0; i < HttpReactor_MG::kMaxConnectionsPerAddress; ++i) {
            held.emplace_back(new rawhttp::Connection(rig->port()));
            rawhttp::Response r;
            QVERIFY(held.back()->send(get(kJsonPath)) && held.back()->read(&r));
        }
        QTest::ignoreMessage(QtWarningMsg, "[MHD] Server reached connection limit. Closing inbound connection.");
        rawhttp::Connection extra(rig->port());
        extra.send(get(kJsonPath));
        QVERIFY(extra.waitClosed());
        QVERIFY(extra.pending().isEmpty());
        held.pop_back();
        QTRY_COMPARE(rig->reactor->openConnections(), HttpReactor_MG::kMaxConnectionsPerAddress - 1);
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
    }

    // Peers: curl with a JSON body and Python's http.client with keep-alive.
    void curlAndPython()
    {
        int rc = -1;
        const QString out = run("curl", {"-s", "-H", "Content-Type: application/json", "-d", "{\"k\":\"v\"}",
                                         QString("http://127.0.0.1:%1%2?x=1").arg(rig->port()).arg(QString(kJsonPath))},
                                &rc);
        QCOMPARE(rc, 0);
        const QJsonObject res = QJsonDocument::fromJson(out.toUtf8()).object().value("result").toObject();
        QCOMPARE(res.value("json").toObject().value("k").toString(), QString("v"));
        QCOMPARE(res.value("method").toString(), QString("POST"));
        QCOMPARE(res.value("peer").toString(), QString("127.0.0.1"));

        const QByteArray script =
            "import http.client, json, sys\n"
            "c = http.client.HTTPConnection('127.0.0.1', int(sys.argv[1]), timeout=10)\n"
            "for i in range(20):\n"
            "    c.request('POST', '/v18/http/echo?i=%d' % i, body=json.dumps({'i': i}),\n"
            "              headers={'Content-Type': 'application/json'})\n"
            "    r = c.getresponse()\n"
            "    d = json.loads(r.read())\n"
            "    assert r.status == 200 and d['result']['json']['i'] == i, d\n"
            "print('ok', c.sock is not None)\n";
        const QString py = run("/usr/bin/python3", {"-c", QString::fromUtf8(script), QString::number(rig->port())}, &rc);
        QCOMPARE(rc, 0);
        QCOMPARE(py.trimmed(), QString("ok True"));
    }
};

QTEST_GUILESS_MAIN(TstHttpReactor)
#include "tst_httpreactor.moc"
