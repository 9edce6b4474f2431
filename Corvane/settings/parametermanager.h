#pragma once
// Owner of the two SQLite files of the monitor: PARAM.db (settings, ROI sets)
// and RECORD.db (operation log RECORD, I/O log IO_RECORD), and of the live
// settings record and its working copy.
//
// Every value that goes into a statement is bound; callers that need values
// in their statements use the SqlStatement forms below and never paste text
// into SQL.

#include "recordqueue.h"

#include <QJsonObject>
#include <QList>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QString>
#include <QStringList>
#include <QVariantList>
#include <functional>
#include <memory>

class QDateTime;
class WizardPara;

// One statement with its values bound to its "?" placeholders, in order.
struct SqlStatement
{
    QString sql;
    QVariantList values;
    SqlStatement() = default;
    SqlStatement(const QString& s, const QVariantList& v = {}) : sql(s), values(v) {}
    SqlStatement(const char* s, const QVariantList& v = {}) : sql(QString::fromUtf8(s)), values(v) {}
};

class ParameterManager : public QObject
{
    Q_OBJECT
public:
    static ParameterManager* getInstance();
    static ParameterManager* instance;

    explicit ParameterManager(QObject* parent = nullptr);
    ~ParameterManager() override;

    // Opens both databases (restoring a missing or damaged PARAM.db from the
    // factory copy and asking for a restart), then creates and loads the live
    // record and creates the working copy.
    void init();

    // Adds operation-log records: type "io" goes to the I/O log, any other
    // type to the operation log. A list is stored in one transaction.
    void InsertRecord(const QString& text, const QString& type);
    void InsertRecord(const QStringList& texts, const QString& type);
    // The two writers; all-or-nothing per call. Operation records are
    // forwarded to the platform agent only after their rows are committed.
    // True when the rows are committed now. Operation records that find
    // RECORD.db held by another connection for longer than the lock wait (or
    // that come while earlier ones wait so) are not lost: they go, stamped
    // as now, to the operation log's writer thread, which stores them in
    // order and forwards them once the file is free; the call returns false.
    bool InsertRunRecord(const QStringList& texts, const QString& type);
    bool InsertIORecord(const QStringList& texts);
    // Hands operation records to the operation log's writer thread, stamped
    // now, and returns at once: for callers that must not wait for the disk
    // (a clear of the counters in production).
    void PostRunRecord(const QStringList& texts, const QString& type);
    // Waits until the operation records handed over so far are stored (or
    // given up); false when timeoutMs passed first: for a reader of
    // RECORD.db that must find what was just recorded.
    bool waitForRecords(int timeoutMs);
    // The operation records in the name of `account`: a writer off the GUI
    // thread takes the account there (recordAccount) and writes from its own
    // thread, on that thread's own connection to RECORD.db; the forwarder
    // still runs on the GUI thread.
    bool InsertRunRecord(const QStringList& texts, const QString& type, RecordAccount account);
    static RecordAccount recordAccount();
    // The I/O log's writer for a thread of its own: the batches' rows, each
    // stamped with its batch's time, in one transaction on the named
    // connection of the calling thread (opened at its first use; one thread
    // per name). closeIORecordConnection ends it on the same thread.
    static RecordWrite InsertIORecordOn(const QString& connection, const QList<RecordBatch>& batches);
    static void closeIORecordConnection(const QString& connection);

    // Runs the statements on PARAM.db in one transaction; true when all ran
    // and the commit succeeded. rowsAffected (optional) receives the sum of
    // the rows the statements changed. Off the GUI thread they run on the
    // calling thread's own connection to the same file.
    bool executeTransaction(const QStringList& statements);
    bool executeTransaction(const QList<SqlStatement>& statements, int* rowsAffected = nullptr);

    // Column 0 of every result row as text, in order; empty on failure.
    QVariantList getValueFromDatabase(const QString& query);
    QVariantList getValueFromDatabase(const QString& query, const QVariantList& values);
    // The same on a given connection, opened first when closed.
    QVariantList getValueFromDatabase(QSqlDatabase& db, const QString& query);
    QVariantList getValueFromDatabase(QSqlDatabase& db, const QString& query,
                                      const QVariantList& values);

    // Closes both connections (before a reboot or power-off), once the
    // operation records waiting for a busy file are stored (waiting for them
    // at most twice the default lock wait).
    void releaseDB();

    // How long a writer of RECORD.db waits for another connection's lock
    // before it gives up the attempt; for connections opened afterwards.
    static constexpr int kRecordLockWaitMs = 5000;
    static void setRecordLockWait(int ms);

    QSqlDatabase& paramDB() { return m_db; }
    // The record connection; the record viewer and the HTTP record query read it.
    QSqlDatabase dbRecord;

    WizardPara* liveRecord() const { return m_pWPara; }
    WizardPara* workingCopy() const { return m_pWParaBak; }

    // ---- seams filled by later subsystems at start-up
    // Current account for new records; the default names nobody ("未登录").
    using AccountProvider = std::function<RecordAccount()>;
    static void setAccountProvider(AccountProvider provider);
    // Receives every committed operation record (keys "recordtime",
    // "recorddate", "recordpassword", "remarks", "recordtype"); default: none.
    using RecordForwarder = std::function<void(const QJsonObject&)>;
    static void setRecordForwarder(RecordForwarder forwarder);

    // Time outside programs get (sync, reboot) before they are given up.
    static constexpr int kCommandTimeoutMs = 30000;

private:
    void createDB();
    void openParamDB();
    bool paramFileUsable(QString* why);
    bool setAsideDamagedParamFile();
    void replaceDamagedParamFile(const QString& why);
    // Warns the operator, copies the factory file in place and requests a
    // restart; false (operator told, no restart) when the copy failed.
    bool restoreFactoryParamFile();
    void checkRecordDB();
    void upgradeRecordColumns();
    bool openRecordDB();
    static void applyDurability(QSqlDatabase& db);
    static void prepareRecordConnection(QSqlDatabase& db);
    // PARAM.db / RECORD.db as the calling thread may use them.
    QSqlDatabase paramConnection();
    QSqlDatabase recordConnection();
    QSqlDatabase threadRecordConnection();
    RecordWrite storeOperationRecords(QSqlDatabase& db, const QList<RecordBatch>& batches);
    void forwardRecords(const QList<QJsonObject>& stored);
    static QVariantList runQuery(QSqlDatabase& db, const QString& query, const QVariantList& values);

    QSqlDatabase m_db;
    QSqlQuery* m_query = nullptr;
    WizardPara* m_pWPara = nullptr;
    WizardPara* m_pWParaBak = nullptr;
    // Operation records that found the file busy, on their way to it.
    std::unique_ptr<RecordQueue> m_operationQueue;
};
