#include "statisticsclock.h"

#include <QAtomicPointer>

namespace {
StatisticsClock g_wallClock;
QAtomicPointer<StatisticsClock> g_clock(nullptr);
} // namespace

StatisticsClock::~StatisticsClock() = default;

QDateTime StatisticsClock::now() const
{
    return QDateTime::currentDateTime();
}

StatisticsClock* StatisticsClock::instance()
{
    StatisticsClock* c = g_clock.loadAcquire();
    return c ? c : &g_wallClock;
}

void StatisticsClock::setInstance(StatisticsClock* clock)
{
    g_clock.storeRelease(clock);
}

QDateTime statisticsNow()
{
    return StatisticsClock::instance()->now();
}

ManualStatisticsClock::ManualStatisticsClock(const QDateTime& start) : m_now(start) {}

QDateTime ManualStatisticsClock::now() const
{
    QMutexLocker lock(&m_mutex);
    return m_now;
}

void ManualStatisticsClock::set(const QDateTime& t)
{
    QMutexLocker lock(&m_mutex);
    m_now = t;
}

void ManualStatisticsClock::advance(qint64 seconds)
{
    QMutexLocker lock(&m_mutex);
    m_now = m_now.addSecs(seconds);
}
