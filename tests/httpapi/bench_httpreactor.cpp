// How long an ordinary client (the canary, one request every half second on a
// new connection from an address of its own) waits for the HTTP API reactor
// while hostile peers run against it (tests/httpapi/slowpeer.py), beside the
// canary alone:
//   - slowloris: 64 connections from each of two addresses, one head byte a
//     second each;
//   - idle: 2000 connections from two addresses that send nothing;
//   - idle-many: the same from eight addresses, together beyond the total;
//   - hogs: 13 heads declaring 20971519 or 16777200 bytes, a body byte every 20 s;
//   - bigjson: four clients sending 20 MB JSON bodies one after the other to
//     the canary's route, which takes 64 KB like the application's routes;
//   - bigjson-large: the same to a route that takes the largest body,
//     20971519 bytes;
//   - reconnect: 32 connections from each of four addresses that send
//     nothing and reconnect the moment they are closed;
//   - slowbody: the same connections, each declaring a body of 60000 bytes
//     to the application's product route and sending a byte of it every 20 s;
//   - unknown: 13 bodies of 20971519 bytes declared to a path with no route,
//     each sent but for its last byte, which comes a byte every 20 s;
//   - many: one connection from each of 200 addresses that sends nothing and
//     reconnects the moment it is closed;
//   - keepalive-many: one keep-alive connection from each of 128 addresses,
//     a cheap request on each every 9.5 s;
//   - slowread: 32 connections from each of four addresses asking for a
//     12 MB picture with a 4 KB receive buffer and reading 8 KB of it every
//     20 s;
//   - rateread (readers at rate): the same connections and asks, each
//     reading its picture at 5 KB a second, just above the body rate;
//   - rateread-32x4, rateread-64x2 (32 x 4 and 64 x 2 readers at rate): the
//     same readers from 32 addresses with 4 connections each, or from 64
//     with 2;
//   - churn1-keepalive, churn30-keepalive: the 32 x 4 readers at rate and 1
//     or 30 hosts that each connect and drop the connection at once, about
//     13 times a second, with a keep-alive canary: it asks on one connection
//     and opens a new one only when it finds that one closed ("own
//     connection": of its asks after the first, those answered on the
//     connection it already had).
// The canary's address holds no place. It asks on a fixed schedule, every
// half second whatever became of the asks before; an ask not answered within
// 1 s is given up and counts as missed, its wait as it then stood (when it
// was made is printed). The reactor runs with its defaults (a request 10 s
// after the last answer, head 10 s from the request line, body progress
// 30 s, a whole request 10 s plus its body at 4096 bytes a second, at most
// 30 s, an answer 10 s plus its size at that rate); the peers reopen whatever
// the server closes, so the pressure lasts the whole scenario. Printed per
// scenario: the canary's asks, how many were answered in time, its p50, p99
// and longest wait, its answers, when it missed, what the peers saw, the
// resident peak of this process over its level before the scenario and the
// machine's load.
//
//   bench_httpreactor [seconds per scenario, default 90] [scenario ...]

#include "benchenvironment.h"
#include "fileanswer.h"
#include "httpreactor_mg.h"

#include <QCoreApplication>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>

#include <cstdio>

namespace {

// The arguments of slowpeer.py after the port for a scenario of this benchmark.
QStringList peerArguments(const QString& scenario, const QString& canaryPath, const QString& largePath)
{
    if (scenario == QLatin1String("bigjson-large"))
        return {"bigjson", "--big-path", largePath};
    if (scenario.startsWith(QLatin1String("churn")) && scenario.endsWith(QLatin1String("-keepalive"))) {
        const QString hosts = scenario.mid(5, scenario.size() - 5 - 10);
        return {"rateread-32x4", "--churn", hosts, "--canary-keepalive"};
    }
    return {scenario, "--big-path", canaryPath};
}

qint64 statusKb(const char* field)
{
    QFile status("/proc/self/status");
    status.open(QIODevice::ReadOnly);
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith(field))
            return line.mid(int(strlen(field))).trimmed().split(' ').value(0).toLongLong();
    return -1;
}

void resetPeak()
{
    QFile clear("/proc/self/clear_refs");
    if (clear.open(QIODevice::WriteOnly))
        clear.write("5");
}

} // namespace

