#pragma once
// The monitor's Modbus register map over the server's two banks: what the
// cycle publishes in the read bank and what a client may command through the
// write bank. A 32-bit value takes two registers, high word first.

#include <QList>

class CycleRegisters;
class CycleView;
struct ProductionCounts;

class CycleRegisterMap
{
public:
    // ---- read bank
    static constexpr int kRunState = 0;        // 1 detecting, 0 stopped or the board's link lost
    static constexpr int kAlarm = 1;           // 0 none, else the failed detect from 1
    static constexpr int kGroup = 2;           // current parameter group
    static constexpr int kFirstOutput = 10;    // 10..17: outputs 1..8
    static constexpr int kCyclesJudged = 50;   // 32-bit: the largest per-camera cycle count
    static constexpr int kCyclesFailed = 52;   // 32-bit: cycles in which any camera failed
    static constexpr int kCyclesGood = 54;     // 32-bit: the difference
    static constexpr int kFirstCamera = 56;    // per camera 6 registers: judged, failed, good
    static constexpr int kCameraStride = 6;
    static constexpr int kResult = 150;        // 1 pass, 2 fail: overall, all areas, third flag
    static constexpr int kFirstCameraResult = 153; // per camera 3 registers
    static constexpr int kFirstRoiResult = 250;    // per camera 50 ROI registers
    static constexpr int kRoiBlock = 50;
    // ---- write bank (client commands)
    static constexpr int kClearCounters = 0;
    static constexpr int kSwitchGroup = 1;
    static constexpr int kFirstVirtualInput = 10; // 10..19: inputs 1..10
    static constexpr int kVirtualInputs = 10;

    explicit CycleRegisterMap(CycleRegisters* regs = nullptr) : m_regs(regs) {}
    void setRegisters(CycleRegisters* regs) { m_regs = regs; }

    // Register 0 reads 1 while detection runs and the board's link is up.
    void writeRunState(bool running);
    void setBoardLinkLost(bool lost);
    void writeAlarm(int value);
    void writeGroup(int index);
    // Registers 10..17 from bits 0..7 of the published output mask.
    void writeOutputs(int mask);
    // The per-camera cycle counts of the first `cameras` cameras, then the
    // machine-wide ones.
    void writeStatistics(const ProductionCounts& counts, int cameras);
    // Every view's results and the ROI results of the detect, then the
    // overall flags.
    void writeDetectResults(const QList<CycleView*>& views, int detect);
    // A value a client wrote into the write bank.
    unsigned short written(int reg) const;

private:
    void write32(int reg, long long value);

    void publishRunState();

    CycleRegisters* m_regs;
    bool m_running = false;
    bool m_boardLinkLost = false;
};
