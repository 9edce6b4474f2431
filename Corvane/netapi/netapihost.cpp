#include "netapihost.h"

#include "mouldcycle.h"
#include "parametermanager.h"

NetApiHost::~NetApiHost() = default;

void NetApiHost::clearCounters(const QString& recordText, std::function<void(bool onDisk)> done)
{
    if (clearRefused()) {
        done(false);
        return;
    }
    ProductionCounts().publish();
    countWrite();
    ParameterManager::getInstance()->PostRunRecord({recordText}, QStringLiteral("API"));
    done(true);
}

MouldCycleApiHost::MouldCycleApiHost(MouldCycle* cycle, std::function<void()> flushAll)
    : m_cycle(cycle), m_flushAll(std::move(flushAll))
{
}

// The state told outside never waits for the disk (reportgate.h).
int MouldCycleApiHost::runState() const
{
    return m_cycle->reportedState().runState;
}

bool MouldCycleApiHost::boardLinkLost() const
{
    return m_cycle->boardLinkLost;
}

int MouldCycleApiHost::resultState() const
{
    return m_cycle->reportedState().screenState;
}

int MouldCycleApiHost::currentDetect() const
{
    return m_cycle->reportedState().curDetect;
}

int MouldCycleApiHost::cameraCount() const
{
    return m_cycle->numCamera();
}

int MouldCycleApiHost::cycleTime() const
{
    return m_cycle->cycleTime;
}

// A clear is a turn like any other: nothing here waits for the disk.
void MouldCycleApiHost::countWrite()
{
    m_cycle->CountPost();
}

bool MouldCycleApiHost::clearRefused() const
{
    return m_cycle->clearRefused();
}

void MouldCycleApiHost::clearCounters(const QString& recordText, std::function<void(bool onDisk)> done)
{
    m_cycle->clearCountersRecorded(recordText, QStringLiteral("API"), std::move(done));
}

void MouldCycleApiHost::flushAll()
{
    if (m_flushAll)
        m_flushAll();
}

void MouldCycleApiHost::switchGroup(int index, const QString& from)
{
    m_cycle->switchGroup(index, from, true);
}
