// The HTTP API routes over curl, in an install folder laid out by the
// program's own script: counters and run state from a test host, statistics
// day files made by the statistics worker, RECORD.db rows written with the
// sqlite3 tool, alarm JPEGs compared by SHA-256, parameter groups as folders,
// and the clock and group switch through the recording command runner.

#include "apitestfolder.h"
#include "commandrunner.h"
#include "countstore.h"
#include "cycleservices.h"
#include "heldstore.h"
#include "keptlines.h"
#include "lanstr.h"
#include "mouldcycle.h"
#include "netapihost.h"
#include "network.h"
#include "network_api.h"
#include "nofilegrows.h"
#include "noticesseen.h"
#include "paramgroupswitch.h"
#include "parametermanager.h"
#include "publictools.h"
#include "resstatisticsdatabase.h"
#include "resstatisticsparam.h"
#include "sqlitetool.h"
#include "testinstallfolder.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QBuffer>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QScopeGuard>
#include <QTcpSocket>
#include <QtTest>

#include <QSemaphore>

#include <atomic>
#include <memory>

#include <sys/stat.h>

namespace {

using apitest::TestHost;

struct Reply
{
    int status = 0;
    QByteArray headers;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
    QJsonObject result() const { return json().value("result").toObject(); }
    QString text() const { return QString::fromUtf8(body); }
    bool hasHeader(const QByteArray& name) const { return headers.toLower().contains("\n" + name.toLower() + ":"); }
    QByteArray header(const QByteArray& name) const
    {
        for (const QByteArray& line : headers.split('\n'))
            if (line.toLower().startsWith(name.toLower() + ":"))
                return line.mid(name.size() + 1).trimmed();
        return QByteArray();
    }
};

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeFile(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(data);
}

QByteArray jpegBytes(int seed, int w = 320, int h = 240)
{
    QImage img(w, h, QImage::Format_RGB32);
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            img.setPixel(x, y, qRgb((x * seed) & 255, (y + seed) & 255, (x ^ y) & 255));
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "JPG");
    return out;
}

QtMessageHandler g_previousHandler = nullptr;
// The reports of a connection closed at a deadline.
void dropClosingReports(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    for (const char* closed : {"HTTP API: the request from", "HTTP API: no request from",
                               "HTTP API: no whole request head", "[MHD]"})
        if (text.startsWith(QLatin1String(closed)))
            return;
    g_previousHandler(type, context, text);
}

CountDetect row(int base)
{
    CountDetect d;
    for (int h = 0; h < 24; ++h) {
        d.OK << base + h;
        d.NG << h % 3;
    }
    return d;
}

// The cycle engine as the API's host, with counts on the disk to clear; its
// counter writer is held at the start of every turn while armed (a disk
// that stalls in a write).
class HeldCycle
{
public:
    MouldCycle cycle{CycleServices()};
    ProductionCounts counted;

    HeldCycle()
    {
        cycle.setClearBoundMs(120000); // a stalled writer is not late here
        cycle.setCountPrerequisite([hold = m_hold] {
            if (hold->armed) {
                hold->entered.release();
                hold->through.acquire();
            }
        });
        counted.allCycle[0] = 12;
        counted.all[0] = 24;
        counted.publish();
        cycle.CountWrite(); // the counter file may hold these counts already, from an earlier case
    }
    ~HeldCycle() { letGo(); }
    HeldCycle(const HeldCycle&) = delete;
    HeldCycle& operator=(const HeldCycle&) = delete;

    // The counts written at the start are in the counter file.
    bool countedOnTheDisk() const { return CountStore(cycle.countFile()).read().counts == counted; }
    void arm() { m_hold->armed = true; }
    // A turn waits at its start (false: none came within the bound).
    bool turnHeld()
    {
        return QTest::qWaitFor([this] { return m_hold->entered.tryAcquire(); }, 30000);
    }
    void letGo()
    {
        m_hold->armed = false;
        m_hold->through.release(1000);
    }

private:
    struct Hold
    {
        std::atomic<bool> armed{false};
        QSemaphore entered, through;
    };
    const std::shared_ptr<Hold> m_hold = std::make_shared<Hold>();
};

// A clear asked over curl on a connection of its own, from the given local
// address (empty: the system's choice); curl waits for the answer while the
// test goes on.
class CurlClear
{
public:
    explicit CurlClear(quint16 port, const QString& from = QString())
    {
        QStringList args{"-s", "-i", "-H", "Content-Type: application/json", "--data-binary", "{}"};
        if (!from.isEmpty())
            args << "--interface" << from;
        args << QString("http://127.0.0.1:%1/v18/http/set_clear_curcount").arg(port);
        m_curl.start("curl", args);
        m_started = m_curl.waitForStarted(30000);
    }
    bool started() const { return m_started; }
    bool finished() const { return m_curl.state() == QProcess::NotRunning; }
    bool finishesWithin(int ms)
    {
        return QTest::qWaitFor([this] { return finished(); }, ms);
    }
    // What curl printed so far: the status line, the headers and the body.
    QByteArray output()
    {
        m_out += m_curl.readAllStandardOutput();
        return m_out;
    }

private:
    QProcess m_curl;
    QByteArray m_out;
    bool m_started = false;
};

} // namespace

