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
    // the file is read: every key there, each list eight whole numbers (one
    // outside 0..100000000 gives 0), each count a whole number; else the
    // counts are not whole: zeros, and what is wrong in `damage`.
    QVariantMap keys() const;
    static ProductionCounts fromKeys(const QVariantMap& keys, QString* damage);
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
// writes nothing and tells a missing file from one that could not be read,
// and both from one that was read but is not whole (damaged: empty, a key
// missing, a list that is not eight numbers, a turn that is no number or
// not below kTurnLimit), which is never taken as zeros in silence: a start
// keeps its bytes aside (keepAside) and counts on above its turn.
class CountStore
{
public:
    using ReadState = AtomicFile::ReadState;
    // Turns are whole numbers below 2^53, which a journal's JSON number holds
    // exactly; the writer never counts past the last of them.
    static constexpr quint64 kTurnLimit = quint64(1) << 53;

    // What a file holds: for Read its counters (see fromKeys) and its turn;
    // zeros otherwise.
    struct Reading
    {
        ReadState state = ReadState::Missing;
        ProductionCounts counts;
        // The turn the file names, a damaged file's too; 0 where it names
        // none (written before files held one) or none that is a turn.
        quint64 turn = 0;
        // The file names a turn (one written before turns names none).
        bool hasTurn = false;
        // The journal only: the companion's part of the turn.
        QJsonObject companion;
        // Read, but not whole: what is wrong with it (empty: nothing).
        QString damage;
        bool whole() const { return state == ReadState::Read && damage.isEmpty(); }
        bool damaged() const { return state == ReadState::Read && !damage.isEmpty(); }
    };

    // What a start finds in the two files.
    struct Newest
    {
        // Read when the counts could be told (from the newer whole file, or
        // zeros when neither is whole), Unreadable when either file is there
        // but could not be read (which is newer is not known then), Missing
        // when neither is there.
        ReadState state = ReadState::Missing;
        Reading reading;          // the newer whole one
        bool fromJournal = false; // that is the journal
        // What is wrong with a damaged file (empty: not damaged).
        QString fileDamage;
        QString journalDamage;
        bool damaged() const { return !fileDamage.isEmpty() || !journalDamage.isEmpty(); }
        // The highest turn either file names, a damaged one's included: the
        // next turn written goes above it.
        quint64 turnSeen = 0;
        // A file is damaged and neither is whole: the counts start from zero.
        bool countsLost() const { return state == ReadState::Read && damaged() && !reading.whole(); }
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

    // The journal (one written before turns names none).
    Reading readJournal() const;
    bool writeJournal(const ProductionCounts& counts, quint64 turn, const QJsonObject& companion) const;
    // Removes the journal; true when none is left.
    bool removeJournal() const;

    // The newer whole one of the two: by their turns, the journal when they
    // are equal (its companion's part may not be written yet); a journal
    // that names no turn never beats a whole file.
    Newest readNewest() const;
    // Keeps each damaged file of what readNewest found aside
    // (AtomicFile::setAsideDamaged), with a warning naming it and the name
    // it is kept under; false (logged) when one could not be, which then
    // stays as it was and is written over by nothing.
    bool keepAside(const Newest& found) const;

private:
    QString m_path;
};
