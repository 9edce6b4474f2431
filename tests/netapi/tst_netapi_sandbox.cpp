// The whole program in the sandbox, set up as the run command sets it up
// (simulated cameras, demonstration settings, the API step), answering curl on
// the device's port 10100 with its live counters; setting the clock reaches
// the stand-in "date"; cycle reports reach real HTTP subscribers beside
// others that never answer; switching the parameter group ends in the
// stand-in "reboot" after the group's files were installed.

#include "boardsim.h"
#include "corvanesandbox.h"
#include "subscriberstandin.h"
#include "testinstallfolder.h"
#include "testlimit.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QSet>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

namespace {

// On a busy machine the program answers late: each wait below is bounded by
// what is left of the test's own limit, and ends as soon as its effect is
// there.
QByteArray curl(const QString& route, const QByteArray& body, int* exitCode = nullptr, const QString& from = QString())
{
    QProcess p;
    ProcessEndsWithScope ends(p);
    QStringList args{"-s", "-w", "\n%{http_code}", "-H", "Content-Type: application/json", "--data-binary", body};
    if (!from.isEmpty())
        args << "--interface" << from;
    p.start("curl", args << "http://127.0.0.1:10100/v18/http/" + route);
    p.waitForFinished(TestLimit::remainingMs());
    if (exitCode)
        *exitCode = p.exitCode();
    return p.readAllStandardOutput();
}

QByteArray bodyOf(const QByteArray& out)
{
    return out.left(out.lastIndexOf('\n'));
}

int statusOf(const QByteArray& out)
{
    return out.mid(out.lastIndexOf('\n') + 1).toInt();
}

// The cycles counted so far, as the API tells them (-1: no answer).
int cyclesCounted()
{
    return QJsonDocument::fromJson(bodyOf(curl("get_product_infos", "{}")))
        .object().value("result").toObject().value("detect_all").toInt(-1);
}

// Subscribes the stand-in subscribers on those ports to the cycle reports,
// asking from the address `from`; what was refused (or what went wrong).
QStringList subscribe(const QList<int>& ports, const QString& from)
{
    QJsonArray list;
    for (int port : ports)
        list.append(QJsonObject{{"subscriber_ip", "127.0.0.1"}, {"subscriber_port", port},
                                {"subscriber_topic", "detected_info"}});
    const QByteArray out = curl("subscriber_baseinfo", QJsonDocument(QJsonObject{{"subscriber", list}}).toJson(), nullptr, from);
    if (statusOf(out) != 200)
        return {QString("status %1").arg(statusOf(out))};
    return QJsonDocument::fromJson(bodyOf(out)).object().value("result").toObject().value("subscribe_refused")
        .toVariant().toStringList();
}

// The reports a subscriber got: their cycle records' ids, each once.
QSet<QString> reportsIn(const QList<QJsonObject>& posts)
{
    QSet<QString> ids;
    for (const QJsonObject& post : posts)
        ids << QUrlQuery(post.value("query").toString()).queryItemValue("business_id");
    return ids;
}

} // namespace

class TstNetApiSandbox : public QObject
{
    Q_OBJECT
    boardsim::Board board;
    std::unique_ptr<TestInstallFolder> inst;
    QProcess proc;

