// The settings dialog's writes while the disk stalls. Runs inside the
// sandbox: the rig's folder (PARAM.db, RECORD.db, templates, counter file)
// lies on an ext4 image on a loop device, frozen as a disk that stalls
// holds every write. "Yes" on the settings question and a new language must
// come back while the disk is still frozen (the freeze's watchdog thaws it
// after a while, so an answer that waits for the disk comes back only then
// and fails the case): the change in force, the mould cycles going on on
// the GUI thread, the dialog saying that it saves; once the disk is thawed
// PARAM.db holds the change, the dialog closes (the language: the restart
// is asked for only then). Screenshots of the saving dialog go to
// <build>/test-screenshots/settingsstall-*.png.

#include "../editor/editorrig.h"

#include "boxanswerer.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "edit.h"
#include "savenotice.h"
#include "settingshost.h"
#include "shutdown.h"
#include "stalldisk.h"
#include "wizardparawidget.h"

#include <QComboBox>

namespace {
const QString kPoint = QStringLiteral("/tmp/stall");

// The dialog's neighbours: the rig's views, cycle and editor.
class RigHost : public SettingsHost
{
public:
    explicit RigHost(EditorRig* rig) : m_rig(rig) {}
    int cameraCount() const override { return int(m_rig->views.size()); }
    CammerWidget* view(int camera) const override { return &m_rig->view(camera); }
    MouldCycle* cycle() const override { return m_rig->cycle.get(); }
    DrawROIWidget* roiPanel() const override { return m_rig->panel.get(); }

private:
    EditorRig* m_rig;
};

QString storedSettings(const QString& folder)
{
    return sqlite(QDir(folder).filePath(QStringLiteral("PARAM.db")),
                  QStringLiteral("select value from sysparam where name='paramsjson'"));
}
} // namespace

class TstSettingsStallSandbox : public QObject
{
    Q_OBJECT
    LoopDisk m_disk;
    std::unique_ptr<EditorRig> m_rig;
    std::unique_ptr<RigHost> m_host;
    std::unique_ptr<WizardParaWidget> m_dialog;
    RecordingCommandRunner m_runner;

    EditorRig& rig() { return *m_rig; }
    WizardParaWidget& dialog() { return *m_dialog; }

    bool freeze() { return StallDisk::freeze(m_disk, kPoint); }
    void shoot(const QString& name)
    {
        const QString folder = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/test-screenshots");
        QDir().mkpath(folder);
        QVERIFY(dialog().grab().save(folder + QStringLiteral("/settingsstall-") + name + QStringLiteral(".png")));
    }

private slots:
    void initTestCase()
    {
        QString error;
        QVERIFY2(StallDisk::mount(m_disk,
                                  {QStringLiteral("/tmp/settingsstall.img"), 128,
                                   QStringLiteral("5a11ed00-0000-4000-8000-000000000730"), QStringLiteral("STALL")},
                                  kPoint, &error),
                 qPrintable(error));
        // the rig's folder on the disk that will stall
        qputenv("TMPDIR", kPoint.toLocal8Bit());
        setShutdownWaitsSkipped(true);
        CommandRunner::setInstance(&m_runner);
        m_rig.reset(new EditorRig);
        QVERIFY2(m_rig->setUp(2, 320, 240), qPrintable(m_rig->error));
        QVERIFY(m_rig->dir.path().startsWith(kPoint));
        m_rig->cycle->writeCountsInBackground();
        gpChooseBox = new ChooseBox(nullptr, 750, 370);
        gpWarnBox = new WarnBox(nullptr);
        m_host.reset(new RigHost(m_rig.get()));
        m_dialog.reset(new WizardParaWidget(nullptr, m_host.get()));
    }
    void cleanupTestCase()
    {
        m_disk.thaw();
        m_dialog.reset();
        delete gpChooseBox;
        gpChooseBox = nullptr;
        delete gpWarnBox;
        gpWarnBox = nullptr;
        if (m_rig)
            m_rig->tearDown();
        m_rig.reset();
        CommandRunner::setInstance(nullptr);
        m_disk.detach();
    }
    void init()
    {
        rig().reset();
        *gpWParaBak = *gpWPara;
        m_runner.clear();
        QVERIFY(ParameterManager::getInstance()->settingsStore().settle(30000));
    }
    void cleanup()
    {
        m_disk.thaw();
        ParameterManager::getInstance()->settingsStore().settle(30000);
        dialog().hide();
        gLan = 1;
    }

