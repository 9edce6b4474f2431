// Confirm of the settings dialog: the controls go into the working copy, two
// invalid algorithm choices are refused, and when the working copy differs
// from the live settings the operator decides. "Yes" records every changed
// setting, makes the working copy live, applies it to the cameras,
// recognisers, cycle, copier and screens at once, and hands its save to the
// settings store's thread: the dialog stays, saying that it saves, until the
// save has landed (a refusal is told), then closes. "No" throws the edits
// away and puts the live values back on the cameras the preview changed.
// Every path that is not refused ends with the same closing steps.

#include "wizardparawidget.h"

#include "accountmanager.h"
#include "cammerwidget.h"
#include "commonWidget.h"
#include "controlport.h"
#include "copy2movedisk.h"
#include "drawroiwidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mouldcycle.h"
#include "parametermanager.h"
#include "savenotice.h"
#include "resstatisticsparam.h"
#include "settingschanges.h"
#include "settingshost.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>

namespace {
void showMessage(const QString& text)
{
    if (!gpWarnBox) {
        qWarning().noquote() << text;
        return;
    }
    gpWarnBox->setText(text);
    gpWarnBox->exec();
}

// The views in camera order.
QList<CammerWidget*> viewsOf(const SettingsHost* host)
{
    QList<CammerWidget*> views;
    const int n = host ? host->cameraCount() : 0;
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = host->view(c))
            views << v;
    return views;
}

// The detects whose models the apply steps rebuild: enabled ones of the cycle.
QList<int> enabledDetects()
{
    QList<int> detects;
    for (int d = 0; d < gDNum && d < 8; ++d)
        if (gpWPara->detectEnable[d])
            detects << d;
    return detects;
}
} // namespace

int WizardParaWidget::GetoutSet()
{
    return m_camera;
}

// What counts is what the operator changed: the controls are compared with
// what they showed when the dialog was filled, so that a value a box could
// not show as stored (and clamped) is neither asked about nor stored.
void WizardParaWidget::accept()
{
    acceptThen({});
}

void WizardParaWidget::acceptThen(std::function<void(bool stored)> then)
{
    // A save on its way closes the dialog when it lands.
    if (!gpWPara || !gpWParaBak || isSaving())
        return;
    readControls(*gpWParaBak);
    if (refused())
        return;
    // The working copy as the controls and the preview left it.
    const WizardPara edited = *gpWParaBak;
    WizardPara wanted = SettingsChanges::editsOnto(*gpWPara, m_shown ? *m_shown : *gpWPara, edited);
    if (wanted == *gpWPara) {
        *gpWParaBak = *gpWPara;
        if (m_shadingOff && m_host)
            m_host->cameraSetSpeed();
        closeDialog(SettingsChanges(*gpWPara, *gpWParaBak));
        if (then)
            then(true);
        return;
    }
    const QString forced = forceDetails(wanted);
    *gpWParaBak = wanted;
    const SettingsChanges changes(*gpWPara, *gpWParaBak);
    gpChooseBox->setText(forced.isEmpty() ? lanStr(234) : lanStr(234) + QLatin1Char('\n') + forced);
    if (gpChooseBox->exec() != QDialog::Accepted) {
        restoreLiveOnCameras(SettingsChanges(*gpWPara, edited));
        closeDialog(changes);
        if (then)
            then(true);
        return;
    }
    m_save = std::make_unique<PendingSave>();
    saveChanges(changes);
    applyChanges(changes);
    m_save->then = [this, changes, then](bool stored) {
        // The live record keeps the change in memory; the operator learns
        // that it will not survive a restart.
        if (!stored)
            showMessage(tr("参数保存失败！\n修改只在本次运行有效，重启后丢失。"));
        closeDialog(changes);
        if (then)
            then(stored);
    };
    if (m_save->landed >= 0)
        saveEnded();
}

bool WizardParaWidget::isSaving() const
{
    return m_save != nullptr || m_languageSaving;
}

