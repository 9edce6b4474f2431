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
        const CommandResult r = CommandRunner::instance()->run(
            QStringLiteral("sh"), {QStringLiteral("-c"), QStringLiteral("echo early; exec sleep 30")}, 300);
        QVERIFY(r.started);
        QVERIFY(!r.finished);
        QVERIFY(!r.ok());
        QCOMPARE(r.output, QByteArray("early\n"));
    }

    void missingProgramIsNotSuccess()
    {
        const CommandResult r = CommandRunner::instance()->run(QStringLiteral("/nonexistent/prog"), {}, 1000);
        QVERIFY(!r.started);
        QVERIFY(!r.ok());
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
