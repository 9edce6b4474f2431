// The settings dialog's camera preview and its Confirm, in the real main
// window on three simulated cameras: what reaches the cameras (their
// journal), what is stored (PARAM.db read by sqlite3) and recorded
// (RECORD.db), the refusals and closing steps, the I/O-mode fields per mode
// on the real mould cycle, and a new detect count of the multi-detect mode.

#include "facemodelnotice.h"
#include "settingsrig.h"

#include "accountmanager.h"
#include "alarmwidget.h"
#include "cammerrecongnize.h"
#include "copy2movedisk.h"
#include "drawroiwidget.h"
#include "residentsize.h"
#include "resstatisticsparam.h"
#include "savenotice.h"
#include "sqlitetool.h"

#include <QComboBox>
#include <QScopeGuard>

using namespace settingstest;

namespace {
QString cpuFixture(const QDir& dir, const QString& model)
{
    const QString path = dir.filePath(model.left(12).simplified().replace(' ', '_') + ".cpuinfo");
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write("processor\t: 0\nvendor_id\t: GenuineIntel\nmodel name\t: " + model.toUtf8() + "\n\n");
    return path;
}
} // namespace

class TstSettingsAccept : public QObject
{
    Q_OBJECT
    SettingsRig rig;
    WizardParaWidget* d = nullptr;