// The controls rest while the save is on its way: what they would change
// now would be thrown away when the dialog closes.
void WizardParaWidget::showSaving(SaveNotice::Kind kind)
{
    if (!m_saveNotice) {
        m_saveNotice = new SaveNotice(this);
        m_saveNotice->placeAt(QPoint((width() - m_saveNotice->width()) / 2, 845));
    }
    m_resting.clear();
    for (QWidget* child : findChildren<QWidget*>(QString(), Qt::FindDirectChildrenOnly)) {
        if (child != m_saveNotice && child->isEnabled()) {
            child->setEnabled(false);
            m_resting << child;
        }
    }
    m_saveNotice->started(kind);
}

void WizardParaWidget::endSaving(SaveNotice::Kind kind, bool stored)
{
    for (const QPointer<QWidget>& child : qAsConst(m_resting))
        if (child)
            child->setEnabled(true);
    m_resting.clear();
    if (m_saveNotice)
        m_saveNotice->landed(kind, stored);
}

void WizardParaWidget::saveLanded(bool stored)
{
    if (!m_save)
        return;
    m_save->landed = stored ? 1 : 0;
    // Applying may still show its notices: the closing steps wait for them.
    if (m_save->then)
        saveEnded();
}

void WizardParaWidget::saveEnded()
{
    const std::unique_ptr<PendingSave> save = std::move(m_save);
    endSaving(SaveNotice::Settings, save->landed == 1);
    save->then(save->landed == 1);
}

// ---------------------------------------------------------------- controls to working copy

void WizardParaWidget::readControls(WizardPara& p) const
{
    for (const BoxField& b : m_boxFields)
        b.field(p) = b.box->value();
    for (const CheckField& b : m_checkFields)
        b.field(p) = b.box->value();
    for (const ComboField& b : m_comboFields)
        if (b.combo->currentIndex() >= 0)
            b.field(p) = b.combo->currentIndex();
    readCameraControls(p);
}

void WizardParaWidget::readCameraControls(WizardPara& p) const
{
    const int c = m_camera;
    if (!m_host || c < 0 || c >= qMin(8, m_host->cameraCount()))
        return;
    p.exposeTime[c] = exposureBox->value();
    p.gain[c] = gainBox->value();
    p.sharp[c] = sharpBox->value();
    p.contrast[c] = contrastBox->value();
    p.gamma[c] = gammaBox->value();
    p.saturation[c] = saturationBox->value();
    p.threeDNoise[c] = noise3DBox->value();
    p.twoDNoise[c] = noise2DBox->value();
    p.isHMirror[c] = hMirrorBox->value();
    p.isVMirror[c] = vMirrorBox->value();
    p.isColors[c] = colourBox->value();
}

void WizardParaWidget::noteShownValues()
{
    if (!gpWParaBak)
        return;
    m_shown = std::make_unique<WizardPara>(*gpWParaBak);
    readControls(*m_shown);
}

void WizardParaWidget::noteShownCamera()
{
    if (m_shown)
        readCameraControls(*m_shown);
}

// The area and count algorithms report their details: those are shown.
QString WizardParaWidget::forceDetails(WizardPara& p)
{
    if (p.isUseThreshold != 1 && p.isUseBlackArea != 1 && p.isUseWhiteArea != 1 && p.isUseWhiteNumber != 1
        && p.isUseBlackNumber != 1 && p.isUseTemperature != 1)
        return QString();
    showAllBox->setValue(1);
    p.isShowAll = showAllBox->value();
    return p.isShowAll != gpWPara->isShowAll ? SettingsChanges::switchText(200, p.isShowAll) : QString();
}

bool WizardParaWidget::refused()
{
    const WizardPara& p = *gpWParaBak;
    if (p.isUseAiDiff == 1 && !gpWPara->isSupportAI()) {
        showMessage(tr("此设备不支持AI算法功能，\n如有需求，请联系公司进行升级！"));
        return true;
    }
    const int detecting[10] = {p.isUseTempMatch,   p.isUseThreshold,   p.isUseBlackArea, p.isUseWhiteArea,
                               p.isUseWhiteNumber, p.isUseBlackNumber, p.isUseSURF,      p.isUseColorSpot,
                               p.isUseAiDiff,      p.isUseTemperature};
    for (int on : detecting)
        if (on == 1)
            return false;
    showMessage(lanStr(232));
    return true;
}

