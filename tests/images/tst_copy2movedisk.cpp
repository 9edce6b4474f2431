// The USB image copier against a folder standing in for a mounted disk and a
// mount-table file that says what is mounted where: the queue, the day folders
// and their retention, the disk it follows, and what it refuses to write.

#include "imagetestutil.h"

#include "copy2movedisk.h"
#include "diskfiles.h"
#include "writerregistry.h"

#include <QSemaphore>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <functional>
#include <memory>
#include <thread>

using namespace imagetest;

namespace {
const QString kUuid = QStringLiteral("0A1B-2C3D");
const QString kUuid2 = QStringLiteral("5E6F-7A8B");
const QRgb kRed = 0xe01010;
const QRgb kGreen = 0x10d020;

QImage plain(QRgb colour)
{
    QImage img(32, 24, QImage::Format_RGB32);
    img.fill(QColor(colour));
    return img;
}
} // namespace

// A copier whose disk is the folder "usb" (device /dev/sdz1) of a temporary
// folder, with a clock the test sets; passes run by hand.
struct CopierRig
{
    QTemporaryDir tmp;
    QString mnt, mnt2, mounts, root, outside;
    QDateTime now = QDateTime(QDate(2026, 3, 2), QTime(10, 0));
    Copy2MoveDisk copier;
    QSignalSpy states{&copier, &Copy2MoveDisk::diskStateChange};
    MessageLog log;

    CopierRig()
    {
        mnt = tmp.filePath("usb");
        mnt2 = tmp.filePath("usb2");
        mounts = tmp.filePath("mounts");
        root = tmp.filePath("install/alarmimage");
        outside = tmp.filePath("outside");
        QDir().mkpath(mnt);
        QDir().mkpath(mnt2);
        QDir().mkpath(root);
        writeFile(outside + "/precious.txt", "do not touch");
        setMounted(true);
        copier.setMountTable(mounts);
        copier.setAlarmImageRoot(root);
        copier.setClock([this] { return now; });
        copier.start(false);
    }
    void setMounted(bool on, const QString& device = "/dev/sdz1")
    {
        writeFile(mounts, (QStringLiteral("proc /proc proc rw 0 0\n") + (on ? device + " " + mnt + " vfat rw 0 0\n" : "")
                           + "/dev/sdy1 " + mnt2 + " vfat rw 0 0\n")
                              .toUtf8());
    }
    UPanInfo disk() const { return UPanInfo{kUuid, {}, "STICK", "/dev/sdz1", {}, "usb", mnt}; }
    UPanInfo disk2() const { return UPanInfo{kUuid2, {}, "OTHER", "/dev/sdy1", {}, "usb", mnt2}; }
    void plug() { copier.diskInfoChange({disk()}); }
    void queue(const QString& name, QRgb colour = kRed, const QString& sub = "camera1/detect1/NG")
    {
        copier.add_map_actqueue(root + "/" + sub, name, plain(colour));
    }
    // Runs passes until nothing waits (bounded).
    void drain()
    {
        for (int i = 0; i < 100 && !copier.queuedPaths().isEmpty(); ++i)
            copier.runPass();
    }
    QString dayRoot() const { return mnt + "/monitor_" + kUuid; }
    QStringList onDisk() const { return filesBelow(mnt); }
    QList<bool> stateChanges() const
    {
        QList<bool> out;
        for (const QList<QVariant>& s : states)
            out << s.at(0).toBool();
        return out;
    }
};

using Scenario = std::function<void(CopierRig&)>;
Q_DECLARE_METATYPE(Scenario)

