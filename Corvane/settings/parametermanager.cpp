#include "parametermanager.h"

#include "recordbound.h"
#include "sqlitecode.h"

#include "commandrunner.h"
#include "frontpanel.h"
#include "miscfunc.h"
#include "userprompt.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSqlDriver>
#include <QSqlError>
#include <QSqlQuery>
#include <QThread>

#include <algorithm>
#include <atomic>

ParameterManager* ParameterManager::instance = nullptr;

namespace {
const QString kParamConnection = QStringLiteral("dbIn");
const QString kRecordConnection = QStringLiteral("dbRecord");
// The I/O records handed to the parameter manager, on its I/O writer's thread.
const QString kIORecordConnection = QStringLiteral("dbRecordIO");
const QString kParamFile = QStringLiteral("PARAM.db");
const QString kRecordFile = QStringLiteral("RECORD.db");
const QString kFactoryParamFile = QStringLiteral("./paraGroup/default/PARAM.db");

ParameterManager::AccountProvider g_accountProvider;
ParameterManager::RecordForwarder g_recordForwarder;
// Set by tests before the record connections are opened; read by every
// thread that opens one.
std::atomic<int> g_recordLockWaitMs{ParameterManager::kRecordLockWaitMs};

// A busy file is worth another try; any other failure is not.
RecordWrite failureOf(const QSqlError& error)
{
    return SqliteCode::fileBusy(error) ? RecordWrite::Busy : RecordWrite::Failed;
}

RecordAccount currentAccount()
{
    if (g_accountProvider)
        return g_accountProvider();
    // Nobody logged in until the accounts install their provider.
    const QString none = QCoreApplication::translate("QObject", "未登录");
    return RecordAccount{none, none};
}

// Opens a transaction; says why when it cannot.
bool beginTransaction(QSqlDatabase& db)
{
    if (db.transaction())
        return true;
    qInfo() << "Failed to start transaction:" << db.lastError().text();
    return false;
}

// Prepares a record insert; a statement that cannot be prepared (a missing
// table, say) says so itself instead of failing later as a bind mismatch.
// Preparing reads the schema, which a connection holding the file refuses.
bool prepareInsert(QSqlQuery& q, const QString& statement, const char* record, RecordWrite* failure)
{
    if (q.prepare(statement))
        return true;
    *failure = failureOf(q.lastError());
    if (*failure == RecordWrite::Busy)
        qInfo() << "SQL execution failed:" << q.lastError().text();
    else
        qWarning().noquote() << record << "not stored:" << q.lastError().text();
    return false;
}

// Qt's SQL connections serve only the thread that opened them. A writer on
// another thread gets its own connection to the same file, one per use and
// thread, removed when the thread ends.
class ThreadConnections
{
public:
    ~ThreadConnections()
    {
        // A pool thread may end after the application object, when Qt's
        // connection registry is being torn down: the process is ending then,
        // and touching the registry would corrupt the heap.
        if (!QCoreApplication::instance())
            return;
        for (const QString& name : qAsConst(m_names)) {
            QSqlDatabase::database(name, false).close();
            QSqlDatabase::removeDatabase(name);
        }
    }
    QSqlDatabase get(const QString& use, const QString& fileName, void (*prepare)(QSqlDatabase&))
    {
        const QString file = QFileInfo(fileName).absoluteFilePath();
        const QString name = nameOf(use);
        if (!m_names.contains(name)) {
            QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
            m_names << name;
        }
        QSqlDatabase db = QSqlDatabase::database(name, false);
        if (db.databaseName() != file) {
            db.close();
            db.setDatabaseName(file);
        }
        if (!db.isOpen() && db.open())
            prepare(db);
        return db;
    }

