#include "dataexport.h"

#include "commonWidget.h"
#include "filecopy.h"
#include "lanstr.h"
#include "settingsprompts.h"
#include "mainglobals.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QEventLoop>
#include <QFile>
#include <QFileInfo>
#include <QFutureWatcher>
#include <QThreadPool>
#include <QtConcurrent/QtConcurrentRun>

#include <algorithm>

namespace {

bool g_running = false;

const QString kAllFiles = QStringLiteral("./*");
const QString kTestImages = QStringLiteral("./originalimage");
const QString kRecords = QStringLiteral("./RECORD");
const QString kTemplates = QStringLiteral("./cammer");
const QString kAlarmImages = QStringLiteral("./alarmimage");

class CategoryCopy
{
public:
    CategoryCopy(const DataExportJob::Input& in, const QString& folder) : m_in(in), m_folder(folder) {}

    // Copies one kind; false when something of it did not arrive.
    bool copy(const QString& path)
    {
        if (path.contains(kAllFiles))
            return copyInstallFolder();
        if (path.contains(kTestImages) || path.contains(kRecords))
            return copyFolder(path, QFileInfo(path).fileName(), path.contains(kTestImages));
        if (path.contains(kTemplates))
            return copyTemplates(path.left(path.indexOf(QLatin1Char('_'))));
        if (path.contains(kAlarmImages))
            return copyAlarmImages(path);
        return true;
    }

    // Test images whose copies arrived (only of kinds copied completely).
    QStringList testImages;

private:
    QString local(const QString& path) const { return QDir::cleanPath(QDir(m_in.installDir).filePath(path)); }

    // A missing source is logged and is no failure: there is nothing of it to lose.
    bool missing(const QString& path) const
    {
        qInfo() << path << "is not exists";
        return true;
    }

    bool copyTree(const QString& from, const QString& to, FileCopy::TreeResult* r) const
    {
        if (FileCopy::copyTree(from, to, r))
            return true;
        qWarning() << "export of" << from << "incomplete:" << r->error;
        return false;
    }

    bool copyEntry(const QString& from, const QString& to) const
    {
        if (FileCopy::isLink(from)) {
            qInfo() << "export leaves out the link" << from;
            return true;
        }
        if (QFileInfo(from).isDir()) {
            FileCopy::TreeResult r;
            return copyTree(from, to, &r);
        }
        QString error;
        if (FileCopy::copyFile(from, to, &error))
            return true;
        qWarning() << "export of" << from << "failed:" << error;
        return false;
    }

    bool copyInstallFolder() const
    {
        // The shell's "./*": every entry but the hidden ones.
        const QDir install(m_in.installDir);
        bool ok = true;
        const QStringList entries =
            install.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
        for (const QString& e : entries)
            ok = copyEntry(install.filePath(e), m_folder + QLatin1Char('/') + e) && ok;
        return ok;
    }

    bool copyFolder(const QString& path, const QString& name, bool testImageFolder)
    {
        const QString src = local(path);
        if (!QFileInfo(src).isDir() || FileCopy::isLink(src))
            return missing(path);
        FileCopy::TreeResult r;
        if (!copyTree(src, m_folder + QLatin1Char('/') + name, &r))
            return false;
        if (testImageFolder)
            testImages << inCameraFolders(src, r.copied);
        return true;
    }

    // The copied files that lie in the folders of the cameras and detects in use.
    QStringList inCameraFolders(const QString& root, const QStringList& copied) const
    {
        QStringList prefixes;
        for (int c = 1; c <= m_in.cameras; ++c)
            for (int d = 1; d <= m_in.detects; ++d)
                prefixes << root + QStringLiteral("/cammer%1%2/").arg(c).arg(d);
        QStringList out;
        for (const QString& f : copied)
            for (const QString& p : qAsConst(prefixes))
                if (f.startsWith(p)) {
                    out << f;
                    break;
                }
        return out;
    }

    bool copyTemplates(const QString& base) const
    {
        bool ok = true;
        for (int c = 1; c <= m_in.cameras; ++c)
            for (int d = 1; d <= m_in.detects; ++d) {
                const QString folder = QStringLiteral("%1%2%3").arg(base).arg(c).arg(d);
                const QString src = local(folder);
                if (!QFileInfo(src).isDir() || FileCopy::isLink(src)) {
                    missing(folder);
                    continue;
                }
                FileCopy::TreeResult r;
                ok = copyTree(src, m_folder + QLatin1Char('/') + QFileInfo(src).fileName(), &r) && ok;
            }
        return ok;
    }

    bool copyAlarmImages(const QString& path) const
    {
        const QStringList parts = path.split(QLatin1Char('_'));
        if (parts.size() == 1)
            return copyEntryIfPresent(path);
        bool ok = true;
        for (int c = 1; c <= m_in.cameras; ++c)
            for (int d = 1; d <= m_in.detects; ++d) {
                const QString into = QStringLiteral("alarmimage/camera%1/detect%2").arg(c).arg(d);
                QString error;
                if (!FileCopy::makePathUnder(m_folder, into, &error)) {
                    qWarning() << "export cannot make" << error;
                    ok = false;
                    continue;
                }
                const QString from = QStringLiteral("%1/camera%2/detect%3/%4").arg(parts[0]).arg(c).arg(d).arg(parts[1]);
                const QString src = local(from);
                if (!QFileInfo(src).isDir() || FileCopy::isLink(src)) {
                    missing(from);
                    continue;
                }
                FileCopy::TreeResult r;
                ok = copyTree(src, m_folder + QLatin1Char('/') + into + QLatin1Char('/') + parts[1], &r) && ok;
            }
        return ok;
    }

