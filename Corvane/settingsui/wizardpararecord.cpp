// The record page: operation log and I/O log by date, through RecordViewer on
// the file of the parameter manager's RECORD.db connection, read on the
// viewer's own thread. The viewer is made on the page's first visit, so a
// large I/O log costs nothing at start-up.

#include "wizardparawidget.h"

#include "parametermanager.h"
#include "recordviewer.h"

void WizardParaWidget::SlotToRecord()
{
    if (m_page == PageRecord)
        return;
    if (!m_records)
        m_records = new RecordViewer(ParameterManager::getInstance()->dbRecord, recordKind, recordDates,
                                     recordTable, this);
    m_records->toRecord();
    m_page = PageRecord;
    DoChangePage();
}

void WizardParaWidget::slotSwitchRecord(int kind)
{
    if (m_records)
        m_records->switchRecord(kind);
}

void WizardParaWidget::UpdateRecord(QListWidgetItem* item)
{
    if (m_records)
        m_records->updateRecord(item);
}
