#include "recordreader.h"

#include "sqlitecode.h"

#include <QAtomicInt>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSqlQuery>

namespace {
QAtomicInt g_readers;

QString pageStatement(const RecordPageRequest& r)
{
    QString after;
    QString order;
    if (r.cursor.stage == RecordCursor::Stage::Timed) {
        // "recordtime <= ?" bounds the index range; the rest skips the rows
        // of the last time that were read already.
        after = r.cursor.started ? QStringLiteral("recordtime <= ? AND (recordtime < ? OR rowid < ?)")
                                 : QStringLiteral("recordtime IS NOT NULL");
        order = QStringLiteral("recordtime DESC, rowid DESC");
    } else {
        after = r.cursor.started ? QStringLiteral("recordtime IS NULL AND rowid < ?")
                                 : QStringLiteral("recordtime IS NULL");
        order = QStringLiteral("rowid DESC");
    }
    return QStringLiteral("SELECT rowid, %1 FROM %2 WHERE date = ? AND %3 ORDER BY %4 LIMIT ?")
        .arg(r.columns.join(QStringLiteral(", ")), r.table, after, order);
}
} // namespace

RecordReader::RecordReader(const QString& fileName, QObject* parent)
    : QObject(parent), m_file(QFileInfo(fileName).absoluteFilePath()),
      m_connection(QStringLiteral("record_reader_%1").arg(g_readers.fetchAndAddRelaxed(1))), m_worker(new QObject)
{
    qRegisterMetaType<RecordPage>("RecordPage");
    m_thread.setObjectName(QStringLiteral("record reader"));
    m_worker->moveToThread(&m_thread);
    m_thread.start();
}

RecordReader::~RecordReader()
{
    {
        QMutexLocker lock(&m_mutex);
        m_newest.fill(0);
    }
    // Queued behind the reads asked for so far, which are dropped unread.
    QMetaObject::invokeMethod(m_worker, [this] {
        closeConnection();
        QThread::currentThread()->quit();
    });
    m_thread.wait();
    delete m_worker;
}

int RecordReader::newStream()
{
    QMutexLocker lock(&m_mutex);
    m_newest.append(0);
    return m_newest.size() - 1;
}

void RecordReader::cancel(int stream)
{
    QMutexLocker lock(&m_mutex);
    m_newest[stream] = 0;
}

bool RecordReader::isNewest(int stream, quint64 ticket)
{
    QMutexLocker lock(&m_mutex);
    return m_newest.at(stream) == ticket;
}

quint64 RecordReader::post(int stream, std::function<void(QSqlDatabase&, quint64)> read)
{
    const quint64 ticket = ++m_tickets;
    {
        QMutexLocker lock(&m_mutex);
        m_newest[stream] = ticket;
    }
    QMetaObject::invokeMethod(m_worker, [this, stream, ticket, read] {
        if (!isNewest(stream, ticket))
            return;
        QSqlDatabase db = connection();
        read(db, ticket);
    });
    return ticket;
}

// Under load the file's writers commit one after another and leave it free
// only for moments between two commits. SQLite's own wait backs off to a
// try every 100 ms and so misses most of them, for seconds; the read tries
// again every millisecond instead, as long as it is still wanted.
bool RecordReader::whenFree(int stream, quint64 ticket, const std::function<QSqlError()>& attempt)
{
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        const QSqlError error = attempt();
        const bool locked = SqliteCode::fileBusy(error);
        if (!isNewest(stream, ticket))
            return false;
        if (!locked || waited.elapsed() >= kLockWaitMs)
            return true;
        QThread::msleep(1);
    }
}

quint64 RecordReader::readDays(int stream, const QString& table)
{
    return post(stream, [this, stream, table](QSqlDatabase& db, quint64 ticket) {
        QSqlError error;
        QStringList found;
        if (whenFree(stream, ticket, [&] {
                found = days(db, table, &error);
                return error;
            }))
            emit daysRead(ticket, found, error.text());
    });
}

