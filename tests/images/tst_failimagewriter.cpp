// The alarm-image writer: buffers rendered as the views render them, marked
// through the cycle's hand-over, written as JPEG files (decoded with djpeg)
// into the right folder with the right name, pruned to the folder's limit and
// handed to the copier and the platform link in that order.

#include "atomicfile.h"
#include "atomicfiledoor.h"
#include "diskdoor.h"
#include "enginerig.h"

#include "copy2movedisk.h"
#include "cycleservices.h"
#include "diskpaths.h"
#include "failimages.h"
#include "reportgate.h"
#include "residentsize.h"
#include "imagesavingwiring.h"
#include "lanstr.h"
#include "savefialimagethread.h"
#include "writegate.h"
#include "writerregistry.h"
#include "wizardpara.h"

#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <thread>

using namespace imagetest;

namespace {
const QSize kFrame(64, 48);
const QRgb kRed = 0xe01010;
const QRgb kGreen = 0x10d020;
const QRgb kBlue = 0x1030e0;
const QString kTimeName = QStringLiteral("\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d");

QStringList g_calls; // copier and platform hand-offs in order
QMutex g_callsMutex;

void recordCall(const QString& call);

// The platform hook records each picture handed to it.
void installRecordingHook()
{
    SaveFialImageThread::setPictureHook([](int c, int d, bool isOK, const QString& path) {
        recordCall(QStringLiteral("platform %1 %2 %3 %4").arg(c).arg(d).arg(isOK ? "ok" : "ng", path));
    });
}

void recordCall(const QString& call)
{
    QMutexLocker lock(&g_callsMutex);
    g_calls << call;
}
QStringList takeCalls()
{
    QMutexLocker lock(&g_callsMutex);
    const QStringList out = g_calls;
    g_calls.clear();
    return out;
}

QStringList jpegsIn(const QString& dir)
{
    return QDir(dir).entryList({QStringLiteral("*.jpg"), QStringLiteral("*.JPG")}, QDir::AllEntries | QDir::System,
                               QDir::Name);
}

// Every entry of a folder that bears a picture's name, hidden ones too, with
// its bytes.
QMap<QString, QByteArray> picturesIn(const QString& dir)
{
    QMap<QString, QByteArray> out;
    for (const QString& name : QDir(dir).entryList({QStringLiteral("*.jpg")}, QDir::Files | QDir::Hidden | QDir::System)) {
        QFile f(QDir(dir).filePath(name));
        out.insert(name, f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("unreadable"));
    }
    return out;
}

} // namespace

