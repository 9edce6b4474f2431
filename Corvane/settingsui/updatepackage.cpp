#include "updatepackage.h"

#include "filecopy.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QList>
#include <QPair>

namespace UpdatePackage {

// As the packages name it; it does not read like a unit name, but it is the
// name the update packages carry.
const char* const kGettyUnitName = "user@example.com";

namespace {
bool fail(QString* error, const QString& text)
{
    if (error)
        *error = text;
    return false;
}

bool isNumber(const QByteArray& field)
{
    bool ok = false;
    field.toUInt(&ok);
    return ok;
}
} // namespace

QString targetName(const QString& path)
{
    const QStringList parts = path.split(QLatin1Char('/'), Qt::SkipEmptyParts);
    const QString name = parts.isEmpty() ? QString() : parts.last();
    static const QList<QPair<QString, QString>> kinds = {
        {QStringLiteral(".tar.gz"), QStringLiteral("newupdate.tar.gz")},
        {QStringLiteral(".tar.xz"), QStringLiteral("newupdate.tar.xz")},
        {QStringLiteral(".rar"), QStringLiteral("newupdate.rar")},
        {QStringLiteral(".zip"), QStringLiteral("newupdate.zip")},
    };
    for (const auto& k : kinds)
        if (name.contains(k.first))
            return k.second;
    return QString();
}

bool stage(const QString& source, const QString& installDir, const QString& target, QString* error)
{
    return FileCopy::copyFileAtomic(source, QDir(installDir).filePath(target), error);
}

bool stageFactoryPackage(const QString& installDir, QString* error)
{
    const QDir install(installDir);
    const QString package = install.filePath(QStringLiteral("paraGroup/default/20clearsh.tar.gz"));
    if (!QFileInfo(package).isFile())
        return fail(error, package + QStringLiteral(" is missing"));
    return stage(package, installDir, QStringLiteral("newupdate.tar.gz"), error);
}

bool hasSystemFiles(const SystemFiles& files)
{
    const QDir install(files.installDir);
    return QFileInfo::exists(install.filePath(QLatin1String(kGettyUnitName)))
           && QFileInfo::exists(install.filePath(QStringLiteral("passwd")));
}

bool isPasswdWithRoot(const QByteArray& content)
{
    bool root = false;
    int entries = 0;
    for (const QByteArray& raw : content.split('\n')) {
        const QByteArray line = raw.trimmed();
        if (line.isEmpty())
            continue;
        const QList<QByteArray> fields = raw.split(':');
        // name:password:uid:gid:comment:home:shell
        if (fields.size() != 7 || fields[0].isEmpty() || !isNumber(fields[2]) || !isNumber(fields[3]))
            return false;
        ++entries;
        if (fields[0] == "root" && fields[2].toUInt() == 0)
            root = true;
    }
    return entries > 0 && root;
}

bool installSystemFiles(const SystemFiles& files, QString* error)
{
    const QDir install(files.installDir);
    const QString unit = install.filePath(QLatin1String(kGettyUnitName));
    const QString passwd = install.filePath(QStringLiteral("passwd"));
    if (!FileCopy::copyFileAtomic(unit, QDir(files.unitFolder).filePath(QLatin1String(kGettyUnitName)), error))
        return false;
    QFile in(passwd);
    if (!in.open(QIODevice::ReadOnly) || !isPasswdWithRoot(in.readAll()))
        return fail(error, passwd + QStringLiteral(" is no passwd file with a root entry"));
    return FileCopy::copyFileAtomic(passwd, files.passwdFile, error);
}

} // namespace UpdatePackage
