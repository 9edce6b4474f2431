// The detection run of one camera and the pass/fail decision of a detect:
// interlock, NG and alarm outputs, the alarm screen, counting, pulses, the
// product alarm and the hand-over of the judged images.

#include "mouldcycle.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QDebug>
#include <QJsonObject>
#include <QScopeGuard>

// ============================================================ detection run

void MouldCycle::RunAlgorithm(int camera, int k)
{
    if (deferWhileJudging([this, camera, k] { RunAlgorithm(camera, k); }))
        return;
    if (camera < 0 || camera >= m_views.size() || k < 0 || k >= 8)
        return;
    const int d = judgedDetect(k);
    curDetect = d;
    detectMask[slotOf(d)] &= ~(1 << camera);
    saveOriginalImage(camera, d);
    if (m_views[camera]->resampleRequest(d)) {
        takeResample(camera, d);
        return;
    }
    m_views[camera]->runRecogniser(d);
    applyCameraVerdict(camera, d);
}

// In the left/right modes the side chooses which pair of detects a slot
// stands for (a manual detect is taken as asked for).
int MouldCycle::judgedDetect(int k) const
{
    const int mode = gpWPara->sysFun;
    if ((mode == 1 || mode == 2) && samplingState != 2) {
        if (sideFlag == 1 && k > 1)
            return k - 2;
        if (sideFlag == 0 && k < 2)
            return k + 2;
    }
    return k;
}

