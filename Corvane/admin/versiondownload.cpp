// The download of a package: the body is streamed on a worker into a
// temporary file beside the staged one and checked on the way (an answer
// other than "200 OK", a body that is not the package kind its name
// announces, a size other than announced or listed, beyond the limit or the
// disk's room: no package), then read back through to its end (a gzip
// stream to its trailer, a tar listing to its end-of-archive blocks). The
// install folder is then archived into a temporary name beside the backups.
// Only when both are whole does the new backup get its name, then the
// package its staged name, each synced before its rename and its folder
// after, on the library's writer thread; only then are the older backups and
// staged packages removed, and the success told. A failure at any step leaves the old ones and says why;
// so does the operator's stop (Exit), which ends the transfer, the check or
// the archiver at once.

#include "versiondownloaddialog.h"

#include "adminpaths.h"
#include "atomicfile.h"
#include "atomicfiledoor.h"
#include "commandrunner.h"
#include "diskstore.h"
#include "packagedownload.h"
#include "publictools_widget.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFileInfo>
#include <QJsonValue>
#include <QPointer>
#include <QTemporaryFile>
#include <QUrl>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <functional>

namespace {

constexpr int kTransferTimeoutMs = 3000;
constexpr int kDownloadWaitMs = 30000;
// An install folder with years of alarm pictures takes minutes to archive.
constexpr int kBackupTimeoutMs = 30 * 60 * 1000;
// Packages above this are refused unless the install folder's "config.json"
// sets another "versionPackageLimitBytes".
constexpr qint64 kDefaultPackageLimit = qint64(2) * 1024 * 1024 * 1024;
// Room a download leaves free on the install folder's disk for the running
// program's records, statistics and pictures.
constexpr qint64 kKeepFreeBytes = 16 * 1024 * 1024;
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

// Puts a whole file under its name for good: its bytes synced, renamed over
// an existing file in one step (QFile::rename refuses to), the folder synced,
// so that a power cut after the answer finds it whole under that name.
bool replaceFile(const QString& from, const QString& to, QString* why)
{
    int err = AtomicFile::askDoor(to);
    if (!err && !AtomicFile::syncFile(from))
        err = EIO;
    if (!err && std::rename(QFile::encodeName(from).constData(), QFile::encodeName(to).constData()) != 0)
        err = errno;
    if (!err && !AtomicFile::syncFolder(QFileInfo(to).absolutePath()))
        err = EIO;
    if (!err)
        return true;
    *why = QString::fromLocal8Bit(std::strerror(err));
    return false;
}

// Removes the files of the folder that are ours (older backups, older staged
// packages), all but keep; what names them in the log.
void removeOlder(const QString& folder, const QString& keep, const std::function<bool(const QString&)>& ours,
                 const char* what)
{
    const QDir dir(folder);
    if (!dir.exists())
        return;
    const QStringList entries = dir.entryList(QDir::Files | QDir::Hidden | QDir::System);
    for (const QString& name : entries) {
        if (name != keep && ours(name) && !QFile::remove(dir.filePath(name)))
            qInfo() << "version library: old" << what << "kept:" << name;
    }
}

void removeOlderBackups(const QString& folder, const QString& keep)
{
    removeOlder(folder, keep, [](const QString& name) {
        const QStringList parts = name.split(QLatin1Char('-'));
        return name.contains(QLatin1String(".tar.gz")) && parts.size() > 2 &&
               parts.at(0) + QLatin1Char('-') + parts.at(1) == QLatin1String(kBackupPrefix);
    }, "backup");
}

void removeOlderPackages(const QString& folder, const QString& keep)
{
    removeOlder(folder, keep, [](const QString& name) {
        return name.section(QLatin1Char('.'), 0, 0) == QLatin1String("newupdate");
    }, "package");
}

QString kindName(PackageKind kind)
{
    switch (kind) {
    case PackageKind::Gzip:
    case PackageKind::TarGzip:
        return QStringLiteral("gzip");
    case PackageKind::Tar:
        return QStringLiteral("tar");
    case PackageKind::Rar:
        return QStringLiteral("rar");
    case PackageKind::None:
        break;
    }
    return QString();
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

qint64 VersionDownloadDialog::packageLimit()
{
    const QJsonValue v = gpWPara ? gpWPara->configJson.value(QStringLiteral("versionPackageLimitBytes"))
                                 : QJsonValue(QJsonValue::Undefined);
    if (!v.isDouble() || v.toDouble() <= 0) {
        if (!v.isUndefined())
            qWarning() << "version library: versionPackageLimitBytes is not a byte count; the default applies";
        return kDefaultPackageLimit;
    }
    return qint64(v.toDouble());
}

bool VersionDownloadDialog::downloadPackage(QString name)
{
    m_failure = tr("下载失败");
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
        m_failure = tr("下载失败\n版本包无法写入磁盘");
        return false;
    }
    qInfo() << "version library: downloading" << url;
    if (!fetchPackage(url, staged, &download))
        return false;
    m_backupExcludes = QStringList{QFileInfo(download.fileName()).fileName()};
    showWork(Work::Backup);
    const bool backedUp = !m_stop && backUpPackage();
    m_backupExcludes.clear();
    if (!backedUp || m_stop) {
        m_failure = m_stop ? stoppedText(Work::Backup) : tr("下载失败\n安装目录备份失败");
        dropBackupPart();
        discard(&download);
        return false;
    }
    return stageDownload(&download, staged);
}

void VersionDownloadDialog::discard(QFile* download)
{
    qInfo() << "version library: the download is discarded" << (m_stop ? "(stopped by Exit)" : "");
    // Freeing a large file's blocks takes the disk's time: on a worker.
    CComp_DiaWait wait([download] { download->resize(0); }, this);
    wait.exec();
}

void VersionDownloadDialog::dropBackupPart()
{
    if (m_backupPart.isEmpty())
        return;
    QFile::remove(m_backupPart);
    m_backupPart.clear();
}

bool VersionDownloadDialog::fetchPackage(const QString& url, const QString& stagedName, QFile* file)
{
    PackageDownload::Limits limits;
    limits.listedSize = m_listedSizes.value(url, -1);
    limits.maxBytes = packageLimit();
    limits.keepFreeBytes = kKeepFreeBytes;
    limits.transferTimeoutMs = kTransferTimeoutMs;
    limits.waitMs = kDownloadWaitMs;
    const PackageKind kind = PackageDownload::kindOf(stagedName);
    // On a worker behind the busy indicator: the GUI thread only waits. The
    // progress box shows the check from its start (posted ahead of the
    // indicator's close, so it is shown before the next work's).
    PackageDownload::Outcome out;
    bool checked = false;
    const auto checking = [this, &checked] {
        checked = true;
        QMetaObject::invokeMethod(this, [this] { showWork(Work::Check); }, Qt::QueuedConnection);
    };
    CComp_DiaWait wait(
        [&] {
            out = PackageDownload::fetch(QUrl(url), kind, limits, file, &m_stop, checking);
            // What came is freed here rather than when the GUI thread removes the file.
            if (!out.ok())
                file->resize(0);
        },
        this);
    wait.exec();
    if (out.ok())
        return true;
    qInfo().noquote() << "version library: download of" << url << "refused:" << out.detail;
    m_failure = failureText(out, kind, limits.maxBytes, checked ? Work::Check : Work::Download);
    return false;
}

QString VersionDownloadDialog::failureText(const PackageDownload::Outcome& out, PackageKind kind, qint64 limit,
                                           Work during) const
{
    using F = PackageDownload::Failure;
    switch (out.failure) {
    case F::NotAPackage:
        return tr("下载失败\n服务器应答%1，不是版本包").arg(out.status);
    case F::TooLarge:
        return tr("下载失败\n版本包超过%1 MB上限").arg(limit / (1024 * 1024));
    case F::NoRoom:
        return tr("下载失败\n磁盘空间不足");
    case F::WrongKind:
        return tr("下载失败\n文件不是%1格式的版本包").arg(kindName(kind));
    case F::Damaged:
        return tr("下载失败\n文件不是%1格式的版本包").arg(out.format);
    case F::Incomplete:
        return tr("下载失败\n文件不完整");
    case F::SizeUnknown:
        return tr("下载失败\n服务器未给出文件大小，无法确认文件完整");
    case F::Stopped:
        return stoppedText(during);
    case F::NotAsListed:
        return tr("下载失败\n文件大小与列表不符");
    case F::WriteFailed:
        return tr("下载失败\n版本包无法写入磁盘");
    case F::NoAnswer:
    case F::Network:
    case F::None:
        break;
    }
    return tr("下载失败\n网络中断或超时");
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
    const CommandResult result = runBackup(backupArguments(install.absolutePath(), m_backupPart, excludes));
    if (!backupWritten(result, m_backupPart)) {
        qInfo().noquote() << "version library: backup failed, exit" << result.exitCode << ":"
                          << QString::fromLocal8Bit(result.output.right(500));
        dropBackupPart();
        return false;
    }
    return true;
}

CommandResult VersionDownloadDialog::runBackup(const QStringList& args)
{
    // The archive takes minutes for a full install folder: tar runs beside
    // the GUI thread's events, and Exit kills it (acceptDialog).
    CommandResult result;
    QEventLoop loop;
    AsyncCommand* tar = CommandRunner::instance()->startAsync(QStringLiteral("tar"), args, this, kBackupTimeoutMs);
    connect(tar, &AsyncCommand::finished, &loop, [&](const CommandResult& r) {
        result = r;
        loop.quit();
    });
    m_backupCommand = tar;
    if (m_stop)
        tar->kill();
    if (tar->isRunning())
        loop.exec();
    m_backupCommand = nullptr;
    delete tar;
    return result;
}

bool VersionDownloadDialog::stageDownload(QTemporaryFile* download, const QString& stagedName)
{
    const AdminPaths& paths = AdminPaths::current();
    const QString backup = QDir(paths.backupFolder)
                               .absoluteFilePath(QStringLiteral("%1-%2.tar.gz")
                                                     .arg(QLatin1String(kBackupPrefix),
                                                          QDateTime::currentDateTime().toString(
                                                              QStringLiteral("yyyy-MM-dd-hh:mm:ss"))));
    const QString target = QDir(paths.installFolder).absoluteFilePath(stagedName);
    const QString part = m_backupPart;
    m_backupPart.clear();
    download->close();
    const QString file = download->fileName();
    const auto backupNamed = std::make_shared<std::atomic<bool>>(false);
    QEventLoop waiting;
    QPointer<QEventLoop> loop(&waiting);
    m_stagingTold = -1;
    // The writer owns the download from here: removed by it when it cannot
    // be staged, never under it by this dialog's end.
    download->setAutoRemove(false);
    // Syncing, replacing and removing files as large as packages and backups
    // takes the disk's time: on the library's writer, which the end names
    // while the disk holds it; the progress box stays meanwhile.
    m_store->post(
        0,
        [part, backup, file, target, stagedName, backupNamed] {
            *backupNamed = nameBackup(part, backup);
            const bool staged = *backupNamed && stageFile(file, target, backup);
            if (staged) {
                // Both new ones are in place: the older ones go.
                removeOlderBackups(QFileInfo(backup).absolutePath(), QFileInfo(backup).fileName());
                removeOlderPackages(QFileInfo(target).absolutePath(), stagedName);
                AtomicFile::syncFolder(QFileInfo(target).absolutePath());
            } else {
                QFile::remove(file);
            }
            return staged;
        },
        [this, loop](bool staged) {
            m_stagingTold = staged ? 1 : 0;
            if (loop)
                loop->quit();
        });
    // The program's end leaves this loop too: the package counts as not staged.
    waiting.exec();
    if (m_stagingTold != 1) {
        m_failure = *backupNamed ? tr("下载失败\n版本包无法写入磁盘")
                                 : tr("下载失败\n备份无法保存");
        return false;
    }
    qInfo() << "version library: staged" << target << "after the backup" << backup;
    return true;
}

bool VersionDownloadDialog::nameBackup(const QString& part, const QString& backup)
{
    QString why;
    if (replaceFile(part, backup, &why))
        return true;
    qInfo() << "version library: the backup could not be named" << backup << ":" << why;
    QFile::remove(part);
    return false;
}

bool VersionDownloadDialog::stageFile(const QString& download, const QString& target, const QString& backup)
{
    QString why;
    if (!replaceFile(download, target, &why)) {
        qInfo() << "path error" << target << why;
        // The old backup stays the one that goes with the old package.
        QFile::remove(backup);
        return false;
    }
    // A temporary file is private to its owner; the staged package is an
    // ordinary file of the install folder.
    QFile::setPermissions(target, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ReadGroup |
                                      QFileDevice::ReadOther);
    return true;
}

void VersionDownloadDialog::deleteBackupFile(const QString& keep)
{
    removeOlderBackups(AdminPaths::current().backupFolder, keep);
}

void VersionDownloadDialog::deleteFile(const QString& keep)
{
    removeOlderPackages(AdminPaths::current().installFolder, keep);
}