class TstCopy2MoveDisk : public QObject
{
    Q_OBJECT
private slots:
    void scenario_data()
    {
        QTest::addColumn<Scenario>("run");
        QTest::addColumn<QStringList>("files");      // below the disk's folder, in name order
        QTest::addColumn<QList<bool>>("stateChanges");

        const QString img1 = "monitor_" + kUuid + "/20260302/camera1/detect1/NG/";

        QTest::newRow("one image: day folder, sub-path, name") << Scenario([](CopierRig& r) {
            r.plug();
            r.queue("3_2026-03-02_10.00.00");
            r.drain();
            QVERIFY(plainColour(djpeg(r.mnt + "/monitor_" + kUuid + "/20260302/camera1/detect1/NG/3_2026-03-02_10.00.00.jpg"), kRed));
        }) << QStringList{img1 + "3_2026-03-02_10.00.00.jpg"} << QList<bool>{true};

        QTest::newRow("no disk: nothing is queued") << Scenario([](CopierRig& r) {
            r.queue("a");
            QCOMPARE(r.copier.queuedPaths(), QStringList());
        }) << QStringList{} << QList<bool>{};

        QTest::newRow("disk gone: the waiting images are discarded in the next pass") << Scenario([](CopierRig& r) {
            r.plug();
            r.queue("a");
            r.queue("b");
            QCOMPARE(r.copier.queuedPaths().size(), 2);
            r.copier.diskInfoChange({});
            QCOMPARE(r.copier.prepath(), QString());
            r.copier.runPass();
            QCOMPARE(r.copier.queuedPaths(), QStringList());
        }) << QStringList{} << QList<bool>{true, false};

        QTest::newRow("retention 1: the second day removes the first") << Scenario([](CopierRig& r) {
            r.copier.retentionDays = 1;
            r.plug();
            r.queue("a");
            r.drain();
            r.now = r.now.addDays(1);
            r.queue("b");
            r.drain();
        }) << QStringList{"monitor_" + kUuid + "/20260303/camera1/detect1/NG/b.jpg"} << QList<bool>{true};

        QTest::newRow("a folder of another name takes part in the name order") << Scenario([](CopierRig& r) {
            r.copier.retentionDays = 2;
            writeFile(r.dayRoot() + "/00-notes/readme.txt", "x");
            writeFile(r.dayRoot() + "/20260301/camera1/detect1/NG/old.jpg", "x");
            r.plug();
            r.queue("a");
            r.drain();
            QCOMPARE(DiskFiles::subFolders(r.dayRoot()), (QStringList{"20260301", "20260302"}));
        }) << QStringList{"monitor_" + kUuid + "/20260301/camera1/detect1/NG/old.jpg", img1 + "a.jpg"}
           << QList<bool>{true};

        QTest::newRow("an existing day folder is not a new one: nothing is removed") << Scenario([](CopierRig& r) {
            r.copier.retentionDays = 1;
            writeFile(r.dayRoot() + "/20260301/x.jpg", "x");
            writeFile(r.dayRoot() + "/20260302/camera1/detect1/NG/earlier.jpg", "x");
            r.plug();
            r.queue("a");
            r.drain();
        }) << QStringList{"monitor_" + kUuid + "/20260301/x.jpg", img1 + "a.jpg", img1 + "earlier.jpg"}
           << QList<bool>{true};

        QTest::newRow("two disks, the copier's one removed: the other without a state change")
            << Scenario([](CopierRig& r) {
                   r.copier.diskInfoChange({r.disk(), r.disk2()});
                   QCOMPARE(r.copier.deviceId(), kUuid);
                   r.copier.diskInfoChange({r.disk2(), r.disk()}); // still listed: kept
                   QCOMPARE(r.copier.deviceId(), kUuid);
                   r.copier.diskInfoChange({r.disk2()});
                   QCOMPARE(r.copier.deviceId(), kUuid2);
                   QCOMPARE(r.copier.prepath(), r.mnt2);
                   r.queue("a");
                   r.drain();
                   QVERIFY(QFile::exists(r.mnt2 + "/monitor_" + kUuid2 + "/20260302/camera1/detect1/NG/a.jpg"));
               })
            << QStringList{} << QList<bool>{true};

        QTest::newRow("the same file queued twice: the later image") << Scenario([](CopierRig& r) {
            r.plug();
            r.queue("a", kRed);
            r.queue("a", kGreen);
            QCOMPARE(r.copier.queuedPaths().size(), 1);
            r.drain();
            QVERIFY(plainColour(djpeg(r.mnt + "/monitor_" + kUuid + "/20260302/camera1/detect1/NG/a.jpg"), kGreen));
        }) << QStringList{img1 + "a.jpg"} << QList<bool>{true};

        QTest::newRow("queued before midnight, written after: the earlier day") << Scenario([](CopierRig& r) {
            r.plug();
            r.now = QDateTime(QDate(2026, 3, 2), QTime(23, 59, 59));
            r.queue("late");
            r.now = QDateTime(QDate(2026, 3, 3), QTime(0, 0, 1));
            r.drain();
        }) << QStringList{img1 + "late.jpg"} << QList<bool>{true};

        QTest::newRow("switched off while images wait: written once on again") << Scenario([](CopierRig& r) {
            r.plug();
            r.queue("a");
            r.queue("b");
            r.copier.stop();
            r.queue("c"); // dropped while stopped
            QCOMPARE(r.copier.queuedPaths().size(), 2);
            r.copier.start(false);
            r.drain();
        }) << QStringList{img1 + "a.jpg", img1 + "b.jpg"} << QList<bool>{true};

        QTest::newRow("stopped: the disk is tracked, no state change is told") << Scenario([](CopierRig& r) {
            r.copier.stop();
            r.plug();
            QCOMPARE(r.copier.prepath(), r.mnt);
            r.copier.diskInfoChange({});
            QCOMPARE(r.copier.prepath(), QString());
        }) << QStringList{} << QList<bool>{};

        QTest::newRow("11 images wait, the 12th is dropped") << Scenario([](CopierRig& r) {
            r.plug();
            for (int i = 0; i < 12; ++i)
                r.queue(QStringLiteral("i%1").arg(i, 2, 10, QLatin1Char('0')));
            QCOMPARE(r.copier.queuedPaths().size(), 11);
            r.queue("i00", kGreen); // replacing a waiting one is dropped as well while full
            r.drain();
            QVERIFY(plainColour(djpeg(r.mnt + "/monitor_" + kUuid + "/20260302/camera1/detect1/NG/i00.jpg"), kRed));
        }) << [&] {
            QStringList l;
            for (int i = 0; i < 11; ++i)
                l << img1 + QStringLiteral("i%1.jpg").arg(i, 2, 10, QLatin1Char('0'));
            return l;
        }() << QList<bool>{true};

        QTest::newRow("the disk no longer mounted there: nothing lands in the bare folder")
            << Scenario([](CopierRig& r) {
                   r.plug();
                   r.queue("a");
                   r.queue("b");
                   r.setMounted(false);
                   r.drain();
                   QCOMPARE(r.log.count("no longer holds the disk"), 1);
                   QCOMPARE(QDir(r.mnt).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), QStringList());
               })
            << QStringList{} << QList<bool>{true};

