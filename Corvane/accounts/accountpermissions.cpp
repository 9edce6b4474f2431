#include "accountpermissions.h"

#include "accountmanager.h"

bool AccountCyclePermissions::login(int action)
{
    return AccountManager::getInstance()->login(OperateAction(action), true);
}

CyclePermissions* accountCyclePermissions()
{
    static AccountCyclePermissions permissions;
    return &permissions;
}

void wireAccountPermissions(CycleServices& services)
{
    services.perms = accountCyclePermissions();
}
