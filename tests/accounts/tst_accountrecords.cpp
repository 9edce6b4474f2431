// Logins and logouts in the operation log (RECORD.db, read back with the
// sqlite3 tool) as the main window writes them from the account manager's
// signals, and no password or password hash in the diagnostic log or the
// operation log. The diagnostic log of this process goes into a log
// folder of the test, as the monitor's does.

#include "accountrecords.h"
#include "accounttestutil.h"
#include "edit.h"
#include "logindialogs.h"
#include "logmanager.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QComboBox>
#include <QDirIterator>
#include <QSqlDatabase>
#include <QSqlQuery>

using namespace acctest;

namespace {
bool buildDb(const QString& db, const QString& sqlFile)
{
    QFile::remove(db);
    QDir().mkpath(QFileInfo(db).absolutePath());
    return !sqlite(db, QStringLiteral(".read %1").arg(sqlFile)).startsWith(QLatin1String("<sqlite3"));
}

void fixedLogin(DialogScript& script, const QString& password)
{
    script.expect<AccountStaticPasswordDlg>("static", [password](AccountStaticPasswordDlg* d) {
        d->passwordEdit()->setText(password);
        d->confirmButton()->click();
    });
}

// The main window's wiring: a row for each login and logout signal.
void recordLikeTheWindow(AccountManager* m)
{
    QObject::connect(m, &AccountManager::SigLogIn, m,
                     [](const AccountInfo& a) { recordAccountChange(a.name, a.accounttype, true); });
    QObject::connect(m, &AccountManager::SigLogOut, m,
                     [](const AccountInfo& a) { recordAccountChange(a.name, a.accounttype, false); });
}

// Every file below the folder, read whole.
QByteArray allFiles(const QString& folder)
{
    QByteArray all;
    QDirIterator it(folder, QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        QFile f(it.next());
        if (f.open(QIODevice::ReadOnly))
            all += f.readAll();
    }
    return all;
}
} // namespace

class TstAccountRecords : public QObject
{
    Q_OBJECT

    std::unique_ptr<WorkFolder> m_dir;
    LogManager* m_log = nullptr;

    bool startParameters()
    {
        if (!buildDb("paraGroup/default/PARAM.db", sourceDir() + "/data/factory/PARAM.sql")
            || !buildDb("paraGroup/default/SN.db", sourceDir() + "/data/factory/SN.sql")
            || !QFile::copy("paraGroup/default/PARAM.db", "PARAM.db"))
            return false;
        WizardPara::setCpuInfoPath(m_dir->file("no-cpuinfo"));
        ParameterManager::getInstance()->init();
        gpWPara = ParameterManager::getInstance()->liveRecord();
        gpWParaBak = ParameterManager::getInstance()->workingCopy();
        return true;
    }

private slots:
    void initTestCase()
    {
        initGuiCase();
        m_dir.reset(new WorkFolder);
        LogManager_Config cfg;
        cfg.logFolder = m_dir->file("cnt_net/workspace/log/");
        cfg.stdoutFolder = m_dir->file("cnt_net/workspace/log_stdout/");
        cfg.copyToStderr = false;
        QVERIFY(QDir().mkpath(cfg.logFolder));
        QVERIFY(QDir().mkpath(cfg.stdoutFolder));
        m_log = new LogManager(cfg);
        QVERIFY(startParameters());
    }
    void cleanupTestCase()
    {
        deletePads();
        delete ParameterManager::instance;
        gpWPara = nullptr;
        gpWParaBak = nullptr;
        ParameterManager::setAccountProvider(nullptr);
    }

    void loginsAndLogoutsAreRecorded()
    {
        QFile::remove("AccountManager.db");
        Accounts m;
        m->init();
        recordLikeTheWindow(m.get());

        m->logout(); // nobody: no row
        DialogScript script;
        expectPasswordLogin(script, "admin", "6835");
        script.start();
        QVERIFY(m->login(systemParam, true));
        m->logout();
        DialogScript fixed;
        fixedLogin(fixed, "6835");
        fixed.start();
        QVERIFY(m->login(addTemplate, false));
        QCOMPARE(m->curAccountInfo.name, QStringLiteral("_admin"));
        m.makeCurrent("root");

        // The records go through the record writer's thread.
        QVERIFY(ParameterManager::getInstance()->waitForRecords(30000));
        QCOMPARE(sqlite("RECORD.db", "select remarks || '|' || recordpassword || '|' || recordtype || '|' || "
                                     "accountName || '|' || (date = strftime('%Y-%m-%d', 'now', 'localtime')) "
                                     "from RECORD order by rowid"),
                 QStringLiteral("admin成功登录|管理员|info|admin|1\n"
                                "admin成功登出|管理员|info|admin|1\n"
                                "admin成功登录|管理员|info|admin|1\n" // "_admin", written as "admin"
                                "admin成功登出|管理员|info|admin|1\n"
                                "root成功登录|厂家|info|root|1"));
    }

