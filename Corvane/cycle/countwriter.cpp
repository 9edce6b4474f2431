#include "countwriter.h"

#include "atomicfile.h"

#include <QDebug>
#include <QHash>
#include <QScopeGuard>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <deque>
#include <limits>
#include <mutex>

namespace {
// The thread's context: queued calls run in the order they were posted.
QObject* writerContext()
{
    static QObject* context = [] {
        auto* thread = new QThread;
        thread->setObjectName(QStringLiteral("CountWriter"));
        thread->start();
        auto* o = new QObject;
        o->moveToThread(thread);
        return o;
    }();
    return context;
}

} // namespace

struct CountWriter::Turn
{
    quint64 number = 0;
    QString path;
    ProductionCounts counts;
    QJsonObject companion;
    // The pass of the writer that tried it last (0: not tried as it is now).
    quint64 triedIn = 0;
};

// What a try of a turn came to: on the disk (in the counter file or the
// journal), and whole (the counter file and the companion's store).
struct Outcome
{
    bool confirmed = false;
    bool whole = false;
};

// The turns handed over and not yet written, a refused one among them;
// shared with the writer thread's queued calls and the retry timer, which may
// outlive a writer that was drained.
struct CountWriter::Queue : std::enable_shared_from_this<CountWriter::Queue>
{
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Turn> turns;
    bool scheduled = false; // a call on the writer thread takes the turns
    bool retryArmed = false; // a refused turn waits for the retry timer
    bool refused = false;   // the turns waiting were refused at their last try
    bool background = true;
    Companion companion;
    WrittenHandler onWritten;
    RefusedHandler onRefused;
    std::function<void()> before;
    // Held while a written or refused handler runs (before the mutex): a
    // handler replaced or cleared is not running, nor called again, once its
    // setter returns, though a write may still be on its way.
    std::recursive_mutex telling;
    // For the end's count of what is held (set where turns are written).
    bool writing = false;           // a turn is being written
    bool writingCompanion = false;  // with a companion snapshot
    bool companionCarried = false;  // a snapshot not written waits for the next turn
    quint64 posted = 0;     // the number of the last turn handed over
    quint64 tried = 0;      // tries of turns that came back from the disk
    quint64 passes = 0;     // the writer's passes over the waiting turns
    quint64 inFlight = 0;   // the number of the turn being written (0: none)
    quint64 landedTurn = 0; // the highest number of a turn on the disk
    quint64 refusedTries = 0; // tries of turns that came back refused
    // The tries when a wait gave up on the writer: a later wait while that
    // try still stands in the disk does not wait for it again.
    quint64 givenUpAt = ~quint64(0);
    Written written;        // the last turn on the disk
    QHash<QString, quint64> seen;   // per counter file, a turn seen elsewhere (the mutex held)
    // Only where turns are written (one at a time, see `scheduled`):
    QHash<QString, quint64> stamps; // per counter file, the newest turn on the disk
    QJsonObject carried;            // a companion snapshot not written yet

    // The turn the next write of the file holds, above every turn seen;
    // 0 while the file or its journal is there but could not be read whole:
    // nothing is written over them.
    quint64 nextStamp(const QString& path)
    {
        auto it = stamps.find(path);
        if (it == stamps.end()) {
            const CountStore store(path);
            const CountStore::Reading file = store.read();
            const CountStore::Reading journal = store.readJournal();
            if (file.state == CountStore::ReadState::Unreadable || journal.state == CountStore::ReadState::Unreadable
                || file.damaged() || journal.damaged())
                return 0;
            it = stamps.insert(path, qMax(file.turn, journal.turn));
        }
        {
            std::lock_guard<std::mutex> lock(mutex);
            *it = qMax(*it, seen.value(path));
        }
        // The last turn there is: written again rather than counted past.
        if (*it < CountStore::kTurnLimit - 1)
            ++*it;
        return *it;
    }

    // The companion's store first: until the counter file is replaced too,
    // the journal holds the turn whole. Once both stores hold it, no journal
    // is needed, the one of an earlier turn neither.
    Outcome writeTurn(const Turn& turn, const Companion& companion)
    {
        const quint64 stamp = nextStamp(turn.path);
        if (!stamp) {
            qWarning().noquote() << "count.ini or its journal is there but could not be read whole: nothing is written"
                                    " over them";
            return {false, false};
        }
        const CountStore store(turn.path);
        const bool withCompanion = !turn.companion.isEmpty() && companion.write;
        const bool journaled = withCompanion && store.writeJournal(turn.counts, stamp, turn.companion);
        const bool companionWritten = !withCompanion || companion.write(turn.companion);
        const bool counted = store.write(turn.counts, stamp);
        const bool whole = counted && companionWritten;
        if (whole)
            store.removeJournal();
        return {counted || journaled, whole};
    }

