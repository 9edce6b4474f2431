#pragma once
// The operation-log texts of an editor commit: for one camera, one text per
// ROI that was added, removed or changed between the saved set and the edit
// copy, each prefixed with the camera and the detect's caption. Pure: reads
// the two stores, the UI text table and nothing else.

#include <QString>
#include <QStringList>

class CammerSingleton;

struct RoiChangeRecords
{
    QStringList texts;
    // A position ROI was added, removed, changed or kept among the compared
    // detects: the position models must be built again.
    bool positionTouched = false;
};

// Compares detects 0 .. detects - 1 of `saved` (the set before the commit)
// and `edited`. `camera` counts from 0; `sysFun` picks the detect captions.
RoiChangeRecords roiChangeRecords(const CammerSingleton& saved, const CammerSingleton& edited, int camera,
                                  int detects, int sysFun);

// "Camera c, detect d" caption that starts every record.
QString roiRecordPrefix(int camera, int detect, int sysFun);
// Caption of a shape kind: rectangle, circle or polygon.
QString roiShapeCaption(int kind);
// What a new ROI of the edit copy does, for the added-ROI record.
QString newRoiDescription(const CammerSingleton& s, int detect, int roi);
