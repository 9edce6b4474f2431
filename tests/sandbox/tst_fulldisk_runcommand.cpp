// Runs inside the sandbox (the main re-runs this executable there): the run
// command's own steps on a small tmpfs that holds the install folder and the
// temporary folder, as on a device with one disk. A restart on the full disk
// lays the install folder out again and prepares the program's surroundings:
// nothing installed may be rewritten then (an unchanged file is left alone),
// a changed file that the disk refuses leaves the installed one whole and
// the lay-out fails, and the steps before the program start. A screenshot
// of the run's virtual display that the disk refuses keeps the last one.
// And the whole run on a full install disk ends what it started: no process
// of it is left, the platform's stand-in agent and video program included.

#include "corvanesandbox.h"
#include "filefixture.h"
#include "sandboxprocesses.h"
#include "testlimit.h"

#include <QDir>
#include <QFile>
#include <QImage>
#include <QProcess>
#include <QScopeGuard>
#include <QtTest>

#include <memory>

#include <csignal>
#include <sys/stat.h>

namespace {

const QString kSource = qEnvironmentVariable("CORVANE_SOURCE_DIR");
const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
// An install folder laid out from the build, with what a run adds to it.
constexpr int kRunDiskMiB = 256;

struct Ran
{
    bool ok = false;
    QString said;
};

Ran bash(const QString& script, const QProcessEnvironment& env = QProcessEnvironment::systemEnvironment())
{
    QProcess p;
    p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start("bash", {"-c", script});
    Ran r;
    r.ok = p.waitForFinished(120000) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    r.said = QString::fromLocal8Bit(p.readAll());
    return r;
}

Ran layout(const QString& build, const QString& inst)
{
    return bash(QString("'%1/scripts/layout-install.sh' '%2' '%3'").arg(kSource, build, inst));
}

// Every entry below root with its file (inode) and the time its content or
// mode last changed: whatever rewrites, replaces or changes an entry shows.
QStringList stamps(const QString& root)
{
    QStringList out;
    for (const QString& line : filefixture::treeSums(root)) {
        const QString rel = line.section(' ', 0, -2);
        struct stat st = {};
        if (::lstat(QFile::encodeName(root + "/" + rel).constData(), &st) != 0)
            out << rel + " (gone)";
        else
            out << QString("%1 inode %2 changed %3.%4").arg(line).arg(st.st_ino).arg(st.st_ctim.tv_sec).arg(st.st_ctim.tv_nsec);
    }
    return out;
}

// A small build as the lay-out takes it: the program, a library with its
// version link, a camera plug-in and its configuration, pictures (in a
// sub-folder too), a translation, a factory database and a stand-in.
void makeBuild(const QString& build)
{
    filefixture::put(build + "/bin/Corvane", QByteArray(20000, 'P'));
    QFile(build + "/bin/Corvane").setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    filefixture::put(build + "/lib/libfake.so.1.0.0", QByteArray(9000, 'L'));
    QVERIFY(QFile::link("libfake.so.1.0.0", build + "/lib/libfake.so.1"));
    filefixture::put(build + "/bin/Plugins/Cameras/libsimfake.so", QByteArray(7000, 'S'));
    filefixture::put(build + "/bin/Plugins/Cameras/simcameras.json", "{}\n");
    filefixture::put(build + "/images/logo2.png", QByteArray(5000, 'I'));
    filefixture::put(build + "/images/more/help.png", QByteArray(3000, 'H'));
    filefixture::put(build + "/Translator/trans_en_US.qm", QByteArray(4000, 'T'));
    filefixture::put(build + "/data/paraGroup/default/PARAM.db", QByteArray(6000, 'D'));
    filefixture::put(build + "/cnt_net/qelvo20_upnetcard.py", "print('card')\n");
}

} // namespace

class TstFullDiskRunCommand : public QObject
{
    Q_OBJECT
    int m_disks = 0;
    // Each test's build, and its small disk holding an install folder laid
    // out from it.
    std::unique_ptr<QTemporaryDir> m_build;
    QString m_disk, m_inst;

    void fillTheDisk()
    {
        CorvaneSandbox::fillBytes(m_disk);
        QVERIFY(CorvaneSandbox::isFull(m_disk, true));
    }

private slots:
    void initTestCase()
    {
        QVERIFY2(CorvaneSandbox::isInside(), "the main re-runs the test inside the sandbox");
        // The machine's face landmark model (100 MB), which the lay-out copies
        // in, is out of sight here: the disks stay small.
        if (QFileInfo::exists("/usr/share/dlib"))
            QVERIFY(CorvaneSandbox::mountTmpfs("/usr/share/dlib", "64k"));
        QVERIFY(!QFileInfo::exists("/usr/share/dlib/shape_predictor_68_face_landmarks.dat"));
    }
    void init()
    {
        m_build.reset(new QTemporaryDir);
        makeBuild(m_build->path());
        m_disk = QString("/tmp/disk-%1").arg(++m_disks);
        m_inst = m_disk + "/inst";
        QVERIFY(QDir().mkpath(m_disk));
        QString error;
        QVERIFY2(CorvaneSandbox::mountTmpfs(m_disk, "2m", &error), qPrintable(error));
        const Ran first = layout(m_build->path(), m_inst);
        QVERIFY2(first.ok, qPrintable(first.said));
    }
    void cleanup()
    {
        CorvaneSandbox::unmount(m_disk);
        m_build.reset();
    }

