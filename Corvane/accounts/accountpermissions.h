#pragma once
// The mould cycle's permission service backed by the account manager: a
// guarded operation of the cycle (area adjusting, stopping detection) asks
// AccountManager::login with a login dialog when the current account lacks
// the permission.

#include "cycleservices.h"

class AccountCyclePermissions : public CyclePermissions
{
public:
    bool login(int action) override;
};

// The process-wide account-backed permission service. Layers below the
// accounts (the main window, the ROI editor) take it as a CyclePermissions.
CyclePermissions* accountCyclePermissions();

// Puts that service into the cycle's services; whoever builds the cycle
// engine calls it first.
void wireAccountPermissions(CycleServices& services);
