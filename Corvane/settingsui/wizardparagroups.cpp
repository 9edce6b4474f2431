// Parameter groups of the Advanced page: list, backup, restore, delete, choice.
// Not available in this version: each action only logs that it was asked for.

#include "wizardparawidget.h"

#include <QDebug>

void WizardParaWidget::ParaGroupUpdateList()
{
    qInfo() << "parameter-group list: not available in this version";
}

void WizardParaWidget::SlotParaGroupBackup()
{
    qInfo() << "parameter-group backup: not available in this version";
}

void WizardParaWidget::SlotParaGroupRestore()
{
    qInfo() << "parameter-group restore: not available in this version";
}

void WizardParaWidget::SlotParaGroupDelete()
{
    qInfo() << "parameter-group delete: not available in this version";
}

void WizardParaWidget::SlotParaGroupChange(int)
{
    qInfo() << "parameter-group choice: not available in this version";
}
