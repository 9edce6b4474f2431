#pragma once
// The login dialogs: account and password, password only (built-in
// accounts), and the choice between face and password. They only report what
// was typed or chosen; the account manager decides and accepts them.

#include "accountinfo.h"
#include "commonWidget.h"

#include <QString>
#include <QStringList>

class Edit;
class QComboBox;
class QLabel;

// What both password dialogs share: the hidden password field with its
// placeholder, confirm and cancel, and the answer to a wrong password.
class PasswordDialog : public Dialog
{
    Q_OBJECT
public:
    Edit* passwordEdit() const { return m_password; }
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }

signals:
    void SigCheckPassWork();

public slots:
    void SlotWrongPassWord();
    void SlotTextChanged(const QString& text);

protected:
    PasswordDialog(QWidget* parent, const QString& defaultPlaceholder);
    // The field and the buttons, created where the dialog's focus order wants them.
    void createPasswordParts(int fontPx);
    // Shown in the emptied field after a wrong password.
    virtual QString wrongPasswordText() const = 0;

    Edit* m_password = nullptr;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
    QString m_defaultPlaceholder;
};

class AccountPassWordDlg : public PasswordDialog
{
    Q_OBJECT
public:
    explicit AccountPassWordDlg(QWidget* parent = nullptr);

    // Every name except "_admin", then the first one selected.
    void addAccountItems(const QStringList& names);
    // The selected name and the typed password (clear text, only for the check).
    AccountInfo getInfo() const;

    QComboBox* accountCombo() const { return m_combo; }

protected:
    QString wrongPasswordText() const override;

private:
    QComboBox* m_combo = nullptr;
};

class AccountStaticPasswordDlg : public PasswordDialog
{
    Q_OBJECT
public:
    explicit AccountStaticPasswordDlg(QWidget* parent = nullptr);

    QString getPassword() const;
    // Replaces the default placeholder and shows it at once.
    void setDefaultPlaceholderText(const QString& text);

protected:
    QString wrongPasswordText() const override;
};

class LoginSelectDlg : public Dialog
{
    Q_OBJECT
public:
    enum Way { None = 0, Password = 1, Face = 4 };
    explicit LoginSelectDlg(QWidget* parent = nullptr);

    // The owner may replace the message before running the dialog.
    QLabel* messageLabel() const { return m_message; }
    ColorButton* faceButton() const { return m_face; }
    ColorButton* passwordButton() const { return m_password; }
    ColorButton* exitButton() const { return m_exit; }

    int loginWay = None;

private:
    QLabel* m_message = nullptr;
    ColorButton* m_face = nullptr;
    ColorButton* m_password = nullptr;
    ColorButton* m_exit = nullptr;
};
