// The network-card manager on fixture folders: card files as the device keeps
// them, a fixture "/proc/net/dev" and interface folders, the card script
// stand-in of the build run for real, the Wi-Fi scan through the iwlist and
// iwconfig stand-ins. Written files are read back with jq.

#include "commandrunner.h"
#include "networkmanager.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QMutex>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/stat.h>

namespace {

const char kNetDev[] =
    "Inter-|   Receive                                                |  Transmit\n"
    " face |bytes    packets errs drop fifo frame compressed multicast|bytes    packets errs drop fifo colls carrier compressed\n"
    "    lo:  123456     100    0    0    0     0          0         0   123456     100    0    0    0     0       0          0\n"
    "  eth0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
    "  eth1: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n"
    " wlan0: 1000 10 0 0 0 0 0 0 2000 20 0 0 0 0 0 0\n";

QString cards(const QString& objects)
{
    return QStringLiteral("{\"netcard_info\": [%1]}").arg(objects);
}

QString card(const QString& name, const QString& extra = QString())
{
    return QStringLiteral("{\"name\": \"%1\", \"address\": \"192.168.1.10\", \"netmask\": \"255.255.255.0\", "
                          "\"gateway\": \"0.0.0.0\", \"dns\": \"0.0.0.0\", \"mac\": \"02:00:00:00:00:01\", "
                          "\"status\": \"up\", \"describe\": \"d-%1\", \"isdhcp\": false, \"iswifi\": false, "
                          "\"ispriority\": false%2}")
        .arg(name, extra.isEmpty() ? QString() : QStringLiteral(", ") + extra);
}

QString wifiCard(const QString& name, const QString& extra = QString())
{
    QString c = card(name, QStringLiteral("\"use\": true, \"hotname\": \"Hall\", \"passwd\": \"s3cret-pw\"") +
                               (extra.isEmpty() ? QString() : QStringLiteral(", ") + extra));
    return c.replace(QStringLiteral("\"iswifi\": false"), QStringLiteral("\"iswifi\": true"));
}

// For its life, every warning, critical or fatal message goes into a list
// (from any thread) instead of the log; the rest goes on as before.
class WarningCatcher
{
public:
    WarningCatcher() { s_previous = qInstallMessageHandler(handle); }
    ~WarningCatcher() { qInstallMessageHandler(s_previous); }
    QStringList messages() const
    {
        QMutexLocker lock(&s_lock);
        return s_messages;
    }

private:
    static void handle(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg) {
            QMutexLocker lock(&s_lock);
            s_messages << text;
            return;
        }
        s_previous(type, context, text);
    }
    static inline QtMessageHandler s_previous = nullptr;
    static inline QMutex s_lock;
    static inline QStringList s_messages;
};

} // namespace

