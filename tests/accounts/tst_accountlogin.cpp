// The login decision with its dialogs (driven offscreen as they come up), the
// password and fixed-password checks, and the automatic logout restarted by
// the presses that the program's application object counts.

#include "accounttestutil.h"
#include "cameramanager.h"
#include "edit.h"
#include "logindialogs.h"
#include "mapplication.h"

#include <QComboBox>
#include <QLabel>
#include <QSignalSpy>

using namespace acctest;

namespace {
// Steps of a login table row, one token each:
//   pwd:<name>:<password>   account-and-password dialog: choose, type, confirm
//   pwd:cancel
//   static:<password>       fixed-password dialog: type, confirm
//   static:cancel
//   select:password|face|exit
//   choose:yes              question box
//   warn                    message box: confirm
// Every step notes what it saw: the account list, the placeholder, the message.
void addSteps(DialogScript& script, const QStringList& tokens, QStringList& notes)
{
    for (const QString& t : tokens) {
        const QStringList part = t.split(':');
        if (part.at(0) == "pwd") {
            script.expect<AccountPassWordDlg>("password", [part, &notes](AccountPassWordDlg* d) {
                QStringList items;
                for (int i = 0; i < d->accountCombo()->count(); ++i)
                    items << d->accountCombo()->itemText(i);
                notes << "items:" + items.join(',');
                if (part.at(1) == "cancel") {
                    d->cancelButton()->click();
                    return;
                }
                d->accountCombo()->setCurrentText(part.at(1));
                d->passwordEdit()->setText(part.at(2));
                d->confirmButton()->click();
            });
        } else if (part.at(0) == "static") {
            script.expect<AccountStaticPasswordDlg>("static", [part, &notes](AccountStaticPasswordDlg* d) {
                notes << "placeholder:" + d->passwordEdit()->placeholderText();
                if (part.at(1) == "cancel") {
                    d->cancelButton()->click();
                    return;
                }
                d->passwordEdit()->setText(part.at(1));
                d->confirmButton()->click();
            });
        } else if (part.at(0) == "select") {
            script.expect<LoginSelectDlg>("select", [part, &notes](LoginSelectDlg* d) {
                notes << "message:" + d->messageLabel()->text();
                if (part.at(1) == "password")
                    d->passwordButton()->click();
                else if (part.at(1) == "face")
                    d->faceButton()->click();
                else
                    d->exitButton()->click();
            });
        } else if (part.at(0) == "choose") {
            script.expect<ChooseBox>("choose", [&notes](ChooseBox* d) {
                notes << "ask:" + d->text();
                d->yesButton()->click();
            });
        } else if (part.at(0) == "warn") {
            script.expect<WarnBox>("warn", [&notes](WarnBox* d) {
                notes << "warn:" + d->text();
                d->confirmButton()->click();
            });
        }
    }
}

QStringList stepNames(const QStringList& tokens)
{
    QStringList names;
    for (const QString& t : tokens) {
        const QString kind = t.section(':', 0, 0);
        names << (kind == "pwd" ? QStringLiteral("password") : kind);
    }
    return names;
}

const QString kNone = QStringLiteral("未登录");
const QString kSelectMessage = QStringLiteral("message:请验证人脸或输入密码登录");
const QString kLackingMessage = QStringLiteral("message:该账号权限不足，请登录其他账号再进行操作");
const QString kNoAdminFace = QStringLiteral("ask:管理员未进行人脸注册，\n请管理员先通过密码登录进行注册");
const QString kFaceUnavailable = QStringLiteral("warn:人脸识别模型缺失，\n无法使用人脸登录");

// The presses reach the application object on a clock of the case's own,
// later than any press of an earlier case; counted counts those it passed on.
class PressClock
{
public:
    PressClock()
    {
        static qint64 base = 0;
        base += 1000000000;
        now = base;
        app()->setClock([this] { return now; });
        MApplication::setPressObserver([this] { ++counted; });
    }
    ~PressClock()
    {
        MApplication::setPressObserver(nullptr);
        app()->setClock(nullptr);
    }
    static MApplication* app() { return static_cast<MApplication*>(qApp); }

