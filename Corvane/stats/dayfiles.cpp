#include "dayfiles.h"

#include "atomicfile.h"
#include "filecopy.h"
#include "miscfunc.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QSqlError>
#include <QSqlQuery>

#include <cerrno>
#include <cstring>

namespace DayFiles {

namespace {
const QString kTable = QStringLiteral("resstatistics");

QString parentOf(const QString& path)
{
    return QFileInfo(path).absolutePath();
}

bool renameFile(const QString& from, const QString& to, int* err)
{
    if (::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) == 0)
        return true;
    *err = errno;
    return false;
}

bool copyTree(const QString& from, const QString& to, QString* error)
{
    if (!QDir().mkpath(to)) {
        *error = QStringLiteral("cannot make ") + to;
        return false;
    }
    const QDir src(from);
    const QFileInfoList entries =
        src.entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot);
    for (const QFileInfo& e : entries) {
        const QString target = to + QLatin1Char('/') + e.fileName();
        if (e.isDir() && !e.isSymLink()) {
            if (!copyTree(e.filePath(), target, error))
                return false;
        } else if (!FileCopy::copyFileAtomic(e.filePath(), target, error)) {
            return false;
        }
    }
    AtomicFile::syncFolder(to);
    return true;
}
} // namespace

// ------------------------------------------------------------ connections

Connection::Connection(const QString& name, const QString& path, bool readOnly) : m_name(name)
{
    m_db = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), name);
    m_db.setDatabaseName(path);
    if (readOnly)
        m_db.setConnectOptions(QStringLiteral("QSQLITE_OPEN_READONLY;QSQLITE_BUSY_TIMEOUT=5000"));
    if (!m_db.open()) {
        m_error = m_db.lastError().text();
        return;
    }
    QSqlQuery probe(m_db);
    if (!probe.exec(QStringLiteral("SELECT count(*) FROM sqlite_master"))) {
        m_error = probe.lastError().text();
        return;
    }
    m_ok = true;
}

Connection::~Connection()
{
    m_db.close();
    m_db = QSqlDatabase();
    QSqlDatabase::removeDatabase(m_name);
}

bool isSound(QSqlDatabase& db, QString* why)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("PRAGMA quick_check")) || !q.next()) {
        *why = q.lastError().text();
        return false;
    }
    const QString result = q.value(0).toString();
    if (result == QLatin1String("ok"))
        return true;
    *why = result;
    return false;
}

QString setAside(const QString& path, const QDateTime& stamp)
{
    const QString aside = path + QStringLiteral(".damaged-") + stamp.toString(QStringLiteral("yyyyMMdd-hhmmss"));
    QString error;
    if (moveFile(path, aside, &error))
        return aside;
    qCritical().noquote() << "statistics: the damaged" << path << "could not be set aside:" << error;
    return QString();
}

bool ensureTable(QSqlDatabase& db)
{
    if (tableExists(db, kTable)) {
        qInfo() << "statistics table exists, no need to create a new one.";
        return true;
    }
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("CREATE TABLE IF NOT EXISTS %1 (name TEXT PRIMARY KEY, value1 TEXT NOT NULL, "
                               "value2 TEXT NOT NULL )")
                    .arg(kTable))) {
        qWarning().noquote() << "Failed to create statistics table:" << q.lastError().text();
        return false;
    }
    qInfo() << "statistics table created successfully.";
    return true;
}

QString readCountText(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select value1 from resstatistics where name='statisticsjson'")) || !q.next())
        return QString();
    return q.value(0).toString();
}

QByteArray readCountBytes(QSqlDatabase& db)
{
    QSqlQuery q(db);
    if (!q.exec(QStringLiteral("select CAST(value1 AS BLOB) from resstatistics where name='statisticsjson'")) ||
        !q.next())
        return QByteArray();
    return q.value(0).toByteArray();
}

namespace {
const QString kMergedRow = QStringLiteral("statisticsmerged");

bool upsertRow(QSqlDatabase& db, const QString& name, const QString& value1, QString* error)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("INSERT INTO resstatistics (name, value1, value2) VALUES (:name, :value1, :value2) "
                             "ON CONFLICT(name) DO UPDATE SET value1 = excluded.value1, value2 = excluded.value2"));
    q.bindValue(QStringLiteral(":name"), name);
    q.bindValue(QStringLiteral(":value1"), value1);
    q.bindValue(QStringLiteral(":value2"), QString(QLatin1String("")));
    if (q.exec())
        return true;
    if (error)
        *error = q.lastError().text();
    return false;
}

