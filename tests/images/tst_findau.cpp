// The export disk mount on blkid listings: which partition is picked, what is
// unmounted and mounted, and what the mount table must show for an answer;
// the disk watcher's disks are used where they are and never unmounted.

#include "imagetestutil.h"

#include "commandrunner.h"
#include "diskmanager.h"
#include "findau.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace imagetest;

class TstFindAU : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    DiskPaths m_paths;

    QString real(QString s) const
    {
        return s.replace(QRegularExpression("(^| )/(mnt|media)"), "\\1" + m_tmp.path() + "/\\2");
    }
    QString shortPath(QString s) const { return s.replace(m_tmp.path(), QString()); }
    QStringList mountLines() const
    {
        QFile f(m_paths.procMounts);
        f.open(QIODevice::ReadOnly);
        return QString::fromUtf8(f.readAll()).split('\n', Qt::SkipEmptyParts);
    }
    void setMountLines(const QStringList& lines)
    {
        QStringList l;
        for (const QString& line : lines)
            l << real(line);
        writeFile(m_paths.procMounts, (l.join('\n') + '\n').toUtf8());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        m_paths.procMounts = m_tmp.filePath("mounts");
        m_paths.udevData = m_tmp.filePath("udev");
        m_paths.byUuid = m_tmp.filePath("by-uuid");
        m_paths.mountPoints = QStringList{m_tmp.filePath("mnt"), m_tmp.filePath("mnt0"), m_tmp.filePath("mnt1"),
                                          m_tmp.filePath("mnt2"), m_tmp.filePath("mnt3")};
        setDiskPaths(m_paths);
    }
    void cleanupTestCase() { setDiskPaths(DiskPaths()); }

    void listing_data()
    {
        QTest::addColumn<QString>("blkid");
        QTest::addColumn<QStringList>("mounts");   // the table before
        QTest::addColumn<QString>("watcherDisk");  // "device@mountpoint" the watcher lists, or ""
        QTest::addColumn<QString>("fail");         // devices whose mount, and "umount" when unmounting, does not take
        QTest::addColumn<QStringList>("commands"); // after blkid
        QTest::addColumn<QString>("answer");

        const QString sys = "/dev/sda1: UUID=\"4f2c\" TYPE=\"vfat\" PARTUUID=\"0001\"\n"
                            "/dev/sda2: UUID=\"9d1e-77\" BLOCK_SIZE=\"4096\" TYPE=\"ext4\" PARTUUID=\"0002\"\n";
        const QString mnt = "mount -o nosuid,nodev,noexec ";

        QTest::newRow("a FAT stick after the system disk") << sys + "/dev/sdb1: LABEL=\"STICK\" UUID=\"12-34\" TYPE=\"vfat\"\n"
                                                           << QStringList{} << "" << "" << QStringList{mnt + "/dev/sdb1 /mnt"}
                                                           << "/mnt";
        QTest::newRow("a candidate before any ext4 line is not taken")
            << "/dev/sdb1: UUID=\"12-34\" TYPE=\"vfat\"\n" + sys << QStringList{} << "" << "" << QStringList{} << "";
        QTest::newRow("several candidates: the first only")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"ntfs\"\n/dev/sdc1: UUID=\"B\" TYPE=\"vfat\"\n" << QStringList{} << ""
            << "" << QStringList{mnt + "/dev/sdb1 /mnt"} << "/mnt";
        QTest::newRow("exFAT") << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"exfat\"\n" << QStringList{} << "" << ""
                               << QStringList{mnt + "/dev/sdb1 /mnt"} << "/mnt";
        QTest::newRow("an ext4 partition on the stick makes it the system disk")
            << sys + "/dev/sdb1: UUID=\"E\" TYPE=\"ext4\"\n/dev/sdb2: UUID=\"A\" TYPE=\"vfat\"\n" << QStringList{} << ""
            << "" << QStringList{} << "";
        QTest::newRow("a disk on /mnt is replaced, stacked mounts included")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n"
            << QStringList{"/dev/sdq1 /mnt vfat rw 0 0", "/dev/sdq2 /mnt vfat rw 0 0"} << "" << ""
            << QStringList{"umount /mnt", "umount /mnt", mnt + "/dev/sdb1 /mnt"} << "/mnt";
        QTest::newRow("/mnt0 and /mnt/x lines are not /mnt: no extra unmounting")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n"
            << QStringList{"/dev/sdq1 /mnt0 vfat rw 0 0", "/dev/sdq2 /mnt/x vfat rw 0 0"} << "" << ""
            << QStringList{mnt + "/dev/sdb1 /mnt"} << "/mnt";
        QTest::newRow("the pick on /mnt0 does not count as on /mnt")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"ntfs\"\n" << QStringList{"/dev/sdb1 /mnt0 fuseblk rw 0 0"} << ""
            << "/dev/sdb1" << QStringList{mnt + "/dev/sdb1 /mnt"} << "";
        QTest::newRow("sdb10 stays on /mnt: that is not sdb1")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n" << QStringList{"/dev/sdb10 /mnt vfat rw 0 0"} << ""
            << "/dev/sdb1,umount" << QStringList{"umount /mnt", mnt + "/dev/sdb1 /mnt"} << "";
        QTest::newRow("the watcher's sdb10 on /mnt is not the candidate sdb1")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n" << QStringList{"/dev/sdb10 /mnt vfat rw 0 0"}
            << "/dev/sdb10@/mnt" << "" << QStringList{} << "";
        QTest::newRow("a candidate the watcher mounted is used where it is")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n/dev/sdc1: UUID=\"B\" TYPE=\"vfat\"\n"
            << QStringList{"/dev/sdc1 /mnt0 vfat rw 0 0"} << "/dev/sdc1@/mnt0" << "" << QStringList{} << "/mnt0";
        QTest::newRow("the watcher holds /mnt for a disk that is no candidate: nothing is unmounted")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n" << QStringList{"/dev/sdd1 /mnt ext4 rw 0 0"}
            << "/dev/sdd1@/mnt" << "" << QStringList{} << "";
        QTest::newRow("a watcher record the mount table no longer shows is not trusted")
            << sys + "/dev/sdb1: UUID=\"A\" TYPE=\"vfat\"\n" << QStringList{} << "/dev/sdb1@/mnt0" << ""
            << QStringList{mnt + "/dev/sdb1 /mnt"} << "/mnt";
        QTest::newRow("nothing listed") << "" << QStringList{} << "" << "" << QStringList{} << "";
        QTest::newRow("only the system disk") << sys << QStringList{} << "" << "" << QStringList{} << "";
    }
    void listing()
    {
        QFETCH(QString, blkid);
        QFETCH(QStringList, mounts);
        QFETCH(QString, watcherDisk);
        QFETCH(QString, fail);
        QFETCH(QStringList, commands);
        QFETCH(QString, answer);

        setMountLines(QStringList{"proc /proc proc rw 0 0"});
        const QStringList failing = fail.split(',', Qt::SkipEmptyParts);
        RecordingCommandRunner runner;
        runner.handler = [&](const QString& program, const QStringList& args) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            QStringList lines = mountLines();
            if (program == "blkid") {
                r.output = blkid.toUtf8();
            } else if (program == "mount" && args.size() == 4 && !failing.contains(args.at(2))) {
                lines << args.at(2) + " " + args.at(3) + " vfat rw 0 0";
            } else if (program == "umount" && !failing.contains("umount")) {
                for (int i = lines.size() - 1; i >= 0; --i)
                    if (lines.at(i).split(' ').value(1) == args.value(0)) {
                        lines.removeAt(i);
                        break;
                    }
            }
            writeFile(m_paths.procMounts, (lines.join('\n') + '\n').toUtf8());
            return r;
        };
        ScopedCommandRunner scope(&runner);
        std::unique_ptr<DiskManager> watcher;
        if (!watcherDisk.isEmpty()) {
            watcher.reset(new DiskManager(m_paths));
            DiskManager::_instance = watcher.get();
            const QStringList parts = watcherDisk.split('@');
            watcher->updateUPanInfo(UPanInfo{"W-1", {}, {}, parts.at(0), {}, "usb", real(" " + parts.at(1)).mid(1)});
        }
        setMountLines(QStringList{"proc /proc proc rw 0 0"} + mounts);
        runner.clear();

        const QString got = FindAU();
        QStringList ran;
        for (const QString& c : runner.joinedCalls())
            ran << shortPath(c);
        QCOMPARE(ran.value(0), QString("blkid"));
        QCOMPARE(ran.mid(1), commands);
        QCOMPARE(shortPath(got), answer);
        if (watcher)
            QCOMPARE(watcher->disks().size(), 1);
    }

    void unreadableMountTable()
    {
        DiskPaths p = m_paths;
        p.procMounts = m_tmp.filePath("no-such-table");
        setDiskPaths(p);
        RecordingCommandRunner runner;
        runner.handler = [](const QString& program, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = 0;
            if (program == "blkid")
                r.output = "/dev/sda2: TYPE=\"ext4\"\n/dev/sdb1: TYPE=\"vfat\"\n";
            return r;
        };
        ScopedCommandRunner scope(&runner);
        QCOMPARE(FindAU(), QString());
        QCOMPARE(runner.joinedCalls(), QStringList{"blkid"});
        setDiskPaths(m_paths);
    }
};

QTEST_GUILESS_MAIN(TstFindAU)
#include "tst_findau.moc"
