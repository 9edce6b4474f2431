#include "maintenanceactions.h"

#include "commandrunner.h"
#include "dataexport.h"
#include "edit.h"
#include "lanstr.h"
#include "paramgroupswitch.h"
#include "parametermanager.h"
#include "settingsprompts.h"

#include <QDebug>
#include <QDir>

MaintenanceActions::MaintenanceActions(Hooks hooks, QObject* parent)
    : QObject(parent), m_hooks(std::move(hooks)), m_installDir(QDir::currentPath())
{
    m_systemFiles.installDir = m_installDir;
}

void MaintenanceActions::setInstallDir(const QString& dir)
{
    m_installDir = dir;
    m_systemFiles.installDir = dir;
}

void MaintenanceActions::record(const QString& text) const
{
    ParameterManager::getInstance()->InsertRecord(text, QStringLiteral("operate"));
}

void MaintenanceActions::pause(int ms) const
{
    if (m_hooks.pause)
        m_hooks.pause(ms);
}

void MaintenanceActions::updateApp()
{
    if (DataExport::refuseWhileRunning())
        return;
    const QStringList mounts = SettingsPrompts::waitForUsbDisk(m_hooks.mountPaths);
    if (mounts.isEmpty())
        return;
    SettingsPrompts::tell(lanStr(668));
    const QString path = m_hooks.chooseUpdateFile(mounts);
    if (path.size() <= 2 || !SettingsPrompts::ask(lanStr(323)))
        return;
    // The name decides before anything changes: an unknown package leaves
    // the device as it was, watchdog included.
    const QString target = UpdatePackage::targetName(path);
    if (target.isEmpty()) {
        qWarning() << "update package not recognised:" << path;
        SettingsPrompts::tell(tr("不是可识别的更新包（.tar.gz、.tar.xz、.rar、.zip）：\n%1").arg(path));
        return;
    }
    m_hooks.stopWatchdog();
    QString error;
    if (!UpdatePackage::stage(path, m_installDir, target, &error)) {
        qWarning() << "update package not staged:" << error;
        SettingsPrompts::tell(tr("更新包复制失败，系统未重启，请检查U盘后重试！"));
        m_hooks.resumeWatchdog();
        return;
    }
    qInfo() << "update package" << path << "staged as" << target;
    m_hooks.flushAll();
    if (UpdatePackage::hasSystemFiles(m_systemFiles) && !UpdatePackage::installSystemFiles(m_systemFiles, &error)) {
        qWarning() << "system files of the update not taken:" << error;
        SettingsPrompts::tell(tr("更新包中的系统文件无效，未被采用：\n%1").arg(error));
    }
    ParamGroupSwitch::restartDevice();
}

void MaintenanceActions::restoreFactorySet()
{
    if (DataExport::refuseWhileRunning() || !SettingsPrompts::ask(lanStr(551) + QLatin1Char('?')))
        return;
    QString error;
    if (!UpdatePackage::stageFactoryPackage(m_installDir, &error)) {
        qWarning() << "factory package not staged:" << error;
        SettingsPrompts::tell(tr("出厂参数包缺失或复制失败，系统未重启！"));
        return;
    }
    ParamGroupSwitch::restartDevice();
}

void MaintenanceActions::calibration()
{
    if (DataExport::refuseWhileRunning())
        return;
    CommandRunner::instance()->run(QStringLiteral("./tsc"), {}, kCalibrationWaitMs, m_installDir);
    m_hooks.flushAll();
    ParamGroupSwitch::restartDevice();
}

void MaintenanceActions::exitProgram()
{
    if (DataExport::refuseWhileRunning() || !SettingsPrompts::ask(lanStr(294)))
        return;
    record(lanStr(295));
    m_hooks.save(
        [this](bool) {
            SettingsPrompts::tell(lanStr(296));
            m_hooks.closeCameras();
            m_hooks.exitProgram(0);
        },
        {});
}

void MaintenanceActions::modifyTime()
{
    if (DataExport::refuseWhileRunning())
        return;
    EditDateTime* time = m_hooks.askNewTime();
    if (!time || !SettingsPrompts::ask(lanStr(402)))
        return;
    if (!time->setSysDateTime()) {
        SettingsPrompts::tell(tr("系统时间设置失败，时间未修改！"));
        return;
    }
    // The restart is told from the settings' hand-over on, while the disk
    // holds them.
    m_hooks.save(
        [this](bool) {
            record(lanStr(401));
            m_hooks.stopWatchdog();
            m_hooks.flushAll();
            pause(1000);
            ParamGroupSwitch::restartDevice();
        },
        [] { ParamGroupSwitch::restartAsked(); });
}
