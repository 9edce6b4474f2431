#pragma once
// The account management dialog with its companions: new account, edit
// account, change own password and the permission settings of one account.
// Every change goes at once through the account manager; a change that could
// not be stored is reported and leaves the account as it was.

#include "accountinfo.h"
#include "commonWidget.h"

#include <QJsonArray>
#include <QRect>
#include <QString>
#include <QVector>

#include <opencv2/core.hpp>

class AccountFaceRecognizeDlg;
class Edit;
class QImage;
class QLabel;
class QTableWidget;
class QVBoxLayout;

// Name and account names that can serve as the face picture's file name:
// not empty, not "." or "..", no "/", NUL or control characters, and short
// enough for a file name with ".bmp" appended.
bool isAccountNameUsableAsFileName(const QString& name);
// "./account/<name>.bmp"; empty for a name that is not usable as a file name,
// so the path never leaves "./account".
QString accountFacePicturePath(const QString& name);
// The folder of the face pictures, "./account".
QString accountFaceFolder();
// Writes the account's face picture as a BMP at accountFacePicturePath;
// false, with the reason, when it was not written.
bool saveAccountFacePicture(const QString& name, const QImage& picture, QString* error = nullptr);

// The common form of the account dialogs: one labelled row per field, the
// confirm and cancel buttons, and the password checks.
class AccountFormDlg : public Dialog
{
    Q_OBJECT
public:
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }
    Edit* passwordEdit() const { return m_password; }
    Edit* confirmEdit() const { return m_confirmPassword; }
    // The last check message shown (empty when none).
    QString lastMessage() const { return m_lastMessage; }

protected:
    AccountFormDlg(QWidget* parent, int labelWidth, int labelFontPx);
    Edit* addRow(const QString& label, Edit* edit);
    // The disabled row that stands for the current password without showing it.
    void addOldPasswordRow();
    void addPasswordRows();
    void addButtons();
    // Password and confirmation: not both empty, equal. Shows the message and
    // answers false when a check fails.
    bool passwordsAcceptable();
    void refuse(const QString& message);
    virtual void confirm();

private:
    QVBoxLayout* m_layout = nullptr;
    int m_labelWidth;
    int m_labelFontPx;
    Edit* m_password = nullptr;
    Edit* m_confirmPassword = nullptr;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
    QString m_lastMessage;
};

class NewAccountDlg : public AccountFormDlg
{
    Q_OBJECT
public:
    explicit NewAccountDlg(QWidget* parent = nullptr);

    // A new operator: the typed name as name and alias, the password hashed,
    // the operator's default permissions.
    AccountInfo getAccountInfo() const;
    Edit* nameEdit() const { return m_name; }

protected:
    void confirm() override;

private:
    Edit* m_name = nullptr;
};

class ModifyAccountDlg : public AccountFormDlg
{
    Q_OBJECT
public:
    explicit ModifyAccountDlg(const QString& alias, QWidget* parent = nullptr);

    QString getNewPassword() const;
    QString getNewAlias() const;
    Edit* aliasEdit() const { return m_alias; }

private:
    Edit* m_alias = nullptr;
};

class ModifyPasswordDlg : public AccountFormDlg
{
    Q_OBJECT
public:
    explicit ModifyPasswordDlg(QWidget* parent = nullptr);

    QString getNewPassword() const;
};

class CheckBoxGroup;

class PermissionSettingDlg : public Dialog
{
    Q_OBJECT
public:
    PermissionSettingDlg(const QString& name, const QJsonArray& permissions, QWidget* parent = nullptr);

    // Each group's category in the given order.
    QJsonArray save() const;
    const QVector<CheckBoxGroup*>& groups() const { return m_groups; }
    ColorButton* confirmButton() const { return m_confirm; }
    ColorButton* cancelButton() const { return m_cancel; }

private:
    QVector<CheckBoxGroup*> m_groups;
    ColorButton* m_confirm = nullptr;
    ColorButton* m_cancel = nullptr;
};

class AccountManagerDlg : public Dialog
{
    Q_OBJECT
public:
    AccountManagerDlg(const QVector<AccountInfo>& accounts, QWidget* parent = nullptr);

    // Account changes are handed to the account writer; the table follows
    // them once they are stored, and the account manager's notice tells
    // the operator meanwhile.
    // Appends the row of one account (none for junior administrators and the manufacturer).
    void addRecord(QTableWidget* table, const AccountInfo& info);

    QTableWidget* table() const { return m_table; }
    ColorButton* paramButton() const { return m_paramBtn; }
    ColorButton* featureButton() const { return m_featureBtn; }
    ColorButton* cameraButton() const { return m_cameraBtn; }
    ColorButton* newAccountButton() const { return m_newBtn; }
    ColorButton* exitButton() const { return m_exitBtn; }
    // The row button with that object name in the row of the account; null when none.
    ColorButton* rowButton(const QString& account, const QString& objectName) const;

private:
    QString accountOfButton(QObject* button) const;
    void editAccount();
    void faceInfo();
    // A recognition result of the capture dialog: store descriptor and picture.
    void registerFace(AccountFaceRecognizeDlg& dlg, const QString& name, const QVector<double>& descriptors,
                      const QVector<QRect>& faces, const cv::Mat& image);
    void deleteRegisteredFace(AccountFaceRecognizeDlg& dlg, const QString& name);
    void deleteFace();
    void permissionSettings();
    void deleteAccount();
    // Takes the row of a deleted account away.
    void removeRecord(const QString& name);
    void newAccount();
    void valueParams();
    void featureParams();
    void cameraParams();

    QTableWidget* m_table = nullptr;
    ColorButton* m_paramBtn = nullptr;
    ColorButton* m_featureBtn = nullptr;
    ColorButton* m_cameraBtn = nullptr;
    ColorButton* m_newBtn = nullptr;
    ColorButton* m_exitBtn = nullptr;
};
