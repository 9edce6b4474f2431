#include "writerregistry.h"

#include <QElapsedTimer>
#include <QScopeGuard>
#include <QStringList>

#include <algorithm>
#include <atomic>
#include <limits>
#include <mutex>
#include <shared_mutex>
#include <vector>

namespace WriterRegistry {

// Shared with the ends that are waiting for the writer: the writer's leaving
// waits for their calls (calling held shared), and no call starts once it
// has left. Ends call it side by side: a stop from outside is not held up
// by a restart's wait that the disk holds.
struct Enrolment::Entry
{
    explicit Entry(Writer w) : writer(std::move(w)) {}
    const Writer writer;
    std::shared_mutex calling;
    bool gone = false; // guarded by calling
    // Set as the writer leaves: a restart's wait calls it no more.
    std::atomic<bool> leaving{false};
};

namespace {

// Never destroyed: a writer or an end may still use it while the process's
// static objects are destroyed.
struct Registry
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Enrolment::Entry>> entries; // in enrolment order
    bool foundHeld = false; // the last step of the end left writes held
};

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

std::vector<std::shared_ptr<Enrolment::Entry>> enrolled()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return r.entries;
}

qint64 heldBy(Enrolment::Entry& e)
{
    std::shared_lock<std::shared_mutex> calling(e.calling);
    return !e.gone && e.writer.held ? e.writer.held() : 0;
}

qint64 heldByAll(const std::vector<std::shared_ptr<Enrolment::Entry>>& entries)
{
    qint64 total = 0;
    for (const std::shared_ptr<Enrolment::Entry>& e : entries)
        total += qMax<qint64>(0, heldBy(*e));
    return total;
}

// A wait that only the disk ends.
constexpr qint64 kNoBoundMs = std::numeric_limits<int>::max();

// One round of a step: each writer waited for in turn within what is left
// of the round's window and of the step's bound. Whether a write landed
// meanwhile.
bool waitRound(qint64 windowMs, const QElapsedTimer& step, qint64 stepMs)
{
    QElapsedTimer round;
    round.start();
    const std::vector<std::shared_ptr<Enrolment::Entry>> entries = enrolled();
    const qint64 before = heldByAll(entries);
    bool landed = false;
    for (const std::shared_ptr<Enrolment::Entry>& e : entries) {
        std::shared_lock<std::shared_mutex> calling(e->calling);
        if (e->gone || !e->writer.drain || !e->writer.held)
            continue;
        const qint64 had = e->writer.held();
        if (had <= 0)
            continue;
        const qint64 left = qMin<qint64>(windowMs - round.elapsed(), stepMs - step.elapsed());
        const bool drained = e->writer.drain(int(qBound<qint64>(0, left, kNoBoundMs)));
        if (drained || e->writer.held() < had)
            landed = true;
    }
    return landed || heldByAll(entries) < before;
}

// What the writers given hold once the end stops waiting, writers of one
// name together, in the order they enrolled; noted for the end's next step.
QList<Held> stillHeld(const std::vector<std::shared_ptr<Enrolment::Entry>>& entries)
{
    QList<Held> held;
    for (const std::shared_ptr<Enrolment::Entry>& e : entries) {
        const qint64 writes = heldBy(*e);
        if (writes <= 0)
            continue;
        const auto same = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.name == e->writer.name; });
        if (same != held.end())
            same->writes += writes;
        else
            held.append({e->writer.name, writes});
    }
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.foundHeld = !held.isEmpty();
    return held;
}

// What a restart waits for of one writer: the writes handed over up to its
// ticket, and how they came back so far.
struct Target
{
    std::shared_ptr<Enrolment::Entry> entry;
    quint64 ticket = 0;
    Came came = Came::Waiting;
};

// A writer that holds nothing has landed everything up to its ticket.
std::vector<Target> ticketsNow()
{
    std::vector<Target> targets;
    for (const std::shared_ptr<Enrolment::Entry>& e : enrolled()) {
        std::shared_lock<std::shared_mutex> calling(e->calling);
        if (e->gone)
            continue;
        const Writer& w = e->writer;
        const quint64 ticket = w.ticket ? w.ticket() : 0;
        const bool holds = w.held && w.held() > 0;
        targets.push_back({e, ticket, holds ? Came::Waiting : Came::Landed});
    }
    return targets;
}

