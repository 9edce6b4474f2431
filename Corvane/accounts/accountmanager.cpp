#include "accountmanager.h"

#include "accountmanagerdlg.h"
#include "cameramanager.h"
#include "commonWidget.h"
#include "facerecognize.h"
#include "miscfunc.h"
#include "parametermanager.h"
#include "passwordhash.h"
#include "sqlitecode.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <limits>

AccountManager* AccountManager::_instance = nullptr;
const char* const AccountManager::kFileName = "AccountManager.db";
const char* const AccountManager::kConnectionName = "AccountManager";

namespace {
const QString kInfoTable = QStringLiteral("account_infos");
const QString kParamTable = QStringLiteral("account_params");
// Once the file is read, a lock held by another program must not stall the
// GUI thread for long.
constexpr int kBusyWaitMs = 1000;

using StoreRead = AccountManager::StoreRead;

// What a failed statement says about the file, by SQLite's primary result
// code: a lock is waited out, damage is set aside, anything else (access,
// I/O, memory) leaves the file alone.
StoreRead readFailure(const QSqlError& error)
{
    using namespace SqliteCode;
    bool ok = false;
    const int code = primary(error, &ok);
    if (!ok)
        return StoreRead::Unavailable;
    switch (code) {
    case Busy:
    case Locked: return StoreRead::Locked;
    case Error:
    case Corrupt:
    case Mismatch:
    case Format:
    case NotADb: return StoreRead::Damaged;
    default: return StoreRead::Unavailable;
    }
}

StoreRead createTable(QSqlDatabase& db, const QString& statement)
{
    QSqlQuery q(db);
    if (!q.exec(statement)) {
        qWarning() << "account store: failed to create table:" << q.lastError().text();
        return readFailure(q.lastError());
    }
    return StoreRead::Read;
}

StoreRead createAccountInfoTable(QSqlDatabase& db)
{
    return createTable(db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, accounttype TEXT, "
                                          "password TEXT, lastlogintime TEXT, specialValue TEXT)")
                               .arg(kInfoTable));
}

StoreRead createAccountParamTable(QSqlDatabase& db)
{
    return createTable(
        db, QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, value TEXT, reserve TEXT)")
                .arg(kParamTable));
}

// The file holds every password hash: readable by the program's user alone.
constexpr QFileDevice::Permissions kPrivateFile = QFileDevice::ReadOwner | QFileDevice::WriteOwner;

// The mode bits of the file (owner, group, others), without the flags Qt adds
// for the user running the program.
QFileDevice::Permissions fileMode(const QFileInfo& info)
{
    constexpr QFileDevice::Permissions kModeBits(0x7077);
    return info.permissions() & kModeBits;
}

// A missing file is made empty with its private mode before SQLite fills it;
// an existing one gets that mode, unless it has it already: a start writes
// nothing that is as it should be (setting a mode waits for a stalled disk).
// False when there was no file.
bool makeFilePrivate(const QString& path)
{
    const QFileInfo info(path);
    if (info.exists()) {
        if (info.isFile() && fileMode(info) != kPrivateFile && !QFile::setPermissions(path, kPrivateFile))
            qWarning().noquote() << "account store: cannot make" << path << "private";
        return true;
    }
    QFile file(path);
    if (file.open(QIODevice::WriteOnly))
        file.setPermissions(kPrivateFile);
    return false;
}

// Members named by the JSON keys: a key of the wrong type leaves the member.
void takeInt(const QJsonObject& o, const char* key, int& member)
{
    const QJsonValue v = o.value(QLatin1String(key));
    if (!v.isDouble())
        return;
    const double d = v.toDouble();
    if (d >= double(std::numeric_limits<int>::min()) && d <= double(std::numeric_limits<int>::max()))
        member = int(d);
}

// One stored parameter: its JSON key and the member it fills, a flag or a number.
struct ParamField
{
    const char* key;
    bool AccountManager::*flag;
    int AccountManager::*number;
};

