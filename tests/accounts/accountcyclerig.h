#pragma once
// The mould cycle on a virtual clock with the account-backed permission
// service, one fake view, its counter file where the case puts it; started.

#include "accountpermissions.h"
#include "cyclesim.h"

#include <memory>

struct AccountCycleRig : VirtualEngine
{
    explicit AccountCycleRig(const QString& countFile)
    {
        CycleServices s = services();
        wireAccountPermissions(s);
        build(s);
        view.reset(new FakeView(0));
        cycle->setViews({view.get()});
        cycle->setCountFile(countFile);
        cycle->start();
    }
    ~AccountCycleRig() { endEngine(); }

    std::unique_ptr<FakeView> view;
};
