#include "sqlitetool.h"

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

// The outside-program stand-ins that tests and the run command put first on
// PATH, and the sqlite3 runner through which tests read the databases.
class TstStandins : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    // The stand-in itself, never whatever else PATH holds under that name.
    static QString standIn(const QString& program)
    {
        return QStringLiteral(CORVANE_STANDIN_DIR "/") + program;
    }

    QByteArray run(const QString& program, const QStringList& args, int* exitCode,
                   const QString& realDate = QString(), const QString& runDevice = QString())
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_STANDIN_LOG"), m_dir.filePath(QStringLiteral("calls.log")));
        env.remove(QStringLiteral("CORVANE_RUN_DEVICE"));
        if (!realDate.isEmpty())
            env.insert(QStringLiteral("CORVANE_REAL_DATE"), realDate);
        if (!runDevice.isEmpty())
            env.insert(QStringLiteral("CORVANE_RUN_DEVICE"), runDevice);
        p.setProcessEnvironment(env);
        p.start(program, args);
        if (!p.waitForFinished(10000))
            return QByteArray();
        *exitCode = p.exitCode();
        return p.readAllStandardOutput();
    }
    QStringList recorded()
    {
        QFile f(m_dir.filePath(QStringLiteral("calls.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }
    // A date that only records that it was reached, in place of the real one.
    QString realDateRecorder()
    {
        const QString path = m_dir.filePath(QStringLiteral("real-date"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly))
            return QString();
        f.write("#!/bin/sh\nprintf 'reached:%s\\n' \"$*\" >>\"$(dirname \"$0\")/reached.log\"\n");
        f.close();
        f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return path;
    }
    QStringList reached()
    {
        QFile f(m_dir.filePath(QStringLiteral("reached.log")));
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

    // The process exists and has not ended (a zombie has).
    static bool running(qint64 pid)
    {
        QFile stat(QStringLiteral("/proc/%1/stat").arg(pid));
        return stat.open(QIODevice::ReadOnly) && !stat.readAll().contains(") Z ");
    }

    // A child standing in for the run's monitor, its process id recorded where
    // the run command records the monitor's. It holds SIGTERM blocked from
    // its first instruction on, so a SIGTERM sent to it stays pending, to be
    // read at any time after.
    pid_t startMonitor(const QString& runDevice)
    {
        QDir().mkpath(runDevice);
        sigset_t term, before;
        sigemptyset(&term);
        sigaddset(&term, SIGTERM);
        ::sigprocmask(SIG_BLOCK, &term, &before);
        const pid_t pid = ::fork();
        if (pid == 0) {
            for (;;)
                ::pause();
        }
        ::sigprocmask(SIG_SETMASK, &before, nullptr);
        QFile f(runDevice + QStringLiteral("/monitor.pid"));
        if (pid > 0 && f.open(QIODevice::WriteOnly))
            f.write(QByteArray::number(pid) + '\n');
        return pid;
    }
    // Whether a SIGTERM waits for the child (sent to the process as a whole).
    static bool termPending(pid_t pid)
    {
        QFile f(QStringLiteral("/proc/%1/status").arg(pid));
        if (!f.open(QIODevice::ReadOnly))
            return false;
        for (const QByteArray& line : f.readAll().split('\n'))
            if (line.startsWith("ShdPnd:"))
                return (line.mid(7).trimmed().toULongLong(nullptr, 16) >> (SIGTERM - 1)) & 1;
        return false;
    }
    static void endMonitor(pid_t pid)
    {
        ::kill(pid, SIGKILL);
        ::waitpid(pid, nullptr, 0);
    }
    QString powerRequest(const QString& runDevice)
    {
        QFile f(runDevice + QStringLiteral("/power-request"));
        return f.open(QIODevice::ReadOnly) ? QString::fromUtf8(f.readAll()).trimmed() : QString();
    }

private slots:
    void init()
    {
        QFile::remove(m_dir.filePath(QStringLiteral("calls.log")));
        QFile::remove(m_dir.filePath(QStringLiteral("reached.log")));
    }

    void standInsRecordAndSucceed_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("line");
        QTest::newRow("reboot") << "reboot" << QStringList{} << "reboot";
        QTest::newRow("init 0") << "init" << QStringList{"0"} << "init 0";
        QTest::newRow("shutdown") << "shutdown" << QStringList{"-h", "now"} << "shutdown -h now";
        QTest::newRow("poweroff") << "poweroff" << QStringList{} << "poweroff";
        QTest::newRow("hwclock") << "hwclock" << QStringList{"-w"} << "hwclock -w";
        QTest::newRow("killall") << "killall" << QStringList{"Corvane"} << "killall Corvane";
        QTest::newRow("notify-send") << "notify-send" << QStringList{"监视器已开启"} << "notify-send 监视器已开启";
        QTest::newRow("date -s") << "date" << QStringList{"-s", "2001-02-03 04:05:06"} << "date -s 2001-02-03 04:05:06";
    }
    void standInsRecordAndSucceed()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(QString, line);
        // The test runs with the stand-ins first on PATH.
        QVERIFY(QStandardPaths::findExecutable(program).contains(QStringLiteral("tests/support/bin")));
        int code = -1;
        run(program, args, &code);
        QCOMPARE(code, 0);
        QCOMPARE(recorded(), QStringList{line});
    }

    void otherFormsAreRecordedAndRefused_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::newRow("reboot -f") << "reboot" << QStringList{"-f"};
        QTest::newRow("init 1") << "init" << QStringList{"1"};
        QTest::newRow("init 0 now") << "init" << QStringList{"0", "now"};
        QTest::newRow("shutdown now") << "shutdown" << QStringList{"now"};
        QTest::newRow("poweroff -f") << "poweroff" << QStringList{"-f"};
        QTest::newRow("hwclock --set") << "hwclock" << QStringList{"--set", "--date=2001-02-03"};
        QTest::newRow("hwclock --hctosys") << "hwclock" << QStringList{"--hctosys"};
        QTest::newRow("killall -u") << "killall" << QStringList{"-u", "root"};
        QTest::newRow("killall two names") << "killall" << QStringList{"-9", "a", "b"};
        QTest::newRow("killall shell text") << "killall" << QStringList{"x; reboot"};
        QTest::newRow("killall nothing") << "killall" << QStringList{};
    }
    void otherFormsAreRecordedAndRefused()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QVERIFY(QFileInfo(standIn(program)).isExecutable());
        int code = -1;
        run(standIn(program), args, &code);
        QCOMPARE(code, 2);
        QCOMPARE(recorded(), QStringList{(QStringList{program} + args).join(QLatin1Char(' '))});
    }

    // In the run command a restart or power-off ends the run's monitor as the
    // device's own would (SIGTERM) and tells the run which one it was.
    void powerRequestsEndTheRunsMonitor_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<QString>("request");
        QTest::newRow("reboot") << "reboot" << QStringList{} << "reboot";
        QTest::newRow("init 6") << "init" << QStringList{"6"} << "reboot";
        QTest::newRow("shutdown -r now") << "shutdown" << QStringList{"-r", "now"} << "reboot";
        QTest::newRow("init 0") << "init" << QStringList{"0"} << "poweroff";
        QTest::newRow("poweroff") << "poweroff" << QStringList{} << "poweroff";
        QTest::newRow("shutdown -h now") << "shutdown" << QStringList{"-h", "now"} << "poweroff";
        QTest::newRow("shutdown -P now") << "shutdown" << QStringList{"-P", "now"} << "poweroff";
    }
    void powerRequestsEndTheRunsMonitor()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        const QString runDevice = m_dir.filePath(QStringLiteral("run-device"));
        QFile::remove(runDevice + QStringLiteral("/power-request"));
        const pid_t monitor = startMonitor(runDevice);
        QVERIFY(monitor > 0);
        int code = -1;
        run(standIn(program), args, &code, QString(), runDevice);
        const bool ended = termPending(monitor);
        endMonitor(monitor);
        QCOMPARE(code, 0);
        QVERIFY(ended);
        QTEST(powerRequest(runDevice), "request");
        QCOMPARE(recorded(), QStringList{(QStringList{program} + args).join(QLatin1Char(' '))});
    }

    // Tests run without the run's folder, and refused forms do nothing in the
    // run either: the recorded process stays.
    void otherCallsLeaveTheMonitorRunning_data()
    {
        QTest::addColumn<QString>("program");
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<bool>("inTheRun");
        QTest::newRow("reboot in a test") << "reboot" << QStringList{} << false;
        QTest::newRow("init 0 in a test") << "init" << QStringList{"0"} << false;
        QTest::newRow("reboot -f in the run") << "reboot" << QStringList{"-f"} << true;
        QTest::newRow("init 1 in the run") << "init" << QStringList{"1"} << true;
        QTest::newRow("shutdown now in the run") << "shutdown" << QStringList{"now"} << true;
        QTest::newRow("hwclock -w in the run") << "hwclock" << QStringList{"-w"} << true;
    }
    void otherCallsLeaveTheMonitorRunning()
    {
        QFETCH(QString, program);
        QFETCH(QStringList, args);
        QFETCH(bool, inTheRun);
        const QString runDevice = m_dir.filePath(QStringLiteral("run-device"));
        QFile::remove(runDevice + QStringLiteral("/power-request"));
        const pid_t monitor = startMonitor(runDevice);
        QVERIFY(monitor > 0);
        int code = -1;
        run(standIn(program), args, &code, QString(), inTheRun ? runDevice : QString());
        const bool ended = termPending(monitor);
        endMonitor(monitor);
        QVERIFY(!ended);
        QCOMPARE(powerRequest(runDevice), QString());
    }

    // Only forms that read the clock reach the real date; the setting form is
    // answered without it; every other form, GNU's abbreviations included, is
    // refused before it can set anything.
    void dateReachesTheRealOneOnlyToRead_data()
    {
        QTest::addColumn<QStringList>("args");
        QTest::addColumn<int>("exitCode");
        QTest::addColumn<bool>("reachesReal");
        QTest::newRow("no argument") << QStringList{} << 0 << true;
        QTest::newRow("format") << QStringList{"+%F %T"} << 0 << true;
        QTest::newRow("utc format") << QStringList{"-u", "+%Y"} << 0 << true;
        QTest::newRow("date string") << QStringList{"-d", "2001-02-03", "+%s"} << 0 << true;
        QTest::newRow("date string that looks like -s") << QStringList{"-d", "-s"} << 0 << true;
        QTest::newRow("iso") << QStringList{"--iso-8601=seconds"} << 0 << true;
        QTest::newRow("set") << QStringList{"-s", "2001-02-03 04:05:06"} << 0 << false;
        QTest::newRow("set=") << QStringList{"--set=2001-02-03 04:05:06"} << 0 << false;
        QTest::newRow("--se") << QStringList{"--se", "2001-02-03"} << 2 << false;
        QTest::newRow("--s") << QStringList{"--s", "2001-02-03"} << 2 << false;
        QTest::newRow("--se=") << QStringList{"--se=2001-02-03"} << 2 << false;
        QTest::newRow("-us") << QStringList{"-us", "2001-02-03"} << 2 << false;
        QTest::newRow("-su") << QStringList{"-su", "2001-02-03"} << 2 << false;
        QTest::newRow("-s joined") << QStringList{"-s2001-02-03"} << 2 << false;
        QTest::newRow("-u then -s") << QStringList{"-u", "-s", "2001-02-03"} << 2 << false;
        QTest::newRow("set after a date") << QStringList{"-d", "x", "-s", "2001-02-03"} << 2 << false;
        QTest::newRow("set operand") << QStringList{"020304052001"} << 2 << false;
        QTest::newRow("after --") << QStringList{"--", "020304052001"} << 2 << false;
        QTest::newRow("two formats") << QStringList{"+%F", "+%T"} << 2 << false;
        QTest::newRow("-d without a string") << QStringList{"-d"} << 2 << false;
    }
    void dateReachesTheRealOneOnlyToRead()
    {
        QFETCH(QStringList, args);
        const QString real = realDateRecorder();
        QVERIFY(!real.isEmpty());
        QVERIFY(QFileInfo(standIn(QStringLiteral("date"))).isExecutable());
        int code = -1;
        run(standIn(QStringLiteral("date")), args, &code, real);
        QTEST(code, "exitCode");
        QCOMPARE(recorded(), QStringList{(QStringList{QStringLiteral("date")} + args).join(QLatin1Char(' '))});
        QFETCH(bool, reachesReal);
        QCOMPARE(reached(), reachesReal ? QStringList{QStringLiteral("reached:") + args.join(QLatin1Char(' '))}
                                        : QStringList{});
    }

    void dateStillTellsTheTime()
    {
        int code = -1;
        const QByteArray out = run(QStringLiteral("date"), {QStringLiteral("-u"), QStringLiteral("+%Y")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(out.trimmed().toInt(), QDateTime::currentDateTimeUtc().date().year());
    }

    // With a folder of recorded process ids (the run command's), killall
    // ends the recorded processes still running under that name and waits
    // for them; one of that name it did not record, and a recorded id now
    // running under another name, are left alone. Without the folder it only
    // records.
    void killallEndsOnlyRecordedProcesses()
    {
        const QString probeA = m_dir.filePath(QStringLiteral("probe_a"));
        const QString probeB = m_dir.filePath(QStringLiteral("probe_b"));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), probeA));
        QVERIFY(QFile::copy(QStringLiteral("/bin/sleep"), probeB));
        QProcess listed, unlisted, renamed;
        for (QProcess* p : {&listed, &unlisted})
            p->start(probeA, {QStringLiteral("600")});
        renamed.start(probeB, {QStringLiteral("600")});
        for (QProcess* p : {&listed, &unlisted, &renamed})
            QVERIFY(p->waitForStarted(10000));
        const QString list = m_dir.filePath(QStringLiteral("probe_a.pid"));
        QFile f(list);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray::number(listed.processId()) + "\nnot a pid\n" + QByteArray::number(renamed.processId()) + "\n");
        f.close();

        // Without the folder: recorded only.
        int code = -1;
        run(standIn(QStringLiteral("killall")), {QStringLiteral("-9"), QStringLiteral("probe_a")}, &code);
        QCOMPARE(code, 0);
        QVERIFY(running(listed.processId()));
        QVERIFY(QFile::exists(list));

        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_STANDIN_LOG"), m_dir.filePath(QStringLiteral("calls.log")));
        env.insert(QStringLiteral("CORVANE_KILLALL_PIDS"), m_dir.path());
        p.setProcessEnvironment(env);
        p.start(standIn(QStringLiteral("killall")), {QStringLiteral("-9"), QStringLiteral("probe_a")});
        QVERIFY(p.waitForFinished(20000));
        QCOMPARE(p.exitCode(), 0);
        // Ended when killall came back (left to this test to reap).
        QVERIFY(!running(listed.processId()));
        QVERIFY(listed.waitForFinished(10000));
        QCOMPARE(listed.exitStatus(), QProcess::CrashExit);
        QVERIFY(!QFile::exists(list));
        QVERIFY(running(unlisted.processId()));
        QVERIFY(running(renamed.processId()));
        QCOMPARE(recorded(), (QStringList{QStringLiteral("killall -9 probe_a"), QStringLiteral("killall -9 probe_a")}));
        for (QProcess* q : {&unlisted, &renamed}) {
            q->kill();
            q->waitForFinished(10000);
        }
    }

    // The program's threads write the databases that tests read: a reader
    // meeting a held lock waits for it instead of failing.
    void sqliteReaderWaitsForTheLock()
    {
        const QString db = m_dir.filePath(QStringLiteral("locked.db"));
        QCOMPARE(sqlitetool::sqlite(db, QStringLiteral("create table t(a); insert into t values(42);")), QString());
        sqlitetool::OutsideLock lock;
        QVERIFY(lock.take(db, 1.5));
        QCOMPARE(sqlitetool::sqlite(db, QStringLiteral("select a from t")), QStringLiteral("42"));
        QVERIFY(lock.released());
    }
};

QTEST_GUILESS_MAIN(TstStandins)
#include "tst_standins.moc"
