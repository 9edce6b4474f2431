// The account file "AccountManager.db": first start, older files with clear
// passwords, missing built-in accounts, damaged, locked and unreadable files,
// failed writes and the account parameters. The sqlite3 tool reads the file
// back; Debian's Python checks and makes stored hashes and holds the file's
// lock as another program would.

#include "accounttestutil.h"
#include "diskdoor.h"
#include "edit.h"
#include "facepicturechange.h"
#include "logindialogs.h"
#include "passwordhash.h"

#include <QFile>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QSignalSpy>
#include <QSqlDatabase>
#include <QSqlError>
#include <QSqlQuery>

#include <atomic>

using namespace acctest;
using sqlitetool::OutsideLock;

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

void expectStoreError(const char* pattern)
{
    QTest::ignoreMessage(QtCriticalMsg, QRegularExpression(QString::fromLatin1(pattern)));
}

const QString kWithheldNotice = QStringLiteral("账号文件被占用或无法读取，\n需要登录的操作将被拒绝，\n请重启设备！");

QString damagedNotice(const QString& aside)
{
    return QStringLiteral("账号文件已损坏，已另存为\n%1，\n账号已恢复为出厂设置！").arg(aside);
}

// 8 KiB of noise in place of the file.
bool writeNoise(const QString& path)
{
    QByteArray noise(8192, Qt::Uninitialized);
    QRandomGenerator gen(4711);
    for (int i = 0; i < noise.size(); ++i)
        noise[i] = char(gen.bounded(256));
    QFile f(path);
    return f.open(QIODevice::WriteOnly) && f.write(noise) == noise.size();
}

// A file of 305 accounts whose account table has a page in the middle
// overwritten.
bool overwriteAccountPage(const WorkFolder& dir)
{
    {
        Accounts m;
        m->init();
    }
    if (!writeFile(dir.db(), "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < 302) "
                             "INSERT INTO account_infos SELECT 'op' || i, '1', '"
                                 + PasswordHash::make("1111") + "', '', printf('%.*c', 800, 'x') FROM n;"))
        return false;
    const QStringList leaves =
        sqlite(dir.db(), "select pageno from dbstat where name='account_infos' and pagetype='leaf' order by pageno")
            .split('\n');
    const qint64 pageSize = sqlite(dir.db(), "pragma page_size").toLongLong();
    if (leaves.size() < 20 || pageSize <= 0)
        return false;
    QFile f(dir.db());
    return f.open(QIODevice::ReadWrite) && f.seek((leaves.at(leaves.size() / 2).toLongLong() - 1) * pageSize)
           && f.write(QByteArray(int(pageSize), char(0xff))) == pageSize;
}

// A file as its users left it: an operator and a changed administrator password.
bool storeOfTheUsers()
{
    Accounts m;
    m->init();
    return storeNow(m->addAccountInfo(operatorAccount("op1", "1111"))) && storeNow(m->modifyAccountInfoPassword("admin", "4321"));
}

// The file's mode as stat(1) prints it in octal.
QString modeOf(const QString& path)
{
    QProcess p;
    p.start(QStringLiteral("stat"), {QStringLiteral("-c"), QStringLiteral("%a"), path});
    p.waitForFinished(10000);
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

QByteArray fileBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("<unreadable>");
}

// The copies of a damaged file that start-up set aside.
QStringList setAside(const WorkFolder& dir)
{
    return QDir(dir.path()).entryList({QStringLiteral("AccountManager.db.damaged-*")}, QDir::Files);
}

// A stored hash of the password made by Debian's Python with that iteration count.
QString pythonHash(const QString& password, int iterations)
{
    const QString script = QStringLiteral(
        "import hashlib, sys\n"
        "salt = bytes.fromhex('0123456789abcdef')\n"
        "it = int(sys.argv[2])\n"
        "key = hashlib.pbkdf2_hmac('sha256', sys.argv[1].encode(), salt, it)\n"
        "print('pbkdf2:%d:%s:%s' % (it, salt.hex(), key.hex()))\n");
    QProcess p;
    p.start(QStringLiteral("/usr/bin/python3"), {QStringLiteral("-c"), script, password, QString::number(iterations)});
    if (!p.waitForFinished(20000))
        return QStringLiteral("<python did not finish>");
    return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
}

// The permission tree with the operator's retrain permission taken away.
QJsonArray withoutRetrain(QJsonArray tree)
{
    QJsonObject cat = AccountInfo::findCategory(tree, "operatorPermission");
    QJsonArray childs = cat.value("childs").toArray();
    QJsonObject retrain = AccountInfo::findChild(childs, "retrain");
    retrain.insert("value", false);
    AccountInfo::updateChild(childs, retrain);
    cat.insert("childs", childs);
    AccountInfo::updateChild(tree, cat);
    return tree;
}

// One change of bob's or of the parameters, by name, with the check of its
// effect in the file and in memory (a password, an alias, a face registered,
// the retrain permission taken away, the logout time of 30 s, face login
// switched on, the face camera's exposure of 100).
bool makeChange(AccountManager* m, const QString& what, AccountManager::Landed told)
{
    if (what == "password")
        return m->modifyAccountInfoPassword("bob", "2222", told);
    if (what == "alias")
        return m->modifyAccountInfoAlias("bob", "Bobby", told);
    if (what == "face")
        return m->modifyAccountInfoFaceData("bob", QVector<double>(128, 0.5), told);
    if (what == "permissions")
        return m->setAccuntPermission("bob", withoutRetrain(m->getAccuntPermission("bob")), told);
    if (what == "logout time")
        return m->setValueParamsFromJson({{"isUseFace", false}, {"isUsePWD", true}, {"autoLogoutTime", 30}}, true,
                                         told);
    if (what == "face login")
        return m->setValueParamsFromJson({{"isUseFace", true}, {"isUsePWD", true}, {"autoLogoutTime", 60}}, true, told);
    if (what == "camera exposure")
        return m->setCameraParamsFromJson(
            {{"exposeTime", 100}, {"adjustPlus", 20}, {"sharp", 60}, {"contrast", 5}, {"gamma", 110}}, true, told);
    return false;
}

