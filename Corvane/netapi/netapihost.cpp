#include "netapihost.h"

#include "mouldcycle.h"

NetApiHost::~NetApiHost() = default;

MouldCycleApiHost::MouldCycleApiHost(MouldCycle* cycle, std::function<void()> flushAll)
    : m_cycle(cycle), m_flushAll(std::move(flushAll))
{
}

// The state told outside waits with the counts it goes with (an alarm with
// its failure) until they are on the disk.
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

void MouldCycleApiHost::countWrite()
{
    m_cycle->CountWrite();
}

void MouldCycleApiHost::flushAll()
{
    if (m_flushAll)
        m_flushAll();
}

void MouldCycleApiHost::switchGroup(int index, const QString& from)
{
    m_cycle->switchGroup(index, from);
}
