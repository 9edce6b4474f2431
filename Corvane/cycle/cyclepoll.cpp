// The poll pass: trigger edges, frames and camera links, the state the cycle
// is in, the cycle start, matching a trigger to its detect and the countdown
// of each detect's delay.

#include "mouldcycle.h"

#include "grabspread.h"

#include "lanstr.h"
#include "wizardpara.h"

#include <QElapsedTimer>
#include <QPointer>

#include <algorithm>
#include <climits>
#include <vector>

void MouldCycle::Run()
{
    if (m_depth > 0) {
        m_passDeferred = true;
        keepLinkAliveWhileDeferred();
        return;
    }
    Guard guard(this);
    pass();
}

void MouldCycle::pass()
{
    QElapsedTimer clock;
    clock.start();
    m_passTiming = PassTiming();
    passSteps();
    m_passTiming.passNs = clock.nsecsElapsed();
    emit passTimed(m_passTiming);
}

void MouldCycle::passSteps()
{
    ++gRunCount;
    // While a countdown runs, a trigger starts nothing: its edge is consumed.
    const bool busy = countdownRunning();
    if (busy)
        forcedInput = -1;
    scanTriggers(busy);
    pullFrames();
    if (!superviseCameraLinks())
        return; // a pass that finds a camera down does not refresh the heartbeat
    if (routeByState() == PassStep::Continue) {
        applyTimeTrigger(busy);
        if (runDeferredDetect() == PassStep::Continue) {
            takeContinuousAcquisition();
            if (!busy)
                dispatchTriggers();
        }
    }
    finishPass();
}

// A modal box inside the cycle (an alarm, a question) keeps the pass waiting
// for as long as the operator takes; the I/O thread must still see the GUI
// thread alive meanwhile, or it stops talking to the board after 10 s. As a
// pass does, only while every camera link is up.
void MouldCycle::keepLinkAliveWhileDeferred()
{
    if (CameraCheck())
        m_s.io->refreshHeartbeat();
    m_pollTimer->start(100);
}

bool MouldCycle::countdownRunning() const
{
    for (int k = 0; k < gDNum && k < 8; ++k)
        if (m_delayTimers[k]->isActive())
            return true;
    return false;
}

// Consumes every input's edge into its active level; a confirmed edge sets the
// input's trigger flag (at once, or when the debounce time confirms it).
void MouldCycle::scanTriggers(bool busy)
{
    const WizardPara& p = *gpWPara;
    for (int j = 0; j < 8; ++j) {
        if (!m_s.io->inTrigger(j) || busy)
            continue;
        // The edges of later inputs stay unread for the next pass.
        if (productAlarmLatch)
            break;
        if (j == 2 && p.ignoreInput2Times > 0) {
            const int seen = ignoredInput3;
            if (ignoredInput3 < INT_MAX)
                ++ignoredInput3;
            if (seen < p.ignoreInput2Times)
                continue;
        }
        if (p.minInTime > 0)
            m_debounce[j]->start(p.minInTime * 100);
        else
            trigFlag[j] = 1;
    }
}

