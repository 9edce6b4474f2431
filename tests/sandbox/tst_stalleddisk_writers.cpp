// Runs inside the sandbox (the main re-runs this executable there), where an
// ext4 image on a loop device is mounted and frozen as a disk that stalls
// holds every write: every writer that the mould cycle, the API or the
// cameras' calls reach, driven through its own code while the disk is frozen.
// Each call must return while the disk is still frozen (the freeze's watchdog
// thaws it after a while, so a call that waits for the disk returns only
// then, and fails the case), and what it handed over must reach the disk once
// it is thawed: in order, and, where a bounded queue had to drop some, with
// their count.

#include "camerainterface.h"
#include "camtestutil.h"
#include "commandrunner.h"
#include "cammerrecongnize.h"
#include "apitestfolder.h"
#include "atomicfile.h"
#include "corvanesandbox.h"
#include "initext.h"
#include "iologwriter.h"
#include "logmanager.h"
#include "logwriter.h"
#include "loopdisk.h"
#include "network.h"
#include "network_api.h"
#include "parametermanager.h"
#include "recogniserreports.h"
#include "simcamera.h"
#include "sqlitetool.h"
#include "stalldisk.h"
#include "subscriberstandin.h"
#include "testlimit.h"

#include <QDir>
#include <QFile>
#include <QPluginLoader>
#include <QProcess>
#include <QRegularExpression>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QThread>
#include <QtTest>

#include <unistd.h>

namespace {

const QString kPoint = QStringLiteral("/tmp/stall");

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

// The numbers of the lines "<tag> <n> ..." of a text, in the order they stand.
QList<int> numbered(const QString& text, const QString& tag)
{
    QList<int> out;
    const QRegularExpression re(QRegularExpression::escape(tag) + QStringLiteral(" (\\d+)"));
    for (auto it = re.globalMatch(text); it.hasNext();)
        out << it.next().captured(1).toInt();
    return out;
}

// Whether another connection holds the write lock of a database (a writer
// between its first statement and its commit): a write transaction of our
// own that does not wait is refused.
bool writeLockHeld(const QString& file)
{
    bool held = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("lockProbe"));
        db.setDatabaseName(file);
        if (db.open()) {
            QSqlQuery q(db);
            q.exec(QStringLiteral("PRAGMA busy_timeout=0"));
            held = !q.exec(QStringLiteral("BEGIN IMMEDIATE"));
            if (!held)
                q.exec(QStringLiteral("ROLLBACK"));
        }
        db.close();
    }
    QSqlDatabase::removeDatabase(QStringLiteral("lockProbe"));
    return held;
}

// The camera of that serial from the plug-in the loader loads; null when the
// plug-in (the loader's error says why) or the camera is not there.
CameraInterface* cameraOf(QPluginLoader& loader, const QString& serial)
{
    auto* plugin = qobject_cast<CameraInterface*>(loader.instance());
    if (!plugin)
        return nullptr;
    for (const _cameraInfo& info : plugin->EnumCameras())
        if (info.serialNumber() == serial)
            return plugin->CreateCamera(info);
    return nullptr;
}

// Whether the numbers are 0, 1, 2, ... without a gap.
bool fromZeroInOrder(const QList<int>& numbers)
{
    for (int i = 0; i < numbers.size(); ++i)
        if (numbers.at(i) != i)
            return false;
    return true;
}

// The processes whose parent is pid, live or not yet reaped.
QSet<qint64> childrenOf(qint64 pid)
{
    QSet<qint64> out;
    for (const QString& entry : QDir(QStringLiteral("/proc")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        bool number = false;
        const qint64 child = entry.toLongLong(&number);
        if (!number)
            continue;
        QFile stat(QStringLiteral("/proc/%1/stat").arg(child));
        if (!stat.open(QIODevice::ReadOnly))
            continue;
        const QByteArray text = stat.readAll();
        const QList<QByteArray> after = text.mid(text.lastIndexOf(')') + 2).split(' ');
        if (after.size() > 1 && after.at(1).toLongLong() == pid)
            out << child;
    }
    return out;
}

// A process's state line ("State: Z (zombie)"); empty once it is gone.
QString stateOf(qint64 pid)
{
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly))
        return QString();
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("State:"))
            return QString::fromLatin1(line.simplified());
    return QString();
}

} // namespace

class TstStalledDiskWriters : public QObject
{
    Q_OBJECT
    LoopDisk m_disk;
    QString m_home;
    int m_folders = 0;

