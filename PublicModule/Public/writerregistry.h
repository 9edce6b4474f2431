#pragma once
// The one end of every writer: each thread that writes for the disk on behalf
// of threads that must not wait for it (the counters, the statistics, the
// records, the settings, accounts and editor stores, the log's own queue
// aside) enrols here with its name, how many writes it holds (handed over and
// not yet written) and how to wait for them. Each step of the end (an exit,
// a stop by signal) waits for all of them within a bound of its own, for as
// long as their writes land, and then names by writer what is still on its
// way (programend.h): nothing a writer was handed goes without that line. A
// restart or power-off the program chose waits, once the install folder's
// disk has answered a write of the program's own, for the writes handed over
// before that write, as long as the disk holds them: each writer tells them
// by a ticket that only grows. Writes handed over later are the cycle going
// on; the end's own steps take them.
//
// Enrolled writers live for the process in the program; one that ends (a
// test's) leaves the registry before it goes, and an end that is waiting for
// it meanwhile finishes that wait first: a restart's wait, which has no
// bound, calls a writer for a moment at a time, so that its leaving waits
// that moment at most.

#include <QList>
#include <QString>
#include <QtGlobal>

#include <functional>
#include <memory>
#include <utility>

namespace WriterRegistry {

// How long a step of the end waits for writers none of whose writes lands:
// the first step, and every step once a write has landed; a later step
// looks again for kEndRecheckMs at a disk that an earlier step found held.
constexpr int kEndStallMs = 10000;
constexpr int kEndRecheckMs = 2000;
// A step's bound in all, however its writes land (a disk that moves slowly,
// a mould cycle that goes on counting during a restart's hand-over).
constexpr int kEndStepMs = 30000;

// How the writes up to a ticket came back from the disk, as a restart's
// wait asks a writer.
enum class Came {
    Landed,  // every one of them came back from the disk (a write it failed among them, logged)
    Refused, // one came back refused and waits to be tried again: the disk refuses writes
    Waiting, // the time given passed first
};

// Where a writer's writes go.
enum class Device {
    InstallDisk, // the install folder's disk: a restart waits as long as it holds them
    Other,       // another device (a USB stick): a restart keeps the end's bounds for it
};

struct Writer
{
    Writer() = default;
    Writer(QString name_, std::function<qint64()> held_, std::function<bool(int ms)> drain_,
           std::function<quint64()> ticket_ = {}, std::function<Came(quint64 ticket, int ms)> drainTo_ = {},
           Device device_ = Device::InstallDisk)
        : name(std::move(name_)), held(std::move(held_)), drain(std::move(drain_)), ticket(std::move(ticket_)),
          drainTo(std::move(drainTo_)), device(device_)
    {
    }

    // As the log names it ("counter turns", "I/O records", "settings write").
    QString name;
    // Writes handed over and not yet written (a write the disk holds among
    // them); callable from any thread.
    std::function<qint64()> held;
    // Waits at most ms for them; true when none is held. Callable from any
    // thread but the writer's own.
    std::function<bool(int ms)> drain;
    // The writes handed over so far, as a number that only grows; callable
    // from any thread.
    std::function<quint64()> ticket;
    // Waits at most ms for the writes handed over up to that ticket (those
    // handed over later are not waited for). Callable from any thread but
    // the writer's own. A writer without ticket and drainTo is waited for by
    // a restart once, by drain, within the end's bounds.
    std::function<Came(quint64 ticket, int ms)> drainTo;
    Device device = Device::InstallDisk;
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
// hurries: each writer's ticket is taken, then diskAnswers waits for the
// install folder's disk to answer a write of the program's own (a disk that
// holds no writer's write may still hold every write); then every writer is
// waited for until the writes handed over up to its ticket have come back
// from the disk, for as long as the disk holds them, while the cycle goes on
// handing writes over. A writer whose write comes back refused (the disk
// refuses writes) is not waited for further; one on another device keeps the
// end's bounds (kEndStallMs without a write landing, kEndStepMs in all).
// What those writers still hold is returned.
QList<Held> drainWhileTheDiskHolds(const std::function<void()>& diskAnswers);
// The longest call into a writer during that wait.
constexpr int kRestartCallMs = 200;
// "counters 1, I/O records 12"
QString describe(const QList<Held>& held);

// A new end, as if the program had started again (no step has found the
// disk held): for tests that end (and restart) many times in one process.
void resetEndForTests();

} // namespace WriterRegistry
