// Starting the monitor in an install folder that is already laid out: the
// whole program in the sandbox (simulated cameras, demonstration settings,
// Modbus, the HTTP API, the board simulator on the serial port), its install
// folder on an ext4 image on a loop device mounted inside the sandbox.
//
// A start writes nothing that is already as it should be: no folder made
// again, no mode set again, no table made again, no file written with the
// content it has. Every file and folder of the install folder keeps its
// modification and change times (the change time shows a mode set again)
// through a start, but for what a start adds by its nature: the diagnostic
// log, the operation record of the start and the stand-ins' own record.
//
// So a start while the disk stalls (the file system frozen: every write
// waits) comes up: the I/O link polls the board, Modbus and the API answer,
// all while the disk is still frozen. The same for the run command
// (scripts/run.sh) on that install folder; and where the run has something
// to write there (a changed build), it says that it waits for the disk
// rather than standing silently, and goes on once the disk takes writes.
//
// The freeze has a watchdog: a program that hangs on the frozen disk ends
// the stall when it runs out, and the checks made while it was frozen fail.

#include "rawhttp.h"
#include "sqlitetool.h"
#include "stalledprogram.h"
#include "testlimit.h"

#include <QDir>
#include <QDirIterator>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMap>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kPoint = QStringLiteral("/tmp/startstall");
const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
const QString kSource = qEnvironmentVariable("CORVANE_SOURCE_DIR");

QString readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}
// The end of a run's output, for a failure's message (which has room for
// little more).
QString outputEnd(const QString& path)
{
    return readText(path).right(700);
}

// What a stat of one entry tells about writes to it.
struct Stamp
{
    timespec mtime{};
    timespec ctime{};
    mode_t mode = 0;
    off_t size = 0;
    bool operator==(const Stamp& o) const
    {
        return mtime.tv_sec == o.mtime.tv_sec && mtime.tv_nsec == o.mtime.tv_nsec && ctime.tv_sec == o.ctime.tv_sec
               && ctime.tv_nsec == o.ctime.tv_nsec && mode == o.mode && size == o.size;
    }
};

// Every file, folder and link under root (root itself as "."), by relative path.
QMap<QString, Stamp> stamps(const QString& root)
{
    QMap<QString, Stamp> out;
    QStringList paths{root};
    QDirIterator it(root, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext())
        paths << it.next();
    const QDir base(root);
    for (const QString& p : qAsConst(paths)) {
        struct stat st;
        if (::lstat(QFile::encodeName(p).constData(), &st) != 0)
            continue;
        Stamp s;
        s.mtime = st.st_mtim;
        s.ctime = st.st_ctim;
        s.mode = st.st_mode;
        s.size = st.st_size;
        out.insert(base.relativeFilePath(p).isEmpty() ? QStringLiteral(".") : base.relativeFilePath(p), s);
    }
    return out;
}

// What a start writes by its nature: its diagnostic log (and the folder
// entries of the files it adds there), the operation record of the start in
// RECORD.db (its journal comes and goes in the install folder itself), and
// the stand-ins' own files: the record of the outside programs the start
// ran, the simulated cameras' journals (new for every run) and control
// sockets (made at every start) beside them.
bool writtenByItsNature(const QString& path)
{
    static const QStringList prefixes{"cnt_net/workspace/log/", "cnt_net/workspace/log_stdout/", "RECORD.db",
                                      "Plugins/Cameras/simcam-"};
    static const QStringList exact{".", "cnt_net/workspace/log", "cnt_net/workspace/log_stdout", "standins.log",
                                   "Plugins/Cameras"};
    if (exact.contains(path))
        return true;
    for (const QString& p : prefixes)
        if (path.startsWith(p))
            return true;
    return false;
}
} // namespace

// The fixture's members are the test's own: the disk, the board, the
// install folder and the program.
class TstStartStallSandbox : public QObject, public StalledProgram
{
    Q_OBJECT

