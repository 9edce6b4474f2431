// A clear of the counters is told as done (the Modbus answer, the API's
// result, the dialog's confirmation) only once its turn is on the disk, so
// that it survives a power cut however soon that comes. Nothing here waits:
// the clear goes to the writer as a turn like any other, and the writer's
// word on it (through the report gate) or the clear bound settles it. A
// clear the disk refuses, or that is not there within the bound, is told as
// refused and the counts are given back as the next turn.

#include "mouldcycle.h"

#include "lanstr.h"

#include <QDebug>
#include <QTimer>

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
    if (clearRefused()) {
        qWarning().noquote() << "counters: a clear is refused, the counts cannot be saved now";
        if (done)
            done(false);
        return;
    }
    PendingClear clear;
    clear.serial = ++m_lastClear;
    clear.before = ProductionCounts::current();
    clear.done = std::move(done);
    clear.recordText = recordText;
    clear.recordType = recordType;
    clear.deadline = QDeadlineTimer(m_clearBoundMs, Qt::PreciseTimer);
    m_clears.push_back(std::move(clear));
    ProductionCounts().publish();
    // A writer without a thread of its own settles the clear within this.
    const quint64 turn = handCountsOver();
    for (PendingClear& c : m_clears)
        if (c.serial == m_lastClear)
            c.turn = turn;
    armClearBound();
}

// Turns reach the disk and are refused in their order: every clear up to
// that turn is settled by it (one being handed over now among them).
void MouldCycle::settleClears(quint64 turn, bool onDisk)
{
    std::vector<PendingClear> settled;
    while (!m_clears.empty() && m_clears.front().turn <= turn) {
        settled.push_back(std::move(m_clears.front()));
        m_clears.pop_front();
    }
    if (settled.empty())
        return;
    if (!onDisk) {
        refuseClears(settled, QStringLiteral("the disk refused turn %1").arg(turn));
    } else {
        for (PendingClear& c : settled) {
            qInfo().noquote() << "counters: the clear is on the disk (turn" << turn << ")";
            // Through the record writer: the record file may wait.
            m_s.records->postRecord(c.recordText, c.recordType);
            if (c.done)
                c.done(true);
        }
    }
    armClearBound();
}

void MouldCycle::clearsOverdue()
{
    std::vector<PendingClear> overdue;
    while (!m_clears.empty() && m_clears.front().deadline.hasExpired()) {
        overdue.push_back(std::move(m_clears.front()));
        m_clears.pop_front();
    }
    if (!overdue.empty())
        refuseClears(overdue, QStringLiteral("not on the disk within %1 ms").arg(m_clearBoundMs));
    armClearBound();
}

// The counts go back to what they would be without these clears: those they
// took away on top of what was counted since. A later clear still on its way
// took away what was counted since, and gives these back too if it fails.
void MouldCycle::refuseClears(std::vector<PendingClear>& refused, const QString& why)
{
    ProductionCounts taken;
    for (const PendingClear& c : refused)
        taken = taken.plus(c.before);
    qWarning().noquote() << "counters: a clear is refused (" + why + "); the counts are kept";
    if (!m_clears.empty()) {
        m_clears.front().before = taken.plus(m_clears.front().before);
    } else {
        taken.plus(ProductionCounts::current()).publish();
        // Whatever of the cleared turns lands late is never shown, and the
        // next turn overtakes it on the disk.
        m_gate.withdrawPosted();
        handCountsOver();
    }
    for (PendingClear& c : refused)
        if (c.done)
            c.done(false);
}

void MouldCycle::armClearBound()
{
    if (m_clears.empty()) {
        m_clearBoundTimer->stop();
        return;
    }
    m_clearBoundTimer->start(int(qMax<qint64>(0, m_clears.front().deadline.remainingTime())));
}
