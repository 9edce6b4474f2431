#pragma once
// The cycle engine's hand-over of rendered fail images to the writer, under
// pMutexSaveFail. A failure's NG picture leaves its buffer at once, as a
// picture of its own in the writer's queue (failimages.h), named at the
// moment the cycle decided the failure; an alarm's buffer is copied instead,
// and kept for the clearing's stamp, which is queued as that failure's
// clearing and so goes over the file its picture took. OK pictures wait in their buffers. The
// rule the writer relies on: an NG picture only while gPicNumNG is at least
// 1, an OK picture only while the folder it goes to has a limit of at least
// 1 (the NG folder beside its failure's picture, else the OK folder). An NG
// image that is not handed over releases the failing-ROI number its view
// noted, so it names no later picture. Each picture notes the cycle's
// reports made so far: its file is handed over after them. A picture the
// full queue cannot take is dropped and logged.

#include "cycleservices.h"

class FailImageMarker : public CycleImages
{
public:
    void setPending(int camera, int detect, bool ok, bool ng, qint64 at) override;
    void setAlarmPending(int camera, int detect, qint64 at) override;
    void setAlarmCleared(int camera, int detect, bool ok, qint64 at) override;

private:
    void markOk(int camera, int detect, qint64 at) const;
};
