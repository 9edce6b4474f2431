// Runs inside the sandbox (the main re-runs this executable there), where
// small tmpfs disks can be mounted and filled: every writer of a file that a
// power cut must not lose, driven through its own code, first on a disk with
// room (the file as it stands), then on the same disk filled up, once with
// its bytes used up and once with its files (inodes) used up. The second
// write must fail, say so, and leave every file on the disk as it was: no
// emptied or cut file, no temporary file left beside it.

#include "accountmanagerdlg.h"
#include "corvanesandbox.h"
#include "countwriter.h"
#include "filefixture.h"
#include "ignoremask.h"
#include "mainglobals.h"
#include "network.h"
#include "network_api.h"
#include "networkmanager.h"
#include "resstatisticsparam.h"
#include "startup.h"
#include "subscriberstandin.h"
#include "wizardpara.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QJsonObject>
#include <QtTest>

#include <functional>

namespace {

// What a writer said: whether it reported the file written, and what it
// gave or logged as the reason when not.
struct Outcome
{
    bool written = false;
    QString report;
};

// The warnings and errors logged while it lives.
class LoggedProblems
{
public:
    LoggedProblems() { m_previous = qInstallMessageHandler(&LoggedProblems::take); }
    ~LoggedProblems() { qInstallMessageHandler(m_previous); }
    static QStringList& lines()
    {
        static QStringList l;
        return l;
    }

private:
    static void take(QtMsgType type, const QMessageLogContext&, const QString& text)
    {
        if (type == QtWarningMsg || type == QtCriticalMsg)
            lines() << text;
    }
    QtMessageHandler m_previous = nullptr;
};

// One writer, run for a round on the disk: round 0 lays the file down with
// room to spare, later rounds write other content. `error` takes the reason
// a writer gives back (the others log it).
using Writer = std::function<bool(const QString& disk, int round, QString* error)>;

bool countFileAndJournal(const QString& disk, int round, QString*)
{
    CountWriter writer(false);
    CountWriter::Companion companion;
    companion.snapshot = [round](quint64) { return QJsonObject{{"round", round}}; };
    // The first turn's companion is refused: its journal stays on the disk,
    // as a kill between the two stores leaves it.
    companion.write = [round](const QJsonObject&) { return round != 0; };
    writer.setCompanion(companion);
    bool confirmed = false;
    writer.setWrittenHandler([&confirmed](const CountWriter::Written&) { confirmed = true; });
    ProductionCounts counts;
    counts.all[0] = 120 + round;
    counts.fail[0] = 7 + round;
    counts.allCycle[0] = 60 + round;
    counts.syncNG = 3 + round;
    writer.post(disk + "/cnt_net/workspace/count.ini", counts);
    writer.drain();
    return confirmed;
}

bool shiftHours(const QString& disk, int round, QString*)
{
    QDir::setCurrent(disk);
    ResStatisticsParam statistics;
    statistics.laodConfigFromJson(
        {{"time", "1714521600"}, {"morningsStart", 8 + round}, {"morningsEnd", 20}, {"nightStart", 20}, {"nightEnd", 8}});
    return statistics.saveConfig();
}

bool parameterGroupFile(const QString& disk, int round, QString*)
{
    QDir::setCurrent(disk);
    WizardPara settings;
    settings.curGroupIndex = 1 + round;
    return settings.SaveAddFile();
}

std::vector<unsigned char> pixels(int bytes, int round)
{
    std::vector<unsigned char> data(size_t(bytes), 0);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = static_cast<unsigned char>((i * 7 + size_t(round) * 91) & 0xff);
    return data;
}

bool ignoreMask(const QString& disk, int round, QString* error)
{
    QDir().mkpath(disk + "/cammer11");
    const std::vector<unsigned char> mask = pixels(64 * 48, round);
    return ignoremask::saveMask(disk + "/cammer11/ignorepoint.bmp", 64, 48, mask.data(), {}, error);
}

bool templatePicture(const QString& disk, int round, QString* error)
{
    QDir().mkpath(disk + "/cammer11");
    const std::vector<unsigned char> frame = pixels(48 * 32 * 4, round);
    return ignoremask::saveFrame(disk + "/cammer11/template1.bmp", 48, 32, true, frame.data(), {}, error);
}

bool accountFacePicture(const QString& disk, int round, QString* error)
{
    QDir::setCurrent(disk);
    QDir().mkpath("account");
    QImage face(64, 48, QImage::Format_RGB888);
    face.fill(QColor(40 * round, 200, 90));
    return saveAccountFacePicture("operator 1", face, error);
}

bool networkCards(const QString& disk, int round, QString* error)
{
    AdminPaths paths;
    paths.wiredCardFile = disk + "/netplan/netplan_prejson.txt";
    paths.wifiCardFile = disk + "/netplan/wifi_prejson.txt";
    QDir().mkpath(disk + "/netplan");
    NetworkManager cards(paths);
    stu_netinfo wired;
    wired.name = "eth0";
    wired.address = QString("192.168.1.%1").arg(10 + round);
    wired.netmask = "255.255.255.0";
    stu_netinfo wifi;
    wifi.name = "wlan0";
    wifi.iswifi = true;
    wifi.hotname = "Hall";
    wifi.passwd = QString("secret-%1").arg(round);
    const bool saved = cards.saveCards({wired, wifi});
    *error = cards.statusText();
    return saved;
}

// Says nothing back: a failure shows as a logged warning.
bool platformConfig(const QString& disk, int round, QString*)
{
    QDir().mkpath(disk + "/cnt_net");
    numCamera = 1 + round;
    writeVersionToJson(disk + "/cnt_net/config.json");
    return LoggedProblems::lines().isEmpty();
}

// The API's subscriber list: a registration over the API writes it.
bool subscriberList(const QString& disk, int round, QString*)
{
    QDir::setCurrent(disk);
    QDir().mkpath("cnt_net/workspace");
    if (round == 0) {
        QFile config("cnt_net/config.json");
        config.open(QIODevice::WriteOnly);
        config.write(R"({"device_workapifunc": true, "workspace": "./cnt_net/workspace/"})");
    }
    HttpBusiness_MG_Config api = KQZ_NETMN::defaultApiConfig();
    api.address = QHostAddress::LocalHost;
    api.port = 0;
    KQZ_NETMN net(api);
    net.initStart();
    const quint16 port = net.apiServer->getReactor()->listeningPort();
    apitest::registerSubscriber(port, 8080 + round, "detected_info");
    const bool registered = net.apiServer->subscriberMap().contains(QString("127.0.0.1;%1;detected_info").arg(8080 + round));
    return registered && LoggedProblems::lines().isEmpty();
}

// Every file and folder below the disk with its content's hash, the fillers
// left out.
QStringList contents(const QString& disk)
{
    return filefixture::treeSums(disk, {"filler"});
}

// Uses the disk's files (inodes) up to the last one.
void fillFiles(const QString& disk)
{
    QDir().mkpath(disk + "/filler");
    for (int i = 0;; ++i) {
        QFile f(QString("%1/filler/%2").arg(disk).arg(i));
        if (!f.open(QIODevice::WriteOnly))
            return;
    }
}

} // namespace

