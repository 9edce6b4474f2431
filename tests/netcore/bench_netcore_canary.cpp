// Fairness of a listening reactor in thread mode 1 with the system's
// settings: a canary connection pings every 5 ms while a hostile probe
// runs, and its round-trip times are reported beside those of the same
// canary with no probe running (the reference, measured in the same
// process). Goal: a canary p99 under 50 ms in every probe.
//
//   pipeliner   one connection sends 1000 pings per write and never reads;
//               it connects again whenever it is closed
//   heads       1000 connections each send a 60 KB head without its end
//   connects    10 000 connections opened and closed at once, four threads
//
//   bench_netcore_canary            every probe for 3 s
//   bench_netcore_canary --smoke    every probe briefly, to see that it runs
//   --seconds N                     the length of each probe
//   --probe NAME                    that probe only (beside the reference)
//   --bytes-per-pass N, --messages-per-pass N, --unanswered N
//                                   the server's bounds instead of the
//                                   system's defaults
#include "benchclient.h"
#include "loopbackclient.h"

#include <QCoreApplication>
#include <QElapsedTimer>

#include <atomic>
#include <cstdio>
#include <functional>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>

namespace {

QByteArray ping(const QByteArray& taskId)
{
    return "POST /ping HTTP/1.1\r\nHOST: 127.0.0.1\r\nUser-Agent: " + taskId + "\r\nContent-Length: 0\r\n\r\n";
}

struct CanaryFigures
{
    std::vector<double> ms;
    int lost = 0; // pings without an answer (the connection ended)
};

// One connection, a ping every 5 ms, each waited for, until stop is set;
// measured sets once the connection has been answered, and from then on
// the round trips count.
void canary(quint16 port, const std::atomic<bool>& stop, std::atomic<bool>* measured, CanaryFigures* out)
{
    int fd = connectLoopback(port, true);
    QByteArray in;
    char chunk[4096];
    QElapsedTimer clock;
    clock.start();
    for (int n = 0; !stop.load() && fd >= 0; ++n) {
        const QByteArray request = ping("canary" + QByteArray::number(n));
        const qint64 sent = clock.nsecsElapsed();
        if (::send(fd, request.constData(), size_t(request.size()), MSG_NOSIGNAL) != request.size())
            break;
        qint64 length = 0;
        while ((length = completeMessage(in, 0)) == 0) {
            const ssize_t got = ::recv(fd, chunk, sizeof chunk, 0);
            if (got <= 0) {
                ++out->lost;
                ::close(fd);
                fd = -1;
                break;
            }
            in.append(chunk, int(got));
        }
        if (fd < 0)
            break;
        in.remove(0, int(length));
        if (measured->load())
            out->ms.push_back((clock.nsecsElapsed() - sent) / 1e6);
        *measured = true;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    if (fd >= 0)
        ::close(fd);
}

// Writes as much of bytes as the connection takes within a short wait;
// false once the connection has ended.
bool pushSome(int fd, const QByteArray& bytes, int* offset)
{
    pollfd p{fd, POLLOUT, 0};
    if (::poll(&p, 1, 50) <= 0)
        return true;
    if (p.revents & (POLLERR | POLLHUP))
        return false;
    const ssize_t n = ::send(fd, bytes.constData() + *offset, size_t(bytes.size() - *offset), MSG_NOSIGNAL | MSG_DONTWAIT);
    if (n < 0)
        return errno == EAGAIN || errno == EINTR;
    *offset = (*offset + int(n)) % bytes.size();
    return true;
}

void pipeliner(quint16 port, const std::atomic<bool>& stop)
{
    QByteArray batch;
    for (int i = 0; i < 1000; ++i)
        batch += ping("hog" + QByteArray::number(i));
    while (!stop.load()) {
        const int fd = connectLoopback(port, true);
        if (fd < 0)
            return;
        int offset = 0;
        while (!stop.load() && pushSome(fd, batch, &offset)) {
        }
        ::close(fd);
    }
}

void heads(quint16 port, const std::atomic<bool>& stop)
{
    const QByteArray head = "POST /ping HTTP/1.1\r\nUser-Agent: head\r\nX-Fill: " + QByteArray(60 * 1024, 'h');
    std::vector<int> fds;
    for (int i = 0; i < 1000 && !stop.load(); ++i) {
        const int fd = connectLoopback(port);
        if (fd < 0)
            break;
        fds.push_back(fd);
        int offset = 0;
        while (offset < head.size() && !stop.load()) {
            const ssize_t n = ::send(fd, head.constData() + offset, size_t(head.size() - offset), MSG_NOSIGNAL);
            if (n <= 0)
                break;
            offset += int(n);
        }
    }
    while (!stop.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    for (int fd : fds)
        ::close(fd);
}

void connects(quint16 port, const std::atomic<bool>& stop)
{
    std::atomic<int> left{10000};
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            while (left.fetch_sub(1) > 0 && !stop.load()) {
                const int fd = connectLoopback(port);
                if (fd >= 0)
                    ::close(fd);
            }
        });
    }
    for (std::thread& t : threads)
        t.join();
}

