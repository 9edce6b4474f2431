// A restart or power-off asked for from the screen while the install
// folder's disk stalls: the whole program in the sandbox, set up as the run
// command sets it up (simulated cameras, demonstration settings, Modbus, the
// HTTP API) on a virtual display, its install folder on an ext4 image on a
// loop device, mounted inside the sandbox's private mount namespace.
//
// The power-off's question answered, the restart's (or the power-off's)
// answer comes with the file system frozen: as it freezes, or some seconds
// into a freeze, for a minute or for a short stall. The device's
// command is stood in for by the test's stand-ins, which record their calls
// in the install folder, as the device's own command may wait for that disk
// too: held past its bound and killed, the command is tried again once the
// disk takes writes, and then it is carried out (the stand-in ends the
// program as the run's restart does). Meanwhile the screen says what the
// restart waits for. With cycles counted up to the answer, the counter
// file still held by the stall when the command ends the program, the end
// waits for the writes that move again. After the restart the counts are
// those reported before it.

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
// The device command's bound: a freeze that outlasts it after the answer
// has the command killed, the screen telling why, and tried again.
constexpr int kCommandBoundMs = 30000;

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
        // Cycles counted up to the answer, the freeze holding their writes.
        QTest::addColumn<bool>("cycling");
        const QString reboot = QStringLiteral("reboot");
        const QString poweroff = QStringLiteral("poweroff");
        const QString init0 = QStringLiteral("init 0");
        QTest::newRow("restart") << true << reboot << reboot << 0 << 60000 << false;
        QTest::newRow("power-off") << false << poweroff << init0 << 0 << 60000 << false;
        QTest::newRow("restart into a freeze") << true << reboot << reboot << 8000 << 45000 << false;
        QTest::newRow("power-off into a freeze") << false << poweroff << init0 << 8000 << 45000 << false;
        QTest::newRow("restart into a short freeze, cycling") << true << reboot << reboot << 8000 << 20000 << true;
        QTest::newRow("power-off into a short freeze, cycling") << false << poweroff << init0 << 8000 << 20000 << true;
    }
    void theAnswerInAStallIsCarriedOutOnceTheDiskIsBack()
    {
        QFETCH(bool, restart);
        QFETCH(QString, request);
        QFETCH(QString, command);
        QFETCH(int, answerIntoFreezeMs);
        QFETCH(int, freezeMs);
        QFETCH(bool, cycling);
        // The command is held past its bound, and so tried again.
        const bool heldPastBound = freezeMs - answerIntoFreezeMs > kCommandBoundMs;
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
        if (cycling) {
            const qint64 before = modbusCycles();
            QVERIFY(goodMouldCycle());
            QVERIFY(goodMouldCycle());
            QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() >= before + 2, 30000);
        }
        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        QElapsedTimer sinceFreeze;
        sinceFreeze.start();
        if (cycling) {
            const qint64 atFreeze = modbusCycles();
            QVERIFY(atFreeze > 0);
            QVERIFY(goodMouldCycle());
            QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() > atFreeze, 30000);
        }
        if (sinceFreeze.elapsed() < answerIntoFreezeMs)
            QTest::qWait(int(answerIntoFreezeMs - sinceFreeze.elapsed())); // the answer's moment in the stall
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the answer");
        if (cycling)
            QVERIFY2(fileCycles() < modbusCycles(), "the counter file took the cycles counted in the freeze");
        // Reported just before the answer.
        const qint64 reported = modbusCycles();
        QVERIFY(reported > 0);

        // The answer with the disk frozen.
        tap(restart ? kYes : kNo);
        // The screen says what the command waits for, the disk still frozen.
        if (heldPastBound) {
            QVERIFY2(showsWithin(toldShown, freezeMs), "the screen does not say what the command waits for");
            screenshot(QStringLiteral("restartstall-%1-%2-waits.png").arg(request).arg(answerIntoFreezeMs));
        }
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog: something waited for it");
        QVERIFY(proc.state() == QProcess::Running);
        if (sinceFreeze.elapsed() < freezeMs)
            QTest::qWait(int(freezeMs - sinceFreeze.elapsed())); // the stall's length
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the stall's end");
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();

        // Carried out: the stand-in ended the program as the run's restart
        // or power-off does.
        const qint64 pid = proc.processId();
        QVERIFY2(proc.waitForFinished(qMin(120000, TestLimit::remainingMs(5000))),
                 qPrintable("the program runs on after the thaw; stand-ins: " + inst->standinCalls().join(" | ")
                            + "; log: " + CorvaneSandbox::programLog(*inst, pid).right(4000)));
        qInfo() << "the program ended" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(readText(kRunDevice + QStringLiteral("/power-request")).trimmed(), request);
        QVERIFY(inst->standinCalls().count(command) > asked);
        const QString log = CorvaneSandbox::programLog(*inst, pid);
        if (heldPastBound)
            QVERIFY2(log.contains(QStringLiteral("tried again once the disk takes writes")),
                     qPrintable(log.right(4000)));

        // The counts after the restart are those reported before it.
        QVERIFY(startAsTheRunDoes());
        QCOMPARE(modbusCycles(), reported);
        QCOMPARE(qint64(fileCycles()), reported);
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstRestartStallSandbox)
#include "tst_restartstall_sandbox.moc"
