// Throughput and latency of the network core beside plain references in the
// same process: a minimal QTcpServer responder on its own thread (framing by
// Content-Length, answering the same bytes) for round trips, and a plain
// QTcpSocket writer of the same bytes for pictures and files.
//
//   bench_netcore            full run (a minute or two)
//   bench_netcore --smoke    a few requests of each kind, to see that it runs
//   --idle N                 idle connections on each server (default 2000)
//   --round-trips-only       skip the sending and reader figures
//   --conns 1,16,256         connection counts of the round-trip table
//   --rounds N --duration MS rounds per row and the length of each
//   --servers ref,m1,m3      which servers are measured (all three run)
//   --reader-only            only the reader figures
#include "benchclient.h"
#include "loopbackclient.h"
#include "session.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFile>
#include <QJsonDocument>
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {
bool g_smoke = false;

// Round-trip table options.
struct TableOptions
{
    int idle = 2000;
    int rounds = 5;
    int durationMs = 1000;
    std::vector<int> conns{1, 16, 256};
    bool measured[3] = {true, true, true}; // reference, mode 1, mode 3
};

// ---- round-trip load client -------------------------------------------------

struct RoundTrips
{
    qint64 count = 0;
    double seconds = 0;
    std::vector<double> latencyUs;
};

// nconn connections, each sending one request after the other for the
// given time, on a thread of its own.
RoundTrips roundTrips(quint16 port, int nconn, int durationMs)
{
    struct Conn
    {
        int fd;
        QByteArray in;
        qint64 sentNs;
        int seq;
        bool done;
    };
    std::vector<Conn> conns;
    for (int i = 0; i < nconn; ++i) {
        const int fd = connectLoopback(port, true);
        if (fd < 0)
            break;
        ::fcntl(fd, F_SETFL, O_NONBLOCK);
        conns.push_back({fd, QByteArray(), 0, 0, false});
    }
    QElapsedTimer clock;
    clock.start();
    auto sendNext = [&](Conn& c, int index) {
        const QByteArray req = "POST /bench HTTP/1.1\r\nHOST: 127.0.0.1\r\nUser-Agent: b" + QByteArray::number(index) + "_"
            + QByteArray::number(c.seq++) + "\r\nContent-Length: 0\r\n\r\n";
        c.sentNs = clock.nsecsElapsed();
        (void)!::write(c.fd, req.constData(), req.size());
    };
    for (size_t i = 0; i < conns.size(); ++i)
        sendNext(conns[i], int(i));
    RoundTrips r;
    r.latencyUs.reserve(200000);
    std::vector<pollfd> fds(conns.size());
    size_t open = conns.size();
    char chunk[65536];
    while (open > 0 && clock.elapsed() < durationMs + 10000) {
        for (size_t i = 0; i < conns.size(); ++i)
            fds[i] = {conns[i].fd, short(conns[i].done ? 0 : POLLIN), 0};
        if (::poll(fds.data(), fds.size(), 100) <= 0)
            continue;
        for (size_t i = 0; i < conns.size(); ++i) {
            if (!(fds[i].revents & POLLIN))
                continue;
            Conn& c = conns[i];
            const ssize_t n = ::read(c.fd, chunk, sizeof chunk);
            if (n <= 0) {
                c.done = true;
                --open;
                continue;
            }
            c.in.append(chunk, int(n));
            const qint64 len = completeMessage(c.in, 0);
            if (len == 0)
                continue;
            c.in.remove(0, int(len));
            r.latencyUs.push_back((clock.nsecsElapsed() - c.sentNs) / 1000.0);
            ++r.count;
            if (clock.elapsed() < durationMs) {
                sendNext(c, int(i));
            } else {
                c.done = true;
                --open;
            }
        }
    }
    r.seconds = clock.nsecsElapsed() / 1e9;
    for (Conn& c : conns)
        ::close(c.fd);
    return r;
}

// ---- the plain reference responder -------------------------------------------

class ReferenceResponder : public QObject
{
public:
    quint16 start()
    {
        m_thread.start();
        quint16 port = 0;
        QMetaObject::invokeMethod(this, [this, &port] {
            m_server = new QTcpServer(this);
            m_server->listen(QHostAddress::LocalHost, 0);
            port = m_server->serverPort();
            connect(m_server, &QTcpServer::newConnection, this, [this] {
                while (QTcpSocket* s = m_server->nextPendingConnection()) {
                    ++m_accepted;
                    serve(s);
                }
            });
        }, Qt::BlockingQueuedConnection);
        return port;
    }
    void stop()
    {
        QMetaObject::invokeMethod(this, [this] { delete m_server; m_server = nullptr; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    ReferenceResponder() { moveToThread(&m_thread); }
    int accepted() const { return m_accepted.load(); }

private:
    void serve(QTcpSocket* s)
    {
        s->setSocketOption(QAbstractSocket::LowDelayOption, 1);
        auto* buf = new QByteArray;
        connect(s, &QTcpSocket::disconnected, s, [s, buf] {
            delete buf;
            s->deleteLater();
        });
        const QByteArray host = "HOST: " + s->peerAddress().toString().remove("::ffff:").toUtf8() + ":"
            + QByteArray::number(s->peerPort()) + "\r\n";
        connect(s, &QTcpSocket::readyRead, s, [s, buf, host] {
            buf->append(s->readAll());
            int pos = 0;
            while (const qint64 len = completeMessage(*buf, pos)) {
                const int ua = buf->indexOf("User-Agent: ", pos);
                const QByteArray id = buf->mid(ua + 12, buf->indexOf("\r\n", ua) - ua - 12);
                static const QByteArray body("{\"code\":0,\"msg\":\"OK\",\"result\":{\"ok\":1}}");
                s->write("HTTP/1.1 200 OK\r\n" + host + "User-Agent: " + id + "\r\nContent-Type: application/json\r\nContent-Length: "
                         + QByteArray::number(body.size()) + "\r\n\r\n" + body);
                pos += int(len);
            }
            buf->remove(0, pos);
        });
    }
    QThread m_thread;
    QTcpServer* m_server = nullptr;
    std::atomic<int> m_accepted{0};
};

// The servers hold thousands of idle connections for minutes: the cap and
// the idle time-out are raised, not switched off, so their checks run.
NetCoreSettings benchSettings()
{
    NetCoreSettings s;
    s.maxConnections = 16384;
    s.idleTimeoutMs = 3600000;
    return s;
}

struct Figures
{
    double rps = 0, p50 = 0, p99 = 0;
};

// Opens count connections that stay idle, a batch at a time, so that the
// server's accept queue never overflows.
std::vector<int> openIdle(quint16 port, int count)
{
    std::vector<int> fds;
    while (int(fds.size()) < count) {
        std::vector<pollfd> batch;
        for (int i = 0; i < 32 && int(fds.size() + batch.size()) < count; ++i) {
            const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_NONBLOCK, 0);
            sockaddr_in a{};
            a.sin_family = AF_INET;
            a.sin_port = htons(port);
            a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
            ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a);
            batch.push_back({fd, POLLOUT, 0});
        }
        for (pollfd& p : batch) {
            ::poll(&p, 1, 5000);
            fds.push_back(p.fd);
        }
        QCoreApplication::processEvents(); // a server on this thread accepts meanwhile
    }
    return fds;
}

Figures measure(quint16 port, int nconn, int durationMs, bool serveHere)
{
    RoundTrips r;
    std::atomic<bool> finished{false};
    std::thread client([&] {
        r = roundTrips(port, nconn, durationMs);
        finished = true;
    });
    if (serveHere)
        runEventsUntil([&] { return finished.load(); });
    client.join();
    return {r.count / r.seconds, percentile(r.latencyUs, 0.5), percentile(r.latencyUs, 0.99)};
}

void roundTripTable(const TableOptions& options)
{
    // The three servers run side by side and are measured in turns, several
    // rounds, so that a busy machine weighs on each alike; the median round
    // is shown. A short unmeasured round per server warms each up first.
    const int idle = options.idle;
    const int duration = options.durationMs;
    const int rounds = options.rounds;
    const std::vector<int>& conns = options.conns;
    std::printf("\nRound trips on loopback, %d idle connections on each server, median of %d rounds of %d ms\n", idle, rounds,
                duration);
    std::printf("%-5s %-16s %12s %10s %10s %10s %10s\n", "conns", "server", "requests/s", "p50 us", "p99 us", "rps ratio",
                "p99 ratio");
    ReferenceResponder ref;
    const quint16 refPort = ref.start();
    AnsweringManager mode1("/bench", benchSettings());
    AnsweringManager mode3("/bench", benchSettings());
    if (!mode1.startReactor(QHostAddress::LocalHost, 0, 1) || !mode3.startReactor(QHostAddress::LocalHost, 0, 3)) {
        std::printf("a reactor did not start\n");
        return;
    }
    const quint16 ports[3] = {refPort, mode1.port(), mode3.port()};
    std::vector<int> idleFds;
    for (quint16 port : ports) {
        const std::vector<int> fds = openIdle(port, idle);
        idleFds.insert(idleFds.end(), fds.begin(), fds.end());
    }
    // Every idle connection is accepted before anything is measured, so
    // each loop polls all of them from the first round on.
    runEventsUntil([&] {
        return ref.accepted() >= idle && mode1.reactor()->sessionEntryCount() >= idle
            && mode3.reactor()->sessionEntryCount() >= idle;
    });
    const char* names[3] = {"reference", "reactor mode 1", "reactor mode 3"};
    for (int n : conns) {
        std::vector<Figures> runs[3];
        for (int k = 0; k < 3; ++k) {
            if (options.measured[k])
                measure(ports[k], n, std::max(50, duration / 5), k > 0); // warm-up, not counted
        }
        for (int r = 0; r < rounds; ++r) {
            for (int k = 0; k < 3; ++k) {
                if (options.measured[k])
                    runs[k].push_back(measure(ports[k], n, duration, k > 0));
            }
        }
        // Each figure is the median of its own rounds.
        Figures median[3];
        for (int k = 0; k < 3; ++k) {
            std::vector<double> rps, p50, p99;
            for (const Figures& f : runs[k]) {
                rps.push_back(f.rps);
                p50.push_back(f.p50);
                p99.push_back(f.p99);
            }
            median[k] = {medianOf(rps), medianOf(p50), medianOf(p99)};
        }
        for (int k = 0; k < 3; ++k) {
            if (!options.measured[k])
                continue;
            const bool withRef = options.measured[0] && median[0].rps > 0;
            std::printf("%-5d %-16s %12.0f %10.1f %10.1f %10.2f %10.2f\n", n, names[k], median[k].rps, median[k].p50, median[k].p99,
                        withRef ? median[k].rps / median[0].rps : 0.0, withRef && median[0].p99 > 0 ? median[k].p99 / median[0].p99 : 0.0);
        }
        std::fflush(stdout);
    }
    for (int fd : idleFds)
        ::close(fd);
    ref.stop();
}

// ---- sending pictures and files ------------------------------------------------

// Reads everything sent to it, counting whole messages.
class Sink
{
public:
    Sink()
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        const int one = 1;
        ::setsockopt(m_listen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
        sockaddr_in a{};
        a.sin_family = AF_INET;
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&a), sizeof a);
        ::listen(m_listen, 4);
        socklen_t len = sizeof a;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&a), &len);
        port = ntohs(a.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~Sink()
    {
        ::shutdown(m_listen, SHUT_RDWR);
        ::close(m_listen);
        m_thread.join();
    }
    quint16 port = 0;
    std::atomic<qint64> messages{0};
    std::atomic<qint64> bytes{0};

private:
    void run()
    {
        const int fd = ::accept(m_listen, nullptr, nullptr);
        if (fd < 0)
            return;
        std::vector<char> chunk(1 << 20);
        QByteArray head;
        qint64 bodyLeft = -1; // -1: reading a head
        for (;;) {
            const ssize_t n = ::read(fd, chunk.data(), chunk.size());
            if (n <= 0)
                break;
            bytes += n;
            qint64 i = 0;
            while (i < n) {
                if (bodyLeft < 0) {
                    head.append(chunk[size_t(i++)]);
                    if (head.endsWith("\r\n\r\n")) {
                        const int cl = head.indexOf("Content-Length: ");
                        bodyLeft = head.mid(cl + 16, head.indexOf("\r\n", cl) - cl - 16).toLongLong();
                        head.clear();
                        if (bodyLeft == 0) {
                            ++messages;
                            bodyLeft = -1;
                        }
                    }
                } else {
                    const qint64 take = std::min<qint64>(bodyLeft, n - i);
                    i += take;
                    bodyLeft -= take;
                    if (bodyLeft == 0) {
                        ++messages;
                        bodyLeft = -1;
                    }
                }
            }
        }
        ::close(fd);
    }
    int m_listen = -1;
    std::thread m_thread;
};