    // Ends the calling thread's connection for `use` before the thread does.
    void close(const QString& use)
    {
        const QString name = nameOf(use);
        if (!m_names.removeOne(name))
            return;
        QSqlDatabase::database(name, false).close();
        QSqlDatabase::removeDatabase(name);
    }

private:
    static QString nameOf(const QString& use)
    {
        return QStringLiteral("%1@%2").arg(use).arg(reinterpret_cast<quintptr>(QThread::currentThreadId()));
    }
    QStringList m_names;
};
thread_local ThreadConnections t_connections;

// The connection `main` when the calling thread opened it.
bool onOwnThread(const QSqlDatabase& main)
{
    return !main.isValid() || !main.driver() || main.driver()->thread() == QThread::currentThread();
}

// Commits; when that fails, says why (error, optional: SQLite's own error,
// result code included) and rolls back.
bool commitTransaction(QSqlDatabase& db, QSqlError* error = nullptr)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("COMMIT")))
        return true;
    qInfo() << "Failed to commit transaction:" << q.lastError().text();
    if (error)
        *error = q.lastError();
    q.finish();
    db.rollback();
    return false;
}

// Inserts every text of the batches, one row each, in one transaction; bind
// adds one row's values to the prepared statement.
using BindRecord = std::function<void(QSqlQuery& q, const RecordBatch& batch, const QString& text)>;
RecordWrite insertRecords(QSqlDatabase& db, const QString& statement, const char* record,
                          const QList<RecordBatch>& batches, const BindRecord& bind)
{
    if (!beginTransaction(db))
        return failureOf(db.lastError());
    QSqlQuery q(db);
    RecordWrite failure = RecordWrite::Failed;
    if (!prepareInsert(q, statement, record, &failure)) {
        db.rollback();
        return failure;
    }
    for (const RecordBatch& batch : batches) {
        for (const QString& text : batch.texts) {
            bind(q, batch, text);
            if (!q.exec()) {
                // All or nothing: none of these rows stays.
                qInfo() << "SQL execution failed:" << q.lastError().text();
                failure = failureOf(q.lastError());
                q.finish();
                db.rollback();
                return failure;
            }
        }
    }
    q.finish();
    QSqlError error;
    if (!commitTransaction(db, &error))
        return failureOf(error);
    // Both logs' writers come here: whichever grows the file past its
    // bound removes the oldest rows, on its own thread.
    RecordBound::keep(db);
    return RecordWrite::Stored;
}
} // namespace

ParameterManager* ParameterManager::getInstance()
{
    if (!instance)
        instance = new ParameterManager(nullptr);
    return instance;
}

ParameterManager::ParameterManager(QObject* parent) : QObject(parent)
{
    m_operationQueue = std::make_unique<RecordQueue>(QStringLiteral("operation records"), "op-records",
                                                     [this](const QList<RecordBatch>& batches) {
                                                         QSqlDatabase db = threadRecordConnection();
                                                         if (!db.isOpen()) {
                                                             qWarning().noquote() << "operation record not stored:"
                                                                                  << db.lastError().text();
                                                             return RecordWrite::Failed;
                                                         }
                                                         return storeOperationRecords(db, batches);
                                                     });
    m_ioQueue = std::make_unique<RecordQueue>(
        QStringLiteral("I/O records"), "io-records",
        [](const QList<RecordBatch>& batches) { return InsertIORecordOn(kIORecordConnection, batches); },
        [] { closeIORecordConnection(kIORecordConnection); });
}

ParameterManager::~ParameterManager()
{
    // No landing is told from here on; a write the disk holds finishes behind.
    m_settingsStore.reset();
    // Stores what waits while the record file's name is still known.
    m_operationQueue.reset();
    m_ioQueue.reset();
    delete m_query;
    m_query = nullptr;
    if (m_db.isValid())
        m_db.close();
    if (dbRecord.isValid())
        dbRecord.close();
    m_db = QSqlDatabase();
    dbRecord = QSqlDatabase();
    QSqlDatabase::removeDatabase(kParamConnection);
    QSqlDatabase::removeDatabase(kRecordConnection);
    delete m_pWPara;
    delete m_pWParaBak;
    if (instance == this)
        instance = nullptr;
}

