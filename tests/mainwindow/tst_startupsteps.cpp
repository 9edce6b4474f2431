// Steps of the start-up sequence that stand on their own: the development
// machine check and the version entry of the network side's configuration.
#include "commandrunner.h"
#include "mojuwizard.h"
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

QTEST_GUILESS_MAIN(TstStartupSteps)
#include "tst_startupsteps.moc"
