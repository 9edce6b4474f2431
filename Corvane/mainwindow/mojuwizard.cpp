#include "mojuwizard.h"

RiDoWizard* gpWin = nullptr;

// ============================================================ window face

RiDoWizard::RiDoWizard(QWidget* parent) : QWidget(parent)
{
    createCycle(CycleServices());
}

RiDoWizard::~RiDoWizard()
{
    if (gpWin == this)
        gpWin = nullptr;
}

MouldCycle* RiDoWizard::createCycle(const CycleServices& services)
{
    m_cycle.reset(new MouldCycle(services));
    connect(m_cycle.get(), &MouldCycle::sendRecord, this, &RiDoWizard::sendRecord);
    return m_cycle.get();
}
