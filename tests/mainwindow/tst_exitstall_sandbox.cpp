// The program ended while its disk stalls: the whole program in the sandbox,
// set up as the run command sets it up (simulated cameras, demonstration
// settings, Modbus, the HTTP API) on a virtual display, with its install
// folder on an ext4 image on a loop device, mounted inside the sandbox's
// private mount namespace.
//
// Ctrl-C: with the file system frozen, every writer is handed a write that
// the disk then holds (a mould cycle's counters, statistics day and I/O
// records; a re-sampling's ignore points from the editor; a login's time for
// the accounts; a setting saved from the settings dialog, with its operation
// records); then the operator's Ctrl-C, and the stall goes on for a minute,
// past the end's bounded waits. Modbus and the API answer through the end's
// step; once the end has finished, the threads the disk holds keep the
// process, yet Modbus and the API refuse clients at once.
// The end names what was not written, by writer, and once the disk takes writes again the process ends with its
// normal status, no thread the disk held running into what the end took
// down (no crash report in its output or its log), the counter file whole.
//
// The restart from the screen while the disk stalls and every writer holds a
// write: Modbus and the API go on until the power-off question's settings
// have landed; then the restart, and the program ends as the run's restart
// ends it (the stand-in's SIGTERM), without a crash, its status 0.
//
// A parameter group switched from the API while the disk stalls: the mould
// cycle, Modbus and the API go on answering throughout (the waits for the
// writers are not the GUI thread's), and the restart comes once the disk has
// let the group's files and the writes before them land.

#include "rawhttp.h"
#include "sandboxprocesses.h"
#include "stalledprogram.h"
#include "testlimit.h"
#include "virtualpanel.h"
#include "writerregistry.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTcpSocket>
#include <QtTest>

#include <csignal>

using namespace panel;

namespace {

const QString kPoint = QStringLiteral("/tmp/exitstall");
// The program's error output, beside the disk (the sandbox's tmpfs).
const QString kErrorOutput = QStringLiteral("/tmp/exitstall-stderr.txt");
// Where the run command's restart stand-ins find the monitor to end.
const QString kRunDevice = QStringLiteral("/tmp/exitstall-device");
// The writers the end names when each holds a write.
const QStringList kWriters{"counter turns",  "statistics",    "operation records", "I/O records",
                           "settings write", "account write", "editor write"};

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

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

QString lastLines(const QString& text, int n)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    return lines.mid(qMax(0, lines.size() - n)).join(QLatin1Char('\n'));
}

// The lines of a text that tell of a crash: glog's report of a fatal signal
// and the abort of a failed check.
QStringList crashLines(const QString& text)
{
    QStringList out;
    for (const QString& line : text.split(QLatin1Char('\n')))
        if (line.contains(QLatin1String("*** Aborted at")) || line.contains(QLatin1String("SIGSEGV"))
            || line.contains(QLatin1String("SIGABRT")) || line.contains(QLatin1String("Check failure")))
            out << line;
    return out;
}

} // namespace

// The fixture's members are the test's own: the disk, the board, the
// install folder, the display and the program.
class TstExitStallSandbox : public QObject, public StalledProgram, public VirtualPanel
{
    Q_OBJECT
    // The counter file's cycles judged (the largest per camera).
    int fileCycles() const { return countFile().first; }

    int switchGroup(const QByteArray& name)
    {
        const QByteArray body = "{\"change_project\":\"" + name + "\"}";
        const QByteArray request = "POST /v18/http/change_project HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                   "Content-Type: application/json\r\nContent-Length: "
                                   + QByteArray::number(body.size()) + "\r\nConnection: close\r\n\r\n" + body;
        return rawhttp::exchange(10100, request, 10000).status;
    }