// The keys of each stored row ("valueParams", "featrueParams", "cameraParams").
const ParamField kValueFields[] = {
    {"isUseFace", &AccountManager::isUseFace, nullptr},
    {"isUsePWD", &AccountManager::isUsePWD, nullptr},
    {"autoLogoutTime", nullptr, &AccountManager::autoLogoutTime},
};
const ParamField kFeatureFields[] = {
    {"isPswNoCheckCur", &AccountManager::isPswNoCheckCur, nullptr},
    {"isPswAddTemp", &AccountManager::isPswAddTemp, nullptr},
    {"isPswStartStop", &AccountManager::isPswStartStop, nullptr},
    {"isUseFace", &AccountManager::isUseFace, nullptr},
    {"isUsePWD", &AccountManager::isUsePWD, nullptr},
};
const ParamField kCameraFields[] = {
    {"exposeTime", nullptr, &AccountManager::exposeTime}, {"adjustPlus", nullptr, &AccountManager::adjustPlus},
    {"sharp", nullptr, &AccountManager::sharp},           {"contrast", nullptr, &AccountManager::contrast},
    {"gamma", nullptr, &AccountManager::gamma},
};

template <size_t N>
QJsonObject fieldsToJson(const AccountManager& m, const ParamField (&fields)[N])
{
    QJsonObject o;
    for (const ParamField& f : fields) {
        if (f.flag)
            o.insert(QLatin1String(f.key), m.*f.flag);
        else
            o.insert(QLatin1String(f.key), m.*f.number);
    }
    return o;
}

template <size_t N>
void takeFields(const QJsonObject& o, const ParamField (&fields)[N], AccountManager& m)
{
    for (const ParamField& f : fields) {
        if (f.flag)
            jsonTakeBool(o, f.key, m.*f.flag);
        else
            takeInt(o, f.key, m.*f.number);
    }
}
} // namespace

// ---------------------------------------------------------------- construction

AccountManager::AccountManager(QObject* parent) : QObject(parent)
{
    registerAccountMetaTypes();
    curAccountInfo.reset();
}

AccountManager::~AccountManager()
{
    logoutTimer.stop();
    delete faceRecognize; // waits for a running recognition
    faceRecognize = nullptr;
    closeStore();
    if (_instance == this)
        _instance = nullptr;
}

AccountManager* AccountManager::getInstance()
{
    if (!_instance)
        _instance = new AccountManager(nullptr);
    return _instance;
}

void AccountManager::init()
{
    gStrAccounNoneName = noneName();
    curAccountInfo.reset();
    initFaceRecognize();
    loadStore();
    lastAccountName = QStringLiteral("admin");
    // The search runs only when face login is on at start-up.
    if (isUseFace)
        CameraManager::getInstance()->findFaceCamera();
    logoutTimer.setSingleShot(true);
    connect(&logoutTimer, &QTimer::timeout, this, &AccountManager::logout, Qt::UniqueConnection);
    connect(CameraManager::getInstance(), QOverload<CameraInterface*>::of(&CameraManager::sigFindFaceCamera), this,
            &AccountManager::slotFindCamera, Qt::UniqueConnection);

    // The operation log names the logged-in account and its level.
    ParameterManager::setAccountProvider([] {
        const AccountManager* m = AccountManager::getInstance();
        return RecordAccount{m->curAccountTypeToName(), m->curAccountInfo.name};
    });
}

void AccountManager::initFaceRecognize()
{
    // Models missing or unreadable: face login stays unavailable, the rest works.
    if (!faceRecognize)
        faceRecognize = new FaceRecognize(nullptr);
    QElapsedTimer clock;
    clock.start();
    if (faceRecognize->init())
        qInfo() << "face models loaded in" << clock.elapsed() << "ms";
}

// ---------------------------------------------------------------- levels

QString AccountManager::accounttypeStringFromEnum(AccountType type)
{
    switch (int(type)) {
    case Operator: return tr("操作员");
    case Administrator: return tr("管理员");
    case JuniorAdministrator: return tr("初级管理员");
    case Manufacturer: return tr("厂家");
    default: return gStrAccounNoneName;
    }
}

AccountType AccountManager::accounttypeStringToEnum(const QString& text)
{
    if (text == tr("操作员"))
        return Operator;
    if (text == tr("管理员"))
        return Administrator;
    if (text == tr("初级管理员"))
        return JuniorAdministrator;
    if (text == tr("厂家"))
        return Manufacturer;
    return NoAccount;
}

QString AccountManager::noneName()
{
    return QCoreApplication::translate("QObject", "未登录");
}

QString AccountManager::recordLevelName(AccountType type)
{
    switch (type) {
    case Manufacturer: return tr("厂家");
    case Administrator:
    case JuniorAdministrator: return tr("管理员");
    case Operator: return tr("操作员");
    default: return gStrAccounNoneName;
    }
}

