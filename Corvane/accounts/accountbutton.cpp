#include "accountbutton.h"

#include "accountmanager.h"
#include "accountmanagerdlg.h"

#include <QLabel>
#include <QMenu>
#include <QWidgetAction>

AccountButton::AccountButton(QWidget* parent) : QPushButton(parent), m_menu(new QMenu)
{
    setStyleSheet(QStringLiteral(
                      "QPushButton{outline:0px;border:none;font-size:%1px;color:#ffffff;background: "
                      "qlineargradient(x1:0, y1:0, x2:0, y2:1, stop:0 #ed9d11, stop:1 #ff9900);border-radius: "
                      "8px;}QPushButton:checked{color:#ffffff;background: qlineargradient(x1:0, y1:0, x2:0, y2:1, "
                      "stop:0 #ed9d11, stop:1 #ff9900);}QPushButton:pressed{color:white;background-color:#322f2f;}"
                      "QPushButton:disabled {  background-color: gray;   color: white; }")
                      .arg(27));
    setAttribute(Qt::WA_StyledBackground);
}

AccountButton::~AccountButton()
{
    setMenu(nullptr);
}

void AccountButton::init(int width, int height)
{
    setFixedSize(width, height);
    AccountManager* m = AccountManager::getInstance();
    connect(this, &QPushButton::clicked, m, [m] { m->login(SwitchAccount, true); });
    connect(m, &AccountManager::SigLogIn, this, &AccountButton::resetAccount);

    m_switch = new QWidgetAction(m_menu.get());
    m_password = new QWidgetAction(m_menu.get());
    m_manager = new QWidgetAction(m_menu.get());
    m_newAccount = new QWidgetAction(m_menu.get());
    m_logout = new QWidgetAction(m_menu.get());
    addAction(m_switch, tr("切换账号"));
    addAction(m_password, tr("修改密码"));
    addAction(m_manager, tr("账号管理"));
    addAction(m_newAccount, tr("创建新账号"));
    addAction(m_logout, tr("登出账号"));
    connect(m_switch, &QAction::triggered, this, &AccountButton::switchAccount);
    connect(m_password, &QAction::triggered, this, &AccountButton::changePassword);
    connect(m_manager, &QAction::triggered, this, &AccountButton::manageAccounts);
    connect(m_newAccount, &QAction::triggered, this, &AccountButton::createAccount);
    connect(m_logout, &QAction::triggered, this, &AccountButton::logoutAccount);
}

void AccountButton::addAction(QWidgetAction* action, const QString& text)
{
    auto* label = new QLabel(text);
    label->setFixedSize(width() - 6, height());
    label->setAlignment(Qt::AlignCenter);
    label->setStyleSheet(QStringLiteral("QLabel {   font-size:27px;   background-color: white;   padding: 0px;   "
                                        "margin: 0px;   border: 1px solid black;}QLabel:hover {   "
                                        "background-color: lightblue;   color: white;}"));
    action->setText(text);
    action->setDefaultWidget(label);
}

void AccountButton::resetAccount(const AccountInfo& info)
{
    for (QWidgetAction* a : {m_switch, m_password, m_manager, m_newAccount, m_logout})
        m_menu->removeAction(a);
    setText(info.name);

    QList<QWidgetAction*> entries;
    switch (info.accounttype) {
    case Operator:
        entries << m_switch << m_logout;
        if (info.getPermissionByObjectName(getPermissionNameByEnum(newAccount)))
            entries << m_newAccount;
        entries << m_password;
        break;
    case Administrator:
        entries << m_switch << m_logout << m_manager << m_newAccount << m_password;
        break;
    case Manufacturer:
        entries << m_switch << m_logout << m_manager << m_newAccount;
        break;
    default:
        break;
    }
    for (QWidgetAction* a : qAsConst(entries))
        m_menu->addAction(a);
    setMenu(entries.isEmpty() ? nullptr : m_menu.get());
}

QStringList AccountButton::entryTexts() const
{
    QStringList texts;
    for (QAction* a : m_menu->actions())
        texts << a->text();
    return texts;
}

void AccountButton::switchAccount()
{
    AccountManager* m = AccountManager::getInstance();
    if (m->login(SwitchAccount, true))
        resetAccount(m->curAccountInfo);
}

void AccountButton::changePassword()
{
    ModifyPasswordDlg dlg(nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return;
    AccountManager* m = AccountManager::getInstance();
    if (!m->modifyAccountInfoPassword(m->curAccountInfo.name, dlg.getNewPassword()))
        showAccountStoreFailure(nullptr);
}

void AccountButton::manageAccounts()
{
    AccountManager::getInstance()->showManagerDlg();
}

void AccountButton::createAccount()
{
    NewAccountDlg dlg(nullptr);
    if (dlg.exec() != QDialog::Accepted)
        return;
    if (!AccountManager::getInstance()->addAccountInfo(dlg.getAccountInfo()))
        showAccountStoreFailure(nullptr);
}

void AccountButton::logoutAccount()
{
    AccountManager* m = AccountManager::getInstance();
    m->logout();
    resetAccount(m->curAccountInfo);
}
