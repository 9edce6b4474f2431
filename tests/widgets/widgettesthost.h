#pragma once
// A host standing in for the main window: records what the kit asks of it.

#include "lanstr.h"
#include "publictools_widget.h"

#include <QList>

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
