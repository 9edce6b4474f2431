#pragma once
// The one end of every writer: each thread that writes for the disk on behalf
// of threads that must not wait for it (the counters, the statistics, the
// records, the settings, accounts and editor stores, the log's own queue
// aside) enrols here with its name, how many writes it holds (handed over and
// not yet written) and how to wait for them. The end of the program waits for
// all of them within one deadline, set by the first step of the end, and
// then names by writer what is still on its way (programend.h): nothing a
// writer was handed goes without that line.
//
// Enrolled writers live for the process in the program; one that ends (a
// test's) leaves the registry before it goes, and an end that is waiting for
// it meanwhile finishes that wait first.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>

namespace WriterRegistry {

// How long the end waits for the writers, in all, from its first step (a
// restart handed over, an exit, a stop by signal).
constexpr int kEndDeadlineMs = 10000;

struct Writer
{
    // As the log names it ("counter turns", "I/O records", "settings write").
    QString name;
    // Writes handed over and not yet written (a write the disk holds among
    // them); callable from any thread.
    std::function<qint64()> held;
    // Waits at most ms for them; true when none is held. Callable from any
    // thread but the writer's own.
    std::function<bool(int ms)> drain;
};

// A writer's place in the registry, for as long as the object lives.
class Enrolment
{
public:
    Enrolment() = default;
    explicit Enrolment(Writer writer);
    ~Enrolment();
    Enrolment(Enrolment&& other) noexcept;
    Enrolment& operator=(Enrolment&& other) noexcept;
    Enrolment(const Enrolment&) = delete;
    Enrolment& operator=(const Enrolment&) = delete;

    // Leaves the registry (an end waiting for this writer finishes first).
    void reset();

    struct Entry;

private:
    std::shared_ptr<Entry> m_entry;
};

// What a writer still held when the end stopped waiting.
struct Held
{
    QString name;
    qint64 writes = 0;
};

// What is left of the end's deadline (0 once it has passed); the whole of it
// while the end has not begun.
int endRemainingMs();

// Begins the end (its deadline starts with the first call; a call twice the
// deadline after it, the process still running because that end was not
// taken, a restart's command having failed, begins a new one) and waits for
// every writer enrolled, within what is left of the deadline (one after
// another: their threads write meanwhile). What is still held then, writers
// of one name together, in the order they enrolled.
QList<Held> drainAll();
// "counters 1, I/O records 12"
QString describe(const QList<Held>& held);

// A new end, as if the program had started again: for tests that end (and
// restart) many times in one process.
void resetEndForTests();

} // namespace WriterRegistry