void ParameterManager::setAccountProvider(AccountProvider provider)
{
    g_accountProvider = std::move(provider);
}

void ParameterManager::setRecordForwarder(RecordForwarder forwarder)
{
    g_recordForwarder = std::move(forwarder);
}

void ParameterManager::setRecordLockWait(int ms)
{
    g_recordLockWaitMs = ms;
}

void ParameterManager::init()
{
    createDB();
    m_pWPara = new WizardPara();
    m_pWPara->Init();
    m_pWParaBak = new WizardPara();
    // From now on the front panel asks the live settings whether this processor
    // switches the display through the panel device; until then it uses the
    // backlight file.
    FrontPanel::setLcdSupportProvider([] {
        const ParameterManager* pm = ParameterManager::instance;
        return pm && pm->liveRecord() && pm->liveRecord()->isSupportLCD();
    });
}

// The rollback journal with full synchronous writes: every commit is on the
// disk before it returns, and the database stays one self-contained file, which
// the parameter groups, the factory restore and the export copy as a file.
void ParameterManager::applyDurability(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.exec(QStringLiteral("PRAGMA journal_mode=DELETE"));
    q.exec(QStringLiteral("PRAGMA synchronous=FULL"));
}

// The lock wait first: the statements after it already wait for the lock.
void ParameterManager::prepareRecordConnection(QSqlDatabase& db)
{
    QSqlQuery(db).exec(QStringLiteral("PRAGMA busy_timeout=%1").arg(g_recordLockWaitMs.load()));
    applyDurability(db);
}

// The factory copy is copied here rather than through a shell, so the restore
// does not depend on the restart command. The restart is requested only when
// the restored file is usable: restarting without it would find the same fault
// again, for ever.
bool ParameterManager::restoreFactoryParamFile()
{
    UserPrompt::instance()->warn(QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！"));
    const bool copied = QFile::copy(kFactoryParamFile, kParamFile);
    // Start-up goes on with the restored file (or, when the copy failed, with
    // the empty one SQLite creates) until the restart.
    openParamDB();
    QString why = QStringLiteral("the copy failed");
    if (!copied || !paramFileUsable(&why)) {
        qCritical().noquote() << "factory parameter file" << kFactoryParamFile << "not restored:" << why
                              << "; no restart";
        UserPrompt::instance()->warn(tr("出厂参数文件无法恢复，系统不会重启！\n请联系供应商！"));
        return false;
    }
    CommandRunner* runner = CommandRunner::instance();
    runner->run(QStringLiteral("sync"), {}, kCommandTimeoutMs);
    runner->run(QStringLiteral("reboot"), {}, kCommandTimeoutMs);
    return true;
}

// A parameter file that SQLite cannot read, or that lacks the settings table
// the factory file always has, would run the machine on built-in defaults.
bool ParameterManager::paramFileUsable(QString* why)
{
    if (!m_db.isOpen()) {
        *why = m_db.lastError().text();
        return false;
    }
    QSqlQuery q(m_db);
    if (!q.exec(QStringLiteral("select count(*) from sqlite_master"))) {
        *why = q.lastError().text();
        return false;
    }
    q.finish();
    if (!tableExists(m_db, QStringLiteral("sysparam"))) {
        *why = QStringLiteral("no sysparam table");
        return false;
    }
    return true;
}

// Keeps the damaged file for inspection under a name of its own.
bool ParameterManager::setAsideDamagedParamFile()
{
    const QString aside = kParamFile + QStringLiteral(".damaged-")
                          + QDateTime::currentDateTime().toString(QStringLiteral("yyyyMMdd-hhmmss"));
    if (QFile::rename(kParamFile, aside)) {
        qCritical().noquote() << "damaged" << kParamFile << "set aside as" << aside;
        return true;
    }
    qCritical().noquote() << "damaged" << kParamFile << "could not be set aside as" << aside;
    return false;
}

void ParameterManager::replaceDamagedParamFile(const QString& why)
{
    qCritical().noquote() << kParamFile << "is not a usable parameter database:" << why;
    delete m_query;
    m_query = nullptr;
    m_db.close();
    if (setAsideDamagedParamFile()) {
        restoreFactoryParamFile();
        return;
    }
    UserPrompt::instance()->warn(QStringLiteral("系统参数文件错误，请还原\n参数组或联系供应商！"));
    UserPrompt::instance()->warn(tr("出厂参数文件无法恢复，系统不会重启！\n请联系供应商！"));
    openParamDB();
}

void ParameterManager::openParamDB()
{
    if (!m_db.isValid()) {
        m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kParamConnection);
        m_db.setDatabaseName(kParamFile);
    }
    if (m_db.open())
        applyDurability(m_db);
    delete m_query;
    m_query = new QSqlQuery(m_db);
}