// Every view's pull completes before the pass goes on. The grabs of the
// views that allow it run side by side between their begin and end steps,
// which keep camera order on this thread.
void MouldCycle::pullFrames()
{
    const int n = m_views.size();
    std::vector<int> grabbed;
    std::vector<char> inSteps(size_t(n), 0); // pulled in steps (begun, perhaps with nothing to grab)
    std::vector<char> fresh(size_t(n), 0);
    QElapsedTimer clock;
    clock.start();
    for (int c = 0; c < n; ++c) {
        inSteps[size_t(c)] = m_views[c]->grabbableOffThread();
        if (inSteps[size_t(c)] && m_views[c]->beginPull())
            grabbed.push_back(c);
    }
    m_passTiming.pullBeginNs = clock.nsecsElapsed();
    spreadGrabs(int(grabbed.size()), [this, &grabbed, &fresh](int i) {
        const int c = grabbed[size_t(i)];
        fresh[size_t(c)] = m_views[c]->grabPulled();
    });
    m_passTiming.pullGrabNs = clock.nsecsElapsed() - m_passTiming.pullBeginNs;
    const WizardPara& p = *gpWPara;
    for (int c = 0; c < n; ++c) {
        if (std::binary_search(grabbed.begin(), grabbed.end(), c))
            m_views[c]->endPull(fresh[size_t(c)]);
        else if (!inSteps[size_t(c)])
            fresh[size_t(c)] = m_views[c]->updateImage();
        m_passTiming.pullWaitNs += m_views[c]->pullWaitNs();
        if (fresh[size_t(c)]) {
            ++m_passTiming.freshFrames;
            ++frameCount[c];
            if (p.sysUsage && screenState != 2)
                cTrigImage |= 1 << c;
        }
    }
    m_passTiming.pullEndNs = clock.nsecsElapsed() - m_passTiming.pullBeginNs - m_passTiming.pullGrabNs;
}

// False when a camera link is down: the mould close stays blocked and the
// next pass comes in a second.
bool MouldCycle::superviseCameraLinks()
{
    if (!CameraCheck()) {
        out(1, 1);
        publish();
        m_s.ui->showMessage(lanStr(39), false);
        m_noInputTimer->stop();
        m_pollTimer->start(1000);
        camerasUp = 0;
        return false;
    }
    if (!camerasUp) {
        camerasUp = 1;
        if (gpWPara->isCameraDisconnect)
            m_s.ui->hideLostCameraBox();
        m_s.ui->showMessage(lanStr(656), false);
        record(lanStr(656), QStringLiteral("info"));
    }
    return true;
}

// The product alarm, the alarm screen, a pending re-check and a stopped
// detection each take the pass over; the safe door may judge the cavity
// check at once and lets the pass go on.
MouldCycle::PassStep MouldCycle::routeByState()
{
    if (productAlarmLatch) {
        showProductAlarm();
        return PassStep::ToTail;
    }
    if (screenState == 2) {
        alarmScreenTriggers();
        return PassStep::ToTail;
    }
    if (recheckPending) {
        continueRecheck();
        return PassStep::ToTail;
    }
    safeDoorTrigger();
    if (runState == 3) {
        stoppedTriggers();
        m_noInputTimer->stop();
        return PassStep::ToTail;
    }
    return PassStep::Continue;
}

void MouldCycle::showProductAlarm()
{
    if (!m_s.ui->productAlarmBoxVisible())
        m_s.ui->showProductAlarmBox(
            QStringLiteral("模腔连续%1次合格，请确认后复位！").arg(gpWPara->productAlarmCount));
}

// Spends one re-check of the current slot, at once or after the re-check delay.
void MouldCycle::continueRecheck()
{
    const int s = slotOf(curDetect) & 7;
    if (recheckLeft[s] > 0 && !m_recheckTimer->isActive()) {
        --recheckLeft[s];
        if (recheckDelay <= 0)
            ReCheck();
        else
            m_recheckTimer->start(recheckDelay * 100);
    }
    m_noInputTimer->stop();
}

// "isAllSafeDoor": opening the safe door (or its forced index) judges the
// cavity check, at once or after the safe-door delay.
void MouldCycle::safeDoorTrigger()
{
    const WizardPara& p = *gpWPara;
    if (!p.isAllSafeDoor || runState == 3 || !(trigFlag[1] || forcedInput == 1))
        return;
    trigFlag[1] = 0;
    forcedInput = -1;
    const bool sides = p.sysFun == 1 || p.sysFun == 2;
    for (int c = 0; c < m_views.size(); ++c) {
        m_views[c]->setDetectHandled(1, false);
        imageState[c][1] = 1;
        if (sides) {
            m_views[c]->setDetectHandled(3, false);
            imageState[c][3] = 1;
        }
    }
    if (p.safedoorDelay <= 0)
        safeDoorStep();
    else
        m_safeDoorTimer->start(p.safedoorDelay * 100);
}

