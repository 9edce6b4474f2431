#include "accountmanager.h"

#include "accountmanagerdlg.h"
#include "cameramanager.h"
#include "commonWidget.h"
#include "facepicturechange.h"
#include "facerecognize.h"
#include "miscfunc.h"
#include "parametermanager.h"
#include "passwordhash.h"
#include "savenotice.h"
#include "sqlitecode.h"
#include "diskstore.h"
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

#include <atomic>
#include <limits>
#include <utility>

AccountManager* AccountManager::_instance = nullptr;
const char* const AccountManager::kFileName = "AccountManager.db";
const char* const AccountManager::kConnectionName = "AccountManager";

namespace {
const QString kInfoTable = QStringLiteral("account_infos");
const QString kParamTable = QStringLiteral("account_params");
// What the account writer may hold waiting, at most (an account row is a
// few KB; face data included).
constexpr qint64 kWriterMaxBytes = 4 * 1024 * 1024;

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

using Params = AccountManager::Params;

// One stored parameter: its JSON key and the member it fills, a flag or a number.
struct ParamField
{
    const char* key;
    bool Params::*flag;
    int Params::*number;
};

// The keys of each stored row ("valueParams", "featrueParams", "cameraParams").
const ParamField kValueFields[] = {
    {"isUseFace", &Params::isUseFace, nullptr},
    {"isUsePWD", &Params::isUsePWD, nullptr},
    {"autoLogoutTime", nullptr, &Params::autoLogoutTime},
};
const ParamField kFeatureFields[] = {
    {"isPswNoCheckCur", &Params::isPswNoCheckCur, nullptr},
    {"isPswAddTemp", &Params::isPswAddTemp, nullptr},
    {"isPswStartStop", &Params::isPswStartStop, nullptr},
    {"isUseFace", &Params::isUseFace, nullptr},
    {"isUsePWD", &Params::isUsePWD, nullptr},
};
const ParamField kCameraFields[] = {
    {"exposeTime", nullptr, &Params::exposeTime}, {"adjustPlus", nullptr, &Params::adjustPlus},
    {"sharp", nullptr, &Params::sharp},           {"contrast", nullptr, &Params::contrast},
    {"gamma", nullptr, &Params::gamma},
};

template <size_t N>
QJsonObject fieldsToJson(const Params& p, const ParamField (&fields)[N])
{
    QJsonObject o;
    for (const ParamField& f : fields) {
        if (f.flag)
            o.insert(QLatin1String(f.key), p.*f.flag);
        else
            o.insert(QLatin1String(f.key), p.*f.number);
    }
    return o;
}

template <size_t N>
void takeFields(const QJsonObject& o, const ParamField (&fields)[N], Params& p)
{
    for (const ParamField& f : fields) {
        if (f.flag)
            jsonTakeBool(o, f.key, p.*f.flag);
        else
            takeInt(o, f.key, p.*f.number);
    }
}

// Either page may switch both ways of logging in off: the face login then
// stays, so that nobody is locked out.
void keepALogin(Params& p)
{
    if (!p.isUseFace && !p.isUsePWD)
        p.isUseFace = true;
}

template <size_t N>
void takeLoginFields(const QJsonObject& o, const ParamField (&fields)[N], Params& p)
{
    takeFields(o, fields, p);
    keepALogin(p);
}

// The stored rows of the parameters, in their order.
QList<QPair<QString, QJsonObject>> paramRowsOf(const Params& p)
{
    return {
        {QStringLiteral("valueParams"), fieldsToJson(p, kValueFields)},
        {QStringLiteral("featrueParams"), fieldsToJson(p, kFeatureFields)},
        {QStringLiteral("cameraParams"), fieldsToJson(p, kCameraFields)},
    };
}

QJsonObject rowOf(const QList<QPair<QString, QJsonObject>>& rows, const QString& name)
{
    for (const auto& row : rows)
        if (row.first == name)
            return row.second;
    return QJsonObject();
}

// The keys whose values differ from `before` to `after`, with their new values.
QJsonObject changedKeys(const Params& before, const Params& after)
{
    QJsonObject changed;
    const auto old = paramRowsOf(before);
    const auto now = paramRowsOf(after);
    for (int row = 0; row < now.size(); ++row)
        for (auto it = now.at(row).second.begin(); it != now.at(row).second.end(); ++it)
            if (old.at(row).second.value(it.key()) != it.value())
                changed.insert(it.key(), it.value());
    return changed;
}

// The parameters with the keys taken, the login rule kept.
Params withKeys(Params p, const QJsonObject& keys)
{
    takeFields(keys, kValueFields, p);
    takeFields(keys, kFeatureFields, p);
    takeFields(keys, kCameraFields, p);
    keepALogin(p);
    return p;
}

// ---- writes, on whichever thread owns the connection

// Runs writes (true: all went through) in one transaction: committed, or
// rolled back when a write or the commit fails.
bool inTransaction(QSqlDatabase& db, const std::function<bool()>& writes)
{
    if (!db.transaction()) {
        qWarning() << "account store: failed to start transaction:" << db.lastError().text();
        return false;
    }
    bool ok = writes();
    if (ok && !db.commit()) {
        qWarning() << "account store: failed to commit:" << db.lastError().text();
        ok = false;
    }
    if (!ok)
        db.rollback();
    return ok;
}

// How a whole row is put in: over the row of that name, beside it (refused
// when there is one), or only when there is none.
enum class RowInsert
{
    Upsert,
    New,
    UnlessThere
};

bool insertAccounts(QSqlDatabase& db, const QVector<AccountInfo>& accounts, RowInsert how)
{
    QString statement = QStringLiteral("INSERT %1INTO %2 (name, accounttype, password, lastlogintime, specialValue) "
                                       "VALUES (:name, :accounttype, :password, :lastlogintime, :specialValue)")
                            .arg(how == RowInsert::UnlessThere ? QStringLiteral("OR IGNORE ") : QString(), kInfoTable);
    if (how == RowInsert::Upsert)
        statement += QStringLiteral(" ON CONFLICT(name) DO UPDATE SET accounttype=excluded.accounttype, "
                                    "password=excluded.password, lastlogintime=excluded.lastlogintime, "
                                    "specialValue=excluded.specialValue");
    QSqlQuery q(db);
    bool ok = q.prepare(statement + QLatin1Char(';'));
    for (int i = 0; ok && i < accounts.size(); ++i) {
        const AccountInfo& a = accounts.at(i);
        q.bindValue(QStringLiteral(":name"), a.name);
        q.bindValue(QStringLiteral(":accounttype"), a.accounttype);
        q.bindValue(QStringLiteral(":password"), a.password);
        q.bindValue(QStringLiteral(":lastlogintime"), a.lastlogintime);
        q.bindValue(QStringLiteral(":specialValue"), AccountManager::accountInfoSpecialValueToString(a));
        ok = q.exec();
    }
    if (!ok)
        qWarning() << "account store: failed to insert or update record:" << q.lastError().text();
    return ok;
}

bool upsertAccounts(QSqlDatabase& db, const QVector<AccountInfo>& accounts)
{
    return insertAccounts(db, accounts, RowInsert::Upsert);
}

// Prepares the statement, binds the values by name and runs it; false,
// logged as a failure `to` do what it does, when it cannot be prepared
// (the file locked) or run.
bool runStatement(QSqlQuery& q, const QString& statement, const QVariantMap& values, const char* to)
{
    bool ok = q.prepare(statement);
    for (auto it = values.begin(); ok && it != values.end(); ++it)
        q.bindValue(it.key(), it.value());
    ok = ok && q.exec();
    if (!ok)
        qWarning() << "account store: failed to" << to << q.lastError().text();
    return ok;
}

using AccountChange = AccountManager::AccountChange;

// The keys of specialValue that a change's parts name.
QStringList specialKeys(int parts)
{
    QStringList keys;
    if (parts & AccountChange::Alias)
        keys << QStringLiteral("alias");
    if (parts & AccountChange::FaceData)
        keys << QStringLiteral("faceData");
    if (parts & AccountChange::Permissions)
        keys << QStringLiteral("permissions");
    return keys;
}

// The stored specialValue of the row with the change's keys put in, the
// others as they are stored; false when the file holds no such row.
bool changedSpecialValue(QSqlDatabase& db, const AccountChange& c, QString* text)
{
    QSqlQuery q(db);
    if (!runStatement(q, QStringLiteral("SELECT specialValue FROM %1 WHERE name = :name").arg(kInfoTable),
                      {{QStringLiteral(":name"), c.account.name}}, "read an account:"))
        return false;
    if (!q.next()) {
        qWarning().noquote() << "account store: account" << c.account.name << "is not in the file; not changed";
        return false;
    }
    QJsonObject stored = AccountManager::stringToJson(q.value(0).toString());
    const QJsonObject wanted = AccountManager::stringToJson(AccountManager::accountInfoSpecialValueToString(c.account));
    for (const QString& key : specialKeys(c.parts))
        stored.insert(key, wanted.value(key));
    *text = AccountManager::jsonToString(stored);
    return true;
}

// The change's parts of a row the file holds: refused when there is none,
// so that no change brings back a deleted account.
bool updateAccountParts(QSqlDatabase& db, const AccountChange& c)
{
    QStringList sets;
    QString special;
    if (c.parts & AccountChange::Password)
        sets << QStringLiteral("password = :password");
    if (c.parts & AccountChange::LoginTime)
        sets << QStringLiteral("lastlogintime = :lastlogintime");
    if (!specialKeys(c.parts).isEmpty()) {
        if (!changedSpecialValue(db, c, &special))
            return false;
        sets << QStringLiteral("specialValue = :specialValue");
    }
    if (sets.isEmpty())
        return true;
    QVariantMap values{{QStringLiteral(":name"), c.account.name}};
    if (c.parts & AccountChange::Password)
        values.insert(QStringLiteral(":password"), c.account.password);
    if (c.parts & AccountChange::LoginTime)
        values.insert(QStringLiteral(":lastlogintime"), c.account.lastlogintime);
    if (!special.isNull())
        values.insert(QStringLiteral(":specialValue"), special);
    const QString statement =
        QStringLiteral("UPDATE %1 SET %2 WHERE name = :name").arg(kInfoTable, sets.join(QStringLiteral(", ")));
    QSqlQuery q(db);
    if (!runStatement(q, statement, values, "update an account:"))
        return false;
    if (q.numRowsAffected() != 1) {
        qWarning().noquote() << "account store: account" << c.account.name << "is not in the file; not changed";
        return false;
    }
    return true;
}

bool deleteAccountRow(QSqlDatabase& db, const QString& name)
{
    QSqlQuery q(db);
    return runStatement(q, QStringLiteral("DELETE FROM %1 WHERE name = :name").arg(kInfoTable),
                        {{QStringLiteral(":name"), name}}, "delete account:");
}

// One column of an account's row; `onlyIf`: only while the column still
// holds that value (a clear-text password replaced by its hash).
bool updateColumn(QSqlDatabase& db, const QString& name, const char* column, const QString& value,
                  const QString& onlyIf = QString())
{
    QString statement =
        QStringLiteral("UPDATE %1 SET %2 = :value WHERE name = :name").arg(kInfoTable, QLatin1String(column));
    QVariantMap values{{QStringLiteral(":value"), value}, {QStringLiteral(":name"), name}};
    if (!onlyIf.isNull()) {
        statement += QStringLiteral(" AND %1 = :old").arg(QLatin1String(column));
        values.insert(QStringLiteral(":old"), onlyIf);
    }
    QSqlQuery q(db);
    const QByteArray to = QByteArrayLiteral("update ") + column + ':';
    return runStatement(q, statement, values, to.constData());
}

// The parts of a change taken into an account.
void takeParts(AccountInfo& into, const AccountInfo& from, int parts)
{
    if (parts & AccountChange::Password)
        into.password = from.password;
    if (parts & AccountChange::Alias)
        into.alias = from.alias;
    if (parts & AccountChange::FaceData)
        into.faceData = from.faceData;
    if (parts & AccountChange::Permissions)
        into.permissions = from.permissions;
    if (parts & AccountChange::LoginTime)
        into.lastlogintime = from.lastlogintime;
}

bool writeAccountChange(QSqlDatabase& db, const AccountChange& c)
{
    switch (c.kind) {
    case AccountChange::Add: return insertAccounts(db, {c.account}, RowInsert::New);
    case AccountChange::Delete: return deleteAccountRow(db, c.account.name);
    case AccountChange::Update: break;
    }
    return (!c.makeRow || insertAccounts(db, {c.account}, RowInsert::UnlessThere)) && updateAccountParts(db, c);
}

bool upsertParams(QSqlDatabase& db, const QList<QPair<QString, QJsonObject>>& rows)
{
    QSqlQuery q(db);
    bool ok = q.prepare(QStringLiteral("INSERT INTO %1 (name, value, reserve) VALUES (:name, :value, :reserve) ON "
                                       "CONFLICT(name) DO UPDATE SET value=excluded.value, reserve=excluded.reserve; ")
                            .arg(kParamTable));
    for (int i = 0; ok && i < rows.size(); ++i) {
        q.bindValue(QStringLiteral(":name"), rows.at(i).first);
        q.bindValue(QStringLiteral(":value"), AccountManager::jsonToString(rows.at(i).second));
        q.bindValue(QStringLiteral(":reserve"), QString(QLatin1String("")));
        ok = q.exec();
    }
    if (!ok)
        qWarning() << "account store: failed to insert or update parameters:" << q.lastError().text();
    return ok;
}

// The changed keys put into the stored rows that hold them, the other keys
// as they are stored (a row not there starts from `rows`): a change refused
// before is never written by this one.
bool updateParamKeys(QSqlDatabase& db, const QJsonObject& keys, const QList<QPair<QString, QJsonObject>>& rows)
{
    QList<QPair<QString, QJsonObject>> changed;
    for (const auto& row : rows) {
        QStringList own;
        for (const QString& key : keys.keys())
            if (row.second.contains(key))
                own << key;
        if (own.isEmpty())
            continue;
        QSqlQuery q(db);
        if (!runStatement(q, QStringLiteral("SELECT value FROM %1 WHERE name = :name").arg(kParamTable),
                          {{QStringLiteral(":name"), row.first}}, "read parameters:"))
            return false;
        QJsonObject object = q.next() ? AccountManager::stringToJson(q.value(0).toString()) : row.second;
        for (const QString& key : qAsConst(own))
            object.insert(key, keys.value(key));
        if (object.value(QStringLiteral("isUseFace")) == QJsonValue(false)
            && object.value(QStringLiteral("isUsePWD")) == QJsonValue(false))
            object.insert(QStringLiteral("isUseFace"), true);
        changed.append({row.first, object});
    }
    return upsertParams(db, changed);
}

// Whether the stored row holds the keys of `shown` with their values; a
// key it lacks holds its default, as a start reads it.
bool paramRowHolds(QSqlDatabase& db, const QString& row, const QJsonObject& shown, const QJsonObject& defaults)
{
    QSqlQuery q(db);
    if (!runStatement(q, QStringLiteral("SELECT value FROM %1 WHERE name = :name").arg(kParamTable),
                      {{QStringLiteral(":name"), row}}, "read parameters:"))
        return false;
    const QJsonObject stored = q.next() ? AccountManager::stringToJson(q.value(0).toString()) : QJsonObject();
    for (auto it = shown.begin(); it != shown.end(); ++it) {
        const QJsonValue held = stored.contains(it.key()) ? stored.value(it.key()) : defaults.value(it.key());
        if (held != it.value()) {
            qWarning().noquote() << "account store: parameters not stored:" << row << "would hold" << it.key()
                                 << held.toVariant().toString() << "where the dialog showed"
                                 << it.value().toVariant().toString() << "(a change it showed was refused)";
            return false;
        }
    }
    return true;
}

// One write on the writer's thread, on a connection of its own that it
// closes again: nothing of it is left for another thread, and a lock that
// another program holds is waited for here, never on the GUI thread.
bool writeAccountFile(const QString& path, const std::function<bool(QSqlDatabase&)>& rows)
{
    static std::atomic<int> serial{0};
    const QString connection = QStringLiteral("AccountManager-writer-%1").arg(++serial);
    bool ok = false;
    {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), connection);
        db.setDatabaseName(path);
        db.setConnectOptions(QStringLiteral("QSQLITE_BUSY_TIMEOUT=%1").arg(AccountManager::kWriterLockWaitMs));
        if (db.open())
            ok = inTransaction(db, [&] { return rows(db); });
        else
            qWarning() << "account store: unable to open" << path << db.lastError().text();
        db.close();
    }
    QSqlDatabase::removeDatabase(connection);
    return ok;
}
} // namespace

