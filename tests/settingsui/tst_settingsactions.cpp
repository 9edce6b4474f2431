// The Advanced, I/O and record pages' action buttons of the settings dialog in
// the real main window: parameter groups on disk, maintenance actions ending
// in recorded commands, an export that holds off every restart button, the
// manufacturer dialogs on the working copy, the record page on RECORD.db and
// the I/O pages it opens.

#include "facemodelnotice.h"
#include "settingsrig.h"

#include "adminpaths.h"
#include "indexbutton.h"
#include "slider.h"
#include "dataexport.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "paramgroupactions.h"
#include "paramgroupswitch.h"
#include "parametermanager.h"
#include "recordviewer.h"
#include "manufacturerdialogs.h"
#include "networksettingdialog.h"
#include "versiondownloaddialog.h"

#include <QListWidget>
#include <QPushButton>
#include <QTableView>
#include <QTcpServer>
#include <QTemporaryDir>

using namespace settingstest;

namespace {
// A group folder as a backup leaves it: a PARAM.db and one camera folder.
void makeGroup(const QString& folder)
{
    QVERIFY(QDir().mkpath(folder + "/cammer11"));
    QFile db(folder + "/PARAM.db");
    QVERIFY(db.open(QIODevice::WriteOnly));
    db.write("group database");
}

QByteArray readAll(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<missing>");
}

// Opens the next modal dialog of class T when it shows and hands it to act.
template <class T> void whenShown(const std::function<void(T*)>& act, bool* seen)
{
    QTimer::singleShot(0, [act, seen] {
        QTRY_VERIFY(qobject_cast<T*>(QApplication::activeModalWidget()));
        *seen = true;
        act(qobject_cast<T*>(QApplication::activeModalWidget()));
    });
}
} // namespace

class TstSettingsActions : public QObject
{
    Q_OBJECT
    SettingsRig rig;
    WizardParaWidget* d = nullptr;