    void anUnchangedBuildIsLaidOutOnAFullDiskWithoutAWrite()
    {
        QVERIFY(filefixture::sameFile(m_build->path() + "/bin/Corvane", m_inst + "/Corvane"));
        QVERIFY(filefixture::sameTree(m_build->path() + "/images", m_inst + "/images"));
        const QStringList before = stamps(m_inst);
        fillTheDisk();

        const Ran again = layout(m_build->path(), m_inst);
        QVERIFY2(again.ok, qPrintable(again.said));
        QCOMPARE(stamps(m_inst), before);
    }

    void aChangedFileTheFullDiskRefusesLeavesTheInstalledOneWhole()
    {
        const QByteArray installed = filefixture::get(m_inst + "/Corvane");
        filefixture::put(m_build->path() + "/bin/Corvane", QByteArray(60000, 'N'));
        fillTheDisk();

        const Ran refused = layout(m_build->path(), m_inst);
        QVERIFY2(!refused.ok, "a lay-out the disk refused ended as done");
        QVERIFY2(refused.said.contains(m_inst + "/Corvane"), qPrintable(refused.said));
        QVERIFY(filefixture::get(m_inst + "/Corvane") == installed);
        const QStringList left = QDir(m_inst).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QVERIFY2(left.filter("layout").isEmpty(), qPrintable(left.join(' ')));

        // With room again the next lay-out brings the new one.
        QVERIFY(QFile::remove(m_disk + "/filler"));
        const Ran withRoom = layout(m_build->path(), m_inst);
        QVERIFY2(withRoom.ok, qPrintable(withRoom.said));
        QVERIFY(filefixture::sameFile(m_build->path() + "/bin/Corvane", m_inst + "/Corvane"));
        QVERIFY(QFileInfo(m_inst + "/Corvane").isExecutable());
    }

    // The steps that write into the install folder or the temporary folder
    // before the program starts: the cameras' configuration, the ports, the
    // version server.
    void theRunStepsStartOnAFullDisk()
    {
        QDir().mkpath(m_disk + "/tmp");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("root", kSource);
        env.insert("build", m_build->path());
        env.insert("inst", m_inst);
        env.insert("TMPDIR", m_disk + "/tmp");
        for (const char* chosen : {"CORVANE_RUN_CAMERAS", "CORVANE_MODBUS_PORT", "CORVANE_VERSION_SERVER"})
            env.remove(chosen);
        // The steps as the run sources them; the version server's address is
        // asked for a listing, then what the steps started ends.
        const QString steps = "set -e; ends=(); at_exit() { ends+=(\"$1\"); }; "
                              "for s in 30-cameras 40-modbus 48-versions; do . \"$root/scripts/run.d/$s.sh\"; done; "
                              "answered=0; /usr/bin/python3 -c 'import sys, urllib.request; "
                              "sys.exit(urllib.request.urlopen(sys.argv[1] + \"/monitor/\", timeout=30).status != 200)' "
                              "\"$CORVANE_VERSION_SERVER\" || answered=1; "
                              "for ((i = ${#ends[@]} - 1; i >= 0; i--)); do eval \"${ends[$i]}\" || true; done; "
                              "exit $answered";
        const Ran withRoom = bash(steps, env);
        QVERIFY2(withRoom.ok, qPrintable(withRoom.said));
        const QStringList before = stamps(m_inst);
        fillTheDisk();

        const Ran full = bash(steps, env);
        QVERIFY2(full.ok, qPrintable(full.said));
        QVERIFY2(full.said.contains("Version server stand-in: http://127.0.0.1:"), qPrintable(full.said));
        QCOMPARE(stamps(m_inst), before);
    }

