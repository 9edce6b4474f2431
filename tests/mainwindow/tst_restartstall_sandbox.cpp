// A restart or power-off asked for from the screen while the install
// folder's disk stalls: the whole program in the sandbox, set up as the run
// command sets it up (simulated cameras, demonstration settings, Modbus, the
// HTTP API) on a virtual display, its install folder on an ext4 image on a
// loop device, mounted inside the sandbox's private mount namespace.
//
// The power-off's question answered, the restart's (or the power-off's)
// answer comes with the file system frozen: as it freezes, or some seconds
// into a freeze, with cycles counted up to the answer or on every second
// through the freeze. The device's command is stood in for by the run's
// stand-ins, which record their calls beside the disk, as the run does, and
// end the program as the run's restart does. Nothing outside hurries the
// program's own restart: the screen says at once that it waits for the
// storage device, the cycle, Modbus and the API go on, and the command runs
// only once the disk has let the writes land. After the restart the counts
// are at least every count reported before the old program ended.
//
// A parameter group switched over the API or Modbus with the file system
// frozen: the screen says within moments that the restart waits for the
// storage device, though the group's files themselves wait for the disk;
// two switches asked 0.6 s apart are one switch, with one record and one
// restart once the disk is back; the program starts again on the group.

#include "rawhttp.h"
#include "stalledprogram.h"
#include "testlimit.h"
#include "virtualpanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

using namespace panel;

namespace {

const QString kPoint = QStringLiteral("/tmp/restartstall");
// Where the run command's restart stand-ins find the monitor to end.
const QString kRunDevice = QStringLiteral("/tmp/restartstall-device");
// The choice box's "no" (its "yes" is kYes).
const QPoint kNo(1120, 640);
// How soon after the answer the screen says that the restart waits.
constexpr int kToldWithinMs = 2000;

// Cycles counted in the stall: none, up to the answer, or on every second
// until the thaw.
enum Cycling { NoCycles, CyclesUpToTheAnswer, CyclesThroughout };

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

} // namespace

class TstRestartStallSandbox : public QObject, public StalledProgram, public VirtualPanel
{
    Q_OBJECT

    // Started as the run command starts it: the restart stand-ins end it.
    bool startAsTheRunDoes()
    {
        QFile::remove(kRunDevice + QStringLiteral("/power-request"));
        qputenv("CORVANE_RUN_DEVICE", kRunDevice.toUtf8());
        const bool started = start(90000, display);
        qunsetenv("CORVANE_RUN_DEVICE");
        if (!started)
            return false;
        QFile pid(kRunDevice + QStringLiteral("/monitor.pid"));
        if (!pid.open(QIODevice::WriteOnly) || pid.write(QByteArray::number(proc.processId()) + '\n') < 0)
            return false;
        pid.close();
        return CorvaneSandbox::waitForPort(10100) && runs();
    }

    int fileCycles() const { return countFile().first; }