// ---------------------------------------------------------------- construction

AccountManager::AccountManager(QObject* parent)
    : QObject(parent), m_writer(new DiskStore("account-writer", "account write", kWriterMaxBytes))
{
    registerAccountMetaTypes();
    curAccountInfo.reset();
    m_defaultParams = params();
}

AccountManager::~AccountManager()
{
    // First: no landing is told to a manager that is going.
    m_writer.reset();
    if (QCoreApplication::instance())
        delete m_notice;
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
        if (a.accounttype < int(minimum) || a.name == curAccountInfo.name || isDeletionAsked(a.name))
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

bool AccountManager::wantedAccount(const QString& name, AccountInfo* out) const
{
    const auto pending = m_pending.constFind(name);
    if (pending != m_pending.constEnd() && pending->last == AccountChange::Delete)
        return false;
    if (pending != m_pending.constEnd() && pending->last == AccountChange::Add) {
        *out = pending->added;
        return true;
    }
    const int i = indexOfAccount(name);
    if (i < 0)
        return false;
    *out = accountInfos.at(i);
    return true;
}

bool AccountManager::accountToChange(const QString& name, AccountInfo* out)
{
    if (wantedAccount(name, out))
        return true;
    const auto pending = m_pending.constFind(name);
    return refuse(pending != m_pending.constEnd() && pending->last == AccountChange::Delete ? Refusal::DeletionUnderWay
                                                                                            : Refusal::NoAccount);
}

bool AccountManager::isDeletionAsked(const QString& name) const
{
    const auto pending = m_pending.constFind(name);
    return pending != m_pending.constEnd() && pending->deletes > 0;
}

bool AccountManager::changeAccount(const QString& name, int parts, const std::function<void(AccountInfo&)>& set,
                                   Landed landed, WriteSteps steps)
{
    AccountChange change;
    if (!accountToChange(name, &change.account))
        return false;
    change.parts = parts;
    change.makeRow = m_unstored.contains(name);
    set(change.account);
    return postAccount(change, landed, std::move(steps));
}

bool AccountManager::postAccount(const AccountChange& change, Landed landed, WriteSteps steps)
{
    const quint64 serial = ++m_changeSerial;
    const RowsWrite rows = [change](QSqlDatabase& db) { return writeAccountChange(db, change); };
    const Landed told = [this, change, serial, landed](bool stored) {
        accountLanded(change, serial, stored);
        if (landed)
            landed(stored);
    };
    if (!postWrite("accounts", rows, told, true, std::move(steps)))
        return false;
    PendingAccount& pending = m_pending[change.account.name];
    ++pending.count;
    if (change.kind == AccountChange::Delete)
        ++pending.deletes;
    if (change.kind != AccountChange::Update) {
        pending.last = change.kind;
        pending.lastSerial = serial;
        pending.added = change.account;
    }
    return true;
}

// The list takes a change once it is stored, and only what it stored: a
// refused one leaves it as the file holds it.
void AccountManager::accountLanded(const AccountChange& change, quint64 serial, bool stored)
{
    const QString& name = change.account.name;
    auto pending = m_pending.find(name);
    if (pending != m_pending.end()) {
        if (change.kind == AccountChange::Delete)
            --pending->deletes;
        // The last add or deletion has landed: the list tells from now on
        // whether the account is there.
        if (pending->lastSerial == serial)
            pending->last = AccountChange::Update;
        if (--pending->count <= 0)
            m_pending.erase(pending);
    }
    if (!stored)
        return;
    m_unstored.remove(name);
    const int i = indexOfAccount(name);
    switch (change.kind) {
    case AccountChange::Delete:
        if (i >= 0)
            accountInfos.remove(i);
        return;
    case AccountChange::Add:
        if (i >= 0)
            accountInfos[i] = change.account;
        else
            accountInfos.append(change.account);
        return;
    case AccountChange::Update:
        break;
    }
    if (i < 0)
        return;
    takeParts(accountInfos[i], change.account, change.parts);
    // The logged-in account's permissions count from its next login.
    if (curAccountInfo.name == name)
        takeParts(curAccountInfo, change.account, change.parts & ~AccountChange::Permissions);
}

bool AccountManager::addAccountInfo(AccountInfo info, Landed landed)
{
    AccountInfo existing;
    if (wantedAccount(info.name, &existing) || isReservedAccountName(info.name))
        return refuse(Refusal::AccountExists);
    if (!PasswordHash::isHash(info.password))
        info.password = PasswordHash::make(info.password);
    AccountChange change;
    change.kind = AccountChange::Add;
    change.account = info;
    return postAccount(change, landed, FacePictureChange::comingWithoutAPicture(info.name));
}

bool AccountManager::deleteAccountInfo(const QString& name, Landed landed)
{
    AccountChange change;
    if (!accountToChange(name, &change.account))
        return false;
    change.kind = AccountChange::Delete;
    return postAccount(change, landed, FacePictureChange::goingWithTheAccount(name));
}

bool AccountManager::modifyAccountInfoPassword(const QString& name, const QString& password, Landed landed)
{
    return changeAccount(
        name, AccountChange::Password, [&](AccountInfo& a) { a.password = PasswordHash::make(password); }, landed);
}

bool AccountManager::modifyAccountInfoAlias(const QString& name, const QString& alias, Landed landed)
{
    return changeAccount(name, AccountChange::Alias, [&](AccountInfo& a) { a.alias = alias; }, landed);
}

bool AccountManager::modifyAccountInfoAliasAndPassword(const QString& name, const QString& alias,
                                                       const QString& password, Landed landed)
{
    return changeAccount(name, AccountChange::Alias | AccountChange::Password,
                         [&](AccountInfo& a) {
                             a.alias = alias;
                             a.password = PasswordHash::make(password);
                         },
                         landed);
}

bool AccountManager::modifyAccountInfoFaceData(const QString& name, const QVector<double>& faceData, Landed landed,
                                               WriteSteps picture)
{
    return changeAccount(name, AccountChange::FaceData, [&](AccountInfo& a) { a.faceData = faceData; }, landed,
                         std::move(picture));
}

// The time is the list's at once (a login waits for no disk); the file
// takes it only into the account's row, never making one anew (but for a
// built-in account restored in memory).
bool AccountManager::modifyAccountInfoLoginTime(const QString& name, const QString& time)
{
    const int i = indexOfAccount(name);
    if (i < 0 || isDeletionAsked(name))
        return false;
    accountInfos[i].lastlogintime = time;
    AccountChange change;
    change.parts = AccountChange::LoginTime;
    change.account = accountInfos.at(i);
    change.makeRow = m_unstored.contains(name);
    return postWrite("login time", [change](QSqlDatabase& db) { return writeAccountChange(db, change); },
                     [this, name](bool stored) {
                         if (stored)
                             m_unstored.remove(name);
                     },
                     false);
}

// The tree is laid over the stored one, as the permission dialog showed it.
bool AccountManager::setAccuntPermission(const QString& name, const QJsonArray& permissions, Landed landed)
{
    return changeAccount(name, AccountChange::Permissions, [&](AccountInfo& a) { a.updatePermission(permissions); },
                         landed);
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
    return postWrite("accounts", [accounts = accountInfos](QSqlDatabase& db) { return upsertAccounts(db, accounts); },
                     {}, false);
}

void AccountManager::checkAccountInfo()
{
    if (accountInfos.isEmpty()) {
        resetAccountInfo();
        saveAccountInfoToDB();
    }
    for (const QString& name : {QStringLiteral("_admin"), QStringLiteral("root")}) {
        if (getAccountInfoFromName(name).accounttype != NoAccount)
            continue;
        accountInfos.append(builtInAccount(name));
        m_unstored.insert(name);
    }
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
    // The rows of a damaged file are set aside with it, and so stay the
    // pictures that go with them.
    const bool setAside = result == StoreRead::Damaged;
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
        if (!setAside)
            settleFacePictures();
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

void AccountManager::settleFacePictures()
{
    const QHash<QString, QVector<double>> faces = std::exchange(m_storedFaces, {});
    m_writer->post(0, [faces] {
        FacePictureChange::settleFolder(faces);
        return true;
    }, {});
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
    m_filePath = QFileInfo(file).absoluteFilePath();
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
    QHash<QString, QVector<double>> faces;
    QVector<QPair<QString, QPair<QString, QString>>> rehashed; // name, clear text, hash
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
        faces.insert(account.name, account.faceData);
        if (account.accounttype == NoAccount)
            continue;
        // An older clear-text password stays the password, stored as its hash from now on.
        if (!PasswordHash::isHash(account.password)) {
            const QString clear = account.password;
            account.password = PasswordHash::make(clear);
            rehashed.append({account.name, {clear, account.password}});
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
    m_storedFaces = faces;
    // Each only while the row still holds the clear text it was read with.
    if (!rehashed.isEmpty()) {
        const int count = rehashed.size();
        postWrite(
            "password hashes",
            [rehashed](QSqlDatabase& db) {
                for (const auto& r : rehashed)
                    if (!updateColumn(db, r.first, "password", r.second.second, r.second.first))
                        return false;
                return true;
            },
            [count](bool stored) {
                if (stored)
                    qInfo() << "account store: replaced" << count << "clear-text passwords by their hashes";
            },
            false);
    }
    return StoreRead::Read;
}

bool AccountManager::insertOrUpdateMultipleRecords(const QVector<AccountInfo>& accounts)
{
    if (!m_storeUsable) {
        qWarning() << "account store: not writable, accounts not stored";
        return false;
    }
    return inTransaction(accountDB, [&] { return upsertAccounts(accountDB, accounts); });
}

bool AccountManager::refuse(Refusal why)
{
    m_lastRefusal = why;
    return false;
}

bool AccountManager::postWrite(const char* what, RowsWrite rows, Landed landed, bool operatorChange,
                               WriteSteps steps)
{
    if (!m_storeUsable) {
        qWarning() << "account store: not writable," << what << "not stored";
        return refuse(Refusal::NotWritable);
    }
    const QString path = m_filePath;
    const DiskStore::Write write = [path, rows, steps] {
        // Each failure has logged its cause.
        const bool stored = (!steps.before || steps.before()) && writeAccountFile(path, rows);
        if (steps.after)
            steps.after(stored);
        return stored;
    };
    if (!operatorChange) {
        m_writer->post(4096, write, landed);
        return true;
    }
    notice()->started(SaveNotice::AccountData);
    m_writer->post(4096, write, [this, landed](bool stored) {
        if (m_notice)
            m_notice->landed(SaveNotice::AccountData, stored);
        if (landed)
            landed(stored);
    });
    return true;
}

SaveNotice* AccountManager::notice()
{
    if (!m_notice)
        m_notice = new SaveNotice(nullptr);
    return m_notice;
}

SaveNotice* AccountManager::saveNotice() const
{
    return m_notice;
}

int AccountManager::pendingWrites() const
{
    return m_writer->pending();
}

bool AccountManager::settleWrites(int timeoutMs)
{
    return m_writer->settle(timeoutMs);
}

bool AccountManager::saveParamToDB()
{
    const QList<QPair<QString, QJsonObject>> rows = paramRows();
    return postWrite("parameters", [rows](QSqlDatabase& db) { return upsertParams(db, rows); }, {}, false);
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

QList<QPair<QString, QJsonObject>> AccountManager::paramRows() const
{
    return paramRowsOf(params());
}

AccountManager::Params AccountManager::wantedParams() const
{
    Params p = params();
    for (const PendingParams& pending : m_pendingParams)
        p = withKeys(p, pending.keys);
    return p;
}

bool AccountManager::changeParams(const std::function<void(Params&)>& change, const QString& row, bool save,
                                  Landed landed)
{
    if (!save) {
        Params next = params();
        change(next);
        setParams(next);
        return true;
    }
    // Only what this change changes on what the operator was shown (the
    // changes on their way included): a change refused before it stays out
    // of the file and of memory. The save is told stored only when the
    // dialog's row then holds what the dialog showed: not when a change on
    // its way that it showed was refused.
    const Params before = wantedParams();
    Params next = before;
    change(next);
    const QJsonObject keys = changedKeys(before, next);
    // A row the file lacks starts from memory: no change on its way goes in with it.
    const QList<QPair<QString, QJsonObject>> rows = paramRowsOf(withKeys(params(), keys));
    const QJsonObject shown = rowOf(paramRowsOf(next), row);
    const QJsonObject defaults = rowOf(paramRowsOf(m_defaultParams), row);
    const quint64 serial = ++m_paramSerial;
    const Landed told = [this, serial, keys, landed](bool stored) {
        for (int i = 0; i < m_pendingParams.size(); ++i)
            if (m_pendingParams.at(i).serial == serial)
                m_pendingParams.remove(i--);
        if (stored)
            setParams(withKeys(params(), keys));
        if (landed)
            landed(stored);
    };
    const RowsWrite write = [keys, rows, row, shown, defaults](QSqlDatabase& db) {
        return updateParamKeys(db, keys, rows) && paramRowHolds(db, row, shown, defaults);
    };
    if (!postWrite("parameters", write, told, true))
        return false;
    m_pendingParams.append({serial, keys});
    return true;
}

QJsonObject AccountManager::getValueParamsToJson() const
{
    return fieldsToJson(wantedParams(), kValueFields);
}

QJsonObject AccountManager::getFeatureParamsToJson() const
{
    return fieldsToJson(wantedParams(), kFeatureFields);
}

QJsonObject AccountManager::getCameraParamsToJson() const
{
    return fieldsToJson(wantedParams(), kCameraFields);
}

bool AccountManager::setValueParamsFromJson(const QJsonObject& object, bool save, Landed landed)
{
    return changeParams([&](Params& p) { takeLoginFields(object, kValueFields, p); }, QStringLiteral("valueParams"),
                        save, landed);
}

bool AccountManager::setFeatureParamsFromJson(const QJsonObject& object, bool save, Landed landed)
{
    return changeParams([&](Params& p) { takeLoginFields(object, kFeatureFields, p); },
                        QStringLiteral("featrueParams"), save, landed);
}

bool AccountManager::setCameraParamsFromJson(const QJsonObject& object, bool save, Landed landed)
{
    return changeParams([&](Params& p) { takeFields(object, kCameraFields, p); }, QStringLiteral("cameraParams"),
                        save, landed);
}

void AccountManager::showManagerDlg()
{
    AccountManagerDlg dlg(accountInfos, nullptr);
    dlg.setFixedSize(1600, 800);
    dlg.exec();
}

namespace {
QString refusalText(AccountManager::Refusal why)
{
    switch (why) {
    case AccountManager::Refusal::DeletionUnderWay: return AccountManager::tr("该账号正在删除，\n修改未保存");
    case AccountManager::Refusal::NoAccount: return AccountManager::tr("该账号已不存在，\n修改未保存");
    case AccountManager::Refusal::AccountExists: return AccountManager::tr("该账号已经存在，\n未创建");
    case AccountManager::Refusal::None:
    case AccountManager::Refusal::NotWritable: break;
    }
    return AccountManager::tr("账号数据保存失败，\n请检查存储设备");
}
} // namespace

void showAccountStoreFailure(QWidget* parent)
{
    WarnBox box(parent);
    box.setText(refusalText(AccountManager::getInstance()->lastRefusal()));
    box.exec();
}