    void noSecretsInTheLogs()
    {
        // An older file with clear passwords, to be hashed at load.
        QFile::remove("AccountManager.db");
        QVERIFY(!sqlite("AccountManager.db",
                        "CREATE TABLE account_infos (name TEXT PRIMARY KEY, accounttype TEXT, password TEXT, "
                        "lastlogintime TEXT, specialValue TEXT);"
                        "INSERT INTO account_infos VALUES('admin', '2', '47118150', '', '');"
                        "INSERT INTO account_infos VALUES('op1', '1', '90210333', '', '');")
                     .startsWith("<sqlite3"));
        const QStringList secrets = {"47118150", "90210333", "73596642", "31415926", "27182818"};
        {
            Accounts m;
            m->init();
            recordLikeTheWindow(m.get());
            DialogScript script;
            expectPasswordLogin(script, "admin", "31415926"); // wrong
            expectPasswordLogin(script, "admin", "47118150");
            script.start();
            QVERIFY(m->login(systemParam, true));
            QVERIFY(script.done());
            QVERIFY(storeNow(m->modifyAccountInfoPassword("op1", "27182818")));
            DialogScript fixed;
            fixedLogin(fixed, "31415926");
            fixedLogin(fixed, "73596642");
            fixed.start();
            QVERIFY(m->login(specialFeatures, false));
            QVERIFY(fixed.done());
            QVERIFY(m->settleWrites(30000)); // root's login time, before the lock
            {
                // A write that fails logs the store's error.
                QSqlDatabase lock = QSqlDatabase::addDatabase("QSQLITE", "lock");
                lock.setDatabaseName("AccountManager.db");
                QVERIFY(lock.open());
                QVERIFY(QSqlQuery(lock).exec("BEGIN EXCLUSIVE"));
                QVERIFY(!storedNow([&](AccountManager::Landed told) {
                    return m->modifyAccountInfoPassword("admin", "27182818", told);
                }));
                QSqlQuery(lock).exec("ROLLBACK");
                lock.close();
            }
            QSqlDatabase::removeDatabase("lock");
            m->logout();
        }
        const QStringList hashes =
            sqlite("AccountManager.db", "select password from account_infos").split('\n');
        QCOMPARE(hashes.size(), 3); // admin, op1 and root (written at its login); "_admin" stays in memory

        const QByteArray logs = allFiles(m_dir->file("cnt_net/workspace"));
        QVERIFY2(logs.contains("account store: replaced 2 clear-text passwords"), "the log folder holds the run's log");
        QVERIFY2(logs.contains("account store: failed"), "the failed write is in the log");
        QFile record("RECORD.db");
        QVERIFY(record.open(QIODevice::ReadOnly));
        const QByteArray records = record.readAll();
        QVERIFY(records.contains(QString("root成功登录").toUtf8()));
        for (const QString& s : secrets) {
            QVERIFY2(!logs.contains(s.toUtf8()), qPrintable("log holds " + s));
            QVERIFY2(!records.contains(s.toUtf8()), qPrintable("RECORD.db holds " + s));
        }
        for (const QString& h : hashes) {
            const QString hashHex = h.section(':', 3);
            const QString saltHex = h.section(':', 2, 2);
            QVERIFY(hashHex.size() == 64 && saltHex.size() == 16);
            for (const QString& part : {h, hashHex, saltHex}) {
                QVERIFY2(!logs.contains(part.toUtf8()), qPrintable("log holds " + part));
                QVERIFY2(!records.contains(part.toUtf8()), qPrintable("RECORD.db holds " + part));
            }
        }
    }
};

QTEST_MAIN(TstAccountRecords)
#include "tst_accountrecords.moc"
