// Power off or restart from the Common page (and after a new camera
// numbering): pending edits go through the accept with its own question, the
// step is recorded, the watchdog stops, the data go to their writers and the
// databases close, and the device restarts or powers off through the
// command runner, once the settings have landed on the disk (their writes go
// to the settings store's thread) and the other writers have landed theirs
// (endWithCommand). Not while a data export runs: the disk would be cut off
// mid-copy.

#include "wizardparawidget.h"

#include "commonWidget.h"
#include "dataexport.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "settingshost.h"
#include "shutdown.h"
#include "wizardpara.h"

void WizardParaWidget::SlotShutDown()
{
    if (!gpChooseBox || !gpWPara || DataExport::refuseWhileRunning())
        return;
    gpChooseBox->setText(lanStr(291));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    const QPointer<WizardParaWidget> self(this);
    acceptThen([self](bool) {
        // The live record once more, then the end once it has landed.
        gpWPara->postSave([self](bool) {
            if (self)
                self->shutDownSaved();
        });
    });
}

void WizardParaWidget::shutDownSaved()
{
    ParameterManager::getInstance()->InsertRecord(lanStr(292), QStringLiteral("operate"));
    StopWTD();
    if (m_host)
        m_host->flushAll();
    gpChooseBox->setText(lanStr(293));
    const bool restart = gpChooseBox->exec() == QDialog::Accepted;
    endWithCommand(restart ? QStringList{QStringLiteral("reboot")}
                           : QStringList{QStringLiteral("init"), QStringLiteral("0")});
}
