// Steps of the start-up sequence that stand on their own: the development
// machine check, the device's network-card script and fixed waits (on the
// test's clock) and the version entry of the network side's configuration;
// and the exit, which flushes before it ends the process.
#include "commandrunner.h"
#include "mojuwizard.h"
#include "shutdown.h"
#include "splashframe.h"
#include "startup.h"

#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^writing \"%1\" failed: \".+\"$")
                                                                  .arg(QRegularExpression::escape(path))));
        writeVersionToJson(path);
        QVERIFY(!QFile::exists(path));
    }

    // Exit runs the shutdown flush the window installed, once, while the
    // watchdog still runs, then ends the process with the status; a process
    // that ends otherwise (the X server went away: exit(1)) flushes too.
    // In a child: the exit is real.
    void exitFlushesFirst_data()
    {
        QTest::addColumn<QString>("how");
        QTest::addColumn<int>("status");
        QTest::addColumn<QByteArray>("marker");
        QTest::newRow("Exit") << "Exit" << 7 << QByteArray("flushed while the watchdog ran\n");
        QTest::newRow("exit of the platform") << "exit" << 1 << QByteArray("flushed while the watchdog ran\n");
        QTest::newRow("flush removed first") << "removed" << 3 << QByteArray();
    }
    void exitFlushesFirst()
    {
        QFETCH(QString, how);
        QFETCH(int, status);
        QFETCH(QByteArray, marker);
        QTemporaryDir dir;
        const QString file = dir.filePath("flushed");
        QProcess child;
        child.setProcessChannelMode(QProcess::ForwardedChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--exit-child"), how, file});
        QVERIFY(child.waitForFinished(30000));
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), status);
        QFile f(file);
        if (marker.isEmpty()) {
            QVERIFY(!f.exists());
            return;
        }
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), marker);
    }
};

// The child of exitFlushesFirst: installs a flush that appends to the file,
// then ends the way it is told.
static int exitChild(const QString& how, const QString& file)
{
    setShutdownWaitsSkipped(true);
    gisRunWTD = true;
    setShutdownFlush([file] {
        QFile f(file);
        if (f.open(QIODevice::Append))
            f.write(gisRunWTD ? "flushed while the watchdog ran\n" : "flushed after the watchdog stopped\n");
    });
    if (how == QLatin1String("Exit"))
        Exit(7);
    if (how == QLatin1String("removed")) {
        setShutdownFlush(nullptr);
        std::exit(3);
    }
    std::exit(1);
}

int main(int argc, char* argv[])
{
    if (argc == 4 && qstrcmp(argv[1], "--exit-child") == 0)
        return exitChild(QString::fromLocal8Bit(argv[2]), QString::fromLocal8Bit(argv[3]));
    QApplication app(argc, argv);
    app.setAttribute(Qt::AA_Use96Dpi, true);
    TstStartupSteps tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_startupsteps.moc"