    // "Yes" on the settings question: the change in force at once, the
    // dialog saying that it saves, the cycle going on; stored and the
    // dialog closed once the disk takes the write.
    void saveTheSettingsWhileTheDiskStalls()
    {
        dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
        const int wanted = gpWPara->reCheckDelay + 7;
        dialog().reCheckDelayBox->setValue(wanted);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true);
        QVERIFY(freeze());
        dialog().pageButton[5]->click();
        const bool answeredFrozen = m_disk.isFrozen();
        const int inForce = gpWPara->reCheckDelay;
        const bool open = dialog().isVisible();
        const SaveNotice* notice = dialog().saveNotice();
        const QString said = notice ? notice->text() : QString();
        const bool resting = !dialog().pageButton[5]->isEnabled();
        if (answeredFrozen)
            shoot(QStringLiteral("saving"));
        const bool cycled = rig().goodCycle();
        const bool cycledFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(answeredFrozen, "the answer waited for the disk until it was thawed");
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        QCOMPARE(inForce, wanted);
        QVERIFY2(cycled, "no good mould cycle after the answer");
        QVERIFY2(cycledFrozen, "the cycle after the answer waited for the disk until it was thawed");
        QVERIFY2(open, "the dialog closed before its save landed");
        QCOMPARE(said, lanStr(730));
        QVERIFY(resting);
        QVERIFY(rig().waitUntil([&] { return !dialog().isVisible(); }, 30000));
        QVERIFY2(storedSettings(rig().dir.path()).contains(QStringLiteral("\"reCheckDelay\": %1").arg(wanted)),
                 "PARAM.db does not hold the change");
        QVERIFY(dialog().pageButton[5]->isEnabled());
    }

    // A new language: the dialog stays, saying that the language is saved
    // before the restart; the cycle goes on; the restart is asked for once
    // PARAM.db holds the language.
    void switchTheLanguageWhileTheDiskStalls()
    {
        dialog().show();
        QVERIFY(QTest::qWaitForWindowExposed(&dialog()));
        const int item = dialog().languageCombo->findData(0);
        QVERIFY(item >= 0);
        BoxAnswerer boxes;
        boxes.answer(lanStr(318), true);
        QVERIFY(freeze());
        dialog().languageCombo->setCurrentIndex(item);
        const bool answeredFrozen = m_disk.isFrozen();
        const QStringList restartedFrozen = m_runner.joinedCalls();
        const SaveNotice* notice = dialog().saveNotice();
        const QString said = notice ? notice->text() : QString();
        const bool open = dialog().isVisible();
        if (answeredFrozen)
            shoot(QStringLiteral("language"));
        const bool cycled = rig().goodCycle();
        const bool cycledFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(answeredFrozen, "the language switch waited for the disk until it was thawed");
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        QVERIFY2(cycled, "no good mould cycle after the answer");
        QVERIFY2(cycledFrozen, "the cycle after the answer waited for the disk until it was thawed");
        QCOMPARE(restartedFrozen, QStringList());
        QVERIFY(open);
        QCOMPARE(said, lanStr(733));
        QVERIFY(rig().waitUntil([&] { return m_runner.joinedCalls().contains(QStringLiteral("reboot")); }, 30000));
        QVERIFY2(storedSettings(rig().dir.path()).contains(QStringLiteral("\"lanIndex\": 0")),
                 "PARAM.db does not hold the language");
        QCOMPARE(gLan, 0);
    }
};

CORVANE_LOOPDISK_TEST_MAIN_WITH(QApplication, TstSettingsStallSandbox)
#include "tst_settingsstall_sandbox.moc"
