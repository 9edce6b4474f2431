// The run command in the sandbox, started as a user starts it (its own
// process namespace: every process here is this test's). The monitor's link
// restarts the stand-in agent after it was killed, and the run's killall
// stand-in ends the video program the killed agent left; Ctrl-C ends the run,
// and then no process of the run is left.

#include "corvanesandbox.h"
#include "sandboxprocesses.h"

#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <unistd.h>

namespace {

const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
const QString kSource = qEnvironmentVariable("CORVANE_SOURCE_DIR");

QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

} // namespace

class TstPlatformRunSandbox : public QObject
{
    Q_OBJECT
    QTemporaryDir work; // on the sandbox's /tmp
    QProcess run;
    QString inst;

    QList<QJsonObject> agentLog(const QString& kind)
    {
        QList<QJsonObject> out;
        for (const QByteArray& line : readFile(work.filePath("agent.log")).split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (!o.isEmpty() && o.value("kind").toString() == kind)
                out << o;
        }
        return out;
    }
    int heartbeats()
    {
        int n = 0;
        for (const QJsonObject& m : agentLog("message"))
            n += m.value("path").toString() == "/inline/bymain/heartbeat";
        return n;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QVERIFY(work.isValid());
        inst = work.filePath("run");
    }
    void cleanupTestCase()
    {
        if (run.state() != QProcess::NotRunning) {
            ::kill(-pid_t(run.processId()), SIGKILL);
            run.waitForFinished(10000);
        }
    }

    void restartThenCtrlCLeavesNothing()
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", kBuild);
        env.insert("CORVANE_INSTALL_DIR", inst);
        // The run keeps the stand-ins' records outside the install folder.
        env.insert("CORVANE_STANDIN_LOG", work.filePath("standins.log"));
        env.insert("PYNET_LOG", work.filePath("agent.log"));
        env.remove("DISPLAY");
        for (const char* chosen : {"CORVANE_API_PORT", "CORVANE_MODBUS_PORT", "CORVANE_AGENT_PORT", "QT_QPA_PLATFORM"})
            env.remove(chosen);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setStandardOutputFile(work.filePath("run.out"));
        // A session and process group of its own, as a terminal gives it.
        run.start("setsid", {"bash", kSource + "/scripts/run.sh"});
        QVERIFY(run.waitForStarted(10000));
        const auto said = [this] { return QString::fromUtf8(readFile(work.filePath("run.out"))); };

        // The monitor started the agent, which took the video offer and
        // started its video program.
        QTRY_VERIFY2_WITH_TIMEOUT(heartbeats() >= 2, qPrintable(said()), 600000);
        QTRY_COMPARE_WITH_TIMEOUT(CorvaneSandbox::processesNamed("hls_avmn").size(), 1, 60000);
        const QList<int> agents = CorvaneSandbox::processesNamed("pynet_monitor");
        QCOMPARE(agents.size(), 1);

        // Killed: the link restarts it; its killall ends the video program
        // the killed agent left, and the new agent starts its own.
        const int starts = agentLog("start").size();
        const int connections = agentLog("connected").size();
        ::kill(agents.first(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() > starts && agentLog("connected").size() > connections, 60000);
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("attach").size() >= 2, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").size(), 1, 60000);
        QTRY_COMPARE_WITH_TIMEOUT(CorvaneSandbox::processesNamed("hls_avmn").size(), 1, 60000);
        QVERIFY(agentLog("bind_failed").isEmpty());
        QVERIFY(readFile(work.filePath("standins.log")).contains("killall -9 hls_avmn"));

        // Ctrl-C: the terminal's interrupt reaches the run's process group.
        QCOMPARE(::kill(-pid_t(run.processId()), SIGINT), 0);
        QVERIFY2(run.waitForFinished(120000), qPrintable(said()));
        QTRY_VERIFY2_WITH_TIMEOUT(CorvaneSandbox::otherProcesses().isEmpty(), qPrintable(CorvaneSandbox::otherProcesses().join('\n')), 30000);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstPlatformRunSandbox)
#include "tst_platformrun_sandbox.moc"
