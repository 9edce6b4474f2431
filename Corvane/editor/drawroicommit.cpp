// The editor's commit: the edit copies become the saved sets, with one
// question, the change records and the re-training of every camera whose
// ROIs or templates changed.
//
// Each camera is committed in one step on the GUI thread (store, copy,
// training started); timers and painting get through between the cameras,
// and the training runs on workers, so that a commit of many cameras never
// holds the GUI thread for long. The views' recogniser locks keep a camera
// from being judged between its new set and the end of its training.

#include "drawroiwidget.h"

#include "cammerwidget.h"
#include "lanstr.h"
#include "roichangerecords.h"
#include "roieditor.h"
#include "wizardpara.h"

#include <QDebug>

namespace {
QVector<int> enabledDetects()
{
    QVector<int> out;
    const WizardPara& s = liveSettings();
    for (int d = 0; d < gDNum && d < CAMMER_DETECTS; ++d)
        if (s.detectEnable[d])
            out << d;
    return out;
}
} // namespace

void DrawROIWidget::SlotSaveData()
{
    if (deferred([this] { SlotSaveData(); }))
        return;
    if (m_views.isEmpty())
        return;
    // Only what is stored and judged counts: a ROI that was only selected or
    // looked at asks nothing and trains nothing.
    QList<CammerWidget*> changed;
    for (CammerWidget* v : m_views)
        if (v->savedSet && v->editSet && !sameRois(*v->savedSet, *v->editSet))
            changed << v;
    Nested nested(this);
    QStringList texts;
    QList<int> failed;
    if (!changed.isEmpty() && ask(lanStr(72))) {
        for (int i = 0; i < changed.size(); ++i) {
            if (i > 0)
                letEventsThrough();
            if (!commitCamera(changed[i], texts))
                failed << changed[i]->cameraIndex;
        }
        records(texts, QStringLiteral("set"));
    }
    if (!failed.isEmpty())
        reportStoreFailure(failed);
    // cameras whose templates changed, and committed cameras not started yet
    for (CammerWidget* v : m_views) {
        const int c = v->cameraIndex;
        if (c < 0 || c >= 8 || !m_retrain[c])
            continue;
        m_retrain[c] = 0;
        m_s.trainer->start(TrainJob{v, {}, enabledDetects()});
    }
    m_s.trainer->finish(this);
}

// Stores the edit copy of one camera first: only a stored set replaces the
// saved set, is recorded and is trained.
bool DrawROIWidget::commitCamera(CammerWidget* v, QStringList& texts)
{
    CammerSingleton& saved = *v->savedSet;
    CammerSingleton& edited = *v->editSet;
    RoiChangeRecords changes;
    if (gDNum >= 1)
        changes = roiChangeRecords(saved, edited, v->cameraIndex, gDNum, liveSettings().sysFun);
    if (!edited.SaveDatatoDB()) {
        qWarning() << "camera" << v->cameraIndex + 1 << ": ROI set not stored; the saved set stays as it was";
        return false;
    }
    texts += changes.texts;
    const int c = v->cameraIndex;
    if (c >= 0 && c < 8)
        m_retrain[c] = 0;
    TrainJob job{v, changes.positionTouched ? enabledDetects() : QVector<int>(), enabledDetects()};
    m_s.trainer->start(job, [v, &saved, &edited] {
        saved = edited;
        v->RestorMask();
    });
    return true;
}

void DrawROIWidget::reportStoreFailure(const QList<int>& cameras)
{
    QStringList numbers;
    for (int c : cameras)
        numbers << QString::number(c + 1);
    warn(tr("相机%1的区域参数保存失败，修改未生效！").arg(numbers.join(QLatin1Char(','))));
}
