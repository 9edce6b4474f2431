#pragma once
// The one writer of what a power cut must not lose: the production counters
// ("count.ini") and, in the same turn, a companion store kept in step with
// them (the statistics' running day). A turn is handed over on the poster's
// thread with both snapshots taken in the same instant; the writer writes
// the turns one after another, in the order they came, on one thread for the
// whole process (the companion's own work is queued there too, so that it
// keeps that order). The sync alone takes 5 to 100 ms on the panel's flash,
// time in which the GUI thread must answer the next input edge.
//
// A turn not yet begun is replaced by a newer one for the same file (the
// counters only grow between two turns, so the newer one holds the older);
// a newer turn without a companion snapshot keeps the older one's. Each file
// is replaced whole (write, sync, rename). A turn with a companion is first
// written whole into a journal beside the counter file, then into both
// stores, and the journal is removed: a kill between the two stores leaves
// the journal, which the next start writes again (settleJournal), so the
// stores agree after any kill. The destructor writes what is left.
//
// Both files say which turn they hold (countstore.h): a number of the file's
// own, one more than the newest on the disk (or seen in a damaged file kept
// aside, countAbove), so that it counts on across restarts; the writer reads
// it before its first write of a file and writes nothing over a file it
// could not read whole. A journal is removed by the first
// turn that gets its counters and its companion's snapshot (or none waiting)
// on the disk; until then it is the newer of the two at a start.
//
// Every turn carries a number (post's answer); once it is on the disk (in the
// counter file or its journal) the writer says so with that number and the
// counters it holds, and only then may they be shown outside the process. A
// turn that reached neither is refused and kept: the next one that does holds
// its counts. A turn is begun once the writer takes it from the queue; until
// then (a refused one waiting for its next try too) it can be taken back,
// and then it never reaches the disk as it was (takeBack). A companion snapshot that was not written goes with the next
// turn that brings none of its own. What the counters report that must be on
// the disk before them (the pictures of the failures counted) is written
// first, in the same turn.
//
// Without a background thread (a virtual clock drives the cycle, nothing
// comes back through an event loop) every turn is written and confirmed
// before post() returns.
//
// The end of the program waits for the writer as "counter turns" (what it
// names is turns handed over and not on the disk, each holding every count
// made before it: turns, not counts), and for the companion's snapshots
// under the companion's name (writerregistry.h); a refused turn is tried
// again at once then.

#include "countstore.h"
#include "writerregistry.h"

#include <QJsonObject>

#include <functional>
#include <memory>

class QThread;

class CountWriter
{
public:
    // A store written in the same turn as the counters.
    struct Companion
    {
        // The store's name at the end of the program ("statistics"); empty:
        // not named there apart from the counters.
        QString name;
        // The store's content now, for the turn of that number (poster's
        // thread); empty: nothing changed.
        std::function<QJsonObject(quint64 turn)> snapshot;
        // Writes a snapshot (writer thread, or the start-up's for a turn a
        // kill cut short); false when it was not written.
        std::function<bool(const QJsonObject&)> write;
        // The turn confirmed on the disk, told on the poster's thread by the
        // report gate (reportgate.h), not by the writer: the snapshot of that
        // turn, or the last one before it, is on the disk (or, while the disk
        // refuses, the turn is counted in memory and the operator told).
        std::function<void(quint64 turn)> confirmed;
    };

    // A turn on the disk: its number and its counters.
    struct Written
    {
        quint64 turn = 0;
        ProductionCounts counts;
    };
    // Called on the writer's thread (without one, within post) for every
    // turn that reached the disk, in their order.
    using WrittenHandler = std::function<void(const Written&)>;
    // Called on the writer's thread (without one, within post) for a turn
    // that reached neither the counter file nor its journal, once it waits
    // again (or is held by a newer one waiting).
    using RefusedHandler = std::function<void(quint64 turn)>;
    // A written or refused handler replaced or cleared is neither running
    // nor called again once its setter returns (which waits for a call
    // under way, never for the disk): whoever set it may go then, though a
    // write the disk holds comes back later. The before-turn function and
    // the companion's may still be under way after the writer is gone (a
    // write the disk holds at the end): they reach only what lives for the
    // process.

