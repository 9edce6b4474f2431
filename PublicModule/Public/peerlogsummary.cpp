#include "peerlogsummary.h"

#include <QDebug>
#include <QMutexLocker>
#include <QSet>

#include <chrono>

namespace {
const QString kOtherAddresses = QStringLiteral("other addresses");

// Every summary there is, for the program's end.
QMutex g_summariesMutex;
QSet<PeerLogSummary*> g_summaries; // guarded by g_summariesMutex

QString keyOf(const QString& kind, const QString& address)
{
    return kind + QLatin1Char('\n') + address;
}
} // namespace

PeerLogSummary::PeerLogSummary(qint64 periodMs) : m_periodMs(qMax<qint64>(1, periodMs))
{
    QMutexLocker lock(&g_summariesMutex);
    g_summaries.insert(this);
}

PeerLogSummary::~PeerLogSummary()
{
    QMutexLocker lock(&g_summariesMutex);
    g_summaries.remove(this);
}

void PeerLogSummary::reportEverywhere()
{
    QMutexLocker lock(&g_summariesMutex);
    for (PeerLogSummary* summary : qAsConst(g_summaries))
        summary->reportAll();
}

qint64 PeerLogSummary::clockMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

bool PeerLogSummary::count(const QString& kind, const QString& address, bool warning)
{
    QStringList lines, warnings;
    {
        const qint64 nowMs = PeerLogSummary::clockMs();
        QMutexLocker lock(&m_mutex);
        QString key = keyOf(kind, address);
        auto it = m_entries.find(key);
        if (it == m_entries.end() && m_entries.size() >= kMaxEntries) {
            forgetQuiet(nowMs);
            if (m_entries.size() >= kMaxEntries)
                key = keyOf(kind, kOtherAddresses);
            it = m_entries.find(key);
        }
        if (it == m_entries.end()) {
            Entry e;
            e.kind = kind;
            e.address = key.section(QLatin1Char('\n'), 1);
            e.warning = warning;
            e.lastLineMs = nowMs;
            m_entries.insert(key, e);
            return true;
        }
        Entry& e = it.value();
        const bool periodPassed = nowMs - e.lastLineMs >= m_periodMs;
        if (periodPassed && e.unreported == 0) {
            e.lastLineMs = nowMs;
            return true;
        }
        ++e.unreported;
        if (periodPassed) {
            (e.warning ? warnings : lines) << summaryOf(e, nowMs);
            e.unreported = 0;
            e.lastLineMs = nowMs;
        } else if (e.unreported == 1) {
            const qint64 due = e.lastLineMs + m_periodMs;
            m_nextDueMs = m_nextDueMs < 0 ? due : qMin(m_nextDueMs, due);
        }
    }
    log(lines, warnings);
    return false;
}

// At most once a second, however many newcomers meet the bound.
void PeerLogSummary::forgetQuiet(qint64 nowMs)
{
    if (m_forgotMs >= 0 && nowMs - m_forgotMs < 1000)
        return;
    m_forgotMs = nowMs;
    for (auto it = m_entries.begin(); it != m_entries.end();) {
        if (it->unreported == 0 && nowMs - it->lastLineMs >= m_periodMs)
            it = m_entries.erase(it);
        else
            ++it;
    }
}

qint64 PeerLogSummary::report()
{
    QStringList lines, warnings;
    qint64 next = -1;
    const qint64 nowMs = PeerLogSummary::clockMs();
    {
        QMutexLocker lock(&m_mutex);
        if (m_nextDueMs < 0 || nowMs < m_nextDueMs)
            return m_nextDueMs < 0 ? -1 : m_nextDueMs - nowMs;
        for (auto it = m_entries.begin(); it != m_entries.end();) {
            Entry& e = it.value();
            const qint64 due = e.lastLineMs + m_periodMs;
            if (due > nowMs) {
                if (e.unreported > 0)
                    next = next < 0 ? due : qMin(next, due);
                ++it;
            } else if (e.unreported > 0) {
                (e.warning ? warnings : lines) << summaryOf(e, nowMs);
                e.unreported = 0;
                e.lastLineMs = nowMs;
                ++it;
            } else {
                it = m_entries.erase(it); // quiet for a period: its next event has its own line
            }
        }
        m_nextDueMs = next;
    }
    log(lines, warnings);
    return next < 0 ? -1 : next - nowMs;
}

void PeerLogSummary::reportAll()
{
    QStringList lines, warnings;
    const qint64 nowMs = PeerLogSummary::clockMs();
    {
        QMutexLocker lock(&m_mutex);
        for (const Entry& e : qAsConst(m_entries))
            if (e.unreported > 0)
                (e.warning ? warnings : lines) << summaryOf(e, nowMs);
        m_entries.clear();
        m_nextDueMs = -1;
    }
    log(lines, warnings);
}

QString PeerLogSummary::summaryOf(const Entry& e, qint64 nowMs) const
{
    // whole seconds, rounded up: a count is never said to be of less time than it took
    const qint64 seconds = (qMax<qint64>(0, nowMs - e.lastLineMs) + 999) / 1000;
    return QStringLiteral("%1: %2 more from %3 in the last %4 s")
        .arg(e.kind, QString::number(e.unreported), e.address, QString::number(seconds));
}

// Outside the lock: a line may wait for a message handler, never for the others.
void PeerLogSummary::log(const QStringList& lines, const QStringList& warnings)
{
    for (const QString& line : lines)
        qInfo().noquote() << line;
    for (const QString& line : warnings)
        qWarning().noquote() << line;
}
