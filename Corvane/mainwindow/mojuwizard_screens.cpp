// The window's own behaviour outside the mould cycle: which screen each
// operator action opens, the housekeeping timers, the status handlers, the
// export categories and the release of the databases before a restart.

#include "mojuwizard.h"

#include "accountmanager.h"
#include "accountrecords.h"
#include "cameramanager.h"
#include "cammerrecongnize.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "controlport.h"
#include "frontpanel.h"
#include "indexbutton.h"
#include "iostatus.h"
#include "iowidget.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "resstatisticsparam.h"
#include "slider.h"
#include "statisticswidget.h"
#include "drawroiwidget.h"
#include "windowstacking.h"
#include "wizardpara.h"

#include <QDebug>
#include <QGuiApplication>
#include <QLabel>
#include <QScreen>
#include <QTimer>

namespace {
CammerRecong* recogniserOf(CammerWidget* v)
{
    auto* r = v ? dynamic_cast<ViewRecogniserOf<CammerRecong>*>(v->recogniser.get()) : nullptr;
    return r ? &r->r : nullptr;
}

bool detectEnabled(int d)
{
    return d >= 0 && d < 8 && liveSettings().detectEnable[d] != 0;
}
} // namespace

bool RiDoWizard::editorsClosed() const
{
    for (const QWidget* w : {settingsDialog, roiEditor, changeCameraDialog, static_cast<QWidget*>(ioNameDialog)})
        if (w && w->isVisible())
            return false;
    return true;
}

// ============================================================ operator actions

void RiDoWizard::SlotSystemPara()
{
    // Without a settings dialog the button does nothing.
    if (!settingsDialog || !editorsClosed())
        return;
    const WizardPara& p = liveSettings();
    if (!m_perms->login(p.isPswUsed ? 0x104 : 0) || m_cycle->screenState == 2)
        return;
    if (gpWPara && gpWParaBak)
        *gpWParaBak = *gpWPara;
    buttonBar->SlotShowHideTimeout();
    settingsDialog->show();
    if (zoomSlider)
        zoomSlider->hide();
}

void RiDoWizard::SlotAdjustArea()
{
    if (!editorsClosed() || m_cycle->screenState == 2)
        return;
    if (!m_perms->login(liveSettings().isPswUsed ? 0x204 : 0))
        return;
    m_cycle->screenState = 3;
    buttonBar->hide();
    ioStatus->hide();
    m_roiPanel->Reset(false);
}

void RiDoWizard::SlotShowAlarmImgae()
{
    if (!editorsClosed() || m_cycle->screenState == 2)
        return;
    m_cycle->screenState = 3;
    buttonBar->hide();
    ioStatus->hide();
    m_roiPanel->Reset(false);
    m_roiPanel->setSource(DrawROIWidget::SourceNg);
}

void RiDoWizard::SlotReTrain()
{
    if (!editorsClosed())
        return;
    const WizardPara& p = liveSettings();
    if (!m_perms->login(p.isPswUsed ? 0x402 : 0))
        return;
    if (!gpChooseBox)
        return;
    gpChooseBox->setText(lanStr(137));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    if ((settingsDialog && settingsDialog->isVisible()) || (roiEditor && roiEditor->isVisible())
        || m_cycle->screenState == 2)
        return;
    m_cycle->screenState = 0;
    if (m_cycle->runState == 3) {
        m_cycle->StartDetect();
        LEDOnOff(4, 1);
        if (p.isStopCutOutput4)
            m_port->IOSetOut(3, 0);
        m_port->IOFlashOut();
    }
    m_roiPanel->SlotTempDeleteAll();
    const bool all = !p.isSeparateSampling || shownView == numCamera;
    for (int c = 0; c < numCamera; ++c) {
        CammerWidget* v = cameraViews[c];
        if (!v || (!all && c != shownView))
            continue;
        v->setPassed(true);
        for (int k = 0; k < gDNum && k < 8; ++k) {
            if (detectEnabled(k))
                v->setResampleRequest(k, true);
            // The new templates start without ignore points, also after a restart.
            v->clearIgnoreMask(k);
            v->SaveIgnorePoint(k);
            std::fill(std::begin(v->roiOK[k]), std::end(v->roiOK[k]), 1);
        }
    }
    const QString text = all ? lanStr(585) + lanStr(139) : lanStr(586).arg(shownView + 1) + lanStr(139);
    ParameterManager::getInstance()->InsertRecord(text, QStringLiteral("operate"));
    m_cycle->samplingState = 1;
    for (int c = 0; c < numCamera; ++c)
        if (CammerWidget* v = cameraViews[c])
            v->setDetectState(v->resampleRequest(m_cycle->curDetect) ? 16 : 1);
    CameraManager::getInstance()->resetCameraSN();
    CameraManager::getInstance()->postCameraSN();
    update();
}

void RiDoWizard::SlotHelp()
{
    if (helpWidget)
        helpWidget->show();
}

void RiDoWizard::SlotReturn()
{
    if ((settingsDialog && settingsDialog->isVisible()) || (roiEditor && roiEditor->isVisible()))
        return;
    if (numCamera > 1) {
        shownView = numCamera;
        ChangeCammer();
    } else {
        shownView = 0;
        zoomOffsetX = zoomOffsetY = 0.0;
        zoomScale = 1.0;
    }
}

void RiDoWizard::SlotMuliManualTrig(int index)
{
    m_cycle->SlotManualTrig(index);
}

void RiDoWizard::SlotShowStatistics()
{
    StatisticsWidget* screen = StatisticsWidget::getInstance();
    // Without a window manager full-screen is only a request: size it too.
    if (QScreen* s = QGuiApplication::primaryScreen())
        screen->setGeometry(s->geometry());
    screen->showFullScreen();
    // Shown already (behind an alarm): back to the top.
    WindowStacking::bringToFront(screen);
}

