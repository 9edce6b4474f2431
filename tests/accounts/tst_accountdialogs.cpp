// The account management dialog and its companions, the parameter dialogs
// and the account button, driven offscreen as a user would; the file is read
// back with the sqlite3 tool.

#include "accountbutton.h"
#include "accountmanagerdlg.h"
#include "accountparamdlg.h"
#include "accounttestutil.h"
#include "edit.h"
#include "logindialogs.h"
#include "passwordhash.h"
#include "savenotice.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QHeaderView>
#include <QJsonDocument>
#include <QLabel>
#include <QMenu>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTableWidget>
#include <QWidgetAction>

using namespace acctest;

namespace {
const QString kStoreFailure = QStringLiteral("账号数据保存失败，\n请检查存储设备");

QStringList rowTexts(QTableWidget* t)
{
    QStringList rows;
    for (int r = 0; r < t->rowCount(); ++r) {
        QStringList cells;
        for (int c = 0; c < 3; ++c)
            cells << (t->item(r, c) ? t->item(r, c)->text() : QStringLiteral("<none>"));
        rows << cells.join('|');
    }
    return rows;
}

// The row buttons of an account that are not hidden, by object name.
QStringList shownButtons(const AccountManagerDlg& dlg, const QString& account)
{
    QStringList shown;
    for (const char* n : {"editBtn", "faceBtn", "deleteFaceBtn", "permissionBtn", "deleteBtn"}) {
        ColorButton* b = dlg.rowButton(account, QString::fromLatin1(n));
        if (b && !b->isHidden())
            shown << QString::fromLatin1(n);
    }
    return shown;
}

QJsonObject specialValueOf(const QString& db, const QString& name)
{
    return QJsonDocument::fromJson(
               sqlite(db, QStringLiteral("select specialValue from account_infos where name='%1'").arg(name)).toUtf8())
        .object();
}

// Ticks or clears one child box of a permission group.
void setChild(PermissionSettingDlg* d, const QString& name, bool on)
{
    for (CheckBoxGroup* g : d->groups())
        for (CheckBox* c : g->children())
            if (c->objectName() == name)
                c->setChecked(on);
}

void expectStoreWarning()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression("account store: (failed|not writable)"));
}

// Holds the file's write lock from another connection while it lives.
class FileLock
{
public:
    explicit FileLock(const QString& path)
    {
        QSqlDatabase db = QSqlDatabase::addDatabase("QSQLITE", "test-lock");
        db.setDatabaseName(path);
        m_ok = db.open() && QSqlQuery(db).exec("BEGIN EXCLUSIVE");
    }
    ~FileLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database("test-lock", false);
            QSqlQuery(db).exec("ROLLBACK");
            db.close();
        }
        QSqlDatabase::removeDatabase("test-lock");
    }
    bool ok() const { return m_ok; }

private:
    bool m_ok = false;
};
} // namespace

class TstAccountDialogs : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkFolder> m_dir;
    std::unique_ptr<Accounts> m_accounts;

    AccountManager* mgr() const { return m_accounts->get(); }

    // Runs the management dialog over the current list with the script;
    // settled: the writes it handed over have landed when it returns.
    void runManager(DialogScript& script, bool settled = true)
    {
        script.expect<AccountManagerDlg>("manager exit", [](AccountManagerDlg* d) { d->exitButton()->click(); });
        script.start();
        mgr()->showManagerDlg();
        script.stop();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QVERIFY(script.done());
        // The dialogs hand their writes to the account writer; what a case
        // then reads from the file must have landed.
        if (settled)
            QVERIFY(mgr()->settleWrites(30000));
    }

    // The next step: the management dialog once every write handed over
    // has landed and been told (its table follows the landings, not the
    // requests), then `act`; after 30 s it acts regardless, and the case
    // fails on what it finds.
    void whenLanded(DialogScript& script, const QString& name, const std::function<void(AccountManagerDlg*)>& act)
    {
        auto clock = std::make_shared<QElapsedTimer>();
        script.step<AccountManagerDlg>(name, [this, clock, act](AccountManagerDlg* d) {
            if (!clock->isValid())
                clock->start();
            if (mgr()->pendingWrites() > 0 && clock->elapsed() < 30000)
                return false;
            act(d);
            return true;
        });
    }