Q_DECLARE_METATYPE(Writer)

class TstFullDiskWriters : public QObject
{
    Q_OBJECT
    QString m_home;
    int m_disks = 0;

private slots:
    void initTestCase()
    {
        QVERIFY2(CorvaneSandbox::isInside(), "the main re-runs the test inside the sandbox");
        m_home = QDir::currentPath();
        // The live settings that the API's start reads its limits from.
        static WizardPara live;
        gpWPara = &live;
    }
    void cleanup() { QDir::setCurrent(m_home); }

    void aFullDiskKeepsEveryFile_data()
    {
        QTest::addColumn<Writer>("writer");
        QTest::addColumn<QString>("file"); // what the failure's report names
        QTest::addColumn<bool>("bytes");   // full: its bytes used up, else its files
        struct Row
        {
            const char* name;
            Writer writer;
            const char* file;
        };
        const Row rows[] = {
            {"count file and journal", countFileAndJournal, "count.ini"},
            {"statistics shift hours", shiftHours, "resstatistics.json"},
            {"parameter group side file", parameterGroupFile, "sysadd.txt"},
            {"ignore mask", ignoreMask, "ignorepoint.bmp"},
            {"template picture", templatePicture, "template1.bmp"},
            {"account face picture", accountFacePicture, "operator 1.bmp"},
            {"network card files", networkCards, "netplan_prejson.txt"},
            {"platform configuration", platformConfig, "config.json"},
            {"subscriber list", subscriberList, "subscriber.ini"},
        };
        for (const Row& r : rows) {
            QTest::newRow(qPrintable(QString("%1, bytes full").arg(r.name))) << r.writer << r.file << true;
            QTest::newRow(qPrintable(QString("%1, files full").arg(r.name))) << r.writer << r.file << false;
        }
    }
    void aFullDiskKeepsEveryFile()
    {
        QFETCH(Writer, writer);
        QFETCH(QString, file);
        QFETCH(bool, bytes);
        const QString disk = QString("/tmp/disk-%1").arg(++m_disks);
        QVERIFY(QDir().mkpath(disk));
        QString error;
        QVERIFY2(CorvaneSandbox::mountTmpfsWith(disk, bytes ? "size=256k" : "size=4m,nr_inodes=48", &error),
                 qPrintable(error));
        {
            LoggedProblems logged;
            LoggedProblems::lines().clear();
            const bool laidDown = writer(disk, 0, &error);
            QVERIFY2(laidDown, qPrintable(error + LoggedProblems::lines().join('\n')));
            QCOMPARE(LoggedProblems::lines(), QStringList());
        }
        const QStringList before = contents(disk);
        QVERIFY2(!before.join('\n').contains(".part"), qPrintable(before.join('\n')));
        bytes ? CorvaneSandbox::fillBytes(disk) : fillFiles(disk);
        QVERIFY(CorvaneSandbox::isFull(disk, bytes));

        error.clear();
        bool written = true;
        {
            LoggedProblems logged;
            LoggedProblems::lines().clear();
            written = writer(disk, 1, &error);
        }
        const QStringList problems = LoggedProblems::lines();
        QDir::setCurrent(m_home);
        QCOMPARE(contents(disk), before);
        QVERIFY2(!written, "a write the disk refused was reported as done");
        const QString report = (error.isEmpty() ? problems : QStringList{error} + problems).join(" | ");
        QVERIFY2(report.contains(file), qPrintable("the refused write was not reported: " + report));
        qInfo().noquote() << "reported:" << report;
        CorvaneSandbox::unmount(disk);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstFullDiskWriters)
#include "tst_fulldisk_writers.moc"