    // The run command, as a user starts it, on an install disk that is full
    // at its second start: the stand-in agent and the video program it starts
    // cannot record their process ids there, yet Ctrl-C ends them with the
    // rest of the run. (The agent's log goes to the sandbox's /tmp, so that
    // the agent runs on the full disk and takes the video offer.)
    void aRunEndedOnAFullDiskLeavesNoProcess()
    {
        const QString disk = QStringLiteral("/tmp/disk-run");
        QVERIFY(QDir().mkpath(disk));
        QString error;
        QVERIFY2(CorvaneSandbox::mountTmpfs(disk, QStringLiteral("%1m").arg(kRunDiskMiB), &error), qPrintable(error));
        const auto unmount = qScopeGuard([&disk] { CorvaneSandbox::unmount(disk); });
        const QString agentLog = QStringLiteral("/tmp/agent-run.log");
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("BUILD_DIR", kBuild);
        env.insert("CORVANE_INSTALL_DIR", disk + "/inst");
        env.insert("CORVANE_RUN_CYCLE_SECONDS", "0");
        env.insert("PYNET_LOG", agentLog);
        env.remove("DISPLAY");
        for (const char* chosen : {"CORVANE_API_PORT", "CORVANE_MODBUS_PORT", "CORVANE_AGENT_PORT",
                                   "CORVANE_RUN_CAMERAS", "QT_QPA_PLATFORM", "PYNET_PIDS", "CORVANE_KILLALL_PIDS"})
            env.remove(chosen);
        // How often the agent's log holds that text.
        const auto agentSaid = [&agentLog](const QString& text) {
            return QString::fromUtf8(filefixture::get(agentLog)).count(text);
        };
        const QString attached = QStringLiteral("\"kind\": \"attach\"");
        const QString heartbeat = QStringLiteral("/inline/bymain/heartbeat");

        // First with room (the run lays the folder out and prepares it), then full.
        for (const bool full : {false, true}) {
            if (full) {
                CorvaneSandbox::fillBytes(disk);
                QVERIFY(CorvaneSandbox::isFull(disk, true));
            }
            const QString out = QStringLiteral("/tmp/run-%1.out").arg(full ? "full" : "room");
            QProcess run;
            ProcessEndsWithScope ends(run);
            run.setProcessEnvironment(env);
            run.setProcessChannelMode(QProcess::MergedChannels);
            run.setStandardOutputFile(out);
            // A session and process group of its own, as a terminal gives it.
            run.start("setsid", {"bash", kSource + "/scripts/run.sh"});
            QVERIFY(run.waitForStarted(10000));
            // Its video offer taken, and two heartbeats: the monitor's start
            // is complete (the second comes 3 s after the first).
            const int taken = agentSaid(attached);
            const int beats = agentSaid(heartbeat);
            QTRY_VERIFY2_WITH_TIMEOUT(agentSaid(attached) > taken && agentSaid(heartbeat) >= beats + 2
                                          && CorvaneSandbox::processesNamed("hls_avmn").size() == 1,
                                      qPrintable(filefixture::get(out)), TestLimit::remainingMs(60000));
            // Ctrl-C: the terminal's interrupt reaches the run's process group.
            QCOMPARE(::kill(-pid_t(run.processId()), SIGINT), 0);
            QVERIFY2(run.waitForFinished(TestLimit::remainingMs(30000)), qPrintable(filefixture::get(out)));
            QTRY_VERIFY2_WITH_TIMEOUT(CorvaneSandbox::otherProcesses().isEmpty(),
                                      qPrintable((full ? "after a run on a full disk:\n" : "after a run with room:\n")
                                                 + CorvaneSandbox::otherProcesses().join('\n')),
                                      30000);
        }
    }

    // The run's screenshots every second, on a virtual display of its own.
    void aScreenshotTheFullDiskRefusesKeepsTheLastOne()
    {
        QProcess xvfb;
        xvfb.start("Xvfb", {":7", "-screen", "0", "320x200x24", "-nolisten", "tcp"});
        QVERIFY(xvfb.waitForStarted(10000));
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists("/tmp/.X11-unix/X7"), 30000);
        QProcess shots;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", ":7");
        shots.setProcessEnvironment(env);
        const QString folder = m_disk + "/shots";
        shots.start(kBuild + "/bin/xshot", {"--every", "1", "--keep", "20", folder});
        const QString latest = folder + "/screen-latest.png";
        QTRY_VERIFY_WITH_TIMEOUT(QImage(latest).size() == QSize(320, 200), 30000);
        const QByteArray last = filefixture::get(latest);
        fillTheDisk();

        // The next picture comes within the second: refused, or left as a file.
        const auto taken = [&] { return QDir(folder).entryList({"screen-2*.png"}).size(); };
        const int before = taken();
        QByteArray said;
        QTRY_VERIFY_WITH_TIMEOUT((said += shots.readAllStandardError()).contains("not saved") || taken() > before,
                                 30000);
        shots.kill();
        shots.waitForFinished(10000);
        xvfb.kill();
        xvfb.waitForFinished(10000);
        QVERIFY(filefixture::get(latest) == last);
        for (const QString& name : QDir(folder).entryList({"screen-*.png"}))
            QVERIFY2(!QImage(folder + "/" + name).isNull(), qPrintable(name + " is no picture"));
        QVERIFY2(said.contains("screen-2"), said.constData());
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstFullDiskRunCommand)
#include "tst_fulldisk_runcommand.moc"
