// A login and account changes while the disk stalls. Runs inside the
// sandbox: the account manager's working folder (AccountManager.db) lies on
// an ext4 image on a loop device, frozen as a disk that stalls holds every
// write. Each step must come back while the disk is still frozen (the
// freeze's watchdog thaws it after a while, so a step that waits for the
// disk comes back only then and fails the case), with the GUI thread's
// probe timer ticking meanwhile and the notice saying that the account data
// is being saved; once the disk is thawed, the file holds what was done.
// What the operator sees while the save waits is left in
// <build>/test-screenshots/.

#include "accountcyclerig.h"
#include "accountmanagerdlg.h"
#include "accounttestutil.h"
#include "edit.h"
#include "logindialogs.h"
#include "savenotice.h"
#include "stalldisk.h"
#include "wizardpara.h"

#include <QComboBox>
#include <QElapsedTimer>
#include <QPainter>

using namespace acctest;

namespace {
const QString kPoint = QStringLiteral("/tmp/accountstall");
} // namespace

class TstAccountStallSandbox : public QObject
{
    Q_OBJECT
    LoopDisk m_disk;
    QString m_old;
    QTemporaryDir m_counts; // off the frozen disk
    WizardPara m_para;
    WizardPara m_bak;

    bool freeze() { return StallDisk::freeze(m_disk, kPoint); }
    // The GUI thread's probe: ticks of a 10 ms timer while the condition is
    // awaited (bounded at 10 s in real time).
    static int probeTicks(int ticks)
    {
        int seen = 0;
        QTimer probe;
        probe.setInterval(10);
        QObject::connect(&probe, &QTimer::timeout, [&seen] { ++seen; });
        probe.start();
        QElapsedTimer t;
        t.start();
        while (seen < ticks && t.elapsed() < 10000)
            QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
        return seen;
    }

