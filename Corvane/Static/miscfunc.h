#pragma once
// Shared helpers: SQLite schema upgrades of older database files and JSON
// conversions. Image conversion and ROI geometry functions live here too.

#include <QJsonArray>
#include <QSqlDatabase>
#include <QString>
#include <QStringList>

// Whether the connection's database has a table of that name (case-sensitive).
bool tableExists(QSqlDatabase& db, const QString& table);
// Whether the table has a column of that name; false for a missing table.
bool columnExists(QSqlDatabase& db, const QString& table, const QString& column);
// Adds the column unless it exists; true only when this call added it.
// Table and column names are fixed identifiers of the program, never outside text.
bool addColumnIfNotExists(QSqlDatabase& db, const QString& table, const QString& column,
                          const QString& definition);
// The string elements of the array, in order; other elements are skipped.
QStringList jsonArray2StringList(const QJsonArray& array);
// Unused by the monitor; kept for the tools that parse ping-like output.
bool checkDevelop(const QString& text);
