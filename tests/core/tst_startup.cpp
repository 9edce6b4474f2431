#include "corvanesandbox.h"
#include "testinstallfolder.h"

#include <QDir>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QtTest>

#include <signal.h>

class TstStartup : public QObject
{
    Q_OBJECT

    void stop(QProcess& proc)
    {
        ::kill(static_cast<pid_t>(proc.processId()), SIGINT);
        QVERIFY(proc.waitForFinished(10000));
    }

    // A build folder like one made under umask 002: the program, its libraries
    // and plug-ins writable by the group. The rest links to the real build.
    static bool groupWritableBuild(const QString& build, const QString& fake)
    {
        const QFileDevice::Permissions rwxrwxr_x = QFileDevice::ReadOwner | QFileDevice::WriteOwner |
                                                   QFileDevice::ExeOwner | QFileDevice::ReadGroup |
                                                   QFileDevice::WriteGroup | QFileDevice::ExeGroup |
                                                   QFileDevice::ReadOther | QFileDevice::ExeOther;
        auto copy = [&](const QString& from, const QString& to) {
            QFile::remove(to);
            return QFile::copy(from, to) && QFile::setPermissions(to, rwxrwxr_x);
        };
        QDir().mkpath(fake + QStringLiteral("/bin/Plugins/Cameras"));
        QDir().mkpath(fake + QStringLiteral("/lib"));
        if (!copy(build + QStringLiteral("/bin/Corvane"), fake + QStringLiteral("/bin/Corvane")))
            return false;
        const QDir plugins(build + QStringLiteral("/bin/Plugins/Cameras"));
        for (const QString& f : plugins.entryList(QDir::Files))
            if (!copy(plugins.filePath(f), fake + QStringLiteral("/bin/Plugins/Cameras/") + f))
                return false;
        const QDir libs(build + QStringLiteral("/lib"));
        for (const QString& f : libs.entryList({QStringLiteral("*.so*")}, QDir::Files))
            if (!copy(libs.filePath(f), fake + QStringLiteral("/lib/") + f))
                return false;
        for (const char* d : {"images", "Translator", "data"})
            if (!QFile::link(build + QLatin1Char('/') + QLatin1String(d), fake + QLatin1Char('/') + QLatin1String(d)))
                return false;
        return true;
    }

private slots:
    void simulatedCamerasAreFound_data()
    {
        QTest::addColumn<bool>("groupWritable");
        QTest::newRow("build as it is") << false;
        QTest::newRow("build made under umask 002") << true;
    }
    void simulatedCamerasAreFound()
    {
        QFETCH(bool, groupWritable);
        const QString build = qEnvironmentVariable("CORVANE_BUILD_DIR");
        QTemporaryDir fake;
        if (groupWritable)
            QVERIFY(groupWritableBuild(build, fake.path()));
        TestInstallFolder inst(groupWritable ? fake.path() : build);
        QVERIFY2(inst.isValid(), qPrintable(inst.errorString()));
        // The installed plug-ins are writable by their owner only.
        const QDir plugins(inst.filePath(QStringLiteral("Plugins/Cameras")));
        const QStringList libraries = plugins.entryList({QStringLiteral("*.so")}, QDir::Files);
        QCOMPARE(libraries.size(), 3);
        for (const QString& f : libraries)
            QVERIFY2(!(QFile::permissions(plugins.filePath(f)) & (QFileDevice::WriteGroup | QFileDevice::WriteOther)),
                     qPrintable(f));

        QFile config(plugins.filePath(QStringLiteral("simcameras.json")));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const int virtualCameras =
            QJsonDocument::fromJson(config.readAll()).object().value(QStringLiteral("virtual")).toObject()
                .value(QStringLiteral("cameras")).toArray().size();
        QVERIFY(virtualCameras > 0);

        QProcess proc;
        QVERIFY(CorvaneSandbox::startProgram(inst, proc));
        const QString log = CorvaneSandbox::programLog(inst, proc.processId());
        for (const QString& f : libraries)
            QVERIFY2(log.contains(QStringLiteral("Cameras plugins %1 load sucess.").arg(f)), qPrintable(f));
        QVERIFY(log.contains(QStringLiteral("CameraVirtual find camera count: %1").arg(virtualCameras)));
        stop(proc);
    }

    // Ctrl+C while the start still runs (no event loop yet to end) ends the
    // program once the start is through, as a stop does, not never.
    void aStopDuringTheStartEndsTheProgram()
    {
        TestInstallFolder inst;
        QVERIFY2(inst.isValid(), qPrintable(inst.errorString()));
        QProcess proc;
        proc.setProcessEnvironment(inst.environment());
        proc.setWorkingDirectory(inst.path());
        proc.setProcessChannelMode(QProcess::ForwardedChannels);
        proc.start(inst.binary(), QStringList());
        QVERIFY(proc.waitForStarted());
        const qint64 pid = proc.processId();
        // The plug-ins load after the signals are taken and well before the
        // window is up.
        QTRY_VERIFY_WITH_TIMEOUT(
            CorvaneSandbox::programLog(inst, pid).contains(QStringLiteral("Cameras plugins")), 60000);
        const bool startedAlready = CorvaneSandbox::programLog(inst, pid).contains(QStringLiteral("start-up complete"));
        ::kill(static_cast<pid_t>(pid), SIGINT);
        QVERIFY2(proc.waitForFinished(60000), "the program went on after a stop during its start");
        QCOMPARE(proc.exitStatus(), QProcess::NormalExit);
        QCOMPARE(proc.exitCode(), 0);
        const QString log = CorvaneSandbox::programLog(inst, pid);
        QVERIFY2(log.contains(QStringLiteral("signal 2 received")), qPrintable(log.right(3000)));
        if (startedAlready)
            QSKIP("the start was through before the signal came: only the ordinary stop was seen");
    }

    void startsInItsInstallFolder()
    {
        TestInstallFolder inst;
        QVERIFY2(inst.isValid(), qPrintable(inst.errorString()));
        QVERIFY(QFile::exists(inst.filePath(QStringLiteral("images/background.png"))));

        QProcess proc;
        QVERIFY(CorvaneSandbox::startProgram(inst, proc));
        QCOMPARE(proc.state(), QProcess::Running); // stays up in its event loop

        const QString logDir = inst.filePath(QStringLiteral("cnt_net/workspace/log/"));
        const QString log = CorvaneSandbox::programLog(inst, proc.processId());
        QVERIFY(log.contains(QStringLiteral("*********************** application 18.0.2.2 ***********************")));
        QVERIFY(QDir(inst.filePath(QStringLiteral("cnt_net/workspace/log_stdout"))).exists());
        // The desktop notice went to the stand-in, with a bounded wait.
        QTRY_VERIFY_WITH_TIMEOUT(inst.standinCalls().contains(QStringLiteral("notify-send 监视器已开启")), 10000);
        stop(proc);

        // The next start keeps the first run's log under its number.
        QProcess again;
        QVERIFY(CorvaneSandbox::startProgram(inst, again));
        const QStringList kept = QDir(logDir).entryList({QStringLiteral("*.txt")}, QDir::Files);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(QRegularExpression(QStringLiteral("^1_LOG_\\d{8}_\\d{6}\\.txt$")).match(kept.first()).hasMatch(),
                 qPrintable(kept.first()));
        stop(again);
    }
};

QTEST_GUILESS_MAIN(TstStartup)
#include "tst_startup.moc"
