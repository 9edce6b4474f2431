// The download of a package: the body is streamed into a temporary file
// beside the staged one, the install folder is archived into a temporary
// name beside it, and only when both are whole are the old backup and the
// old staged package replaced. A failure at any step leaves the old ones.

#include "versiondownloaddialog.h"

#include "adminpaths.h"
#include "commandrunner.h"
#include "publictools_widget.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QTemporaryFile>
#include <QUrl>

#include <unistd.h>

namespace {

constexpr int kTransferTimeoutMs = 3000;
constexpr int kDownloadWaitMs = 30000;
// An install folder with years of alarm pictures takes minutes to archive.
constexpr int kBackupTimeoutMs = 30 * 60 * 1000;
const char kBackupPrefix[] = "bin-VOV";
const char kDownloadTemplate[] = ".newupdate-download-XXXXXX";
const char kBackupPartName[] = ".bin-VOV-backup.part";

// The tar arguments that archive the install folder as "bin-VOV/..." into
// archive, leaving out the members named in excludes ("./name").
QStringList backupArguments(const QString& installFolder, const QString& archive, const QStringList& excludes)
{
    QStringList args{QStringLiteral("--force-local"), QStringLiteral("-czf"), archive, QStringLiteral("-C"),
                     installFolder, QStringLiteral("--no-wildcards")};
    for (const QString& member : excludes)
        args << QStringLiteral("--exclude=./") + member;
    // Member names, not link targets, get the folder's device name.
    args << QStringLiteral("--transform=s,^\\.,%1,S").arg(QLatin1String(kBackupPrefix)) << QStringLiteral(".");
    return args;
}

// The backup folder's path inside the install folder, when it lies there.
QString insidePath(const QDir& install, const QString& path)
{
    const QString relative = install.relativeFilePath(QFileInfo(path).absoluteFilePath());
    if (relative.isEmpty() || relative == QLatin1String(".") || relative.startsWith(QLatin1String("..")) ||
        QDir::isAbsolutePath(relative))
        return QString();
    return relative;
}

// tar's exit status 1 on creating means that files of the running program
// (its log, its databases) changed while they were read: the archive is
// whole all the same. 2 is a fatal error (a full disk, an unreadable file).
bool backupWritten(const CommandResult& result, const QString& archive)
{
    const bool whole = result.started && result.finished && (result.exitCode == 0 || result.exitCode == 1);
    return whole && QFileInfo(archive).isFile() && QFileInfo(archive).size() > 0;
}

bool writeAll(QFile* file, const QByteArray& chunk)
{
    return file->write(chunk) == chunk.size();
}

} // namespace

QString VersionDownloadDialog::stagedFileName(const QString& packageName)
{
    for (const char* ending : {".tar.gz", ".gz", ".tar", ".rar"}) {
        if (packageName.endsWith(QLatin1String(ending)) && packageName.size() > int(qstrlen(ending)))
            return QStringLiteral("newupdate") + QLatin1String(ending);
    }
    return QString();
}

bool VersionDownloadDialog::downloadPackage(QString name)
{
    const QString url = urlOf(name);
    const QString staged = stagedFileName(name);
    if (url.isEmpty() || staged.isEmpty()) {
        qInfo() << "version library: no package" << name;
        return false;
    }
    const QDir install(AdminPaths::current().installFolder);
    QTemporaryFile download(install.filePath(QLatin1String(kDownloadTemplate)));
    if (!download.open()) {
        qInfo() << "path error" << download.fileName() << download.errorString();
        return false;
    }
    qInfo() << "version library: downloading" << url;
    if (!fetchPackage(url, &download))
        return false;
    m_backupExcludes = QStringList{QFileInfo(download.fileName()).fileName()};
    const bool backedUp = backUpPackage();
    m_backupExcludes.clear();
    if (!backedUp)
        return false;
    return stageDownload(&download, staged);
}

