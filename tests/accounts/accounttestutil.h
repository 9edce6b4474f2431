#pragma once
// What the account tests share: a fresh working folder with the account
// manager started in it, the sqlite3 tool and Debian's Python as outside
// peers, and the script that drives the modal dialogs as they come up.

#include "accountmanager.h"
#include "commonWidget.h"
#include "edit.h"
#include "facemodelnotice.h"
#include "lanstr.h"
#include "logindialogs.h"
#include "miscfunc.h"
#include "modaldriver.h"
#include "numberinput.h"
#include "publictools_widget.h"
#include "sqlitetool.h"
#include "userprompt.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QPointer>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <functional>
#include <memory>

namespace acctest {

inline QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR");
}

using sqlitetool::sqlite;

// Whether Debian's Python finds the stored hash to be the PBKDF2 of the password.
inline QString pythonVerifies(const QString& password, const QString& stored)
{
    const QString script = QStringLiteral(
        "import hashlib, sys\n"
        "kind, it, salt, h = sys.argv[2].split(':')\n"
        "dk = hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), bytes.fromhex(salt), int(it))\n"
        "print('match' if kind == 'pbkdf2' and dk.hex() == h else 'differ')\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, password, stored});
    if (!p.waitForFinished(20000))
        return QStringLiteral("<python did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed()
           + QString::fromUtf8(p.readAllStandardError()).trimmed();
}

// What the store tells the operator, recorded instead of shown.
class RecordingPrompt : public UserPrompt
{
public:
    RecordingPrompt() { UserPrompt::setInstance(this); }
    ~RecordingPrompt() override { UserPrompt::setInstance(nullptr); }
    void warn(const QString& text) override { warnings << text; }
    bool choose(const QString& text) override
    {
        questions << text;
        return false;
    }
    QStringList warnings;
    QStringList questions;
};

// A temporary working folder for one case; the previous one comes back after.
class WorkFolder
{
public:
    WorkFolder() : m_old(QDir::currentPath())
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The dialogs draw the install folder's pictures.
        const QString images = qEnvironmentVariable("CORVANE_BUILD_DIR") + QStringLiteral("/images");
        if (QFileInfo(images).isDir())
            QFile::link(images, m_dir.filePath(QStringLiteral("images")));
    }
    ~WorkFolder() { QDir::setCurrent(m_old); }
    QString path() const { return m_dir.path(); }
    QString file(const QString& name) const { return m_dir.filePath(name); }
    QString db() const { return file(QStringLiteral("AccountManager.db")); }

private:
    QTemporaryDir m_dir;
    QString m_old;
};

// The manager of one case, installed as the singleton while it lives.
class Accounts
{
public:
    Accounts()
    {
        m = new AccountManager;
        AccountManager::_instance = m;
    }
    ~Accounts()
    {
        delete m;
        AccountManager::_instance = nullptr;
    }
    AccountManager* operator->() const { return m; }
    AccountManager* get() const { return m; }

    // Logs the account in directly (no dialog).
    void makeCurrent(const QString& name) { m->setCurAccountInfo(m->getAccountInfoFromName(name)); }

private:
    AccountManager* m;
};

// An account change handed over, waited for until it has landed: whether
// it was handed over and every write of the manager has been told.
inline bool storeNow(bool handedOver)
{
    return handedOver && AccountManager::getInstance()->settleWrites(30000);
}

// An account change with a landing of its own, waited for: whether it was
// stored (false also when it was not handed over).
inline bool storedNow(const std::function<bool(AccountManager::Landed)>& change)
{
    auto result = std::make_shared<int>(-1);
    if (!change([result](bool stored) { *result = stored ? 1 : 0; }))
        return false;
    return AccountManager::getInstance()->settleWrites(30000) && *result == 1;
}

// An operator with a clear password, to be stored through the manager.
inline AccountInfo operatorAccount(const QString& name, const QString& password)
{
    AccountInfo a;
    a.name = name;
    a.alias = name;
    a.password = password;
    a.accounttype = Operator;
    a.resetAllPermission();
    return a;
}

// The account cases' script: a dialog no step expects counts as unexpected
// after 40 polls.
class DialogScript : public dialogtest::ModalDriver
{
public:
    DialogScript() : ModalDriver(40) {}
};

// The next step of the script: the password dialog, answered with the
// account's name and password and confirmed.
inline void expectPasswordLogin(DialogScript& script, const QString& name, const QString& password)
{
    script.expect<AccountPassWordDlg>("password", [name, password](AccountPassWordDlg* d) {
        d->accountCombo()->setCurrentText(name);
        d->passwordEdit()->setText(password);
        d->confirmButton()->click();
    });
}

// The common set-up of the GUI cases: the text table, a screen size, Chinese.
inline void initGuiCase()
{
    fillLanStrTable();
    gLan = 0;
    gShowW = 1920;
    gShowH = 1080;
    gStrAccounNoneName = QStringLiteral("未登录");
}

// A first start of the manager in a folder without face models (these cases
// are not about face login): the report comes once, here, and the accounts
// work without it.
inline void startWithoutFaceModels()
{
    WorkFolder dir;
    Accounts m;
    expectNoFaceModels();
    m->init();
    QVERIFY(m->isStoreUsable());
    QCOMPARE(m->getAccountInfoFromName(QStringLiteral("admin")).name, QStringLiteral("admin"));
}

inline void deletePads()
{
    delete gpNumPad;
    gpNumPad = nullptr;
    delete gpNumCharPad;
    gpNumCharPad = nullptr;
}

} // namespace acctest