// "isTimeTrig": input 1 counts as triggered in every pass without a countdown.
void MouldCycle::applyTimeTrigger(bool busy)
{
    if (gpWPara->isTimeTrig && !busy)
        forcedInput = 0;
}

// A manual snapshot asked for by the operator: the detect is judged in this
// pass as a cycle of its own that is not counted.
MouldCycle::PassStep MouldCycle::runDeferredDetect()
{
    if (deferredDetect == gDNum)
        return PassStep::Continue;
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    const int d = deferredDetect;
    deferredDetect = gDNum;
    const bool en = enabled(d) || ((mode == 1 || mode == 2) && enabled(d + 2));
    if (d < 0 || d >= 8 || !en)
        return PassStep::Continue;
    samplingState = 2;
    recordCycleTime();
    if (d == 0)
        std::fill(std::begin(ngPulseOutput), std::end(ngPulseOutput), 0);
    recheckLeft[0] = 0;
    recheckLeft[1] = 0;
    for (int c = 0; c < m_views.size(); ++c)
        imageState[c][d] = 1;
    if (mode == 3) {
        outDetect = d;
        if (rowOfSlot(d) >= 0)
            m_s.io->setOut(outputOfSlot(d), 1);
    }
    TimerUp(d);
    if (screenState == 2 && !p.isNG1OK2 && mode != 3) {
        if (d == 1 && !p.isNG1Pulse)
            out(1, 1);
        if (d == 0 && !p.isNG0NoCut && !p.isNG0Pulse)
            out(2, 1);
    }
    publish();
    return PassStep::ToTail;
}

// "sysUsage" (continuous acquisition): once every camera has delivered a new
// frame, input 1 counts as triggered.
void MouldCycle::takeContinuousAcquisition()
{
    if (!gpWPara->sysUsage)
        return;
    const int all = (1 << m_views.size()) - 1;
    if ((cTrigImage & all) == all) {
        cTrigImage = 0;
        forcedInput = 0;
    }
}

// Handles the triggered and forced inputs in order; the scan ends after an
// input that started a cycle, re-armed the second slot or was forced.
void MouldCycle::dispatchTriggers()
{
    for (int j = 0; j < 8; ++j) {
        const bool forced = (j == forcedDetect2 || j == forcedInput);
        if (!trigFlag[j] && !forced)
            continue;
        const Dispatch d = dispatchInput(j, forced);
        if (d == Dispatch::ToTail)
            return;
        if (d == Dispatch::EndScan || forced)
            break;
    }
    forcedDetect2 = -1;
    m_s.ui->repaint();
}

// Publishes the outputs, drops the unhandled trigger flags, re-arms the pass
// and tells the I/O thread the GUI thread is alive.
void MouldCycle::finishPass()
{
    publish();
    std::fill(std::begin(trigFlag), std::end(trigFlag), 0);
    m_pollTimer->start(100);
    m_s.io->refreshHeartbeat();
}

// ============================================================ dispatch of one input

MouldCycle::Dispatch MouldCycle::dispatchInput(int j, bool forced)
{
    const int pendingForced = forcedInput;
    trigFlag[j] = 0;
    forcedInput = -1;
    const bool started = startCycleIfDue(j, forced);
    const Dispatch d = gpWPara->sysFun == 3 ? startMultiOutputSlot(j, forced)
                                             : startPairedSlots(j, forced, started);
    const Dispatch result = (d == Dispatch::NextInput && started) ? Dispatch::EndScan : d;
    keepForcedIndexForLaterInput(j, pendingForced, result);
    return result;
}

// An input that started nothing leaves a later input's forced index for its
// turn in the same scan. A mould opening in the pass right after a cleared
// product check would otherwise take the forced cavity check with it: the
// cavity check stays pending, input 1 starts no cycle while it is, and the
// machine stays blocked for good.
void MouldCycle::keepForcedIndexForLaterInput(int j, int pendingForced, Dispatch result)
{
    if (result == Dispatch::NextInput && pendingForced > j && forcedInput == -1)
        forcedInput = pendingForced;
}

