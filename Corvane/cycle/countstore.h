#pragma once
// The production counters as a value and their file "count.ini" (Qt INI
// format, general section): per camera the lists "list_allnum",
// "list_failnum", "list_allcyclenum", "list_failcyclenum" (8 entries,
// camera 1 first, written as ", "-separated numbers) and the two machine-wide
// counts "gSyncNGNum" and "gSyncNGcycleNum"; and "turn", see CountStore.

#include "atomicfile.h"

#include <QJsonObject>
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
    // Every counter of both added: counts made while the file could not be
    // read, on top of the file's once it is.
    ProductionCounts plus(const ProductionCounts& more) const;
    bool operator==(const ProductionCounts& o) const;
};

// "count.ini" and its journal "count.ini.journal" (a JSON object: "turn",
// "counts" with the six keys, "companion" with the store written in the same
// turn, see countwriter.h). Both say which turn of the writer they hold
// ("turn", counted on across restarts): the newer of the two holds the
// counts, and a journal older than the file is no longer needed. A read
// writes nothing and tells a missing file from one that could not be read.
class CountStore
{
public:
    using ReadState = AtomicFile::ReadState;

    // What a file holds: for Read its counters (a missing key gives 0, a
    // list entry outside 0..100000000 gives 0, entries past the eighth are
    // ignored; the two scalar counts are taken as read) and its turn (0 for a
    // file written before files held one); zeros otherwise.
    struct Reading
    {
        ReadState state = ReadState::Missing;
        ProductionCounts counts;
        quint64 turn = 0;
        // The journal only: the companion's part of the turn.
        QJsonObject companion;
        // The journal only: there, but no journal (cut or garbled).
        bool damaged = false;
    };

    explicit CountStore(const QString& path = QString());

    void setPath(const QString& path) { m_path = path; }
    QString path() const { return m_path; }
    static QString journalPath(const QString& countPath);
    QString journalPath() const { return journalPath(m_path); }

    // "count.ini".
    Reading read() const;
    // Replaces the file with the six keys and the turn, whole and synced
    // (atomicfile.h), so that the counters survive a power cut right after
    // the cycle. False (logged) when the file cannot be written; it is then
    // as it was.
    bool write(const ProductionCounts& counts, quint64 turn) const;

    // The journal.
    Reading readJournal() const;
    bool writeJournal(const ProductionCounts& counts, quint64 turn, const QJsonObject& companion) const;
    // A damaged journal is put aside ("….unreadable") and reported.
    void setJournalAside() const;
    // Removes the journal; true when none is left.
    bool removeJournal() const;

    // The newer of the two (the journal when the turns are equal: its
    // companion's part may not be written yet): Read when it could be told,
    // Unreadable when either file is there but could not be read (which is
    // newer is not known then), Missing when neither is there. fromJournal:
    // the journal it is.
    Reading readNewest(bool* fromJournal = nullptr) const;

private:
    QString m_path;
};
