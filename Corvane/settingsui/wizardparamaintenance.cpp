// Maintenance actions of the Advanced page and the network page button: update, factory reset, touch calibration, exit, clock, network settings, version library.
// Not available in this version: each action only logs that it was asked for.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::SlotUpdateApp()
{
    qInfo() << "program update: not available in this version";
}

void WizardParaWidget::SlotRestoreFactorySet()
{
    qInfo() << "factory reset: not available in this version";
}

void WizardParaWidget::SlotCalibration()
{
    qInfo() << "touch-screen calibration: not available in this version";
}

void WizardParaWidget::SlotExit()
{
    qInfo() << "exit: not available in this version";
}

void WizardParaWidget::SlotModifyTime()
{
    qInfo() << "date and time: not available in this version";
}

void WizardParaWidget::SlotToNetwork()
{
    qInfo() << "network settings: not available in this version";
}

void WizardParaWidget::SlotToVerion()
{
    qInfo() << "version library: not available in this version";
}
