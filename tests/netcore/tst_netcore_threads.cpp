// Several threads on one dispatcher and on one record: sends and link-state
// reads while the reactor is replaced, and record copies while the timing
// list is replaced.
#include "httpmanager.h"
#include "loopbackclient.h"
#include "netcoretestsupport.h"

#include <QThread>
#include <QtTest>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace {
QList<TcpTsk_Info> timingOf(int n, const QString& tag)
{
    QList<TcpTsk_Info> list;
    for (int i = 0; i < n; ++i) {
        TcpTsk_Info info(tag);
        info.url = tag;
        info.recv_times = i;
        list << info;
    }
    return list;
}

// Either list as a whole, never a mixture.
bool isOneOf(const QList<TcpTsk_Info>& got, const QString& a, int na, const QString& b, int nb)
{
    const QString tag = got.isEmpty() ? QString() : got.first().url;
    const int expected = tag == a ? na : tag == b ? nb : -1;
    if (got.size() != expected)
        return false;
    for (int i = 0; i < got.size(); ++i) {
        if (got.at(i).url != tag || got.at(i).recv_times != i)
            return false;
    }
    return true;
}

struct ReadMessage
{
    QByteArray userAgent;
    QByteArray body;
};

// Reads count messages framed by Content-Length; fewer if the stream ends
// or a head cannot be read.
QList<ReadMessage> readMessages(int fd, int count)
{
    QList<ReadMessage> got;
    QByteArray in;
    char chunk[65536];
    while (got.size() < count) {
        const int end = in.indexOf("\r\n\r\n");
        if (end >= 0) {
            const QByteArray head = in.left(end);
            const int cl = head.indexOf("Content-Length: ");
            const int ua = head.indexOf("User-Agent: ");
            if (cl < 0 || ua < 0)
                return got;
            const qint64 length = head.mid(cl + 16, head.indexOf("\r\n", cl) - cl - 16).toLongLong();
            if (in.size() >= end + 4 + length) {
                got.append({head.mid(ua + 12, head.indexOf("\r\n", ua) - ua - 12), in.mid(end + 4, int(length))});
                in.remove(0, int(end + 4 + length));
                continue;
            }
        }
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n <= 0)
            return got;
        in.append(chunk, int(n));
    }
    return got;
}

class Client : public HttpManager
{
public:
    Client() : HttpManager(1) {}
};
} // namespace

