// Maintenance actions of the Advanced page and the network page button:
// update, factory reset, touch calibration, exit and clock are handed on to
// MaintenanceActions with the dialog's and the window's parts; the network
// settings and the version library are the device administration's.

#include "wizardparawidget.h"

#include "appresources.h"
#include "cammerwidget.h"
#include "diskmanager.h"
#include "edit.h"
#include "maintenanceactions.h"
#include "networksettingdialog.h"
#include "mainglobals.h"
#include "settingshost.h"
#include "settingsprompts.h"
#include "shutdown.h"
#include "timecalidialogs.h"
#include "versiondownloaddialog.h"
#include "wizardpara.h"

#include <QDebug>
#include <QFileDialog>
#include <QThread>
#include <QUrl>

namespace {

// The update package the operator picks on the USB disks; empty when cancelled.
QString chooseUpdateFile(QWidget* parent, const QStringList& mounts)
{
    QFileDialog dialog(parent, WizardParaWidget::tr("选择投影数据文件目录"), QStringLiteral("../../ProjectData/"));
    QList<QUrl> sidebar;
    for (const QString& m : mounts)
        sidebar << QUrl::fromLocalFile(m);
    dialog.setSidebarUrls(sidebar);
    dialog.setFileMode(QFileDialog::AnyFile);
    dialog.setViewMode(QFileDialog::List);
    dialog.resize(gShowW - 50, gShowH - 100);
    dialog.setNameFilter(QStringLiteral("更新包(*.[r,t]ar* *.zip)"));
    dialog.setDirectory(mounts.first());
    QFont font(gFontfamily);
    font.setPixelSize(gShowW <= 800 ? 20 : 30);
    dialog.setFont(font);
    if (dialog.exec() != QDialog::Accepted || dialog.selectedFiles().isEmpty())
        return QString();
    return dialog.selectedFiles().first();
}

} // namespace

void WizardParaWidget::buildMaintenanceActions()
{
    MaintenanceActions::Hooks h;
    h.save = [this](std::function<void(bool)> then, std::function<void()> handing) {
        acceptAndStay([then, handing](bool) {
            // The live record once more; the action goes on once it landed.
            if (handing)
                handing();
            gpWPara->postSave(then);
        });
    };
    h.flushAll = [this] {
        if (m_host)
            m_host->flushAll();
    };
    h.stopWatchdog = [] { StopWTD(); };
    h.resumeWatchdog = [] { gisRunWTD = true; };
    h.closeCameras = [this] {
        const int n = m_host ? m_host->cameraCount() : 0;
        for (int c = 0; c < n; ++c) {
            if (CammerWidget* v = m_host->view(c)) {
                v->CameraStop();
                v->CameraClose();
            }
        }
    };
    h.exitProgram = [](int status) { Exit(status); };
    h.mountPaths = [] { return DiskManager::getInstance()->getMountPath(); };
    h.chooseUpdateFile = [this](const QStringList& mounts) { return chooseUpdateFile(this, mounts); };
    h.askNewTime = [this]() -> EditDateTime* {
        m_modifyTime->dateTime->ShowDateTime();
        return m_modifyTime->exec() == QDialog::Accepted ? m_modifyTime->dateTime : nullptr;
    };
    h.pause = [](int ms) { QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(ms))); };
    m_maintenance = new MaintenanceActions(h, this);
}

void WizardParaWidget::SlotUpdateApp()
{
    m_maintenance->updateApp();
}

void WizardParaWidget::SlotRestoreFactorySet()
{
    m_maintenance->restoreFactorySet();
}

void WizardParaWidget::SlotCalibration()
{
    m_maintenance->calibration();
}

void WizardParaWidget::SlotExit()
{
    m_maintenance->exitProgram();
}

void WizardParaWidget::SlotModifyTime()
{
    m_maintenance->modifyTime();
}

void WizardParaWidget::SlotToNetwork()
{
    if (!askLogin(0x801, liveSettings().isPswUsed != 0))
        return;
    if (!gpNetDialog) {
        NetworkSettingDialog::stopTouchHold = [this] {
            if (m_host)
                m_host->stopTouchCalibrationHold();
        };
        gpNetDialog = new NetworkSettingDialog(nullptr);
        WidgetHost::instance()->setNetDialog(gpNetDialog);
    }
    auto* dialog = static_cast<NetworkSettingDialog*>(gpNetDialog);
    if (dialog->exec() == QDialog::Accepted)
        dialog->slotUpdateTln();
    if (m_host)
        m_host->stopTouchCalibrationHold();
}

void WizardParaWidget::SlotToVerion()
{
    versionButton->setEnabled(false);
    // The listing is read while the dialog is built; a new one each time.
    auto* dialog = new VersionDownloadDialog(window());
    if (!dialog->isNetOk) {
        delete dialog;
        SettingsPrompts::tell(tr("网络异常无法访问"));
        versionButton->setEnabled(true);
        return;
    }
    dialog->exec();
    delete dialog;
    versionButton->setEnabled(true);
}
