// Figures of the platform link and the subscriber pushes, each beside a
// reference measured in the same run:
//  - GUI-thread time of the link tick with the stand-in agent present, and
//    with no agent (refused reconnects, restarts held by the back-off; the
//    commands are only recorded), against one refused loopback connect;
//  - cycle end -> receipt at a stand-in subscriber (p50/p99) with 1 and 8
//    subscribers, against a direct POST to the same subscriber.
//
//   bench_platformlink            full run
//   bench_platformlink --smoke    short run, to see that it runs

#include "apitestfolder.h"
#include "commandrunner.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QJsonArray>
#include <QJsonDocument>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QTest>

#include <algorithm>
#include <functional>
#include <cstdio>
#include <memory>

namespace {

bool g_smoke = false;
const QString kSource = qEnvironmentVariable("CORVANE_SOURCE_DIR");

double percentile(QVector<double> v, double p)
{
    if (v.isEmpty())
        return 0;
    std::sort(v.begin(), v.end());
    return v.at(qMin(v.size() - 1, int(p * v.size())));
}

int freePort()
{
    QTcpServer s;
    s.listen(QHostAddress::LocalHost, 0);
    return s.serverPort();
}

// Waits for the condition; says so when it did not come.
void waitFor(const std::function<bool()>& done, int ms, const char* what)
{
    if (!QTest::qWaitFor(done, ms))
        std::fprintf(stderr, "time-out waiting for %s\n", what);
}

double nowMs()
{
    return double(QDateTime::currentMSecsSinceEpoch());
}

// Milliseconds of one refused loopback connect, blocking as the reconnect is.
double refusedConnectMs(int port)
{
    QElapsedTimer t;
    t.start();
    QTcpSocket s;
    s.connectToHost(QHostAddress::LocalHost, quint16(port));
    s.waitForConnected(1000);
    return t.nsecsElapsed() / 1e6;
}

QVector<double> tickTimes(KQZ_NETMN* net, int ticks)
{
    QVector<double> out;
    for (int i = 0; i < ticks; ++i) {
        QElapsedTimer t;
        t.start();
        net->agentLink->SlotTimerHB();
        out << t.nsecsElapsed() / 1e6;
        QTest::qWait(net->timing().tickMs);
    }
    return out;
}

void report(const char* what, const QVector<double>& v, double reference, const char* refWhat)
{
    const double p50 = percentile(v, 0.5), p99 = percentile(v, 0.99);
    std::printf("%-44s p50 %8.3f ms  p99 %8.3f ms | %-28s %8.3f ms | ratio p50/ref %.2f\n", what, p50, p99, refWhat,
                reference, reference > 0 ? p50 / reference : 0.0);
}

struct Subscriber
{
    QProcess proc;
    QString log;
    int port = 0;
    bool start(const QString& logPath)
    {
        log = logPath;
        proc.start("/usr/bin/python3", {kSource + "/tools/platformlink/subscriber_standin.py", "--log", logPath});
        if (proc.waitForStarted(10000) && proc.waitForReadyRead(20000))
            port = proc.readLine().trimmed().toInt();
        return port > 0;
    }
    ~Subscriber()
    {
        proc.closeWriteChannel();
        if (!proc.waitForFinished(5000))
            proc.kill();
    }
    // Receipt times (ms since the epoch) of the POSTs logged so far.
    QVector<double> receipts() const
    {
        QVector<double> out;
        QFile f(log);
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n'))
                if (!line.isEmpty())
                    out << QJsonDocument::fromJson(line).object().value("t").toDouble() * 1000.0;
        return out;
    }
};

void registerSubscriber(int apiPort, int port)
{
    QProcess p;
    p.start("curl", {"-s", "-H", "Content-Type: application/json", "--data-binary",
                     QString(R"({"subscriber":[{"subscriber_ip":"127.0.0.1","subscriber_port":%1,"subscriber_topic":"detected_info"}]})").arg(port),
                     QString("http://127.0.0.1:%1/v18/http/subscriber_baseinfo").arg(apiPort)});
    waitFor([&] { return p.state() == QProcess::NotRunning; }, 30000, "curl");
}

void benchPushes(KQZ_NETMN* net, const QString& dir, int subscribers)
{
    const int cycles = g_smoke ? 3 : 40;
    std::vector<std::unique_ptr<Subscriber>> subs;
    const quint16 apiPort = net->apiServer->getReactor()->listeningPort();
    for (int i = 0; i < subscribers; ++i) {
        subs.push_back(std::make_unique<Subscriber>());
        if (!subs.back()->start(QString("%1/sub%2-%3.log").arg(dir).arg(subscribers).arg(i)))
            return;
        registerSubscriber(apiPort, subs.back()->port);
    }
    // Cycle end -> receipt at the last subscriber (they are served in turn).
    QVector<double> latency;
    for (int c = 0; c < cycles; ++c) {
        net->start_PeriodRecord();
        const double end = nowMs();
        net->finish_PeriodRecord();
        waitFor([&] { return subs.back()->receipts().size() > c; }, 10000, "the cycle push");
        const QVector<double> r = subs.back()->receipts();
        if (r.size() > c)
            latency << r.at(c) - end;
        QTest::qWait(150);
    }
    // Reference: the same report posted directly to the first subscriber.
    QNetworkAccessManager direct;
    QVector<double> ref;
    const int before = subs.front()->receipts().size();
    for (int c = 0; c < cycles; ++c) {
        QNetworkRequest req(QUrl(QString("http://127.0.0.1:%1/v18/http/post_detected_info").arg(subs.front()->port)));
        req.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
        const double start = nowMs();
        QNetworkReply* reply = direct.post(req, QByteArray("{\"probe\":1}"));
        waitFor([&] { return subs.front()->receipts().size() > before + c; }, 10000, "the direct POST");
        const QVector<double> r = subs.front()->receipts();
        if (r.size() > before + c)
            ref << r.at(before + c) - start;
        waitFor([&] { return reply->isFinished(); }, 5000, "the direct reply");
        delete reply;
    }
    const QByteArray what = QString("cycle end -> receipt, %1 subscriber(s)").arg(subscribers).toUtf8();
    report(what.constData(), latency, percentile(ref, 0.5), "direct POST p50");
    std::printf("%-44s (includes the %d ms push delay)\n", "", net->timing().pushDelayMs);
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_smoke = app.arguments().contains("--smoke");
    RecordingCommandRunner runner; // killall and the agent start are only recorded
    CommandRunner::setInstance(&runner);
    TestInstallFolder inst;
    const QString why = apitest::enterInstallFolder(inst, QStringLiteral("SN-BENCH-1"));
    if (!why.isEmpty()) {
        std::fprintf(stderr, "%s\n", qPrintable(why));
        return 1;
    }
    QTemporaryDir dir;
    const std::unique_ptr<KQZ_NETMN> services = apitest::makeLoopbackServices();
    KQZ_NETMN& net = *services;
    PlatformTiming t;
    t.tickMs = 20;
    net.setTiming(t);
    const int ticks = g_smoke ? 20 : 300;

    // No agent: every tick tries one reconnect; restarts wait for the back-off.
    const int closed = freePort();
    net.agentLink->setAgentPort(quint16(closed));
    net.setWorkTask(true, false, true);
    net.agentLink->init();
    QVector<double> refused;
    for (int i = 0; i < ticks; ++i)
        refused << refusedConnectMs(closed);
    const QVector<double> absent = tickTimes(&net, ticks);
    report("link tick, no agent (back-off)", absent, percentile(refused, 0.5), "refused connect p50");
    std::printf("%-44s agent starts in %d ticks: %d\n", "", ticks, net.agentLink->agentStarts());

    // The stand-in agent present.
    const int agentPort = freePort();
    QProcess agent;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert("PYNET_PORT", QString::number(agentPort));
    env.insert("PYNET_LOG", dir.filePath("agent.log"));
    env.insert("PYNET_SCENARIO", dir.filePath("none.json"));
    agent.setProcessEnvironment(env);
    // The copy laid into the install folder (it keeps its pid file there).
    agent.start("/usr/bin/python3", {inst.filePath("cnt_net/pynet_monitor/pynet_monitor"), inst.filePath("cnt_net/config.json")});
    waitFor([&] { return QFileInfo(dir.filePath("agent.log")).size() > 0; }, 10000, "the agent");
    QTest::qWait(500);
    net.agentLink->setAgentPort(quint16(agentPort));
    waitFor([&] {
        net.agentLink->SlotTimerHB();
        return net.isAllowSnd_2_QN() == 1;
    }, 10000, "the link");
    const QVector<double> present = tickTimes(&net, ticks);
    report("link tick, agent present", present, percentile(refused, 0.5), "refused connect p50");
    agent.kill();
    agent.waitForFinished(5000);

    net.setWorkTask(false, false, true);
    net.agentLink->init();
    net.initStart();
    net.setWorkTask(false, false, true);
    benchPushes(&net, dir.path(), 1);
    benchPushes(&net, dir.path(), 8);
    CommandRunner::setInstance(nullptr);
    return 0;
}
