// The settings dialog's pages in the real main window: which controls each
// page shows in the normal and the multi-detect mode, the re-check rows at
// both screen widths, the switches that enable or hide controls at the next
// page change, the page logins, the language list, the mode combo, the
// count reset (counters, registers, record, "count.ini"), the settings and
// help buttons of the window, and the sub-dialogs on the working copy.

#include "facemodelnotice.h"
#include "settingsrig.h"

#include "indexbutton.h"
#include "internalparamwidget.h"
#include "iostatus.h"
#include "nofilegrows.h"
#include "registermap.h"
#include "savefialimagethread.h"
#include "saveimagesettingdailog.h"
#include "settingshost.h"
#include "userprompt.h"

#include <QComboBox>
#include <QPushButton>
#include <QSemaphore>

#include <atomic>
#include <memory>


using namespace settingstest;

namespace {
// What the operator is told in a message box, kept instead of shown.
class KeptPrompt : public UserPrompt
{
public:
    KeptPrompt() { UserPrompt::setInstance(this); }
    ~KeptPrompt() override { UserPrompt::setInstance(nullptr); }
    void warn(const QString& text) override { texts << text; }
    QStringList texts;
};

int shown(const QList<QWidget*>& widgets)
{
    int n = 0;
    for (const QWidget* w : widgets)
        n += w && !w->isHidden();
    return n;
}
} // namespace

class TstSettingsPages : public QObject
{
    Q_OBJECT
    SettingsRig rig;
    WizardParaWidget* d = nullptr;

    void rebuild(const std::function<void(WizardPara&)>& edit = nullptr)
    {
        QVERIFY(rig.rebuild(edit));
        d = rig.dialog();
    }
    QList<QWidget*> allDelayBoxes() const
    {
        QList<QWidget*> out;
        for (EditBox* b : d->delayBox)
            out << b;
        return out;
    }
    QList<QWidget*> levelCombos() const
    {
        QList<QWidget*> out;
        for (ComboBox* c : d->outputLevelCombo)
            out << c;
        return out;
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        rebuild();
    }
    void cleanupTestCase() { rig.destroy(); }
    void init() { rig.reset(); }

