// The sub-dialogs the settings dialog opens on its working copy: the
// defect-detection defaults, the two manufacturer dialogs and the USB
// image-copy settings (edited as the settings' flat JSON form and taken back
// on OK), the multi-detect I/O pages and the I/O name dialog. Nothing here becomes live before the dialog's
// own Confirm.

#include "wizardparawidget.h"

#include "internalparamwidget.h"
#include "saveimagesettingdailog.h"
#include "settingshost.h"
#include "manufacturerdialogs.h"
#include "wizardpara.h"

#include <QJsonObject>

void WizardParaWidget::takeSubDialogValues(const QJsonObject& values)
{
    // The JSON form carries the saved I/O mode under its key; the mode in
    // effect stays what it is until the next start.
    const int mode = gpWParaBak->sysFun;
    gpWParaBak->SetParamfromJson(values);
    gpWParaBak->sysFun = mode;
}

template <class Dialog> void WizardParaWidget::editOnWorkingCopy()
{
    if (!gpWParaBak || !askLogin(0x108, false))
        return;
    QJsonObject values;
    gpWParaBak->GetParamstoJson(values);
    Dialog dialog(this);
    if (dialog.edit(values))
        takeSubDialogValues(values);
}

void WizardParaWidget::SlotInternalParam()
{
    editOnWorkingCopy<InternalParamWidget>();
}

void WizardParaWidget::SlotSpecialFeatures()
{
    editOnWorkingCopy<SpecialFeaturesDialog>();
}

void WizardParaWidget::SlotIOSpecialFeatures()
{
    editOnWorkingCopy<IOSpecialFeaturesDialog>();
}

void WizardParaWidget::SlotSaveImageSetting()
{
    if (!gpWParaBak)
        return;
    WizardPara& p = *gpWParaBak;
    QJsonObject values{{QStringLiteral("days"), p.saveImageDays},
                       {QStringLiteral("lostUpanAlarm"), p.isDiskLostAlarm},
                       {QStringLiteral("useDiskSaveImage"), p.isUseDiskSaveImage}};
    SaveImageSettingDailog dialog(this);
    dialog.init(values);
    if (dialog.exec() != QDialog::Accepted)
        return;
    dialog.save(values);
    // An empty or unreadable day count keeps the old one; the switches are taken.
    if (values.contains(QStringLiteral("days")) && values.value(QStringLiteral("days")).toInt(0) != -1)
        p.saveImageDays = values.value(QStringLiteral("days")).toInt(0);
    p.isDiskLostAlarm = values.value(QStringLiteral("lostUpanAlarm")).toInt(0);
    p.isUseDiskSaveImage = values.value(QStringLiteral("useDiskSaveImage")).toInt(0);
}

void WizardParaWidget::SlotShowIOWidget()
{
    m_ioWidget->show();
    m_ioWidget->raise();
}

void WizardParaWidget::SlotShowCustomIONameWidget()
{
    hide();
    if (m_host)
        m_host->showIONameDialog();
}
