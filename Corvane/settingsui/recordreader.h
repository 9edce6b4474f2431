#pragma once
// The record page's reads of RECORD.db, on a thread of their own with a
// read-only connection of that thread. The file's writers (the I/O log's
// thread, the operation records) lock it while they commit, and a commit
// with full sync on a busy disk can take a second: the reads wait for that
// here, never on the GUI thread.
//
// A read is asked for on a stream (one asker's line of reads) and answered
// with its ticket by a signal, queued to the asker's thread. Only a stream's
// newest request is read: one that an asker has replaced (another day) or
// cancelled (the page was hidden) before its turn is dropped unread. The
// asker still drops an answer whose ticket is no longer its own.

#include <QMutex>
#include <QObject>
#include <QSqlDatabase>
#include <QSqlError>
#include <QStringList>
#include <QThread>
#include <QVariant>
#include <QVector>

#include <functional>

// Where the reading of one day stands: the rows with a time (newest first),
// then those without one (older files), then the end; the next page starts
// after the last row read.
struct RecordCursor
{
    enum class Stage { Timed, Untimed, Done };
    Stage stage = Stage::Timed;
    bool started = false;
    QVariant lastTime;
    qint64 lastRowId = 0;
};

struct RecordPageRequest
{
    QString table;
    // The table's columns as the rows hold them; they include "recordtime".
    QStringList columns;
    QString date;
    RecordCursor cursor;
    int rows = 0;
};

struct RecordPage
{
    QVector<QVector<QVariant>> rows;
    // Where the next page starts.
    RecordCursor cursor;
    // No error when the read succeeded.
    QSqlError error;
};
Q_DECLARE_METATYPE(RecordPage)

class RecordReader : public QObject
{
    Q_OBJECT
public:
    // Longest wait of a read for the writers' locks.
    static constexpr int kLockWaitMs = 10000;

    explicit RecordReader(const QString& fileName, QObject* parent = nullptr);
    // Drops what is not read yet, and a read waiting for the writers stops
    // waiting; ends the thread.
    ~RecordReader() override;

    int newStream();
    // Each returns the ticket its answer carries (never 0).
    quint64 readDays(int stream, const QString& table);
    quint64 readPage(int stream, const RecordPageRequest& request);
    // The stream's requests not yet read are dropped.
    void cancel(int stream);

    // The reads themselves, on `db` on the calling thread. Each statement is
    // run to its end and finished, so no read lock stays on the file between
    // them. The days come oldest first, without empty ones.
    static QStringList days(QSqlDatabase& db, const QString& table, QSqlError* error);
    static RecordPage page(QSqlDatabase& db, const RecordPageRequest& request);

signals:
    void daysRead(quint64 ticket, const QStringList& days, const QString& error);
    void pageRead(quint64 ticket, const RecordPage& page);

private:
    // Runs `read` on the thread when `ticket` is still its stream's newest.
    quint64 post(int stream, std::function<void(QSqlDatabase&, quint64)> read);
    // Runs `attempt` again while the file is locked, up to kLockWaitMs; false
    // when the read is no longer wanted.
    bool whenFree(int stream, quint64 ticket, const std::function<QSqlError()>& attempt);
    bool isNewest(int stream, quint64 ticket);
    QSqlDatabase connection();
    void closeConnection();

    const QString m_file;
    const QString m_connection;
    QThread m_thread;
    QObject* m_worker;
    QMutex m_mutex;
    QVector<quint64> m_newest; // guarded by m_mutex; by stream
    quint64 m_tickets = 0;     // GUI thread only
};
