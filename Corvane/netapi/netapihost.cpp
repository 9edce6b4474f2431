#include "netapihost.h"

#include "mouldcycle.h"

NetApiHost::~NetApiHost() = default;

MouldCycleApiHost::MouldCycleApiHost(MouldCycle* cycle, std::function<void()> flushAll)
    : m_cycle(cycle), m_flushAll(std::move(flushAll))
{
}

int MouldCycleApiHost::runState() const
{
    return m_cycle->runState;
}

bool MouldCycleApiHost::boardLinkLost() const
{
    return m_cycle->boardLinkLost;
}

int MouldCycleApiHost::resultState() const
{
    return m_cycle->screenState;
}

int MouldCycleApiHost::currentDetect() const
{
    return m_cycle->curDetect;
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
