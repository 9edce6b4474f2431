// The camera page's live preview: every change of an image value goes into
// the edited camera's entry of the working copy first and then to the camera
// through its view, whose setters read the working copy while the dialog is
// visible. Also the choice of the edited camera, its value ranges, the camera
// defaults, white balance, and the simple display that leaves only the image
// values in front of the picture.

#include "wizardparawidget.h"

#include "cammerwidget.h"
#include "commonWidget.h"
#include "edit.h"
#include "lanstr.h"
#include "mainglobals.h"
#include "settingshost.h"
#include "settingsstyle.h"
#include "wizardpara.h"

#include <QPushButton>

CammerWidget* WizardParaWidget::editedView() const
{
    if (!m_host || m_camera < 0 || m_camera >= m_host->cameraCount())
        return nullptr;
    return m_host->view(m_camera);
}

bool WizardParaWidget::storeCameraValue(int* field, int value)
{
    if (!gpWParaBak || !m_host || m_camera < 0 || m_camera >= qMin(8, m_host->cameraCount()))
        return false;
    field[m_camera] = value;
    return true;
}

// ---------------------------------------------------------------- value boxes and switches

void WizardParaWidget::preview(int* field, int value, void (CammerWidget::*setter)())
{
    if (storeCameraValue(field, value))
        if (CammerWidget* v = editedView())
            (v->*setter)();
}

void WizardParaWidget::SetExposeTime(int value) { preview(gpWParaBak->exposeTime, value, &CammerWidget::SetExposeTime); }
void WizardParaWidget::SetAdjust(int value) { preview(gpWParaBak->gain, value, &CammerWidget::SetAdjustPlus); }
void WizardParaWidget::SetSharp(int value) { preview(gpWParaBak->sharp, value, &CammerWidget::SetSharp); }
void WizardParaWidget::SetContrast(int value) { preview(gpWParaBak->contrast, value, &CammerWidget::SetContrast); }
void WizardParaWidget::SetGamma(int value) { preview(gpWParaBak->gamma, value, &CammerWidget::SetGamma); }
void WizardParaWidget::SetSaturation(int value)
{
    preview(gpWParaBak->saturation, value, &CammerWidget::SetSaturation);
}
void WizardParaWidget::Set3DNoise(int value) { preview(gpWParaBak->threeDNoise, value, &CammerWidget::Set3DNoise); }
void WizardParaWidget::set2DNoise() { preview(gpWParaBak->twoDNoise, noise2DBox->value(), &CammerWidget::Set2DNoise); }
void WizardParaWidget::SetHMirror() { preview(gpWParaBak->isHMirror, hMirrorBox->value(), &CammerWidget::SetHMirror); }
void WizardParaWidget::SetVMirror() { preview(gpWParaBak->isVMirror, vMirrorBox->value(), &CammerWidget::SetVMirror); }

// The colour mode reaches the camera only when it is opened (next start).
void WizardParaWidget::SetColor()
{
    storeCameraValue(gpWParaBak->isColors, colourBox->value());
}

// Shading is one setting of all cameras; switching it off makes accept send
// the speed again (the cameras restart their acquisition with it).
void WizardParaWidget::SetAutoWDR(int state)
{
    if (!gpWParaBak)
        return;
    gpWParaBak->isAutoWDR = state != 0 ? 1 : 0;
    if (state == 0)
        m_shadingOff = true;
    const int n = m_host ? m_host->cameraCount() : 0;
    for (int c = 0; c < n; ++c)
        if (CammerWidget* v = m_host->view(c))
            v->SetWDR();
}

// ---------------------------------------------------------------- actions

void WizardParaWidget::SlotOnceWB()
{
    if (CammerWidget* v = editedView())
        v->SetWB();
}

