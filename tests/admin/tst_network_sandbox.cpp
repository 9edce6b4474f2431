// The network settings dialog's card pages inside the sandbox: veth cards
// eth0, eth1 and wlan0 in the sandbox's own network, the card files in its
// copy-on-write /etc, the card script stand-in of the build, the real kernel
// counting the bytes that raw frames bring in.

#include "commandrunner.h"
#include "corvanesandbox.h"
#include "edit.h"
#include "lanstr.h"
#include "networkcarditem.h"
#include "networksettingdialog.h"
#include "numberinput.h"
#include "testlimit.h"
#include "userprompt.h"

#include <QPointer>
#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QCheckBox>
#include <QSignalSpy>
#include <QtTest>

#include <functional>
#include <sys/stat.h>

namespace {

// Messages come from the traffic poll's thread too.
QMutex g_messagesMutex;
QStringList g_messages;
QtMessageHandler g_previous = nullptr;

void recordMessage(QtMsgType type, const QMessageLogContext& ctx, const QString& text)
{
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages << text;
    }
    if (g_previous)
        g_previous(type, ctx, text);
}

QStringList messages()
{
    QMutexLocker lock(&g_messagesMutex);
    return g_messages;
}

class RecordingPrompt : public UserPrompt
{
public:
    QStringList warnings;
    void warn(const QString& text) override { warnings << text; }
};

const char kNewPassword[] = "n3w-Secret!pw";

bool sh(const QString& command)
{
    QProcess p;
    ProcessEndsWithScope ends(p);
    p.setProcessChannelMode(QProcess::ForwardedChannels);
    p.start(QStringLiteral("sh"), {QStringLiteral("-ec"), command});
    return p.waitForFinished(TestLimit::remainingMs()) && p.exitStatus() == QProcess::NormalExit
           && p.exitCode() == 0;
}

QString cardJson(const QString& name, bool wifi, bool priority, const QString& extra = QString())
{
    return QStringLiteral("{\"name\": \"%1\", \"address\": \"10.0.%2.5\", \"netmask\": \"255.255.255.0\", "
                          "\"gateway\": \"10.0.%2.1\", \"dns\": \"0.0.0.0\", \"describe\": \"card %1\", "
                          "\"isdhcp\": false, \"iswifi\": %3, \"ispriority\": %4%5}")
        .arg(name)
        .arg(name.right(1).toInt())
        .arg(wifi ? "true" : "false", priority ? "true" : "false", extra.isEmpty() ? QString() : ", " + extra);
}

} // namespace

class TstNetworkSandbox : public QObject
{
    Q_OBJECT
private:
    NetworkSettingDialog* m_dlg = nullptr;
    NetworkManager* m_mgr = nullptr;
    RecordingPrompt m_prompt;
    AdminPaths m_paths;

