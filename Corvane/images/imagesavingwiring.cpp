#include "imagesavingwiring.h"

#include "atomicfile.h"
#include "commonWidget.h"
#include "copy2movedisk.h"
#include "diskmanager.h"
#include "failimagemarker.h"
#include "failimages.h"
#include "imagedisknotices.h"
#include "parametermanager.h"
#include "savefialimagethread.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDir>
#include <QMutexLocker>

namespace {
void clearFailImageFlags()
{
    QMutexLocker lock(pMutexSaveFail);
    for (char& flag : gisSaveFail)
        flag = 0;
    for (int& index : gFailIndex)
        index = 0;
}

// A disk that comes or goes while the mould cycles: the GUI thread does not
// wait for the record file.
void defaultRecord(const QString& text, const QString& type)
{
    ParameterManager::getInstance()->PostRunRecord({text}, type);
}

void defaultWarning(const QString& text)
{
    if (!gpWarnBox) {
        qWarning().noquote() << text;
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->show();
}
} // namespace

QVector<QString> makeAlarmImageFolders(const QString& installFolder, int cameras)
{
    QVector<QString> folders(128);
    const QDir install(installFolder.isEmpty() ? QDir::currentPath() : installFolder);
    for (int c = 0; c < cameras && c < 8; ++c) {
        for (int d = 0; d < 8; ++d) {
            for (int slot = 0; slot < 2; ++slot) {
                const QString path = QDir::cleanPath(install.absoluteFilePath(
                    QStringLiteral("./alarmimage") + QStringLiteral("%1//camera%2//detect%3//%4")
                                                         .arg(QString())
                                                         .arg(c + 1)
                                                         .arg(d + 1)
                                                         .arg(slot == 0 ? QStringLiteral("NG") : QStringLiteral("OK"))));
                AtomicFile::makeFolder(path);
                folders[failImageIndex(c, d, slot)] = path;
            }
        }
    }
    return folders;
}

ImageSaving wireImageSaving(const ImageSavingSetup& setup)
{
    static FailImageMarker marker;
    ImageSaving out;
    out.pending = &marker;
    out.copier = Copy2MoveDisk::getInstance();
    if (gpSaveFialImageThread) {
        qWarning() << "image saving is wired already";
        out.writer = gpSaveFialImageThread;
        out.watcher = DiskManager::_instance;
        return out;
    }

    // The main window's part.
    const WizardPara& live = liveSettings();
    gPicNumNG = live.numPicNG;
    gPicNumOK = live.numPicOK;
    const QString install = setup.installFolder.isEmpty() ? QDir::currentPath() : setup.installFolder;
    SaveFialImageThread::Layout layout;
    layout.frames = setup.cameraFrames;
    layout.folders = makeAlarmImageFolders(install, setup.cameraFrames.size());
    clearFailImageFlags();
    out.copier->setAlarmImageRoot(QDir(install).absoluteFilePath(QStringLiteral("alarmimage")));
    out.writer = new SaveFialImageThread(layout);
    gpSaveFialImageThread = out.writer;
    out.writer->start(QThread::InheritPriority);

    out.watcher = DiskManager::getInstance();
    QObject* owner = setup.context ? setup.context : QCoreApplication::instance();
    auto* notices = new ImageDiskNotices(out.copier, setup.addRecord ? setup.addRecord : defaultRecord,
                                         setup.showWarning ? setup.showWarning : defaultWarning, owner);
    QObject::connect(out.watcher, &DiskManager::diskInfoChange, notices, &ImageDiskNotices::slotDiskList,
                     Qt::QueuedConnection);
    QObject::connect(out.copier, &Copy2MoveDisk::diskStateChange, notices, &ImageDiskNotices::slotDiskState);

    // Start-up's part.
    out.copier->retentionDays = live.saveImageDays;
    if (setup.startDisks) {
        if (live.isUseDiskSaveImage == 1)
            out.copier->start();
        out.watcher->start();
    }
    return out;
}
