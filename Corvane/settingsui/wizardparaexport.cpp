// Data export to a USB disk from the Advanced page.
// Not available in this version: each action only logs that it was asked for.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::SlotExportData()
{
    qInfo() << "data export: not available in this version";
}
