#include "logwriter.h"

#include "diskqueue.h"

#include <glog/logging.h>

#include <QDebug>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace {

class Standin;

// One record's text for one file.
struct Piece
{
    Standin* standin;
    bool flush;
    time_t when;
    std::string text;
};
using Record = std::vector<Piece>;

class Writer
{
public:
    Writer(std::function<void(qint64)> written, std::function<void(const QString&)> warn)
        : m_written(std::move(written))
        , m_warn(std::move(warn))
        , m_queue("log-writer", LogWriter::kQueueBytes, [this](quint64 lines) { reportDropped(lines); })
    {
    }
    // glog hands a record to the file of its severity and then to those of
    // every lower severity, the main (INFO) file last: the pieces go into the
    // queue together, taken or dropped as one record.
    void hand(Piece piece, bool lastOfRecord)
    {
        std::unique_lock<std::mutex> lock(m_pendingMutex);
        m_pending.push_back(std::move(piece));
        if (!lastOfRecord)
            return;
        auto record = std::make_shared<Record>();
        record->swap(m_pending);
        lock.unlock();
        qint64 bytes = 0;
        for (const Piece& p : *record)
            bytes += qint64(p.text.size());
        m_queue.post(bytes, [this, record] { write(*record); });
    }
    DiskQueue& queue() { return m_queue; }

private:
    void write(const Record& record);
    void reportDropped(quint64 lines)
    {
        const QString text = QStringLiteral("%1 log lines dropped: the disk took no writes while they came").arg(lines);
        if (m_warn)
            m_warn(text);
        else
            qWarning().noquote() << text;
    }

    const std::function<void(qint64)> m_written;
    const std::function<void(const QString&)> m_warn;
    std::mutex m_pendingMutex;
    Record m_pending;
    DiskQueue m_queue;
};

// Never deleted: glog keeps the stand-ins until the process ends.
std::atomic<Writer*> g_writer{nullptr};

// Stands in for glog's file writer of one severity, which it keeps and feeds
// from the queue's thread.
class Standin : public google::base::Logger
{
public:
    Standin(Writer* writer, int severity, google::base::Logger* file)
        : m_writer(writer), m_severity(severity), m_file(file)
    {
    }
    void Write(bool forceFlush, time_t timestamp, const char* message, size_t length) override
    {
        // An empty forced write is glog's last flush before a fatal end, one
        // for each severity's file: they share one deadline.
        if (length == 0) {
            if (forceFlush)
                LogWriter::drainLastWords();
            return;
        }
        m_writer->hand({this, forceFlush, timestamp, std::string(message, length)}, m_severity == 0);
    }
    // Every record is flushed as it is written.
    void Flush() override {}
    google::uint32 LogSize() override { return m_size.load(); }

    // On the queue's thread.
    qint64 writeToFile(const Piece& p)
    {
        m_file->Write(p.flush, p.when, p.text.data(), p.text.size());
        m_size.store(m_file->LogSize());
        return qint64(p.text.size());
    }

private:
    Writer* const m_writer;
    const int m_severity;
    google::base::Logger* const m_file;
    std::atomic<google::uint32> m_size{0};
};

void Writer::write(const Record& record)
{
    qint64 bytes = 0;
    for (const Piece& p : record)
        bytes += p.standin->writeToFile(p);
    if (m_written)
        m_written(bytes);
}

std::atomic<qint64> g_lastWordsDeadlineMs{0};

qint64 steadyMs()
{
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

} // namespace

namespace LogWriter {

void install(std::function<void(qint64 bytes)> written, std::function<void(const QString& text)> warn)
{
    if (g_writer.load())
        return;
    auto* writer = new Writer(std::move(written), std::move(warn));
    for (int severity = 0; severity < google::NUM_SEVERITIES; ++severity)
        google::base::SetLogger(severity, new Standin(writer, severity, google::base::GetLogger(severity)));
    g_writer.store(writer);
    std::atexit([] { drainLastWords(); });
}

bool isInstalled()
{
    return g_writer.load() != nullptr;
}

bool post(std::function<void()> job)
{
    Writer* writer = g_writer.load();
    return writer && job && writer->queue().post(0, std::move(job));
}

bool drain(int timeoutMs)
{
    Writer* writer = g_writer.load();
    // The queue's own thread would wait for itself.
    if (!writer || writer->queue().isQueueThread())
        return false;
    return writer->queue().drain(timeoutMs);
}

bool drainLastWords()
{
    qint64 deadline = 0;
    g_lastWordsDeadlineMs.compare_exchange_strong(deadline, steadyMs() + kLastWordsMs);
    deadline = g_lastWordsDeadlineMs.load();
    return drain(int(qMax<qint64>(0, deadline - steadyMs())));
}

quint64 droppedTotal()
{
    Writer* writer = g_writer.load();
    return writer ? writer->queue().droppedTotal() : 0;
}

} // namespace LogWriter
