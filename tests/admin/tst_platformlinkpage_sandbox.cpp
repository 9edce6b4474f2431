// The platform-link page against the real network services and the stand-in
// platform agent, in the sandbox (private PID and network namespaces: the
// real killall and ping reach only what this test started, port 10431 is
// the test's own). The link's intervals are scaled down: a tick of 100 ms.

#include "corvanesandbox.h"
#include "edit.h"
#include "linkpagerig.h"
#include "platformlinkpage.h"
#include "publictools_widget.h"
#include "quellon2tln.h"
#include "sandboxprocesses.h"
#include "testlimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBrowser>
#include <QVBoxLayout>
#include <QtTest>

#include <memory>
#include <sys/mount.h>

class TstPlatformLinkPageSandbox : public QObject
{
    Q_OBJECT
    LinkPageRig rig;
    CorvaneSandbox::RealKillallRunner runner;
    std::unique_ptr<TestInstallFolder>& inst = rig.inst;
    std::unique_ptr<KQZ_NETMN>& net = rig.net;
    RecordingPrompt& prompt = rig.prompt;
    QString agentDir;

    QString configPath() const { return rig.configPath(); }
    void setScenario(const QJsonObject& s)
    {
        QFile f(agentDir + "/scenario.json");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(s).toJson());
    }
    void writeConfig(const QJsonObject& o)
    {
        QFile f(configPath());
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(o).toJson());
    }
    QByteArray configBytes()
    {
        QFile f(configPath());
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        const QString why = rig.setUp(&runner);
        QVERIFY2(why.isEmpty(), qPrintable(why));
        agentDir = inst->filePath("cnt_net/pynet_monitor");
        QVERIFY2(QFileInfo(agentDir + "/pynet_monitor").isExecutable(), "the install folder holds no agent stand-in");
        PlatformTiming t;
        t.tickMs = 100;
        t.liveMs = 800;
        t.restartBackoffMinMs = 1000;
        t.restartBackoffMaxMs = 3200;
        net->setTiming(t);
    }
    void cleanupTestCase()
    {
        if (net) {
            writeConfig(QJsonObject{{"device_worknetfunc", false}});
            net->initStart();
        }
        rig.tearDown();
    }
    void init()
    {
        prompt.warnings.clear();
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}});
        writeConfig(QJsonObject{{"version", "18.0.2.2"}, {"camcount", 2}});
    }
    void cleanup()
    {
        writeConfig(QJsonObject{{"device_worknetfunc", false}});
        net->initStart();
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").isEmpty(), TestLimit::remainingMs());
    }

    // The state text follows the agent's answers within the link's ticks,
    // after the page's own save switched the link on or off.
    void linkTexts_data()
    {
        QTest::addColumn<bool>("networking");
        QTest::addColumn<QJsonObject>("agent");
        QTest::addColumn<QString>("text");
        QTest::newRow("networking off") << false << QJsonObject{{"cntserver", true}, {"register", true}}
                                        << "未启动联网程序";
        QTest::newRow("agent gone") << true << QJsonObject{{"exit_at_start", true}} << "与tln通讯不成功";
        QTest::newRow("no server") << true << QJsonObject{{"cntserver", false}, {"register", true}}
                                   << "与服务器连接不成功";
        QTest::newRow("not registered") << true << QJsonObject{{"cntserver", true}, {"register", false}}
                                        << "在服务器上未注册本机";
        QTest::newRow("usable") << true << QJsonObject{{"cntserver", true}, {"register", true}} << "连接成功";
    }
    void linkTexts()
    {
        QFETCH(bool, networking);
        QFETCH(QJsonObject, agent);
        QFETCH(QString, text);
        setScenario(agent);
        if (!networking) {
            // Switched off from a working link.
            writeConfig(QJsonObject{{"device_worknetfunc", true}});
            net->initStart();
            QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
        }
        PlatformLinkPage page;
        page.show();
        QCOMPARE(page.netCheck()->isChecked(), !networking);
        if (!networking)
            QTRY_COMPARE_WITH_TIMEOUT(page.stateLabel()->text(), QString("连接成功"), TestLimit::remainingMs());
        page.netCheck()->setChecked(networking);
        page.deviceNameEdit()->setText("press-5");
        page.saveButton()->click();
        QVERIFY(page.settleSaves(TestLimit::remainingMs()));
        QTRY_COMPARE_WITH_TIMEOUT(page.stateLabel()->text(), text, TestLimit::remainingMs());
        QCOMPARE(net->deviceName, QString("press-5"));
        QCOMPARE(prompt.warnings, QStringList());
        // The agent's end is the link's command worker's; the page does not wait for it.
        if (!networking)
            QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").isEmpty(), TestLimit::remainingMs());
        else if (!agent.contains("exit_at_start"))
            QCOMPARE(CorvaneSandbox::processesNamed("pynet_monitor").size(), 1);
    }

    // A file that cannot be replaced: the failure is shown and reported, the
    // file stays as it was, and the services still restart from it (the
    // switches in force are the file's, not the page's unsaved ones).
    void failedWriteStillRestarts()
    {
        writeConfig(QJsonObject{{"devicename", "kept"}, {"device_worknetfunc", false}, {"version", "18.0.2.2"}});
        const QByteArray before = configBytes();
        const QByteArray path = QFile::encodeName(configPath());
        QVERIFY2(::mount(path.constData(), path.constData(), nullptr, MS_BIND, nullptr) == 0, strerror(errno));
        PlatformLinkPage page;
        page.show();
        QSignalSpy failed(&page, &PlatformLinkPage::configWriteFailed);
        page.netCheck()->setChecked(true);
        page.deviceNameEdit()->setText("unsaved");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^platform link: writing .*config\\.json failed: "));
        page.slotUpdateTln();
        QVERIFY(page.settleSaves(TestLimit::remainingMs()));
        const int unmounted = ::umount2(path.constData(), 0);
        QCOMPARE(unmounted, 0);
        QCOMPARE(failed.count(), 1);
        QCOMPARE(prompt.warnings.size(), 1);
        QVERIFY2(prompt.warnings.first().contains("保存失败"), qPrintable(prompt.warnings.first()));
        QCOMPARE(configBytes(), before);
        QVERIFY(QDir(inst->filePath("cnt_net")).entryList(QStringList{"config.json?*"}, QDir::Files | QDir::Hidden).isEmpty());
        QVERIFY(!net->workNetFunc);
        QCOMPARE(net->deviceName, QString("kept"));
        QTRY_COMPARE_WITH_TIMEOUT(page.stateLabel()->text(), QString("未启动联网程序"), TestLimit::remainingMs());
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").isEmpty(), TestLimit::remainingMs());
    }

    // Debian's ping of the loopback address shows its replies; the view's
    // close button ends it. A picture of the page is left for review.
    void realPing()
    {
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}});
        QWidget frame;
        frame.setStyleSheet("QWidget#frame{background-color:rgb(110,110,110);} QLabel{color:white;font-size:26px;}"
                            "QCheckBox{color:white;font-size:26px;}");
        frame.setObjectName("frame");
        auto* layout = new QVBoxLayout(&frame);
        auto* page = new PlatformLinkPage(&frame);
        layout->addWidget(page);
        frame.resize(620, 880);
        frame.show();
        page->netCheck()->setChecked(true);
        page->serverAddressEdit()->setAddress("127.0.0.1");
        page->saveButton()->click();
        QVERIFY(page->settleSaves(TestLimit::remainingMs()));
        QTRY_COMPARE_WITH_TIMEOUT(page->stateLabel()->text(), QString("连接成功"), TestLimit::remainingMs());
        QCOMPARE(page->pingTargetEdit()->text(), QString("127.0.0.1"));
        page->pingButton()->click();
        QTextBrowser* view = page->pingView()->m_browser;
        QTRY_VERIFY_WITH_TIMEOUT(view->toPlainText().count("64 bytes from 127.0.0.1") >= 3, TestLimit::remainingMs());
        QVERIFY(view->toPlainText().startsWith("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"));
        for (const QString& line : view->toPlainText().split('\n').mid(1))
            QVERIFY2(QRegularExpression("^64 bytes from 127\\.0\\.0\\.1: icmp_seq=\\d+ ttl=\\d+ time=[0-9.]+ ms$")
                         .match(line)
                         .hasMatch(),
                     qPrintable(line));
        QCOMPARE(CorvaneSandbox::processesNamed("ping").size(), 1);
        QVERIFY(page->pingView()->geometry().top() > page->pingButton()->geometry().bottom());

        const QString shots = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/test-screenshots";
        QDir().mkpath(shots);
        QVERIFY(frame.grab().save(shots + "/platformlinkpage.png"));

        page->pingView()->findChild<QPushButton*>()->click();
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("ping").isEmpty(), TestLimit::remainingMs());
        QCOMPARE(view->toPlainText(), QString());
        QVERIFY(!page->pingView()->isVisible());

        // Hiding the page (the dialog closing) ends a ping as well.
        page->pingButton()->click();
        QTRY_COMPARE_WITH_TIMEOUT(CorvaneSandbox::processesNamed("ping").size(), 1, TestLimit::remainingMs());
        frame.hide();
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("ping").isEmpty(), TestLimit::remainingMs());
    }
};

CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, TstPlatformLinkPageSandbox)
#include "tst_platformlinkpage_sandbox.moc"
