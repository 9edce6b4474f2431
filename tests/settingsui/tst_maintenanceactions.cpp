// The maintenance buttons end in the recorded commands, in their order:
// exit, calibration, clock (a refused clock: no restart), factory
// reset (a missing package: no restart) and software update (the target
// name chosen before the watchdog stops; a failed copy: no restart, the
// watchdog running again), the update's system files, and no restart while
// an export runs.

#include "dataexport.h"
#include "edit.h"
#include "exportfixture.h"
#include "filefixture.h"
#include "lanstr.h"
#include "maintenancerig.h"
#include "sqlitetool.h"

#include <QDateEdit>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QtTest>

using namespace filefixture;

namespace {
QString operationRecords()
{
    return sqlitetool::sqlite("RECORD.db", "SELECT remarks FROM RECORD WHERE recordtype='operate';");
}
} // namespace

class TstMaintenanceActions : public QObject
{
    Q_OBJECT
private:
    MaintenanceRig rig;
    QTemporaryDir m_disk;

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        QVERIFY(rig.setUpFolder("maintenance 'quoted'-XXXXXX"));
    }
    void cleanupTestCase() { rig.tearDownFolder(); }
    void init()
    {
        gLan = 0;
        for (const QString& f : QDir().entryList({"newupdate.*", ".newupdate*"}, QDir::Files | QDir::Hidden))
            QFile::remove(f);
        rig.start();
    }
    void cleanup()
    {
        rig.stop();
        gLan = 0;
    }

    // ---- exit

    void exitStopsTheCamerasAndEnds()
    {
        rig.script->answers = {true};
        rig.actions->exitProgram();
        QCOMPARE(rig.script->seen, (QStringList{"ask: " + lanStr(294), "tell: " + lanStr(296)}));
        QCOMPARE(rig.journal, (QStringList{"save", "close cameras", "exit 0"}));
        // The record writer lands the exit's record on its own thread.
        QTRY_COMPARE_WITH_TIMEOUT(operationRecords(), lanStr(295), 15000);
    }
    void exitDeclined()
    {
        rig.script->answers = {false};
        rig.actions->exitProgram();
        QVERIFY(rig.journal.isEmpty());
        QCOMPARE(operationRecords(), QString());
    }

    // ---- calibration

    void calibrationRunsTheProgramThenRestarts()
    {
        rig.actions->calibration();
        QTRY_COMPARE_WITH_TIMEOUT(rig.journal, (QStringList{"./tsc", "flush", "sync", "reboot"}), 15000);
        QCOMPARE(rig.runner.calls().first().workDir, rig.path());
        QCOMPARE(rig.runner.calls().first().timeoutMs, MaintenanceActions::kCalibrationWaitMs);
        QVERIFY(rig.script->seen.isEmpty());
    }

    // ---- clock

    void clock_data()
    {
        QTest::addColumn<bool>("dialogConfirmed");
        QTest::addColumn<bool>("restartConfirmed");
        QTest::addColumn<int>("dateExit");
        QTest::addColumn<QStringList>("expected");
        const QStringList set{"clock dialog", "date -s 2027-02-03 04:05:06"};
        QTest::newRow("set and restart") << true << true << 0
                                         << set + QStringList{"hwclock --systohc", "save", "stop watchdog", "flush",
                                                              "pause 1000", "sync", "reboot"};
        QTest::newRow("date refuses") << true << true << 1 << set;
        QTest::newRow("restart declined") << true << false << 0 << QStringList{"clock dialog"};
        QTest::newRow("dialog cancelled") << false << true << 0 << QStringList{"clock dialog"};
    }
    void clock()
    {
        QFETCH(bool, dialogConfirmed);
        QFETCH(bool, restartConfirmed);
        QFETCH(int, dateExit);
        QFETCH(QStringList, expected);
        EditDateTime editor("time");
        editor.dateEdit()->setDate(QDate(2027, 2, 3));
        editor.timeEdit()->setTime(QTime(4, 5, 6));
        rig.newTime = dialogConfirmed ? &editor : nullptr;
        rig.exitCodes["date"] = dateExit;
        rig.script->answers = {restartConfirmed};
        if (dateExit)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the system clock did not take"));
        rig.actions->modifyTime();
        QTRY_COMPARE_WITH_TIMEOUT(rig.journal, expected, 15000);
        QCOMPARE(operationRecords(), expected.contains("reboot") ? lanStr(401) : QString());
        if (dateExit)
            QCOMPARE(rig.script->seen.last(), "tell: " + MaintenanceActions::tr("系统时间设置失败，时间未修改！"));
        rig.newTime = nullptr;
    }

    // ---- factory reset

    void factoryReset()
    {
        QFile::remove("paraGroup/default/20clearsh.tar.gz");
        rig.script->answers = {true};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("factory package not staged"));
        rig.actions->restoreFactorySet();
        QCOMPARE(rig.script->seen, (QStringList{"ask: " + lanStr(551) + "?",
                                                "tell: " + MaintenanceActions::tr("出厂参数包缺失或复制失败，系统未重启！")}));
        QVERIFY(rig.journal.isEmpty());
        QVERIFY(!QFile::exists("newupdate.tar.gz"));

        put("paraGroup/default/20clearsh.tar.gz", QByteArray(300000, 'z'));
        rig.script->answers = {true};
        rig.actions->restoreFactorySet();
        QTRY_COMPARE_WITH_TIMEOUT(rig.journal, (QStringList{"sync", "reboot"}), 15000);
        QVERIFY(sameFile("paraGroup/default/20clearsh.tar.gz", "newupdate.tar.gz"));
        QFile::remove("paraGroup/default/20clearsh.tar.gz");
    }

    // ---- software update

    void update_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("target");
        QTest::newRow("tar.gz") << "pkg-18.0.3.tar.gz" << "newupdate.tar.gz";
        QTest::newRow("upper case") << "PKG.TAR.GZ" << "";
        QTest::newRow("tar.gz and zip") << "x.tar.gz.zip" << "newupdate.tar.gz";
        QTest::newRow("blanks and a semicolon") << "my pkg; rm -rf x.zip" << "newupdate.zip";
        QTest::newRow("rar") << "a.rar" << "newupdate.rar";
    }
    void update()
    {
        QFETCH(QString, name);
        QFETCH(QString, target);
        const QString package = m_disk.filePath(name);
        put(package, QByteArray(1024 * 1024 + 3, 'u'));
        rig.mounts = QStringList{m_disk.path()};
        rig.chosenFile = package;
        rig.script->answers = {true};
        if (target.isEmpty())
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update package not recognised"));
        rig.actions->updateApp();
        QCOMPARE(rig.script->seen.mid(0, 2), (QStringList{"tell: " + lanStr(668), "ask: " + lanStr(323)}));
        if (target.isEmpty()) {
            QCOMPARE(rig.journal, QStringList{"choose file on " + m_disk.path()});
            QCOMPARE(rig.script->seen.size(), 3);
            QVERIFY(QDir().entryList({"newupdate*", ".newupdate*"}, QDir::Files | QDir::Hidden).isEmpty());
        } else {
            QTRY_COMPARE_WITH_TIMEOUT(rig.journal, (QStringList{"choose file on " + m_disk.path(), "stop watchdog",
                                                                "flush", "sync", "reboot"}),
                                      15000);
            QVERIFY(sameFile(package, target));
            QCOMPARE(QDir().entryList({"newupdate*", ".newupdate*"}, QDir::Files | QDir::Hidden), QStringList{target});
        }
        QFile::remove(package);
    }

    void updateWithoutADisk()
    {
        rig.mounts = QStringList();
        rig.script->answers = {true, false};
        rig.actions->updateApp();
        QCOMPARE(rig.script->seen, (QStringList{"ask: " + lanStr(320), "ask: " + lanStr(320)}));
        QVERIFY(rig.journal.isEmpty());
    }

    void updateCancelledOrDeclined()
    {
        rig.mounts = QStringList{m_disk.path()};
        rig.chosenFile = QString();
        rig.actions->updateApp();
        QCOMPARE(rig.journal, QStringList{"choose file on " + m_disk.path()});
        rig.journal.clear();
        rig.chosenFile = m_disk.filePath("a.zip");
        rig.script->answers = {false};
        rig.actions->updateApp();
        QCOMPARE(rig.journal, QStringList{"choose file on " + m_disk.path()});
    }

    void updateFromAPulledStickKeepsRunning()
    {
        rig.mounts = QStringList{m_disk.path()};
        rig.chosenFile = m_disk.filePath("gone.tar.gz");
        rig.script->answers = {true};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update package not staged"));
        rig.actions->updateApp();
        QCOMPARE(rig.journal, (QStringList{"choose file on " + m_disk.path(), "stop watchdog", "resume watchdog"}));
        QCOMPARE(rig.script->seen.last(), "tell: " + MaintenanceActions::tr("更新包复制失败，系统未重启，请检查U盘后重试！"));
        QVERIFY(QDir().entryList({"newupdate*", ".newupdate*"}, QDir::Files | QDir::Hidden).isEmpty());
    }

    void updateCarriesSystemFiles_data()
    {
        QTest::addColumn<QByteArray>("passwd");
        QTest::addColumn<bool>("taken");
        QTest::newRow("a passwd file") << QByteArray("root:x:0:0:root:/root:/bin/bash\n") << true;
        QTest::newRow("garbage") << QByteArray("garbage\n") << false;
    }
    void updateCarriesSystemFiles()
    {
        QFETCH(QByteArray, passwd);
        QFETCH(bool, taken);
        QTemporaryDir etc;
        rig.actions->systemFiles().unitFolder = etc.filePath("units");
        rig.actions->systemFiles().passwdFile = etc.filePath("passwd");
        QDir().mkpath(etc.filePath("units"));
        put(etc.filePath("passwd"), "old\n");
        put(UpdatePackage::kGettyUnitName, "unit");
        put("passwd", passwd);
        put(m_disk.filePath("p.tar.xz"), "package");
        rig.mounts = QStringList{m_disk.path()};
        rig.chosenFile = m_disk.filePath("p.tar.xz");
        rig.script->answers = {true};
        if (!taken)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("system files of the update not taken"));
        rig.actions->updateApp();
        QTRY_COMPARE_WITH_TIMEOUT(rig.journal.mid(1), (QStringList{"stop watchdog", "flush", "sync", "reboot"}), 15000);
        QVERIFY(sameFile(etc.filePath("units/") + UpdatePackage::kGettyUnitName, UpdatePackage::kGettyUnitName));
        QCOMPARE(sameFile(etc.filePath("passwd"), "passwd"), taken);
        QFile::remove(UpdatePackage::kGettyUnitName);
        QFile::remove("passwd");
    }

    // ---- none of them while an export runs

    void noRestartDuringAnExport()
    {
        DataExport exporter;
        rig.script->answers = {true};
        rig.script->handlers["ExportDataSelectDlg"] = exportfixture::choose({4});
        QStringList during;
        connect(&exporter, &DataExport::started, this, [&] {
            const int shown = rig.script->seen.size();
            rig.script->answers = {true, true, true, true, true, true};
            rig.mounts = QStringList{m_disk.path()};
            rig.chosenFile = m_disk.filePath("a.zip");
            rig.actions->updateApp();
            rig.actions->restoreFactorySet();
            rig.actions->calibration();
            rig.actions->exitProgram();
            rig.actions->modifyTime();
            during = rig.script->seen.mid(shown);
        });
        const QString disk = m_disk.path();
        exporter.exportData(nullptr, exportfixture::categories(), [disk] { return QStringList{disk}; });
        QStringList refused;
        for (int i = 0; i < 5; ++i)
            refused << "tell: " + DataExport::runningText();
        QCOMPARE(during, refused);
        QVERIFY(rig.journal.isEmpty());
    }
};

QTEST_MAIN(TstMaintenanceActions)
#include "tst_maintenanceactions.moc"