bool tellsTickets(const Writer& w)
{
    return w.ticket && w.drainTo;
}

bool keepsTheEndsBounds(const Writer& w)
{
    return w.device == Device::Other || !tellsTickets(w);
}

// One call of at most ms into the writer; moved: a write of it landed
// meanwhile. A writer that left (or is leaving) is no more waited for: its
// own end waits for what it holds.
Came waitForTarget(const Target& t, int ms, bool* moved)
{
    Enrolment::Entry& e = *t.entry;
    if (e.leaving)
        return Came::Landed;
    std::shared_lock<std::shared_mutex> calling(e.calling);
    if (e.gone)
        return Came::Landed;
    const Writer& w = e.writer;
    const qint64 had = w.held ? w.held() : 0;
    const auto landedSome = qScopeGuard([&] { *moved = w.held && w.held() < had; });
    if (tellsTickets(w))
        return w.drainTo(t.ticket, ms);
    // Without tickets: what it holds, once, within the time given.
    if (had <= 0)
        return Came::Landed;
    return w.drain && w.drain(ms) ? Came::Landed : Came::Refused;
}

} // namespace

Enrolment::Enrolment(Writer writer) : m_entry(std::make_shared<Entry>(std::move(writer)))
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.entries.push_back(m_entry);
}

Enrolment::~Enrolment()
{
    reset();
}

Enrolment::Enrolment(Enrolment&& other) noexcept : m_entry(std::move(other.m_entry)) {}

Enrolment& Enrolment::operator=(Enrolment&& other) noexcept
{
    if (this != &other) {
        reset();
        m_entry = std::move(other.m_entry);
    }
    return *this;
}

void Enrolment::reset()
{
    if (!m_entry)
        return;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        r.entries.erase(std::remove(r.entries.begin(), r.entries.end(), m_entry), r.entries.end());
    }
    // The entry goes (with this, its last owner, unless an end is calling
    // it) only once its mutex is unlocked.
    const std::shared_ptr<Entry> entry = std::move(m_entry);
    entry->leaving = true;
    std::unique_lock<std::shared_mutex> calling(entry->calling);
    entry->gone = true;
}

QList<Held> drainAll()
{
    QElapsedTimer step;
    step.start();
    bool heldBefore = false;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        heldBefore = r.foundHeld;
    }
    for (int window = heldBefore ? kEndRecheckMs : kEndStallMs;
         heldByAll(enrolled()) > 0 && waitRound(window, step, kEndStepMs) && step.elapsed() < kEndStepMs;
         window = kEndStallMs) {
    }
    return stillHeld(enrolled());
}

QList<Held> drainWhileTheDiskHolds(const std::function<void()>& diskAnswers)
{
    std::vector<Target> targets = ticketsNow();
    if (diskAnswers)
        diskAnswers();
    QElapsedTimer step;
    step.start();
    QElapsedTimer sinceLanded;
    sinceLanded.start();
    for (bool waiting = true; waiting;) {
        waiting = false;
        for (Target& t : targets) {
            if (t.came != Came::Waiting)
                continue;
            const Writer& w = t.entry->writer;
            int ms = kRestartCallMs;
            if (keepsTheEndsBounds(w)) {
                const qint64 left = qMin(kEndStallMs - sinceLanded.elapsed(), kEndStepMs - step.elapsed());
                if (left <= 0) {
                    t.came = Came::Refused; // not waited for further: named
                    continue;
                }
                ms = int(tellsTickets(w) ? qMin<qint64>(ms, left) : left);
            }
            bool moved = false;
            t.came = waitForTarget(t, ms, &moved);
            if (t.came == Came::Landed || moved)
                sinceLanded.restart();
            waiting = waiting || t.came == Came::Waiting;
        }
    }
    std::vector<std::shared_ptr<Enrolment::Entry>> notLanded;
    for (const Target& t : targets)
        if (t.came != Came::Landed)
            notLanded.push_back(t.entry);
    return stillHeld(notLanded);
}

QString describe(const QList<Held>& held)
{
    QStringList parts;
    for (const Held& h : held)
        parts << QStringLiteral("%1 %2").arg(h.name).arg(h.writes);
    return parts.join(QStringLiteral(", "));
}

void resetEndForTests()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    r.foundHeld = false;
}

} // namespace WriterRegistry