// ---------------------------------------------------------------- "no"

// The views read the restored working copy: each setting the preview changed
// goes back to its live value, saturation and shading included, so that no
// camera runs with a value stored nowhere.
void WizardParaWidget::restoreLiveOnCameras(const SettingsChanges& changes)
{
    *gpWParaBak = *gpWPara;
    const bool shading = changes.changed(&WizardPara::isAutoWDR);
    int c = 0;
    for (CammerWidget* v : viewsOf(m_host)) {
        if (changes.changed(&WizardPara::exposeTime, c) || m_shadingOff)
            v->SetExposeTime();
        if (changes.changed(&WizardPara::gain, c))
            v->SetAdjustPlus();
        if (changes.changed(&WizardPara::sharp, c))
            v->SetSharp();
        if (changes.changed(&WizardPara::contrast, c))
            v->SetContrast();
        if (changes.changed(&WizardPara::gamma, c))
            v->SetGamma();
        if (changes.changed(&WizardPara::isHMirror, c))
            v->SetHMirror();
        if (changes.changed(&WizardPara::isVMirror, c))
            v->SetVMirror();
        if (changes.changed(&WizardPara::threeDNoise, c))
            v->Set3DNoise();
        if (changes.changed(&WizardPara::twoDNoise, c))
            v->Set2DNoise();
        if (changes.changed(&WizardPara::saturation, c))
            v->SetSaturation();
        if (shading)
            v->SetWDR();
        if (m_shadingOff)
            v->SetSpeed();
        ++c;
    }
}

// ---------------------------------------------------------------- "yes"

void WizardParaWidget::saveChanges(const SettingsChanges& changes)
{
    const QString text = changes.recordText();
    applyIOMode();
    ParameterManager::getInstance()->InsertRecord(text, QStringLiteral("set"));
    *gpWPara = *gpWParaBak;
    showSaving(SaveNotice::Settings);
    const QPointer<WizardParaWidget> self(this);
    gpWPara->postSave([self](bool stored) {
        if (self)
            self->saveLanded(stored);
    });
}

// The detects of the mode in effect follow the working copy: the cycle's
// state first (it needs the enable flags as they were), then the derived
// fields, and in the multi-detect mode the statistics, the editor and the
// I/O names.
void WizardParaWidget::applyIOMode()
{
    WizardPara& p = *gpWParaBak;
    const bool multi = p.sysFun == 3;
    const int n = qBound(2, p.detectNum, 8);
    if (MouldCycle* cycle = m_host ? m_host->cycle() : nullptr)
        cycle->applyDetectSettings(p);
    if (multi && n != gDNum) {
        ResStatisticsParam::getInstance()->checkCameraDetectCount(n);
        if (DrawROIWidget* panel = m_host ? m_host->roiPanel() : nullptr)
            panel->ChangeDetectNum(n);
    }
    p.deriveDetects();
    if (multi)
        p.fillCustomIONames();
}

void WizardParaWidget::applyChanges(const SettingsChanges& changes)
{
    const WizardPara& live = *gpWPara;
    const QList<CammerWidget*> views = viewsOf(m_host);
    if (changes.changed(&WizardPara::sysUsage)) {
        for (CammerWidget* v : views)
            v->CameraChangeTrig(live.sysUsage != 0);
        if (live.isShowCaptureMode == 1 && m_host)
            m_host->refreshCaptureModeCaption();
    }
    if ((changes.changed(&WizardPara::speed) || m_shadingOff) && m_host)
        m_host->cameraSetSpeed();
    // Mirrors and 2D noise change on the camera only here (the preview sends
    // them on a touch only, the camera defaults not at all).
    for (int c = 0; c < views.size(); ++c) {
        if (changes.changed(&WizardPara::isHMirror, c))
            views[c]->SetHMirror();
        if (changes.changed(&WizardPara::isVMirror, c))
            views[c]->SetVMirror();
        if (changes.changed(&WizardPara::twoDNoise, c))
            views[c]->Set2DNoise();
    }
    retrainRecognisers(changes);
    applyNotices(changes);
    if ((changes.changed(&WizardPara::isUse0) || changes.changed(&WizardPara::isShowManTrig)) && m_host)
        m_host->relayoutButtonBar();
    if (changes.changed(&WizardPara::saveImageDays))
        Copy2MoveDisk::getInstance()->retentionDays = live.saveImageDays;
    if (changes.changed(&WizardPara::isUseDiskSaveImage)) {
        if (live.isUseDiskSaveImage == 1)
            Copy2MoveDisk::getInstance()->start();
        else
            Copy2MoveDisk::getInstance()->stop();
    }
}