    bool copyEntryIfPresent(const QString& path) const
    {
        const QString src = local(path);
        if (!QFileInfo::exists(src))
            return missing(path);
        return copyEntry(src, m_folder + QLatin1Char('/') + QFileInfo(src).fileName());
    }

    const DataExportJob::Input& m_in;
    const QString m_folder;
};

// Removes the files, then the sub-folders they leave empty (never the camera
// folders themselves, which the cycle writes into).
void removeTestImages(const QStringList& files, const QString& root)
{
    QStringList folders;
    for (const QString& f : files) {
        if (!QFile::remove(f))
            qWarning() << "exported test image" << f << "could not be removed";
        folders << QFileInfo(f).absolutePath();
    }
    folders.removeDuplicates();
    std::sort(folders.begin(), folders.end(), [](const QString& a, const QString& b) { return a.size() > b.size(); });
    const QString cleanRoot = QDir::cleanPath(root);
    for (const QString& dir : qAsConst(folders)) {
        const QString rel = QDir(cleanRoot).relativeFilePath(dir);
        if (rel.count(QLatin1Char('/')) >= 1) // below "cammerCD"
            QDir().rmdir(dir);
    }
}

} // namespace

// ---------------------------------------------------------------- the job

QString DataExportJob::folderName(const QDateTime& startTime)
{
    return startTime.toString(QStringLiteral("yyyy-MM-dd_hh.mm.ss"));
}

DataExportJob::Outcome DataExportJob::run(const Input& in)
{
    Outcome out;
    out.folder = in.mountPath + QLatin1Char('/') + folderName(in.startTime);
    QStringList names;
    for (const ExportCategory& c : in.categories)
        names << c.name;
    QString error;
    if (!FileCopy::makePathUnder(in.mountPath, folderName(in.startTime), &error)) {
        qWarning() << "export folder refused:" << error;
        out.failed = names;
        return out;
    }
    CategoryCopy copy(in, out.folder);
    for (const ExportCategory& c : in.categories)
        if (!copy.copy(c.path))
            out.failed << c.name;
    if (!FileCopy::syncFileSystem(out.folder)) {
        qWarning() << "export: the disk did not take the data";
        out.failed = names;
        return out;
    }
    out.copiedTestImages = copy.testImages;
    removeTestImages(copy.testImages, QDir(in.installDir).filePath(kTestImages));
    return out;
}

// ---------------------------------------------------------------- the button

DataExport::DataExport(QObject* parent) : QObject(parent)
{
}

bool DataExport::isRunning()
{
    return g_running;
}

QString DataExport::runningText()
{
    return tr("正在导出");
}

bool DataExport::refuseWhileRunning()
{
    if (!g_running)
        return false;
    SettingsPrompts::tell(runningText());
    return true;
}

QList<ExportCategory> DataExport::categoriesOf(const Categories& categories, const QStringList& chosen) const
{
    QList<ExportCategory> out;
    const QStringList names = chosen.contains(categories.allName) ? QStringList{categories.allName} : chosen;
    for (const QString& name : names) {
        const QString path = categories.pathsOf({name}).value(0);
        if (!path.isEmpty())
            out.append({name, path});
    }
    return out;
}

void DataExport::exportData(QWidget* dialog, const Categories& categories,
                            const std::function<QStringList()>& mountPaths)
{
    if (refuseWhileRunning())
        return;
    const QStringList mounts = SettingsPrompts::waitForUsbDisk(mountPaths);
    if (mounts.isEmpty())
        return;
    ExportDataSelectDlg select(categories.names, categories.allName, dialog);
    if (select.exec() != QDialog::Accepted)
        return;
    const QStringList chosen = select.getResult();
    if (chosen.isEmpty() || !SettingsPrompts::ask(lanStr(324)))
        return;
    SettingsPrompts::notice(tr("开始数据导出,\n导出进度可在主界面右下角查看"));

    DataExportJob::Input input;
    input.mountPath = mounts.first();
    input.categories = categoriesOf(categories, chosen);
    input.cameras = numCamera;
    input.detects = gDNum;
    input.installDir = QDir::currentPath();
    input.startTime = QDateTime::currentDateTime();
    QStringList paths;
    for (const ExportCategory& c : qAsConst(input.categories))
        paths << c.path;
    qDebug() << "export context :" << chosen;
    qDebug() << "export paths :" << paths;
    runJob(input);

    if (m_last.ok())
        SettingsPrompts::tell(lanStr(147));
    else
        SettingsPrompts::tell(tr("数据导出失败：%1").arg(m_last.failed.join(QStringLiteral(", "))));
}

void DataExport::runJob(const DataExportJob::Input& input)
{
    g_running = true;
    QFutureWatcher<DataExportJob::Outcome> watcher;
    QEventLoop loop;
    connect(&watcher, &QFutureWatcherBase::finished, &loop, &QEventLoop::quit);
    watcher.setFuture(
        QtConcurrent::run(QThreadPool::globalInstance(), [input] { return DataExportJob::run(input); }));
    emit started();
    if (!watcher.isFinished())
        loop.exec();
    m_last = watcher.result();
    g_running = false;
    emit finished();
}
