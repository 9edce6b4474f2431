#include "diskstore.h"

#include "diskqueue.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QDebug>

#include <mutex>

// The object of the thread of origin that the landings are posted to, while
// the store is there to be told.
struct DiskStore::Replies
{
    std::mutex mutex;
    QObject* target = nullptr;
};

DiskStore::DiskStore(const char* name, const char* what, qint64 maxBytes)
    : m_what(what), m_maxBytes(maxBytes), m_replies(std::make_shared<Replies>()), m_target(new QObject),
      m_queue(new DiskQueue(name, maxBytes))
{
    m_replies->target = m_target.get();
    m_queue->enrol(QString::fromLatin1(what));
}

DiskStore::~DiskStore()
{
    {
        std::lock_guard<std::mutex> lock(m_replies->mutex);
        m_replies->target = nullptr;
    }
    m_queue.reset();
}

void DiskStore::post(qint64 bytes, Write write, Landed landed)
{
    ++m_pending;
    const Landed told = [this, landed](bool stored) {
        --m_pending;
        if (landed)
            landed(stored);
    };
    const std::shared_ptr<Replies> replies = m_replies;
    const bool taken = m_queue->post(bytes, [write, told, replies] {
        const bool stored = write();
        std::lock_guard<std::mutex> lock(replies->mutex);
        if (replies->target)
            QMetaObject::invokeMethod(replies->target, [told, stored] { told(stored); }, Qt::QueuedConnection);
    });
    if (!taken) {
        qWarning().noquote() << m_what << "refused: more than" << m_maxBytes << "bytes wait for the disk";
        QMetaObject::invokeMethod(m_target.get(), [told] { told(false); }, Qt::QueuedConnection);
    }
}

bool DiskStore::settle(int timeoutMs)
{
    QDeadlineTimer deadline(timeoutMs);
    while (m_pending > 0 && !deadline.hasExpired()) {
        m_queue->drain(10);
        QCoreApplication::processEvents(QEventLoop::AllEvents, 10);
    }
    return m_pending == 0;
}

bool DiskStore::isStoreThread() const
{
    return m_queue->isQueueThread();
}
