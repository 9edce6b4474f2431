#pragma once
// One ROI's published result of an evaluation, as the network services keep it
// in their per-cycle result cache under the key "<camera>;<detect>;<roi>".

#include "cammersingleton.h" // algorithm_param

#include <QMetaType>
#include <QString>
#include <QVector>

struct param_roi
{
    int cameraIndex = 0;  // 0-based
    int detectIndex = 0;  // 0-based
    int roiIndex = 0;     // 0-based
    int funcType = 0;     // 0..11
    int value = 0;        // measured value after the verdict
    QString funcName;     // display name of the function type
    QVector<algorithm_param> algParams;
    int result = 1;       // 1 pass, 0 fail
};
Q_DECLARE_METATYPE(param_roi)