        QTest::newRow("another partition mounted there (sdz10 is not sdz1)") << Scenario([](CopierRig& r) {
            r.setMounted(true, "/dev/sdz10");
            r.plug();
            r.queue("a");
            r.drain();
        }) << QStringList{} << QList<bool>{true};

        QTest::newRow("a linked monitor folder: the disk is not used, told once") << Scenario([](CopierRig& r) {
            QFile::link(r.outside, r.dayRoot());
            r.plug();
            r.queue("a");
            r.queue("b", kRed, "camera1/detect1/OK");
            r.drain();
            QCOMPARE(r.log.count("is not used"), 1);
            QCOMPARE(filesBelow(r.outside), QStringList{"precious.txt"});
        }) << QStringList{} << QList<bool>{true};

        QTest::newRow("a linked day folder: the disk is not used") << Scenario([](CopierRig& r) {
            QDir().mkpath(r.dayRoot());
            QFile::link(r.outside, r.dayRoot() + "/20260302");
            r.plug();
            r.queue("a");
            r.drain();
            QCOMPARE(r.log.count("is not used"), 1);
            QCOMPARE(filesBelow(r.outside), QStringList{"precious.txt"});
        }) << QStringList{} << QList<bool>{true};

        QTest::newRow("a link in the file's place is not followed") << Scenario([](CopierRig& r) {
            QDir().mkpath(r.dayRoot() + "/20260302/camera1/detect1/NG");
            QFile::link(r.outside + "/precious.txt", r.dayRoot() + "/20260302/camera1/detect1/NG/a.jpg");
            r.plug();
            r.queue("a");
            r.drain();
            QFile f(r.outside + "/precious.txt");
            QVERIFY(f.open(QIODevice::ReadOnly));
            QCOMPARE(f.readAll(), QByteArray("do not touch"));
            QCOMPARE(r.log.count("cannot write"), 1);
            QVERIFY(QFileInfo(r.dayRoot() + "/20260302/camera1/detect1/NG/a.jpg").isSymLink());
        }) << QStringList{img1 + "a.jpg"} << QList<bool>{true};

        QTest::newRow("write failures: told once, and once when writing works again") << Scenario([](CopierRig& r) {
            // A file where the NG folder belongs.
            writeFile(r.dayRoot() + "/20260302/camera1/detect1/NG", "in the way");
            r.plug();
            r.queue("a");
            r.queue("b");
            r.queue("c");
            r.drain();
            QCOMPARE(r.log.count("cannot write"), 1);
            QFile::remove(r.dayRoot() + "/20260302/camera1/detect1/NG");
            r.queue("d");
            r.queue("e");
            r.drain();
            QCOMPARE(r.log.count("cannot write"), 1);
            QCOMPARE(r.log.count("reach the disk again"), 1);
        }) << QStringList{img1 + "d.jpg", img1 + "e.jpg"} << QList<bool>{true};

