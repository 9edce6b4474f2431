// Memory of the UDP core's listener under a flood of junk datagrams while the
// handlers' thread is busy (as it is while a camera-side command runs): the
// default bounded backlog beside an unbounded one (what the core did before)
// as the reference, in the same run. Runs by hand (ctest does not run it) and
// re-runs itself inside the sandbox's private network namespace: building the
// interface table may add a default route.
//
//   bench_udp_core [--count N] [--size BYTES]

#include "benchenvironment.h"
#include "corvanesandbox.h"
#include "residentsize.h"
#include "udpfloodsupport.h"

#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <climits>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

struct FloodFigures
{
    long grownKb = 0;
    int waiting = 0;
    qint64 dropped = 0;
    qint64 kernelDropped = 0;
    bool complete = false;
};

bool waitFor(const std::function<bool()>& condition, int ms)
{
    QElapsedTimer t;
    t.start();
    while (!condition()) {
        if (t.elapsed() > ms)
            return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// A fast sender the receive buffer can mostly follow: a short pause every
// 100 datagrams.
void flood(int port, int count, int size)
{
    const int fd = ::socket(AF_INET, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    sockaddr_in to{};
    to.sin_family = AF_INET;
    to.sin_port = htons(quint16(port));
    to.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    const QByteArray junk(size, '\x5a');
    for (int i = 0; i < count; ++i) {
        ::sendto(fd, junk.constData(), size_t(size), 0, reinterpret_cast<const sockaddr*>(&to), sizeof(to));
        if (i % 100 == 99)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ::close(fd);
}

FloodFigures measure(int port, int backlog, int count, int size)
{
    FloodFigures f;
    EndpointPeriods periods;
    periods.listenBacklog = backlog;
    std::unique_ptr<CountingCore> core;
    BusyThread worker; // ends before the core is destroyed
    core = std::make_unique<CountingCore>(nullptr, periods);
    core->moveToThread(&worker);
    if (!worker.block() || core->addListen("127.0.0.1", port) != 0)
        return f;
    const long before = residentAnonKb();
    flood(port, count, size);
    f.complete = waitFor([&] { return udpSocketState(port).rxQueue == 0; }, 60000);
    f.grownKb = residentAnonKb() - before;
    f.waiting = core->listenerBacklog();
    f.dropped = core->droppedDatagrams();
    f.kernelDropped = udpSocketState(port).drops;
    worker.unblock();
    f.complete = f.complete && waitFor([&] { return core->handled.load() >= f.waiting; }, 120000);
    return f;
}

void print(const char* what, const FloodFigures& f)
{
    std::printf("  %-48s resident +%7.1f MB  waiting %6d  dropped %6lld  kernel dropped %6lld%s\n", what,
                f.grownKb / 1024.0, f.waiting, static_cast<long long>(f.dropped),
                static_cast<long long>(f.kernelDropped), f.complete ? "" : "  (incomplete)");
}

QByteArray loadAverage()
{
    QFile f(QStringLiteral("/proc/loadavg"));
    return f.open(QIODevice::ReadOnly) ? f.readAll().trimmed() : QByteArray("?");
}

// The traffic line of every handled datagram would flood the terminal.
void quietInfo(QtMsgType type, const QMessageLogContext&, const QString& msg)
{
    if (type != QtInfoMsg && type != QtDebugMsg)
        std::fprintf(stderr, "%s\n", qPrintable(msg));
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    prepareBenchmarkEnvironment();
    const int outside = CorvaneSandbox::isInside() ? -1 : CorvaneSandbox::enter(argc, argv);
    if (outside >= 0)
        return outside;
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"count", "datagrams in the flood", "n", "80000"});
    parser.addOption({"size", "bytes of each datagram", "n", "100"});
    parser.process(app);
    const int count = parser.value("count").toInt();
    const int size = parser.value("size").toInt();
    qInstallMessageHandler(quietInfo);
    const int backlog = EndpointPeriods().listenBacklog;
    std::printf("UDP core listener: flood of %d datagrams of %d bytes while the handlers' thread is busy "
                "(load average %s)\n",
                count, size, loadAverage().constData());
    // The bounded case first: the reference's freed memory may stay with the
    // allocator and would hide the bounded case's growth.
    const FloodFigures bounded = measure(10421, backlog, count, size);
    const FloodFigures unbounded = measure(10422, INT_MAX, count, size);
    print(qPrintable(QString("bounded backlog (%1, the default)").arg(backlog)), bounded);
    print("unbounded backlog (reference: the core before)", unbounded);
    if (bounded.grownKb > 0)
        std::printf("  reference / bounded resident growth: %.1f\n", double(unbounded.grownKb) / bounded.grownKb);
    return bounded.complete && unbounded.complete ? 0 : 1;
}
