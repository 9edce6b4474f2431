#include "windowwidgethost.h"

#include "frontpanel.h"
#include "mojuwizard.h"
#include "wizardpara.h"

#include <QTimer>

bool WindowWidgetHost::displayOff() const
{
    return m_w->displayOff != 0;
}

void WindowWidgetHost::switchDisplayOn()
{
    LCDOnOff(1);
}

int WindowWidgetHost::backlightSeconds() const
{
    return liveSettings().pydNum;
}

void WindowWidgetHost::restartBacklightTimer(int ms)
{
    if (m_w->backlightTimer())
        m_w->backlightTimer()->start(ms);
}
