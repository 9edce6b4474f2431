#include "writerregistry.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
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

// What the writers hold once the end stops waiting, writers of one name
// together, in the order they enrolled; noted for the end's next step.
QList<Held> stillHeld()
{
    QList<Held> held;
    for (const std::shared_ptr<Enrolment::Entry>& e : enrolled()) {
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
    return stillHeld();
}

QList<Held> drainWhileTheDiskHolds(const std::function<void()>& diskAnswers)
{
    QElapsedTimer step;
    step.start();
    const auto roundLands = [&step] { return waitRound(kNoBoundMs, step, kNoBoundMs); };
    for (;;) {
        while (heldByAll(enrolled()) > 0 && roundLands()) {
        }
        if (diskAnswers)
            diskAnswers();
        if (heldByAll(enrolled()) == 0 || !roundLands())
            break;
    }
    return stillHeld();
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
