// The disk watcher on a udev database, disk links and a mount table of its
// own (fixtures written as udev and the kernel write them), with a command
// runner that records the mount and umount commands and plays them on the
// mount table.

#include "imagetestutil.h"

#include "commandrunner.h"
#include "diskmanager.h"

#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>

using namespace imagetest;


struct WatchRig
{
    QTemporaryDir tmp;
    DiskPaths paths;
    RecordingCommandRunner runner;
    std::unique_ptr<ScopedCommandRunner> scope;
    QSet<QString> failingMounts; // devices whose mount does not take
    std::unique_ptr<DiskManager> watcher;
    std::unique_ptr<QSignalSpy> spy;
    MessageLog log;
    qint64 clock = 1700000000;

    WatchRig()
    {
        paths.udevData = tmp.filePath("udev");
        paths.byUuid = tmp.filePath("by-uuid");
        paths.byPath = tmp.filePath("by-path");
        paths.procMounts = tmp.filePath("mounts");
        paths.mountPoints = QStringList{tmp.filePath("mnt"), tmp.filePath("mnt0"), tmp.filePath("mnt1"),
                                        tmp.filePath("mnt2"), tmp.filePath("mnt3")};
        QDir().mkpath(paths.udevData);
        QDir().mkpath(paths.byUuid);
        QDir().mkpath(tmp.filePath("dev"));
        writeFile(paths.procMounts, "proc /proc proc rw 0 0\n");
        runner.handler = [this](const QString& program, const QStringList& args) { return play(program, args); };
        scope.reset(new ScopedCommandRunner(&runner));
    }
    ~WatchRig()
    {
        watcher.reset();
        scope.reset();
    }

    CommandResult play(const QString& program, const QStringList& args)
    {
        CommandResult r;
        r.started = r.finished = true;
        r.exitCode = 0;
        QStringList lines = QString::fromUtf8(readAll(paths.procMounts)).split('\n', Qt::SkipEmptyParts);
        if (program == "mount" && args.size() == 4) {
            if (failingMounts.contains(args.at(2))) {
                r.exitCode = 32;
            } else {
                lines << args.at(2) + " " + args.at(3) + " vfat rw," + args.at(1) + " 0 0";
            }
        } else if (program == "umount" && args.size() == 1) {
            for (int i = lines.size() - 1; i >= 0; --i)
                if (lines.at(i).split(' ').value(1) == args.at(0)) {
                    lines.removeAt(i);
                    break;
                }
        }
        writeFile(paths.procMounts, (lines.join('\n') + '\n').toUtf8());
        return r;
    }
    static QByteArray readAll(const QString& path)
    {
        QFile f(path);
        f.open(QIODevice::ReadOnly);
        return f.readAll();
    }
    QString dev(const QString& name) const { return tmp.filePath("dev/" + name); }
    // Paths shown without the temporary folder: "/mnt", "/dev/sdb1", ...
    QString shortPath(QString s) const { return s.replace(tmp.path(), QString()); }

    void systemDisk()
    {
        writeFile(dev("sda2"), "");
        writeUdevEntry(paths.udevData, UdevDisk{"b8:0", {}, {}, "ata", {}}, ++clock);
        writeUdevEntry(paths.udevData, UdevDisk{"b8:1", "SYS-BOOT", "vfat", "ata", {}}, ++clock);
        writeFile(dev("sda1"), "");
        linkByUuid(paths.byUuid, "SYS-BOOT", dev("sda1"));
        writeUdevEntry(paths.udevData, UdevDisk{"b8:2", "SYS-ROOT", "ext4", "ata", {}}, ++clock);
        linkByUuid(paths.byUuid, "SYS-ROOT", dev("sda2"));
    }
    void plug(const QString& entry, const QString& uuid, const QString& node, const QString& label = "STICK")
    {
        writeFile(dev(node), "");
        writeUdevEntry(paths.udevData, UdevDisk{entry, uuid, "vfat", "usb", label}, ++clock);
        linkByUuid(paths.byUuid, uuid, dev(node));
    }
    void pull(const QString& entry, const QString& uuid, const QString& node)
    {
        QFile::remove(paths.udevData + "/" + entry);
        QFile::remove(paths.byUuid + "/" + uuid);
        QFile::remove(dev(node));
    }
    void addMount(const QString& line)
    {
        writeFile(paths.procMounts, readAll(paths.procMounts) + shortToReal(line).toUtf8() + "\n");
    }
    void removeMountOf(const QString& point)
    {
        QStringList lines = QString::fromUtf8(readAll(paths.procMounts)).split('\n', Qt::SkipEmptyParts);
        for (int i = lines.size() - 1; i >= 0; --i)
            if (lines.at(i).split(' ').value(1) == shortToReal(point))
                lines.removeAt(i);
        writeFile(paths.procMounts, (lines.join('\n') + '\n').toUtf8());
    }
    QString shortToReal(QString s) const
    {
        return s.replace(QRegularExpression("(^| )/(dev|mnt|media)"), "\\1" + tmp.path() + "/\\2");
    }

