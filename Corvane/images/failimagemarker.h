#pragma once
// The cycle engine's hand-over of rendered fail images to the writer: the
// flags are set under pMutexSaveFail, by the rule the writer relies on: an NG
// image only while gPicNumNG is at least 1, an OK image only while the folder
// it goes to has a limit of at least 1 (the NG folder when its NG image is
// marked beside it, else the OK folder). An NG image left unmarked releases
// the failing-ROI number its view noted, so it names no later image.

#include "cycleservices.h"

class FailImageMarker : public CycleImages
{
public:
    void setPending(int camera, int detect, bool ok, bool ng) override;
};