private slots:
    void initTestCase()
    {
        initGuiCase();
        startWithoutFaceModels();
    }
    void cleanupTestCase() { deletePads(); }
    void init()
    {
        m_dir.reset(new WorkFolder);
        m_accounts.reset(new Accounts);
        mgr()->init();
    }
    void cleanup()
    {
        m_accounts.reset();
        m_dir.reset();
    }

    // ---------------------------------------------------------------- management table

    void tableOfTheBuiltInAccounts()
    {
        AccountManagerDlg dlg(mgr()->accountInfos);
        QCOMPARE(rowTexts(dlg.table()), QStringList({"admin|管理员|"}));
        QCOMPARE(shownButtons(dlg, "admin"), QStringList({"editBtn", "faceBtn"}));
        QCOMPARE(dlg.table()->columnCount(), 4);
        QCOMPARE(dlg.table()->horizontalHeaderItem(2)->text(), QStringLiteral("最后登录时间"));
        QVERIFY(dlg.featureButton()->isHidden());
        QVERIFY(!dlg.paramButton()->isHidden());
        QCOMPARE(dlg.size(), QSize(1600, 800));
    }

    void tableRowsSortedAndComplete()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("anna", "1"))));
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("zoe", "2"))));
        QVERIFY(mgr()->modifyAccountInfoLoginTime("zoe", "2026-03-01 07:00:00"));
        AccountManagerDlg dlg(mgr()->accountInfos);
        QCOMPARE(rowTexts(dlg.table()),
                 QStringList({"zoe|操作员|2026-03-01 07:00:00", "anna|操作员|", "admin|管理员|"}));
        for (const char* op : {"zoe", "anna"})
            QCOMPARE(shownButtons(dlg, op), QStringList({"editBtn", "faceBtn", "permissionBtn", "deleteBtn"}));
        QCOMPARE(dlg.table()->item(0, 0)->flags(), Qt::ItemIsEnabled);
        // A row added later keeps its cells together and takes its sorted place.
        dlg.addRecord(dlg.table(), operatorAccount("mia", "3"));
        QCOMPARE(rowTexts(dlg.table()), QStringList({"zoe|操作员|2026-03-01 07:00:00", "mia|操作员|", "anna|操作员|",
                                                     "admin|管理员|"}));
        QVERIFY(dlg.rowButton("mia", "deleteBtn"));
        dlg.addRecord(dlg.table(), mgr()->getAccountInfoFromName("root"));
        QCOMPARE(dlg.table()->rowCount(), 4);
    }

    // ---------------------------------------------------------------- new account

    void newAccountChecks_data()
    {
        QTest::addColumn<QString>("name");
        QTest::addColumn<QString>("password");
        QTest::addColumn<QString>("confirm");
        QTest::addColumn<QString>("message");
        const QString empty = "账号不能为空，请输入";
        const QString exists = "该账号已经存在，请重新输入";
        const QString badName = "账号名称含有不允许的字符或过长，\n请重新输入";
        const QString noPassword = "密码不能为空，请输入";
        const QString differ = "两次输入的密码不一致，\n请确认并重新输入";
        const QString reserved = "该名称不能用作账号，请重新输入";
        QTest::newRow("empty name") << "" << "" << "" << empty;
        QTest::newRow("listed admin") << "admin" << "1" << "1" << exists;
        QTest::newRow("unlisted _admin") << "_admin" << "1" << "1" << exists;
        QTest::newRow("unlisted root, before the passwords") << "root" << "" << "" << exists;
        QTest::newRow("dot") << "." << "1" << "1" << badName;
        QTest::newRow("dot dot, before the passwords") << ".." << "" << "" << badName;
        QTest::newRow("slash") << "../x" << "1" << "1" << badName;
        QTest::newRow("tab") << "a\tb" << "1" << "1" << badName;
        QTest::newRow("too long") << QString(252, 'n') << "1" << "1" << badName;
        QTest::newRow("the text of nobody logged in") << "未登录" << "1" << "1" << reserved;
        QTest::newRow("no password") << "op9" << "" << "" << noPassword;
        QTest::newRow("different") << "op9" << "12" << "21" << differ;
        QTest::newRow("only the confirmation") << "op9" << "" << "1" << differ;
        QTest::newRow("accepted") << "op9" << "12" << "12" << "";
        QTest::newRow("accepted, longest name") << QString(251, 'n') << "12" << "12" << "";
    }
    void newAccountChecks()
    {
        QFETCH(QString, name);
        QFETCH(QString, password);
        QFETCH(QString, confirm);
        QFETCH(QString, message);
        QStringList warnings;
        DialogScript script;
        script.expect<NewAccountDlg>("new", [&](NewAccountDlg* d) {
            d->nameEdit()->setText(name);
            d->passwordEdit()->setText(password);
            d->confirmEdit()->setText(confirm);
            d->confirmButton()->click();
        });
        if (!message.isEmpty()) {
            script.expect<WarnBox>("warn", [&](WarnBox* w) {
                warnings << w->text();
                w->confirmButton()->click();
            });
            script.expect<NewAccountDlg>("still open", [&](NewAccountDlg* d) {
                warnings << d->nameEdit()->text(); // the fields keep what was typed
                d->cancelButton()->click();
            });
        }
        script.start();
        NewAccountDlg dlg(nullptr);
        const int result = dlg.exec();
        script.stop();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QVERIFY(script.done());
        if (message.isEmpty()) {
            QCOMPARE(result, int(QDialog::Accepted));
            QVERIFY(warnings.isEmpty());
            const AccountInfo info = dlg.getAccountInfo();
            QCOMPARE(info.name, name);
            QCOMPARE(info.alias, name);
            QCOMPARE(info.accounttype, 1);
            QVERIFY(PasswordHash::check(password, info.password));
            QVERIFY(info.getPermissionByObjectName("retrain"));
            QVERIFY(!info.getPermissionByObjectName("newAccount"));
        } else {
            QCOMPARE(result, int(QDialog::Rejected));
            QCOMPARE(warnings, QStringList({message, name}));
        }
    }

    void newAccountFromTheManagementDialog()
    {
        int rowsAfter = -1;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->newAccountButton()->click(); });
        script.expect<NewAccountDlg>("new", [](NewAccountDlg* d) {
            d->nameEdit()->setText("op3");
            d->passwordEdit()->setText("3333");
            d->confirmEdit()->setText("3333");
            d->confirmButton()->click();
        });
        whenLanded(script, "manager, the account stored", [&](AccountManagerDlg* d) {
            rowsAfter = d->table()->rowCount();
            d->exitButton()->click();
        });
        script.start();
        mgr()->showManagerDlg();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(rowsAfter, 2);
        QVERIFY(mgr()->settleWrites(30000));
        QCOMPARE(sqlite(m_dir->db(), "select accounttype from account_infos where name='op3'"), QStringLiteral("1"));
        const QString stored = sqlite(m_dir->db(), "select password from account_infos where name='op3'");
        QCOMPARE(pythonVerifies("3333", stored), QStringLiteral("match"));
        QCOMPARE(specialValueOf(m_dir->db(), "op3").value("alias").toString(), QStringLiteral("op3"));
    }

    // ---------------------------------------------------------------- edit and delete

    void editStoresTheHash()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        const QString storedBefore = mgr()->getAccountInfoFromName("op1").password;
        QStringList seen;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->rowButton("op1", "editBtn")->click(); });
        script.expect<ModifyAccountDlg>("edit", [&](ModifyAccountDlg* d) {
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                seen << e->text() + (e->isEnabled() ? "" : " (disabled)") + (e->focusPolicy() == Qt::NoFocus ? " (no focus)" : "");
            // Only the alias: the password must still be typed twice.
            d->aliasEdit()->setText("Anna");
            d->confirmButton()->click();
        });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            seen << w->text();
            w->confirmButton()->click();
        });
        script.expect<ModifyAccountDlg>("edit", [](ModifyAccountDlg* d) {
            d->passwordEdit()->setText("2222");
            d->confirmEdit()->setText("2222");
            d->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(seen, QStringList({"op1", "****** (disabled) (no focus)", "", "", "密码不能为空，请输入"}));
        QVERIFY(!seen.join(' ').contains(storedBefore));
        QCOMPARE(mgr()->getAccountInfoFromName("op1").alias, QStringLiteral("Anna"));
        QCOMPARE(specialValueOf(m_dir->db(), "op1").value("alias").toString(), QStringLiteral("Anna"));
        const QString stored = sqlite(m_dir->db(), "select password from account_infos where name='op1'");
        QVERIFY(stored != storedBefore);
        QCOMPARE(pythonVerifies("2222", stored), QStringLiteral("match"));
        QVERIFY(mgr()->verifyInfo(operatorAccount("op1", "2222")));
        QVERIFY(!mgr()->verifyInfo(operatorAccount("op1", "1111")));
    }

    void deleteAskedFirst()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        int rowsAfterNo = -1;
        int rowsAfterYes = -1;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->rowButton("op1", "deleteBtn")->click(); });
        script.expect<ChooseBox>("ask", [](ChooseBox* c) { c->noButton()->click(); });
        script.expect<AccountManagerDlg>("manager", [&](AccountManagerDlg* d) {
            rowsAfterNo = d->table()->rowCount();
            d->rowButton("op1", "deleteBtn")->click();
        });
        script.expect<ChooseBox>("ask", [](ChooseBox* c) {
            QCOMPARE(c->text(), QStringLiteral("确定要删除该账号吗？"));
            c->yesButton()->click();
        });
        whenLanded(script, "manager, the deletion stored", [&](AccountManagerDlg* d) {
            rowsAfterYes = d->table()->rowCount();
            d->exitButton()->click();
        });
        script.start();
        mgr()->showManagerDlg();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(rowsAfterNo, 2);
        QCOMPARE(rowsAfterYes, 1);
        QVERIFY(!mgr()->isAccountInfoExistForName("op1"));
        QVERIFY(mgr()->settleWrites(30000));
        QCOMPARE(sqlite(m_dir->db(), "select count(*) from account_infos where name='op1'"), QStringLiteral("0"));
    }

    void hiddenFaceDeletionClearsTheDescriptor()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        QVERIFY(storeNow(mgr()->modifyAccountInfoFaceData("op1", QVector<double>(128, 0.5))));
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) {
            d->rowButton("op1", "deleteFaceBtn")->click(); // hidden on screen; queued
        });
        script.expect<ChooseBox>("ask", [](ChooseBox* c) { c->yesButton()->click(); });
        runManager(script);
        QVERIFY(mgr()->getAccountInfoFromName("op1").faceData.isEmpty());
        QCOMPARE(specialValueOf(m_dir->db(), "op1").value("faceData").toArray().size(), 0);
    }

    void noFaceCameraMessages()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        QStringList texts;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->rowButton("op1", "faceBtn")->click(); });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->cameraButton()->click(); });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(texts, QStringList({"未识别到相机，请切换登录方式", "未识别到相机，无法设置"}));
    }

    // An account of an older file whose name no picture file can carry: its
    // face button says so.
    void faceOfANameNoFileCanCarry()
    {
        m_accounts.reset();
        QVERIFY(!sqlite(m_dir->db(), "INSERT INTO account_infos VALUES('a/b', '1', '" + PasswordHash::make("1")
                                         + "', '', '');")
                     .startsWith("<sqlite3"));
        m_accounts.reset(new Accounts);
        mgr()->init();
        QVERIFY(mgr()->isAccountInfoExistForName("a/b"));
        QStringList texts;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager",
                                         [](AccountManagerDlg* d) { d->rowButton("a/b", "faceBtn")->click(); });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(texts, QStringList({"账号名称含有不允许的字符或过长，\n无法登记人脸"}));
        QVERIFY(!QFileInfo::exists(m_dir->file("account")));
    }

    // ---------------------------------------------------------------- permissions

    void permissionRoundTrip()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        m_accounts->makeCurrent("op1");
        QString title;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) {
            d->rowButton("op1", "permissionBtn")->click();
        });
        script.expect<PermissionSettingDlg>("permissions", [&](PermissionSettingDlg* d) {
            title = d->findChild<QLabel*>()->text();
            setChild(d, "retrain", false);
            setChild(d, "newAccount", true);
            d->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(title, QStringLiteral("权限设置--op1"));

        const AccountInfo op = mgr()->getAccountInfoFromName("op1");
        QVERIFY(!op.getPermissionByObjectName("retrain"));
        QVERIFY(op.getPermissionByObjectName("newAccount"));
        QVERIFY(op.getPermissionByObjectName("stopDetect"));
        QVERIFY(!op.getPermissionByObjectName("inputAndOuput"));
        // The logged-in operator keeps its permissions until its next login.
        QVERIFY(mgr()->curAccountInfo.getPermissionByObjectName("retrain"));
        AccountInfo fromFile = operatorAccount("x", "");
        fromFile.updateAllPermission(specialValueOf(m_dir->db(), "op1"));
        QVERIFY(!fromFile.getPermissionByObjectName("retrain"));
        QVERIFY(fromFile.getPermissionByObjectName("newAccount"));

        // Shown again as stored; cancelling changes nothing.
        QStringList ticked;
        DialogScript again;
        again.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) {
            d->rowButton("op1", "permissionBtn")->click();
        });
        again.expect<PermissionSettingDlg>("permissions", [&](PermissionSettingDlg* d) {
            QCOMPARE(d->groups().size(), 3);
            for (CheckBoxGroup* g : d->groups())
                for (CheckBox* c : g->children())
                    if (c->isChecked())
                        ticked << c->objectName();
            setChild(d, "stopDetect", false);
            d->cancelButton()->click();
        });
        runManager(again);
        QCOMPARE(ticked, QStringList({"newAccount", "addTemplate", "notDetectCur", "stopDetect", "deleteTemplate",
                                      "systemParam", "adjustArea"}));
        QVERIFY(mgr()->getAccountInfoFromName("op1").getPermissionByObjectName("stopDetect"));
    }

    // ---------------------------------------------------------------- failed writes

    // An edit while another program holds the file: the dialog goes on at
    // once, the notice says the account data is being saved; the writer
    // waits for the lock, is refused, and the notice tells the refusal; the
    // account keeps what it had.
    void lockedFileTellsTheRefusal()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        const QString before = sqlite(m_dir->db(), "select password || specialValue from account_infos where name='op1'");
        int waiting = -1;
        SaveNotice::State shown = SaveNotice::State::Hidden;
        QString said;
        {
            FileLock lock(m_dir->db());
            QVERIFY(lock.ok());
            expectStoreWarning();
            DialogScript script;
            script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->rowButton("op1", "editBtn")->click(); });
            script.expect<ModifyAccountDlg>("edit", [](ModifyAccountDlg* d) {
                d->aliasEdit()->setText("Anna");
                d->passwordEdit()->setText("2222");
                d->confirmEdit()->setText("2222");
                d->confirmButton()->click();
            });
            runManager(script, false);
            waiting = mgr()->pendingWrites();
            QVERIFY(mgr()->saveNotice());
            shown = mgr()->saveNotice()->state();
            said = mgr()->saveNotice()->text();
            QVERIFY(mgr()->settleWrites(30000));
        }
        QCOMPARE(waiting, 1);
        QCOMPARE(shown, SaveNotice::State::Saving);
        QCOMPARE(said, lanStr(745));
        QCOMPARE(mgr()->saveNotice()->state(), SaveNotice::State::Refused);
        QCOMPARE(mgr()->saveNotice()->text(), lanStr(747));
        QCOMPARE(mgr()->getAccountInfoFromName("op1").alias, QStringLiteral("op1"));
        QVERIFY(mgr()->verifyInfo(operatorAccount("op1", "1111")));
        QCOMPARE(sqlite(m_dir->db(), "select password || specialValue from account_infos where name='op1'"), before);
    }

    // An edit of an account whose deletion is on its way (another program
    // holds the file) is not handed over, and the box says why: not the
    // storage's failure.
    void editOfAnAccountBeingDeletedSaysWhy()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        sqlitetool::OutsideLock lock;
        QVERIFY(lock.hold(m_dir->db()));
        QStringList texts;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->rowButton("op1", "deleteBtn")->click(); });
        script.expect<ChooseBox>("ask", [](ChooseBox* c) { c->yesButton()->click(); });
        script.expect<AccountManagerDlg>("manager, the deletion on its way", [](AccountManagerDlg* d) {
            d->rowButton("op1", "editBtn")->click();
        });
        script.expect<ModifyAccountDlg>("edit", [](ModifyAccountDlg* d) {
            d->aliasEdit()->setText("Anna");
            d->passwordEdit()->setText("2222");
            d->confirmEdit()->setText("2222");
            d->confirmButton()->click();
        });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        runManager(script, false);
        // The deletion is refused once the lock has outlasted the writer's wait.
        expectStoreWarning();
        QVERIFY(mgr()->settleWrites(30000));
        QVERIFY(lock.release());
        QCOMPARE(texts, QStringList{QStringLiteral("该账号正在删除，\n修改未保存")});
        QCOMPARE(mgr()->getAccountInfoFromName("op1").alias, QStringLiteral("op1"));
        QCOMPARE(specialValueOf(m_dir->db(), "op1").value("alias").toString(), QStringLiteral("op1"));
    }

    void folderInPlaceOfTheFileShowsTheWarning()
    {
        m_accounts.reset();
        QVERIFY(QFile::remove(m_dir->db()));
        QVERIFY(QDir().mkdir(m_dir->db()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("account store: unable to open"));
        QTest::ignoreMessage(QtCriticalMsg, QRegularExpression("account store: AccountManager.db cannot be read"));
        RecordingPrompt prompt;
        m_accounts.reset(new Accounts);
        mgr()->init();
        QCOMPARE(prompt.warnings.size(), 1);
        // No account can log in; an administrator made current directly shows
        // what a write that fails shows.
        QVERIFY(mgr()->accountInfos.isEmpty());
        AccountInfo admin;
        admin.name = "admin";
        admin.accounttype = Administrator;
        admin.resetAllPermission();
        mgr()->setCurAccountInfo(admin);
        AccountButton button;
        button.init(200, 60);
        button.resetAccount(mgr()->curAccountInfo);
        QStringList texts;
        expectStoreWarning();
        DialogScript script;
        script.expect<NewAccountDlg>("new", [](NewAccountDlg* d) {
            d->nameEdit()->setText("op7");
            d->passwordEdit()->setText("7");
            d->confirmEdit()->setText("7");
            d->confirmButton()->click();
        });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        script.start();
        button.newAccountAction()->trigger();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(texts, QStringList({kStoreFailure}));
        QVERIFY(!mgr()->isAccountInfoExistForName("op7"));
        QVERIFY(mgr()->accountInfos.isEmpty());
    }

    // ---------------------------------------------------------------- parameter dialogs

    void valueParameters_data()
    {
        QTest::addColumn<bool>("face");
        QTest::addColumn<bool>("pwd");
        QTest::addColumn<int>("logout");
        QTest::addColumn<QString>("stored");
        QTest::newRow("both cleared: face on")
            << false << false << 60 << R"({"autoLogoutTime":60,"isUseFace":true,"isUsePWD":false})";
        QTest::newRow("logout off") << false << true << 0 << R"({"autoLogoutTime":0,"isUseFace":false,"isUsePWD":true})";
        QTest::newRow("below the minimum") << true << true << 5 << R"({"autoLogoutTime":10,"isUseFace":true,"isUsePWD":true})";
        QTest::newRow("above the maximum") << false << true << 5000 << R"({"autoLogoutTime":1000,"isUseFace":false,"isUsePWD":true})";
    }
    void valueParameters()
    {
        QFETCH(bool, face);
        QFETCH(bool, pwd);
        QFETCH(int, logout);
        QFETCH(QString, stored);
        QJsonObject shown;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->paramButton()->click(); });
        script.expect<ValueParamDlg>("values", [&](ValueParamDlg* d) {
            d->save(shown);
            d->faceBox()->setChecked(face);
            d->passwordBox()->setChecked(pwd);
            d->logoutBox()->setValue(logout);
            d->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(shown, QJsonObject({{"autoLogoutTime", 60}, {"isUseFace", false}, {"isUsePWD", true}}));
        QVERIFY(mgr()->settleWrites(30000));
        const QString value = sqlite(m_dir->db(), "select value from account_params where name='valueParams'");
        QCOMPARE(QJsonDocument::fromJson(value.toUtf8()).object(), QJsonDocument::fromJson(stored.toUtf8()).object());
        QCOMPARE(mgr()->getValueParamsToJson(), QJsonDocument::fromJson(stored.toUtf8()).object());
    }

    // The automatic logout saved as 30 s while another program holds the
    // file; the dialog opened again shows 30 s, the operator sets 60 s and
    // is told it is stored: the file and the account manager end with 60 s.
    void reopenedValueDialogShowsTheSaveOnItsWay()
    {
        sqlitetool::OutsideLock lock;
        QVERIFY(lock.hold(m_dir->db()));
        QJsonObject shownAgain;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->paramButton()->click(); });
        script.expect<ValueParamDlg>("values", [](ValueParamDlg* d) {
            d->logoutBox()->setValue(30);
            d->confirmButton()->click();
        });
        script.expect<AccountManagerDlg>("manager again", [](AccountManagerDlg* d) { d->paramButton()->click(); });
        script.expect<ValueParamDlg>("values again", [&](ValueParamDlg* d) {
            d->save(shownAgain);
            d->logoutBox()->setValue(60);
            d->confirmButton()->click();
        });
        runManager(script, false);
        QVERIFY(lock.release());
        QVERIFY(mgr()->settleWrites(30000));
        QCOMPARE(shownAgain.value("autoLogoutTime").toInt(), 30);
        QCOMPARE(mgr()->saveNotice()->state(), SaveNotice::State::Saved);
        const QString value = sqlite(m_dir->db(), "select value from account_params where name='valueParams'");
        QCOMPARE(QJsonDocument::fromJson(value.toUtf8()).object().value("autoLogoutTime").toInt(), 60);
        QCOMPARE(mgr()->autoLogoutTime, 60);
    }

    void valueParametersCancelled()
    {
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->paramButton()->click(); });
        script.expect<ValueParamDlg>("values", [](ValueParamDlg* d) {
            d->logoutBox()->setValue(500);
            d->cancelButton()->click();
        });
        runManager(script);
        QCOMPARE(mgr()->autoLogoutTime, 60);
    }

    void featureParametersNeedOneLoginMethod()
    {
        QStringList texts;
        DialogScript script;
        script.expect<AccountManagerDlg>("manager", [](AccountManagerDlg* d) { d->featureButton()->click(); });
        script.expect<FeatureParamDlg>("features", [](FeatureParamDlg* d) {
            d->faceBox()->setChecked(false);
            d->passwordBox()->setChecked(false);
            d->confirmButton()->click();
        });
        script.expect<WarnBox>("warn", [&](WarnBox* w) {
            texts << w->text();
            w->confirmButton()->click();
        });
        script.expect<FeatureParamDlg>("still open", [](FeatureParamDlg* d) {
            d->faceBox()->setChecked(true);
            d->confirmButton()->click();
        });
        runManager(script);
        QCOMPARE(texts, QStringList({"参数设置错误，需要人脸\n识别与密码至少选择一种"}));
        QVERIFY(mgr()->isUseFace);
        QVERIFY(!mgr()->isUsePWD);
        const QString value = sqlite(m_dir->db(), "select value from account_params where name='featrueParams'");
        QCOMPARE(QJsonDocument::fromJson(value.toUtf8()).object(),
                 QJsonObject({{"isUseFace", true}, {"isUsePWD", false}, {"isPswNoCheckCur", true},
                              {"isPswAddTemp", true}, {"isPswStartStop", true}}));
    }

    // ---------------------------------------------------------------- account button

    void accountButtonMenu_data()
    {
        QTest::addColumn<QString>("account");
        QTest::addColumn<bool>("grantNew");
        QTest::addColumn<QStringList>("entries");
        QTest::newRow("nobody") << "" << false << QStringList();
        QTest::newRow("operator") << "op1" << false << QStringList({"切换账号", "登出账号", "修改密码"});
        QTest::newRow("operator allowed to create accounts")
            << "op1" << true << QStringList({"切换账号", "登出账号", "创建新账号", "修改密码"});
        QTest::newRow("administrator")
            << "admin" << false << QStringList({"切换账号", "登出账号", "账号管理", "创建新账号", "修改密码"});
        QTest::newRow("manufacturer") << "root" << false << QStringList({"切换账号", "登出账号", "账号管理", "创建新账号"});
        QTest::newRow("junior administrator") << "_admin" << false << QStringList();
    }
    void accountButtonMenu()
    {
        QFETCH(QString, account);
        QFETCH(bool, grantNew);
        QFETCH(QStringList, entries);
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        if (grantNew) {
            AccountInfo op = mgr()->getAccountInfoFromName("op1");
            QJsonArray tree = op.permissions;
            QJsonObject cat = AccountInfo::findCategory(tree, "advancePermission");
            QJsonArray childs = cat.value("childs").toArray();
            QJsonObject e = AccountInfo::findChild(childs, "newAccount");
            e.insert("value", true);
            AccountInfo::updateChild(childs, e);
            cat.insert("childs", childs);
            AccountInfo::updateChild(tree, cat);
            QVERIFY(storeNow(mgr()->setAccuntPermission("op1", tree)));
        }
        AccountButton button;
        button.setText(gStrAccounNoneName);
        button.init(200, 60);
        QCOMPARE(button.size(), QSize(200, 60));
        QVERIFY(button.menu() == nullptr); // no menu before the first login
        if (account.isEmpty())
            mgr()->logout();
        else
            m_accounts->makeCurrent(account);
        QCOMPARE(button.text(), account.isEmpty() ? gStrAccounNoneName : account);
        QCOMPARE(button.entryTexts(), entries);
        QCOMPARE(button.menu() != nullptr, !entries.isEmpty());
        if (!entries.isEmpty()) {
            auto* label = qobject_cast<QLabel*>(button.switchAction()->defaultWidget());
            QVERIFY(label);
            QCOMPARE(label->text(), QStringLiteral("切换账号"));
            QCOMPARE(label->size(), QSize(194, 60));
        }
    }

    void accountButtonClickLogsInAndLogsOut()
    {
        AccountButton button;
        button.setText(gStrAccounNoneName);
        button.init(200, 60);
        button.show();
        QVERIFY(QTest::qWaitForWindowExposed(&button));
        DialogScript script;
        expectPasswordLogin(script, "admin", "6835");
        script.start();
        QTest::mouseClick(&button, Qt::LeftButton);
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QVERIFY(script.done());
        QCOMPARE(button.text(), QStringLiteral("admin"));
        QVERIFY(button.menu());
        QCOMPARE(button.entryTexts().size(), 5);

        button.logoutAction()->trigger();
        QCOMPARE(button.text(), gStrAccounNoneName);
        QVERIFY(button.menu() == nullptr);
        QCOMPARE(mgr()->curAccountInfo.accounttype, 0);
    }

    void accountButtonSwitchAndPassword()
    {
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        m_accounts->makeCurrent("admin");
        AccountButton button;
        button.init(200, 60);
        button.resetAccount(mgr()->curAccountInfo);

        DialogScript script;
        expectPasswordLogin(script, "op1", "1111");
        script.start();
        button.switchAction()->trigger();
        QVERIFY(script.done());
        QCOMPARE(button.text(), QStringLiteral("op1"));
        QCOMPARE(button.entryTexts(), QStringList({"切换账号", "登出账号", "修改密码"}));

        QStringList oldField;
        DialogScript change;
        change.expect<ModifyPasswordDlg>("password", [&](ModifyPasswordDlg* d) {
            for (QLineEdit* e : d->findChildren<QLineEdit*>())
                if (!e->isEnabled())
                    oldField << e->text();
            d->passwordEdit()->setText("5555");
            d->confirmEdit()->setText("5555");
            d->confirmButton()->click();
        });
        change.start();
        button.passwordAction()->trigger();
        QVERIFY(change.done());
        QVERIFY(mgr()->settleWrites(30000));
        QCOMPARE(oldField, QStringList({"******"}));
        QVERIFY(PasswordHash::check("5555", mgr()->curAccountInfo.password));
        QCOMPARE(pythonVerifies("5555", sqlite(m_dir->db(), "select password from account_infos where name='op1'")),
                 QStringLiteral("match"));
    }
};

QTEST_MAIN(TstAccountDialogs)
#include "tst_accountdialogs.moc"
