// The platform-link page in an install folder laid out by the program's own
// script: "cnt_net/config.json" as the page reads and writes it (read back
// with jq, the application core's keys written by its own writer), the save
// through the real network services (API on loopback), and the ping's
// arguments, refusals and output against a runner whose program the test
// scripts chunk by chunk.

#include "edit.h"
#include "linkpagerig.h"
#include "mainglobals.h"
#include "platformlinkpage.h"
#include "publictools_widget.h"
#include "startup.h"
#include "testlimit.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QPointer>
#include <QProcess>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTextBrowser>
#include <QtTest>

#include <memory>

namespace {

// A program the test drives: output chunks and the end come when the test
// says; deleting or killing it is noted.
class ScriptedCommand : public AsyncCommand
{
public:
    explicit ScriptedCommand(QObject* parent) : AsyncCommand(parent) {}
    using AsyncCommand::deliverOutput;
    void exit(int code)
    {
        CommandResult r;
        r.started = r.finished = true;
        r.exitCode = code;
        deliverEnd(r);
    }
    void failToStart() { deliverEnd(CommandResult()); }
    int kills = 0;

protected:
    void killProgram() override
    {
        ++kills;
        CommandResult r;
        r.started = true;
        deliverEnd(r);
    }
};

// Records every command; the asynchronous ones become scripted programs.
class ScriptedRunner : public RecordingCommandRunner
{
public:
    struct Started
    {
        QString program;
        QStringList args;
        QPointer<ScriptedCommand> command;
    };
    QList<Started> started;

    AsyncCommand* startAsync(const QString& program, const QStringList& args, QObject* parent, int,
                             const QString&) override
    {
        auto* c = new ScriptedCommand(parent);
        started << Started{program, args, c};
        return c;
    }
};

QString viewText(PlatformLinkPage& page)
{
    return page.pingView()->m_browser->toPlainText();
}

} // namespace

class TstPlatformLinkPage : public QObject
{
    Q_OBJECT
    LinkPageRig rig;
    ScriptedRunner runner;
    std::unique_ptr<KQZ_NETMN>& net = rig.net;
    RecordingPrompt& prompt = rig.prompt;

    QString configPath() const { return rig.configPath(); }

