#include "accountpermissions.h"

#include "accountmanager.h"

bool AccountCyclePermissions::login(int action)
{
    return AccountManager::getInstance()->login(OperateAction(action), true);
}

void wireAccountPermissions(CycleServices& services)
{
    static AccountCyclePermissions permissions;
    services.perms = &permissions;
}
