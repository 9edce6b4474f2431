// Runs inside the sandbox (the main re-runs this executable there), where
// small tmpfs disks can be mounted and filled: every writer of a file that a
// power cut must not lose, driven through its own code, first on a disk with
// room (the file as it stands), then on the same disk filled up, once with
// its bytes used up and once with its files (inodes) used up. The second
// write must fail, say so, and leave every file on the disk as it was: no
// emptied or cut file, no temporary file left beside it. And a start on a
// full disk whose temp folder is on it too, as on a device with one disk:
// what was saved reads back whole, and nothing is written over it.

#include "accountmanagerdlg.h"
#include "apitestfolder.h"
#include "atomicfile.h"
#include "caughterroroutput.h"
#include "corvanesandbox.h"
#include "countwriter.h"
#include "filefixture.h"
#include "initext.h"
#include "keptlines.h"
#include "refusedturns.h"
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
#include <QJsonDocument>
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

// The API's subscriber list: a registration over the API writes it. What
// it says on the error output (a list the disk refused) goes into `said`.
bool subscriberList(const QString& disk, int round, QString* said)
{
    CaughtErrorOutput errorOutput;
    QDir::setCurrent(disk);
    QDir().mkpath("cnt_net/workspace");
    if (round == 0) {
        QFile config("cnt_net/config.json");
        config.open(QIODevice::WriteOnly);
        config.write(R"({"device_workapifunc": true, "workspace": "./cnt_net/workspace/"})");
    }
    const std::unique_ptr<KQZ_NETMN> services = apitest::makeLoopbackServices();
    KQZ_NETMN& net = *services;
    net.initStart();
    const quint16 port = net.apiServer->getReactor()->listeningPort();
    apitest::registerSubscriber(port, 8080 + round, "detected_info");
    const bool registered = net.apiServer->subscriberMap().contains(QString("127.0.0.1;%1;detected_info").arg(8080 + round));
    // The list goes to the disk on a thread of its own.
    const bool written = registered && net.apiServer->settleSubscriberFile(30000) && LoggedProblems::lines().isEmpty();
    if (said)
        *said += QString::fromUtf8(errorOutput.text()).trimmed();
    return written;
}

// Every file and folder below the disk with its content's hash, the fillers
// and the temp folder (the tests' own stand-ins log there) left out.
QStringList contents(const QString& disk)
{
    return filefixture::treeSums(disk, {"filler", "tmp"});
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

ProductionCounts cycles(int n)
{
    ProductionCounts c;
    c.allCycle[0] = n;
    c.all[0] = 2 * n;
    return c;
}

QJsonObject readJson(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll()).object() : QJsonObject();
}

QVariantMap subscribersIn(const QString& path)
{
    QVariantMap keys;
    IniText::read(path, &keys);
    return keys.value("subscriber_groups").toMap();
}

// The temp folder on the disk while it lives, as on a device with one disk.
class TempFolderOn
{
public:
    explicit TempFolderOn(const QString& disk) : m_saved(qgetenv("TMPDIR"))
    {
        QDir().mkpath(disk + "/tmp");
        qputenv("TMPDIR", QFile::encodeName(disk + "/tmp"));
    }
    ~TempFolderOn() { m_saved.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_saved); }

