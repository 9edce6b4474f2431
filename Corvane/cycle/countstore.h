#pragma once
// The production counters as a value and their file "count.ini" (Qt INI
// format, general section): per camera the lists "list_allnum",
// "list_failnum", "list_allcyclenum", "list_failcyclenum" (8 entries,
// camera 1 first, written as ", "-separated numbers) and the two machine-wide
// counts "gSyncNGNum" and "gSyncNGcycleNum".

#include <QString>
#include <QVariantMap>

// One snapshot of the production counters (the globals of cycleservices.h).
struct ProductionCounts
{
    int all[8] = {};        // detects judged per camera
    int fail[8] = {};       // detects failed per camera
    int allCycle[8] = {};   // cycles judged per camera
    int failCycle[8] = {};  // cycles failed per camera
    int syncNG = 0;         // detects whose overall result failed
    int syncNGCycle = 0;    // cycles in which any camera failed

    // The live counters, each read atomically.
    static ProductionCounts current();
    // Stores every counter into the live ones (atomic stores).
    void publish() const;
    // The counters last known to be on the disk (in "count.ini" or its
    // journal): the only ones shown outside the process (Modbus, the HTTP
    // API, the platform link, the screen's counts). Stored on the GUI thread
    // when the counter writer confirms a turn and when "count.ini" is read;
    // read anywhere, each counter atomically.
    static ProductionCounts written();
    void publishWritten() const;
    // The largest cycle count over all eight cameras.
    int maxAllCycle() const;
    // The counters under the six keys of "count.ini": each list as its eight
    // numbers in text, the two counts as numbers. fromKeys takes them back as
    // the file is read (a missing key gives 0, a list entry out of range 0).
    QVariantMap keys() const;
    static ProductionCounts fromKeys(const QVariantMap& keys);
    bool operator==(const ProductionCounts& o) const;
};

class CountStore
{
public:
    explicit CountStore(const QString& path = QString());

    void setPath(const QString& path) { m_path = path; }
    QString path() const { return m_path; }

    // The counters in the file: a missing file or key gives 0, a list entry
    // outside 0..100000000 gives 0, entries past the eighth are ignored; the
    // two scalar counts are taken as read.
    ProductionCounts read() const;
    // Replaces the file with the six keys, whole and synced (atomicfile.h),
    // so that the counters survive a power cut right after the cycle. False
    // (logged) when the file cannot be written; it is then as it was.
    bool write(const ProductionCounts& counts) const;

private:
    QString m_path;
};
