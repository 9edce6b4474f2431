#include "accountrecords.h"

#include "accountinfo.h"
#include "accountmanager.h"
#include "parametermanager.h"

void recordAccountChange(const QString& accountName, int accountType, bool login)
{
    if (accountType == NoAccount)
        return;
    const QString shown = accountName == QLatin1String("_admin") ? QStringLiteral("admin") : accountName;
    const QString what = login ? AccountManager::tr("成功登录") : AccountManager::tr("成功登出");
    ParameterManager::getInstance()->InsertRecord(shown + what, QStringLiteral("info"));
}