bool MouldCycle::mayStartCycle(int j, bool forced) const
{
    const WizardPara& p = *gpWPara;
    switch (p.sysFun) {
    case 0:
        return (j == 0 && detectMask[1] == 0) || (j == 2 && p.isSignalSeparation == 1);
    case 1:
        return j == 0;
    case 2:
        return (j == 0 && p.isLeftR != 1) || (j == 3 && p.isLeftR != 0);
    case 3:
        if (!p.isOrderdetect)
            return true;
        return j == 0 && !forced && detectMask[qBound(0, gDNum - 1, 7)] == 0;
    default:
        return false;
    }
}

// "startDetectCount": the first cycles after a start of detection run without
// detection.
bool MouldCycle::startCycleIfDue(int j, bool forced)
{
    if (!mayStartCycle(j, forced))
        return false;
    const int skip = gpWPara->startDetectCount;
    if (skip > 0) {
        if (startCounter < INT_MAX)
            ++startCounter;
        if (startCounter <= skip)
            return false;
    }
    cycleStart(j);
    return true;
}

void MouldCycle::cycleStart(int j)
{
    report(m_s.platform->startPeriodRecord());
    recordCycleTime();
    if (noInputShown) {
        noInputShown = 0;
        m_s.ui->hideMessage();
    }
    resetCycleState();
    armDetectsOfCycle();
    setCycleInterlocks(j);
    if (gpWPara->sysFun == 2) {
        if (j == 0)
            sideFlag = 1;
        else if (j == 3)
            sideFlag = 0;
    }
}

void MouldCycle::resetCycleState()
{
    const WizardPara& p = *gpWPara;
    std::fill(std::begin(detectMask), std::end(detectMask), 0);
    recheckLeft[0] = 0;
    std::fill(std::begin(ngPulseOutput), std::end(ngPulseOutput), 0);
    std::fill(std::begin(detectJudged), std::end(detectJudged), 0);
    std::fill(std::begin(cameraFailedInCycle), std::end(cameraFailedInCycle), 0);
    m_s.io->clearSafeDoor();
    recheckDelay = p.reCheckDelay;
    recheckLeft[1] = (p.isNG1OK2 || p.isNG1Pulse) ? 0 : p.reCheckTimes[1];
    if (p.sysFun == 3)
        std::fill(std::begin(recheckLeft), std::end(recheckLeft), 0);
}

// Every camera must judge every enabled detect of the new cycle.
void MouldCycle::armDetectsOfCycle()
{
    const bool multi = gpWPara->sysFun == 3;
    for (int c = 0; c < m_views.size(); ++c) {
        for (int d = 0; d < gDNum && d < 8; ++d) {
            if (enabled(d))
                detectMask[multi ? d : (d & 1)] |= 1 << c;
            m_views[c]->setDetectHandled(d, false);
            imageState[c][d] = 1;
        }
    }
}

// Mould close and ejector blocked until their checks pass.
void MouldCycle::setCycleInterlocks(int j)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    if (p.isNG1OK2 || mode == 3)
        return;
    const bool separation = mode == 0 && p.isSignalSeparation == 1;
    if (!p.preCut && !p.isNG1CutT && !p.isNG1Pulse && (!separation || j == 2))
        out(1, 1);
    if (detectMask[0]) {
        if (p.isNG0Pulse || p.isNG0CutT) {
            for (int o : {2, 5, 6, 7, 8})
                out(o, 0);
        } else if (!p.isNG0NoCut && !p.isOK0NotStop && (!separation || j == 0)) {
            out(2, 1);
        }
    }
    publish();
}

// ---- modes 0 to 2: the product check and the cavity check of one side

