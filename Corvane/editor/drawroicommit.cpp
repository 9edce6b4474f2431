// The editor's commit: the edit copies become the saved sets, with one
// question, the change records and the re-training of every camera whose
// ROIs or templates changed.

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
    QVector<TrainJob> jobs;
    QList<int> failed;
    if (!changed.isEmpty() && ask(lanStr(72))) {
        for (CammerWidget* v : changed)
            if (!commitCamera(v, jobs))
                failed << v->cameraIndex;
    }
    if (!failed.isEmpty())
        reportStoreFailure(failed);
    for (CammerWidget* v : m_views) {
        const int c = v->cameraIndex;
        if (c < 0 || c >= 8 || !m_retrain[c])
            continue;
        m_retrain[c] = 0;
        TrainJob* job = nullptr;
        for (TrainJob& j : jobs)
            if (j.view == v)
                job = &j;
        if (!job) {
            jobs << TrainJob{v, {}, {}};
            job = &jobs.last();
        }
        job->trainDetects = enabledDetects();
    }
    train(jobs);
}

// Stores the edit copy of one camera first; only a stored set replaces the
// saved set, is recorded and is marked for training.
bool DrawROIWidget::commitCamera(CammerWidget* v, QVector<TrainJob>& jobs)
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
    saved = edited;
    v->RestorMask();
    records(changes.texts, QStringLiteral("set"));
    setRetrainMark(v->cameraIndex);
    if (changes.positionTouched)
        jobs << TrainJob{v, enabledDetects(), {}};
    return true;
}

void DrawROIWidget::reportStoreFailure(const QList<int>& cameras)
{
    QStringList numbers;
    for (int c : cameras)
        numbers << QString::number(c + 1);
    warn(tr("相机%1的区域参数保存失败，修改未生效！").arg(numbers.join(QLatin1Char(','))));
}
