// The login decision, the password and fixed-password flows, logout and the
// automatic logout of AccountManager.

#include "accountmanager.h"
#include "commonWidget.h"
#include "logindialogs.h"
#include "passwordhash.h"

#include <QDateTime>
#include <QLabel>

#include <limits>

namespace {
const QString kAdmin = QStringLiteral("admin");
const QString kJuniorAdmin = QStringLiteral("_admin");
const QString kRoot = QStringLiteral("root");
} // namespace

bool AccountManager::login(OperateAction action, bool usePerAccount)
{
    if (action == NoCheck)
        return true;
    if (action != SwitchAccount && curAccountInfo.getPermissionByObjectName(getPermissionNameByEnum(action)))
        return true;
    logining = true;
    const bool granted = chooseLoginFlow(action, usePerAccount);
    logining = false;
    return granted;
}

bool AccountManager::chooseLoginFlow(OperateAction action, bool usePerAccount)
{
    if (!usePerAccount)
        return loginByStaticPassword(action);
    if (!isUseFace)
        return loginByPassword(action);
    if (isUsePWD)
        return loginBySelection(action);
    if (!getAccountInfoFromName(kAdmin).faceData.isEmpty())
        return loginByFaceThenPassword(action);

    ChooseBox box(nullptr, 750, 370);
    box.setText(tr("管理员未进行人脸注册，\n请管理员先通过密码登录进行注册"));
    box.exec();
    if (action == SwitchAccount)
        return loginByStaticPassword(StaticPasswordLogin);
    return false;
}

bool AccountManager::loginBySelection(OperateAction action)
{
    LoginSelectDlg dlg(nullptr);
    if (action != SwitchAccount && curAccountInfo.name != gStrAccounNoneName)
        dlg.messageLabel()->setText(tr("该账号权限不足，请登录其他账号再进行操作"));
    if (dlg.exec() != QDialog::Accepted)
        return false;
    if (dlg.loginWay == LoginSelectDlg::Password)
        return loginByPassword(action);
    if (dlg.loginWay == LoginSelectDlg::Face)
        return loginByFaceThenPassword(action);
    return false;
}

bool AccountManager::loginByFaceThenPassword(OperateAction action)
{
    bool usePassword = false;
    const bool granted = loginByFaceRecognize(action, usePassword);
    if (usePassword)
        return loginByPassword(action);
    return granted;
}

bool AccountManager::loginByPassword(OperateAction action)
{
    AccountPassWordDlg dlg(nullptr);
    dlg.addAccountItems(getAccountNames(Operator));
    connect(this, &AccountManager::sigWrongPassWord, &dlg, &AccountPassWordDlg::SlotWrongPassWord);
    connect(&dlg, &AccountPassWordDlg::SigCheckPassWork, &dlg, [this, &dlg, action] {
        checkTypedPassword(dlg, action);
    });
    return dlg.exec() == QDialog::Accepted;
}

void AccountManager::checkTypedPassword(AccountPassWordDlg& dlg, OperateAction action)
{
    const AccountInfo typed = dlg.getInfo();
    if (typed.name == curAccountInfo.name)
        return;
    if (!verifyInfo(typed))
        return;
    const AccountInfo account = getAccountInfoFromName(typed.name);
    if (action == SwitchAccount) {
        setCurAccountInfo(account);
        dlg.accept();
        return;
    }
    if (account.getPermissionByObjectName(getPermissionNameByEnum(action))) {
        dlg.accept();
        setCurAccountInfo(account);
        return;
    }
    WarnBox box(&dlg);
    box.setText(tr("该账号(%1)没有此操作的权限，\n请选择其他账号").arg(typed.name));
    box.exec();
}

bool AccountManager::loginByStaticPassword(OperateAction action)
{
    AccountStaticPasswordDlg dlg(nullptr);
    if ((int(action) & 0xff) == 8)
        dlg.setDefaultPlaceholderText(tr("请输入厂家参数"));
    connect(this, &AccountManager::sigWrongPassWord, &dlg, &AccountStaticPasswordDlg::SlotWrongPassWord);
    connect(&dlg, &AccountStaticPasswordDlg::SigCheckPassWork, &dlg, [this, &dlg, action] {
        checkStaticPassword(dlg, action);
    });
    return dlg.exec() == QDialog::Accepted;
}

void AccountManager::checkStaticPassword(AccountStaticPasswordDlg& dlg, OperateAction action)
{
    const QString typed = dlg.getPassword();
    QStringList candidates;
    if (action == StaticPasswordLogin)
        candidates << kAdmin << kRoot;
    else if ((int(action) & 0xff) == 8)
        candidates << kRoot;
    else
        candidates << kJuniorAdmin << kRoot;

    for (const QString& name : qAsConst(candidates)) {
        AccountInfo candidate;
        if (name == kAdmin) {
            candidate = getAccountInfoFromName(kAdmin);
        } else {
            if (name == curAccountInfo.name)
                return;
            candidate.name = name;
            candidate.accounttype = name == kRoot ? Manufacturer : JuniorAdministrator;
        }
        candidate.password = typed;
        if (!verifyInfo(candidate))
            continue;
        // This login replaces the current account without a logout and
        // without remembering it as the last one.
        curAccountInfo = getAccountInfoFromName(name);
        dlg.accept();
        emit SigLogIn(AccountInfo(curAccountInfo));
        return;
    }
}

bool AccountManager::verifyInfo(const AccountInfo& info)
{
    if (info.name.isEmpty())
        return false;
    // An account whose deletion is on its way is gone for the login already.
    bool matched = false;
    for (const AccountInfo& a : qAsConst(accountInfos)) {
        if (a.name == info.name && !isDeletionAsked(a.name) && PasswordHash::check(info.password, a.password))
            matched = true;
    }
    if (!matched) {
        emit sigWrongPassWord();
        return false;
    }
    // A failed write only costs the shown login time; the store has logged it.
    modifyAccountInfoLoginTime(info.name, QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd hh:mm:ss")));
    return true;
}

bool AccountManager::verifyAction(OperateAction action) const
{
    switch (int(action)) {
    case addTemplate: return isPswAddTemp;
    case notDetectCur: return isPswNoCheckCur;
    case stopDetect: return isPswStartStop;
    default: return true;
    }
}

void AccountManager::logout()
{
    setCurAccountInfo(AccountInfo());
}

void AccountManager::autoLogoutTimerStart()
{
    if (autoLogoutTime <= 0)
        return;
    const qint64 ms = qMin<qint64>(qint64(autoLogoutTime) * 1000, std::numeric_limits<int>::max());
    logoutTimer.start(int(ms));
}
