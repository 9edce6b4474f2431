// The software update from a real stick: an ext4 loop disk that the disk
// watcher finds and mounts inside the sandbox. The package arrives whole in
// the install folder; a stick that fails while it is read, or an install disk
// too full for the package, ends in a message, no restart and the watchdog
// running again, with no half package left behind.

#include "diskworld.h"
#include "lanstr.h"
#include "maintenancerig.h"

#include <QApplication>
#include <QProcess>
#include <QRegularExpression>
#include <QtTest>

namespace {
const char kUuid[] = "0e0b8a8e-5b1d-4c3e-9a77-00000000f129";
const QString kPackage = QStringLiteral("pkg 18.0.3; new.tar.gz");
}

class TstMaintenanceSandbox : public QObject
{
    Q_OBJECT
private:
    MaintenanceRig rig;
    std::unique_ptr<DiskWorld> m_world;
    std::unique_ptr<LoopDisk> m_stick;
    QString m_point;

    // Plugs a stick, waits for the watcher's mount and puts the package on it.
    void plugWithPackage(int packageBytes)
    {
        const QString image = m_world->tmp.filePath("stick.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 16, "ext4", kUuid, "UPDATE", &error), qPrintable(error));
        m_stick.reset(new LoopDisk);
        QVERIFY2(m_stick->attach(image, &error), qPrintable(error));
        m_world->plugEntry("b8:17", kUuid, m_stick->device());
        QTRY_VERIFY_WITH_TIMEOUT(!m_world->mountOf(kUuid).isEmpty(), 20000);
        m_point = m_world->mountOf(kUuid);
        QByteArray data(packageBytes, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i * 7 % 253);
        QFile f(m_point + "/" + kPackage);
        QVERIFY(f.open(QIODevice::WriteOnly));
        QCOMPARE(f.write(data), qint64(data.size()));
        f.close();
        rig.mounts = m_world->watcher->getMountPath();
        QCOMPARE(rig.mounts, QStringList{m_point});
        rig.chosenFile = m_point + "/" + kPackage;
    }
    QStringList staged(const QString& dir) const
    {
        return QDir(dir).entryList({"newupdate*", ".newupdate*"}, QDir::Files | QDir::Hidden);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        fillLanStrTable();
        gLan = 0;
        QVERIFY(rig.setUpFolder("update 'quoted'-XXXXXX"));
        rig.passThrough = QStringList{"mount", "umount", "blkid", "findmnt"};
    }
    void cleanupTestCase() { rig.tearDownFolder(); }
    void init()
    {
        for (const QString& f : staged("."))
            QFile::remove(f);
        m_world.reset(new DiskWorld);
        QString error;
        QVERIFY2(m_world->setUp(&error), qPrintable(error));
        m_world->watcher.reset(new DiskManager(m_world->paths));
        m_world->watcher->start();
        rig.start();
    }
    void cleanup()
    {
        rig.stop();
        m_world->stop();
        m_stick.reset();
        m_world.reset();
    }

    void packageArrivesWhole()
    {
        plugWithPackage(3 * 1024 * 1024 + 17);
        rig.script->answers = {true};
        rig.actions->updateApp();
        QTRY_COMPARE_WITH_TIMEOUT(rig.journal, (QStringList{"choose file on " + m_point, "stop watchdog", "flush", "sync", "reboot"}), 15000);
        QCOMPARE(QProcess::execute("cmp", {"-s", rig.chosenFile, "newupdate.tar.gz"}), 0);
        QCOMPARE(staged("."), QStringList{"newupdate.tar.gz"});
    }

    void stickFailingWhileReadKeepsRunning()
    {
        plugWithPackage(2 * 1024 * 1024);
        QString error;
        QVERIFY2(m_stick->shutdown(m_point, &error), qPrintable(error));
        rig.script->answers = {true};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update package not staged"));
        rig.actions->updateApp();
        QCOMPARE(rig.journal, (QStringList{"choose file on " + m_point, "stop watchdog", "resume watchdog"}));
        QCOMPARE(rig.script->seen.last(),
                 "tell: " + MaintenanceActions::tr("更新包复制失败，系统未重启，请检查U盘后重试！"));
        QVERIFY(staged(".").isEmpty());
    }

    void fullInstallDiskKeepsRunning()
    {
        plugWithPackage(2 * 1024 * 1024);
        const QString small = m_world->tmp.filePath("small install");
        QDir().mkpath(small);
        QCOMPARE(QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=512k", "tmpfs", small}), 0);
        QFile old(small + "/newupdate.tar.gz");
        QVERIFY(old.open(QIODevice::WriteOnly));
        old.write("the package staged before");
        old.close();
        rig.actions->setInstallDir(small);
        rig.script->answers = {true};
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("update package not staged.*No space left"));
        rig.actions->updateApp();
        QCOMPARE(rig.journal, (QStringList{"choose file on " + m_point, "stop watchdog", "resume watchdog"}));
        QCOMPARE(staged(small), QStringList{"newupdate.tar.gz"});
        QFile kept(small + "/newupdate.tar.gz");
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), QByteArray("the package staged before"));
        kept.close();
        QCOMPARE(QProcess::execute("umount", {small}), 0);
    }
};

CORVANE_LOOPDISK_TEST_MAIN_WITH(QApplication, TstMaintenanceSandbox)
#include "tst_maintenance_sandbox.moc"
