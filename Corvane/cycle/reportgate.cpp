#include "reportgate.h"

#include <QDebug>

QAtomicInteger<quint64> ReportGate::s_made;
QAtomicInteger<quint64> ReportGate::s_sent;
std::atomic<bool> ReportGate::s_inMemory{false};

quint64 ReportGate::s_pictureTickets[kPictureSlots] = {};

void ReportGate::stampPicture(int slot)
{
    if (slot >= 0 && slot < kPictureSlots)
        s_pictureTickets[slot] = ticket();
}

quint64 ReportGate::pictureTicket(int slot)
{
    return slot >= 0 && slot < kPictureSlots ? s_pictureTickets[slot] : 0;
}

quint64 ReportGate::ticket()
{
    return s_made.loadAcquire();
}

bool ReportGate::released(quint64 ticket)
{
    return ticket <= s_sent.loadAcquire();
}

// While counting in memory nothing waits: the counts go out from memory,
// without a clear still on its way (memoryCounts), not those handed over.
void ReportGate::posted(quint64 turn)
{
    // A clear given back hands its counts over within the hand-over of its
    // own turn: the later number stays.
    m_postedTurn = qMax(m_postedTurn, turn);
    if (!m_inMemory) {
        // A writer without a thread of its own confirms a turn before it is
        // told here: nothing is on its way then.
        if (!m_watching && m_writtenTurn < turn)
            watch(true);
        return;
    }
    if (m_out.showCounts)
        m_out.showCounts(memoryCounts());
    if (m_out.companionConfirmed)
        m_out.companionConfirmed(turn);
}

ProductionCounts ReportGate::memoryCounts() const
{
    return m_out.memoryCounts ? m_out.memoryCounts() : ProductionCounts::current();
}

void ReportGate::memoryCountsChanged()
{
    if (m_inMemory && m_out.showCounts)
        m_out.showCounts(memoryCounts());
}

void ReportGate::written(quint64 turn, const ProductionCounts& counts)
{
    if (turn <= m_writtenTurn)
        return;
    m_writtenTurn = turn;
    takeWritten(turn, counts);
    if (m_out.turnSettled)
        m_out.turnSettled(turn, true);
}

void ReportGate::takeWritten(quint64 turn, const ProductionCounts& counts)
{
    if (m_inMemory) {
        // An older turn on the disk while newer counts are shown from memory:
        // the notice stays until the disk holds what is shown.
        if (turn < m_postedTurn || m_unread)
            return;
        setInMemory(false);
        qInfo().noquote() << "counters: the disk takes the counts again";
        if (m_out.tellRefused)
            m_out.tellRefused(false);
    }
    // A turn still on its way gets the whole bound from this progress on.
    watch(m_writtenTurn < m_postedTurn);
    if (m_out.showCounts && turn > m_withdrawnTurn)
        m_out.showCounts(counts);
    if (m_out.companionConfirmed)
        m_out.companionConfirmed(turn);
    sendConfirmed();
}

// A clear of that turn gives its counts back first: they are what is shown.
void ReportGate::refused(quint64 turn)
{
    if (m_out.turnSettled)
        m_out.turnSettled(turn, false);
    countInMemory(QStringLiteral("the disk refused turn %1").arg(turn));
}

void ReportGate::writeOverdue()
{
    m_watching = false;
    if (m_writtenTurn >= m_postedTurn)
        return;
    countInMemory(QStringLiteral("turn %1 has not reached the disk within %2 ms").arg(m_postedTurn).arg(kWriteBoundMs));
}

void ReportGate::countsUnread()
{
    m_unread = true;
    countInMemory(QStringLiteral("count.ini could not be read"));
}

void ReportGate::countsRead()
{
    m_unread = false;
}

void ReportGate::countedUnread(const ProductionCounts& counts)
{
    if (m_out.showCounts)
        m_out.showCounts(counts);
}

void ReportGate::countInMemory(const QString& why)
{
    if (m_inMemory)
        return;
    setInMemory(true);
    watch(false);
    qCritical().noquote() << "counters:" << why << "; counts are reported from memory until the disk takes them";
    if (m_out.tellRefused)
        m_out.tellRefused(true);
    sendAllHeld();
    if (m_out.showCounts)
        m_out.showCounts(memoryCounts());
    if (m_out.companionConfirmed)
        m_out.companionConfirmed(m_postedTurn);
}

void ReportGate::setInMemory(bool on)
{
    m_inMemory = on;
    s_inMemory.store(on);
}

void ReportGate::watch(bool on)
{
    m_watching = on;
    if (m_out.watchWrite)
        m_out.watchWrite(on);
}

bool ReportGate::holding() const
{
    return !m_inMemory && (m_batchDepth > 0 || !m_held.empty() || m_writtenTurn < m_postedTurn);
}

void ReportGate::send(std::function<void()>& fn, quint64 seq)
{
    fn();
    if (seq)
        s_sent.storeRelease(seq);
}

void ReportGate::report(std::function<void()> fn)
{
    if (!fn)
        return;
    const quint64 seq = s_made.fetchAndAddOrdered(1) + 1;
    if (m_batchDepth > 0)
        m_batch.emplace_back(seq, std::move(fn));
    else if (!holding())
        send(fn, seq);
    else
        m_held.push_back({m_postedTurn, seq, std::move(fn)});
}

void ReportGate::endBatch()
{
    if (--m_batchDepth > 0)
        return;
    for (auto& b : m_batch)
        m_held.push_back({m_postedTurn, b.first, std::move(b.second)});
    m_batch.clear();
    if (m_inMemory)
        sendAllHeld();
    else
        sendConfirmed();
}

void ReportGate::sendConfirmed()
{
    if (m_sending)
        return;
    m_sending = true;
    while (!m_held.empty() && (m_inMemory || m_held.front().turn <= m_writtenTurn)) {
        Held h = std::move(m_held.front());
        m_held.pop_front();
        send(h.fn, h.seq);
    }
    m_sending = false;
}

void ReportGate::sendAllHeld()
{
    if (m_batchDepth > 0)
        return;
    sendConfirmed();
}

void ReportGate::end(quint64 lastWritten)
{
    if (m_out.companionConfirmed && lastWritten > m_writtenTurn)
        m_out.companionConfirmed(lastWritten);
    m_writtenTurn = qMax(m_writtenTurn, lastWritten);
    watch(false);
    setInMemory(false);
    m_held.clear();
    m_batch.clear();
    s_sent.storeRelease(s_made.loadAcquire());
}
