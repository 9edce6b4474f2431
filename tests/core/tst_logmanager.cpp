#include "logmanager.h"
#include "logwriter.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <sys/types.h>

namespace {
void makeFile(const QString& path, const QDateTime& mtime, const QByteArray& content = "x\n")
{
    QFile f(path);
    QVERIFY2(f.open(QIODevice::WriteOnly), qPrintable(path));
    f.write(content);
    QVERIFY(f.flush());
    QVERIFY(f.setFileTime(mtime, QFileDevice::FileModificationTime));
    f.close();
}

QStringList listing(const QString& folder)
{
    return QDir(folder).entryList(QDir::Files | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

QString readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()) : QString();
}

const QDateTime kBase(QDate(2026, 12, 1), QTime(8, 0, 0));

// The bytes of the folder's files (its links not counted).
qint64 folderBytes(const QString& folder)
{
    qint64 total = 0;
    for (const QFileInfo& fi : QDir(folder).entryInfoList(QDir::Files | QDir::NoSymLinks | QDir::Hidden))
        total += fi.size();
    return total;
}
} // namespace

class TstLogManager : public QObject
{
    Q_OBJECT
private slots:
    void previousRunWithErrorIsKeptAsError()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path() + QLatin1Char('/');
        makeFile(d + "1_LOG_20261130_070000.txt", kBase.addDays(-1));
        makeFile(d + "LOG_20261201-080000.4711.log", kBase);
        makeFile(d + "WARNING_20261201-080005.4711.log", kBase.addSecs(5));
        makeFile(d + "ERROR_20261201-080005.4711.log", kBase.addSecs(5));
        QVERIFY(QFile::link("LOG_20261201-080000.4711.log", d + "Corvane.INFO"));
        QVERIFY(QFile::link("WARNING_20261201-080005.4711.log", d + "Corvane.WARNING"));
        QVERIFY(QFile::link("ERROR_20261201-080005.4711.log", d + "Corvane.ERROR"));
        QVERIFY(QFile::link("gone.log", d + "Corvane.FATAL")); // dangling: stays
        makeFile(d + "notes.txt", kBase);         // one part: deleted
        makeFile(d + "README", kBase);            // no dot: untouched
        makeFile(d + "-3_LOG_a_b.txt", kBase);    // negative number: deleted
        makeFile(d + "a_b_c.txt", kBase);         // three parts: deleted

        LogManager::clearupLogFolder(d);

