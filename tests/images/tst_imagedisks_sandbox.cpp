// Real disks in the sandbox: ext4 images on loop devices that the test plugs
// and pulls by writing and removing their udev entries and links, found and
// mounted by the watcher, written by the copier behind the alarm-image writer.

#include "diskworld.h"

#include "diskfiles.h"

#include <cerrno>

#include <fcntl.h>
#include <sys/statvfs.h>
#include <unistd.h>

using namespace imagetest;

namespace {
const QString kUuid = QStringLiteral("3f0c9a52-1b7e-4c2d-9e55-7a0f3b2c1d10");
const QRgb kBlue = 0x2040d0;
const QRgb kOrange = 0xe08020;

// Takes every free block of the file system (root's reserve included), so
// that no later release of reserved space frees any.
bool fillUp(const QString& point)
{
    for (int i = 0; i < 10000; ++i) {
        struct statvfs s;
        if (::statvfs(QFile::encodeName(point).constData(), &s) != 0)
            return false;
        const qint64 free = qint64(s.f_bfree) * qint64(s.f_frsize);
        if (free == 0)
            return true;
        const int fd = ::open(QFile::encodeName(point + QStringLiteral("/filler%1").arg(i)).constData(),
                              O_WRONLY | O_CREAT | O_CLOEXEC, 0644);
        if (fd < 0)
            return errno == ENOSPC; // not even a new file fits
        qint64 chunk = free;
        while (chunk >= qint64(s.f_frsize) && ::posix_fallocate(fd, 0, chunk) != 0)
            chunk /= 2;
        ::fsync(fd);
        ::close(fd);
        if (chunk < qint64(s.f_frsize))
            return true;
    }
    return false;
}

QStringList entriesOf(const QString& dir)
{
    return QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}
} // namespace

class TstImageDisksSandbox : public QObject
{
    Q_OBJECT
private:
    std::unique_ptr<DiskWorld> m_world;

    // Plugs the stick and waits until the watcher has mounted it and the
    // copier has taken it; returns the mount point.
    void plugAndWait(LoopDisk& stick, const QString& image, const QString& uuid, QString* point)
    {
        QString error;
        QVERIFY2(stick.attach(image, &error), qPrintable(error));
        m_world->plugEntry("b8:17", uuid, stick.device());
        QTRY_VERIFY_WITH_TIMEOUT(!m_world->mountOf(uuid).isEmpty(), 20000);
        *point = m_world->mountOf(uuid);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->copier->prepath(), *point, 10000);
    }
    // plugAndWait for the test's disk; false when the case failed on the way
    // or the disk came without a mount point.
    bool plugged(LoopDisk& stick, const QString& image, QString* point)
    {
        plugAndWait(stick, image, kUuid, point);
        if (QTest::currentTestFailed())
            return false;
        return QTest::qVerify(!point->isEmpty(), "!point->isEmpty()", "", __FILE__, __LINE__);
    }

