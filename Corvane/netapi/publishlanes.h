#pragma once
// The subscriber pushes on their way: one lane per subscriber. A lane sends
// one push at a time and keeps at most one waiting, the newest: a report
// that still waits when a newer one comes is dropped (and counted in the
// log). Pushes of one batch (the pictures of one cycle, saved one after
// another) wait together as one: a picture of a newer cycle drops those of
// an older one still waiting. A subscriber that never answers holds only its
// own lane, one push at a time, each given up after the wait; every other
// lane goes on meanwhile. So each live subscriber gets every report and
// picture, or, where it is slow, the newest report and the newest cycle's
// pictures.
//
// All lanes are served by one thread of their own (an event loop with one
// network access manager, the replies handled as they come), however many
// there are. What waits is bounded by the lanes: one push or one batch
// each, the bytes of a picture shared by every lane that waits for it.

#include "peerlogsummary.h"

#include <QByteArray>
#include <QHash>
#include <QList>
#include <QMutex>
#include <QNetworkRequest>
#include <QString>

#include <atomic>
#include <memory>

class QThread;

class PublishLanes
{
public:
    struct Push
    {
        QNetworkRequest request;
        QByteArray body;
    };
    // Lanes beyond the subscribers' places: those of subscribers gone from
    // the list while their push is still on its way.
    static constexpr int kMaxLanes = 64;
    // Pushes of one batch that wait in a lane: a cycle's pictures, one per
    // camera and detect.
    static constexpr int kMaxBatch = 64;

    PublishLanes();
    ~PublishLanes();
    PublishLanes(const PublishLanes&) = delete;
    PublishLanes& operator=(const PublishLanes&) = delete;

    // (Re)starts the thread; a push unfinished after waitMs is aborted.
    // Pushes that wait are kept across a restart.
    void start(int waitMs);
    // Ends the thread; pushes on their way are aborted, those waiting kept.
    void stop();

    // Any thread. lane: the subscriber's key; who: how the log names it;
    // peer: the address its pushes are counted under in the log; batch: what
    // the push waits together with (empty: nothing, it waits alone).
    void queue(const QString& lane, const QString& who, const QString& peer, const Push& push,
               const QString& batch = QString());

    // Pushes waiting, and pushes sent whose reply is still open (tests).
    int waiting() const;
    int inFlight() const { return m_inFlight.load(); }

private:
    class Sender;
    class Thread;
    struct Lane
    {
        QString peer;        // the address its pushes are counted under
        QList<Push> waiting; // oldest first: one push, or one batch
        QString batch;       // the batch of those waiting
        bool busy = false;   // its push is on its way
    };
    friend class Sender;

    // Sender thread: the next push of a lane that is free, if any.
    bool takeNext(QString* lane, QString* peer, Push* push);
    // Sender thread: the lane's push is done with.
    void laneFree(const QString& lane);
    // Wakes the sender once for what was queued since it last looked.
    void wakeLocked();

    mutable QMutex m_mutex; // guards the lanes, the sender and the wake flag
    QHash<QString, Lane> m_lanes;
    Sender* m_sender = nullptr; // while the thread runs
    bool m_wakePosted = false;
    std::unique_ptr<Thread> m_thread;
    std::atomic<int> m_inFlight{0};
    PeerLogSummary m_log; // dropped and failed pushes, per subscriber address
};
