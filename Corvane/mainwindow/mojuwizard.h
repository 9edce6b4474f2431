#pragma once
// The main window. The cycle names stay here as forwarders to the engine.

#include "mouldcycle.h"

#include <QWidget>

#include <memory>

// ---- the main window's cycle face ---------------------------------------------------
// The full window (screens, button bar, child dialogs) is built around this;
// the cycle names stay here as forwarders to the engine.
class RiDoWizard : public QWidget
{
    Q_OBJECT
public:
    explicit RiDoWizard(QWidget* parent = nullptr);
    ~RiDoWizard() override;

    // Builds the engine on the given services (the window's own pieces).
    MouldCycle* createCycle(const CycleServices& services);
    MouldCycle* cycle() const { return m_cycle.get(); }

public slots:
    // The cycle names other parts of the program call on the window: the
    // input handler (Run), the alarm bar and ROI editor (RunAlgorithm,
    // CheckNG, ResetRun), a camera view losing its camera (LostCamera), the
    // settings dialog, the HTTP API and shutdown (CountWrite, FLushAll) and
    // the main button bar (SlotStartStop, CameraChangeTrig, SlotManualTrig0/1).
    // The engine's own timers call the rest of the cycle directly.
    void Run() { m_cycle->Run(); }
    void RunAlgorithm(int camera, int detect) { m_cycle->RunAlgorithm(camera, detect); }
    void CheckNG(bool isClearNG) { m_cycle->CheckNG(isClearNG); }
    void ResetRun() { m_cycle->ResetRun(); }
    void LostCamera() { m_cycle->LostCamera(); }
    void CountWrite() { m_cycle->CountWrite(); }
    // Before a restart or power-off: the counters go to the disk (the window
    // adds its own files).
    void FLushAll() { m_cycle->CountWrite(); }
    void SlotStartStop() { m_cycle->SlotStartStop(); }
    void CameraChangeTrig() { m_cycle->CameraChangeTrig(); }
    void SlotManualTrig0() { m_cycle->SlotManualTrig(0); }
    void SlotManualTrig1() { m_cycle->SlotManualTrig(1); }

signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

private:
    std::unique_ptr<MouldCycle> m_cycle;
};

extern RiDoWizard* gpWin;
