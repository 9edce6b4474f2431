// The test main's filter, seen in the log of a GUI test run as ctest runs it
// (testmainprobe): the offscreen platform's notices are gone, the test's own
// warning is there, and an expected warning is still taken by QtTest.

#include "testlimit.h"

#include <QProcess>
#include <QtTest>

class TstTestMain : public QObject
{
    Q_OBJECT
private slots:
    void noticesDroppedWarningsKept()
    {
        QProcess probe;
        ProcessEndsWithScope ends(probe);
        probe.setProcessChannelMode(QProcess::MergedChannels);
        probe.start(QStringLiteral(TEST_MAIN_PROBE), QStringList());
        QVERIFY(probe.waitForFinished(TestLimit::remainingMs()));
        const QString log = QString::fromUtf8(probe.readAll());
        QVERIFY2(probe.exitStatus() == QProcess::NormalExit && probe.exitCode() == 0, qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("PASS   : TestMainProbe::showsWindowsAndWarns()")), qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("This plugin does not support")), qPrintable(log));
        QVERIFY2(log.contains(QLatin1String("QWARN  : TestMainProbe::showsWindowsAndWarns() a warning of the probe")),
                 qPrintable(log));
        QVERIFY2(!log.contains(QLatin1String("a warning the probe expects")), qPrintable(log));
    }
};

QTEST_GUILESS_MAIN(TstTestMain)
#include "tst_testmain.moc"
