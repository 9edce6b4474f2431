#include "accountrecords.h"

#include "accountmanager.h"
#include "parametermanager.h"

#include <QString>
#include <QVariant>

namespace {
QString recordName(const QString& name)
{
    return name == QLatin1String("_admin") ? QStringLiteral("admin") : name;
}

void addRecord(const AccountInfo& info, const QString& text)
{
    if (info.accounttype == NoAccount)
        return;
    ParameterManager::getInstance()->InsertRecord(text, QStringLiteral("info"));
}
} // namespace

QString loginRecordText(const QString& accountName)
{
    return recordName(accountName) + AccountManager::tr("成功登录");
}

QString logoutRecordText(const QString& accountName)
{
    return recordName(accountName) + AccountManager::tr("成功登出");
}

void connectLoginRecords(AccountManager* manager)
{
    static const char kConnected[] = "loginRecordsConnected";
    if (!manager || manager->property(kConnected).toBool())
        return;
    manager->setProperty(kConnected, true);
    QObject::connect(manager, &AccountManager::SigLogIn, manager,
                     [](const AccountInfo& info) { addRecord(info, loginRecordText(info.name)); });
    QObject::connect(manager, &AccountManager::SigLogOut, manager,
                     [](const AccountInfo& info) { addRecord(info, logoutRecordText(info.name)); });
}
