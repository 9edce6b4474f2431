// Steps of the start-up sequence that stand on their own: the development
// machine check, the device's network-card script and fixed waits (on the
// test's clock) and the version entry of the network side's configuration.
#include "commandrunner.h"
#include "mojuwizard.h"
#include "splashframe.h"
#include "startup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QTemporaryDir>
#include <QtTest>

class TstStartupSteps : public QObject
{
    Q_OBJECT
private slots:
    void developmentMachine_data()
    {
        QTest::addColumn<QByteArray>("shellOutput");
        QTest::addColumn<bool>("development");
        QTest::newRow("the development machine") << QByteArray("/opt/Qt5.15.7/plugins/platforms\n") << true;
        QTest::newRow("only the first line counts") << QByteArray("/opt/Qt5.15.7/plugins/platforms\nmore\n") << true;
        QTest::newRow("a trailing blank is another machine") << QByteArray("/opt/Qt5.15.7/plugins/platforms \n") << false;
        QTest::newRow("another case is another machine") << QByteArray("/OPT/Qt5.15.7/plugins/platforms\n") << false;
        QTest::newRow("unset") << QByteArray("\n") << false;
        QTest::newRow("text after a NUL byte is not read") << QByteArray("/opt/Qt5.15.7/plug\0ins/platforms\n", 34)
                                                           << false;
    }
    void developmentMachine()
    {
        QFETCH(QByteArray, shellOutput);
        QFETCH(bool, development);
        RecordingCommandRunner runner;
        runner.handler = [&](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            r.output = shellOutput;
            return r;
        };
        ScopedCommandRunner scope(&runner);
        QCOMPARE(isOpen_Env(), development);
        QCOMPARE(runner.joinedCalls(), QStringList{"bash -c echo $QT_QPA_PLATFORM_PLUGIN_PATH"});
        QVERIFY(runner.calls().first().timeoutMs > 0); // a bounded wait
    }

    void shellThatDoesNotRun()
    {
        RecordingCommandRunner runner;
        runner.handler = [](const QString&, const QStringList&) { return CommandResult(); };
        ScopedCommandRunner scope(&runner);
        QVERIFY(!isOpen_Env());
    }

    // On the device the start-up starts the network-card script and waits
    // 5 s and then 10 s, one second at a time, with the splash moving on
    // after every second; nothing is polled. The waits run on the test's clock.
    void devicePathWaitsOnItsClock()
    {
        RecordingCommandRunner runner;
        runner.handler = [](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            r.output = "/usr/lib/qt5/plugins/platforms\n"; // not the development machine
            return r;
        };
        ScopedCommandRunner scope(&runner);
        SplashFrame splash;
        g_splashframe = &splash;
        QList<int> waits;
        QList<int> splashBeforeEachWait;
        QStringList callsAtFirstWait;
        setStartupWait([&](int ms) {
            if (waits.isEmpty())
                callsAtFirstWait = runner.joinedCalls();
            waits << ms;
            splashBeforeEachWait << splash.currentValue();
        });
        waitForNetworkAndCameras();
        setStartupWait(nullptr);
        g_splashframe = nullptr;

        QCOMPARE(waits, QVector<int>(15, 1000).toList());
        QCOMPARE(splashBeforeEachWait,
                 QList<int>({0, 6, 7, 8, 9, 15, 18, 21, 23, 26, 29, 31, 34, 37, 39}));
        QCOMPARE(splash.currentValue(), 42);
        // the script runs in the background, started before the first wait
        QCOMPARE(callsAtFirstWait, QStringList({"bash -c echo $QT_QPA_PLATFORM_PLUGIN_PATH",
                                                "python3 ./cnt_net/qelvo20_upnetcard.py"}));
        QVERIFY(runner.calls().at(1).detached);
        QCOMPARE(runner.calls().size(), 2);
    }

    void developmentMachineNeitherStartsTheScriptNorWaits()
    {
        RecordingCommandRunner runner;
        runner.handler = [](const QString&, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            r.output = "/opt/Qt5.15.7/plugins/platforms\n";
            return r;
        };
        ScopedCommandRunner scope(&runner);
        int waits = 0;
        setStartupWait([&](int) { ++waits; });
        waitForNetworkAndCameras();
        setStartupWait(nullptr);
        QCOMPARE(waits, 0);
        QCOMPARE(runner.joinedCalls(), QStringList{"bash -c echo $QT_QPA_PLATFORM_PLUGIN_PATH"});
    }

    void versionEntry_data()
    {
        QTest::addColumn<QByteArray>("before");
        QTest::addColumn<QJsonObject>("after");
        QTest::newRow("other keys kept, version and count replaced")
            << QByteArray(R"({"devicename": "press 7", "version": "old", "camcount": 5, "api": 1})")
            << QJsonObject{{"devicename", "press 7"}, {"version", "18.0.2.2"}, {"camcount", 3}, {"api", 1}};
        QTest::newRow("invalid JSON: only the two keys")
            << QByteArray("{not json") << QJsonObject{{"version", "18.0.2.2"}, {"camcount", 3}};
        QTest::newRow("no file yet") << QByteArray() << QJsonObject{{"version", "18.0.2.2"}, {"camcount", 3}};
    }
    void versionEntry()
    {
        QFETCH(QByteArray, before);
        QFETCH(QJsonObject, after);
        QTemporaryDir dir;
        const QString path = dir.filePath("config.json");
        if (!before.isNull()) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(before);
        }
        numCamera = 3;
        writeVersionToJson(path);
        numCamera = 0;
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QCOMPARE(QJsonDocument::fromJson(text).object(), after);
        QVERIFY(text.contains("\n    \"")); // indented by four blanks
    }

    void missingFolderWritesNothing()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("cnt_net/config.json");
        writeVersionToJson(path);
        QVERIFY(!QFile::exists(path));
    }
};

QTEST_MAIN(TstStartupSteps)
#include "tst_startupsteps.moc"
