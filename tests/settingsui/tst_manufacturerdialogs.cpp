// The manufacturer dialogs on the settings record's flat JSON form: every
// key read as an integer (missing: 0), written back as the controls show it,
// and of "trigIn" only the safety-door entry.

#include "commonWidget.h"
#include "edit.h"
#include "manufacturerdialogs.h"
#include "wizardpara.h"

#include <QDir>
#include <QJsonArray>
#include <QtTest>

class TstManufacturerDialogs : public QObject
{
    Q_OBJECT
private:
    static CheckBox* box(QDialog& d, const QString& key) { return d.findChild<CheckBox*>(key); }

private slots:
    void initTestCase()
    {
        // The dialogs' background picture comes from "./images/"; the build has it.
        QVERIFY(QDir::setCurrent(qEnvironmentVariable("CORVANE_BUILD_DIR")));
    }

    void featureSwitchesRoundTrip_data()
    {
        QTest::addColumn<int>("ticked");
        for (int i = 0; i < SpecialFeaturesDialog::keys().size(); ++i)
            QTest::newRow(qPrintable(SpecialFeaturesDialog::keys().at(i))) << i;
    }
    void featureSwitchesRoundTrip()
    {
        QFETCH(int, ticked);
        const QStringList keys = SpecialFeaturesDialog::keys();
        QCOMPARE(keys.size(), 12);
        QJsonObject values;
        for (const QString& k : keys)
            values.insert(k, 0);
        values.insert(keys.at(ticked), 1);
        values.insert("unrelated", 7);
        SpecialFeaturesDialog d;
        d.init(values);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(box(d, keys.at(i))->value(), i == ticked ? 1 : 0);
        // Untick the one, tick its neighbour.
        const int other = (ticked + 1) % keys.size();
        box(d, keys.at(ticked))->setValue(0);
        box(d, keys.at(other))->setValue(1);
        d.save(values);
        for (int i = 0; i < keys.size(); ++i)
            QCOMPARE(values.value(keys.at(i)).toInt(-1), i == other ? 1 : 0);
        QCOMPARE(values.value("unrelated").toInt(), 7);
    }

    void missingKeysReadZeroAndAreCreated()
    {
        SpecialFeaturesDialog d;
        for (const QString& k : SpecialFeaturesDialog::keys())
            box(d, k)->setValue(1);
        d.init(QJsonObject());
        for (const QString& k : SpecialFeaturesDialog::keys())
            QCOMPARE(box(d, k)->value(), 0);
        QJsonObject out;
        d.save(out);
        QCOMPARE(out.size(), 12);

        IOSpecialFeaturesDialog io;
        io.counter(0)->setValue(9);
        io.safetyDoorBox()->setValue(1);
        io.init(QJsonObject());
        for (int i = 0; i < IOSpecialFeaturesDialog::kCounters; ++i)
            QCOMPARE(io.counter(i)->value(), 0);
        QCOMPARE(io.safetyDoorBox()->value(), 0);
        QJsonObject ioOut;
        io.save(ioOut);
        QCOMPARE(ioOut.value("trigIn").toArray(), (QJsonArray{0, 0}));
        QCOMPARE(ioOut.value("startDetectCount").toInt(-1), 0);
    }

    void ioDialogChangesOnlyItsKeys()
    {
        // The record's own flat form: "trigIn" with its 9 entries 0..8.
        WizardPara para;
        QJsonObject values;
        para.GetParamstoJson(values);
        QJsonArray trig;
        for (int i = 0; i <= 8; ++i)
            trig.append(i);
        values.insert("trigIn", trig);
        values.insert("startDetectCount", 3);
        values.insert("stopDetectCount", 4);
        values.insert("productAlarmCount", 250); // beyond the box: shown clamped
        values.insert("ignoreInput2Times", 6);
        values.insert("isSafeDoorDealAlarm", 1);
        const QJsonObject before = values;

        IOSpecialFeaturesDialog d;
        d.init(values);
        QCOMPARE(d.counter(0)->value(), 3);
        QCOMPARE(d.counter(2)->value(), 100);
        QCOMPARE(d.safetyDoorBox()->value(), 1);
        QCOMPARE(box(d, "isSafeDoorDealAlarm")->value(), 1);
        d.safetyDoorBox()->setValue(0);
        d.counter(3)->setValue(11);
        d.save(values);

        QJsonArray expected = trig;
        expected[1] = 0;
        QCOMPARE(values.value("trigIn").toArray(), expected);
        QCOMPARE(values.value("ignoreInput2Times").toInt(), 11);
        QCOMPARE(values.value("productAlarmCount").toInt(), 100);
        QStringList changed;
        for (auto it = values.begin(); it != values.end(); ++it)
            if (before.value(it.key()) != it.value())
                changed << it.key();
        changed.sort();
        QCOMPARE(changed, (QStringList{"ignoreInput2Times", "productAlarmCount", "trigIn"}));
    }

    void okAndCancelActOnPress()
    {
        SpecialFeaturesDialog d;
        QTimer::singleShot(0, &d, [&d] { emit d.okButton->pressed(); });
        QCOMPARE(d.exec(), int(QDialog::Accepted));
        IOSpecialFeaturesDialog io;
        QTimer::singleShot(0, &io, [&io] { emit io.cancelButton->pressed(); });
        QCOMPARE(io.exec(), int(QDialog::Rejected));
        QVERIFY(io.windowFlags() & Qt::WindowStaysOnTopHint);
        QVERIFY(io.windowFlags() & Qt::FramelessWindowHint);
    }
};

QTEST_MAIN(TstManufacturerDialogs)
#include "tst_manufacturerdialogs.moc"
