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
// told its outcome: never refused while the clear it repeats may land. So
// one clear at most is on its way. A retry that comes once it has landed,
// with nothing counted since, asks for what the disk holds: it is done even
// while the counts cannot be saved.

#include "mouldcycle.h"

#include "lanstr.h"

#include <QDebug>
#include <QTimer>

std::atomic<bool> MouldCycle::s_clearOnItsWay{false};
std::atomic<bool> MouldCycle::s_clearLanded{false};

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
    if (m_clear)
        joinClear(recordText, recordType, std::move(done));
    else if (m_gate.countingInMemory())
        answerWithoutTurn(recordText, recordType, std::move(done));
    else
        beginClear(recordText, recordType, std::move(done));
}

// While the counts cannot be saved a clear could not be kept where a restart
// finds it, unless it changes nothing (a retry of one that landed, nothing
// counted since): what it asks for is on the disk already.
void MouldCycle::answerWithoutTurn(const QString& recordText, const QString& recordType, ClearDone done)
{
    const bool changesNothing = clearChangesNothing();
    if (changesNothing) {
        qInfo().noquote() << "counters: nothing was counted since the last clear landed; the clear is done";
        record(recordText, recordType);
    } else {
        qWarning().noquote() << "counters: a clear is refused, the counts cannot be saved now";
    }
    if (done)
        done(changesNothing);
}

void MouldCycle::beginClear(const QString& recordText, const QString& recordType, ClearDone done)
{
    m_clear.emplace();
    PendingClear& clear = *m_clear;
    clear.before = ProductionCounts::current();
    if (done)
        clear.told.push_back(std::move(done));
    clear.recordGate = std::make_shared<RecordGate>();
    clear.record = std::make_shared<RecordGate::Decider>(clear.recordGate);
    clear.deadline = QDeadlineTimer(m_clearBoundMs, Qt::PreciseTimer);
    {
        std::lock_guard<std::recursive_mutex> lock(m_clearRecords->mutex);
        m_clearRecords->waiting = ClearRecords::Waiting{m_countWriter->lastPosted(), clear.record};
    }
    // In its place among the records: that of the ask.
    m_s.records->postRecordWhen(recordText, recordType, clear.recordGate);
    noteClearOnItsWay();
    ProductionCounts().publish();
    // A writer without a thread of its own settles the clear within this.
    const quint64 turn = handCountsOver();
    if (m_clear && !m_clear->turn)
        m_clear->turn = turn;
    armClearBound();
}

// A retry (a master that stopped waiting, another road) is not told refused
// while the clear it repeats may still land: it is told that one's outcome.
// What was counted since that one was asked stays.
void MouldCycle::joinClear(const QString& recordText, const QString& recordType, ClearDone done)
{
    qInfo().noquote() << "counters: the clear joins the one on its way";
    if (done)
        m_clear->told.push_back(std::move(done));
    m_s.records->postRecordWhen(recordText, recordType, m_clear->recordGate);
}

bool MouldCycle::clearChangesNothing() const
{
    return m_clearLanded && ProductionCounts::current() == ProductionCounts();
}

bool MouldCycle::clearRefusedNow()
{
    if (!ReportGate::countingInMemoryNow() || s_clearOnItsWay.load())
        return false;
    return !(s_clearLanded.load() && ProductionCounts::current() == ProductionCounts());
}

ProductionCounts MouldCycle::countsWithoutClear() const
{
    const ProductionCounts counts = ProductionCounts::current();
    return m_clear ? counts.plus(m_clear->before) : counts;
}

void MouldCycle::noteClearOnItsWay()
{
    s_clearOnItsWay.store(bool(m_clear));
}

void MouldCycle::tell(PendingClear& c, bool onDisk)
{
    c.record->decide(onDisk);
    for (ClearDone& done : c.told)
        if (done)
            done(onDisk);
}

