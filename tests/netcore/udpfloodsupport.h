#pragma once
// A UDP core under a flood while its handlers' thread is busy, as it is while
// a camera-side command runs: the thread that can be held, a core that counts
// what it is handed, and the kernel's view of the listening socket.

#include "udp_core.h"

#include <QAtomicInt>
#include <QFile>
#include <QSemaphore>
#include <QThread>

#include <atomic>

// A thread whose event loop can be held busy; destroying it lets it go and
// ends it.
class BusyThread : public QThread
{
public:
    BusyThread()
    {
        m_gate.moveToThread(this);
        start();
    }
    ~BusyThread() override
    {
        unblock();
        quit();
        wait();
    }
    // True once the thread is held.
    bool block()
    {
        m_blocked = 1;
        QMetaObject::invokeMethod(
            &m_gate,
            [this] {
                m_busy.release();
                m_release.acquire();
            },
            Qt::QueuedConnection);
        return m_busy.tryAcquire(1, 10000);
    }
    void unblock()
    {
        if (m_blocked.fetchAndStoreOrdered(0))
            m_release.release();
    }

private:
    QObject m_gate;
    QSemaphore m_busy;
    QSemaphore m_release;
    QAtomicInt m_blocked;
};

// Counts the datagrams handed to it; for a core on another thread.
class CountingCore : public UDP_Core
{
public:
    using UDP_Core::UDP_Core;
    QString AnalysisRecvMessage(sockaddr_in, const QByteArray& recvbuf, int) override
    {
        if (recvbuf.startsWith("marker"))
            markerSeen = true;
        ++handled;
        return QStringLiteral("success");
    }
    std::atomic<int> handled{0};
    std::atomic<bool> markerSeen{false};
};

// A UDP socket of this network namespace as /proc/net/udp shows it.
struct UdpSocketState
{
    bool found = false;
    qint64 rxQueue = 0; // bytes waiting to be read
    qint64 drops = 0;   // datagrams the kernel dropped: the receive buffer was full
};

inline UdpSocketState udpSocketState(int port)
{
    UdpSocketState state;
    QFile f(QStringLiteral("/proc/net/udp"));
    if (!f.open(QIODevice::ReadOnly))
        return state;
    const QList<QByteArray> lines = f.readAll().split('\n');
    for (int i = 1; i < lines.size(); ++i) {
        const QList<QByteArray> fields = lines.at(i).simplified().split(' ');
        if (fields.size() < 13 || fields.at(1).split(':').value(1).toInt(nullptr, 16) != port)
            continue;
        state.found = true;
        state.rxQueue = fields.at(4).split(':').value(1).toLongLong(nullptr, 16);
        state.drops = fields.at(12).toLongLong();
    }
    return state;
}