MouldCycle::Dispatch MouldCycle::startPairedSlots(int j, bool forced, bool started)
{
    if (detectMask[1] == 0)
        return Dispatch::NextInput;
    const bool rearmed = !started && rearmSecondSlot(j);
    if (!(started || forced || rearmed))
        return Dispatch::NextInput;
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    const int slotCount = mode == 0 ? qMin(gDNum, 8) : 2;
    for (int k = 0; k < slotCount; ++k) {
        if (!slotEnabled(k) || m_delayTimers[k]->isActive() || !pairedSlotMatches(k, j))
            continue;
        int delay = p.trigInDelay[k];
        if (mode == 0 && k > 0 && !p.isHalfAuto && p.isUse0)
            delay += lastDelay;
        lastDelay = delay;
        if (startSlot(k, realyDetect(k), delay))
            return Dispatch::ToTail;
    }
    return rearmed ? Dispatch::EndScan : Dispatch::NextInput;
}

// While the cavity check is pending, its own input (input 3 in half-automatic
// mode 0 and mode 2; input 3 or 4 by side in mode 1) arms it again.
bool MouldCycle::rearmSecondSlot(int j)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    bool rearm = j == 2 && ((mode == 0 && p.isHalfAuto) || mode == 2);
    if (mode == 1) {
        if (j == 2 && p.isLeftR != 1) {
            rearm = true;
            sideFlag = 1;
        } else if (j == 3 && p.isLeftR) {
            rearm = true;
            sideFlag = 0;
        }
    }
    if (!rearm)
        return false;
    for (CycleView* v : m_views)
        for (int d = 0; d < 8; ++d)
            v->setDetectHandled(d, false);
    detectMask[1] = 0;
    const bool en = enabled(1) || ((mode == 1 || mode == 2) && enabled(3));
    if (en)
        for (int c = 0; c < m_views.size(); ++c)
            detectMask[1] |= 1 << c;
    if (!p.isNG1OK2 && !p.isNG1CutT && !p.isNG1Pulse && !p.preCut) {
        out(1, 1);
        publish();
    }
    return true;
}

// A slot matches the input by its trigger-input table entry (255: either of
// the mode's two inputs), or as the forced second detect of mode 0.
bool MouldCycle::pairedSlotMatches(int k, int j)
{
    const int mode = gpWPara->sysFun;
    if (mode == 0 && k == forcedNormalDetect) {
        forcedNormalDetect = -1;
        lastDelay = 0;
        return true;
    }
    const int t = gpWPara->detectTrigIn[k];
    if (t == j)
        return true;
    if (t == 255)
        return mode == 1 ? (j == 2 || j == 3) : (j == 0 || j == 3);
    return false;
}

// ---- mode 3: one slot per output column

MouldCycle::Dispatch MouldCycle::startMultiOutputSlot(int j, bool forced)
{
    const WizardPara& p = *gpWPara;
    const int last = qBound(0, gDNum - 1, 7);
    if (detectMask[last] == 0 || j > gDNum)
        return Dispatch::NextInput;
    const int previous = outDetect;
    int next = -1;
    if (p.isOrderdetect) {
        if (!forced && !isNextInOrder(j))
            return Dispatch::EndScan;
        next = nextDrivenSlot();
    } else {
        next = firstSlotOfInput(j);
    }
    if (next < 0)
        return Dispatch::NextInput;
    outDetect = next;
    switchSlotOutputs(previous, j);
    if (detectMask[outDetect] == 0)
        return Dispatch::NextInput;
    lastDelay = p.trigInDelay[outDetect];
    return startSlot(outDetect, outDetect, p.trigInDelay[outDetect]) ? Dispatch::ToTail : Dispatch::NextInput;
}

// "isOrderdetect": the first slot after outDetect that has a trigger input,
// wrapping once, must be triggered by this input.
bool MouldCycle::isNextInOrder(int j) const
{
    for (int n = 1; n <= gDNum; ++n) {
        const int k = (outDetect + n) % gDNum;
        if (gpWPara->detectTrigIn[k] >= 0)
            return gpWPara->detectTrigIn[k] == j;
    }
    return false;
}

