// The record page: operation log and I/O log by date.
// Its lists are not available in this version: the page opens empty and its
// controls only log that they were used.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::SlotToRecord()
{
    qInfo() << "record lists: not available in this version";
    m_page = PageRecord;
    DoChangePage();
}

void WizardParaWidget::slotSwitchRecord(int)
{
    qInfo() << "record kind: not available in this version";
}

void WizardParaWidget::UpdateRecord(QListWidgetItem*)
{
    qInfo() << "record date: not available in this version";
}
