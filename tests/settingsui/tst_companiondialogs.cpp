// The help viewer on generated page folders, the camera numbering in the real
// main window (SN.db read by sqlite3, then the power-off questions and the
// command after the databases are closed) and the hardware list from a
// "conf.txt".

#include "facemodelnotice.h"
#include "settingsrig.h"

#include "hardwareconfigurationwidget.h"
#include "helpwidget.h"
#include "mainglobals.h"
#include "parametermanager.h"
#include "poolhold.h"
#include "widgetchangecamera.h"

#include <QLabel>

using namespace settingstest;

namespace {
QColor pageColour(int k)
{
    return QColor::fromHsv((k * 37) % 360, 200, 100 + k % 100);
}

// count pages "page00.png" ... with a colour each; the names sort as numbered.
void makePages(const QString& folder, int count, int firstColour = 0)
{
    QDir().mkpath(folder);
    for (int k = 0; k < count; ++k) {
        QImage page(200, 100, QImage::Format_RGB32);
        page.fill(pageColour(firstColour + k));
        QVERIFY(page.save(QStringLiteral("%1/page%2.png").arg(folder).arg(k, 2, 10, QLatin1Char('0'))));
    }
}

QRgb shownColour(HelpWidget& help)
{
    return help.grab().toImage().pixel(10, 10);
}
} // namespace

class TstCompanionDialogs : public QObject
{
    Q_OBJECT
    SettingsRig rig;

