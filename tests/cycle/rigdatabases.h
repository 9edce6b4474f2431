#pragma once
// The end-to-end rigs' databases, made as the program makes them at start-up:
// the factory PARAM.db of the build becomes the live one, then
// ParameterManager::init() opens it and creates RECORD.db with its operation
// and I/O logs. Once per process; the working directory must be the rig's
// folder.

#include "parametermanager.h"
#include "sqlitetool.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QString>
#include <QStringList>

#ifndef CORVANE_FACTORY_PARAM_DB
#error "CORVANE_FACTORY_PARAM_DB must name the factory PARAM.db of the build"
#endif

inline bool makeRigDatabases(const QString& dir, QString* error)
{
    const QString factory = QStringLiteral(CORVANE_FACTORY_PARAM_DB);
    QDir().mkpath(dir + QStringLiteral("/paraGroup/default"));
    if (!QFile::copy(factory, dir + QStringLiteral("/paraGroup/default/PARAM.db"))
        || !QFile::copy(factory, dir + QStringLiteral("/PARAM.db"))) {
        *error = QStringLiteral("factory database %1 not copied").arg(factory);
        return false;
    }
    // The device configuration beside them ("config.json"): no processor
    // that lacks display switching.
    QFile config(dir + QStringLiteral("/config.json"));
    const QByteArray json("{\"not_Support_LCD_CPU\": []}\n");
    if (!config.exists() && (!config.open(QIODevice::WriteOnly) || config.write(json) != json.size())) {
        *error = QStringLiteral("config.json not written");
        return false;
    }
    config.close();
    ParameterManager::getInstance()->init();
    return true;
}

// The I/O log as stored, oldest first, read by the sqlite3 tool, as
// "<point><+|->" (closed / opened).
inline QStringList ioLogSteps(const QString& dbPath)
{
    QProcess sqlite;
    sqlitetool::start(sqlite, {dbPath, QStringLiteral("SELECT remarks FROM IO_RECORD ORDER BY rowid")});
    if (!sqlite.waitForFinished(10000))
        return {QStringLiteral("<sqlite3 did not answer>")};
    QStringList out;
    const QStringList rows = QString::fromUtf8(sqlite.readAllStandardOutput()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    for (const QString& row : rows) {
        const int at = row.indexOf(QStringLiteral("由"));
        out << row.left(at) + (row.mid(at + 1).startsWith(QStringLiteral("断开转为闭合")) ? QStringLiteral("+")
                                                                                          : QStringLiteral("-"));
    }
    return out;
}