    // The start's own operation record, once the record writer put it there.
    int startRecords()
    {
        return sqlitetool::sqlite(inst->filePath("RECORD.db"), "select count(*) from RECORD").trimmed().toInt();
    }
    bool apiAnswers()
    {
        static const QByteArray request = "POST /v18/http/get_product_infos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\n{}";
        const rawhttp::Response r = rawhttp::exchange(10100, request, 10000);
        return QJsonDocument::fromJson(r.body).object().value("result").toObject().contains("detect_all");
    }
    bool modbusAnswers()
    {
        ModbusReader fresh(502, 5); // a connection of its own to each start
        return fresh.read(0, 1).size() == 1;
    }
    void startProgram()
    {
        QVERIFY(start(qMin(180000, TestLimit::remainingMs(180000))));
        QVERIFY(CorvaneSandbox::waitForPort(502));
        QVERIFY(CorvaneSandbox::waitForPort(10100));
    }

    // Modbus says detection runs, the I/O board's link up.
    bool boardRuns()
    {
        ModbusReader fresh(502, 5);
        return fresh.read(0, 1) == QVector<quint16>{1};
    }
    // The run command as a user starts it on this install folder: a session
    // and process group of its own, as a terminal gives it, on a virtual
    // display of its own; its output into a file on the sandbox's /tmp.
    void startRun(QProcess& run, const QString& out)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", kBuild);
        env.insert("CORVANE_INSTALL_DIR", inst->path());
        env.remove("DISPLAY");
        for (const char* chosen : {"CORVANE_API_PORT", "CORVANE_MODBUS_PORT", "CORVANE_AGENT_PORT",
                                   "CORVANE_RUN_CAMERAS", "QT_QPA_PLATFORM"})
            env.remove(chosen);
        run.setProcessEnvironment(env);
        run.setProcessChannelMode(QProcess::MergedChannels);
        run.setStandardOutputFile(out);
        run.start("setsid", {"bash", kSource + "/scripts/run.sh"});
    }
    // The main logs of the runs so far ("LOG_<start>.<pid>.log").
    QStringList mainLogs() const
    {
        return QDir(inst->filePath("cnt_net/workspace/log")).entryList({"LOG_*.log"}, QDir::Files);
    }
    // The run's monitor has said in a main log of its own (not one of
    // `before`) that its start is complete; the log waits for the disk like
    // any write.
    bool runStarted(const QStringList& before) const
    {
        for (const QString& log : mainLogs())
            if (!before.contains(log) && readText(inst->filePath("cnt_net/workspace/log/" + log)).contains("start-up complete"))
                return true;
        return false;
    }
    // The disk frozen (its watchdog thaws it after 3 minutes at the latest),
    // then the run started on it; false with the reason otherwise.
    bool startRunOnTheFrozenDisk(QProcess& run, const QString& out, QString* error)
    {
        if (!disk.freeze(kPoint, qMin(180000, TestLimit::remainingMs(120000)), error))
            return false;
        startRun(run, out);
        if (run.waitForStarted(10000))
            return true;
        *error = "the run did not start: " + run.errorString();
        return false;
    }
    // Ctrl-C, as the terminal sends it to the run's process group; true once
    // the run has ended (killed with its group otherwise).
    static bool interruptRun(QProcess& run)
    {
        if (run.state() == QProcess::NotRunning)
            return true;
        ::kill(-pid_t(run.processId()), SIGINT);
        if (run.waitForFinished(TestLimit::remainingMs(30000)))
            return true;
        ::kill(-pid_t(run.processId()), SIGKILL);
        run.waitForFinished(10000);
        return false;
    }
    // The same once the monitor's start is complete (its event loop then
    // ends it). logsBefore: the main logs there were before the run.
    bool endRun(QProcess& run, const QStringList& logsBefore)
    {
        if (!QTest::qWaitFor([&] { return runStarted(logsBefore); }, TestLimit::remainingMs(60000)))
            qWarning("the run's monitor has not said that its start is complete");
        return interruptRun(run);
    }

    // Where each thread of the program waits (its kernel wait and system
    // call), for a failure's message.
    QString threadsOfTheProgram() const
    {
        QString out;
        const QString task = QStringLiteral("/proc/%1/task").arg(proc.processId());
        for (const QString& tid : QDir(task).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            auto read = [&](const char* what) {
                QFile f(task + "/" + tid + "/" + what);
                return f.open(QIODevice::ReadOnly) ? QString::fromLocal8Bit(f.readAll()).trimmed() : QString();
            };
            out += QStringLiteral("\n  %1 %2: %3, system call %4").arg(tid, read("comm"), read("wchan"),
                                                                       read("syscall").section(' ', 0, 0));
        }
        return out;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        QVERIFY2(setUp({QStringLiteral("/tmp/startstall.img"), 448, QStringLiteral("5a11ed00-0000-4000-8000-000000000065"),
                        QStringLiteral("START")},
                       kPoint, QStringLiteral("startstall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        // The first start lays out what the folder still lacks.
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(startRecords() > 0, 30000);
        QVERIFY(CorvaneSandbox::stopProgram(proc));
    }
    void cleanupTestCase() { tearDown(); }

    void aStartWritesNothingThatIsAsItShouldBe()
    {
        const QMap<QString, Stamp> before = stamps(inst->path());
        const int records = startRecords();
        startProgram();
        QTRY_VERIFY_WITH_TIMEOUT(startRecords() > records, 30000);
        QVERIFY(modbusAnswers() && apiAnswers());
        const QMap<QString, Stamp> after = stamps(inst->path());
        QVERIFY(CorvaneSandbox::stopProgram(proc));

        QStringList written;
        for (auto it = after.cbegin(); it != after.cend(); ++it)
            if (!writtenByItsNature(it.key()) && (!before.contains(it.key()) || !(before.value(it.key()) == it.value())))
                written << (before.contains(it.key()) ? it.key() : it.key() + " (new)");
        for (auto it = before.cbegin(); it != before.cend(); ++it)
            if (!writtenByItsNature(it.key()) && !after.contains(it.key()))
                written << it.key() + " (gone)";
        QVERIFY2(written.isEmpty(), qPrintable("written by the start: " + written.join(", ")));
    }

    void aStartWhileTheDiskStallsComesUp()
    {
        // Mounted afresh, as after a power-on: nothing of the folder is
        // known to the kernel before the start looks it up on the frozen disk.
        QString error;
        disk.unmountAll();
        QVERIFY2(disk.mount(kPoint, "rw", &error), qPrintable(error));
        QVERIFY2(disk.freeze(kPoint, qMin(180000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        board.clearRecord();
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.setProcessEnvironment(inst->environment());
        proc.setWorkingDirectory(inst->path());
        proc.start(inst->binary(), QStringList());
        QVERIFY(proc.waitForStarted(30000));
        // Up while the disk is still frozen: the I/O link polls, the servers answer.
        QVERIFY2(board.waitForHostFrames(20, 60000),
                 qPrintable("the I/O link did not come up while the disk stalled; the program's threads:"
                            + threadsOfTheProgram()));
        QVERIFY2(CorvaneSandbox::waitForPort(502, 60000), "no Modbus server while the disk stalled");
        QVERIFY2(CorvaneSandbox::waitForPort(10100, 60000), "no HTTP API while the disk stalled");
        QTRY_VERIFY_WITH_TIMEOUT(modbusAnswers(), 30000);
        QTRY_VERIFY_WITH_TIMEOUT(apiAnswers(), 30000);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the program came up: it waited for it");
        disk.thaw();
        // Once the disk takes writes, its log shows the start it made.
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::programLog(*inst, proc.processId()).contains("start-up complete"),
                                 60000);
        QVERIFY(CorvaneSandbox::stopProgram(proc));
    }

    void theRunCommandComesUpWhileTheDiskStalls()
    {
        // The run's first start on this folder writes what the run adds to it.
        const QString firstOut = QStringLiteral("/tmp/startstall-run-first.out");
        QProcess first;
        const auto firstEnds = qScopeGuard([&first] { interruptRun(first); });
        const QStringList logsBeforeFirst = mainLogs();
        startRun(first, firstOut);
        QVERIFY(first.waitForStarted(10000));
        // A run that ended (a build or layout step that failed) is not waited for.
        QTRY_VERIFY2_WITH_TIMEOUT(boardRuns() || first.state() == QProcess::NotRunning, qPrintable(outputEnd(firstOut)),
                                  TestLimit::remainingMs(300000));
        QVERIFY2(boardRuns(), qPrintable(outputEnd(firstOut)));
        QVERIFY2(endRun(first, logsBeforeFirst), qPrintable(outputEnd(firstOut)));

        const QString out = QStringLiteral("/tmp/startstall-run-frozen.out");
        QProcess run;
        const auto runEnds = qScopeGuard([&run] { interruptRun(run); });
        const QStringList logsBefore = mainLogs();
        QString error;
        QVERIFY2(startRunOnTheFrozenDisk(run, out, &error), qPrintable(error));
        QTRY_VERIFY2_WITH_TIMEOUT((boardRuns() && apiAnswers()) || !disk.isFrozen(), qPrintable(outputEnd(out)), 180000);
        const bool runs = boardRuns();
        const bool answers = apiAnswers();
        const bool frozen = disk.isFrozen();
        disk.thaw();
        QVERIFY2(runs && answers && frozen,
                 qPrintable(QStringLiteral("the run command did not come up while the disk stalled (Modbus %1, API %2, "
                                           "frozen %3):\n")
                                .arg(runs)
                                .arg(answers)
                                .arg(frozen)
                            + outputEnd(out)));
        QVERIFY2(readText(out).contains("Modbus TCP server: port 502 ") && readText(out).contains("HTTP API: port 10100."),
                 qPrintable(readText(out)));
        // It had nothing to write, so nothing to wait for.
        QVERIFY2(!readText(out).contains("waiting for the disk"), qPrintable(outputEnd(out)));
        QVERIFY2(endRun(run, logsBefore), qPrintable(outputEnd(out)));
    }

    // A changed build (a picture the lay-out brings again) has the run write
    // into the install folder: it says that it waits for the disk, and goes
    // on once the disk takes writes again.
    void theRunCommandSaysThatItWaitsForTheDisk()
    {
        const QStringList pictures = QDir(inst->filePath("images")).entryList(QDir::Files, QDir::Name);
        QVERIFY(!pictures.isEmpty());
        const QString picture = "images/" + pictures.first();
        QVERIFY(QFile::remove(inst->filePath(picture)));

        const QString out = QStringLiteral("/tmp/startstall-run-waits.out");
        QProcess run;
        const auto runEnds = qScopeGuard([&run] { interruptRun(run); });
        const QStringList logsBefore = mainLogs();
        QString error;
        QVERIFY2(startRunOnTheFrozenDisk(run, out, &error), qPrintable(error));
        const QString said = "run: waiting for the disk of " + inst->path() + ": a write there has waited 2 s (";
        QTRY_VERIFY2_WITH_TIMEOUT(readText(out).contains(said) || !disk.isFrozen(), qPrintable(outputEnd(out)), 180000);
        const bool frozen = disk.isFrozen();
        disk.thaw();
        QVERIFY2(frozen && readText(out).contains(said), qPrintable("the run stood silently:\n" + outputEnd(out)));

        // A run that ended (a lay-out step that failed) is not waited for.
        QTRY_VERIFY2_WITH_TIMEOUT(boardRuns() || run.state() == QProcess::NotRunning, qPrintable(outputEnd(out)),
                                  TestLimit::remainingMs(60000));
        QVERIFY2(boardRuns(), qPrintable(outputEnd(out)));
        QVERIFY2(readText(out).contains("run: the disk of " + inst->path() + " takes writes again"),
                 qPrintable(outputEnd(out)));
        QVERIFY(QFile::exists(inst->filePath(picture)));
        QVERIFY2(endRun(run, logsBefore), qPrintable(outputEnd(out)));
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstStartStallSandbox)
#include "tst_startstall_sandbox.moc"