// Each detect of each camera is trained whole on the GUI thread, one per turn
// of the event loop: between two of them the cycle's timers, the I/O link's
// heartbeat and the cameras go on (touches wait), so that retraining many
// templates never holds the machine's link for long. The steps after it run
// once the last detect is trained.
void WizardParaWidget::retrainRecognisers(const SettingsChanges& changes)
{
    const bool shape = changes.changed(&WizardPara::isFindShape) || changes.changed(&WizardPara::angle)
                       || changes.changed(&WizardPara::cannyT) || changes.changed(&WizardPara::isLeftR);
    const bool templates = changes.changed(&WizardPara::diffAmpl) || changes.changed(&WizardPara::isDefectCannyIngore);
    const bool accuracy = changes.changed(&WizardPara::accuracy) || changes.changed(&WizardPara::zoomLayers);
    const bool ignoreCleared = changes.changed(&WizardPara::isShowIgnoreAlarm) && gpWPara->isShowIgnoreAlarm == 0;
    if (!shape && !templates && !accuracy && !ignoreCleared)
        return;
    const QList<int> detects = enabledDetects();
    const QList<CammerWidget*> views = viewsOf(m_host);
    QList<std::function<void(ViewRecogniser*)>> steps;
    QList<QPointer<CammerWidget>> owners;
    auto add = [&](CammerWidget* v, std::function<void(ViewRecogniser*)> step) {
        owners << QPointer<CammerWidget>(v);
        steps << std::move(step);
    };
    if (shape || templates || accuracy) {
        for (CammerWidget* v : views) {
            for (int d : detects) {
                add(v, [=](ViewRecogniser* r) {
                    if (shape)
                        r->CreateShape(d);
                    if (templates)
                        r->VarTrain(d);
                    else if (accuracy && !shape)
                        r->CreateShape(d);
                });
            }
        }
    }
    if (ignoreCleared) {
        for (CammerWidget* v : views) {
            v->DeleteIgnorePoint();
            for (int d : detects)
                add(v, [=](ViewRecogniser* r) { r->VarTrain(d); });
        }
    }
    for (int i = 0; i < steps.size(); ++i) {
        CammerWidget* v = owners.at(i);
        if (!v || !v->recogniser)
            continue;
        v->takeRecogniserLock();
        steps.at(i)(v->recogniser.get());
        v->recogniserLock.release();
        QCoreApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    }
}

void WizardParaWidget::applyNotices(const SettingsChanges& changes)
{
    if (changes.changed(&WizardPara::numTemp) || changes.changed(&WizardPara::numPicNG)
        || changes.changed(&WizardPara::numPicOK))
        showMessage(lanStr(276));
    if (changes.changed(&WizardPara::isCom) || changes.changed(&WizardPara::isGrayHue) || changes.colourChanged())
        showMessage(lanStr(309));
    if (changes.changed(&WizardPara::sysFunSaved))
        showMessage(lanStr(277));
}

// ---------------------------------------------------------------- closing steps

void WizardParaWidget::closeDialog(const SettingsChanges& changes)
{
    hide();
    m_shadingOff = false;
    const WizardPara& live = *gpWPara;
    ResStatisticsParam::getInstance()->setTimer(live.isUseStatistics != 0);
    if (gpControlIO)
        gpControlIO->initIOName();
    if (m_host) {
        m_host->repaintViews();
        m_host->showhideMscale();
        m_host->showButtonBar();
        m_host->showhideAccount(live.isPswUsed != 0);
    }
    if (changes.changed(&WizardPara::isPswUsed) || live.isPswUsed == 0)
        AccountManager::getInstance()->logout();
}
