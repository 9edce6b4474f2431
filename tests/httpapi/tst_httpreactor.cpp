// The HTTP API reactor on loopback with test routes that answer at once,
// block, answer later or never, driven by raw sockets (every byte of a reply
// checked), curl and Python's http.client.

#include "countedlines.h"
#include "fileanswer.h"
#include "httpbusiness_mg.h"
#include "httpreactor_mg.h"
#include "keptlines.h"
#include "rawhttp.h"
#include "toldevents.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <thread>

namespace {

const QByteArray kJsonPath = "/v18/http/echo";
const QByteArray kSmallPath = "/small"; // a route with a body limit of its own
constexpr qint64 kSmallLimit = 64 * 1024;
const QByteArray kUnnamedLimitPath = "/unnamed"; // a route that names no body limit
// The application's route that the hostile peers send their bodies to, with its limit.
const QByteArray kProductPath = "/v18/http/get_product_infos";
// The application's picture route, which the slow readers ask.
const QByteArray kPicturePath = "/v18/http/get_detected_picture";

// Routes of the rig; each records what it saw.
class Rig
{
public:
    Rig()
    {
        reactor.reset(new HttpReactor_MG);
        reactor->routes.insert(QString::fromLatin1(kJsonPath), [this](const CTask_FormData_Mongoose& t) { echo(t); });
        // the route of the large and slow bodies takes the largest there is
        reactor->body_limits.insert(QString::fromLatin1(kJsonPath), HttpReactor_MG::kMaxRecvSize - 1);
        reactor->routes.insert(QString::fromLatin1(kSmallPath), [this](const CTask_FormData_Mongoose& t) { echo(t); });
        reactor->body_limits.insert(QString::fromLatin1(kSmallPath), kSmallLimit);
        reactor->routes.insert(QString::fromLatin1(kUnnamedLimitPath),
                               [this](const CTask_FormData_Mongoose& t) { echo(t); });
        reactor->routes.insert(QString::fromLatin1(kProductPath), [this](const CTask_FormData_Mongoose& t) { echo(t); });
        reactor->body_limits.insert(QString::fromLatin1(kProductPath), kSmallLimit);
        // Answers with the file `picture` from its descriptor, as the
        // application's picture route does.
        reactor->routes.insert(QString::fromLatin1(kPicturePath), [this](const CTask_FormData_Mongoose& t) {
            QString path;
            {
                NetMutexLocker lock(&mutex);
                path = picture;
            }
            answerWithFile(reactor.data(), t, path);
            pictures.release();
        });
        reactor->body_limits.insert(QString::fromLatin1(kPicturePath), kSmallLimit);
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
        reactor->routes.insert(QStringLiteral("/guarded-quick"), [this](const CTask_FormData_Mongoose& t) {
            CLimit_List_WorkingUrl guard(reactor.data(), t.url);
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
            NetMutexLocker lock(&mutex);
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

    // The handlers end before what they use goes.
    ~Rig() { reactor->stop(); }

    bool start(quint16 port = 0)
    {
        reactor->reAction(QHostAddress::LocalHost, port);
        return reactor->listeningPort() != 0;
    }
    quint16 port() const { return reactor->listeningPort(); }

    void echo(const CTask_FormData_Mongoose& t)
    {
        {
            NetMutexLocker lock(&mutex);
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
            NetMutexLocker lock(&mutex);
            t = held.takeFirst();
        }
        CTask_FormData_Mongoose r;
        r.inherit(t);
        reactor->finishWorkAction(r);
    }

    CTask_FormData_Mongoose lastSeen()
    {
        NetMutexLocker lock(&mutex);
        return seen.value(seen.size() - 1);
    }

    QSharedPointer<HttpReactor_MG> reactor;
    QSemaphore entered;
    QSemaphore release;
    QSemaphore lingering;
    QSemaphore guardGone;
    QSemaphore twiceDone; // the handler of "/twice" has given both answers
    QSemaphore pictures;  // a picture has been handed over
    QString picture;      // the file the picture route sends
    void setPicture(const QString& path)
    {
        NetMutexLocker lock(&mutex);
        picture = path;
    }

    NetMutex mutex; // seen, held and picture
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

// Byte i of a request head that never ends: a request line, then header
// lines without the blank line.
QByteArray endlessHeadByte(int i)
{
    static const QByteArray start = "GET " + kJsonPath + " HTTP/1.1\r\nHost: x\r\n";
    static const QByteArray line = "X-Slow: a\r\n";
    return i < start.size() ? start.mid(i, 1) : line.mid((i - start.size()) % line.size(), 1);
}

// Feeds the connection one byte of an endless head every `everyMs` until the
// server closes it; false when it is still open after `boundMs`.
bool trickleUntilClosed(rawhttp::Connection& c, int everyMs, int boundMs)
{
    QElapsedTimer t;
    t.start();
    for (int i = 0; t.elapsed() < boundMs; ++i) {
        if (everyMs > 0)
            c.send(endlessHeadByte(i));
        if (c.waitClosed(everyMs > 0 ? everyMs : boundMs - int(t.elapsed())))
            return true;
    }
    return false;
}

// A business object's configuration on loopback, on a port of the system's choosing.
HttpBusiness_MG_Config loopbackConfig()
{
    HttpBusiness_MG_Config config;
    config.address = QHostAddress::LocalHost;
    config.port = 0;
    return config;
}

QByteArray clientAddress(int n)
{
    return "127.0.0." + QByteArray::number(n);
}

// A picture file of `size` bytes in the folder (written out: a file with
// holes goes out of the socket differently); its path.
QString writePicture(const QTemporaryDir& dir, int size)
{
    const QString path = dir.filePath(QStringLiteral("big.jpg"));
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write(QByteArray(size, 'p')) != size)
        return QString();
    return path;
}

// How the connections of openOnePerAddress() wait.
enum class Waits { Opened, AfterAnAnswer, InTheirHeads };

// Connections from `count` addresses of 127.0.1.0/24 (127.0.1.1 on), one
// each, in order: opened only, answered once, or sending a head that does
// not end. False when one is not open or not answered.
bool openOnePerAddress(quint16 port, int count, Waits waits, HttpReactor_MG* reactor,
                       std::vector<std::unique_ptr<rawhttp::Connection>>* held)
{
    const int before = reactor->openConnections();
    for (int i = 1; i <= count; ++i) {
        const QByteArray from = "127.0.1." + QByteArray::number(i);
        held->emplace_back(new rawhttp::Connection(port, "127.0.0.1", from.constData()));
        rawhttp::Connection& c = *held->back();
        rawhttp::Response r;
        if (waits == Waits::AfterAnAnswer && !(c.send(get(kJsonPath)) && c.read(&r) && r.status == 200))
            return false;
        if (waits == Waits::InTheirHeads && !c.send("GET " + kJsonPath + " HTTP/1.1\r\nHost: x\r\n"))
            return false;
        // The next one is let in after the library has read this one's bytes.
        const int opened = before + i;
        if (!QTest::qWaitFor([&] { return reactor->openConnections() >= opened; }, 20000))
            return false;
    }
    return true;
}

// For its life the library's reports (of connections broken off by the
// peers of a test, or closed by the reactor) are expected, and so are the
// reports beginning with one of `mayCome` (those that the timing of many
// peers may or may not bring): they are dropped, not shown; every other
// message goes on to the test's handler.
class LibraryReportsExpected
{
public:
    explicit LibraryReportsExpected(const QStringList& mayCome = {})
    {
        s_mayCome = mayCome;
        s_previous = qInstallMessageHandler(filter);
    }
    ~LibraryReportsExpected()
    {
        qInstallMessageHandler(s_previous);
        s_mayCome.clear();
    }

private:
    static void filter(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.startsWith(QLatin1String("[MHD]")))
            return;
        for (const QString& prefix : qAsConst(s_mayCome))
            if (text.startsWith(prefix))
                return;
        s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
    static QStringList s_mayCome;
};
QtMessageHandler LibraryReportsExpected::s_previous = nullptr;
QStringList LibraryReportsExpected::s_mayCome;

// Hostile peers of slowpeer.py (the bytes of one of its scenarios) without
// its canary. They run until finish(), or with "--no-reopen" until the
// server has closed them all; what they saw is its one JSON line.
class HostilePeers
{
public:
    HostilePeers(quint16 port, const QStringList& args)
    {
        m_process.start("/usr/bin/python3", QStringList{qEnvironmentVariable("CORVANE_SOURCE_DIR")
                                                            + "/tests/httpapi/slowpeer.py",
                                                        QString::number(port)}
                                                + args + QStringList{"--no-canary", "--stdin-stop"});
    }
    ~HostilePeers() { finish(1000); }

    // Tells the peers to end and waits for them; empty when they do not.
    QJsonObject finish(int boundMs = 60000)
    {
        m_process.closeWriteChannel();
        return ended(boundMs);
    }
    // Waits for the peers to end by themselves; empty when they do not.
    QJsonObject ended(int boundMs)
    {
        if (m_process.state() != QProcess::NotRunning && !m_process.waitForFinished(boundMs)) {
            m_process.kill();
            m_process.waitForFinished();
            return {};
        }
        if (m_seen.isEmpty())
            m_seen = QJsonDocument::fromJson(m_process.readAllStandardOutput().split('\n').value(0)).object();
        return m_seen;
    }

private:
    QProcess m_process;
    QJsonObject m_seen;
};

// The thread that logged the first warning containing `text`.
NetMutex g_logMutex;
QByteArray g_watchedText;
QThread* g_loggedOn = nullptr;
QtMessageHandler g_previousHandler = nullptr;
void watchThread(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    {
        NetMutexLocker lock(&g_logMutex);
        if (!g_loggedOn && text.contains(QString::fromUtf8(g_watchedText)))
            g_loggedOn = QThread::currentThread();
    }
    g_previousHandler(type, context, text);
}

// For its life the thread that logs the first message beginning with
// `prefix` (the server's loop, for its report of a request) waits there until
// go() or the bound: what comes meanwhile meets the loop in one pass.
class LoopHeldAtMessage
{
public:
    explicit LoopHeldAtMessage(const QString& prefix) : m_prefix(prefix)
    {
        s_active = this;
        m_previous = qInstallMessageHandler(hold);
    }
    ~LoopHeldAtMessage()
    {
        go();
        qInstallMessageHandler(m_previous);
        s_active = nullptr;
    }
    bool waitHeld(int boundMs) { return m_held.tryAcquire(1, boundMs); }
    void go() { m_go.release(); }

private:
    static void hold(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        LoopHeldAtMessage* self = s_active;
        self->m_previous(type, context, text);
        if (!text.startsWith(self->m_prefix) || !self->m_armed.testAndSetOrdered(1, 0))
            return;
        self->m_held.release();
        self->m_go.tryAcquire(1, 30000);
    }
    static LoopHeldAtMessage* s_active;
    const QString m_prefix;
    QtMessageHandler m_previous = nullptr;
    QAtomicInt m_armed {1};
    QSemaphore m_held;
    QSemaphore m_go;
};
LoopHeldAtMessage* LoopHeldAtMessage::s_active = nullptr;

// A business object whose one route answers on the worker; it notes whether
// the reactor was running while its routes were registered.
class RestartingBusiness : public HttpBusiness_MG
{
    Q_OBJECT
public:
    using HttpBusiness_MG::HttpBusiness_MG;
    QList<bool> runningAtRegistration;

public slots:
    void WITH_REGISTER_echo()
    {
        runningAtRegistration << (reactor->isRunning() || reactor->listeningPort() != 0);
        reactor->routes.insert(QString::fromLatin1(kJsonPath), [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.json = t.json;
            reactor->finishWorkAction(r);
        });
    }
};

} // namespace

class TstHttpReactor : public QObject
{
    Q_OBJECT
    std::unique_ptr<Rig> rig;

    // Starts the rig anew with its deadlines far off: what the test holds
    // stays until it is closed for another reason.
    bool startWithDeadlinesFarOff()
    {
        rig->reactor->setIdleTimeout(600000);
        rig->reactor->setHeadTimeout(600000);
        rig->reactor->setRequestTimeout(600000);
        rig->reactor->setBodyTimeout(600000);
        return rig->start();
    }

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
                                   "Keep-Alive: timeout=10\r\n"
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
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^HTTP API: body of " + QRegularExpression::escape(kJsonPath)
                                                                  + " declared 20971520 bytes, over its limit, answered "
                                                                    "413 at the head and closed; client 127\\.0\\.0\\.1$"));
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
            // more than one address may hold open
            conns.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", clientAddress(2 + i % 4)));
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

