#pragma once
// A host standing in for the main window: records what the kit asks of it.
// Also the steps the widget tests share: showing a window active and typing
// on the numeric pad.

#include "commonWidget.h"
#include "lanstr.h"
#include "numberinput.h"
#include "publictools_widget.h"

#include <QApplication>
#include <QList>
#include <QtTest>

class TestHost : public WidgetHost
{
public:
    bool off = false;
    int seconds = 0;
    int wakes = 0;
    QList<int> timerRestarts;

    bool displayOff() const override { return off; }
    void switchDisplayOn() override
    {
        ++wakes;
        off = false;
    }
    int backlightSeconds() const override { return seconds; }
    void restartBacklightTimer(int ms) override { timerRestarts.append(ms); }
};

// Gives the texts a test relies on a value when the table has none yet, so
// that captions that must differ do differ; filled cells are left alone.
inline void ensureText(int id, int lang, const QString& fallback)
{
    QString& cell = gaLanStr[id * LANSTR_COLS + lang];
    if (cell.isEmpty())
        cell = fallback;
}

// Shows w and waits until it is exposed and the active window.
inline void showActive(QWidget* w)
{
    w->show();
    QVERIFY(QTest::qWaitForWindowExposed(w));
    QApplication::setActiveWindow(w);
    QTRY_COMPARE(QApplication::activeWindow(), w);
}

// Clicks the numeric pad's key that shows the digit (the pad may shuffle its keys).
inline void pressDigit(QChar digit)
{
    for (int id = 0; id < 10; ++id) {
        if (gpNumPad->digitKey(id)->text() == QString(digit)) {
            gpNumPad->digitKey(id)->click();
            return;
        }
    }
    QFAIL("no key shows the digit");
}
