#include "latestfilewriter.h"

#include "atomicfile.h"
#include "programend.h"

#include <QDebug>
#include <QFileInfo>

#include <atomic>
#include <mutex>

struct LatestFileWriter::Pending
{
    QString path;
    QString failure;
    std::mutex mutex;
    QByteArray content;
    bool queued = false; // a write that will take the content is in the queue
    std::atomic<bool> failing{false};
};

LatestFileWriter::LatestFileWriter(const QString& path, const QString& failure)
    // One write at most waits in the queue; it takes the newest content.
    : m_pending(std::make_shared<Pending>()), m_queue("file-writer", 1)
{
    m_pending->path = path;
    m_pending->failure = failure;
    m_queue.enrol(QFileInfo(path).fileName());
}

void LatestFileWriter::write(const QByteArray& content)
{
    {
        std::lock_guard<std::mutex> lock(m_pending->mutex);
        m_pending->content = content;
        if (m_pending->queued)
            return;
        m_pending->queued = true;
    }
    m_queue.post(0, [pending = m_pending] {
        QByteArray newest;
        {
            std::lock_guard<std::mutex> lock(pending->mutex);
            newest = pending->content;
            pending->queued = false;
        }
        QString error;
        const bool written = AtomicFile::write(pending->path, newest, &error);
        if (!written && !pending->failing) {
            const QString line = pending->failure + QLatin1Char(' ') + error;
            qWarning().noquote() << line;
            // (the log may be on the disk that refused it)
            ProgramEnd::tellErrorOutput(line);
        }
        else if (written && pending->failing)
            qInfo().noquote() << pending->path << "is written again";
        pending->failing = !written;
    });
}

QString LatestFileWriter::path() const
{
    return m_pending->path;
}

bool LatestFileWriter::failing() const
{
    return m_pending->failing;
}

bool LatestFileWriter::settle(int timeoutMs)
{
    return m_queue.drain(timeoutMs);
}
