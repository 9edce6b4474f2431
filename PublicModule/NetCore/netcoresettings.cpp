#include "netcoresettings.h"

#include <QElapsedTimer>

namespace {
class SteadyClock : public NetClock
{
public:
    SteadyClock() { m_timer.start(); }
    // Offset by one day so that a stamp of 0 ("never") is always old.
    qint64 nowMs() const override { return m_timer.elapsed() + 86400000; }

private:
    QElapsedTimer m_timer;
};
} // namespace

std::shared_ptr<NetClock> NetClock::steady()
{
    static const std::shared_ptr<NetClock> clock = std::make_shared<SteadyClock>();
    return clock;
}
