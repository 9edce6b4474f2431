// The operation record of an accepted settings change: one case per piece
// form (delay, re-check, value, camera, switch), the clamping switch, the
// password, the colour switches, a change that has no piece, and the order
// of the pieces. The expected texts are written out, not taken from the
// text table the record is built from.

#include "settingschanges.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QtTest>

#include <functional>

namespace {
using Edit = std::function<void(WizardPara& live, WizardPara& edited)>;
}
Q_DECLARE_METATYPE(Edit)

class TstSettingsChanges : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { fillLanStrTable(); }
    void cleanup() { gLan = 0; }

    void recordText_data()
    {
        QTest::addColumn<Edit>("edit");
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("expected");
        const QString head = QStringLiteral("修改了系统参数");
        QTest::newRow("delay (D)") << Edit([](WizardPara& a, WizardPara& b) {
            a.trigInDelay[0] = 10;
            b.trigInDelay[0] = 25;
        }) << 0 << head + QStringLiteral("，成品延时从10改为25");
        QTest::newRow("re-check (R)") << Edit([](WizardPara& a, WizardPara& b) {
            a.reCheckTimes[1] = 1;
            b.reCheckTimes[1] = 3;
        }) << 0 << head + QStringLiteral("，模腔检测自动重检次数从1改为3");
        QTest::newRow("value (V)") << Edit([](WizardPara& a, WizardPara& b) {
            a.defect_minWH = 2;
            b.defect_minWH = 7;
        }) << 0 << head + QStringLiteral("，过滤尺寸从2改为7");
        QTest::newRow("camera (C), camera 7 beyond the cameras in use")
            << Edit([](WizardPara& a, WizardPara& b) {
                   a.exposeTime[6] = 30;
                   b.exposeTime[6] = 44;
               })
            << 0 << head + QStringLiteral("，7号相机曝光时间从30改为44");
        QTest::newRow("switch on (S)") << Edit([](WizardPara&, WizardPara& b) { b.isHalfAuto = 1; }) << 0
                                       << head + QStringLiteral("，半自动 改为启用");
        QTest::newRow("switch off (S)") << Edit([](WizardPara& a, WizardPara&) { a.isHalfAuto = 1; }) << 0
                                        << head + QStringLiteral("，半自动 改为不用");
        QTest::newRow("clamping while stopped (row 39)")
            << Edit([](WizardPara&, WizardPara& b) { b.isCloseAllow = 1; }) << 0
            << head + QStringLiteral("，停止检测时禁止合模 改为禁止合模");
        QTest::newRow("clamping allowed again (row 39)")
            << Edit([](WizardPara& a, WizardPara&) { a.isCloseAllow = 1; }) << 0
            << head + QStringLiteral("，停止检测时禁止合模 改为允许合模");
        QTest::newRow("password (row 57)") << Edit([](WizardPara&, WizardPara& b) { b.setPassword("4711"); }) << 0
                                           << head + QStringLiteral("，密码已被修改");
        QTest::newRow("colour of camera 2 on (row 12)")
            << Edit([](WizardPara&, WizardPara& b) { b.isColors[1] = 1; }) << 0
            << head + QStringLiteral("，彩色相机代替黑白相机 改为启用");
        QTest::newRow("colour: the first changed camera's state (row 12)")
            << Edit([](WizardPara& a, WizardPara& b) {
                   a.isColors[2] = 1; // camera 3 off
                   b.isColors[5] = 1; // camera 6 on
                   b.isColor = 1;     // a key the dialog never edits
               })
            << 0 << head + QStringLiteral("，彩色相机代替黑白相机 改为不用");
        QTest::newRow("saturation only: the head alone")
            << Edit([](WizardPara&, WizardPara& b) { b.saturation[0] = 99; }) << 0 << head;
        QTest::newRow("order: delay, switch, camera, speed")
            << Edit([](WizardPara&, WizardPara& b) {
                   b.isHalfAuto = 1;
                   b.speed = 3;
                   b.gamma[0] = 7;
                   b.trigInDelay[1] = 5;
               })
            << 0
            << head + QStringLiteral("，模腔延时从0改为5，半自动 改为启用，1号相机Gamma从0改为7，采集速度从0改为3");
        QTest::newRow("english") << Edit([](WizardPara&, WizardPara& b) { b.speed = 2; }) << 1
                                 << QStringLiteral("Modify the system parameters, Speed is changed from 0 to 2");
    }
    void recordText()
    {
        QFETCH(Edit, edit);
        QFETCH(int, lan);
        QFETCH(QString, expected);
        gLan = lan;
        WizardPara live;
        WizardPara edited;
        edit(live, edited);
        const SettingsChanges changes(live, edited);
        QVERIFY(changes.anyChanged());
        QCOMPARE(changes.recordText(), expected);
    }

    // Neither the password nor its stored hash ever reaches the record.
    void passwordNeverInTheRecord()
    {
        WizardPara live;
        WizardPara edited;
        QVERIFY(live.setPassword("1234"));
        QVERIFY(edited.setPassword("98765"));
        const SettingsChanges changes(live, edited);
        QVERIFY(changes.passwordChanged());
        const QString text = changes.recordText();
        QVERIFY(!text.contains("98765"));
        QVERIFY(!text.contains(edited.passwordText()));
        QVERIFY(!text.contains(live.passwordText()));
    }

    void unchangedRecordsCompareEqual()
    {
        WizardPara live;
        live.exposeTime[2] = 50;
        live.curGroupName = QStringLiteral("moulds-a");
        const SettingsChanges same(live, live);
        QVERIFY(!same.anyChanged());
        QVERIFY(!same.colourChanged());
        WizardPara other = live;
        other.curGroupName = QStringLiteral("moulds-b");
        QVERIFY(SettingsChanges(live, other).anyChanged());
    }
};

QTEST_MAIN(TstSettingsChanges)
#include "tst_settingschanges.moc"
