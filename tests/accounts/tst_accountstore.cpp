// The account file "AccountManager.db": first start, older files with clear
// passwords, missing built-in accounts, unreadable files, failed writes and
// the account parameters. The sqlite3 tool reads the file back and Debian's
// Python checks a stored hash.

#include "accounttestutil.h"
#include "passwordhash.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

using namespace acctest;

namespace {
const QRegularExpression kHashForm(QStringLiteral("^pbkdf2:4096:[0-9a-f]{16}:[0-9a-f]{64}$"));

QJsonObject jsonOf(const QString& text)
{
    return QJsonDocument::fromJson(text.toUtf8()).object();
}

QStringList listedNames(const AccountManager* m)
{
    QStringList names;
    for (const AccountInfo& a : m->accountInfos)
        names << a.name;
    return names;
}

// An older account file written by the sqlite3 tool.
bool writeFile(const QString& db, const QString& sql)
{
    return !sqlite(db, sql).startsWith(QLatin1String("<sqlite3"));
}

const char* const kTables =
    "CREATE TABLE account_infos (name TEXT PRIMARY KEY, accounttype TEXT, password TEXT, lastlogintime TEXT, "
    "specialValue TEXT);"
    "CREATE TABLE account_params (name TEXT PRIMARY KEY, value TEXT, reserve TEXT);";

// Holds the file's write lock from another connection while it lives.
class FileLock
{
public:
    explicit FileLock(const QString& path)
    {
        {
            QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kName);
            db.setDatabaseName(path);
            m_ok = db.open() && QSqlQuery(db).exec(QStringLiteral("BEGIN EXCLUSIVE"));
        }
    }
    ~FileLock()
    {
        {
            QSqlDatabase db = QSqlDatabase::database(kName, false);
            QSqlQuery(db).exec(QStringLiteral("ROLLBACK"));
            db.close();
        }
        QSqlDatabase::removeDatabase(kName);
    }
    bool ok() const { return m_ok; }

private:
    const QString kName = QStringLiteral("test-lock");
    bool m_ok = false;
};

void expectStoreWarning(const char* pattern)
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QString::fromLatin1(pattern)));
}
} // namespace

class TstAccountStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { initGuiCase(); }

    void firstStart()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QCOMPARE(gStrAccounNoneName, QStringLiteral("未登录"));
        QVERIFY(m->isStoreUsable());
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        QCOMPARE(m->curAccountInfo.accounttype, 0);
        QCOMPARE(m->curAccountInfo.name, QStringLiteral("未登录"));
        QCOMPARE(m->lastAccountName, QStringLiteral("admin"));

        QCOMPARE(sqlite(dir.db(), "select name || '|' || accounttype from account_infos order by rowid"),
                 QStringLiteral("admin|2\n_admin|4\nroot|8"));
        const QStringList passwords = sqlite(dir.db(), "select password from account_infos order by rowid").split('\n');
        QCOMPARE(passwords.size(), 3);
        for (const QString& p : passwords)
            QVERIFY2(kHashForm.match(p).hasMatch(), qPrintable(p));
        QCOMPARE(pythonVerifies("6835", passwords.at(0)), QStringLiteral("match"));
        QCOMPARE(pythonVerifies("6835", passwords.at(1)), QStringLiteral("match"));
        QCOMPARE(pythonVerifies("73596642", passwords.at(2)), QStringLiteral("match"));
        QCOMPARE(pythonVerifies("6836", passwords.at(0)), QStringLiteral("differ"));
        QVERIFY(passwords.at(0) != passwords.at(1)); // salted

        const QJsonObject special = jsonOf(sqlite(dir.db(), "select specialValue from account_infos where name='admin'"));
        QCOMPARE(special.value("alias").toString(), QStringLiteral("管理员"));
        QCOMPARE(special.value("faceData").toArray().size(), 0);
        QCOMPARE(special.value("permissions").toArray().size(), 3);

        QCOMPARE(sqlite(dir.db(), "select name || '|' || reserve || '|' from account_params order by rowid"),
                 QStringLiteral("valueParams||\nfeatrueParams||\ncameraParams||"));
        const QJsonObject value = jsonOf(sqlite(dir.db(), "select value from account_params where name='valueParams'"));
        QCOMPARE(value, QJsonObject({{"autoLogoutTime", 60}, {"isUseFace", false}, {"isUsePWD", true}}));
        const QJsonObject feature = jsonOf(sqlite(dir.db(), "select value from account_params where name='featrueParams'"));
        QCOMPARE(feature, QJsonObject({{"isPswNoCheckCur", true}, {"isPswAddTemp", true}, {"isPswStartStop", true},
                                       {"isUseFace", false}, {"isUsePWD", true}}));
        const QJsonObject camera = jsonOf(sqlite(dir.db(), "select value from account_params where name='cameraParams'"));
        QCOMPARE(camera, QJsonObject({{"exposeTime", 45}, {"adjustPlus", 20}, {"sharp", 60}, {"contrast", 5},
                                      {"gamma", 110}}));

        // The built-in passwords work, checked against the hashes.
        QVERIFY(m->verifyInfo(operatorAccount("root", "73596642")));
        QVERIFY(!m->verifyInfo(operatorAccount("root", "6835")));
    }

    void secondStartReadsTheFile()
    {
        WorkFolder dir;
        {
            Accounts m;
            m->init();
            QVERIFY(m->addAccountInfo(operatorAccount("op1", "1111")));
            QVERIFY(m->setValueParamsFromJson({{"autoLogoutTime", 0}}, true));
            QVERIFY(m->modifyAccountInfoFaceData("op1", {0.5, -0.25}));
        }
        Accounts m;
        m->init();
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root", "op1"}));
        QCOMPARE(m->autoLogoutTime, 0);
        const AccountInfo op = m->getAccountInfoFromName("op1");
        QCOMPARE(op.faceData, QVector<double>({0.5, -0.25}));
        QCOMPARE(op.alias, QStringLiteral("op1"));
        QVERIFY(m->verifyInfo(operatorAccount("op1", "1111")));
    }

    void legacyClearTextFileIsHashedAtLoad()
    {
        WorkFolder dir;
        const QString special = QStringLiteral("'{\"alias\": \"Boss\", \"faceData\": []}'");
        QVERIFY(writeFile(dir.db(), QString::fromLatin1(kTables)
                                        + "INSERT INTO account_infos VALUES('admin', '2', '4321', '', " + special
                                        + ");"
                                          "INSERT INTO account_infos VALUES('_admin', '4', '6835', '', '');"
                                          "INSERT INTO account_infos VALUES('root', '8', '73596642', '', '');"
                                          "INSERT INTO account_infos VALUES('op1', '1', '1111', '2025-01-02 03:04:05', 'x');"));
        Accounts m;
        m->init();
        // Rewritten at once, before any login.
        const QStringList passwords = sqlite(dir.db(), "select password from account_infos order by rowid").split('\n');
        QCOMPARE(passwords.size(), 4);
        for (const QString& p : passwords)
            QVERIFY2(kHashForm.match(p).hasMatch(), qPrintable(p));
        QCOMPARE(pythonVerifies("4321", passwords.at(0)), QStringLiteral("match"));
        QCOMPARE(pythonVerifies("1111", passwords.at(3)), QStringLiteral("match"));

        QCOMPARE(m->getAccountInfoFromName("admin").alias, QStringLiteral("Boss"));
        // A specialValue that does not parse: default trees, the name as alias.
        const AccountInfo op = m->getAccountInfoFromName("op1");
        QCOMPARE(op.alias, QStringLiteral("op1"));
        QVERIFY(op.getPermissionByObjectName("retrain"));
        QCOMPARE(op.lastlogintime, QStringLiteral("2025-01-02 03:04:05"));

        QVERIFY(!m->verifyInfo(operatorAccount("admin", "6835")));
        QVERIFY(m->verifyInfo(operatorAccount("admin", "4321")));
        QVERIFY(m->verifyInfo(operatorAccount("op1", "1111")));
        QVERIFY(kHashForm.match(sqlite(dir.db(), "select password from account_infos where name='admin'")).hasMatch());
    }

    void missingRootIsRestoredInMemoryOnly()
    {
        WorkFolder dir;
        {
            Accounts m;
            m->init();
        }
        QVERIFY(writeFile(dir.db(), "DELETE FROM account_infos WHERE name='root';"));
        Accounts m;
        m->init();
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        const AccountInfo root = m->getAccountInfoFromName("root");
        QCOMPARE(root.alias, QStringLiteral("root"));
        QCOMPARE(root.accounttype, 8);
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='root'"), QStringLiteral("0"));
        // Written the first time an operation writes it: its login time.
        QVERIFY(m->verifyInfo(operatorAccount("root", "73596642")));
        QCOMPARE(sqlite(dir.db(), "select accounttype from account_infos where name='root'"), QStringLiteral("8"));
    }

    void rowsOfNoLevelStayInTheFile()
    {
        WorkFolder dir;
        QVERIFY(writeFile(dir.db(), QString::fromLatin1(kTables)
                                        + "INSERT INTO account_infos VALUES('ghost', '0', 'x', '', '');"
                                          "INSERT INTO account_infos VALUES('odd', 'abc', 'x', '', '');"));
        Accounts m;
        m->init();
        // With no account left the built-in ones are made and stored beside them.
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        QCOMPARE(sqlite(dir.db(), "select name || '|' || accounttype || '|' || length(password) from account_infos "
                                  "order by rowid"),
                 QStringLiteral("ghost|0|1\nodd|abc|1\nadmin|2|93\n_admin|4|93\nroot|8|93"));
    }

    void unreadableFileStaysAsItIs()
    {
        WorkFolder dir;
        QByteArray noise(8192, Qt::Uninitialized);
        QRandomGenerator gen(4711);
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char(gen.bounded(256));
        {
            QFile f(dir.db());
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(noise);
        }
        expectStoreWarning("unreadable");
        Accounts m;
        m->init();
        QVERIFY(!m->isStoreUsable());
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        QCOMPARE(m->autoLogoutTime, 60);
        expectStoreWarning("not writable");
        QVERIFY(m->verifyInfo(operatorAccount("admin", "6835"))); // built-ins in memory
        QVERIFY(m->getAccountInfoFromName("admin").lastlogintime.isEmpty()); // the write failed
        expectStoreWarning("not writable");
        QVERIFY(!m->addAccountInfo(operatorAccount("op1", "1111")));
        QVERIFY(!m->isAccountInfoExistForName("op1"));
        QFile f(dir.db());
        QVERIFY(f.open(QIODevice::ReadOnly));
        QCOMPARE(f.readAll(), noise);
    }

    void folderInPlaceOfTheFile()
    {
        WorkFolder dir;
        QVERIFY(QDir().mkdir(dir.db()));
        expectStoreWarning("unable to open");
        Accounts m;
        m->init();
        QVERIFY(!m->isStoreUsable());
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        expectStoreWarning("not writable");
        QVERIFY(!m->setValueParamsFromJson({{"autoLogoutTime", 30}}, true));
        QCOMPARE(m->autoLogoutTime, 60);
        QVERIFY(QFileInfo(dir.db()).isDir());
    }

    void lockedFileKeepsMemory()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->addAccountInfo(operatorAccount("op1", "1111")));
        const QString storedBefore = sqlite(dir.db(), "select password || specialValue from account_infos where name='op1'");
        {
            FileLock lock(dir.db());
            QVERIFY(lock.ok());
            expectStoreWarning("failed to (start transaction|insert or update record|commit)");
            QVERIFY(!m->modifyAccountInfoAliasAndPassword("op1", "Other", "2222"));
            expectStoreWarning("failed to (start transaction|insert or update record|commit)");
            QVERIFY(!m->addAccountInfo(operatorAccount("op2", "2222")));
            expectStoreWarning("failed to (start transaction|insert or update|commit)");
            QVERIFY(!m->setFeatureParamsFromJson({{"isPswAddTemp", false}, {"isUseFace", true}}, true));
            expectStoreWarning("failed to delete account");
            QVERIFY(!m->deleteAccountInfo("op1"));
        }
        QCOMPARE(m->getAccountInfoFromName("op1").alias, QStringLiteral("op1"));
        QVERIFY(m->verifyInfo(operatorAccount("op1", "1111")));
        QVERIFY(!m->isAccountInfoExistForName("op2"));
        QVERIFY(m->isPswAddTemp);
        QVERIFY(!m->isUseFace);
        // The file holds what it held: the password and tree of before (the
        // login time just written is the only change).
        QCOMPARE(sqlite(dir.db(), "select password || specialValue from account_infos where name='op1'"), storedBefore);
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='op2'"), QStringLiteral("0"));
    }

    void accountOperations()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->addAccountInfo(operatorAccount("op1", "1111")));
        QVERIFY(m->addAccountInfo(operatorAccount("op2", "2222")));
        // The clear password given to addAccountInfo is stored hashed.
        const QString op1Stored = sqlite(dir.db(), "select password from account_infos where name='op1'");
        QVERIFY2(kHashForm.match(op1Stored).hasMatch(), qPrintable(op1Stored));

        // An existing name changes neither the list nor the file.
        AccountInfo again = operatorAccount("op1", "9999");
        again.alias = "changed";
        QVERIFY(!m->addAccountInfo(again));
        QCOMPARE(m->getAccountInfoFromName("op1").alias, QStringLiteral("op1"));
        QCOMPARE(sqlite(dir.db(), "select password from account_infos where name='op1'"), op1Stored);

        // Names for the password dialog: not the current one, the last one first.
        m.makeCurrent("admin");
        QCOMPARE(m->getAccountNames(Operator), QStringList({"_admin", "root", "op1", "op2"}));
        QCOMPARE(m->getAccountNames(JuniorAdministrator), QStringList({"_admin", "root"}));
        m.makeCurrent("op2");
        m->logout();
        QCOMPARE(m->lastAccountName, QStringLiteral("op2"));
        QCOMPARE(m->getAccountNames(Operator), QStringList({"op2", "admin", "_admin", "root", "op1"}));

        // The current account's password follows at once, its permissions do not.
        m.makeCurrent("op1");
        QVERIFY(m->modifyAccountInfoPassword("op1", "3333"));
        QVERIFY(PasswordHash::check("3333", m->curAccountInfo.password));
        QJsonArray tree = m->curAccountInfo.permissions;
        QJsonObject cat = AccountInfo::findCategory(tree, "operatorPermission");
        QJsonArray childs = cat.value("childs").toArray();
        QJsonObject retrain = AccountInfo::findChild(childs, "retrain");
        retrain.insert("value", false);
        AccountInfo::updateChild(childs, retrain);
        cat.insert("childs", childs);
        AccountInfo::updateChild(tree, cat);
        QVERIFY(m->setAccuntPermission("op1", tree));
        QVERIFY(m->curAccountInfo.getPermissionByObjectName("retrain"));
        QVERIFY(!m->getAccountInfoFromName("op1").getPermissionByObjectName("retrain"));
        QVERIFY(!m->getAccuntPermission("op1").isEmpty());
        QVERIFY(m->getAccuntPermission("nobody").isEmpty());
        const QJsonObject stored = jsonOf(sqlite(dir.db(), "select specialValue from account_infos where name='op1'"));
        AccountInfo fromFile = operatorAccount("x", "");
        fromFile.updateAllPermission(stored);
        QVERIFY(!fromFile.getPermissionByObjectName("retrain"));

        QVERIFY(m->modifyAccountInfoAlias("op1", "Anna"));
        QCOMPARE(m->curAccountInfo.alias, QStringLiteral("Anna"));
        QVERIFY(m->modifyAccountInfoFaceData("op1", {1.0, 2.0}));
        QCOMPARE(m->curAccountInfo.faceData, QVector<double>({1.0, 2.0}));
        QVERIFY(m->modifyAccountInfoLoginTime("op1", "2026-03-02 08:00:00"));
        QVERIFY(m->curAccountInfo.lastlogintime.isEmpty());
        QCOMPARE(sqlite(dir.db(), "select lastlogintime from account_infos where name='op1'"),
                 QStringLiteral("2026-03-02 08:00:00"));

        // Deleting: an unknown name does nothing; a listed one goes from list and file.
        QVERIFY(!m->deleteAccountInfo("nobody"));
        QVERIFY(m->deleteAccountInfo("op2"));
        QVERIFY(!m->isAccountInfoExistForName("op2"));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='op2'"), QStringLiteral("0"));
    }

    void logoutWithNobodyLoggedIn()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QStringList order;
        connect(m.get(), &AccountManager::SigLogOut, m.get(),
                [&order](const AccountInfo& a) { order << "out:" + a.name + ":" + QString::number(a.accounttype); });
        connect(m.get(), &AccountManager::SigLogIn, m.get(),
                [&order](const AccountInfo& a) { order << "in:" + a.name + ":" + QString::number(a.accounttype); });
        m->logout();
        QCOMPARE(order, QStringList({"out:未登录:0", "in:未登录:0"}));
        QCOMPARE(m->lastAccountName, QStringLiteral("admin"));
        QVERIFY(!m->isLogin());
        m.makeCurrent("root");
        QVERIFY(m->isLogin());
        QCOMPARE(m->lastAccountName, QStringLiteral("root"));
    }

    void parameters_data()
    {
        QTest::addColumn<QJsonObject>("input");
        QTest::addColumn<bool>("face");
        QTest::addColumn<bool>("pwd");
        QTest::addColumn<int>("logout");
        QTest::newRow("both off turns face on") << QJsonObject{{"isUseFace", false}, {"isUsePWD", false}} << true << false << 60;
        QTest::newRow("time as text is ignored") << QJsonObject{{"autoLogoutTime", "30"}} << false << true << 60;
        QTest::newRow("time 0") << QJsonObject{{"autoLogoutTime", 0}} << false << true << 0;
        QTest::newRow("flag as number is ignored") << QJsonObject{{"isUsePWD", 0}} << false << true << 60;
        QTest::newRow("face and password") << QJsonObject{{"isUseFace", true}, {"autoLogoutTime", 1000}} << true << true << 1000;
    }
    void parameters()
    {
        QFETCH(QJsonObject, input);
        QFETCH(bool, face);
        QFETCH(bool, pwd);
        QFETCH(int, logout);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->setValueParamsFromJson(input, true));
        QCOMPARE(m->isUseFace, face);
        QCOMPARE(m->isUsePWD, pwd);
        QCOMPARE(m->autoLogoutTime, logout);
        const QJsonObject stored = jsonOf(sqlite(dir.db(), "select value from account_params where name='valueParams'"));
        QCOMPARE(stored, m->getValueParamsToJson());
        QCOMPARE(jsonOf(sqlite(dir.db(), "select value from account_params where name='featrueParams'"))
                     .value("isUseFace").toBool(),
                 face);
    }

    void cameraParametersRoundTrip()
    {
        WorkFolder dir;
        {
            Accounts m;
            m->init();
            QVERIFY(m->setCameraParamsFromJson({{"exposeTime", 100}, {"gamma", "x"}, {"sharp", 7}}, true));
        }
        Accounts m;
        m->init();
        QCOMPARE(m->getCameraParamsToJson(),
                 QJsonObject({{"exposeTime", 100}, {"adjustPlus", 20}, {"sharp", 7}, {"contrast", 5}, {"gamma", 110}}));
    }

    void verifyActionSwitches()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->setFeatureParamsFromJson({{"isPswAddTemp", false}}, false));
        QVERIFY(!m->verifyAction(addTemplate));
        QVERIFY(m->verifyAction(notDetectCur));
        QVERIFY(m->verifyAction(stopDetect));
        QVERIFY(m->verifyAction(systemParam));
    }
};

QTEST_MAIN(TstAccountStore)
#include "tst_accountstore.moc"