class TestThreads : public QObject
{
    Q_OBJECT
private slots:
    void sendsAndReadsWhileTheReactorIsReplaced()
    {
        KQZC::TcpServReactor server;
        QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
        std::atomic<int> received{0};
        std::mutex urlsLock;
        QMap<QString, int> urls; // per URL, the requests that arrived
        // Answered as a server of this system answers. Unanswered, each
        // flooding connection would be read only a few requests at a time,
        // and a client that closed with requests still unsent (the server's
        // window shut) could not deliver its end until they were read: its
        // session would outlive the wait below by design.
        QObject::connect(&server, &KQZC::TcpReactor::sigRequest, &server,
                         [&](const CTask_FormData& req) {
                             ++received;
                             {
                                 std::lock_guard<std::mutex> l(urlsLock);
                                 ++urls[req.url];
                             }
                             CTask_FormData answer;
                             answer.taskId = req.taskId;
                             answer.sessionId = req.sessionId;
                             server.addSendQueue(answer);
                         },
                         Qt::DirectConnection);
        Client client;
        QVERIFY(client.startReactor(QHostAddress::LocalHost, server.serverPort(), 1));

        std::atomic<bool> stop{false};
        std::atomic<int> sends{0};
        std::atomic<int> reads{0};
        std::vector<std::thread> threads;
        for (int i = 0; i < 4; ++i) {
            threads.emplace_back([&, i] {
                CTask_FormData t;
                t.url = QStringLiteral("/from/%1").arg(i);
                while (!stop.load()) {
                    client.sendAsync(t);
                    ++sends;
                    // What the video thread does: ask for the link state.
                    const QSharedPointer<KQZC::TcpReactor> r = client.reactor();
                    if (r && (r->isRunning() || r->softConnectedAgeMs() >= 0))
                        ++reads;
                }
            });
        }
        QList<QPointer<KQZC::TcpReactor>> built;
        for (int i = 0; i < 100; ++i) {
            QVERIFY(client.startReactor(QHostAddress::LocalHost, server.serverPort(), 1));
            built << QPointer<KQZC::TcpReactor>(client.reactor().data());
        }
        stop = true;
        for (auto& t : threads)
            t.join();
        QVERIFY(reads.load() > 0);
        // Each sending thread got requests through while the reactor was
        // replaced under it, and every request arrived whole: no URL but
        // the four, none more often than it was sent.
        QVERIFY(waitUntil([&] {
            std::lock_guard<std::mutex> l(urlsLock);
            return urls.size() == 4;
        }));
        {
            std::lock_guard<std::mutex> l(urlsLock);
            QCOMPARE(urls.keys(), (QStringList{"/from/0", "/from/1", "/from/2", "/from/3"}));
        }
        QVERIFY(received.load() <= sends.load());
        // Replaced reactors let go on a sending thread are destroyed here,
        // on their owner thread.
        QVERIFY(waitUntil([&] {
            for (int i = 0; i < built.size() - 1; ++i) {
                if (!built.at(i).isNull())
                    return false;
            }
            return true;
        }));
        QVERIFY(!built.last().isNull());
        // Senders faster than the peer reads may have met the send-queue
        // bound; a fresh reactor after the storm must work as ever.
        QVERIFY(client.startReactor(QHostAddress::LocalHost, server.serverPort(), 1));
        QVERIFY(waitUntil([&] { return built.last().isNull(); }));
        const int before = received.load();
        CTask_FormData last;
        last.url = "/last";
        client.sendAsync(last);
        QVERIFY(waitUntil([&] { return received.load() > before; }));
        QVERIFY(waitUntil([&] { return server.getAliveSession().size() == 1; }));
        std::lock_guard<std::mutex> l(urlsLock);
        QCOMPARE(urls.value("/last"), 1);
    }

    // Small answers from another thread may go out without the loop; one
    // sent while a large message is still going out on the loop must wait
    // behind it, else its bytes would land inside that message's body.
    void answersFromAnotherThreadKeepTheirOrderBehindALargeOne()
    {
        KQZC::TcpServReactor server;
        QVERIFY(server.reAction(QHostAddress::LocalHost, 0));
        std::atomic<int> sessionId{0};
        QObject::connect(&server, &KQZC::TcpReactor::sigRequest, &server,
                         [&](const CTask_FormData& req) { sessionId = req.sessionId; }, Qt::DirectConnection);
        const int fd = connectLoopback(server.serverPort());
        QVERIFY(fd >= 0);
        const QByteArray request = "POST /order HTTP/1.1\r\nHOST: 127.0.0.1\r\nUser-Agent: o1\r\nContent-Length: 0\r\n\r\n";
        QCOMPARE(::write(fd, request.constData(), size_t(request.size())), ssize_t(request.size()));
        QVERIFY(waitUntil([&] { return sessionId.load() != 0; }));

        // large, 30 small, large, 30 small: at most 61 wait at once, below
        // the bound of the send queue.
        QList<QByteArray> expected;
        const QByteArray large(2 * 1024 * 1024, 'L');
        std::thread sender([&] {
            for (int round = 0; round < 2; ++round) {
                CTask_FormData big;
                big.taskId = QStringLiteral("large%1").arg(round);
                big.sessionId = sessionId.load();
                big.files.insert(QString(), large);
                server.post_async(big);
                for (int i = 0; i < 30; ++i) {
                    CTask_FormData small;
                    small.taskId = QStringLiteral("small%1-%2").arg(round).arg(i);
                    small.sessionId = sessionId.load();
                    small.jsonObject.insert("i", i);
                    server.post_async(small);
                }
            }
        });
        for (int round = 0; round < 2; ++round) {
            expected << QByteArray("large") + QByteArray::number(round);
            for (int i = 0; i < 30; ++i)
                expected << "small" + QByteArray::number(round) + "-" + QByteArray::number(i);
        }
        QList<ReadMessage> got;
        std::atomic<bool> read{false};
        std::thread reader([&] {
            got = readMessages(fd, expected.size());
            read = true;
        });
        QVERIFY(waitUntil([&] { return read.load(); }, 30000));
        sender.join();
        reader.join();
        ::close(fd);
        QCOMPARE(got.size(), expected.size());
        for (int i = 0; i < got.size(); ++i) {
            QCOMPARE(got.at(i).userAgent, expected.at(i));
            if (got.at(i).userAgent.startsWith("large"))
                QCOMPARE(got.at(i).body, large);
            else
                QVERIFY(got.at(i).body.startsWith("{\"code\":0"));
        }
    }

