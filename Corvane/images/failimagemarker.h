#pragma once
// The cycle engine's hand-over of rendered fail images to the writer: the
// flags are set under pMutexSaveFail, by the rule the writer relies on: an NG
// image only while gPicNumNG is at least 1, an OK image only while the folder
// it goes to has a limit of at least 1 (the NG folder when its NG image is
// marked beside it, else the OK folder). An NG image left unmarked releases
// the failing-ROI number its view noted, so it names no later image. An
// alarm's NG image is marked for the writer when the alarm is raised and
// again, stamped, when it is cleared (failimages.h, FailImageFlag). Each
// image notes the cycle's reports made so far: its file is handed over after
// them, and the wall-clock time it was marked: the failure's time, which
// names its file (a clearing keeps the time of its alarm).

#include "cycleservices.h"

#include <functional>

class FailImageMarker : public CycleImages
{
public:
    // The wall clock in ms since the epoch; the system's when none is given.
    using Clock = std::function<qint64()>;
    explicit FailImageMarker(Clock now = Clock());

    // The NG picture still waiting in the buffer is set aside for the writer
    // (failimages.h); one the full queue cannot take is dropped and logged.
    void beforeNgRender(int camera, int detect) override;
    void setPending(int camera, int detect, bool ok, bool ng) override;
    void setAlarmPending(int camera, int detect) override;
    void setAlarmCleared(int camera, int detect, bool ok) override;

private:
    void mark(int camera, int detect, bool ok, bool ng, char ngFlag) const;

    Clock m_now;
};