QString countText(const QJsonObject& json)
{
    return QString::fromUtf8(QJsonDocument(json).toJson(QJsonDocument::Indented));
}
} // namespace

bool writeCountJson(QSqlDatabase& db, const QJsonObject& json, QString* error)
{
    return upsertRow(db, QStringLiteral("statisticsjson"), countText(json), error);
}

bool writeMergedCountJson(QSqlDatabase& db, const QJsonObject& json, const QString& date, QString* error)
{
    if (!db.transaction()) {
        if (error)
            *error = db.lastError().text();
        return false;
    }
    if (upsertRow(db, QStringLiteral("statisticsjson"), countText(json), error) &&
        upsertRow(db, kMergedRow, date, error) && db.commit())
        return true;
    if (error && error->isEmpty())
        *error = db.lastError().text();
    db.rollback();
    return false;
}

QString mergedDate(QSqlDatabase& db)
{
    QSqlQuery q(db);
    q.prepare(QStringLiteral("select value1 from resstatistics where name=:name"));
    q.bindValue(QStringLiteral(":name"), kMergedRow);
    if (!q.exec() || !q.next())
        return QString();
    return q.value(0).toString();
}

QString storedDate(const QString& path, const QString& connectionName)
{
    if (!QFileInfo::exists(path))
        return QString();
    Connection c(connectionName, path);
    if (!c.isOpen() || !tableExists(c.db(), kTable))
        return QString();
    const QString text = readCountText(c.db());
    return QJsonDocument::fromJson(text.toUtf8()).object().value(QStringLiteral("date")).toString();
}

// ------------------------------------------------------------ files

bool moveFile(const QString& from, const QString& to, QString* error)
{
    AtomicFile::syncFile(from);
    int err = 0;
    if (renameFile(from, to, &err)) {
        AtomicFile::syncFolder(parentOf(to));
        AtomicFile::syncFolder(parentOf(from));
        return true;
    }
    if (err != EXDEV) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    if (!FileCopy::copyFileAtomic(from, to, error))
        return false;
    if (!QFile::remove(from)) {
        if (error)
            *error = QStringLiteral("copied, but cannot remove ") + from;
        return false;
    }
    AtomicFile::syncFolder(parentOf(from));
    return true;
}

bool moveTree(const QString& from, const QString& to, QString* error)
{
    if (QFileInfo::exists(to)) {
        if (error)
            *error = to + QStringLiteral(" exists already");
        return false;
    }
    int err = 0;
    if (renameFile(from, to, &err)) {
        AtomicFile::syncFolder(parentOf(to));
        return true;
    }
    if (err != EXDEV) {
        if (error)
            *error = QString::fromLocal8Bit(std::strerror(err));
        return false;
    }
    if (!copyTree(from, to, error))
        return false;
    AtomicFile::syncFolder(parentOf(to));
    if (!QDir(from).removeRecursively()) {
        if (error)
            *error = QStringLiteral("copied, but cannot remove ") + from;
        return false;
    }
    return true;
}

// ------------------------------------------------------------ mounts

namespace {
// Undoes the kernel's octal escapes of a mount-table field (\040 blank,
// \011 tab, \012 line feed, \134 backslash).
QByteArray unescapeMountField(const QByteArray& field)
{
    QByteArray out;
    for (int i = 0; i < field.size(); ++i) {
        if (field.at(i) == '\\' && i + 3 < field.size()) {
            const QByteArray oct = field.mid(i + 1, 3);
            bool ok = false;
            const int v = oct.toInt(&ok, 8);
            if (ok) {
                out.append(char(v));
                i += 3;
                continue;
            }
        }
        out.append(field.at(i));
    }
    return out;
}
} // namespace

bool isMountPoint(const QString& path, const QString& mountTable)
{
    if (path.isEmpty())
        return false;
    QFile f(mountTable);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray want = QFile::encodeName(QDir::cleanPath(path));
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.split(' ');
        if (fields.size() >= 2 && unescapeMountField(fields.at(1)) == want)
            return true;
    }
    return false;
}

QString removeSuffix(const QString& path)
{
    const int dot = path.lastIndexOf(QLatin1Char('.'));
    if (dot < 0)
        return path;
    return path.left(dot).split(QLatin1Char('/')).last();
}

} // namespace DayFiles
