// The defect-defaults dialog: filling from and saving into the settings
// object, the two range checks that keep it open, and cancelling.

#include "internalparamwidget.h"

#include "edit.h"
#include "commonWidget.h"
#include "lanstr.h"

#include <QtTest>

namespace {
class RecordingDialog : public InternalParamWidget
{
public:
    QStringList errors;

protected:
    void showRangeError(const QString& text) override { errors << text; }
};

QJsonObject settingsWith(const QJsonObject& internal)
{
    return QJsonObject{{"internalparam", internal}, {"other", 5}};
}
} // namespace

class TestInternalParam : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gLan = 1;
    }

    void fillsAndSaves()
    {
        RecordingDialog d;
        QJsonObject s = settingsWith({{"defectSensitivity", 45}, {"defectSensitivityMin", 7}, {"defectSensitivityMax", 200},
                                      {"defectArea", 100}, {"defectAreaMin", 9}, {"defectAreaMax", 1000}});
        d.init(s);
        QCOMPARE(d.sensitivityDefault->value(), 45);
        QCOMPARE(d.sensitivityMax->value(), 200);
        QCOMPARE(d.sensitivityMin->value(), 0); // stored minimum values are not shown
        QCOMPARE(d.areaDefault->value(), 100);
        QCOMPARE(d.areaMax->value(), 1000);
        QCOMPARE(d.areaMin->value(), 0);
        QVERIFY(d.sensitivityMin->isHidden());
        QVERIFY(d.areaMin->isHidden());
        QCOMPARE(d.areaMax->maximum(), 99999);
        QCOMPARE(d.sensitivityMax->maximum(), 255);

        d.sensitivityDefault->setValue(60);
        d.areaMax->setValue(5000);
        d.save(s);
        const QJsonObject expected{{"defectSensitivity", 60}, {"defectSensitivityMin", 0}, {"defectSensitivityMax", 200},
                                   {"defectArea", 100},       {"defectAreaMin", 0},        {"defectAreaMax", 5000}};
        QCOMPARE(s.value("internalparam").toObject(), expected);
        QCOMPARE(s.value("other").toInt(), 5); // the rest of the record stays
    }

    void missingObjectShowsZero()
    {
        RecordingDialog d;
        d.init(QJsonObject{});
        for (EditBox* b : {d.sensitivityDefault, d.sensitivityMin, d.sensitivityMax, d.areaDefault, d.areaMin, d.areaMax})
            QCOMPARE(b->value(), 0);
    }

    void rangeChecks_data()
    {
        QTest::addColumn<int>("sensitivity");
        QTest::addColumn<int>("sensitivityMax");
        QTest::addColumn<int>("area");
        QTest::addColumn<int>("areaMax");
        QTest::addColumn<QString>("error");
        QTest::newRow("all within") << 45 << 200 << 100 << 1000 << QString();
        QTest::newRow("sensitivity above its maximum") << 200 << 150 << 100 << 1000 << QStringLiteral("灵敏度设置出错，请重新设置");
        QTest::newRow("area above its maximum") << 45 << 200 << 2000 << 1000 << QStringLiteral("报警面积设置出错，请重新设置");
        QTest::newRow("both: the sensitivity first") << 220 << 200 << 2000 << 1000
                                                     << QStringLiteral("灵敏度设置出错，请重新设置");
        QTest::newRow("equal to the maximum") << 200 << 200 << 1000 << 1000 << QString();
    }
    void rangeChecks()
    {
        QFETCH(int, sensitivity);
        QFETCH(int, sensitivityMax);
        QFETCH(int, area);
        QFETCH(int, areaMax);
        QFETCH(QString, error);
        RecordingDialog d;
        d.init(settingsWith({{"defectSensitivity", sensitivity}, {"defectSensitivityMax", sensitivityMax},
                             {"defectArea", area}, {"defectAreaMax", areaMax}}));
        QSignalSpy accepted(&d, &QDialog::accepted);
        QSignalSpy finished(&d, &QDialog::finished);
        QTest::mousePress(d.okButton, Qt::LeftButton); // a press confirms
        if (error.isEmpty()) {
            QCOMPARE(accepted.count(), 1);
            QCOMPARE(d.result(), int(QDialog::Accepted));
            QVERIFY(d.errors.isEmpty());
        } else {
            QCOMPARE(accepted.count(), 0);
            QCOMPARE(finished.count(), 0); // stays open
            QCOMPARE(d.errors, QStringList{error});
        }
        QTest::mouseRelease(d.okButton, Qt::LeftButton);
    }

    void cancelLeavesTheSettings()
    {
        RecordingDialog d;
        QJsonObject s = settingsWith({{"defectSensitivity", 45}, {"defectSensitivityMax", 200}});
        const QJsonObject before = s;
        d.init(s);
        d.sensitivityDefault->setValue(10);
        QSignalSpy rejected(&d, &QDialog::rejected);
        QTest::mousePress(d.cancelButton, Qt::LeftButton);
        QCOMPARE(rejected.count(), 1);
        QCOMPARE(s, before); // save is called only after an accepted dialog
        QTest::mouseRelease(d.cancelButton, Qt::LeftButton);
    }
};

QTEST_MAIN(TestInternalParam)
#include "tst_internalparam.moc"
