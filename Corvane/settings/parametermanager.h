#pragma once
// Owner of the two SQLite files of the monitor: PARAM.db (settings, ROI sets)
// and RECORD.db (operation log RECORD, I/O log IO_RECORD), and of the live
// settings record and its working copy.
//
// Every value that goes into a statement is bound; callers that need values
// in their statements use the SqlStatement forms below and never paste text
// into SQL.

#include "diskstore.h"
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

    // Adds log records: type "io" goes to the I/O log, any other type to the
    // operation log. Every record is handed to a record writer's thread
    // (one for each log), stamped now and, for the operation log, in the name
    // of whoever is logged in now; the call returns at once, whatever the
    // disk or another connection holding the file does. Each writer stores
    // what it was handed in the order it came, all of one call in one
    // transaction (all or nothing), keeps and writes again what finds the
    // file busy, and forwards operation records to the platform agent only
    // once they are committed.
    void InsertRecord(const QString& text, const QString& type);
    void InsertRecord(const QStringList& texts, const QString& type);
    // The same for each log; true when records were handed over (false for
    // none).
    bool InsertRunRecord(const QStringList& texts, const QString& type);
    bool InsertIORecord(const QStringList& texts);
    // InsertRunRecord under the name the mould cycle and the pictures use.
    void PostRunRecord(const QStringList& texts, const QString& type);
    // The operation records in the name of `account`: a caller off the GUI
    // thread takes the account there (recordAccount) and hands the records
    // over from its own thread.
    bool InsertRunRecord(const QStringList& texts, const QString& type, RecordAccount account);
    static RecordAccount recordAccount();
    // Operation records that stand only once what they record has landed
    // (the change records of a ROI set being stored): handed over now, in
    // their place among the others, and written, with every record handed
    // over after them, once the gate is decided; not written when it closes.
    bool PostRunRecordWhen(const QStringList& texts, const QString& type, std::shared_ptr<RecordGate> gate);
    // Waits until the records handed over so far are stored (or given up);
    // false when timeoutMs passed first: for a reader of RECORD.db that must
    // find what was just recorded. Never on the GUI thread while the program
    // runs: the disk may stall.
    bool waitForRecords(int timeoutMs);
    // The I/O log's writer for a thread of its own: the batches' rows, each
    // stamped with its batch's time, in one transaction on the named
    // connection of the calling thread (opened at its first use; one thread
    // per name). closeIORecordConnection ends it on the same thread.
    // The calling thread's own connection `use` to a database file, opened
    // at its first use with the durability of PARAM.db and ended with the
    // thread: for the settings store's writes to files beside PARAM.db.
    static QSqlDatabase threadDatabase(const QString& use, const QString& file);
    static RecordWrite InsertIORecordOn(const QString& connection, const QList<RecordBatch>& batches);
    static void closeIORecordConnection(const QString& connection);

    // Runs the statements on PARAM.db in one transaction; true when all ran
    // and the commit succeeded. rowsAffected (optional) receives the sum of
    // the rows the statements changed. Off the GUI thread they run on the
    // calling thread's own connection to the same file.
    bool executeTransaction(const QStringList& statements);
    bool executeTransaction(const QList<SqlStatement>& statements, int* rowsAffected = nullptr);
    // Runs `read`, then the statements `write` makes of column 0 of its
    // rows (as text), in one transaction that holds PARAM.db for writing
    // from before the read, so that no other writer comes between; the same
    // result and connection as executeTransaction.
    bool executeReadWrite(const SqlStatement& read,
                          const std::function<QList<SqlStatement>(const QVariantList&)>& write,
                          int* rowsAffected = nullptr);

    // Column 0 of every result row as text, in order; empty on failure.
    QVariantList getValueFromDatabase(const QString& query);
    QVariantList getValueFromDatabase(const QString& query, const QVariantList& values);
    // The same on a given connection, opened first when closed.
    QVariantList getValueFromDatabase(QSqlDatabase& db, const QString& query);
    QVariantList getValueFromDatabase(QSqlDatabase& db, const QString& query,
                                      const QVariantList& values);

    // Closes both connections (before a reboot or power-off) without
    // waiting: the records handed over are the record writers', which the
    // end of the program waits for (writerregistry.h).
    void releaseDB();

    // How long a writer of RECORD.db waits for another connection's lock
    // before it gives up the attempt; for connections opened afterwards.
    static constexpr int kRecordLockWaitMs = 5000;
    static void setRecordLockWait(int ms);

    // The writer of what the operator's settings, language and parameter
    // groups change on the disk (PARAM.db's settings row, sysadd.txt, a
    // group's copies, the camera serials): the GUI thread hands a write over
    // and goes on, and is told on its own thread when it has landed. Made
    // on the GUI thread at its first use.
    DiskStore& settingsStore();
    // The settings record as the saves handed to that writer so far make
    // the "paramsjson" row (at the start: as loaded): a save hands over only
    // what differs from it.
    const QJsonObject& postedSettings() const { return m_postedSettings; }
    void setPostedSettings(const QJsonObject& record) { m_postedSettings = record; }
    // The record as loaded at the start: what the loading gives for a key
    // the row lacks.
    const QJsonObject& loadedSettings() const { return m_loadedSettings; }
    void setLoadedSettings(const QJsonObject& record) { m_loadedSettings = record; }
    // How much may wait for that writer.
    static constexpr qint64 kSettingsStoreBytes = 64 * 1024 * 1024;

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
    static void applyDurability(QSqlDatabase& db);
    static void prepareRecordConnection(QSqlDatabase& db);
    // PARAM.db / RECORD.db as the calling thread may use them.
    QSqlDatabase paramConnection();
    QSqlDatabase threadRecordConnection();
    bool postRunRecord(const QStringList& texts, const QString& type, RecordAccount account,
                       std::shared_ptr<RecordGate> gate);
    RecordWrite storeOperationRecords(QSqlDatabase& db, const QList<RecordBatch>& batches);
    void forwardRecords(const QList<QJsonObject>& stored);
    static QVariantList runQuery(QSqlDatabase& db, const QString& query, const QVariantList& values);

    QSqlDatabase m_db;
    QSqlQuery* m_query = nullptr;
    WizardPara* m_pWPara = nullptr;
    WizardPara* m_pWParaBak = nullptr;
    // The records on their way to RECORD.db: the operation log's, and the
    // I/O log's that come through InsertRecord (the I/O port has a writer of
    // its own).
    std::unique_ptr<RecordQueue> m_operationQueue;
    std::unique_ptr<RecordQueue> m_ioQueue;
    std::unique_ptr<DiskStore> m_settingsStore;
    QJsonObject m_postedSettings;
    QJsonObject m_loadedSettings;
};
