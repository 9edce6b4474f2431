#include "corvanesandbox.h"
#include "testinstallfolder.h"

#include <QDir>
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

private slots:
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
