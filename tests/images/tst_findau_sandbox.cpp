// The export disk mount with the real blkid and mount in the sandbox: an ext4
// "system disk" and an NTFS stick (ntfs-3g, "fuseblk") on loop devices, known
// under the node names sdx2 and sdy1 made on the sandbox's tmpfs; a blkid
// stand-in first on PATH probes only those two.

#include "diskworld.h"

#include "findau.h"
#include "mounttable.h"

#include <QStandardPaths>

using namespace imagetest;

// The program gives each command a second; a busy machine may need more, and
// these cases check what is mounted, not how fast.
constexpr int kCommandWaitMs = 60000;

class TstFindAUSandbox : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    DiskPaths m_paths;
    LoopDisk m_sys;
    LoopDisk m_stick;
    QString m_sysNode, m_stickNode, m_stickUuid;
    QByteArray m_path;

    QString point(int i) const { return m_paths.mountPoints.at(i); }
    QString sourceAt(const QString& where) const
    {
        MountTable t;
        t.read("/proc/self/mounts");
        for (const MountEntry& e : t.entries())
            if (e.target == where)
                return e.source + " " + e.type + " " + e.options;
        return QString();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid() && CorvaneSandbox::isTmpfs(m_tmp.path()));
        QString error;
        const QString sysImage = m_tmp.filePath("sys.img");
        const QString stickImage = m_tmp.filePath("stick.img");
        QVERIFY2(LoopDisk::makeImage(sysImage, 16, "ext4", "6c0ffee0-0000-4000-8000-0000000000aa", "SYSTEM", &error),
                 qPrintable(error));
        QVERIFY2(LoopDisk::makeImage(stickImage, 16, "ntfs", {}, "NTSTICK", &error), qPrintable(error));
        QVERIFY2(m_sys.attach(sysImage, &error), qPrintable(error));
        QVERIFY2(m_stick.attach(stickImage, &error), qPrintable(error));
        QDir().mkpath(m_tmp.filePath("dev"));
        m_sysNode = m_tmp.filePath("dev/sdx2");
        m_stickNode = m_tmp.filePath("dev/sdy1");
        QVERIFY2(m_sys.makeNode(m_sysNode, &error), qPrintable(error));
        QVERIFY2(m_stick.makeNode(m_stickNode, &error), qPrintable(error));
        m_stickUuid = LoopDisk::uuidOf(m_stickNode);
        QVERIFY(!m_stickUuid.isEmpty());

        // blkid probing only the two nodes, without touching a cache file.
        const QString realBlkid = QStandardPaths::findExecutable("blkid", {"/usr/sbin", "/sbin", "/usr/bin"});
        QVERIFY(!realBlkid.isEmpty());
        QVERIFY(writeFile(m_tmp.filePath("bin/blkid"), QStringLiteral("#!/bin/sh\nexec '%1' -c /dev/null '%2' '%3'\n")
                                                           .arg(realBlkid, m_sysNode, m_stickNode)
                                                           .toUtf8()));
        QFile::setPermissions(m_tmp.filePath("bin/blkid"), QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
        m_path = qgetenv("PATH");
        qputenv("PATH", QFile::encodeName(m_tmp.filePath("bin")) + ":" + m_path);

        m_paths.udevData = m_tmp.filePath("udev");
        m_paths.byUuid = m_tmp.filePath("by-uuid");
        m_paths.byPath = m_tmp.filePath("by-path");
        m_paths.procMounts = "/proc/mounts";
        m_paths.mountPoints = QStringList{m_tmp.filePath("mnt"), m_tmp.filePath("mnt0"), m_tmp.filePath("mnt1"),
                                          m_tmp.filePath("mnt2"), m_tmp.filePath("mnt3")};
        for (const QString& p : m_paths.mountPoints)
            QDir().mkpath(p);
        setDiskPaths(m_paths);
    }
    void cleanupTestCase()
    {
        qputenv("PATH", m_path);
        setDiskPaths(DiskPaths());
    }
    void cleanup()
    {
        m_stick.unmountAll();
        QProcess::execute("umount", {point(0)}); // a tmpfs a test put there
    }

    // The stick is picked (the ext4 node is the system disk), mounted on the
    // export point through ntfs-3g with the untrusted-disk options.
    void mountsTheStick()
    {
        QCOMPARE(FindAU(kCommandWaitMs), point(0));
        const QString mounted = sourceAt(point(0));
        QVERIFY2(mounted.startsWith(m_stickNode + " fuseblk "), qPrintable(mounted));
        for (const char* o : {"nosuid", "nodev", "noexec"})
            QVERIFY2(mounted.contains(o), qPrintable(mounted));
        QVERIFY(sourceAt(point(1)).isEmpty());
    }

    // The stick already on /mnt0, mounted by someone else: ntfs-3g refuses a
    // second mount, and the line "<stick> /mnt0" is no "/mnt".
    void stickOnAnotherPointBySomeoneElse()
    {
        QString error;
        QVERIFY2(m_stick.mount(point(1), "rw", &error, m_stickNode), qPrintable(error));
        QCOMPARE(FindAU(kCommandWaitMs), QString());
        QVERIFY(sourceAt(point(0)).isEmpty());
        QVERIFY(sourceAt(point(1)).startsWith(m_stickNode + " "));
    }

    // The watcher found the stick and mounted it on /mnt0 (/mnt being taken
    // by someone else's file system): the export goes there, and nothing is
    // unmounted.
    void stickMountedByTheWatcher()
    {
        writeUdevEntry(m_paths.udevData, UdevDisk{"b8:2", "6c0ffee0-0000-4000-8000-0000000000aa", "ext4", "ata", {}},
                       1700000001);
        linkByUuid(m_paths.byUuid, "6c0ffee0-0000-4000-8000-0000000000aa", m_sysNode);
        DiskManager watcher(m_paths);
        QVERIFY(watcher.systemDiskNames().contains(m_tmp.filePath("dev/sdx")));
        DiskManager::_instance = &watcher;
        QVERIFY(QProcess::execute("mount", {"-t", "tmpfs", "someone-else", point(0)}) == 0);
        writeUdevEntry(m_paths.udevData, UdevDisk{"b8:33", m_stickUuid, "ntfs", "usb", "NTSTICK"}, 1700000002);
        linkByUuid(m_paths.byUuid, m_stickUuid, m_stickNode);
        QVERIFY(watcher.watchPass());
        QCOMPARE(watcher.getMountPath(), QStringList{point(1)});
        QVERIFY(sourceAt(point(1)).startsWith(m_stickNode + " fuseblk "));

        QCOMPARE(FindAU(kCommandWaitMs), point(1));
        QVERIFY(sourceAt(point(0)).startsWith("someone-else tmpfs "));
        QVERIFY(sourceAt(point(1)).startsWith(m_stickNode + " fuseblk "));
        DiskManager::_instance = nullptr;
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstFindAUSandbox)
#include "tst_findau_sandbox.moc"
