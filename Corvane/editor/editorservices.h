#pragma once
// What the ROI editor panel and the alarm bar need around them: the main
// window's screens and boxes (DrawROIWindow), the trainer that re-trains the
// recognisers after a commit (EditorTrainer), the store thread that writes
// what the panel and the views change (EditorStoreThread), and the services
// the panel is built with (DrawROIServices). The main window fills them in; tests use the
// defaults or recording stand-ins.

#include "storethread.h"

#include <QFuture>
#include <QList>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QVector>

#include <functional>
#include <memory>

class CammerWidget;
class CycleIO;
class CyclePermissions;
class CyclePlatform;
class MouldCycle;
class QWidget;

// The main window as the editor panel sees it. The defaults change nothing
// on screen, so the panel runs without a main window.
class DrawROIWindow
{
public:
    virtual ~DrawROIWindow();
    // RiDoWizard::showhideVersion / showhideHelp / MScaleSetToMin.
    virtual void showhideVersion(bool visible) { Q_UNUSED(visible) }
    virtual void showhideHelp(bool visible) { Q_UNUSED(visible) }
    virtual void MScaleSetToMin() {}
    // The I/O status strip and the main button bar.
    virtual void setIoStatusVisible(bool visible) { Q_UNUSED(visible) }
    virtual void setButtonBarVisible(bool visible) { Q_UNUSED(visible) }
    // Return from template training (RiDoWizard::BackTrain).
    virtual void BackTrain() {}
    virtual void repaintWindow() {}
    // The folder of the stored OK (kind 1) or NG (kind 0) pictures of a
    // camera and detect (from 0); default "./alarmimage/camera<c>/detect<d>/<OK|NG>".
    virtual QString alarmDir(int camera, int detect, int kind) const;
    // A message in the shared message box (modal), a question in the shared
    // choice box (true: confirmed). Default: gpWarnBox / gpChooseBox.
    virtual void warn(const QString& text);
    virtual bool ask(const QString& text);
    // Hides the on-screen numeric pad and keyboard.
    virtual void hidePads();
};

// One camera's training after a commit or an alarm operation.
struct TrainJob
{
    CammerWidget* view = nullptr;
    QVector<int> shapeDetects; // position models built first (CreateShape)
    QVector<int> trainDetects; // then these detects trained (VarTrain)
};

// Trains the recognisers of cameras whose ROIs, templates or ignore points
// changed. The default trains each camera on the global thread pool, the
// cameras side by side, and waits for the end behind the busy indicator
// (CComp_DiaWait), so the GUI thread keeps running. From start() until its
// training has ended, a view's recogniser lock is held: the view judges no
// detect with a set that its models do not match yet.
class EditorTrainer
{
public:
    virtual ~EditorTrainer();
    // Takes the view's recogniser lock (waiting while an earlier training or
    // a judgement of it runs; the GUI thread handles events meanwhile, since a
    // judgement gives the lock back there), runs `prepare` on the calling
    // thread (the saved set changes there), then trains on a worker, which
    // gives the lock back.
    virtual void start(const TrainJob& job, const std::function<void()>& prepare = {});
    // Returns when every started training has ended; the busy indicator is
    // shown while any still runs.
    virtual void finish(QWidget* parent);
    // One job on the calling thread, without the lock.
    static void runJob(const TrainJob& job);

private:
    QList<QFuture<void>> m_running;
};

// The editor's store thread: every write the panel and the views start
// (templates and their pictures, ignore masks, the ROI sets of a commit and
// the removal of template files) goes through it (see StoreThread).
class EditorStoreThread : public StoreThread
{
public:
    static constexpr qint64 kMaxBytes = 128 * 1024 * 1024;

    EditorStoreThread() : StoreThread("editor-store", kMaxBytes) {}
};

struct DrawROIServices
{
    // The mould-cycle engine: its state (screenState, curDetect, imageState,
    // detectMask, remainingDelay, clearFlag) and operations (RunAlgorithm,
    // CheckNG, ResetRun). Required.
    MouldCycle* cycle = nullptr;
    // The outputs (switch, publish). Required for the alarm operations.
    CycleIO* io = nullptr;
    // Rights of guarded operations; null: every operation is allowed.
    CyclePermissions* perms = nullptr;
    // Template-list synchronisation with the platform link; null: none.
    CyclePlatform* platform = nullptr;
    // The main window; null: the plain DrawROIWindow.
    DrawROIWindow* window = nullptr;
    // The trainer; null: the plain EditorTrainer.
    EditorTrainer* trainer = nullptr;
};
