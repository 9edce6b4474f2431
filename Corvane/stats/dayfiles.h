#pragma once
// File work on the statistics day files: one SQLite connection per use, the
// count JSON row, and moves that survive a power cut (rename, or copy, sync
// and rename across file systems). Paths may hold blanks, quotes or any other
// character: nothing here goes through a shell.

#include <QDateTime>
#include <QJsonObject>
#include <QSqlDatabase>
#include <QString>

namespace DayFiles {

// A named connection on one file for the life of the object; the connection
// is closed and removed again when the object goes. Only the thread that made
// it may use it.
class Connection
{
public:
    // readOnly: the file is only read, and a writer's commit in progress is
    // waited for (up to 5 s) rather than failing the read.
    Connection(const QString& name, const QString& path, bool readOnly = false);
    ~Connection();
    Connection(const Connection&) = delete;
    Connection& operator=(const Connection&) = delete;

    // Opened, and the file is an SQLite database (a file of other bytes opens
    // but cannot be read).
    bool isOpen() const { return m_ok; }
    QSqlDatabase& db() { return m_db; }
    QString errorText() const { return m_error; }

private:
    QString m_name;
    QSqlDatabase m_db;
    bool m_ok = false;
    QString m_error;
};

// Whether SQLite finds the open file sound (its quick check); why not, else.
bool isSound(QSqlDatabase& db, QString* why);
// Renames a damaged file to "<path>.damaged-<stamp>" beside it, for the
// supplier; the new name, or empty when it could not be renamed.
QString setAside(const QString& path, const QDateTime& stamp);

// Creates the table unless it is there (logged either way).
bool ensureTable(QSqlDatabase& db);
// The "statisticsjson" row's text; empty when there is none.
QString readCountText(QSqlDatabase& db);
// The same as UTF-8 bytes, read as they are stored (no conversion on the way).
QByteArray readCountBytes(QSqlDatabase& db);
// Writes the JSON as indented text into the "statisticsjson" row (upsert).
bool writeCountJson(QSqlDatabase& db, const QJsonObject& json, QString* error = nullptr);
// Writes the JSON as the "statisticsjson" row and, in the same transaction,
// marks the file as already holding the archive of `date` (the row
// "statisticsmerged"): a roll-over cut short after this write does not add
// that archive a second time.
bool writeMergedCountJson(QSqlDatabase& db, const QJsonObject& json, const QString& date, QString* error = nullptr);
// The date of the archive the file was merged with; empty when none.
QString mergedDate(QSqlDatabase& db);
// The "date" of the count JSON a day file holds; empty when it holds none.
QString storedDate(const QString& path, const QString& connectionName);

// Moves a file, replacing the target: a rename, or across file systems a
// synced copy renamed into place before the source is removed.
bool moveFile(const QString& from, const QString& to, QString* error = nullptr);
// Moves a folder with everything in it to the new path (which must not exist).
bool moveTree(const QString& from, const QString& to, QString* error = nullptr);

// Whether the mount table lists the path itself as a mount point (the second
// field of a line, with its octal escapes undone).
bool isMountPoint(const QString& path, const QString& mountTable = QStringLiteral("/proc/mounts"));

// The file name of a path without folder and extension.
QString removeSuffix(const QString& path);

} // namespace DayFiles
