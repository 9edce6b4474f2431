// Run control: starting and stopping detection, a lost camera, the capture
// mode and the manual snapshot triggers.

#include "mouldcycle.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QDebug>

void MouldCycle::StartDetect()
{
    if (deferWhileJudging([this] { StartDetect(); }))
        return;
    const WizardPara& p = *gpWPara;
    m_s.io->resetAllOut();
    if (p.isCloseCut)
        out(2, 1);
    if (p.isClosePulse && p.pulse1 > 0)
        out(1, 1);
    if (p.isThimblePulse && p.pulse0 > 0)
        out(2, 1);
    mulitOutputInit();
    publish();
    screenState = 0;
    recheckPending = 0;
    std::fill(std::begin(recheckLeft), std::end(recheckLeft), 0);
    ResetRun();
    runState = 1;
    ignoredInput3 = 0;
    m_s.ui->setStartStopText(lanStr(127));
}

// Detection stopped without touching the outputs (an alarm, or StopDetect).
void MouldCycle::SetStopDetect()
{
    if (deferWhileJudging([this] { SetStopDetect(); }))
        return;
    const int mode = gpWPara->sysFun;
    if (mode == 0)
        detectMask[curDetect != 0 ? 1 : 0] = 0;
    else if (mode == 1 || mode == 2)
        detectMask[curDetect & 1] = 0;
    for (int k = 0; k < 8; ++k) {
        if (m_delayTimers[k]->isActive()) {
            m_delayTimers[k]->stop();
            remainingDelay[k] = 0;
        }
    }
    runState = 3;
}

void MouldCycle::StopDetect()
{
    if (deferWhileJudging([this] { StopDetect(); }))
        return;
    const WizardPara& p = *gpWPara;
    report(m_s.platform->clearOpenRecords());
    m_s.io->resetAllOut();
    if (p.isCloseAllow == 1)
        out(1, 1);
    if (p.isStopNoEjector == 1)
        out(2, 1);
    publish();
    m_delayOutput5Timer->stop();
    for (CycleView* v : m_views) {
        for (int d = 0; d < 8; ++d)
            v->setResampleRequest(d, false);
        v->setDetectState(1);
    }
    std::fill(std::begin(trigFlag), std::end(trigFlag), 0);
    for (auto& t : m_debounce)
        t->stop();
    if (p.sysFun == 3) {
        std::fill(std::begin(detectMask), std::end(detectMask), 0);
        curDetect = gDNum - 1;
        outDetect = gDNum - 1;
    }
    SetStopDetect();
    m_s.ui->setStartStopText(lanStr(136));
}

void MouldCycle::SlotStartStop()
{
    if (deferWhileJudging([this] { SlotStartStop(); }))
        return;
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    const WizardPara& p = *gpWPara;
    if (runState == 3) {
        m_registers.writeRunState(true);
        startCounter = 0;
        StartDetect();
        record(lanStr(142), QStringLiteral("operate"));
        m_s.ui->setLed(4, 1);
        if (p.isStopCutOutput4)
            out(4, 0);
        publish();
        m_s.ui->repaint();
        return;
    }
    if (!m_s.perms->login(p.isPswUsed ? 0x802 : 0))
        return;
    if (!m_s.ui->ask(lanStr(140)))
        return;
    // The question is modal: the screens may have changed meanwhile.
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    m_registers.writeRunState(false);
    StopDetect();
    record(lanStr(141), QStringLiteral("operate"));
    m_s.ui->setLed(4, 0);
    if (gpWPara->isStopCutOutput4)
        out(4, 1);
    publish();
    m_s.ui->repaint();
}

void MouldCycle::boardLinkChanged(bool lost)
{
    if (lost == boardLinkLost)
        return;
    boardLinkLost = lost;
    m_registers.setBoardLinkLost(lost);
}

