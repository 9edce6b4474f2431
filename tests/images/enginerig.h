#pragma once
// A headless mould cycle (the cycle tests' fakes on a virtual clock) whose
// views render known colours into the fail-image buffers, as the camera views
// do, and whose image service is the real hand-over to the writer.

#include "cyclesim.h"
#include "failimagemarker.h"
#include "imagetestutil.h"

// A view that renders its judged frame as a plain colour: red for the NG slot,
// green for the OK slot, with ROI 2 as the first failing one; the stamp of a
// clearing turns the image in its buffer blue (nothing without a buffer, as
// the camera view's stamp). A render may take time on the clock given: a
// busy machine's.
class RenderingView : public FakeView
{
public:
    RenderingView(int id, QSize size) : FakeView(id), m_size(size) {}
    void saveFailImage(int d, int slot) override
    {
        FakeView::saveFailImage(d, slot);
        imagetest::renderSlot(m_id, d, slot, m_size, slot == 0 ? kNgColour : kOkColour, slot == 0 ? 2 : 0);
        if (clock)
            clock->m_now += renderMs;
    }
    void updateFailImage(int d, int slot) override
    {
        FakeView::updateFailImage(d, slot);
        QMutexLocker lock(pMutexSaveFail);
        const int i = failImageIndex(m_id, d, slot);
        if (i >= 0 && gpFailImage[i])
            std::fill_n(reinterpret_cast<quint32*>(gpFailImage[i]), gFailImageBytes[i] / 4,
                        quint32(0xff000000u | kStampColour));
    }
    static constexpr QRgb kNgColour = 0xd02020;
    static constexpr QRgb kOkColour = 0x20c040;
    static constexpr QRgb kStampColour = 0x2040d0;
    VirtualClock* clock = nullptr;
    qint64 renderMs = 0;

private:
    QSize m_size;
};

class EngineRig : public VirtualEngine
{
public:
    EngineRig(int cameras, QSize frame, const QString& countFile)
    {
        CycleServices s = services();
        s.images = &marker;
        build(s);
        QList<CycleView*> vs;
        for (int c = 0; c < cameras; ++c) {
            views.emplace_back(new RenderingView(c, frame));
            vs << views.back().get();
        }
        cycle->setViews(vs);
        cycle->setCountFile(countFile);
        cycle->start();
    }
    ~EngineRig() { endEngine(); }

    // One cycle of I/O mode 0 whose cavity check (detect 2) fails on camera 1
    // with the NG pulse set: the NG image of detect 2 is handed over at once.
    void failCavityCheck(qint64 at) { mouldOpening(at, 1); }
    // The same cycle failing its product check (detect 1) instead.
    void failProductCheck(qint64 at) { mouldOpening(at, 0); }
    // A mould opening at `at` on the virtual clock whose detect fails (-1:
    // none), and the 8 s after it.
    void mouldOpening(qint64 at, int failingDetect)
    {
        if (failingDetect >= 0)
            views[0]->failQueue[failingDetect].push_back(true);
        clock.advanceTo(at);
        io.setInput(1, 1);
        clock.advanceTo(at + 200);
        io.setInput(1, 0);
        clock.advanceTo(at + 8000);
    }
    // The alarm bar's re-check at `at`, finding a good part: as the bar
    // marks the pictures of the alarm's detect.
    void recheckGood(qint64 at)
    {
        clock.advanceTo(at);
        for (size_t c = 0; c < views.size(); ++c)
            if (cycle->imageState[c][cycle->curDetect] == 3)
                cycle->imageState[c][cycle->curDetect] = 7;
        cycle->ReCheck();
    }
    // Each time register 1 showed an alarm, in order: the wall clock of the
    // virtual clock then (ms since the epoch) and the alarm (the detect from 1).
    QList<QPair<qint64, int>> alarmsShown() const
    {
        QList<QPair<qint64, int>> out;
        for (const auto& change : regs.reg1Log)
            if (change.second.second != 0)
                out << qMakePair(clock.m_epoch.addMSecs(change.first).toMSecsSinceEpoch(), change.second.second);
        return out;
    }

    FailImageMarker marker;
    std::vector<std::unique_ptr<RenderingView>> views;
};

// Live settings for failCavityCheck without the NG pulse: the failure raises
// the alarm, which waits for the operator.
inline void cavityAlarmSettings(WizardPara& p, int numPicNG)
{
    p = WizardPara();
    p.sysFun = 0;
    p.isUse0 = 1;
    p.trigInDelay[0] = 10;
    p.trigInDelay[1] = 20;
    p.numPicNG = numPicNG;
    p.numPicOK = 0;
    p.CheckParamRange();
}

// Live settings for failCavityCheck: NG pulse on the cavity check, the given
// NG limit in the live record.
inline void cavityNgPulseSettings(WizardPara& p, int numPicNG)
{
    cavityAlarmSettings(p, numPicNG);
    p.isNG1Pulse = 1;
    p.pulse1 = 10;
    p.CheckParamRange();
}
