// Value boxes, address and date/time entries, grouped check boxes, radio
// groups, the export selection and the folder listings.

#include "commandrunner.h"
#include "commonWidget.h"
#include "edit.h"
#include "numberinput.h"
#include "testinstallfolder.h"
#include "widgettesthost.h"

#include <QDateEdit>
#include <QDir>
#include <QHBoxLayout>
#include <QJsonArray>
#include <QJsonDocument>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTimeEdit>
#include <QTimer>
#include <QRegularExpression>
#include <QtTest>

namespace {
QStringList buttonCaptions(QWidget* w)
{
    QStringList r;
    for (ColorButton* b : w->findChildren<ColorButton*>())
        r << b->text();
    return r;
}

ColorButton* buttonNamed(QWidget* w, const QString& caption)
{
    for (ColorButton* b : w->findChildren<ColorButton*>()) {
        if (b->text() == caption)
            return b;
    }
    return nullptr;
}

QJsonObject category(const QString& json)
{
    return QJsonDocument::fromJson(json.toUtf8()).object();
}
} // namespace

class TstEntries : public QObject
{
    Q_OBJECT

    TestHost m_host;
    QWidget* m_screen = nullptr;
    // An install folder laid out by the program's own script, its working
    // directory: the dialogs draw the pictures of its images/.
    TestInstallFolder m_inst;

private slots:
    void initTestCase()
    {
        QVERIFY2(m_inst.isValid(), qPrintable(m_inst.errorString()));
        QVERIFY(QDir::setCurrent(m_inst.path()));
        fillLanStrTable();
        gLan = 0;
        m_host.setScreenSize(QSize(1280, 800));
        WidgetHost::setInstance(&m_host);
        m_screen = new QWidget;
        m_screen->setGeometry(0, 0, 1280, 800);
        showActive(m_screen);
    }

    void cleanupTestCase()
    {
        delete m_screen;
        WidgetHost::setInstance(nullptr);
    }

    void init()
    {
        showActive(m_screen);
    }