    QStringList storedSerials() const
    {
        QProcess sqlite;
        sqlite.start("sqlite3", {"-cmd", ".timeout 5000", rig.w.inst.filePath("SN.db"),
                                 "select value from sysparam where name in ('serialNB0','serialNB1','serialNB2') "
                                 "order by name"});
        sqlite.waitForFinished(10000);
        return QString::fromUtf8(sqlite.readAllStandardOutput()).split('\n', Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        expectNoFaceNetwork();
        QString error;
        QVERIFY2(rig.prepare(&error), qPrintable(error));
        baseSettings(*gpWPara);
        QVERIFY(rig.build());
        QCOMPARE(numCamera, 3);
    }
    void cleanupTestCase() { rig.destroy(); }
    void init() { QVERIFY(rig.openSettings()); }

    // ---------------------------------------------------------------- help

    void helpPages_data()
    {
        QTest::addColumn<int>("pictures");
        QTest::addColumn<int>("pages");
        QTest::newRow("no page") << 0 << 0;
        QTest::newRow("six pages") << 6 << 6;
        QTest::newRow("sixty pictures") << 60 << 50;
    }
    void helpPages()
    {
        QFETCH(int, pictures);
        QFETCH(int, pages);
        QTemporaryDir dir;
        makePages(dir.path(), pictures);
        HelpWidget help(nullptr, dir.path());
        QCOMPARE(help.pageCount(), pages);
        const QRgb grey = QColor(Qt::gray).rgb();
        gHelpC = 0;
        QCOMPARE(shownColour(help), pages ? pageColour(0).rgb() : grey);
        help.SlotLast(); // from the first page to the last
        QCOMPARE(gHelpC, pages ? pages - 1 : 0);
        QCOMPARE(shownColour(help), pages ? pageColour(pages - 1).rgb() : grey);
        help.SlotNext(); // and on to the first again
        QCOMPARE(gHelpC, 0);
        help.SlotAlarm(); // the seventh picture
        QCOMPARE(gHelpC, 6);
        QCOMPARE(shownColour(help), pages > 6 ? pageColour(6).rgb() : grey);
        help.SlotNext();
        QCOMPARE(gHelpC, pages ? 7 % pages : 6);
        help.SlotReturn();
        QVERIFY(help.isHidden());
        gHelpC = 0;
    }

    void helpFolderFollowsTheLanguage()
    {
        QTemporaryDir dir;
        makePages(dir.filePath("help"), 2, 0);
        makePages(dir.filePath("help-en"), 2, 100);
        const QString cwd = QDir::currentPath();
        QDir::setCurrent(dir.path());
        const int lan = gLan;
        QList<QRgb> shown;
        for (int l : {0, 1, 3}) {
            gLan = l;
            HelpWidget help(nullptr);
            gHelpC = 0;
            shown << shownColour(help);
        }
        gLan = lan;
        QDir::setCurrent(cwd);
        QCOMPARE(shown, (QList<QRgb>{pageColour(0).rgb(), pageColour(100).rgb(), pageColour(100).rgb()}));
    }

    // The pages are read on a worker, perhaps after the working directory has
    // changed: they come from the folder the widget was made for.
    void helpPagesComeFromTheFolderOfTheirStart()
    {
        QTemporaryDir first;
        QTemporaryDir second;
        makePages(first.filePath("pages"), 3, 0);
        makePages(second.filePath("pages"), 1, 100);
        const QString cwd = QDir::currentPath();
        // The worker cannot start before the directory has changed.
        PoolHold hold;
        QDir::setCurrent(first.path());
        HelpWidget help(nullptr, QStringLiteral("pages"));
        QDir::setCurrent(second.path());
        hold.release();
        const int pages = help.pageCount();
        QDir::setCurrent(cwd);
        QCOMPARE(pages, 3);
        gHelpC = 0;
        QCOMPARE(shownColour(help), pageColour(0).rgb());
        QVERIFY(hold.releaseAndWait());
    }

    void windowHelpKeepsItsPage()
    {
        // The install folder's own pages, in the language of the settings.
        QCOMPARE(qobject_cast<HelpWidget*>(rig.window->helpWidget)->pageCount(), 8);
        gHelpC = 2;
        rig.window->SlotHelp();
        QVERIFY(rig.window->helpWidget->isVisible());
        QCOMPARE(gHelpC, 2);
        rig.window->helpWidget->hide();
        gHelpC = 0;
    }

    // ---------------------------------------------------------------- camera numbering

    void numberingSwapsTheSerialsAndShutsDown_data()
    {
        QTest::addColumn<bool>("restart");
        QTest::addColumn<QString>("command");
        QTest::newRow("restart") << true << "reboot";
        QTest::newRow("power off") << false << "init 0";
    }
    void numberingSwapsTheSerialsAndShutsDown()
    {
        QFETCH(bool, restart);
        QFETCH(QString, command);
        auto* dialog = qobject_cast<WidgetChangeCamera*>(rig.window->changeCameraDialog);
        QVERIFY(dialog);
        QStringList serials;
        for (int c = 0; c < 3; ++c)
            serials << QString::fromLatin1(rig.window->cameraViews[c]->serialNumber);
        // Screen 1 shows camera 2, screen 2 camera 1, screen 3 camera 3.
        dialog->combo(0)->setCurrentIndex(1);
        dialog->combo(1)->setCurrentIndex(0);
        dialog->combo(2)->setCurrentIndex(2);
        QCOMPARE(dialog->numbering(), (QVector<int>{1, 0, 2}));
        bool databasesOpenAtTheCommand = true;
        rig.w.runner.clear();
        rig.w.runner.handler = [&](const QString&, const QStringList&) {
            databasesOpenAtTheCommand = ParameterManager::getInstance()->paramDB().isOpen();
            return CommandResult{true, true, 0, {}};
        };
        // The camera page's reorder button hides the settings dialog and opens
        // the numbering; an edit left pending there is stored before the command.
        QVERIFY(rig.open());
        rig.dialog()->SlotToCamera();
        rig.dialog()->exposureBox->AddOne();
        const QString exposure = QString::number(rig.dialog()->exposureBox->value());
        QVERIFY(rig.stored("$.cameras[0].exposeTime") != exposure);
        rig.dialog()->reorderButton->click();
        QVERIFY(rig.dialog()->isHidden());
        QVERIFY(dialog->isVisible());
        BoxAnswerer boxes;
        boxes.answer(lanStr(291), true).answer(lanStr(234), true).answer(lanStr(293), restart);
        dialog->confirmButton()->click();
        QVERIFY(rig.settle());
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ") + " pending " + boxes.pending().join("; ")));
        QVERIFY2(boxes.errors.isEmpty(), qPrintable(boxes.errors.join("; ")));
        QVERIFY(dialog->isHidden());
        QCOMPARE(storedSerials(), (QStringList{serials[1], serials[0], serials[2]}));
        QTRY_COMPARE_WITH_TIMEOUT(rig.w.runner.joinedCalls(), QStringList{command}, 15000);
        QVERIFY(!databasesOpenAtTheCommand);
        QCOMPARE(rig.stored("$.cameras[0].exposeTime"), exposure);
        QTRY_VERIFY_WITH_TIMEOUT(rig.w.records().contains("operate|" + lanStr(292)), 10000);
        rig.w.runner.handler = nullptr;
    }

    void duplicateNumberRefused()
    {
        auto* dialog = qobject_cast<WidgetChangeCamera*>(rig.window->changeCameraDialog);
        const QStringList before = storedSerials();
        dialog->combo(0)->setCurrentIndex(1);
        dialog->combo(1)->setCurrentIndex(1);
        dialog->combo(2)->setCurrentIndex(2);
        rig.w.runner.clear();
        dialog->show();
        BoxAnswerer boxes;
        boxes.answer("2号重复设置，请重新修改！");
        dialog->confirmButton()->click();
        QVERIFY2(boxes.done(), qPrintable(boxes.errors.join("; ")));
        QVERIFY(dialog->isVisible());
        QCOMPARE(storedSerials(), before);
        QVERIFY(rig.w.runner.calls().isEmpty());
        dialog->hide();
    }

    // ---------------------------------------------------------------- hardware list

    void hardwareList()
    {
        QTemporaryDir dir;
        const QString file = dir.filePath("conf.txt");
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("CPU_Model\tIntel_Core_i5\nStorage\n\nCount\tcameras\nDisk\t128_GB\textra\n");
        f.close();
        HardwareConfigurationWidget list(rig.window, rig.dialog(), file);
        QStringList rows;
        for (QLabel* l : list.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly))
            rows << l->text() + (l->styleSheet().contains("cyan") ? "[c]" : "[y]");
        QCOMPARE(rows, (QStringList{"CPU Model[y]", "Intel Core i5[y]", "Storage[c]", "[c]", "Count[y]", "[y]",
                                    "Disk[y]", "128 GB[y]"}));
        QVERIFY(list.countLabel());
        list.show();
        QCOMPARE(list.countLabel()->text(), QString("0")); // the first camera is simulated
        QMap<QString, QString> byKey;
        list.loadConfiguration(byKey);
        QCOMPARE(byKey.value("CPU_Model"), QString("Intel_Core_i5"));
        // Confirm returns to the settings dialog.
        *gpWParaBak = *gpWPara;
        list.confirmButton()->click();
        QVERIFY(list.isHidden());
        QVERIFY(rig.dialog()->isVisible());
        rig.dialog()->hide();
    }

    void hardwareListWithoutItsFile()
    {
        HardwareConfigurationWidget list(rig.window, rig.dialog(), QStringLiteral("/nonexistent/conf.txt"));
        QVERIFY(list.findChildren<QLabel*>(QString(), Qt::FindDirectChildrenOnly).isEmpty());
        QVERIFY(!list.countLabel());
        QVERIFY(list.confirmButton());
        list.show();
    }
};

QTEST_MAIN(TstCompanionDialogs)
#include "tst_companiondialogs.moc"
