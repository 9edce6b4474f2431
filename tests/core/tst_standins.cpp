#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

// The outside-program stand-ins that tests and the run command put first on PATH.
class TstStandins : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;

    QByteArray run(const QString& program, const QStringList& args, int* exitCode)
    {
        QProcess p;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QStringLiteral("CORVANE_STANDIN_LOG"), m_dir.filePath(QStringLiteral("calls.log")));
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

private slots:
    void init() { QFile::remove(m_dir.filePath(QStringLiteral("calls.log"))); }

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

    void dateStillTellsTheTime()
    {
        int code = -1;
        const QByteArray out = run(QStringLiteral("date"), {QStringLiteral("-u"), QStringLiteral("+%Y")}, &code);
        QCOMPARE(code, 0);
        QCOMPARE(out.trimmed().toInt(), QDateTime::currentDateTimeUtc().date().year());
    }
};

QTEST_GUILESS_MAIN(TstStandins)
#include "tst_standins.moc"