QStringList AccountManager::recordLevelNames()
{
    return {recordLevelName(Operator), recordLevelName(Administrator), recordLevelName(Manufacturer), noneName()};
}

QString AccountManager::curAccountTypeToName() const
{
    return recordLevelName(AccountType(curAccountInfo.accounttype));
}

// ---------------------------------------------------------------- accounts

void AccountManager::setCurAccountInfo(const AccountInfo& info)
{
    emit SigLogOut(AccountInfo(curAccountInfo));
    curAccountInfo = info;
    if (info.name != gStrAccounNoneName)
        lastAccountName = info.name;
    emit SigLogIn(AccountInfo(curAccountInfo));
}

int AccountManager::indexOfAccount(const QString& name) const
{
    for (int i = 0; i < accountInfos.size(); ++i)
        if (accountInfos.at(i).name == name)
            return i;
    return -1;
}

bool AccountManager::isAccountInfoExistForName(const QString& name) const
{
    return indexOfAccount(name) >= 0;
}

AccountInfo AccountManager::getAccountInfoFromName(const QString& name) const
{
    const int i = indexOfAccount(name);
    return i >= 0 ? accountInfos.at(i) : AccountInfo();
}

QStringList AccountManager::getAccountNames(AccountType minimum) const
{
    QStringList names;
    bool lastListed = false;
    for (const AccountInfo& a : accountInfos) {
        if (a.accounttype < int(minimum) || a.name == curAccountInfo.name)
            continue;
        if (a.name == lastAccountName && !lastListed) {
            lastListed = true;
            continue;
        }
        names << a.name;
    }
    if (lastListed)
        names.prepend(lastAccountName);
    return names;
}

QJsonArray AccountManager::getAccuntPermission(const QString& name) const
{
    const int i = indexOfAccount(name);
    return i >= 0 ? accountInfos.at(i).permissions : QJsonArray();
}

bool AccountManager::storeAccount(int index, const AccountInfo& changed)
{
    if (!insertOrUpdateMultipleRecords({changed}))
        return false;
    accountInfos[index] = changed;
    return true;
}

bool AccountManager::addAccountInfo(AccountInfo info)
{
    if (isAccountInfoExistForName(info.name) || isReservedAccountName(info.name))
        return false;
    if (!PasswordHash::isHash(info.password))
        info.password = PasswordHash::make(info.password);
    if (!insertOrUpdateMultipleRecords({info}))
        return false;
    accountInfos.append(info);
    return true;
}

bool AccountManager::deleteAccountInfo(const QString& name)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    if (!deleteAccountInfoDB(name))
        return false;
    accountInfos.remove(i);
    return true;
}

bool AccountManager::modifyAccountInfoPassword(const QString& name, const QString& password)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.password = PasswordHash::make(password);
    if (!storeAccount(i, changed))
        return false;
    if (curAccountInfo.name == name)
        curAccountInfo.password = changed.password;
    return true;
}

bool AccountManager::modifyAccountInfoAlias(const QString& name, const QString& alias)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.alias = alias;
    if (!storeAccount(i, changed))
        return false;
    if (curAccountInfo.name == name)
        curAccountInfo.alias = alias;
    return true;
}

bool AccountManager::modifyAccountInfoAliasAndPassword(const QString& name, const QString& alias,
                                                       const QString& password)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.alias = alias;
    changed.password = PasswordHash::make(password);
    if (!storeAccount(i, changed))
        return false;
    if (curAccountInfo.name == name) {
        curAccountInfo.alias = alias;
        curAccountInfo.password = changed.password;
    }
    return true;
}

bool AccountManager::modifyAccountInfoFaceData(const QString& name, const QVector<double>& faceData)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.faceData = faceData;
    if (!storeAccount(i, changed))
        return false;
    if (curAccountInfo.name == name)
        curAccountInfo.faceData = faceData;
    return true;
}

bool AccountManager::modifyAccountInfoLoginTime(const QString& name, const QString& time)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.lastlogintime = time;
    return storeAccount(i, changed);
}

bool AccountManager::setAccuntPermission(const QString& name, const QJsonArray& permissions)
{
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    AccountInfo changed = accountInfos.at(i);
    changed.updatePermission(permissions);
    return storeAccount(i, changed);
}