    // Writes one turn and says how it went (the mutex not held), telling a
    // turn on the disk; a refused one is told once it waits again (run). A
    // companion snapshot that is not written goes with the next turn that
    // has none.
    Outcome write(Turn& turn)
    {
        Companion store;
        std::function<void()> first;
        {
            std::lock_guard<std::mutex> lock(mutex);
            store = companion;
            first = before;
            writing = true;
            writingCompanion = !turn.companion.isEmpty() || !carried.isEmpty();
            companionCarried = false;
        }
        const auto inHandEnds = qScopeGuard([this] {
            std::lock_guard<std::mutex> lock(mutex);
            writing = false;
            companionCarried = !carried.isEmpty();
        });
        if (first)
            first();
        if (turn.companion.isEmpty())
            turn.companion = carried;
        carried = QJsonObject();
        const Outcome outcome = writeTurn(turn, store);
        if (!outcome.confirmed)
            return outcome;
        if (!outcome.whole)
            carried = turn.companion;
        const Written w{turn.number, turn.counts};
        {
            std::lock_guard<std::mutex> lock(mutex);
            written = w;
            landedTurn = qMax(landedTurn, w.turn);
        }
        tellWritten(w);
        return outcome;
    }

    // The handlers in force once the write came back, not those of when it
    // began: whoever set them may have gone meanwhile (the disk held the
    // write) and cleared them.
    template <class Handler, class Arg>
    void tell(Handler Queue::*which, const Arg& arg)
    {
        std::lock_guard<std::recursive_mutex> calling(telling);
        Handler handler;
        {
            std::lock_guard<std::mutex> lock(mutex);
            handler = this->*which;
        }
        if (handler)
            handler(arg);
    }
    void tellWritten(const Written& w) { tell(&Queue::onWritten, w); }
    void tellRefused(quint64 number) { tell(&Queue::onRefused, number); }

    // A waiting turn for the same file (a refused one among them), or null.
    // The mutex held.
    Turn* waitingFor(const QString& path)
    {
        for (Turn& waiting : turns)
            if (waiting.path == path)
                return &waiting;
        return nullptr;
    }

    // A newer turn holds the one waiting for the same file: its counts are
    // the newer, the older one's companion snapshot stays when it has none.
    // What it holds now has not been tried. The mutex held.
    void merge(Turn&& newer)
    {
        if (Turn* waiting = waitingFor(newer.path)) {
            waiting->number = newer.number;
            waiting->counts = newer.counts;
            if (!newer.companion.isEmpty())
                waiting->companion = newer.companion;
            waiting->triedIn = 0;
        } else {
            turns.push_back(std::move(newer));
        }
    }

    // A refused turn waits again, at once (it can be taken back from then
    // on), held by a newer one for the same file when there is one. The
    // mutex held.
    void waitAgain(Turn&& refusedTurn)
    {
        if (Turn* newer = waitingFor(refusedTurn.path)) {
            if (newer->companion.isEmpty())
                newer->companion = refusedTurn.companion;
        } else {
            turns.push_back(std::move(refusedTurn));
        }
    }

    // Every waiting turn is tried once in a pass (and again when newer
    // counts come meanwhile); a refused one waits again.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        const quint64 pass = ++passes;
        for (;;) {
            const auto next =
                std::find_if(turns.begin(), turns.end(), [pass](const Turn& t) { return t.triedIn != pass; });
            if (next == turns.end())
                break;
            Turn turn = std::move(*next);
            turns.erase(next);
            inFlight = turn.number;
            lock.unlock();
            const bool confirmed = write(turn).confirmed;
            lock.lock();
            inFlight = 0;
            ++tried;
            // A restart's wait learns of each turn as it comes back.
            idle.notify_all();
            if (confirmed)
                continue;
            ++refusedTries;
            const quint64 number = turn.number;
            turn.triedIn = pass;
            waitAgain(std::move(turn));
            lock.unlock();
            tellRefused(number);
            lock.lock();
        }
        refused = !turns.empty();
        if (refused && background)
            armRetry();
        scheduled = false;
        idle.notify_all();
    }

    // The turns wait for a pass of the writer: one is started unless one
    // is on its way (without a thread of its own, run here). The mutex held
    // by lock.
    void schedule(std::unique_lock<std::mutex>& lock)
    {
        if (scheduled)
            return;
        scheduled = true;
        if (!background) {
            lock.unlock();
            run();
            return;
        }
        const std::shared_ptr<Queue> shared = shared_from_this();
        QMetaObject::invokeMethod(writerContext(), [shared] { shared->run(); }, Qt::QueuedConnection);
    }

    // The mutex held, on the writer's thread.
    void armRetry()
    {
        if (retryArmed)
            return;
        retryArmed = true;
        const std::weak_ptr<Queue> weak = shared_from_this();
        QTimer::singleShot(kRetryMs, writerContext(), [weak] {
            if (const std::shared_ptr<Queue> q = weak.lock())
                q->retry();
        });
    }

    // Waiting turns (a refused one among them) are tried at once rather than
    // at the retry timer. The mutex held.
    void tryNow()
    {
        if (scheduled || turns.empty())
            return;
        scheduled = true;
        const std::shared_ptr<Queue> shared = shared_from_this();
        QMetaObject::invokeMethod(writerContext(), [shared] { shared->run(); }, Qt::QueuedConnection);
    }

    void retry()
    {
        {
            std::lock_guard<std::mutex> lock(mutex);
            retryArmed = false;
            if (scheduled || turns.empty())
                return;
            scheduled = true;
        }
        run();
    }
};