        QCOMPARE(listing(d), (QStringList{"1_LOG_20261130_070000.txt", "2_ERROR_20261201_080000.txt",
                                          "Corvane.FATAL", "README"}));
    }

    void renumberingAndLimit_data()
    {
        QTest::addColumn<QStringList>("before");
        QTest::addColumn<QStringList>("after");
        QTest::addColumn<bool>("newRun");

        QTest::newRow("gaps close up in order")
            << QStringList{"2_LOG_20261101_010000.txt", "5_ERROR_20261102_010000.txt", "9_LOG_20261103_010000.txt"}
            << QStringList{"1_LOG_20261101_010000.txt", "2_ERROR_20261102_010000.txt", "3_LOG_20261103_010000.txt"}
            << false;

        QStringList twenty, nineteen;
        for (int i = 1; i <= 20; ++i) {
            twenty << QStringLiteral("%1_LOG_202611%2_010000.txt").arg(i).arg(i, 2, 10, QLatin1Char('0'));
            if (i > 1)
                nineteen << QStringLiteral("%1_LOG_202611%2_010000.txt").arg(i - 1).arg(i, 2, 10, QLatin1Char('0'));
        }
        QTest::newRow("twenty plus a new run drops the oldest")
            << twenty << (nineteen << "20_LOG_20261201_080000.txt") << true;

        QTest::newRow("equal numbers: later name first")
            << QStringList{"3_LOG_b_x.txt", "3_LOG_a_x.txt"} << QStringList{"1_LOG_b_x.txt", "2_LOG_a_x.txt"}
            << false;
    }
    void renumberingAndLimit()
    {
        QFETCH(QStringList, before);
        QFETCH(QStringList, after);
        QFETCH(bool, newRun);
        QTemporaryDir tmp;
        const QString d = tmp.path() + QLatin1Char('/');
        for (const QString& n : before)
            makeFile(d + n, kBase.addDays(-2));
        if (newRun) {
            makeFile(d + "LOG_20261201-080000.99.log", kBase);
            QVERIFY(QFile::link("LOG_20261201-080000.99.log", d + "Corvane.INFO"));
        }
        LogManager::clearupLogFolder(d);
        std::sort(after.begin(), after.end());
        QCOMPARE(listing(d), after);
    }

    void unreadableStartTimeIsDropped()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path() + QLatin1Char('/');
        makeFile(d + "LOG_garbage.12.log", kBase);
        makeFile(d + "1_LOG_20261130_070000.txt", kBase.addDays(-1));
        LogManager::clearupLogFolder(d);
        // The dropped file still used up position 2.
        QCOMPARE(listing(d), QStringList{"1_LOG_20261130_070000.txt"});
    }

    void stdoutFolderKeepsNewestFifty()
    {
        QTemporaryDir tmp;
        for (int i = 0; i < 60; ++i)
            makeFile(tmp.filePath(QStringLiteral("out%1.txt").arg(i)), kBase.addSecs(i));
        LogManager::pruneOldestFiles(tmp.path(), 50);
        const QStringList left = listing(tmp.path());
        QCOMPARE(left.size(), 50);
        for (int i = 0; i < 10; ++i)
            QVERIFY(!left.contains(QStringLiteral("out%1.txt").arg(i)));
    }

    void folderIsCappedBySize()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path() + QLatin1Char('/');
        const QByteArray mb(1024 * 1024, 'a');
        // This run (pid 4242): three closed LOG files, one open, one open ERROR file.
        makeFile(d + "LOG_20261201-080000.4242.log", kBase, mb);
        makeFile(d + "LOG_20261201-090000.4242.log", kBase.addSecs(3600), mb);
        makeFile(d + "LOG_20261201-100000.4242.log", kBase.addSecs(7200), mb);
        makeFile(d + "ERROR_20261201-080500.4242.log", kBase.addSecs(300), mb);
        makeFile(d + "LOG_20261201-110000.4242.log", kBase.addSecs(10800), mb);
        // Earlier runs' numbered files count, and go first as the oldest;
        // another process's files are neither counted nor deleted.
        makeFile(d + "1_LOG_20261130_070000.txt", kBase.addDays(-1), mb);
        makeFile(d + "LOG_20261130-070000.1111.log", kBase.addDays(-1), mb);

        LogManager::limitFolder(d, 4242, 3 * 1024 * 1024);

        QCOMPARE(listing(d), (QStringList{"ERROR_20261201-080500.4242.log", "LOG_20261130-070000.1111.log",
                                          "LOG_20261201-100000.4242.log", "LOG_20261201-110000.4242.log"}));

        // Files still being written stay even above the cap.
        LogManager::limitFolder(d, 4242, 1);
        QVERIFY(listing(d).contains("ERROR_20261201-080500.4242.log"));
        QVERIFY(listing(d).contains("LOG_20261201-110000.4242.log"));
    }

    // While the program runs, its log folder keeps its bound however many
    // lines come: the numbered files of earlier runs go first (also at the
    // start), then this run's oldest closed files.
    void folderKeepsItsBoundWhileRunning()
    {
        QTemporaryDir tmp;
        const QString folder = tmp.path() + QStringLiteral("/log/");
        QVERIFY(QDir().mkpath(folder));
        const QByteArray mb(1024 * 1024, 'n');
        for (int i = 1; i <= 8; ++i)
            makeFile(folder + QStringLiteral("%1_LOG_202611%2_010000.txt").arg(i).arg(i, 2, 10, QLatin1Char('0')),
                     kBase.addDays(i - 10), mb);
        constexpr qint64 bound = 2 * 1024 * 1024;
        // checked every eighth of the bound written; the open file not yet rotated stays
        constexpr qint64 slack = bound / 8 + 64 * 1024;
        QProcess probe;
        probe.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        probe.start(QStringLiteral(LOGSIGNAL_PROBE), {tmp.path(), "flood", "6", QString::number(bound)});
        QVERIFY(probe.waitForStarted(10000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += probe.readAllStandardOutput()).contains("ready") || probe.state() != QProcess::Running,
                                 60000);
        qint64 most = 0;
        // looked at as the lines go in, until the probe has written them all
        while (!(out += probe.readAllStandardOutput()).contains("done") && probe.state() == QProcess::Running) {
            most = qMax(most, folderBytes(folder));
            probe.waitForReadyRead(20);
        }
        QVERIFY2(out.contains("done"), out.constData());
        QVERIFY(probe.waitForFinished(60000));
        QCOMPARE(probe.exitCode(), 0);
        most = qMax(most, folderBytes(folder));
        QVERIFY2(most <= bound + slack, qPrintable(QStringLiteral("%1 bytes at most").arg(most)));
        const QStringList left = listing(folder);
        QVERIFY2(left.filter(QRegularExpression("^\\d+_LOG_")).isEmpty(), qPrintable(left.join(' ')));
        // of this run's six files of 1 MB, the oldest went, the newest stay
        const int runFiles = left.filter(QRegularExpression("^LOG_.*\\.log$")).size();
        QVERIFY2(runFiles >= 2 && runFiles < 6, qPrintable(left.join(' ')));
    }

    // A polite termination (a stop, a reboot, Ctrl+C) ends the program
    // cleanly and is not filed as a crashed run; a real crash still is.
    void terminationSignals_data()
    {
        QTest::addColumn<int>("sig");
        QTest::addColumn<bool>("crash");
        QTest::newRow("SIGTERM") << int(SIGTERM) << false;
        QTest::newRow("SIGINT") << int(SIGINT) << false;
        QTest::newRow("SIGSEGV") << int(SIGSEGV) << true;
        QTest::newRow("SIGABRT") << int(SIGABRT) << true;
    }
    void terminationSignals()
    {
        QFETCH(int, sig);
        QFETCH(bool, crash);
        QTemporaryDir tmp;
        QProcess probe;
        probe.setProcessChannelMode(QProcess::SeparateChannels);
        probe.start(QStringLiteral(LOGSIGNAL_PROBE), {tmp.path()});
        QVERIFY(probe.waitForStarted(10000));
        QByteArray out;
        QTRY_VERIFY_WITH_TIMEOUT((out += probe.readAllStandardOutput()).contains("ready") || probe.state() != QProcess::Running,
                                 10000);
        QVERIFY2(probe.state() == QProcess::Running, probe.readAllStandardError().constData());
        QCOMPARE(::kill(pid_t(probe.processId()), sig), 0);
        QVERIFY(probe.waitForFinished(20000));
        const QString folder = tmp.path() + QStringLiteral("/log/");
        const QStringList errors = QDir(folder).entryList({"ERROR_*.log"}, QDir::Files);
        if (crash) {
            QCOMPARE(probe.exitStatus(), QProcess::CrashExit);
            QCOMPARE(errors.size(), 1);
        } else {
            QCOMPARE(probe.exitStatus(), QProcess::NormalExit);
            QCOMPARE(probe.exitCode(), 0);
            QVERIFY2(errors.isEmpty(), qPrintable(errors.join(' ')));
            const QStringList logs = QDir(folder).entryList({"LOG_*.log"}, QDir::Files);
            QCOMPARE(logs.size(), 1);
            const QString log = readAll(folder + logs.first());
            QVERIFY2(log.contains(QStringLiteral("signal %1 received, shutting down").arg(sig)), qPrintable(log));
            QVERIFY(log.contains(QStringLiteral("probe stopped cleanly")));
        }
        // The next start files the run by how it ended.
        LogManager::clearupLogFolder(folder);
        const QStringList kept = listing(folder);
        QCOMPARE(kept.size(), 1);
        QVERIFY2(kept.first().startsWith(crash ? QStringLiteral("1_ERROR_") : QStringLiteral("1_LOG_")),
                 qPrintable(kept.first()));
    }

    // Installs glog and the message handler for the rest of the process: last.
    void messagesReachTheirFiles()
    {
        QTemporaryDir tmp;
        const QString d = tmp.path() + QStringLiteral("/log/");
        LogManager_Config cfg;
        cfg.logFolder = d;
        cfg.stdoutFolder = tmp.path() + QStringLiteral("/log_stdout/");
        cfg.copyToStderr = false;
        LogManager mgr(cfg);
        QVERIFY(QDir(cfg.stdoutFolder).exists());

        qInfo("plain info %d", 7);
        qWarning("careful 温度");
        qDebug("never written");
        qCritical("broken thing");
        LogManager::outputMessage(QtWarningMsg, QMessageLogContext(), QStringLiteral("no context"));

        // Each line is written as soon as the disk takes it: all of them are
        // in the files once the log writer has caught up.
        QVERIFY(LogWriter::drain(10000));
        const QStringList logs = QDir(d).entryList({"LOG_*.log"}, QDir::Files);
        const QStringList errors = QDir(d).entryList({"ERROR_*.log"}, QDir::Files);
        QCOMPARE(logs.size(), 1);
        QCOMPARE(errors.size(), 1);
        QVERIFY(QRegularExpression(QStringLiteral("^LOG_\\d{8}-\\d{6}\\.%1\\.log$").arg(QCoreApplication::applicationPid()))
                    .match(logs.first()).hasMatch());
        const QString log = readAll(d + logs.first());
        const QString err = readAll(d + errors.first());

        QVERIFY(log.contains(QRegularExpression(QStringLiteral("tst_logmanager\\.cpp:\\d+\\] plain info 7"))));
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("tst_logmanager\\.cpp:\\d+\\] ---warning--- careful 温度"))));
        QVERIFY(log.contains(QStringLiteral("unknow:0] ---warning--- no context")));
        QVERIFY(!log.contains(QStringLiteral("never written")));
        QVERIFY(log.contains(QRegularExpression(QStringLiteral("logmanager\\.cpp:\\d+\\] \tbroken thing"))));
        // Warnings are info records; only the critical message reaches the ERROR file.
        QVERIFY(err.contains(QRegularExpression(QStringLiteral("^E.* logmanager\\.cpp:\\d+\\] \tbroken thing"),
                                                QRegularExpression::MultilineOption)));
        QVERIFY(!err.contains(QStringLiteral("careful")));
        QVERIFY(!err.contains(QStringLiteral("plain info")));
        QVERIFY(QDir(d).entryList({"WARNING_*.log"}, QDir::Files).size() == 1);
        QVERIFY(QFileInfo(d + QFileInfo(QCoreApplication::applicationFilePath()).fileName() + ".ERROR").isSymLink());
    }
};

QTEST_GUILESS_MAIN(TstLogManager)
#include "tst_logmanager.moc"