// The first slot after outDetect that a page row drives, wrapping once.
int MouldCycle::nextDrivenSlot() const
{
    for (int n = 1; n <= gDNum; ++n) {
        const int k = (outDetect + n) % gDNum;
        if (rowOfSlot(k) >= 0)
            return k;
    }
    return -1;
}

// The first slot of the input, searched from slot 0, or after the current
// slot while a forced index carries the cycle on to the next slot of the same
// input.
int MouldCycle::firstSlotOfInput(int j) const
{
    const int from = forcedDetect2 != -1 ? outDetect + 1 : 0;
    for (int k = qMax(0, from); k < gDNum && k < 8; ++k)
        if (gpWPara->detectTrigIn[k] == j)
            return k;
    return -1;
}

// The cut mode of the new slot's row switches on its output and those of the
// later slots (all, or those of the same row); in order mode only when the row
// changes or input 1 restarts from the last slot.
void MouldCycle::switchSlotOutputs(int previousSlot, int j)
{
    const WizardPara& p = *gpWPara;
    const int row = rowOfSlot(outDetect);
    if (row < 0)
        return;
    if (p.isOrderdetect && row == rowOfSlot(previousSlot) && !(j == 0 && previousSlot == qBound(0, gDNum - 1, 7)))
        return;
    const int m = p.CutOutputMode[row];
    for (int k = outDetect; k < gDNum && k < 8; ++k) {
        const int rk = rowOfSlot(k);
        if (rk < 0)
            continue;
        if (m == 0 || m == 4 || ((m == 1 || m == 3) && rk == row))
            m_s.io->setOut(outputOfSlot(k), 1);
    }
}

bool MouldCycle::startSlot(int k, int detect, int delay)
{
    if (delay > 0) {
        remainingDelay[k] = delay / 10.0f;
        m_delayTimers[k]->start(100);
        curDetect = detect;
        for (CycleView* v : m_views)
            v->setDetectState(v->resampleRequest(detect) ? 32 : 2);
        return false;
    }
    remainingDelay[k] = 0;
    TimerUp(k);
    return gpWPara->sysFun == 3 || runState == 3;
}

// ============================================================ safe door and special states

void MouldCycle::safeDoorStep()
{
    safeDoorRun = 1;
    if (gpWPara->sysFun == 3) {
        outDetect = gDNum - 1;
        if (rowOfSlot(gDNum - 1) >= 0)
            out(OutputNo[7], 1);
        TimerUp(gDNum - 1);
    } else {
        TimerUp(1);
    }
    safeDoorRun = 0;
}

void MouldCycle::onSafeDoorTimer()
{
    if (deferWhileJudging([this] { onSafeDoorTimer(); }))
        return;
    m_safeDoorTimer->stop();
    if (screenState == 2)
        m_s.ui->editorPressRecheck();
    else
        safeDoorStep();
}

void MouldCycle::alarmScreenTriggers()
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    const bool in1 = trigFlag[0], in2 = trigFlag[1], in3 = trigFlag[2], in4 = trigFlag[3];
    if (in2) {
        trigFlag[1] = 0;
        if (!p.isSafeAlarmDetect1 || curDetect != 0) {
            for (CycleView* v : m_views)
                for (int d = 0; d < 8; ++d)
                    v->setDetectHandled(d, false);
            if (mode == 2) {
                const int l1 = m_s.io->inState(0), l4 = m_s.io->inState(3);
                if (l1 && !l4)
                    sideFlag = 1;
                else if (!l1 && l4)
                    sideFlag = 0;
            }
            if (p.safedoorDelay <= 0)
                m_s.ui->editorPressRecheck();
            else
                m_safeDoorTimer->start(p.safedoorDelay * 100);
        } else {
            m_s.ui->editorNotCheckCur();
            forcedInput = 2;
        }
    } else if (mode == 0 && p.isInputRecheck) {
        if ((in1 && curDetect == 0) || (in3 && curDetect == 1)) {
            for (CycleView* v : m_views)
                v->setDetectHandled(curDetect, false);
            m_s.ui->editorPressRecheck();
        }
    }
    if (in3 && curDetect == 0)
        forcedInput = 2;
    if (in4 && p.isInput4NocheckCur)
        m_s.ui->editorNotCheckCur();
}

