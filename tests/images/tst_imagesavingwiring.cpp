// The one call that puts image saving into service, as the main window and
// start-up make it: folders, limits, flags, the running writer, the disk list
// handed to the copier on the GUI thread and the operator told of the disk.

#include "imagetestutil.h"

#include "copy2movedisk.h"
#include "diskmanager.h"
#include "failimagemarker.h"
#include "imagesavingwiring.h"
#include "lanstr.h"
#include "savefialimagethread.h"
#include "upaninfo.h"
#include "wizardpara.h"

#include <QTemporaryDir>
#include <QtTest>

using namespace imagetest;

class TstImageSavingWiring : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    WizardPara m_live;
    QStringList m_records;
    QStringList m_warnings;
    ImageSaving m_wired;

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        fillLanStrTable();
        registerUPanInfoMetaTypes();
        m_live = WizardPara();
        m_live.numPicNG = 3;
        m_live.numPicOK = 2;
        m_live.saveImageDays = 9;
        m_live.isUseDiskSaveImage = 1;
        gpWPara = &m_live;
        gDNum = 2;
        // The disk locations of a machine without disks.
        DiskPaths p;
        p.udevData = m_tmp.filePath("udev");
        p.byUuid = m_tmp.filePath("by-uuid");
        p.byPath = m_tmp.filePath("by-path");
        p.procMounts = m_tmp.filePath("mounts");
        p.mountPoints = QStringList{m_tmp.filePath("mnt")};
        writeFile(p.procMounts, "proc /proc proc rw 0 0\n");
        setDiskPaths(p);
        {
            QMutexLocker lock(pMutexSaveFail);
            gisSaveFail[5] = 1;
            gFailIndex[3] = 4;
        }

        ImageSavingSetup setup;
        setup.cameraFrames = {QSize(40, 30), QSize(40, 30)};
        setup.installFolder = m_tmp.filePath("install");
        setup.addRecord = [this](const QString& text, const QString& type) { m_records << type + ":" + text; };
        setup.showWarning = [this](const QString& text) { m_warnings << text; };
        setup.startDisks = true;
        m_wired = wireImageSaving(setup);
    }
    void cleanupTestCase()
    {
        m_wired.watcher->stop();
        m_wired.copier->stop();
        gpSaveFialImageThread->requestStop();
        gpSaveFialImageThread->wait();
        gpWPara = nullptr;
    }

    void mainWindowPart()
    {
        QCOMPARE(gPicNumNG, 3);
        QCOMPARE(gPicNumOK, 2);
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 8; ++d)
                for (const char* kind : {"NG", "OK"})
                    QVERIFY(QFileInfo(m_tmp.filePath(QStringLiteral("install/alarmimage/camera%1/detect%2/%3")
                                                         .arg(c)
                                                         .arg(d)
                                                         .arg(kind)))
                                .isDir());
        QVERIFY(!QFileInfo::exists(m_tmp.filePath("install/alarmimage/camera3")));
        {
            QMutexLocker lock(pMutexSaveFail);
            QCOMPARE(int(gisSaveFail[5]), 0);
            QCOMPARE(gFailIndex[3], 0);
        }
        QCOMPARE(gpSaveFialImageThread, m_wired.writer);
        QVERIFY(m_wired.writer->isRunning());
        QCOMPARE(DiskManager::_instance, m_wired.watcher);
        QCOMPARE(Copy2MoveDisk::getInstance(), m_wired.copier);
        QVERIFY(m_wired.pending);
    }

    void startupPart()
    {
        QCOMPARE(m_wired.copier->retentionDays.load(), 9);
        QVERIFY(!m_wired.copier->isStopped()); // "isUseDiskSaveImage" is 1
    }

    // A rendered and marked image goes all the way to its folder.
    void writerRuns()
    {
        renderSlot(1, 0, 0, QSize(40, 30), 0x3060c0, 2);
        m_wired.pending->setPending(1, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        const QString dir = m_tmp.filePath("install/alarmimage/camera2/detect1/NG");
        QTRY_COMPARE_WITH_TIMEOUT(QDir(dir).entryList({"*.jpg"}).size(), 1, 10000);
        QVERIFY(QDir(dir).entryList({"*.jpg"}).first().startsWith("2_"));
    }

    // The watcher's list reaches the copier on the GUI thread; the copier's
    // state change becomes an operation record, and a warning when asked for.
    void diskNotices_data()
    {
        QTest::addColumn<int>("lostAlarm");
        QTest::addColumn<QStringList>("warnings");
        QTest::newRow("lost-disk warning on") << 1 << QStringList{QString::fromUtf8("警告：存图磁盘已拔出或是\n接触不良，请确认！")};
        QTest::newRow("lost-disk warning off") << 0 << QStringList{};
    }
    void diskNotices()
    {
        QFETCH(int, lostAlarm);
        QFETCH(QStringList, warnings);
        m_live.isDiskLostAlarm = lostAlarm;
        m_records.clear();
        m_warnings.clear();
        const QString mnt = m_tmp.filePath("usb");
        QVector<UPanInfo> list{UPanInfo{"AB-12", {}, "S", "/dev/sdz1", {}, "usb", mnt}};
        // Emitted from another thread, as the watcher's loop does.
        QThread* t = QThread::create([&] { emit m_wired.watcher->diskInfoChange(list); });
        t->start();
        t->wait();
        delete t;
        QTRY_COMPARE_WITH_TIMEOUT(m_wired.copier->prepath(), mnt, 5000);
        QCOMPARE(m_records, QStringList{QString::fromUtf8("info:存图磁盘已经插入")});
        t = QThread::create([&] { emit m_wired.watcher->diskInfoChange({}); });
        t->start();
        t->wait();
        delete t;
        QTRY_COMPARE_WITH_TIMEOUT(m_wired.copier->prepath(), QString(), 5000);
        QCOMPARE(m_records, (QStringList{QString::fromUtf8("info:存图磁盘已经插入"),
                                         QString::fromUtf8("info:存图磁盘已拔出或是接触不良")}));
        QCOMPARE(m_warnings, warnings);
    }

    // A second call changes nothing.
    void wiredOnce()
    {
        MessageLog log;
        ImageSavingSetup setup;
        const ImageSaving again = wireImageSaving(setup);
        QCOMPARE(again.writer, m_wired.writer);
        QCOMPARE(log.count("wired already"), 1);
    }
};

QTEST_GUILESS_MAIN(TstImageSavingWiring)
#include "tst_imagesavingwiring.moc"