void ParameterManager::createDB()
{
    if (!QFile::exists(kParamFile)) {
        restoreFactoryParamFile();
    } else {
        openParamDB();
        QString why;
        if (!paramFileUsable(&why))
            replaceDamagedParamFile(why);
    }

    dbRecord = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), kRecordConnection);
    dbRecord.setDatabaseName(kRecordFile);
    if (dbRecord.open()) {
        prepareRecordConnection(dbRecord);
        checkRecordDB();
    } else {
        qInfo() << "open record database file fail";
    }
}

namespace {
bool createTable(QSqlDatabase& db, const QString& statement, const char* successText)
{
    if (!beginTransaction(db))
        return false;
    QSqlQuery q(db);
    if (q.exec(statement)) {
        qInfo() << successText;
    } else {
        qInfo() << "Failed to create record table:" << q.lastError().text();
        db.rollback();
    }
    return commitTransaction(db);
}

void createDateIndexes(QSqlDatabase& db, const QString& table)
{
    // The HTTP record query filters by date; the record page shows one day
    // newest first, a page at a time, which (date, recordtime) serves without
    // sorting the day. Files of older versions get them at their next start.
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_date ON %1(date)").arg(table)))
        qInfo() << "date index of" << table << "not created:" << q.lastError().text();
    if (!q.exec(QStringLiteral("CREATE INDEX IF NOT EXISTS idx_%1_date_time ON %1(date, recordtime)").arg(table)))
        qInfo() << "date and time index of" << table << "not created:" << q.lastError().text();
}
} // namespace

void ParameterManager::upgradeRecordColumns()
{
    addColumnIfNotExists(dbRecord, QStringLiteral("RECORD"), QStringLiteral("recordtype"),
                         QStringLiteral("TEXT"));
    addColumnIfNotExists(dbRecord, QStringLiteral("RECORD"), QStringLiteral("accountName"),
                         QStringLiteral("TEXT"));
    addColumnIfNotExists(dbRecord, QStringLiteral("RECORD"), QStringLiteral("date"),
                         QStringLiteral("TEXT"));
}

void ParameterManager::checkRecordDB()
{
    if (tableExists(dbRecord, QStringLiteral("RECORD"))) {
        qInfo() << "record table exists, no need to create a new one.";
    } else if (!createTable(dbRecord,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (recordtime VARCHAR(255), "
                                           "recordpassword VARCHAR(255), remarks VARCHAR(1024), "
                                           "recordtype TEXT, accountName TEXT,date TEXT);")
                                .arg(QStringLiteral("RECORD")),
                            "record table created successfully.")) {
        return;
    }
    upgradeRecordColumns();
    createDateIndexes(dbRecord, QStringLiteral("RECORD"));

    if (tableExists(dbRecord, QStringLiteral("IO_RECORD"))) {
        qInfo() << "IO record table exists, no need to create a new one.";
    } else if (!createTable(dbRecord,
                            QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (date TEXT, recordtime TEXT, "
                                           "remarks TEXT );")
                                .arg(QStringLiteral("IO_RECORD")),
                            "IO record table created successfully.")) {
        return;
    }
    createDateIndexes(dbRecord, QStringLiteral("IO_RECORD"));
}

