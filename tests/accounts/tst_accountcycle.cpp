// The mould cycle's guarded operations asking the real account manager:
// adjusting the areas after re-sampling and stopping detection ask for a
// login only while "isPswUsed" is on; a refusal changes nothing.

#include "accountcyclerig.h"
#include "accounttestutil.h"
#include "edit.h"
#include "logindialogs.h"

#include <QComboBox>

using namespace acctest;

namespace {
void cancelLogin(DialogScript& script)
{
    script.expect<AccountPassWordDlg>("password", [](AccountPassWordDlg* d) { d->cancelButton()->click(); });
}
} // namespace

class TstAccountCycle : public QObject
{
    Q_OBJECT

    WizardPara m_para;
    WizardPara m_bak;
    std::unique_ptr<WorkFolder> m_dir;
    std::unique_ptr<Accounts> m_accounts;

    std::unique_ptr<AccountCycleRig> makeRig()
    {
        m_para.CheckParamRange();
        return std::unique_ptr<AccountCycleRig>(new AccountCycleRig(m_dir->file("cnt_net/workspace/count.ini")));
    }

private slots:
    void initTestCase()
    {
        initGuiCase();
        gpWPara = &m_para;
        gpWParaBak = &m_bak;
        startWithoutFaceModels();
    }
    void cleanupTestCase()
    {
        deletePads();
        gpWPara = nullptr;
        gpWParaBak = nullptr;
    }
    void init()
    {
        m_para = WizardPara();
        m_para.isUse0 = 1;
        gFromTrain = 0;
        m_dir.reset(new WorkFolder);
        m_accounts.reset(new Accounts);
        (*m_accounts)->init();
        QVERIFY((*m_accounts)->addAccountInfo(operatorAccount("op1", "1111")));
        QVERIFY((*m_accounts)->settleWrites(30000));
    }
    void cleanup()
    {
        m_accounts.reset();
        m_dir.reset();
    }

    void areaAdjustingRefused()
    {
        m_para.isPswUsed = 1;
        auto rig = makeRig();
        rig->cycle->screenState = 0;
        rig->cycle->runState = 2;
        DialogScript script;
        cancelLogin(script);
        script.start();
        rig->cycle->CheckArea();
        script.stop();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(script.seen, QStringList({"password"}));
        QCOMPARE(rig->cycle->screenState, 0);
        QCOMPARE(gFromTrain, 0);
        QVERIFY(!rig->ui.calls.contains("editorReset"));
        QCOMPARE(rig->cycle->runState, 1); // the refusal's own step
        QCOMPARE((*m_accounts)->curAccountInfo.accounttype, 0);
    }

    void areaAdjustingAfterALogin()
    {
        m_para.isPswUsed = 1;
        auto rig = makeRig();
        DialogScript script;
        expectPasswordLogin(script, "op1", "1111");
        script.start();
        rig->cycle->CheckArea();
        script.stop();
        QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
        QCOMPARE(script.seen, QStringList({"password"}));
        QCOMPARE(rig->cycle->screenState, 3);
        QCOMPARE(gFromTrain, 1);
        QVERIFY(rig->ui.calls.contains("editorReset"));
        QCOMPARE((*m_accounts)->curAccountInfo.name, QStringLiteral("op1"));

        // The operator holds the right now: the next time no dialog.
        gFromTrain = 0;
        rig->cycle->screenState = 0;
        DialogScript none;
        none.start();
        rig->cycle->CheckArea();
        none.stop();
        QVERIFY(none.errors.isEmpty());
        QCOMPARE(rig->cycle->screenState, 3);
    }

    void areaAdjustingWithoutPasswordUse()
    {
        m_para.isPswUsed = 0;
        auto rig = makeRig();
        DialogScript none;
        none.start();
        rig->cycle->CheckArea();
        none.stop();
        QVERIFY2(none.errors.isEmpty(), qPrintable(none.errors.join('\n')));
        QCOMPARE(rig->cycle->screenState, 3);
        QCOMPARE((*m_accounts)->curAccountInfo.accounttype, 0);
    }

    void stoppingAsksStartingDoesNot()
    {
        m_para.isPswUsed = 1;
        auto rig = makeRig();
        rig->ui.answer = true;
        QCOMPARE(rig->cycle->runState, 1);

        // Refused: detection runs on, not even the question is asked.
        DialogScript refuse;
        cancelLogin(refuse);
        refuse.start();
        rig->cycle->SlotStartStop();
        refuse.stop();
        QVERIFY2(refuse.errors.isEmpty(), qPrintable(refuse.errors.join('\n')));
        QCOMPARE(refuse.seen, QStringList({"password"}));
        QCOMPARE(rig->cycle->runState, 1);
        QVERIFY(rig->ui.calls.filter("ask:").isEmpty());
        QVERIFY(rig->records.ofType("operate").isEmpty());

        // An operator logs in and stops.
        DialogScript stop;
        expectPasswordLogin(stop, "op1", "1111");
        stop.start();
        rig->cycle->SlotStartStop();
        stop.stop();
        QVERIFY2(stop.errors.isEmpty(), qPrintable(stop.errors.join('\n')));
        QCOMPARE(rig->cycle->runState, 3);
        QCOMPARE(rig->ui.calls.filter("ask:").size(), 1);

        // Starting again asks nobody, also with nobody logged in.
        (*m_accounts)->logout();
        DialogScript none;
        none.start();
        rig->cycle->SlotStartStop();
        none.stop();
        QVERIFY2(none.errors.isEmpty(), qPrintable(none.errors.join('\n')));
        QCOMPARE(rig->cycle->runState, 1);
    }

    void stoppingWithoutPasswordUse()
    {
        m_para.isPswUsed = 0;
        auto rig = makeRig();
        rig->ui.answer = true;
        DialogScript none;
        none.start();
        rig->cycle->SlotStartStop();
        none.stop();
        QVERIFY2(none.errors.isEmpty(), qPrintable(none.errors.join('\n')));
        QCOMPARE(rig->cycle->runState, 3);
    }
};

QTEST_MAIN(TstAccountCycle)
#include "tst_accountcycle.moc"