void RiDoWizard::BackTrain()
{
    const WizardPara& p = liveSettings();
    if (!p.isNG1OK2) {
        m_port->IOSetOut(0, 0);
        if (p.isCloseCut && detectEnabled(0) && !p.isNG0NoCut && !p.isNG0Pulse && p.sysFun == 0)
            m_port->IOSetOut(1, 1);
    }
    m_port->IOFlashOut();
    m_cycle->runState = 1;
    m_cycle->samplingState = 0;
    CheckNG(true);
    gisReTrain = 1;
}

void RiDoWizard::CameraSetSpeed()
{
    for (int c = 0; c < numCamera; ++c)
        if (cameraViews[c])
            cameraViews[c]->SetSpeed();
}

// Before every clean end (restart, power-off, exit, a stop by signal): the
// counters with the statistics, a day that has ended and the records go to
// their writers, and the databases of this thread are closed. Nothing here
// waits for the disk: the end waits for the writers, within its one
// deadline, off this thread where the program goes on (programend.h).
void RiDoWizard::FLushAll()
{
    if (m_cycle)
        m_cycle->CountPost();
    if (ResStatisticsParam* stats = ResStatisticsParam::existingInstance())
        stats->handOverForEnd();
    ParameterManager::getInstance()->releaseDB();
    if (m_db.isOpen())
        m_db.close();
}

QStringList RiDoWizard::getPathContext() const
{
    QStringList names;
    for (const stru_pathMap& m : exportCategories)
        names << m.name;
    return names;
}

QStringList RiDoWizard::getExportPathByContext(const QStringList& chosen) const
{
    if (chosen.contains(exportAllName))
        return {exportAllPath};
    QStringList paths;
    for (const QString& name : chosen) {
        for (const stru_pathMap& m : exportCategories) {
            if (m.name == name) {
                paths << m.path;
                break;
            }
        }
    }
    return paths;
}

void RiDoWizard::showhideHelp(bool visible)
{
    if (helpButton)
        helpButton->setVisible(visible);
}

void RiDoWizard::showhideVersion(bool visible)
{
    versionLabel->setVisible(visible);
    modeLabel->setVisible(visible);
}

// ============================================================ timers

void RiDoWizard::TimerShow()
{
    MouldCycle* c = m_cycle.get();
    const WizardPara& p = liveSettings();
    if (c->screenState != 2) {
        LEDOnOff(6, 1);
        LEDOnOff(7, 1);
        if (!c->recheckPending && c->passShownDetect == c->curDetect && gDNum > 0) {
            if (p.sysFun == 3) {
                for (int i = 1; i <= gDNum; ++i) {
                    const int d = (c->curDetect + i) % gDNum;
                    if (detectEnabled(d)) {
                        c->curDetect = d;
                        break;
                    }
                }
            } else {
                int d = (c->curDetect + 1) % gDNum;
                if (d % 2 == 0 && !p.isUse0)
                    d = (d + 1) % gDNum;
                if (p.sysFun == 1 || p.sysFun == 2) {
                    if (p.isLeftR == 0)
                        d = d % 2;
                    else if (p.isLeftR == 1)
                        d = d % 2 + 2;
                }
                c->curDetect = d;
            }
        }
    }
    for (int i = 0; i < numCamera; ++i)
        if (CammerWidget* v = cameraViews[i])
            v->setDetectState(v->resampleRequest(c->curDetect) ? 16 : 1);
    if (c->screenState == 1) {
        c->screenState = 0;
        update();
    }
    if (gisReTrain) {
        gisReTrain = 0;
        for (int i = 0; i < numCamera; ++i)
            if (CammerRecong* r = recogniserOf(cameraViews[i]))
                for (int k = 0; k < gDNum && k < 8; ++k)
                    if (detectEnabled(k)) {
                        r->CreateShape(k);
                        r->VarTrain(k);
                    }
    } else if (gisReShape) {
        gisReShape = 0;
        for (int i = 0; i < numCamera; ++i)
            if (CammerRecong* r = recogniserOf(cameraViews[i])) {
                r->CreateShape(1);
                r->VarTrain(1);
            }
    }
}

void RiDoWizard::SlotFPS()
{
    if (m_cycle->runState == 3) {
        LEDOnOff(5, 1);
    } else {
        LEDOnOff(5, m_fpsPhase);
        m_fpsPhase = 1 - m_fpsPhase;
    }
    update();
}

void RiDoWizard::TimerLCD()
{
    m_backlightTimer->stop();
    LCDOnOff(0);
}

void RiDoWizard::TimerLogout()
{
    // Nothing starts this timer; the automatic logout is the account manager's own.
    m_logoutTimer->stop();
    AccountManager::getInstance()->logout();
}

void RiDoWizard::SlotDrawHint()
{
    m_drawHintTimer->stop();
    gDrawHint = 0;
    update();
}

// ============================================================ status handlers

void RiDoWizard::onDataExportStarted()
{
    statusLabel->setText(tr("数据导出中"));
}

void RiDoWizard::onDataExportFinished()
{
    statusLabel->clear();
}

void RiDoWizard::onStatisticsExportProgress(int total, int done)
{
    if (total > 0)
        statusLabel->setText(tr("生产统计导出中%1%").arg(done * 100 / total));
}

void RiDoWizard::onImageDiskChanged(bool)
{
    if (ioStatus)
        ioStatus->update();
}

void RiDoWizard::onAccountChanged(const QString& name, int type, bool login)
{
    recordAccountChange(name, type, login);
}