    bool freeze() { return StallDisk::freeze(m_disk, kPoint); }
    // A fresh folder on the disk.
    QString folder(const QString& name)
    {
        const QString path = kPoint + QStringLiteral("/%1-%2").arg(name).arg(++m_folders);
        return QDir().mkpath(path) ? path : QString();
    }

private slots:
    void initTestCase()
    {
        m_home = QDir::currentPath();
        QString error;
        QVERIFY2(StallDisk::mount(m_disk,
                                  {QStringLiteral("/tmp/stall.img"), 128,
                                   QStringLiteral("5a11ed00-0000-4000-8000-000000000060"), QStringLiteral("STALL")},
                                  kPoint, &error),
                 qPrintable(error));
    }
    void cleanup()
    {
        QDir::setCurrent(m_home);
        m_disk.thaw();
    }
    void cleanupTestCase()
    {
        m_disk.detach();
    }

    // The diagnostic log: every thread logs, none waits for the disk. Lines
    // beyond what the queue holds are dropped while the disk stalls, and
    // their count is logged after the lines kept, once it takes writes again.
    void logLinesNeverWaitForTheDisk()
    {
        const QString dir = folder(QStringLiteral("log")) + QStringLiteral("/log/");
        LogManager_Config cfg;
        cfg.logFolder = dir;
        cfg.stdoutFolder = kPoint + QStringLiteral("/log_stdout/");
        cfg.copyToStderr = false;
        // The test's own messages stay on its output; the lines below go
        // into the diagnostic log as every message of the program does.
        const QtMessageHandler testOutput = qInstallMessageHandler(nullptr);
        LogManager log(cfg);
        qInstallMessageHandler(testOutput);
        const QMessageLogContext here(__FILE__, __LINE__, Q_FUNC_INFO, "default");
        const auto logLine = [&here](const QString& text) { LogManager::outputMessage(QtInfoMsg, here, text); };
        logLine(QStringLiteral("before the stall"));
        QVERIFY(LogWriter::drain(30000));
        const QStringList files = QDir(dir).entryList({QStringLiteral("LOG_*.log")}, QDir::Files);
        QCOMPARE(files.size(), 1);
        const QString file = dir + files.first();

        QVERIFY(freeze());
        // Twice what the queue holds.
        const QString pad(1000, QLatin1Char('x'));
        const int lines = int(2 * LogWriter::kQueueBytes / 1000);
        const quint64 droppedBefore = LogWriter::droppedTotal();
        for (int i = 0; i < lines; ++i)
            logLine(QStringLiteral("stall line %1 %2").arg(i).arg(pad));
        const bool returnedFrozen = m_disk.isFrozen();
        const quint64 dropped = LogWriter::droppedTotal() - droppedBefore;
        m_disk.thaw();
        QVERIFY2(returnedFrozen, "logging waited for the disk until it was thawed");
        QVERIFY2(dropped > 0 && dropped < quint64(lines), qPrintable(QString::number(dropped)));

        const QString notice = QStringLiteral("---warning--- %1 log lines dropped").arg(dropped);
        QTRY_VERIFY_WITH_TIMEOUT(readAll(file).contains(notice), 30000);
        const QString text = readAll(file);
        const QList<int> kept = numbered(text, QStringLiteral("stall line"));
        QVERIFY2(fromZeroInOrder(kept), "the lines kept are not the first ones, in order");
        QCOMPARE(quint64(kept.size()) + dropped, quint64(lines));
        QVERIFY(text.indexOf(notice) > text.lastIndexOf(QStringLiteral("stall line")));
        QVERIFY(text.indexOf(QStringLiteral("before the stall")) < text.indexOf(QStringLiteral("stall line 0 ")));
    }

    // A command the disk holds outlives its bound (an outside program writing
    // to the stalled disk): the runner gives up on it within its bound and
    // kills it, though the kill takes only once the disk lets it go; then it
    // is reaped, not left behind as a zombie of this process.
    void aCommandGivenUpOnIsReaped()
    {
        const QString dir = folder(QStringLiteral("command"));
        QVERIFY(!dir.isEmpty());
        QString error;
        // Longer than the runner would ever wait for a program it killed.
        QVERIFY2(m_disk.freeze(kPoint, qMin(60000, TestLimit::remainingMs(60000)), &error), qPrintable(error));
        const QSet<qint64> before = childrenOf(::getpid());
        // The runner says it gave up, and that the killed command, held by
        // the frozen disk, is left to be reaped.
        QTest::ignoreMessage(QtWarningMsg, "command did not end within 500 ms: sh");
        QTest::ignoreMessage(QtWarningMsg, "command killed but not ended yet: sh (reaped once it ends)");
        const CommandResult r = CommandRunner::instance()->run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo held > '%1/held'").arg(dir)}, 500);
        QVERIFY(r.started && !r.finished);
        QVERIFY2(m_disk.isFrozen(), "the runner waited for the disk");
        const QSet<qint64> held = childrenOf(::getpid()) - before;
        QCOMPARE(held.size(), 1);
        const qint64 pid = *held.begin();
        m_disk.thaw();
        QVERIFY2(QTest::qWaitFor([pid] { return stateOf(pid).isEmpty(); }, 30000),
                 qPrintable(QStringLiteral("the command %1 given up on is left behind: %2").arg(pid).arg(stateOf(pid))));
    }

