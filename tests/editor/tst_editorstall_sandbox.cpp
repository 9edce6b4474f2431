// The alarm answered and the ROIs committed at the editor panel while the
// disk stalls. Runs inside the sandbox: the editor rig's folder (databases,
// template folders, counter file) lies on an ext4 image on a loop device,
// frozen as a disk that stalls holds every write. Each answer must come back
// while the disk is still frozen (the freeze's watchdog thaws it after a
// while, so an answer that waits for the disk comes back only then and
// fails the case): the alarm cleared, the mould cycles going on, the screen
// saying that a write waits; once the disk is thawed, the files hold what
// was done and the screen says so.

#include "editorrig.h"

#include "atomicfile.h"
#include "commonWidget.h"
#include "savenotice.h"
#include "stalldisk.h"

#include <QAbstractButton>

namespace {
const QString kPoint = QStringLiteral("/tmp/stall");
} // namespace

class TstEditorStallSandbox : public QObject
{
    Q_OBJECT
    LoopDisk m_disk;
    std::unique_ptr<EditorRig> m_rig;

    EditorRig& rig() { return *m_rig; }
    CammerWidget& view(int c) { return m_rig->view(c); }

    // Camera 2 fails: the alarm stands with the editor on its live page.
    void raiseAlarm()
    {
        rig().recog.failing[1] = true;
        QVERIFY(rig().waitUntil([&] { return rig().cycle->screenState == 0; }));
        QVERIFY(rig().mouldCycle());
        QCOMPARE(rig().cycle->screenState, 2);
        QVERIFY(rig().panel->isVisible());
        QCOMPARE(gSource, 1);
        rig().recog.failing[1] = false;
        rig().host->showViewAlone(1);
    }
    bool freeze() { return StallDisk::freeze(m_disk, kPoint); }
    // The alarm answered with the disk frozen: the answer clears it at once
    // and a good part passes after it, both before the disk is thawed. What
    // the save notice said right after the answer goes to shown and said.
    void answerWhileFrozen(QAbstractButton* answer, SaveNotice::State* shown = nullptr, QString* said = nullptr)
    {
        QVERIFY(freeze());
        answer->click();
        const bool answeredFrozen = m_disk.isFrozen();
        const int screen = rig().cycle->screenState;
        const SaveNotice::State noticeState = rig().panel->saveNotice()->state();
        const QString noticeText = rig().panel->saveNotice()->text();
        const bool cycled = rig().goodCycle(); // a good part passes after the answer
        const bool cycledFrozen = m_disk.isFrozen();
        m_disk.thaw();
        if (shown)
            *shown = noticeState;
        if (said)
            *said = noticeText;
        QVERIFY2(answeredFrozen, "the answer waited for the disk until it was thawed");
        QCOMPARE(screen, 0);
        QVERIFY2(cycled, "no good mould cycle after the answer");
        QVERIFY2(cycledFrozen, "the cycle after the answer waited for the disk until it was thawed");
    }
    // The writes handed over while the disk stalled have landed.
    bool settled() { return rig().panel->settleWrites(30000) && ParameterManager::getInstance()->waitForRecords(30000); }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(StallDisk::mount(m_disk,
                                  {QStringLiteral("/tmp/editorstall.img"), 128,
                                   QStringLiteral("5a11ed00-0000-4000-8000-000000000063"), QStringLiteral("STALL")},
                                  kPoint, &error),
                 qPrintable(error));
        // the rig's folder on the disk that will stall
        qputenv("TMPDIR", kPoint.toLocal8Bit());
        m_rig.reset(new EditorRig);
        QVERIFY2(m_rig->setUp(2, 320, 240), qPrintable(m_rig->error));
        QVERIFY(m_rig->dir.path().startsWith(kPoint));
        // the counter writer on its thread, as the program has it
        m_rig->cycle->writeCountsInBackground();
    }
    void cleanupTestCase()
    {
        m_disk.thaw();
        if (m_rig)
            m_rig->tearDown();
        m_rig.reset();
        m_disk.detach();
    }
    void init()
    {
        rig().reset();
        QVERIFY(settled());
        sqlite(rig().dir.filePath("RECORD.db"), "delete from RECORD");
    }
    void cleanup() { m_disk.thaw(); }

    // "Don't Detect" and its "yes": the alarm is cleared at once, the
    // operation record written once the disk takes writes.
    void passTheMouldWhileTheDiskStalls()
    {
        raiseAlarm();
        if (QTest::currentTestFailed())
            return;
        answerWhileFrozen(rig().panel->noCheckButton());
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(rig().window.questions, QStringList{"Be sure not to detect this mold \r\n for camera 2?"});
        QVERIFY(settled());
        QCOMPARE(recordRows(rig().dir.path(), "operate"), QStringList{"Camera 2 do not detect the mold"});
    }

    // "Add As Temp" and its "yes": the template is trained and the alarm
    // cleared at once; the screen says the template is being saved, then
    // that it is saved, once the disk takes the file.
    void addTheTemplateWhileTheDiskStalls()
    {
        raiseAlarm();
        if (QTest::currentTestFailed())
            return;
        CammerWidget& v = view(1);
        const int d = rig().cycle->curDetect;
        const std::vector<unsigned char> judged = v.judgedFrame;
        // the folder is there: it is not made again
        QVERIFY(AtomicFile::makeFolder(v.cammerFolder(d)));
        rig().recog.clear();
        SaveNotice::State shown = SaveNotice::State::Saved;
        QString said;
        answerWhileFrozen(rig().panel->addTempButton(), &shown, &said);
        if (QTest::currentTestFailed())
            return;
        QCOMPARE(shown, SaveNotice::State::Saving);
        QCOMPARE(said, lanStr(710));
        QVERIFY(rig().recog.of("train").contains(QStringLiteral("1:%1").arg(d)));
        QVERIFY(settled());
        QCOMPARE(rig().panel->saveNotice()->state(), SaveNotice::State::Saved);
        QCOMPARE(rig().panel->saveNotice()->text(), lanStr(711));
        std::vector<unsigned char> file;
        QVERIFY(v.loadTemplateFile(v.cammerFolder(d) + "/template1.bmp", file));
        QVERIFY(file == judged);
        QCOMPARE(recordRows(rig().dir.path(), "operate"), QStringList{"Camera 2 added a template"});
    }

    // The failure points ignored: the mask is trained and kept at once, its
    // file written once the disk takes it.
    void ignoreAlarmPointsWhileTheDiskStalls()
    {
        raiseAlarm();
        if (QTest::currentTestFailed())
            return;
        CammerWidget& v = view(1);
        const int d = rig().cycle->curDetect;
        QFile::remove(v.ignoreFile(d));
        QVERIFY(freeze());
        rig().panel->ignoreAlarmButton()->click();
        const bool answeredFrozen = m_disk.isFrozen();
        const SaveNotice::State shown = rig().panel->saveNotice()->state();
        m_disk.thaw();
        QVERIFY2(answeredFrozen, "the answer waited for the disk until it was thawed");
        QCOMPARE(shown, SaveNotice::State::Saving);
        QVERIFY(settled());
        QCOMPARE(rig().panel->saveNotice()->text(), lanStr(717));
        QVERIFY(QFile::exists(v.ignoreFile(d)));
        QCOMPARE(recordRows(rig().dir.path(), "operate"), QStringList{"Camera 2 ignoring the current alarm point"});
        // the alarm is left for the next case's reset
        rig().panel->noCheckButton()->click();
        QCOMPARE(rig().cycle->screenState, 0);
    }

    // End Set with a new ROI: in force at once (judged and trained), stored
    // and recorded once the disk takes writes.
    void commitWhileTheDiskStalls()
    {
        CammerWidget& v = view(0);
        rig().cycle->screenState = 3;
        rig().host->showViewAlone(0);
        rig().panel->Reset(false);
        EditorRig::addRect(v, *v.editSet, 0, QRect(20, 80, 40, 30), FUNC_DEFECT, 30, 500, 3);
        const QString storedBefore = rig().storedRow(0);
        rig().recog.clear();
        QVERIFY(freeze());
        rig().panel->endSetButton()->click();
        const bool answeredFrozen = m_disk.isFrozen();
        const SaveNotice::State shown = rig().panel->saveNotice()->state();
        const QString said = rig().panel->saveNotice()->text();
        const int inForce = v.savedSet->roiCount[0];
        m_disk.thaw();
        QVERIFY2(answeredFrozen, "End Set waited for the disk until it was thawed");
        QCOMPARE(rig().window.questions, QStringList{"Whether to save parameter?"});
        QCOMPARE(shown, SaveNotice::State::Saving);
        QCOMPARE(said, lanStr(713));
        QCOMPARE(inForce, 1);
        QCOMPARE(rig().recog.of("train"), QStringList({"0:0", "0:1"}));
        QVERIFY(settled());
        QCOMPARE(rig().panel->saveNotice()->text(), lanStr(714));
        QVERIFY(rig().storedRow(0) != storedBefore);
        QVERIFY(rig().storedRow(0).contains("\"roi_index\": 0"));
        QCOMPARE(recordRows(rig().dir.path(), "set"),
                 QStringList{"Detection Prod of camera 1 Added rectangular  area 1, function is Defect Detection, the "
                             "sensitivity is 30, the filter size is 3, the alarm area is 500"});
    }
};

CORVANE_LOOPDISK_TEST_MAIN_WITH(QApplication, TstEditorStallSandbox)
#include "tst_editorstall_sandbox.moc"
