#pragma once
// The one end of every writer: each thread that writes for the disk on behalf
// of threads that must not wait for it (the counters, the statistics, the
// records, the settings, accounts and editor stores, the log's own queue
// aside) enrols here with its name, how many writes it holds (handed over and
// not yet written) and how to wait for them. Each step of the end (an exit,
// a stop by signal) waits for all of them within a bound of its own, for as
// long as their writes land, and then names by writer what is still on its
// way (programend.h): nothing a writer was handed goes without that line. A
// restart or power-off the program chose waits for them as long as the disk
// holds them.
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

// How long a step of the end waits for writers none of whose writes lands:
// the first step, and every step once a write has landed; a later step
// looks again for kEndRecheckMs at a disk that an earlier step found held.
constexpr int kEndStallMs = 10000;
constexpr int kEndRecheckMs = 2000;
// A step's bound in all, however its writes land (a disk that moves slowly,
// a mould cycle that goes on counting during a restart's hand-over).
constexpr int kEndStepMs = 30000;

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

// One step of the end: waits for every writer enrolled (one after another:
// their threads write meanwhile), again and again while writes land, until
// none is held, kEndStallMs (kEndRecheckMs at a disk an earlier step found
// held) pass without a write landing, or kEndStepMs pass in all. What is
// still held then, writers of one name together, in the order they enrolled.
QList<Held> drainAll();
// A restart or power-off the program chose itself, which nothing outside
// hurries: the same rounds without a bound, each writer waited for until its
// write comes back from the disk, for as long as the disk holds it. When a
// round lands nothing, or none is held, diskAnswers waits for the disk to
// answer a write of the program's own (a disk that holds no writer's write
// may still hold every write); one more round then tells a disk that moves
// again (writes land: waited for again) from one that refuses them (none
// lands: what is still held is returned).
QList<Held> drainWhileTheDiskHolds(const std::function<void()>& diskAnswers);
// "counters 1, I/O records 12"
QString describe(const QList<Held>& held);

// A new end, as if the program had started again (no step has found the
// disk held): for tests that end (and restart) many times in one process.
void resetEndForTests();

} // namespace WriterRegistry