// A face picture of the tests: the one before a change, and the new one.
QImage facePicture(bool fresh)
{
    QImage picture(fresh ? QSize(64, 48) : QSize(40, 30), QImage::Format_RGB888);
    picture.fill(fresh ? Qt::green : Qt::red);
    return picture;
}

// Which of the two a picture file is: "old", "new", "no" (none) or "other".
QString pictureState(const QString& path)
{
    if (!QFileInfo::exists(path))
        return QStringLiteral("no");
    const QImage p(path);
    for (bool fresh : {false, true}) {
        const QImage made = facePicture(fresh);
        if (p.size() == made.size() && p.pixelColor(5, 5) == made.pixelColor(5, 5))
            return fresh ? QStringLiteral("new") : QStringLiteral("old");
    }
    return QStringLiteral("other");
}

// The face of an account and its picture file, as "<face> face, <picture> picture".
QString faceState(const QVector<double>& face, const QVector<double>& oldFace, const QVector<double>& newFace,
                  const QString& picture)
{
    const QString values = face.isEmpty()   ? QStringLiteral("no")
                           : face == oldFace ? QStringLiteral("old")
                           : face == newFace ? QStringLiteral("new")
                                             : QStringLiteral("other");
    return QStringLiteral("%1 face, %2 picture").arg(values, pictureState(picture));
}

// Bob as the file holds him.
AccountInfo storedBob(const QString& db)
{
    AccountInfo bob = operatorAccount("bob", sqlite(db, "select password from account_infos where name='bob'"));
    AccountManager::accountInfoSpecialValueFromString(
        bob, sqlite(db, "select specialValue from account_infos where name='bob'"));
    return bob;
}

bool madeOn(const AccountInfo& bob, const QJsonObject& value, const QJsonObject& camera, const QString& what)
{
    if (what == "password")
        return PasswordHash::check("2222", bob.password);
    if (what == "alias")
        return bob.alias == "Bobby";
    if (what == "face")
        return bob.faceData == QVector<double>(128, 0.5);
    if (what == "permissions")
        return !bob.getPermissionByObjectName("retrain");
    if (what == "logout time")
        return value.value("autoLogoutTime") == 30;
    if (what == "face login")
        return value.value("isUseFace") == true;
    if (what == "camera exposure")
        return camera.value("exposeTime") == 100;
    return false;
}

bool inFile(const QString& db, const QString& what)
{
    return madeOn(storedBob(db), jsonOf(sqlite(db, "select value from account_params where name='valueParams'")),
                  jsonOf(sqlite(db, "select value from account_params where name='cameraParams'")), what);
}

bool inMemory(const AccountManager* m, const QString& what)
{
    return madeOn(m->getAccountInfoFromName("bob"), m->getValueParamsToJson(), m->getCameraParamsToJson(), what);
}

} // namespace