    QStringList scriptRuns() const
    {
        QFile f(QStringLiteral("/tmp/script.log"));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QByteArray fileBytes(const QString& path) const
    {
        QFile f(path);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(none)");
    }
    QByteArray jq(const QString& filter, const QString& file) const
    {
        QProcess p;
        ProcessEndsWithScope ends(p);
        p.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter, file});
        if (!p.waitForFinished(TestLimit::remainingMs()) || p.exitCode() != 0)
            return "jq failed: " + p.readAllStandardError();
        return p.readAllStandardOutput().trimmed();
    }
    void writeCardFiles()
    {
        QDir().mkpath(QStringLiteral("/etc/netplan"));
        QFile wired(m_paths.wiredCardFile);
        QVERIFY(wired.open(QIODevice::WriteOnly | QIODevice::Truncate));
        wired.write(QStringLiteral("{\"netcard_info\": [%1, %2]}")
                        .arg(cardJson("eth1", false, false), cardJson("eth0", false, true))
                        .toUtf8());
        wired.close();
        QFile wifi(m_paths.wifiCardFile);
        QVERIFY(wifi.open(QIODevice::WriteOnly | QIODevice::Truncate));
        wifi.write(QStringLiteral("{\"netcard_info\": [%1, %2]}")
                       .arg(cardJson("wlan0", true, false, "\"use\": true, \"hotname\": \"Hall\", \"passwd\": \"old-pw\""),
                            cardJson("wlan9", true, false, "\"use\": true, \"hotname\": \"Stick\", \"passwd\": \"stick-pw\""))
                       .toUtf8());
        wifi.close();
    }

    // Opens the edit dialog of a card, lets act work on it while it waits in
    // its modal loop, and returns when the dialog has closed.
    void editCard(const QString& name, const std::function<void(Network_CardItem_SetDia*)>& act)
    {
        Network_CardItem* item = m_dlg->cardItem(name);
        QVERIFY(item);
        bool acted = false;
        QTimer poll;
        poll.setInterval(10);
        connect(&poll, &QTimer::timeout, this, [&] {
            auto* d = m_dlg->findChild<Network_CardItem_SetDia*>();
            if (acted || !d || !d->isVisible())
                return;
            acted = true;
            act(d);
        });
        poll.start();
        item->slotChgCardInfo();
        poll.stop();
        QVERIFY(acted);
        QVERIFY(!m_dlg->findChild<Network_CardItem_SetDia*>());
    }
    static void press(QDialog* d, const char* objectName)
    {
        auto* b = d->findChild<QPushButton*>(QLatin1String(objectName));
        QVERIFY(b);
        b->click();
    }
    // Confirms the edit and waits until the cards were written, the script
    // ran and the cards were reloaded.
    void confirmAndWaitApplied(const std::function<void(Network_CardItem_SetDia*)>& change, const QString& card)
    {
        QSignalSpy applied(m_dlg, &NetworkSettingDialog::cardsApplied);
        editCard(card, [&](Network_CardItem_SetDia* d) {
            change(d);
            press(d, "okBtn");
        });
        // The card script is a Python program: slow to start on a busy machine.
        QVERIFY(applied.wait(TestLimit::remainingMs()));
        QCOMPARE(applied.count(), 1);
    }

    void sendFrames(const QString& from, int count, int size)
    {
        const QString py = QStringLiteral(
            "import socket,sys\n"
            "s=socket.socket(socket.AF_PACKET,socket.SOCK_RAW)\n"
            "s.bind((sys.argv[1],0))\n"
            "n,size=int(sys.argv[2]),int(sys.argv[3])\n"
            "frame=b'\\xff'*6+b'\\x02\\x00\\x00\\x00\\x00\\x99'+b'\\x88\\xb5'+bytes(size-14)\n"
            "for _ in range(n): assert s.send(frame)==size\n");
        QProcess p;
        ProcessEndsWithScope ends(p);
        p.setProcessChannelMode(QProcess::ForwardedChannels);
        p.start(QStringLiteral("/usr/bin/python3"), {"-c", py, from, QString::number(count), QString::number(size)});
        QVERIFY(p.waitForFinished(TestLimit::remainingMs()));
        QCOMPARE(p.exitCode(), 0);
    }
    void pollOnce()
    {
        const int bound = TestLimit::remainingMs();
        QTRY_VERIFY_WITH_TIMEOUT(!m_mgr->pollCommandRunning(), bound);
        m_mgr->pollTick();
    }
    // Five ticks: the next rate step comes at the fifth.
    void pollRateStep()
    {
        for (int i = 0; i < 5; ++i)
            pollOnce();
    }
    // Restarts the poll under the test's hand (its timer far away) and
    // stores the counts.
    void restartPoll()
    {
        m_mgr->NDSpeed_Touch(true, 3600 * 1000);
        pollOnce();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        // The dialogs load their pictures from "./images/", as in an install folder.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("CORVANE_BUILD_DIR")));
        fillLanStrTable();
        gLan = 0;
        g_previous = qInstallMessageHandler(recordMessage);
        UserPrompt::setInstance(&m_prompt);
        QVERIFY(sh("echo 1 > /proc/sys/net/ipv6/conf/all/disable_ipv6; echo 1 > /proc/sys/net/ipv6/conf/default/disable_ipv6"));
        for (const char* n : {"eth0", "eth1", "wlan0"})
            QVERIFY(sh(QStringLiteral("ip link add %1 type veth peer name p%1 && ip link set %1 up && ip link set p%1 up").arg(n)));
        QVERIFY(sh("mkdir -p /tmp/sysfs && mount -t sysfs sysfs /tmp/sysfs"));
        qputenv("CORVANE_SYS_CLASS_NET", "/tmp/sysfs/class/net");
        qputenv("CORVANE_CARD_SCRIPT_LOG", "/tmp/script.log");
        qputenv("CORVANE_STANDIN_LOG", "/tmp/standins.log");
        qunsetenv("CORVANE_ADMIN_ROOT");

        m_paths = AdminPaths();
        QCOMPARE(m_paths.wiredCardFile, QStringLiteral("/etc/netplan/netplan_prejson.txt"));
        m_paths.cardScript = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/cnt_net/qelvo20_upnetcard.py";
        QVERIFY(QFile::exists(m_paths.cardScript));
        AdminPaths::setCurrent(m_paths);
        writeCardFiles();

        m_mgr = NetworkManager::getInstance();
        m_dlg = new NetworkSettingDialog(nullptr);
        gpNetDialog = m_dlg;
        WidgetHost::instance()->setNetDialog(m_dlg);
        m_dlg->show();
        QVERIFY(QTest::qWaitForWindowExposed(m_dlg));
    }
    void cleanupTestCase()
    {
        delete m_dlg;
        UserPrompt::setInstance(nullptr);
        qInstallMessageHandler(g_previous);
    }
    void init() { qunsetenv("CORVANE_CARD_SCRIPT_MODE"); }

    void cardsInNameOrder()
    {
        QCOMPARE(m_dlg->cardNames(), (QStringList{"eth0", "eth1", "wlan0"}));
        QCOMPARE(m_dlg->statusText(), QString());
        QVERIFY(!m_dlg->cardItem("wlan9"));
        QCOMPARE(m_mgr->priorityName(), QStringLiteral("eth0"));
        const auto* tip = m_dlg->cardItem("eth0")->findChild<QLabel*>("labtip");
        QCOMPARE(tip->text(), QStringLiteral("card eth0"));
    }

    void wiredEditCancelledWritesNothing()
    {
        const QByteArray wired = fileBytes(m_paths.wiredCardFile);
        const QByteArray wifi = fileBytes(m_paths.wifiCardFile);
        const int runs = scriptRuns().size();
        QSignalSpy applied(m_dlg, &NetworkSettingDialog::cardsApplied);
        // The pads leave with every edit; the next touch field makes new ones.
        if (!gpNumPad)
            gpNumPad = new NumberInput(nullptr);
        // Edit fields elsewhere in the dialog (the platform-link page) make a
        // new pad at their next event: the one open during the edit must go.
        const QPointer<NumberInput> padOfTheEdit = gpNumPad;
        editCard("eth0", [](Network_CardItem_SetDia* d) {
            QVERIFY(gpNumPad);
            QCOMPARE(d->size(), QSize(800, 500));
            QVERIFY(!d->findChild<QComboBox*>("QComboBox_pComUse"));
            QVERIFY(!d->findChild<QLineEdit*>("Edit_editPasswd"));
            d->findChild<QComboBox*>("QComboBox_pComTool")->setCurrentIndex(1);
            press(d, "cancelBtn");
        });
        // A confirmed edit applies 100 ms after the dialog closed.
        QVERIFY(!applied.wait(500));
        QCOMPARE(fileBytes(m_paths.wiredCardFile), wired);
        QCOMPARE(fileBytes(m_paths.wifiCardFile), wifi);
        QCOMPARE(scriptRuns().size(), runs);
        QVERIFY(!m_dlg->cardItem("eth0")->info().isdhcp);
        QVERIFY(padOfTheEdit.isNull());
    }

    void dhcpChangeWritesBothFilesRunsOnceAndReloads()
    {
        const int runs = scriptRuns().size();
        confirmAndWaitApplied([](Network_CardItem_SetDia* d) {
            d->findChild<QComboBox*>("QComboBox_pComTool")->setCurrentIndex(1);
        }, "eth1");
        QCOMPARE(scriptRuns().size(), runs + 1);
        const QString w = m_paths.wiredCardFile;
        QCOMPARE(jq(".netcard_info | map([.name, .isdhcp])", w), QByteArray(R"([["eth0",false],["eth1",true]])"));
        QCOMPARE(jq(".netcard_info | map(has(\"use\") or has(\"hotname\") or has(\"passwd\")) | any", w), QByteArray("false"));
        // The script completed the cards; the reload shows what it wrote.
        QCOMPARE(jq(".netcard_info | map(.describe_netplan)", w), QByteArray(R"(["eth0","eth1"])"));
        QVERIFY(m_dlg->cardItem("eth1")->info().isdhcp);
        QCOMPARE(m_dlg->cardItem("eth1")->info().describe, QStringLiteral("card eth1(eth1)"));
        // The Wi-Fi file too, the absent stick's entry kept, owner only.
        const QString f = m_paths.wifiCardFile;
        QCOMPARE(jq(".netcard_info | map([.name, .hotname, .passwd])", f),
                 QByteArray(R"([["wlan0","Hall","old-pw"],["wlan9","Stick","stick-pw"]])"));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(f).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
        QCOMPARE(m_dlg->statusText(), QString());
    }

    void secondPreferredCard()
    {
        confirmAndWaitApplied([](Network_CardItem_SetDia* d) {
            auto* pref = d->findChild<QCheckBox*>("RouteMetric");
            QVERIFY(!pref->isChecked());
            pref->setChecked(true);
        }, "eth1");
        QCOMPARE(jq("[.netcard_info[] | select(.ispriority) | .name]", m_paths.wiredCardFile), QByteArray(R"(["eth1"])"));
        QCOMPARE(jq("[.netcard_info[] | select(.ispriority) | .name]", m_paths.wifiCardFile), QByteArray("[]"));
        QCOMPARE(m_dlg->cardItem("eth1")->findChild<QLabel*>("labpriority")->text(), QString::fromUtf8("优先启用"));
        QCOMPARE(m_dlg->cardItem("eth0")->findChild<QLabel*>("labpriority")->text(), QString());
    }

    void badEntriesRefused_data()
    {
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("netmask");
        QTest::addColumn<QString>("gateway");
        QTest::newRow("address 0.0.0.0") << "0.0.0.0" << "255.255.255.0" << "0.0.0.0";
        QTest::newRow("multicast address") << "224.0.0.5" << "255.255.255.0" << "0.0.0.0";
        QTest::newRow("loopback address") << "127.0.0.1" << "255.0.0.0" << "0.0.0.0";
        QTest::newRow("network's own address") << "10.0.0.0" << "255.255.255.0" << "0.0.0.0";
        QTest::newRow("broadcast address") << "10.0.0.255" << "255.255.255.0" << "0.0.0.0";
        QTest::newRow("netmask zero") << "10.0.0.5" << "0.0.0.0" << "0.0.0.0";
        QTest::newRow("netmask with holes") << "10.0.0.5" << "255.0.255.0" << "0.0.0.0";
        QTest::newRow("gateway broadcast") << "10.0.0.5" << "255.255.255.0" << "255.255.255.255";
    }
    void badEntriesRefused()
    {
        QFETCH(QString, address);
        QFETCH(QString, netmask);
        QFETCH(QString, gateway);
        const QByteArray wired = fileBytes(m_paths.wiredCardFile);
        const int runs = scriptRuns().size();
        m_prompt.warnings.clear();
        QSignalSpy applied(m_dlg, &NetworkSettingDialog::cardsApplied);
        editCard("eth0", [&](Network_CardItem_SetDia* d) {
            d->findChild<EditIP*>("IPAddressEdite_IP")->setAddress(address);
            d->findChild<EditIP*>("IPAddressEdite_Mask")->setAddress(netmask);
            d->findChild<EditIP*>("IPAddressEdite_Route")->setAddress(gateway);
            press(d, "okBtn");
            QVERIFY(d->isVisible());
            press(d, "cancelBtn");
        });
        QCOMPARE(m_prompt.warnings.size(), 1);
        QVERIFY(!applied.wait(500));
        QCOMPARE(fileBytes(m_paths.wiredCardFile), wired);
        QCOMPARE(scriptRuns().size(), runs);
    }

    void wifiPasswordStaysSecret()
    {
        QFile::remove("/tmp/standins.log");
        {
            QMutexLocker lock(&g_messagesMutex);
            g_messages.clear();
        }
        confirmAndWaitApplied([](Network_CardItem_SetDia* d) {
            QCOMPARE(d->size(), QSize(800, 800));
            auto* pw = d->findChild<QLineEdit*>("Edit_editPasswd");
            QCOMPARE(pw->text(), QString());
            QCOMPARE(pw->echoMode(), QLineEdit::Password);
            auto* found = d->findChild<QComboBox*>("QComboBox_pLabHotName");
            // The canned scan's networks (the hidden one left out) and the stored one.
            QCOMPARE(found->count(), 3);
            QCOMPARE(found->itemText(0), QStringLiteral("Workshop-A"));
            QCOMPARE(found->currentText(), QStringLiteral("Hall"));
            found->setCurrentIndex(0);
            QCOMPARE(d->findChild<QLineEdit*>("Edit_editHotName")->text(), QStringLiteral("Workshop-A"));
            pw->setText(QString::fromLatin1(kNewPassword));
        }, "wlan0");
        QCOMPARE(jq(".netcard_info[0] | [.name, .hotname, .passwd]", m_paths.wifiCardFile),
                 QByteArray(R"(["wlan0","Workshop-A","n3w-Secret!pw"])"));
        const QByteArray secret(kNewPassword);
        QVERIFY(!fileBytes("/tmp/standins.log").contains(secret));
        QVERIFY(fileBytes("/tmp/standins.log").contains("iwlist wlan0 scan"));
        QVERIFY(!fileBytes("/tmp/script.log").contains(secret));
        QVERIFY(fileBytes("/tmp/script.log").contains("wifi_password_sha256"));
        const QStringList logged = messages();
        QVERIFY(!logged.isEmpty());
        for (const QString& m : logged)
            QVERIFY2(!m.contains(QLatin1String(kNewPassword)), qPrintable(m));

        // Left empty on the same network: the stored password stays.
        confirmAndWaitApplied([](Network_CardItem_SetDia* d) {
            QCOMPARE(d->findChild<QLineEdit*>("Edit_editPasswd")->text(), QString());
        }, "wlan0");
        QCOMPARE(jq(".netcard_info[0].passwd", m_paths.wifiCardFile), QByteArray("\"n3w-Secret!pw\""));
    }

    void hangingScriptKilledAndSaid()
    {
        qputenv("CORVANE_CARD_SCRIPT_MODE", "hang");
        m_mgr->setScriptTimeoutMs(5000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("command did not end within 5000 ms"));
        confirmAndWaitApplied([](Network_CardItem_SetDia* d) {
            d->findChild<QComboBox*>("QComboBox_pComTool")->setCurrentIndex(1);
        }, "eth0");
        m_mgr->setScriptTimeoutMs(120000);
        QVERIFY2(m_dlg->statusText().contains(QString::fromUtf8("超时")), qPrintable(m_dlg->statusText()));
        QVERIFY(m_dlg->findChild<QLabel*>("labstatus")->isVisible());
        QCOMPARE(m_dlg->cardNames(), (QStringList{"eth0", "eth1", "wlan0"}));
        QCOMPARE(m_mgr->readNetInfo().keys(), (QStringList{"eth0", "eth1", "wlan0"}));
        qunsetenv("CORVANE_CARD_SCRIPT_MODE");
    }

    void trafficRatesFromTheKernel()
    {
        restartPoll();
        sendFrames("peth0", 5120, 1024);   // 5 242 880 bytes
        sendFrames("peth1", 5, 512);       // 2 560 bytes
        pollRateStep();
        const QMap<QString, stu_speedinfo> speed = m_mgr->speedMap();
        QCOMPARE(speed.value("eth0").rateText, QStringLiteral("2.00mb/s"));
        QCOMPARE(speed.value("eth1").rateText, QStringLiteral("1.00kb/s"));
        QCOMPARE(speed.value("wlan0").rateText, QStringLiteral("0.00b/s"));
        m_dlg->slotTimeout_ChKState();
        QCOMPARE(m_dlg->cardItem("eth0")->speedText(), QStringLiteral("2.00mb/s"));
        QVERIFY(m_dlg->cardItem("eth0")->shownRunning());
        QVERIFY(m_dlg->cardItem("eth1")->shownRunning());
        QCOMPARE(m_dlg->cardItem("wlan0")->speedText(), QStringLiteral("0.00b/s"));
        QVERIFY(!m_dlg->cardItem("wlan0")->shownRunning());
        QVERIFY(m_dlg->cardItem("wlan0")->styleSheet().contains("10px solid red"));
        QVERIFY(m_dlg->cardItem("eth0")->styleSheet().contains("10px solid green"));
    }

    // A counter that starts again (the interface was made anew) gives no
    // rate for that step: the difference would wrap to an absurd one.
    void counterResetGivesNoRate()
    {
        restartPoll();
        sendFrames("pwlan0", 10, 1024);
        pollRateStep();
        QCOMPARE(m_mgr->speedMap().value("wlan0").rateText, QStringLiteral("4.00kb/s"));
        QVERIFY(sh("ip link del wlan0 && ip link add wlan0 type veth peer name pwlan0 && ip link set wlan0 up && "
                   "ip link set pwlan0 up"));
        pollRateStep();
        QCOMPARE(m_mgr->speedMap().value("wlan0").rateText, QStringLiteral("4.00kb/s"));
        pollRateStep();
        QCOMPARE(m_mgr->speedMap().value("wlan0").rateText, QStringLiteral("0.00b/s"));
    }

    void peerDownTurnsRed()
    {
        restartPoll();
        sendFrames("peth1", 5, 512);
        pollRateStep();
        m_dlg->slotTimeout_ChKState();
        QVERIFY(m_dlg->cardItem("eth1")->shownRunning());
        QVERIFY(sh("ip link set peth1 down"));
        pollOnce();
        pollOnce();   // the answer of an ifconfig started after the change
        m_dlg->slotTimeout_ChKState();
        QVERIFY(!m_dlg->cardItem("eth1")->shownRunning());
        QVERIFY(m_dlg->cardItem("eth1")->styleSheet().contains("10px solid red"));
        QVERIFY(sh("ip link set peth1 up"));
    }

    // A bridge that receives while no card does: its link state and rate
    // never show on a card. Each card is first set to a state no interface
    // has, so that the tick under test is what puts every value there. The
    // bridge's name sorts after eth0 and eth1: a mix-up onto one of them is
    // not covered up by that card's own entry later in the same tick.
    void bridgeChangesNothing()
    {
        QVERIFY(sh("ip link add vbr0 type bridge && ip link add pbr type veth peer name pbrp && "
                   "ip link set pbr master vbr0 && ip link set vbr0 up && ip link set pbr up && ip link set pbrp up"));
        restartPoll();
        pollOnce();
        pollOnce();   // the answer of an ifconfig started after the bridge came
        QVERIFY(m_mgr->speedMap().contains("vbr0"));
        restartPoll();   // counting from here, the bridge included
        sendFrames("pbrp", 5120, 1024);   // 5 242 880 bytes into the bridge
        pollRateStep();
        const QMap<QString, stu_speedinfo> speed = m_mgr->speedMap();
        QVERIFY(speed.contains("vbr0"));
        // About 2 MB/s (the bridge counts the frames without their header).
        QVERIFY2(speed.value("vbr0").rateText.endsWith("mb/s"), qPrintable(speed.value("vbr0").rateText));
        QVERIFY(speed.value("vbr0").running);
        QCOMPARE(m_dlg->cardNames(), (QStringList{"eth0", "eth1", "wlan0"}));
        for (const QString& n : m_dlg->cardNames()) {
            QVERIFY(speed.contains(n));
            QVERIFY2(!speed.value(n).running && speed.value(n).rateText != speed.value("vbr0").rateText, qPrintable(n));
            m_dlg->cardItem(n)->chgHardWare(true);
            m_dlg->cardItem(n)->updateSpeed(QStringLiteral("unset"));
        }
        m_dlg->slotTimeout_ChKState();
        for (const QString& n : m_dlg->cardNames()) {
            QCOMPARE(m_dlg->cardItem(n)->speedText(), speed.value(n).rateText);
            QVERIFY2(!m_dlg->cardItem(n)->shownRunning(), qPrintable(n));
            QVERIFY(m_dlg->cardItem(n)->styleSheet().contains("10px solid red"));
        }
        QVERIFY(sh("ip link del pbr && ip link del vbr0"));
    }

    void japaneseHidesDescription()
    {
        gLan = 3;
        stu_netinfo info;
        info.name = "eth0";
        info.describe = "left";
        Network_CardItem item(info, nullptr, m_mgr);
        gLan = 0;
        item.show();
        QVERIFY(item.findChild<QLabel*>("labtip")->isHidden());
    }
};

CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, TstNetworkSandbox)
#include "tst_network_sandbox.moc"