void MouldCycle::stoppedTriggers()
{
    const WizardPara& p = *gpWPara;
    for (int j = 0; j < 4; ++j) {
        if (!trigFlag[j])
            continue;
        if (p.sysFun == 1) {
            if (j == 2 && p.isLeftR != 1)
                sideFlag = 1;
            else if (j == 3 && p.isLeftR)
                sideFlag = 0;
        }
        if (p.sysFun == 0 && p.stopDetectCount > 0) {
            if (j == 0 && stoppedTrigCount < INT_MAX)
                ++stoppedTrigCount;
            if (stoppedTrigCount >= p.stopDetectCount && !isShow) {
                isShow = 1;
                m_s.ui->showStopTrigBox(
                    QStringLiteral("停止检测后触发检测次数达到%1次,\n请确认开始检测").arg(stoppedTrigCount));
            }
        }
    }
}

void MouldCycle::stopTrigBoxAccepted()
{
    if (deferWhileJudging([this] { stopTrigBoxAccepted(); }))
        return;
    isShow = 0;
    stoppedTrigCount = 0;
}

void MouldCycle::productAlarmConfirmed()
{
    if (deferWhileJudging([this] { productAlarmConfirmed(); }))
        return;
    out(1, 0);
    out(3, 0);
    publish();
    productAlarmLatch = 0;
    productPassCount = 0;
}

void MouldCycle::CheckInput(int input)
{
    if (deferWhileJudging([this, input] { CheckInput(input); }))
        return;
    if (input >= 0 && input < 8)
        trigFlag[input] = m_s.io->inState(input) ? 1 : 0;
}

void MouldCycle::onDebounce(int j)
{
    m_debounce[j]->stop();
    CheckInput(j);
}

void MouldCycle::InCheck()
{
    if (deferWhileJudging([this] { InCheck(); }))
        return;
    out(1, 1);
    publish();
    m_noInputTimer->stop();
    record(lanStr(335), QStringLiteral("info"));
    m_s.ui->showMessage(lanStr(335), false);
    noInputShown = 1;
}

// ============================================================ countdown

void MouldCycle::TimerUp(int k)
{
    if (k < 0 || k >= 8)
        return;
    if (m_judging && tickWhileJudging(k))
        return;
    Guard guard(this);
    if (countdownStep(k))
        return;
    endOfDelay(k);
}

// While cameras are judged the countdowns of the other detects go on; a tick
// that would switch an output or end a delay waits for the decision (once).
bool MouldCycle::tickWhileJudging(int k)
{
    const float after = remainingDelay[k] - 0.1f;
    if (remainingDelay[k] > 0.11f && !preCutDue(k, remainingDelay[k]) && !preCutDue(k, after)) {
        remainingDelay[k] = after;
        for (CycleView* v : m_views)
            v->repaintCountdown();
        return true;
    }
    if (!m_endQueued[k]) {
        m_endQueued[k] = true;
        m_afterJudgement.push_back([this, k] {
            m_endQueued[k] = false;
            TimerUp(k);
        });
    }
    return true;
}

// One 100 ms tick; false once the delay has run out.
bool MouldCycle::countdownStep(int k)
{
    switchPreCutIfDue(k);
    if (remainingDelay[k] <= 0.11f)
        return false;
    remainingDelay[k] -= 0.1f;
    switchPreCutIfDue(k);
    for (CycleView* v : m_views)
        v->repaintCountdown();
    return true;
}

