// The record page: operation log and I/O log by date.
// Not available in this version: each action only logs that it was asked for.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::SlotToRecord()
{
    qInfo() << "record page: not available in this version";
}

void WizardParaWidget::slotSwitchRecord(int)
{
    qInfo() << "record kind: not available in this version";
}

void WizardParaWidget::UpdateRecord(QListWidgetItem*)
{
    qInfo() << "record date: not available in this version";
}
