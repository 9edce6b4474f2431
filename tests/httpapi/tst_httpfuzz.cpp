// The HTTP API reactor under the seeded raw-socket fuzzer: malformed heads,
// lengths and chunks, NUL bytes, thousands of headers, slow heads and early
// closes, mixed with well-formed requests that must all be answered. The
// reactor must still answer afterwards, its loop alive. (The same test runs
// in the AddressSanitizer build folder.)

#include "httpreactor_mg.h"
#include "rawhttp.h"

#include <QProcess>
#include <QtTest>

namespace {

QStringList g_unexpected;
int g_expected = 0;
QMutex g_logMutex;

// The reactor's and the library's reports of refused input, and of
// connections closed at their head, body or request deadline (a connection
// closed right after a partial request can stay until then), are expected
// here; anything else is a finding.
void collectMessages(QtMsgType type, const QMessageLogContext&, const QString& text)
{
    if (type == QtDebugMsg || type == QtInfoMsg)
        return;
    QMutexLocker lock(&g_logMutex);
    // (with the counts of those refused alike, told at most once a minute)
    if (text.startsWith("[MHD]") || text.startsWith("HTTP API: body of") || text.startsWith("HTTP API: request bodies")
        || text.startsWith("HTTP API bodies over") || text.startsWith("HTTP API JSON bodies that cannot be read")
        || text.startsWith("HTTP API: no whole request head") || text.startsWith("HTTP API: a body from")
        || text.startsWith("HTTP API: the request from")
        || text.startsWith("parseAnd2Queue json error"))
        ++g_expected;
    else
        g_unexpected << text;
    if (qEnvironmentVariableIsSet("HTTPFUZZ_SHOW"))
        fprintf(stderr, "%s\n", qPrintable(text));
}

} // namespace

class TstHttpFuzz : public QObject
{
    Q_OBJECT

private slots:
    void fuzz_data()
    {
        QTest::addColumn<int>("seed");
        for (int seed : {1, 2, 3})
            QTest::newRow(qPrintable(QString("seed %1").arg(seed))) << seed;
    }
    void fuzz()
    {
        QFETCH(int, seed);
        HttpReactor_MG reactor;
        reactor.setBodyBudget(8 * 1024 * 1024);
        reactor.routes.insert("/v18/http/echo", [&reactor](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.json = t.json;
            r.json.insert("query", int(t.query.size()));
            reactor.finishWorkAction(r);
        });
        reactor.reAction(QHostAddress::LocalHost, 0);
        QVERIFY(reactor.listeningPort() != 0);
        g_unexpected.clear();
        g_expected = 0;
        QtMessageHandler previous = qInstallMessageHandler(collectMessages);
        QProcess fuzzer;
        fuzzer.setProcessChannelMode(QProcess::MergedChannels);
        fuzzer.start("/usr/bin/python3", {qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/tests/httpapi/httpfuzz.py",
                                          QString::number(reactor.listeningPort()), QString::number(seed), "400"});
        const bool finished = fuzzer.waitForFinished(240000);
        const QByteArray out = fuzzer.readAll();
        QVERIFY2(finished, "the fuzzer did not finish");
        QVERIFY2(fuzzer.exitCode() == 0, out.constData());
        QVERIFY(reactor.isRunning_mg());
        const rawhttp::Response r = rawhttp::exchange(
            reactor.listeningPort(), "POST /v18/http/echo HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                                     "Content-Length: 8\r\n\r\n{\"n\":42}");
        // What the reactor counted is told when it stops: looked at too.
        reactor.stop();
        qInstallMessageHandler(previous);
        qInfo().noquote() << out.trimmed() << "-" << g_expected << "refusals logged";
        QVERIFY2(g_unexpected.isEmpty(), qPrintable(g_unexpected.mid(0, 5).join('\n')));
        QCOMPARE(r.status, 200);
        QVERIFY(r.body.contains("\"n\":42"));
    }
};

QTEST_GUILESS_MAIN(TstHttpFuzz)
#include "tst_httpfuzz.moc"
