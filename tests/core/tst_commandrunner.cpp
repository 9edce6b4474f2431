#include "commandrunner.h"

#include <QtTest>

class TstCommandRunner : public QObject
{
    Q_OBJECT
private slots:
    void runsWithArgumentsNotShell()
    {
        // An argument full of shell syntax arrives as one plain argument.
        const QString hostile = QStringLiteral("a; touch /tmp/never $(id) `x` 'q\"");
        const CommandResult r = CommandRunner::instance()->run(QStringLiteral("printf"),
                                                               {QStringLiteral("%s"), hostile}, 5000);
        QVERIFY(r.ok());
        QCOMPARE(QString::fromUtf8(r.output), hostile);
    }

    void boundedWaitKillsAndKeepsOutput()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not end within 300 ms: sh")));
        const CommandResult r = CommandRunner::instance()->run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo early; exec sleep 30")}, 300);
        QVERIFY(r.started);
        QVERIFY(!r.finished);
        QVERIFY(!r.ok());
        QCOMPARE(r.output, QByteArray("early\n"));
    }

    void missingProgramIsNotSuccess()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be started: /nonexistent/prog")));
        const CommandResult r = CommandRunner::instance()->run(QStringLiteral("/nonexistent/prog"), {}, 1000);
        QVERIFY(!r.started);
        QVERIFY(!r.ok());
    }

    // A secret argument reaches the program but never the log.
    void secretArgumentsAreNotLogged()
    {
        static QStringList log;
        log.clear();
        const QtMessageHandler previous =
            qInstallMessageHandler([](QtMsgType, const QMessageLogContext&, const QString& m) { log << m; });
        const CommandResult r = CommandRunner::instance()->runSecret(
            QStringLiteral("printf"), {QStringLiteral("%s-%s"), QStringLiteral("user"), QStringLiteral("s3cr3t")}, {2},
            5000);
        qInstallMessageHandler(previous);
        QVERIFY(r.ok());
        QCOMPARE(r.output, QByteArray("user-s3cr3t"));
        QCOMPARE(log.filter(QStringLiteral("run:")), QStringList{QStringLiteral("run: printf %s-%s user ***")});
        QVERIFY(log.filter(QStringLiteral("s3cr3t")).isEmpty());

        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        CommandRunner::instance()->runSecret(QStringLiteral("nmcli"), {QStringLiteral("--ask"), QStringLiteral("pw")}, {1},
                                            1000);
        CommandRunner::instance()->startDetachedSecret(QStringLiteral("tool"), {QStringLiteral("k")}, {0});
        QCOMPARE(rec.joinedCalls(), (QStringList{QStringLiteral("nmcli --ask ***"), QStringLiteral("tool ***")}));
        QCOMPARE(rec.calls().at(0).args.at(1), QStringLiteral("pw")); // the program would get it
    }

    // The time-out bounds the whole wait: starting, running and the kill.
    void waitIsBoundedByTheTimeOut()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not end within 200 ms")));
        QElapsedTimer t;
        t.start();
        const CommandResult r = CommandRunner::instance()->run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("exec sleep 30")}, 200);
        QVERIFY(r.started);
        QVERIFY(!r.finished);
        // Generous: only a wait far past the time-out is the fault.
        QVERIFY2(t.elapsed() < 10000, qPrintable(QString::number(t.elapsed())));
    }

    void recorderReplacesRealRunner()
    {
        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        CommandRunner::instance()->run(QStringLiteral("reboot"), {}, 1000);
        CommandRunner::instance()->startDetached(QStringLiteral("python3"), {QStringLiteral("x.py")});
        QCOMPARE(rec.joinedCalls(), (QStringList{QStringLiteral("reboot"), QStringLiteral("python3 x.py")}));
        QVERIFY(rec.calls().at(1).detached);
    }
};

QTEST_GUILESS_MAIN(TstCommandRunner)
#include "tst_commandrunner.moc"