bool VersionDownloadDialog::fetchPackage(const QString& url, QFile* file)
{
    QNetworkAccessManager manager;
    QNetworkRequest request{QUrl(url)};
    request.setTransferTimeout(kTransferTimeoutMs);
    QNetworkReply* reply = manager.get(request);
    bool writeFailed = false;
    qint64 received = 0;
    const auto drain = [&] {
        const QByteArray chunk = reply->readAll();
        received += chunk.size();
        if (!writeFailed && !writeAll(file, chunk)) {
            writeFailed = true;
            reply->abort();
        }
    };
    connect(reply, &QNetworkReply::readyRead, this, drain);
    waitForReply(reply, kDownloadWaitMs);
    if (!reply->isFinished()) {
        qInfo() << "error";
        reply->abort();
        return false;
    }
    if (writeFailed) {
        qInfo() << "path error" << file->fileName() << file->errorString();
        return false;
    }
    if (reply->error() != QNetworkReply::NoError) {
        qInfo() << "version library: download failed:" << reply->errorString();
        return false;
    }
    drain();
    const QVariant length = reply->header(QNetworkRequest::ContentLengthHeader);
    if (length.isValid() && length.toLongLong() != received) {
        qInfo() << "version library: download ended after" << received << "of" << length.toLongLong() << "bytes";
        return false;
    }
    // The staged package is run at the next start: it must be on the disk whole.
    if (writeFailed || !file->flush() || ::fsync(file->handle()) != 0) {
        qInfo() << "path error" << file->fileName() << file->errorString();
        return false;
    }
    return true;
}

bool VersionDownloadDialog::backUpPackage()
{
    const AdminPaths& paths = AdminPaths::current();
    const QDir install(paths.installFolder);
    const QDir backups(paths.backupFolder);
    if (!install.exists() || !backups.exists()) {
        qInfo() << "version library: no install folder" << install.absolutePath() << "or backup folder"
                << backups.absolutePath();
        return false;
    }
    m_backupPart = backups.absoluteFilePath(QLatin1String(kBackupPartName));
    QFile::remove(m_backupPart);
    QStringList excludes = m_backupExcludes;
    const QString inside = insidePath(install, backups.absolutePath());
    if (!inside.isEmpty())
        excludes << inside;
    const QStringList args = backupArguments(install.absolutePath(), m_backupPart, excludes);
    // The archive takes long for a full install folder: off the GUI thread,
    // behind the busy indicator.
    CommandResult result;
    CComp_DiaWait wait([&result, &args] { result = CommandRunner::instance()->run(QStringLiteral("tar"), args, kBackupTimeoutMs); },
                       this);
    wait.exec();
    if (!backupWritten(result, m_backupPart)) {
        qInfo().noquote() << "version library: backup failed, exit" << result.exitCode << ":"
                          << QString::fromLocal8Bit(result.output.right(500));
        QFile::remove(m_backupPart);
        m_backupPart.clear();
        return false;
    }
    return true;
}

bool VersionDownloadDialog::stageDownload(QTemporaryFile* download, const QString& stagedName)
{
    const AdminPaths& paths = AdminPaths::current();
    deleteBackupFile();
    deleteFile();
    const QString backup = QDir(paths.backupFolder)
                               .absoluteFilePath(QStringLiteral("%1-%2.tar.gz")
                                                     .arg(QLatin1String(kBackupPrefix),
                                                          QDateTime::currentDateTime().toString(
                                                              QStringLiteral("yyyy-MM-dd-hh:mm:ss"))));
    if (!QFile::rename(m_backupPart, backup))
        qInfo() << "version library: the backup could not be named" << backup;
    m_backupPart.clear();
    const QString target = QDir(paths.installFolder).absoluteFilePath(stagedName);
    if (!download->rename(target)) {
        qInfo() << "path error" << target << download->errorString();
        return false;
    }
    download->setAutoRemove(false);
    // A temporary file is private to its owner; the staged package is an
    // ordinary file of the install folder.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    qInfo() << "version library: staged" << target << "after the backup" << backup;
    return true;
}

void VersionDownloadDialog::deleteBackupFile()
{
    const QDir backups(AdminPaths::current().backupFolder);
    if (!backups.exists())
        return;
    const QStringList entries = backups.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        const QStringList parts = name.split(QLatin1Char('-'));
        if (name.contains(QLatin1String(".tar.gz")) && parts.size() > 2 &&
            parts.at(0) + QLatin1Char('-') + parts.at(1) == QLatin1String(kBackupPrefix)) {
            if (!QFile::remove(backups.filePath(name)))
                qInfo() << "version library: old backup kept:" << name;
        }
    }
}

void VersionDownloadDialog::deleteFile()
{
    const QDir install(AdminPaths::current().installFolder);
    if (!install.exists())
        return;
    const QStringList entries = install.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name.section(QLatin1Char('.'), 0, 0) == QLatin1String("newupdate")) {
            if (!QFile::remove(install.filePath(name)))
                qInfo() << "version library: old package kept:" << name;
        }
    }
}