private:
    QByteArray m_saved;
};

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

    // A small tmpfs disk of its own; "" when it could not be mounted.
    QString mountDisk(const QString& options)
    {
        const QString disk = QString("/tmp/disk-%1").arg(++m_disks);
        QString error;
        if (!QDir().mkpath(disk) || !CorvaneSandbox::mountTmpfsWith(disk, options, &error)) {
            qWarning().noquote() << "no disk:" << error;
            return QString();
        }
        return disk;
    }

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

    // A turn that reached the journal alone (the disk filled up while its
    // statistics were written), a kill, and a start on the still-full disk
    // with the temp folder on it: the start reads that turn's counts, hands
    // its statistics back to start from, and writes nothing; a next turn is
    // refused until there is room, then written whole with the statistics.
    void aStartOnAFullDiskKeepsTheCounts()
    {
        const QString disk = mountDisk("size=256k");
        QVERIFY(!disk.isEmpty());
        const QString countFile = disk + "/cnt_net/workspace/count.ini";
        const QString statistics = disk + "/statistics.json";
        const TempFolderOn tmp(disk);
        bool fillFirst = false;
        auto writeStatistics = [&](const QJsonObject& day) {
            if (fillFirst)
                CorvaneSandbox::fillBytes(disk);
            return AtomicFile::write(statistics, QJsonDocument(day).toJson());
        };
        const KeptLines refusals;
        {
            CountWriter writer(false);
            int day = 0;
            CountWriter::Companion companion;
            companion.snapshot = [&day](quint64) { return QJsonObject{{"cycles", ++day}}; };
            companion.write = writeStatistics;
            writer.setCompanion(companion);
            writer.post(countFile, cycles(157));
            QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 157);
            fillFirst = true;
            QList<quint64> confirmed;
            writer.setWrittenHandler([&confirmed](const CountWriter::Written& w) { confirmed << w.turn; });
            const quint64 turn = writer.post(countFile, cycles(160));
            QCOMPARE(confirmed, QList<quint64>{turn}); // on the disk: in the journal
        } // the kill: the writer ends on the full disk
        QVERIFY(CorvaneSandbox::isFull(disk, true));
        QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 157);
        const QStringList before = contents(disk);

        // The start.
        const QJsonObject handedBack = CountWriter::settleJournal(countFile, writeStatistics);
        QCOMPARE(handedBack.value("cycles").toInt(), 2);
        const CountStore::Newest newest = CountStore(countFile).readNewest();
        QCOMPARE(int(newest.state), int(CountStore::ReadState::Read));
        QVERIFY(newest.fromJournal);
        QCOMPARE(newest.reading.counts.allCycle[0], 160);
        QCOMPARE(contents(disk), before);

        CountWriter writer;
        const RefusedTurns refused(writer);
        CountWriter::Companion companion;
        companion.snapshot = [handedBack](quint64) { return handedBack; };
        fillFirst = false;
        companion.write = writeStatistics;
        writer.setCompanion(companion);
        const quint64 turn = writer.post(countFile, cycles(161));
        writer.drain();
        QVERIFY(writer.refusedWaiting());
        QCOMPARE(refused.turns(), QList<quint64>{turn});
        QCOMPARE(contents(disk), before);

        QVERIFY(QFile::remove(disk + "/filler"));
        QTRY_VERIFY_WITH_TIMEOUT(!writer.refusedWaiting(), 30000);
        writer.drain();
        QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 161);
        QVERIFY(!QFileInfo::exists(CountStore::journalPath(countFile)));
        QCOMPARE(readJson(statistics).value("cycles").toInt(), 2);
        CorvaneSandbox::unmount(disk);
    }

    // The API's subscriber list on a full disk with the temp folder on it:
    // a start reads every subscriber; a registration that cannot be saved is
    // kept and written once there is room, over nothing that was not read.
    void aStartOnAFullDiskKeepsTheSubscribers()
    {
        const QString disk = mountDisk("size=256k");
        QVERIFY(!disk.isEmpty());
        QString error;
        {
            LoggedProblems logged;
            LoggedProblems::lines().clear();
            QVERIFY2(subscriberList(disk, 0, &error), qPrintable(LoggedProblems::lines().join('\n')));
        }
        const QString file = disk + "/cnt_net/workspace/subscriber.ini";
        const QVariantMap first = subscribersIn(file);
        QCOMPARE(first.size(), 1);
        const TempFolderOn tmp(disk);
        CorvaneSandbox::fillBytes(disk);
        const QStringList before = contents(disk);
        {
            const KeptLines refusals;
            // The log may be on the disk that refused: the error output
            // names the refusal too, once.
            CaughtErrorOutput errorOutput;
            QDir::setCurrent(disk);
            const std::unique_ptr<KQZ_NETMN> services = apitest::makeLoopbackServices();
            KQZ_NETMN& net = *services;
            net.initStart();
            QCOMPARE(net.apiServer->subscriberMap(), first);
            const quint16 port = net.apiServer->getReactor()->listeningPort();
            apitest::registerSubscriber(port, 9090, "detected_picture");
            QCOMPARE(net.apiServer->subscriberMap().size(), 2);
            QVERIFY(net.apiServer->settleSubscriberFile(30000));
            QCOMPARE(contents(disk), before);
            QCOMPARE(KeptLines::count("the list cannot be written"), 1);
            // Said once, not at every push that tries it again.
            net.apiServer->getSubscriber_FromTopic("detected_info");
            QVERIFY(net.apiServer->settleSubscriberFile(30000));
            QCOMPARE(KeptLines::count("the list cannot be written"), 1);
            const QByteArray told = errorOutput.text();
            QVERIFY2(told.startsWith("subscriber pushes: the list cannot be written: ") && told.count('\n') == 1,
                     told.constData());

            QVERIFY(QFile::remove(disk + "/filler"));
            net.apiServer->getSubscriber_FromTopic("detected_info");
            QVERIFY(net.apiServer->settleSubscriberFile(30000));
            QCOMPARE(subscribersIn(file), net.apiServer->subscriberMap());
        }
        QDir::setCurrent(m_home);
        CorvaneSandbox::unmount(disk);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstFullDiskWriters)
#include "tst_fulldisk_writers.moc"