// A plain writer of prepared bytes on its own thread, paced by its socket.
class ReferenceWriter : public QObject
{
public:
    explicit ReferenceWriter(quint16 port)
    {
        moveToThread(&m_thread);
        m_thread.start();
        QMetaObject::invokeMethod(this, [this, port] {
            m_socket = new QTcpSocket(this);
            m_socket->connectToHost(QHostAddress::LocalHost, port);
            m_socket->waitForConnected(2000);
            connect(m_socket, &QTcpSocket::bytesWritten, this, [this] { pump(); });
        }, Qt::BlockingQueuedConnection);
    }
    ~ReferenceWriter()
    {
        QMetaObject::invokeMethod(this, [this] { delete m_socket; }, Qt::BlockingQueuedConnection);
        m_thread.quit();
        m_thread.wait();
    }
    // One message: a head and then the body, from memory or from a file;
    // messages go out one after the other.
    void send(const QByteArray& head, const QByteArray& body, const QString& file)
    {
        QMetaObject::invokeMethod(this, [this, head, body, file] {
            m_waiting.append({head, body, file});
            pump();
        });
    }

private:
    struct Pending
    {
        QByteArray head, body;
        QString file;
    };
    void pump()
    {
        for (;;) {
            while (m_file.isOpen() && m_socket->bytesToWrite() < 2 * 65536) {
                const QByteArray piece = m_file.read(65536);
                if (piece.isEmpty()) {
                    m_file.close();
                    break;
                }
                m_socket->write(piece);
            }
            if (m_file.isOpen() || m_waiting.isEmpty())
                return;
            const Pending next = m_waiting.takeFirst();
            m_socket->write(next.head);
            if (next.file.isEmpty()) {
                m_socket->write(next.body);
            } else {
                m_file.setFileName(next.file);
                m_file.open(QIODevice::ReadOnly);
            }
        }
    }
    QThread m_thread;
    QTcpSocket* m_socket = nullptr;
    QFile m_file;
    QList<Pending> m_waiting;
};

