// Image saving end to end in the sandbox: a failed cycle of the engine, whose
// views render into the fail-image buffers, written by the writer within the
// folder limit and copied onto a loop disk the watcher found; and the writer
// on a tiny, full tmpfs.

#include "diskworld.h"
#include "enginerig.h"

#include "lanstr.h"

#include <QProcess>

using namespace imagetest;

namespace {
const QString kUuid = QStringLiteral("a11ce5e0-77aa-4bbb-8ccc-0123456789ab");
}

// A tmpfs of 4 MB on the sandbox's /tmp, unmounted again at the end.
struct TinyDisk
{
    QTemporaryDir tmp;
    QString path = tmp.filePath("tiny");
    bool mounted()
    {
        return tmp.isValid() && CorvaneSandbox::isTmpfs(tmp.path()) && QDir().mkpath(path)
               && QProcess::execute("mount", {"-t", "tmpfs", "-o", "size=4m", "corvane-tiny", path}) == 0;
    }
    ~TinyDisk() { QProcess::execute("umount", {path}); }
};

class TstImageSavingSandbox : public QObject
{
    Q_OBJECT
private:
    WizardPara m_live;
    WizardPara m_bak;

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gpWPara = &m_live;
        gpWParaBak = &m_bak;
    }
    void cleanupTestCase()
    {
        gpWPara = nullptr;
        gpWParaBak = nullptr;
    }
    void init() { clearFlags(); }

    void failedCycleReachesTheDisk()
    {
        DiskWorld world;
        QString error;
        QVERIFY2(world.setUp(&error), qPrintable(error));
        const QString image = world.tmp.filePath("stick.img");
        QVERIFY2(LoopDisk::makeImage(image, 32, "ext4", kUuid, "STICK", &error), qPrintable(error));
        cavityNgPulseSettings(m_live, 5);
        gPicNumNG = m_live.numPicNG; // as the main window copies it
        gPicNumOK = m_live.numPicOK;
        world.start(1);

        LoopDisk stick;
        QVERIFY2(stick.attach(image, &error), qPrintable(error));
        world.plugEntry("b8:17", kUuid, stick.device());
        QTRY_VERIFY_WITH_TIMEOUT(!world.mountOf(kUuid).isEmpty(), 20000);
        const QString point = world.mountOf(kUuid);
        QTRY_COMPARE_WITH_TIMEOUT(world.copier->prepath(), point, 10000);

        // Six earlier images in the local NG folder of camera 1, detect 2.
        const QString local = world.localNg(0, 1);
        for (int i = 0; i < 6; ++i) {
            QVERIFY(writeFile(local + QStringLiteral("/earlier%1.jpg").arg(i), "x"));
            setMtime(local + QStringLiteral("/earlier%1.jpg").arg(i), 1600000000 + i);
        }

        EngineRig rig(1, DiskWorld::kFrame, world.tmp.filePath("count.ini"));
        rig.failCavityCheck(1000);
        QCOMPARE(rig.views[0]->failImages, QStringList{"save1.0"});

        QTRY_COMPARE_WITH_TIMEOUT(QDir(local).entryList({"2_*.jpg"}).size(), 1, 20000);
        const QString name = QDir(local).entryList({"2_*.jpg"}).first();
        // Within the limit of 5: the four newest earlier images and the new one.
        QCOMPARE(QDir(local).entryList({"*.jpg"}, QDir::Files, QDir::Name),
                 (QStringList{name, "earlier2.jpg", "earlier3.jpg", "earlier4.jpg", "earlier5.jpg"}));
        const QString onDisk = world.dayFolder(point, kUuid) + "/camera1/detect2/NG/" + name;
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(onDisk), 20000);
        const QImage img = djpeg(onDisk);
        QCOMPARE(img.size(), DiskWorld::kFrame);
        QVERIFY(plainColour(img, RenderingView::kNgColour));
        QVERIFY(plainColour(djpeg(local + "/" + name), RenderingView::kNgColour));
    }

    // A tiny tmpfs that is full: the writer skips and says so once, and
    // writes again once there is room.
    void fullLocalDisk()
    {
        TinyDisk disk;
        QVERIFY(disk.mounted());
        const QString tiny = disk.path;

        gDNum = 2;
        gPicNumNG = 10;
        SaveFialImageThread::Layout layout;
        layout.frames = {DiskWorld::kFrame, DiskWorld::kFrame};
        layout.folders = makeAlarmImageFolders(tiny + "/install", 2);
        SaveFialImageThread writer(layout);
        writer.setPauses(10, 1000);
        writer.setFreeSpaceReserve(1024 * 1024);
        writer.setCopierHook(nullptr);
        MessageLog log;
        writer.start();

        {
            QFile filler(tiny + "/filler");
            QVERIFY(filler.open(QIODevice::WriteOnly));
            QVERIFY(filler.write(QByteArray(3584 * 1024, 'x')) > 0);
        }
        QVERIFY(DiskFiles::freeBytes(tiny) < 1024 * 1024);
        auto waiting = [](int c, int d) {
            QMutexLocker lock(pMutexSaveFail);
            return std::any_of(gFailPictures.begin(), gFailPictures.end(),
                               [&](const FailPicture& p) { return p.camera == c && p.detect == d; });
        };
        renderSlot(0, 0, 0, DiskWorld::kFrame, 0x808080);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(0, 0), 10000);
        renderSlot(1, 1, 0, DiskWorld::kFrame, 0x808080);
        FailImageMarker().setPending(1, 1, false, true, QDateTime::currentMSecsSinceEpoch());
        QTRY_VERIFY_WITH_TIMEOUT(!waiting(1, 1), 10000);
        QCOMPARE(log.count("images are skipped"), 1);
        QCOMPARE(filesBelow(tiny + "/install"), QStringList());

        QVERIFY(QFile::remove(tiny + "/filler"));
        renderSlot(0, 1, 0, DiskWorld::kFrame, 0x2060a0, 7);
        FailImageMarker().setPending(0, 1, false, true, QDateTime::currentMSecsSinceEpoch());
        QTRY_COMPARE_WITH_TIMEOUT(QDir(layout.folders.at(failImageIndex(0, 1, 0))).entryList({"7_*.jpg"}).size(), 1,
                                  10000);
        QCOMPARE(log.count("images are skipped"), 1);
        QCOMPARE(log.count("written again"), 1);
        writer.requestStop();
        QVERIFY(writer.wait(10000));
    }

    // A folder at its limit on a nearly full disk: the oldest image makes
    // room for the new one, which is written; nothing is skipped.
    void fullDiskFolderAtItsLimitRotates()
    {
        TinyDisk disk;
        QVERIFY(disk.mounted());
        const QString tiny = disk.path;

        gDNum = 2;
        gPicNumNG = 3;
        SaveFialImageThread::Layout layout;
        layout.frames = {DiskWorld::kFrame};
        layout.folders = makeAlarmImageFolders(tiny + "/install", 1);
        const QString ng = layout.folders.at(failImageIndex(0, 0, 0));
        // The folder full to its limit with 1 MB images, the disk below the reserve.
        for (int i = 0; i < 3; ++i) {
            const QString old = ng + QStringLiteral("/old%1.jpg").arg(i);
            QVERIFY(writeFile(old, QByteArray(1024 * 1024, 'x')));
            setMtime(old, 1600000000 + i);
        }
        QVERIFY(writeFile(tiny + "/filler", QByteArray(512 * 1024, 'x')));
        QVERIFY(DiskFiles::freeBytes(tiny) < 1024 * 1024);

        SaveFialImageThread writer(layout);
        writer.setPauses(10, 1000);
        writer.setFreeSpaceReserve(1024 * 1024);
        writer.setCopierHook(nullptr);
        MessageLog log;
        renderSlot(0, 0, 0, DiskWorld::kFrame, 0x808080, 4);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(writer.writePass());
        const QStringList left = QDir(ng).entryList({"*.jpg"}, QDir::Files, QDir::Name);
        QCOMPARE(left.size(), 3);
        QCOMPARE(left.filter(QRegularExpression("^4_")).size(), 1);
        QVERIFY(!left.contains("old0.jpg"));
        QVERIFY(left.contains("old1.jpg") && left.contains("old2.jpg"));
        QCOMPARE(log.count("images are skipped"), 0);
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstImageSavingSandbox)
#include "tst_imagesaving_sandbox.moc"