QSqlDatabase ParameterManager::paramConnection()
{
    if (onOwnThread(m_db))
        return m_db;
    return t_connections.get(kParamConnection, m_db.databaseName().isEmpty() ? kParamFile : m_db.databaseName(),
                             &ParameterManager::applyDurability);
}

QSqlDatabase ParameterManager::threadDatabase(const QString& use, const QString& file)
{
    return t_connections.get(use, file, &ParameterManager::applyDurability);
}

QSqlDatabase ParameterManager::threadRecordConnection()
{
    return t_connections.get(kRecordConnection, kRecordFile, &ParameterManager::prepareRecordConnection);
}

RecordAccount ParameterManager::recordAccount()
{
    return currentAccount();
}

void ParameterManager::InsertRecord(const QString& text, const QString& type)
{
    InsertRecord(QStringList{text}, type);
}

void ParameterManager::InsertRecord(const QStringList& texts, const QString& type)
{
    if (type == QLatin1String("io"))
        InsertIORecord(texts);
    else
        InsertRunRecord(texts, type);
}

bool ParameterManager::InsertRunRecord(const QStringList& texts, const QString& type)
{
    return InsertRunRecord(texts, type, currentAccount());
}

void ParameterManager::PostRunRecord(const QStringList& texts, const QString& type)
{
    InsertRunRecord(texts, type);
}

bool ParameterManager::InsertRunRecord(const QStringList& texts, const QString& type, RecordAccount account)
{
    return postRunRecord(texts, type, std::move(account), nullptr);
}

bool ParameterManager::PostRunRecordWhen(const QStringList& texts, const QString& type,
                                         std::shared_ptr<RecordGate> gate)
{
    return postRunRecord(texts, type, currentAccount(), std::move(gate));
}

// Every operation record goes to the record writer's thread, stamped and in
// the name of the account of the moment it was handed over: the caller never
// waits for the disk, nor for a lock on the file that the writer holds.
bool ParameterManager::postRunRecord(const QStringList& texts, const QString& type, RecordAccount account,
                                     std::shared_ptr<RecordGate> gate)
{
    if (texts.isEmpty())
        return false;
    if (account.accountName == QLatin1String("_admin"))
        account.accountName = QStringLiteral("admin");
    m_operationQueue->post(RecordBatch{texts, QDateTime::currentDateTime(), type, account, std::move(gate)});
    return true;
}

bool ParameterManager::waitForRecords(int timeoutMs)
{
    QElapsedTimer waited;
    waited.start();
    if (!m_operationQueue->drain(timeoutMs))
        return false;
    return m_ioQueue->drain(std::max<qint64>(0, timeoutMs - waited.elapsed()));
}

// Stores the batches in one transaction and, once they are committed,
// forwards them.
RecordWrite ParameterManager::storeOperationRecords(QSqlDatabase& db, const QList<RecordBatch>& batches)
{
    const auto timeOf = [](const RecordBatch& b) { return b.when.toString(QStringLiteral("hh.mm.ss")); };
    const auto dateOf = [](const RecordBatch& b) { return b.when.toString(QStringLiteral("yyyy-MM-dd")); };
    const RecordWrite result = insertRecords(
        db,
        QStringLiteral("INSERT INTO RECORD(recordtime, recordpassword, remarks, recordtype, accountName, date) "
                       "VALUES(?, ?, ?, ?, ?, ?)"),
        "operation record", batches, [&](QSqlQuery& q, const RecordBatch& b, const QString& text) {
            q.addBindValue(timeOf(b));
            q.addBindValue(b.account.levelName);
            q.addBindValue(text);
            q.addBindValue(b.type);
            q.addBindValue(b.account.accountName);
            q.addBindValue(dateOf(b));
        });
    if (result != RecordWrite::Stored)
        return result;
    QList<QJsonObject> stored;
    for (const RecordBatch& b : batches) {
        for (const QString& text : b.texts) {
            QJsonObject record;
            record.insert(QStringLiteral("recordtime"), timeOf(b));
            record.insert(QStringLiteral("recorddate"), dateOf(b));
            record.insert(QStringLiteral("recordpassword"), b.account.levelName);
            record.insert(QStringLiteral("remarks"), text);
            record.insert(QStringLiteral("recordtype"), b.type);
            stored.append(record);
        }
    }
    forwardRecords(stored);
    return RecordWrite::Stored;
}

