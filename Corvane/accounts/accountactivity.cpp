#include "accountactivity.h"

#include "accountmanager.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEvent>

namespace {
qint64 steadyMs()
{
    static QElapsedTimer clock;
    if (!clock.isValid())
        clock.start();
    return clock.elapsed();
}
} // namespace

PressActivityFilter::PressActivityFilter(std::function<void()> onPress, Clock clock, QObject* parent)
    : QObject(parent), m_onPress(std::move(onPress)), m_clock(clock ? std::move(clock) : Clock(steadyMs))
{
}

bool PressActivityFilter::handlePress()
{
    const qint64 now = m_clock();
    if (m_seen && now - m_last <= kMinIntervalMs)
        return false;
    m_seen = true;
    m_last = now;
    if (m_onPress)
        m_onPress();
    return true;
}

bool PressActivityFilter::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() == QEvent::MouseButtonPress)
        handlePress();
    return QObject::eventFilter(watched, event);
}

PressActivityFilter* installAccountActivityFilter()
{
    static PressActivityFilter* filter = nullptr;
    QCoreApplication* app = QCoreApplication::instance();
    if (filter || !app)
        return filter;
    filter = new PressActivityFilter([] { AccountManager::getInstance()->autoLogoutTimerStart(); }, {}, app);
    app->installEventFilter(filter);
    return filter;
}