AccountInfo AccountManager::builtInAccount(const QString& name) const
{
    AccountInfo a;
    a.name = name;
    if (name == QLatin1String("admin")) {
        a.alias = tr("管理员");
        a.accounttype = Administrator;
        a.password = PasswordHash::make(QString::fromLatin1(ACCOUNT_DEFAULT_ADMIN_PASSWORD));
    } else if (name == QLatin1String("_admin")) {
        a.alias = name;
        a.accounttype = JuniorAdministrator;
        a.password = PasswordHash::make(QString::fromLatin1(ACCOUNT_DEFAULT_ADMIN_PASSWORD));
    } else {
        a.alias = name;
        a.accounttype = Manufacturer;
        a.password = PasswordHash::make(QString::fromLatin1(ACCOUNT_DEFAULT_ROOT_PASSWORD));
    }
    a.resetAllPermission();
    return a;
}

void AccountManager::resetAccountInfo()
{
    accountInfos.clear();
    accountInfos << builtInAccount(QStringLiteral("admin")) << builtInAccount(QStringLiteral("_admin"))
                 << builtInAccount(QStringLiteral("root"));
}

bool AccountManager::saveAccountInfoToDB()
{
    return insertOrUpdateMultipleRecords(accountInfos);
}

void AccountManager::checkAccountInfo()
{
    if (accountInfos.isEmpty()) {
        resetAccountInfo();
        saveAccountInfoToDB();
    }
    if (getAccountInfoFromName(QStringLiteral("_admin")).accounttype == NoAccount)
        accountInfos.append(builtInAccount(QStringLiteral("_admin")));
    if (getAccountInfoFromName(QStringLiteral("root")).accounttype == NoAccount)
        accountInfos.append(builtInAccount(QStringLiteral("root")));
}

// ---------------------------------------------------------------- the file

bool AccountManager::isReservedAccountName(const QString& name)
{
    return name == QStringLiteral("未登录") || (!gStrAccounNoneName.isEmpty() && name == gStrAccounNoneName);
}

void AccountManager::loadStore()
{
    const Params defaults = params();
    m_accountsWithheld = false;
    StoreRead result = readStore();
    if (result == StoreRead::Damaged) {
        closeStore();
        QString aside;
        result = StoreRead::Unavailable;
        if (setAsideDamagedFile(&aside)) {
            setParams(defaults);
            result = readStore();
            if (result == StoreRead::Read)
                UserPrompt::instance()->warn(tr("账号文件已损坏，已另存为\n%1，\n账号已恢复为出厂设置！").arg(aside));
        }
    }
    switch (result) {
    case StoreRead::Read:
        QSqlQuery(accountDB).exec(QStringLiteral("PRAGMA busy_timeout = %1").arg(kBusyWaitMs));
        break;
    case StoreRead::NoFile:
        resetAccountInfo();
        break;
    default:
        setParams(defaults);
        withholdAccounts(result);
        return;
    }
    checkAccountInfo();
}

AccountManager::StoreRead AccountManager::readStore()
{
    StoreRead result = initDB();
    if (result == StoreRead::Read)
        result = loadAccountInfoFromDB();
    if (result == StoreRead::Read)
        result = laodParamFromDB();
    return result;
}

void AccountManager::closeStore()
{
    m_storeUsable = false;
    if (!accountDB.isValid())
        return;
    accountDB.close();
    accountDB = QSqlDatabase();
    QSqlDatabase::removeDatabase(QLatin1String(kConnectionName));
}

// Keeps the damaged file, and SQLite's journal files beside it, for
// inspection under a name of their own; the file's name is free afterwards.
bool AccountManager::setAsideDamagedFile(QString* aside)
{
    const QString file = QLatin1String(kFileName);
    const QString base = file + QStringLiteral(".damaged-")
                         + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    *aside = base;
    for (int n = 1; QFileInfo::exists(*aside); ++n)
        *aside = base + QLatin1Char('-') + QString::number(n);
    if (!QFile::rename(file, *aside)) {
        qCritical().noquote() << "account store: damaged" << file << "could not be set aside as" << *aside;
        return false;
    }
    QFile::setPermissions(*aside, kPrivateFile);
    for (const char* suffix : {"-journal", "-wal", "-shm"}) {
        const QString companion = file + QLatin1String(suffix);
        if (QFileInfo::exists(companion) && !QFile::rename(companion, *aside + QLatin1String(suffix)))
            QFile::remove(companion);
    }
    qCritical().noquote() << "account store: damaged" << file << "set aside as" << *aside + QLatin1Char(';')
                          << "a new one starts with the built-in accounts";
    return true;
}

