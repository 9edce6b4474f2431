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
    QTemporaryDir m_dir;
    QString m_oldCwd;

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        gLan = 1;
        // the dialog's background picture, as the install folder holds it
        QVERIFY(m_dir.isValid());
        QVERIFY(QFile::link(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/images", m_dir.filePath("images")));
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }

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

    // Opened as the settings dialog opens it: the settings object takes the
    // boxes' values only when the dialog is confirmed.
    void readBackOnlyWhenConfirmed_data()
    {
        QTest::addColumn<bool>("confirm");
        QTest::newRow("confirmed") << true;
        QTest::newRow("cancelled") << false;
    }
    void readBackOnlyWhenConfirmed()
    {
        QFETCH(bool, confirm);
        RecordingDialog d;
        QJsonObject s = settingsWith({{"defectSensitivity", 45}, {"defectSensitivityMax", 200}, {"defectArea", 100},
                                      {"defectAreaMax", 1000}});
        const QJsonObject before = s;
        bool pressed = false;
        QTimer::singleShot(0, &d, [&] {
            QVERIFY(d.isVisible());
            QCOMPARE(d.sensitivityDefault->value(), 45); // filled from the settings
            d.sensitivityDefault->setValue(10);
            QTest::mousePress(confirm ? d.okButton : d.cancelButton, Qt::LeftButton);
            QTest::mouseRelease(confirm ? d.okButton : d.cancelButton, Qt::LeftButton);
            pressed = true;
        });
        QCOMPARE(d.edit(s), confirm);
        QVERIFY(pressed);
        QVERIFY(d.errors.isEmpty());
        if (confirm)
            QCOMPARE(s.value("internalparam").toObject().value("defectSensitivity").toInt(), 10);
        else
            QCOMPARE(s, before);
        QCOMPARE(s.value("other").toInt(), 5);
    }
};

QTEST_MAIN(TestInternalParam)
#include "tst_internalparam.moc"
