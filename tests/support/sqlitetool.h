#pragma once
// The sqlite3 tool as the outside reader of the databases the program writes.

#include <QProcess>
#include <QString>
#include <QStringList>

namespace sqlitetool {

// Runs the tool (stopping at the first error) on a database file: its output
// without the last line end, or "<sqlite3 failed: ...>".
inline QString sqlite(const QString& db, const QString& sql)
{
    QProcess p;
    p.start(QStringLiteral("sqlite3"), {QStringLiteral("-bail"), db, sql});
    if (!p.waitForFinished(20000) || p.exitCode() != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(p.readAllStandardError()));
    QString out = QString::fromUtf8(p.readAllStandardOutput());
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

} // namespace sqlitetool