// The forwarder runs on this object's thread, whichever thread wrote.
void ParameterManager::forwardRecords(const QList<QJsonObject>& stored)
{
    if (!g_recordForwarder || stored.isEmpty())
        return;
    if (QThread::currentThread() != thread()) {
        QMetaObject::invokeMethod(this, [this, stored] { forwardRecords(stored); }, Qt::QueuedConnection);
        return;
    }
    for (const QJsonObject& record : stored)
        g_recordForwarder(record);
}

namespace {
RecordWrite insertIOBatches(QSqlDatabase& db, const QList<RecordBatch>& batches)
{
    return insertRecords(db,
                         QStringLiteral("INSERT INTO %1(date, recordtime, remarks) VALUES(?, ?, ?)")
                             .arg(QStringLiteral("IO_RECORD")),
                         "I/O record", batches, [](QSqlQuery& q, const RecordBatch& b, const QString& text) {
                             q.addBindValue(b.when.toString(QStringLiteral("yyyy-MM-dd")));
                             q.addBindValue(b.when.toString(QStringLiteral("hh.mm.ss.zzz")));
                             q.addBindValue(text);
                         });
}
} // namespace

bool ParameterManager::InsertIORecord(const QStringList& texts)
{
    if (texts.isEmpty())
        return false;
    m_ioQueue->post(RecordBatch{texts, QDateTime::currentDateTime(), QString(), RecordAccount(), nullptr});
    return true;
}

RecordWrite ParameterManager::InsertIORecordOn(const QString& connection, const QList<RecordBatch>& batches)
{
    QSqlDatabase db = t_connections.get(connection, kRecordFile, &ParameterManager::prepareRecordConnection);
    if (!db.isOpen()) {
        qWarning().noquote() << "I/O record not stored:" << db.lastError().text();
        return RecordWrite::Failed;
    }
    return insertIOBatches(db, batches);
}

void ParameterManager::closeIORecordConnection(const QString& connection)
{
    t_connections.close(connection);
}