void MouldCycle::LostCamera()
{
    if (deferWhileJudging([this] { LostCamera(); }))
        return;
    qInfo() << "lsotCamera";
    if (runState != 3) {
        out(1, 1);
        publish();
    }
    if (gpWPara->isCameraDisconnect)
        m_s.ui->showLostCameraBox();
    else
        m_s.ui->showMessage(lanStr(39), false);
    m_s.ui->repaint();
}

void MouldCycle::CameraRestart()
{
    if (deferWhileJudging([this] { CameraRestart(); }))
        return;
    for (CycleView* v : m_views)
        if (!v->linkUp())
            v->reconnect();
    if (CameraCheck())
        m_s.ui->hideMessage();
}

void MouldCycle::CameraChangeTrig()
{
    if (deferWhileJudging([this] { CameraChangeTrig(); }))
        return;
    gpWPara->sysUsage = 1 - gpWPara->sysUsage;
    m_s.ui->setCaptureModeText();
    for (CycleView* v : m_views)
        v->setContinuous(gpWPara->sysUsage != 0);
}

void MouldCycle::SlotManualTrig(int detect)
{
    if (deferWhileJudging([this, detect] { SlotManualTrig(detect); }))
        return;
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    if (detect < 0 || detect >= 8)
        return;
    const int mode = gpWPara->sysFun;
    if (!enabled(detect)) {
        m_s.ui->showMessage(QStringLiteral("提示：该次检测没有启用！"), true);
        return;
    }
    if (mode == 1 || mode == 2) {
        const int in1 = m_s.io->inState(0), in4 = m_s.io->inState(3);
        const QString hint = QStringLiteral("提示：当前为%1状态,无法抓拍%2！");
        if (!in1 && in4 && (detect == 0 || detect == 1)) {
            m_s.ui->showMessage(hint.arg(QStringLiteral("右模"), QStringLiteral("左模")), true);
            return;
        }
        if (in1 && !in4 && (detect == 2 || detect == 3)) {
            m_s.ui->showMessage(hint.arg(QStringLiteral("左模"), QStringLiteral("右模")), true);
            return;
        }
    }
    deferredDetect = detect;
    for (CycleView* v : m_views) {
        for (int d = 0; d < 8; ++d)
            v->setDetectHandled(d, false);
        v->manualUpdateImage();
    }
}

// ---------------------------------------------------------------- accepted settings

void MouldCycle::applyDetectSettings(const WizardPara& edited)
{
    struct Change
    {
        int mode = 0;
        bool useProduct = false;
        int side = 0;
        int count = 0;
        bool countChanged = false;
        bool enabledBefore[8] = {};
    } ch;
    // The mode in effect: the dialog changes only the saved one.
    ch.mode = edited.sysFun;
    ch.useProduct = edited.isUse0 != 0;
    ch.side = edited.isLeftR;
    ch.count = qBound(1, edited.detectNum, 8);
    ch.countChanged = ch.mode == 3 && edited.detectNum != gDNum;
    for (int d = 0; d < 8; ++d)
        ch.enabledBefore[d] = edited.detectEnable[d] != 0;

    whenJudged([this, ch] {
        switch (ch.mode) {
        case 0:
            if (!ch.useProduct && curDetect == 0)
                curDetect = 1;
            break;
        case 1:
        case 2:
            if (ch.side == 0)
                sideFlag = 1;
            else if (ch.side == 1)
                sideFlag = 0;
            if (!ch.useProduct && curDetect % 2 == 0 && gDNum > 0)
                curDetect = (curDetect + 1) % gDNum;
            break;
        case 3:
            if (!ch.countChanged)
                break;
            // Nothing of a cycle counted with the old detects may wait on.
            for (int c = 0; c < m_views.size() && c < 8; ++c) {
                for (int d = 0; d < ch.count; ++d) {
                    if (ch.enabledBefore[d])
                        detectMask[d] = 0;
                    m_views[c]->setDetectHandled(d, false);
                    imageState[c][d] = 0;
                    detectJudged[d] = 0;
                }
                cameraFailedInCycle[c] = 0;
            }
            curDetect = ch.count - 1;
            break;
        default:
            break;
        }
    });
}