CountWriter::CountWriter(bool background) : m_queue(std::make_shared<Queue>()), m_background(background)
{
    m_queue->background = background;
    if (!m_background)
        return;
    writerContext();
    m_enrolment = WriterRegistry::Enrolment(registryWriter(QStringLiteral("counter turns"), false));
}

WriterRegistry::Writer CountWriter::registryWriter(const QString& name, bool companion)
{
    WriterRegistry::Writer w;
    w.name = name;
    w.ticket = [this] { return lastPosted(); };
    w.drainTo = [this, companion](quint64 ticket, int ms) { return turnsDone(ticket, ms, companion); };
    if (!companion) {
        w.held = [this] { return heldTurns(); };
        w.drain = [this](int ms) { return drainForEnd(ms); };
        return w;
    }
    w.held = [this] { return heldCompanionSnapshots(); };
    w.drain = [this](int ms) {
        drainForEnd(ms);
        return heldCompanionSnapshots() == 0;
    };
    return w;
}

// A refused turn is tried once more, the counters with their companion
// alone: whoever was told of turns may be gone. A disk that hangs is not
// waited for past the bound. What the disk still refuses
// is lost with the process, as the operator was told.
CountWriter::~CountWriter()
{
    m_enrolment.reset();
    m_companionEnrolment.reset();
    drain(kStopWaitMs);
    Queue& q = *m_queue;
    {
        std::lock_guard<std::recursive_mutex> calling(q.telling);
        std::lock_guard<std::mutex> lock(q.mutex);
        q.onWritten = nullptr;
        q.onRefused = nullptr;
        q.before = nullptr;
        if (q.scheduled || q.turns.empty())
            return;
        q.scheduled = true;
        q.background = false;
    }
    q.run();
}

QThread* CountWriter::thread()
{
    return writerContext()->thread();
}

void CountWriter::setCompanion(const Companion& companion)
{
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->companion = companion;
    }
    m_companionEnrolment.reset();
    if (m_background && !companion.name.isEmpty())
        m_companionEnrolment = WriterRegistry::Enrolment(registryWriter(companion.name, true));
}

void CountWriter::setWrittenHandler(const WrittenHandler& handler)
{
    std::lock_guard<std::recursive_mutex> calling(m_queue->telling);
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->onWritten = handler;
}

void CountWriter::setRefusedHandler(const RefusedHandler& handler)
{
    std::lock_guard<std::recursive_mutex> calling(m_queue->telling);
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->onRefused = handler;
}

bool CountWriter::refusedWaiting() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return m_queue->refused;
}

qint64 CountWriter::heldTurns() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return qint64(m_queue->turns.size()) + (m_queue->writing ? 1 : 0);
}

qint64 CountWriter::heldCompanionSnapshots() const
{
    const Queue& q = *m_queue;
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    qint64 held = (q.writing && q.writingCompanion ? 1 : 0) + (q.companionCarried ? 1 : 0);
    for (const Turn& t : q.turns)
        held += t.companion.isEmpty() ? 0 : 1;
    return held;
}

// A refused turn does not wait for its retry timer: the process is ending.
bool CountWriter::drainForEnd(int waitMs)
{
    {
        std::lock_guard<std::mutex> lock(m_queue->mutex);
        m_queue->tryNow();
    }
    drain(waitMs);
    return heldTurns() == 0;
}

WriterRegistry::Came CountWriter::turnsDone(quint64 ticket, int waitMs, bool companion)
{
    Queue& q = *m_queue;
    std::unique_lock<std::mutex> lock(q.mutex);
    // Counted before the try is asked for: its refusal cannot pass unseen.
    const quint64 refusedBefore = q.refusedTries;
    if (m_background)
        q.tryNow();
    const auto landed = [&] {
        return q.landedTurn >= ticket && !(companion && q.companionCarried) ? WriterRegistry::Came::Landed
                                                                              : WriterRegistry::Came::Refused;
    };
    if (q.landedTurn >= ticket)
        return landed();
    if (!m_background)
        return q.turns.empty() ? WriterRegistry::Came::Landed : WriterRegistry::Came::Refused;
    const bool came = q.idle.wait_for(lock, std::chrono::milliseconds(waitMs), [&] {
        return q.landedTurn >= ticket || q.refusedTries > refusedBefore;
    });
    if (q.landedTurn >= ticket)
        return landed();
    return came ? WriterRegistry::Came::Refused : WriterRegistry::Came::Waiting;
}

