// The alarm operations of the editor panel and the alarm bar: pass one
// camera or all, re-check, pass by input, ignore the alarm points, delete the
// ignore points. Each reaches the cycle engine's operations and the outputs.

#include "drawroiwidget.h"

#include "cammerwidget.h"
#include "controlport.h"
#include "lanstr.h"
#include "mouldcycle.h"
#include "wizardpara.h"

#include <algorithm>

namespace {
constexpr int kNotDetectCur = 0x202;
constexpr int kAdjustArea = 0x204;
} // namespace

void DrawROIWidget::SlotNoCheckCur()
{
    if (deferred([this] { SlotNoCheckCur(); }))
        return;
    if (!m_s.cycle || !allowed(kNotDetectCur))
        return;
    const WizardPara& s = liveSettings();
    if (s.isSafeDoorDealAlarm && !gisSafeDoorOpen) {
        tell(lanStr(195));
        return;
    }
    MouldCycle& cycle = *m_s.cycle;
    const int n = m_views.size();
    const int c = currentCamera();
    const int d = alarmDetect();
    if (c == n) {
        if (!s.isPswUsed && !ask(lanStr(102)))
            return;
        SlotSaveData();
        gSource = SourceNone;
        cycle.ResetRun();
        for (int k = 0; k < n; ++k)
            if (cycle.imageState[k][d] == 3)
                cycle.imageState[k][d] = 4;
        cycle.clearFlag = 1;
        cycle.CheckNG(true);
        record(lanStr(103), QStringLiteral("operate"));
        return;
    }
    if (c < 0 || c > n)
        return;
    CammerWidget* v = m_views[c];
    if (v->passed() && anyCameraFailed()) {
        tell(lanStr(107));
        return;
    }
    if (!s.isPswUsed && !ask(lanStr(105).arg(c + 1)))
        return;
    setAllRoisPassed(v, d);
    v->setDetectHandled(d, true);
    if (cycle.imageState[c][d] == 3)
        cycle.imageState[c][d] = 4;
    record(lanStr(106).arg(c + 1), QStringLiteral("operate"));
    SlotReCheck();
}

void DrawROIWidget::SlotReCheck()
{
    if (deferred([this] { SlotReCheck(); }))
        return;
    if (!m_s.cycle)
        return;
    MouldCycle& cycle = *m_s.cycle;
    const WizardPara& s = liveSettings();
    const int remembered = currentCamera();
    SlotSaveData();
    const int d = alarmDetect();
    cycle.remainingDelay[d] = 0;
    for (CammerWidget* v : m_views) {
        if (v->passed())
            continue;
        std::fill(std::begin(v->roiOK[d]), std::end(v->roiOK[d]), 1);
        std::fill(std::begin(v->roiValue[d]), std::end(v->roiValue[d]), 0);
    }
    // the detect's place in the cycle and the last place
    int k = d, last = 1;
    if (s.sysFun == 3) {
        last = gDNum - 1;
    } else if (s.sysFun == 1 || s.sysFun == 2) {
        k = d % 2;
    }
    cycle.detectMask[k] = 0;
    if (m_s.io) {
        if (k == last && !s.isNG1CutT && !s.isNG1Pulse)
            m_s.io->setOut(0, true);
        else if (k == 0 && !s.isNG0NoCut && !s.isNG0Pulse && !s.isNG0CutT)
            m_s.io->setOut(1, true);
        m_s.io->flashOut();
    }
    const bool enabled = detectEnabled(d);
    for (int i = 0; i < m_views.size(); ++i) {
        if (m_views[i]->passed() || !enabled)
            continue;
        cycle.detectMask[k] |= 1 << i;
        if (cycle.imageState[i][d] == 3)
            cycle.imageState[i][d] = 7;
    }
    for (int j = 0; j < m_views.size(); ++j)
        if (enabled && !m_views[j]->detectHandled(d) && !m_views[j]->passed())
            cycle.RunAlgorithm(j, d);
    cycle.clearFlag = 1;
    cycle.CheckNG(true);
    if (remembered >= 0 && remembered < m_views.size()) {
        if (screenState() != 2) {
            gSource = SourceNone;
            return;
        }
        if (gSource != SourceLive)
            return;
        moveToNextFailedCamera(remembered);
    }
    if (screenState() != 2)
        gSource = SourceNone;
}

void DrawROIWidget::notCheckcur()
{
    if (deferred([this] { notCheckcur(); }))
        return;
    if (!m_s.cycle)
        return;
    MouldCycle& cycle = *m_s.cycle;
    SlotSaveData();
    gSource = SourceNone;
    cycle.ResetRun();
    const int d = alarmDetect();
    for (int c = 0; c < m_views.size(); ++c)
        if (cycle.imageState[c][d] == 3)
            cycle.imageState[c][d] = 4;
    cycle.clearFlag = 1;
    cycle.CheckNG(true);
    record(lanStr(103), QStringLiteral("run"));
}

void DrawROIWidget::SlotIgnoreAlarmPoint()
{
    if (deferred([this] { SlotIgnoreAlarmPoint(); }))
        return;
    // Marking failure pixels as ignored changes what is judged for good: the
    // same right as adjusting the areas.
    if (!allowed(kAdjustArea))
        return;
    CammerWidget* v = currentView();
    if (!v || v->passed()) {
        tell(lanStr(107));
        return;
    }
    if (!ask(lanStr(113)))
        return;
    v = currentView();
    if (!v)
        return;
    record(lanStr(114).arg(v->cameraIndex + 1), QStringLiteral("operate"));
    const int d = alarmDetect();
    const int limit = liveSettings().ignoreArea;
    const QVector<int> skipped = v->MergeAlarmPoints(d, limit);
    for (int i = 0; i < skipped.size(); ++i)
        warn(lanStr(115).arg(limit));
    v->update();
    v->SaveIgnorePoint(d);
    train({TrainJob{v, {}, {d}}});
}

void DrawROIWidget::SlotDeleteIgnorePoint()
{
    if (deferred([this] { SlotDeleteIgnorePoint(); }))
        return;
    if (!singleCameraShown())
        return;
    if (!ask(lanStr(116)))
        return;
    CammerWidget* v = currentView();
    if (!v)
        return;
    record(lanStr(117).arg(v->cameraIndex + 1), QStringLiteral("operate"));
    const int d = editDetect();
    v->clearIgnoreMask(d);
    v->update();
    v->SaveIgnorePoint(d);
    train({TrainJob{v, {}, {d}}});
}