namespace {
// Prepares a statement, binds its values and runs it.
bool runBound(QSqlQuery& q, const QString& sql, const QVariantList& values)
{
    if (!q.prepare(sql))
        return false;
    for (const QVariant& v : values)
        q.addBindValue(v);
    return q.exec();
}

// Column 0 of every result row as text, in order; false (logged) when the
// query failed.
bool readColumn(QSqlDatabase& db, const QString& query, const QVariantList& values, QVariantList* out)
{
    QSqlQuery q(db);
    if (!runBound(q, query, values)) {
        qInfo() << "Query execution error:" << q.lastError().text();
        return false;
    }
    while (q.next())
        out->append(QVariant(q.value(0).toString()));
    return true;
}

// Runs the statements inside a transaction begun already and rolls it back
// at the first that fails. The text of a failing statement is logged only
// when its values were bound (it then holds placeholders, never values); a
// plain statement text may carry pasted values, so only its position in the
// batch is logged.
bool runStatements(QSqlDatabase& db, const QList<SqlStatement>& statements, int* rows, bool textHasNoValues)
{
    for (int i = 0; i < statements.size(); ++i) {
        const SqlStatement& st = statements.at(i);
        QSqlQuery q(db);
        if (!runBound(q, st.sql, st.values)) {
            QDebug line = qInfo().noquote();
            line << "SQL execution failed:" << q.lastError().text() << "statement" << (i + 1) << "of"
                 << statements.size();
            if (textHasNoValues && !st.values.isEmpty())
                line << ":" << st.sql;
            q.finish();
            db.rollback();
            return false;
        }
        if (q.numRowsAffected() > 0)
            *rows += q.numRowsAffected();
        q.finish();
    }
    return true;
}

bool commitStatements(QSqlDatabase& db, const QList<SqlStatement>& statements, int* rowsAffected,
                      bool textHasNoValues)
{
    int rows = 0;
    if (!runStatements(db, statements, &rows, textHasNoValues) || !commitTransaction(db))
        return false;
    if (rowsAffected)
        *rowsAffected = rows;
    return true;
}

bool runTransaction(QSqlDatabase& db, const QList<SqlStatement>& statements, int* rowsAffected,
                    bool textHasNoValues)
{
    if (rowsAffected)
        *rowsAffected = 0;
    if (!beginTransaction(db))
        return false;
    return commitStatements(db, statements, rowsAffected, textHasNoValues);
}

// A transaction that holds the file for writing from its start, so that what
// it reads no other writer changes before it writes.
bool beginWriteTransaction(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (q.exec(QStringLiteral("BEGIN IMMEDIATE")))
        return true;
    qInfo() << "Failed to start transaction:" << q.lastError().text();
    return false;
}

} // namespace

bool ParameterManager::executeReadWrite(const SqlStatement& read,
                                        const std::function<QList<SqlStatement>(const QVariantList&)>& write,
                                        int* rowsAffected)
{
    if (rowsAffected)
        *rowsAffected = 0;
    QSqlDatabase db = paramConnection();
    QVariantList values;
    if (!beginWriteTransaction(db))
        return false;
    if (!readColumn(db, read.sql, read.values, &values)) {
        db.rollback();
        return false;
    }
    return commitStatements(db, write(values), rowsAffected, true);
}

bool ParameterManager::executeTransaction(const QStringList& statements)
{
    QList<SqlStatement> list;
    for (const QString& s : statements)
        list.append(SqlStatement(s));
    QSqlDatabase db = paramConnection();
    return runTransaction(db, list, nullptr, false);
}

bool ParameterManager::executeTransaction(const QList<SqlStatement>& statements, int* rowsAffected)
{
    QSqlDatabase db = paramConnection();
    return runTransaction(db, statements, rowsAffected, true);
}

QVariantList ParameterManager::runQuery(QSqlDatabase& db, const QString& query,
                                        const QVariantList& values)
{
    QVariantList out;
    if (!readColumn(db, query, values, &out))
        out.clear();
    return out;
}

QVariantList ParameterManager::getValueFromDatabase(const QString& query)
{
    return runQuery(m_db, query, {});
}

QVariantList ParameterManager::getValueFromDatabase(const QString& query, const QVariantList& values)
{
    return runQuery(m_db, query, values);
}

QVariantList ParameterManager::getValueFromDatabase(QSqlDatabase& db, const QString& query)
{
    return getValueFromDatabase(db, query, {});
}

QVariantList ParameterManager::getValueFromDatabase(QSqlDatabase& db, const QString& query,
                                                    const QVariantList& values)
{
    if (!db.isOpen() && !db.open())
        return QVariantList();
    return runQuery(db, query, values);
}

DiskStore& ParameterManager::settingsStore()
{
    if (!m_settingsStore)
        m_settingsStore = std::make_unique<DiskStore>("settings-store", "settings write", kSettingsStoreBytes);
    return *m_settingsStore;
}

// The records on their way are the writers' (they have connections of their
// own): the end of the program waits for them.
void ParameterManager::releaseDB()
{
    if (m_query)
        m_query->finish();
    m_db.close();
    dbRecord.close();
}
