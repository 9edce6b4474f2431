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
// all while the disk is still frozen.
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
#include <QtTest>

#include <sys/stat.h>

namespace {

const QString kPoint = QStringLiteral("/tmp/startstall");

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
};

CORVANE_LOOPDISK_TEST_MAIN(TstStartStallSandbox)
#include "tst_startstall_sandbox.moc"
