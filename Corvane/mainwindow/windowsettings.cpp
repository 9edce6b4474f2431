#include "windowsettings.h"

#include "cammerwidget.h"
#include "indexbutton.h"
#include "iostatus.h"
#include "iowidget.h"
#include "mapplication.h"
#include "mojuwizard.h"

int WindowSettingsHost::cameraCount() const
{
    return numCamera;
}

CammerWidget* WindowSettingsHost::view(int camera) const
{
    return camera >= 0 && camera < numCamera && camera < 8 ? m_w->cameraViews[camera] : nullptr;
}

int WindowSettingsHost::shownView() const
{
    return m_w->shownView;
}

void WindowSettingsHost::showView(int camera)
{
    m_w->shownView = camera;
    m_w->ChangeCammer();
}

void WindowSettingsHost::cameraSetSpeed()
{
    m_w->CameraSetSpeed();
}

void WindowSettingsHost::repaintViews()
{
    for (int c = 0; c < numCamera && c < 8; ++c)
        if (m_w->cameraViews[c])
            m_w->cameraViews[c]->update();
}

MouldCycle* WindowSettingsHost::cycle() const
{
    return m_w->cycle();
}

DrawROIWidget* WindowSettingsHost::roiPanel() const
{
    return m_w->roiPanel();
}

void WindowSettingsHost::relayoutButtonBar()
{
    if (m_w->buttonBar)
        m_w->buttonBar->ShowHide(0);
}

void WindowSettingsHost::showButtonBar()
{
    if (m_w->buttonBar)
        m_w->buttonBar->show();
}

void WindowSettingsHost::hideButtonBar()
{
    if (m_w->buttonBar)
        m_w->buttonBar->SlotShowHideTimeout();
    m_w->showhideMscale(false);
}

void WindowSettingsHost::refreshCaptureModeCaption()
{
    QString caption;
    if (m_w->buttonBar)
        m_w->buttonBar->setBtnText_CaptureMode(caption);
}

void WindowSettingsHost::showhideMscale()
{
    m_w->showhideMscale();
}

void WindowSettingsHost::showhideAccount(bool show)
{
    if (m_w->ioStatus)
        m_w->ioStatus->showhideAccount(show);
}

void WindowSettingsHost::showIONameDialog()
{
    if (!m_w->ioNameDialog)
        return;
    m_w->ioNameDialog->init();
    m_w->ioNameDialog->show();
    m_w->ioNameDialog->raise();
}

void WindowSettingsHost::showChangeCameraDialog()
{
    if (m_w->changeCameraDialog)
        m_w->changeCameraDialog->show();
}

void WindowSettingsHost::flushAll()
{
    m_w->FLushAll();
}

void WindowSettingsHost::repaintWindow()
{
    m_w->update();
}

void WindowSettingsHost::stopTouchCalibrationHold()
{
    if (auto* app = dynamic_cast<MApplication*>(QCoreApplication::instance()))
        app->manualStopTscTimeup();
}

QStringList WindowSettingsHost::exportNames() const
{
    return m_w->getPathContext();
}

QString WindowSettingsHost::exportAllName() const
{
    return m_w->exportAllName;
}

QStringList WindowSettingsHost::exportPaths(const QStringList& chosen) const
{
    return m_w->getExportPathByContext(chosen);
}
