#pragma once
// The one source of "now" for the statistics: the hour slot of a counted
// detect, the minute check and the roll-over, the range query's and the date
// dialog's today, and the export folder's name. Tests and the viewer install a
// clock they move by hand; the default is the wall clock.

#include <QDateTime>
#include <QMutex>

class StatisticsClock
{
public:
    virtual ~StatisticsClock();
    virtual QDateTime now() const;

    // The clock in force; the wall clock unless one was installed.
    static StatisticsClock* instance();
    // Installs a clock (not owned); nullptr restores the wall clock.
    static void setInstance(StatisticsClock* clock);
};

// Shorthand for StatisticsClock::instance()->now() (local time).
QDateTime statisticsNow();

// A clock that stands still until it is set or moved; read from any thread.
class ManualStatisticsClock : public StatisticsClock
{
public:
    explicit ManualStatisticsClock(const QDateTime& start = QDateTime::currentDateTime());
    QDateTime now() const override;
    void set(const QDateTime& t);
    void advance(qint64 seconds);

private:
    mutable QMutex m_mutex;
    QDateTime m_now;
};

// Installs a clock for the lifetime of the guard.
class ScopedStatisticsClock
{
public:
    explicit ScopedStatisticsClock(StatisticsClock* clock) { StatisticsClock::setInstance(clock); }
    ~ScopedStatisticsClock() { StatisticsClock::setInstance(nullptr); }
    ScopedStatisticsClock(const ScopedStatisticsClock&) = delete;
    ScopedStatisticsClock& operator=(const ScopedStatisticsClock&) = delete;
};
