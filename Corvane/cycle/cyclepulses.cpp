// Output pulses and interlock timers: each timer ends its pulse and switches
// the outputs back; ResetRun and mulitOutputInit put the results and the
// multi-output outputs into their starting state.

#include "mouldcycle.h"

#include "wizardpara.h"

// The pass screen's 2 s are over (TimerShow).
void MouldCycle::endPassScreen()
{
    if (deferWhileJudging([this] { endPassScreen(); }))
        return;
    if (screenState == 1)
        screenState = 0;
    m_s.ui->passScreenEnded();
    m_s.ui->repaint();
}

// "isOK0NotStop": the ejector pulse after a passed product check ends.
void MouldCycle::endEjectPulse()
{
    if (deferWhileJudging([this] { endEjectPulse(); }))
        return;
    out(2, 0);
    out(3, 0);
    publish();
}

// The NG pulse of the product check ends: the ejector (unless it is never
// cut) and the NG outputs 5 to 8 go off.
void MouldCycle::OutTimerOutNG()
{
    if (deferWhileJudging([this] { OutTimerOutNG(); }))
        return;
    m_ngPulseTimer->stop();
    if (!gpWPara->isNG0NoCut)
        out(2, 0);
    for (int o = 5; o <= 8; ++o)
        out(o, 0);
    publish();
}

// The mould-close pulse ends.
void MouldCycle::OutTimerNotAllowClose()
{
    if (deferWhileJudging([this] { OutTimerNotAllowClose(); }))
        return;
    m_notAllowCloseTimer->stop();
    const WizardPara& p = *gpWPara;
    if (p.isNG1OK2) {
        out(1, 0);
        out(2, 0);
        out(3, 0);
        publish();
    } else if (p.isNG1Pulse) {
        out(1, 0);
        out(3, 0);
        publish();
    } else if (runState != 3) {
        out(1, 1);
        publish();
    }
}

// The ejector pulse ends.
void MouldCycle::OutTimerNotAllowThimble()
{
    if (deferWhileJudging([this] { OutTimerNotAllowThimble(); }))
        return;
    m_notAllowEjectTimer->stop();
    if (gpWPara->isNG1OK2) {
        out(1, 0);
        out(2, 0);
    } else if (runState != 3) {
        out(2, 1);
    }
    publish();
}

// Mode 3, cut modes 3 and 4: the released slot output is blocked again.
void MouldCycle::OutTimerSysFunc4Output()
{
    if (deferWhileJudging([this] { OutTimerSysFunc4Output(); }))
        return;
    m_multiOutputTimer->stop();
    if (gpWPara->sysFun != 3)
        return;
    if (multiPulseArmed && multiPulseOutput != -1) {
        m_s.io->setOut(multiPulseOutput, 1);
        publish();
        multiPulseArmed = 0;
        multiPulseOutput = -1;
    }
}

void MouldCycle::OutTimerReserveOutput()
{
    if (deferWhileJudging([this] { OutTimerReserveOutput(); }))
        return;
    m_reserveOutputTimer->stop();
    out(4, 0);
    publish();
}

void MouldCycle::SlotTimerDelayOutput3()
{
    if (deferWhileJudging([this] { SlotTimerDelayOutput3(); }))
        return;
    m_delayOutput5Timer->stop();
    out(5, 1);
    publish();
}

// Every view back to "passed", no countdown shown.
void MouldCycle::ResetRun()
{
    if (deferWhileJudging([this] { ResetRun(); }))
        return;
    for (CycleView* v : m_views)
        v->resetResults();
    std::fill(std::begin(remainingDelay), std::end(remainingDelay), 0.0f);
    writeDetectResultToModbus();
}

// Mode 3: the outputs the cut modes block while no slot has been judged.
void MouldCycle::mulitOutputInit()
{
    if (deferWhileJudging([this] { mulitOutputInit(); }))
        return;
    if (gpWPara->sysFun != 3)
        return;
    for (int i = 0; i < gDNum && i < 8; ++i) {
        const int row = rowOfSlot(i);
        if (row < 0)
            continue; // a slot without a driving row switches nothing
        const int m = gpWPara->CutOutputMode[row];
        for (int j = i; j < gDNum && j < 8; ++j) {
            const int rj = rowOfSlot(j);
            if (rj < 0)
                continue;
            if (m == 4 || (m == 3 && rj == row))
                m_s.io->setOut(outputOfSlot(j), 1);
        }
    }
}
