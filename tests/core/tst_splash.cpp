#include "splashframe.h"

#include <QDialog>
#include <QLabel>
#include <QProgressBar>
#include <QtTest>

class TstSplash : public QObject
{
    Q_OBJECT
    static QProgressBar* bar(SplashFrame& s) { return s.findChild<QProgressBar*>(QStringLiteral("progressbar")); }
    static QLabel* label(SplashFrame& s) { return s.findChild<QLabel*>(QStringLiteral("loadlabel")); }

private slots:
    void builtAndShown()
    {
        SplashFrame s;
        QVERIFY(s.isVisible());
        QCOMPARE(s.geometry(), QRect(0, 0, 1920, 1080));
        QVERIFY(s.findChild<QDialog*>(QStringLiteral("progressdialog")));
        QCOMPARE(bar(s)->minimum(), 0);
        QCOMPARE(bar(s)->maximum(), 100);
        QCOMPARE(bar(s)->value(), 0);
        QCOMPARE(label(s)->text(), QStringLiteral("程序加载中.."));
        QVERIFY(s.styleSheet().contains(QStringLiteral("url(./images/background.png)")));
    }

    void steps_data()
    {
        // Each row: a list of (value, text) steps, then the bar, the text and
        // whether the panel is still there.
        QTest::addColumn<QList<int>>("values");
        QTest::addColumn<QStringList>("texts");
        QTest::addColumn<int>("shown");
        QTest::addColumn<QString>("text");
        QTest::addColumn<bool>("panel");
        QTest::newRow("below zero clamps, empty text keeps")
            << QList<int>{-5} << QStringList{""} << 0 << "程序加载中.." << true;
        QTest::newRow("never backwards, newer text shown")
            << QList<int>{60, 40} << QStringList{"a", "b"} << 60 << "b" << true;
        QTest::newRow("above 100 clamps and closes")
            << QList<int>{30, 150} << QStringList{"a", "done"} << 100 << "" << false;
        QTest::newRow("second 100 after close")
            << QList<int>{100, 100, 20} << QStringList{"x", "y", "z"} << 100 << "" << false;
    }
    void steps()
    {
        QFETCH(QList<int>, values);
        QFETCH(QStringList, texts);
        QFETCH(int, shown);
        QFETCH(QString, text);
        QFETCH(bool, panel);
        SplashFrame s;
        QPointer<QDialog> dialog = s.findChild<QDialog*>(QStringLiteral("progressdialog"));
        for (int i = 0; i < values.size(); ++i)
            s.flushstep(values.at(i), texts.at(i));
        QCOMPARE(s.currentValue(), shown);
        QCOMPARE(!dialog.isNull(), panel);
        if (panel) {
            QCOMPARE(bar(s)->value(), shown);
            QCOMPARE(label(s)->text(), text);
        } else {
            QVERIFY(!bar(s));
            QVERIFY(!label(s));
        }
    }

    void closesWhenTextShowsOnLastStep()
    {
        SplashFrame s;
        s.flushstep(99, QStringLiteral("almost"));
        QCOMPARE(label(s)->text(), QStringLiteral("almost"));
        QCOMPARE(bar(s)->value(), 99);
        s.flushstep(100, QStringLiteral("完成"));
        QVERIFY(!s.findChild<QDialog*>());
    }
};

QTEST_MAIN(TstSplash)
#include "tst_splash.moc"