QByteArray multipartBody(const cv::Mat& picture, const QByteArray& key)
{
    const QByteArray line = "------------------------tcpservreactor\r\n";
    const QByteArray info = "{\"channels\":3,\"data_type\":\"data_type\",\"datakey\":\"" + key + "\",\"size_height\":"
        + QByteArray::number(picture.rows) + ",\"size_width\":" + QByteArray::number(picture.cols) + "}";
    QByteArray b = line + "Content-Disposition: form-data; name=\"" + key + "-info\"\r\nContent-Type: application/json\r\n\r\n" + info
        + "\r\n" + line + "Content-Disposition: form-data; name=\"" + key + "\"\r\nContent-Type: application/octet-stream\r\n\r\n";
    b.append(reinterpret_cast<const char*>(picture.data), int(picture.total() * picture.elemSize()));
    return b + "\r\n" + line;
}

// Sends count messages keeping at most window unread by the sink; returns MB/s.
double stream(Sink& sink, int count, const std::function<void()>& sendOne)
{
    const int window = 8;
    QElapsedTimer t;
    t.start();
    int sent = 0;
    runEventsUntil([&] {
        while (sent < count && sent - sink.messages.load() < window) {
            sendOne();
            ++sent;
        }
        return sink.messages.load() >= count;
    }, 1);
    return sink.bytes.load() / 1e6 / (t.nsecsElapsed() / 1e9);
}

