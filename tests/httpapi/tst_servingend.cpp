// The end of the program stops serving: the Modbus server's and the HTTP
// API's listening sockets and their connections are shut down at once by the
// program itself, so that real clients are refused (a connect) or see the end
// (a connection held, idle or waiting for its answer) rather than wait for
// answers that never come, while the servers' threads still run (as a
// thread that the disk holds keeps the process after its exit).

#include "httpreactor_mg.h"
#include "modbustcp.h"
#include "rawhttp.h"
#include "servingsockets.h"

#include <QProcess>
#include <QtTest>

#include <cerrno>
#include <modbus.h>

namespace {

constexpr int kWaitMs = 30000;

QByteArray get(const QByteArray& path)
{
    return "GET " + path + " HTTP/1.1\r\nHost: x\r\n\r\n";
}

// curl's exit status for one GET; 7: it could not connect.
int curlStatus(quint16 port)
{
    QProcess p;
    p.start(QStringLiteral("curl"), {QStringLiteral("-s"), QStringLiteral("-o"), QStringLiteral("/dev/null"),
                                     QStringLiteral("--max-time"), QString::number(kWaitMs / 1000),
                                     QStringLiteral("http://127.0.0.1:%1/ok").arg(port)});
    if (!p.waitForFinished(2 * kWaitMs))
        return -1;
    return p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
}

} // namespace

class TstServingEnd : public QObject
{
    Q_OBJECT
private slots:
    // One case: serving stops once for the life of the process.
    void endRefusesClientsAtOnce()
    {
        ModbusServer modbus(0, QHostAddress::LocalHost);
        QVERIFY(modbus.isRunning());
        modbus.writeData(7, 0x1007);

        HttpReactor_MG reactor;
        QList<CTask_FormData_Mongoose> held; // never answered, as a handler the end holds
        QMutex heldMutex;
        QSemaphore entered;
        reactor.routes.insert(QStringLiteral("/ok"), [&reactor](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            reactor.finishWorkAction(r);
        });
        reactor.routes.insert(QStringLiteral("/held"), [&](const CTask_FormData_Mongoose& t) {
            QMutexLocker lock(&heldMutex);
            held.append(t);
            entered.release();
        });
        reactor.reAction(QHostAddress::LocalHost, 0);
        const quint16 httpPort = reactor.listeningPort();
        QVERIFY(httpPort != 0);

        // A master that has read, a kept-alive API client, one whose request
        // is being handled; and both ports take clients.
        modbus_t* master = modbus_new_tcp("127.0.0.1", modbus.serverPort());
        QVERIFY(master);
        modbus_set_slave(master, 1);
        modbus_set_response_timeout(master, kWaitMs / 1000, 0);
        QCOMPARE(modbus_connect(master), 0);
        uint16_t v = 0;
        QCOMPARE(modbus_read_registers(master, 7, 1, &v), 1);
        QCOMPARE(v, uint16_t(0x1007));
        rawhttp::Connection idle(httpPort);
        rawhttp::Response r;
        QVERIFY(idle.send(get("/ok")) && idle.read(&r));
        QCOMPARE(r.status, 200);
        rawhttp::Connection waiting(httpPort);
        QVERIFY(waiting.send(get("/held")));
        QVERIFY(entered.tryAcquire(1, kWaitMs));
        QCOMPARE(curlStatus(httpPort), 0);
        QTRY_COMPARE_WITH_TIMEOUT(modbus.connectionCount(), 1, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(reactor.openConnections(), 2, kWaitMs);

        QVERIFY(ServingSockets::serving());
        QVERIFY(ServingSockets::stopServing() >= 5); // two listening sockets, three connections
        QVERIFY(!ServingSockets::serving());

        // The master sees its connection end, not a time-out, and cannot
        // connect again.
        errno = 0;
        QCOMPARE(modbus_read_registers(master, 7, 1, &v), -1);
        QVERIFY2(errno != ETIMEDOUT, modbus_strerror(errno));
        modbus_close(master);
        errno = 0;
        QCOMPARE(modbus_connect(master), -1);
        QCOMPARE(errno, ECONNREFUSED);
        modbus_free(master);
        // The API's clients see theirs end; curl cannot connect.
        QVERIFY(idle.waitClosed(kWaitMs));
        QVERIFY(waiting.waitClosed(kWaitMs));
        QVERIFY(waiting.pending().isEmpty());
        QCOMPARE(curlStatus(httpPort), 7);
        // The servers' threads go on and let every connection go, the one
        // being handled with its answer, which finds its socket shut.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^\\[MHD\\] Failed to send the response headers for "
                                                              "the request for `/held'"));
        {
            QMutexLocker lock(&heldMutex);
            QCOMPARE(held.size(), 1);
            CTask_FormData_Mongoose answer;
            answer.inherit(held.takeFirst());
            reactor.finishWorkAction(answer);
        }
        QTRY_COMPARE_WITH_TIMEOUT(modbus.connectionCount(), 0, kWaitMs);
        QTRY_COMPARE_WITH_TIMEOUT(reactor.openConnections(), 0, kWaitMs);
        QVERIFY(modbus.isRunning());
        QVERIFY(reactor.isRunning());
        reactor.stop();
    }
};

QTEST_GUILESS_MAIN(TstServingEnd)
#include "tst_servingend.moc"
