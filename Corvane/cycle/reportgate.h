#pragma once
// The gate between what the cycle counts and what it tells outside the
// process. The rules, all of them here:
//
// - The alarm state never waits for the disk: the board's outputs, Modbus
//   register 1, the run and detect status the HTTP API tells and the
//   per-camera results go out the moment the cycle decides them. Nothing
//   here holds them.
// - The counts go to the counter writer at the end of the judgement that
//   made them (a clear is such a turn too); nobody on the GUI thread waits
//   for it. The counts shown outside (the count registers, the API, the
//   screen's counts) are those of the last turn the writer confirmed: a turn
//   is confirmed once it is in the counter file or in its journal alone
//   (countwriter.h). The reports (the platform link's cycle records and
//   alarm timings) made while a turn is on its way are held and go out, in
//   their order, once it is confirmed; those made during a judgement wait
//   for the end of its batch, whose counts are then handed over. A store
//   written in the same turn (the statistics' running day) is told of each
//   confirmation here.
// - Counting in memory: when the disk refuses a turn, when a turn has been
//   on its way longer than kWriteBoundMs (a disk that hangs rather than
//   refuses), or while the counter file is there but could not be read at
//   the start (nothing is handed over then), the operator is told at once,
//   the held reports go out (at the end of a batch under way), the
//   companion store is told that the turns handed over are confirmed, and
//   from then on counts are shown from memory (without a clear still on its
//   way: the counts before it plus those made since) and reports go out as
//   they are made, holding nothing; a power cut then loses what the operator
//   was told could not be saved, and a clear of the counters is refused (it
//   could not be kept where a restart finds it) unless it joins one on its
//   way or would change nothing (mouldcycle.h). The writer tries the turn
//   again (with the next one, and on its timer); once a turn holding every
//   count handed over is confirmed, the gate goes back: the notice goes and
//   the counts shown are those on the disk. No report is replayed then,
//   since none was held.
// - What waits is bounded: the reports of the turns on their way, for at
//   most kWriteBoundMs (none while counting in memory); one turn per file in
//   the writer; and for a picture its file name.
// - A picture follows the reports made before it was marked: it takes a
//   ticket (the number of the last report made) and is handed over (USB
//   copier, platform link) once that report has gone out. Every picture
//   marked is handed over, however late; a cycle that ends releases all. A
//   picture that waited keeps its file name, not its pixels: when its file
//   could not be written, nothing of it goes to the USB copier.
//
// Thread contract: the instance runs on the GUI thread; the ticket functions
// and countingInMemoryNow (static) on any thread.

#include "countstore.h"

#include <QAtomicInteger>
#include <QString>

#include <atomic>
#include <deque>
#include <functional>
#include <utility>
#include <vector>

class ReportGate
{
public:
    // What the gate does with what it lets through (the cycle fills them in).
    struct Outlets
    {
        // The counts to show outside (registers, API, screen).
        std::function<void(const ProductionCounts&)> showCounts;
        // The counts shown from memory; unset: the live ones.
        std::function<ProductionCounts()> memoryCounts;
        // The operator's notice that the counts cannot be saved: on or off.
        std::function<void(bool)> tellRefused;
        // The store written with the counters: that turn is on the disk.
        std::function<void(quint64 turn)> companionConfirmed;
        // Starts (true: anew) or stops (false) the bound of a turn on its
        // way; when it runs out, writeOverdue() is called.
        std::function<void(bool)> watchWrite;
        // A turn reached the disk (true) or was refused (false): told after
        // what the gate did with it (a clear waits for its turn).
        std::function<void(quint64 turn, bool onDisk)> turnSettled;
    };
    // How long a turn may be on its way before counting goes on in memory.
    static constexpr int kWriteBoundMs = 3000;
    void setOutlets(const Outlets& outlets) { m_out = outlets; }
    void setCompanionConfirmed(const std::function<void(quint64)>& fn) { m_out.companionConfirmed = fn; }