class TstNetApiRoutes : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestInstallFolder> inst;
    QString oldCwd;
    std::unique_ptr<KQZ_NETMN> net;
    std::shared_ptr<TestHost> host;
    quint16 port = 0;

    Reply curl(const QString& path, const QByteArray& body = "{}", const QStringList& extra = {})
    {
        const QString bodyFile = QDir::temp().filePath(QStringLiteral("netapi-body-%1").arg(QCoreApplication::applicationPid()));
        writeFile(bodyFile, body);
        QProcess p;
        p.start("curl", QStringList{"-s", "-i", "-H", "Content-Type: application/json", "--data-binary", "@" + bodyFile}
                            + extra + QStringList{QString("http://127.0.0.1:%1%2").arg(port).arg(path)});
        // Most routes answer from this thread: keep its event loop running.
        if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
            p.kill();
        const QByteArray out = p.readAllStandardOutput();
        Reply r;
        const int split = out.indexOf("\r\n\r\n");
        r.headers = out.left(split);
        r.body = out.mid(split + 4);
        r.status = out.mid(9, 3).toInt();
        return r;
    }
    QStringList recordRows(const QString& where = "1")
    {
        // records reach the file on the record writer's thread
        if (!ParameterManager::getInstance()->waitForRecords(10000))
            return {QStringLiteral("<records still on their way after 10 s>")};
        return sqlitetool::sqlite(inst->filePath("RECORD.db"),
                                  "select recordtype || '|' || remarks from RECORD where " + where + " order by rowid")
            .split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallFolder>();
        oldCwd = QDir::currentPath();
        const QString why = apitest::enterInstallFolder(*inst, QStringLiteral("SN-TEST-1"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        fillLanStrTable();

        net = apitest::makeLoopbackServices();
        host = std::make_shared<TestHost>();
        net->setHost(host);
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
        QVERIFY(net->workApiFunc);
        QCOMPARE(net->deviceName, QString("press-7"));
    }
    void cleanupTestCase()
    {
        net.reset();
        QDir::setCurrent(oldCwd);
    }
    void init()
    {
        net->setWorkTask(false, false, true);
        *host = TestHost();
        ParamGroupSwitch::resetSwitchForTests();
    }

    // ------------------------------------------------------------ body limits

    // No route takes a body over 64 KB: a longer one is refused (413) at its
    // head; one of exactly 64 KB is handled.
    void bodyOverTheRouteLimit_data()
    {
        QTest::addColumn<QString>("path");
        for (const char* route : {"get_product_infos", "production_count_bytime", "get_last_detectinfo",
                                  "get_detected_picture", "get_records", "get_project_list", "set_clear_curcount",
                                  "set_localclock", "change_project", "subscriber_baseinfo"})
            QTest::newRow(route) << QStringLiteral("/v18/http/") + QLatin1String(route);
    }
    void bodyOverTheRouteLimit()
    {
        QFETCH(QString, path);
        const QByteArray start = "{\"pad\":\"";
        const QByteArray at = start + QByteArray(65536 - start.size() - 2, 'p') + "\"}";
        const QByteArray over = start + 'p' + at.mid(start.size());
        // The client waits for the answer to its head, as the refusal there is
        // what is checked. One that sends the body at once may see the
        // connection, closed with its body unread, reset before it reads 413.
        Reply r = curl(path, over, {"-H", "Expect: 100-continue", "--expect100-timeout", "60"});
        QCOMPARE(r.status, 413);
        QCOMPARE(r.text(), QString("Payload Too Large, the limit of this path is 65536\n"));
        if (!path.endsWith("get_product_infos"))
            return;
        r = curl(path, at);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.result().value("device_sn").toString(), QString("SN-TEST-1"));
    }

    // Four clients sending 20 MB JSON bodies over and over: each is refused
    // at its head, the process's peak does not grow by their size, and
    // another client is answered meanwhile.
    void fourLargeBodies()
    {
        const auto residentKb = [](const char* field) {
            QFile status("/proc/self/status");
            status.open(QIODevice::ReadOnly);
            for (const QByteArray& line : status.readAll().split('\n'))
                if (line.startsWith(field))
                    return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLongLong();
            return qint64(-1);
        };
        QFile clear("/proc/self/clear_refs"); // the peak starts from here
        QVERIFY(clear.open(QIODevice::WriteOnly) && clear.write("5") == 1);
        clear.close();
        const qint64 before = residentKb("VmRSS:");
        QProcess peer;
        peer.start("/usr/bin/python3", {qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/tests/httpapi/slowpeer.py",
                                        QString::number(port), "bigjson", "--seconds", "6", "--canary-path",
                                        "/v18/http/get_product_infos", "--canary-limit", "60"});
        // The canary's route answers from this thread: keep its events going.
        QVERIFY(QTest::qWaitFor([&] { return peer.state() == QProcess::NotRunning; }, 180000));
        const QByteArray out = peer.readAllStandardOutput();
        QCOMPARE(peer.exitCode(), 0);
        const QJsonObject seen = QJsonDocument::fromJson(out.split('\n').value(0)).object();
        const QJsonObject canary = seen.value("canary").toObject();
        QVERIFY2(canary.value("count").toInt() > 0, out.constData());
        QCOMPARE(canary.value("statuses").toObject(), (QJsonObject{{"200", canary.value("count").toInt()}}));
        const QJsonObject big = seen.value("bigjson").toObject();
        QVERIFY2(!big.isEmpty() && !big.contains("200"), out.constData());
        const qint64 growthKb = residentKb("VmHWM:") - before;
        QVERIFY2(growthKb < 64 * 1024, qPrintable(QString("peak grew by %1 kB").arg(growthKb)));
    }

    // The idle and head time-outs from the device configuration: a
    // connection that sends nothing is closed after the idle one, which the
    // answers announce; one whose head stops after its request line is closed
    // after the head one.
    void waitSettings_data()
    {
        QTest::addColumn<QString>("key");
        QTest::addColumn<QByteArray>("sent");
        QTest::newRow("idle time-out") << "apiIdleTimeoutSeconds" << QByteArray();
        QTest::newRow("head time-out") << "apiHeadTimeoutSeconds"
                                       << QByteArray("POST /v18/http/get_product_infos HTTP/1.1\r\nHost: x\r\n");
    }
    void waitSettings()
    {
        QFETCH(QString, key);
        QFETCH(QByteArray, sent);
        gpWPara->configJson.insert(key, 1);
        net->initStart();
        gpWPara->configJson.remove(key);
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
        // The close is reported at most once a minute: the time tells which
        // bound closed it.
        g_previousHandler = qInstallMessageHandler(dropClosingReports);
        // Until the server is started anew: its thread may log the close
        // after this end has seen it.
        const auto restoreHandler = qScopeGuard([] { qInstallMessageHandler(g_previousHandler); });
        QTcpSocket idle;
        idle.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(idle.waitForConnected(10000));
        QElapsedTimer elapsed;
        elapsed.start();
        idle.write(sent);
        const bool closed = idle.waitForDisconnected(30000);
        QVERIFY(closed);
        // never before the setting; well before the defaults' 10 s, however
        // busy the machine
        QVERIFY2(elapsed.elapsed() >= 1000 - 100 && elapsed.elapsed() < 8000,
                 qPrintable(QString("closed after %1 ms").arg(elapsed.elapsed())));
        QTcpSocket asking;
        asking.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(asking.waitForConnected(10000));
        asking.write("POST /v18/http/get_product_infos HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
        QByteArray answer;
        // the route answers from this thread: keep its events going
        QVERIFY(QTest::qWaitFor([&] { return (answer += asking.readAll()).contains("\r\n\r\n"); }, 10000));
        QVERIFY2(answer.contains(key == "apiIdleTimeoutSeconds" ? "\r\nKeep-Alive: timeout=1\r\n"
                                                                : "\r\nKeep-Alive: timeout=10\r\n"),
                 answer.constData());
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
    }

    // The bound of a whole request from the device configuration: a body
    // that keeps trickling in is closed at the request time-out, or at the
    // head time-out plus its declared body at the configured rate.
    void requestDeadlineSettings_data()
    {
        QTest::addColumn<QJsonObject>("settings");
        QTest::addColumn<int>("deadlineMs");
        QTest::newRow("request time-out") << QJsonObject{{"apiRequestTimeoutSeconds", 2}} << 2000;
        QTest::newRow("head time-out and body rate")
            << QJsonObject{{"apiHeadTimeoutSeconds", 1}, {"apiBodyRateBytesPerSecond", 60000}} << 2000;
    }
    void requestDeadlineSettings()
    {
        QFETCH(QJsonObject, settings);
        QFETCH(int, deadlineMs);
        for (auto it = settings.constBegin(); it != settings.constEnd(); ++it)
            gpWPara->configJson.insert(it.key(), it.value());
        net->initStart();
        for (const QString& key : settings.keys())
            gpWPara->configJson.remove(key);
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
        // The close is reported at most once a minute, with the library's
        // report of it: the time tells which bound closed it.
        g_previousHandler = qInstallMessageHandler(dropClosingReports);
        QTcpSocket slow;
        slow.connectToHost(QHostAddress::LocalHost, port);
        QVERIFY(slow.waitForConnected(10000));
        slow.write("POST /v18/http/get_product_infos HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                   "Content-Length: 60000\r\n\r\n");
        QElapsedTimer elapsed;
        elapsed.start();
        while (slow.state() == QAbstractSocket::ConnectedState && elapsed.elapsed() < 30000) {
            slow.write(" ");
            slow.waitForDisconnected(200);
        }
        qInstallMessageHandler(g_previousHandler);
        QCOMPARE(slow.state(), QAbstractSocket::UnconnectedState);
        // Never before its bound; and well before the bound of the defaults
        // (about 24 s for this body), however busy the machine.
        QVERIFY2(elapsed.elapsed() >= deadlineMs - 100 && elapsed.elapsed() < 15000,
                 qPrintable(QString("closed after %1 ms").arg(elapsed.elapsed())));
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
    }

    // ------------------------------------------------------------ get_product_infos

    void productInfos_data()
    {
        QTest::addColumn<int>("run");
        QTest::addColumn<int>("result");
        QTest::addColumn<int>("detect");
        QTest::addColumn<bool>("boardLost");
        QTest::addColumn<int>("runStatus");
        QTest::addColumn<int>("detectStatus");
        QTest::newRow("running, passed") << 1 << 1 << 0 << false << 1 << 0;
        QTest::newRow("training") << 2 << 0 << 1 << false << 1 << 0;
        QTest::newRow("stopped, alarm at detect 1") << 3 << 2 << 0 << false << 0 << 1;
        QTest::newRow("alarm at detect 2") << 3 << 2 << 1 << false << 0 << 2;
        QTest::newRow("editing areas") << 1 << 3 << 1 << false << 1 << 0;
        QTest::newRow("running, board link lost") << 1 << 1 << 0 << true << 0 << 0;
    }
    void productInfos()
    {
        QFETCH(int, run);
        QFETCH(int, result);
        QFETCH(int, detect);
        QFETCH(bool, boardLost);
        host->run = run;
        host->result = result;
        host->detect = detect;
        host->boardLost = boardLost;
        ProductionCounts c;
        c.all[0] = 11, c.all[1] = 12, c.all[2] = 99;
        c.fail[0] = 3, c.fail[1] = 4;
        c.allCycle[0] = 5, c.allCycle[5] = 70; // the largest counter lies past the cameras in use
        c.syncNGCycle = 6;
        c.publishWritten();
        // Counted but not yet on the disk: not reported.
        ProductionCounts counted = c;
        counted.all[0] = 12, counted.fail[0] = 4, counted.allCycle[5] = 71, counted.syncNGCycle = 7;
        counted.publish();
        const Reply r = curl("/v18/http/get_product_infos");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(r.header("Access-Control-Allow-Methods"), QByteArray("*"));
        QCOMPARE(r.header("Device-ID"), QByteArray("SN-TEST-1"));
        QCOMPARE(r.json().value("code").toInt(-1), 0);
        QCOMPARE(r.json().value("msg").toString(), QString("OK"));
        const QJsonObject res = r.result();
        QCOMPARE(res.value("camera_count").toInt(), 2);
        QCOMPARE(res.value("device_sn").toString(), QString("SN-TEST-1"));
        QCOMPARE(res.value("device_id").toString(), QString("press-7"));
        QTEST(res.value("run_status").toInt(-1), "runStatus");
        QTEST(res.value("detect_status").toInt(-1), "detectStatus");
        QCOMPARE(res.value("detect_all").toInt(), 70);
        QCOMPARE(res.value("detect_ng").toInt(), 6);
        QCOMPARE(res.value("detect_all_detail").toArray(), (QJsonArray{11, 12}));
        QCOMPARE(res.value("detect_ng_detail").toArray(), (QJsonArray{3, 4}));
    }

    // ------------------------------------------------------------ the API switch

    void apiSwitchOff_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::newRow("get_product_infos") << "/v18/http/get_product_infos" << QByteArray("{}") << 403;
        QTest::newRow("production_count_bytime") << "/v18/http/production_count_bytime" << QByteArray("{}") << 403;
        QTest::newRow("get_last_detectinfo") << "/v18/http/get_last_detectinfo" << QByteArray("{}") << 403;
        QTest::newRow("get_detected_picture") << "/v18/http/get_detected_picture" << QByteArray("{}") << 403;
        QTest::newRow("get_records") << "/v18/http/get_records" << QByteArray("{}") << 403;
        QTest::newRow("set_clear_curcount") << "/v18/http/set_clear_curcount" << QByteArray("{}") << 403;
        QTest::newRow("set_localclock") << "/v18/http/set_localclock" << QByteArray("{}") << 403;
        QTest::newRow("get_project_list") << "/v18/http/get_project_list" << QByteArray("{}") << 200;
        QTest::newRow("change_project") << "/v18/http/change_project" << QByteArray("{\"change_project\":\"\"}") << 403;
    }
    void apiSwitchOff()
    {
        QFETCH(QString, path);
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        net->setWorkTask(false, false, false);
        const Reply r = curl(path, body);
        QCOMPARE(r.status, status);
        if (path.endsWith("change_project")) {
            QCOMPARE(r.text(), QString("工程名为空！")); // checked, not refused by the switch
        } else if (status == 403) {
            QCOMPARE(r.text(), QString("未启用API服务"));
            QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=UTF-8"));
            QVERIFY(!r.hasHeader("Access-Control-Allow-Origin"));
        } else {
            QVERIFY(r.result().contains("project_list"));
        }
    }

    // ------------------------------------------------------------ production_count_bytime

    void productionCountByTime()
    {
        CountGroup g;
        g.groupName = liveSettings().getCurGroupName();
        for (int c = 0; c < 2; ++c) {
            CountCamera cam;
            cam.total = row(100 * (c + 1));
            cam.data << row(10 * (c + 1)) << row(20 * (c + 1));
            g.datas << cam;
        }
        g.total.total = row(1000);
        g.total.data << row(500) << row(600);
        CountGroupList day;
        day.date = "2024-05-01";
        day.groups << g;
        ResStatisticsDatabase worker(nullptr);
        worker.slotSaveRecord(day.date, ResStatisticsParam::StuCountToJson(day), true);

        const Reply r = curl("/v18/http/production_count_bytime",
                             "{\"starttime\":\"2024-05-01 10:20:00\",\"finishtime\":\"2024-05-01 12:05:00\"}");
        QCOMPARE(r.status, 200);
        const QJsonObject res = r.result();
        // Hours 10, 11 and 12 are slots 2 to 4 of a day starting at 8: OK + NG.
        QCOMPARE(res.value("detect_all").toArray(), (QJsonArray{1002 + 2, 1003 + 0, 1004 + 1}));
        QCOMPARE(res.value("detect_ng").toArray(), (QJsonArray{2, 0, 1}));
        QCOMPARE(res.value("detect_all_detail").toArray().size(), 2);
        QCOMPARE(res.value("every_detect").toArray().size(), 2);
        QCOMPARE(res.value("device_sn").toString(), QString("SN-TEST-1"));
        QCOMPARE(res.value("device_id").toString(), QString("press-7"));
    }

    void productionCountRefusals_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("no start") << QByteArray("{\"finishtime\":\"2024-05-01 12:05:00\"}");
        QTest::newRow("no finish") << QByteArray("{\"starttime\":\"2024-05-01 12:05:00\"}");
        QTest::newRow("number") << QByteArray("{\"starttime\":1,\"finishtime\":\"2024-05-01 12:05:00\"}");
        QTest::newRow("bad format") << QByteArray("{\"starttime\":\"2024-05-01\",\"finishtime\":\"2024-05-01 12:05:00\"}");
        QTest::newRow("over a year") << QByteArray("{\"starttime\":\"2020-05-01 00:00:00\",\"finishtime\":\"2024-05-01 12:05:00\"}");
        QTest::newRow("not JSON") << QByteArray("starttime=2024");
    }
    void productionCountRefusals()
    {
        QFETCH(QByteArray, body);
        if (body == "starttime=2024")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("parseAnd2Queue json error:"));
        const Reply r = curl("/v18/http/production_count_bytime", body);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.result(), (QJsonObject{{"errorstring", "参数错误"}}));
    }

    // ------------------------------------------------------------ get_last_detectinfo

    void lastDetectInfo()
    {
        {
            QMutexLocker lock(&net->cacheMutex);
            net->lastDetectInfo.clear();
        }
        Reply r = curl("/v18/http/get_last_detectinfo");
        QCOMPARE(r.status, 403);
        QCOMPARE(r.text(), QString("获取列表为空，需要先检测后获取信息。"));

        KQZ_NETMN::sAPI_LastDetect_Info rec;
        rec.id = "V18_press-7_18f";
        rec.json = QJsonObject{{"uuid", rec.id}, {"detect_result", false}};
        rec.pictures.insert("1;0;0", "/x/alarmimage/camera2/detect1/NG/b.jpg");
        rec.pictures.insert("0;1;1", "/x/alarmimage/camera1/detect2/OK/a.jpg");
        rec.pictures.insert("0;1;1;4", "/x/four-parts.jpg");
        rec.pictures.insert("x;;1", "/x/c.jpg");
        net->lastDetectInfo.setValue(rec);
        r = curl("/v18/http/get_last_detectinfo");
        QCOMPARE(r.status, 200);
        const QJsonObject res = r.result();
        QCOMPARE(res.value("uuid").toString(), rec.id);
        QCOMPARE(res.value("detect_result").toBool(true), false);
        QCOMPARE(res.value("pictures").toArray(),
                 (QJsonArray{QJsonObject{{"camera_index", 0}, {"detect_index", 1}, {"detect_result", true}, {"picture_name", "a.jpg"}},
                             QJsonObject{{"camera_index", 1}, {"detect_index", 0}, {"detect_result", false}, {"picture_name", "b.jpg"}},
                             QJsonObject{{"camera_index", 0}, {"detect_index", 0}, {"detect_result", true}, {"picture_name", "c.jpg"}}}));
        net->lastDetectInfo.clear();
    }

    // ------------------------------------------------------------ get_detected_picture

    void detectedPicture_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QString>("servedFile"); // empty: an error text
        QTest::addColumn<QString>("error");
        QTest::newRow("OK picture") << QByteArray("{\"camera_index\":0,\"detect_index\":1,\"detect_result\":true,\"picture_name\":\"ok.jpg\"}")
                                    << "alarmimage/camera1/detect2/OK/ok.jpg" << "";
        QTest::newRow("NG picture") << QByteArray("{\"camera_index\":1,\"detect_index\":0,\"detect_result\":false,\"picture_name\":\"ng.jpg\"}")
                                    << "alarmimage/camera2/detect1/NG/ng.jpg" << "";
        QTest::newRow("result missing: NG") << QByteArray("{\"camera_index\":1,\"detect_index\":0,\"picture_name\":\"ng.jpg\"}")
                                            << "alarmimage/camera2/detect1/NG/ng.jpg" << "";
        QTest::newRow("camera = count") << QByteArray("{\"camera_index\":2,\"detect_index\":0,\"picture_name\":\"ng.jpg\"}") << ""
                                        << "参数错误";
        QTest::newRow("detect -1") << QByteArray("{\"camera_index\":0,\"detect_index\":-1,\"picture_name\":\"ng.jpg\"}") << ""
                                   << "参数错误";
        QTest::newRow("detect = count") << QByteArray("{\"camera_index\":0,\"detect_index\":2,\"picture_name\":\"ng.jpg\"}") << ""
                                        << "参数错误";
        QTest::newRow("missing file") << QByteArray("{\"camera_index\":0,\"detect_index\":1,\"detect_result\":true,\"picture_name\":\"none.jpg\"}")
                                      << "" << "未查询到图片";
        QTest::newRow("up and across") << QByteArray("{\"camera_index\":1,\"detect_index\":0,\"picture_name\":\"../../../camera1/detect2/OK/ok.jpg\"}")
                                       << "" << "未查询到图片";
        QTest::newRow("absolute") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"/etc/passwd\"}") << ""
                                  << "未查询到图片";
        QTest::newRow("encoded") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"..%2F..%2Fsecret.txt\"}")
                                 << "" << "未查询到图片";
        QTest::newRow("backslash") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"..\\\\secret.txt\"}")
                                   << "" << "未查询到图片";
        QTest::newRow("NUL") << QByteArray("{\"camera_index\":1,\"detect_index\":0,\"picture_name\":\"ng.jpg\\u0000.txt\"}") << ""
                             << "未查询到图片";
        QTest::newRow("dot dot") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"..\"}") << ""
                                 << "未查询到图片";
        QTest::newRow("the folder") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\".\"}") << ""
                                    << "未查询到图片";
        QTest::newRow("link out") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"out.jpg\"}") << ""
                                  << "未查询到图片";
        QTest::newRow("a folder") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"sub\"}") << ""
                                  << "未查询到图片";
        // A link is not followed, also one that stays inside the folder.
        QTest::newRow("link inside") << QByteArray("{\"camera_index\":1,\"detect_index\":0,\"picture_name\":\"again.jpg\"}")
                                     << "" << "未查询到图片";
        QTest::newRow("folder link out") << QByteArray("{\"camera_index\":1,\"detect_index\":1,\"picture_name\":\"secret.txt\"}")
                                         << "" << "未查询到图片";
        QTest::newRow("a FIFO") << QByteArray("{\"camera_index\":0,\"detect_index\":0,\"picture_name\":\"pipe.jpg\"}") << ""
                                << "未查询到图片";
    }
    void detectedPicture()
    {
        QFETCH(QByteArray, body);
        QFETCH(QString, servedFile);
        QFETCH(QString, error);
        writeFile(inst->filePath("alarmimage/camera1/detect2/OK/ok.jpg"), jpegBytes(3));
        writeFile(inst->filePath("alarmimage/camera2/detect1/NG/ng.jpg"), jpegBytes(5));
        writeFile(inst->filePath("alarmimage/camera2/detect1/NG/ng.jpg.txt"), "next to it");
        writeFile(inst->filePath("secret.txt"), "outside");
        QDir().mkpath(inst->filePath("alarmimage/camera1/detect1/NG/sub"));
        QFile::remove(inst->filePath("alarmimage/camera1/detect1/NG/out.jpg"));
        QVERIFY(QFile::link(inst->filePath("secret.txt"), inst->filePath("alarmimage/camera1/detect1/NG/out.jpg")));
        QFile::remove(inst->filePath("alarmimage/camera2/detect1/NG/again.jpg"));
        QVERIFY(QFile::link(inst->filePath("alarmimage/camera2/detect1/NG/ng.jpg"),
                            inst->filePath("alarmimage/camera2/detect1/NG/again.jpg")));
        QDir().mkpath(inst->filePath("alarmimage/camera2/detect2"));
        QFile::remove(inst->filePath("alarmimage/camera2/detect2/NG"));
        QVERIFY(QFile::link(inst->path(), inst->filePath("alarmimage/camera2/detect2/NG")));
        const QByteArray fifo = QFile::encodeName(inst->filePath("alarmimage/camera1/detect1/NG/pipe.jpg"));
        QVERIFY(QFileInfo::exists(fifo) || ::mkfifo(fifo.constData(), 0600) == 0);
        const Reply r = curl("/v18/http/get_detected_picture", body);
        QCOMPARE(r.status, 200);
        if (servedFile.isEmpty()) {
            QCOMPARE(r.result(), (QJsonObject{{"errorstring", error}}));
            QCOMPARE(r.json().value("code").toInt(-1), 0);
            return;
        }
        QCOMPARE(r.header("Content-Type"), QByteArray("image/jpeg"));
        QCOMPARE(r.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(sha256(r.body), sha256(readFile(inst->filePath(servedFile))));
    }

    // The picture is answered while the GUI thread is held: this thread
    // waits for curl without running its event loop.
    void detectedPictureWithTheGuiThreadHeld()
    {
        const QByteArray jpeg = jpegBytes(7, 640, 480);
        writeFile(inst->filePath("alarmimage/camera1/detect1/OK/held.jpg"), jpeg);
        const QString bodyFile = inst->filePath("held-body.json");
        writeFile(bodyFile, "{\"camera_index\":0,\"detect_index\":0,\"detect_result\":true,\"picture_name\":\"held.jpg\"}");
        QProcess p;
        p.start("curl", {"-s", "--max-time", "60", "-H", "Content-Type: application/json", "--data-binary", "@" + bodyFile,
                         QString("http://127.0.0.1:%1/v18/http/get_detected_picture").arg(port)});
        QVERIFY(p.waitForStarted(10000));
        QVERIFY2(p.waitForFinished(20000), "no answer while the GUI thread was held");
        QCOMPARE(sha256(p.readAllStandardOutput()), sha256(jpeg));
    }

    // ------------------------------------------------------------ get_records

    void records_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("rows"); // "time|operator|remarks|type"
        const QString none = QCoreApplication::translate("QObject", "未登录");
        QTest::newRow("inclusive bounds")
            << QByteArray("{\"datetime_start\":\"2024-03-01 08:00:00\",\"datetime_end\":\"2024-03-01 09:30:05\"}")
            << QStringList{"2024-03-01 08:00:00|admin|start|info", "2024-03-01 08:15:00|admin|quote ' and %s|operate",
                           "2024-03-01 09:30:05|" + none + "|clear|API"};
        QTest::newRow("across midnight, type all")
            << QByteArray("{\"datetime_start\":\"2024-03-01 23:00:00\",\"datetime_end\":\"2024-03-02 00:30:00\",\"recordtype\":\"all\"}")
            // A time stored in another form compares as text (and shows as midnight).
            << QStringList{"2024-03-01 23:59:59|root|late|run", "2024-03-01 00:00:00|root|odd time|run",
                           "2024-03-02 00:00:00|root|midnight|set"};
        QTest::newRow("one type")
            << QByteArray("{\"datetime_start\":\"2024-03-01 00:00:00\",\"datetime_end\":\"2024-03-02 23:00:00\",\"recordtype\":\"run\"}")
            << QStringList{"2024-03-01 23:59:59|root|late|run", "2024-03-01 00:00:00|root|odd time|run"};
        QTest::newRow("no operator")
            << QByteArray("{\"datetime_start\":\"2024-03-01 00:00:00\",\"datetime_end\":\"2024-03-02 23:00:00\",\"operator\":\"\"}")
            << QStringList{"2024-03-01 09:30:05|" + none + "|clear|API"};
        QTest::newRow("operator all, type all")
            << QByteArray("{\"datetime_start\":\"2024-03-01 08:00:01\",\"datetime_end\":\"2024-03-01 09:30:04\",\"operator\":\"all\",\"recordtype\":\"all\"}")
            << QStringList{"2024-03-01 08:15:00|admin|quote ' and %s|operate"};
        QTest::newRow("injection text is a value")
            << QByteArray("{\"datetime_start\":\"2024-03-01 00:00:00\",\"datetime_end\":\"2024-03-02 23:00:00\",\"recordtype\":\"run' OR '1'='1\"}")
            << QStringList{};
    }
    void records()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, rows);
        const QString none = QCoreApplication::translate("QObject", "未登录");
        const QString fill = QString("delete from RECORD; insert into RECORD (date, recordtime, recordpassword, remarks, recordtype) values "
                                     "('2024-02-29', '23.59.59', 'admin', 'before', 'info'),"
                                     "('2024-03-01', '08.00.00', 'admin', 'start', 'info'),"
                                     "('2024-03-01', '08.15.00', 'admin', 'quote '' and %s', 'operate'),"
                                     "('2024-03-01', '09.30.05', '%1', 'clear', 'API'),"
                                     "('2024-03-01', '09.30.06', 'admin', 'after', 'info'),"
                                     "('2024-03-01', '23.59.59', 'root', 'late', 'run'),"
                                     "('2024-03-02', '00.00.00', 'root', 'midnight', 'set'),"
                                     "('2024-03-03', '00.00.00', 'root', 'later', 'set'),"
                                     "('2024-03-01', '9.5.1', 'root', 'odd time', 'run');")
                                 .arg(none);
        QCOMPARE(sqlitetool::sqlite(inst->filePath("RECORD.db"), fill), QString());
        const Reply r = curl("/v18/http/get_records", body);
        QCOMPARE(r.status, 200);
        QStringList got;
        for (const QJsonValue& v : r.result().value("record").toArray()) {
            QStringList cells;
            for (const QJsonValue& c : v.toArray())
                cells << c.toString();
            got << cells.join('|');
        }
        QCOMPARE(got, rows);
    }

    // One answer holds at most 10000 rows, whatever a day holds (a peer may
    // have flooded it): it ends on a whole second and says where the rest
    // begins; asked from there, the rest comes, no row twice. A second of
    // more rows than an answer holds is cut, and the rest begins at the
    // second after it.
    void recordsInAnswersOfBoundedSize_data()
    {
        QTest::addColumn<QString>("fill");
        QTest::addColumn<int>("first");
        QTest::addColumn<QString>("next");
        QTest::addColumn<int>("rest");
        // sqlite's printf: its place markers are not QString::arg's.
        const QString time = "printf('%02d.%02d.%02d', i / 3600, i / 60 % 60, i % 60)";
        QTest::newRow("cut inside a second")
            << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 9998) "
               "INSERT INTO RECORD (date, recordtime, recordpassword, remarks, recordtype) SELECT '2024-04-01', "
                   + time + ", 'admin', 'row ' || i, 'operate' FROM n; "
                   "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 5) "
                   "INSERT INTO RECORD (date, recordtime, recordpassword, remarks, recordtype) SELECT '2024-04-01', "
                   "'02.46.39', 'admin', 'last ' || i, 'operate' FROM n;"
            << 9998 << "2024-04-01 02:46:39" << 5;
        QTest::newRow("a second of more rows than an answer holds")
            << "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 10001) "
               "INSERT INTO RECORD (date, recordtime, recordpassword, remarks, recordtype) SELECT '2024-04-01', "
               "'08.00.00', 'admin', 'row ' || i, 'operate' FROM n;"
            << 10000 << "2024-04-01 08:00:01" << 0;
    }
    void recordsInAnswersOfBoundedSize()
    {
        QFETCH(QString, fill);
        QFETCH(int, first);
        QFETCH(QString, next);
        QFETCH(int, rest);
        QCOMPARE(sqlitetool::sqlite(inst->filePath("RECORD.db"), "delete from RECORD; " + fill), QString());
        const auto ask = [this](const QString& from) {
            return curl("/v18/http/get_records",
                        QString("{\"datetime_start\":\"%1\",\"datetime_end\":\"2024-04-01 23:59:59\"}").arg(from).toUtf8());
        };
        Reply r = ask("2024-04-01 00:00:00");
        QCOMPARE(r.status, 200);
        const QJsonArray rows = r.result().value("record").toArray();
        QCOMPARE(rows.size(), first);
        QCOMPARE(r.result().value("record_more").toBool(), true);
        QCOMPARE(r.result().value("record_next").toString(), next);
        QVERIFY(rows.last().toArray().at(0).toString() < next);
        r = ask(next);
        QCOMPARE(r.status, 200);
        const QJsonArray more = r.result().value("record").toArray();
        QCOMPARE(more.size(), rest);
        QVERIFY(!r.result().contains("record_more"));
        QSet<QString> seen;
        for (const QJsonValue& v : rows)
            seen << v.toArray().at(2).toString();
        for (const QJsonValue& v : more)
            QVERIFY2(!seen.contains(v.toArray().at(2).toString()), qPrintable(v.toArray().at(2).toString()));
    }

    void recordsBadTime()
    {
        const Reply r = curl("/v18/http/get_records",
                             "{\"datetime_start\":\"2024-03-01 08:00\",\"datetime_end\":\"2024-03-01 09:30:05\"}");
        QCOMPARE(r.result(), (QJsonObject{{"errorstring", "错误的时间格式"}}));
    }

    // ------------------------------------------------------------ get_project_list

    void projectList()
    {
        QDir(inst->filePath("paraGroup")).removeRecursively();
        for (const char* g : {"default", "Default", "a.b", ".hidden", "zeta"})
            QVERIFY(QDir().mkpath(inst->filePath(QString("paraGroup/") + g)));
        const Reply r = curl("/v18/http/get_project_list");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QCOMPARE(r.result().value("project_list").toArray(), (QJsonArray{"a", "Default", "zeta"}));
        QCOMPARE(r.result().value("cur_project").toString(), liveSettings().getCurGroupName());
    }

    // ------------------------------------------------------------ set_clear_curcount

    void clearCounters()
    {
        ProductionCounts c;
        for (int i = 0; i < 8; ++i)
            c.all[i] = c.fail[i] = c.allCycle[i] = c.failCycle[i] = i + 1;
        c.syncNG = 9;
        c.syncNGCycle = 10;
        c.publish();
        const QStringList before = recordRows("recordtype = 'API'");
        const Reply r = curl("/v18/http/set_clear_curcount");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.body, QByteArray("{\"code\":0,\"msg\":\"OK\",\"result\":{}}"));
        QVERIFY(!r.hasHeader("Access-Control-Allow-Origin"));
        QVERIFY(ProductionCounts::current() == ProductionCounts());
        QCOMPARE(host->countWrites, 1);
        QCOMPARE(recordRows("recordtype = 'API'"), before + QStringList{"API|API: 清除计数 (127.0.0.1)"});
    }

    // While the counts cannot be saved a clear would come back after a power
    // cut: it is refused, the client is told, nothing is cleared or written.
    void clearRefusedWhileCountsCannotBeSaved()
    {
        ProductionCounts c;
        c.all[0] = c.allCycle[0] = 7;
        c.publish();
        host->refuseClear = true;
        const auto allowAgain = qScopeGuard([this] { host->refuseClear = false; });
        const QStringList before = recordRows("recordtype = 'API'");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set_clear_curcount from .* refused"));
        const Reply r = curl("/v18/http/set_clear_curcount");
        QCOMPARE(r.status, 200);
        QCOMPARE(r.result().value("result").toString(), QString::fromUtf8("计数无法保存，计数未清零"));
        QVERIFY(ProductionCounts::current() == c);
        QCOMPARE(host->countWrites, 0);
        QCOMPARE(recordRows("recordtype = 'API'"), before);
    }

    // Through the cycle a clear is answered once it is on the disk: while
    // the writer stalls inside the cleared turn the client waits (another
    // client is answered meanwhile), and at the answer count.ini or its
    // journal holds the cleared counts and the clearing is recorded. With
    // the disk refusing from the clear on (nothing refused before) it is
    // answered as refused, nothing is recorded, and the counts stay and are
    // saved as a later turn once the disk takes them.
    // A stall past the bound after which the counts go on in memory shows
    // the counts before the clear meanwhile, not the cleared ones.
    void clearThroughTheCycleAnsweredOnceOnTheDisk_data()
    {
        QTest::addColumn<bool>("diskRefuses");
        QTest::addColumn<bool>("pastMemoryBound");
        QTest::newRow("the writer stalls, then lands") << false << false;
        QTest::newRow("the writer stalls past the memory bound, then lands") << false << true;
        QTest::newRow("the disk refuses from the clear on") << true << false;
    }
    void clearThroughTheCycleAnsweredOnceOnTheDisk()
    {
        QFETCH(bool, diskRefuses);
        QFETCH(bool, pastMemoryBound);
        HeldCycle held;
        net->setHost(std::make_shared<MouldCycleApiHost>(&held.cycle, [] {}));
        const auto hostBack = qScopeGuard([this] { net->setHost(host); });
        const QString countFile = held.cycle.countFile();
        const ProductionCounts counted = held.counted;
        QVERIFY(held.countedOnTheDisk());
        const quint64 turnBefore = CountStore(countFile).read().turn;
        const QStringList before = recordRows("recordtype = 'API'");

        std::unique_ptr<CurlClear> clear;
        if (!diskRefuses) {
            held.arm();
            clear.reset(new CurlClear(port));
            QVERIFY(clear->started());
            QVERIFY(held.turnHeld()); // the cleared turn
            QVERIFY(ProductionCounts::current() == ProductionCounts());
            if (pastMemoryBound)
                QTRY_VERIFY_WITH_TIMEOUT(ReportGate::countingInMemoryNow(), 30000);
            const Reply infos = curl("/v18/http/get_product_infos");
            QCOMPARE(infos.status, 200);
            QCOMPARE(infos.result().value("detect_all").toInt(), 12);
            QVERIFY2(!clear->finished(), "answered before the clear was on the disk");
            QVERIFY(CountStore(countFile).readNewest().reading.counts == counted);
            held.letGo();
            QVERIFY(clear->finishesWithin(60000));
            QVERIFY(CountStore(countFile).readNewest().reading.counts == ProductionCounts());
            const QByteArray out = clear->output();
            QVERIFY2(out.startsWith("HTTP/1.1 200"), out.constData());
            QVERIFY2(out.endsWith("{\"code\":0,\"msg\":\"OK\",\"result\":{}}"), out.constData());
            QCOMPARE(recordRows("recordtype = 'API'"), before + QStringList{"API|API: 清除计数 (127.0.0.1)"});
            return;
        }
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString&) {}); // the refusals, told on purpose
        const auto logBack = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        {
            const NoFileGrows full; // a disk that has just filled
            clear.reset(new CurlClear(port));
            QVERIFY(clear->started());
            QVERIFY(clear->finishesWithin(60000));
            QVERIFY(ProductionCounts::current() == counted);
        }
        const QByteArray out = clear->output();
        QVERIFY2(out.startsWith("HTTP/1.1 200"), out.constData());
        QVERIFY2(out.contains(QString::fromUtf8("计数无法保存，计数未清零").toUtf8()), out.constData());
        QTRY_VERIFY_WITH_TIMEOUT(CountStore(countFile).read().turn > turnBefore, 20000);
        QVERIFY(CountStore(countFile).read().counts == counted);
        QCOMPARE(recordRows("recordtype = 'API'"), before);
    }

    // Clears asked through the API while one is on its way join it, from the
    // same address on a new connection and from another address: none is
    // answered while the cleared turn waits at the disk, each is told its
    // outcome once it lands, that one turn holds them all, and each leaves
    // its record.
    void clearsAskedWhileOneIsOnItsWayJoinIt()
    {
        HeldCycle held;
        net->setHost(std::make_shared<MouldCycleApiHost>(&held.cycle, [] {}));
        const auto hostBack = qScopeGuard([this] { net->setHost(host); });
        const QString countFile = held.cycle.countFile();
        QVERIFY(held.countedOnTheDisk());
        const quint64 turnBefore = CountStore(countFile).read().turn;
        const QStringList before = recordRows("recordtype = 'API'");

        const KeptLines log;
        held.arm();
        CurlClear first(port);
        QVERIFY(first.started());
        QVERIFY(held.turnHeld()); // the cleared turn
        CurlClear sameAddress(port);
        CurlClear otherAddress(port, "127.0.0.2");
        QVERIFY(sameAddress.started() && otherAddress.started());
        // Both taken by the cycle, or one answered before the first landed.
        QVERIFY(QTest::qWaitFor(
            [&] {
                return KeptLines::count("counters: the clear joins the one on its way") == 2 || sameAddress.finished()
                       || otherAddress.finished();
            },
            30000));
        QVERIFY2(!sameAddress.finished(), sameAddress.output().constData());
        QVERIFY2(!otherAddress.finished(), otherAddress.output().constData());
        QVERIFY2(!first.finished(), first.output().constData());
        QVERIFY(CountStore(countFile).readNewest().reading.counts == held.counted);

        held.letGo();
        for (CurlClear* asked : {&first, &sameAddress, &otherAddress}) {
            QVERIFY(asked->finishesWithin(60000));
            const QByteArray out = asked->output();
            QVERIFY2(out.startsWith("HTTP/1.1 200"), out.constData());
            QVERIFY2(out.endsWith("{\"code\":0,\"msg\":\"OK\",\"result\":{}}"), out.constData());
        }
        const CountStore::Reading onDisk = CountStore(countFile).read();
        QVERIFY(onDisk.counts == ProductionCounts());
        QCOMPARE(onDisk.turn, turnBefore + 1);
        QStringList added = recordRows("recordtype = 'API'").mid(before.size());
        added.sort();
        QCOMPARE(added, (QStringList{"API|API: 清除计数 (127.0.0.1)", "API|API: 清除计数 (127.0.0.1)",
                                     "API|API: 清除计数 (127.0.0.2)"}));
    }

    // The operation log of an English monitor reads English.
    void apiRecordsInTheUiLanguage()
    {
        RecordingCommandRunner runner;
        runner.handler = [](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            return r;
        };
        ScopedCommandRunner scope(&runner);
        const int saved = gLan;
        gLan = 1;
        const QStringList before = recordRows("recordtype = 'API'");
        QCOMPARE(curl("/v18/http/set_clear_curcount").status, 200);
        QCOMPARE(curl("/v18/http/set_localclock", "{\"datetime\":\"2024-06-05 07:08:09\"}").status, 200);
        gLan = saved;
        const QStringList added{"API|API: counters cleared (127.0.0.1)",
                                "API|API: system time set to 2024-06-05 07:08:09 (127.0.0.1)"};
        QCOMPARE(recordRows("recordtype = 'API'"), before + added);
    }

    // ------------------------------------------------------------ set_localclock

    void localClock_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("dateExit");
        QTest::addColumn<QString>("result");
        QTest::addColumn<QStringList>("calls");
        QTest::newRow("set") << QByteArray("{\"datetime\":\"2024-06-05 07:08:09\"}") << 0 << "success"
                             << QStringList{"date -s 2024-06-05 07:08:09", "hwclock --systohc"};
        QTest::newRow("no leading zeros") << QByteArray("{\"datetime\":\"2024-6-5 7:08:09\"}") << 0 << "时间格式错误"
                                          << QStringList{};
        QTest::newRow("missing") << QByteArray("{}") << 0 << "时间格式错误" << QStringList{};
        QTest::newRow("not a text") << QByteArray("{\"datetime\":20240605}") << 0 << "时间格式错误" << QStringList{};
        QTest::newRow("date fails") << QByteArray("{\"datetime\":\"2024-06-05 07:08:09\"}") << 1 << "设置时间失败"
                                    << QStringList{"date -s 2024-06-05 07:08:09"};
    }
    void localClock()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, dateExit);
        QFETCH(QString, result);
        QFETCH(QStringList, calls);
        RecordingCommandRunner runner;
        runner.handler = [dateExit](const QString& program, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = program == "date" ? dateExit : 0;
            return r;
        };
        ScopedCommandRunner scope(&runner);
        if (dateExit != 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("set_localclock: date -s 2024-06-05 07:08:09 failed"));
        const int recordsBefore = recordRows("recordtype = 'API'").size();
        const Reply r = curl("/v18/http/set_localclock", body);
        QCOMPARE(r.status, 200);
        QCOMPARE(r.result(), (QJsonObject{{"result", result}}));
        QCOMPARE(r.header("Access-Control-Allow-Origin"), QByteArray("*"));
        QStringList got;
        for (const auto& c : runner.calls())
            got << c.joined();
        QCOMPARE(got, calls);
        const QStringList after = recordRows("recordtype = 'API'");
        if (result == "success")
            QCOMPARE(after.value(after.size() - 1), QString("API|API: 修改系统时间,2024-06-05 07:08:09 (127.0.0.1)"));
        else
            QCOMPARE(after.size(), recordsBefore);
    }

    // ------------------------------------------------------------ change_project

    void changeProjectChecks_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("text");
        QTest::addColumn<QString>("switchedTo"); // empty: nothing switched
        QTest::addColumn<bool>("apiOn");
        QTest::newRow("empty") << QByteArray("{\"change_project\":\"\"}") << 403 << "工程名为空！" << "" << true;
        QTest::newRow("missing") << QByteArray("{}") << 403 << "工程名为空！" << "" << true;
        QTest::newRow("number") << QByteArray("{\"change_project\":7}") << 403 << "工程名为空！" << "" << true;
        QTest::newRow("blank") << QByteArray("{\"change_project\":\"a b\"}") << 403 << "工程名格式错误！" << "" << true;
        QTest::newRow("path") << QByteArray("{\"change_project\":\"../x\"}") << 403 << "工程名格式错误！" << "" << true;
        QTest::newRow("other case") << QByteArray("{\"change_project\":\"Mould_a\"}") << 403 << "需要切换的工程不存在！" << "" << true;
        QTest::newRow("no PARAM.db") << QByteArray("{\"change_project\":\"empty-group\"}") << 403 << "需要切换的工程不存在！" << "" << true;
        QTest::newRow("a group") << QByteArray("{\"change_project\":\"mould_a\"}") << 200 << "切换成功，正在重启中！" << "mould_a" << true;
        QTest::newRow("a group, API off") << QByteArray("{\"change_project\":\"mould_a\"}") << 200 << "切换成功，正在重启中！"
                                          << "mould_a" << false;
        QTest::newRow("default") << QByteArray("{\"change_project\":\"default\"}") << 200 << "切换成功，正在重启中！" << "default" << true;
    }
    void changeProjectChecks()
    {
        QFETCH(QByteArray, body);
        QFETCH(int, status);
        QFETCH(QString, text);
        QFETCH(QString, switchedTo);
        QFETCH(bool, apiOn);
        net->setWorkTask(false, false, apiOn);
        QDir(inst->filePath("paraGroup")).removeRecursively();
        for (const char* g : {"default", "empty-group", "mould_a", "Zed"})
            QVERIFY(QDir().mkpath(inst->filePath(QString("paraGroup/") + g)));
        for (const char* g : {"default", "mould_a", "Zed"})
            writeFile(inst->filePath(QString("paraGroup/%1/PARAM.db").arg(g)), "db");
        const Reply r = curl("/v18/http/change_project", body);
        QCOMPARE(r.status, status);
        QCOMPARE(r.text(), text);
        QCOMPARE(r.header("Content-Type"), QByteArray("text/html; charset=UTF-8"));
        if (switchedTo.isEmpty()) {
            QCOMPARE(host->switches.size(), 0);
            return;
        }
        QTRY_COMPARE(host->switches.size(), 1);
        // The stored index: the place in the full listing (case-sensitive name order).
        const QStringList all{"Zed", "default", "empty-group", "mould_a"};
        QCOMPARE(host->switches.first().first, all.indexOf(switchedTo));
        QCOMPARE(host->switches.first().second, QString("API 127.0.0.1"));
    }

    // The real switch through the cycle engine: index saved, template folders
    // replaced, the group's files copied, databases closed, then sync and
    // reboot, in that order. Last: the databases stay closed.
    void changeProjectSwitchesThroughTheCycle()
    {
        QDir(inst->filePath("paraGroup")).removeRecursively();
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/mould_b")));
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/default")));
        QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath("paraGroup/mould_b/PARAM.db")));
        writeFile(inst->filePath("paraGroup/mould_b/cammer11/template0.bmp"), "group template");
        writeFile(inst->filePath("cammer11/template0.bmp"), "old template");
        MouldCycle cycle{CycleServices()};
        auto cycleHost = std::make_shared<MouldCycleApiHost>(&cycle, [] {});
        net->setHost(cycleHost);
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        const Reply r = curl("/v18/http/change_project", "{\"change_project\":\"mould_b\"}");
        QCOMPARE(r.status, 200);
        QTRY_COMPARE(runner.joinedCalls(), (QStringList{"sync", "reboot"}));
        QCOMPARE(readFile(inst->filePath("sysadd.txt")).trimmed(), QByteArray("1"));
        QCOMPARE(readFile(inst->filePath("cammer11/template0.bmp")), QByteArray("group template"));
        QCOMPARE(gpWPara->curGroupIndex, 1);
        QCOMPARE(gpWPara->getCurGroupName(), QString("mould_b"));
        QCOMPARE(recordRows("recordtype = 'operate'").value(recordRows("recordtype = 'operate'").size() - 1),
                 "operate|" + lanStr(286).arg("mould_b") + " (API 127.0.0.1)");
        net->setHost(host);
    }

    // Switches asked while one is on its way, its group's files held by the
    // disk (the settings store's thread held): the screen says at once that
    // the restart waits for the storage device; one to the same group is
    // answered as the first and joins it, one to another group is refused;
    // the files are copied once and the device restarts once.
    void aSecondSwitchJoinsTheFirst()
    {
        QDir(inst->filePath("paraGroup")).removeRecursively();
        for (const char* g : {"default", "mould_b", "mould_c"}) {
            QVERIFY(QDir().mkpath(inst->filePath(QString("paraGroup/") + g)));
            QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath(QString("paraGroup/%1/PARAM.db").arg(g))));
        }
        writeFile(inst->filePath("paraGroup/mould_b/copies.txt"), "b");
        writeFile(inst->filePath("paraGroup/mould_c/copies.txt"), "c");
        QFile::remove(inst->filePath("copies.txt"));
        MouldCycle cycle{CycleServices()};
        auto cycleHost = std::make_shared<MouldCycleApiHost>(&cycle, [] {});
        net->setHost(cycleHost);
        const auto hostBack = qScopeGuard([this] { net->setHost(host); });
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        NoticesSeen notices;
        const int records = recordRows("recordtype = 'operate'").size();
        DiskStore& store = ParameterManager::getInstance()->settingsStore();
        HeldStore held(store);
        QVERIFY(held.holds(10000));

        QCOMPARE(curl("/v18/http/change_project", "{\"change_project\":\"mould_b\"}").status, 200);
        QTRY_COMPARE_WITH_TIMEOUT(notices.notices().size(), 1, 10000);
        QVERIFY2(notices.notices().first().contains(QString::fromUtf8("重启正在等待存储设备")),
                 qPrintable(notices.notices().first()));
        const Reply again = curl("/v18/http/change_project", "{\"change_project\":\"mould_b\"}");
        QCOMPARE(again.status, 200);
        QCOMPARE(again.text(), QString("切换成功，正在重启中！"));
        const Reply other = curl("/v18/http/change_project", "{\"change_project\":\"mould_c\"}");
        QCOMPARE(other.status, 403);
        QCOMPARE(other.text(), QString("其他工程正在切换中，设备即将重启！"));
        // The device's commands, without the platform link's own.
        const auto restarts = [&runner] {
            return runner.joinedCalls().filter(QRegularExpression(QStringLiteral("^(sync|reboot)$")));
        };
        QCOMPARE(restarts(), QStringList());

        held.letGo();
        QVERIFY(store.settle(30000));
        QTRY_COMPARE(restarts(), (QStringList{"sync", "reboot"}));
        QCOMPARE(readFile(inst->filePath("copies.txt")), QByteArray("b"));
        QTRY_COMPARE(recordRows("recordtype = 'operate'").size(), records + 1);
        QCOMPARE(notices.notices().size(), 1);
    }

    // A switch whose files could not all be copied (a file stands where the
    // group has a folder) is told as the screen's restore tells it, and the
    // device restarts all the same.
    void changeProjectWithAnIncompleteCopyIsToldThenRestarts()
    {
        struct Prompt : UserPrompt
        {
            QStringList warnings;
            void warn(const QString& text) override { warnings << text; }
        } prompt;
        UserPrompt::setInstance(&prompt);
        const auto restore = qScopeGuard([] { UserPrompt::setInstance(nullptr); });
        QDir(inst->filePath("paraGroup")).removeRecursively();
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/default")));
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/mould_c")));
        QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath("paraGroup/mould_c/PARAM.db")));
        writeFile(inst->filePath("paraGroup/mould_c/extra/notes.txt"), "a folder of the group");
        writeFile(inst->filePath("extra"), "a file where the group has a folder");
        MouldCycle cycle{CycleServices()};
        auto cycleHost = std::make_shared<MouldCycleApiHost>(&cycle, [] {});
        net->setHost(cycleHost);
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("copying parameter group .*mould_c.* was incomplete"));
        const Reply r = curl("/v18/http/change_project", "{\"change_project\":\"mould_c\"}");
        QCOMPARE(r.status, 200);
        QTRY_COMPARE(runner.joinedCalls(), (QStringList{"sync", "reboot"}));
        QCOMPARE(prompt.warnings, QStringList{QStringLiteral("参数组还原不完整，设备将重启！")});
        QFile::remove(inst->filePath("extra"));
        net->setHost(host);
    }
};

QTEST_MAIN(TstNetApiRoutes)
#include "tst_netapi_routes.moc"