class TstNetworkManager : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_root;
    AdminPaths m_paths;

    QString root() const { return m_root.path(); }
    void writeFile(const QString& path, const QByteArray& data)
    {
        QDir().mkpath(QFileInfo(path).path());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(data);
    }
    void writeOptional(const QString& path, const QString& text)
    {
        QFile::remove(path);
        if (!text.isNull())
            writeFile(path, text.toUtf8());
    }
    QStringList scriptRuns() const
    {
        QFile f(root() + "/script.log");
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    QByteArray jq(const QString& filter, const QString& file)
    {
        QProcess p;
        p.start(QStringLiteral("jq"), {QStringLiteral("-c"), filter, file});
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return "jq failed: " + p.readAllStandardError();
        return p.readAllStandardOutput().trimmed();
    }
    QStringList names(const NetworkManager& m) const
    {
        QStringList out;
        for (const QJsonValue& v : m.cardList())
            out << v.toObject().value("name").toString();
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_root.isValid());
        const QString script = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/cnt_net/qelvo20_upnetcard.py";
        QVERIFY2(QFile::exists(script), qPrintable(script));
        qputenv("CORVANE_ADMIN_ROOT", root().toUtf8());
        qputenv("CORVANE_SYS_CLASS_NET", (root() + "/sys/class/net").toUtf8());
        qputenv("CORVANE_CARD_SCRIPT_LOG", (root() + "/script.log").toUtf8());
        qputenv("CORVANE_STANDIN_LOG", (root() + "/standins.log").toUtf8());
        m_paths = AdminPaths::fromEnvironment();
        m_paths.netDevFile = root() + "/net_dev";
        m_paths.sysClassNet = root() + "/sys/class/net";
        m_paths.cardScript = script;
        writeFile(m_paths.netDevFile, kNetDev);
        for (const char* n : {"eth0", "eth1", "wlan0"}) {
            writeFile(m_paths.sysClassNet + "/" + n + "/address", QByteArray("02:00:00:00:aa:") + QByteArray(n).right(1) + "\n");
            writeFile(m_paths.sysClassNet + "/" + n + "/operstate", "up\n");
        }
        QDir().mkpath(m_paths.sysClassNet + "/wlan0/wireless");
    }
    void init()
    {
        qunsetenv("CORVANE_CARD_SCRIPT_MODE");
        QFile::remove(root() + "/script.log");
        QFile::remove(root() + "/standins.log");
        writeFile(m_paths.cardReportFile, "report\n");
    }

    void load_data()
    {
        QTest::addColumn<QString>("wired");   // null: no file
        QTest::addColumn<QString>("wifi");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("status");
        QTest::addColumn<int>("scriptRuns");
        QTest::addColumn<QString>("eth0");    // fields of eth0 after the load

        const QString none;
        QTest::newRow("wired file absent: the script writes it") << none << none << true
                                                                << QStringList{"eth0", "eth1"} << QString() << 1
                                                                << "dhcp=1 use=1 hot= mac=02:00:00:00:aa:0 describe=(eth0)";
        QTest::newRow("unknown name dropped") << cards(card("eth0") + "," + card("eth7")) << none << true
                                              << QStringList{"eth0"} << "Warning: Number of nics Changed" << 0
                                              << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0";
        QTest::newRow("same name in both files: wired wins")
            << cards(card("eth0")) << cards(wifiCard("eth0") + "," + wifiCard("wlan0")) << true
            << QStringList{"eth0", "wlan0"} << QString() << 0 << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0";
        QTest::newRow("isdhcp a string") << cards(card("eth0").replace("\"isdhcp\": false", "\"isdhcp\": \"true\""))
                                         << none << true << QStringList{"eth0"} << QString() << 0
                                         << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0";
        QTest::newRow("Wi-Fi keys on a wired card ignored")
            << cards(card("eth0", "\"use\": false, \"hotname\": \"X\", \"passwd\": \"p\"")) << none << true
            << QStringList{"eth0"} << QString() << 0 << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0";
        QTest::newRow("describe_netplan joined") << cards(card("eth0", "\"describe_netplan\": \"eno1\"")) << none
                                                 << true << QStringList{"eth0"} << QString() << 0
                                                 << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0(eno1)";
        QTest::newRow("no usable wired card: Wi-Fi not read either")
            << cards(card("eth7")) << cards(wifiCard("wlan0")) << false << QStringList{} << QString::fromUtf8("无法找到网卡信息 请联系开发人员!!")
            << 0 << QString();
        QTest::newRow("invalid Wi-Fi file: wired cards only")
            << cards(card("eth0")) << QStringLiteral("{broken") << true << QStringList{"eth0"} << QString() << 0
            << "dhcp=0 use=1 hot= mac=02:00:00:00:00:01 describe=d-eth0";
    }
    void load()
    {
        QFETCH(QString, wired);
        QFETCH(QString, wifi);
        QFETCH(bool, result);
        QFETCH(QStringList, names);
        QFETCH(QString, status);
        QFETCH(int, scriptRuns);
        QFETCH(QString, eth0);
        writeOptional(m_paths.wiredCardFile, wired);
        writeOptional(m_paths.wifiCardFile, wifi);

        NetworkManager m(m_paths);
        QCOMPARE(m.initnetcard(false), result);
        QCOMPARE(this->names(m), names);
        QCOMPARE(m.statusText(), status);
        QCOMPARE(this->scriptRuns().size(), scriptRuns);
        QCOMPARE(QFile::exists(m_paths.cardReportFile), result);
        if (!eth0.isEmpty()) {
            const stu_netinfo e = m.readNetInfo().value("eth0");
            QCOMPARE(QStringLiteral("dhcp=%1 use=%2 hot=%3 mac=%4 describe=%5")
                         .arg(int(e.isdhcp)).arg(int(e.use)).arg(e.hotname, e.mac, e.describe),
                     eth0);
        }
    }

    // What the dialog writes: the joined description without its netplan
    // key, one preferred card, no Wi-Fi keys on wired cards, the Wi-Fi file
    // for its owner only, and the entries of absent cards kept as they were.
    void saveCards()
    {
        writeOptional(m_paths.wiredCardFile, cards(card("eth0", "\"describe_netplan\": \"eno1\"") + "," + card("eth1") +
                                                   "," + card("eth9", "\"describe\": \"kept\"")));
        writeOptional(m_paths.wifiCardFile, cards(wifiCard("wlan0") + "," + wifiCard("wlan9", "\"passwd\": \"old-pw\"")));
        QFile::setPermissions(m_paths.wifiCardFile, QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                        QFileDevice::ReadGroup | QFileDevice::ReadOther);
        NetworkManager m(m_paths);
        QVERIFY(m.initnetcard(false));
        QMap<QString, stu_netinfo> infos = m.readNetInfo();
        QCOMPARE(infos.keys(), (QStringList{"eth0", "eth1", "wlan0"}));
        infos["eth0"].ispriority = true;
        infos["eth1"].ispriority = true;
        m.setPriorityName("eth1");
        QVERIFY(m.saveCards(infos.values()));
        QCOMPARE(m.statusText(), QString());

        const QString wired = m_paths.wiredCardFile;
        QCOMPARE(jq(".netcard_info | map(.name)", wired), QByteArray(R"(["eth0","eth1","eth9"])"));
        QCOMPARE(jq(".netcard_info[0] | [.describe, has(\"describe_netplan\")]", wired), QByteArray(R"j(["d-eth0(eno1)",false])j"));
        QCOMPARE(jq(".netcard_info | map(.ispriority)", wired), QByteArray("[false,true,false]"));
        QCOMPARE(jq(".netcard_info[0:2] | map(has(\"use\") or has(\"hotname\") or has(\"passwd\"))", wired),
                 QByteArray("[false,false]"));
        QCOMPARE(jq(".netcard_info[2].describe", wired), QByteArray("\"kept\""));
        QCOMPARE(jq(".netcard_info | map([.name, .passwd, .use])", m_paths.wifiCardFile),
                 QByteArray(R"([["wlan0","s3cret-pw",true],["wlan9","old-pw",true]])"));
        struct stat st{};
        QCOMPARE(::stat(QFile::encodeName(m_paths.wifiCardFile).constData(), &st), 0);
        QCOMPARE(int(st.st_mode & 0777), 0600);
    }

    void unwritableFileIsReported()
    {
        writeOptional(m_paths.wiredCardFile, cards(card("eth0")));
        NetworkManager m(m_paths);
        QVERIFY(m.initnetcard(false));
        AdminPaths bad = m_paths;
        bad.wifiCardFile = root() + "/no such folder/wifi.txt";
        NetworkManager w(bad);
        QVERIFY(w.initnetcard(false));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("card file not written"));
        QVERIFY(!w.saveCards(w.readNetInfo().values()));
        QVERIFY(w.statusText().contains("no such folder"));
        QCOMPARE(jq(".netcard_info | map(.name)", m_paths.wiredCardFile), QByteArray(R"(["eth0"])"));
    }

    void scriptModes_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<bool>("result");
        QTest::addColumn<QStringList>("names");
        QTest::addColumn<QString>("status");
        QTest::newRow("exit 1: files loaded, failure said") << "exit1" << true << QStringList{"eth0", "eth1"}
                                                           << QString::fromUtf8("网卡设置脚本出错(退出码 1)");
        QTest::newRow("wired file deleted: old list kept") << "delete" << false << QStringList{"eth0", "eth1"}
                                                           << QString::fromUtf8("无法找到网卡信息 请联系开发人员!!");
        QTest::newRow("wired file corrupt") << "corrupt" << false << QStringList{}
                                            << QString::fromUtf8("无法找到网卡信息 请联系开发人员!!");
    }
    void scriptModes()
    {
        QFETCH(QString, mode);
        QFETCH(bool, result);
        QFETCH(QStringList, names);
        QFETCH(QString, status);
        writeOptional(m_paths.wiredCardFile, cards(card("eth0") + "," + card("eth1")));
        writeOptional(m_paths.wifiCardFile, QString());
        NetworkManager m(m_paths);
        QVERIFY(m.initnetcard(false));
        qputenv("CORVANE_CARD_SCRIPT_MODE", mode.toUtf8());
        if (mode == "exit1")
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("card script ended with 1"));
        QCOMPARE(m.initnetcard(true), result);
        QCOMPARE(scriptRuns().size(), 1);
        QCOMPARE(this->names(m), names);
        QCOMPARE(m.statusText(), status);
    }

    // The script logs its run, then hangs, and is killed at the time-out. How
    // soon python gets to the log is the machine's affair: a run killed before
    // it logged is tried again with a time-out twice as long, until the log
    // shows the run that was killed.
    void hangingScriptIsKilled()
    {
        writeOptional(m_paths.wiredCardFile, cards(card("eth0") + "," + card("eth1")));
        writeOptional(m_paths.wifiCardFile, QString());
        NetworkManager m(m_paths);
        QVERIFY(m.initnetcard(false));
        qputenv("CORVANE_CARD_SCRIPT_MODE", "hang");
        QStringList runs;
        for (int timeoutMs = 5000; runs.isEmpty() && timeoutMs <= 80000; timeoutMs *= 2) {
            QFile::remove(root() + "/script.log");
            m.setScriptTimeoutMs(timeoutMs);
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral("command did not end within %1 ms").arg(timeoutMs)));
            QVERIFY(!m.initnetcard(true));
            QCOMPARE(names(m), (QStringList{"eth0", "eth1"}));
            QVERIFY2(m.statusText().contains(QString::fromUtf8("超时")), qPrintable(m.statusText()));
            runs = scriptRuns();
        }
        QCOMPARE(runs.size(), 1);
        const qint64 pid = QJsonDocument::fromJson(runs.first().toUtf8()).object().value("pid").toVariant().toLongLong();
        QVERIFY(pid > 0);
        // Killed and reaped: the process id names nothing any more.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    }

    void wifiScan()
    {
        const QString victim = root() + "/touched";
        const QByteArray scan = "wlan0     Scan completed :\n"
                                "          Cell 01 - Address: 02:00:00:00:01:01\n"
                                "                    ESSID:\"\"\n"
                                "          Cell 02\n                    ESSID:\"Dup\"\n"
                                "          Cell 03\n                    ESSID:\"say \"hi\" there\"\n"
                                "          Cell 04\n                    ESSID:\"Dup\"\n"
                                "          Cell 05\n                    ESSID:\"$(touch " + victim.toUtf8() + ")\"\n";
        writeFile(root() + "/scan.txt", scan);
        qputenv("CORVANE_IWLIST_SCAN", (root() + "/scan.txt").toUtf8());
        NetworkManager m(m_paths);
        const QStringList found = m.getHotPoints("wlan0");
        qunsetenv("CORVANE_IWLIST_SCAN");
        QCOMPARE(found, (QStringList{"Dup", "say \"hi\" there", "$(touch " + victim + ")"}));
        QVERIFY(!QFile::exists(victim));
        QFile log(root() + "/standins.log");
        QVERIFY(log.open(QIODevice::ReadOnly));
        QCOMPARE(QString::fromUtf8(log.readAll()).split('\n', Qt::SkipEmptyParts),
                 (QStringList{"ifconfig wlan0 down", "iwconfig wlan0 mode managed", "ifconfig wlan0 up", "iwlist wlan0 scan"}));
    }

    void hostileInterfaceNameRunsNothing_data()
    {
        QTest::addColumn<QString>("name");
        QTest::newRow("option") << "-a";
        QTest::newRow("alias") << "wlan0:1";
        QTest::newRow("blank") << "wlan 0";
        QTest::newRow("path") << "../wlan0";
        QTest::newRow("too long") << "wlan0123456789ab";
        QTest::newRow("empty") << "";
    }
    void hostileInterfaceNameRunsNothing()
    {
        QFETCH(QString, name);
        RecordingCommandRunner rec;
        ScopedCommandRunner scope(&rec);
        NetworkManager m(m_paths);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("Wi-Fi scan refused"));
        QCOMPARE(m.getHotPoints(name), QStringList());
        QCOMPARE(rec.calls().size(), 0);
    }

    // The traffic poll's ifconfig still running when the manager goes (the
    // network dialog closed on a busy machine): the command and its time-out
    // timer end on the poll's own thread, before that thread ends. Nothing
    // is torn down from another thread, so Qt has nothing to warn of, and
    // the program is ended.
    void runningPollCommandEndsWithTheManager()
    {
        // An ifconfig that says it has started and then waits to be ended.
        const QString bin = root() + "/slow-bin";
        const QString started = root() + "/ifconfig.pid";
        QFile::remove(started);
        writeFile(bin + "/ifconfig", QStringLiteral("#!/bin/sh\necho $$ > '%1.part' && mv '%1.part' '%1'\nexec sleep 600\n")
                                         .arg(started)
                                         .toUtf8());
        QVERIFY(QFile::setPermissions(bin + "/ifconfig", QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner));
        const QByteArray path = qgetenv("PATH");
        qputenv("PATH", bin.toUtf8() + ":" + path);
        auto restorePath = qScopeGuard([&] { qputenv("PATH", path); });
        qint64 pid = 0;
        QStringList warnings;
        {
            WarningCatcher catcher;
            {
                NetworkManager m(m_paths);
                m.NDSpeed_Touch(true, 500);
                QVERIFY(m.pollCommandRunning());
                QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(started), 30000);
                QFile f(started);
                QVERIFY(f.open(QIODevice::ReadOnly));
                pid = f.readAll().trimmed().toLongLong();
                QVERIFY(m.pollCommandRunning());
            }
            warnings = catcher.messages();
        }
        QVERIFY2(warnings.isEmpty(), qPrintable(warnings.join('\n')));
        QVERIFY(pid > 0);
        // Ended and reaped: the process id names nothing any more.
        QTRY_VERIFY_WITH_TIMEOUT(::kill(pid_t(pid), 0) != 0, 10000);
    }
};

QTEST_MAIN(TstNetworkManager)
#include "tst_networkmanager.moc"
