#pragma once
// The production counts of one day as plain value types: per parameter group,
// per camera (plus the all-camera row) and per detect (plus the whole-cycle
// row), 24 hour slots of OK and NG counts each, with shift totals that are
// recomputed, never stored.

#include <QList>
#include <QMetaType>
#include <QString>
#include <QVector>

constexpr int kHourSlots = 24;

// One shift total.
struct sCount
{
    int ng = 0;
    int ok = 0;
};

// One detect row: hour slots (index = hour slot) and the shift totals.
struct CountDetect
{
    int detectID = -1; // as read from a file; rows are identified by position
    QList<int> OK;
    QList<int> NG;
    sCount morning;
    sCount night;
    sCount day;
};

// One camera row: its whole-cycle row and one row per detect.
struct CountCamera
{
    int cameraID = -1; // as read from a file
    CountDetect total;
    QList<CountDetect> data;
};

// The counts of one parameter group in one production day.
struct CountGroup
{
    int morningStart = 8;
    int nightStart = 20;
    QString groupName = QStringLiteral("null");
    CountCamera total;        // the all-camera row
    QList<CountCamera> datas; // one row per camera, in camera order
};

// One production day: its date ("yyyy-MM-dd") and its groups in order of first use.
struct CountGroupList
{
    QString date;
    QVector<CountGroup> groups;
};

enum ShiftType { MorningShift = 0, NightShift = 1, WholeDay = 2 };

Q_DECLARE_METATYPE(CountGroup)

namespace CountRecords {

// Gives every hour list exactly 24 slots: short lists are padded with zeros,
// counts beyond the 24th slot are folded into slot 23, so no count is dropped.
void normaliseHours(QList<int>& hours);
void normaliseHours(CountDetect& row);
// Gives the camera row at least detects detect rows and every list 24 slots.
void normaliseCamera(CountCamera& row, int detects);
// The same for a group: at least cameras camera rows of at least detects detect rows.
void normaliseGroup(CountGroup& group, int cameras, int detects);

// Adds the slots of from into into, position by position (rows are extended).
void addDetect(CountDetect& into, const CountDetect& from);
void addCamera(CountCamera& into, const CountCamera& from);
void addGroup(CountGroup& into, const CountGroup& from);
// Merges two records of the same day: groups matched by name, their rows summed
// slot by slot; groups only in from are appended. The date of into is kept
// unless it is empty.
void addDay(CountGroupList& into, const CountGroupList& from);

} // namespace CountRecords