    // The groups as the stored index counts them (name order, "default" among them).
    QStringList groups() const
    {
        return QDir(inst->filePath("paraGroup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    }
    // The group of the stored index, read anew.
    QString storedGroup() const
    {
        bool ok = false;
        const int index = readText(inst->filePath("sysadd.txt")).trimmed().toInt(&ok);
        return ok ? groups().value(index) : QString();
    }

    // A switch over the API: its status, 0 without an answer.
    int apiSwitch(const QString& name)
    {
        const QByteArray body = "{\"change_project\":\"" + name.toUtf8() + "\"}";
        const QByteArray request = "POST /v18/http/change_project HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return rawhttp::exchange(10100, request, 10000).status;
    }

    // The operation records of switches to that group over the API or
    // Modbus; -1 while they cannot be read.
    int switchRecords(const QString& name)
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), inst->filePath("RECORD.db"),
                      QStringLiteral("SELECT count(*) FROM RECORD WHERE recordtype = 'operate' AND "
                                     "(remarks LIKE '%%1 (API %' OR remarks LIKE '%%1 (Modbus%');")
                          .arg(name)});
        if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
            return -1;
        return sqlite.readAllStandardOutput().trimmed().toInt();
    }

    // The operation records of RECORD.db that say the power was turned off
    // by hand (in Chinese or English); -1 while it cannot be read.
    int poweredOffRecords()
    {
        QProcess sqlite;
        sqlite.start(QStringLiteral("sqlite3"),
                     {QStringLiteral("-cmd"), QStringLiteral(".timeout 10000"), inst->filePath("RECORD.db"),
                      QString::fromUtf8("SELECT count(*) FROM RECORD WHERE recordtype = 'operate' AND "
                                        "(remarks LIKE '%手动关闭电源%' OR remarks LIKE 'Turning the power off%');")});
        if (!sqlite.waitForFinished(30000) || sqlite.exitCode() != 0)
            return -1;
        return sqlite.readAllStandardOutput().trimmed().toInt();
    }

    // A good mould cycle a second at most.
    bool pacedMouldCycle()
    {
        QElapsedTimer cycle;
        cycle.start();
        if (!goodMouldCycle())
            return false;
        if (cycle.elapsed() < 1000)
            QTest::qWait(int(1000 - cycle.elapsed())); // the machine's pace, not a wait for the program
        return true;
    }

    // Until the disk has been frozen freezeMs: the cycle goes on where asked,
    // Modbus and the API answer, the program runs and the device's command
    // has not run. What failed, if anything; reported: the most Modbus said.
    QString goesOnUntilTheThaw(const QElapsedTimer& sinceFreeze, int freezeMs, bool cycling, const QString& command,
                               int asked, qint64* reported)
    {
        while (sinceFreeze.elapsed() < freezeMs) {
            const QString when = QStringLiteral(" %1 ms into the freeze").arg(sinceFreeze.elapsed());
            if (cycling && !pacedMouldCycle())
                return QStringLiteral("no good mould cycle") + when;
            if (!cycling)
                QTest::qWait(500); // the probes' pace
            const qint64 cycles = modbusCycles();
            if (cycles < 0)
                return QStringLiteral("no Modbus answer") + when;
            *reported = qMax(*reported, cycles);
            if (!api().contains(QStringLiteral("detect_all")))
                return QStringLiteral("no API answer") + when;
            if (inst->standinCalls().count(command) != asked)
                return QStringLiteral("the device's command ran") + when;
            if (proc.state() != QProcess::Running)
                return QStringLiteral("the program ended") + when;
            if (!disk.isFrozen())
                return QStringLiteral("the disk was thawed by the watchdog") + when;
        }
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        QVERIFY2(setUp({QStringLiteral("/tmp/restartstall.img"), 448,
                        QStringLiteral("5a11ed00-0000-4000-8000-000000000075"), QStringLiteral("RESTARTSTALL")},
                       kPoint, QStringLiteral("restartstall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        QVERIFY(QDir().mkpath(kRunDevice));
        // Parameter groups to switch to: the live settings under two names.
        for (const char* g : {"mould_b", "mould_c"}) {
            QVERIFY(QDir().mkpath(inst->filePath(QStringLiteral("paraGroup/%1").arg(g))));
            QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath(QStringLiteral("paraGroup/%1/PARAM.db").arg(g))));
        }
        // The stand-ins record their calls beside the disk, as in the run:
        // a command run in the stall is not held by the disk.
        QFile::remove(inst->standinLog());
        QVERIFY(QFile::link(kRunDevice + QStringLiteral("/standins.log"), inst->standinLog()));
        QVERIFY2(startPanel(&error), qPrintable(error));
    }
    void cleanupTestCase()
    {
        tearDown();
        stopPanel();
    }

    void theAnswerInAStallIsCarriedOutOnceTheDiskIsBack_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("request");
        QTest::addColumn<QString>("command");
        // How far into the freeze the answer comes, and how long the disk
        // stays frozen in all.
        QTest::addColumn<int>("answerIntoFreezeMs");
        QTest::addColumn<int>("freezeMs");
        QTest::addColumn<int>("cycling");
        const QString reboot = QStringLiteral("reboot");
        const QString poweroff = QStringLiteral("poweroff");
        const QString init0 = QStringLiteral("init 0");
        QTest::newRow("restart as the disk freezes") << true << reboot << reboot << 0 << 40000 << int(NoCycles);
        QTest::newRow("power-off as the disk freezes") << false << poweroff << init0 << 0 << 40000 << int(NoCycles);
        QTest::newRow("restart 8 s into a freeze, cycling throughout")
            << true << reboot << reboot << 8000 << 40000 << int(CyclesThroughout);
        QTest::newRow("power-off 8 s into a freeze, cycling throughout")
            << false << poweroff << init0 << 8000 << 40000 << int(CyclesThroughout);
        QTest::newRow("restart into a short freeze, cycled before")
            << true << reboot << reboot << 8000 << 20000 << int(CyclesUpToTheAnswer);
        QTest::newRow("power-off into a short freeze, cycled before")
            << false << poweroff << init0 << 8000 << 20000 << int(CyclesUpToTheAnswer);
    }
    void theAnswerInAStallIsCarriedOutOnceTheDiskIsBack()
    {
        QFETCH(bool, restart);
        QFETCH(QString, request);
        QFETCH(QString, command);
        QFETCH(int, answerIntoFreezeMs);
        QFETCH(int, freezeMs);
        QFETCH(int, cycling);
        disk.thaw();
        CorvaneSandbox::stopProgram(proc);
        QVERIFY(startAsTheRunDoes());
        // Counted and reported before the stall.
        const qint64 earlier = modbusCycles();
        QVERIFY(earlier >= 0);
        QVERIFY(goodMouldCycle());
        QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() > earlier && modbusCycles() == fileCycles(), 30000);
        const int asked = inst->standinCalls().count(command);

        // Power off from the common page, "yes"; the restart's question
        // comes once the settings and the power-off's record have landed.
        const int recorded = poweredOffRecords();
        QVERIFY(recorded >= 0);
        tap(kFirstView);
        tap(kSettingsButton);
        QVERIFY2(showsWithin(settingsShown, 30000), "no settings dialog");
        tap(kCommonPage);
        tap(kPowerButton);
        QVERIFY2(showsWithin(boxShown), "no question to power off");
        tap(kYes);
        QTRY_VERIFY_WITH_TIMEOUT(poweredOffRecords() > recorded, 30000);
        QVERIFY2(showsWithin(boxShown, 30000), "no question whether to restart");

        // Cycles go on as the disk freezes: their counts reach Modbus, the
        // counter file's writes wait for the disk.
        if (cycling != NoCycles) {
            const qint64 before = modbusCycles();
            QVERIFY(goodMouldCycle());
            QVERIFY(goodMouldCycle());
            QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() >= before + 2, 30000);
        }
        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        QElapsedTimer sinceFreeze;
        sinceFreeze.start();
        if (cycling != NoCycles) {
            const qint64 atFreeze = modbusCycles();
            QVERIFY(atFreeze > 0);
            do
                QVERIFY(pacedMouldCycle());
            while (cycling == CyclesThroughout && sinceFreeze.elapsed() < answerIntoFreezeMs - 1000);
            QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() > atFreeze, 30000);
        }
        if (sinceFreeze.elapsed() < answerIntoFreezeMs)
            QTest::qWait(int(answerIntoFreezeMs - sinceFreeze.elapsed())); // the answer's moment in the stall
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the answer");
        if (cycling != NoCycles)
            QVERIFY2(fileCycles() < modbusCycles(), "the counter file took the cycles counted in the freeze");
        // Reported just before the answer.
        qint64 reported = modbusCycles();
        QVERIFY(reported > 0);
        const qint64 atAnswer = reported;

        // The answer with the disk frozen: the screen says at once that the
        // restart or power-off waits for the storage device.
        tap(restart ? kYes : kNo);
        QElapsedTimer sinceAnswer;
        sinceAnswer.start();
        QVERIFY2(showsWithin(toldShown, 30000), "the screen does not say what the command waits for");
        const qint64 toldAfterMs = sinceAnswer.elapsed();
        screenshot(QStringLiteral("restartstall-%1-%2-waits.png").arg(request).arg(answerIntoFreezeMs));
        qInfo() << "the screen said that the" << request << "waits" << toldAfterMs << "ms after the answer";
        QVERIFY2(toldAfterMs <= kToldWithinMs,
                 qPrintable(QStringLiteral("the screen said it %1 ms after the answer").arg(toldAfterMs)));

        // The stall goes on, and so do the cycle, Modbus and the API; the
        // command waits.
        const QString stopped = goesOnUntilTheThaw(sinceFreeze, freezeMs, cycling == CyclesThroughout, command, asked,
                                                   &reported);
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped + "; stand-ins: " + inst->standinCalls().join(" | ")));
        if (cycling == CyclesThroughout)
            QVERIFY2(reported > atAnswer, "no cycle counted after the answer");
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();

        // Carried out: the stand-in ended the program as the run's restart
        // or power-off does. Every count reported until then is noted.
        const qint64 pid = proc.processId();
        const bool ended = QTest::qWaitFor(
            [&] {
                reported = qMax(reported, modbusCycles());
                return proc.state() == QProcess::NotRunning;
            },
            qMin(120000, TestLimit::remainingMs(5000)));
        QVERIFY2(ended, qPrintable("the program runs on after the thaw; stand-ins: " + inst->standinCalls().join(" | ")
                                   + "; log: " + CorvaneSandbox::programLog(*inst, pid).right(4000)));
        qInfo() << "the program ended" << sinceThaw.elapsed() << "ms after the thaw," << reported
                << "cycles reported at most";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readText(kRunDevice + QStringLiteral("/power-request")).trimmed(), request);
        QCOMPARE(inst->standinCalls().count(command), asked + 1);
        const QString log = CorvaneSandbox::programLog(*inst, pid);
        // When the program took the answer and told the screen, by its own log.
        const QStringList told = log.split(QLatin1Char('\n'))
                                     .filter(QRegularExpression(QStringLiteral("once the writes on their way|notice:")));
        qInfo().noquote() << "the program's log:" << told.join(QStringLiteral(" | ")).left(600);
        QVERIFY2(log.contains(command + QStringLiteral(": every write handed over is on the disk")),
                 qPrintable(log.right(4000)));

        // After the restart Modbus and the counter file hold every count
        // reported before.
        QVERIFY(startAsTheRunDoes());
        QVERIFY2(modbusCycles() >= reported,
                 qPrintable(QStringLiteral("%1 cycles after the restart, %2 reported before it")
                                .arg(modbusCycles())
                                .arg(reported)));
        QCOMPARE(qint64(fileCycles()), modbusCycles());
    }

    // A group switch asked over the API or Modbus with the disk frozen: its
    // files wait for the disk, and the screen says at once that the restart
    // waits for the storage device; two asked 0.6 s apart are one switch.
    // Modbus and the API go on until the thaw; then one restart, and the
    // program starts again on the group.
    void aGroupSwitchInAStallSaysAtOnceThatTheRestartWaits_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<int>("asks");
        QTest::newRow("API") << "API" << 1;
        QTest::newRow("Modbus") << "Modbus" << 1;
        QTest::newRow("two API switches 0.6 s apart") << "API" << 2;
    }
    void aGroupSwitchInAStallSaysAtOnceThatTheRestartWaits()
    {
        QFETCH(QString, road);
        QFETCH(int, asks);
        disk.thaw();
        CorvaneSandbox::stopProgram(proc);
        QVERIFY(startAsTheRunDoes());
        const QString target = storedGroup() == QLatin1String("mould_b") ? QStringLiteral("mould_c")
                                                                          : QStringLiteral("mould_b");
        const int index = groups().indexOf(target);
        QVERIFY(index > 0);
        const int records = switchRecords(target);
        QVERIFY(records >= 0);
        const qint64 earlier = modbusCycles();
        QVERIFY(goodMouldCycle());
        QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() > earlier && modbusCycles() == fileCycles(), 30000);
        const int asked = inst->standinCalls().count(QStringLiteral("reboot"));

        constexpr int kFreezeMs = 40000;
        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        QElapsedTimer sinceFreeze;
        sinceFreeze.start();
        QElapsedTimer sinceAsk;
        sinceAsk.start();
        if (road == QLatin1String("API"))
            QCOMPARE(apiSwitch(target), 200);
        else
            QVERIFY(modbus.write(1, {quint16(index)}));
        for (int n = 1; n < asks; ++n) {
            QTest::qWait(600); // the second asker's moment
            QCOMPARE(apiSwitch(target), 200);
        }
        QVERIFY2(showsWithin(toldShown, 30000), "the screen does not say that the restart waits");
        const qint64 toldAfterMs = sinceAsk.elapsed();
        screenshot(QStringLiteral("restartstall-switch-%1-%2-waits.png").arg(road).arg(asks));
        qInfo() << "the screen said that the switch's restart waits" << toldAfterMs << "ms after the ask";
        QVERIFY2(toldAfterMs <= kToldWithinMs + 600 * (asks - 1),
                 qPrintable(QStringLiteral("the screen said it %1 ms after the ask").arg(toldAfterMs)));

        qint64 reported = modbusCycles();
        const QString stopped = goesOnUntilTheThaw(sinceFreeze, kFreezeMs, false, QStringLiteral("reboot"), asked,
                                                   &reported);
        QVERIFY2(stopped.isEmpty(), qPrintable(stopped + "; stand-ins: " + inst->standinCalls().join(" | ")));
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();
        const qint64 pid = proc.processId();
        QVERIFY2(proc.waitForFinished(qMin(120000, TestLimit::remainingMs(5000))),
                 qPrintable("the program runs on after the thaw; stand-ins: " + inst->standinCalls().join(" | ")
                            + "; log: " + CorvaneSandbox::programLog(*inst, pid).right(4000)));
        qInfo() << "the program ended" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readText(kRunDevice + QStringLiteral("/power-request")).trimmed(), QStringLiteral("reboot"));
        QCOMPARE(inst->standinCalls().count(QStringLiteral("reboot")), asked + 1);
        QCOMPARE(switchRecords(target), records + 1);
        const QString log = CorvaneSandbox::programLog(*inst, pid);
        QVERIFY2(log.contains(QStringLiteral("reboot: every write handed over is on the disk")), qPrintable(log.right(4000)));

        // Started again on the group.
        QVERIFY(startAsTheRunDoes());
        QCOMPARE(storedGroup(), target);
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstRestartStallSandbox)
#include "tst_restartstall_sandbox.moc"
