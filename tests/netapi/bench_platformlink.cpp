// Figures of the platform link and the subscriber pushes, each beside a
// reference measured in the same run:
//  - GUI-thread time of the link tick with the stand-in agent present, and
//    with no agent (refused reconnects, restarts held by the back-off; the
//    commands are only recorded), against one refused loopback connect;
//  - the same while the agent keeps restarting: the stand-in really started
//    by the link and exiting at once, or killed every half second; a restart
//    runs the run's killall stand-in twice (ending the processes it
//    recorded) and then starts the agent, on the link's command worker;
//  - GUI-thread milliseconds per second of supervision at the program's 1 s
//    tick for each of these (ordinary ticks at one a second, restart ticks
//    at the rate the back-off lets through), and how long each restart took
//    from its tick to the agent's start, killall waits included (the link
//    waits for them, the GUI thread does not);
//  - cycle end -> receipt at a stand-in subscriber (p50/p99) with 1 and 8
//    subscribers, against a direct POST to the same subscriber;
//  - with --rss MINUTES only: the resident size, at the start and every
//    minute, while a cycle a second with a picture goes to a subscriber that
//    never answers.
//
//   bench_platformlink              full run
//   bench_platformlink --smoke      short run, to see that it runs (fails on
//                                   any time-out)
//   bench_platformlink --rss 10     the resident-size run alone

#include "benchenvironment.h"
#include "apitestfolder.h"
#include "commandrunner.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"
#include "residentsize.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QImage>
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
#include <atomic>
#include <functional>
#include <limits>
#include <cstdio>
#include <memory>
#include <signal.h>

