#pragma once
// The account button of the status strip: shows the logged-in account and,
// for operators, administrators and the manufacturer, opens the account
// menu (switch account, change password, account management, new account,
// log out). The strip creates, places and shows it.

#include "accountinfo.h"

#include <QPushButton>

#include <memory>

class QMenu;
class QWidgetAction;

class AccountButton : public QPushButton
{
    Q_OBJECT
public:
    explicit AccountButton(QWidget* parent = nullptr);
    ~AccountButton() override;

    // Fixed size, the login on a click, the account shown on every login, the five entries.
    void init(int width, int height);
    // Gives the entry a label of the button's width as its widget.
    void addAction(QWidgetAction* action, const QString& text);
    // Caption and menu for the account.
    void resetAccount(const AccountInfo& info);

    QMenu* accountMenu() const { return m_menu.get(); }
    // The captions of the entries the menu holds now, in order.
    QStringList entryTexts() const;

    QWidgetAction* switchAction() const { return m_switch; }
    QWidgetAction* passwordAction() const { return m_password; }
    QWidgetAction* managerAction() const { return m_manager; }
    QWidgetAction* newAccountAction() const { return m_newAccount; }
    QWidgetAction* logoutAction() const { return m_logout; }

private:
    void switchAccount();
    void changePassword();
    void manageAccounts();
    void createAccount();
    void logoutAccount();

    std::unique_ptr<QMenu> m_menu;
    QWidgetAction* m_switch = nullptr;
    QWidgetAction* m_password = nullptr;
    QWidgetAction* m_manager = nullptr;
    QWidgetAction* m_newAccount = nullptr;
    QWidgetAction* m_logout = nullptr;
};