class TstAccountStore : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase()
    {
        initGuiCase();
        startWithoutFaceModels();
    }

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

        // The built-in accounts and the parameters go through the account writer.
        QVERIFY(m->settleWrites(30000));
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
            QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op1", "1111"))));
            QVERIFY(storeNow(m->setValueParamsFromJson({{"autoLogoutTime", 0}}, true)));
            QVERIFY(storeNow(m->modifyAccountInfoFaceData("op1", {0.5, -0.25})));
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
        // Rewritten at once, before any login (by the account writer).
        QVERIFY(m->settleWrites(30000));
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
        QVERIFY(m->settleWrites(30000));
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
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(sqlite(dir.db(), "select name || '|' || accounttype || '|' || length(password) from account_infos "
                                  "order by rowid"),
                 QStringLiteral("ghost|0|1\nodd|abc|1\nadmin|2|93\n_admin|4|93\nroot|8|93"));
    }

    void damagedFileIsSetAside_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::addColumn<QString>("warning");
        QTest::newRow("not a database") << "noise" << "unreadable";
        // A page that cannot be read stops the rows half way: the file counts
        // as damaged, not as the accounts read so far.
        QTest::newRow("a page of the account table overwritten") << "page" << "reading accounts stopped";
    }
    // A damaged file is kept under a name of its own; a new one starts with
    // the built-in accounts and the operator is told.
    void damagedFileIsSetAside()
    {
        QFETCH(QString, damage);
        QFETCH(QString, warning);
        WorkFolder dir;
        if (damage == "noise")
            QVERIFY(writeNoise(dir.db()));
        else
            QVERIFY(overwriteAccountPage(dir));
        const QByteArray damaged = fileBytes(dir.db());
        RecordingPrompt prompt;
        expectStoreWarning(qPrintable(warning));
        expectStoreError("damaged AccountManager.db set aside as AccountManager.db.damaged-");
        Accounts m;
        m->init();
        const QStringList aside = setAside(dir);
        QCOMPARE(aside.size(), 1);
        QCOMPARE(fileBytes(dir.file(aside.first())), damaged);
        QCOMPARE(modeOf(dir.file(aside.first())), QStringLiteral("600"));
        QCOMPARE(prompt.warnings, QStringList{damagedNotice(aside.first())});
        QVERIFY(m->isStoreUsable());
        QVERIFY(!m->areAccountsWithheld());
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(sqlite(dir.db(), "select group_concat(name) from (select name from account_infos order by rowid)"),
                 QStringLiteral("admin,_admin,root"));
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op1", "1111"))));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='op1'"), QStringLiteral("1"));
    }

    // Something in place of the file that cannot be opened is not the file's
    // damage: it stays, no account is listed and every login is refused.
    void folderInPlaceOfTheFile()
    {
        WorkFolder dir;
        QVERIFY(QDir().mkdir(dir.db()));
        RecordingPrompt prompt;
        expectStoreWarning("unable to open");
        expectStoreError("cannot be read; no account listed");
        Accounts m;
        m->init();
        QVERIFY(!m->isStoreUsable());
        QVERIFY(m->areAccountsWithheld());
        QCOMPARE(listedNames(m.get()), QStringList());
        QCOMPARE(prompt.warnings, QStringList{kWithheldNotice});
        QVERIFY(!m->verifyInfo(operatorAccount("admin", "6835")));
        QVERIFY(!m->verifyInfo(operatorAccount("root", "73596642")));
        expectStoreWarning("not writable");
        QVERIFY(!storedNow([&](AccountManager::Landed told) {
            return m->setValueParamsFromJson({{"autoLogoutTime", 30}}, true, told);
        }));
        QCOMPARE(m->autoLogoutTime, 60);
        QVERIFY(QFileInfo(dir.db()).isDir());
        QVERIFY(setAside(dir).isEmpty());
    }

    // Another program holding the file at start-up is waited for: the
    // accounts are those of the file, not the built-in ones.
    void lockAtStartIsWaitedFor()
    {
        WorkFolder dir;
        QVERIFY(storeOfTheUsers());
        OutsideLock lock;
        QVERIFY(lock.take(dir.db(), 3));
        RecordingPrompt prompt;
        Accounts m;
        m->startupLockWaitMs = 60000;
        m->init();
        QVERIFY(m->isStoreUsable());
        QVERIFY(!m->areAccountsWithheld());
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root", "op1"}));
        QVERIFY(!m->verifyInfo(operatorAccount("admin", "6835")));
        QVERIFY(m->verifyInfo(operatorAccount("admin", "4321")));
        QVERIFY(prompt.warnings.isEmpty());
        QVERIFY(lock.released());
    }

    // A lock that outlasts the wait: no account, every login refused (the
    // built-in passwords too), the operator told, the file untouched; the
    // next start reads it.
    void lockThatStaysWithholdsTheAccounts()
    {
        WorkFolder dir;
        QVERIFY(storeOfTheUsers());
        const QByteArray before = fileBytes(dir.db());
        {
            FileLock lock(dir.db());
            QVERIFY(lock.ok());
            RecordingPrompt prompt;
            expectStoreWarning("unreadable");
            expectStoreError("stayed locked by another program; no account listed");
            Accounts m;
            m->startupLockWaitMs = 200;
            m->init();
            QVERIFY(m->areAccountsWithheld());
            QVERIFY(!m->isStoreUsable());
            QCOMPARE(listedNames(m.get()), QStringList());
            QCOMPARE(prompt.warnings, QStringList{kWithheldNotice});
            for (const auto& [name, password] : {std::pair<const char*, const char*>{"admin", "6835"},
                                                 {"admin", "4321"}, {"_admin", "6835"}, {"root", "73596642"},
                                                 {"op1", "1111"}})
                QVERIFY2(!m->verifyInfo(operatorAccount(name, password)), name);
            // A guarded operation's fixed-password login takes no built-in password.
            QStringList placeholders;
            DialogScript script;
            script.expect<AccountStaticPasswordDlg>("static", [](AccountStaticPasswordDlg* d) {
                d->passwordEdit()->setText("73596642");
                d->confirmButton()->click();
            });
            script.expect<AccountStaticPasswordDlg>("still open", [&](AccountStaticPasswordDlg* d) {
                placeholders << d->passwordEdit()->placeholderText();
                d->cancelButton()->click();
            });
            script.start();
            QVERIFY(!m->login(specialFeatures, false));
            script.stop();
            QVERIFY2(script.errors.isEmpty(), qPrintable(script.errors.join('\n')));
            QVERIFY(script.done());
            QCOMPARE(placeholders, QStringList{QStringLiteral("密码错误，请重新输入")});
            QCOMPARE(m->curAccountInfo.accounttype, 0);
        }
        QCOMPARE(fileBytes(dir.db()), before);
        Accounts m;
        m->init();
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root", "op1"}));
        QVERIFY(m->verifyInfo(operatorAccount("admin", "4321")));
    }

    void filePermissions_data()
    {
        QTest::addColumn<bool>("olderFile");
        QTest::newRow("first start") << false;
        QTest::newRow("older file readable by all") << true;
    }
    // The file holds every password hash: readable by the program's user alone.
    void filePermissions()
    {
        QFETCH(bool, olderFile);
        WorkFolder dir;
        if (olderFile) {
            QVERIFY(writeFile(dir.db(), QString::fromLatin1(kTables)));
            QVERIFY(QFile::setPermissions(dir.db(), QFileDevice::ReadOwner | QFileDevice::WriteOwner
                                                        | QFileDevice::ReadGroup | QFileDevice::ReadOther));
            QCOMPARE(modeOf(dir.db()), QStringLiteral("644"));
        }
        Accounts m;
        m->init();
        QVERIFY(m->isStoreUsable());
        QCOMPARE(modeOf(dir.db()), QStringLiteral("600"));
        QCOMPARE(listedNames(m.get()), QStringList({"admin", "_admin", "root"}));
    }

    void storedHashIterations_data()
    {
        QTest::addColumn<int>("iterations");
        QTest::addColumn<bool>("accepted");
        QTest::newRow("the program's count") << 4096 << true;
        QTest::newRow("one") << 1 << false;
        QTest::newRow("more") << 5000 << false;
    }
    // Only the iteration count the program writes is computed: a changed
    // count in the file cannot hold a login for seconds.
    void storedHashIterations()
    {
        QFETCH(int, iterations);
        QFETCH(bool, accepted);
        WorkFolder dir;
        {
            Accounts m;
            m->init();
        }
        const QString hash = pythonHash("2468", iterations);
        QVERIFY2(hash.startsWith("pbkdf2:"), qPrintable(hash));
        QVERIFY(writeFile(dir.db(), "UPDATE account_infos SET password='" + hash + "' WHERE name='admin';"));
        Accounts m;
        m->init();
        QCOMPARE(m->getAccountInfoFromName("admin").password, hash); // kept, not taken for a clear password
        QCOMPARE(m->verifyInfo(operatorAccount("admin", "2468")), accepted);
        QVERIFY(!m->verifyInfo(operatorAccount("admin", "2469")));
    }

    // The text shown while nobody is logged in names no account.
    void reservedNameRefused()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(!storedNow([&](AccountManager::Landed told) {
            return m->addAccountInfo(operatorAccount("未登录", "1111"), told);
        }));
        QVERIFY(!m->isAccountInfoExistForName("未登录"));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='未登录'"), QStringLiteral("0"));
    }

    void lockedFileKeepsMemory()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op1", "1111"))));
        const QString storedBefore = sqlite(dir.db(), "select password || specialValue from account_infos where name='op1'");
        {
            FileLock lock(dir.db());
            QVERIFY(lock.ok());
            expectStoreWarning("failed to (start transaction|read an account|update an account|commit)");
            QVERIFY(!storedNow([&](AccountManager::Landed told) {
                return m->modifyAccountInfoAliasAndPassword("op1", "Other", "2222", told);
            }));
            expectStoreWarning("failed to (start transaction|insert or update record|commit)");
            QVERIFY(!storedNow([&](AccountManager::Landed told) {
                return m->addAccountInfo(operatorAccount("op2", "2222"), told);
            }));
            expectStoreWarning("failed to (start transaction|read parameters|insert or update|commit)");
            QVERIFY(!storedNow([&](AccountManager::Landed told) {
                return m->setFeatureParamsFromJson({{"isPswAddTemp", false}, {"isUseFace", true}}, true, told);
            }));
            expectStoreWarning("failed to delete account");
            QVERIFY(!storedNow([&](AccountManager::Landed told) {
                return m->deleteAccountInfo("op1", told);
            }));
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
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op1", "1111"))));
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("op2", "2222"))));
        // The clear password given to addAccountInfo is stored hashed.
        const QString op1Stored = sqlite(dir.db(), "select password from account_infos where name='op1'");
        QVERIFY2(kHashForm.match(op1Stored).hasMatch(), qPrintable(op1Stored));

        // An existing name changes neither the list nor the file.
        AccountInfo again = operatorAccount("op1", "9999");
        again.alias = "changed";
        QVERIFY(!storedNow([&](AccountManager::Landed told) {
            return m->addAccountInfo(again, told);
        }));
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
        QVERIFY(storeNow(m->modifyAccountInfoPassword("op1", "3333")));
        QVERIFY(PasswordHash::check("3333", m->curAccountInfo.password));
        QVERIFY(storeNow(m->setAccuntPermission("op1", withoutRetrain(m->curAccountInfo.permissions))));
        QVERIFY(m->curAccountInfo.getPermissionByObjectName("retrain"));
        QVERIFY(!m->getAccountInfoFromName("op1").getPermissionByObjectName("retrain"));
        QVERIFY(!m->getAccuntPermission("op1").isEmpty());
        QVERIFY(m->getAccuntPermission("nobody").isEmpty());
        const QJsonObject stored = jsonOf(sqlite(dir.db(), "select specialValue from account_infos where name='op1'"));
        AccountInfo fromFile = operatorAccount("x", "");
        fromFile.updateAllPermission(stored);
        QVERIFY(!fromFile.getPermissionByObjectName("retrain"));

        QVERIFY(storeNow(m->modifyAccountInfoAlias("op1", "Anna")));
        QCOMPARE(m->curAccountInfo.alias, QStringLiteral("Anna"));
        QVERIFY(storeNow(m->modifyAccountInfoFaceData("op1", {1.0, 2.0})));
        QCOMPARE(m->curAccountInfo.faceData, QVector<double>({1.0, 2.0}));
        QVERIFY(m->modifyAccountInfoLoginTime("op1", "2026-03-02 08:00:00"));
        QVERIFY(m->curAccountInfo.lastlogintime.isEmpty());
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(sqlite(dir.db(), "select lastlogintime from account_infos where name='op1'"),
                 QStringLiteral("2026-03-02 08:00:00"));

        // Deleting: an unknown name does nothing; a listed one goes from list and file.
        QVERIFY(!storedNow([&](AccountManager::Landed told) {
            return m->deleteAccountInfo("nobody", told);
        }));
        QVERIFY(storeNow(m->deleteAccountInfo("op2")));
        QVERIFY(!m->isAccountInfoExistForName("op2"));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='op2'"), QStringLiteral("0"));
    }

    // Bob's deletion is asked and bob logs in before it has landed (its
    // landing is told on this thread, so he is still listed): refused, by
    // password and by face, then and after it landed; the file never holds
    // him again, and a restart does not list him.
    void deletedAccountLogsInNoMore_data()
    {
        QTest::addColumn<bool>("byFace");
        QTest::newRow("password") << false;
        QTest::newRow("face") << true;
    }
    void deletedAccountLogsInNoMore()
    {
        QFETCH(bool, byFace);
        WorkFolder dir;
        const QVector<double> face(128, 0.25);
        {
            Accounts m;
            m->init();
            QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
            QVERIFY(storeNow(m->modifyAccountInfoFaceData("bob", face)));
            const auto logsIn = [&] {
                AccountInfo who;
                return byFace ? m->verifyFaceData(face, who) && who.name == "bob"
                              : m->verifyInfo(operatorAccount("bob", "1111"));
            };
            QVERIFY(logsIn());
            QVERIFY(m->settleWrites(30000));
            int deleted = -1;
            QVERIFY(m->deleteAccountInfo("bob", [&deleted](bool stored) { deleted = stored ? 1 : 0; }));
            QVERIFY(m->isAccountInfoExistForName("bob"));
            QVERIFY(!logsIn());
            QVERIFY(!m->getAccountNames(Operator).contains("bob"));
            QVERIFY(m->settleWrites(30000));
            QCOMPARE(deleted, 1);
            QVERIFY(!m->isAccountInfoExistForName("bob"));
            QVERIFY(!logsIn());
            QVERIFY(m->settleWrites(30000));
            QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='bob'"), QStringLiteral("0"));
        }
        Accounts m;
        m->init();
        QVERIFY(!m->isAccountInfoExistForName("bob"));
        QVERIFY(!m->verifyInfo(operatorAccount("bob", "1111")));
    }

    // A refused deletion gives the account back to the login.
    void refusedDeletionLeavesTheLogin()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        {
            FileLock lock(dir.db());
            QVERIFY(lock.ok());
            expectStoreWarning("failed to delete account");
            QVERIFY(m->deleteAccountInfo("bob"));
            QVERIFY(!m->verifyInfo(operatorAccount("bob", "1111")));
            QVERIFY(m->settleWrites(30000));
        }
        QVERIFY(m->verifyInfo(operatorAccount("bob", "1111")));
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='bob'"), QStringLiteral("1"));
    }

    // Another program removed bob's row while the list still holds him: no
    // write of his makes the row anew; an operator's change is told refused
    // and leaves the list as it was.
    void noWriteBringsBackARowThatIsGone_data()
    {
        QTest::addColumn<QString>("write");
        for (const char* w : {"login time", "password", "alias", "face", "permissions"})
            QTest::newRow(w) << QString::fromLatin1(w);
    }
    void noWriteBringsBackARowThatIsGone()
    {
        QFETCH(QString, write);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        QVERIFY(writeFile(dir.db(), "DELETE FROM account_infos WHERE name='bob';"));
        expectStoreWarning("account bob is not in the file");
        if (write == "login time") {
            QVERIFY(m->verifyInfo(operatorAccount("bob", "1111")));
            QVERIFY(m->settleWrites(30000));
        } else {
            QVERIFY(!storedNow([&](AccountManager::Landed told) { return makeChange(m.get(), write, told); }));
            QVERIFY(!inMemory(m.get(), write));
        }
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='bob'"), QStringLiteral("0"));
    }

    // An account added under a name whose row another program put in the
    // file is refused, the row left as it is.
    void addNeverWritesOverARow()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->settleWrites(30000));
        const QString theirs = PasswordHash::make("5555");
        QVERIFY(writeFile(dir.db(), "INSERT INTO account_infos VALUES('carl', '1', '" + theirs + "', '', '');"));
        expectStoreWarning("failed to insert or update record");
        QVERIFY(!storedNow([&](AccountManager::Landed told) {
            return m->addAccountInfo(operatorAccount("carl", "1111"), told);
        }));
        QVERIFY(!m->isAccountInfoExistForName("carl"));
        QCOMPARE(sqlite(dir.db(), "select password from account_infos where name='carl'"), theirs);
    }

    // Another program holds the file's lock until the first change is told
    // refused; the second, handed over right after it, is stored once the
    // lock is let go. The file and the list hold the second alone.
    void refusedChangeIsNotStoredByTheNextOne_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::newRow("password, then alias") << "password" << "alias";
        QTest::newRow("alias, then password") << "alias" << "password";
        QTest::newRow("permissions, then face") << "permissions" << "face";
        QTest::newRow("logout time, then camera exposure") << "logout time" << "camera exposure";
        QTest::newRow("logout time, then face login") << "logout time" << "face login";
    }
    void refusedChangeIsNotStoredByTheNextOne()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        for (const QString& what : {first, second}) {
            QVERIFY2(!inFile(dir.db(), what), qPrintable(what));
            QVERIFY2(!inMemory(m.get(), what), qPrintable(what));
        }
        OutsideLock lock;
        QVERIFY(lock.hold(dir.db()));
        int firstTold = -1;
        int secondTold = -1;
        expectStoreWarning("failed to (read|update|start transaction|commit)");
        QVERIFY(makeChange(m.get(), first, [&firstTold](bool stored) { firstTold = stored ? 1 : 0; }));
        QVERIFY(makeChange(m.get(), second, [&secondTold](bool stored) { secondTold = stored ? 1 : 0; }));
        QTRY_VERIFY_WITH_TIMEOUT(firstTold != -1, 30000);
        QCOMPARE(firstTold, 0);
        QVERIFY(lock.release());
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(secondTold, 1);
        QVERIFY2(!inFile(dir.db(), first), "a change told refused is in the file");
        QVERIFY2(!inMemory(m.get(), first), "a change told refused is in the list");
        QVERIFY(inFile(dir.db(), second));
        QVERIFY(inMemory(m.get(), second));
    }

    // A deletion the lock of another program refuses says so in the log,
    // with the database's own reason.
    void deletionRefusedByALockSaysWhy()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        OutsideLock lock;
        QVERIFY(lock.hold(dir.db()));
        expectStoreWarning("failed to delete account: .*database is locked");
        int told = -1;
        QVERIFY(m->deleteAccountInfo("bob", [&told](bool stored) { told = stored ? 1 : 0; }));
        QVERIFY(m->settleWrites(30000));
        QVERIFY(lock.release());
        QCOMPARE(told, 0);
        QVERIFY(m->isAccountInfoExistForName("bob"));
        QCOMPARE(sqlite(dir.db(), "select count(*) from account_infos where name='bob'"), QStringLiteral("1"));
    }

    // The value dialog is saved with an automatic logout of 30 s while
    // another program holds the file; reopened, it shows what is on its way,
    // and the operator confirms it with `second`. The file holds what the
    // operator was told: the second save, when it is told stored; neither,
    // when the first is refused (the second stood on what it showed).
    void saveShowsAndStandsOnTheChangesOnTheirWay_data()
    {
        QTest::addColumn<QJsonObject>("second");
        QTest::addColumn<bool>("firstRefused");
        QTest::addColumn<QJsonObject>("stored");
        const QJsonObject back{{"isUseFace", false}, {"isUsePWD", true}, {"autoLogoutTime", 60}};
        const QJsonObject faceOn{{"isUseFace", true}, {"isUsePWD", true}, {"autoLogoutTime", 30}};
        QTest::newRow("set back to 60") << back << false << back;
        QTest::newRow("face login switched on as well") << faceOn << false << faceOn;
        QTest::newRow("set back to 60, the first refused") << back << true << back;
        QTest::newRow("face login switched on, the first refused") << faceOn << true << back;
    }
    void saveShowsAndStandsOnTheChangesOnTheirWay()
    {
        QFETCH(QJsonObject, second);
        QFETCH(bool, firstRefused);
        QFETCH(QJsonObject, stored);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(m->settleWrites(30000));
        const QJsonObject thirty{{"isUseFace", false}, {"isUsePWD", true}, {"autoLogoutTime", 30}};
        OutsideLock lock;
        QVERIFY(lock.hold(dir.db()));
        int firstTold = -1;
        int secondTold = -1;
        QVERIFY(m->setValueParamsFromJson(thirty, true, [&firstTold](bool s) { firstTold = s ? 1 : 0; }));
        QCOMPARE(m->getValueParamsToJson(), thirty);
        QCOMPARE(m->autoLogoutTime, 60); // in force once stored
        QVERIFY(m->setValueParamsFromJson(second, true, [&secondTold](bool s) { secondTold = s ? 1 : 0; }));
        QCOMPARE(m->getValueParamsToJson(), second);
        if (firstRefused) {
            expectStoreWarning("failed to (read|update|start transaction|commit|insert)");
            if (second != stored)
                expectStoreWarning("parameters not stored: valueParams would hold autoLogoutTime 60 where the dialog showed 30");
            QTRY_VERIFY_WITH_TIMEOUT(firstTold != -1, 30000);
        }
        QVERIFY(lock.release());
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(firstTold, firstRefused ? 0 : 1);
        QCOMPARE(secondTold, second == stored ? 1 : 0);
        QCOMPARE(jsonOf(sqlite(dir.db(), "select value from account_params where name='valueParams'")), stored);
        QCOMPARE(m->getValueParamsToJson(), stored);
        QCOMPARE(m->autoLogoutTime, stored.value("autoLogoutTime").toInt());
        QCOMPARE(jsonOf(sqlite(dir.db(), "select value from account_params where name='featrueParams'"))
                     .value("isUseFace"),
                 stored.value("isUseFace"));
    }

    // A face and its picture in one write: stored together, or, when the
    // row or its commit is refused (another program's write lock, or its
    // read that no commit can pass), neither, the picture of before back in
    // place. Nothing is left beside the pictures.
    void facePictureGoesWithItsRow_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<bool>("older");
        QTest::addColumn<QString>("obstacle");
        QTest::addColumn<bool>("stored");
        QTest::newRow("registered") << "register" << false << "none" << true;
        QTest::newRow("registered over an older one") << "register" << true << "none" << true;
        QTest::newRow("removed") << "remove" << true << "none" << true;
        QTest::newRow("registered, the row refused") << "register" << true << "write lock" << false;
        QTest::newRow("registered, the commit refused") << "register" << true << "read lock" << false;
        QTest::newRow("registered, none before, the commit refused") << "register" << false << "read lock" << false;
        QTest::newRow("removed, the commit refused") << "remove" << true << "read lock" << false;
    }
    void facePictureGoesWithItsRow()
    {
        QFETCH(QString, change);
        QFETCH(bool, older);
        QFETCH(QString, obstacle);
        QFETCH(bool, stored);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        const QString folder = dir.file("account");
        const QString picture = dir.file("account/bob.bmp");
        QVERIFY(QDir().mkpath(folder));
        QVector<double> oldFace;
        QByteArray oldBytes;
        if (older) {
            QImage old(40, 30, QImage::Format_RGB888);
            old.fill(Qt::red);
            QVERIFY(old.save(picture, "BMP"));
            oldBytes = fileBytes(picture);
            oldFace = QVector<double>(128, 0.5);
            QVERIFY(storeNow(m->modifyAccountInfoFaceData("bob", oldFace)));
        }
        QImage fresh(64, 48, QImage::Format_RGB888);
        fresh.fill(Qt::green);
        const QVector<double> newFace = change == "register" ? QVector<double>(128, 0.25) : QVector<double>();
        const AccountManager::WriteSteps steps = change == "register" ? FacePictureChange::replacing("bob", newFace, fresh)
                                                                      : FacePictureChange::removing("bob");

        OutsideLock lock;
        if (obstacle == "write lock")
            QVERIFY(lock.hold(dir.db()));
        else if (obstacle == "read lock")
            QVERIFY(lock.read(dir.db()));
        if (!stored)
            expectStoreWarning("failed to (read an account|update an account|start transaction|commit)");
        int told = -1;
        QVERIFY(m->modifyAccountInfoFaceData("bob", newFace, [&told](bool s) { told = s ? 1 : 0; }, steps));
        QVERIFY(m->settleWrites(30000));
        if (obstacle != "none")
            QVERIFY(lock.release());

        QCOMPARE(told, stored ? 1 : 0);
        const QVector<double> face = stored ? newFace : oldFace;
        QCOMPARE(m->getAccountInfoFromName("bob").faceData, face);
        QCOMPARE(storedBob(dir.db()).faceData, face);
        if (stored && change == "register") {
            QImage written(picture);
            QCOMPARE(written.size(), fresh.size());
            QCOMPARE(written.pixelColor(10, 10), QColor(Qt::green));
        } else if (older && !stored) {
            QCOMPARE(fileBytes(picture), oldBytes);
        } else {
            QVERIFY(!QFileInfo::exists(picture));
        }
        const QStringList expected = QFileInfo::exists(picture) ? QStringList{"bob.bmp"} : QStringList();
        QCOMPARE(QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot), expected);
    }

    // An account's picture goes with its row: an account added later under
    // the name has no face and finds no picture; a deletion the file refuses
    // keeps both.
    void deletionTakesThePicture_data()
    {
        QTest::addColumn<bool>("stored");
        QTest::newRow("deleted") << true;
        QTest::newRow("the deletion refused") << false;
    }
    void deletionTakesThePicture()
    {
        QFETCH(bool, stored);
        WorkFolder dir;
        Accounts m;
        m->init();
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
        QVERIFY(QDir().mkpath(dir.file("account")));
        const QString picture = dir.file("account/bob.bmp");
        QImage face(64, 48, QImage::Format_RGB888);
        face.fill(Qt::green);
        const QVector<double> values(128, 0.25);
        QVERIFY(storeNow(m->modifyAccountInfoFaceData("bob", values, {}, FacePictureChange::replacing("bob", values, face))));
        QVERIFY(QFileInfo::exists(picture));

        OutsideLock lock;
        if (!stored) {
            QVERIFY(lock.read(dir.db()));
            expectStoreWarning("failed to (delete an account|start transaction|commit)");
        }
        int told = -1;
        QVERIFY(m->deleteAccountInfo("bob", [&told](bool s) { told = s ? 1 : 0; }));
        QVERIFY(m->settleWrites(30000));
        if (!stored)
            QVERIFY(lock.release());
        QCOMPARE(told, stored ? 1 : 0);
        QCOMPARE(QFileInfo::exists(picture), !stored);
        if (!stored)
            return;
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "2222"))));
        QVERIFY(m->getAccountInfoFromName("bob").faceData.isEmpty());
        QVERIFY(!QFileInfo::exists(picture));
    }

    // A picture an earlier account of the name left (its removal refused, or
    // its row set aside with a damaged file) goes before an account added
    // under the name is stored: the new account never shows it. Something
    // there that is no picture refuses the add.
    void anAddedAccountFindsNoLeftPicture_data()
    {
        QTest::addColumn<bool>("aPicture");
        QTest::newRow("a picture left") << true;
        QTest::newRow("a folder in its place") << false;
    }
    void anAddedAccountFindsNoLeftPicture()
    {
        QFETCH(bool, aPicture);
        WorkFolder dir;
        Accounts m;
        m->init();
        const QString picture = dir.file("account/bob.bmp");
        if (aPicture) {
            QImage face(64, 48, QImage::Format_RGB888);
            face.fill(Qt::green);
            QVERIFY(QDir().mkpath(dir.file("account")));
            QVERIFY(face.save(picture, "BMP"));
        } else {
            QVERIFY(QDir().mkpath(picture));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("is not a picture file"));
        }
        int told = -1;
        QVERIFY(m->addAccountInfo(operatorAccount("bob", "1111"), [&told](bool s) { told = s ? 1 : 0; }));
        QVERIFY(m->settleWrites(30000));
        QCOMPARE(told, aPicture ? 1 : 0);
        QCOMPARE(m->isAccountInfoExistForName("bob"), aPicture);
        QCOMPARE(QFileInfo::exists(picture), !aPicture);
    }

    // The longest name that makes a picture name (255 bytes with ".bmp")
    // gets its face and picture: nothing set aside on the way needs more.
    void facePictureOfTheLongestName()
    {
        WorkFolder dir;
        Accounts m;
        m->init();
        const QString name(251, QLatin1Char('x'));
        QVERIFY(storeNow(m->addAccountInfo(operatorAccount(name, "1111"))));
        QImage fresh(64, 48, QImage::Format_RGB888);
        fresh.fill(Qt::green);
        QVERIFY(storedNow([&](AccountManager::Landed told) {
            const QVector<double> face(128, 0.25);
            return m->modifyAccountInfoFaceData(name, face, told, FacePictureChange::replacing(name, face, fresh));
        }));
        QCOMPARE(QImage(dir.file("account/" + name + ".bmp")).size(), fresh.size());
        QCOMPARE(QDir(dir.file("account")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot),
                 QStringList{name + ".bmp"});
    }

    // A power cut at every step of a face registration and a removal, and a
    // disk that refuses the picture's placing once the commit has answered:
    // after the restart the face values and the picture are both the ones
    // before or both the new ones, as the row's commit decided, and nothing
    // is left beside the picture.
    void faceChangeCutAtEveryStep_data()
    {
        QTest::addColumn<QString>("change");
        QTest::addColumn<QString>("step");
        QTest::addColumn<bool>("committed");
        const QList<QPair<const char*, bool>> steps{{"before the picture's write", false},
                                                    {"after the picture's write", false},
                                                    {"with the rows written, before the commit", false},
                                                    {"at the commit", false},
                                                    {"after the commit", true},
                                                    {"after the picture is placed", true},
                                                    {"the placing refused by the disk", true}};
        for (const char* change : {"registered", "registered over an older one", "removed"})
            for (const auto& step : steps)
                QTest::newRow(qPrintable(QStringLiteral("%1: %2").arg(QLatin1String(change), QLatin1String(step.first))))
                    << change << step.first << step.second;
    }
    void faceChangeCutAtEveryStep()
    {
        QFETCH(QString, change);
        QFETCH(QString, step);
        QFETCH(bool, committed);
        DiskDoor::install();
        QTemporaryDir cuts;
        QVERIFY(cuts.isValid());
        const QString cut = cuts.filePath(QStringLiteral("cut"));
        const QVector<double> oldFace = change == "registered" ? QVector<double>() : QVector<double>(128, 0.5);
        const QVector<double> newFace = change == "removed" ? QVector<double>() : QVector<double>(128, 0.25);
        {
            WorkFolder dir;
            Accounts m;
            m->init();
            QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
            if (!oldFace.isEmpty())
                QVERIFY(storedNow([&](AccountManager::Landed told) {
                    return m->modifyAccountInfoFaceData("bob", oldFace, told,
                                                        FacePictureChange::replacing("bob", oldFace, facePicture(false)));
                }));

            std::atomic<int> cutsTaken{0};
            const auto cutNow = [&] {
                QString error;
                if (DiskDoor::cut(dir.path(), cut, &error))
                    ++cutsTaken;
                else
                    qWarning().noquote() << "power cut not taken:" << error;
            };
            // The cuts between the write's steps, on the writer's thread.
            const auto cutAt = [&](const char* at) {
                if (step == QLatin1String(at))
                    cutNow();
            };
            const AccountManager::WriteSteps own = newFace.isEmpty()
                                                       ? FacePictureChange::removing("bob")
                                                       : FacePictureChange::replacing("bob", newFace, facePicture(true));
            AccountManager::WriteSteps steps;
            steps.before = [&, own] {
                cutAt("before the picture's write");
                const bool ready = !own.before || own.before();
                cutAt("after the picture's write");
                return ready;
            };
            steps.after = [&, own](bool stored) {
                cutAt("after the commit");
                if (own.after)
                    own.after(stored);
                cutAt("after the picture is placed");
            };
            // The cuts within the transaction, at the door.
            std::unique_ptr<DiskDoor::Hold> hold;
            std::unique_ptr<DiskDoor::Refuse> refuse;
            if (step == "with the rows written, before the commit")
                hold.reset(new DiskDoor::Hold(QStringLiteral("AccountManager.db-journal")));
            else if (step == "at the commit")
                hold.reset(new DiskDoor::Hold(QStringLiteral("AccountManager.db-journal"), DiskDoor::Meets::Syncs));
            else if (step == "the placing refused by the disk")
                refuse.reset(new DiskDoor::Refuse(QStringLiteral("bob.bmp"), EIO));
            if (refuse)
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^face registration: the picture "));

            int told = -1;
            QVERIFY(m->modifyAccountInfoFaceData("bob", newFace, [&told](bool s) { told = s ? 1 : 0; }, steps));
            if (hold) {
                QVERIFY(hold->waitEntered(30000));
                cutNow();
                hold->letGo();
            }
            QVERIFY(m->settleWrites(30000));
            QCOMPARE(told, 1);
            if (refuse) {
                QVERIFY(refuse->refused() > 0);
                cutNow();
                refuse.reset();
            }
            QCOMPARE(cutsTaken.load(), 1);
        }

        // The restart, on the files the power cut left.
        const QString old = QDir::currentPath();
        const auto back = qScopeGuard([&old] { QDir::setCurrent(old); });
        QVERIFY(QDir::setCurrent(cut));
        Accounts m;
        m->init();
        QVERIFY(m->settleWrites(30000));
        const QString picture = QStringLiteral("account/bob.bmp");
        const auto state = [](const QString& which) { return QStringLiteral("%1 face, %1 picture").arg(which); };
        const QString before = state(oldFace.isEmpty() ? QStringLiteral("no") : QStringLiteral("old"));
        const QString after = state(newFace.isEmpty() ? QStringLiteral("no") : QStringLiteral("new"));
        const QString now = faceState(m->getAccountInfoFromName("bob").faceData, oldFace, newFace, picture);
        QVERIFY2(now == (committed ? after : before),
                 qPrintable(QStringLiteral("after the restart: %1; before the change: %2, after it: %3")
                                .arg(now, before, after)));
        const QStringList left = QDir(QStringLiteral("account")).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot);
        QCOMPARE(left, QFileInfo::exists(picture) ? QStringList{"bob.bmp"} : QStringList());
    }

    // A start keeps the picture of every face its file holds, and removes
    // the pictures no stored face goes with: an account deleted, a face
    // cleared without its picture. Files that are no picture of the folder's
    // own (another name, a folder, a link) stay. A start that sets a damaged
    // file aside keeps every picture: the rows they go with are set aside too.
    // A start without the file makes it anew, with no row that names a face:
    // every picture goes.
    void startSettlesFacePictures_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("the file read") << QStringLiteral("read");
        QTest::newRow("the file damaged and set aside") << QStringLiteral("damaged");
        QTest::newRow("no file") << QStringLiteral("none");
    }
    void startSettlesFacePictures()
    {
        QFETCH(QString, file);
        const bool damaged = file == QLatin1String("damaged");
        WorkFolder dir;
        {
            Accounts m;
            m->init();
            for (const char* name : {"bob", "carl", "dora", "emil"}) {
                const QVector<double> face(128, 0.5);
                QVERIFY(storeNow(m->addAccountInfo(operatorAccount(name, "1111"))));
                QVERIFY(storedNow([&](AccountManager::Landed told) {
                    return m->modifyAccountInfoFaceData(name, face, told,
                                                        FacePictureChange::replacing(name, face, facePicture(true)));
                }));
            }
            QVERIFY(storeNow(m->deleteAccountInfo("dora")));
            QVERIFY(storeNow(m->modifyAccountInfoFaceData("emil", {})));
        }
        // A power cut between the deletion's commit and its picture's removal.
        QVERIFY(!QFileInfo::exists(dir.file("account/dora.bmp")));
        QVERIFY(facePicture(true).save(dir.file("account/dora.bmp"), "BMP"));
        QFile notes(dir.file("account/notes.txt"));
        QVERIFY(notes.open(QIODevice::WriteOnly));
        notes.close();
        QVERIFY(QDir().mkpath(dir.file("account/folder.bmp")));
        QVERIFY(QFile::link("bob.bmp", dir.file("account/link.bmp")));
        RecordingPrompt prompt;
        if (damaged) {
            QVERIFY(writeNoise(dir.db()));
            expectStoreWarning("unreadable");
            expectStoreError("damaged AccountManager.db set aside as AccountManager.db.damaged-");
        }
        if (file == QLatin1String("none"))
            QVERIFY(QFile::remove(dir.db()));
        Accounts m;
        m->init();
        QVERIFY(m->settleWrites(30000));
        QStringList expected{"folder.bmp", "link.bmp", "notes.txt"};
        if (file != QLatin1String("none"))
            expected << "bob.bmp" << "carl.bmp";
        if (damaged)
            expected << "dora.bmp" << "emil.bmp";
        expected.sort();
        // System: a link whose target went is listed too.
        QCOMPARE(QDir(dir.file("account"))
                     .entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name),
                 expected);
        if (file != QLatin1String("none"))
            QCOMPARE(pictureState(dir.file("account/bob.bmp")), QStringLiteral("new"));
    }

    // A change that is not handed over keeps why, for the box that tells it.
    void changeNotHandedOverSaysWhy_data()
    {
        QTest::addColumn<QString>("situation");
        QTest::addColumn<int>("why");
        QTest::newRow("an account that is not there") << "unknown" << int(AccountManager::Refusal::NoAccount);
        QTest::newRow("a name that is taken") << "taken" << int(AccountManager::Refusal::AccountExists);
        QTest::newRow("an account being deleted") << "deleting" << int(AccountManager::Refusal::DeletionUnderWay);
        QTest::newRow("a file that could not be read") << "unreadable" << int(AccountManager::Refusal::NotWritable);
    }
    void changeNotHandedOverSaysWhy()
    {
        QFETCH(QString, situation);
        QFETCH(int, why);
        WorkFolder dir;
        if (situation == "unreadable") {
            QVERIFY(QDir().mkdir(dir.db()));
            expectStoreWarning("unable to open");
            expectStoreError("cannot be read; no account listed");
            expectStoreWarning("not writable");
        }
        RecordingPrompt prompt;
        Accounts m;
        m->init();
        QVERIFY(m->settleWrites(30000));
        OutsideLock lock;
        bool handedOver = true;
        if (situation == "unknown") {
            handedOver = m->modifyAccountInfoAlias("nobody", "x");
        } else if (situation == "taken") {
            handedOver = m->addAccountInfo(operatorAccount("admin", "1111"));
        } else if (situation == "deleting") {
            QVERIFY(storeNow(m->addAccountInfo(operatorAccount("bob", "1111"))));
            QVERIFY(lock.hold(dir.db()));
            QVERIFY(m->deleteAccountInfo("bob"));
            handedOver = m->modifyAccountInfoPassword("bob", "2222");
            QVERIFY(lock.release());
        } else {
            handedOver = m->setValueParamsFromJson({{"autoLogoutTime", 30}}, true);
        }
        QVERIFY(!handedOver);
        QCOMPARE(int(m->lastRefusal()), why);
        QVERIFY(m->settleWrites(30000));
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
        QVERIFY(storeNow(m->setValueParamsFromJson(input, true)));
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
            QVERIFY(storeNow(m->setCameraParamsFromJson({{"exposeTime", 100}, {"gamma", "x"}, {"sharp", 7}}, true)));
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
