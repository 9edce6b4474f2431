#include "publishlanes.h"

#include <QDebug>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QThread>
#include <QTimer>
#include <QUrl>

namespace {
const char kDroppedKind[] = "subscriber pushes dropped for a newer one";
const char kNoLaneKind[] = "subscriber pushes dropped, every lane taken";
const char kFailedKind[] = "subscriber pushes failed";
} // namespace

// Lives on the lanes' thread: sends what the lanes hold and handles the
// replies as they come, each with its own deadline.
class PublishLanes::Sender : public QObject
{
public:
    Sender(PublishLanes* lanes, int waitMs) : m_lanes(lanes), m_waitMs(waitMs)
    {
        m_report.setSingleShot(true);
        QObject::connect(&m_report, &QTimer::timeout, this, [this] { scheduleReport(); });
    }
    ~Sender() override
    {
        for (auto it = m_open.cbegin(); it != m_open.cend(); ++it) {
            QNetworkReply* reply = it.key();
            reply->disconnect(this);
            reply->abort();
            delete reply;
            --m_lanes->m_inFlight;
            m_lanes->laneFree(it.value());
        }
    }

    void pump()
    {
        {
            QMutexLocker lock(&m_lanes->m_mutex);
            m_lanes->m_wakePosted = false;
        }
        QString lane, peer;
        Push push;
        while (m_lanes->takeNext(&lane, &peer, &push))
            send(lane, peer, push);
        scheduleReport();
    }

private:
    void send(const QString& lane, const QString& peer, const Push& push)
    {
        QNetworkReply* reply = m_manager.post(push.request, push.body);
        ++m_lanes->m_inFlight;
        m_open.insert(reply, lane);
        auto* deadline = new QTimer(reply);
        deadline->setSingleShot(true);
        QObject::connect(deadline, &QTimer::timeout, reply, [reply] {
            reply->setProperty("timedOut", true);
            reply->abort();
        });
        deadline->start(m_waitMs);
        QObject::connect(reply, &QNetworkReply::finished, this, [this, reply, peer] { done(reply, peer); });
    }

    void done(QNetworkReply* reply, const QString& peer)
    {
        if (reply->property("timedOut").toBool())
            logFailure(peer, reply, QStringLiteral("no answer within %1 ms").arg(m_waitMs));
        else if (reply->error() != QNetworkReply::NoError)
            logFailure(peer, reply, reply->errorString());
        const QString lane = m_open.take(reply);
        reply->deleteLater();
        --m_lanes->m_inFlight;
        m_lanes->laneFree(lane);
        pump();
    }

    // Subscribers that fail every push add a few lines a minute.
    void logFailure(const QString& peer, const QNetworkReply* reply, const QString& why)
    {
        if (m_lanes->m_log.count(QLatin1String(kFailedKind), peer))
            qInfo().noquote() << "上传失败:" + why << reply->request().url().toString(QUrl::RemoveQuery);
    }

    // The counts whose minute has passed are told without waiting for the
    // next push of their kind.
    void scheduleReport()
    {
        const qint64 next = m_lanes->m_log.report();
        if (next >= 0)
            m_report.start(int(qMin<qint64>(next, 60000)) + 1);
    }

    PublishLanes* m_lanes;
    const int m_waitMs;
    QNetworkAccessManager m_manager;
    QHash<QNetworkReply*, QString> m_open; // reply -> its lane
    QTimer m_report;
};

class PublishLanes::Thread : public QThread
{
public:
    Thread(PublishLanes* lanes, int waitMs) : m_lanes(lanes), m_waitMs(waitMs)
    {
        setObjectName(QStringLiteral("publish"));
    }

protected:
    void run() override
    {
        Sender sender(m_lanes, m_waitMs);
        {
            QMutexLocker lock(&m_lanes->m_mutex);
            m_lanes->m_sender = &sender;
        }
        sender.pump();
        exec();
        QMutexLocker lock(&m_lanes->m_mutex);
        m_lanes->m_sender = nullptr;
    }

private:
    PublishLanes* m_lanes;
    const int m_waitMs;
};

PublishLanes::PublishLanes() = default;

PublishLanes::~PublishLanes()
{
    stop();
}

void PublishLanes::start(int waitMs)
{
    stop();
    m_thread = std::make_unique<Thread>(this, waitMs);
    m_thread->start();
}

void PublishLanes::stop()
{
    if (!m_thread)
        return;
    m_thread->quit();
    m_thread->wait();
    m_thread.reset();
    m_log.reportAll();
}

void PublishLanes::queue(const QString& lane, const QString& who, const QString& peer, const Push& push,
                         const QString& batch)
{
    int dropped = 0;
    {
        QMutexLocker lock(&m_mutex);
        auto it = m_lanes.find(lane);
        if (it == m_lanes.end() && m_lanes.size() < kMaxLanes)
            it = m_lanes.insert(lane, Lane());
        if (it == m_lanes.end()) {
            lock.unlock();
            if (m_log.count(QLatin1String(kNoLaneKind), peer))
                qInfo().noquote() << QStringLiteral("subscriber pushes: one to %1 dropped, all %2 lanes hold a push")
                                         .arg(who)
                                         .arg(kMaxLanes);
            return;
        }
        if (batch.isEmpty() || batch != it->batch) {
            dropped = it->waiting.size();
            it->waiting.clear();
        } else if (it->waiting.size() >= kMaxBatch) {
            dropped = 1;
            it->waiting.removeFirst();
        }
        it->peer = peer;
        it->batch = batch;
        it->waiting.append(push);
        if (!it->busy)
            wakeLocked();
    }
    for (int i = 0; i < dropped; ++i)
        if (m_log.count(QLatin1String(kDroppedKind), peer))
            qInfo().noquote()
                << QStringLiteral("subscriber pushes: one to %1 dropped, a newer one waits in its place").arg(who);
}

int PublishLanes::waiting() const
{
    QMutexLocker lock(&m_mutex);
    int n = 0;
    for (const Lane& l : m_lanes)
        n += l.waiting.size();
    return n;
}

bool PublishLanes::takeNext(QString* lane, QString* peer, Push* push)
{
    QMutexLocker lock(&m_mutex);
    for (auto it = m_lanes.begin(); it != m_lanes.end(); ++it) {
        if (it->busy || it->waiting.isEmpty())
            continue;
        *lane = it.key();
        *peer = it->peer;
        *push = it->waiting.takeFirst();
        it->busy = true;
        return true;
    }
    return false;
}

void PublishLanes::laneFree(const QString& lane)
{
    QMutexLocker lock(&m_mutex);
    const auto it = m_lanes.find(lane);
    if (it == m_lanes.end())
        return;
    it->busy = false;
    if (it->waiting.isEmpty())
        m_lanes.erase(it);
}

void PublishLanes::wakeLocked()
{
    if (!m_sender || m_wakePosted)
        return;
    m_wakePosted = true;
    Sender* sender = m_sender;
    QMetaObject::invokeMethod(sender, [sender] { sender->pump(); }, Qt::QueuedConnection);
}