    // How long a refused turn waits before it is tried again on its own.
    static constexpr int kRetryMs = 1000;
    // How long the last turns are waited for where the program ends or
    // restarts (a disk that hangs is not waited for longer).
    static constexpr int kStopWaitMs = 10000;

    explicit CountWriter(bool background = true);
    ~CountWriter();
    CountWriter(const CountWriter&) = delete;
    CountWriter& operator=(const CountWriter&) = delete;

    // Before the first post.
    void setCompanion(const Companion& companion);
    void setWrittenHandler(const WrittenHandler& handler);
    void setRefusedHandler(const RefusedHandler& handler);
    // What must be on the disk before the counters that report it; runs on
    // the writer's thread at the start of every turn.
    void setBeforeTurn(const std::function<void()>& before);
    // A turn: the counters given and the companion's snapshot taken now. The
    // turn's number; a waiting turn it replaces takes that number too. On
    // one thread, so that the numbers follow the turns' order.
    quint64 post(const QString& path, const ProductionCounts& counts);
    // The number of the last turn handed over (0: none); the next post's is
    // above it.
    quint64 lastPosted() const;
    // The turn of the file that waits (a refused one among them), when it
    // holds turn `from` (its number is `from` or later) and the writer has
    // not begun a turn of that number or later (one being written, or on
    // the disk): it takes these counts instead, and a new number, which is
    // answered; its companion snapshot stays. 0 otherwise: the outcome of
    // the turn begun is told as for any turn. `from` is not 0.
    quint64 takeBack(const QString& path, quint64 from, const ProductionCounts& counts);
    // Returns once every turn handed over so far has been tried (a refused
    // one stays for its next try), or after waitMs (-1: no limit) with a
    // warning, the disk hanging: the last turn that reached the disk. A try
    // that a bounded wait gave up on is not waited for again while the disk
    // still holds it (a warning says so).
    Written drain(int waitMs = -1);
    // Whether a refused turn waits for its next try.
    bool refusedWaiting() const;
    // Turns handed over and not on the disk yet (the one being written
    // among them), and of them those with a companion snapshot.
    qint64 heldTurns() const;
    qint64 heldCompanionSnapshots() const;
    // A turn of the file seen elsewhere (in a damaged file kept aside): the
    // next turn written for it goes above.
    void countAbove(const QString& path, quint64 turn);

    // The thread the writers write on, the same for the whole process.
    static QThread* thread();
    // At a start, before either store is read: a journal as new as the
    // counter file or newer (a turn a kill or a refusing disk cut short) is
    // written again, companion first, and removed; an older one, or one that
    // names no turn beside a whole counter file, is removed, never written.
    // Answers the companion's part of a journal that could not be written
    // again, or that stands beside a damaged counter file (empty otherwise):
    // the companion starts from it, and the journal stays for the counters'
    // read (readNewest), whose next turn writes it again. A damaged file is
    // left as it is for that read, which keeps it aside and counts its turn.
    static QJsonObject settleJournal(const QString& countPath,
                                     const std::function<bool(const QJsonObject&)>& writeCompanion);

private:
    struct Turn;
    struct Queue;

    // The end's wait: a refused turn is tried at once, then drain.
    bool drainForEnd(int waitMs);
    // A restart's wait for the turns up to a ticket (a turn number): a
    // refused turn is tried at once; Landed once a turn of that number or
    // later is on the disk (it holds the counts of those before), with its
    // companion snapshot when `companion`; Refused once a try comes back
    // refused meanwhile (or the companion's snapshot was not written).
    WriterRegistry::Came turnsDone(quint64 ticket, int waitMs, bool companion);
    // The registry's view of the writer under a name.
    WriterRegistry::Writer registryWriter(const QString& name, bool companion);

    std::shared_ptr<Queue> m_queue;
    bool m_background;
    WriterRegistry::Enrolment m_enrolment;
    WriterRegistry::Enrolment m_companionEnrolment;
};
