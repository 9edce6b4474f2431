// The USB copy settings dialog: values in and out as the settings dialog
// exchanges them, its buttons, its fixed layout and its captions.

#include "saveimagesettingdailog.h"

#include "appresources.h"
#include "edit.h"
#include "lanstr.h"

#include <QDir>
#include <QJsonDocument>
#include <QLabel>
#include <QtTest>

Q_DECLARE_METATYPE(QJsonObject)

namespace {
QJsonObject obj(const char* json)
{
    return QJsonDocument::fromJson(json).object();
}
} // namespace

class TstSaveImageSettingDailog : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        // The dialog's pictures come from "./images/" of the install folder; the build has them.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("CORVANE_BUILD_DIR")));
        fillLanStrTable();
        gLan = 0;
    }

    void initSave_data()
    {
        QTest::addColumn<QJsonObject>("first");  // init before
        QTest::addColumn<QJsonObject>("values"); // init under test
        QTest::addColumn<QString>("typed");      // then typed into the days edit ("-": nothing)
        QTest::addColumn<QJsonObject>("saved");

        QTest::newRow("all three") << QJsonObject() << obj(R"({"days":31,"useDiskSaveImage":1,"lostUpanAlarm":0})")
                                   << "-" << obj(R"({"days":31,"useDiskSaveImage":1,"lostUpanAlarm":0})");
        QTest::newRow("missing keys leave the editors as they are")
            << obj(R"({"days":7,"useDiskSaveImage":1,"lostUpanAlarm":1})") << obj(R"({"days":3})") << "-"
            << obj(R"({"days":3,"useDiskSaveImage":1,"lostUpanAlarm":1})");
        QTest::newRow("switches off again") << obj(R"({"days":7,"useDiskSaveImage":1,"lostUpanAlarm":1})")
                                            << obj(R"({"useDiskSaveImage":0,"lostUpanAlarm":0})") << "-"
                                            << obj(R"({"days":7,"useDiskSaveImage":0,"lostUpanAlarm":0})");
        QTest::newRow("any non-zero value ticks a switch") << QJsonObject()
                                                           << obj(R"({"days":1,"useDiskSaveImage":5,"lostUpanAlarm":-1})")
                                                           << "-" << obj(R"({"days":1,"useDiskSaveImage":1,"lostUpanAlarm":1})");
        QTest::newRow("an empty days edit saves -1") << obj(R"({"days":9})") << QJsonObject() << ""
                                                     << obj(R"({"days":-1,"useDiskSaveImage":0,"lostUpanAlarm":0})");
        QTest::newRow("a days edit that is no number saves -1") << QJsonObject() << QJsonObject() << "12a"
                                                                << obj(R"({"days":-1,"useDiskSaveImage":0,"lostUpanAlarm":0})");
        QTest::newRow("typed days") << obj(R"({"days":9})") << QJsonObject() << "60"
                                    << obj(R"({"days":60,"useDiskSaveImage":0,"lostUpanAlarm":0})");
    }
    void initSave()
    {
        QFETCH(QJsonObject, first);
        QFETCH(QJsonObject, values);
        QFETCH(QString, typed);
        QFETCH(QJsonObject, saved);
        SaveImageSettingDailog dlg;
        dlg.init(first);
        dlg.init(values);
        if (typed != "-")
            dlg.daysEdit()->setText(typed);
        QJsonObject out{{"other", "kept"}};
        dlg.save(out);
        QJsonObject expected = saved;
        expected.insert("other", "kept");
        QCOMPARE(out, expected);
    }

    void daysAccessors()
    {
        SaveImageSettingDailog dlg;
        dlg.setDays(14);
        bool ok = false;
        QCOMPARE(dlg.getDays(&ok), 14);
        QVERIFY(ok);
        dlg.daysEdit()->clear();
        dlg.getDays(&ok);
        QVERIFY(!ok);
    }

    void buttons_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirm accepts") << true;
        QTest::newRow("cancel rejects") << false;
    }
    void buttons()
    {
        QFETCH(bool, confirm);
        SaveImageSettingDailog dlg;
        QSignalSpy finished(&dlg, &QDialog::finished);
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QTest::mousePress(confirm ? dlg.confirmButton() : dlg.cancelButton(), Qt::LeftButton);
        QCOMPARE(finished.count(), 1);
        QCOMPARE(finished.at(0).at(0).toInt(), confirm ? int(QDialog::Accepted) : int(QDialog::Rejected));
        QTest::mouseRelease(confirm ? dlg.confirmButton() : dlg.cancelButton(), Qt::LeftButton);
    }

    void layout()
    {
        SaveImageSettingDailog dlg;
        dlg.show();
        QVERIFY(QTest::qWaitForWindowExposed(&dlg));
        QCOMPARE(dlg.size(), QSize(600, 300));
        QCOMPARE(dlg.windowFlags() & (Qt::Dialog | Qt::CustomizeWindowHint | Qt::FramelessWindowHint),
                 Qt::Dialog | Qt::CustomizeWindowHint);
        QCOMPARE(dlg.daysEdit()->size(), QSize(200, 50));
        QCOMPARE(dlg.useDiskBox()->size(), QSize(500, 60));
        QCOMPARE(dlg.confirmButton()->size(), QSize(150, 70));
        QCOMPARE(dlg.useDiskBox()->text(), QString::fromUtf8("启用磁盘存储图片记录"));
        QCOMPARE(dlg.lostAlarmBox()->text(), lanStr(678));
        QVERIFY(!lanStr(678).isEmpty());
        const QList<QLabel*> labels = dlg.findChildren<QLabel*>();
        QCOMPARE(labels.size(), 1);
        QCOMPARE(labels.first()->text(), QString::fromUtf8("储存天数"));
        // Rows top to bottom inside the 40 px margins, buttons side by side at the bottom.
        QVERIFY(dlg.daysEdit()->y() >= 40);
        QVERIFY(dlg.daysEdit()->y() < dlg.useDiskBox()->y());
        QVERIFY(dlg.useDiskBox()->y() < dlg.lostAlarmBox()->y());
        QVERIFY(dlg.lostAlarmBox()->geometry().bottom() < dlg.confirmButton()->y());
        QCOMPARE(dlg.confirmButton()->y(), dlg.cancelButton()->y());
        QVERIFY(dlg.confirmButton()->geometry().bottom() < 300);
        QVERIFY(dlg.confirmButton()->x() < dlg.cancelButton()->x());
        QCOMPARE(dlg.useDiskBox()->font().pixelSize(), 33);
        QCOMPARE(dlg.lostAlarmBox()->font().pixelSize(), 33);
    }

    // A caption longer than its fixed width in another language is made
    // smaller instead of cut off.
    void longCaptionFits()
    {
        gLan = 1;
        SaveImageSettingDailog dlg;
        gLan = 0;
        QCOMPARE(dlg.lostAlarmBox()->text(), lanStr(678, 1));
        const QFont f = dlg.lostAlarmBox()->font();
        QVERIFY(f.pixelSize() < 33);
        QVERIFY(QFontMetrics(f).horizontalAdvance(dlg.lostAlarmBox()->text()) <= 500 - 45);
    }
};

QTEST_MAIN(TstSaveImageSettingDailog)
#include "tst_saveimagesettingdailog.moc"