    // Rebuilds the window on live settings changed by edit.
    void rebuild(const std::function<void(WizardPara&)>& edit = nullptr)
    {
        QVERIFY(rig.rebuild(edit));
        d = rig.dialog();
    }
    // Confirm closes the dialog without a question and without a "set" record.
    void acceptAsksAndRecordsNothing()
    {
        const QStringList before = rig.w.records();
        BoxAnswerer boxes(500);
        d->accept();
        QVERIFY(!d->isVisible());
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join("; "))); // no question
        QCOMPARE(rig.w.records().mid(before.size()).filter("set|"), QStringList());
    }
    int records(const QString& type) const
    {
        return rig.w.records().filter(QRegularExpression("^" + type + "\\|")).size();
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        rebuild();
        QCOMPARE(numCamera, 3);
    }
    void cleanupTestCase() { rig.destroy(); }
    void init() { rig.reset(); }

    // ---------------------------------------------------------------- preview

    void showingSendsNothing()
    {
        rig.window->shownView = numCamera; // all cameras in the grid
        rig.window->ChangeCammer();
        const int mark = rig.journalMark();
        QVERIFY(rig.open());
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageCommon));
        // Camera 1 is drawn full size behind the dialog and is the edited one.
        QCOMPARE(rig.window->shownView, 0);
        QCOMPARE(d->editedCamera(), 0);
        QCOMPARE(rig.setterCalls(mark), QStringList());
    }

    void previewReachesTheCameraAtOnce()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        const QString storedBefore = rig.stored("$.cameras[0].exposeTime");
        QCOMPARE(storedBefore, QString("20"));
        const int mark = rig.journalMark();
        d->exposureBox->AddOne();
        QCOMPARE(rig.setterCalls(mark), QStringList{"SIMV0001 SetExposeTime 21"});
        QCOMPARE(gpWParaBak->exposeTime[0], 21);
        QCOMPARE(gpWPara->exposeTime[0], 20);
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), storedBefore);
        d->hide(); // nothing applied
        QCOMPARE(gpWPara->exposeTime[0], 20);
    }

    void switchCameraCyclesWithItsRanges()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        QCOMPARE(d->exposureBox->maximum(), 100);
        const int mark = rig.journalMark();
        QList<int> edited, shown, maxima;
        for (int i = 0; i < 3; ++i) {
            d->SlotChangeCamera();
            edited << d->editedCamera();
            shown << rig.window->shownView;
            maxima << d->exposureBox->maximum();
            QCOMPARE(d->exposureBox->value(), gpWParaBak->exposeTime[d->editedCamera()]);
        }
        QCOMPARE(edited, (QList<int>{1, 2, 0}));
        QCOMPARE(shown, (QList<int>{1, 2, 0}));
        // Each camera's own range, asked again at every switch.
        QCOMPARE(maxima, (QList<int>{200, 300, 100}));
        QCOMPARE(d->gainBox->maximum(), 10);
        QCOMPARE(rig.setterCalls(mark), QStringList()); // switching sends nothing
        const QList<camtest::JournalLine> lines = camtest::readJournal(rig.journalPath());
        int rangeQueries = 0;
        for (int i = mark; i < lines.size(); ++i)
            rangeQueries += lines[i].operation == "GetExposeTimeRange";
        QCOMPARE(rangeQueries, 3);
    }

    void infraredCameraCaptions()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        const QString gainCaption = d->gainBox->findChild<QLabel*>()->text();
        QCOMPARE(gainCaption, lanStr(165));
        d->SlotChangeCamera();
        d->SlotChangeCamera(); // camera 3, the infrared one
        QVERIFY(rig.window->cameraViews[2]->isInfrared);
        QCOMPARE(d->gainBox->findChild<QLabel*>()->text(), QString("温度范围"));
        QCOMPARE(d->gammaBox->findChild<QLabel*>()->text(), QString("距离"));
    }

    void restorePreviewsTheDefaultsButNotTheMirrors()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        BoxAnswerer boxes;
        boxes.answer(lanStr(527), true);
        const int mark = rig.journalMark();
        d->SlotRestoreDefaultSettings();
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        const QStringList calls = rig.setterCalls(mark);
        for (const char* sent : {"SIMV0001 SetExposeTime 11", "SIMV0001 SetGain 2", "SIMV0001 SetSharp 3",
                                    "SIMV0001 SetContrast 4", "SIMV0001 SetGamma 5", "SIMV0001 SetParam id=11 6",
                                    "SIMV0001 SetParam id=9 1"})
            QVERIFY2(calls.contains(sent), qPrintable(sent + QString(" missing in: ") + calls.join("; ")));
        for (const QString& call : calls)
            QVERIFY2(!call.contains("Mirror") && !call.contains("id=10"), qPrintable(call));
        QCOMPARE(d->hMirrorBox->value(), 1);
        QCOMPARE(gpWParaBak->isHMirror[0], 1);
        QCOMPARE(gpWPara->isHMirror[0], 0);
        d->hide();
    }

    void restoreDeclinedChangesNothing()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        BoxAnswerer boxes;
        boxes.answer(lanStr(527), false);
        const int mark = rig.journalMark();
        const WizardPara before = *gpWParaBak;
        d->SlotRestoreDefaultSettings();
        QVERIFY(boxes.done());
        QCOMPARE(rig.setterCalls(mark), QStringList());
        QVERIFY(*gpWParaBak == before);
    }

    // ---------------------------------------------------------------- no and yes

    void noSendsTheLiveValuesBack()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        d->exposureBox->AddFive();
        d->saturationBox->AddOne();
        d->autoWDRBox->click(); // shading on for every camera
        const int mark = rig.journalMark();
        const int setRecords = records("set");
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), false);
        d->accept();
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        QVERIFY(!d->isVisible());
        const QStringList calls = rig.setterCalls(mark);
        for (const char* sent : {"SIMV0001 SetExposeTime 20", "SIMV0001 SetParam id=11 10", "SIMV0001 SetWDR false",
                                    "SIMV0002 SetWDR false", "SIMV0003 SetWDR false"})
            QVERIFY2(calls.contains(sent), qPrintable(sent + QString(" missing in: ") + calls.join("; ")));
        QVERIFY(*gpWParaBak == *gpWPara);
        QCOMPARE(gpWPara->exposeTime[0], 20);
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), QString("20"));
        QCOMPARE(records("set"), setRecords);
    }

    void yesSavesRecordsOnceAndSendsTheMirrors()
    {
        QVERIFY(rig.open());
        d->SlotToCamera();
        BoxAnswerer boxes;
        boxes.answer(lanStr(527), true).answer(lanStr(234), true);
        d->SlotRestoreDefaultSettings(); // mirrors and 2D noise to 1, not yet sent
        const int mark = rig.journalMark();
        const QStringList before = rig.w.records();
        d->accept();
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ") + " pending " + boxes.pending().join("; ")));
        const QStringList calls = rig.setterCalls(mark);
        for (const char* sent : {"SIMV0001 SetHMirror true", "SIMV0001 SetVMirror true", "SIMV0001 SetParam id=10 1"})
            QVERIFY2(calls.contains(sent), qPrintable(sent + QString(" missing in: ") + calls.join("; ")));
        // The save lands on the settings store's thread, after the answer.
        QVERIFY(rig.settle());
        QTRY_VERIFY_WITH_TIMEOUT(!d->isVisible(), 10000);
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), QString("11"));
        QCOMPARE(rig.stored("$.cameras[0].isHMirror"), QString("1"));
        QCOMPARE(gpWPara->exposeTime[0], 11);
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.records().size(), before.size() + 1, 10000);
        const QStringList added = rig.w.records().mid(before.size());
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().startsWith("set|修改了系统参数，1号相机曝光时间从20改为11"), qPrintable(added.first()));
        // Put the factory picture of camera 1 back for the cases after.
        rebuild();
    }

    // ---------------------------------------------------------------- refusals and closing

    void refusedAlgorithms_data()
    {
        QTest::addColumn<QString>("cpu");
        QTest::addColumn<bool>("ai");
        QTest::addColumn<bool>("ignoreOnly");
        QTest::addColumn<QString>("message"); // empty: not refused
        QTest::newRow("AI on a processor without support")
            << "Intel(R) Celeron(R) J1900 @ 2.00GHz" << true << false
            << "此设备不支持AI算法功能，\n如有需求，请联系公司进行升级！";
        QTest::newRow("AI on a Core of generation 8") << "Intel(R) Core(TM) i5-8265U CPU @ 1.60GHz" << true << false
                                                     << QString();
        QTest::newRow("only the ignore-area algorithm") << "Intel(R) Core(TM) i5-8265U CPU @ 1.60GHz" << false << true
                                                       << lanStr(232);
    }
    void refusedAlgorithms()
    {
        QFETCH(QString, cpu);
        QFETCH(bool, ai);
        QFETCH(bool, ignoreOnly);
        QFETCH(QString, message);
        QTemporaryDir dir;
        const QString oldPath = WizardPara::cpuInfoPath();
        WizardPara::setCpuInfoPath(cpuFixture(QDir(dir.path()), cpu));
        gpWPara->loadCpuInfo();
        WizardPara::setCpuInfoPath(oldPath);
        if (ai)
            QCOMPARE(gpWPara->isSupportAI(), message.isEmpty());
        QVERIFY(rig.open());
        if (ai)
            d->algorithmBox[11]->setValue(1);
        if (ignoreOnly) {
            d->algorithmBox[0]->setValue(0);
            d->algorithmBox[2]->setValue(1);
        }
        const int setRecords = records("set");
        BoxAnswerer boxes;
        if (message.isEmpty())
            boxes.answer(lanStr(234), false);
        else
            boxes.answer(message);
        d->accept();
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        QVERIFY(boxes.errors.isEmpty());
        // A refusal keeps the dialog open with the values read.
        QCOMPARE(d->isVisible(), !message.isEmpty());
        if (!message.isEmpty())
            QCOMPARE(gpWParaBak->isUseIngore, ignoreOnly ? 1 : 0);
        QCOMPARE(records("set"), setRecords);
        d->hide();
        gpWPara->loadCpuInfo();
    }

    void spotAlgorithmShowsTheDetails()
    {
        QVERIFY(rig.open());
        d->algorithmBox[1]->setValue(1); // spot algorithm
        d->showAllBox->setValue(0);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true);
        const QStringList before = rig.w.records();
        d->accept();
        QVERIFY(boxes.done());
        QCOMPARE(gpWPara->isShowAll, 1);
        QVERIFY(d->showAllBox->isChecked());
        QTRY_VERIFY_WITH_TIMEOUT(rig.w.records().size() > before.size(), 10000);
        const QString record = rig.w.records().mid(before.size()).value(0);
        QVERIFY2(record.contains("，显示算法详细参数 改为启用"), qPrintable(record));
        rebuild();
    }

    void nothingChangedAsksNothingAndLogsOut()
    {
        AccountInfo operatorAccount;
        operatorAccount.name = "op1";
        operatorAccount.accounttype = 1;
        AccountManager::getInstance()->setCurAccountInfo(operatorAccount);
        QVERIFY(AccountManager::getInstance()->isLogin());
        QVERIFY(rig.open());
        acceptAsksAndRecordsNothing();
        QVERIFY(!AccountManager::getInstance()->isLogin()); // "isPswUsed" is 0
    }

    // Stored values the dialog shows otherwise: camera 1's exposure 0 lies
    // below the camera's range (the box shows its least value), and the
    // black-area algorithm turns the details on. Confirm without an edit
    // asks nothing, stores nothing and records nothing.
    void untouchedDialogStoresNothing()
    {
        rebuild([](WizardPara& p) {
            p.exposeTime[0] = 0;
            p.isUseBlackArea = 1;
            p.isShowAll = 0;
        });
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), QString("0"));
        QCOMPARE(rig.stored("$.isShowAll"), QString("0"));
        QVERIFY(rig.open());
        QCOMPARE(d->exposureBox->value(), d->exposureBox->minimum());
        QVERIFY(d->exposureBox->minimum() > 0);
        const QStringList before = rig.w.records();
        acceptAsksAndRecordsNothing();
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), QString("0"));
        QCOMPARE(rig.stored("$.isShowAll"), QString("0"));
        QCOMPARE(gpWPara->exposeTime[0], 0);
        QCOMPARE(gpWPara->isShowAll, 0);

        // The next edit stores itself and the forced details, named in the
        // question; the exposure nobody touched stays as stored.
        QVERIFY(rig.open());
        const int delay = gpWPara->reCheckDelay;
        d->reCheckDelayBox->setValue(delay + 7);
        BoxAnswerer ask;
        ask.answer(lanStr(234), true);
        d->accept();
        QVERIFY2(ask.done() && ask.errors.isEmpty(), qPrintable(ask.errors.join("; ")));
        QCOMPARE(ask.seen.size(), 1);
        QVERIFY2(ask.seen.first().contains(lanStr(200)), qPrintable(ask.seen.first()));
        QVERIFY(rig.settle());
        QCOMPARE(rig.stored("$.reCheckDelay"), QString::number(delay + 7));
        QCOMPARE(rig.stored("$.isShowAll"), QString("1"));
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), QString("0"));
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.records().mid(before.size()).filter("set|").size(), 1, 10000);
        const QStringList added = rig.w.records().mid(before.size()).filter("set|");
        QCOMPARE(added.size(), 1);
        QVERIFY2(added.first().contains("，显示算法详细参数 改为启用"), qPrintable(added.first()));
        QVERIFY2(!added.first().contains("曝光"), qPrintable(added.first()));
        rebuild([delay](WizardPara& p) { p.reCheckDelay = delay; });
    }

    void passwordSwitchDeclinedStillLogsOut()
    {
        rebuild([](WizardPara& p) { p.isPswUsed = 1; });
        AccountInfo admin;
        admin.name = "boss";
        admin.accounttype = 2;
        AccountManager::getInstance()->setCurAccountInfo(admin);
        *gpWParaBak = *gpWPara;
        d->show();
        d->passwordBox->setValue(0);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), false);
        d->accept();
        QVERIFY(boxes.done());
        QCOMPARE(gpWPara->isPswUsed, 1);
        QCOMPARE(rig.stored("$.isPswUsed"), QString("1"));
        QVERIFY(!AccountManager::getInstance()->isLogin());
        rebuild();
    }

    void failedSaveIsReported()
    {
        QProcess::execute("sqlite3", {rig.w.inst.filePath("PARAM.db"), "delete from sysparam where name='paramsjson'"});
        QVERIFY(rig.open());
        d->reCheckDelayBox->setValue(33);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true).answer("重启后丢失");
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: PARAM.db has no paramsjson row");
        d->accept();
        // In force at once; the dialog stays, saying that it saves, until
        // the refusal is told.
        QCOMPARE(gpWPara->reCheckDelay, 33);
        QVERIFY(d->isSaving());
        QVERIFY(d->isVisible());
        QCOMPARE(d->saveNotice()->state(), SaveNotice::State::Saving);
        QCOMPARE(d->saveNotice()->text(), lanStr(730));
        QVERIFY(rig.settle());
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ") + " pending " + boxes.pending().join("; ")));
        QVERIFY(!d->isSaving());
        QVERIFY(!d->isVisible());
        // Live for this run, as the operator was told.
        QCOMPARE(gpWPara->reCheckDelay, 33);
        QProcess::execute("sqlite3", {rig.w.inst.filePath("PARAM.db"),
                                      "insert into sysparam(name, value) values('paramsjson', '{}')"});
        QVERIFY(gpWPara->SaveDatatoDB());
        rebuild();
    }

    // The alarm bar's switch refused by the disk (another program holds
    // PARAM.db past the writer's lock wait) is in force until a restart, as
    // the operator was told: the next "是" of the dialog stores its own
    // change and not the switch.
    void refusedSwitchIsNotStoredByTheNextYes()
    {
        AlarmWidget* bar = rig.window->alarmWidget();
        QVERIFY(bar);
        const int shown = gpWPara->isShowSwitch;
        QCOMPARE(rig.stored("$.isShowSwitch"), QString::number(shown));
        QStringList warned;
        bar->setWarn([&warned](const QString& text) { warned << text; });
        sqlitetool::OutsideLock lock;
        QVERIFY(lock.hold(rig.w.inst.filePath("PARAM.db")));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Failed to start transaction: "));
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: update of the paramsjson row failed");
        QTest::ignoreMessage(QtWarningMsg, "isShowSwitch not stored");
        bar->switchBox()->click();
        QCOMPARE(gpWPara->isShowSwitch, 1 - shown);
        QTRY_COMPARE_WITH_TIMEOUT(warned.size(), 1, 60000);
        QVERIFY(lock.release());

        QVERIFY(rig.open());
        const int delay = gpWPara->reCheckDelay;
        d->reCheckDelayBox->setValue(delay + 7);
        BoxAnswerer ask;
        ask.answer(lanStr(234), true);
        d->accept();
        QVERIFY2(ask.done() && ask.errors.isEmpty(), qPrintable(ask.errors.join("; ")));
        QVERIFY(rig.settle());
        QCOMPARE(rig.stored("$.reCheckDelay"), QString::number(delay + 7));
        QCOMPARE(rig.stored("$.isShowSwitch"), QString::number(shown));
        QCOMPARE(gpWPara->isShowSwitch, 1 - shown);
        QCOMPARE(warned.size(), 1);
        bar->setWarn(nullptr);
        rebuild([delay, shown](WizardPara& p) {
            p.reCheckDelay = delay;
            p.isShowSwitch = shown;
        });
    }

    // A language that cannot be stored is not switched to by a restart that
    // would show the old one again; the operator is told that, not that the
    // change holds for this run, and the dialog shows the language in force.
    // The cameras' parameter sets handed to the store are copies of what
    // the sets hold, not of the whole 104 MB room of each (which the GUI
    // thread would have to write): the process's peak resident size grows
    // by less than one set's room.
    void languageNotStoredNoRestart()
    {
        QVERIFY(rig.open());
        QCOMPARE(numCamera, 3);
        const long setKb = long(sizeof(CammerSingleton) / 1024);
        QFile peak(QStringLiteral("/proc/self/clear_refs"));
        QVERIFY(peak.open(QIODevice::WriteOnly) && peak.write("5") == 1); // the peak starts from now
        peak.close();
        const long peakBefore = statusKb("VmHWM");
        QVERIFY(peakBefore > 0);
        QProcess::execute("sqlite3", {rig.w.inst.filePath("PARAM.db"), "delete from sysparam where name='paramsjson'"});
        rig.w.runner.clear();
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("language 1 not stored: no restart"));
        // Nothing else changed: the record with the new language is the one save, refused.
        QTest::ignoreMessage(QtInfoMsg, "settings not saved: PARAM.db has no paramsjson row");
        BoxAnswerer boxes;
        boxes.answer(lanStr(318), true).answer(lanStr(735));
        d->languageCombo->setCurrentIndex(d->languageCombo->findData(1));
        // The dialog says that the language is being saved until the refusal is told.
        QVERIFY(d->isSaving());
        QCOMPARE(d->saveNotice()->text(), lanStr(733));
        QVERIFY(rig.settle());
        QCOMPARE(d->saveNotice()->state(), SaveNotice::State::Refused);
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ") + " pending " + boxes.pending().join("; ")));
        QCOMPARE(boxes.seen.last(), lanStr(735));
        QCOMPARE(gLan, 0);
        QCOMPARE(d->languageCombo->currentData().toInt(), 0);
        const long grown = statusKb("VmHWM") - peakBefore;
        QVERIFY2(grown < setKb, qPrintable(QStringLiteral("peak resident size grew by %1 kB (one set: %2 kB)")
                                               .arg(grown)
                                               .arg(setKb)));
        QVERIFY(!rig.w.runner.joinedCalls().contains("reboot"));
        QProcess::execute("sqlite3", {rig.w.inst.filePath("PARAM.db"),
                                      "insert into sysparam(name, value) values('paramsjson', '{}')"});
        QVERIFY(gpWPara->SaveDatatoDB());
        rebuild();
    }

    // The switch stores every camera's parameter set with the language: a
    // set the file refuses refuses the switch, which is then neither told
    // stored nor restarted into, and PARAM.db keeps the old language.
    void languageWithARefusedSetIsNotStored()
    {
        QVERIFY(rig.open());
        const QString db = rig.w.inst.filePath("PARAM.db");
        QCOMPARE(QProcess::execute("sqlite3", {db, "create table keptrow as select * from cameraparam where "
                                                   "name='camera1'; delete from cameraparam where name='camera1'"}),
                 0);
        auto putBack = qScopeGuard([db] {
            QProcess::execute("sqlite3", {db, "insert into cameraparam select * from keptrow; drop table keptrow"});
        });
        rig.w.runner.clear();
        QTest::ignoreMessage(QtWarningMsg, "language: the parameter set of camera 2 was not stored");
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("language 1 not stored: no restart"));
        BoxAnswerer boxes;
        boxes.answer(lanStr(318), true).answer(lanStr(735));
        d->languageCombo->setCurrentIndex(d->languageCombo->findData(1));
        QVERIFY(rig.settle());
        QTRY_COMPARE_WITH_TIMEOUT(d->saveNotice()->state(), SaveNotice::State::Refused, 10000);
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ") + " pending " + boxes.pending().join("; ")));
        QCOMPARE(gLan, 0);
        QCOMPARE(rig.stored("$.lanIndex"), QString("0"));
        QCOMPARE(d->languageCombo->currentData().toInt(), 0);
        QVERIFY(!rig.w.runner.joinedCalls().contains("reboot"));
        putBack.dismiss();
        QCOMPARE(QProcess::execute("sqlite3", {db, "insert into cameraparam select * from keptrow; drop table keptrow"}),
                 0);
        rebuild();
    }

    void diskCopierFollowsTheSwitch()
    {
        Copy2MoveDisk* copier = Copy2MoveDisk::getInstance();
        copier->stop();
        QVERIFY(copier->isStopped());
        for (int on : {1, 0}) {
            QVERIFY(rig.open());
            gpWParaBak->isUseDiskSaveImage = on;
            gpWParaBak->saveImageDays = on ? 9 : 31;
            BoxAnswerer boxes;
            boxes.answer(lanStr(234), true);
            d->accept();
            QVERIFY(rig.settle());
            QVERIFY(boxes.done());
            QCOMPARE(copier->isStopped(), on == 0);
            QCOMPARE(int(copier->retentionDays), on ? 9 : 31);
        }
    }

    // A changed amplification retrains the templates of every camera's
    // enabled detects; a detect the mode leaves out stays as it was.
    void amplificationRetrainsTheEnabledDetects()
    {
        rebuild([](WizardPara& p) { p.isUse0 = 0; }); // detect 1 (product) off
        teachDefects(rig.window, 2, 3, 2);
        auto trained = [](CammerWidget* v, int d) {
            auto* r = dynamic_cast<ViewRecogniserOf<CammerRecong>*>(v->recogniser.get());
            return r && r->r.grayMatch[d][0].IsValid() && r->r.grayMatch[d][1].IsValid();
        };
        for (int c = 0; c < 3; ++c)
            QVERIFY(!trained(rig.window->cameraViews[c], 0) && !trained(rig.window->cameraViews[c], 1));
        QVERIFY(rig.open());
        d->diffAmplBox->setValue(gpWPara->diffAmpl + 1);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true);
        d->accept();
        QVERIFY(boxes.done());
        for (int c = 0; c < 3; ++c) {
            QVERIFY2(trained(rig.window->cameraViews[c], 1), qPrintable(QString::number(c)));
            QVERIFY(!trained(rig.window->cameraViews[c], 0));
        }
        rebuild();
    }

    // ---------------------------------------------------------------- I/O modes

    void ioModeFields_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("side");    // "isLeftR" chosen
        QTest::addColumn<int>("use0");    // U
        QTest::addColumn<int>("half");    // H
        QTest::addColumn<int>("fromDetect");
        QTest::addColumn<int>("fromMould"); // the cycle's side flag before
        QTest::addColumn<QString>("enables"); // E0..E3
        QTest::addColumn<int>("t0");
        QTest::addColumn<int>("t1");
        QTest::addColumn<int>("mould");
        QTest::addColumn<int>("detect");
        QTest::newRow("mode 0, no product check, half-auto") << 0 << 0 << 0 << 1 << 0 << 1 << "0100" << 0 << 2 << 1 << 1;
        QTest::newRow("mode 0, product check") << 0 << 0 << 1 << 0 << 0 << 1 << "1100" << 0 << 0 << 1 << 0;
        QTest::newRow("mode 1, left") << 1 << 0 << 1 << 0 << 2 << 0 << "1100" << 0 << 2 << 1 << 2;
        QTest::newRow("mode 1, right, no product check") << 1 << 1 << 0 << 0 << 2 << 1 << "0001" << 0 << 3 << 0 << 3;
        QTest::newRow("mode 1, both moulds") << 1 << 2 << 1 << 0 << 1 << 0 << "1111" << 0 << 255 << 0 << 1;
        QTest::newRow("mode 2, left, half-auto") << 2 << 0 << 0 << 1 << 0 << 0 << "0100" << 0 << 2 << 1 << 1;
        QTest::newRow("mode 2, right") << 2 << 1 << 1 << 0 << 1 << 1 << "0011" << 3 << 3 << 0 << 1;
        QTest::newRow("mode 2, both moulds, half-auto") << 2 << 2 << 1 << 1 << 2 << 1 << "1111" << 255 << 2 << 1 << 2;
    }
    void ioModeFields()
    {
        QFETCH(int, mode);
        QFETCH(int, side);
        QFETCH(int, use0);
        QFETCH(int, half);
        QFETCH(int, fromDetect);
        QFETCH(int, fromMould);
        QFETCH(QString, enables);
        QFETCH(int, t0);
        QFETCH(int, t1);
        QFETCH(int, mould);
        QFETCH(int, detect);
        // Live: the other side and the opposite switches, so that the dialog changes them.
        rebuild([&](WizardPara& p) {
            p.sysFun = p.sysFunSaved = mode;
            p.isLeftR = (side + 1) % 3;
            p.isUse0 = 1 - use0;
            p.isHalfAuto = 1 - half;
        });
        MouldCycle* cycle = rig.window->cycle();
        cycle->curDetect = fromDetect;
        cycle->sideFlag = fromMould;
        QVERIFY(rig.open());
        d->useProductBox->setValue(use0);
        d->halfAutoBox->setValue(half);
        d->leftRightCombo->setCurrentIndex(side);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true);
        d->accept();
        QVERIFY(boxes.done());
        QString got;
        for (int i = 0; i < 4; ++i)
            got += QString::number(gpWPara->detectEnable[i]);
        QCOMPARE(got, enables);
        QCOMPARE(gpWPara->detectTrigIn[0], t0);
        QCOMPARE(gpWPara->detectTrigIn[1], t1);
        QCOMPARE(gpWPara->detectCount, 4);
        QCOMPARE(cycle->sideFlag, mould);
        QCOMPARE(cycle->curDetect, detect);
        QVERIFY(*gpWParaBak == *gpWPara);
    }

    void multiDetectCountRaised()
    {
        rebuild([](WizardPara& p) {
            p.sysFun = p.sysFunSaved = 3;
            p.detectNum = 4;
            for (int d = 0; d < 8; ++d) {
                p.CurOutDetectNo[d] = d < 6 ? d : -1;
                p.CurDetectTrigin[d] = d % 6;
            }
            p.InputName[0] = 3;
        });
        QCOMPARE(gDNum, 4);
        MouldCycle* cycle = rig.window->cycle();
        for (int d = 0; d < 4; ++d) {
            cycle->detectMask[d] = 7;
            for (int c = 0; c < 3; ++c) {
                cycle->imageState[c][d] = 1;
                rig.window->cameraViews[c]->setDetectHandled(d, true);
            }
        }
        QVERIFY(rig.open());
        // The mapping page raises the count to 6 and confirms.
        d->SlotShowIOWidget();
        d->ioWidget()->comboDetectNum->setCurrentIndex(4);
        d->ioWidget()->accept();
        QCOMPARE(gpWParaBak->detectNum, 6);
        BoxAnswerer boxes;
        boxes.answer(lanStr(234), true);
        d->accept();
        QVERIFY(boxes.done());
        QCOMPARE(gDNum, 6);
        QCOMPARE(ResStatisticsParam::getInstance()->detectCountInUse(), 6);
        QCOMPARE(rig.window->roiPanel()->findChildren<QComboBox*>().size() > 0, true);
        int editorDetects = -1;
        for (QComboBox* combo : rig.window->roiPanel()->findChildren<QComboBox*>())
            if (combo->count() > 0 && combo->itemText(0) == lanStr(46).arg(lanStr(477)))
                editorDetects = combo->count();
        QCOMPARE(editorDetects, 6);
        for (int d = 0; d < 8; ++d) {
            QCOMPARE(gpWPara->detectEnable[d], d < 6 ? 1 : 0);
            QCOMPARE(gpWPara->detectTrigIn[d], d < 6 ? TriginNo[d % 6] - 1 : -1);
        }
        QCOMPARE(cycle->curDetect, 5);
        for (int d = 0; d < 4; ++d) {
            QCOMPARE(cycle->detectMask[d], 0);
            for (int c = 0; c < 3; ++c) {
                QCOMPARE(cycle->imageState[c][d], 0);
                QVERIFY(!rig.window->cameraViews[c]->detectHandled(d));
            }
        }
        QCOMPARE(gaName[0], gInNameText(3));
        rebuild();
    }
};

QTEST_MAIN(TstSettingsAccept)
#include "tst_settingsaccept.moc"
