// Staging update and factory packages and the update's system files, on
// fixture folders: the chosen target name, whole copies only, a refused
// "passwd".

#include "filefixture.h"
#include "updatepackage.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

using namespace filefixture;

namespace {
const QByteArray kPasswd = "root:x:0:0:root:/root:/bin/bash\n"
                           "daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n";
} // namespace

class TstUpdatePackage : public QObject
{
    Q_OBJECT
private slots:
    void targetName_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<QString>("target");
        QTest::newRow("tar.gz") << "/mnt/pkg-18.0.3.tar.gz" << "newupdate.tar.gz";
        QTest::newRow("bare extension") << "/mnt/.tar.gz" << "newupdate.tar.gz";
        QTest::newRow("tar.xz") << "/mnt/a.tar.xz" << "newupdate.tar.xz";
        QTest::newRow("rar") << "/mnt/a.rar" << "newupdate.rar";
        QTest::newRow("zip") << "/mnt/a.zip" << "newupdate.zip";
        QTest::newRow("upper case") << "/mnt/A.TAR.GZ" << "";
        QTest::newRow("tar.gz before zip") << "/mnt/x.tar.gz.zip" << "newupdate.tar.gz";
        QTest::newRow("blanks and semicolon") << "/mnt/my pkg; rm -rf x.zip" << "newupdate.zip";
        QTest::newRow("only the folder says it") << "/mnt/a.zip/readme" << "";
        QTest::newRow("trailing slash") << "/mnt/sub/a.rar/" << "newupdate.rar";
        QTest::newRow("other") << "/mnt/a.7z" << "";
    }
    void targetName()
    {
        QFETCH(QString, path);
        QFETCH(QString, target);
        QCOMPARE(UpdatePackage::targetName(path), target);
    }

    void stagedBytesEqualTheSource()
    {
        QTemporaryDir disk, install;
        QByteArray data(3 * 1024 * 1024 + 11, '\0');
        for (int i = 0; i < data.size(); ++i)
            data[i] = char(i % 251);
        const QString src = disk.filePath("my pkg; rm -rf x.tar.gz");
        put(src, data);
        put(install.filePath("newupdate.tar.gz"), "an older package");
        QString error;
        QVERIFY2(UpdatePackage::stage(src, install.path(), "newupdate.tar.gz", &error), qPrintable(error));
        QVERIFY(sameFile(src, install.filePath("newupdate.tar.gz")));
        QCOMPARE(QDir(install.path()).entryList(QDir::Files | QDir::Hidden), QStringList{"newupdate.tar.gz"});
    }

    void pulledStickLeavesNoPackage()
    {
        QTemporaryDir disk, install;
        QString error;
        QVERIFY(!UpdatePackage::stage(disk.filePath("gone.tar.gz"), install.path(), "newupdate.tar.gz", &error));
        QVERIFY(!error.isEmpty());
        QVERIFY(QDir(install.path()).entryList(QDir::Files | QDir::Hidden).isEmpty());
    }

    void factoryPackage()
    {
        QTemporaryDir install;
        QString error;
        QVERIFY(!UpdatePackage::stageFactoryPackage(install.path(), &error));
        QVERIFY(error.contains("20clearsh.tar.gz"));
        QVERIFY(!QFileInfo::exists(install.filePath("newupdate.tar.gz")));
        put(install.filePath("paraGroup/default/20clearsh.tar.gz"), QByteArray(70000, 'f'));
        QVERIFY2(UpdatePackage::stageFactoryPackage(install.path(), &error), qPrintable(error));
        QVERIFY(sameFile(install.filePath("paraGroup/default/20clearsh.tar.gz"), install.filePath("newupdate.tar.gz")));
    }

    void passwdCheck_data()
    {
        QTest::addColumn<QByteArray>("content");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("plain") << kPasswd << true;
        QTest::newRow("root not first") << QByteArray("a:x:1000:1000::/home/a:/bin/sh\nroot:x:0:0::/root:/bin/sh") << true;
        QTest::newRow("empty") << QByteArray() << false;
        QTest::newRow("garbage") << QByteArray("this is not a passwd file\n") << false;
        QTest::newRow("no root") << QByteArray("daemon:x:1:1:daemon:/usr/sbin:/usr/sbin/nologin\n") << false;
        QTest::newRow("root not uid 0") << QByteArray("root:x:1000:0:root:/root:/bin/bash\n") << false;
        QTest::newRow("a broken line") << kPasswd + "half:x:\n" << false;
        QTest::newRow("uid not a number") << QByteArray("root:x:zero:0:root:/root:/bin/bash\n") << false;
        QTest::newRow("binary") << QByteArray("\x7f" "ELF\x02\x01\x01", 7) << false;
    }
    void passwdCheck()
    {
        QFETCH(QByteArray, content);
        QFETCH(bool, accepted);
        QCOMPARE(UpdatePackage::isPasswdWithRoot(content), accepted);
    }

    void systemFilesAreCopied()
    {
        QTemporaryDir world;
        UpdatePackage::SystemFiles files;
        files.installDir = world.filePath("install");
        files.unitFolder = world.filePath("etc/systemd/system/getty.target.wants");
        files.passwdFile = world.filePath("etc/passwd");
        QDir().mkpath(files.installDir);
        QDir().mkpath(files.unitFolder);
        put(files.passwdFile, "the old passwd\n");
        QVERIFY(!UpdatePackage::hasSystemFiles(files));
        put(files.installDir + "/" + UpdatePackage::kGettyUnitName, "[Service]\nExecStart=-/sbin/agetty\n");
        QVERIFY(!UpdatePackage::hasSystemFiles(files));
        put(files.installDir + "/passwd", kPasswd);
        QVERIFY(UpdatePackage::hasSystemFiles(files));
        QString error;
        QVERIFY2(UpdatePackage::installSystemFiles(files, &error), qPrintable(error));
        QCOMPARE(get(files.passwdFile), kPasswd);
        QCOMPARE(get(files.unitFolder + "/" + UpdatePackage::kGettyUnitName),
                 get(files.installDir + "/" + UpdatePackage::kGettyUnitName));
        QCOMPARE(QDir(world.filePath("etc")).entryList(QDir::Files | QDir::Hidden), QStringList{"passwd"});
    }

    void garbagePasswdIsRefused()
    {
        QTemporaryDir world;
        UpdatePackage::SystemFiles files;
        files.installDir = world.filePath("install");
        files.unitFolder = world.filePath("units");
        files.passwdFile = world.filePath("etc/passwd");
        QDir().mkpath(files.unitFolder);
        put(files.passwdFile, "the old passwd\n");
        put(files.installDir + "/" + UpdatePackage::kGettyUnitName, "unit");
        put(files.installDir + "/passwd", "root::\n");
        QString error;
        QVERIFY(!UpdatePackage::installSystemFiles(files, &error));
        QVERIFY(error.contains("passwd"));
        QCOMPARE(get(files.passwdFile), QByteArray("the old passwd\n"));
        QCOMPARE(QDir(world.filePath("etc")).entryList(QDir::Files | QDir::Hidden), QStringList{"passwd"});
    }
};

QTEST_GUILESS_MAIN(TstUpdatePackage)
#include "tst_updatepackage.moc"