// Every turn handed over after the clear holds it, unless it was taken back
// (its record is withdrawn first, under the mutex).
void MouldCycle::ClearRecords::landed(quint64 turn)
{
    std::lock_guard<std::recursive_mutex> lock(mutex);
    if (waiting && waiting->after < turn) {
        waiting->record->decide(true);
        waiting.reset();
    }
}

// Turns reach the disk and are refused in their order: the clear is settled
// by its own turn or any later one (by the one being handed over now, too).
// A refused one is refused where it can be taken back; else the try the
// writer is on tells.
void MouldCycle::settleClear(quint64 turn, bool onDisk)
{
    if (!m_clear || m_clear->turn > turn) {
        armClearBound();
        return;
    }
    if (!m_clear->turn)
        m_clear->turn = turn;
    if (!onDisk) {
        refuseUnbegun(QStringLiteral("the disk refused turn %1").arg(turn));
        armClearBound();
        return;
    }
    PendingClear landed = std::move(*m_clear);
    m_clear.reset();
    // Landed before it stops being on its way: the Modbus thread's check
    // never finds neither, which would refuse a retry the landing answers.
    m_clearLanded = true;
    s_clearLanded.store(true);
    noteClearOnItsWay();
    // What is shown from memory no longer gives it back.
    m_gate.memoryCountsChanged();
    qInfo().noquote() << "counters: the clear is on the disk (turn" << turn << ")";
    clearLanded(landed);
    armClearBound();
}

// Its records were opened on the writer's thread as the turn landed.
void MouldCycle::clearLanded(PendingClear& c)
{
    tell(c, true);
}

// The clear whose bound ran out is refused, unless the writer has begun its
// turn: that one waits for its outcome.
void MouldCycle::clearOverdue()
{
    if (m_clear && !m_clear->begun && m_clear->deadline.hasExpired())
        refuseUnbegun(QStringLiteral("not begun by the writer within %1 ms").arg(m_clearBoundMs));
    armClearBound();
}

// Refused if its turn has not been begun by the writer; marked as begun
// otherwise, told by its turn.
void MouldCycle::refuseUnbegun(const QString& why)
{
    if (!refuseClear(why))
        m_clear->begun = true;
}

// The clear is refused if its turn can be taken back from the writer (false,
// and nothing changed, when the writer has begun it). The counts go back to
// what they would be without it: those it took away on top of what was
// counted since.
bool MouldCycle::refuseClear(const QString& why)
{
    const ProductionCounts counts = m_clear->before.plus(ProductionCounts::current());
    const quint64 turn = takeBackWithoutRecord(counts);
    if (!turn)
        return false;
    qWarning().noquote() << "counters: a clear is refused (" + why + "); the counts are kept";
    counts.publish();
    // Whatever of the turns before lands late is never shown: the one taken
    // back holds what is.
    m_gate.withdrawPosted();
    m_countsToPost = false;
    PendingClear refused = std::move(*m_clear);
    m_clear.reset();
    noteClearOnItsWay();
    m_gate.posted(turn);
    tell(refused, false);
    return true;
}

// The clear's record is withdrawn before its turn is taken back, so that the
// turn taken back, landing at once, does not open it; it goes back where the
// turn cannot be taken back (0).
quint64 MouldCycle::takeBackWithoutRecord(const ProductionCounts& counts)
{
    std::lock_guard<std::recursive_mutex> lock(m_clearRecords->mutex);
    std::optional<ClearRecords::Waiting> withdrawn;
    withdrawn.swap(m_clearRecords->waiting);
    const quint64 turn = m_countWriter->takeBack(m_counts.path(), m_clear->turn, counts);
    if (!turn)
        m_clearRecords->waiting.swap(withdrawn);
    return turn;
}

void MouldCycle::armClearBound()
{
    if (m_clear && !m_clear->begun)
        m_clearBoundTimer->start(int(qMax<qint64>(0, m_clear->deadline.remainingTime())));
    else
        m_clearBoundTimer->stop();
}