    // jq's compact answer for filter over the configuration file.
    QString jq(const QString& filter)
    {
        QProcess p;
        p.start("jq", {"-c", filter, configPath()});
        if (!p.waitForFinished(TestLimit::remainingMs()) || p.exitCode() != 0)
            return "jq failed: " + QString::fromLocal8Bit(p.readAllStandardError());
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    void writeConfig(const QByteArray& bytes)
    {
        QFile::remove(configPath());
        if (bytes.isNull())
            return;
        QFile f(configPath());
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(bytes);
    }
    // The page's ping started with target; the scripted program it runs.
    ScriptedCommand* startPing(PlatformLinkPage& page, const QString& target)
    {
        runner.started.clear();
        page.pingTargetEdit()->setText(target);
        page.pingButton()->click();
        return runner.started.isEmpty() ? nullptr : runner.started.last().command.data();
    }

private slots:
    void initTestCase()
    {
        const QString why = rig.setUp(&runner);
        QVERIFY2(why.isEmpty(), qPrintable(why));
    }
    void cleanupTestCase() { rig.tearDown(); }
    void init()
    {
        prompt.warnings.clear();
        runner.clear();
        runner.started.clear();
    }

    // What the page shows of the file and what it writes back: jq's answer
    // for the filter after a save that changed no control.
    void configFile_data()
    {
        QTest::addColumn<QByteArray>("before"); // null: no file
        QTest::addColumn<bool>("readable");
        QTest::addColumn<bool>("videoChecked");
        QTest::addColumn<QString>("filter");
        QTest::addColumn<QString>("expected");
        const QString allKeys = "[\"device_workapifunc\",\"device_worknetfunc\",\"device_workvideo\",\"devicename\","
                                "\"serveraddr\",\"serverport\",\"videoapp_dir\",\"workspace\"]";
        QTest::newRow("port 8080 written as 10432")
            << QByteArray(R"({"serverport": "8080"})") << true << false << ".serverport" << "\"10432\"";
        QTest::newRow("video as the string true: unchecked, saved as false")
            << QByteArray(R"({"device_workvideo": "true", "device_workapifunc": true})") << true << false
            << "[.device_workvideo, .device_workapifunc]" << "[false,true]";
        QTest::newRow("video true: checked")
            << QByteArray(R"({"device_workvideo": true})") << true << true << ".device_workvideo" << "true";
        QTest::newRow("workspace kept")
            << QByteArray(R"({"workspace": "./cnt_net/workspace/", "videoapp_dir": "/opt/agent/"})") << true << false
            << "[.workspace, .videoapp_dir]" << "[\"./cnt_net/workspace/\",\"/opt/agent/\"]";
        QTest::newRow("workspace added in the install folder")
            << QByteArray("{}") << true << false << "[.workspace, .videoapp_dir]"
            << QString("[\"%1/cnt_net/workspace/\",\"%1/cnt_net/\"]").arg(QDir::currentPath());
        QTest::newRow("invalid file: rewritten with the page's keys")
            << QByteArray(R"({"version": "18.0.2.2", "devicename": "x",)") << false << false << "keys" << allKeys;
        QTest::newRow("an array: rewritten as an object")
            << QByteArray(R"([1, 2])") << false << false << "keys" << allKeys;
        QTest::newRow("no file: made") << QByteArray() << false << false << "keys" << allKeys;
        QTest::newRow("other keys kept")
            << QByteArray(R"({"future_key": {"a": [1, 2]}, "devicename": "press-1"})") << true << false
            << "[.future_key, .devicename]" << "[{\"a\":[1,2]},\"press-1\"]";
    }
    void configFile()
    {
        QFETCH(QByteArray, before);
        QFETCH(bool, readable);
        QFETCH(bool, videoChecked);
        QFETCH(QString, filter);
        QFETCH(QString, expected);
        writeConfig(before);
        PlatformLinkPage page;
        QCOMPARE(page.ininconfig(), readable);
        QCOMPARE(page.videoCheck()->isChecked(), videoChecked);
        if (!readable) {
            QVERIFY(!page.apiCheck()->isChecked() && !page.netCheck()->isChecked());
            QCOMPARE(page.deviceNameEdit()->text(), QString());
        }
        page.slotUpdateTln();
        QVERIFY(page.settleSaves(30000));
        QCOMPARE(jq(filter), expected);
        QCOMPARE(prompt.warnings, QStringList());
    }

    // The application core's keys, written by its own writer at start-up,
    // survive a save, and the page's keys survive the next start-up.
    void applicationCoreKeysKept()
    {
        writeConfig(QByteArray());
        numCamera = 3;
        writeVersionToJson(configPath());
        PlatformLinkPage page;
        page.deviceNameEdit()->setText("press-4");
        page.slotUpdateTln();
        QVERIFY(page.settleSaves(30000));
        QCOMPARE(jq("[.version, .camcount, .devicename]"), QString("[\"18.0.2.2\",3,\"press-4\"]"));
        numCamera = 5;
        writeVersionToJson(configPath());
        QCOMPARE(jq("[.camcount, .devicename, .serverport]"), QString("[5,\"press-4\",\"10432\"]"));
    }

    // The controls go into the file as JSON bools and strings, and a page
    // built later shows them again.
    void controlsSavedAndShown()
    {
        writeConfig("{}");
        {
            PlatformLinkPage page;
            page.apiCheck()->setChecked(true);
            page.netCheck()->setChecked(false);
            page.videoCheck()->setChecked(true);
            page.deviceNameEdit()->setText("压机 7");
            page.serverAddressEdit()->setAddress("192.168.10.20");
            page.slotUpdateTln();
            QVERIFY(page.settleSaves(30000));
        }
        QCOMPARE(jq("[.device_workapifunc, .device_worknetfunc, .device_workvideo, .devicename, .serveraddr]"),
                 QString("[true,false,true,\"压机 7\",\"192.168.10.20\"]"));
        PlatformLinkPage again;
        QVERIFY(again.apiCheck()->isChecked());
        QVERIFY(!again.netCheck()->isChecked());
        QVERIFY(again.videoCheck()->isChecked());
        QCOMPARE(again.deviceNameEdit()->text(), QString("压机 7"));
        QCOMPARE(again.serverAddressEdit()->getAddress(), QString("192.168.10.20"));
        QCOMPARE(again.pingTargetEdit()->text(), QString("192.168.10.20"));
    }

    // A save restarts the real services from the file just written: the
    // switches and the device name in force are the saved ones, and a cycle
    // record opened afterwards carries the new name.
    void saveRestartsServices()
    {
        writeConfig(R"({"devicename": "old", "device_workapifunc": false})");
        net->initStart();
        QCOMPARE(net->deviceName, QString("old"));
        PlatformLinkPage page;
        page.apiCheck()->setChecked(true);
        page.deviceNameEdit()->setText("press-9");
        page.saveButton()->click();
        QVERIFY(page.settleSaves(30000));
        QCOMPARE(net->deviceName, QString("press-9"));
        QVERIFY(net->workApiFunc);
        QVERIFY(!net->workNetFunc);
        net->start_PeriodRecord();
        KQZ_NETMN::sAPI_LastDetect_Info record;
        QVERIFY(net->copyRecord(&record));
        QVERIFY2(record.id.startsWith("V18_press-9_"), qPrintable(record.id));
        page.apiCheck()->setChecked(false);
        page.slotUpdateTln();
        QVERIFY(page.settleSaves(30000));
        QVERIFY(!net->workApiFunc);
        QVERIFY(!net->copyRecord(&record));
    }

    // The server address is the ping target's default; the target is the
    // operator's own.
    void serverAddressFillsTarget()
    {
        writeConfig(R"({"serveraddr": "10.1.2.3"})");
        PlatformLinkPage page;
        QCOMPARE(page.pingTargetEdit()->text(), QString("10.1.2.3"));
        page.serverAddressEdit()->field(3)->setText("44");
        QCOMPARE(page.pingTargetEdit()->text(), QString("10.1.2.44"));
        page.pingTargetEdit()->setText("172.16.0.1");
        QCOMPARE(page.serverAddressEdit()->getAddress(), QString("10.1.2.44"));
    }

    void pingArguments_data()
    {
        QTest::addColumn<QString>("target");
        QTest::addColumn<QString>("argument");
        QTest::newRow("address") << "127.0.0.1" << "127.0.0.1";
        QTest::newRow("host name") << "platform-2.example.com" << "platform-2.example.com";
        QTest::newRow("blanks around") << "  10.0.0.8 " << "10.0.0.8";
        QTest::newRow("253 characters") << QString(253, 'a') << QString(253, 'a');
    }
    void pingArguments()
    {
        QFETCH(QString, target);
        QFETCH(QString, argument);
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        ScriptedCommand* ping = startPing(page, target);
        QVERIFY(ping);
        QCOMPARE(runner.started.size(), 1);
        QCOMPARE(runner.started.first().program, QString("ping"));
        QCOMPARE(runner.started.first().args, QStringList{argument});
        QVERIFY(page.pingRunning());
        QVERIFY(page.pingView()->isVisible());
    }

    // Whatever the target field holds never becomes an option or a shell
    // word: a message in the view and no program.
    void hostileTargets_data()
    {
        QTest::addColumn<QString>("target");
        QTest::newRow("flood option") << "-f";
        QTest::newRow("interval and host") << "-i 0.001 host";
        QTest::newRow("command substitution") << "$(touch P)";
        QTest::newRow("empty") << "";
        QTest::newRow("254 characters") << QString(254, 'a');
        QTest::newRow("host and option") << "127.0.0.1 -f";
        QTest::newRow("separator") << "host;touch P";
        QTest::newRow("starts with a dot") << ".example";
    }
    void hostileTargets()
    {
        QFETCH(QString, target);
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        QFile::remove("P");
        QTest::ignoreMessage(QtWarningMsg, "ping refused: the target is no address or host name");
        QVERIFY(!startPing(page, target));
        QCOMPARE(runner.started.size(), 0);
        QCOMPARE(runner.calls().size(), 0);
        QVERIFY(!page.pingRunning());
        QVERIFY(page.pingView()->isVisible());
        QVERIFY2(viewText(page).contains("IPv4"), qPrintable(viewText(page)));
        QVERIFY(!QFile::exists("P"));
    }

    // Output is shown line by line as it arrived, whatever the chunks: no
    // character of a line split across chunks is lost, and the last line
    // shows when the program ends even without its line break.
    void pingOutputLines()
    {
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        QPointer<ScriptedCommand> ping = startPing(page, "127.0.0.1");
        QVERIFY(ping);
        ping->deliverOutput("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n64 bytes from 12");
        QTRY_COMPARE_WITH_TIMEOUT(viewText(page), QString("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data."), TestLimit::remainingMs());
        ping->deliverOutput("7.0.0.1: icmp_seq=1 ttl=64 time=0.041 ms\r\n6");
        ping->deliverOutput("4 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.050 ms\n\n--- 127.0.0.1 ping statistics ---");
        ping->exit(0);
        QTRY_COMPARE_WITH_TIMEOUT(page.pingView()->m_browser->document()->blockCount(), 5, TestLimit::remainingMs());
        QCOMPARE(viewText(page), QString("PING 127.0.0.1 (127.0.0.1) 56(84) bytes of data.\n"
                                         "64 bytes from 127.0.0.1: icmp_seq=1 ttl=64 time=0.041 ms\n"
                                         "64 bytes from 127.0.0.1: icmp_seq=2 ttl=64 time=0.050 ms\n"
                                         "\n"
                                         "--- 127.0.0.1 ping statistics ---"));
        QVERIFY(!page.pingRunning());
    }

    // A ping that cannot be started says so in the view.
    void pingNotStarted()
    {
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        QPointer<ScriptedCommand> ping = startPing(page, "127.0.0.1");
        QVERIFY(ping);
        ping->failToStart();
        QTRY_COMPARE_WITH_TIMEOUT(viewText(page), QString("无法启动ping程序"), TestLimit::remainingMs());
        QVERIFY(!page.pingRunning());
    }

    // A ping left running keeps only the newest lines; markup in its output
    // (a name from a reverse look-up) shows as text.
    void pingOutputBounded()
    {
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        QPointer<ScriptedCommand> ping = startPing(page, "127.0.0.1");
        QVERIFY(ping);
        QByteArray lines;
        for (int i = 1; i <= 1200; ++i) {
            lines += "64 bytes from <b>host</b>: icmp_seq=" + QByteArray::number(i) + "\n";
            if (i % 100 == 0) {
                ping->deliverOutput(lines);
                lines.clear();
            }
        }
        QTRY_VERIFY_WITH_TIMEOUT(viewText(page).endsWith("icmp_seq=1200"), TestLimit::remainingMs());
        QTextDocument* doc = page.pingView()->m_browser->document();
        QCOMPARE(doc->blockCount(), PlatformLinkPage::kPingLines);
        QCOMPARE(doc->firstBlock().text(), QString("64 bytes from <b>host</b>: icmp_seq=701"));
        QVERIFY(page.pingRunning());
    }

    // The view's close button ends the program and empties the view; the
    // next ping starts afresh; hiding the page ends it as well.
    void closingEndsPing()
    {
        writeConfig("{}");
        PlatformLinkPage page;
        page.show();
        QPointer<ScriptedCommand> first = startPing(page, "127.0.0.1");
        QVERIFY(first);
        first->deliverOutput("64 bytes from 127.0.0.1\n");
        QTRY_VERIFY_WITH_TIMEOUT(!viewText(page).isEmpty(), TestLimit::remainingMs());
        auto* close = page.pingView()->findChild<QPushButton*>();
        QVERIFY(close);
        close->click();
        QVERIFY(first.isNull());
        QVERIFY(!page.pingRunning());
        QVERIFY(!page.pingView()->isVisible());
        QCOMPARE(viewText(page), QString());

        QPointer<ScriptedCommand> second = startPing(page, "127.0.0.1");
        QVERIFY(second);
        QPointer<ScriptedCommand> third = startPing(page, "127.0.0.2");
        QVERIFY(second.isNull());
        QVERIFY(third);
        page.hide();
        QVERIFY(third.isNull());
        QVERIFY(!page.pingView()->isVisible());
    }

    // Until shown the page asks nothing; shown, it tells the link state at
    // once (the services here run no link).
    void linkStateWhileShown()
    {
        writeConfig("{}");
        PlatformLinkPage page;
        QCOMPARE(page.stateLabel()->text(), QString());
        page.show();
        QCOMPARE(page.stateLabel()->text(), QString("未启动联网程序"));
        QCOMPARE(page.stateLabel()->objectName(), QString("lab_showstate"));
    }
};

QTEST_MAIN(TstPlatformLinkPage)
#include "tst_platformlinkpage.moc"
