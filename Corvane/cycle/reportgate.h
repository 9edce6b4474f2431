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
//   screen's counts) are those of the last turn the writer confirmed, and the
//   reports (the platform link's cycle records and alarm timings) made while
//   a turn is on its way are held and go out, in their order, once it is
//   confirmed. A store written in the same turn (the statistics' running
//   day) is told of each confirmation here.
// - When the disk refuses a turn the gate opens at once: the operator is
//   told, the held reports go out, and from then on counts are shown from
//   memory and reports go out as they are made, holding nothing; a power cut
//   then loses what the operator was told could not be saved. The writer
//   tries the turn again (with the next one, and on its timer); once a turn
//   holding every count handed over is confirmed, the gate closes: the
//   notice goes and the counts shown are those on the disk. No report is
//   replayed then, since none was held.
// - What waits is bounded: the reports of the turns on their way (none while
//   the gate is open), one turn per file in the writer, and for a picture its
//   file name.
// - A picture follows the reports made before it was marked: it takes a
//   ticket (the number of the last report made) and is handed over (USB
//   copier, platform link) once that report has gone out. Every picture
//   marked is handed over, however late; a cycle that ends releases all.
//
// Thread contract: the instance runs on the GUI thread; the ticket functions
// (static) on any thread.

#include "countstore.h"

#include <QAtomicInteger>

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
        // The operator's notice that the counts cannot be saved: on or off.
        std::function<void(bool)> tellRefused;
        // The store written with the counters: that turn is on the disk.
        std::function<void(quint64 turn)> companionConfirmed;
    };
    void setOutlets(const Outlets& outlets) { m_out = outlets; }
    void setCompanionConfirmed(const std::function<void(quint64)>& fn) { m_out.companionConfirmed = fn; }

    // ---- the counter writer's turns
    // A turn handed over with these counts.
    void posted(quint64 turn, const ProductionCounts& counts);
    // The writer confirmed a turn with its counts.
    void written(quint64 turn, const ProductionCounts& counts);
    // The disk refused a turn.
    void refused(quint64 turn);
    // The disk refuses: counts are shown from memory and reports not held.
    bool isOpen() const { return m_open; }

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

    Outlets m_out;
    std::deque<Held> m_held;
    std::vector<std::pair<quint64, std::function<void()>>> m_batch;
    int m_batchDepth = 0;
    bool m_sending = false;
    bool m_open = false;
    quint64 m_postedTurn = 0;
    quint64 m_writtenTurn = 0;

    static quint64 s_pictureTickets[kPictureSlots];
    static QAtomicInteger<quint64> s_made;
    static QAtomicInteger<quint64> s_sent;
};