int main(int argc, char** argv)
{
    prepareBenchmarkEnvironment();
    QCoreApplication app(argc, argv);
    QStringList args = app.arguments().mid(1);
    const int seconds = args.isEmpty() || args.first().toInt() <= 0 ? 90 : args.takeFirst().toInt();
    if (args.isEmpty())
        args = QStringList{"none",     "slowloris", "idle",           "idle-many", "hogs",    "bigjson",
                           "bigjson-large", "reconnect", "slowbody", "unknown", "many", "keepalive-many",
                           "slowread", "rateread", "rateread-32x4", "rateread-64x2", "churn1-keepalive",
                           "churn30-keepalive"};

    HttpReactor_MG reactor;
    const QString path = QStringLiteral("/v18/http/echo");
    reactor.routes.insert(path, [&reactor](const CTask_FormData_Mongoose& t) {
        CTask_FormData_Mongoose r;
        r.inherit(t);
        r.json = t.json;
        reactor.finishWorkAction(r);
    });
    reactor.body_limits.insert(path, 64 * 1024);
    const QString large = QStringLiteral("/v18/http/large");
    reactor.routes.insert(large, reactor.routes.value(path));
    reactor.body_limits.insert(large, HttpReactor_MG::kMaxRecvSize - 1);
    // where the slow bodies go, with the application's limit
    const QString product = QStringLiteral("/v18/http/get_product_infos");
    reactor.routes.insert(product, reactor.routes.value(path));
    reactor.body_limits.insert(product, 64 * 1024);
    // the slow readers' picture, sent from its descriptor as the
    // application's picture route does
    QTemporaryDir pictures;
    const QString picture = pictures.filePath("big.jpg");
    {
        QFile f(picture);
        if (!f.open(QIODevice::WriteOnly) || !f.write(QByteArray(12 * 1024 * 1024, 'p'))) {
            fprintf(stderr, "no picture file\n");
            return 1;
        }
    }
    const QString picturePath = QStringLiteral("/v18/http/get_detected_picture");
    reactor.routes.insert(picturePath, [&reactor, picture](const CTask_FormData_Mongoose& t) {
        answerWithFile(&reactor, t, picture);
    });
    reactor.body_limits.insert(picturePath, 64 * 1024);
    reactor.reAction(QHostAddress::LocalHost, 0);
    if (!reactor.listeningPort()) {
        fprintf(stderr, "the reactor does not listen\n");
        return 1;
    }
    // the peers make the reactor log a great deal
    qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString&) {});
    printf("canary wait (ms), %d s per scenario\n", seconds);
    for (const QString& scenario : qAsConst(args)) {
        resetPeak();
        const qint64 before = statusKb("VmRSS:");
        QProcess peer;
        peer.start("/usr/bin/python3", QStringList{testSourceDir() + "/tests/httpapi/slowpeer.py",
                                                   QString::number(reactor.listeningPort())}
                                           + peerArguments(scenario, path, large)
                                           + QStringList{"--seconds", QString::number(seconds), "--canary-path", path});
        peer.waitForFinished(seconds * 1000 + 300000);
        const QJsonObject out = QJsonDocument::fromJson(peer.readAllStandardOutput().split('\n').value(0)).object();
        const QJsonObject c = out.value("canary").toObject();
        QFile load("/proc/loadavg");
        load.open(QIODevice::ReadOnly);
        const int asked = c.value("count").toInt();
        const int inTime = c.value("statuses").toObject().value("200").toInt();
        const double answered = asked > 0 ? 100.0 * inTime / asked : 0;
        // a keep-alive canary: of its asks after the first, those answered on
        // the connection it already had
        QString own;
        if (c.contains("own_connection") && asked > 1)
            own = QStringLiteral("  own connection %1 of %2").arg(c.value("own_connection").toInt()).arg(asked - 1);
        QJsonObject peers = out.value(scenario.startsWith("bigjson") ? "bigjson" : "peers").toObject();
        if (out.contains("churn"))
            peers.insert("churn", out.value("churn"));
        printf("%-17s asked %4d  answered %5.1f %%%s  p50 %7.1f  p99 %7.1f  max %7.1f  answers %s  missed at (s) %s  "
               "peers %s  resident peak +%lld MB  load %s\n",
               qPrintable(scenario), asked, answered, qPrintable(own), c.value("p50_ms").toDouble(),
               c.value("p99_ms").toDouble(), c.value("max_ms").toDouble(),
               QJsonDocument(c.value("statuses").toObject()).toJson(QJsonDocument::Compact).constData(),
               QJsonDocument(c.value("missed_at_s").toArray()).toJson(QJsonDocument::Compact).constData(),
               QJsonDocument(peers).toJson(QJsonDocument::Compact).constData(),
               (statusKb("VmHWM:") - before) / 1024, load.readAll().trimmed().constData());
        fflush(stdout);
    }
    reactor.stop();
    return 0;
}
