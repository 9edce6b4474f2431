// The language combo: a new UI language is saved with the settings and the
// camera parameter sets, and the device restarts to show it (every caption
// is read when its widget is built).

#include "wizardparawidget.h"

#include "cammersingleton.h"
#include "cammerwidget.h"
#include "commandrunner.h"
#include "commonWidget.h"
#include "dataexport.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "settingshost.h"
#include "shutdown.h"
#include "wizardpara.h"

#include <QDebug>
#include <QThread>

void WizardParaWidget::SlotChangeLan(int)
{
    const int language = languageCombo->currentData().toInt();
    if (language == gLan || language < 0 || language > 6 || !gpChooseBox || !gpWPara)
        return;
    // The switch restarts the device: not while a data export runs.
    if (DataExport::refuseWhileRunning())
        return;
    gpChooseBox->setText(lanStr(318));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    ParameterManager::getInstance()->InsertRecord(lanStr(319), QStringLiteral("operate"));
    accept();
    gpWPara->SaveDatatoDB();
    QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(200)));
    const int before = gLan;
    gLan = language;
    // A restart without the stored language would show the old one again.
    if (!gpWPara->SaveDatatoDB()) {
        gLan = before;
        qWarning() << "language" << language << "not stored: no restart";
        if (gpWarnBox) {
            gpWarnBox->setText(tr("参数保存失败！\n修改只在本次运行有效，重启后丢失。"));
            gpWarnBox->exec();
        }
        return;
    }
    const int n = m_host ? m_host->cameraCount() : 0;
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = m_host->view(c))
            if (v->savedParams)
                v->savedParams->SaveDatatoDB();
    StopWTD();
    if (m_host)
        m_host->flushAll();
    CommandRunner::instance()->run(QStringLiteral("reboot"), {}, ParameterManager::kCommandTimeoutMs);
}