    // A request for a path whose handler runs from another address waits
    // for its turn and is served once that handler has answered; one from
    // the address whose request runs is refused at once, as before; the
    // turn goes to the waiting address, not to the one served last. Past the
    // turn's bound the waiting one is answered 503.
    void anotherAddressWaitsItsTurn_data()
    {
        QTest::addColumn<bool>("boundPasses");
        QTest::newRow("served in its turn") << false;
        QTest::newRow("its bound passes") << true;
    }
    void anotherAddressWaitsItsTurn()
    {
        QFETCH(bool, boundPasses);
        if (boundPasses) {
            rig->reactor->setTurnTimeout(300);
            QVERIFY(rig->start());
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: a request for /guarded from 127\\.0\\.0\\.2 "
                                                                  "waited 300 ms for its turn, answered 503$"));
        }
        rawhttp::Connection first(rig->port(), "127.0.0.1", "127.0.0.1");
        QVERIFY(first.send(get("/guarded")));
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        rawhttp::Connection other(rig->port(), "127.0.0.1", "127.0.0.2");
        QVERIFY(other.send(get("/guarded")));
        rawhttp::Response r;
        if (boundPasses) {
            QVERIFY(other.read(&r, 20000));
            QCOMPARE(r.status, 503);
            QCOMPARE(r.body, QByteArray("The previous same url task has not been completed."));
            rig->release.release();
            QVERIFY(first.read(&r));
            QCOMPARE(r.status, 200);
            return;
        }
        rawhttp::Connection again(rig->port(), "127.0.0.1", "127.0.0.1");
        QVERIFY(again.send(get("/guarded")));
        QVERIFY(again.read(&r));
        QCOMPARE(r.status, 503);
        QVERIFY(again.waitClosed());
        rig->release.release();
        QVERIFY(first.read(&r));
        QCOMPARE(r.status, 200);
        // the first's client asks again at once: the turn is the other's
        QVERIFY(first.send(get("/guarded")));
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        rig->release.release();
        QVERIFY(other.read(&r, 20000));
        QCOMPARE(r.status, 200);
        QVERIFY(rig->entered.tryAcquire(1, 10000));
        rig->release.release();
        QVERIFY(first.read(&r, 20000));
        QCOMPARE(r.status, 200);
        QVERIFY(!other.eof() && !first.eof());
    }

    // One address with 8 kept-alive connections asks a path held one at a
    // time back to back; a client from another address asking the same
    // path, without retry, is answered every time.
    void floodFromOneAddressLeavesTheRouteToOthers()
    {
        // of the flood's requests cut short when it stops
        const LibraryReportsExpected cutShort;
        std::atomic<bool> stop {false};
        std::atomic<int> floodAnswers {0};
        const quint16 port = rig->port();
        std::thread flood([&] {
            std::vector<std::unique_ptr<rawhttp::Connection>> conns;
            for (int i = 0; i < 8; ++i)
                conns.emplace_back(new rawhttp::Connection(port, "127.0.0.1", "127.0.0.3"));
            for (auto& c : conns)
                c->send(get("/guarded-quick"));
            while (!stop.load()) {
                for (auto& c : conns) {
                    rawhttp::Response answer;
                    if (!c->read(&answer) || answer.header("Connection") == "close")
                        c.reset(new rawhttp::Connection(port, "127.0.0.1", "127.0.0.3"));
                    if (answer.status == 200)
                        ++floodAnswers;
                    c->send(get("/guarded-quick"));
                }
            }
        });
        QTRY_VERIFY_WITH_TIMEOUT(floodAnswers.load() >= 20, 30000);
        const int floodBefore = floodAnswers.load();
        int answered = 0;
        QList<int> statuses;
        for (int i = 0; i < 40; ++i) {
            rawhttp::Connection c(port, "127.0.0.1", "127.0.0.4");
            rawhttp::Response r;
            if (c.send(get("/guarded-quick")) && c.read(&r, 20000) && r.status == 200)
                ++answered;
            else
                statuses << r.status;
        }
        const int floodDuring = floodAnswers.load();
        stop = true;
        flood.join();
        rig->reactor->stop();
        QVERIFY2(answered == 40, qPrintable(QStringLiteral("%1 of 40 answered; the others: %2")
                                               .arg(answered)
                                               .arg(QStringList([&] {
                                                        QStringList l;
                                                        for (int st : statuses)
                                                            l << QString::number(st);
                                                        return l;
                                                    }())
                                                        .join(' '))));
        QVERIFY(floodDuring > floodBefore); // the flood went on meanwhile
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
        HttpBusiness_MG business(loopbackConfig(), nullptr);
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

    // Bodies waiting for admission share one budget, counted as their bytes
    // arrive: a head whose body would pass what is held is refused; once the
    // first body is in, the next one fits.
    void bodyBudget()
    {
        rig->reactor->setBodyBudget(1000);
        QVERIFY(rig->start());
        rawhttp::Connection first(rig->port());
        QVERIFY(first.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                           "Content-Length: 600\r\n\r\n" + QByteArray(500, 'a')));
        // The bytes were taken when a later request on another connection is.
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
        const QByteArray second = "POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                                  "Content-Length: 600\r\n\r\n" + QByteArray(600, 'b');
        rawhttp::Response r = rawhttp::exchange(rig->port(), second);
        QCOMPARE(r.status, 503);
        QCOMPARE(r.body, QByteArray("Service _Queue_RecvDatas is full."));
        QVERIFY(first.send(QByteArray(100, 'a')));
        QVERIFY(first.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(rawhttp::exchange(rig->port(), second).status, 200);
    }

    // Heads that only declare huge bodies hold nothing: twelve declaring
    // 20971519 bytes and one 16777200 (the whole default budget), none
    // sending a byte, and an ordinary body is still taken.
    void declaredBodiesHoldNothing()
    {
        const LibraryReportsExpected hogsLeaving;
        std::vector<std::unique_ptr<rawhttp::Connection>> hogs;
        for (int i = 0; i < 13; ++i) {
            const qint64 declared = i < 12 ? 20971519 : 16777200;
            hogs.emplace_back(new rawhttp::Connection(rig->port()));
            QVERIFY(hogs.back()->send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nUser-Agent: hog"
                                      + QByteArray::number(i) + "\r\nContent-Type: text/plain\r\nContent-Length: "
                                      + QByteArray::number(declared) + "\r\n\r\n"));
        }
        QCOMPARE(rawhttp::exchange(rig->port(), get(kJsonPath)).status, 200);
        const QByteArray body = "{\"note\":\"" + QByteArray(1000, 'n') + "\"}";
        const rawhttp::Response r = rawhttp::exchange(rig->port(), post(kJsonPath, body));
        QCOMPARE(r.status, 200);
        QCOMPARE(resultOf(r).value("json").toObject().value("note").toString().size(), 1000);
        for (auto& hog : hogs)
            QVERIFY(!hog->eof());
        hogs.clear();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
    }

    // A connection has the idle time-out, from its opening or from its last
    // answer, to begin a request; then the head time-out, from its request
    // line, to deliver the whole head: bytes trickling in extend neither.
    void headDeadline_data()
    {
        QTest::addColumn<bool>("answeredFirst");
        QTest::addColumn<int>("everyMs"); // 0: sends nothing
        QTest::addColumn<QString>("closed");
        const QString idle = QStringLiteral("no request from 127\\.0\\.0\\.1 within 3000 ms");
        const QString head = QStringLiteral("no whole request head from 127\\.0\\.0\\.1 within 2000 ms");
        QTest::newRow("idle") << false << 0 << idle;
        QTest::newRow("a byte at a time") << false << 20 << head;
        QTest::newRow("idle after an answer") << true << 0 << idle;
        QTest::newRow("a byte at a time after an answer") << true << 20 << head;
        QTest::newRow("a request line slower than the idle time-out") << true << 200 << idle;
    }
    void headDeadline()
    {
        QFETCH(bool, answeredFirst);
        QFETCH(int, everyMs);
        QFETCH(QString, closed);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: " + closed + ", connection closed"));
        const LibraryReportsExpected closedHead;
        rig->reactor->setIdleTimeout(3000);
        rig->reactor->setHeadTimeout(2000);
        QVERIFY(rig->start());
        rawhttp::Connection c(rig->port());
        if (answeredFirst) {
            rawhttp::Response r;
            QVERIFY(c.send(get(kJsonPath)) && c.read(&r));
            QCOMPARE(r.status, 200);
        }
        QVERIFY(trickleUntilClosed(c, everyMs, 30000));
        QVERIFY(c.pending().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
    }

    // A body that stops coming is closed after the body time-out; one that
    // keeps coming, however slowly, is read whole.
    void bodyDeadline_data()
    {
        QTest::addColumn<bool>("keepsComing");
        QTest::newRow("stalled") << false;
        QTest::newRow("a byte at a time") << true;
    }
    void bodyDeadline()
    {
        QFETCH(bool, keepsComing);
        if (!keepsComing)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: a body from 127\\.0\\.0\\.1 brought nothing "
                                                                  "for 3000 ms, connection closed"));
        const LibraryReportsExpected closedBody;
        rig->reactor->setBodyTimeout(3000);
        QVERIFY(rig->start());
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                       "Content-Length: 20\r\n\r\n0123456789"));
        if (!keepsComing) {
            QVERIFY(c.waitClosed(30000));
            QVERIFY(c.pending().isEmpty());
            QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
            return;
        }
        for (int i = 0; i < 10; ++i) {
            QVERIFY(!c.waitClosed(200));
            QVERIFY(c.send("x"));
        }
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes, QByteArray("0123456789xxxxxxxxxx"));
    }

    // A request's head and body together have one deadline from the
    // connection's opening (or its last answer): the head time-out plus the
    // declared body at the slowest rate, at most the request time-out. 128
    // bodies of 60000 bytes from four addresses, a byte of each every 200 ms,
    // are all closed at it.
    void slowBodiesEndAtTheRequestDeadline_data()
    {
        QTest::addColumn<int>("rate");
        QTest::addColumn<int>("requestMs");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("head time plus the body at the rate") << 30000 << 30000 << 1000 + 60000 * 1000 / 30000;
        QTest::newRow("at most the request time-out") << 100 << 4000 << 4000;
    }
    void slowBodiesEndAtTheRequestDeadline()
    {
        QFETCH(int, rate);
        QFETCH(int, requestMs);
        QFETCH(int, deadlineMs);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QString("^HTTP API: the request from 127\\.0\\.0\\.[2-5] was not "
                                                        "complete within %1 ms, connection closed")
                                                    .arg(deadlineMs)));
        const LibraryReportsExpected closedBodies;
        rig->reactor->setHeadTimeout(1000);
        rig->reactor->setBodyRate(rate);
        rig->reactor->setRequestTimeout(requestMs);
        QVERIFY(rig->start());
        HostilePeers hostile(rig->port(), {"slowbody", "--every", "0.2", "--no-reopen", "--seconds", "60"});
        const QJsonObject seen = hostile.ended(90000).value("peers").toObject();
        const QByteArray text = QJsonDocument(seen).toJson(QJsonDocument::Compact);
        QCOMPARE(seen.value("opened").toInt(), HttpReactor_MG::kMaxConnections);
        QVERIFY2(seen.value("closed_by_server").toInt() == HttpReactor_MG::kMaxConnections, text.constData());
        QCOMPARE(seen.value("statuses").toObject(), (QJsonObject{{"none", HttpReactor_MG::kMaxConnections}}));
        // closed by that deadline, not by another: the peers' lives begin
        // before the server's count does (give or take the ticks of the two
        // clocks)
        QVERIFY2(seen.value("shortest_ms").toDouble() >= deadlineMs - 100, text.constData());
        QVERIFY2(seen.value("longest_ms").toDouble() < deadlineMs + 10000, text.constData());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
    }

    // A path with no route is answered at its head with the not-found page,
    // before any of its body: thirteen heads declaring 20971519 bytes each
    // get it at once.
    void unknownPathAnsweredAtTheHead()
    {
        const LibraryReportsExpected closedAfterTheAnswer;
        HostilePeers hostile(rig->port(), {"unknown", "--head-only", "--no-reopen", "--seconds", "60"});
        const QJsonObject seen = hostile.ended(90000).value("peers").toObject();
        const QByteArray text = QJsonDocument(seen).toJson(QJsonDocument::Compact);
        QVERIFY2(seen.value("statuses").toObject() == (QJsonObject{{"404", 13}}), text.constData());
        QVERIFY2(seen.value("longest_ms").toDouble() < 10000, text.constData());
    }

    // The bytes of a body for a path with no route never enter the shared
    // budget: the head is answered with the not-found page at once, and an
    // ordinary body that needs the whole budget is taken meanwhile.
    void unknownPathHoldsNoBudget()
    {
        rig->reactor->setBodyBudget(1000);
        QVERIFY(rig->start());
        rawhttp::Connection nope(rig->port());
        QVERIFY(nope.send("POST /v18/http/nope HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                          "Content-Length: 600\r\n\r\n" + QByteArray(500, 'a')));
        rawhttp::Response r;
        QVERIFY(nope.read(&r));
        QCOMPARE(r.status, 404);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html"));
        QVERIFY(r.body.contains("<h1>404 Not Found</h1>"));
        rawhttp::Connection other(rig->port());
        QVERIFY(other.send(post(kJsonPath, QByteArray(1000, 'b'), "text/plain")) && other.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes, QByteArray(1000, 'b'));
        QVERIFY(nope.waitClosed());
    }

    // With every place taken, a client from an address under its share takes
    // the place of the oldest waiting connection of the address that holds
    // the most (not of the oldest connection of all); a client from an address
    // at or over its share is closed at once instead of waiting in the listen
    // backlog, until a place is free.
    void fullTableMakesRoomForANewAddress()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.0\\.3 closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: connection from 127\\.0\\.0\\.3 refused, "
                                                              "128 connections open, 31 from that address"));
        rig->reactor->setIdleTimeout(600000); // the held ones stay
        rig->reactor->setHeadTimeout(600000);
        QVERIFY(rig->start());
        // 127.0.0.2 holds the oldest connection but one place; 127.0.0.3 to
        // .5 hold 32 each, .3 opening first; .6 the rest.
        QList<QByteArray> from {"127.0.0.2"};
        for (int n = 3; n <= 6; ++n)
            for (int i = 0; i < (n < 6 ? 32 : 31); ++i)
                from << clientAddress(n);
        QCOMPARE(from.size(), HttpReactor_MG::kMaxConnections);
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (const QByteArray& address : qAsConst(from)) {
            held.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", address));
            const int opened = int(held.size());
            QVERIFY(QTest::qWaitFor([&] { return rig->reactor->openConnections() == opened; }, 20000));
        }
        auto newcomer = std::make_unique<rawhttp::Connection>(rig->port(), "127.0.0.1", "127.0.0.99");
        rawhttp::Response r;
        QVERIFY(newcomer->send(get(kJsonPath)) && newcomer->read(&r, 20000));
        QCOMPARE(r.status, 200);
        QVERIFY(held.at(1)->waitClosed(20000));
        QVERIFY(!held.at(0)->waitClosed(100));
        QVERIFY(!held.at(2)->waitClosed(100));

        rawhttp::Connection overShare(rig->port(), "127.0.0.1", "127.0.0.3");
        QVERIFY(overShare.isOpen());
        QVERIFY(overShare.waitClosed(20000));
        QVERIFY(overShare.pending().isEmpty());
        newcomer.reset();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), HttpReactor_MG::kMaxConnections - 1, 20000);
        rawhttp::Connection again(rig->port(), "127.0.0.1", "127.0.0.3");
        QVERIFY(again.send(get(kJsonPath)) && again.read(&r));
        QCOMPARE(r.status, 200);
    }

    // Every place is held by an address with one connection that only waits
    // (opened, or kept alive after an answer): a client from another address
    // takes the place of the one that has waited longest.
    void onePlaceFromEachAddressLeavesRoom_data()
    {
        QTest::addColumn<bool>("keptAlive");
        QTest::newRow("opened") << false;
        QTest::newRow("kept alive after an answer") << true;
    }
    void onePlaceFromEachAddressLeavesRoom()
    {
        QFETCH(bool, keptAlive);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.1\\.1 closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        rig->reactor->setIdleTimeout(600000); // the held ones stay
        rig->reactor->setHeadTimeout(600000);
        QVERIFY(rig->start());
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        QVERIFY(openOnePerAddress(rig->port(), HttpReactor_MG::kMaxConnections,
                                  keptAlive ? Waits::AfterAnAnswer : Waits::Opened, rig->reactor.data(), &held));
        rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.99");
        rawhttp::Response r;
        QVERIFY(newcomer.send(get(kJsonPath)));
        QVERIFY2(newcomer.read(&r, 20000), "the newcomer was not answered");
        QCOMPARE(r.status, 200);
        QVERIFY(held.front()->waitClosed(20000));
        QVERIFY(!held.at(1)->waitClosed(100));
    }

    // Every place idle, held by 32 addresses with 4 each or 64 with 2: a
    // client from one more address has a share of 128 / 33 = 3 or
    // 128 / 65 = 1 and gets that many places; one more is closed at once.
    void newcomerReachesItsShare_data()
    {
        QTest::addColumn<int>("perAddress");
        QTest::addColumn<int>("share");
        QTest::newRow("32 addresses with 4") << 4 << 3;
        QTest::newRow("64 addresses with 2") << 2 << 1;
    }
    void newcomerReachesItsShare()
    {
        QFETCH(int, perAddress);
        QFETCH(int, share);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.1\\.1 closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^HTTP API: connection from 127\\.0\\.0\\.99 "
                                                                             "refused, 128 connections open, %1 from "
                                                                             "that address")
                                                                  .arg(share)));
        rig->reactor->setIdleTimeout(600000);
        QVERIFY(rig->start());
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (int i = 0; i < HttpReactor_MG::kMaxConnections; ++i) {
            const QByteArray from = "127.0.1." + QByteArray::number(1 + i / perAddress);
            held.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", from.constData()));
            QVERIFY(QTest::qWaitFor([&] { return rig->reactor->openConnections() == i + 1; }, 20000));
        }
        std::vector<std::unique_ptr<rawhttp::Connection>> newcomers;
        for (int i = 0; i < share; ++i) {
            newcomers.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", "127.0.0.99"));
            rawhttp::Response r;
            QVERIFY(newcomers.back()->send(get(kJsonPath)));
            QVERIFY2(newcomers.back()->read(&r, 20000), qPrintable(QString("newcomer %1 not answered").arg(i + 1)));
            QCOMPARE(r.status, 200);
        }
        rawhttp::Connection overShare(rig->port(), "127.0.0.1", "127.0.0.99");
        QVERIFY(overShare.isOpen());
        QVERIFY(overShare.waitClosed(20000));
        QVERIFY(overShare.pending().isEmpty());
        for (auto& c : newcomers)
            QVERIFY(!c->eof());
    }

    // A client's one kept-alive place, within its share, is the last that a
    // newcomer takes: 32 addresses hold 127 places, four each but the last,
    // beyond the share of 3 that 34 addresses have, all idle or all sending
    // heads that do not end; the client's connection, idle after an answer,
    // has waited longest. A newcomer takes the place of the first connection
    // of the first address; the client asks again on its connection.
    void keptAlivePlaceWithinTheShareGoesLast_data()
    {
        QTest::addColumn<bool>("othersSendHeads");
        QTest::newRow("the others idle") << false;
        QTest::newRow("the others sending their heads") << true;
    }
    void keptAlivePlaceWithinTheShareGoesLast()
    {
        QFETCH(bool, othersSendHeads);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.1\\.1 closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        // of the head cut short for it
        const LibraryReportsExpected closedHead;
        QVERIFY(startWithDeadlinesFarOff());
        rawhttp::Connection client(rig->port(), "127.0.0.1", "127.0.0.6");
        rawhttp::Response r;
        QVERIFY(client.send(get(kJsonPath)) && client.read(&r));
        QCOMPARE(r.status, 200);
        std::vector<std::unique_ptr<rawhttp::Connection>> others;
        for (int i = 1; i < HttpReactor_MG::kMaxConnections; ++i) {
            const QByteArray from = "127.0.1." + QByteArray::number(1 + (i - 1) / 4);
            others.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", from.constData()));
            if (othersSendHeads)
                QVERIFY(others.back()->send("GET " + kJsonPath + " HTTP/1.1\r\nHost: x\r\n"));
            QVERIFY(QTest::qWaitFor([&] { return rig->reactor->openConnections() == i + 1; }, 20000));
        }
        rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.99");
        QVERIFY(newcomer.send(get(kJsonPath)));
        QVERIFY2(newcomer.read(&r, 20000), "the newcomer was not answered");
        QCOMPARE(r.status, 200);
        QVERIFY(others.front()->waitClosed(20000));
        QVERIFY2(client.send(get(kJsonPath)) && client.read(&r), "the client's connection was closed");
        QCOMPARE(r.status, 200);
        QVERIFY(!others.at(1)->waitClosed(100));
        others.clear();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 2, 20000);
    }

    // 32 addresses read pictures with four connections each at 5 KB a second,
    // just above the body rate, and one or thirty hosts connect and drop the
    // connection at once, about 13 times a second each. A keep-alive client
    // from another address asks every half second: every ask is answered on
    // its one connection, never closed for the hosts that come and go (the
    // readers beyond their share make room for them).
    void keptAliveClientBesideReadersAndChurningHosts_data()
    {
        QTest::addColumn<int>("churningHosts");
        QTest::newRow("1 churning host") << 1;
        QTest::newRow("30 churning hosts") << 30;
    }
    void keptAliveClientBesideReadersAndChurningHosts()
    {
        QFETCH(int, churningHosts);
        // (the first may come while the hosts' connections hold places beside the readers)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the (longest-held one "
                                                              "from 127\\.0\\.4\\.\\d+, which holds \\d+ of a share "
                                                              "of \\d+,|oldest waiting one from 127\\.0\\.\\d+\\.\\d+) "
                                                              "closed for a client from 127\\.0\\.\\d+\\.\\d+"));
        // The readers closed for the hosts and reconnecting, the hosts'
        // connections refused while every place is taken; on a busy machine
        // the deadlines may close some.
        const LibraryReportsExpected closedPeers({"HTTP API: connection from 127.0.", "HTTP API: no whole request head",
                                                  "HTTP API: no request from", "HTTP API: the request from",
                                                  "HTTP API: a body from", "HTTP API: the answer to"});
        QTemporaryDir dir;
        const QString picture = writePicture(dir, 12 * 1024 * 1024);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        HostilePeers hostile(rig->port(), {"rateread-32x4", "--churn", QString::number(churningHosts), "--seconds",
                                           "300"});
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), HttpReactor_MG::kMaxConnections, 30000);
        QVERIFY(rig->pictures.tryAcquire(HttpReactor_MG::kMaxConnections, 30000));
        rawhttp::Connection client(rig->port(), "127.0.0.1", "127.0.0.6");
        for (int i = 0; i < 20; ++i) {
            rawhttp::Response r;
            const bool answered = client.send(post(kJsonPath, "{\"i\":" + QByteArray::number(i) + "}"))
                                  && client.read(&r, 20000);
            QVERIFY2(answered, qPrintable(QString("ask %1 not answered on the client's connection").arg(i)));
            QCOMPARE(r.status, 200);
            QCOMPARE(resultOf(r).value("json").toObject().value("i").toInt(-1), i);
            QVERIFY2(!client.waitClosed(500), qPrintable(QString("the connection was closed after ask %1").arg(i)));
        }
        const QJsonObject seen = hostile.finish();
        QVERIFY2(seen.value("churn").toObject().value("connects").toInt() >= churningHosts,
                 QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
        client.close();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 30000);
    }

    // 126 addresses hold one place each and 127.0.0.6 two: its older one is
    // sending a body well above the body rate, the other only waits (idle
    // after an answer, or sending its head slowly, as the others do, which
    // began later). A newcomer takes the place of that waiting one, the
    // longest-waiting, not that of the body, older still; the body goes on
    // and is answered.
    void requestOnPaceClosedLast_data()
    {
        QTest::addColumn<bool>("othersSendHeads");
        QTest::newRow("the others idle") << false;
        QTest::newRow("the others sending their heads slowly") << true;
    }
    void requestOnPaceClosedLast()
    {
        QFETCH(bool, othersSendHeads);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.0\\.6 closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        // of the head cut short for it
        const LibraryReportsExpected closedHead;
        QVERIFY(startWithDeadlinesFarOff());
        const int declared = 1024 * 1024;
        rawhttp::Connection body(rig->port(), "127.0.0.1", "127.0.0.6");
        QVERIFY(body.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\nContent-Length: "
                          + QByteArray::number(declared) + "\r\n\r\n"));
        // 20 KB a second, five times the body rate, until the newcomer is served
        std::atomic<bool> newcomerServed {false};
        std::atomic<int> sent {0};
        std::thread feeder([&] {
            while (!newcomerServed && sent + 1024 < declared && body.send(QByteArray(1024, 'b'))) {
                sent += 1024;
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        });
        // the waiting one before the others: its answer is surely out of the way
        const QByteArray slowHead = "GET " + kJsonPath + " HTTP/1.1\r\nHost: x\r\n";
        rawhttp::Connection waiting(rig->port(), "127.0.0.1", "127.0.0.6");
        rawhttp::Response r;
        const bool waits = othersSendHeads ? waiting.send(slowHead) : waiting.send(get(kJsonPath)) && waiting.read(&r);
        std::vector<std::unique_ptr<rawhttp::Connection>> others;
        const bool opened = openOnePerAddress(rig->port(), HttpReactor_MG::kMaxConnections - 2,
                                              othersSendHeads ? Waits::InTheirHeads : Waits::AfterAnAnswer,
                                              rig->reactor.data(), &others);
        const bool full = QTest::qWaitFor(
            [&] { return rig->reactor->openConnections() == HttpReactor_MG::kMaxConnections; }, 20000);
        rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.99");
        const bool answered = newcomer.send(get(kJsonPath)) && newcomer.read(&r, 20000) && r.status == 200;
        newcomerServed = true;
        feeder.join();
        QVERIFY(opened && waits && full);
        QVERIFY2(answered, "the newcomer was not answered");
        QVERIFY(waiting.waitClosed(20000));
        QVERIFY(!others.front()->waitClosed(100));
        QVERIFY2(body.send(QByteArray(declared - sent, 'b')), "the body was cut");
        QVERIFY2(body.read(&r, 20000), "the body was not answered");
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes.size(), declared);
        // the reports of the heads broken off come while they are expected
        others.clear();
        body.close();
        newcomer.close();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 20000);
    }

    // One connection from each of 128 addresses, within its share of one,
    // asks for a large picture with a small receive buffer and takes nothing
    // of it. Once their answers have fallen behind the body rate (a second
    // or two), a client from another address takes the place of one of
    // them, which is reset.
    void stalledReadersMakeRoom()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.1\\.\\d+ closed for a client from "
                                                              "127\\.0\\.0\\.99"));
        // refused while the answers have only just begun
        const LibraryReportsExpected refusedMeanwhile({"HTTP API: connection from 127.0.0.99 refused"});
        QTemporaryDir dir;
        const QString picture = writePicture(dir, 12 * 1024 * 1024);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        std::vector<std::unique_ptr<rawhttp::Connection>> readers;
        for (int i = 0; i < HttpReactor_MG::kMaxConnections; ++i) {
            const QByteArray from = "127.0.1." + QByteArray::number(1 + i);
            readers.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", from.constData(), 4096));
            QVERIFY(readers.back()->send(post(kPicturePath, "{}")));
            QVERIFY(rig->pictures.tryAcquire(1, 20000));
            QVERIFY(readers.back()->hasInput(20000));
        }
        rawhttp::Response r;
        bool answered = false;
        QElapsedTimer waited;
        waited.start();
        while (!answered && waited.elapsed() < 30000) {
            rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.99");
            answered = newcomer.send(get(kJsonPath)) && newcomer.read(&r, 20000);
        }
        QVERIFY2(answered, "the newcomer was never let in");
        QCOMPARE(r.status, 200);
        const auto dropped = [&] {
            int n = 0;
            for (auto& reader : readers)
                n += reader->waitDropped(0) ? 1 : 0;
            return n;
        };
        QTRY_COMPARE_WITH_TIMEOUT(dropped(), 1, 20000);
    }

    // An answer must keep going out: one that its reader does not take is
    // closed (reset) at the head time-out plus its size at the body rate,
    // counted from its start.
    void answerDeadline()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: the answer to 127\\.0\\.0\\.1 did not go "
                                                              "out within 5000 ms, connection closed"));
        const int size = 12 * 1024 * 1024;
        rig->reactor->setHeadTimeout(1000);
        rig->reactor->setBodyRate(size / 4); // 4 s for the picture
        QVERIFY(rig->start());
        QTemporaryDir dir;
        const QString picture = writePicture(dir, size);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        rawhttp::Connection reader(rig->port(), "127.0.0.1", nullptr, 4096);
        QElapsedTimer lived;
        lived.start();
        QVERIFY(reader.send(post(kPicturePath, "{}")));
        QVERIFY2(reader.waitDropped(30000), "the answer was not given up");
        QVERIFY2(lived.elapsed() >= 5000 - 100 && lived.elapsed() < 5000 + 10000,
                 qPrintable(QString("closed after %1 ms").arg(lived.elapsed())));
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
    }

    // A request's deadline counts from its first byte, not from the answer
    // before it: after a pause on a kept-alive connection (longer than the
    // head time-out, or a body at half the rate after a shorter one), the
    // request still has the head time-out plus its body at the rate. The
    // answers announce how long the connection may wait for the next one.
    void requestCountsFromItsFirstByte_data()
    {
        QTest::addColumn<int>("pauseMs");
        QTest::addColumn<int>("pieceEveryMs"); // one of the body's 8 pieces of 1000 bytes
        QTest::newRow("a pause past the head time-out") << 7000 << 250;
        QTest::newRow("a pause, then a body at half the rate") << 5000 << 500;
    }
    void requestCountsFromItsFirstByte()
    {
        QFETCH(int, pauseMs);
        QFETCH(int, pieceEveryMs);
        // 6 s plus 8000 bytes at 4000 bytes a second: 8 s from the first byte
        rig->reactor->setHeadTimeout(6000);
        rig->reactor->setBodyRate(4000);
        QVERIFY(rig->start());
        rawhttp::Connection c(rig->port());
        rawhttp::Response first;
        QVERIFY(c.send(get(kJsonPath)) && c.read(&first));
        QVERIFY2(!c.waitClosed(pauseMs), "closed while it waited between requests");
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                       "Content-Length: 8000\r\n\r\n"));
        for (int i = 0; i < 8; ++i) {
            QVERIFY2(!c.waitClosed(pieceEveryMs), qPrintable(QString("closed before piece %1").arg(i + 1)));
            QVERIFY(c.send(QByteArray(1000, char('a' + i))));
        }
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes.size(), 8000);
        QCOMPARE(first.header("Keep-Alive"), QByteArray("timeout=10"));
        QCOMPARE(r.header("Keep-Alive"), QByteArray("timeout=10"));
    }

    // Peers hold every place: from four addresses, reconnecting the moment
    // they are closed, trickling heads or bodies, or reading large answers
    // slowly or just above the body rate; from 200 addresses, one
    // connection each, reconnecting; from 128 addresses, one keep-alive
    // connection each with a cheap request now and then. A client from
    // another address is answered every time (the client asks the readers'
    // server once each of them has been handed its answer).
    void anotherAddressIsServed_data()
    {
        QTest::addColumn<QStringList>("peers");
        QTest::addColumn<QString>("madeRoom"); // who is closed for whom, first
        QTest::addColumn<bool>("readers");
        const QString forTheClient =
            QStringLiteral("the oldest waiting one from 127\\.0\\.0\\.[2-5] closed for a client from 127\\.0\\.0\\.6");
        // Four addresses beside the client's, each beyond its share of 25:
        // a reader of theirs makes room whether it keeps pace or has fallen
        // behind; so does a body, which counts as keeping pace in its first
        // second (on a busy machine the client may come while every body is
        // that young).
        const QString forTheClientWhateverThePace =
            QStringLiteral("the (longest-held one from 127\\.0\\.0\\.[2-5], which holds 32 of a share of 25,|oldest "
                           "waiting one from 127\\.0\\.0\\.[2-5]) closed for a client from 127\\.0\\.0\\.6");
        QTest::newRow("reconnecting") << QStringList{"reconnect"} << forTheClient << false;
        QTest::newRow("trickling heads") << QStringList{"slowhead", "--every", "0.2"} << forTheClient << false;
        QTest::newRow("trickling bodies") << QStringList{"slowbody", "--every", "0.2"} << forTheClientWhateverThePace
                                          << false;
        QTest::newRow("slow readers") << QStringList{"slowread"} << forTheClientWhateverThePace << true;
        QTest::newRow("readers at the rate") << QStringList{"rateread"} << forTheClientWhateverThePace << true;
        // 32 or 64 addresses beside the client's, each holding one place
        // beyond its share.
        QTest::newRow("32 x 4 readers at the rate")
            << QStringList{"rateread-32x4"}
            << QStringLiteral("the (longest-held one from 127\\.0\\.4\\.\\d+, which holds 4 of a share of 3,|oldest "
                              "waiting one from 127\\.0\\.4\\.\\d+) closed for a client from 127\\.0\\.0\\.6")
            << true;
        QTest::newRow("64 x 2 readers at the rate")
            << QStringList{"rateread-64x2"}
            << QStringLiteral("the (longest-held one from 127\\.0\\.4\\.\\d+, which holds 2 of a share of 1,|oldest "
                              "waiting one from 127\\.0\\.4\\.\\d+) closed for a client from 127\\.0\\.0\\.6")
            << true;
        QTest::newRow("many addresses")
            << QStringList{"many"}
            << QStringLiteral("the oldest waiting one from 127\\.0\\.2\\.\\d+ closed for a client from "
                              "127\\.0\\.(2\\.\\d+|0\\.6) ")
            << false;
        QTest::newRow("keep-alive many")
            << QStringList{"keepalive-many"}
            << QStringLiteral("the oldest waiting one from 127\\.0\\.3\\.\\d+ closed for a client from 127\\.0\\.0\\.6")
            << false;
    }
    void anotherAddressIsServed()
    {
        QFETCH(QStringList, peers);
        QFETCH(QString, madeRoom);
        QFETCH(bool, readers);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; " + madeRoom));
        // The peers closed for the client and reconnecting meanwhile; on a
        // busy machine the deadlines may close some too. The library misses
        // the end of a connection whose peer closes right after its first
        // bytes (no further event comes): such a one stays until a deadline.
        const LibraryReportsExpected closedPeers({"HTTP API: connection from 127.0.", "HTTP API: no whole request head",
                                                  "HTTP API: no request from", "HTTP API: the request from",
                                                  "HTTP API: a body from", "HTTP API: the answer to"});
        rig->reactor->setHeadTimeout(10000);
        rig->reactor->setRequestTimeout(10000);
        rig->reactor->setBodyTimeout(10000);
        QVERIFY(rig->start());
        QTemporaryDir dir;
        const QString picture = writePicture(dir, 12 * 1024 * 1024);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        HostilePeers hostile(rig->port(), peers + QStringList{"--seconds", "300"});
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), HttpReactor_MG::kMaxConnections, 30000);
        if (readers)
            QVERIFY(rig->pictures.tryAcquire(HttpReactor_MG::kMaxConnections, 30000));
        for (int i = 0; i < 10; ++i) {
            rawhttp::Connection client(rig->port(), "127.0.0.1", "127.0.0.6");
            rawhttp::Response r;
            QVERIFY(client.send(post(kJsonPath, "{\"i\":" + QByteArray::number(i) + "}")));
            const bool answered = client.read(&r, 20000);
            QVERIFY2(answered, qPrintable(QString("request %1 not answered").arg(i)));
            QCOMPARE(r.status, 200);
            QCOMPARE(resultOf(r).value("json").toObject().value("i").toInt(-1), i);
        }
        const QJsonObject seen = hostile.finish().value("peers").toObject();
        QVERIFY2(seen.value("opened").toInt() >= HttpReactor_MG::kMaxConnections,
                 QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 30000);
    }

    // Readers just above the body rate from four addresses take every place
    // but two, held by a reader at 150 KB/s and a body coming at 10 KB/s,
    // each from an address of its own. A client from a seventh address is
    // answered every time: a reader of an address beyond its share makes
    // room for it, never the reader or the body within their shares, which
    // go on and are served whole.
    void keepingPaceWithinTheShareKeepsThePlace()
    {
        // Six addresses beside the client's: a share of 18. (On a busy
        // machine a reader may fall behind the rate for a moment.)
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^HTTP API: 128 connections open; the (longest-held one from "
                                                "127\\.0\\.0\\.[2-5], which holds 32 of a share of 18,|oldest waiting "
                                                "one from 127\\.0\\.0\\.[2-5]) closed for a client from 127\\.0\\.0\\.6"));
        // the peers beyond the places, reconnecting
        const LibraryReportsExpected refusedPeers({"HTTP API: connection from 127.0.0."});
        rig->reactor->setRequestTimeout(600000); // the body's whole time
        QVERIFY(rig->start());
        QTemporaryDir dir;
        const int size = 12 * 1024 * 1024;
        const QString picture = writePicture(dir, size);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        const int declared = 1024 * 1024;
        rawhttp::Connection sender(rig->port(), "127.0.0.1", "127.0.0.7");
        QVERIFY(sender.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                            "Content-Length: " + QByteArray::number(declared) + "\r\n\r\n"));
        rawhttp::Connection reader(rig->port(), "127.0.0.1", "127.0.0.8");
        QVERIFY(reader.send(post(kPicturePath, "{}")));
        QVERIFY(rig->pictures.tryAcquire(1, 20000));
        std::atomic<bool> done {false};
        std::atomic<int> sent {0};
        std::atomic<bool> senderCut {false};
        std::thread feeder([&] {
            while (!done && sent + 1024 < declared) {
                if (!sender.send(QByteArray(1024, 'b'))) {
                    senderCut = true;
                    return;
                }
                sent += 1024;
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        std::atomic<bool> readerCut {false};
        std::thread taker([&] {
            while (!done && !readerCut) {
                reader.take(15 * 1024, 1000);
                readerCut = reader.eof();
                std::this_thread::sleep_for(std::chrono::milliseconds(100));
            }
        });
        HostilePeers hostile(rig->port(), {"rateread", "--seconds", "300"});
        const bool full = QTest::qWaitFor(
            [&] { return rig->reactor->openConnections() == HttpReactor_MG::kMaxConnections; }, 30000);
        const bool peersAnswered = rig->pictures.tryAcquire(HttpReactor_MG::kMaxConnections - 2, 30000);
        int answered = 0;
        QString notAnswered;
        for (; full && peersAnswered && answered < 10; ++answered) {
            rawhttp::Connection client(rig->port(), "127.0.0.1", "127.0.0.6");
            rawhttp::Response r;
            if (!(client.send(post(kJsonPath, "{}")) && client.read(&r, 20000) && r.status == 200)) {
                notAnswered = client.eof() ? QStringLiteral("closed by the server") : QString::number(r.status);
                break;
            }
        }
        done = true;
        feeder.join();
        taker.join();
        QVERIFY(full && peersAnswered);
        QVERIFY2(answered == 10, qPrintable(QString("request %1 not answered: %2").arg(answered).arg(notAnswered)));
        QVERIFY2(!senderCut, "the body within its share was cut");
        QVERIFY2(!readerCut, "the reader within its share was cut");
        rawhttp::Response r;
        QVERIFY(sender.send(QByteArray(declared - sent, 'b')) && sender.read(&r, 20000));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes.size(), declared);
        sender.close(); // not to idle past its time-out while the picture comes
        QVERIFY2(reader.read(&r, 120000), "the picture did not come whole");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body.size(), size);
        reader.close();
        hostile.finish();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 30000);
    }

    // 128 addresses, one reader each, keeping well above the body rate,
    // within their share of one: the server is full. A client from another
    // address is closed at once, and no reader loses its place.
    void oneReaderFromEachAddressFillsTheServer()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: connection from 127\\.0\\.0\\.6 refused, "
                                                              "128 connections open, none that may be closed for it"));
        QTemporaryDir dir;
        const QString picture = writePicture(dir, 12 * 1024 * 1024);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        // 25 KB a second each
        HostilePeers readers(rig->port(), {"rateread-128x1", "--every", "0.05", "--seconds", "300"});
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), HttpReactor_MG::kMaxConnections, 30000);
        QVERIFY(rig->pictures.tryAcquire(HttpReactor_MG::kMaxConnections, 30000));
        for (int i = 0; i < 3; ++i) {
            rawhttp::Connection client(rig->port(), "127.0.0.1", "127.0.0.6");
            QVERIFY(client.isOpen());
            QVERIFY2(client.waitClosed(20000), qPrintable(QString("client %1 kept waiting").arg(i)));
            QVERIFY(client.pending().isEmpty());
        }
        // the answers broken off as the readers end
        const LibraryReportsExpected endedReaders;
        const QJsonObject seen = readers.finish().value("peers").toObject();
        // On a busy machine a reader's request may meet the full request
        // queue while the 128 ask at once: answered 503 and asked again.
        // No reader is ever closed for the newcomers.
        const QJsonObject closed = seen.value("statuses").toObject();
        QVERIFY2(seen.value("closed_by_server").toInt() == closed.value("503").toInt() && closed.size() <= 1
                     && seen.value("open_at_end").toInt() == 128,
                 QJsonDocument(seen).toJson(QJsonDocument::Compact).constData());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 30000);
    }

    // A reader within its share takes the first megabytes of its answer at
    // once and then nothing: it keeps pace by what it took only for the
    // last few seconds, not for as long as its start would last at the body
    // rate. The other places are held by requests being handled; a client
    // from another address takes the reader's place soon after it stalls.
    void readerThatStalledAfterABurstMakesRoom()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: 128 connections open; the oldest waiting one "
                                                              "from 127\\.0\\.0\\.7 closed for a client from "
                                                              "127\\.0\\.0\\.6"));
        // refused while the reader still keeps pace; its answer reset
        const LibraryReportsExpected refusedMeanwhile({"HTTP API: connection from 127.0.0.6 refused"});
        QTemporaryDir dir;
        const QString picture = writePicture(dir, 12 * 1024 * 1024);
        QVERIFY(!picture.isEmpty());
        rig->setPicture(picture);
        std::vector<std::unique_ptr<rawhttp::Connection>> handled;
        for (int i = 1; i < HttpReactor_MG::kMaxConnections; ++i) {
            const QByteArray from = "127.0.1." + QByteArray::number(i);
            handled.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", from.constData()));
            QVERIFY(handled.back()->send(get("/later")));
            QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        // A receive buffer of its own (256 KB, not grown by the system): the
        // rest of the answer cannot all go into the buffers.
        const int burst = 4 * 1024 * 1024;
        rawhttp::Connection reader(rig->port(), "127.0.0.1", "127.0.0.7", 256 * 1024);
        QVERIFY(reader.send(post(kPicturePath, "{}")));
        QVERIFY(rig->pictures.tryAcquire(1, 20000));
        QElapsedTimer took;
        took.start();
        while (reader.pending().size() < burst && took.elapsed() < 30000)
            reader.take(65536, 1000);
        QVERIFY2(reader.pending().size() >= burst, "the burst did not come");
        QElapsedTimer waited;
        waited.start();
        bool answered = false;
        while (!answered && waited.elapsed() < 60000) {
            rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.6");
            rawhttp::Response r;
            answered = newcomer.send(get(kJsonPath)) && newcomer.read(&r, 20000) && r.status == 200;
            if (!answered)
                QTest::qWait(250); // the next try
        }
        QVERIFY2(answered, qPrintable(QString("the newcomer was not let in for %1 ms after a burst of %2 bytes")
                                          .arg(waited.elapsed())
                                          .arg(burst)));
        QVERIFY(reader.waitDropped(20000));
        QVERIFY(!handled.front()->waitClosed(100));
        for (int i = 1; i < HttpReactor_MG::kMaxConnections; ++i)
            rig->answerHeld();
        for (auto& c : handled) {
            rawhttp::Response r;
            QVERIFY(c->read(&r));
            QCOMPARE(r.status, 200);
        }
    }

    // Connections whose requests are being handled are never closed for a
    // newcomer: with all 128 of them so, it is closed at once, and each of
    // them gets its answer.
    void handledRequestsKeepTheirPlaces()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: connection from 127\\.0\\.0\\.6 refused, "
                                                              "128 connections open"));
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (int i = 0; i < HttpReactor_MG::kMaxConnections; ++i) {
            held.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", clientAddress(2 + i % 4)));
            QVERIFY(held.back()->send(get("/later")));
            QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.6");
        QVERIFY(newcomer.isOpen());
        QVERIFY(newcomer.waitClosed(20000));
        QVERIFY(newcomer.pending().isEmpty());
        for (int i = 0; i < HttpReactor_MG::kMaxConnections; ++i)
            rig->answerHeld();
        for (auto& c : held) {
            rawhttp::Response r;
            QVERIFY(c->read(&r));
            QCOMPARE(r.status, 200);
        }
    }

    // A connection whose answer is ready waits for its client, not for the
    // system, even before the library has begun to send it: a newcomer that
    // comes in the same pass as the answers of all 128 is served, one of
    // them, of an address beyond its share, making room for it.
    void readyAnswersMakeRoom()
    {
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("^HTTP API: 128 connections open; the longest-held one from "
                                                "127\\.0\\.0\\.2, which holds 32 of a share of 25, closed for a "
                                                "client from 127\\.0\\.0\\.6"));
        const LibraryReportsExpected resetAnswer;
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (int i = 0; i < HttpReactor_MG::kMaxConnections - 1; ++i) {
            held.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", clientAddress(2 + i % 4)));
            QVERIFY(held.back()->send(get("/later")));
            QVERIFY(rig->entered.tryAcquire(1, 10000));
        }
        // The last place: its request's report holds the loop while the
        // answers and the newcomer come.
        LoopHeldAtMessage loop(QStringLiteral("[MG_RECV]: ********************************* \"") + kJsonPath);
        rawhttp::Connection last(rig->port(), "127.0.0.1", "127.0.0.5");
        QVERIFY(last.send(post(kJsonPath, "{}")));
        QVERIFY(loop.waitHeld(20000));
        for (int i = 0; i < HttpReactor_MG::kMaxConnections - 1; ++i)
            rig->answerHeld();
        rawhttp::Connection newcomer(rig->port(), "127.0.0.1", "127.0.0.6");
        QVERIFY(newcomer.send(post(kJsonPath, "{}")));
        loop.go();
        rawhttp::Response r;
        QVERIFY2(newcomer.read(&r, 20000), newcomer.eof() ? "the newcomer was closed" : "no answer");
        QCOMPARE(r.status, 200);
        QVERIFY(last.read(&r));
        QCOMPARE(r.status, 200);
        // the longest-held of the first address went; every other one is answered
        QVERIFY(held.front()->waitClosed() && held.front()->pending().isEmpty());
        for (size_t i = 1; i < held.size(); ++i) {
            QVERIFY2(held[i]->read(&r), qPrintable(QString("connection %1 not answered").arg(i)));
            QCOMPARE(r.status, 200);
        }
    }

    // 64 slow heads from each of two addresses leave room for everyone else.
    void slowClientsLeaveRoom()
    {
        // the first refusal is logged, the next ones are counted for a minute
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: connection from 127\\.0\\.0\\.2 refused, 32 "
                                                              "connections from that address open"));
        const LibraryReportsExpected brokenHeads;
        std::vector<std::unique_ptr<rawhttp::Connection>> slow;
        for (int i = 0; i < 128; ++i) {
            slow.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", clientAddress(2 + i % 2)));
            slow.back()->send("GET " + kJsonPath + " HTTP/1.1\r\nHost: x\r\n");
        }
        rawhttp::Connection canary(rig->port(), "127.0.0.1", "127.0.0.9");
        rawhttp::Response r;
        QVERIFY(canary.send(get(kJsonPath)));
        QVERIFY(canary.read(&r, 20000));
        QCOMPARE(r.status, 200);
        slow.clear();
        canary.close();
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
    }

    // A path's body limit, its own or, for a path that names none, 64 KB: a
    // longer declared body is refused at the head with 413; a chunked one
    // gets the same answer as soon as it passes the limit; both close. The
    // limit itself is read.
    void routeBodyLimit_data()
    {
        QTest::addColumn<QByteArray>("path");
        QTest::newRow("named") << kSmallPath;
        QTest::newRow("not named") << kUnnamedLimitPath;
    }
    void routeBodyLimit()
    {
        QFETCH(QByteArray, path);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^HTTP API: body of " + QRegularExpression::escape(path)
                                                              + " declared 65537 bytes, over its limit, answered 413 at "
                                                                "the head and closed"));
        rawhttp::Connection over(rig->port());
        QVERIFY(over.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                          "Content-Length: " + QByteArray::number(kSmallLimit + 1) + "\r\n\r\n"));
        rawhttp::Response atHead;
        QVERIFY2(over.read(&atHead), "no answer at the head");
        QCOMPARE(atHead.status, 413);
        QCOMPARE(atHead.body, "Payload Too Large, the limit of this path is " + QByteArray::number(kSmallLimit) + "\n");
        QCOMPARE(atHead.header("Connection"), QByteArray("close"));
        QVERIFY(over.waitClosed());

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: body of " + QRegularExpression::escape(path)
                                                              + " over 65536 bytes, answered 413 and closed"));
        const LibraryReportsExpected closedChunks;
        rawhttp::Connection chunked(rig->port());
        QVERIFY(chunked.send("POST " + path + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                             "Transfer-Encoding: chunked\r\n\r\n"));
        const QByteArray chunk(16 * 1024, 'c');
        for (int i = 0; i < 5; ++i)
            chunked.send(QByteArray::number(chunk.size(), 16) + "\r\n" + chunk + "\r\n");
        rawhttp::Response midway;
        QVERIFY2(chunked.read(&midway), chunked.eof() ? "closed without an answer" : "no answer");
        QCOMPARE(midway.raw, atHead.raw);
        QVERIFY(chunked.waitClosed());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);

        const QByteArray whole(int(kSmallLimit), 'w');
        const rawhttp::Response r = rawhttp::exchange(rig->port(), post(path, whole, "text/plain"));
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes.size(), whole.size());
    }

    // Two Content-Length headers that differ may be read apart by a proxy in
    // between: 400, and the connection closed. The same length twice is one
    // length.
    void contentLengthsThatDiffer_data()
    {
        QTest::addColumn<QByteArray>("lengths");
        QTest::addColumn<int>("status");
        QTest::newRow("2 and 99999999") << QByteArray("Content-Length: 2\r\nContent-Length: 99999999\r\n") << 400;
        QTest::newRow("99999999 and 2") << QByteArray("Content-Length: 99999999\r\nContent-Length: 2\r\n") << 400;
        QTest::newRow("2 and 3 with a chunked body")
            << QByteArray("Content-Length: 2\r\nContent-Length: 3\r\nTransfer-Encoding: chunked\r\n") << 400;
        QTest::newRow("2 twice") << QByteArray("Content-Length: 2\r\ncontent-length: 2\r\n") << 200;
    }
    void contentLengthsThatDiffer()
    {
        QFETCH(QByteArray, lengths);
        QFETCH(int, status);
        const QByteArray body = lengths.contains("chunked") ? QByteArray("2\r\n{}\r\n0\r\n\r\n") : QByteArray("{}");
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + lengths
                       + "\r\n" + body));
        rawhttp::Response r;
        QVERIFY2(c.read(&r), c.eof() ? "closed without an answer" : "no answer");
        QCOMPARE(r.status, status);
        if (status == 200) {
            QVERIFY(!c.waitClosed(200));
            return;
        }
        QCOMPARE(r.body, QByteArray("Bad Request, the Content-Length headers differ."));
        QCOMPARE(r.header("Connection"), QByteArray("close"));
        QVERIFY(c.waitClosed());
        QVERIFY(c.pending().isEmpty());
    }

    // A body whose framing cannot be read is answered at once and the
    // connection closed: Content-Length beside Transfer-Encoding, a transfer
    // coding other than chunked (read as a body lasting until the
    // connection's end), and a chunk-size line whose extensions do not fit
    // the read buffer, as a head that does not fit it is answered. The
    // deadlines are far off: only an answer can end the request in time.
    void framingAnsweredAtOnce_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("text");
        const QByteArray chunked = "Transfer-Encoding: chunked\r\n";
        const QByteArray okBody = "2\r\n{}\r\n0\r\n\r\n";
        QTest::newRow("Content-Length with chunked")
            << QByteArray("Content-Length: 2\r\n" + chunked) << okBody << 400
            << QByteArray("Bad Request, Content-Length together with Transfer-Encoding.");
        QTest::newRow("chunked with Content-Length")
            << QByteArray(chunked + "Content-Length: 15\r\n") << okBody << 400
            << QByteArray("Bad Request, Content-Length together with Transfer-Encoding.");
        QTest::newRow("gzip, chunked") << QByteArray("Transfer-Encoding: gzip, chunked\r\n") << okBody << 400
                                       << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("identity") << QByteArray("Transfer-Encoding: identity\r\n") << QByteArray("{}") << 400
                                  << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("chunked twice") << QByteArray(chunked + chunked) << okBody << 400
                                       << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("chunked and a blank") << QByteArray("Transfer-Encoding: chunked \r\n") << okBody << 400
                                             << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("chunked and a tab") << QByteArray("Transfer-Encoding: chunked\t\r\n") << okBody << 400
                                           << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("Chunked and blanks") << QByteArray("Transfer-Encoding: \tChunked  \r\n") << okBody << 400
                                            << QByteArray("Bad Request, a transfer coding other than chunked.");
        QTest::newRow("chunked, and a blank") << QByteArray("Transfer-Encoding: chunked ,\r\n") << okBody << 400
                                              << QByteArray("Bad Request, a transfer coding other than chunked.");
        const QByteArray blankInName = "Bad Request, whitespace between a header field name and its colon.";
        QTest::newRow("Content-Length, a blank, the colon, beside chunked")
            << QByteArray("Content-Length : 5\r\n" + chunked) << okBody << 400 << blankInName;
        QTest::newRow("Content-Length, a blank, the colon") << QByteArray("Content-Length : 2\r\n") << QByteArray("{}")
                                                            << 400 << blankInName;
        QTest::newRow("another header, a tab, the colon") << QByteArray("X-Trace\t: 1\r\nContent-Length: 2\r\n")
                                                          << QByteArray("{}") << 400 << blankInName;
        QTest::newRow("a chunk extension of 60 KB")
            << chunked << QByteArray("5;x=" + QByteArray(60 * 1024, 'e')) << 413
            << QByteArray("Payload Too Large, a chunk-size line too long\n");
        QTest::newRow("a chunk extension of 60 KB after a chunk")
            << chunked << QByteArray("2\r\n{}\r\n5;x=" + QByteArray(60 * 1024, 'e')) << 413
            << QByteArray("Payload Too Large, a chunk-size line too long\n");
    }
    void framingAnsweredAtOnce()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QByteArray, text);
        if (status == 413)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: a chunk-size line from 127\\.0\\.0\\.1 "
                                                                  "too long, answered 413 and closed$"));
        // of the rest of the line, reset
        const LibraryReportsExpected cutShort;
        QVERIFY(startWithDeadlinesFarOff());
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n" + head
                       + "\r\n" + body));
        rawhttp::Response r;
        QVERIFY2(c.read(&r, 20000), c.eof() ? "closed without an answer" : "no answer");
        QCOMPARE(r.status, status);
        QCOMPARE(r.body, text);
        QCOMPARE(r.header("Connection"), QByteArray("close"));
        QVERIFY(c.waitClosed());
        QVERIFY(c.pending().isEmpty());
        QTRY_COMPARE_WITH_TIMEOUT(rig->reactor->openConnections(), 0, 10000);
        NetMutexLocker lock(&rig->mutex);
        QVERIFY(rig->seen.isEmpty());
    }

    // Framing headers that the library reads as a body it can frame are
    // served, whatever blanks before the value and whatever case: leading
    // blanks and tabs are no part of a header's value.
    void framingReadAsTheLibraryReadsIt_data()
    {
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        const QByteArray okBody = "2\r\n{}\r\n0\r\n\r\n";
        QTest::newRow("CHUNKED") << QByteArray("Transfer-Encoding: CHUNKED\r\n") << okBody;
        QTest::newRow("blanks, then chunked") << QByteArray("Transfer-Encoding: \t  chunked\r\n") << okBody;
        QTest::newRow("no blank, chunked") << QByteArray("transfer-encoding:chunked\r\n") << okBody;
        QTest::newRow("blanks, then a length") << QByteArray("Content-Length: \t 2\r\n") << QByteArray("{}");
        QTest::newRow("a length twice, blanks before one")
            << QByteArray("Content-Length: 2\r\nContent-Length:   2\r\n") << QByteArray("{}");
    }
    void framingReadAsTheLibraryReadsIt()
    {
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n" + head
                       + "\r\n" + body));
        rawhttp::Response r;
        QVERIFY2(c.read(&r, 20000), c.eof() ? "closed without an answer" : "no answer");
        QCOMPARE(r.status, 200);
        QCOMPARE(rig->lastSeen().bytes, QByteArray("{}"));
        QVERIFY(!c.waitClosed(200));
    }

    // What one address causes request by request goes into the log as
    // counts: its first request for a path (or first refusal of a kind) has
    // a line of its own, the others are counted and told when the server
    // stops; the log gets a few lines, not one for each.
    void peersLoggedAsCounts_data()
    {
        QTest::addColumn<QString>("event"); // "request", "refused" or "over its limit"
        QTest::addColumn<QString>("own");
        QTest::addColumn<QString>("kind");
        QTest::newRow("requests received") << "request" << QString("[MG_RECV]: ********************************* \"" + kJsonPath)
                                           << QString("[MG_RECV]: requests for " + kJsonPath);
        QTest::newRow("connections of an address not allowed")
            << "refused" << QString("HTTP API connection refused, address not allowed: 127.0.0.4")
            << QString("HTTP API connections refused, address not allowed");
        QTest::newRow("bodies declared over their limit")
            << "over its limit"
            << QString("HTTP API: body of " + kSmallPath + " declared " + QString::number(kSmallLimit + 1)
                       + " bytes, over its limit, answered 413 at the head and closed; client 127.0.0.4")
            << QString("HTTP API bodies declared over their limit, answered 413");
    }
    void peersLoggedAsCounts()
    {
        QFETCH(QString, event);
        QFETCH(QString, own);
        QFETCH(QString, kind);
        const bool refused = event == "refused";
        const int events = 400;
        QElapsedTimer took;
        took.start();
        KeptLines kept;
        if (refused)
            rig->reactor->setAllowedClients({QStringLiteral("127.0.0.5")});
        rawhttp::Connection keptAlive(rig->port(), "127.0.0.1", event == "request" ? "127.0.0.4" : "127.0.0.5");
        for (int i = 0; i < events; ++i) {
            rawhttp::Response r;
            if (refused) {
                rawhttp::Connection c(rig->port(), "127.0.0.1", "127.0.0.4");
                QVERIFY2(!c.isOpen() || c.waitClosed(), qPrintable(QString("connection %1 not refused").arg(i)));
            } else if (event == "over its limit") {
                rawhttp::Connection c(rig->port(), "127.0.0.1", "127.0.0.4");
                QVERIFY(c.send("POST " + kSmallPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n"
                               "Content-Length: " + QByteArray::number(kSmallLimit + 1) + "\r\n\r\n"));
                QVERIFY(c.read(&r, 20000));
                QCOMPARE(r.status, 413);
                QVERIFY(c.waitClosed());
            } else {
                QVERIFY(keptAlive.send(post(kJsonPath, "{}")) && keptAlive.read(&r, 20000));
                QCOMPARE(r.status, 200);
            }
        }
        keptAlive.close();
        rig->reactor->stop();
        // its own line and a count at most once a minute, and at the end
        const int linesOfTheKind = 2 + int(took.elapsed() / 60000);
        const QStringList lines = kept.all(QStringLiteral("127.0.0.4"));
        QVERIFY2(lines.size() <= linesOfTheKind, qPrintable(lines.mid(0, 5).join('\n')));
        QCOMPARE(toldEvents(lines, own, kind, QStringLiteral("127.0.0.4")), qint64(events));
    }

    // A client that sends a whole request and then shuts its sending side
    // (shutdown(SHUT_WR)) still waits for the answer, and gets it: one at a
    // time, many at once, and while another address asks back to back on
    // connections it keeps alive.
    void halfClosedRequestsAnswered_data()
    {
        QTest::addColumn<int>("clients");
        QTest::addColumn<bool>("atOnce");
        QTest::addColumn<bool>("flood");
        QTest::newRow("one at a time") << 20 << false << false;
        QTest::newRow("20 at once") << 20 << true << false;
        QTest::newRow("30 at once during a flood") << 30 << true << true;
    }
    void halfClosedRequestsAnswered()
    {
        QFETCH(int, clients);
        QFETCH(bool, atOnce);
        QFETCH(bool, flood);
        std::atomic<bool> stop {false};
        std::atomic<int> floodAnswers {0};
        std::vector<std::thread> flooders;
        for (int k = 0; flood && k < 16; ++k) {
            flooders.emplace_back([&] {
                while (!stop) {
                    rawhttp::Connection c(rig->port(), "127.0.0.1", "127.0.0.2");
                    rawhttp::Response r;
                    while (!stop && c.send(post(kJsonPath, "{}")) && c.read(&r, 20000))
                        ++floodAnswers;
                }
            });
        }
        QTRY_VERIFY_WITH_TIMEOUT(!flood || floodAnswers >= 100, 30000);
        std::vector<std::unique_ptr<rawhttp::Connection>> halfClosed;
        QStringList unanswered;
        auto readAnswer = [&](int i) {
            rawhttp::Connection& c = *halfClosed[size_t(i)];
            rawhttp::Response r;
            if (!c.read(&r, 30000) || r.status != 200 || resultOf(r).value("json").toObject().value("i").toInt(-1) != i)
                unanswered << QStringLiteral("%1 (%2)").arg(i).arg(c.eof() ? "closed" : r.status ? QString::number(r.status) : "no answer");
        };
        for (int i = 0; i < clients; ++i) {
            halfClosed.emplace_back(new rawhttp::Connection(rig->port(), "127.0.0.1", "127.0.0.3"));
            QVERIFY(halfClosed.back()->send(post(kJsonPath, "{\"i\":" + QByteArray::number(i) + "}")));
            QVERIFY(halfClosed.back()->shutdownSend());
            if (!atOnce)
                readAnswer(i);
        }
        for (int i = 0; atOnce && i < clients; ++i)
            readAnswer(i);
        stop = true;
        for (auto& t : flooders)
            t.join();
        QVERIFY2(unanswered.isEmpty(), qPrintable("not answered: " + unanswered.join(", ")));
    }

    // Chunked bodies are read whole, whether their lines come a few bytes at
    // a time (short extensions included) or a large body comes as fast as
    // the socket takes it, even before the "100 Continue" it asked for: the
    // lines that wait for their ends, and the input that waits for the
    // library's next read, are no lines too long.
    void chunkedBodiesReadWhole_data()
    {
        QTest::addColumn<QByteArray>("expect"); // a header line
        QTest::addColumn<QByteArray>("body");   // chunked
        QTest::addColumn<QByteArray>("data");
        QTest::addColumn<int>("piece");         // bytes sent at a time; 0: all at once
        QTest::newRow("in pieces of 3 bytes")
            << QByteArray()
            << QByteArray("3;name=value\r\nabc\r\n00010\r\n" + QByteArray(16, 'd') + "\r\n1\r\ne\r\n0\r\n\r\n")
            << QByteArray("abc" + QByteArray(16, 'd') + "e") << 3;
        QByteArray large;
        QByteArray largeData;
        for (int i = 0; i < 256; ++i) {
            const QByteArray chunk(16 * 1024 - i, char('a' + i % 26));
            large += QByteArray::number(chunk.size(), 16) + ";n=" + QByteArray::number(i) + "\r\n" + chunk + "\r\n";
            largeData += chunk;
        }
        QTest::newRow("4 MB at once") << QByteArray() << QByteArray(large + "0\r\n\r\n") << largeData << 0;
        QTest::newRow("4 MB at once, not waiting for 100 Continue")
            << QByteArray("Expect: 100-continue\r\n") << QByteArray(large + "0\r\n\r\n") << largeData << 0;
    }
    void chunkedBodiesReadWhole()
    {
        QFETCH(QByteArray, expect);
        QFETCH(QByteArray, body);
        QFETCH(QByteArray, data);
        QFETCH(int, piece);
        rawhttp::Connection c(rig->port());
        QVERIFY(c.send("POST " + kJsonPath + " HTTP/1.1\r\nHost: x\r\nContent-Type: text/plain\r\n" + expect
                       + "Transfer-Encoding: chunked\r\n\r\n"));
        if (piece == 0)
            QVERIFY(c.send(body));
        for (int i = 0; piece > 0 && i < body.size(); i += piece) {
            QVERIFY(c.send(body.mid(i, piece)));
            QVERIFY2(!c.waitClosed(20), qPrintable(QString("closed after %1 bytes").arg(i + piece)));
        }
        rawhttp::Response r;
        QVERIFY2(c.read(&r, 20000), c.eof() ? "closed without an answer" : "no answer");
        if (!expect.isEmpty()) {
            QCOMPARE(r.status, 100);
            QVERIFY2(c.read(&r, 20000), c.eof() ? "closed without an answer" : "no answer");
        }
        QCOMPARE(r.status, 200);
        QVERIFY(rig->lastSeen().bytes == data);
        QVERIFY(!c.waitClosed(200));
    }

    // JSON bodies are parsed on a worker, not on the loop thread that serves
    // every connection.
    void jsonParsedOffTheLoop()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("parseAnd2Queue json error:"));
        {
            NetMutexLocker lock(&g_logMutex);
            g_watchedText = "parseAnd2Queue";
            g_loggedOn = nullptr;
        }
        g_previousHandler = qInstallMessageHandler(watchThread);
        const rawhttp::Response r = rawhttp::exchange(rig->port(), post(kJsonPath, "{\"k\":"));
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(r.status, 200);
        NetMutexLocker lock(&g_logMutex);
        QVERIFY(g_loggedOn);
        QVERIFY(g_loggedOn != rig->reactor.data());
    }

    // A restart registers the routes while the reactor is stopped.
    void routesRegisteredWhileStopped()
    {
        RestartingBusiness business(loopbackConfig(), nullptr);
        business.start();
        QVERIFY(business.getReactor()->listeningPort() != 0);
        business.start();
        QVERIFY(business.getReactor()->listeningPort() != 0);
        QCOMPARE(business.runningAtRegistration, (QList<bool>{false, false}));
    }

    // Restarts while eight clients send requests: every client keeps being
    // answered (a restart closes what it finds; the client sends again).
    void restartWhileClientsSend()
    {
        RestartingBusiness business(loopbackConfig(), nullptr);
        business.start();
        const quint16 port = business.getReactor()->listeningPort();
        QVERIFY(port != 0);
        business.setListenAddress(QHostAddress::LocalHost, port);
        const LibraryReportsExpected closedByRestarts;
        // Every request received is counted in the log (each restart tells
        // the counts of its run).
        const CountedInfoLines received({"[MG_RECV]:"}, true);
        std::atomic<bool> stop {false};
        std::atomic<int> answered {0};
        std::atomic<int> wrong {0};
        std::vector<std::thread> clients;
        for (int k = 0; k < 8; ++k) {
            clients.emplace_back([&, k] {
                while (!stop) {
                    rawhttp::Connection c(port);
                    for (int n = 0; !stop && c.isOpen(); ++n) {
                        rawhttp::Response r;
                        const QByteArray body = "{\"k\":" + QByteArray::number(k) + ",\"n\":" + QByteArray::number(n) + "}";
                        if (!c.send(post(kJsonPath, body)) || !c.read(&r, 20000))
                            break; // closed by a restart
                        if (r.status == 200 && resultOf(r).value("n").toInt(-1) == n)
                            ++answered;
                        else
                            ++wrong;
                    }
                }
            });
        }
        for (int i = 0; i < 20; ++i) {
            const int before = answered;
            QTRY_VERIFY_WITH_TIMEOUT(answered >= before + 8, 30000);
            business.start();
        }
        const int before = answered;
        QTRY_VERIFY_WITH_TIMEOUT(answered >= before + 8, 30000);
        stop = true;
        for (auto& t : clients)
            t.join();
        QTRY_COMPARE_WITH_TIMEOUT(business.getReactor()->openConnections(), 0, 10000);
        QCOMPARE(wrong.load(), 0);
        QCOMPARE(business.runningAtRegistration.size(), 21);
        business.getReactor()->stop();
        const qint64 told = toldEvents(received.lines(), "[MG_RECV]: ********************************* \"" + kJsonPath,
                                       "[MG_RECV]: requests for " + kJsonPath, "127.0.0.1");
        QVERIFY2(told >= answered.load(), qPrintable(QStringLiteral("%1 received, %2 answered").arg(told).arg(answered.load())));
    }

    // At most kMaxConnectionsPerAddress connections from one address; one
    // more is closed at once; a place freed is usable again.
    void connectionsPerAddress()
    {
        std::vector<std::unique_ptr<rawhttp::Connection>> held;
        for (int i = 0; i < HttpReactor_MG::kMaxConnectionsPerAddress; ++i) {
            held.emplace_back(new rawhttp::Connection(rig->port()));
            rawhttp::Response r;
            QVERIFY(held.back()->send(get(kJsonPath)) && held.back()->read(&r));
        }
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^HTTP API: connection from 127\\.0\\.0\\.1 refused, "));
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