// Pre-cut: the mould close is blocked once no more than "preCut" of the last
// slot's delay is left. Looked at before and after the tick, so the output
// switches on in the tick that brings the remaining time down to "preCut" (a
// 2 s delay with 0.5 s pre-cut: 1.5 s after the trigger).
bool MouldCycle::preCutDue(int k, float remaining) const
{
    const WizardPara& p = *gpWPara;
    return k == lastSlot() && p.preCut >= 1 && p.preCut <= 99 && remaining * 10 <= p.preCut + 0.01f && !p.isNG1OK2;
}

void MouldCycle::switchPreCutIfDue(int k)
{
    if (preCutDue(k, remainingDelay[k])) {
        out(1, 1);
        publish();
    }
}

// Every camera judges the detect, then the verdicts are combined.
void MouldCycle::endOfDelay(int k)
{
    m_delayTimers[k]->stop();
    remainingDelay[k] = 0;
    emit delayEnded(k);
    for (CycleView* v : m_views)
        v->setDetectState(v->resampleRequest(k) ? 64 : 4);
    const int d = judgedDetect(k);
    if (judgeTogether(d)) {
        judgeCameras(k, d);
        return;
    }
    for (int c = 0; c < m_views.size(); ++c)
        RunAlgorithm(c, k);
    decideDetect(k);
}

// Re-sampling takes one camera after another (the last one restarts
// detection); otherwise the cameras are judged together.
bool MouldCycle::judgeTogether(int d) const
{
    if (!m_s.judge->parallel())
        return false;
    for (CycleView* v : m_views)
        if (v->resampleRequest(d))
            return false;
    return !m_views.isEmpty();
}

// What RunAlgorithm does before the recogniser for every camera, then the
// recognisers of all cameras at once on the judge's workers.
void MouldCycle::judgeCameras(int k, int d)
{
    std::vector<std::function<void()>> tasks;
    std::vector<bool> offThread;
    for (int c = 0; c < m_views.size(); ++c) {
        CycleView* v = m_views[c];
        curDetect = d;
        detectMask[slotOf(d)] &= ~(1 << c);
        saveOriginalImage(c, d);
        offThread.push_back(v->judgeableOffThread());
        if (offThread.back()) {
            v->beginJudgement(d);
            tasks.push_back([v, d] { v->judgeOffThread(d); });
        }
    }
    m_judging = true;
    ++m_depth; // passes wait for the decision
    const QPointer<MouldCycle> self(this);
    m_s.judge->judge(std::move(tasks), [self, k, d, offThread] {
        if (self)
            self->finishJudgement(k, d, offThread);
    });
}

// Back on the engine's thread: every camera's verdict in camera order (a view
// that could not be judged off its thread is judged now), then the decision,
// then whatever waited for it.
void MouldCycle::finishJudgement(int k, int d, const std::vector<bool>& offThread)
{
    m_judging = false;
    {
        Guard guard(this);
        --m_depth;
        for (int c = 0; c < m_views.size(); ++c) {
            if (offThread[size_t(c)])
                m_views[c]->endJudgement(d);
            else
                m_views[c]->runRecogniser(d);
            applyCameraVerdict(c, d);
        }
        decideDetect(k);
    }
    runDeferred();
}

void MouldCycle::decideDetect(int k)
{
    m_newJudgement = true;
    CheckNG(false);
    m_newJudgement = false;
    saveReTrainAfterLastDetect(k);
}

// "isUpdateTemp": after a cycle that passed everywhere the views take a new
// re-train image of the cavity check.
void MouldCycle::saveReTrainAfterLastDetect(int k)
{
    const int last = lastSlot();
    if (slotOf(k) != last && !(gpWPara->sysFun == 3 && k == last))
        return;
    bool allPassed = true;
    for (CycleView* v : m_views)
        allPassed = allPassed && v->passed();
    if (allPassed && screenState != 2 && !recheckPending && gpWPara->isUpdateTemp) {
        gisReShape = 1;
        for (CycleView* v : m_views)
            v->saveReTrainImage(1);
    }
}