    QString groupDir() const { return rig.w.inst.filePath("paraGroup"); }
    QStringList listItems() const
    {
        QStringList out;
        for (int i = 0; i < d->groupList->count(); ++i)
            out << d->groupList->itemText(i);
        return out;
    }
    // After the writes the action handed to the settings store have landed.
    void checkBoxes(const BoxAnswerer& boxes)
    {
        QVERIFY(rig.settle());
        QVERIFY2(boxes.done(), qPrintable("pending: " + boxes.pending().join("; ") + " errors: " +
                                          boxes.errors.join("; ")));
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join("; ")));
    }
    void openAdvanced()
    {
        QVERIFY(rig.open());
        d->pageButton[4]->click();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageAdvanced));
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        baseSettings(*gpWPara);
        QVERIFY(rig.build());
        d = rig.dialog();
        QVERIFY(d);
    }
    void cleanupTestCase() { rig.destroy(); }
    void init()
    {
        rig.reset();
        rig.w.runner.clear();
        rig.w.runner.handler = nullptr;
        QVERIFY(rig.openSettings());
    }

    // ---------------------------------------------------------------- I/O pages

    // First: the restart paths below close the databases, as before a real restart.
    void ioPagesReachable()
    {
        QVERIFY(rig.rebuild([](WizardPara& p) { p.sysFun = p.sysFunSaved = 3; }));
        d = rig.dialog();
        QVERIFY(rig.open());
        d->pageButton[3]->click();
        QVERIFY(!d->customIOButton->isHidden());
        d->customIOButton->click();
        QVERIFY(d->ioWidget()->isVisible());
        d->ioWidget()->hide();
        d->ioNameButton->click();
        QVERIFY(d->isHidden());
        QVERIFY(rig.window->ioNameDialog->isVisible());
        rig.window->ioNameDialog->hide();
        QVERIFY(rig.rebuild());
        d = rig.dialog();
    }

    // ---------------------------------------------------------------- network

    // The network button asks for the network login, then opens the one
    // network dialog of the process (made on first use and kept), whose
    // touch pads the kit places in it.
    void networkButtonOpensTheDialog()
    {
        QTemporaryDir etc;
        QVERIFY(etc.isValid());
        AdminPaths paths;
        paths.wiredCardFile = etc.filePath("netplan_prejson.txt");
        paths.wifiCardFile = etc.filePath("wifi_prejson.txt");
        paths.cardReportFile = etc.filePath("pyreport.txt");
        paths.cardScript = etc.filePath("no script here.py");
        AdminPaths::setCurrent(paths);
        QFile wired(paths.wiredCardFile);
        QVERIFY(wired.open(QIODevice::WriteOnly));
        wired.write(R"({"netcard_info": [{"name": "lo"}]})");
        wired.close();

        QVERIFY(rig.open());
        rig.loginAnswers = {false};
        d->pageButton[2]->click();
        QCOMPARE(rig.logins, QStringList{"801/0"});
        QVERIFY(!gpNetDialog);

        int shown = 0;
        QTimer closer;
        closer.setInterval(10);
        connect(&closer, &QTimer::timeout, this, [&] {
            auto* net = qobject_cast<NetworkSettingDialog*>(gpNetDialog);
            if (!net || !net->isVisible())
                return;
            ++shown;
            net->findChild<QPushButton*>("cancelBtn")->click();
        });
        closer.start();
        d->pageButton[2]->click();
        QWidget* first = gpNetDialog;
        d->pageButton[2]->click();
        closer.stop();
        QCOMPARE(shown, 2);
        QVERIFY(qobject_cast<NetworkSettingDialog*>(first));
        QCOMPARE(gpNetDialog, first);
        QCOMPARE(WidgetHost::instance()->netDialog(), first);
        QVERIFY(!first->parentWidget());
        // No usable card here: the dialog says so above its (empty) card column.
        QCOMPARE(static_cast<NetworkSettingDialog*>(first)->statusText(),
                 QString::fromUtf8("无法找到网卡信息 请联系开发人员!!"));
        QCOMPARE(rig.logins, (QStringList{"801/0", "801/0", "801/0"}));
    }

    // ---------------------------------------------------------------- groups

    void groupBackupRestoreDelete()
    {
        // "default" sorts first in the folder listing but is never listed:
        // the stored index and the list position differ by one.
        makeGroup(groupDir() + "/zz");
        d->ParaGroupUpdateList();
        openAdvanced();
        // The button column makes room for the dialog and stays away after
        // the backup's accept, while the dialog is shown again.
        QVERIFY(rig.window->buttonBar->isHidden());
        QVERIFY(rig.window->zoomSlider->isHidden());
        d->groupNameEdit->setText("mould A");
        {
            BoxAnswerer boxes;
            boxes.answer(lanStr(283), true);
            d->backupButton->click();
            checkBoxes(boxes);
        }
        QVERIFY(rig.window->buttonBar->isHidden());
        QVERIFY(rig.window->zoomSlider->isHidden());
        const QString group = groupDir() + "/mould A";
        QCOMPARE(readAll(group + "/PARAM.db"), readAll(rig.w.inst.filePath("PARAM.db")));
        for (int c = 1; c <= numCamera; ++c)
            for (int k = 1; k <= gDNum; ++k) {
                const QString cam = QStringLiteral("cammer%1%2").arg(c).arg(k);
                QCOMPARE(QDir(group + "/" + cam).exists(), QDir(rig.w.inst.filePath(cam)).exists());
            }
        QVERIFY(QDir(group + "/cammer11").exists());
        QCOMPARE(listItems(), (QStringList{"mould A", "zz"}));
        QCOMPARE(d->groupList->currentText(), QString("mould A"));
        QCOMPARE(gpWPara->getCurGroupName(), QString("mould A"));
        QCOMPARE(gpWPara->curGroupIndex, ParamGroupSwitch(groupDir()).indexOfName("mould A"));
        QCOMPARE(readAll(rig.w.inst.filePath("sysadd.txt")).trimmed(), QByteArray::number(gpWPara->curGroupIndex));
        // The operator stays on the page the backup was pressed on.
        QVERIFY(d->isVisible());
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageAdvanced));

        // Opened again, the list shows the live group, not the item at its stored index.
        d->hide();
        QVERIFY(rig.open());
        QCOMPARE(d->groupList->currentText(), QString("mould A"));

        // Restore: the group's files in place, then sync and reboot.
        d->pageButton[4]->click();
        {
            BoxAnswerer boxes;
            boxes.answer(lanStr(285), true);
            d->restoreGroupButton->click();
            checkBoxes(boxes);
        }
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.runner.joinedCalls(), (QStringList{"sync", "reboot"}), 15000);
        QTRY_VERIFY_WITH_TIMEOUT(rig.w.records().contains("operate|" + ParamGroupSwitch::restoredRecordText("mould A")),
                                 10000);

        // Delete of the live group: "default" becomes live, the folder goes.
        rig.w.runner.clear();
        {
            BoxAnswerer boxes;
            boxes.answer(lanStr(287), true);
            d->deleteGroupButton->click();
            checkBoxes(boxes);
        }
        QVERIFY(!QFileInfo::exists(group));
        QVERIFY(QFileInfo::exists(groupDir() + "/zz/PARAM.db"));
        QCOMPARE(listItems(), QStringList{"zz"});
        QCOMPARE(gpWPara->curGroupIndex, -1);
        QCOMPARE(gpWPara->getCurGroupName(), QString("default"));
        QCOMPARE(readAll(rig.w.inst.filePath("sysadd.txt")).trimmed(), QByteArray("-1"));
        QVERIFY(rig.w.runner.calls().isEmpty());
        d->hide();
    }

    void hostileGroupNameRefused()
    {
        openAdvanced();
        const QStringList before = QDir(groupDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden);
        const QString badName = QString::fromUtf8("参数组名称不可用：不能以“.”开头，不能含“/”或控制字符，\n"
                                                  "且不能超过255字节，请重新输入！");
        const QList<QPair<QString, QString>> refusals = {
            {"../cammer11", badName},
            {"default", QString::fromUtf8("default为默认参数组，无法被操作，\n 请重新选择名称进行备份！")},
            {".x", badName},
        };
        for (const auto& refusal : refusals) {
            d->groupNameEdit->setText(refusal.first);
            BoxAnswerer boxes;
            boxes.answer(refusal.second);
            d->backupButton->click();
            checkBoxes(boxes);
        }
        QCOMPARE(QDir(groupDir()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden), before);
        d->hide();
    }

    // ---------------------------------------------------------------- maintenance

    void factoryReset()
    {
        const QString package = groupDir() + "/default/20clearsh.tar.gz";
        QFile::remove(package);
        openAdvanced();
        {
            BoxAnswerer boxes;
            boxes.answer(lanStr(551) + "?", true).answer("出厂参数包缺失");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("factory package not staged: .*20clearsh.tar.gz is missing"));
            d->factoryResetButton->click();
            checkBoxes(boxes);
        }
        QVERIFY(rig.w.runner.calls().isEmpty());
        QVERIFY(QDir().mkpath(groupDir() + "/default"));
        QFile f(package);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(QByteArray(70000, 'p'));
        f.close();
        {
            BoxAnswerer boxes;
            boxes.answer(lanStr(551) + "?", true);
            d->factoryResetButton->click();
            checkBoxes(boxes);
        }
        QCOMPARE(readAll(rig.w.inst.filePath("newupdate.tar.gz")), readAll(package));
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.runner.joinedCalls(), (QStringList{"sync", "reboot"}), 15000);
        QVERIFY(QFile::remove(rig.w.inst.filePath("newupdate.tar.gz")));
        d->hide();
    }

    // A version server that takes the connection and never answers: the
    // message instead of the library, no dialog left behind, the button back.
    void versionLibraryOfAnUnansweringServer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        AdminPaths paths;
        paths.versionServer = QStringLiteral("http://127.0.0.1:%1").arg(silent.serverPort());
        AdminPaths::setCurrent(paths);
        openAdvanced();
        {
            BoxAnswerer boxes;
            boxes.answer(QStringLiteral("网络异常无法访问"));
            d->versionButton->click();
            checkBoxes(boxes);
        }
        QVERIFY(d->versionButton->isEnabled());
        QVERIFY(d->window()->findChildren<VersionDownloadDialog*>().isEmpty());
        AdminPaths::setCurrent(AdminPaths());
        d->hide();
    }

    // A server that refuses: the library opens empty; its exit button closes
    // and deletes it.
    void versionLibraryOpensAndCloses()
    {
        QTcpServer probe;
        QVERIFY(probe.listen(QHostAddress::LocalHost, 0));
        AdminPaths paths;
        paths.versionServer = QStringLiteral("http://127.0.0.1:%1").arg(probe.serverPort());
        probe.close();
        AdminPaths::setCurrent(paths);
        openAdvanced();
        bool shown = false;
        QTimer exitWhenShown;
        connect(&exitWhenShown, &QTimer::timeout, this, [&] {
            for (VersionDownloadDialog* v : d->window()->findChildren<VersionDownloadDialog*>()) {
                if (!v->isHidden()) {
                    shown = true;
                    QVERIFY(!d->versionButton->isEnabled());
                    v->exitBtn()->click();
                }
            }
        });
        exitWhenShown.start(10);
        d->versionButton->click();
        exitWhenShown.stop();
        QVERIFY(shown);
        QVERIFY(d->versionButton->isEnabled());
        QVERIFY(d->window()->findChildren<VersionDownloadDialog*>().isEmpty());
        AdminPaths::setCurrent(AdminPaths());
        d->hide();
    }

    void calibrationThenRestart()
    {
        openAdvanced();
        d->calibrateButton->click();
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.runner.joinedCalls(), (QStringList{"./tsc", "sync", "reboot"}), 15000);
        d->hide();
    }

    void clock_data()
    {
        QTest::addColumn<int>("dateExit");
        QTest::addColumn<QStringList>("after");
        QTest::newRow("taken") << 0 << QStringList{"hwclock --systohc", "sync", "reboot"};
        QTest::newRow("refused") << 1 << QStringList{};
    }
    void clock()
    {
        QFETCH(int, dateExit);
        QFETCH(QStringList, after);
        rig.w.runner.handler = [dateExit](const QString& program, const QStringList&) {
            return CommandResult{true, true, program == "date" ? dateExit : 0, {}};
        };
        // An edit left pending on the camera page is stored before the restart
        // of a clock that was taken; a refused clock stores nothing.
        QVERIFY(rig.open());
        d->pageButton[1]->click();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageCamera));
        d->exposureBox->AddOne();
        const QString exposure = QString::number(d->exposureBox->value());
        const QString storedBefore = rig.stored("$.cameras[0].exposeTime");
        QVERIFY(storedBefore != exposure);
        d->pageButton[4]->click();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageAdvanced));
        const int clockRecords = rig.w.records().count("operate|" + lanStr(401));
        BoxAnswerer boxes;
        // The clock box has no text of its own; its editor shows the time now.
        boxes.answer(QString(), true).answer(lanStr(402), true);
        if (dateExit != 0) {
            boxes.answer("系统时间设置失败");
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the system clock did not take "));
        } else {
            boxes.answer(lanStr(234), true); // the pending edit is to be saved
        }
        d->modifyTimeButton->click();
        checkBoxes(boxes);
        // The restart once the writes handed over before have landed.
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.runner.joinedCalls().mid(1), after, 15000);
        const QStringList calls = rig.w.runner.joinedCalls();
        QVERIFY2(!calls.isEmpty() && calls.first().startsWith("date -s "), qPrintable(calls.join("; ")));
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.records().count("operate|" + lanStr(401)), clockRecords + (dateExit == 0 ? 1 : 0),
                                  10000);
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), dateExit == 0 ? exposure : storedBefore);
        d->hide();
    }

    void exitDeclinedAndUpdateWithoutDisk()
    {
        openAdvanced();
        BoxAnswerer boxes;
        boxes.answer(lanStr(294), false).answer(lanStr(320), false);
        d->exitButton->click();
        d->updateAppButton->click();
        checkBoxes(boxes);
        QVERIFY(rig.w.runner.calls().isEmpty());
        QVERIFY(d->isVisible());
        d->hide();
    }

    // ---------------------------------------------------------------- export

    // An export by the dialog's own exporter: the window shows it, and every
    // restart or power-off button of the dialog is told that it runs.
    void exportHoldsOffRestarts()
    {
        QTemporaryDir disk;
        QVERIFY(disk.isValid());
        QVERIFY(QDir().mkpath(rig.w.inst.filePath("RECORD")));
        QFile note(rig.w.inst.filePath("RECORD/note.txt"));
        QVERIFY(note.open(QIODevice::WriteOnly));
        note.write("record folder");
        note.close();
        openAdvanced();
        QSignalSpy started(d, &WizardParaWidget::sigExportDataStart);
        QSignalSpy finished(d, &WizardParaWidget::sigExportDataFinish);
        QString statusDuring;
        QStringList during;
        connect(
            d->dataExport(), &DataExport::started, this,
            [&] {
                statusDuring = rig.window->statusLabel->text();
                BoxAnswerer boxes(200);
                for (int i = 0; i < 8; ++i)
                    boxes.answer(DataExport::runningText());
                d->shutDownButton->click();
                d->restoreGroupButton->click();
                d->factoryResetButton->click();
                d->calibrateButton->click();
                d->exitButton->click();
                d->modifyTimeButton->click();
                d->updateAppButton->click();
                d->exportDataButton->click();
                during = boxes.seen;
            },
            Qt::DirectConnection);
        const QStringList names = rig.window->getPathContext();
        DataExport::Categories kinds{names, rig.window->exportAllName,
                                     [this](const QStringList& c) { return rig.window->getExportPathByContext(c); }};
        bool chosen = false;
        whenShown<ExportDataSelectDlg>(
            [](ExportDataSelectDlg* dlg) {
                dlg->items().at(4)->setChecked(true); // the operation records
                dlg->exportButton()->click();
            },
            &chosen);
        BoxAnswerer boxes;
        boxes.answer(lanStr(324), true).answer(lanStr(147));
        const QString mount = disk.path();
        d->dataExport()->exportData(d, kinds, [mount] { return QStringList{mount}; });
        checkBoxes(boxes);
        QVERIFY(chosen);
        QCOMPARE(started.count(), 1);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(statusDuring, RiDoWizard::tr("数据导出中"));
        QVERIFY(rig.window->statusLabel->text().isEmpty());
        QCOMPARE(during.size(), 8);
        QVERIFY(rig.w.runner.calls().isEmpty());
        const QString folder = d->dataExport()->lastOutcome().folder;
        QCOMPARE(readAll(folder + "/RECORD/note.txt"), QByteArray("record folder"));
        d->hide();
    }

    // ---------------------------------------------------------------- manufacturer dialogs

    void manufacturerDialogs()
    {
        QVERIFY(rig.open());
        gpWParaBak->isShowIgnoreAlarm = 0;
        bool seen = false;
        whenShown<SpecialFeaturesDialog>(
            [](SpecialFeaturesDialog* dlg) {
                for (CheckBox* b : dlg->findChildren<CheckBox*>())
                    if (b->text() == SpecialFeaturesDialog::tr("显示忽略报警点"))
                        b->setChecked(true);
                dlg->okButton->click();
            },
            &seen);
        d->pageButton[4]->click();
        d->specialFeaturesButton->click();
        QVERIFY(seen);
        QCOMPARE(gpWParaBak->isShowIgnoreAlarm, 1);
        QCOMPARE(gpWPara->isShowIgnoreAlarm, 0);

        // The I/O page's dialog, cancelled: the working copy stays.
        const int before = gpWParaBak->startDetectCount;
        seen = false;
        whenShown<IOSpecialFeaturesDialog>(
            [before](IOSpecialFeaturesDialog* dlg) {
                dlg->counter(0)->setValue(before + 5);
                dlg->cancelButton->click();
            },
            &seen);
        d->pageButton[3]->click();
        d->ioSpecialButton->click();
        QVERIFY(seen);
        QCOMPARE(gpWParaBak->startDetectCount, before);

        // Refused login: nothing opens.
        rig.logins.clear();
        rig.loginAnswers = {false};
        d->ioSpecialButton->click();
        QCOMPARE(rig.logins, QStringList{"108/0"});
        QVERIFY(!QApplication::activeModalWidget());
        d->hide();
    }

    // ---------------------------------------------------------------- record page

    void recordPage()
    {
        QSqlDatabase db = ParameterManager::getInstance()->dbRecord;
        QVERIFY(db.isOpen() || db.open());
        QSqlQuery q(db);
        QVERIFY(q.exec("DELETE FROM RECORD"));
        QVERIFY(q.exec("DELETE FROM IO_RECORD"));
        QVERIFY(q.exec("INSERT INTO RECORD (recordtime, recordpassword, remarks, recordtype, accountName, date) VALUES "
                       "('08:00:00', '1', 'old', 'operate', 'op', '2024-01-02'), "
                       "('09:00:00', '1', 'new a', 'operate', 'op', '2024-03-04'), "
                       "('10:00:00', '1', 'new b', 'operate', 'op', '2024-03-04'), "
                       "('11:00:00', '1', 'undated', 'operate', 'op', NULL)"));
        QVERIFY(q.exec("INSERT INTO IO_RECORD (date, recordtime, remarks) VALUES "
                       "('2024-02-02', '07:00:00', 'in 1 on')"));
        QVERIFY(rig.open());
        d->pageButton[4]->click();
        d->recordButton->click();
        QCOMPARE(d->currentPage(), int(WizardParaWidget::PageRecord));
        QVERIFY(d->recordViewer());
        // Read on the viewer's thread, shown when they come.
        QTRY_VERIFY(!d->recordViewer()->isReading());
        QCOMPARE(d->recordDates->count(), 2);
        QCOMPARE(d->recordDates->item(0)->text(), QString("2024-03-04"));
        QCOMPARE(d->recordDates->item(1)->text(), QString("2024-01-02"));
        QAbstractItemModel* shown = d->recordTable->model();
        QCOMPARE(shown->rowCount(), 2);
        QCOMPARE(shown->index(0, 3).data().toString(), QString("new b")); // newest first
        QCOMPARE(shown->index(0, 1).data().toString(), QString("op"));    // user name beside the time

        d->recordKind->setValue(RecordViewer::IOLog);
        d->slotSwitchRecord(RecordViewer::IOLog);
        QTRY_VERIFY(!d->recordViewer()->isReading());
        // The monitor's own I/O log may have written today's first records
        // since the log was emptied: they are listed above the older day.
        const int days = d->recordDates->count();
        QVERIFY(days >= 1 && days <= 2);
        QCOMPARE(d->recordDates->item(days - 1)->text(), QString("2024-02-02"));
        if (days == 2)
            QCOMPARE(d->recordDates->item(0)->text(), QDate::currentDate().toString("yyyy-MM-dd"));
        d->UpdateRecord(d->recordDates->item(days - 1));
        QTRY_VERIFY(!d->recordViewer()->isReading());
        QCOMPARE(d->recordTable->model()->rowCount(), 1);
        QCOMPARE(d->recordTable->model()->index(0, 2).data().toString(), QString("in 1 on"));

        // Opened again: the operation log on its newest day.
        d->hide();
        QVERIFY(rig.open());
        d->pageButton[4]->click();
        d->recordButton->click();
        QCOMPARE(d->recordTable->model(), static_cast<QAbstractItemModel*>(d->recordViewer()->proxy()));
        QTRY_VERIFY(!d->recordViewer()->isReading());
        QCOMPARE(d->recordDates->item(0)->text(), QString("2024-03-04"));
        d->hide();
    }

};

QTEST_MAIN(TstSettingsActions)
#include "tst_settingsactions.moc"
