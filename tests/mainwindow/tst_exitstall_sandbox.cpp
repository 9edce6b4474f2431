// The program ended while its disk stalls: the whole program in the sandbox,
// set up as the run command sets it up (simulated cameras, demonstration
// settings, Modbus), with its install folder on an ext4 image on a loop
// device, mounted inside the sandbox's private mount namespace. A mould
// cycle is counted while the file system is frozen, so that the counter
// writer's turn (and what the log, the records and the statistics hand over)
// stands in a write the disk holds; then the operator's Ctrl-C, and the stall
// goes on for a minute, past the exit's bounded waits for the disk. Once the
// disk takes writes again, the writes the exit left behind finish and the
// process ends with its normal status (no crash in a
// writer's thread reaching what the exit destroyed), the counter file whole.
// What still waits for the disk at the end (the simulated cameras' control
// socket is removed from the install folder) waits for the thaw.

#include "stalledprogram.h"
#include "testlimit.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QtTest>

#include <csignal>

namespace {

const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
const QString kPoint = QStringLiteral("/tmp/exitstall");

// The state letter of one thread of a process ('R', 'S', 'D', 'Z', ...);
// 0 once it is gone.
char threadState(qint64 pid, qint64 tid)
{
    QFile stat(QStringLiteral("/proc/%1/task/%2/stat").arg(pid).arg(tid));
    if (!stat.open(QIODevice::ReadOnly))
        return 0;
    const QByteArray text = stat.readAll();
    const int close = text.lastIndexOf(')');
    return close >= 0 && close + 2 < text.size() ? text.at(close + 2) : 0;
}

// The names of the process's threads that are still there.
QStringList threadNames(qint64 pid)
{
    QStringList out;
    for (const QString& tid : QDir(QStringLiteral("/proc/%1/task").arg(pid)).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/%1/task/%2/comm").arg(pid).arg(tid));
        if (comm.open(QIODevice::ReadOnly))
            out << QString::fromLocal8Bit(comm.readAll().trimmed()) + QLatin1Char(':')
                       + QLatin1Char(threadState(pid, tid.toLongLong()));
    }
    return out;
}
} // namespace

// The fixture's members are the test's own: the disk, the board, the
// install folder and the program.
class TstExitStallSandbox : public QObject, public StalledProgram
{
    Q_OBJECT
    // The counter file's cycles judged (the largest per camera).
    int fileCycles() const { return countFile().first; }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        // The install folder on the disk that will stall.
        QVERIFY2(setUp({QStringLiteral("/tmp/exitstall.img"), 448, QStringLiteral("5a11ed00-0000-4000-8000-000000000063"),
                        QStringLiteral("EXITSTALL")},
                       kPoint, QStringLiteral("exitstall/corvane-install-XXXXXX"), {"30-cameras", "35-demo", "40-modbus"},
                       &error),
                 qPrintable(error));
        QVERIFY(start(90000));
        QVERIFY(runs());
    }
    void cleanupTestCase() { tearDown(); }

    void ctrlCWhileTheDiskStallsEndsOnceItIsBack()
    {
        // A good cycle, counted and on the disk, before the stall.
        QVERIFY(goodMouldCycle());
        QTRY_VERIFY_WITH_TIMEOUT(fileCycles() > 0 && modbusCycles() == fileCycles(), 30000);
        const int before = fileCycles();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        // A cycle counted now: its turn waits in the writer, the disk holding it
        // (the count goes out from memory once the turn has waited its bound).
        QVERIFY2(goodMouldCycle(), "no good mould cycle in the stall");
        QTRY_VERIFY_WITH_TIMEOUT(modbusCycles() > before, 30000);
        QCOMPARE(fileCycles(), before);

        const qint64 pid = proc.processId();
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(::kill(pid_t(pid), SIGINT) == 0);
        // The stall goes on for a minute after the Ctrl-C, past every bounded
        // wait of the exit, unless the exit has ended before.
        const bool mainEnded = QTest::qWaitFor([&] { return threadState(pid, pid) == 'Z' || threadState(pid, pid) == 0; },
                                               qMin(60000, TestLimit::remainingMs(90000)));
        qInfo() << "the main thread" << (mainEnded ? "ended" : "still there") << sinceSignal.elapsed()
                << "ms after Ctrl-C; threads:" << threadNames(pid);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the stall's end");

        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();
        QVERIFY2(proc.waitForFinished(qMin(60000, TestLimit::remainingMs(5000))),
                 qPrintable("the process did not end after the thaw: " + threadNames(pid).join(' ')));
        qInfo() << "the process ended" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        // The counter file is whole: the turn the disk held when the process
        // ended is lost with it (the operator was told the counts were not
        // saved), nothing of it is half written.
        QVERIFY2(fileCycles() >= before, qPrintable(QStringLiteral("count.ini holds %1 cycles, %2 before the stall")
                                                         .arg(fileCycles())
                                                         .arg(before)));
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstExitStallSandbox)
#include "tst_exitstall_sandbox.moc"