    // How long the reports of a phase may take after its last cycle, on a
    // busy machine.
    static constexpr int kPushBoundMs = 30000;
    // Mould cycles one after another, each once the last is counted.
    void runCycles(int n)
    {
        for (int i = 0; i < n; ++i) {
            const int before = cyclesCounted();
            QVERIFY(before >= 0);
            QVERIFY(board.pulseInputSeen(0, 300, 3, TestLimit::remainingMs()));
            QTRY_VERIFY_WITH_TIMEOUT(cyclesCounted() > before, TestLimit::remainingMs());
        }
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        std::string err;
        QVERIFY2(board.start(std::string(), &err), err.c_str());
        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), &error), qPrintable(error));
        inst = std::make_unique<TestInstallFolder>();
        QVERIFY2(inst->isValid(), qPrintable(inst->errorString()));
        QByteArray said;
        QVERIFY2(inst->runCommandSteps({"30-cameras", "35-demo", "40-modbus", "45-api"}, 2, &said), said.constData());
        QVERIFY2(said.contains("curl -s -X POST http://127.0.0.1:10100/v18/http/get_product_infos"), said.constData());
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setStandardOutputFile(QProcess::nullDevice());
        QVERIFY(CorvaneSandbox::startProgram(*inst, proc));
        QVERIFY(CorvaneSandbox::waitForPort(10100));
    }
    void cleanupTestCase()
    {
        CorvaneSandbox::stopProgram(proc);
        board.stop();
    }

    // Mould cycles through the board: the API's counters follow them.
    void liveCounters()
    {
        QByteArray out = curl("get_product_infos", "{}");
        QCOMPARE(statusOf(out), 200);
        const QJsonObject first = QJsonDocument::fromJson(bodyOf(out)).object().value("result").toObject();
        QCOMPARE(first.value("camera_count").toInt(), 2);
        QCOMPARE(first.value("run_status").toInt(), 1);
        const int before = first.value("detect_all").toInt(-1);
        QVERIFY(before >= 0);
        board.pulseInput(0, 300);
        auto cycles = [] {
            return QJsonDocument::fromJson(bodyOf(curl("get_product_infos", "{}")))
                .object().value("result").toObject().value("detect_all").toInt(-1);
        };
        QTRY_VERIFY_WITH_TIMEOUT(cycles() > before, TestLimit::remainingMs());
    }

    // A board that stops answering: the run state reads 0 until it answers
    // again.
    void lostBoardStopsTheRunState()
    {
        auto runStatus = [] {
            return QJsonDocument::fromJson(bodyOf(curl("get_product_infos", "{}")))
                .object().value("result").toObject().value("run_status").toInt(-1);
        };
        QCOMPARE(runStatus(), 1);
        board.setDead(true);
        QTRY_COMPARE_WITH_TIMEOUT(runStatus(), 0, TestLimit::remainingMs());
        board.setDead(false);
        QTRY_COMPARE_WITH_TIMEOUT(runStatus(), 1, TestLimit::remainingMs());
    }

    void clockReachesTheStandIn()
    {
        const QByteArray out = curl("set_localclock", "{\"datetime\":\"2031-02-03 04:05:06\"}");
        QCOMPARE(statusOf(out), 200);
        QCOMPARE(QJsonDocument::fromJson(bodyOf(out)).object().value("result").toObject().value("result").toString(),
                 QString("success"));
        QVERIFY(inst->standinCalls().contains("date -s 2031-02-03 04:05:06"));
    }

    // Cycle reports to real HTTP subscribers beside 16 that accept and never
    // answer: a dashboard gets at least 60 % of the reports it gets alone,
    // and 20 dashboards, each subscribed from an address of its own (which
    // takes places of the silent ones' address, beyond its share), all get
    // every report.
    void reportsBesideSubscribersThatNeverAnswer()
    {
        const int cycles = 5;
        QTemporaryDir logs;
        QVERIFY(logs.isValid());
        apitest::Subscriber dashboard("ok", logs.filePath("dashboard.log"));
        apitest::Subscriber silent("never", logs.filePath("silent.log"), 16);
        apitest::Subscriber dashboards("ok", logs.filePath("dashboards.log"), 20);
        QVERIFY(dashboard.port > 0);
        QCOMPARE(silent.ports.size(), 16);
        QCOMPARE(dashboards.ports.size(), 20);
        QCOMPARE(subscribe({dashboard.port}, "127.0.0.1"), QStringList());
        // Each phase's reports have come once the dashboard has them all, or
        // once a bound has passed.
        const auto phase = [&](int before) {
            runCycles(cycles);
            // (what did not come by then is counted below)
            static_cast<void>(QTest::qWaitFor(
                [&] { return reportsIn(dashboard.posts()).size() >= before + cycles; }, kPushBoundMs));
            return reportsIn(dashboard.posts()).size() - before;
        };
        const int alone = phase(0);
        QVERIFY2(alone > 0, "the dashboard alone got no report");

        QCOMPARE(subscribe(silent.ports, "127.0.0.2"), QStringList());
        const int beside = phase(alone);
        QVERIFY2(beside * 10 >= alone * 6, qPrintable(QString("alone %1 of %2 reports, beside the silent ones %3")
                                                          .arg(alone).arg(cycles).arg(beside)));

        for (int i = 0; i < dashboards.ports.size(); ++i)
            QCOMPARE(subscribe({dashboards.ports.at(i)}, QString("127.0.0.%1").arg(10 + i)), QStringList());
        runCycles(cycles);
        const auto short_ = [&] {
            QStringList missing;
            for (int port : dashboards.ports)
                if (reportsIn(dashboards.postsTo(port)).size() < cycles)
                    missing << QString("%1: %2").arg(port).arg(reportsIn(dashboards.postsTo(port)).size());
            return missing;
        };
        QTRY_COMPARE_WITH_TIMEOUT(short_(), QStringList(), kPushBoundMs);
        qInfo().noquote() << QStringLiteral("reports of %1 cycles: the dashboard alone %2, beside 16 silent ones %3; "
                                            "20 dashboards beside 11 silent ones: %4 each")
                                 .arg(cycles).arg(alone).arg(beside).arg(cycles);
        for (int port : dashboards.ports)
            QCOMPARE(reportsIn(dashboards.postsTo(port)), reportsIn(dashboards.postsTo(dashboards.port)));
    }

    void groupSwitchEndsInReboot()
    {
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/mould_b")));
        QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath("paraGroup/mould_b/PARAM.db")));
        QFile marker(inst->filePath("paraGroup/mould_b/group-marker.txt"));
        QVERIFY(marker.open(QIODevice::WriteOnly));
        marker.write("mould_b");
        marker.close();
        const QByteArray out = curl("change_project", "{\"change_project\":\"mould_b\"}");
        QCOMPARE(statusOf(out), 200);
        QCOMPARE(QString::fromUtf8(bodyOf(out)), QString("切换成功，正在重启中！"));
        QTRY_VERIFY_WITH_TIMEOUT(inst->standinCalls().contains("reboot"), TestLimit::remainingMs());
        QVERIFY(QFile::exists(inst->filePath("group-marker.txt")));
        QFile sysadd(inst->filePath("sysadd.txt"));
        QVERIFY(sysadd.open(QIODevice::ReadOnly));
        const QStringList groups = QDir(inst->filePath("paraGroup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
        QCOMPARE(sysadd.readAll().trimmed().toInt(), groups.indexOf("mould_b"));
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstNetApiSandbox)
#include "tst_netapi_sandbox.moc"