    // The screen as the operator sees it: the account manager's dialog in
    // the middle, the notice at its own place.
    static void screenshot(AccountManager* m, const QString& name)
    {
        QImage shot(gShowW, gShowH, QImage::Format_ARGB32);
        shot.fill(QColor(0x10, 0x10, 0x10));
        QPainter painter(&shot);
        AccountManagerDlg dlg(m->accountInfos);
        dlg.setFixedSize(1600, 800);
        dlg.render(&painter, QPoint((gShowW - 1600) / 2, (gShowH - 800) / 2));
        SaveNotice* notice = m->saveNotice();
        notice->render(&painter, notice->pos());
        painter.end();
        const QString folder = qEnvironmentVariable("CORVANE_BUILD_DIR") + "/test-screenshots";
        QDir().mkpath(folder);
        QVERIFY(shot.save(folder + "/" + name));
    }

private slots:
    void initTestCase()
    {
        initGuiCase();
        QString error;
        QVERIFY2(StallDisk::mount(m_disk,
                                  {QStringLiteral("/tmp/accountstall.img"), 32,
                                   QStringLiteral("5a11ed00-0000-4000-8000-000000000745"), QStringLiteral("ACCT")},
                                  kPoint, &error),
                 qPrintable(error));
        gpWPara = &m_para;
        gpWParaBak = &m_bak;
        m_old = QDir::currentPath();
        QVERIFY(QDir::setCurrent(kPoint));
        // The dialogs draw the install folder's pictures.
        QVERIFY(QFile::link(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/images", kPoint + "/images"));
    }
    void cleanupTestCase()
    {
        deletePads();
        gpWPara = nullptr;
        gpWParaBak = nullptr;
        m_disk.thaw();
        QDir::setCurrent(m_old);
        m_disk.detach();
    }
    void cleanup() { m_disk.thaw(); }

    // A password login and an account added, each during the freeze.
    void loginAndAccountChangeWhileTheDiskStalls()
    {
        Accounts m;
        expectNoFaceModels();
        m->init();
        QVERIFY(m->isStoreUsable());
        QVERIFY(m->settleWrites(30000));
        QVERIFY(freeze());
        const bool loggedIn = m->verifyInfo(operatorAccount("admin", QString::fromLatin1(ACCOUNT_DEFAULT_ADMIN_PASSWORD)));
        const bool loginFrozen = m_disk.isFrozen();
        const bool handed = m->addAccountInfo(operatorAccount("op1", "1111"));
        const bool changeFrozen = m_disk.isFrozen();
        const int ticks = probeTicks(50);
        const bool tickedFrozen = m_disk.isFrozen();
        const SaveNotice::State shown = m->saveNotice() ? m->saveNotice()->state() : SaveNotice::State::Hidden;
        const QString said = m->saveNotice() ? m->saveNotice()->text() : QString();
        const bool listedEarly = m->isAccountInfoExistForName("op1");
        if (m->saveNotice())
            screenshot(m.get(), "account-saving.png");
        m_disk.thaw();
        QVERIFY2(loginFrozen, "the login waited for the disk until it was thawed");
        QVERIFY(loggedIn);
        QVERIFY2(changeFrozen, "the account change waited for the disk until it was thawed");
        QVERIFY(handed);
        QCOMPARE(ticks, 50);
        QVERIFY2(tickedFrozen, "the GUI thread's probe waited for the disk until it was thawed");
        QCOMPARE(shown, SaveNotice::State::Saving);
        QCOMPARE(said, lanStr(745));
        QVERIFY2(!listedEarly, "an account listed before it was stored");
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(m->saveNotice()->state(), SaveNotice::State::Saved);
        QCOMPARE(m->saveNotice()->text(), lanStr(746));
        QVERIFY(m->isAccountInfoExistForName("op1"));
        QCOMPARE(sqlite("AccountManager.db", "select accounttype from account_infos where name='op1'"),
                 QStringLiteral("1"));
        QVERIFY(!sqlite("AccountManager.db", "select lastlogintime from account_infos where name='admin'").isEmpty());
    }

    // Stopping detection asks for a login (password protection on): the
    // operator logs in at the password dialog during the freeze, detection
    // stops and starts again; the login time is in the file after the thaw.
    void loginAtTheCycleWhileTheDiskStalls()
    {
        Accounts m;
        m->init(); // the face models were reported by the first case
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op2", "2222"))));
        m_para = WizardPara();
        m_para.isUse0 = 1;
        m_para.isPswUsed = 1;
        m_para.CheckParamRange();
        AccountCycleRig rig(m_counts.filePath("count.ini")); // the counter file off the frozen disk
        rig.ui.answer = true;
        QCOMPARE(rig.cycle->runState, 1);
        QVERIFY(freeze());
        DialogScript script;
        expectPasswordLogin(script, "op2", "2222");
        script.start();
        rig.cycle->SlotStartStop();
        script.stop();
        const bool stoppedFrozen = m_disk.isFrozen();
        const int stopped = rig.cycle->runState;
        rig.cycle->SlotStartStop();
        const int started = rig.cycle->runState;
        const int ticks = probeTicks(20);
        const bool goneOnFrozen = m_disk.isFrozen();
        m_disk.thaw();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QVERIFY2(stoppedFrozen, "the login at the cycle waited for the disk until it was thawed");
        QCOMPARE(stopped, 3);
        QCOMPARE(started, 1);
        QCOMPARE(ticks, 20);
        QVERIFY2(goneOnFrozen, "the cycle waited for the disk until it was thawed");
        QCOMPARE(m->curAccountInfo.name, QStringLiteral("op2"));
        QVERIFY(m->settleWrites(30000));
        QVERIFY(!sqlite("AccountManager.db", "select lastlogintime from account_infos where name='op2'").isEmpty());
    }

    // An operator's deletion during the freeze, the account at the password
    // check meanwhile: refused (and not offered) while its deletion waits
    // for the disk, though still listed; after the thaw the file holds it no
    // more and a start does not list it.
    void deletionWhileTheDiskStalls()
    {
        {
            Accounts m;
            m->init();
            QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
            QVERIFY(freeze());
            const bool handed = m->deleteAccountInfo("bob");
            const int ticks = probeTicks(20);
            const bool listed = m->isAccountInfoExistForName("bob");
            const bool loggedIn = m->verifyInfo(operatorAccount("bob", "1111"));
            const bool offered = m->getAccountNames(Operator).contains("bob");
            const bool frozen = m_disk.isFrozen();
            m_disk.thaw();
            QVERIFY(handed);
            QCOMPARE(ticks, 20);
            QVERIFY2(frozen, "the deletion or the login waited for the disk until it was thawed");
            QVERIFY2(listed, "the list took the deletion before it was stored");
            QVERIFY2(!loggedIn, "an account whose deletion was asked logged in");
            QVERIFY(!offered);
            QVERIFY(m->settleWrites(30000));
            QVERIFY(!m->isAccountInfoExistForName("bob"));
            QCOMPARE(sqlite("AccountManager.db", "select count(*) from account_infos where name='bob'"),
                     QStringLiteral("0"));
        }
        Accounts m;
        m->init();
        QVERIFY(!m->isAccountInfoExistForName("bob"));
        QVERIFY(!m->verifyInfo(operatorAccount("bob", "1111")));
    }
};

CORVANE_LOOPDISK_TEST_MAIN_WITH(QApplication, TstAccountStallSandbox)
#include "tst_accountstall_sandbox.moc"
