#include "countwriter.h"

#include "atomicfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>
#include <QTimer>

#include <condition_variable>
#include <deque>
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
    quint64 posted = 0;     // the number of the last turn handed over
    Written written;        // the last turn on the disk

    // Writes one turn and says how it went (the mutex not held).
    bool write(const Turn& turn)
    {
        Companion store;
        WrittenHandler handler;
        RefusedHandler refusedHandler;
        std::function<void()> first;
        {
            std::lock_guard<std::mutex> lock(mutex);
            store = companion;
            handler = onWritten;
            refusedHandler = onRefused;
            first = before;
        }
        if (first)
            first();
        if (!writeTurn(turn, store)) {
            if (refusedHandler)
                refusedHandler(turn.number);
            return false;
        }
        const Written w{turn.number, turn.counts};
        {
            std::lock_guard<std::mutex> lock(mutex);
            written = w;
        }
        if (handler)
            handler(w);
        return true;
    }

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
    // The mutex held.
    void merge(Turn&& newer)
    {
        if (Turn* waiting = waitingFor(newer.path)) {
            waiting->number = newer.number;
            waiting->counts = newer.counts;
            if (!newer.companion.isEmpty())
                waiting->companion = newer.companion;
        } else {
            turns.push_back(std::move(newer));
        }
    }

    // Every waiting turn is tried once; a refused one waits again, held by a
    // newer one for the same file when there is one.
    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        std::deque<Turn> kept;
        while (!turns.empty()) {
            Turn turn = turns.front();
            turns.pop_front();
            lock.unlock();
            const bool ok = write(turn);
            lock.lock();
            if (ok)
                continue;
            if (Turn* newer = waitingFor(turn.path)) {
                if (newer->companion.isEmpty())
                    newer->companion = turn.companion;
            } else {
                kept.push_back(std::move(turn));
            }
        }
        turns = std::move(kept);
        refused = !turns.empty();
        if (refused && background)
            armRetry();
        scheduled = false;
        idle.notify_all();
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

namespace {

bool writeJournal(const QString& path, const ProductionCounts& counts, const QJsonObject& companion)
{
    QJsonObject o;
    o.insert(QStringLiteral("counts"), QJsonObject::fromVariantMap(counts.keys()));
    o.insert(QStringLiteral("companion"), companion);
    QDir().mkpath(QFileInfo(path).absolutePath());
    QString error;
    if (AtomicFile::write(path, QJsonDocument(o).toJson(QJsonDocument::Compact), &error))
        return true;
    qWarning().noquote() << "count journal cannot be written:" << error;
    return false;
}

} // namespace

CountWriter::CountWriter(bool background) : m_queue(std::make_shared<Queue>()), m_background(background)
{
    m_queue->background = background;
    if (m_background)
        writerContext();
}

// A refused turn is tried once more, the counters with their companion
// alone: whoever was told of turns may be gone. What the disk still refuses
// is lost with the process, as the operator was told.
CountWriter::~CountWriter()
{
    drain();
    Queue& q = *m_queue;
    {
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
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->companion = companion;
}

void CountWriter::setWrittenHandler(const WrittenHandler& handler)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->onWritten = handler;
}

void CountWriter::setRefusedHandler(const RefusedHandler& handler)
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    m_queue->onRefused = handler;
}

bool CountWriter::refusedWaiting() const
{
    std::lock_guard<std::mutex> lock(m_queue->mutex);
    return m_queue->refused;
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
    if (q.scheduled)
        return number;
    q.scheduled = true;
    if (!m_background) {
        lock.unlock();
        q.run();
        return number;
    }
    const std::shared_ptr<Queue> shared = m_queue;
    QMetaObject::invokeMethod(writerContext(), [shared] { shared->run(); }, Qt::QueuedConnection);
    return number;
}

CountWriter::Written CountWriter::drain()
{
    std::unique_lock<std::mutex> lock(m_queue->mutex);
    if (m_background)
        m_queue->idle.wait(lock, [this] { return !m_queue->scheduled; });
    return m_queue->written;
}

// The companion's store first: until the counter file is replaced too, the
// journal holds the turn whole. A store that was not written keeps the
// journal for the next start.
bool CountWriter::writeTurn(const Turn& turn, const Companion& companion)
{
    if (turn.companion.isEmpty() || !companion.write)
        return CountStore(turn.path).write(turn.counts);
    const QString journal = journalPath(turn.path);
    const bool journaled = writeJournal(journal, turn.counts, turn.companion);
    const bool companionWritten = companion.write(turn.companion);
    const bool counted = CountStore(turn.path).write(turn.counts);
    if (counted && companionWritten && journaled)
        QFile::remove(journal);
    return counted || journaled;
}

QString CountWriter::journalPath(const QString& countPath)
{
    return countPath + QStringLiteral(".journal");
}

bool CountWriter::replayJournal(const QString& countPath,
                                const std::function<bool(const QJsonObject&)>& writeCompanion)
{
    const QString journal = journalPath(countPath);
    QFile f(journal);
    if (!f.exists())
        return true;
    QJsonParseError error;
    const QJsonObject o = f.open(QIODevice::ReadOnly) ? QJsonDocument::fromJson(f.readAll(), &error).object()
                                                      : QJsonObject();
    f.close();
    if (!o.contains(QStringLiteral("counts"))) {
        qWarning().noquote() << "count journal unreadable, left aside:" << journal;
        QFile::rename(journal, journal + QStringLiteral(".unreadable"));
        return false;
    }
    const bool written = (!writeCompanion || writeCompanion(o.value(QStringLiteral("companion")).toObject()))
                         && CountStore(countPath).write(ProductionCounts::fromKeys(o.value(QStringLiteral("counts")).toObject().toVariantMap()));
    if (!written) {
        qWarning().noquote() << "the counters and statistics of a turn cut short cannot be written again:" << journal;
        return false;
    }
    qInfo().noquote() << "the counters and statistics of a turn cut short were written again from" << journal;
    QFile::remove(journal);
    return true;
}