// The canary's figures while the probe runs for the given time on a server
// of its own; the main thread serves meanwhile.
NetCoreSettings g_settings;

CanaryFigures underProbe(const std::function<void(quint16, const std::atomic<bool>&)>& probe, int ms)
{
    AnsweringManager server(QStringLiteral("/ping"), g_settings);
    CanaryFigures figures;
    if (!server.startReactor(QHostAddress::LocalHost, 0, 1)) {
        std::printf("the reactor did not start\n");
        return figures;
    }
    const quint16 port = server.port();
    std::atomic<bool> stop{false};
    std::atomic<bool> canaryDone{false};
    std::atomic<bool> measured{false};
    // The canary is a client the server already serves when the probe
    // starts.
    std::thread canaryThread([&] {
        canary(port, stop, &measured, &figures);
        canaryDone = true;
    });
    runEventsUntil([&] { return measured.load() || canaryDone.load(); });
    std::thread probeThread;
    if (probe)
        probeThread = std::thread([&] { probe(port, stop); });
    QElapsedTimer t;
    t.start();
    runEventsUntil([&] {
        if (t.elapsed() >= ms)
            stop = true;
        return canaryDone.load();
    });
    canaryThread.join();
    if (probeThread.joinable()) {
        // The probe may still wait for the server (connects in its backlog).
        std::atomic<bool> joined{false};
        std::thread joiner([&] {
            probeThread.join();
            joined = true;
        });
        runEventsUntil([&] { return joined.load(); });
        joiner.join();
    }
    return figures;
}

void row(const char* name, const CanaryFigures& f, double referenceP99)
{
    const double p99 = percentile(f.ms, 0.99);
    std::printf("%-12s %8zu %6d %10.2f %10.2f %10.2f %10.2f\n", name, f.ms.size(), f.lost, percentile(f.ms, 0.5), p99,
                f.ms.empty() ? 0.0 : *std::max_element(f.ms.begin(), f.ms.end()), referenceP99 > 0 ? p99 / referenceP99 : 0.0);
    std::fflush(stdout);
}
} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    prepareBenchProcess();
    const QStringList args = app.arguments();
    const bool smoke = args.contains(QStringLiteral("--smoke"));
    const int at = args.indexOf(QStringLiteral("--seconds"));
    const int ms = smoke ? 300 : (at > 0 ? args.value(at + 1).toInt() : 3) * 1000;
    const int bytesAt = args.indexOf(QStringLiteral("--bytes-per-pass"));
    if (bytesAt > 0)
        g_settings.maxBytesPerPass = args.value(bytesAt + 1).toLongLong();
    const int messagesAt = args.indexOf(QStringLiteral("--messages-per-pass"));
    if (messagesAt > 0)
        g_settings.maxMessagesPerPass = args.value(messagesAt + 1).toInt();
    const int unansweredAt = args.indexOf(QStringLiteral("--unanswered"));
    if (unansweredAt > 0)
        g_settings.maxUnansweredRequests = args.value(unansweredAt + 1).toInt();

    std::printf("Canary round trips (ms), a ping every 5 ms, while a probe runs for %d ms; goal: p99 under 50 ms\n", ms);
    std::printf("%-12s %8s %6s %10s %10s %10s %10s\n", "probe", "pings", "lost", "p50", "p99", "max", "p99 ratio");
    const CanaryFigures reference = underProbe(nullptr, ms);
    const double referenceP99 = percentile(reference.ms, 0.99);
    row("none", reference, referenceP99);
    const int only = args.indexOf(QStringLiteral("--probe"));
    const QString wanted = only > 0 ? args.value(only + 1) : QString();
    const std::vector<std::pair<const char*, void (*)(quint16, const std::atomic<bool>&)>> probes{
        {"pipeliner", pipeliner}, {"heads", heads}, {"connects", connects}};
    for (const auto& probe : probes) {
        if (wanted.isEmpty() || wanted == QLatin1String(probe.first))
            row(probe.first, underProbe(probe.second, ms), referenceP99);
    }
    return 0;
}
