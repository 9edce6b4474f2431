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

    // Output arrives in pieces while the program runs, and the end comes once.
    void asyncDeliversOutputThenTheEnd()
    {
        QObject owner;
        AsyncCommand* cmd = CommandRunner::instance()->startAsync(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo one; read x; echo two; exit 3")}, &owner);
        QSignalSpy chunks(cmd, &AsyncCommand::outputReady);
        QSignalSpy ends(cmd, &AsyncCommand::finished);
        QTRY_VERIFY_WITH_TIMEOUT(!chunks.isEmpty(), 10000);
        QCOMPARE(chunks.first().first().toByteArray(), QByteArray("one\n"));
        QVERIFY(cmd->isRunning());
        QVERIFY(ends.isEmpty());
        cmd->kill();
        QTRY_COMPARE_WITH_TIMEOUT(ends.size(), 1, 10000);
        const auto r = ends.first().first().value<CommandResult>();
        QVERIFY(r.started);
        QVERIFY(!r.finished);
        QCOMPARE(r.output, QByteArray("one\n"));
        QVERIFY(!cmd->isRunning());

        AsyncCommand* done = CommandRunner::instance()->startAsync(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("printf 'a\\nb'; exit 3")}, &owner);
        QSignalSpy doneEnds(done, &AsyncCommand::finished);
        QTRY_COMPARE_WITH_TIMEOUT(doneEnds.size(), 1, 10000);
        const auto d = doneEnds.first().first().value<CommandResult>();
        QVERIFY(d.started && d.finished);
        QCOMPARE(d.exitCode, 3);
        QCOMPARE(d.output, QByteArray("a\nb"));
    }

    void asyncBoundAndMissingProgram()
    {
        QObject owner;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("did not end within 200 ms: sleep")));
        AsyncCommand* slow =
            CommandRunner::instance()->startAsync(QStringLiteral("sleep"), {QStringLiteral("30")}, &owner, 200);
        QSignalSpy slowEnds(slow, &AsyncCommand::finished);
        QTRY_COMPARE_WITH_TIMEOUT(slowEnds.size(), 1, 10000);
        QVERIFY(!slowEnds.first().first().value<CommandResult>().finished);

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("could not be started: /nonexistent/prog")));
        AsyncCommand* missing = CommandRunner::instance()->startAsync(QStringLiteral("/nonexistent/prog"), {}, &owner);
        QSignalSpy missingEnds(missing, &AsyncCommand::finished);
        QTRY_COMPARE_WITH_TIMEOUT(missingEnds.size(), 1, 10000);
        QVERIFY(!missingEnds.first().first().value<CommandResult>().started);

        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        rec.handler = [](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 1;
            r.output = "canned";
            return r;
        };
        AsyncCommand* canned = CommandRunner::instance()->startAsync(QStringLiteral("ping"), {QStringLiteral("h")}, &owner);
        QSignalSpy cannedOut(canned, &AsyncCommand::outputReady);
        QSignalSpy cannedEnds(canned, &AsyncCommand::finished);
        QTRY_COMPARE_WITH_TIMEOUT(cannedEnds.size(), 1, 10000);
        QCOMPARE(cannedOut.size(), 1);
        QCOMPARE(cannedEnds.first().first().value<CommandResult>().exitCode, 1);
        QCOMPARE(rec.joinedCalls(), QStringList{QStringLiteral("ping h")});
        QVERIFY(rec.calls().first().async);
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