void CountWriter::countAbove(const QString& path, quint64 turn)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    quint64& seen = m_queue->seen[path];
    seen = qMax(seen, turn);
}

void CountWriter::setBeforeTurn(const std::function<void()>& before)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->before = before;
}

quint64 CountWriter::post(const QString& path, const ProductionCounts& counts)
{
    Queue& q = *m_queue;
    Turn turn{0, path, counts, QJsonObject()};
    {
        std::lock_guard<std::mutex> lock(q.mutex);
        turn.number = ++q.posted;
    }
    // The snapshot outside the lock: the writer's thread goes on meanwhile.
    if (q.companion.snapshot)
        turn.companion = q.companion.snapshot(turn.number);
    const quint64 number = turn.number;
    std::unique_lock<std::mutex> lock(q.mutex);
    q.merge(std::move(turn));
    q.schedule(lock);
    return number;
}

quint64 CountWriter::lastPosted() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return m_queue->posted;
}

quint64 CountWriter::takeBack(const QString& path, quint64 from, const ProductionCounts& counts)
{
    Queue& q = *m_queue;
    std::unique_lock<std::mutex> lock(q.mutex);
    Turn* waiting = q.waitingFor(path);
    // Begun: being written now, or on the disk already (its word on the
    // way to the poster).
    const bool begun = q.inFlight >= from || q.written.turn >= from;
    if (!waiting || waiting->number < from || begun)
        return 0;
    waiting->counts = counts;
    waiting->number = ++q.posted;
    waiting->triedIn = 0;
    const quint64 number = waiting->number;
    q.schedule(lock);
    return number;
}

// A try the disk holds is waited for once: the end of the program waits for
// the writer at several steps (the flush, the cycle, the writer), and a disk
// that hangs must delay it by one bound, not by one per step.
CountWriter::Written CountWriter::drain(int waitMs)
{
    Queue& q = *m_queue;
    std::unique_lock<std::mutex> lock(q.mutex);
    const auto idle = [&q] { return !q.scheduled; };
    if (!m_background)
        return q.written;
    // The longest wait is the end's wait without a bound (a restart the
    // program chose): it waits also for a try an earlier step gave up on.
    if (waitMs < 0 || waitMs == std::numeric_limits<int>::max()) {
        q.idle.wait(lock, idle);
    } else if (q.scheduled && q.givenUpAt == q.tried) {
        qWarning().noquote() << "counters: the writer is still on the write not waited for before; not waited for again";
    } else if (!q.idle.wait_for(lock, std::chrono::milliseconds(waitMs), idle)) {
        q.givenUpAt = q.tried;
        qWarning().noquote() << "counters: the writer is still writing after" << waitMs << "ms; not waited for";
    }
    return q.written;
}

QJsonObject CountWriter::settleJournal(const QString& countPath,
                                       const std::function<bool(const QJsonObject&)>& writeCompanion)
{
    const CountStore store(countPath);
    const CountStore::Reading journal = store.readJournal();
    if (journal.state != CountStore::ReadState::Read || journal.damaged())
        return QJsonObject();
    const CountStore::Reading file = store.read();
    if (file.state == CountStore::ReadState::Unreadable)
        return QJsonObject();
    if (file.damaged()) {
        qInfo().noquote() << "count.ini is damaged: the counters are taken from" << store.journalPath()
                          << "by their read, which keeps count.ini aside";
        return journal.companion;
    }
    if (file.whole() && (!journal.hasTurn || file.turn > journal.turn)) {
        qInfo().noquote() << "count journal of turn" << (journal.hasTurn ? QString::number(journal.turn) : QStringLiteral("none"))
                          << "is older than count.ini (turn" << file.turn << "): removed, not written";
        store.removeJournal();
        return QJsonObject();
    }
    const bool written = (!writeCompanion || journal.companion.isEmpty() || writeCompanion(journal.companion))
                         && store.write(journal.counts, journal.turn);
    if (!written) {
        qWarning().noquote() << "the counters and statistics of turn" << journal.turn
                             << "cannot be written again now; they are taken from" << store.journalPath()
                             << "and written with the next turn";
        return journal.companion;
    }
    qInfo().noquote() << "the counters and statistics of a turn cut short were written again from"
                      << store.journalPath();
    store.removeJournal();
    return QJsonObject();
}