    void recordCopiesWhileTheTimingListIsReplaced()
    {
        CTask_FormData record;
        record.url = "/r";
        const QList<TcpTsk_Info> small = timingOf(1, "small");
        const QList<TcpTsk_Info> large = timingOf(40, "large");
        record.setTimingList(small);
        std::atomic<bool> stop{false};
        std::thread writer([&] {
            bool flip = false;
            while (!stop.load()) {
                record.setTimingList(flip ? small : large);
                flip = !flip;
            }
        });
        int bad = 0;
        for (int i = 0; i < 20000; ++i) {
            const CTask_FormData copy(record);
            if (!isOneOf(copy.timingCopy(), "small", 1, "large", 40))
                ++bad;
            CTask_FormData assigned;
            assigned = record;
            if (!isOneOf(assigned.timingCopy(), "small", 1, "large", 40))
                ++bad;
        }
        // A move copies the list under the lock and leaves it with the source.
        for (int i = 0; i < 2000; ++i) {
            CTask_FormData moved(std::move(record));
            if (!isOneOf(moved.timingCopy(), "small", 1, "large", 40) || !isOneOf(record.timingCopy(), "small", 1, "large", 40))
                ++bad;
            record.url = moved.url;
        }
        stop = true;
        writer.join();
        QCOMPARE(bad, 0);
    }

    void synchronousPostFromAWorker()
    {
        HttpManager echo(0);
        QVERIFY(echo.startReactor(QHostAddress::LocalHost, 0, 5)); // no dispatch: the lambda below answers
        QObject::connect(echo.reactor().data(), &KQZC::TcpReactor::sigRequest, echo.reactor().data(),
                         [&echo](const CTask_FormData& req) {
                             CTask_FormData a;
                             a.taskId = req.taskId;
                             a.sessionId = req.sessionId;
                             a.jsonObject.insert("ok", true);
                             echo.sendAsync(a); // on the loop thread itself
                         },
                         Qt::DirectConnection);
        const quint16 port = static_cast<KQZC::TcpServReactor*>(echo.reactor().data())->serverPort();
        KQZC::TcpCliReactor client;
        QVERIFY(client.reAction(QHostAddress::LocalHost, port));
        std::atomic<int> matched{0};
        std::atomic<int> finished{0};
        std::vector<std::thread> workers;
        for (int w = 0; w < 4; ++w) {
            workers.emplace_back([&, w] {
                for (int i = 0; i < 25; ++i) {
                    CTask_FormData req;
                    req.url = "/sync";
                    req.taskId = QStringLiteral("w%1-%2").arg(w).arg(i);
                    CTask_FormData answer;
                    if (client.post_sync(req, answer, 10000) && answer.taskId == req.taskId
                        && answer.jsonObject.value("result").toObject().value("ok").toBool())
                        ++matched;
                }
                ++finished;
            });
        }
        // This thread keeps serving while the workers wait for answers.
        QVERIFY(waitUntil([&] { return finished.load() == 4; }, 60000));
        for (auto& t : workers)
            t.join();
        QCOMPARE(matched.load(), 100);
    }
};

QTEST_GUILESS_MAIN(TestThreads)
#include "tst_netcore_threads.moc"
