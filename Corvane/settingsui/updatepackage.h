#pragma once
// Staging of update and factory packages in the install folder, and the two
// system files an update may carry. The packages are unpacked outside the
// program at the next start; here they are only copied, checked and renamed
// into place, so that a restart never finds half a package.

#include <QByteArray>
#include <QString>

namespace UpdatePackage {

// The name a package is staged under, chosen by the first of ".tar.gz",
// ".tar.xz", ".rar", ".zip" that the file name (the last part of the path)
// contains, case-sensitive; empty when none does.
QString targetName(const QString& path);

// Copies the package into the install folder as `target`: through a temporary
// name, size checked against the source, flushed, then renamed.
bool stage(const QString& source, const QString& installDir, const QString& target, QString* error);

// The factory package "paraGroup/default/20clearsh.tar.gz" staged as
// "newupdate.tar.gz".
bool stageFactoryPackage(const QString& installDir, QString* error);

// The system files an update brings into the install folder: a getty unit
// and a "passwd". The unit's file name is kept exactly as the packages
// carry it.
extern const char* const kGettyUnitName;
struct SystemFiles
{
    QString installDir;
    QString unitFolder = QStringLiteral("/etc/systemd/system/getty.target.wants");
    QString passwdFile = QStringLiteral("/etc/passwd");
};
// Whether both files are in the install folder (only then are they copied).
bool hasSystemFiles(const SystemFiles& files);
// Copies the unit, then "passwd" only when it reads as a passwd file with a
// uid-0 "root" entry; each atomically. False, with the reason, when one was
// refused or not copied.
bool installSystemFiles(const SystemFiles& files, QString* error);
bool isPasswdWithRoot(const QByteArray& content);

} // namespace UpdatePackage