        QTest::newRow("a folder outside the alarm-image root is not copied") << Scenario([](CopierRig& r) {
            r.plug();
            r.copier.add_map_actqueue(r.tmp.filePath("elsewhere/alarmimage/camera1/detect1/NG"), "a", plain(kRed));
            r.copier.add_map_actqueue(r.root + "/../alarmimage2/camera1", "b", plain(kRed));
            QCOMPARE(r.copier.queuedPaths(), QStringList());
        }) << QStringList{} << QList<bool>{true};

        QTest::newRow("the same disk mounted again elsewhere: followed") << Scenario([](CopierRig& r) {
            r.plug();
            UPanInfo moved = r.disk();
            moved.mountPath = r.mnt2;
            moved.device = "/dev/sdy1";
            r.copier.diskInfoChange({moved});
            QCOMPARE(r.copier.prepath(), r.mnt2);
            r.queue("a");
            r.drain();
            QVERIFY(QFile::exists(r.mnt2 + "/monitor_" + kUuid + "/20260302/camera1/detect1/NG/a.jpg"));
        }) << QStringList{} << QList<bool>{true};
    }

    void scenario()
    {
        QFETCH(Scenario, run);
        QFETCH(QStringList, files);
        QFETCH(QList<bool>, stateChanges);
        CopierRig rig;
        QVERIFY(rig.tmp.isValid());
        run(rig);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig.onDisk(), files);
        QCOMPARE(rig.stateChanges(), stateChanges);
    }

    // With its own thread the copier empties the queue by itself; stop() waits
    // for the loop and leaves what still waits in the queue.
    void ownThread()
    {
        CopierRig rig;
        rig.copier.stop();
        rig.copier.start();
        rig.plug();
        for (int i = 0; i < 5; ++i)
            rig.queue(QStringLiteral("t%1").arg(i));
        QTRY_COMPARE_WITH_TIMEOUT(rig.onDisk().size(), 5, 10000);
        rig.copier.stop();
        QVERIFY(rig.copier.isStopped());
        QCOMPARE(rig.stateChanges(), QList<bool>{true});
    }

    // The end of the program waits for the copies queued and names those it
    // cannot wait for; copies that no disk would take are not held.
    void theEndWaitsForTheCopiesAndNamesTheRest_data()
    {
        QTest::addColumn<QString>("copier"); // "running", "stopped", "disk gone"
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("copied");
        QTest::newRow("running: every copy written") << "running" << QString() << 5;
        QTest::newRow("stopped: the copies named") << "stopped" << "USB picture copies 5" << 0;
        QTest::newRow("the disk gone: nothing held") << "disk gone" << QString() << 0;
    }
    void theEndWaitsForTheCopiesAndNamesTheRest()
    {
        QFETCH(QString, copier);
        QFETCH(QString, named);
        QFETCH(int, copied);
        CopierRig rig;
        rig.plug();
        for (int i = 0; i < 5; ++i)
            rig.queue(QStringLiteral("t%1").arg(i));
        QCOMPARE(rig.copier.queuedPaths().size(), 5);
        if (copier == "running") {
            rig.copier.stop();
            rig.copier.start();
        } else if (copier == "stopped") {
            rig.copier.stop();
        } else {
            rig.copier.diskInfoChange({});
        }
        WriterRegistry::resetEndForTests();
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), named);
        rig.copier.stop();
        QCOMPARE(rig.onDisk().size(), copied);
        WriterRegistry::resetEndForTests();
    }

    // A restart waits for copies to a USB stick that hangs (here: no pass
    // runs to write them) within the end's bounds only: they go to another
    // disk than the install folder's, which is what a restart waits for, and
    // their sources stay in the install folder. It names them then.
    void aRestartKeepsTheEndsBoundForCopiesThatHang()
    {
        CopierRig rig;
        rig.plug();
        for (int i = 0; i < 3; ++i)
            rig.queue(QStringLiteral("t%1").arg(i));
        WriterRegistry::resetEndForTests();
        auto ended = std::make_shared<QSemaphore>();
        auto named = std::make_shared<QString>();
        std::thread restart([ended, named] {
            *named = WriterRegistry::describe(WriterRegistry::drainWhileTheDiskHolds({}));
            ended->release();
        });
        const bool withinTheBound = ended->tryAcquire(1, WriterRegistry::kEndStepMs + 30000);
        // A stopped copier writes nothing more: a wait still on goes on.
        rig.copier.stop();
        restart.join();
        QVERIFY2(withinTheBound, "the restart waited for the stick past the end's bounds");
        QCOMPARE(*named, QStringLiteral("USB picture copies 3"));
        QCOMPARE(rig.copier.queuedPaths().size(), 3);
        WriterRegistry::resetEndForTests();
    }
};

QTEST_GUILESS_MAIN(TstCopy2MoveDisk)
#include "tst_copy2movedisk.moc"
