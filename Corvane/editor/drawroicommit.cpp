// The editor's commit: the edit copies become the saved sets, with one
// question, the change records and the re-training of every camera whose
// ROIs or templates changed.
//
// The GUI thread never waits for the disk: a committed set is in force at
// once (judged and trained from now on), and a copy of it is stored into
// PARAM.db by the editor's store thread. Its change records are handed to
// the record writer at once, in their place among the other records, and
// written only once the set is stored. The notice says that the sets are
// being saved and then whether the disk took them. A set the disk refused
// stays in force; the next commit stores it again, with its records. The
// training runs on workers while the GUI thread handles timers, painting
// and queued calls (user input waits); the views' recogniser locks keep a
// camera from being judged between its new set and the end of its training.

#include "drawroiwidget.h"

#include "cammerwidget.h"
#include "lanstr.h"
#include "parametermanager.h"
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

// What the store of one set holds back in memory: its copy touches only the
// pages of the ROIs in use, far less than the whole record.
constexpr qint64 kSetBytes = 1024 * 1024;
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
    QSet<int> committed;
    if (!changed.isEmpty() && ask(lanStr(72))) {
        for (CammerWidget* v : changed) {
            commitCamera(v);
            committed << v->cameraIndex;
        }
    }
    // sets in force that the disk refused before: stored again
    for (CammerWidget* v : m_views)
        if (v->savedSet && m_unsavedSets.contains(v->cameraIndex) && !committed.contains(v->cameraIndex))
            storeSet(v, std::shared_ptr<CammerSingleton>(new CammerSingleton(*v->savedSet)), {});
    // cameras whose templates changed
    for (CammerWidget* v : m_views) {
        const int c = v->cameraIndex;
        if (c < 0 || c >= 8 || !m_retrain[c])
            continue;
        m_retrain[c] = 0;
        m_s.trainer->start(TrainJob{v, {}, enabledDetects()});
    }
    m_s.trainer->finish(this);
}

// The edit copy of one camera is in force at once and trained; its store
// and records go to the threads that write them.
void DrawROIWidget::commitCamera(CammerWidget* v)
{
    CammerSingleton& saved = *v->savedSet;
    const CammerSingleton& edited = *v->editSet;
    RoiChangeRecords changes;
    if (gDNum >= 1)
        changes = roiChangeRecords(saved, edited, v->cameraIndex, gDNum, liveSettings().sysFun);
    // The copy both the store and the saved set take: the edit copy may
    // change again before either has.
    const std::shared_ptr<CammerSingleton> set(new CammerSingleton(edited));
    // Handed over before the training starts, which may wait for a
    // judgement of the view.
    storeSet(v, set, changes.texts);
    const int c = v->cameraIndex;
    if (c >= 0 && c < 8)
        m_retrain[c] = 0;
    TrainJob job{v, changes.positionTouched ? enabledDetects() : QVector<int>(), enabledDetects()};
    m_s.trainer->start(job, [v, &saved, set] {
        saved = *set;
        v->RestorMask();
    });
}

// Stores one camera's set on the store thread; its change records (and
// those of an earlier store the disk refused) stand once it is stored.
void DrawROIWidget::storeSet(CammerWidget* v, const std::shared_ptr<CammerSingleton>& set,
                             const QStringList& records)
{
    const int c = v->cameraIndex;
    const QStringList texts = m_unsavedRecords.take(c) + records;
    const auto gate = std::make_shared<RecordGate>();
    const auto decider = std::make_shared<RecordGate::Decider>(gate);
    if (!texts.isEmpty())
        ParameterManager::getInstance()->PostRunRecordWhen(texts, QStringLiteral("set"), gate);
    storeWrite(
        SaveNotice::AreaSettings, kSetBytes,
        [set, decider] {
            const bool stored = set->SaveDatatoDB();
            decider->decide(stored);
            return stored;
        },
        [this, c, texts](bool stored) { setStored(c, stored, texts); }, lanStr(715).arg(c + 1));
}

void DrawROIWidget::setStored(int camera, bool stored, const QStringList& records)
{
    if (stored) {
        m_unsavedSets.remove(camera);
        // the records of an earlier store the disk refused, stored with this one
        const QStringList earlier = m_unsavedRecords.take(camera);
        if (!earlier.isEmpty())
            ParameterManager::getInstance()->InsertRunRecord(earlier, QStringLiteral("set"));
        return;
    }
    qWarning() << "camera" << camera + 1
               << ": ROI set not stored; it is in force until a restart, the next commit stores it again";
    m_unsavedSets << camera;
    m_unsavedRecords[camera] = m_unsavedRecords.value(camera) + records;
}
