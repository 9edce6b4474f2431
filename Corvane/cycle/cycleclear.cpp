// A clear of the counters is told as done (the Modbus answer, the API's
// result, the dialog's confirmation) only once its turn is on the disk, so
// that it survives a power cut however soon that comes. Nothing here waits:
// the clear goes to the writer as a turn like any other, and the writer's
// word on it (through the report gate) or the clear bound settles it.
//
// A clear is told refused only where its turn can no longer reach the disk:
// taken back from the writer's queue before the writer began it (the disk
// refused it, or it was not begun within the bound), the counts before it
// plus those made since taking its place. A clear whose turn the writer has
// begun is told by that turn's outcome, however long the disk holds it.
//
// What is shown is what is stored: while a clear is on its way the counts
// shown from memory (reportgate.h) are those without it, the counts it took
// away given back. A clear asked meanwhile, from any road, joins it and is
// told its outcome: never refused while the clear it repeats may land.

#include "mouldcycle.h"

#include "lanstr.h"

#include <QDebug>
#include <QTimer>

#include <algorithm>

std::atomic<bool> MouldCycle::s_clearOnItsWay{false};

void MouldCycle::clearCounters(const QString& from, ClearDone done)
{
    const QString text = from.isEmpty() ? lanStr(255) : lanStr(255) + QStringLiteral(" (") + from + QLatin1Char(')');
    clearCountersRecorded(text, QStringLiteral("operate"), std::move(done));
}

void MouldCycle::clearCountersRecorded(const QString& recordText, const QString& recordType, ClearDone done)
{
    if (deferWhileJudging([this, recordText, recordType, done] { clearCountersRecorded(recordText, recordType, done); }))
        return;
    qInfo() << "clear count";
    if (!m_clears.empty()) {
        joinClear(recordText, recordType, std::move(done));
        return;
    }
    if (clearRefused()) {
        qWarning().noquote() << "counters: a clear is refused, the counts cannot be saved now";
        if (done)
            done(false);
        return;
    }
    PendingClear clear;
    clear.serial = ++m_lastClear;
    clear.before = ProductionCounts::current();
    if (done)
        clear.told.push_back(std::move(done));
    clear.recordGate = std::make_shared<RecordGate>();
    clear.record = std::make_shared<RecordGate::Decider>(clear.recordGate);
    clear.deadline = QDeadlineTimer(m_clearBoundMs, Qt::PreciseTimer);
    {
        std::lock_guard<std::recursive_mutex> lock(m_clearRecords->mutex);
        m_clearRecords->waiting.push_back({clear.serial, m_countWriter->lastPosted(), clear.record});
    }
    // In its place among the records: that of the ask.
    m_s.records->postRecordWhen(recordText, recordType, clear.recordGate);
    m_clears.push_back(std::move(clear));
    noteClearsOnTheirWay();
    ProductionCounts().publish();
    // A writer without a thread of its own settles the clear within this.
    const quint64 turn = handCountsOver();
    for (PendingClear& c : m_clears)
        if (c.serial == m_lastClear)
            c.turn = turn;
    armClearBound();
}

// A retry (a master that stopped waiting, another road) is not told refused
// while the clear it repeats may still land: it is told that one's outcome.
// What was counted since that one was asked stays.
void MouldCycle::joinClear(const QString& recordText, const QString& recordType, ClearDone done)
{
    PendingClear& last = m_clears.back();
    qInfo().noquote() << "counters: the clear joins the one on its way";
    if (done)
        last.told.push_back(std::move(done));
    m_s.records->postRecordWhen(recordText, recordType, last.recordGate);
}

ProductionCounts MouldCycle::countsWithoutClears() const
{
    ProductionCounts counts = ProductionCounts::current();
    for (const PendingClear& c : m_clears)
        counts = counts.plus(c.before);
    return counts;
}

void MouldCycle::noteClearsOnTheirWay()
{
    s_clearOnItsWay.store(!m_clears.empty());
}

void MouldCycle::tell(PendingClear& c, bool onDisk)
{
    c.record->decide(onDisk);
    for (ClearDone& done : c.told)
        if (done)
            done(onDisk);
}

// Every turn handed over after a clear holds it, unless it was taken back
// (its records are withdrawn first, under the mutex).
void MouldCycle::ClearRecords::landed(quint64 turn)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    std::vector<Waiting> still;
    for (Waiting& w : waiting) {
        if (w.after < turn)
            w.record->decide(true);
        else
            still.push_back(std::move(w));
    }
    waiting.swap(still);
}

