#include "windowcycleui.h"

#include "commonWidget.h"
#include "frontpanel.h"
#include "indexbutton.h"
#include "mojuwizard.h"
#include "cammerwidget.h"
#include "iostatus.h"
#include "windowstacking.h"

#include <QTimer>

void WindowCycleUi::showMessage(const QString& text, bool modal)
{
    if (!gpWarnBox)
        return;
    gpWarnBox->setText(text);
    if (modal)
        gpWarnBox->exec();
    else
        gpWarnBox->show();
}

void WindowCycleUi::hideMessage()
{
    if (gpWarnBox)
        gpWarnBox->hide();
}

bool WindowCycleUi::ask(const QString& text)
{
    if (!gpChooseBox)
        return false;
    gpChooseBox->setText(text);
    return gpChooseBox->exec() == QDialog::Accepted;
}

bool WindowCycleUi::productAlarmBoxVisible() const
{
    return gpProductAlarmWarnBox && gpProductAlarmWarnBox->isVisible();
}

void WindowCycleUi::showProductAlarmBox(const QString& text)
{
    if (!gpProductAlarmWarnBox)
        return;
    gpProductAlarmWarnBox->setText(text);
    gpProductAlarmWarnBox->show();
}

void WindowCycleUi::showLostCameraBox()
{
    if (gpLostCameraWarnBox)
        gpLostCameraWarnBox->show();
}

void WindowCycleUi::hideLostCameraBox()
{
    if (gpLostCameraWarnBox)
        gpLostCameraWarnBox->hide();
}

void WindowCycleUi::showStopTrigBox(const QString& text)
{
    auto* box = new StopTrigDetectWarnBox(m_w);
    box->setText(text);
    box->show();
}

bool WindowCycleUi::settingsVisible() const
{
    return m_w->settingsDialog && m_w->settingsDialog->isVisible();
}

void WindowCycleUi::hideSettings()
{
    if (m_w->settingsDialog)
        m_w->settingsDialog->hide();
}

void WindowCycleUi::alarmLayout()
{
    m_w->ChangeCammer();
    for (QWidget* w : {m_w->helpWidget, m_w->settingsDialog, static_cast<QWidget*>(m_w->buttonBar)})
        if (w)
            w->hide();
    // The alarm shows over any other screen (the statistics, say).
    WindowStacking::bringToFront(m_w);
}

void WindowCycleUi::hideButtonBar()
{
    if (m_w->buttonBar)
        m_w->buttonBar->hide();
}

void WindowCycleUi::setStartStopText(const QString& text)
{
    if (m_w->buttonBar)
        m_w->buttonBar->startStopButton->setText(text);
}

void WindowCycleUi::setCaptureModeText()
{
    if (m_w->buttonBar) {
        QString caption;
        m_w->buttonBar->setBtnText_CaptureMode(caption);
    }
}

void WindowCycleUi::setLed(int led, int on)
{
    LEDOnOff(led, on);
}

bool WindowCycleUi::displayOff() const
{
    return m_w->displayOff != 0;
}

void WindowCycleUi::lcdOn()
{
    LCDOnOff(1);
}

void WindowCycleUi::restartBacklight(int ms)
{
    if (m_w->backlightTimer())
        m_w->backlightTimer()->start(ms);
}

void WindowCycleUi::passScreenEnded()
{
    m_w->TimerShow();
}

void WindowCycleUi::repaint()
{
    // The views and the strip paint themselves: ask each, not only the window.
    m_w->update();
    for (CammerWidget* v : m_w->cameraViews)
        if (v)
            v->update();
    if (m_w->ioStatus)
        m_w->ioStatus->update();
}

void WindowCycleUi::flushAll()
{
    m_w->FLushAll();
}

// On the strip, not in a box: the operator reads it at once and nothing
// waits for a touch while the machine runs.
void WindowCycleUi::showCountsRefused(bool on)
{
    if (m_w->ioStatus)
        m_w->ioStatus->setCountsRefused(on);
}

void WindowCycleUi::showCountsUnread(bool on)
{
    if (m_w->ioStatus)
        m_w->ioStatus->setCountsUnread(on);
}

void WindowCycleUi::showCountsLost()
{
    if (m_w->ioStatus)
        m_w->ioStatus->setCountsLost(true);
}
