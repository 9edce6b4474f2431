#include "registermap.h"

#include "countstore.h"
#include "cycleservices.h"

#include <QVector>
#include <QtGlobal>

void CycleRegisterMap::writeRunState(bool running)
{
    m_running = running;
    publishRunState();
}

void CycleRegisterMap::setBoardLinkLost(bool lost)
{
    m_boardLinkLost = lost;
    publishRunState();
}

// Without the board nothing is detected: the machine's interlocks are out of
// reach.
void CycleRegisterMap::publishRunState()
{
    m_regs->write(kRunState, m_running && !m_boardLinkLost ? 1 : 0);
}

void CycleRegisterMap::writeAlarm(int value)
{
    m_regs->write(kAlarm, static_cast<unsigned short>(value));
}

void CycleRegisterMap::writeGroup(int index)
{
    m_regs->write(kGroup, static_cast<unsigned short>(qMax(0, index)));
}

void CycleRegisterMap::writeOutputs(int mask)
{
    for (int i = 0; i < 8; ++i)
        m_regs->write(kFirstOutput + i, (mask >> i) & 1);
}

void CycleRegisterMap::write32(int reg, long long value)
{
    const quint32 u = static_cast<quint32>(value);
    m_regs->writeRange(reg, {static_cast<unsigned short>(u >> 16), static_cast<unsigned short>(u & 0xFFFF)});
}

void CycleRegisterMap::writeStatistics(const ProductionCounts& c, int cameras)
{
    for (int i = 0; i < cameras && i < 8; ++i) {
        const int base = kFirstCamera + kCameraStride * i;
        write32(base, c.allCycle[i]);
        write32(base + 2, c.failCycle[i]);
        write32(base + 4, static_cast<long long>(c.allCycle[i]) - c.failCycle[i]);
    }
    const int all = c.maxAllCycle();
    write32(kCyclesJudged, all);
    write32(kCyclesFailed, c.syncNGCycle);
    write32(kCyclesGood, static_cast<long long>(all) - c.syncNGCycle);
}

void CycleRegisterMap::writeDetectResults(const QList<CycleView*>& views, int detect)
{
    const auto flag = [](bool ok) { return static_cast<unsigned short>(ok ? 1 : 2); };
    bool all = true, allRois = true, aux = true;
    const int d = (detect >= 0 && detect < 8) ? detect : 0;
    for (int i = 0; i < views.size(); ++i) {
        const CycleView* v = views[i];
        const int base = kFirstCameraResult + 3 * i;
        m_regs->write(base, flag(v->passed()));
        m_regs->write(base + 1, flag(v->allRoisPassed()));
        m_regs->write(base + 2, flag(v->auxPassed()));
        all = all && v->passed();
        allRois = allRois && v->allRoisPassed();
        aux = aux && v->auxPassed();
        // A camera with more than 50 ROIs runs into the next camera's block,
        // which that camera then overwrites with its own.
        const int n = qBound(0, v->roiCount(d), 100);
        const int roiBase = kFirstRoiResult + kRoiBlock * i;
        for (int j = 0; j < n; ++j)
            m_regs->write(roiBase + j, flag(v->roiPassed(d, j)));
        for (int j = n; j < kRoiBlock; ++j)
            m_regs->write(roiBase + j, 0);
    }
    m_regs->write(kResult, flag(all));
    m_regs->write(kResult + 1, flag(allRois));
    m_regs->write(kResult + 2, flag(aux));
}

unsigned short CycleRegisterMap::written(int reg) const
{
    return m_regs->readWritten(reg);
}