// The accounts of the file cannot be read: none is listed, so every login
// is refused, and nothing is written over the file for the rest of the run.
void AccountManager::withholdAccounts(StoreRead why)
{
    closeStore();
    accountInfos.clear();
    m_accountsWithheld = true;
    qCritical().noquote() << "account store:" << kFileName
                          << (why == StoreRead::Locked ? QStringLiteral("stayed locked by another program;")
                                                       : QStringLiteral("cannot be read;"))
                          << "no account listed, every login refused until a restart";
    UserPrompt::instance()->warn(tr("账号文件被占用或无法读取，\n需要登录的操作将被拒绝，\n请重启设备！"));
}

AccountManager::StoreRead AccountManager::initDB()
{
    closeStore();
    const QString file = QLatin1String(kFileName);
    const bool existed = makeFilePrivate(file);
    accountDB = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QLatin1String(kConnectionName));
    accountDB.setDatabaseName(file);
    accountDB.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(qMax(0, startupLockWaitMs)));
    if (!accountDB.open()) {
        qWarning() << "account store: unable to open" << kFileName << accountDB.lastError().text();
        if (!existed)
            QFile::remove(file);
        return existed ? StoreRead::Unavailable : StoreRead::NoFile;
    }
    {
        QSqlQuery probe(accountDB);
        if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
            qWarning() << "account store: unreadable" << kFileName << probe.lastError().text();
            return readFailure(probe.lastError());
        }
    }
    m_storeUsable = true;

    if (!tableExists(accountDB, kParamTable)) {
        const StoreRead created = createAccountParamTable(accountDB);
        if (created != StoreRead::Read)
            return created;
        saveParamToDB();
    }
    if (!tableExists(accountDB, kInfoTable)) {
        qInfo() << "account store: new account table with the built-in accounts";
        const StoreRead created = createAccountInfoTable(accountDB);
        if (created != StoreRead::Read)
            return created;
        resetAccountInfo();
        saveAccountInfoToDB();
    }
    return StoreRead::Read;
}

AccountManager::StoreRead AccountManager::loadAccountInfoFromDB()
{
    QSqlQuery q(accountDB);
    if (!q.exec(QStringLiteral("SELECT name, accounttype, password, lastlogintime, specialValue  FROM %1;")
                    .arg(kInfoTable))) {
        qWarning() << "account store: failed to read accounts:" << q.lastError().text();
        return readFailure(q.lastError());
    }
    QVector<AccountInfo> loaded;
    QVector<AccountInfo> rehashed;
    while (q.next()) {
        AccountInfo account;
        account.alias.clear(); // a row without alias shows its name
        account.name = q.value(0).toString();
        account.accounttype = q.value(1).toString().toInt();
        account.password = q.value(2).toString();
        account.lastlogintime = q.value(3).toString();
        account.resetAllPermission();
        accountInfoSpecialValueFromString(account, q.value(4).toString());
        if (account.alias.isEmpty())
            account.alias = account.name;
        if (account.accounttype == NoAccount)
            continue;
        // An older clear-text password stays the password, stored as its hash from now on.
        if (!PasswordHash::isHash(account.password)) {
            account.password = PasswordHash::make(account.password);
            rehashed << account;
        }
        loaded.append(account);
    }
    // The rows stop early when a page of the file cannot be read.
    if (q.lastError().isValid()) {
        qWarning() << "account store: reading accounts stopped:" << q.lastError().text();
        return readFailure(q.lastError());
    }
    q.finish();
    accountInfos = loaded;
    if (!rehashed.isEmpty() && insertOrUpdateMultipleRecords(rehashed))
        qInfo() << "account store: replaced" << rehashed.size() << "clear-text passwords by their hashes";
    return StoreRead::Read;
}