    void pagesByMode_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("detects");
        QTest::addColumn<int>("delayBoxes");   // created
        QTest::addColumn<int>("delaysShown");  // on the Common page
        QTest::addColumn<int>("levelsShown");  // level combos on the I/O page
        QTest::addColumn<QString>("firstDelay");
        QTest::newRow("normal mode") << 0 << 2 << 2 << 2 << 4 << lanStr(161);
        QTest::newRow("multi-detect, 5 detects") << 3 << 5 << 8 << 5 << 6 << lanStr(508);
    }
    void pagesByMode()
    {
        QFETCH(int, mode);
        QFETCH(int, detects);
        QFETCH(int, delayBoxes);
        QFETCH(int, delaysShown);
        QFETCH(int, levelsShown);
        QFETCH(QString, firstDelay);
        rebuild([&](WizardPara& p) {
            p.sysFun = p.sysFunSaved = mode;
            p.detectNum = detects;
            for (int k = 0; k < 8; ++k) {
                p.CurOutDetectNo[k] = k < detects ? k : -1;
                p.CurDetectTrigin[k] = k % 6;
            }
        });
        QVERIFY(rig.open());
        int created = 0;
        for (EditBox* b : d->delayBox)
            created += b != nullptr;
        QCOMPARE(created, delayBoxes);
        QCOMPARE(shown(allDelayBoxes()), delaysShown);
        QCOMPARE(d->delayBox[0]->findChild<QLabel*>()->text(), firstDelay);
        d->SlotToIO();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageIO));
        QCOMPARE(shown(levelCombos()), levelsShown);
        QCOMPARE(shown(allDelayBoxes()), 0); // Common page hidden
        // The mode combo shows the saved mode's companions.
        QCOMPARE(!d->customIOButton->isHidden(), mode == 3);
        QCOMPARE(!d->leftRightCombo->isHidden(), false);
        d->modeCombo->setCurrentIndex(1); // two-colour machine
        QVERIFY(!d->leftRightCombo->isHidden());
        QVERIFY(d->customIOButton->isHidden());
        d->modeCombo->setCurrentIndex(3); // multi-detect
        QVERIFY(d->leftRightCombo->isHidden());
        QVERIFY(!d->customIOButton->isHidden() && !d->ioNameButton->isHidden());
        d->hide();
        rebuild();
    }

    void recheckRows_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("screenWidth");
        QTest::addColumn<int>("detects");
        QTest::addColumn<QList<int>>("rows"); // re-check count, delay, filter, area
        QTest::newRow("normal, wide screen") << 0 << 1920 << 2 << QList<int>{275, 325, 445, 505};
        QTest::newRow("normal, 1024 wide") << 0 << 1024 << 2 << QList<int>{163, 193, 263, 298};
        QTest::newRow("multi-detect 5, wide") << 3 << 1920 << 5 << QList<int>{420, 470, 583, 643};
        QTest::newRow("multi-detect 5, 1024 wide") << 3 << 1024 << 5 << QList<int>{268, 298, 368, 403};
    }
    void recheckRows()
    {
        QFETCH(int, mode);
        QFETCH(int, screenWidth);
        QFETCH(int, detects);
        QFETCH(QList<int>, rows);
        if (gpWPara->sysFun != mode)
            rebuild([&](WizardPara& p) {
                p.sysFun = p.sysFunSaved = mode;
                p.detectNum = 5;
                for (int k = 0; k < 8; ++k) {
                    p.CurOutDetectNo[k] = k < 5 ? k : -1;
                    p.CurDetectTrigin[k] = k;
                }
            });
        const int oldWidth = gShowW;
        gShowW = screenWidth;
        d->ResetEBoxTrigDelayPos(detects);
        gShowW = oldWidth;
        QCOMPARE((QList<int>{d->reCheckTimesBox->y(), d->reCheckDelayBox->y(), d->filterSizeBox->y(),
                             d->alarmAreaBox->y()}),
                 rows);
        if (mode == 3)
            rebuild();
    }

    void showAllHidesTheFilterRowsAtTheNextPageChange()
    {
        QVERIFY(rig.open());
        QVERIFY(!d->filterSizeBox->isHidden());
        d->SlotToCamera();
        d->showAllBox->setValue(1);
        d->SlotToCommon();
        QVERIFY(d->filterSizeBox->isHidden());
        QVERIFY(d->alarmAreaBox->isHidden());
        QVERIFY(!d->reCheckDelayBox->isHidden());
    }

    void specialParametersLockAtTheNextPageChange()
    {
        QVERIFY(rig.open());
        d->SlotToAdvance();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageAdvanced));
        d->showFactoryBox->setValue(0);
        QVERIFY(d->sharpBox->isEnabled()); // not before the page changes
        d->SlotToCamera();
        for (QWidget* w : QList<QWidget*>{d->sharpBox, d->contrastBox, d->gammaBox, d->speedBox, d->noise3DBox,
                                          d->saturationBox, d->colourBox, d->grayHueBox, d->externalTriggerBox,
                                          d->alarmStopUpdateBox, d->vMirrorBox, d->hMirrorBox, d->noise2DBox,
                                          d->autoWDRBox, d->showAllBox, d->algorithmBox[0], d->algorithmBox[12]})
            QVERIFY2(!w->isEnabled(), w->metaObject()->className());
        for (QWidget* w : QList<QWidget*>{d->exposureBox, d->gainBox, d->restoreDefaultsButton, d->switchCameraButton})
            QVERIFY(w->isEnabled());
        d->SlotToIO();
        QVERIFY(!d->comCombo->isEnabled());
        for (ComboBox* c : d->outputLevelCombo)
            if (c)
                QVERIFY(!c->isEnabled());
        QVERIFY(d->modeCombo->isEnabled());
        d->SlotToAdvance();
        d->showFactoryBox->setValue(1);
        d->SlotToIO();
        QVERIFY(d->comCombo->isEnabled());
    }

    void pageLogins()
    {
        QVERIFY(rig.open());
        rig.loginAnswers = {false, true};
        d->SlotToIO();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageCommon)); // refused: stays
        d->SlotToAdvance();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageAdvanced));
        d->SlotToAdvance(); // already there: no login
        QCOMPARE(rig.logins, (QStringList{"101/0", "201/0"}));
        // Closing on the Advanced page: the next opening starts on Common.
        d->hide();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageCommon));
        QVERIFY(rig.open());
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageCommon));
        // With the password switch live, the page logins ask per account.
        gpWPara->isPswUsed = 1;
        d->SlotToIO();
        gpWPara->isPswUsed = 0;
        QCOMPARE(rig.logins.last(), QString("101/1"));
    }

    void languageListWithoutRussian()
    {
        QStringList items;
        QList<int> data;
        for (int i = 0; i < d->languageCombo->count(); ++i) {
            items << d->languageCombo->itemText(i);
            data << d->languageCombo->itemData(i).toInt();
        }
        QCOMPARE(data, (QList<int>{0, 1, 2, 3, 4, 6}));
        QCOMPARE(items.first(), QString("简体中文"));
        QCOMPARE(items.at(1), QString("English"));
        {
            const QSignalBlocker block(d->languageCombo);
            d->languageCombo->setCurrentIndex(3);
        }
        const int lan = gLan;
        gLan = 5; // no item: the combo keeps what it showed
        QVERIFY(rig.open());
        gLan = lan;
        QCOMPARE(d->languageCombo->currentIndex(), 3);
        d->hide();
        QVERIFY(rig.open());
        QCOMPARE(d->languageCombo->currentData().toInt(), gLan);
    }

    void countReset()
    {
        const KeptPrompt told;
        MouldCycle* cycle = rig.window->cycle();
        cycle->setClearBoundMs(120000); // a busy disk is not late here
        for (int c = 0; c < 3; ++c) {
            gAllNum[c] = 40 + c;
            gFailNum[c] = 4;
            gAllCycleNum[c] = 20;
            gFailCycleNum[c] = 2;
        }
        gSyncNGNum = 5;
        gSyncNGCycleNum = 3;
        cycle->CountWrite();
        cycle->writeStatisticsToModbus();
        QCOMPARE(rig.w.readRegs(CycleRegisterMap::kCyclesJudged, 2), (QVector<quint16>{0, 20}));
        QVERIFY(rig.open());
        const WizardPara working = *gpWParaBak;
        const QStringList before = rig.w.records();

        BoxAnswerer boxes;
        boxes.answer(lanStr(616), false).answer(lanStr(616), true);
        d->ResetTotal(); // cancelled
        QCOMPARE(int(gAllNum[1]), 41);
        d->ResetTotal();
        QVERIFY(boxes.done());
        // The operator is told once the clear is on the disk.
        QTRY_COMPARE_WITH_TIMEOUT(told.texts, QStringList{lanStr(255)}, 10000);
        QVERIFY(CountStore(cycle->countFile()).readNewest().reading.counts == ProductionCounts());
        for (int c = 0; c < 8; ++c) {
            QCOMPARE(int(gAllNum[c]), 0);
            QCOMPARE(int(gFailNum[c]), 0);
            QCOMPARE(int(gAllCycleNum[c]), 0);
            QCOMPARE(int(gFailCycleNum[c]), 0);
        }
        QCOMPARE(int(gSyncNGNum), 0);
        QCOMPARE(int(gSyncNGCycleNum), 0);
        // The cleared counts are shown once the counter writer has them on the disk.
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.readRegs(CycleRegisterMap::kCyclesJudged, 6 + 3 * 6),
                                  QVector<quint16>(6 + 3 * 6, 0), 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.records().mid(before.size()), QStringList{"operate|" + QString("检测计数已被清零")},
                                  10000);
        // "count.ini" as another program reads it.
        QProcess python;
        python.start("/usr/bin/python3",
                     {"-c",
                      "import configparser,sys\nc=configparser.ConfigParser()\nc.read(sys.argv[1])\n"
                      "g=c['General']\nprint(' '.join(g[k].strip('\"').replace(' ','') for k in ('list_allnum','list_failnum',"
                      "'list_allcyclenum','list_failcyclenum','gSyncNGNum','gSyncNGcycleNum')))",
                      cycle->countFile()});
        QVERIFY(python.waitForFinished(10000));
        QCOMPARE(QString::fromUtf8(python.readAllStandardOutput()).trimmed(),
                 QString("0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0 0,0,0,0,0,0,0,0 0 0"));
        QVERIFY(*gpWParaBak == working);
        d->hide();
    }

    // The disk refuses from the count reset on (nothing refused before): the
    // operator is told that the counts were not cleared, they stay as they
    // were, nothing is recorded, and once the disk takes them they are saved
    // as a later turn.
    void countResetRefusedByTheDisk()
    {
        const KeptPrompt told;
        MouldCycle* cycle = rig.window->cycle();
        ProductionCounts counted;
        counted.allCycle[0] = 20;
        counted.all[0] = 40;
        counted.publish();
        cycle->CountWrite();
        QVERIFY(CountStore(cycle->countFile()).read().counts == counted);
        const quint64 turnBefore = CountStore(cycle->countFile()).read().turn;
        QVERIFY(rig.open());
        const QStringList before = rig.w.records();
        const QtMessageHandler previous = qInstallMessageHandler(
            [](QtMsgType, const QMessageLogContext&, const QString&) {}); // the refusals, told on purpose
        const auto logBack = qScopeGuard([previous] { qInstallMessageHandler(previous); });
        {
            const NoFileGrows full; // a disk that has just filled
            BoxAnswerer boxes;
            boxes.answer(lanStr(616), true);
            d->ResetTotal();
            QVERIFY(boxes.done());
            QTRY_COMPARE_WITH_TIMEOUT(told.texts, QStringList{lanStr(688)}, 30000);
            QVERIFY(ProductionCounts::current() == counted);
        }
        QTRY_VERIFY_WITH_TIMEOUT(CountStore(cycle->countFile()).read().turn > turnBefore, 20000);
        QVERIFY(CountStore(cycle->countFile()).read().counts == counted);
        QCOMPARE(rig.w.records(), before);
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.readRegs(CycleRegisterMap::kCyclesJudged, 2), (QVector<quint16>{0, 20}), 10000);
        d->hide();
    }

    // The disk holds the cleared turn, which the writer has begun, past the
    // clear bound and past the bound after which the counts go on in memory:
    // the operator is told nothing while it may still land (the screen
    // shows the counts before it), and once it lands that the counts were
    // cleared, with its record. A second reset meanwhile joins it: it is not
    // told refused, and is told and recorded with it.
    void countResetAnsweredOnceItsTurnLands_data()
    {
        QTest::addColumn<int>("resets");
        QTest::newRow("one reset") << 1;
        QTest::newRow("a second reset while the first waits") << 2;
    }
    void countResetAnsweredOnceItsTurnLands()
    {
        QFETCH(int, resets);
        const KeptPrompt told;
        MouldCycle* cycle = rig.window->cycle();
        ProductionCounts counted;
        counted.allCycle[0] = 20;
        counted.publish();
        cycle->CountWrite();
        QVERIFY(CountStore(cycle->countFile()).read().counts == counted);
        struct Hold
        {
            QSemaphore inWrite, letGo;
            std::atomic<bool> armed{true};
        };
        const auto hold = std::make_shared<Hold>();
        cycle->setClearBoundMs(50);
        cycle->setCountPrerequisite([hold] {
            if (hold->armed.exchange(false)) {
                hold->inWrite.release();
                hold->letGo.acquire();
            }
        });
        const auto restore = qScopeGuard([&] {
            hold->letGo.release();
            cycle->setClearBoundMs(MouldCycle::kClearBoundMs);
            // as the window sets it
            cycle->setCountPrerequisite([] {
                if (gpSaveFialImageThread)
                    gpSaveFialImageThread->writeWaitingNgPictures();
            });
        });
        QVERIFY(rig.open());
        const QStringList before = rig.w.records();
        BoxAnswerer boxes;
        boxes.answer(lanStr(616), true);
        d->ResetTotal();
        QVERIFY(boxes.done());
        QVERIFY(hold->inWrite.tryAcquire(1, 30000)); // the cleared turn, begun
        QTRY_VERIFY_WITH_TIMEOUT(rig.window->ioStatus->countsRefusedShown(), 30000); // both bounds have run out
        for (int again = 1; again < resets; ++again) {
            boxes.answer(lanStr(616), true);
            d->ResetTotal();
            QVERIFY(boxes.done());
        }
        QCoreApplication::processEvents();
        QCOMPARE(told.texts, QStringList());
        QVERIFY(CountStore(cycle->countFile()).read().counts == counted);
        QVERIFY(ProductionCounts::written() == counted); // what the screen shows

        hold->letGo.release();
        QTRY_COMPARE_WITH_TIMEOUT(told.texts, QVector<QString>(resets, lanStr(255)).toList(), 30000);
        QVERIFY(CountStore(cycle->countFile()).readNewest().reading.counts == ProductionCounts());
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.records().mid(before.size()),
                                  QVector<QString>(resets, "operate|" + QString("检测计数已被清零")).toList(), 10000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig.window->ioStatus->countsRefusedShown(), 20000);
        d->hide();
    }

    // ---------------------------------------------------------------- the window's buttons

    void windowButtonsOpenTheDialogAndHelp()
    {
        QVERIFY(d->isHidden());
        rig.window->buttonBar->systemParamButton->click();
        QVERIFY(d->isVisible());
        d->hide();
        QVERIFY(rig.window->helpWidget->isHidden());
        rig.window->helpButton->click();
        QVERIFY(rig.window->helpWidget->isVisible());
        rig.window->helpWidget->hide();
    }

    // ---------------------------------------------------------------- sub-dialogs

    void defectDefaultsOnTheWorkingCopy()
    {
        // The saved mode differs from the one in effect until the next start.
        gpWPara->sysFunSaved = 3;
        QVERIFY(rig.open());
        gpWPara->sysFunSaved = 0;
        QCOMPARE(gpWParaBak->sysFun, 0);
        QCOMPARE(gpWParaBak->sysFunSaved, 3);
        const int before = gpWParaBak->defectSensitivity;
        bool seen = false;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<InternalParamWidget*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<InternalParamWidget*>(QApplication::activeModalWidget());
            seen = true;
            dialog->sensitivityDefault->setValue(before + 3);
            dialog->okButton->click();
        });
        d->SlotInternalParam();
        QVERIFY(seen);
        QCOMPARE(rig.logins, QStringList{"108/0"});
        QCOMPARE(gpWParaBak->defectSensitivity, before + 3);
        QCOMPARE(gpWPara->defectSensitivity, before);
        QCOMPARE(gpWParaBak->sysFun, 0); // the mode in effect stays
        QCOMPARE(gpWParaBak->sysFunSaved, 3);
        // Refused: nothing opens.
        rig.loginAnswers = {false};
        d->SlotInternalParam();
        QCOMPARE(rig.logins.size(), 2);
        d->hide();
    }

    void imageCopySettingsOnTheWorkingCopy()
    {
        QVERIFY(rig.open());
        gpWParaBak->saveImageDays = 12;
        QTimer::singleShot(0, [&] {
            QTRY_VERIFY(qobject_cast<SaveImageSettingDailog*>(QApplication::activeModalWidget()));
            auto* dialog = qobject_cast<SaveImageSettingDailog*>(QApplication::activeModalWidget());
            dialog->daysEdit()->setText(QString()); // left empty: the days stay
            dialog->useDiskBox()->setChecked(true);
            dialog->lostAlarmBox()->setChecked(true);
            dialog->confirmButton()->click();
        });
        d->SlotSaveImageSetting();
        QCOMPARE(gpWParaBak->saveImageDays, 12);
        QCOMPARE(gpWParaBak->isUseDiskSaveImage, 1);
        QCOMPARE(gpWParaBak->isDiskLostAlarm, 1);
        QVERIFY(rig.logins.isEmpty()); // no login
        d->hide();
    }

    // Without any camera the camera page shows no camera values and sends nothing.
    void cameraPageWithoutCameras()
    {
        SettingsHost none;
        WizardParaWidget alone(nullptr, &none);
        *gpWParaBak = *gpWPara;
        alone.show();
        alone.SlotToCamera();
        QCOMPARE(alone.currentPage(), int(WizardParaWidget::PageCamera));
        for (QWidget* w : QList<QWidget*>{alone.exposureBox, alone.gainBox, alone.hMirrorBox, alone.colourBox,
                                          alone.restoreDefaultsButton, alone.switchCameraButton})
            QVERIFY(w->isHidden());
        QVERIFY(!alone.speedBox->isHidden()); // a setting of all cameras
        const int mark = rig.journalMark();
        alone.SetExposeTime(gpWParaBak->exposeTime[0] + 7);
        alone.SlotChangeCamera();
        QCOMPARE(gpWParaBak->exposeTime[0], gpWPara->exposeTime[0]);
        QCOMPARE(rig.setterCalls(mark), QStringList());
        alone.hide();
    }

    // A stored value no combo item shows is kept, not replaced.
    void unshownComboValueKept()
    {
        rebuild([](WizardPara& p) { p.isCom = 12; });
        QVERIFY(rig.open());
        BoxAnswerer boxes(500);
        d->accept();
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join("; ")));
        QCOMPARE(gpWPara->isCom, 12);
        rebuild();
    }
};

QTEST_MAIN(TstSettingsPages)
#include "tst_settingspages.moc"