    void construct()
    {
        watcher.reset(new DiskManager(paths));
        spy.reset(new QSignalSpy(watcher.get(), &DiskManager::diskInfoChange));
    }
    // The commands since the last call, paths shortened.
    QStringList commands()
    {
        QStringList out;
        for (const QString& c : runner.joinedCalls())
            out << shortPath(c);
        runner.clear();
        return out;
    }
    // One pass; the signalled list as "uuid@mount" entries, or "-" for no signal.
    QString pass()
    {
        const int before = spy->count();
        watcher->watchPass();
        if (spy->count() == before)
            return "-";
        QStringList l;
        for (const UPanInfo& d : spy->last().at(0).value<QVector<UPanInfo>>())
            l << d.uuid + "@" + shortPath(d.mountPath);
        return l.join(' ');
    }
    QString listed() const
    {
        QStringList l;
        for (const UPanInfo& d : watcher->disks())
            l << d.uuid + "@" + shortPath(d.mountPath);
        return l.join(' ');
    }
};

using Scenario = std::function<void(WatchRig&)>;
Q_DECLARE_METATYPE(Scenario)

const QString kMountOpts = "mount -o nosuid,nodev,noexec ";

class TstDiskManager : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { qRegisterMetaType<QVector<UPanInfo>>(); }

    void edgeCases_data()
    {
        QTest::addColumn<Scenario>("run");

        QTest::newRow("a stick: automount removed, mounted on the first point, told") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            QCOMPARE(r.watcher->systemDiskName(), r.dev("sda"));
            r.commands();
            r.plug("b8:17", "1234-ABCD", "sdb1", "MY_STICK");
            r.addMount("/dev/sdb1 /media/auto vfat rw 0 0");
            QCOMPARE(r.pass(), QString("1234-ABCD@/mnt"));
            QCOMPARE(r.commands(), (QStringList{"umount /media/auto", kMountOpts + "/dev/sdb1 /mnt"}));
            const UPanInfo d = r.watcher->disks().value(0);
            QCOMPARE(d.label, QString("MY_STICK"));
            QCOMPARE(d.bus, QString("usb"));
            QCOMPARE(d.device, r.dev("sdb1"));
            QCOMPARE(r.watcher->getMountPath(), QStringList{r.tmp.filePath("mnt")});
            QCOMPARE(r.pass(), QString("-")); // nothing changes, nothing runs
            QCOMPARE(r.commands(), QStringList());
        });

        QTest::newRow("two new partitions in one pass: the last appended gets the first point")
            << Scenario([](WatchRig& r) {
                   r.systemDisk();
                   r.construct();
                   r.commands();
                   r.plug("b8:33", "BBBB-0002", "sdc1");
                   r.plug("b8:17", "AAAA-0001", "sdb1");
                   QCOMPARE(r.pass(), QString("AAAA-0001@/mnt0 BBBB-0002@/mnt"));
                   QCOMPARE(r.commands(), (QStringList{kMountOpts + "/dev/sdc1 /mnt", kMountOpts + "/dev/sdb1 /mnt0"}));
               });

        QTest::newRow("a stick pulled: unmounted as far as listed, told without it") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            r.plug("b8:17", "1234-ABCD", "sdb1");
            r.plug("b8:33", "BBBB-0002", "sdc1");
            r.pass();
            r.commands();
            r.pull("b8:17", "1234-ABCD", "sdb1");
            QCOMPARE(r.pass(), QString("BBBB-0002@/mnt"));
            QCOMPARE(r.commands(), QStringList{"umount /mnt0"});
            r.pull("b8:33", "BBBB-0002", "sdc1");
            r.removeMountOf("/mnt"); // already gone from the table: nothing to unmount
            QCOMPARE(r.pass(), QString(""));
            QCOMPARE(r.commands(), QStringList());
        });

        QTest::newRow("no filesystem and the whole disk: excluded at first sight") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            r.commands();
            writeUdevEntry(r.paths.udevData, UdevDisk{"b8:16", {}, {}, "usb", {}}, 1800000000);
            writeUdevEntry(r.paths.udevData, UdevDisk{"b8:18", {}, {}, "usb", {}}, 1800000000);
            QCOMPARE(r.pass(), QString("-"));
            // The same entry with a UUID but the same time stamp: not read again.
            writeFile(r.dev("sdb2"), "");
            linkByUuid(r.paths.byUuid, "5555-0005", r.dev("sdb2"));
            writeUdevEntry(r.paths.udevData, UdevDisk{"b8:18", "5555-0005", "vfat", "usb", {}}, 1800000000);
            QCOMPARE(r.pass(), QString("-"));
            QCOMPARE(r.commands(), QStringList());
        });

        QTest::newRow("a new disk under a reused entry name is seen") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            writeUdevEntry(r.paths.udevData, UdevDisk{"b8:17", {}, {}, "usb", {}}, 1800000000);
            QCOMPARE(r.pass(), QString("-"));
            r.plug("b8:17", "7777-0007", "sdb1"); // rewritten by udev: a new time stamp
            QCOMPARE(r.pass(), QString("7777-0007@/mnt"));
        });

        QTest::newRow("xfs root and a vfat EFI partition: found by their mounts, left alone after rewrites")
            << Scenario([](WatchRig& r) {
                   writeFile(r.dev("sda1"), "");
                   writeFile(r.dev("sda2"), "");
                   writeUdevEntry(r.paths.udevData, UdevDisk{"b8:0", {}, {}, "ata", {}}, ++r.clock);
                   writeUdevEntry(r.paths.udevData, UdevDisk{"b8:1", "EFI-0001", "vfat", "ata", {}}, ++r.clock);
                   linkByUuid(r.paths.byUuid, "EFI-0001", r.dev("sda1"));
                   writeUdevEntry(r.paths.udevData, UdevDisk{"b8:2", "ROOT-XFS-0002", "xfs", "ata", {}}, ++r.clock);
                   linkByUuid(r.paths.byUuid, "ROOT-XFS-0002", r.dev("sda2"));
                   r.addMount("/dev/sda2 / xfs rw 0 0");
                   r.addMount("/dev/sda1 /boot/efi vfat rw 0 0");
                   r.construct();
                   QCOMPARE(r.watcher->systemDiskNames(), QStringList{r.dev("sda")});
                   r.commands();
                   QCOMPARE(r.pass(), QString("-"));
                   // udev writes every entry anew (a "change" event)
                   for (const QString& e : {QString("b8:0"), QString("b8:1"), QString("b8:2")})
                       setMtime(r.paths.udevData + "/" + e, 1900000000);
                   QCOMPARE(r.pass(), QString("-"));
                   // a stick plugged later is handled as usual
                   r.plug("b8:17", "1234-ABCD", "sdb1");
                   QCOMPARE(r.pass(), QString("1234-ABCD@/mnt"));
                   QCOMPARE(r.commands(), QStringList{kMountOpts + "/dev/sdb1 /mnt"});
               });

        QTest::newRow("root on an NVMe disk through a by-uuid link: a stick present at start is mounted")
            << Scenario([](WatchRig& r) {
                   writeFile(r.dev("nvme0n1p2"), "");
                   linkByUuid(r.paths.byUuid, "ROOT-NVME", r.dev("nvme0n1p2"));
                   r.addMount(r.paths.byUuid + "/ROOT-NVME / ext4 rw 0 0");
                   r.plug("b8:17", "1234-ABCD", "sdb1");
                   r.construct();
                   QCOMPARE(r.watcher->systemDiskNames(), QStringList{r.dev("nvme0n1")});
                   QCOMPARE(r.pass(), QString("1234-ABCD@/mnt"));
               });

        QTest::newRow("no system disk known at construction: everything present then stays excluded")
            << Scenario([](WatchRig& r) {
            r.plug("b8:17", "1234-ABCD", "sdb1");
            r.construct();
            QCOMPARE(r.watcher->systemDiskName(), QString());
            QCOMPARE(r.pass(), QString("-"));
            r.plug("b8:33", "BBBB-0002", "sdc1");
            QCOMPARE(r.pass(), QString("BBBB-0002@/mnt"));
            QCOMPARE(r.pass(), QString("-"));
        });

        QTest::newRow("the system disk's partitions are never mounted, also after udev rewrites them")
            << Scenario([](WatchRig& r) {
                   r.systemDisk();
                   r.construct();
                   r.commands();
                   QCOMPARE(r.pass(), QString("-"));
                   writeUdevEntry(r.paths.udevData, UdevDisk{"b8:1", "SYS-BOOT", "vfat", "ata", {}}, 1900000000);
                   writeUdevEntry(r.paths.udevData, UdevDisk{"b8:2", "SYS-ROOT", "ext4", "ata", {}}, 1900000000);
                   QCOMPARE(r.pass(), QString("-"));
                   QCOMPARE(r.commands(), QStringList());
               });

        QTest::newRow("re-enumerated under another node: the dead mount goes, mounted again, told")
            << Scenario([](WatchRig& r) {
                   r.systemDisk();
                   r.construct();
                   r.plug("b8:17", "1234-ABCD", "sdb1");
                   r.pass();
                   r.commands();
                   QFile::remove(r.dev("sdb1"));
                   writeFile(r.dev("sdc1"), "");
                   linkByUuid(r.paths.byUuid, "1234-ABCD", r.dev("sdc1"));
                   QCOMPARE(r.pass(), QString("1234-ABCD@/mnt"));
                   QCOMPARE(r.commands(), (QStringList{"umount /mnt", kMountOpts + "/dev/sdc1 /mnt"}));
                   QCOMPARE(r.watcher->disks().value(0).device, r.dev("sdc1"));
               });

        QTest::newRow("a filesystem that does not mount: dropped, tried again every pass") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            r.commands();
            r.failingMounts << r.dev("sdb1");
            r.plug("b8:17", "1234-ABCD", "sdb1");
            QCOMPARE(r.pass(), QString("-"));
            QCOMPARE(r.listed(), QString());
            QCOMPARE(r.pass(), QString("-"));
            QCOMPARE(r.commands(), (QStringList{kMountOpts + "/dev/sdb1 /mnt", kMountOpts + "/dev/sdb1 /mnt"}));
            r.failingMounts.clear();
            QCOMPARE(r.pass(), QString("1234-ABCD@/mnt"));
        });

        QTest::newRow("unmounted by someone else: kept as listed, not looked at") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            r.plug("b8:17", "1234-ABCD", "sdb1");
            r.pass();
            r.commands();
            r.removeMountOf("/mnt");
            QCOMPARE(r.pass(), QString("-"));
            QCOMPARE(r.listed(), QString("1234-ABCD@/mnt"));
            QCOMPARE(r.commands(), QStringList());
        });

        QTest::newRow("a sixth disk: not mounted, told once; mounted when a point frees") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            for (int i = 0; i < 6; ++i)
                r.plug(QStringLiteral("b8:%1").arg(17 + 16 * i), QStringLiteral("000%1-DISK").arg(i),
                       QStringLiteral("sd") + QChar('b' + i) + QStringLiteral("1"));
            // Mounted from the last listed to the first: the first finds no point.
            QCOMPARE(r.pass(), QString("0001-DISK@/mnt3 0002-DISK@/mnt2 0003-DISK@/mnt1 0004-DISK@/mnt0 0005-DISK@/mnt"));
            QCOMPARE(r.log.count("no mount point free"), 1);
            QCOMPARE(r.commands().filter("mount -o").size(), 5);
            QCOMPARE(r.pass(), QString("-"));
            QCOMPARE(r.commands(), QStringList());
            QCOMPARE(r.log.count("no mount point free"), 1);
            r.pull("b8:33", "0001-DISK", "sdc1");
            QCOMPARE(r.pass(), QString("0000-DISK@/mnt3 0002-DISK@/mnt2 0003-DISK@/mnt1 0004-DISK@/mnt0 0005-DISK@/mnt"));
            QCOMPARE(r.commands(), (QStringList{"umount /mnt3", kMountOpts + "/dev/sdb1 /mnt3"}));
        });

        QTest::newRow("a point someone else mounted on is not covered") << Scenario([](WatchRig& r) {
            r.systemDisk();
            r.construct();
            r.addMount("tmpfs /mnt tmpfs rw 0 0");
            r.plug("b8:17", "1234-ABCD", "sdb1");
            QCOMPARE(r.pass(), QString("1234-ABCD@/mnt0"));
        });

        QTest::newRow("leftovers of an earlier run are unmounted at construction, by whole fields")
            << Scenario([](WatchRig& r) {
                   r.systemDisk();
                   r.addMount("/dev/sdq1 /mnt0 vfat rw 0 0");
                   r.addMount("/dev/sdq2 /mnt0/inner vfat rw 0 0");
                   r.addMount("/dev/sdq3 /mnt10 vfat rw 0 0");
                   r.construct();
                   QCOMPARE(r.commands(), QStringList{"umount /mnt0"});
               });

        QTest::newRow("a label with an escaped blank and a second partition of one stick")
            << Scenario([](WatchRig& r) {
                   r.systemDisk();
                   r.construct();
                   r.plug("b8:17", "1111-0001", "sdb1", "MY\\x20STICK");
                   r.plug("b8:18", "1111-0002", "sdb10");
                   QCOMPARE(r.pass(), QString("1111-0001@/mnt0 1111-0002@/mnt"));
                   QCOMPARE(r.watcher->disks().value(0).label, QString("MY\\x20STICK"));
                   r.commands();
                   r.pull("b8:17", "1111-0001", "sdb1");
                   QCOMPARE(r.pass(), QString("1111-0002@/mnt")); // sdb10 stays mounted
                   QCOMPARE(r.commands(), QStringList{"umount /mnt0"});
               });
    }
    void edgeCases()
    {
        QFETCH(Scenario, run);
        WatchRig rig;
        QVERIFY(rig.tmp.isValid());
        run(rig);
    }

    // The loop runs on its own thread and tells through the signal.
    void loopThread()
    {
        WatchRig rig;
        rig.systemDisk();
        rig.construct();
        rig.watcher->start();
        rig.plug("b8:17", "1234-ABCD", "sdb1");
        QVERIFY(rig.spy->wait(10000));
        QCOMPARE(rig.spy->last().at(0).value<QVector<UPanInfo>>().value(0).uuid, QString("1234-ABCD"));
        rig.watcher->stop();
    }

    void getDeviceReadsLinksOnly()
    {
        WatchRig rig;
        DiskPaths p = rig.paths;
        writeFile(rig.dev("sdb1"), "");
        linkByUuid(p.byUuid, "GOOD", rig.dev("sdb1"));
        linkByUuid(p.byUuid, "DANGLING", rig.dev("gone"));
        writeFile(p.byUuid + "/PLAIN", "");
        QString d;
        get_device("GOOD", d, DiskByUuid, p);
        QCOMPARE(d, rig.dev("sdb1"));
        d.clear();
        get_device("DANGLING", d, DiskByUuid, p);
        QCOMPARE(d, QString());
        get_device("PLAIN", d, DiskByUuid, p);
        QCOMPARE(d, QString());
        get_device("../by-uuid/GOOD", d, DiskByUuid, p);
        QCOMPARE(d, QString());
    }
};

QTEST_GUILESS_MAIN(TstDiskManager)
#include "tst_diskmanager.moc"