// One row: the reactor and the reference in turns, several rounds, medians.
void sendingRow(const char* name, int count, const CTask_FormData& task, const QByteArray& refHead, const QByteArray& refBody,
                const QString& refFile)
{
    const int rounds = g_smoke ? 1 : 5;
    std::vector<double> ours, ref;
    for (int r = 0; r < rounds; ++r) {
        {
            Sink sink;
            KQZC::TcpCliReactor reactor;
            reactor.reAction(QHostAddress::LocalHost, sink.port);
            ours.push_back(stream(sink, count, [&] { reactor.post_async(task); }));
        }
        {
            Sink sink;
            ReferenceWriter w(sink.port);
            QByteArray head = refHead;
            head.replace("%PORT%", QByteArray::number(sink.port));
            ref.push_back(stream(sink, count, [&] { w.send(head, refBody, refFile); }));
        }
    }
    const double o = medianOf(ours), f = medianOf(ref);
    std::printf("%-26s %12.1f %12.1f %8.2f\n", name, o, f, f > 0 ? o / f : 0.0);
    std::fflush(stdout);
}

void sendingTable(const QString& folder)
{
    std::printf("\nSending: MB/s of the reactor's writer against a plain socket writing the same bytes (median of %d rounds)\n",
                g_smoke ? 1 : 5);
    std::printf("%-26s %12s %12s %8s\n", "message", "reactor", "reference", "ratio");
    cv::Mat picture(480, 640, CV_8UC3);
    cv::randu(picture, 0, 255);
    {
        CTask_FormData t;
        t.url = "/pic";
        t.taskId = "defalut#20250101_000000_000#1";
        t.images.insert("cam", picture);
        const QByteArray body = multipartBody(picture, "cam");
        const QByteArray head = "POST /pic HTTP/1.1\r\nHOST: 127.0.0.1:%PORT%\r\nUser-Agent: defalut#20250101_000000_000#1\r\n"
                                "Content-Type: multipart/form-data;boundary=------------------------tcpservreactor\r\nContent-Length: "
            + QByteArray::number(body.size()) + "\r\n\r\n";
        sendingRow("multipart 640x480x3", g_smoke ? 5 : 100, t, head, body, QString());
    }
    for (int mb : {1, 5, 20}) {
        const QString path = folder + QStringLiteral("/file%1.bin").arg(mb);
        {
            QFile f(path);
            f.open(QIODevice::WriteOnly);
            QByteArray block(1 << 20, '\0');
            for (int i = 0; i < block.size(); ++i)
                block[i] = char(i * 31);
            for (int i = 0; i < mb; ++i)
                f.write(block);
        }
        CTask_FormData t;
        t.taskId = "defalut#20250101_000000_000#1";
        t.files.insert(path, QByteArray());
        const QByteArray head = "HTTP/1.1 200 OK\r\nHOST: 127.0.0.1:%PORT%\r\nUser-Agent: defalut#20250101_000000_000#1\r\n"
                                "Content-Type: application/octet-stream\r\nContent-Length: "
            + QByteArray::number(qint64(mb) << 20) + "\r\n\r\n";
        sendingRow(qPrintable(QStringLiteral("file %1 MB").arg(mb)), g_smoke ? 2 : std::max(3, 60 / mb), t, head, QByteArray(), path);
    }
}