private slots:
    void initTestCase() { gDNum = 8; }
    void init()
    {
        m_world.reset(new DiskWorld);
        QString error;
        QVERIFY2(m_world->setUp(&error), qPrintable(error));
        clearFlags();
        gPicNumNG = 50;
        gPicNumOK = 50;
    }
    void cleanup() { m_world.reset(); }

    // Plugged: mounted on the first point with the options for untrusted
    // disks, told, and the images arrive in monitor_<uuid>/<day>/<sub-path>.
    void plugAndCopy()
    {
        const QString image = m_world->tmp.filePath("stick.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 32, "ext4", kUuid, "STICK", &error), qPrintable(error));
        m_world->start();
        QSignalSpy lists(m_world->watcher.get(), &DiskManager::diskInfoChange);
        LoopDisk stick;
        QString point;
        plugAndWait(stick, image, kUuid, &point);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(point, m_world->paths.mountPoints.first());
        QVERIFY(stick.mountPoints().contains(point));
        const QStringList options = DiskWorld::mountOptions(point).split(',');
        for (const char* o : {"nosuid", "nodev", "noexec"})
            QVERIFY2(options.contains(o), qPrintable(options.join(',')));
        QCOMPARE(lists.count(), 1);
        QCOMPARE(lists.at(0).at(0).value<QVector<UPanInfo>>().value(0).device, stick.device());
        QCOMPARE(m_world->states->count(), 1);

        m_world->markNg(0, 0, kBlue, 2);
        const QString dir = m_world->dayFolder(point, kUuid) + "/camera1/detect1/NG";
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir).entryList({"*.jpg"}).size(), 1, 20000);
        const QString name = QDir(dir).entryList({"*.jpg"}).first();
        QVERIFY(name.startsWith("2_"));
        QVERIFY(QFile::exists(m_world->localNg(0, 0) + "/" + name));
        const QImage img = djpeg(dir + "/" + name);
        QCOMPARE(img.size(), DiskWorld::kFrame);
        QVERIFY(plainColour(img, kBlue));
    }

    // Pulled while images are on their way: no crash, one state change, the
    // queue emptied, nothing in the bare mount point, local files still
    // written; plugged again, the copies go on in the same folders.
    void pullMidCopy()
    {
        const QString image = m_world->tmp.filePath("stick.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 32, "ext4", kUuid, "STICK", &error), qPrintable(error));
        MessageLog log;
        m_world->start();
        auto stick = std::make_unique<LoopDisk>();
        QString point;
        if (!plugged(*stick, image, &point))
            return;

        // Sixteen images for sixteen folders; the pull comes once the first is on the disk.
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 8; ++d)
                m_world->markNg(c, d, kBlue);
        QTRY_VERIFY_WITH_TIMEOUT(!filesBelow(m_world->dayFolder(point, kUuid)).isEmpty(), 20000);
        QVERIFY2(stick->shutdown(point, &error), qPrintable(error));
        m_world->pullEntry("b8:17", kUuid);

        QTRY_COMPARE_WITH_TIMEOUT(m_world->states->count(), 2, 20000);
        QCOMPARE(m_world->states->at(1).at(0).toBool(), false);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->copier->queuedPaths(), QStringList(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(stick->mountPoints().isEmpty(), 10000);
        QCOMPARE(entriesOf(point), QStringList());
        // Every image is written locally all the same.
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 8; ++d)
                QTRY_COMPARE_WITH_TIMEOUT(QDir(m_world->localNg(c, d)).entryList({"*.jpg"}).size(), 1, 20000);
        m_world->markNg(1, 7, kOrange, 3);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_world->localNg(1, 7)).entryList({"3_*.jpg"}).size(), 1, 20000);
        QVERIFY(log.count("cannot write") <= 1);
        QCOMPARE(entriesOf(point), QStringList());
        QCOMPARE(m_world->states->count(), 2);

        // Plugged again (a fresh attach, as a stick comes back).
        QVERIFY(stick->detach(&error));
        stick = std::make_unique<LoopDisk>();
        QString again;
        if (!plugged(*stick, image, &again))
            return;
        QCOMPARE(m_world->states->count(), 3);
        QCOMPARE(m_world->states->at(2).at(0).toBool(), true);
        m_world->markNg(0, 3, kOrange, 4);
        const QString dir = m_world->dayFolder(again, kUuid) + "/camera1/detect4/NG";
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir).entryList({"4_*.jpg"}).size(), 1, 20000);
        QVERIFY(plainColour(djpeg(dir + "/" + QDir(dir).entryList({"4_*.jpg"}).first()), kOrange));
    }

    // Pulled while a file on it is still open (a copy half written): the
    // mount is busy, yet the gone disk leaves its mount point, which the
    // next disk gets.
    void pulledWithAFileOpen()
    {
        const QString image = m_world->tmp.filePath("stick.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 32, "ext4", kUuid, "STICK", &error), qPrintable(error));
        m_world->start();
        LoopDisk stick;
        QString point;
        if (!plugged(stick, image, &point))
            return;
        QFile open(point + "/half-written.jpg");
        QVERIFY(open.open(QIODevice::WriteOnly));
        QVERIFY(open.write("partial") > 0);
        QVERIFY2(stick.shutdown(point, &error), qPrintable(error));
        m_world->pullEntry("b8:17", kUuid);

        QTRY_COMPARE_WITH_TIMEOUT(m_world->states->count(), 2, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(stick.mountPoints().isEmpty(), 10000);
        QCOMPARE(entriesOf(point), QStringList());
        open.close();
    }

    // A full disk: told once, the queue stays bounded, copies resume once
    // there is room again.
    void fullDisk()
    {
        const QString image = m_world->tmp.filePath("small.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 8, "ext4", kUuid, "SMALL", &error), qPrintable(error));
        MessageLog log;
        m_world->start();
        LoopDisk stick;
        QString point;
        if (!plugged(stick, image, &point))
            return;
        QVERIFY(fillUp(point));
        int mostQueued = 0;
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 8; ++d) {
                m_world->markNg(c, d, kBlue);
                mostQueued = qMax(mostQueued, m_world->copier->queuedPaths().size());
            }
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 8; ++d) {
                QTRY_COMPARE_WITH_TIMEOUT(QDir(m_world->localNg(c, d)).entryList({"*.jpg"}).size(), 1, 20000);
                mostQueued = qMax(mostQueued, m_world->copier->queuedPaths().size());
            }
        QTRY_COMPARE_WITH_TIMEOUT(m_world->copier->queuedPaths(), QStringList(), 20000);
        QVERIFY(mostQueued <= Copy2MoveDisk::kQueueLimit);
        QCOMPARE(log.count("cannot write"), 1);

        QVERIFY(QFile::remove(point + "/filler0"));
        m_world->markNg(1, 5, kOrange, 6);
        const QString dir = m_world->dayFolder(point, kUuid) + "/camera2/detect6/NG";
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir).entryList({"6_*.jpg"}).size(), 1, 20000);
        // The copier says so after the file is there.
        QTRY_COMPARE_WITH_TIMEOUT(log.count("reach the disk again"), 1, 10000);
        QCOMPARE(log.count("cannot write"), 1);
    }

    // A disk prepared to harm: thousands of day folders, names a shell would
    // take apart, a link that sorts first. The retention removes the first
    // entry only, as a link, and nothing outside the disk changes.
    void hostileDisk()
    {
        const QString image = m_world->tmp.filePath("hostile.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 64, "ext4", kUuid, "HOSTILE", &error), qPrintable(error));
        const QString outside = m_world->tmp.filePath("outside");
        QVERIFY(writeFile(outside + "/keep.txt", "precious"));
        QVERIFY(writeFile(outside + "/sub/deeper.txt", "also precious"));
        const QByteArray outsideBefore = treeChecksum(outside);
        const QString home = m_world->tmp.filePath("home");
        QVERIFY(writeFile(home + "/.profile", "home"));
        qputenv("HOME", home.toUtf8());

        const QStringList awkward{"a b", "it's", "$(touch x)", ";rm -rf ~", "-rf"};
        {
            LoopDisk prep;
            QVERIFY2(prep.attach(image, &error), qPrintable(error));
            const QString at = m_world->tmp.filePath("prep");
            QDir().mkpath(at);
            QVERIFY2(prep.mount(at, "rw", &error), qPrintable(error));
            const QString root = at + "/monitor_" + kUuid;
            for (int i = 0; i < 3000; ++i)
                QVERIFY(QDir().mkpath(root + QStringLiteral("/%1").arg(19000000 + i)));
            for (const QString& name : awkward)
                QVERIFY(writeFile(root + "/" + name + "/inner.txt", "x"));
            QVERIFY(QFile::link(outside, root + "/#first"));
            QVERIFY(prep.detach(&error));
        }

        m_world->start();
        m_world->copier->retentionDays = 31;
        LoopDisk stick;
        QString point;
        if (!plugged(stick, image, &point))
            return;
        const QString root = point + "/monitor_" + kUuid;
        const QStringList before = entriesOf(root);
        QCOMPARE(before.size(), 3006);
        QCOMPARE(before.first(), QString("#first"));

        m_world->markNg(0, 0, kBlue, 2);
        const QString dir = m_world->dayFolder(point, kUuid) + "/camera1/detect1/NG";
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir).entryList({"*.jpg"}).size(), 1, 20000);
        QStringList expected = before.mid(1);
        expected << m_world->day.toString("yyyyMMdd");
        expected.sort();
        QCOMPARE(entriesOf(root), expected);
        for (const QString& name : awkward)
            QVERIFY2(QFile::exists(root + "/" + name + "/inner.txt"), qPrintable(name));
        QCOMPARE(treeChecksum(outside), outsideBefore);
        QVERIFY(QFile::exists(home + "/.profile"));
        for (const QString& where : {QDir::currentPath(), point, root, m_world->tmp.path(), home})
            QVERIFY2(!QFile::exists(where + "/x"), qPrintable(where));
    }

    // A disk whose monitor folder is a link: not used (told once), nothing
    // written through the link.
    void linkedMonitorFolder()
    {
        const QString image = m_world->tmp.filePath("linked.img");
        QString error;
        QVERIFY2(LoopDisk::makeImage(image, 16, "ext4", kUuid, "LINKED", &error), qPrintable(error));
        const QString outside = m_world->tmp.filePath("outside2");
        QVERIFY(writeFile(outside + "/keep.txt", "precious"));
        const QByteArray outsideBefore = treeChecksum(outside);
        {
            LoopDisk prep;
            QVERIFY2(prep.attach(image, &error), qPrintable(error));
            const QString at = m_world->tmp.filePath("prep2");
            QDir().mkpath(at);
            QVERIFY2(prep.mount(at, "rw", &error), qPrintable(error));
            QVERIFY(QFile::link(outside, at + "/monitor_" + kUuid));
            QVERIFY(prep.detach(&error));
        }
        MessageLog log;
        m_world->start();
        LoopDisk stick;
        QString point;
        if (!plugged(stick, image, &point))
            return;
        m_world->markNg(0, 0, kBlue);
        m_world->markNg(1, 1, kBlue);
        QTRY_COMPARE_WITH_TIMEOUT(QDir(m_world->localNg(1, 1)).entryList({"*.jpg"}).size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(m_world->copier->queuedPaths(), QStringList(), 10000);
        // The queue empties before the copier logs why it left the disk alone.
        QTRY_COMPARE_WITH_TIMEOUT(log.count("is not used"), 1, 10000);
        QCOMPARE(treeChecksum(outside), outsideBefore);
        QVERIFY(DiskFiles::isSymlink(point + "/monitor_" + kUuid));
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstImageDisksSandbox)
#include "tst_imagedisks_sandbox.moc"
