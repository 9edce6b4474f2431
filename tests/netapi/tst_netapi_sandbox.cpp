// The whole program in the sandbox, set up as the run command sets it up
// (simulated cameras, demonstration settings, the API step), answering curl on
// the device's port 10100 with its live counters; setting the clock reaches
// the stand-in "date"; switching the parameter group ends in the stand-in
// "reboot" after the group's files were installed.

#include "boardsim.h"
#include "corvanesandbox.h"
#include "testinstallfolder.h"
#include "testlimit.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

namespace {

// On a busy machine the program answers late: each wait below is bounded by
// what is left of the test's own limit, and ends as soon as its effect is
// there.
QByteArray curl(const QString& route, const QByteArray& body, int* exitCode = nullptr)
{
    QProcess p;
    ProcessEndsWithScope ends(p);
    p.start("curl", {"-s", "-w", "\n%{http_code}", "-H", "Content-Type: application/json", "--data-binary", body,
                     "http://127.0.0.1:10100/v18/http/" + route});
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

} // namespace

class TstNetApiSandbox : public QObject
{
    Q_OBJECT
    boardsim::Board board;
    std::unique_ptr<TestInstallFolder> inst;
    QProcess proc;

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