class TstFailImageWriter : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_tmp;
    WizardPara m_live;
    WizardPara m_bak;
    std::unique_ptr<QTemporaryDir> m_install;
    QVector<QString> m_folders;
    std::unique_ptr<SaveFialImageThread> m_writer;

    QString folder(int camera, int detect, int slot) const { return m_folders.value(failImageIndex(camera, detect, slot)); }

    void makeWriter(int cameras, const QString& installName = QString(), QSize frame = kFrame)
    {
        m_writer.reset();
        if (installName.isEmpty()) {
            m_install.reset(new QTemporaryDir(m_tmp.filePath(QStringLiteral("install-XXXXXX"))));
        } else {
            m_install.reset(new QTemporaryDir(m_tmp.filePath(installName)));
        }
        QVERIFY(m_install->isValid());
        SaveFialImageThread::Layout layout;
        layout.frames = QVector<QSize>(cameras, frame);
        m_folders = layout.folders = makeAlarmImageFolders(m_install->path(), cameras);
        m_writer.reset(new SaveFialImageThread(layout));
        m_writer->setPauses(0, 1000);
        m_writer->setFreeSpaceReserve(0);
        m_writer->setCopierHook([](const QString& dir, const QString& name, const QImage& image) {
            recordCall(QStringLiteral("copier %1 %2 %3x%4 %5")
                           .arg(dir, name)
                           .arg(image.width())
                           .arg(image.height())
                           .arg(image.pixel(5, 5) & 0xffffff, 6, 16, QLatin1Char('0')));
        });
        takeCalls();
    }

    // The writer started and held on its first file, a picture of camera
    // 1's detect, as a disk that stalls holds it, until the gate opens.
    bool startHeldOn(WriteGate& disk, int detect)
    {
        m_writer->setCopierHook([&disk](const QString&, const QString&, const QImage&) { disk.hold(); });
        renderSlot(0, detect, 0, kFrame, kBlue, 1);
        FailImageMarker().setPending(0, detect, false, true, QDateTime::currentMSecsSinceEpoch());
        m_writer->start();
        return disk.waitEntered(30000);
    }
    // What camera 1's detect 2 holds before a case: the picture of an alarm
    // (red, ROI 2), of a failure without one, or an OK picture (green),
    // marked at `at` and written by the writer's pass.
    enum class First { Alarm, Failure, Ok };
    void writeFirst(FailImageMarker& marker, First first, qint64 at)
    {
        const bool ok = first == First::Ok;
        renderSlot(0, 1, ok ? 1 : 0, kFrame, ok ? kGreen : kRed, ok ? 0 : 2);
        if (first == First::Alarm)
            marker.setAlarmPending(0, 1, at);
        else
            marker.setPending(0, 1, ok, !ok, at);
        QVERIFY(m_writer->writePass());
    }
    // At the end of the scope the gate opens and the writer stops.
    auto letGoAtTheEnd(WriteGate& disk)
    {
        return qScopeGuard([this, &disk] {
            disk.open();
            m_writer->requestStop();
            m_writer->wait(30000);
        });
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_tmp.isValid());
        DiskDoor::install();
        fillLanStrTable();
        m_live = WizardPara();
        gpWPara = &m_live;
        gpWParaBak = &m_bak;
        gDNum = 2;
        installRecordingHook();
    }
    void cleanupTestCase()
    {
        m_writer.reset();
        SaveFialImageThread::setPictureHook(nullptr);
        gpWPara = nullptr;
        gpWParaBak = nullptr;
    }
    void init()
    {
        clearFlags();
        gPicNumNG = 5;
        gPicNumOK = 5;
        gDNum = 2;
    }

    // The writer's own pass goes through the same door to the disk as the
    // synced writes: a picture the door refuses is not written, and said;
    // the door is asked with the picture's path.
    void aPictureTheDoorRefusesIsNotWritten()
    {
        makeWriter(1);
        QStringList asked;
        AtomicFile::setDoor([&asked](const QString& path) {
            asked << path;
            return ENOSPC;
        });
        const auto noDoor = qScopeGuard([] { AtomicFile::setDoor({}); });
        renderSlot(0, 1, 0, kFrame, kRed, 1);
        FailImageMarker().setPending(0, 1, false, true, QDateTime::currentMSecsSinceEpoch());
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^alarm images: not written: .*"));
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)), QStringList());
        QCOMPARE(asked.size(), 1);
        QVERIFY2(asked.first().startsWith(folder(0, 1, 0) + "/"), qPrintable(asked.first()));
    }

    // A power cut, or a kill, while a picture's bytes wait for the disk (a
    // disk that stalls): every picture of the folder is as it was before,
    // byte for byte, and no empty or torn file bears a picture's name; what
    // the write left beside its place is only what the start removes. Once
    // the bytes go, the new picture is whole. For each kind of file that goes
    // into a folder, on the writer's own pass and on the counter writer's
    // turn (which leaves OK pictures to the pass).
    void aCutInTheMiddleOfAWriteLeavesEveryPictureWhole_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<bool>("counterWriter");
        for (const char* kind : {"a failure's first picture", "the clearing's stamp", "the re-check's picture"}) {
            QTest::newRow(qPrintable(QStringLiteral("%1, on the writer's pass").arg(QLatin1String(kind)))) << kind << false;
            QTest::newRow(qPrintable(QStringLiteral("%1, on the counter writer's turn").arg(QLatin1String(kind))))
                << kind << true;
        }
        QTest::newRow("an OK picture, on the writer's pass") << "an OK picture" << false;
    }
    void aCutInTheMiddleOfAWriteLeavesEveryPictureWhole()
    {
        QFETCH(QString, kind);
        QFETCH(bool, counterWriter);
        makeWriter(1);
        const bool ok = kind == QLatin1String("an OK picture");
        const bool alarm = kind == QLatin1String("the clearing's stamp") || kind == QLatin1String("the re-check's picture");
        const QString dir = folder(0, 1, ok ? 1 : 0);
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch() + 400;
        // What the folder holds before: a failure's picture (an alarm's, for
        // its clearing), or an OK picture.
        FailImageMarker marker;
        writeFirst(marker, alarm ? First::Alarm : ok ? First::Ok : First::Failure, tenOClock);
        if (QTest::currentTestFailed())
            return;
        const QMap<QString, QByteArray> before = picturesIn(dir);
        QCOMPARE(before.size(), 1);

        // The new one; a re-check's picture held, not its clearing's stamp
        // before it (the clearing's second is in the re-check's name, not in
        // the failure's).
        DiskDoor::Hold disk(kind == QLatin1String("the re-check's picture") ? QStringLiteral("10.00.3")
                                                                            : QStringLiteral(".jpg"),
                            DiskDoor::Meets::Bytes);
        if (alarm) {
            const bool recheck = kind == QLatin1String("the re-check's picture");
            renderSlot(0, 1, 0, kFrame, kBlue); // the stamp
            if (recheck)
                renderSlot(0, 1, 1, kFrame, kGreen);
            marker.setAlarmCleared(0, 1, recheck, tenOClock + 30000);
        } else {
            renderSlot(0, 1, ok ? 1 : 0, kFrame, kBlue, ok ? 0 : 3);
            marker.setPending(0, 1, ok, !ok, tenOClock + 60000);
        }
        std::thread writer([this, counterWriter] {
            if (counterWriter)
                m_writer->writeWaitingNgPictures();
            else
                m_writer->writePass();
        });
        const auto joined = qScopeGuard([&] {
            disk.letGo();
            if (writer.joinable())
                writer.join();
        });
        QVERIFY2(disk.waitEntered(30000), "the picture's bytes never came to the disk");
        const QString cut = m_tmp.filePath(QStringLiteral("cut-%1").arg(QString::fromLatin1(QTest::currentDataTag())).replace(' ', '-'));
        QString error;
        QVERIFY2(DiskDoor::cut(dir, cut, &error), qPrintable(error));
        disk.letGo();
        writer.join();

        // The cut shows every picture whole: as it was, or as the writes
        // leave it; none is lost.
        const QMap<QString, QByteArray> atTheCut = picturesIn(cut), after = picturesIn(dir);
        QStringList torn;
        const auto holds = [](const QMap<QString, QByteArray>& folder, const QString& name, const QByteArray& bytes) {
            return folder.contains(name) && folder.value(name) == bytes;
        };
        for (auto it = atTheCut.cbegin(); it != atTheCut.cend(); ++it)
            if (!holds(before, it.key(), it.value()) && !holds(after, it.key(), it.value()))
                torn << QStringLiteral("%1 (%2 bytes)").arg(it.key()).arg(it.value().size());
        QVERIFY2(torn.isEmpty(), qPrintable(QStringLiteral("torn at the cut: ") + torn.join(' ')));
        for (const QString& name : before.keys())
            QVERIFY2(atTheCut.contains(name), qPrintable(name + " lost at the cut"));
        // Beside them only what the start removes.
        AtomicFile::removeLeftovers(cut);
        QCOMPARE(QDir(cut).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList(atTheCut.keys()));

        // Once the bytes went: the new picture whole, the others as they were.
        const QStringList now = jpegsIn(dir);
        if (kind == QLatin1String("the clearing's stamp")) {
            QCOMPARE(now, QStringList(before.keys()));
            QVERIFY(plainColour(djpeg(dir + "/" + now.first()), kBlue));
            return;
        }
        QCOMPARE(now.size(), 2);
        const QString old = before.firstKey();
        QVERIFY(now.contains(old));
        QVERIFY(plainColour(djpeg(dir + "/" + old), alarm ? kBlue : ok ? kGreen : kRed));
        const QString added = now.at(now.indexOf(old) == 0 ? 1 : 0);
        QVERIFY2(plainColour(djpeg(dir + "/" + added), alarm ? kGreen : kBlue), qPrintable(added));
    }

    // The disk fills up in the middle of a clearing's stamp: the failure's
    // picture stays as it was, and the refusal is logged.
    void aFullDiskInTheMiddleOfAClearingLeavesThePictureWhole_data()
    {
        QTest::addColumn<bool>("counterWriter");
        QTest::newRow("on the writer's pass") << false;
        QTest::newRow("on the counter writer's turn") << true;
    }
    void aFullDiskInTheMiddleOfAClearingLeavesThePictureWhole()
    {
        QFETCH(bool, counterWriter);
        makeWriter(1);
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch() + 400;
        FailImageMarker marker;
        writeFirst(marker, First::Alarm, tenOClock);
        if (QTest::currentTestFailed())
            return;
        const QString dir = folder(0, 1, 0);
        const QMap<QString, QByteArray> before = picturesIn(dir);
        QCOMPARE(before.size(), 1);

        DiskDoor::Refuse full(QStringLiteral(".jpg"), ENOSPC, DiskDoor::Meets::Bytes);
        renderSlot(0, 1, 0, kFrame, kBlue); // the stamp
        marker.setAlarmCleared(0, 1, false, tenOClock + 30000);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^alarm images: not written: .*"));
        if (counterWriter)
            m_writer->writeWaitingNgPictures();
        else
            QVERIFY(m_writer->writePass());
        QVERIFY(full.refused() > 0);
        QVERIFY2(picturesIn(dir) == before, qPrintable(jpegsIn(dir).join(' ')));
        QVERIFY(plainColour(djpeg(dir + "/" + before.firstKey()), kRed));
        // Nothing torn beside it either.
        QCOMPARE(QDir(dir).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot),
                 QStringList(before.keys()));
    }

    // Which folder, which name, which colour, which hand-offs.
    void folderChoice_data()
    {
        QTest::addColumn<bool>("ng");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("failRoi");
        QTest::addColumn<int>("numNG");
        QTest::addColumn<int>("numOK");
        QTest::addColumn<QStringList>("ngColours"); // files of the NG folder in name order
        QTest::addColumn<QStringList>("okColours");
        QTest::addColumn<QString>("prefix");
        QTest::addColumn<QStringList>("reported"); // platform isOK per file, in order

        QTest::newRow("NG alone, ROI 3 failed first") << true << false << 3 << 5 << 5 << QStringList{"red"}
                                                      << QStringList{} << "3_" << QStringList{"ng"};
        QTest::newRow("OK alone") << false << true << 0 << 5 << 5 << QStringList{} << QStringList{"green"} << ""
                                  << QStringList{"ok"};
        QTest::newRow("both: the OK image follows into the NG folder") << true << true << 2 << 5 << 5
                                                                       << QStringList{"red", "green"} << QStringList{}
                                                                       << "2_" << QStringList{"ng", "ok"};
        QTest::newRow("both with no NG images kept: the OK image alone, to OK") << true << true << 2 << 0 << 5
                                                                               << QStringList{} << QStringList{"green"}
                                                                               << "" << QStringList{"ok"};
        QTest::newRow("OK alone with no OK images kept: nothing") << false << true << 0 << 5 << 0 << QStringList{}
                                                                  << QStringList{} << "" << QStringList{};
        QTest::newRow("NG alone with no NG images kept: nothing") << true << false << 4 << 0 << 5 << QStringList{}
                                                                  << QStringList{} << "" << QStringList{};
    }
    void folderChoice()
    {
        QFETCH(bool, ng);
        QFETCH(bool, ok);
        QFETCH(int, failRoi);
        QFETCH(int, numNG);
        QFETCH(int, numOK);
        QFETCH(QStringList, ngColours);
        QFETCH(QStringList, okColours);
        QFETCH(QString, prefix);
        QFETCH(QStringList, reported);

        gPicNumNG = numNG;
        gPicNumOK = numOK;
        makeWriter(2);
        // Camera 2, detect 2: the views render, then the cycle hands over.
        renderSlot(1, 1, 0, kFrame, kRed, ng ? failRoi : 0);
        renderSlot(1, 1, 1, kFrame, kGreen);
        FailImageMarker().setPending(1, 1, ok, ng, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());

        const QMap<QString, QRgb> colours{{"red", kRed}, {"green", kGreen}};
        const QStringList ngFiles = jpegsIn(folder(1, 1, 0));
        const QStringList okFiles = jpegsIn(folder(1, 1, 1));
        QCOMPARE(ngFiles.size(), ngColours.size());
        QCOMPARE(okFiles.size(), okColours.size());
        QStringList written;
        for (int i = 0; i < ngFiles.size(); ++i) {
            written << folder(1, 1, 0) + "/" + ngFiles.at(i);
            // The OK image beside a failure's is the re-check's: "_OK" after its time.
            const QString recheck = ngColours.at(i) == "green" ? "_OK" : "";
            QVERIFY2(QRegularExpression("^" + prefix + kTimeName + recheck + "\\.jpg$").match(ngFiles.at(i)).hasMatch(),
                     qPrintable(ngFiles.at(i)));
            const QImage img = djpeg(written.last());
            QCOMPARE(img.size(), kFrame);
            QVERIFY2(plainColour(img, colours.value(ngColours.at(i))), qPrintable(ngFiles.at(i)));
        }
        for (int i = 0; i < okFiles.size(); ++i) {
            written << folder(1, 1, 1) + "/" + okFiles.at(i);
            QVERIFY2(QRegularExpression("^" + prefix + kTimeName + "\\.jpg$").match(okFiles.at(i)).hasMatch(),
                     qPrintable(okFiles.at(i)));
            const QImage img = djpeg(written.last());
            QCOMPARE(img.size(), kFrame);
            QVERIFY(plainColour(img, colours.value(okColours.at(i))));
        }

        // Per file: the copier first (folder, name without ".jpg", the image),
        // then the platform (camera, detect, isOK, path).
        const QStringList calls = takeCalls();
        QCOMPARE(calls.size(), 2 * reported.size());
        for (int i = 0; i < reported.size(); ++i) {
            const QString path = written.at(i);
            const QFileInfo fi(path);
            const QRgb colour = colours.value(i < ngColours.size() ? ngColours.at(i) : okColours.at(i - ngColours.size()));
            QCOMPARE(calls.at(2 * i), QStringLiteral("copier %1 %2 64x48 %3")
                                          .arg(fi.absolutePath(), fi.completeBaseName())
                                          .arg(colour, 6, 16, QLatin1Char('0')));
            QCOMPARE(calls.at(2 * i + 1), QStringLiteral("platform 1 1 %1 %2").arg(reported.at(i), path));
        }
        // Every picture is taken and the failing-ROI number released with the NG image.
        QMutexLocker lock(pMutexSaveFail);
        QVERIFY(gFailPictures.empty());
        QCOMPARE(int(gisSaveFail[failImageIndex(1, 1, 0)]), 0);
        QCOMPARE(int(gisSaveFail[failImageIndex(1, 1, 1)]), 0);
        if (ng && numNG > 0)
            QCOMPARE(gFailIndex[1 * 8 + 1], 0);
    }

    // Failures marked while the writer is held (a disk that stalls) and
    // written long after: each file is named from its failure's time, with
    // its failing ROI before it; the OK image of a failure's pair (a
    // re-check's) with "_OK" after its clearing's time, a name no failure's
    // picture has.
    // marks: "camera detect seconds-after-10:00 roi kind" (ng, ok, pair, alarm);
    // files: "camera detect slot-folder name".
    void namedFromTheFailuresTime_data()
    {
        QTest::addColumn<QStringList>("marks");
        QTest::addColumn<QStringList>("files");
        QTest::newRow("three failures minutes apart")
            << QStringList{"0 0 0 2 ng", "0 1 90 0 ng", "1 0 185 1 ng"}
            << QStringList{"0 0 0 2_2026-03-02_10.00.00", "0 1 0 2026-03-02_10.01.30", "1 0 0 1_2026-03-02_10.03.05"};
        QTest::newRow("a pair at the end of a minute")
            << QStringList{"1 1 59 3 pair"} << QStringList{"1 1 0 3_2026-03-02_10.00.59", "1 1 0 3_2026-03-02_10.00.59_OK"};
        QTest::newRow("an OK image alone") << QStringList{"0 0 3600 0 ok"} << QStringList{"0 0 1 2026-03-02_11.00.00"};
        QTest::newRow("an alarm's NG image and a failure")
            << QStringList{"0 1 10 4 alarm", "1 0 125 0 ng"}
            << QStringList{"0 1 0 4_2026-03-02_10.00.10", "1 0 0 2026-03-02_10.02.05"};
        // The clearing stamped into the alarm's picture before the alarm's
        // own file was written (the disk stalled all along): one NG picture,
        // of the failure's time; a re-check's OK image beside it at its own.
        QTest::newRow("an alarm passed before its file was written")
            << QStringList{"0 1 10 4 alarm", "0 1 70 4 cleared"} << QStringList{"0 1 0 4_2026-03-02_10.00.10"};
        QTest::newRow("an alarm re-checked good before its file was written")
            << QStringList{"1 0 10 2 alarm", "1 0 95 2 recheck"}
            << QStringList{"1 0 0 2_2026-03-02_10.00.10", "1 0 0 2_2026-03-02_10.01.35_OK"};
        QTest::newRow("an alarm passed after its file was written")
            << QStringList{"0 1 10 4 alarm", "write", "0 1 70 4 cleared"}
            << QStringList{"0 1 0 4_2026-03-02_10.00.10"};
        // A detect that fails again before the writer took its last picture:
        // each failure keeps its own, named from its own time.
        QTest::newRow("a detect failing twice")
            << QStringList{"0 1 10 4 ng", "0 1 75 3 ng"}
            << QStringList{"0 1 0 3_2026-03-02_10.01.15", "0 1 0 4_2026-03-02_10.00.10"};
        QTest::newRow("an alarm passed, then another")
            << QStringList{"0 1 10 4 alarm", "0 1 70 4 cleared", "0 1 130 2 alarm"}
            << QStringList{"0 1 0 2_2026-03-02_10.02.10", "0 1 0 4_2026-03-02_10.00.10"};
        QTest::newRow("an alarm re-checked good, then a failure")
            << QStringList{"1 0 10 2 alarm", "1 0 95 2 recheck", "1 0 200 3 ng"}
            << QStringList{"1 0 0 2_2026-03-02_10.00.10", "1 0 0 2_2026-03-02_10.01.35_OK", "1 0 0 3_2026-03-02_10.03.20"};
        QTest::newRow("an alarm passed after its file was written, then another")
            << QStringList{"0 1 10 4 alarm", "write", "0 1 70 4 cleared", "0 1 130 2 alarm"}
            << QStringList{"0 1 0 2_2026-03-02_10.02.10", "0 1 0 4_2026-03-02_10.00.10"};
        // A name is never one another file of the folder has: a failure in
        // the second after a re-check's clearing, two failures of one area in
        // one second (the NG pulse), two OK pictures in one second each keep
        // a file of their own.
        QTest::newRow("a failure a second after a re-check")
            << QStringList{"1 0 10 2 alarm", "1 0 95 2 recheck", "1 0 96 2 ng"}
            << QStringList{"1 0 0 2_2026-03-02_10.00.10", "1 0 0 2_2026-03-02_10.01.35_OK", "1 0 0 2_2026-03-02_10.01.36"};
        QTest::newRow("a failure in the second of a re-check")
            << QStringList{"1 0 10 2 alarm", "1 0 95 2 recheck", "1 0 95 2 ng"}
            << QStringList{"1 0 0 2_2026-03-02_10.00.10", "1 0 0 2_2026-03-02_10.01.35", "1 0 0 2_2026-03-02_10.01.35_OK"};
        QTest::newRow("two failures of one area in one second")
            << QStringList{"0 1 10 4 ng", "0 1 10 4 ng"}
            << QStringList{"0 1 0 4_2026-03-02_10.00.10", "0 1 0 4_2026-03-02_10.00.10_2"};
        QTest::newRow("two failures of one area in one second, the first written")
            << QStringList{"0 1 10 4 ng", "write", "0 1 10 4 ng"}
            << QStringList{"0 1 0 4_2026-03-02_10.00.10", "0 1 0 4_2026-03-02_10.00.10_2"};
        QTest::newRow("two OK pictures in one second")
            << QStringList{"0 0 3600 0 ok", "write", "0 0 3600 0 ok"}
            << QStringList{"0 0 1 2026-03-02_11.00.00", "0 0 1 2026-03-02_11.00.00_2"};
    }
    void namedFromTheFailuresTime()
    {
        QFETCH(QStringList, marks);
        QFETCH(QStringList, files);
        makeWriter(2);
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
        for (const QString& m : qAsConst(marks)) {
            if (m == "write") {
                QVERIFY(m_writer->writePass());
                continue;
            }
            const QStringList f = m.split(' ');
            const int c = f[0].toInt(), d = f[1].toInt();
            const QString kind = f[4];
            FailImageMarker marker;
            const qint64 at = tenOClock + f[2].toLongLong() * 1000 + 400;
            // A new failure's picture, as the cycle renders it; a clearing
            // only stamps the one in the buffer.
            if (kind != "ok")
                renderSlot(c, d, 0, kFrame, kRed, f[3].toInt());
            if (kind == "ok" || kind == "pair" || kind == "recheck")
                renderSlot(c, d, 1, kFrame, kGreen);
            if (kind == "alarm")
                marker.setAlarmPending(c, d, at);
            else if (kind == "cleared" || kind == "recheck")
                marker.setAlarmCleared(c, d, kind == "recheck", at);
            else
                marker.setPending(c, d, kind != "ng", kind != "ok", at);
        }
        // The writer takes them only now, long after every failure.
        QVERIFY(m_writer->writePass());
        QStringList written;
        for (int c = 0; c < 2; ++c)
            for (int d = 0; d < 2; ++d)
                for (int slot = 0; slot < 2; ++slot)
                    for (const QString& name : jpegsIn(folder(c, d, slot)))
                        written << QStringLiteral("%1 %2 %3 %4").arg(c).arg(d).arg(slot).arg(name.chopped(4));
        QCOMPARE(written, files);
    }

    // The folder keeps `limit` files: the oldest by modification time go.
    void pruning_data()
    {
        QTest::addColumn<int>("limit");
        QTest::addColumn<int>("existing");
        QTest::addColumn<int>("remaining"); // .jpg files after the new one
        QTest::newRow("limit 1: every earlier image goes") << 1 << 5 << 1;
        QTest::newRow("fewer than the limit: nothing goes") << 10 << 5 << 6;
        QTest::newRow("limit reached exactly") << 10 << 10 << 10;
        QTest::newRow("over the limit") << 10 << 12 << 10;
        QTest::newRow("5000 files at limit 10") << 10 << 5000 << 10;
    }
    void pruning()
    {
        QFETCH(int, limit);
        QFETCH(int, existing);
        QFETCH(int, remaining);
        gPicNumNG = limit;
        makeWriter(1);
        const QString dir = folder(0, 0, 0);
        // Names and ages disagree: age decides. Every seventh name is in capitals.
        QMap<qint64, QString> byAge;
        for (int i = 0; i < existing; ++i) {
            const QString name = QStringLiteral("old%1.%2").arg(i, 5, 10, QLatin1Char('0')).arg(i % 7 ? "jpg" : "JPG");
            QVERIFY(writeFile(dir + "/" + name, "x"));
            const qint64 age = 1600000000 + (qint64(i) * 7919) % (existing * 10 + 1);
            setMtime(dir + "/" + name, age);
            byAge.insert(age, name);
        }
        QVERIFY(writeFile(dir + "/notes.txt", "kept"));
        renderSlot(0, 0, 0, kFrame, kRed);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());

        const QStringList after = jpegsIn(dir);
        QCOMPARE(after.size(), remaining);
        QVERIFY(QFile::exists(dir + "/notes.txt"));
        // The survivors among the old ones are the newest.
        const int keptOld = remaining - 1;
        const QStringList newest = QStringList(byAge.values()).mid(existing - keptOld);
        for (const QString& name : newest)
            QVERIFY2(after.contains(name), qPrintable(name));
        QStringList written = after;
        for (const QString& name : newest)
            written.removeAll(name);
        QCOMPARE(written.size(), 1);
        const QImage img = djpeg(dir + "/" + written.first());
        QCOMPARE(img.size(), kFrame);
        QVERIFY(plainColour(img, kRed));
    }

    // The writer remembers what it saw of a folder between files; files put
    // there by others, and a clock set back, still prune in age order.
    void pruneFollowsTheFolder()
    {
        gPicNumNG = 3;
        makeWriter(1);
        const QString dir = folder(0, 0, 0);
        const qint64 now = QDateTime::currentSecsSinceEpoch();
        auto writeOne = [&](int roi) {
            renderSlot(0, 0, 0, kFrame, kRed, roi);
            FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
            QVERIFY(m_writer->writePass());
        };
        // Five files from a clock that ran ahead: the new file is older than all.
        for (int i = 0; i < 5; ++i) {
            QVERIFY(writeFile(dir + QStringLiteral("/ahead%1.jpg").arg(i), "x"));
            setMtime(dir + QStringLiteral("/ahead%1.jpg").arg(i), now + 100000 + i);
        }
        writeOne(1);
        QCOMPARE(jpegsIn(dir).size(), 3); // ahead3, ahead4 and the new one
        writeOne(2);
        // The first new file was the oldest: it went, the two from ahead stay.
        QStringList after = jpegsIn(dir);
        QCOMPARE(after.size(), 3);
        QVERIFY(after.contains("ahead3.jpg") && after.contains("ahead4.jpg"));
        QVERIFY(after.filter(QRegularExpression("^2_")).size() == 1);

        // Two old files put in by someone else between two writes go first.
        QVERIFY(writeFile(dir + "/other0.jpg", "x"));
        setMtime(dir + "/other0.jpg", 1000000000);
        QVERIFY(writeFile(dir + "/other1.jpg", "x"));
        setMtime(dir + "/other1.jpg", 1000000001);
        writeOne(3);
        after = jpegsIn(dir);
        QCOMPARE(after.size(), 3);
        QVERIFY(!after.contains("other0.jpg") && !after.contains("other1.jpg"));
        QVERIFY(after.contains("ahead3.jpg") && after.contains("ahead4.jpg"));
        // The new file replaced none of them; the file of ROI 2 was the oldest left.
        QVERIFY(after.filter(QRegularExpression("^3_")).size() == 1);
    }

    // A written image's buffer is given back; an NG image kept for the alarm
    // (rendered, not yet handed over) keeps its buffer and pixels until it
    // is, and a slot rendered again gets a new buffer that is written.
    void buffersReleasedOnceWritten()
    {
        makeWriter(1);
        const int ngIndex = failImageIndex(0, 0, 0), okIndex = failImageIndex(0, 0, 1);
        renderSlot(0, 0, 0, kFrame, kRed, 2);
        renderSlot(0, 0, 1, kFrame, kGreen);
        FailImageMarker().setPending(0, 0, true, false, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        {
            QMutexLocker lock(pMutexSaveFail);
            QVERIFY(!gpFailImage[okIndex]);
            QCOMPARE(gFailImageBytes[okIndex], std::size_t(0));
            QVERIFY(gpFailImage[ngIndex]);
            QCOMPARE(reinterpret_cast<const quint32*>(gpFailImage[ngIndex])[100], quint32(0xff000000u | kRed));
        }
        QCOMPARE(jpegsIn(folder(0, 0, 1)).size(), 1);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        {
            QMutexLocker lock(pMutexSaveFail);
            QVERIFY(!gpFailImage[ngIndex]);
        }
        QCOMPARE(jpegsIn(folder(0, 0, 0)).size(), 1);
        QVERIFY(plainColour(djpeg(folder(0, 0, 0) + "/" + jpegsIn(folder(0, 0, 0)).first()), kRed));

        // a later second than the first OK picture's
        renderSlot(0, 0, 1, kFrame, kBlue);
        FailImageMarker().setPending(0, 0, true, false, QDateTime::currentMSecsSinceEpoch() + 5000);
        QVERIFY(m_writer->writePass());
        const QStringList ok = jpegsIn(folder(0, 0, 1));
        QCOMPARE(ok.size(), 2);
        int blue = 0;
        for (const QString& f : ok)
            blue += plainColour(djpeg(folder(0, 0, 1) + "/" + f), kBlue) ? 1 : 0;
        QCOMPARE(blue, 1);
        QMutexLocker lock(pMutexSaveFail);
        QVERIFY(!gpFailImage[okIndex]);
    }

    // A folder that matches "*.jpg" counts, cannot be deleted and stays.
    // A failing part judged while the writer is busy with the previous image
    // of the same detect: the new image is written on the next pass and is
    // named after its own failing ROI.
    void imageRenderedDuringAWriteKeepsItsRoi()
    {
        makeWriter(1);
        const QString dir = folder(0, 0, 0);
        bool renderedMeanwhile = false;
        const auto restoreHook = qScopeGuard([] { installRecordingHook(); });
        SaveFialImageThread::setPictureHook([&](int, int, bool, const QString&) {
            if (renderedMeanwhile)
                return;
            renderedMeanwhile = true;
            renderSlot(0, 0, 0, kFrame, kBlue, 3);
            FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        });
        renderSlot(0, 0, 0, kFrame, kRed, 2);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        QVERIFY(renderedMeanwhile);
        QVERIFY(m_writer->writePass());
        const QStringList written = jpegsIn(dir);
        QCOMPARE(written.filter(QRegularExpression("^2_")).size(), 1);
        const QStringList third = written.filter(QRegularExpression("^3_"));
        QCOMPARE(third.size(), 1);
        QVERIFY(plainColour(djpeg(dir + "/" + third.first()), kBlue));
    }

    // A folder named "*.jpg" at the oldest place cannot be deleted: it is
    // left (and said once), and the images behind it are pruned as usual.
    void folderNamedJpeg()
    {
        gPicNumNG = 1;
        makeWriter(1);
        const QString dir = folder(0, 0, 0);
        QVERIFY(QDir().mkpath(dir + "/keep.jpg"));
        setMtime(dir + "/keep.jpg", 1500000000);
        for (int i = 0; i < 6; ++i) {
            const QString old = dir + QStringLiteral("/old%1.jpg").arg(i);
            QVERIFY(writeFile(old, "x"));
            setMtime(old, 1600000000 + i);
        }
        MessageLog log;
        for (int pass = 0; pass < 3; ++pass) {
            renderSlot(0, 0, 0, kFrame, kRed, pass + 1);
            FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
            QVERIFY(m_writer->writePass());
            // the folder and the newest image only
            QVERIFY(QFileInfo(dir + "/keep.jpg").isDir());
            const QStringList left = jpegsIn(dir);
            QCOMPARE(left.size(), 2);
            QCOMPARE(left.filter(QRegularExpression(QStringLiteral("^%1_").arg(pass + 1))).size(), 1);
        }
        QCOMPARE(log.count(QStringLiteral("keep.jpg")), 1);
    }

    // An install folder whose path holds a blank, a quote, a command
    // substitution and the word "alarmimage": files land, nothing runs, and the
    // copier's sub-path is taken below the alarm-image root.
    void awkwardInstallPath()
    {
        makeWriter(1, QStringLiteral("it's a $(touch pwned) alarmimage ;x-XXXXXX"));
        const QString mnt = m_tmp.filePath(QStringLiteral("usb"));
        QVERIFY(QDir().mkpath(mnt));
        const QString mounts = m_tmp.filePath(QStringLiteral("mounts"));
        QVERIFY(writeFile(mounts, QStringLiteral("/dev/sdz1 %1 vfat rw 0 0\n").arg(mnt).toUtf8()));
        Copy2MoveDisk copier;
        copier.setMountTable(mounts);
        copier.setAlarmImageRoot(m_install->path() + "/alarmimage");
        copier.setClock([] { return QDateTime(QDate(2026, 3, 2), QTime(10, 0)); });
        copier.diskInfoChange({UPanInfo{"C0DE-1234", {}, "STICK", "/dev/sdz1", {}, "usb", mnt}});
        copier.start();
        m_writer->setCopierHook([&copier](const QString& dir, const QString& name, const QImage& image) {
            copier.add_map_actqueue(dir, name, image);
        });

        renderSlot(0, 1, 0, kFrame, kRed, 1);
        FailImageMarker().setPending(0, 1, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        const QStringList local = jpegsIn(folder(0, 1, 0));
        QCOMPARE(local.size(), 1);
        QCOMPARE(folder(0, 1, 0), m_install->path() + "/alarmimage/camera1/detect2/NG");
        const QString onDisk = mnt + "/monitor_C0DE-1234/20260302/camera1/detect2/NG/" + local.first();
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(onDisk), 10000);
        QVERIFY(plainColour(djpeg(onDisk), kRed));
        copier.stop();
        QVERIFY(!QFile::exists(m_tmp.filePath("pwned")));
        QVERIFY(!QFile::exists(QDir::current().filePath("pwned")));
        QVERIFY(!QFile::exists(m_install->filePath("pwned")));
    }

    // Slots beyond the detect count and slots without a buffer are not written.
    void skippedSlots()
    {
        makeWriter(1);
        gDNum = 2;
        renderSlot(0, 2, 1, kFrame, kGreen); // detect 3 of 2
        FailImageMarker().setPending(0, 2, true, false, QDateTime::currentMSecsSinceEpoch());
        {
            // Marked, never rendered.
            QMutexLocker lock(pMutexSaveFail);
            QVERIFY(!gpFailImage[failImageIndex(0, 1, 1)]);
            gisSaveFail[failImageIndex(0, 1, 1)] = 1;
        }
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 2, 1)).size(), 0);
        QCOMPARE(jpegsIn(folder(0, 1, 1)).size(), 0);
        QCOMPARE(takeCalls(), QStringList());
        {
            QMutexLocker lock(pMutexSaveFail);
            QCOMPARE(int(gisSaveFail[failImageIndex(0, 2, 1)]), 1); // waits for the detect count to grow
            QCOMPARE(int(gisSaveFail[failImageIndex(0, 1, 1)]), 0);
        }
        gDNum = 3;
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 2, 1)).size(), 1);
    }

    // The live setting says 5, the limit copied at start says 0: the engine
    // renders and hands over, the hand-over marks nothing, the folder keeps
    // what it has.
    void startupLimitZeroMarksNothing()
    {
        gPicNumNG = 0;
        makeWriter(1);
        QVERIFY(writeFile(folder(0, 1, 0) + "/earlier.jpg", "x"));
        cavityNgPulseSettings(m_live, 5);
        EngineRig rig(1, kFrame, m_tmp.filePath("count.ini"));
        rig.failCavityCheck(1000);
        QCOMPARE(rig.views[0]->failImages, QStringList{"save1.0"}); // the engine did render
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)), QStringList{"earlier.jpg"});
        QCOMPARE(takeCalls(), QStringList());
        // With a start-up limit the same cycle writes its NG image.
        gPicNumNG = 5;
        rig.failCavityCheck(20000);
        QVERIFY(m_writer->writePass());
        const QStringList files = jpegsIn(folder(0, 1, 0));
        QCOMPARE(files.size(), 2);
        QVERIFY(files.first().startsWith("2_"));
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + files.first()), RenderingView::kNgColour));
    }

    // The NG image of a failed part whose alarm waits for the operator is
    // written at once, so that a power cut during the alarm leaves it. The
    // clearing stamps it and writes it over the same file, which the copier
    // and the platform link get again; a re-check that finds a good part
    // adds the OK image beside it, in the NG folder, named after the same ROI.
    void alarmImageWrittenWhileTheAlarmWaits_data()
    {
        QTest::addColumn<bool>("recheck");
        QTest::newRow("cleared by the operator") << false;
        QTest::newRow("re-checked") << true;
    }
    void alarmImageWrittenWhileTheAlarmWaits()
    {
        QFETCH(bool, recheck);
        makeWriter(1);
        cavityAlarmSettings(m_live, 5);
        EngineRig rig(1, kFrame, m_tmp.filePath("count.ini"));
        rig.failCavityCheck(1000);
        QCOMPARE(rig.cycle->screenState, 2);
        QVERIFY(m_writer->writePass());
        const QString dir = folder(0, 1, 0);
        const QStringList atFailure = jpegsIn(dir);
        QCOMPARE(atFailure.size(), 1);
        QVERIFY2(atFailure.first().startsWith("2_"), qPrintable(atFailure.first()));
        const QString path = dir + "/" + atFailure.first();
        QVERIFY(plainColour(djpeg(path), RenderingView::kNgColour));
        const QString name = atFailure.first().chopped(4);
        QCOMPARE(takeCalls(), QStringList({QStringLiteral("copier %1 %2 64x48 d02020").arg(dir, name),
                                           QStringLiteral("platform 0 1 ng %1").arg(path)}));

        if (recheck) {
            rig.cycle->imageState[0][1] = 7; // as the alarm bar's re-check marks it
            rig.cycle->ReCheck();
        } else {
            rig.cycle->SlotClearNGAlarm();
        }
        QCOMPARE(rig.cycle->screenState, 0);
        QVERIFY(m_writer->writePass());
        const QStringList afterClearing = jpegsIn(dir);
        QCOMPARE(afterClearing.size(), recheck ? 2 : 1);
        QVERIFY(afterClearing.contains(atFailure.first()));
        QVERIFY(plainColour(djpeg(path), RenderingView::kStampColour));
        const QStringList calls = takeCalls();
        QCOMPARE(calls.mid(0, 2), QStringList({QStringLiteral("copier %1 %2 64x48 2040d0").arg(dir, name),
                                               QStringLiteral("platform 0 1 ng %1").arg(path)}));
        if (recheck) {
            QCOMPARE(calls.size(), 4);
            QVERIFY2(calls[3].startsWith(QStringLiteral("platform 0 1 ok %1/2_").arg(dir)), qPrintable(calls[3]));
        }
        QMutexLocker lock(pMutexSaveFail);
        QVERIFY(!gpFailImage[failImageIndex(0, 1, 0)]);
    }

    // Pictures written while their report waits for the disk are held by
    // name: twenty frames of the panel's largest camera (2448 x 2048, 20 MB
    // each) leave the resident size well below one frame per picture, and
    // once the report has gone out each is handed over, the copier taking
    // its pixels back from the file.
    void heldPicturesKeepNoFrame()
    {
        const QSize big(2448, 2048);
        const long frameKb = long(big.width()) * big.height() * 4 / 1024;
        makeWriter(1, QString(), big);
        gPicNumNG = 30;
        ReportGate gate;
        const auto allSent = qScopeGuard([&gate] { gate.end(0); });
        gate.posted(1);
        gate.report([] {});
        // The first picture's buffers come and go before the measure starts.
        renderSlot(0, 0, 0, big, kRed, 1);
        FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        const long before = residentAnonKb();
        QVERIFY(before > 0);
        for (int i = 0; i < 20; ++i) {
            renderSlot(0, 0, 0, big, kRed, 2 + i);
            FailImageMarker().setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
            QVERIFY(m_writer->writePass());
        }
        const long grown = residentAnonKb() - before;
        QVERIFY2(grown < 4 * frameKb, qPrintable(QStringLiteral("resident growth %1 kB for 20 held pictures").arg(grown)));
        QCOMPARE(takeCalls(), QStringList());

        gate.written(1, ProductionCounts());
        m_writer->handOverReady();
        const QStringList calls = takeCalls();
        QCOMPARE(calls.filter(QRegularExpression("^platform 0 0 ng ")).size(), 21);
        const QStringList copied = calls.filter(QRegularExpression("^copier "));
        QVERIFY(!copied.isEmpty());
        for (const QString& c : copied)
            QVERIFY2(c.contains(QStringLiteral(" 2448x2048 ")), qPrintable(c));
    }

    // The counter writer, on its own thread, writes the failures' pictures
    // waiting (a clearing's stamp over its alarm's file and a re-check's OK
    // picture beside its failure's with them) before the counts that report
    // them, forced onto the disk; an OK picture of its own is left to the
    // writer's pass. No file is handed over before the cycle's reports made
    // before its picture was handed over have gone out; then every one is,
    // in the order the files were written.
    void ngPicturesBeforeTheCountsHandedOverAfterTheReports()
    {
        makeWriter(2);
        // an alarm whose picture is on the disk already
        renderSlot(0, 1, 0, kFrame, kRed, 4);
        FailImageMarker().setAlarmPending(0, 1, QDateTime::currentMSecsSinceEpoch());
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)).size(), 1);
        takeCalls();
        ReportGate gate;
        const auto allSent = qScopeGuard([&gate] { gate.end(0); });
        gate.posted(1); // a turn on its way to the disk
        bool reported = false;
        gate.report([&reported] { reported = true; }); // a report waiting for it
        QVERIFY(!reported);
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        renderSlot(1, 1, 0, kFrame, kRed, 2);
        renderSlot(1, 1, 1, kFrame, kGreen);
        FailImageMarker().setPending(1, 1, true, true, now);
        renderSlot(0, 0, 0, kFrame, kBlue, 1);
        FailImageMarker().setAlarmPending(0, 0, now);
        renderSlot(0, 1, 0, kFrame, kBlue, 4); // the clearing's stamp
        FailImageMarker().setAlarmCleared(0, 1, false, now);
        renderSlot(1, 0, 1, kFrame, kGreen);
        FailImageMarker().setPending(1, 0, true, false, now);
        std::thread counterWriter([this] { m_writer->writeWaitingNgPictures(); });
        counterWriter.join();
        const QStringList pair = jpegsIn(folder(1, 1, 0));
        QCOMPARE(pair.size(), 2);
        QVERIFY(plainColour(djpeg(folder(1, 1, 0) + "/" + pair.at(0)), kRed));
        QVERIFY(plainColour(djpeg(folder(1, 1, 0) + "/" + pair.at(1)), kGreen));
        QCOMPARE(jpegsIn(folder(0, 0, 0)).size(), 1);
        QVERIFY(plainColour(djpeg(folder(0, 0, 0) + "/" + jpegsIn(folder(0, 0, 0)).first()), kBlue));
        const QStringList alarmFile = jpegsIn(folder(0, 1, 0));
        QCOMPARE(alarmFile.size(), 1);
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + alarmFile.first()), kBlue));
        QCOMPARE(jpegsIn(folder(1, 0, 1)).size(), 0);
        {
            QMutexLocker lock(pMutexSaveFail);
            QVERIFY(gFailPictures.empty());
            QCOMPARE(int(gisSaveFail[failImageIndex(1, 0, 1)]), int(kFailImageWrite));
        }

        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)), alarmFile);
        QCOMPARE(jpegsIn(folder(1, 1, 0)), pair);
        QCOMPARE(jpegsIn(folder(1, 0, 1)).size(), 1);
        QCOMPARE(takeCalls(), QStringList());

        gate.written(1, ProductionCounts());
        QVERIFY(reported);
        m_writer->handOverReady();
        const QStringList platform = takeCalls().filter(QRegularExpression("^platform"));
        const QStringList expected{"platform 1 1 ng " + folder(1, 1, 0), "platform 1 1 ok " + folder(1, 1, 0),
                                   "platform 0 0 ng " + folder(0, 0, 0), "platform 0 1 ng " + folder(0, 1, 0),
                                   "platform 1 0 ok " + folder(1, 0, 1)};
        QCOMPARE(platform.size(), expected.size());
        for (int i = 0; i < expected.size(); ++i)
            QVERIFY2(platform.at(i).startsWith(expected.at(i) + "/"), qPrintable(platform.at(i)));
    }

    // An alarm cleared while a stalled disk still held its picture back: its
    // picture, now stamped with the clearing, is still the failure's, and
    // the counter writer writes it before the counts (with a re-check's OK
    // image beside it, into the NG folder), named from the failure's time.
    void anAlarmClearedBeforeItsPictureIsWrittenBeforeTheCounts()
    {
        makeWriter(1);
        const qint64 failure = QDateTime(QDate(2026, 3, 2), QTime(11, 13, 5)).toMSecsSinceEpoch() + 300;
        renderSlot(0, 1, 0, kFrame, kBlue, 3);
        FailImageMarker().setAlarmPending(0, 1, failure);
        renderSlot(0, 1, 0, kFrame, kRed, 3); // the clearing's stamp
        renderSlot(0, 1, 1, kFrame, kGreen);
        FailImageMarker().setAlarmCleared(0, 1, true, failure + 31000);
        std::thread counterWriter([this] { m_writer->writeWaitingNgPictures(); });
        counterWriter.join();
        const QStringList files = jpegsIn(folder(0, 1, 0));
        QCOMPARE(files, (QStringList{"3_2026-03-02_11.13.05.jpg", "3_2026-03-02_11.13.36_OK.jpg"}));
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + files.at(0)), kRed));
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + files.at(1)), kGreen));
        QVERIFY(jpegsIn(folder(0, 1, 1)).isEmpty());
        // nothing left for the writer's pass
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)), files);
        QVERIFY(jpegsIn(folder(0, 1, 1)).isEmpty());
    }

    // Failures of one detect during a stall, each alarm cleared before the
    // next failure (or no alarm: the NG pulse): once the disk takes the
    // writer's file again, every failure has its NG picture, each named at
    // its failure's second, stamped with its clearing where it had an alarm.
    void failuresDuringAStallKeepTheirPictures_data()
    {
        QTest::addColumn<bool>("alarm");
        QTest::addColumn<QRgb>("colour");
        QTest::newRow("alarms cleared by the operator") << true << RenderingView::kStampColour;
        QTest::newRow("the NG pulse") << false << RenderingView::kNgColour;
    }
    void failuresDuringAStallKeepTheirPictures()
    {
        QFETCH(bool, alarm);
        QFETCH(QRgb, colour);
        makeWriter(1);
        gPicNumNG = 10;
        if (alarm)
            cavityAlarmSettings(m_live, 10);
        else
            cavityNgPulseSettings(m_live, 10);
        WriteGate disk;
        const auto letGo = letGoAtTheEnd(disk);
        // The writer stalls on a picture of another detect.
        QVERIFY(startHeldOn(disk, 0));

        EngineRig rig(1, kFrame, m_tmp.filePath("count.ini"));
        QStringList expected;
        for (int i = 0; i < 4; ++i) {
            rig.failCavityCheck(1000 + 20000 * i);
            // The cavity check is judged 3 s after the mould opening.
            expected << rig.clock.m_epoch.addMSecs(4000 + 20000 * i).toString("'2_'yyyy-MM-dd_hh.mm.ss'.jpg'");
            if (!alarm)
                continue;
            QCOMPARE(rig.cycle->screenState, 2);
            rig.cycle->SlotClearNGAlarm();
            QCOMPARE(rig.cycle->screenState, 0);
        }
        QCOMPARE(jpegsIn(folder(0, 1, 0)), QStringList());

        disk.open();
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 1, 0)), expected, 30000);
        {
            QMutexLocker lock(pMutexSaveFail);
            QVERIFY(gFailPictures.empty());
        }
        for (const QString& name : expected)
            QVERIFY2(plainColour(djpeg(folder(0, 1, 0) + "/" + name), colour), qPrintable(name));
        QCOMPARE(jpegsIn(folder(0, 0, 0)).size(), 1);
    }

    // With the writer held throughout (a disk that stalls): a failure of
    // detect 1, its clearing by a re-check that finds a good part, a failure
    // of detect 2, its clearing, a failure of detect 1 again and its
    // clearing, good cycles between them, each render taking 0.7 s. Once the
    // writer goes on, each failure has its own file in its detect's NG
    // folder, named at the second its alarm showed on register 1 and
    // stamped with its clearing, and beside it the re-check's OK picture,
    // named at the clearing's second with "_OK"; nothing else is in the NG
    // folders.
    // The good cycles' OK pictures go to the OK folders: the newest of each
    // detect still in its buffer, the re-check having rendered over the
    // others.
    void eachFailureOfAHeldWriterKeepsItsOwnFile()
    {
        makeWriter(1);
        gPicNumNG = 10;
        gPicNumOK = 10;
        cavityAlarmSettings(m_live, 10);
        m_live.numPicOK = 10;
        WriteGate disk;
        const auto letGo = letGoAtTheEnd(disk);
        // The writer stalls on a picture of detect 3.
        QVERIFY(startHeldOn(disk, 2));

        EngineRig rig(1, kFrame, m_tmp.filePath("count.ini"));
        rig.views[0]->clock = &rig.clock;
        rig.views[0]->renderMs = 700;
        const auto wall = [&rig](qint64 virtualMs) { return rig.clock.m_epoch.addMSecs(virtualMs); };
        // Each mould opening takes the 8 s after it.
        const QList<qint64> rechecks{20500, 40500, 60500};
        rig.mouldOpening(1500, -1);
        rig.failProductCheck(10500);
        rig.recheckGood(rechecks[0]);
        rig.failCavityCheck(30500);
        rig.recheckGood(rechecks[1]);
        rig.failProductCheck(50500);
        rig.recheckGood(rechecks[2]);
        rig.clock.advance(10000);
        QCOMPARE(rig.cycle->screenState, 0);
        const QList<QPair<qint64, int>> alarms = rig.alarmsShown();
        QCOMPARE(alarms.size(), 3);
        QCOMPARE(alarms[0].second, 1);
        QCOMPARE(alarms[1].second, 2);
        QCOMPARE(alarms[2].second, 1);
        QCOMPARE(jpegsIn(folder(0, 0, 0)) + jpegsIn(folder(0, 1, 0)), QStringList());

        disk.open();
        const auto name = [](const QDateTime& t) { return t.toString("'2_'yyyy-MM-dd_hh.mm.ss'.jpg'"); };
        const auto recheck = [](const QDateTime& t) { return t.toString("'2_'yyyy-MM-dd_hh.mm.ss'_OK.jpg'"); };
        QStringList detect1{name(QDateTime::fromMSecsSinceEpoch(alarms[0].first)), recheck(wall(rechecks[0])),
                            name(QDateTime::fromMSecsSinceEpoch(alarms[2].first)), recheck(wall(rechecks[2]))};
        QStringList detect2{name(QDateTime::fromMSecsSinceEpoch(alarms[1].first)), recheck(wall(rechecks[1]))};
        detect1.sort();
        detect2.sort();
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 0, 0)), detect1, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 1, 0)), detect2, 30000);
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 1, 1)).size(), 1, 30000);
        for (const QString& f : detect1)
            QVERIFY2(plainColour(djpeg(folder(0, 0, 0) + "/" + f), RenderingView::kStampColour), qPrintable(f));
        for (const QString& f : detect2)
            QVERIFY2(plainColour(djpeg(folder(0, 1, 0) + "/" + f), RenderingView::kStampColour), qPrintable(f));
        QVERIFY(plainColour(djpeg(folder(0, 1, 1) + "/" + jpegsIn(folder(0, 1, 1)).first()), RenderingView::kOkColour));
        QCOMPARE(jpegsIn(folder(0, 0, 1)), QStringList());
        // Nothing is left to come.
        m_writer->requestStop();
        QVERIFY(m_writer->wait(30000));
        QMutexLocker lock(pMutexSaveFail);
        QVERIFY(gFailPictures.empty());
        QVERIFY(std::none_of(std::begin(gisSaveFail), std::end(gisSaveFail), [](char f) { return f != 0; }));
    }

    // A product check fails and its alarm is re-checked good at 08:00:20.5;
    // the next mould opening, in the second after, fails the product check
    // again on the same area: the first failure's picture and the
    // re-check's, both stamped with the clearing, and the second failure's
    // are three files, each whole in its colour.
    void aFailureWithinASecondOfTheClearingKeepsBothPictures()
    {
        makeWriter(1);
        gPicNumNG = 10;
        cavityAlarmSettings(m_live, 10);
        // Short delays: the cycle of the clearing ends within 0.2 s.
        m_live.trigInDelay[0] = 1;
        m_live.trigInDelay[1] = 1;
        EngineRig rig(1, kFrame, m_tmp.filePath("count.ini"));
        rig.failProductCheck(10500);
        rig.recheckGood(20500);
        QCOMPARE(rig.cycle->screenState, 0);
        rig.failProductCheck(21000);
        const QList<QPair<qint64, int>> alarms = rig.alarmsShown();
        QCOMPARE(alarms.size(), 2);
        const QDateTime second = QDateTime::fromMSecsSinceEpoch(alarms[1].first);
        QCOMPARE(second.time().second(), 21);
        QVERIFY(m_writer->writePass());
        const QString dir = folder(0, 0, 0);
        const QStringList files = jpegsIn(dir);
        const QString first = QDateTime::fromMSecsSinceEpoch(alarms[0].first).toString("'2_'yyyy-MM-dd_hh.mm.ss'.jpg'");
        const QString next = second.toString("'2_'yyyy-MM-dd_hh.mm.ss'.jpg'");
        QVERIFY2(files.size() == 3 && files.contains(first) && files.contains(next), qPrintable(files.join(' ')));
        QVERIFY(plainColour(djpeg(dir + "/" + first), RenderingView::kStampColour));
        QVERIFY(plainColour(djpeg(dir + "/" + next), RenderingView::kNgColour));
        QStringList rest = files;
        rest.removeAll(first);
        rest.removeAll(next);
        QVERIFY2(plainColour(djpeg(dir + "/" + rest.first()), RenderingView::kStampColour), qPrintable(rest.first()));
    }

    // The writer's own pass holds a re-check's picture in hand while it
    // pauses after its failure's picture; meanwhile the counter writer
    // writes the next failure's, in the second after the clearing. Neither
    // takes the other's file, whichever is written last.
    void aRecheckPictureInHandNeverTakesAFailuresFile()
    {
        makeWriter(1);
        m_writer->setPauses(0, 2000);
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch() + 400;
        FailImageMarker marker;
        renderSlot(0, 0, 0, kFrame, kRed, 2);
        marker.setAlarmPending(0, 0, tenOClock);
        renderSlot(0, 0, 0, kFrame, kBlue); // the clearing's stamp
        renderSlot(0, 0, 1, kFrame, kGreen);
        marker.setAlarmCleared(0, 0, true, tenOClock + 30000);
        const QString dir = folder(0, 0, 0);
        m_writer->start();
        const auto stopped = qScopeGuard([this] {
            m_writer->requestStop();
            m_writer->wait(30000);
        });
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(dir).size(), 1, 30000);
        renderSlot(0, 0, 0, kFrame, kRed, 2);
        marker.setPending(0, 0, false, true, tenOClock + 31000);
        std::thread counterWriter([this] { m_writer->writeWaitingNgPictures(); });
        counterWriter.join();
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(dir).size(), 3, 30000);
        const QStringList files = jpegsIn(dir);
        int red = 0, green = 0, blue = 0;
        for (const QString& f : files) {
            const QImage img = djpeg(dir + "/" + f);
            red += plainColour(img, kRed) ? 1 : 0;
            green += plainColour(img, kGreen) ? 1 : 0;
            blue += plainColour(img, kBlue) ? 1 : 0;
        }
        QVERIFY2(red == 1 && green == 1 && blue == 1, qPrintable(files.join(' ')));
    }

    // The counter writer writes the failures' pictures waiting, oldest
    // first, before the counts that report them, forced onto the disk.
    void waitingPicturesGoBeforeTheCounts()
    {
        makeWriter(1);
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < 3; ++i) {
            renderSlot(0, 1, 0, kFrame, i == 1 ? kBlue : kRed, 2 + i);
            FailImageMarker().setPending(0, 1, false, true, tenOClock + i * 1000 + 100);
        }
        std::thread counterWriter([this] { m_writer->writeWaitingNgPictures(); });
        counterWriter.join();
        const QStringList files = jpegsIn(folder(0, 1, 0));
        QCOMPARE(files, (QStringList{"2_2026-03-02_10.00.00.jpg", "3_2026-03-02_10.00.01.jpg",
                                     "4_2026-03-02_10.00.02.jpg"}));
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + files.at(1)), kBlue));
        QVERIFY(plainColour(djpeg(folder(0, 1, 0) + "/" + files.at(2)), kRed));
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 1, 0)), files);
    }

    // The failures' pictures waiting for the writer are bounded in number
    // and in bytes of frames: beyond, a new one is dropped, counted and
    // logged; those that waited are written.
    void theQueueIsBounded_data()
    {
        QTest::addColumn<QSize>("frame");
        QTest::addColumn<int>("failures");
        QTest::addColumn<QList<int>>("kept"); // the failures' seconds written
        QList<int> first32;
        for (int i = 0; i < 32; ++i)
            first32 << i;
        QTest::newRow("within the bound") << kFrame << 5 << QList<int>{0, 1, 2, 3, 4};
        QTest::newRow("32 failures") << kFrame << 40 << first32;
        // 2448 x 2048, 20 MB a frame: thirteen in 256 MB
        QTest::newRow("256 MB of frames") << QSize(2448, 2048) << 16
                                          << QList<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    }
    void theQueueIsBounded()
    {
        QFETCH(QSize, frame);
        QFETCH(int, failures);
        QFETCH(QList<int>, kept);
        makeWriter(1, QString(), frame);
        gPicNumNG = 100;
        const quint64 droppedBefore = gFailPicturesDropped;
        const int dropping = failures - kept.size();
        for (int k = 1; k <= dropping; ++k)
            QTest::ignoreMessage(QtWarningMsg,
                                 QRegularExpression(QStringLiteral(
                                     "^alarm pictures: the queue of pictures waiting for the disk is full \\(at "
                                     "most 32 failures, 256 MB of frames\\): the NG picture of camera 1, detect 1 "
                                     "of 2026-03-02 10:\\d\\d:\\d\\d is dropped \\(%1 dropped since the start\\)$")
                                                        .arg(droppedBefore + quint64(k))));
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
        for (int i = 0; i < failures; ++i) {
            renderSlot(0, 0, 0, frame, kRed);
            FailImageMarker().setPending(0, 0, false, true, tenOClock + i * 1000);
        }
        QCOMPARE(gFailPicturesDropped - droppedBefore, quint64(dropping));
        QVERIFY(m_writer->writePass());
        QStringList expected;
        for (int second : kept)
            expected << QDateTime::fromMSecsSinceEpoch(tenOClock + second * 1000)
                            .toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss.'jpg'"));
        QCOMPARE(jpegsIn(folder(0, 0, 0)), expected);
    }

    // An alarm's clearing that finds the queue full, its failure's file
    // written already: the clearing is dropped and said, with the failure's
    // time; the file keeps the picture of the failure, and the re-check's
    // OK picture goes with the clearing.
    void aClearingThatFindsTheQueueFullIsDroppedAndSaid()
    {
        makeWriter(1);
        gPicNumNG = 100;
        gPicNumOK = 100;
        const qint64 tenOClock = QDateTime(QDate(2026, 3, 2), QTime(10, 0)).toMSecsSinceEpoch();
        renderSlot(0, 0, 0, kFrame, kRed, 3);
        FailImageMarker().setAlarmPending(0, 0, tenOClock + 5000);
        QVERIFY(m_writer->writePass());
        const QStringList alarmFile{"3_2026-03-02_10.00.05.jpg"};
        QCOMPARE(jpegsIn(folder(0, 0, 0)), alarmFile);
        for (int i = 0; i < kFailPicturesMax; ++i) {
            renderSlot(0, 1, 0, kFrame, kRed, 1);
            FailImageMarker().setPending(0, 1, false, true, tenOClock + 60000 + i * 1000);
        }
        const quint64 droppedBefore = gFailPicturesDropped;
        QTest::ignoreMessage(QtWarningMsg,
                             qPrintable(QStringLiteral("alarm pictures: the queue of pictures waiting for the disk is "
                                                       "full (at most 32 failures, 256 MB of frames): the clearing of "
                                                       "the NG picture of camera 1, detect 1 of 2026-03-02 10:00:05 is "
                                                       "dropped (%1 dropped since the start)")
                                            .arg(droppedBefore + 1)));
        renderSlot(0, 0, 0, kFrame, kBlue); // the clearing's stamp
        renderSlot(0, 0, 1, kFrame, kGreen);
        FailImageMarker().setAlarmCleared(0, 0, true, tenOClock + 30000);
        QCOMPARE(gFailPicturesDropped, droppedBefore + 1);
        QVERIFY(m_writer->writePass());
        QCOMPARE(jpegsIn(folder(0, 0, 0)), alarmFile);
        QVERIFY(plainColour(djpeg(folder(0, 0, 0) + "/" + alarmFile.first()), kRed));
        QCOMPARE(jpegsIn(folder(0, 0, 1)), QStringList());
        QCOMPARE(jpegsIn(folder(0, 1, 0)).size(), kFailPicturesMax);
    }

    // Running as a thread with the real pauses: a stop request ends the loop,
    // also in the middle of the pause between an NG and an OK image.
    void stopRequestEndsTheLoop()
    {
        makeWriter(1);
        m_writer->setPauses(SaveFialImageThread::kAfterFileMs, 60000);
        renderSlot(0, 0, 0, kFrame, kRed, 1);
        renderSlot(0, 0, 1, kFrame, kGreen);
        FailImageMarker().setPending(0, 0, true, true, QDateTime::currentMSecsSinceEpoch());
        m_writer->start();
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 0, 0)).size(), 1, 10000);
        QVERIFY(m_writer->isRunning());
        m_writer->requestStop();
        QVERIFY(m_writer->wait(10000));
        QCOMPARE(jpegsIn(folder(0, 0, 0)).size(), 1); // the paired OK image was not reached
    }

    // The end of the program waits for the pictures marked before it and
    // names those it could not wait for.
    void theEndWaitsForMarkedPicturesAndNamesTheRest()
    {
        makeWriter(1);
        m_writer->setPauses(0, 0);
        renderSlot(0, 0, 0, kFrame, kRed, 1);
        renderSlot(0, 0, 1, kFrame, kGreen);
        FailImageMarker().setPending(0, 0, true, true, QDateTime::currentMSecsSinceEpoch());
        m_writer->start();
        WriterRegistry::resetEndForTests();
        QVERIFY(WriterRegistry::drainAll().isEmpty());
        QCOMPARE(jpegsIn(folder(0, 0, 0)).size(), 2); // the pair
        m_writer->requestStop();
        QVERIFY(m_writer->wait(10000));

        // The pair's second picture stays marked behind the pause after the first.
        makeWriter(1);
        m_writer->setPauses(0, 60000);
        renderSlot(0, 0, 0, kFrame, kRed, 1);
        renderSlot(0, 0, 1, kFrame, kGreen);
        FailImageMarker().setPending(0, 0, true, true, QDateTime::currentMSecsSinceEpoch());
        m_writer->start();
        QTRY_COMPARE_WITH_TIMEOUT(jpegsIn(folder(0, 0, 0)).size(), 1, 10000);
        WriterRegistry::resetEndForTests();
        const QList<WriterRegistry::Held> held = WriterRegistry::drainAll();
        QCOMPARE(WriterRegistry::describe(held), QStringLiteral("alarm pictures 1"));
        m_writer->requestStop();
        QVERIFY(m_writer->wait(10000));
        WriterRegistry::resetEndForTests();
    }

    // The end names the failures' pictures that a stalled disk kept back,
    // the one in the writer's hand with those waiting.
    void theEndNamesThePicturesWaiting()
    {
        makeWriter(1);
        WriteGate disk;
        const auto endReset = qScopeGuard([] { WriterRegistry::resetEndForTests(); });
        const auto letGo = letGoAtTheEnd(disk);
        QVERIFY(startHeldOn(disk, 0));
        const qint64 now = QDateTime::currentMSecsSinceEpoch();
        for (int i = 0; i < 4; ++i) {
            renderSlot(0, 1, 0, kFrame, kRed, 2);
            FailImageMarker().setPending(0, 1, false, true, now + i * 1000);
        }
        WriterRegistry::resetEndForTests();
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), QStringLiteral("alarm pictures 5"));
    }
};

QTEST_GUILESS_MAIN(TstFailImageWriter)
#include "tst_failimagewriter.moc"
