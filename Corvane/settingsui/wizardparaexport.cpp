// Data export to a USB disk from the Advanced page: the kinds the main window
// offers, onto the first mounted disk, through DataExport.

#include "wizardparawidget.h"

#include "dataexport.h"
#include "diskmanager.h"
#include "settingshost.h"

void WizardParaWidget::buildDataExport()
{
    m_export = new DataExport(this);
    connect(m_export, &DataExport::started, this, &WizardParaWidget::sigExportDataStart);
    connect(m_export, &DataExport::finished, this, &WizardParaWidget::sigExportDataFinish);
}

void WizardParaWidget::SlotExportData()
{
    // The kinds of data are the main window's: without it there is nothing to export.
    if (!m_host)
        return;
    DataExport::Categories kinds;
    kinds.names = m_host->exportNames();
    kinds.allName = m_host->exportAllName();
    SettingsHost* host = m_host;
    kinds.pathsOf = [host](const QStringList& chosen) { return host->exportPaths(chosen); };
    m_export->exportData(this, kinds, [] { return DiskManager::getInstance()->getMountPath(); });
}