bool AccountManager::insertOrUpdateMultipleRecords(const QVector<AccountInfo>& accounts)
{
    return writeInTransaction("accounts", [&] {
        QSqlQuery q(accountDB);
        bool ok = q.prepare(QStringLiteral(
                                "INSERT INTO %1 (name, accounttype, password, lastlogintime, specialValue) VALUES "
                                "(:name, :accounttype, :password, :lastlogintime, :specialValue) ON CONFLICT(name) DO "
                                "UPDATE SET accounttype=excluded.accounttype, password=excluded.password, "
                                "lastlogintime=excluded.lastlogintime, specialValue=excluded.specialValue;")
                                .arg(kInfoTable));
        for (int i = 0; ok && i < accounts.size(); ++i) {
            const AccountInfo& a = accounts.at(i);
            q.bindValue(QStringLiteral(":name"), a.name);
            q.bindValue(QStringLiteral(":accounttype"), a.accounttype);
            q.bindValue(QStringLiteral(":password"), a.password);
            q.bindValue(QStringLiteral(":lastlogintime"), a.lastlogintime);
            q.bindValue(QStringLiteral(":specialValue"), accountInfoSpecialValueToString(a));
            ok = q.exec();
        }
        if (!ok)
            qWarning() << "account store: failed to insert or update record:" << q.lastError().text();
        return ok;
    });
}

bool AccountManager::writeInTransaction(const char* what, const std::function<bool()>& writes)
{
    if (!m_storeUsable) {
        qWarning() << "account store: not writable," << what << "not stored";
        return false;
    }
    if (!accountDB.transaction()) {
        qWarning() << "account store: failed to start transaction:" << accountDB.lastError().text();
        return false;
    }
    bool ok = writes();
    if (ok && !accountDB.commit()) {
        qWarning() << "account store: failed to commit:" << accountDB.lastError().text();
        ok = false;
    }
    if (!ok) {
        accountDB.rollback();
        return false;
    }
    return true;
}

bool AccountManager::deleteAccountInfoDB(const QString& name)
{
    if (!m_storeUsable) {
        qWarning() << "account store: not writable, account not deleted";
        return false;
    }
    QSqlQuery q(accountDB);
    q.prepare(QStringLiteral("DELETE FROM %1 WHERE name = :name").arg(kInfoTable));
    q.bindValue(QStringLiteral(":name"), name);
    if (!q.exec()) {
        qWarning() << "account store: failed to delete account:" << q.lastError().text();
        return false;
    }
    return true;
}

bool AccountManager::saveParamToDB()
{
    return writeInTransaction("parameters", [&] {
        QSqlQuery q(accountDB);
        bool ok = q.prepare(QStringLiteral("INSERT INTO %1 (name, value, reserve) VALUES (:name, :value, :reserve) ON "
                                           "CONFLICT(name) DO UPDATE SET value=excluded.value, "
                                           "reserve=excluded.reserve; ")
                                .arg(kParamTable));
        const QList<QPair<QString, QJsonObject>> rows = {
            {QStringLiteral("valueParams"), getValueParamsToJson()},
            {QStringLiteral("featrueParams"), getFeatureParamsToJson()},
            {QStringLiteral("cameraParams"), getCameraParamsToJson()},
        };
        for (int i = 0; ok && i < rows.size(); ++i) {
            q.bindValue(QStringLiteral(":name"), rows.at(i).first);
            q.bindValue(QStringLiteral(":value"), jsonToString(rows.at(i).second));
            q.bindValue(QStringLiteral(":reserve"), QString(QLatin1String("")));
            ok = q.exec();
        }
        if (!ok)
            qWarning() << "account store: failed to insert or update parameters:" << q.lastError().text();
        return ok;
    });
}

AccountManager::StoreRead AccountManager::laodParamFromDB()
{
    QSqlQuery q(accountDB);
    if (!q.exec(QStringLiteral("SELECT name, value, reserve FROM %1;").arg(kParamTable))) {
        qWarning() << "account store: failed to read parameters:" << q.lastError().text();
        return readFailure(q.lastError());
    }
    QList<QPair<QString, QString>> rows;
    while (q.next())
        rows.append({q.value(0).toString(), q.value(1).toString()});
    if (q.lastError().isValid()) {
        qWarning() << "account store: reading parameters stopped:" << q.lastError().text();
        return readFailure(q.lastError());
    }
    q.finish();
    for (const auto& row : qAsConst(rows)) {
        const QString& name = row.first;
        const QJsonObject object = stringToJson(row.second);
        if (name == QLatin1String("valueParams"))
            setValueParamsFromJson(object, false);
        else if (name == QLatin1String("featrueParams"))
            setFeatureParamsFromJson(object, false);
        else if (name == QLatin1String("cameraParams"))
            setCameraParamsFromJson(object, false);
    }
    return StoreRead::Read;
}