namespace {

bool g_smoke = false;
int g_timeouts = 0;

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

// Something the figures need did not come: said, and the run then ends with
// a failure.
bool fail(const char* what)
{
    std::fprintf(stderr, "time-out waiting for %s\n", what);
    ++g_timeouts;
    return false;
}

// Waits for the condition; a failure when it did not come.
bool waitFor(const std::function<bool()>& done, int ms, const char* what)
{
    return QTest::qWaitFor(done, ms) || fail(what);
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

// Tick times split into ordinary ticks and those that began a restart, and
// how long each restart took until the agent's start.
struct Ticks
{
    QVector<double> ordinary;
    QVector<double> restarts;
    QVector<double> restartDone;
    double wallSeconds = 0;
};

Ticks supervise(KQZ_NETMN* net, int ticks, const std::function<void(int)>& each = {})
{
    Ticks out;
    QElapsedTimer wall;
    wall.start();
    for (int i = 0; i < ticks; ++i) {
        if (each)
            each(i);
        const int begun = net->agentLink->restartsBegun();
        const int starts = net->agentLink->agentStarts();
        QElapsedTimer t;
        t.start();
        net->agentLink->SlotTimerHB();
        const double ms = t.nsecsElapsed() / 1e6;
        if (net->agentLink->restartsBegun() == begun) {
            out.ordinary << ms;
        } else {
            out.restarts << ms;
            if (waitFor([&] { return net->agentLink->agentStarts() != starts; }, 20000, "a restart's end"))
                out.restartDone << t.nsecsElapsed() / 1e6;
        }
        QTest::qWait(net->timing().tickMs);
    }
    out.wallSeconds = wall.nsecsElapsed() / 1e9;
    return out;
}

// At the program's tick of one a second: one ordinary tick per second plus
// the restart ticks at the rate seen here (the back-off runs on real time,
// the bench's tick is only shortened).
void reportPerSecond(const char* what, const Ticks& t)
{
    double ordinary = 0, restarts = 0;
    for (double v : t.ordinary)
        ordinary += v;
    for (double v : t.restarts)
        restarts += v;
    const double mean = t.ordinary.isEmpty() ? 0 : ordinary / t.ordinary.size();
    const double restartRate = t.wallSeconds > 0 ? t.restarts.size() / t.wallSeconds : 0;
    const double perSecond = mean + (t.wallSeconds > 0 ? restarts / t.wallSeconds : 0);
    std::printf("%-44s GUI thread %7.3f ms per s of supervision (%.2f%%) | ordinary tick mean %.3f ms, "
                "%d restart tick(s) p50 %.3f ms max %.3f ms, %.3f restarts/s over %.1f s\n",
                what, perSecond, perSecond / 10.0, mean, int(t.restarts.size()), percentile(t.restarts, 0.5),
                t.restarts.isEmpty() ? 0.0 : *std::max_element(t.restarts.begin(), t.restarts.end()), restartRate,
                t.wallSeconds);
    if (!t.restartDone.isEmpty())
        std::printf("%-44s restart tick -> agent started (killall waits included) p50 %.3f ms max %.3f ms\n", "",
                    percentile(t.restartDone, 0.5), *std::max_element(t.restartDone.begin(), t.restartDone.end()));
}

// Really starts the stand-in agent when the link starts its program (with the
// bench's port, log and scenario). killall is the run's stand-in, run for
// real: it ends only the processes of that name recorded in the agent's
// folder (the agent and its video program record themselves there), never
// anything else of that name on the machine.
class StartingRunner : public RecordingCommandRunner
{
public:
    // The link gives its commands on its command worker; the bench changes
    // these only while no restart is under way.
    std::atomic<bool> real {false}; // start the agent for real
    QProcessEnvironment env;
    QString killallPids; // the folder of the recorded process ids
    std::atomic<qint64> lastPid {0};
    std::atomic<int> started {0};
    CommandResult runSecret(const QString& program, const QStringList& args, const SecretArgs& secretArgs,
                            int timeoutMs, const QString& workDir = QString()) override
    {
        if (program != QLatin1String("killall"))
            return RecordingCommandRunner::runSecret(program, args, secretArgs, timeoutMs, workDir);
        RecordingCommandRunner::runSecret(program, args, secretArgs, timeoutMs, workDir);
        QProcess p;
        QProcessEnvironment e = QProcessEnvironment::systemEnvironment();
        e.insert("CORVANE_KILLALL_PIDS", killallPids);
        e.insert("CORVANE_STANDIN_LOG", QProcess::nullDevice());
        p.setProcessEnvironment(e);
        p.start(testSourceDir() + "/tests/support/bin/killall", args);
        CommandResult r;
        r.started = p.waitForStarted(timeoutMs);
        r.finished = r.started && p.waitForFinished(timeoutMs);
        r.exitCode = r.finished ? p.exitCode() : -1;
        return r;
    }
    bool startDetachedSilent(const QString& program, const QStringList& args, const QString& workDir = QString()) override
    {
        RecordingCommandRunner::startDetachedSilent(program, args, workDir);
        if (!real || !program.endsWith(QLatin1String("pynet_monitor")))
            return true;
        QProcess p;
        p.setProgram(program);
        p.setArguments(args);
        p.setProcessEnvironment(env);
        p.setStandardOutputFile(QProcess::nullDevice());
        p.setStandardErrorFile(QProcess::nullDevice());
        qint64 pid = 0;
        const bool ok = p.startDetached(&pid);
        if (ok) {
            lastPid = pid;
            ++started;
        }
        return ok;
    }
    void killLast()
    {
        if (lastPid > 0)
            ::kill(pid_t(lastPid), SIGKILL);
        lastPid = 0;
    }
};

struct Subscriber
{
    QProcess proc;
    QString log;
    int port = 0;
    bool start(const QString& logPath, const QString& behaviour = QStringLiteral("ok"))
    {
        log = logPath;
        proc.start("/usr/bin/python3",
                   {testSourceDir() + "/tools/platformlink/subscriber_standin.py", "--log", logPath, "--behaviour", behaviour});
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
        if (!subs.back()->start(QString("%1/sub%2-%3.log").arg(dir).arg(subscribers).arg(i))) {
            fail("a subscriber to start");
            return;
        }
        registerSubscriber(apiPort, subs.back()->port);
    }
    // Cycle end -> receipt at the last subscriber (each is served on its own lane).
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

// A cycle a second, each with a failure picture, to a subscriber that never
// answers: every push waits its time and is aborted, its lane keeps one
// waiting.
void benchResidentSize(KQZ_NETMN* net, const QString& dir, int minutes)
{
    Subscriber never;
    if (!never.start(dir + "/never.log", QStringLiteral("never"))) {
        fail("the never-answering subscriber to start");
        return;
    }
    registerSubscriber(net->apiServer->getReactor()->listeningPort(), never.port);
    const QString picture = dir + "/fail.jpg";
    QImage img(640, 480, QImage::Format_RGB888);
    img.fill(Qt::darkRed);
    img.save(picture, "JPEG");
    QElapsedTimer clock;
    clock.start();
    const long first = residentKb();
    std::printf("RSS against a never-answering subscriber, %d min, a cycle with a picture every second\n", minutes);
    std::printf("  minute  0: %8ld kB\n", first);
    std::fflush(stdout);
    long last = first;
    int cycles = 0;
    for (int minute = 1; minute <= minutes; ++minute) {
        while (clock.elapsed() < qint64(minute) * 60000) {
            net->start_PeriodRecord();
            net->add_PeriodRecord_Picture(0, 0, false, picture);
            net->finish_PeriodRecord();
            ++cycles;
            QTest::qWait(1000);
        }
        last = residentKb();
        std::printf("  minute %2d: %8ld kB  (%+ld kB since the start; %d cycles; %d waiting, %d in flight)\n", minute,
                    last, last - first, cycles, net->apiServer->publishWaiting(), net->apiServer->publishInFlight());
        std::fflush(stdout);
    }
    std::printf("  growth over %d min: %+ld kB (%.2f%% of the start)\n", minutes, last - first,
                first > 0 ? 100.0 * double(last - first) / double(first) : 0.0);
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QCoreApplication app(argc, argv);
    g_smoke = app.arguments().contains("--smoke");
    const int rssAt = app.arguments().indexOf("--rss");
    const int rssMinutes = rssAt > 0 ? app.arguments().value(rssAt + 1).toInt() : 0;
    // killall is only recorded; the agent start too until the restart cases.
    StartingRunner runner;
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
    // No periodic restart: at this tick it would come every 24 s and end the
    // agents the bench itself runs.
    t.restartTicks = std::numeric_limits<int>::max();
    if (g_smoke) {
        // Phases of a second: the back-off shortened alike, so that restarts
        // happen in them.
        t.agentStartGraceMs = 50;
        t.restartBackoffMinMs = 100;
        t.restartBackoffMaxMs = 400;
    }
    net.setTiming(t);
    const int ticks = g_smoke ? 20 : 300;
    runner.killallPids = inst.filePath("cnt_net/pynet_monitor");

    if (rssMinutes > 0) {
        net.setWorkTask(false, false, true);
        net.initStart();
        net.setWorkTask(false, false, true);
        benchResidentSize(&net, dir.path(), rssMinutes);
        CommandRunner::setInstance(nullptr);
        return g_timeouts > 0 ? 1 : 0;
    }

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

    // GUI-thread time per second of supervision: absent (the back-off holds
    // the recorded restarts), present, and restarting for real.
    const int superviseTicks = g_smoke ? 50 : 1500; // 1 s or 30 s at the bench's tick
    net.agentLink->setAgentPort(quint16(freePort()));
    waitFor([&] {
        net.agentLink->SlotTimerHB();
        return net.isAllowSnd_2_QN() != 1;
    }, 10000, "the link to drop");
    reportPerSecond("supervision, no agent (back-off)", supervise(&net, superviseTicks));

    // Restarting: the link's own starts run the stand-in for real.
    const int restartPort = freePort();
    runner.real = true;
    runner.env = QProcessEnvironment::systemEnvironment();
    runner.env.insert("PYNET_PORT", QString::number(restartPort));
    runner.env.insert("PYNET_LOG", dir.filePath("restart-agent.log"));
    runner.env.insert("PYNET_SCENARIO", dir.filePath("restart.json"));
    auto writeScenario = [&](const QByteArray& json) {
        QFile f(dir.filePath("restart.json"));
        if (f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            f.write(json);
    };
    net.agentLink->setAgentPort(quint16(restartPort));
    writeScenario(R"({"exit_at_start": true})");
    const int startsBefore = runner.started;
    reportPerSecond("supervision, agent exiting at once", supervise(&net, superviseTicks));
    std::printf("%-44s agent processes started: %d\n", "", runner.started - startsBefore);

    // Killed every half second: each kill drops the link, the next tick's
    // reconnect fails and the link restarts the agent (2 s after its start).
    writeScenario("{}");
    runner.killLast();
    const int killedBefore = runner.started;
    const int killEvery = qMax(1, 500 / t.tickMs);
    reportPerSecond("supervision, agent killed every 0.5 s", supervise(&net, superviseTicks, [&](int i) {
        if (i % killEvery == killEvery - 1)
            runner.killLast();
    }));
    std::printf("%-44s agent processes started: %d\n", "", runner.started - killedBefore);
    runner.killLast();
    runner.real = false;
    if (runner.started - killedBefore == 0)
        fail("an agent started by the link");

    // The present case again as their reference, at the same tick.
    QProcess again;
    env.insert("PYNET_PORT", QString::number(agentPort));
    again.setProcessEnvironment(env);
    again.start("/usr/bin/python3", {inst.filePath("cnt_net/pynet_monitor/pynet_monitor"), inst.filePath("cnt_net/config.json")});
    waitFor([&] { return again.state() == QProcess::Running; }, 10000, "the agent again");
    QTest::qWait(500);
    net.agentLink->setAgentPort(quint16(agentPort));
    waitFor([&] {
        net.agentLink->SlotTimerHB();
        return net.isAllowSnd_2_QN() == 1;
    }, 10000, "the link again");
    reportPerSecond("supervision, agent present (reference)", supervise(&net, superviseTicks));
    again.kill();
    again.waitForFinished(5000);

    net.setWorkTask(false, false, true);
    net.agentLink->init();
    net.initStart();
    net.setWorkTask(false, false, true);
    benchPushes(&net, dir.path(), 1);
    benchPushes(&net, dir.path(), 8);
    CommandRunner::setInstance(nullptr);
    if (g_timeouts > 0)
        std::fprintf(stderr, "%d time-out(s): the figures above are not whole\n", g_timeouts);
    return g_timeouts > 0 ? 1 : 0;
}