void readerFigures()
{
    const QByteArray message = "POST /reader/bench?a=1 HTTP/1.1\r\nHOST: 127.0.0.1:1\r\nUser-Agent: r1\r\nContent-Type: application/json\r\n"
                               "Content-Length: 27\r\n\r\n{\"a\":1,\"b\":\"two\",\"c\":[3]}  ";
    const int count = g_smoke ? 200 : 20000;
    Session s(nullptr, nullptr, 1);
    qint64 got = 0;
    QObject::connect(&s, &Session::sigRequest, [&](const CTask_FormData&) { ++got; });
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < count; ++i) {
        for (char c : message)
            s.receiveBytes(QByteArray(1, c));
    }
    const double oneByte = got / (t.nsecsElapsed() / 1e9);
    got = 0;
    t.restart();
    for (int i = 0; i < count; ++i)
        s.receiveBytes(message);
    const double whole = got / (t.nsecsElapsed() / 1e9);
    std::printf("\nReader: %d-byte message, %.0f messages/s in 1-byte reads, %.0f messages/s in whole reads\n", int(message.size()),
                oneByte, whole);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    g_smoke = app.arguments().contains(QStringLiteral("--smoke"));
    prepareBenchProcess();
    QTemporaryDir dir;
    const QStringList args = app.arguments();
    auto option = [&args](const char* name) {
        const int at = args.indexOf(QLatin1String(name));
        return at > 0 ? args.value(at + 1) : QString();
    };
    TableOptions table;
    if (g_smoke) {
        table.idle = 20;
        table.rounds = 1;
        table.durationMs = 100;
    }
    if (!option("--idle").isEmpty())
        table.idle = option("--idle").toInt();
    if (!option("--rounds").isEmpty())
        table.rounds = std::max(1, option("--rounds").toInt());
    if (!option("--duration").isEmpty())
        table.durationMs = std::max(50, option("--duration").toInt());
    if (!option("--conns").isEmpty()) {
        table.conns.clear();
        for (const QString& n : option("--conns").split(QLatin1Char(',')))
            table.conns.push_back(std::max(1, n.toInt()));
    }
    if (!option("--servers").isEmpty()) {
        const QStringList servers = option("--servers").split(QLatin1Char(','));
        const char* keys[3] = {"ref", "m1", "m3"};
        for (int k = 0; k < 3; ++k)
            table.measured[k] = servers.contains(QLatin1String(keys[k]));
    }
    if (app.arguments().contains(QStringLiteral("--reader-only"))) {
        readerFigures();
        return 0;
    }
    roundTripTable(table);
    if (app.arguments().contains(QStringLiteral("--round-trips-only")))
        return 0;
    sendingTable(dir.path());
    readerFigures();
    return 0;
}