QString AccountManager::accountInfoSpecialValueToString(const AccountInfo& info)
{
    QJsonArray face;
    for (double v : info.faceData)
        face.append(v);
    QJsonObject o;
    o.insert(QStringLiteral("alias"), info.alias);
    o.insert(QStringLiteral("faceData"), face);
    o.insert(QStringLiteral("permissions"), info.permissions);
    o.insert(QStringLiteral("specialPermissions"), info.specialPermissions);
    return jsonToString(o);
}

void AccountManager::accountInfoSpecialValueFromString(AccountInfo& info, const QString& text)
{
    const QJsonObject o = stringToJson(text);
    if (o.contains(QStringLiteral("faceData"))) {
        info.faceData.clear();
        const QJsonArray face = o.value(QStringLiteral("faceData")).toArray();
        info.faceData.reserve(face.size());
        for (const QJsonValue& v : face)
            info.faceData.append(v.toDouble(0));
    }
    info.updateAllPermission(o);
    if (o.contains(QStringLiteral("alias")))
        info.alias = o.value(QStringLiteral("alias")).toString();
}

QString AccountManager::jsonToString(const QJsonObject& object)
{
    const QByteArray bytes = QJsonDocument(object).toJson(QJsonDocument::Indented);
    return QString::fromUtf8(bytes.constData());
}

QJsonObject AccountManager::stringToJson(const QString& text)
{
    const QJsonDocument doc = QJsonDocument::fromJson(text.toLocal8Bit());
    return doc.isObject() ? doc.object() : QJsonObject();
}

// ---------------------------------------------------------------- parameters

AccountManager::Params AccountManager::params() const
{
    return Params{autoLogoutTime, isPswNoCheckCur, isPswAddTemp, isPswStartStop, isUseFace, isUsePWD,
                  exposeTime, adjustPlus, sharp, contrast, gamma};
}

void AccountManager::setParams(const Params& p)
{
    autoLogoutTime = p.autoLogoutTime;
    isPswNoCheckCur = p.isPswNoCheckCur;
    isPswAddTemp = p.isPswAddTemp;
    isPswStartStop = p.isPswStartStop;
    isUseFace = p.isUseFace;
    isUsePWD = p.isUsePWD;
    exposeTime = p.exposeTime;
    adjustPlus = p.adjustPlus;
    sharp = p.sharp;
    contrast = p.contrast;
    gamma = p.gamma;
}

bool AccountManager::finishParamChange(const Params& old, bool save)
{
    if (!save || saveParamToDB())
        return true;
    setParams(old);
    return false;
}

QJsonObject AccountManager::getValueParamsToJson() const
{
    return fieldsToJson(*this, kValueFields);
}

QJsonObject AccountManager::getFeatureParamsToJson() const
{
    return fieldsToJson(*this, kFeatureFields);
}

QJsonObject AccountManager::getCameraParamsToJson() const
{
    return fieldsToJson(*this, kCameraFields);
}

bool AccountManager::setValueParamsFromJson(const QJsonObject& object, bool save)
{
    const Params old = params();
    takeFields(object, kValueFields, *this);
    if (!isUseFace && !isUsePWD)
        isUseFace = true;
    return finishParamChange(old, save);
}

bool AccountManager::setFeatureParamsFromJson(const QJsonObject& object, bool save)
{
    const Params old = params();
    takeFields(object, kFeatureFields, *this);
    if (!isUseFace && !isUsePWD)
        isUseFace = true;
    return finishParamChange(old, save);
}

bool AccountManager::setCameraParamsFromJson(const QJsonObject& object, bool save)
{
    const Params old = params();
    takeFields(object, kCameraFields, *this);
    return finishParamChange(old, save);
}

void AccountManager::showManagerDlg()
{
    AccountManagerDlg dlg(accountInfos, nullptr);
    dlg.setFixedSize(1600, 800);
    dlg.exec();
}

void showAccountStoreFailure(QWidget* parent)
{
    WarnBox box(parent);
    box.setText(AccountManager::tr("账号数据保存失败，\n请检查存储设备"));
    box.exec();
}
