#pragma once
// RECORD.db keeps a bound, as the log folder does: peers can make records as
// fast as they like (counter clears, virtual inputs, clock sets), and the
// device has one small disk for years. Once the rows of both logs take more
// than the bound, the oldest day's rows go first (the operation log's and
// the I/O log's of that day together), day after day, until they take a
// tenth less than the bound; when only the current day is left, its oldest
// rows go. Each day removed is logged with the rows it held. The file does
// not shrink: SQLite uses the pages of the rows removed again, so it stays
// about the bound's size. Rows without a date (older files) go first.
//
// Run by the record writers on their own threads and connections, after
// each commit; one removes at a time. A reader holding the file makes the
// removal wait (the connection's lock wait) or leaves it for the next commit.

#include <QSqlDatabase>
#include <QtGlobal>

namespace RecordBound {

constexpr qint64 kDefaultBytes = 512LL * 1024 * 1024;

// The bound in bytes of rows (pages in use); tests set a small one.
void setBytes(qint64 bytes);
qint64 bytes();

// The bytes the file's rows and indexes take (pages not free); -1 when it
// cannot be read.
qint64 usedBytes(QSqlDatabase& db);

// Removes the oldest rows while the rows take more than the bound; true
// when the rows are within it afterwards.
bool keep(QSqlDatabase& db);

} // namespace RecordBound
