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

// Puts the process-wide account-backed permission service into the cycle's
// services; the main window calls it before it builds the cycle engine.
void wireAccountPermissions(CycleServices& services);
