#pragma once
// The statistics steps of the main window's construction in one call: the
// model is initialised with the live group and detect count (and the counter
// writer's thread, which then writes the running day), its minute save or
// check follows the statistics switch, the screen is created with the detect tab
// names of the I/O mode, and model, screen and the window's record signal are
// connected. The window shows the export progress through a callback.
//
// Only the window's record signal counts: the cycle engine's statistics
// service (CycleServices::stats) must stay null, or every detect would be
// counted twice.

#include <QJsonObject>
#include <QString>
#include <QStringList>

#include <functional>

class QObject;
class QThread;
class ResStatisticsParam;
class StatisticsWidget;

struct StatisticsWiring
{
    // Emits sendRecord(int detect, int hour, QList<bool> cameraOK, bool lastDetect)
    // on the GUI thread: the main window (RiDoWizard), or any stand-in.
    QObject* recordSource = nullptr;
    QString groupName;          // WizardPara::getCurGroupName() of the live record
    int detectCount = 2;        // gDNum
    int ioMode = 0;             // the I/O mode in effect ("sysFun" as loaded)
    bool useStatistics = false; // "isUseStatistics" != 0
    // The counter writer's thread, which then writes the running day with
    // the counters; null: the model's own worker thread and minute save.
    QThread* writerThread = nullptr;
    // The running day of a counter journal that could not be written again
    // at the start (ResStatisticsParam::init).
    QJsonObject journalDay;
    // Sets the main window's status text (bottom right); "" clears it.
    std::function<void(const QString&)> setStatusText;
};

struct StatisticsWired
{
    ResStatisticsParam* model = nullptr;
    StatisticsWidget* screen = nullptr;
    bool recordConnected = false; // the source has the sendRecord signal
};

// The connections between model and screen (part of wireStatistics).
void connectStatisticsScreen(ResStatisticsParam* model, StatisticsWidget* screen);

// Call once, in the main window's constructor (GUI thread), after numCamera
// and gDNum are set.
StatisticsWired wireStatistics(const StatisticsWiring& w);

// The detect tab names: "All detect", then one name per detect by I/O mode
// (0: products/cavities, 1 and 2: the two-mould names, otherwise ordinals).
QStringList statisticsDetectNames(int ioMode, int detectCount);

// The status text while an export runs: the share done in whole per cent;
// an export without day files (total 0) shows 0 %.
QString statisticsExportProgressText(int total, int done);