    // ---- the counter writer's turns
    // A turn handed over (while counting in memory, what is shown is what
    // memoryCounts answers; otherwise the counts wait for the turn).
    void posted(quint64 turn);
    // The writer confirmed a turn with its counts.
    void written(quint64 turn, const ProductionCounts& counts);
    // The disk refused a turn.
    void refused(quint64 turn);
    // The turns handed over so far hold counts taken back (a refused clear):
    // when they reach the disk their counts are not shown; the next turn's are.
    void withdrawPosted() { m_withdrawnTurn = m_postedTurn; }
    // The bound of a turn on its way ran out.
    void writeOverdue();
    // The counter file is there but could not be read: nothing is handed
    // over until it is (countsRead), then counting in memory goes on until a
    // turn is confirmed as above.
    void countsUnread();
    void countsRead();
    // Counts made meanwhile: shown from memory, handed over to nobody.
    void countedUnread(const ProductionCounts& counts);
    // What memoryCounts answers has changed (a clear settled): shown anew
    // while counting in memory.
    void memoryCountsChanged();
    // Counts are shown from memory and reports not held: the disk refuses or
    // hangs, or the counter file could not be read.
    bool countingInMemory() const { return m_inMemory; }
    // The same for any thread, of the gate in service (one cycle at a time):
    // a clear asked from there (the Modbus server's) is refused unless it
    // joins one on its way or would change nothing
    // (MouldCycle::clearRefusedNow).
    static bool countingInMemoryNow() { return s_inMemory.load(); }

    // ---- reports
    // Sends fn now, or holds it until the turn on its way is confirmed. An
    // empty one is no report.
    void report(std::function<void()> fn);
    // A judgement's reports, held together between these two: at its end its
    // counts are handed over (posted) before endBatch, and its reports wait
    // for that turn.
    void beginBatch() { ++m_batchDepth; }
    bool endingBatch() const { return m_batchDepth == 1; }
    void endBatch();
    // Reports wait for a turn.
    bool holding() const;
    // The cycle ends: the companion learns the last turn on the disk, held
    // reports go unsent (nothing is left to send them to) and every picture
    // is released.
    void end(quint64 lastWritten);

    // ---- pictures (any thread)
    // The ticket of a picture marked now: the number of the last report made.
    static quint64 ticket();
    // Whether the report of that ticket has gone out.
    static bool released(quint64 ticket);
    // The ticket kept with each fail-image slot (failimages.h) while its
    // picture waits: set when it is marked, taken with its pixels; the
    // caller holds pMutexSaveFail.
    static constexpr int kPictureSlots = 128;
    static void stampPicture(int slot);
    static quint64 pictureTicket(int slot);

private:
    struct Held
    {
        quint64 turn = 0; // the writer's turn it waits for
        quint64 seq = 0;  // its number among the reports made
        std::function<void()> fn;
    };
    void send(std::function<void()>& fn, quint64 seq);
    void sendConfirmed();
    void sendAllHeld();
    void countInMemory(const QString& why);
    void setInMemory(bool on);
    void watch(bool on);
    void takeWritten(quint64 turn, const ProductionCounts& counts);
    ProductionCounts memoryCounts() const;

    Outlets m_out;
    std::deque<Held> m_held;
    std::vector<std::pair<quint64, std::function<void()>>> m_batch;
    int m_batchDepth = 0;
    bool m_sending = false;
    bool m_inMemory = false;
    bool m_unread = false;
    bool m_watching = false;
    quint64 m_postedTurn = 0;
    quint64 m_writtenTurn = 0;
    quint64 m_withdrawnTurn = 0;

    static quint64 s_pictureTickets[kPictureSlots];
    static QAtomicInteger<quint64> s_made;
    static QAtomicInteger<quint64> s_sent;
    // m_inMemory of the gate in service; written on the GUI thread only.
    static std::atomic<bool> s_inMemory;
};