// The camera's defaults replace the edited camera's values in the working
// copy; refilling the value boxes sends each at once, while the 2D-noise and
// mirror switches react only to touches and reach the camera through accept.
void WizardParaWidget::SlotRestoreDefaultSettings()
{
    CammerWidget* v = editedView();
    if (!gpChooseBox || !v || !gpWParaBak)
        return;
    gpChooseBox->setText(lanStr(527));
    if (gpChooseBox->exec() != QDialog::Accepted)
        return;
    v->RestoreDefaultSettings();
    const WizardPara& p = *gpWParaBak;
    setCameraBoxes(p);
    externalTriggerBox->setValue(p.sysUsage);
    autoWDRBox->setValue(p.isAutoWDR);
}

void WizardParaWidget::SlotChangeCamera()
{
    const int n = m_host ? m_host->cameraCount() : 0;
    if (n <= 1)
        return;
    m_camera = (m_camera + 1) % n;
    m_host->showView(m_camera);
    setCamerParamRange();
    setCameraCaptions();
    // The next camera's values, sent nowhere: its camera already runs with them.
    if (gpWParaBak) {
        fillCameraValues(*gpWParaBak);
        noteShownCamera();
    }
    update();
}

void WizardParaWidget::setCamerParamRange()
{
    CammerWidget* v = editedView();
    CameraInterface* cam = v ? v->camera : nullptr;
    if (!cam)
        return;
    using Query = void (CameraInterface::*)(int*, int*);
    const QList<QPair<EditBox*, Query>> ranges = {
        {exposureBox, &CameraInterface::GetExposeTimeRange}, {gainBox, &CameraInterface::GetGainRange},
        {sharpBox, &CameraInterface::GetSharpRange},         {contrastBox, &CameraInterface::GetContrastRange},
        {gammaBox, &CameraInterface::GetGammaRange},         {saturationBox, &CameraInterface::GetSaturationRange}};
    for (const auto& r : ranges) {
        int lo = 0, hi = -1;
        (cam->*r.second)(&lo, &hi);
        // A camera that reports no sensible range keeps the box's own.
        if (lo <= hi)
            r.first->setRange(lo, hi);
    }
}

void WizardParaWidget::setCameraCaptions()
{
    const CammerWidget* v = editedView();
    const bool infrared = v && v->isInfrared;
    gainBox->setText(infrared ? tr("温度范围") : lanStr(165));
    gammaBox->setText(infrared ? tr("距离") : lanStr(364));
    fitCaptions();
}

void WizardParaWidget::SlotTuneCamera()
{
    hide();
    if (m_host)
        m_host->showChangeCameraDialog();
}

// ---------------------------------------------------------------- simple display

void WizardParaWidget::SlotChangeShowMode()
{
    m_simpleDisplay = m_simpleDisplay ? 0 : 1;
    const bool simple = m_simpleDisplay != 0;
    showModeButton->setText(lanStr(simple ? 299 : 300));
    fitCaption(showModeButton, showModeButton->text(), showModeButton->width() - 12, showModeButton->height() - 4);
    for (ColorButton* b : pageButton)
        b->setVisible(!simple);
    reorderButton->setVisible(!simple);
    for (QWidget* w : qAsConst(m_cameraFullOnly))
        w->setVisible(!simple);
    if (simple) {
        slideToggle->show();
    } else {
        slideToggle->hide();
        slideToggle->setChecked(true);
        for (QWidget* w : {static_cast<QWidget*>(noise2DBox), static_cast<QWidget*>(autoWDRBox),
                           static_cast<QWidget*>(hMirrorBox), static_cast<QWidget*>(vMirrorBox)})
            w->show();
    }
    moveShow();
    update();
    if (m_host)
        m_host->repaintWindow();
}

// Centred; with the slide toggle released, shifted right by half the screen
// less 30 px, so that only the image values stay over the right half.
void WizardParaWidget::moveShow()
{
    const int x = (gShowW - width()) / 2;
    const int y = (gShowH - height()) / 2;
    move(slideToggle->isChecked() ? x : x + gShowW / 2 - 30, y);
}
