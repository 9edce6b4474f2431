// Captions that must fit the room the dialog's layout gives them.

#include "settingsstyle.h"

#include <QApplication>
#include <QFontMetrics>
#include <QLabel>
#include <QtTest>

class TstSettingsStyle : public QObject
{
    Q_OBJECT
private:
    static int widestLine(const QFont& font, const FittedCaption& c)
    {
        QFont f(font);
        f.setPixelSize(c.pixelSize);
        const QFontMetrics m(f);
        int widest = 0;
        for (const QString& line : c.text.split(QLatin1Char('\n')))
            widest = qMax(widest, m.horizontalAdvance(line));
        return widest;
    }

private slots:
    void fitsTheRoom_data()
    {
        QTest::addColumn<QString>("text");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("lines");
        QTest::addColumn<bool>("keepsBase");
        QTest::newRow("short caption keeps its size") << "Angle" << 200 << 40 << 1 << true;
        QTest::newRow("long caption shrinks on one line") << "Cut ejector signal when pro detect alarm" << 330 << 40 << 1
                                                          << false;
        QTest::newRow("too long for one line goes onto two") << "Number of zoom layers" << 120 << 50 << 2
                                                             << false;
        QTest::newRow("two lines given stay two") << "calibrate\ntouch screen" << 150 << 50 << 2 << false;
    }

    void fitsTheRoom()
    {
        QFETCH(QString, text);
        QFETCH(int, width);
        QFETCH(int, height);
        QFETCH(int, lines);
        QFETCH(bool, keepsBase);
        const QFont font = settingsFont(27);
        const FittedCaption c = fittedCaption(font, text, width, height, 27);
        QCOMPARE(c.text.count(QLatin1Char('\n')) + 1, lines);
        QCOMPARE(QString(c.text).replace(QLatin1Char('\n'), QLatin1Char(' ')), QString(text).replace('\n', ' '));
        QVERIFY2(widestLine(font, c) <= width, qPrintable(c.text));
        QVERIFY(c.pixelSize >= 14 && c.pixelSize <= 27);
        QCOMPARE(c.pixelSize == 27, keepsBase);
    }

    // A label that went onto two lines keeps them when fitted again (the
    // dialog fits its captions after every page change).
    void fittingAgainIsStable()
    {
        QLabel label(QStringLiteral("Number of zoom layers"));
        label.setFont(settingsFont(27));
        fitCaption(&label, label.text(), 120, 50);
        const QString once = label.text();
        const int size = label.font().pixelSize();
        fitCaption(&label, label.text(), 120, 50);
        QCOMPARE(label.text(), once);
        QCOMPARE(label.font().pixelSize(), size);
        QVERIFY(once.contains(QLatin1Char('\n')));
    }
};

QTEST_MAIN(TstSettingsStyle)
#include "tst_settingsstyle.moc"
