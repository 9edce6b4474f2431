#include "writerregistry.h"

#include <QElapsedTimer>
#include <QStringList>

#include <algorithm>
#include <mutex>
#include <vector>

namespace WriterRegistry {

// Shared with an end that is waiting for the writer: the writer's leaving
// waits for that call (calling held), and no call starts once it has left.
struct Enrolment::Entry
{
    explicit Entry(Writer w) : writer(std::move(w)) {}
    const Writer writer;
    std::mutex calling;
    bool gone = false; // guarded by calling
};

namespace {

// Never destroyed: a writer or an end may still use it while the process's
// static objects are destroyed.
struct Registry
{
    std::mutex mutex;
    std::vector<std::shared_ptr<Enrolment::Entry>> entries; // in enrolment order
    QElapsedTimer since; // the end's first step; invalid before it
};

// An end whose process still runs well past its deadline was not taken (the
// restart's command failed): the next step begins a new one.
bool endUnderWay(const Registry& r)
{
    return r.since.isValid() && r.since.elapsed() < 2 * qint64(kEndDeadlineMs);
}

Registry& registry()
{
    static Registry* r = new Registry;
    return *r;
}

// Starts the end's deadline unless an end is under way.
void beginEnd()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    if (!endUnderWay(r))
        r.since.start();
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
    std::lock_guard<std::mutex> calling(m_entry->calling);
    m_entry->gone = true;
    m_entry.reset();
}

int endRemainingMs()
{
    Registry& r = registry();
    std::lock_guard<std::mutex> lock(r.mutex);
    return endUnderWay(r) ? int(qMax<qint64>(0, kEndDeadlineMs - r.since.elapsed())) : kEndDeadlineMs;
}

QList<Held> drainAll()
{
    beginEnd();
    std::vector<std::shared_ptr<Enrolment::Entry>> entries;
    {
        Registry& r = registry();
        std::lock_guard<std::mutex> lock(r.mutex);
        entries = r.entries;
    }
    QList<Held> held;
    for (const std::shared_ptr<Enrolment::Entry>& e : entries) {
        std::lock_guard<std::mutex> calling(e->calling);
        if (e->gone)
            continue;
        if (e->writer.drain)
            e->writer.drain(endRemainingMs());
        const qint64 writes = e->writer.held ? e->writer.held() : 0;
        if (writes <= 0)
            continue;
        const auto same = std::find_if(held.begin(), held.end(), [&](const Held& h) { return h.name == e->writer.name; });
        if (same != held.end())
            same->writes += writes;
        else
            held.append({e->writer.name, writes});
    }
    return held;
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
    r.since.invalidate();
}

} // namespace WriterRegistry
