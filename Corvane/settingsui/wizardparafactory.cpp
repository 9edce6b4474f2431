// The manufacturer switches of the Advanced and the I/O page.
// Not available in this version: each action only logs that it was asked for.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::SlotSpecialFeatures()
{
    qInfo() << "manufacturer switches: not available in this version";
}

void WizardParaWidget::SlotIOSpecialFeatures()
{
    qInfo() << "manufacturer I/O switches: not available in this version";
}
