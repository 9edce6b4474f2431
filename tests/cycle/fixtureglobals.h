#pragma once
// Globals of the cycle and view fixtures, set through scope guards so that a
// test leaves them as it found them.

#include "cycleservices.h"
#include "lanstr.h"
#include "wizardpara.h"

// Sets a global for the life of the object and restores it afterwards.
template <class T>
class ScopedGlobal
{
public:
    ScopedGlobal(T& global, T value) : m_global(global), m_old(global) { m_global = value; }
    ~ScopedGlobal() { m_global = m_old; }
    ScopedGlobal(const ScopedGlobal&) = delete;
    ScopedGlobal& operator=(const ScopedGlobal&) = delete;

private:
    T& m_global;
    T m_old;
};

// The settings records and the language of a cycle fixture, with the cycle's
// flags at their start values, for the life of the object.
class CycleGlobalsScope
{
public:
    CycleGlobalsScope(WizardPara* live, WizardPara* workingCopy, int lan = 1)
        : m_live(gpWPara, live), m_bak(gpWParaBak, workingCopy), m_lan(gLan, lan), m_temp(gisTempAlarm, 0),
          m_fromTrain(gFromTrain, 0), m_reTrain(gisReTrain, 0), m_source(gSource, -1)
    {
    }

private:
    ScopedGlobal<WizardPara*> m_live, m_bak;
    ScopedGlobal<int> m_lan, m_temp, m_fromTrain, m_reTrain, m_source;
};
