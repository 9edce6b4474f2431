// The language combo: a new UI language is saved with the settings and the
// camera parameter sets, and the device restarts to show it (every caption
// is read when its widget is built). The writes go to the settings store's
// thread; the dialog stays in front saying so, and the restart comes only
// once they have landed. A refusal keeps the language shown and is told.

#include "wizardparawidget.h"

#include "cammersingleton.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "dataexport.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "settingshost.h"
#include "shutdown.h"
#include "wizardpara.h"

#include <QDebug>
#include <QThread>

namespace {
const QStringList kRestart{QStringLiteral("reboot")};
} // namespace

void WizardParaWidget::SlotChangeLan(int)
{
    const int language = languageCombo->currentData().toInt();
    if (language == gLan || language < 0 || language > 6 || !gpChooseBox || !gpWPara || isSaving())
        return;
    // The switch restarts the device: not while a data export runs.
    if (DataExport::refuseWhileRunning())
        return;
    gpChooseBox->setText(lanStr(318));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    ParameterManager::getInstance()->InsertRecord(lanStr(319), QStringLiteral("operate"));
    const QPointer<WizardParaWidget> self(this);
    const int page = m_page;
    acceptThen([self, language, page](bool) {
        if (self)
            self->storeLanguage(language, page);
    });
}

void WizardParaWidget::storeLanguage(int language, int page)
{
    stayOnPage(page);
    // The language is this write's own change: the captions keep the
    // language shown until the next start, and a later save, made from the
    // record without it, neither writes nor undoes it.
    const int before = gLan;
    gLan = language;
    const WizardPara::SettingsChange change = gpWPara->changeSincePosted();
    gLan = before;
    // Each set comes from the sets' own zeroed blocks (not make_shared's
    // memory), so that a copy writes only the bytes in use and not the whole
    // 104 MB of a set on this thread.
    QList<std::shared_ptr<CammerSingleton>> sets;
    const int n = m_host ? m_host->cameraCount() : 0;
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = m_host->view(c))
            if (v->savedParams)
                sets << std::shared_ptr<CammerSingleton>(new CammerSingleton(*v->savedParams));
    showSaving(SaveNotice::Language);
    m_languageSaving = true;
    // The restart is told from here on while the disk holds the language.
    endAsked(kRestart);
    const QPointer<WizardParaWidget> self(this);
    ParameterManager::getInstance()->settingsStore().post(
        change.bytes(),
        [change, sets] {
            // The sets first: a language told stored restarts the device,
            // which must then find every set as the switch stored it.
            for (const std::shared_ptr<CammerSingleton>& set : sets) {
                if (!set->SaveDatatoDB()) {
                    qWarning().noquote() << QStringLiteral("language: the parameter set of camera %1 was not stored")
                                                .arg(set->cameraIndex + 1);
                    return false;
                }
            }
            return WizardPara::storeChange(change);
        },
        [self, language](bool stored) {
            if (self)
                self->languageLanded(language, stored);
        });
}

void WizardParaWidget::languageLanded(int language, bool stored)
{
    m_languageSaving = false;
    endSaving(SaveNotice::Language, stored);
    // A restart without the stored language would show the old one again:
    // the language stays as it is, and the operator is told so.
    if (!stored) {
        endNotCarriedOut(kRestart);
        qWarning() << "language" << language << "not stored: no restart";
        if (gpWarnBox) {
            gpWarnBox->setText(SaveNotice::refusedText(SaveNotice::Language));
            gpWarnBox->exec();
        }
        return;
    }
    QThread::msleep(static_cast<unsigned long>(shutdownWaitMs(200)));
    gLan = language;
    StopWTD();
    if (m_host)
        m_host->flushAll();
    endWithCommand(kRestart);
}
