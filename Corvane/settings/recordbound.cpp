#include "recordbound.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QStringList>
#include <QVariant>

#include <atomic>
#include <mutex>

namespace {

std::atomic<qint64> g_bytes {RecordBound::kDefaultBytes};
// One writer removes at a time; the other finds the rows within the bound.
std::mutex g_removing;
// Rows of each log removed in one transaction: the journal of a step stays
// small, which a nearly full disk still takes, and a reader waits little.
constexpr int kRowsPerStep = 5000;
const QStringList kTables = {QStringLiteral("RECORD"), QStringLiteral("IO_RECORD")};

// The day whose rows go next.
struct Day
{
    bool found = false;
    bool undated = false; // rows of older files without a date
    QString date;         // "yyyy-MM-dd"
    bool newest = false;  // no later day: its oldest rows go, not all of it
    bool operator==(const Day& o) const { return found == o.found && undated == o.undated && date == o.date; }
};

bool oneValue(QSqlDatabase& db, const QString& sql, QVariant* value)
{
    QSqlQuery q(db);
    if (!q.exec(sql) || !q.next()) {
        qInfo().noquote() << "records: RECORD.db's rows cannot be measured:" << q.lastError().text();
        return false;
    }
    *value = q.value(0);
    return true;
}

// The oldest day of both logs. Each MIN and MAX is one look into its table's
// date index.
bool oldestDay(QSqlDatabase& db, Day* day)
{
    *day = Day();
    QVariant v;
    if (!oneValue(db,
                  QStringLiteral("SELECT EXISTS(SELECT 1 FROM RECORD WHERE date IS NULL) "
                                 "OR EXISTS(SELECT 1 FROM IO_RECORD WHERE date IS NULL)"),
                  &v))
        return false;
    if (v.toBool()) {
        day->found = day->undated = true;
        return true;
    }
    QString oldest, newest;
    for (const QString& table : kTables) {
        QVariant lo, hi;
        if (!oneValue(db, QStringLiteral("SELECT MIN(date) FROM %1").arg(table), &lo)
            || !oneValue(db, QStringLiteral("SELECT MAX(date) FROM %1").arg(table), &hi))
            return false;
        if (!lo.isNull() && (oldest.isEmpty() || lo.toString() < oldest))
            oldest = lo.toString();
        if (!hi.isNull() && hi.toString() > newest)
            newest = hi.toString();
    }
    day->found = !oldest.isEmpty();
    day->date = oldest;
    day->newest = oldest == newest;
    return true;
}

// Removes up to kRowsPerStep rows of the day from each log, in one
// transaction; false when the file would not take it (held, refused).
bool removeStep(QSqlDatabase& db, const Day& day, qint64 removed[2])
{
    if (!db.transaction()) {
        qInfo().noquote() << "records: the oldest rows of RECORD.db not removed now:" << db.lastError().text();
        return false;
    }
    for (int t = 0; t < kTables.size(); ++t) {
        const QString which = day.undated ? QStringLiteral("date IS NULL") : QStringLiteral("date = ?");
        // The newest day loses its oldest rows; of an older day all go.
        const QString order = day.newest ? QStringLiteral(" ORDER BY recordtime") : QString();
        QSqlQuery q(db);
        q.prepare(QStringLiteral("DELETE FROM %1 WHERE rowid IN (SELECT rowid FROM %1 WHERE %2%3 LIMIT ?)")
                      .arg(kTables.at(t), which, order));
        if (!day.undated)
            q.addBindValue(day.date);
        q.addBindValue(kRowsPerStep);
        if (!q.exec()) {
            qInfo().noquote() << "records: the oldest rows of RECORD.db not removed now:" << q.lastError().text();
            q.finish();
            db.rollback();
            return false;
        }
        removed[t] = qMax(0, q.numRowsAffected());
    }
    if (!db.commit()) {
        qInfo().noquote() << "records: the oldest rows of RECORD.db not removed now:" << db.lastError().text();
        db.rollback();
        return false;
    }
    return true;
}

QString sizeText(qint64 bytes)
{
    if (bytes >= 1024 * 1024 && bytes % (1024 * 1024) == 0)
        return QStringLiteral("%1 MB").arg(bytes / (1024 * 1024));
    return QStringLiteral("%1 KB").arg((bytes + 1023) / 1024);
}

void tellRemoved(const Day& day, const qint64 rows[2], bool whole, qint64 bound)
{
    const QString what = day.undated ? QStringLiteral("the rows without a date")
                         : whole       ? QStringLiteral("the day ") + day.date
                                       : QStringLiteral("the oldest rows of the day ") + day.date;
    qInfo().noquote() << QStringLiteral("records: RECORD.db's rows took more than %1; removed %2: "
                                        "%3 operation records, %4 I/O records")
                             .arg(sizeText(bound), what)
                             .arg(rows[0])
                             .arg(rows[1]);
}

} // namespace

namespace RecordBound {

void setBytes(qint64 bytes)
{
    g_bytes = qMax<qint64>(1, bytes);
}

qint64 bytes()
{
    return g_bytes;
}

qint64 usedBytes(QSqlDatabase& db)
{
    QVariant pageSize, pages, freePages;
    if (!oneValue(db, QStringLiteral("PRAGMA page_size"), &pageSize)
        || !oneValue(db, QStringLiteral("PRAGMA page_count"), &pages)
        || !oneValue(db, QStringLiteral("PRAGMA freelist_count"), &freePages))
        return -1;
    return (pages.toLongLong() - freePages.toLongLong()) * pageSize.toLongLong();
}

bool keep(QSqlDatabase& db)
{
    const qint64 bound = bytes();
    qint64 used = usedBytes(db);
    if (used <= bound)
        return used >= 0;
    std::lock_guard<std::mutex> one(g_removing);
    // Down to a tenth below the bound: a file at its bound is not trimmed
    // again at every commit.
    const qint64 target = bound - bound / 10;
    Day day, told;
    qint64 rows[2] = {0, 0};
    while ((used = usedBytes(db)) > target) {
        if (!oldestDay(db, &day) || !day.found)
            break;
        if (told.found && !(day == told)) {
            tellRemoved(told, rows, true, bound);
            rows[0] = rows[1] = 0;
        }
        told = day;
        qint64 removed[2] = {0, 0};
        if (!removeStep(db, day, removed))
            break;
        rows[0] += removed[0];
        rows[1] += removed[1];
        if (removed[0] + removed[1] == 0)
            break; // no row went: stop rather than look again
    }
    if (told.found) {
        Day now;
        const bool whole = oldestDay(db, &now) && !(now == told);
        tellRemoved(told, rows, whole, bound);
    }
    return used >= 0 && used <= bound;
}

} // namespace RecordBound
