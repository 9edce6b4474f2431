#include "countwriter.h"

#include "atomicfile.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QThread>

#include <condition_variable>
#include <deque>
#include <mutex>

struct CountWriter::Turn
{
    quint64 number = 0;
    QString path;
    ProductionCounts counts;
    QJsonObject companion;
};

// The turns handed over and not yet written; shared with the writer thread's
// queued call, which may outlive a writer that was drained.
struct CountWriter::Queue
{
    std::mutex mutex;
    std::condition_variable idle;
    std::deque<Turn> turns;
    bool scheduled = false; // a call on the writer thread takes the turns
    Companion companion;
    WrittenHandler onWritten;
    std::function<void()> before;
    quint64 posted = 0;     // the number of the last turn handed over
    Written written;        // the last turn on the disk

    // Writes one turn and says so once it is on the disk (the mutex not held).
    void write(const Turn& turn)
    {
        Companion store;
        WrittenHandler handler;
        std::function<void()> first;
        {
            std::lock_guard<std::mutex> lock(mutex);
            store = companion;
            handler = onWritten;
            first = before;
        }
        if (first)
            first();
        if (!writeTurn(turn, store))
            return;
        const Written w{turn.number, turn.counts};
        {
            std::lock_guard<std::mutex> lock(mutex);
            written = w;
        }
        if (handler)
            handler(w);
    }

    void run()
    {
        std::unique_lock<std::mutex> lock(mutex);
        while (!turns.empty()) {
            const Turn turn = turns.front();
            turns.pop_front();
            lock.unlock();
            write(turn);
            lock.lock();
        }
        scheduled = false;
        idle.notify_all();
    }
};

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
    if (m_background)
        writerContext();
}

CountWriter::~CountWriter()
{
    drain();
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
    if (!m_background) {
        q.write(turn);
        return turn.number;
    }
    std::lock_guard<std::mutex> lock(q.mutex);
    if (!q.turns.empty() && q.turns.back().path == path) {
        Turn& waiting = q.turns.back();
        waiting.number = turn.number;
        waiting.counts = counts;
        if (!turn.companion.isEmpty())
            waiting.companion = turn.companion;
    } else {
        q.turns.push_back(turn);
    }
    if (!q.scheduled) {
        q.scheduled = true;
        const std::shared_ptr<Queue> shared = m_queue;
        QMetaObject::invokeMethod(writerContext(), [shared] { shared->run(); }, Qt::QueuedConnection);
    }
    return turn.number;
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