    void editBoxSteps_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<bool>("use0");
        QTest::addColumn<int>("start");
        QTest::addColumn<QString>("step"); // button caption, or "set:N"
        QTest::addColumn<int>("value");
        QTest::addColumn<QString>("shown");
        QTest::newRow("-5 stops at the minimum") << 0 << 100 << false << 3 << "- 5" << 0 << "0";
        QTest::newRow("+5 stops at the maximum") << 0 << 100 << false << 98 << "+ 5" << 100 << "100";
        QTest::newRow("+1") << 0 << 100 << false << 50 << "+ 1" << 51 << "51";
        QTest::newRow("-1") << 0 << 100 << false << 50 << "- 1" << 49 << "49";
        QTest::newRow("allow-zero keeps 0") << 10 << 100 << true << 20 << "set:0" << 0 << "0";
        QTest::newRow("allow-zero still raises 5") << 10 << 100 << true << 20 << "set:5" << 10 << "10";
        QTest::newRow("without allow-zero 0 is raised") << 10 << 100 << false << 20 << "set:0" << 10 << "10";
        QTest::newRow("allow-zero: -1 from 10 goes to min") << 10 << 100 << true << 10 << "- 1" << 10 << "10";
    }

    void editBoxSteps()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(bool, use0);
        QFETCH(int, start);
        QFETCH(QString, step);
        QFETCH(int, value);
        QFETCH(QString, shown);

        EditBox box(min, max, m_screen, "t", QString(), 0, 1);
        box.setUse0(use0);
        box.setValue(start);
        QSignalSpy changed(&box, &EditBox::valueChanged);
        if (step.startsWith("set:")) {
            box.setValue(step.mid(4).toInt());
        } else {
            ColorButton* b = buttonNamed(&box, step);
            QVERIFY(b);
            QVERIFY(b->autoRepeat());
            QCOMPARE(b->autoRepeatDelay(), 300);
            QCOMPARE(b->autoRepeatInterval(), 50);
            b->click();
        }
        QCOMPARE(box.value(), value);
        QCOMPARE(box.edit()->text(), shown);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), value);
    }

    void editBoxScaledDisplay()
    {
        EditBox box(0, 1000, m_screen, "t", "mm", 2, 10);
        box.setValue(125);
        QCOMPARE(box.edit()->text(), QString("12.5"));
        QStringList captions = buttonCaptions(&box);
        captions.sort();
        QCOMPARE(captions, (QStringList{"+ 0.1", "+ 0.5", "- 0.1", "- 0.5"}));
        buttonNamed(&box, "+ 0.5")->click();
        QCOMPARE(box.value(), 130);
        QCOMPARE(box.edit()->text(), QString("13"));

        EditBox plain(0, 100, m_screen, "t", QString(), 0, 1);
        captions = buttonCaptions(&plain);
        captions.sort();
        QCOMPARE(captions, (QStringList{"+ 1", "+ 5", "- 1", "- 5"}));

        // Types other than 0 and 2 never write the edit; the signal still comes.
        EditBox silent(0, 100, m_screen, "t", QString(), 1, 1);
        QSignalSpy changed(&silent, &EditBox::valueChanged);
        silent.setValue(5);
        silent.CheckRange();
        QCOMPARE(silent.edit()->text(), QString());
        QCOMPARE(changed.count(), 2);
    }

    void editBoxStepCaptions_data()
    {
        QTest::addColumn<int>("scale");
        QTest::addColumn<QStringList>("captions"); // -5, -1, +1, +5
        QTest::newRow("scale 1") << 1 << QStringList{"- 5", "- 1", "+ 1", "+ 5"};
        QTest::newRow("scale 10") << 10 << QStringList{"- 0.5", "- 0.1", "+ 0.1", "+ 0.5"};
        QTest::newRow("scale 4") << 4 << QStringList{"- 1.25", "- 0.25", "+ 0.25", "+ 1.25"};
        // The shortest form that reads back exactly, not six digits.
        QTest::newRow("scale 3") << 3
                                 << QStringList{"- 1.6666666666666667", "- 0.3333333333333333",
                                                "+ 0.3333333333333333", "+ 1.6666666666666667"};
    }

    void editBoxStepCaptions()
    {
        QFETCH(int, scale);
        QFETCH(QStringList, captions);
        EditBox box(0, 1000, m_screen, "t", QString(), 2, scale);
        auto* lay = box.findChild<QHBoxLayout*>();
        QVERIFY(lay);
        QStringList shown;
        for (int i : {1, 2, 4, 5})
            shown << qobject_cast<ColorButton*>(lay->itemAt(i)->widget())->text();
        QCOMPARE(shown, captions);
    }

    void editBoxTypedThroughThePad_data()
    {
        QTest::addColumn<int>("min");
        QTest::addColumn<int>("max");
        QTest::addColumn<int>("type");
        QTest::addColumn<int>("scale");
        QTest::addColumn<QString>("keys");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("value");
        QTest::newRow("clamped at once") << 100 << 500 << 0 << 1 << "12" << QStringList{"100", "500"} << 500;
        QTest::newRow("scaled raw value") << 0 << 1000 << 2 << 10 << "25" << QStringList{"0.2", "2.5"} << 25;
        QTest::newRow("erase divides") << 0 << 500 << 0 << 1 << "30E" << QStringList{"3", "30", "3"} << 3;
        QTest::newRow("erase to zero") << 0 << 500 << 0 << 1 << "4EE7" << QStringList{"4", "0", "0", "7"} << 7;
    }

    void editBoxTypedThroughThePad()
    {
        QFETCH(int, min);
        QFETCH(int, max);
        QFETCH(int, type);
        QFETCH(int, scale);
        QFETCH(QString, keys);
        QFETCH(QStringList, texts);
        QFETCH(int, value);

        auto* box = new EditBox(min, max, m_screen, "t", QString(), type, scale);
        box->setGeometry(10, 10, 900, 60);
        box->show();
        box->setValue(200);
        QTest::mouseClick(box->edit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(gpNumPad->isVisible());
        QCOMPARE(gpNumPad->parentWidget(), m_screen);
        QCOMPARE(box->edit()->text(), QString()); // emptied, the value kept
        QCOMPARE(box->value(), 200);
        for (int i = 0; i < keys.size(); ++i) {
            if (keys.at(i) == QLatin1Char('E'))
                gpNumPad->eraseKey()->click();
            else
                pressDigit(keys.at(i));
            QCOMPARE(box->edit()->text(), texts.at(i));
        }
        QCOMPARE(box->value(), value);
        QSignalSpy changed(box, &EditBox::valueChanged);
        gpNumPad->confirmKey()->click();
        QCOMPARE(changed.count(), 1); // the focus-out checks the range once more
        QVERIFY(!box->edit()->text().isEmpty());
        delete box;
    }

    void editBoxSampleMode()
    {
        EditBox box(0, 100, nullptr, "title", QString(), 0, 1);
        box.resize(900, 50);
        box.setSampleMode();
        box.show();
        QVERIFY(QTest::qWaitForWindowExposed(&box));
        QVERIFY(!buttonNamed(&box, "+ 5")->isVisible());
        QVERIFY(!buttonNamed(&box, "- 5")->isVisible());
        // Title = 900 - (90 + 100 + 90 + 3 spacings).
        QCOMPARE(box.findChild<QLabel*>()->width(), 900 - (90 + 100 + 90 + 30));

        // Display only: the title keeps all but the edit and one spacing.
        EditBox shown(0, 100, nullptr, "title", QString(), 0, 1);
        shown.resize(900, 50);
        shown.setSampleShow();
        shown.show();
        QVERIFY(QTest::qWaitForWindowExposed(&shown));
        QCOMPARE(shown.findChild<QLabel*>()->width(), 900 - (150 + 10));
    }

    void editTempBoxBand()
    {
        auto* box = new EditTempBox(0, 300, 0, 0, m_screen, "t", QString(), 0, 1);
        box->move(10, 10);
        box->show();
        box->setValueRange(40, 90);
        box->setValue(65);
        QCOMPARE(box->lowerEdit()->text(), QString("40"));
        QCOMPARE(box->upperEdit()->text(), QString("90"));
        QVERIFY(box->judgeValue());
        QVERIFY(box->checkFocus(box->upperEdit()));
        QVERIFY(!box->checkFocus(box->lowerEdit()));

        // Digits typed into the lower edit build the lower bound; the
        // confirm's focus-out clamps it into 0..300 but does not reorder.
        QTest::mouseClick(box->lowerEdit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        QVERIFY(gpNumPad->isVisible());
        const QStringList shown{"4", "40", "400"};
        for (int i = 0; i < 3; ++i) {
            pressDigit(QString("400").at(i));
            QCOMPARE(box->lowerEdit()->text(), shown.at(i));
        }
        gpNumPad->confirmKey()->click();
        QCOMPARE(box->getMinValue(), 300);
        QCOMPARE(box->lowerEdit()->text(), QString("300"));
        QCOMPARE(box->getMaxValue(), 90);
        QVERIFY(!box->judgeValue());

        // The upper edit types into the upper bound.
        QTest::mouseClick(box->upperEdit(), Qt::LeftButton, Qt::NoModifier, QPoint(5, 5));
        pressDigit('7');
        QCOMPARE(box->getMaxValue(), 7);
        QCOMPARE(box->getMinValue(), 300);
        gpNumPad->confirmKey()->click();
        delete box;

        EditTempBox scaled(0, 1000, 0, 0, nullptr, "t", "mm", 2, 10);
        scaled.setValueRange(125, 250);
        scaled.setValue(200);
        QCOMPARE(scaled.lowerEdit()->text(), QString("12.5"));
        QCOMPARE(scaled.upperEdit()->text(), QString("25"));
        QVERIFY(scaled.judgeValue());
    }

    void editAutoFocusBoxSignals()
    {
        auto* box = new EditAutoFocusBox("focus", m_screen);
        box->move(10, 10);
        box->show();
        box->edit()->setValue(150);
        QSignalSpy change(box, &EditAutoFocusBox::ValueChange);
        box->findChild<ColorButton*>("pCBtnSub")->click();
        box->findChild<ColorButton*>("pCBtnAdd")->click();
        box->edit()->setValue(500); // the edit's range is 1 to 300
        QCOMPARE(box->edit()->text(), QString("300"));
        box->edit()->setFocus();
        box->edit()->clearFocus();
        QCOMPARE(change.count(), 3);
        QCOMPARE(change.at(0), (QVariantList{-1, 150}));
        QCOMPARE(change.at(1), (QVariantList{1, 150}));
        QCOMPARE(change.at(2), (QVariantList{0, 300}));

        box->setBtnText(1, "less", "more");
        QCOMPARE(box->findChild<ColorButton*>("pCBtnSub")->text(), QString("less"));
        QCOMPARE(box->findChild<ColorButton*>("pCBtnAdd")->text(), QString::fromUtf8("放大"));
        box->setBtnText(2, "x", "more");
        QCOMPARE(box->findChild<ColorButton*>("pCBtnSub")->text(), QString("less"));
        QCOMPARE(box->findChild<ColorButton*>("pCBtnAdd")->text(), QString("more"));
        delete box;
    }

    void checkBoxValue()
    {
        CheckBox box(nullptr, "x");
        box.setValue(7);
        QCOMPARE(box.value(), 1);
        box.setCheckState(Qt::PartiallyChecked);
        QCOMPARE(box.value(), 0);
        box.setValue(0);
        QCOMPARE(box.checkState(), Qt::Unchecked);
    }

    void editIpSetGet_data()
    {
        QTest::addColumn<QString>("before");
        QTest::addColumn<QString>("address");
        QTest::addColumn<QString>("after");
        QTest::newRow("plain") << "1.2.3.4" << "192.168.1.10" << "192.168.1.10";
        QTest::newRow("octet clamped") << "1.2.3.4" << "10.0.0.300" << "10.0.0.255";
        QTest::newRow("empty part keeps the field") << "9.9.9.9" << "1..3.4" << "1.9.3.4";
        QTest::newRow("extra dot restarts field 4") << "9.9.9.9" << "5.6.7.8.9" << "5.6.7.9";
        QTest::newRow("leading zeros vanish") << "9.9.9.9" << "010.001.0.00" << "10.1.0.0";
        QTest::newRow("empty text changes nothing") << "9.8.7.6" << "" << "9.8.7.6";
    }

    void editIpSetGet()
    {
        QFETCH(QString, before);
        QFETCH(QString, address);
        QFETCH(QString, after);
        EditIP ip("IP", 0, m_screen);
        ip.setAddress(before);
        QSignalSpy changes(&ip, &EditIP::textchange);
        ip.setAddress(address);
        QCOMPARE(ip.getAddress(), after);
        if (!address.isEmpty())
            QCOMPARE(changes.last().at(0).toString(), after);
    }

    void editIpEmptyFieldAndDot()
    {
        auto* ip = new EditIP("IP", 0, m_screen);
        ip->setGeometry(10, 10, 700, 80);
        ip->show();
        ip->setAddress("192.168.1.10");
        ip->field(2)->setText(QString());
        QCOMPARE(ip->getAddress(), QString("192.168.0.10"));

        ip->field(0)->setFocus();
        QTRY_VERIFY(ip->field(0)->hasFocus());
        ip->field(0)->setText("192");
        QTest::keyClick(ip->field(0), '.');
        QCOMPARE(ip->field(1)->text(), QString("0"));
        QVERIFY(ip->field(1)->hasFocus());
        QCOMPARE(ip->field(0)->text(), QString("192.")); // the dot is typed, then dropped
        QCOMPARE(ip->getAddress(), QString("192.0.0.10"));
        delete ip;
    }

    void dateTimeSetsTheClockThroughTheRunner()
    {
        RecordingCommandRunner rec;
        ScopedCommandRunner guard(&rec);
        EditDateTime dt("time", nullptr);
        dt.ShowDateTime();
        QVERIFY(qAbs(QDateTime(dt.dateEdit()->date(), dt.timeEdit()->time()).secsTo(QDateTime::currentDateTime())) < 5);
        dt.dateEdit()->setDate(QDate(2026, 3, 4));
        dt.timeEdit()->setTime(QTime(5, 6, 7));
        QVERIFY(dt.setSysDateTime());
        const QList<RecordingCommandRunner::Call> calls = rec.calls();
        QCOMPARE(calls.size(), 2);
        QCOMPARE(calls.at(0).program, QString("date"));
        QCOMPARE(calls.at(0).args, (QStringList{"-s", "2026-03-04 05:06:07"}));
        QCOMPARE(calls.at(0).timeoutMs, 3000);
        QCOMPARE(calls.at(1).program, QString("hwclock"));
        QCOMPARE(calls.at(1).args, QStringList{"--systohc"});
        QCOMPARE(calls.at(1).timeoutMs, 3000);
    }

    void dateTimeRefusedByTheSystemLeavesTheHardwareClock()
    {
        RecordingCommandRunner rec;
        rec.handler = [](const QString& program, const QStringList&) {
            CommandResult r;
            r.started = r.finished = true;
            r.exitCode = program == QLatin1String("date") ? 1 : 0;
            return r;
        };
        ScopedCommandRunner guard(&rec);
        EditDateTime dt("time", nullptr);
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("the system clock did not take"));
        QVERIFY(!dt.setSysDateTime());
        QCOMPARE(rec.joinedCalls().size(), 1);
        QVERIFY(rec.joinedCalls().first().startsWith("date -s "));
    }

    void dateTimeRunsTheStandIns()
    {
        // The real runner, with the test stand-ins first on PATH: they record
        // their arguments and never set the clock. Without them: no run at all.
        const QString date = QStandardPaths::findExecutable("date");
        const QString hwclock = QStandardPaths::findExecutable("hwclock");
        if (!date.contains("tests/support/bin") || !hwclock.contains("tests/support/bin"))
            QSKIP("the date/hwclock stand-ins are not first on PATH");
        QTemporaryDir dir;
        const QString log = dir.filePath("standins.log");
        qputenv("CORVANE_STANDIN_LOG", log.toLocal8Bit());
        EditDateTime dt("time", nullptr);
        dt.dateEdit()->setDate(QDate(2027, 1, 2));
        dt.timeEdit()->setTime(QTime(23, 59, 58));
        dt.setSysDateTime();
        qunsetenv("CORVANE_STANDIN_LOG");
        QFile f(log);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QStringList lines = QString::fromLocal8Bit(f.readAll()).split('\n', Qt::SkipEmptyParts);
        QCOMPARE(lines, (QStringList{"date -s 2027-01-02 23:59:58", "hwclock --systohc"}));
    }

    void checkBoxGroupRoundTrip_data()
    {
        QTest::addColumn<QString>("json");
        QTest::addColumn<bool>("master");
        QTest::addColumn<int>("rows");
        QTest::newRow("seven children, some checked")
            << R"({"textName":"Camera","objectName":"cam","value":false,"childs":[
                  {"textName":"a","objectName":"a1","value":true},{"textName":"b","objectName":"b1","value":false},
                  {"textName":"c","objectName":"c1","value":false},{"textName":"d","objectName":"d1","value":true},
                  {"textName":"e","objectName":"e1","value":false},{"textName":"f","objectName":"f1","value":false},
                  {"textName":"g","objectName":"g1","value":true}]})"
            << true << 2;
        QTest::newRow("value true but no child checked")
            << R"({"textName":"IO","objectName":"io","value":true,"childs":[
                  {"textName":"x","objectName":"x1","value":false}]})"
            << false << 1;
        QTest::newRow("no childs") << R"({"textName":"Empty","objectName":"e"})" << false << 0;
    }

    void checkBoxGroupRoundTrip()
    {
        QFETCH(QString, json);
        QFETCH(bool, master);
        QFETCH(int, rows);
        QJsonObject in = category(json);
        CheckBoxGroup group(in, nullptr);
        QCOMPARE(group.master()->isChecked(), master);
        QCOMPARE(group.master()->text(), in.value("textName").toString());
        QCOMPARE(group.master()->objectName(), in.value("objectName").toString());
        int rowCount = 0;
        for (QLayout* l : group.findChildren<QHBoxLayout*>())
            rowCount += l->spacing() == 5 ? 1 : 0;
        QCOMPARE(rowCount, rows);

        QJsonObject out;
        group.save(out);
        QJsonObject expected = in;
        expected.insert("value", master);
        if (!expected.contains("childs"))
            expected.insert("childs", QJsonArray());
        QCOMPARE(out, expected);

        // A second group built from the saved form saves the same form.
        CheckBoxGroup again(out, nullptr);
        QJsonObject out2;
        again.save(out2);
        QCOMPARE(out2, out);
    }

    void checkBoxGroupMasterAndChildren()
    {
        CheckBoxGroup group(category(R"({"textName":"M","objectName":"m","childs":[
            {"textName":"a","objectName":"a"},{"textName":"b","objectName":"b"},{"textName":"c","objectName":"c"}]})"),
                            nullptr);
        const QList<CheckBox*>& kids = group.children();
        QVERIFY(!group.master()->isChecked());
        kids.at(1)->setChecked(true);
        QVERIFY(group.master()->isChecked());
        QVERIFY(!kids.at(0)->isChecked() && !kids.at(2)->isChecked());
        group.master()->click(); // off: every child off
        for (CheckBox* c : kids)
            QVERIFY(!c->isChecked());
        QVERIFY(!group.master()->isChecked());
        group.master()->click(); // on: every child on
        for (CheckBox* c : kids)
            QVERIFY(c->isChecked());

        group.init(category(R"({"m":{"a":false,"c":false,"zz":true}})"));
        QVERIFY(!kids.at(0)->isChecked());
        QVERIFY(kids.at(1)->isChecked());
        QVERIFY(!kids.at(2)->isChecked());
    }

    void radioButtonGroup()
    {
        RadioButtonGroup g("log", {"A", "B"}, nullptr);
        QCOMPARE(g.getValue(), -1);
        QSignalSpy clicked(&g, &RadioButtonGroup::idClicked);
        g.setValue(1);
        QCOMPARE(g.getValue(), 1);
        QCOMPARE(clicked.count(), 1);
        QCOMPARE(clicked.at(0).at(0).toInt(), 1);
        g.setValue(7); // no such button: nothing
        QCOMPARE(g.getValue(), 1);
    }

    void exportSelection()
    {
        ExportDataSelectDlg dlg({"one", "two", "three"}, "all", nullptr);
        QCOMPARE(dlg.master()->checkState(), Qt::Unchecked);
        dlg.items().at(0)->setChecked(true);
        dlg.items().at(2)->setChecked(true);
        QCOMPARE(dlg.master()->checkState(), Qt::PartiallyChecked);
        QCOMPARE(dlg.getResult(), (QStringList{"one", "three"}));
        dlg.items().at(1)->setChecked(true);
        QCOMPARE(dlg.master()->checkState(), Qt::Checked);
        QCOMPARE(dlg.getResult(), QStringList{"all"});
        dlg.master()->click();
        QCOMPARE(dlg.master()->checkState(), Qt::Unchecked);
        for (CheckBox* c : dlg.items())
            QVERIFY(!c->isChecked());
        QCOMPARE(dlg.getResult(), QStringList());
    }

    void exportWithNothingChosenWarns()
    {
        ExportDataSelectDlg dlg({"one", "two"}, "all", nullptr);
        int warnings = 0;
        QTimer::singleShot(0, &dlg, [&] {
            // The export key with nothing chosen opens a warning and keeps the dialog.
            QTimer::singleShot(0, &dlg, [&] {
                for (QDialog* d : dlg.findChildren<QDialog*>()) {
                    if (d->isVisible()) {
                        ++warnings;
                        d->accept();
                    }
                }
            });
            dlg.exportButton()->click();
            QVERIFY(dlg.isVisible());
            dlg.quitButton()->click();
        });
        QCOMPARE(dlg.exec(), int(QDialog::Rejected));
        QCOMPARE(warnings, 1);

        dlg.items().at(0)->setChecked(true);
        QTimer::singleShot(0, &dlg, [&] { dlg.exportButton()->click(); });
        QCOMPARE(dlg.exec(), int(QDialog::Accepted));
    }

    void folderListings()
    {
        QTemporaryDir dir;
        QVERIFY(QDir(dir.path()).mkdir("a"));
        QVERIFY(QDir(dir.path()).mkdir("b"));
        QFile f(dir.filePath("c.txt"));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        QCOMPARE(getProDirInfo(dir.path()), QString("a;b;"));
        const QJsonObject tree = QJsonDocument::fromJson(getStrDirInfo(dir.path()).toUtf8()).object();
        QVERIFY(tree.contains("."));
        QVERIFY(tree.contains("./a"));
        QVERIFY(tree.value(".").toString().contains("c.txt"));

        // A folder name is an argument, never shell text.
        QCOMPARE(getProDirInfo(dir.path() + "; touch " + dir.filePath("x")), QString());
        QVERIFY(!QFile::exists(dir.filePath("x")));
    }
};

QTEST_MAIN(TstEntries)
#include "tst_entries.moc"