// Turns reach the disk and are refused in their order: every clear up to
// that turn is settled by it (one being handed over now among them). Those
// of a refused turn are refused where it can be taken back; else the try
// the writer is on tells.
void MouldCycle::settleClears(quint64 turn, bool onDisk)
{
    std::size_t settled = 0;
    for (; settled < m_clears.size() && m_clears[settled].turn <= turn; ++settled)
        if (!m_clears[settled].turn)
            m_clears[settled].turn = turn;
    if (!onDisk) {
        refuseUnbegun(0, settled, QStringLiteral("the disk refused turn %1").arg(turn));
        armClearBound();
        return;
    }
    std::vector<PendingClear> landed;
    for (std::size_t i = 0; i < settled; ++i) {
        landed.push_back(std::move(m_clears.front()));
        m_clears.pop_front();
    }
    noteClearsOnTheirWay();
    // What is shown from memory no longer gives them back.
    if (settled)
        m_gate.memoryCountsChanged();
    for (PendingClear& c : landed) {
        qInfo().noquote() << "counters: the clear is on the disk (turn" << turn << ")";
        clearLanded(c);
    }
    armClearBound();
}

// Its records were opened on the writer's thread as the turn landed.
void MouldCycle::clearLanded(PendingClear& c)
{
    tell(c, true);
}

// The clears whose bound ran out are refused, unless the writer has begun
// their turn: those wait for its outcome.
void MouldCycle::clearsOverdue()
{
    std::size_t first = 0;
    while (first < m_clears.size() && m_clears[first].begun)
        ++first;
    std::size_t overdue = first;
    while (overdue < m_clears.size() && m_clears[overdue].deadline.hasExpired())
        ++overdue;
    refuseUnbegun(first, overdue, QStringLiteral("not begun by the writer within %1 ms").arg(m_clearBoundMs));
    armClearBound();
}

// The clears [first, end) are refused from the first whose turn the writer
// has not begun; those before it are marked as begun, told by their turn.
void MouldCycle::refuseUnbegun(std::size_t first, std::size_t end, const QString& why)
{
    while (first < end && !refuseClears(first, end, why)) {
        m_clears[first].begun = true;
        ++first;
    }
}

// The clears [first, end) are refused if their turns can be taken back from
// the writer (false, and nothing changed, when it has begun the first one's).
// The counts go back to what they would be without these clears: those they
// took away on top of what was counted since. A later clear still on its way
// took away what was counted since, and gives these back too if it fails.
bool MouldCycle::refuseClears(std::size_t first, std::size_t end, const QString& why)
{
    ProductionCounts taken;
    for (std::size_t i = first; i < end; ++i)
        taken = taken.plus(m_clears[i].before);
    const bool later = end < m_clears.size();
    const ProductionCounts counts = later ? ProductionCounts::current() : taken.plus(ProductionCounts::current());
    const quint64 turn = takeBackWithoutRecords(first, end, counts);
    if (!turn)
        return false;
    qWarning().noquote() << "counters: a clear is refused (" + why + "); the counts are kept";
    if (later) {
        m_clears[end].before = taken.plus(m_clears[end].before);
    } else {
        counts.publish();
        // Whatever of the turns before lands late is never shown: the one
        // taken back holds what is.
        m_gate.withdrawPosted();
    }
    m_countsToPost = false;
    std::vector<PendingClear> refused;
    for (std::size_t i = first; i < end; ++i)
        refused.push_back(std::move(m_clears[i]));
    m_clears.erase(m_clears.begin() + std::ptrdiff_t(first), m_clears.begin() + std::ptrdiff_t(end));
    noteClearsOnTheirWay();
    // Shown from memory: without the clears still on their way.
    m_gate.posted(turn, counts);
    for (PendingClear& c : refused)
        tell(c, false);
    return true;
}

// The records of the clears [first, end) are withdrawn before their turn is
// taken back, so that the turn taken back, landing at once, opens none of
// them; they go back where it cannot be (0).
quint64 MouldCycle::takeBackWithoutRecords(std::size_t first, std::size_t end, const ProductionCounts& counts)
{
    const quint64 lo = m_clears[first].serial;
    const quint64 hi = m_clears[end - 1].serial;
    std::lock_guard<std::recursive_mutex> lock(m_clearRecords->mutex);
    std::vector<ClearRecords::Waiting>& waiting = m_clearRecords->waiting;
    const auto refused = std::stable_partition(waiting.begin(), waiting.end(), [lo, hi](const ClearRecords::Waiting& w) {
        return w.serial < lo || w.serial > hi;
    });
    std::vector<ClearRecords::Waiting> withdrawn(refused, waiting.end());
    waiting.erase(refused, waiting.end());
    const quint64 turn = m_countWriter->takeBack(m_counts.path(), m_clears[first].turn, counts);
    if (!turn)
        waiting.insert(waiting.end(), withdrawn.begin(), withdrawn.end());
    return turn;
}

void MouldCycle::armClearBound()
{
    for (const PendingClear& c : m_clears) {
        if (c.begun)
            continue;
        m_clearBoundTimer->start(int(qMax<qint64>(0, c.deadline.remainingTime())));
        return;
    }
    m_clearBoundTimer->stop();
}