    // Each writer handed a write while the disk is frozen; an empty string,
    // or the step that could not be done.
    QString handEveryWriterAWrite()
    {
        QString missed = cycleResampleAndLogin();
        if (!missed.isEmpty())
            return missed;
        // The settings and the operation records of a setting saved.
        tap(kRecheckDelayUp);
        tap(kSettingsConfirm);
        if (!showsWithin(boxShown))
            return QStringLiteral("no question to save the settings");
        screenshot("exitstall-save-question.png");
        tap(kYes);
        if (!showsWithin([](const QImage& img) { return !boxShown(img); }))
            return QStringLiteral("the save's question stays");
        screenshot("exitstall-saving.png");
        return QString();
    }
    // A mould cycle (the counters, the statistics day, the I/O records), a
    // re-sampling (the editor's ignore points) and a login (the accounts),
    // which leaves the settings dialog on its I/O page.
    QString cycleResampleAndLogin()
    {
        // The counters, the statistics day and the I/O records.
        const qint64 cycles = modbusCycles();
        if (!goodMouldCycle())
            return QStringLiteral("no good mould cycle in the stall");
        if (!QTest::qWaitFor([&] { return modbusCycles() > cycles; }, 30000))
            return QStringLiteral("the cycle was not counted");
        // The editor's ignore points: a re-sampling from the button column.
        tap(kFirstView);
        tap(kResampleButton);
        if (!showsWithin(boxShown))
            return QStringLiteral("no question after Resample");
        screenshot("exitstall-resample.png");
        tap(kYes);
        if (!showsWithin([](const QImage& img) { return !boxShown(img); }))
            return QStringLiteral("the re-sampling's question stays");
        // The accounts: a login with the maintenance password.
        const QString missed = openSettingsAndLogIn();
        if (!missed.isEmpty())
            screenshot("exitstall-no-login.png");
        return missed;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        // The install folder on the disk that will stall.
        QVERIFY2(setUp({QStringLiteral("/tmp/exitstall.img"), 448, QStringLiteral("5a11ed00-0000-4000-8000-000000000063"),
                        QStringLiteral("EXITSTALL")},
                       kPoint, QStringLiteral("exitstall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        // A parameter group to switch to: the live settings under a name.
        QVERIFY(QDir().mkpath(inst->filePath("paraGroup/mould_b")));
        QVERIFY(QFile::copy(inst->filePath("PARAM.db"), inst->filePath("paraGroup/mould_b/PARAM.db")));
        QVERIFY2(startPanel(&error), qPrintable(error));
        QFile::remove(kErrorOutput);
        QVERIFY(start(90000, display, kErrorOutput));
        QVERIFY(CorvaneSandbox::waitForPort(10100));
        QVERIFY(runs());
    }
    void cleanupTestCase()
    {
        tearDown();
        stopPanel();
    }

    void ctrlCWhileEveryWriterHoldsAWriteEndsOnceTheDiskIsBack()
    {
        // A good cycle, counted and on the disk, before the stall.
        QVERIFY(goodMouldCycle());
        QTRY_VERIFY_WITH_TIMEOUT(fileCycles() > 0 && modbusCycles() == fileCycles(), 30000);
        const int before = fileCycles();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        const QString missed = handEveryWriterAWrite();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        QCOMPARE(fileCycles(), before);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before Ctrl-C: something waited for it");

        const qint64 pid = proc.processId();
        const auto ended = [pid] { return threadState(pid, pid) == 'Z' || threadState(pid, pid) == 0; };
        QElapsedTimer sinceSignal;
        sinceSignal.start();
        QVERIFY(::kill(pid_t(pid), SIGINT) == 0);
        // Through the end's step, which waits for the disk within its bound,
        // Modbus and the API answer; only its last step refuses them.
        qint64 lastAnswerMs = -1;
        QString refused;
        while (!ended()) {
            const qint64 askedMs = sinceSignal.elapsed();
            const bool modbusAnswers = modbusCycles() >= 0;
            const bool apiAnswers = api().contains("detect_all");
            if (!modbusAnswers || !apiAnswers) {
                refused = QStringLiteral("%1 ms after Ctrl-C Modbus %2 and the API %3")
                              .arg(askedMs)
                              .arg(modbusAnswers ? "answered" : "did not answer")
                              .arg(apiAnswers ? "answered" : "did not answer");
                QVERIFY2(QTest::qWaitFor(ended, 20000), qPrintable(refused + ", the end still waiting"));
                break;
            }
            lastAnswerMs = askedMs;
            QTest::qWait(250); // the probes' pace
        }
        qInfo() << "Modbus and the API answered until" << lastAnswerMs << "ms after Ctrl-C;" << refused;
        QVERIFY2(lastAnswerMs >= WriterRegistry::kEndStallMs / 2,
                 qPrintable(QStringLiteral("Modbus and the API answered until %1 ms after Ctrl-C; %2")
                                .arg(lastAnswerMs)
                                .arg(refused)));
        // The stall goes on for a minute after the Ctrl-C, past every bounded
        // wait of the end, unless the end has finished before.
        const bool mainEnded = QTest::qWaitFor(ended, qMin(60000, TestLimit::remainingMs(90000)));
        qInfo() << "the main thread" << (mainEnded ? "ended" : "still there") << sinceSignal.elapsed()
                << "ms after Ctrl-C; threads:" << threadNames(pid);
        QVERIFY2(mainEnded, "the end did not finish while the disk stalled");
        // The threads the disk holds keep the process, and its sockets with
        // it; the end closed the servers' own, so clients are refused at once.
        QVERIFY2(proc.state() != QProcess::NotRunning, "the process ended while the disk stalled");
        for (const quint16 port : {quint16(502), quint16(10100)}) {
            QTcpSocket client;
            client.connectToHost(QHostAddress::LocalHost, port);
            QVERIFY2(!client.waitForConnected(10000), qPrintable(QStringLiteral("port %1 took a connection").arg(port)));
            QVERIFY2(client.error() == QAbstractSocket::ConnectionRefusedError,
                     qPrintable(QStringLiteral("port %1: %2").arg(port).arg(client.errorString())));
        }
        if (sinceSignal.elapsed() < 60000)
            QTest::qWait(int(60000 - sinceSignal.elapsed()));
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the stall's end");
        // What was not written, by writer: the log's own disk holds the
        // log, so the error output says it.
        const QString said = readText(kErrorOutput);
        const QString notWritten = said.split(QLatin1Char('\n')).filter(QStringLiteral("not written")).join(QLatin1Char('\n'));
        qInfo().noquote() << "the error output says:" << notWritten;
        for (const QString& writer : kWriters)
            QVERIFY2(notWritten.contains(writer + QLatin1Char(' ')),
                     qPrintable(QStringLiteral("%1 not named in the error output: %2").arg(writer, said)));

        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();
        QVERIFY2(proc.waitForFinished(qMin(60000, TestLimit::remainingMs(5000))),
                 qPrintable("the process did not end after the thaw: " + threadNames(pid).join(' ')));
        qInfo() << "the process ended" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        // Nothing ran into what the end took down: no crash in the output or the log.
        QString logs;
        for (QDirIterator it(inst->filePath("cnt_net/workspace/log"), QDir::Files); it.hasNext();)
            logs += readText(it.next());
        const QStringList crashes = crashLines(readText(kErrorOutput) + logs);
        QVERIFY2(crashes.isEmpty(), qPrintable(crashes.join(QLatin1Char('\n'))));
        // The counter file is whole: the turn the disk held when the process
        // ended is lost with it (the operator was told the counts were not
        // saved), nothing of it is half written.
        QVERIFY2(fileCycles() >= before, qPrintable(QStringLiteral("count.ini holds %1 cycles, %2 before the stall")
                                                         .arg(fileCycles())
                                                         .arg(before)));
    }

    void restartFromTheScreenWhileTheDiskStallsEndsOnceItIsBack()
    {
        // As the run command starts it: the restart stand-in ends it.
        QVERIFY(QDir().mkpath(kRunDevice));
        qputenv("CORVANE_RUN_DEVICE", kRunDevice.toUtf8());
        QVERIFY(start(90000, display, kErrorOutput + QStringLiteral(".restart")));
        qunsetenv("CORVANE_RUN_DEVICE");
        QFile pid(kRunDevice + QStringLiteral("/monitor.pid"));
        QVERIFY(pid.open(QIODevice::WriteOnly));
        pid.write(QByteArray::number(proc.processId()) + '\n');
        pid.close();
        QVERIFY(runs());
        const int before = fileCycles();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        const QString missed = cycleResampleAndLogin();
        QVERIFY2(missed.isEmpty(), qPrintable(missed));
        // Power off from the common page, "yes": the settings go to their
        // writer, and the restart's question comes once they have landed.
        tap(kCommonPage);
        tap(kPowerButton);
        QVERIFY2(showsWithin(boxShown), "no question to power off");
        tap(kYes);
        QVERIFY2(showsWithin([](const QImage& img) { return !boxShown(img); }), "the power-off question stays");
        // The stall goes on, and the servers with it (detection rests while
        // the settings dialog is in front).
        screenshot("exitstall-power-off-waits.png");
        QVERIFY2(modbusCycles() >= 0, "no Modbus answer while the power-off waits for the disk");
        QVERIFY2(api().contains("detect_all"), "no API answer while the power-off waits for the disk");
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog: something waited for it");
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();
        QVERIFY2(showsWithin(boxShown, 30000), "no question whether to restart once the settings landed");
        screenshot("exitstall-restart-question.png");
        tap(kYes);
        const qint64 id = proc.processId();
        QVERIFY2(proc.waitForFinished(qMin(60000, TestLimit::remainingMs(5000))),
                 qPrintable("the process did not end after the restart: " + threadNames(id).join(' ') + "; stand-ins: "
                            + inst->standinCalls().join(" | ") + "; log: "
                            + lastLines(CorvaneSandbox::programLog(*inst, id), 40)));
        qInfo() << "the process ended" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        QCOMPARE(readText(kRunDevice + QStringLiteral("/power-request")).trimmed(), QStringLiteral("reboot"));
        const QString log = CorvaneSandbox::programLog(*inst, id);
        const QStringList crashes = crashLines(readText(kErrorOutput + QStringLiteral(".restart")) + log);
        QVERIFY2(crashes.isEmpty(), qPrintable(crashes.join(QLatin1Char('\n'))));
        QVERIFY2(log.contains(QStringLiteral("end: every write handed over is on the disk; exit status 0")),
                 "the end's last line is not in the log");
        QVERIFY(fileCycles() > before);
    }

    void groupSwitchFromTheApiWhileTheDiskStallsRestartsAfterTheThaw()
    {
        // A program the case before left running (it failed) goes first.
        disk.thaw();
        CorvaneSandbox::stopProgram(proc);
        QVERIFY(start(90000, display));
        QVERIFY(CorvaneSandbox::waitForPort(10100));
        QVERIFY(runs());
        QVERIFY(goodMouldCycle());
        const int restarts = inst->standinCalls().count("reboot");

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(300000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        // A cycle counted in the stall: the counter writer holds its turn.
        QVERIFY2(goodMouldCycle(), "no good mould cycle in the stall");
        QCOMPARE(switchGroup("mould_b"), 200);
        // Modbus and the API answer throughout, as long as the end's waits
        // would have held the GUI thread and more; the cycle goes on.
        QElapsedTimer probing;
        probing.start();
        int probes = 0;
        while (probing.elapsed() < 30000) {
            QVERIFY2(modbusCycles() >= 0, qPrintable(QStringLiteral("no Modbus answer %1 ms after the switch")
                                                         .arg(probing.elapsed())));
            QVERIFY2(api().contains("detect_all"), qPrintable(QStringLiteral("no API answer %1 ms after the switch")
                                                                  .arg(probing.elapsed())));
            // No restart while the group's files wait for the disk.
            QVERIFY(CorvaneSandbox::processesNamed("reboot").isEmpty());
            ++probes;
            QTest::qWait(500);
        }
        QVERIFY2(goodMouldCycle(), "no good mould cycle after the switch");
        qInfo("%d probes of Modbus and the API answered in the 30 s after the switch", probes);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog: something waited for it");
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();
        // The restart once the group's files and the writes before them landed.
        QTRY_VERIFY_WITH_TIMEOUT(inst->standinCalls().count("reboot") > restarts, qMin(60000, TestLimit::remainingMs(10000)));
        qInfo() << "the restart came" << sinceThaw.elapsed() << "ms after the thaw";
        QCOMPARE(readText(inst->filePath("sysadd.txt")).trimmed().toInt(),
                 QDir(inst->filePath("paraGroup")).entryList(QDir::Dirs | QDir::NoDotAndDotDot).indexOf("mould_b"));
        // With the disk back, a stop ends at once, everything on the disk.
        const qint64 pid = proc.processId();
        QVERIFY(CorvaneSandbox::stopProgram(proc));
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        QVERIFY2(CorvaneSandbox::programLog(*inst, pid)
                     .contains(QStringLiteral("end: every write handed over is on the disk; exit status 0")),
                 "the end's last line is not in the log");
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstExitStallSandbox)
#include "tst_exitstall_sandbox.moc"