    qint64 now = 0;
    int counted = 0;
};
} // namespace

class TstAccountLogin : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkFolder> m_dir;
    std::unique_ptr<Accounts> m_accounts;
    QStringList m_signals;

    AccountManager* mgr() const { return m_accounts->get(); }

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
        // Real cameras: no press is the touch calibration's.
        CameraManager::getInstance()->isNoCamera = false;
        QVERIFY(storeNow(mgr()->addAccountInfo(operatorAccount("op1", "1111"))));
        m_signals.clear();
    }
    void cleanup()
    {
        m_accounts.reset();
        m_dir.reset();
    }

    void decisionTable_data()
    {
        QTest::addColumn<bool>("face");
        QTest::addColumn<bool>("pwd");
        QTest::addColumn<bool>("adminFace");
        QTest::addColumn<QString>("current");
        QTest::addColumn<int>("action");
        QTest::addColumn<bool>("usePer");
        QTest::addColumn<QStringList>("steps");
        QTest::addColumn<bool>("answer");
        QTest::addColumn<QString>("after");
        QTest::addColumn<QStringList>("order");
        QTest::addColumn<QStringList>("notes");

        QTest::newRow("no check, nobody logged in")
            << false << true << false << "" << 0 << true << QStringList() << true << kNone << QStringList() << QStringList();
        QTest::newRow("held permission passes")
            << false << true << false << "op1" << 0x102 << true << QStringList() << true << "op1" << QStringList()
            << QStringList();
        QTest::newRow("B: password login")
            << false << true << false << "" << 0x102 << true << QStringList({"pwd:admin:6835"}) << true << "admin"
            << QStringList({"out:" + kNone, "in:admin"}) << QStringList({"items:admin,root,op1"});
        QTest::newRow("B: switch asks although every permission is held")
            << false << true << false << "root" << 0xffff << true << QStringList({"pwd:op1:1111"}) << true << "op1"
            << QStringList({"out:root", "in:op1"}) << QStringList({"items:admin,op1"});
        QTest::newRow("B: cancel")
            << false << true << false << "" << 0x108 << true << QStringList({"pwd:cancel"}) << false << kNone
            << QStringList() << QStringList({"items:admin,root,op1"});
        QTest::newRow("B: account without the permission")
            << false << true << false << "" << 0x101 << true
            << QStringList({"pwd:op1:1111", "warn", "pwd:cancel"}) << false << kNone << QStringList()
            << QStringList({"items:admin,root,op1", "warn:该账号(op1)没有此操作的权限，\n请选择其他账号",
                            "items:admin,root,op1"});
        QTest::newRow("A: manufacturer's dialog")
            << false << true << false << "" << 0x108 << false << QStringList({"static:73596642"}) << true << "root"
            << QStringList({"in:root"}) << QStringList({"placeholder:请输入厂家参数"});
        QTest::newRow("A: junior administrator first")
            << false << true << false << "" << 0x102 << false << QStringList({"static:6835"}) << true << "_admin"
            << QStringList({"in:_admin"}) << QStringList({"placeholder:请输入密码！"});
        QTest::newRow("A: root after _admin, no logout of the previous")
            << false << true << false << "op1" << 0x101 << false << QStringList({"static:73596642"}) << true << "root"
            << QStringList({"in:root"}) << QStringList({"placeholder:请输入密码！"});
        QTest::newRow("A: cancel")
            << false << true << false << "" << 0x204 << false << QStringList({"static:cancel"}) << false << kNone
            << QStringList() << QStringList({"placeholder:请输入密码！"});
        QTest::newRow("C: choose password")
            << true << true << false << "" << 0x102 << true << QStringList({"select:password", "pwd:admin:6835"})
            << true << "admin" << QStringList({"out:" + kNone, "in:admin"})
            << QStringList({kSelectMessage, "items:admin,root,op1"});
        // Without the face models (none in this folder) face login says so and the password login follows.
        QTest::newRow("C: current account lacks, face unavailable, password follows")
            << true << true << false << "op1" << 0x101 << true
            << QStringList({"select:face", "warn", "pwd:admin:6835"}) << true << "admin"
            << QStringList({"out:op1", "in:admin"}) << QStringList({kLackingMessage, kFaceUnavailable, "items:admin,root"});
        QTest::newRow("C: switch keeps the usual message, exit")
            << true << true << false << "op1" << 0xffff << true << QStringList({"select:exit"}) << false << "op1"
            << QStringList() << QStringList({kSelectMessage});
        QTest::newRow("D: face only, admin has a face, face unavailable, password follows")
            << true << false << true << "" << 0x102 << true << QStringList({"warn", "pwd:admin:6835"}) << true
            << "admin" << QStringList({"out:" + kNone, "in:admin"})
            << QStringList({kFaceUnavailable, "items:admin,root,op1"});
        QTest::newRow("E: face only, admin without face, refused")
            << true << false << false << "" << 0x102 << true << QStringList({"choose:yes"}) << false << kNone
            << QStringList() << QStringList({kNoAdminFace});
        QTest::newRow("E: switch falls back to the fixed password of admin")
            << true << false << false << "" << 0xffff << true << QStringList({"choose:yes", "static:6835"}) << true
            << "admin" << QStringList({"in:admin"}) << QStringList({kNoAdminFace, "placeholder:请输入厂家参数"});
        QTest::newRow("E: switch, the fixed password of root")
            << true << false << false << "" << 0xffff << true << QStringList({"choose:yes", "static:73596642"})
            << true << "root" << QStringList({"in:root"}) << QStringList({kNoAdminFace, "placeholder:请输入厂家参数"});
    }
    void decisionTable()
    {
        QFETCH(bool, face);
        QFETCH(bool, pwd);
        QFETCH(bool, adminFace);
        QFETCH(QString, current);
        QFETCH(int, action);
        QFETCH(bool, usePer);
        QFETCH(QStringList, steps);
        QFETCH(bool, answer);
        QFETCH(QString, after);
        QFETCH(QStringList, order);
        QFETCH(QStringList, notes);

        AccountManager* m = mgr();
        m->isUseFace = face;
        m->isUsePWD = pwd;
        if (adminFace)
            QVERIFY(storeNow(m->modifyAccountInfoFaceData("admin", QVector<double>(128, 0.1))));
        if (!current.isEmpty())
            m_accounts->makeCurrent(current);
        connect(m, &AccountManager::SigLogOut, this, [this](const AccountInfo& a) { m_signals << "out:" + a.name; });
        connect(m, &AccountManager::SigLogIn, this, [this](const AccountInfo& a) { m_signals << "in:" + a.name; });

        DialogScript script;
        QStringList seenNotes;
        addSteps(script, steps, seenNotes);
        script.start();
        const bool granted = m->login(OperateAction(action), usePer);
        script.stop();

        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(script.seen, stepNames(steps));
        QCOMPARE(granted, answer);
        QCOMPARE(m->curAccountInfo.name, after);
        QCOMPARE(m_signals, order);
        QCOMPARE(seenNotes, notes);
        QVERIFY(!m->isLogining());
        QVERIFY(QApplication::activeModalWidget() == nullptr);
    }

    void loginingWhileTheDialogRuns()
    {
        bool during = false;
        DialogScript script;
        script.expect<AccountPassWordDlg>("password", [&](AccountPassWordDlg* d) {
            during = mgr()->isLogining();
            d->cancelButton()->click();
        });
        script.start();
        QVERIFY(!mgr()->login(systemParam, true));
        QVERIFY(during);
        QVERIFY(!mgr()->isLogining());
    }

    void wrongPasswordPlaceholders()
    {
        QStringList placeholders;
        QStringList texts;
        DialogScript script;
        expectPasswordLogin(script, "admin", "0000");
        script.expect<AccountPassWordDlg>("password again", [&](AccountPassWordDlg* d) {
            placeholders << d->passwordEdit()->placeholderText();
            texts << d->passwordEdit()->text();
            // Typing and deleting brings the default placeholder back.
            d->passwordEdit()->setText("6");
            d->passwordEdit()->setText("");
            placeholders << d->passwordEdit()->placeholderText();
            d->passwordEdit()->setText("6835");
            d->confirmButton()->click();
        });
        script.start();
        QVERIFY(mgr()->login(systemParam, true));
        QCOMPARE(script.seen, QStringList({"password", "password again"}));
        QCOMPARE(placeholders, QStringList({lanStr(357), QStringLiteral("请输入密码！")}));
        QCOMPARE(texts, QStringList({""}));
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("admin"));

        placeholders.clear();
        DialogScript fixed;
        fixed.expect<AccountStaticPasswordDlg>("static", [](AccountStaticPasswordDlg* d) {
            d->passwordEdit()->setText("12345");
            d->confirmButton()->click();
        });
        fixed.expect<AccountStaticPasswordDlg>("static again", [&](AccountStaticPasswordDlg* d) {
            placeholders << d->passwordEdit()->placeholderText();
            texts << d->passwordEdit()->text();
            d->cancelButton()->click();
        });
        fixed.start();
        QVERIFY(!mgr()->login(specialFeatures, false));
        QCOMPARE(fixed.seen, QStringList({"static", "static again"}));
        QCOMPARE(placeholders, QStringList({QStringLiteral("密码错误，请重新输入")}));
        QCOMPARE(texts, QStringList({"", ""}));
    }

    void passwordFieldClearsOnFocus()
    {
        AccountPassWordDlg d(nullptr);
        d.addAccountItems({"_admin", "op1", "admin"});
        QCOMPARE(d.accountCombo()->count(), 2);
        QCOMPARE(d.accountCombo()->currentText(), QStringLiteral("op1"));
        d.show();
        QVERIFY(QTest::qWaitForWindowExposed(&d));
        d.passwordEdit()->setText("12");
        d.SlotWrongPassWord();
        d.passwordEdit()->setText("34");
        emit d.passwordEdit()->focusIn();
        QVERIFY(d.passwordEdit()->text().isEmpty());
        QCOMPARE(d.passwordEdit()->placeholderText(), QStringLiteral("请输入密码！"));
        QCOMPARE(d.passwordEdit()->echoMode(), QLineEdit::Password);
        QCOMPARE(d.passwordEdit()->width(), 350);
        d.hide();

        gLan = 3;
        AccountStaticPasswordDlg ja(nullptr);
        QCOMPARE(ja.passwordEdit()->width(), 420);
        gLan = 0;
    }

    void wrongAccountRecordsNothingRightOneItsLoginTime()
    {
        DialogScript script;
        expectPasswordLogin(script, "op1", "1111");
        script.expect<WarnBox>("warn", [](WarnBox* d) { d->confirmButton()->click(); });
        script.expect<AccountPassWordDlg>("password", [](AccountPassWordDlg* d) { d->cancelButton()->click(); });
        script.start();
        QVERIFY(!mgr()->login(networkParam, true));
        QVERIFY(script.done());
        // The right password of an account without the permission records its login time.
        QVERIFY(!mgr()->getAccountInfoFromName("op1").lastlogintime.isEmpty());
        QVERIFY(mgr()->getAccountInfoFromName("admin").lastlogintime.isEmpty());
        QCOMPARE(sqlite(m_dir->db(), "select count(*) from account_infos where lastlogintime != ''"),
                 QStringLiteral("1"));
    }

    void emptyAccountListConfirmDoesNothing()
    {
        m_accounts->makeCurrent("admin");
        QVERIFY(storeNow(mgr()->deleteAccountInfo("root")));
        QVERIFY(storeNow(mgr()->deleteAccountInfo("op1")));
        QSignalSpy wrong(mgr(), &AccountManager::sigWrongPassWord);
        int items = -1;
        DialogScript script;
        script.expect<AccountPassWordDlg>("password", [&](AccountPassWordDlg* d) {
            items = d->accountCombo()->count();
            d->passwordEdit()->setText("6835");
            d->confirmButton()->click();
        });
        script.expect<AccountPassWordDlg>("still open", [](AccountPassWordDlg* d) { d->cancelButton()->click(); });
        script.start();
        QVERIFY(!mgr()->login(SwitchAccount, true));
        QCOMPARE(items, 0);
        QCOMPARE(script.seen, QStringList({"password", "still open"}));
        QCOMPARE(wrong.count(), 0);
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("admin"));
    }

    void juniorAdministratorCurrentInTheFixedDialog()
    {
        // "_admin" without the permission to add templates is current.
        QJsonArray tree = mgr()->getAccuntPermission("_admin");
        QJsonObject cat = AccountInfo::findCategory(tree, "operatorPermission");
        QJsonArray childs = cat.value("childs").toArray();
        QJsonObject add = AccountInfo::findChild(childs, "addTemplate");
        add.insert("value", false);
        AccountInfo::updateChild(childs, add);
        cat.insert("childs", childs);
        AccountInfo::updateChild(tree, cat);
        QVERIFY(storeNow(mgr()->setAccuntPermission("_admin", tree)));
        m_accounts->makeCurrent("_admin");
        m_signals.clear();
        connect(mgr(), &AccountManager::SigLogIn, this, [this](const AccountInfo& a) { m_signals << "in:" + a.name; });
        QSignalSpy wrong(mgr(), &AccountManager::sigWrongPassWord);

        QStringList placeholders;
        DialogScript script;
        for (const char* typed : {"73596642", "6835"}) {
            script.expect<AccountStaticPasswordDlg>("static", [typed](AccountStaticPasswordDlg* d) {
                d->passwordEdit()->setText(QString::fromLatin1(typed));
                d->confirmButton()->click();
            });
        }
        script.expect<AccountStaticPasswordDlg>("static", [&](AccountStaticPasswordDlg* d) {
            placeholders << d->passwordEdit()->placeholderText();
            d->cancelButton()->click();
        });
        script.start();
        QVERIFY(!mgr()->login(addTemplate, false));
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(script.seen.size(), 3);
        // Nothing happened on either confirm: no check, no message, no login.
        QCOMPARE(placeholders, QStringList({QStringLiteral("请输入密码！")}));
        QCOMPARE(wrong.count(), 0);
        QVERIFY(m_signals.isEmpty());
        QCOMPARE(mgr()->curAccountInfo.name, QStringLiteral("_admin"));
    }

    // ---------------------------------------------------------------- automatic logout

    void autoLogoutAfterTheLastPress()
    {
        AccountManager* m = mgr();
        m->autoLogoutTime = 1;
        m_accounts->makeCurrent("admin");
        QWidget w;
        w.resize(200, 200);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        PressClock clock;
        QSignalSpy out(m, &AccountManager::SigLogOut);
        QVERIFY(!m->logoutTimer.isActive()); // not running before the first press
        QTest::mousePress(&w, Qt::LeftButton);
        QTest::mouseRelease(&w, Qt::LeftButton);
        // The press reaches the window and the widget: counted once.
        QCOMPARE(clock.counted, 1);
        QVERIFY(m->logoutTimer.isActive());
        QVERIFY(m->logoutTimer.isSingleShot());
        QCOMPARE(m->logoutTimer.interval(), 1000);
        QVERIFY(out.wait(10000));
        QCOMPARE(out.count(), 1);
        QCOMPARE(out.at(0).at(0).value<AccountInfo>().name, QStringLiteral("admin"));
        QCOMPARE(m->curAccountInfo.accounttype, 0);
        QVERIFY(!m->logoutTimer.isActive());
    }

    void autoLogoutOff()
    {
        AccountManager* m = mgr();
        m->autoLogoutTime = 0;
        m_accounts->makeCurrent("admin");
        PressClock clock;
        QWidget w;
        w.resize(100, 100);
        QTest::mousePress(&w, Qt::LeftButton);
        QCOMPARE(clock.counted, 1);
        QVERIFY(!m->logoutTimer.isActive());
        m->autoLogoutTime = -5;
        m->autoLogoutTimerStart();
        QVERIFY(!m->logoutTimer.isActive());
        QCOMPARE(m->curAccountInfo.name, QStringLiteral("admin"));
    }

    void longTimesDoNotOverflow()
    {
        mgr()->autoLogoutTime = 3000000; // 3e9 ms does not fit an int
        mgr()->autoLogoutTimerStart();
        QVERIFY(mgr()->logoutTimer.isActive());
        QVERIFY(mgr()->logoutTimer.interval() > 0);
        QCOMPARE(mgr()->logoutTimer.interval(), std::numeric_limits<int>::max());
        mgr()->logoutTimer.stop();
    }

    void pressThrottle_data()
    {
        QTest::addColumn<QList<qint64>>("presses");
        QTest::addColumn<QList<bool>>("restarted");
        QTest::newRow("first press counts") << QList<qint64>{5} << QList<bool>{true};
        QTest::newRow("within 10 ms") << QList<qint64>{0, 3, 9, 10} << QList<bool>{true, false, false, false};
        QTest::newRow("measured from the last counted")
            << QList<qint64>{0, 11, 20, 22, 40} << QList<bool>{true, true, false, true, true};
        QTest::newRow("a stream 5 ms apart") << QList<qint64>{100, 105, 110, 115, 120, 125}
                                             << QList<bool>{true, false, false, true, false, false};
    }
    // Whether each press restarted the countdown.
    void pressThrottle()
    {
        QFETCH(QList<qint64>, presses);
        QFETCH(QList<bool>, restarted);
        AccountManager* m = mgr();
        m->autoLogoutTime = 60;
        PressClock clock;
        const qint64 start = clock.now;
        QWidget w;
        w.resize(100, 100);
        QList<bool> got;
        for (qint64 t : presses) {
            m->logoutTimer.stop();
            clock.now = start + t;
            QTest::mousePress(&w, Qt::LeftButton);
            got << m->logoutTimer.isActive();
        }
        m->logoutTimer.stop();
        QCOMPARE(got, restarted);
        QCOMPARE(clock.counted, int(restarted.count(true)));
    }

    void onlyPressesCount()
    {
        AccountManager* m = mgr();
        m->autoLogoutTime = 60;
        PressClock clock;
        QWidget w;
        w.resize(100, 100);
        w.show();
        QVERIFY(QTest::qWaitForWindowExposed(&w));
        const auto later = [&clock] { clock.now += 100; };
        QTest::mouseMove(&w, QPoint(10, 10));
        later();
        QTest::mouseRelease(&w, Qt::LeftButton);
        later();
        QTest::keyClick(&w, Qt::Key_A);
        QVERIFY(!m->logoutTimer.isActive());
        QCOMPARE(clock.counted, 0);
        later();
        QTest::mousePress(&w, Qt::LeftButton);
        QVERIFY(m->logoutTimer.isActive());
        QCOMPARE(clock.counted, 1);
        m->logoutTimer.stop();
    }

    void runningCountdownStillFiresAfterSwitchingOff()
    {
        AccountManager* m = mgr();
        m->autoLogoutTime = 1;
        m_accounts->makeCurrent("op1");
        m->autoLogoutTimerStart();
        m->autoLogoutTime = 0;
        QSignalSpy out(m, &AccountManager::SigLogOut);
        QVERIFY(out.wait(10000));
        QCOMPARE(m->curAccountInfo.accounttype, 0);
    }
};

// The program's application object, so that presses take the program's road.
int main(int argc, char* argv[])
{
    MApplication app(argc, argv);
    TstAccountLogin tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_accountlogin.moc"
