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
    void Run() { m_cycle->Run(); }
    void TimerUp(int detect) { m_cycle->TimerUp(detect); }
    void RunAlgorithm(int camera, int detect) { m_cycle->RunAlgorithm(camera, detect); }
    void CheckNG(bool isClearNG) { m_cycle->CheckNG(isClearNG); }
    void ReCheck() { m_cycle->ReCheck(); }
    void SlotClearNGAlarm() { m_cycle->SlotClearNGAlarm(); }
    void ResetRun() { m_cycle->ResetRun(); }
    void mulitOutputInit() { m_cycle->mulitOutputInit(); }
    void CountRead() { m_cycle->CountRead(); }
    void CountWrite() { m_cycle->CountWrite(); }
    void writeStatisticsToModbus() { m_cycle->writeStatisticsToModbus(); }
    void writeDetectResultToModbus() { m_cycle->writeDetectResultToModbus(); }
    void SlotModbusDataChange(QList<int> indexes) { m_cycle->SlotModbusDataChange(indexes); }
    void StartDetect() { m_cycle->StartDetect(); }
    void StopDetect() { m_cycle->StopDetect(); }
    void SetStopDetect() { m_cycle->SetStopDetect(); }
    void SlotStartStop() { m_cycle->SlotStartStop(); }
    void LostCamera() { m_cycle->LostCamera(); }
    bool CameraCheck() const { return m_cycle->CameraCheck(); }
    void CameraChangeTrig() { m_cycle->CameraChangeTrig(); }
    void SlotManualTrig(int detect) { m_cycle->SlotManualTrig(detect); }
    void SlotManualTrig0() { m_cycle->SlotManualTrig(0); }
    void SlotManualTrig1() { m_cycle->SlotManualTrig(1); }
    void CameraRestart() { m_cycle->CameraRestart(); }
    void CheckTemp() { m_cycle->CheckTemp(); }
    void CheckArea(bool unused = false) { m_cycle->CheckArea(unused); }
    void CheckInput(int input) { m_cycle->CheckInput(input); }
    int realyDetect(int slot) const { return m_cycle->realyDetect(slot); }
    void InCheck() { m_cycle->InCheck(); }
    void AddStatistics() { m_cycle->AddStatistics(); }
    void OutTimerOutNG() { m_cycle->OutTimerOutNG(); }
    void OutTimerNotAllowClose() { m_cycle->OutTimerNotAllowClose(); }
    void OutTimerNotAllowThimble() { m_cycle->OutTimerNotAllowThimble(); }
    void OutTimerSysFunc4Output() { m_cycle->OutTimerSysFunc4Output(); }
    void OutTimerReserveOutput() { m_cycle->OutTimerReserveOutput(); }
    void SlotTimerDelayOutput3() { m_cycle->SlotTimerDelayOutput3(); }
    // The countdown and input-check slots by index (the engine's timers call
    // TimerUp and CheckInput themselves; the input-check slots are not connected).
    void TimerUp0() { TimerUp(0); }
    void TimerUp1() { TimerUp(1); }
    void TimerUp2() { TimerUp(2); }
    void TimerUp3() { TimerUp(3); }
    void TimerUp4() { TimerUp(4); }
    void TimerUp5() { TimerUp(5); }
    void TimerUp6() { TimerUp(6); }
    void TimerUp7() { TimerUp(7); }
    void TimerCheckInput0() { CheckInput(0); }
    void TimerCheckInput1() { CheckInput(1); }
    void TimerCheckInput2() { CheckInput(2); }
    void TimerCheckInput3() { CheckInput(3); }
    void TimerCheckInput4() { CheckInput(4); }
    void TimerCheckInput5() { CheckInput(5); }
    void TimerCheckInput6() { CheckInput(6); }
    void TimerCheckInput7() { CheckInput(7); }
    // Before a restart or power-off: the counters go to the disk (the window
    // adds its own files).
    void FLushAll() { m_cycle->CountWrite(); }
    void SlotResetAlarm() { m_cycle->SlotResetAlarm(); }

signals:
    void sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect);

private:
    std::unique_ptr<MouldCycle> m_cycle;
};

extern RiDoWizard* gpWin;