// Save mode: the newest frame is kept as a picture, unless the disk is nearly full.
void MouldCycle::saveOriginalImage(int camera, int d)
{
    if (!gpWPara->isSaveMode)
        return;
    const QString dir = QStringLiteral("./originalimage/cammer%1%2").arg(camera + 1).arg(d + 1);
    const qint64 free = m_s.images->freeBytes(QStringLiteral("./originalimage"));
    if (free >= 0 && free < m_minFreeBytes) {
        if (!m_lowDiskLogged) {
            qWarning() << "save mode: little free disk space left, original images are not saved";
            m_lowDiskLogged = true;
        }
        return;
    }
    m_lowDiskLogged = false;
    // The picture's writer makes the folder: not the GUI thread.
    m_views[camera]->saveOriginal(dir + QStringLiteral("/template%1.bmp")
                                            .arg(m_s.timers->now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"))));
}

// Re-sampling: the frame becomes a re-train image instead of being judged;
// once no camera waits for one any more, detection starts again and the
// operator adjusts the areas.
void MouldCycle::takeResample(int camera, int d)
{
    const WizardPara& p = *gpWPara;
    CycleView* v = m_views[camera];
    if (enabled(d)) {
        v->saveReTrainImage(d);
        QJsonObject o;
        o.insert(QStringLiteral("camera"), v->cameraId());
        o.insert(QStringLiteral("detect"), d);
        m_s.platform->syncTempList(o);
    }
    v->setResampleRequest(d, false);
    v->setPassed(true);
    v->setDetectHandled(d, true);
    bool left = false;
    for (CycleView* w : m_views)
        for (int dd = 0; dd < 8; ++dd) {
            if (!enabled(dd))
                continue;
            if (p.sysFun == 2 && (dd >> 1) == sideFlag)
                continue;
            if (w->resampleRequest(dd))
                left = true;
        }
    if (!left) {
        StartDetect();
        if (!p.isNG1OK2)
            out(1, 1);
        if (p.isStopCutOutput4)
            out(4, 0);
        publish();
        CheckArea(false);
    }
    publish();
}

// What one camera's verdict does at once: the frame shown, the failure
// outputs, the NG output marks and the recent-NG ring.
void MouldCycle::applyCameraVerdict(int camera, int d)
{
    const WizardPara& p = *gpWPara;
    CycleView* v = m_views[camera];
    const int slot = slotOf(d);
    const bool failed = !v->passed();
    const bool live = gSource == -1 || gSource == 1;
    const bool raises = (slot == 0 && !p.isNG0Pulse) || (slot == 1 && !p.isNG1Pulse);
    v->showFrame(v->isSimulated() || (failed && live && p.isAlarmStopUpdate && !p.isNG1OK2 && raises));
    if (failed && !p.isNG1OK2)
        switchFailureOutputs(slot);
    if (failed && slot == 0 && p.isNG0Pulse)
        markNgOutputs(v, d);
    if (failed && imageState[camera][d] == 1 && recheckLeft[slot & 7] == 0)
        v->pushRecentNg(d, m_s.timers->now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    publish();
    if (live)
        v->repaint();
}

void MouldCycle::switchFailureOutputs(int slot)
{
    const WizardPara& p = *gpWPara;
    if (p.sysFun == 3) {
        if (!(slot == 0 && p.isNG0Pulse))
            out(3, 1);
    } else if (slot == 0) {
        if (!p.isNG0NoCut && !p.isNG0Pulse && !p.isOK0NotStop) {
            out(2, 1);
            if (samplingState != 2 && !p.preCut && !p.isNG1CutT && !p.isSignalSeparation && !p.isNG1Pulse)
                out(1, 1);
        }
        if (!p.isNG0Pulse && recheckLeft[0] == 0)
            out(3, 1);
    } else if (slot == 1) {
        if (!p.isNG1Pulse && recheckLeft[1] == 0) {
            out(1, 1);
            out(3, 1);
        }
    }
}

// NG outputs of the failed ROIs of the judged product check (either side).
void MouldCycle::markNgOutputs(CycleView* v, int d)
{
    const int n = qBound(0, v->roiCount(d), 100);
    for (int r = 0; r < n; ++r)
        if (!v->roiPassed(d, r))
            ngPulseOutput[v->roiNgOutput(d, r) & 3] = 1;
}

// ============================================================ decision

void MouldCycle::CheckNG(bool isClearNG)
{
    if (deferWhileJudging([this, isClearNG] { CheckNG(isClearNG); }))
        return;
    if (gFromTrain)
        return;
    Guard guard(this);
    beginReportBatch();
    const auto reportsGo = qScopeGuard([this] { endReportBatch(); });
    Verdict v = collectVerdict();
    writeDetectResultToModbus();
    applySecondSlotRules(v);
    if (decide(v) == Outcome::PassShown)
        showPassScreen(v);
    countDetect(v, isClearNG);
    startResultPulses(v);
    countProductPass(v);
    handOverImages(v.slot, recheckLeft[v.slot] > 0, v.at);
    // A manual cycle that passed ends here.
    if (samplingState == 2 && !v.failed)
        samplingState = 0;
    report([this] { m_s.platform->alarmFinishTiming(); });
}

// The cameras' verdicts; every failed camera's view starts blinking.
MouldCycle::Verdict MouldCycle::collectVerdict()
{
    Verdict v;
    v.at = m_s.timers->now().toMSecsSinceEpoch();
    v.slot = slotOf(curDetect) & 7;
    v.last = lastSlot();
    for (int c = 0; c < m_views.size(); ++c) {
        v.cameraFailed[c] = !m_views[c]->passed();
        if (v.cameraFailed[c]) {
            v.failed = true;
            m_views[c]->startBlink();
        }
    }
    return v;
}

// The second slot: a pass resets the input-3 ignore count, and an active
// temperature alarm fails it unless the alarm was just cleared by hand.
void MouldCycle::applySecondSlotRules(Verdict& v)
{
    if (v.slot != 1) {
        clearFlag = 0;
        return;
    }
    if (!v.failed && gpWPara->ignoreInput2Times)
        ignoredInput3 = 0;
    if (clearFlag)
        clearFlag = 0;
    else if (gisTempAlarm)
        v.failed = true;
}

MouldCycle::Outcome MouldCycle::decide(const Verdict& v)
{
    if (gpWPara->isNG1OK2) {
        driveResultsDirectly(v);
        return Outcome::PassShown;
    }
    const Outcome o = gpWPara->sysFun == 3 ? decideMultiOutput(v) : decideInterlocks(v);
    if (o == Outcome::Failed && screenState != 2)
        alarmOrRecheck(v);
    return o;
}

// "isNG1OK2": every detect acts on the outputs directly, without an alarm screen.
void MouldCycle::driveResultsDirectly(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    out(1, v.failed ? 1 : 0);
    out(2, v.failed ? 0 : 1);
    out(3, v.failed ? 1 : 0);
    publish();
    if (p.pulse1 > 0)
        m_notAllowCloseTimer->start(p.pulse1 * 100);
}

// Mode 3: a pass releases the slot's output (cut modes 3 and 4 restore it
// after "pulse1"); a failure in cut mode 5 blocks it.
MouldCycle::Outcome MouldCycle::decideMultiOutput(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    if (v.failed) {
        if (cutModeOfSlot(outDetect) == 5)
            m_s.io->setOut(outputOfSlot(outDetect), 1);
        return Outcome::Failed;
    }
    const int o = outputOfSlot(outDetect);
    if (rowOfSlot(outDetect) >= 0) {
        m_s.io->setOut(o, 0);
        const int m = cutModeOfSlot(outDetect);
        if ((m == 3 || m == 4) && p.pulse1 != 0) {
            multiPulseArmed = 1;
            multiPulseOutput = o;
            m_multiOutputTimer->start(p.pulse1 * 100);
        }
    }
    modeThreeNextForced();
    publish();
    return passedOutcome(v.slot);
}

// Modes 0 to 2: a pass of the product check releases the ejector, a pass of
// the cavity check the mould close; the pulse options take a failure without
// an alarm.
MouldCycle::Outcome MouldCycle::decideInterlocks(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    const int s = v.slot;
    if (!v.failed) {
        if (s == 0) {
            if (p.isOK0NotStop) {
                out(2, 1);
                if (p.pulse0 > 0)
                    m_ejectPulseTimer->start(p.pulse0 * 100);
            } else if (!p.isNG0NoCut && !p.isNG0Pulse) {
                out(2, 0);
            }
        } else if (s == 1 && !gisReTrain && !p.isNG1Pulse) {
            out(1, 0);
        }
        recheckPending = 0;
        publish();
        return passedOutcome(s);
    }
    if (s == 0 && (p.isOK0NotStop || p.isNG0Pulse)) {
        if (p.isOK0NotStop && p.pulse0 > 0)
            m_ejectPulseTimer->start(p.pulse0 * 100);
        return Outcome::PulseOnly;
    }
    if (s == 1 && p.isNG1Pulse)
        return Outcome::PulseOnly;
    return Outcome::Failed;
}

// A pass during the alarm screen clears the alarm; otherwise it is shown.
MouldCycle::Outcome MouldCycle::passedOutcome(int s)
{
    if (screenState == 2) {
        clearAlarm(s);
        return Outcome::AlarmCleared;
    }
    return Outcome::PassShown;
}

// A failure with re-checks left is judged again by the poll passes (not in
// mode 3); otherwise it raises the alarm.
void MouldCycle::alarmOrRecheck(const Verdict& v)
{
    if (recheckLeft[v.slot] > 0) {
        if (gpWPara->sysFun != 3)
            recheckPending = 1;
        return;
    }
    raiseAlarm(v.slot, v.cameraFailed);
}

void MouldCycle::showPassScreen(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    if (screenState != 2 && screenState != 3 && !m_s.ui->settingsVisible()) {
        screenState = 1;
        m_showTimer->start(2000);
        passShownDetect = curDetect;
        m_s.ui->repaint();
        const bool redLamp = p.isNG1OK2 && v.failed;
        m_s.ui->setLed(6, redLamp ? 0 : 1);
        m_s.ui->setLed(7, redLamp ? 1 : 0);
    }
    // "isCloseCut": the ejector is blocked again once the cavity check passed.
    if (!v.failed && v.slot == 1 && p.sysFun != 3 && enabled(0) && p.isCloseCut && !p.isNG0NoCut
        && !p.isNG0Pulse) {
        out(2, 1);
        publish();
    }
}

// Clearing an alarm (auto clear, the editor's skip) or re-checking it judges
// the same detect again: that judgement was counted with its failure when the
// alarm was raised. A new judgement at the end of a delay (a second safe-door
// opening, say) counts again. Manual and re-sampling cycles, the return from
// training and a pending re-check are not counted.
void MouldCycle::countDetect(const Verdict& v, bool isClearNG)
{
    if ((detectJudged[v.slot] && !m_newJudgement) || isClearNG || samplingState != 0 || recheckPending)
        return;
    if (gpWPara->isUseStatistics)
        AddStatistics();
    detectJudged[v.slot] = 1;
    for (int c = 0; c < m_views.size(); ++c) {
        if (v.cameraFailed[c]) {
            cameraFailedInCycle[c] = 1;
            gFailNum[c].fetchAndAddOrdered(1);
        }
        gAllNum[c].fetchAndAddOrdered(1);
    }
    if (v.failed)
        gSyncNGNum.fetchAndAddOrdered(1);
    if (v.slot == v.last)
        countCycle();
    // What was counted (a failure waiting for the operator included) goes
    // to the disk at the end of this judgement, and is reported from there.
    m_countsToPost = true;
}

// The last detect ends the cycle: cycle counts and the platform's cycle
// record, its content taken now (the registers and the record follow the
// counts on the disk).
void MouldCycle::countCycle()
{
    bool any = false;
    for (int c = 0; c < m_views.size(); ++c) {
        if (cameraFailedInCycle[c]) {
            gFailCycleNum[c].fetchAndAddOrdered(1);
            any = true;
        }
        gAllCycleNum[c].fetchAndAddOrdered(1);
    }
    if (any)
        gSyncNGCycleNum.fetchAndAddOrdered(1);
    report(m_s.platform->finishPeriodRecord());
}

void MouldCycle::startResultPulses(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    const int s = v.slot;
    const bool multi = p.sysFun == 3;
    if (s == 0 && p.isNG0Pulse && v.failed) {
        for (int i = 0; i < 4; ++i)
            if (ngPulseOutput[i])
                out(5 + i, 1);
        if (!p.isNG0NoCut)
            out(2, 1);
        publish();
        if (p.pulse0 > 0)
            m_ngPulseTimer->start(p.pulse0 * 100);
        if (multi)
            forcedDetect2 = triggerSharedWithNextSlot();
    } else if (s == 1 && p.isNG1Pulse && v.failed && !multi) {
        out(1, 1);
        out(3, 1);
        publish();
        if (p.pulse1 > 0)
            m_notAllowCloseTimer->start(p.pulse1 * 100);
    } else if (!v.failed && !multi) {
        if (s == 1 && p.isClosePulse && p.pulse1 > 0)
            m_notAllowCloseTimer->start(p.pulse1 * 100);
        if (s == 0 && p.isThimblePulse && p.pulse0 > 0)
            m_notAllowEjectTimer->start(p.pulse0 * 100);
    }
}

// "productAlarmCount": so many passing cavity checks in a row block the
// machine until the operator confirms; a re-train cycle starts the count anew.
void MouldCycle::countProductPass(const Verdict& v)
{
    const WizardPara& p = *gpWPara;
    if (v.slot != 1 || v.failed || p.productAlarmCount == 0 || p.sysFun == 3)
        return;
    if (samplingState == 0) {
        ++productPassCount;
        if (productPassCount >= p.productAlarmCount) {
            out(1, 1);
            out(3, 1);
            publish();
            productAlarmLatch = 1;
        }
    } else if (samplingState == 1) {
        productPassCount = 0;
    }
}

// Mode 3 after a pass: a later slot of the same trigger input is started by
// the next pass without a new trigger; otherwise a pending forced input moves
// on to the next pass.
void MouldCycle::modeThreeNextForced()
{
    const int shared = triggerSharedWithNextSlot();
    if (shared >= 0) {
        forcedDetect2 = shared;
        forcedInput = -1;
    } else {
        forcedDetect2 = -1;
        if (forcedInput != -1) {
            forcedDetect2 = forcedInput;
            forcedInput = -1;
        }
    }
}

void MouldCycle::raiseAlarm(int s, const bool camFailed[8])
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    // "isTrigContinue": the live picture goes on during the alarm.
    if (p.isTrigContinue == 1 && p.sysUsage == 1)
        for (CycleView* v : m_views) {
            v->setTriggerMode(1);
            v->setSoftTrigger(true);
        }
    report([this, d = curDetect] { m_s.platform->alarmStartTiming(d); });
    if (safeDoorRun && mode != 3) {
        out(1, 1);
        publish();
    }
    if (m_s.ui->displayOff()) {
        m_s.ui->lcdOn();
        if (p.pydNum > 0)
            m_s.ui->restartBacklight(p.pydNum * 1000);
    }
    // 0 always means "no alarm": every mode reports the detect from 1. The
    // alarm register follows the outputs, never the disk.
    m_registers.writeAlarm(mode == 3 ? curDetect + 1 : s + 1);
    SetStopDetect();
    screenState = 2;
    m_s.ui->alarmLayout();
    m_s.ui->editorReset(false);
    recheckPending = 0;
    m_s.ui->setLed(6, 0);
    m_s.ui->setLed(7, 1);
    if (p.isNGAlarmPulse1 && s == 1) {
        out(4, 1);
        publish();
        if (p.pulse3 > 0)
            m_autoClearTimer->start(p.pulse3 * 100);
    }
    QString text;
    for (int c = 0; c < m_views.size(); ++c)
        if (camFailed[c])
            text += lanStr(151).arg(c + 1);
    text.chop(1);
    text += lanStr(152);
    record(text, QStringLiteral("run"));
}

void MouldCycle::clearAlarm(int s)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    if (s == 0 && p.isNG0Pulse)
        return;
    if (p.isTrigContinue == 1 && p.sysUsage == 1) {
        for (CycleView* v : m_views) {
            v->setTriggerMode(2);
            v->setSoftTrigger(false);
        }
        qInfo() << "解除警报";
    }
    // An alarm cleared by the operator must not be cleared a second time by
    // its automatic clearing in the middle of a later cycle.
    m_autoClearTimer->stop();
    m_registers.writeAlarm(0);
    report([this] { m_s.platform->setAlarmCleared(); });
    m_s.ui->editorRestart();
    if (mode == 3) {
        out(3, 0);
    } else if (s == 0) {
        out(2, 0);
        out(3, 0);
    } else if (s == 1) {
        out(1, 0);
        out(3, 0);
    }
    publish();
    screenState = 0;
    ResetRun();
    runState = 1;
    // Half-automatic off: the cleared product check lets the cavity check follow at once.
    if (mode == 0 && s == 0 && !p.isHalfAuto) {
        forcedInput = 1;
        forcedNormalDetect = 1;
    }
}

// The judged images of the current detect go to the fail-image writer as OK
// or NG pictures, named at the moment they were decided; an alarm's NG
// picture goes at once and again, stamped with the way the alarm was
// cleared, over the first one.
void MouldCycle::handOverImages(int s, bool recheckLeftNow, qint64 at)
{
    const int d = curDetect;
    if (d < 0 || d >= 8)
        return;
    bool cleared[8] = {};
    for (int c = 0; c < m_views.size(); ++c) {
        CycleView* v = m_views[c];
        int& st = imageState[c][d];
        const bool ok = v->passed();
        if (st == 1) {
            st = imageStateAfterJudgement(st, ok, s, recheckLeftNow);
            if (st == 2)
                v->saveFailImage(d, 1);
            else if (st == 3 || st == 9)
                v->saveFailImage(d, 0);
            if (st == 3)
                m_s.images->setAlarmPending(c, d, at);
        } else if (st >= 4 && st <= 6) {
            report([this, c, method = st] { m_s.platform->addClearMethod(c, method); });
            v->updateFailImage(d, 0);
            st = 9;
            cleared[c] = true;
        } else if (st == 7) {
            if (!ok) {
                st = 3;
            } else {
                v->updateFailImage(d, 0);
                st = 8;
                v->saveFailImage(d, 1);
                v->updateFailImage(d, 1);
                st = 10;
                cleared[c] = true;
            }
        }
    }
    for (int c = 0; c < m_views.size(); ++c)
        for (int dd = 0; dd < 8; ++dd) {
            int& st = imageState[c][dd];
            if (dd == d && cleared[c])
                m_s.images->setAlarmCleared(c, dd, st == 10, at);
            else if (st == 2 || st == 9 || st == 10)
                m_s.images->setPending(c, dd, st == 2 || st == 10, st == 9 || st == 10, at);
            if (st == 2 || st == 9 || st == 10)
                st = 0;
        }
}

// A pending image after its judgement: an OK picture (2), an NG picture kept
// for the alarm (3) or stored at once (9), nothing (0), or still pending while
// a re-check is left (1).
int MouldCycle::imageStateAfterJudgement(int state, bool ok, int s, bool recheckLeftNow) const
{
    const WizardPara& p = *gpWPara;
    if (ok)
        return p.numPicOK > 0 ? 2 : 0;
    if (p.numPicNG <= 0)
        return 0;
    if (recheckLeftNow)
        return state;
    return ((s == 0 && p.isNG0Pulse) || (s == 1 && p.isNG1Pulse) || p.isNG1OK2) ? 9 : 3;
}

void MouldCycle::ReCheck()
{
    if (deferWhileJudging([this] { ReCheck(); }))
        return;
    Guard guard(this);
    const WizardPara& p = *gpWPara;
    m_recheckTimer->stop();
    const int d = slotOf(curDetect) & 7;
    const int last = lastSlot();
    detectMask[d] = 0;
    if (d == last && (p.preCut == 0 || recheckLeft[d] == 0))
        out(1, 1);
    else if (d == 0 && !p.isNG0NoCut)
        out(2, 1);
    publish();
    if (enabled(curDetect)) {
        for (int c = 0; c < m_views.size(); ++c)
            detectMask[d] |= 1 << c;
        const int detect = curDetect;
        for (int c = 0; c < m_views.size(); ++c)
            RunAlgorithm(c, detect);
    }
    CheckNG(false);
}

void MouldCycle::SlotClearNGAlarm()
{
    if (deferWhileJudging([this] { SlotClearNGAlarm(); }))
        return;
    m_autoClearTimer->stop();
    m_s.ui->editorSaveData();
    gSource = -1;
    ResetRun();
    if (curDetect >= 0 && curDetect < 8)
        for (int c = 0; c < m_views.size(); ++c)
            if (imageState[c][curDetect] == 3)
                imageState[c][curDetect] = 4;
    clearFlag = 1;
    CheckNG(false);
    record(lanStr(103), QStringLiteral("run"));
}

void MouldCycle::CheckTemp()
{
    if (deferWhileJudging([this] { CheckTemp(); }))
        return;
    if (gisTempAlarm) {
        out(3, 1);
        m_resetAlarmTimer->start(1000);
    }
}

void MouldCycle::SlotResetAlarm()
{
    if (deferWhileJudging([this] { SlotResetAlarm(); }))
        return;
    if (screenState != 2)
        out(3, 0);
    m_resetAlarmTimer->stop();
}

void MouldCycle::CheckArea(bool)
{
    if (deferWhileJudging([this] { CheckArea(false); }))
        return;
    if (m_s.ui->settingsVisible())
        m_s.ui->hideSettings();
    if (m_s.perms->login(gpWPara->isPswUsed ? 0x204 : 0)) {
        m_showTimer->stop();
        screenState = 3;
        m_s.ui->hideButtonBar();
        m_s.ui->editorReset(false);
        gFromTrain = 1;
    } else {
        runState = 1;
    }
}