quint64 RecordReader::readPage(int stream, const RecordPageRequest& request)
{
    return post(stream, [this, stream, request](QSqlDatabase& db, quint64 ticket) {
        RecordPage read;
        if (whenFree(stream, ticket, [&] {
                read = page(db, request);
                return read.error;
            }))
            emit pageRead(ticket, read);
    });
}

// The worker thread's own connection, opened on its first read.
QSqlDatabase RecordReader::connection()
{
    if (!QSqlDatabase::contains(m_connection)) {
        QSqlDatabase db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), m_connection);
        db.setDatabaseName(m_file);
        // No wait inside SQLite: whenFree waits for the writers.
        db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=0"));
    }
    QSqlDatabase db = QSqlDatabase::database(m_connection, false);
    if (!db.isOpen())
        db.open();
    return db;
}

void RecordReader::closeConnection()
{
    if (!QSqlDatabase::contains(m_connection))
        return;
    QSqlDatabase::database(m_connection, false).close();
    QSqlDatabase::removeDatabase(m_connection);
}

QStringList RecordReader::days(QSqlDatabase& db, const QString& table, QSqlError* error)
{
    QStringList out;
    if (!db.isOpen()) {
        *error = db.lastError();
        return out;
    }
    // One step through the date index per day rather than a pass over every
    // row.
    QSqlQuery q(db);
    q.setForwardOnly(true);
    if (!q.exec(QStringLiteral("WITH RECURSIVE days(d) AS ("
                               "SELECT min(date) FROM %1 WHERE date IS NOT NULL "
                               "UNION ALL SELECT (SELECT min(date) FROM %1 WHERE date > d) FROM days WHERE d IS NOT NULL) "
                               "SELECT d FROM days WHERE d IS NOT NULL")
                    .arg(table))) {
        *error = q.lastError();
        return QStringList();
    }
    while (q.next()) {
        const QString day = q.value(0).toString();
        if (!day.isEmpty())
            out << day;
    }
    q.finish();
    *error = QSqlError();
    return out;
}

RecordPage RecordReader::page(QSqlDatabase& db, const RecordPageRequest& request)
{
    RecordPage out;
    out.cursor = request.cursor;
    RecordCursor& at = out.cursor;
    if (!db.isOpen() && !db.open()) {
        out.error = db.lastError();
        at.stage = RecordCursor::Stage::Done;
        return out;
    }
    const int timeColumn = int(request.columns.indexOf(QStringLiteral("recordtime")));
    while (at.stage != RecordCursor::Stage::Done && out.rows.size() < request.rows) {
        RecordPageRequest step = request;
        step.cursor = at;
        QSqlQuery q(db);
        q.setForwardOnly(true);
        const int asked = request.rows - out.rows.size();
        bool ok = q.prepare(pageStatement(step));
        q.addBindValue(request.date);
        if (at.started && at.stage == RecordCursor::Stage::Timed) {
            q.addBindValue(at.lastTime);
            q.addBindValue(at.lastTime);
        }
        if (at.started)
            q.addBindValue(at.lastRowId);
        q.addBindValue(asked);
        ok = ok && q.exec();
        if (!ok) {
            out.error = q.lastError();
            at.stage = RecordCursor::Stage::Done;
            return out;
        }
        int got = 0;
        while (q.next()) {
            QVector<QVariant> row(request.columns.size());
            for (int c = 0; c < row.size(); ++c)
                row[c] = q.value(c + 1);
            at.lastRowId = q.value(0).toLongLong();
            at.lastTime = row.value(timeColumn);
            at.started = true;
            out.rows.append(row);
            ++got;
        }
        // The statement ends here, and with it the read lock.
        q.finish();
        if (got < asked) {
            at.stage = at.stage == RecordCursor::Stage::Timed ? RecordCursor::Stage::Untimed
                                                              : RecordCursor::Stage::Done;
            at.started = false;
        }
    }
    return out;
}
