#include "miscfunc.h"

#include <QDebug>
#include <QSqlError>
#include <QSqlQuery>
#include <QVariant>

bool tableExists(QSqlDatabase& db, const QString& table)
{
    QSqlQuery query(db);
    if (!query.prepare(QStringLiteral("SELECT name FROM sqlite_master WHERE type='table' AND name=:tableName;")))
        return false;
    query.bindValue(QStringLiteral(":tableName"), table);
    return query.exec() && query.next();
}

bool columnExists(QSqlDatabase& db, const QString& table, const QString& column)
{
    QSqlQuery query(db);
    if (!query.exec(QStringLiteral("PRAGMA table_info(%1);").arg(table))) {
        qWarning() << "Failed to get table info:" << db.lastError().text();
        return false;
    }
    while (query.next()) {
        if (query.value(1).toString() == column)
            return true;
    }
    return false;
}

bool addColumnIfNotExists(QSqlDatabase& db, const QString& table, const QString& column,
                          const QString& definition)
{
    if (columnExists(db, table, column)) {
        qDebug() << "Column" << column << "already exists in table" << table;
        return false;
    }
    QSqlQuery query(db);
    if (query.exec(QStringLiteral("ALTER TABLE %1 ADD COLUMN %2 %3;").arg(table, column, definition))) {
        qDebug() << "Column" << column << "added to table" << table;
        return true;
    }
    qWarning() << "Failed to add column:" << query.lastError().text();
    return false;
}

QStringList jsonArray2StringList(const QJsonArray& array)
{
    QStringList out;
    for (const QJsonValue& v : array) {
        if (v.isString())
            out << v.toString();
    }
    return out;
}

bool checkDevelop(const QString& text)
{
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (const QString& line : lines) {
        const QStringList words = line.split(QLatin1Char(' '));
        if (!words.contains(QStringLiteral("Received")))
            continue;
        bool ok = false;
        const int n = words.size() > 1 ? words.at(1).toInt(&ok) : 0;
        if (!ok || n == 0)
            return false;
    }
    return true;
}