    // A fatal message on a disk that stalls: glog hands it on and then
    // flushes each severity's file in turn before it ends the process. The
    // whole exit waits for the log's disk once, at most kLastWordsMs, not
    // once per file: the process is on its way out (glog's last words on its
    // error output) while the disk is still frozen.
    void fatalMessageWaitsOnceForTheDisk()
    {
        const QString dir = folder(QStringLiteral("fatal"));
        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.setWorkingDirectory(QDir::tempPath());
        probe.start(QStringLiteral(LOGSIGNAL_PROBE), {dir, QStringLiteral("fatal")});
        QVERIFY(probe.waitForStarted(10000));
        const auto end = qScopeGuard([&] {
            m_disk.thaw();
            probe.kill();
            probe.waitForFinished(60000);
        });
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += probe.readAllStandardOutput()).contains("ready")
                                     || probe.state() != QProcess::Running,
                                 30000);
        QVERIFY2(probe.state() == QProcess::Running, probe.readAllStandardError().constData());
        // Four files each waiting the whole bound would outlast the freeze.
        const int freezeMs = 3 * LogWriter::kLastWordsMs;
        QString error;
        QVERIFY2(m_disk.freeze(kPoint, freezeMs, &error), qPrintable(error));
        probe.write("go\n");
        QByteArray err;
        QTRY_VERIFY_WITH_TIMEOUT((err += probe.readAllStandardError()).contains("Check failure stack trace")
                                     || probe.state() != QProcess::Running,
                                 4 * freezeMs);
        const bool frozenStill = m_disk.isFrozen();
        QVERIFY2(err.contains("Check failure stack trace"), err.constData());
        QVERIFY2(frozenStill, "the fatal message waited for the disk past one bound");
    }

    // The simulated cameras' journal: a camera call (the GUI thread's and
    // the grab workers' calls in the program) never waits for the disk.
    void cameraCallsNeverWaitForTheJournal()
    {
        const QString root = folder(QStringLiteral("cams"));
        const QJsonObject section{{"kind", 1},
                                  {"control", ""},
                                  {"cameras", QJsonArray{QJsonObject{{"serial", "STALL001"}, {"width", 64}, {"height", 48}}}}};
        const QString dir = camtest::makePluginFolder(root, {QStringLiteral("real")}, QJsonObject{{"real", section}});
        const QString journal = dir + QStringLiteral("/simcam-real.journal");
        QPluginLoader loader(dir + QStringLiteral("/libsimcamera_real.so"));
        CameraInterface* cam = cameraOf(loader, QStringLiteral("STALL001"));
        QVERIFY2(cam, qPrintable(loader.errorString()));
        cam->SetGain(-1);
        camtest::settleJournals();

        QVERIFY(freeze());
        // Far more than the journal's queue holds.
        const int calls = int(4 * SimJournal::kQueueBytes / 40);
        for (int i = 0; i < calls; ++i)
            cam->SetGain(i);
        const bool returnedFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(returnedFrozen, "camera calls waited for the journal's disk until it was thawed");

        QList<camtest::JournalLine> lines;
        QTRY_VERIFY_WITH_TIMEOUT((lines = camtest::readJournal(journal)).size() > 1
                                     && lines.last().operation == QLatin1String("dropped"),
                                 30000);
        QList<int> kept;
        for (const camtest::JournalLine& l : lines)
            if (l.operation == QLatin1String("SetGain") && l.args != QLatin1String("-1"))
                kept << l.args.toInt();
        QVERIFY2(fromZeroInOrder(kept), "the calls kept are not the first ones, in order");
        QCOMPARE(kept.size() + lines.last().result.toInt(), calls);
        delete cam;
    }

    // The simulated cameras' control socket lives in their folder (the
    // install folder): a plug-in loaded while that disk stalls comes up at
    // once and its camera gives frames, the socket answers once the disk
    // takes writes, and ending the plug-in during a stall does not wait for
    // the socket's removal.
    void theControlSocketHoldsNoCameraStartOrEnd()
    {
        const QString root = folder(QStringLiteral("ctl"));
        const QJsonObject section{
            {"kind", 1},
            {"cameras", QJsonArray{QJsonObject{{"serial", "STALL002"}, {"width", 64}, {"height", 48}, {"fps", 25}}}}};
        const QString dir = camtest::makePluginFolder(root, {QStringLiteral("real")}, QJsonObject{{"real", section}});
        const QString socket = dir + QStringLiteral("/simcam-real.sock");
        // An earlier run's socket: a start removes it, a write to the disk too.
        QFile earlier(socket);
        QVERIFY(earlier.open(QIODevice::WriteOnly));
        earlier.close();

        QVERIFY(freeze());
        QTest::ignoreMessage(QtWarningMsg, qPrintable("simulated cameras: the set-up of the control socket " + socket
                                                      + " waits for its disk; the cameras go on without it until it is there"));
        QPluginLoader loader(dir + QStringLiteral("/libsimcamera_real.so"));
        CameraInterface* cam = cameraOf(loader, QStringLiteral("STALL002"));
        QVERIFY2(cam, qPrintable(loader.errorString()));
        QVERIFY(cam->Open());
        cam->StartGrab();
        // A frame is delivered once: the wait holds on to the first one.
        std::vector<char> frame(64 * 48 * 4);
        bool grabbed = false;
        QTRY_VERIFY_WITH_TIMEOUT(grabbed || (grabbed = cam->GrabImage(frame.data())), 10000);
        const bool upFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(upFrozen, "the plug-in's start waited for its control socket's disk until it was thawed");
        QTRY_COMPARE_WITH_TIMEOUT(camtest::control(socket, QStringLiteral("list")), QStringLiteral("ok STALL002"),
                                  30000);

        QVERIFY(freeze());
        QTest::ignoreMessage(QtWarningMsg, qPrintable("simulated cameras: the removal of the control socket " + socket
                                                      + " waits for its disk; the cameras end without waiting for it"));
        cam->StopGrab();
        cam->Close();
        delete cam;
        // The root object goes as at the program's end (the library stays
        // loaded, as it does there).
        delete loader.instance();
        const bool endedFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(endedFrozen, "the plug-in's end waited for its control socket's disk until it was thawed");
        QTRY_VERIFY_WITH_TIMEOUT(!QFileInfo::exists(socket), 30000);
    }

    // The API's subscriber list: a registration is answered while the disk
    // stalls, and the list reaches its file once the disk takes writes.
    void subscriptionIsAnsweredWhileTheDiskStalls()
    {
        QDir::setCurrent(folder(QStringLiteral("api")));
        QVERIFY(QDir().mkpath(QStringLiteral("cnt_net/workspace")));
        QFile config(QStringLiteral("cnt_net/config.json"));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write(R"({"device_workapifunc": true, "workspace": "./cnt_net/workspace/"})");
        config.close();
        const std::unique_ptr<KQZ_NETMN> services = apitest::makeLoopbackServices();
        KQZ_NETMN& net = *services;
        net.initStart();
        const quint16 port = net.apiServer->getReactor()->listeningPort();
        apitest::registerSubscriber(port, 8080, QStringLiteral("detected_info"));
        QVERIFY(net.apiServer->settleSubscriberFile(30000));

        QVERIFY(freeze());
        const QStringList listed = apitest::registerSubscribers(
            port, R"({"subscriber": [{"subscriber_ip": "127.0.0.1", "subscriber_port": 8081,
                                     "subscriber_topic": "detected_info"}]})");
        const bool answeredFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(answeredFrozen, "the registration waited for the disk until it was thawed");
        QCOMPARE(listed, (QStringList{"127.0.0.1;8080;detected_info", "127.0.0.1;8081;detected_info"}));
        QVERIFY(net.apiServer->settleSubscriberFile(30000));
        QVariantMap stored;
        QCOMPARE(IniText::read(QStringLiteral("cnt_net/workspace/subscriber.ini"), &stored), AtomicFile::ReadState::Read);
        QCOMPARE(stored.value(QStringLiteral("subscriber_groups")).toMap().keys(), listed);
    }

    // The recognisers' records, which the GUI thread reports after every
    // judgement: handed to the record writer, stored once the disk takes
    // writes.
    void judgementRecordsNeverWaitForTheDisk()
    {
        const QString dir = folder(QStringLiteral("records"));
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_FACTORY_PARAM_DB), dir + QStringLiteral("/PARAM.db")));
        QVERIFY(QFile::copy(qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/data/factory/config.json"),
                            dir + QStringLiteral("/config.json")));
        QDir::setCurrent(dir);
        ParameterManager::getInstance()->init();
        using Reports = RecogniserReports<CammerRecong>;
        Reports::Kept kept;
        kept.records << qMakePair(QStringLiteral("REG RUN ERROR = 0, 0, 9"), QStringLiteral("info"));

        QVERIFY(freeze());
        Reports::open();
        Reports::report(kept);
        Reports::close();
        const bool returnedFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(returnedFrozen, "the judgement's record waited for the disk until it was thawed");
        QTRY_COMPARE_WITH_TIMEOUT(sqlitetool::sqlite(dir + QStringLiteral("/RECORD.db"),
                                                     QStringLiteral("select remarks from RECORD where recordtype='info' "
                                                                    "and remarks like 'REG RUN%'")),
                                  QStringLiteral("REG RUN ERROR = 0, 0, 9"), 30000);
        delete ParameterManager::instance;
    }

    // The operator's records (an alarm answered, a setting saved, a login)
    // and every other caller's: handed to the record writers, whichever
    // thread records, whether the writers are idle or one of them holds the
    // file's lock while the disk stalls. The callers' lock wait is longer
    // than the stall here, so a caller that waits for that lock waits until
    // the thaw, as one that writes itself does.
    void operatorRecordsNeverWaitForTheDisk_data()
    {
        QTest::addColumn<QString>("how");
        QTest::newRow("an operation record, the writers idle") << "operate";
        QTest::newRow("an operation record, the I/O log's writer holding the file") << "operate behind I/O";
        QTest::newRow("an I/O record") << "io";
        QTest::newRow("a worker's records in an account's name") << "worker";
    }
    void operatorRecordsNeverWaitForTheDisk()
    {
        QFETCH(QString, how);
        const QString dir = folder(QStringLiteral("oprecords"));
        QVERIFY(QFile::copy(QStringLiteral(CORVANE_FACTORY_PARAM_DB), dir + QStringLiteral("/PARAM.db")));
        QVERIFY(QFile::copy(qEnvironmentVariable("CORVANE_SOURCE_DIR") + QStringLiteral("/data/factory/config.json"),
                            dir + QStringLiteral("/config.json")));
        QDir::setCurrent(dir);
        ParameterManager::setRecordLockWait(60000);
        ParameterManager* pm = ParameterManager::getInstance();
        pm->init();
        const QString file = dir + QStringLiteral("/RECORD.db");
        pm->InsertRecord(QStringLiteral("before the stall"), QStringLiteral("operate"));
        QVERIFY(pm->waitForRecords(30000));
        std::unique_ptr<IoLogWriter> io;

        QVERIFY(freeze());
        if (how == QLatin1String("operate behind I/O")) {
            io.reset(new IoLogWriter);
            io->post({QStringLiteral("input 1 on")}, QDateTime::currentDateTime());
            QTRY_VERIFY_WITH_TIMEOUT(writeLockHeld(file) || !m_disk.isFrozen(), 15000);
        }
        bool returned = false;
        if (how == QLatin1String("worker")) {
            QThread* worker = QThread::create([pm, &returned] {
                pm->InsertRunRecord({QStringLiteral("during the stall")}, QStringLiteral("set"),
                                    RecordAccount{QStringLiteral("Engineer"), QStringLiteral("_admin")});
                returned = true;
            });
            worker->start();
            QVERIFY(worker->wait(60000));
            delete worker;
        } else {
            pm->InsertRecord(QStringLiteral("during the stall"),
                             how == QLatin1String("io") ? QStringLiteral("io") : QStringLiteral("operate"));
            returned = true;
        }
        const bool returnedFrozen = returned && m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(returnedFrozen, "the record waited for the disk until it was thawed");
        QVERIFY(pm->waitForRecords(30000));
        if (io)
            io->drain();
        const QString table = how == QLatin1String("io") ? QStringLiteral("IO_RECORD") : QStringLiteral("RECORD");
        QCOMPARE(sqlitetool::sqlite(file, QStringLiteral("select group_concat(remarks, ',') from (select remarks from %1 "
                                                         "where remarks like '%the stall' order by rowid)")
                                              .arg(table)),
                 how == QLatin1String("io") ? QStringLiteral("during the stall")
                                            : QStringLiteral("before the stall,during the stall"));
        io.reset();
        delete ParameterManager::instance;
        ParameterManager::setRecordLockWait(ParameterManager::kRecordLockWaitMs);
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstStalledDiskWriters)
#include "tst_stalleddisk_writers.moc"
