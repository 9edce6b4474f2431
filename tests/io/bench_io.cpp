// Timing figures of the machine I/O (not a test: run by hand).
//
//   bench_io [--iterations N] [--edges N] [--reads N] [--rounds N] [--skip-loop]
//            [--flood-edges N] [--flood-rounds N] [--flood-only]
//   (Modbus: --rounds alternating rounds per client count, default 9)
//
// 1. The I/O thread's loop period and jitter, as the board simulator sees the
//    poll requests arrive, over N iterations (default 10 000).
// 2. Input edge at the board -> sigIOChange delivered on the GUI thread; and
//    input edge -> the board receiving the output frame that answers it,
//    through the I/O thread and the GUI thread, beside a reference host in
//    the same process that does the same at the protocol's floor (ratio).
// 3. Modbus: N function-03 reads of 125 registers from one and from four
//    libmodbus clients, against this server and against a reference server
//    built on libmodbus's own modbus_reply, side by side.
// 4. The interlock (input edge -> outputs frame, through the GUI thread) and
//    a plant's Modbus poll (125 registers every 20 ms on a connection of its
//    own) while one connection writes the ten virtual inputs (all 0) as fast
//    as its answers come, 16 frames in flight, its writes carried out by the
//    mould cycle on the GUI thread as in the program; beside the same
//    without the flood, in alternating rounds of the same run (ratio).
//    --flood-edges N edges per round (default 100), --flood-rounds N.

#include "boardframe.h"
#include "boardsim.h"
#include "controlport.h"
#include "cycleports.h"
#include "modbustcp.h"
#include "mouldcycle.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QEventLoop>
#include <QTimer>
#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <modbus.h>
#include <random>
#include <string>
#include <QSerialPort>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <termios.h>
#include <sys/select.h>
#include <sys/socket.h>
#include <thread>
#include <unistd.h>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

double pct(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    size_t i = static_cast<size_t>(std::ceil(p / 100.0 * v.size())) - 1;
    return v[std::min(i, v.size() - 1)];
}

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / v.size();
}

double stddev(const std::vector<double>& v)
{
    double m = mean(v), s = 0;
    for (double x : v)
        s += (x - m) * (x - m);
    return v.size() < 2 ? 0 : std::sqrt(s / (v.size() - 1));
}

void quietLog(QtMsgType, const QMessageLogContext&, const QString&)
{
}

// Processor time (ns) of this process's threads whose name starts with prefix,
// from the scheduler's own account: independent of how loaded the machine is.
int64_t threadCpuNs(const char* prefix)
{
    int64_t total = 0;
    QDir tasks(QStringLiteral("/proc/self/task"));
    for (const QString& tid : tasks.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(tasks.filePath(tid + QStringLiteral("/comm")));
        if (!comm.open(QIODevice::ReadOnly) || !comm.readAll().startsWith(prefix))
            continue;
        QFile sched(tasks.filePath(tid + QStringLiteral("/schedstat")));
        if (sched.open(QIODevice::ReadOnly))
            total += sched.readAll().split(' ').value(0).toLongLong();
    }
    return total;
}

// ---- 1 and 2: the I/O thread against the simulator ------------------------

void benchLoop(int iterations, int edges)
{
    boardsim::Board board;
    std::string err;
    const std::string link = "/tmp/bench_io_tty_" + std::to_string(::getpid());
    if (!board.start(link, &err)) {
        std::printf("simulator: %s\n", err.c_str());
        return;
    }
    gIOID = 1;
    ComInit(QString::fromStdString(link));
    auto* thread = new IOThread;
    gpCom->moveToThread(thread);

    std::atomic<int64_t> edgeAt {0};
    std::atomic<int> received {0};
    std::vector<double> latencyMs;
    latencyMs.reserve(static_cast<size_t>(edges));
    QObject receiver;
    QObject::connect(thread, &IOThread::sigIOChange, &receiver, [&] {
        const int64_t t0 = edgeAt.load();
        if (t0 != 0) {
            latencyMs.push_back(std::chrono::duration<double, std::milli>(Clock::now().time_since_epoch()).count()
                                - static_cast<double>(t0) / 1e6);
            edgeAt = 0;
        }
        ++received;
    });
    thread->start();
    // The GUI thread's sign of life, as the poll pass gives it.
    std::atomic<bool> alive {true};
    std::thread heartbeat([&] {
        while (alive) {
            thread->refreshHeartbeat();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
    });

    if (iterations > 0) {
        board.waitForHostFrames(20, 3000);
        board.clearRecord();
        board.waitUntil([&](const boardsim::Board& b) { return b.hostFrameCount() >= static_cast<size_t>(iterations) + 1; },
                        iterations * 20 + 10000);
        std::vector<double> period;
        int64_t last = -1;
        int cmd1 = 0;
        for (const auto& f : board.hostFrames()) {
            if (f.cmd == 1) {
                ++cmd1;
                continue;
            }
            if (last >= 0)
                period.push_back((f.tNs - last) / 1e6);
            last = f.tNs;
        }
        std::printf("I/O loop, %zu iterations as the board sees them (ms): mean %.3f  sd %.3f  p50 %.3f  p99 %.3f  "
                    "max %.3f  min %.3f; protocol violations %d\n",
                    period.size(), mean(period), stddev(period), pct(period, 50), pct(period, 99),
                    pct(period, 100), period.empty() ? 0 : *std::min_element(period.begin(), period.end()),
                    board.violations().total());
    }

    if (edges > 0) {
        std::atomic<bool> done {false};
        std::thread driver([&] {
            std::mt19937 rng(7);
            std::uniform_int_distribution<int> phase(0, 5000);
            for (int i = 0; i < edges; ++i) {
                const int want = received.load() + 1;
                std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
                edgeAt = std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
                board.setInputs(static_cast<uint16_t>((i & 1) ? 0 : 1));
                auto until = Clock::now() + std::chrono::seconds(2);
                while (received.load() < want && Clock::now() < until)
                    std::this_thread::sleep_for(std::chrono::microseconds(100));
            }
            done = true;
        });
        QEventLoop loop;
        QTimer poll;
        QObject::connect(&poll, &QTimer::timeout, &loop, [&] {
            if (done)
                loop.quit();
        });
        poll.start(10);
        loop.exec();
        driver.join();
        std::printf("Input edge -> sigIOChange on the GUI thread, %zu edges (ms): p50 %.3f  p99 %.3f  max %.3f  "
                    "mean %.3f\n",
                    latencyMs.size(), pct(latencyMs, 50), pct(latencyMs, 99), pct(latencyMs, 100), mean(latencyMs));
    }
    alive = false;
    heartbeat.join();
    thread->requestStop();
    thread->wait();
    delete thread;
    ComClose();
}

// ---- 2b: input edge -> output frame at the board, ours and the floor ------

// The protocol's floor, in the same process: a plain host on the simulator's
// line that polls in 5 ms slots, reads each reply as soon as it arrives and
// sends the outputs (here: the inputs mirrored) in the slot after a change.
class ReferenceHost
{
public:
    explicit ReferenceHost(const std::string& path) : m_path(path) { m_thread = std::thread([this] { run(); }); }
    ~ReferenceHost()
    {
        m_stop = true;
        m_thread.join();
    }

private:
    void run()
    {
        const int fd = ::open(m_path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK);
        if (fd < 0)
            return;
        termios t {};
        ::tcgetattr(fd, &t);
        ::cfmakeraw(&t);
        ::tcsetattr(fd, TCSANOW, &t);
        std::vector<uint8_t> rx;
        int inputs = -1, outputs = -1;
        auto slot = Clock::now();
        while (!m_stop) {
            auto send = [fd](int cmd, int value) {
                const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
                (void)!::write(fd, f.data(), f.size());
            };
            if (inputs >= 0 && outputs != inputs) {
                outputs = inputs;
                send(1, outputs);
            }
            send(2, 0);
            bool answered = false;
            while (!answered) {
                const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
                                      slot + std::chrono::milliseconds(4) - Clock::now())
                                      .count();
                if (left <= 0)
                    break;
                pollfd p {fd, POLLIN, 0};
                if (::poll(&p, 1, int(left)) <= 0)
                    break;
                uint8_t buf[256];
                const ssize_t n = ::read(fd, buf, sizeof buf);
                if (n > 0)
                    rx.insert(rx.end(), buf, buf + n);
                const size_t used = boardframe::scanReplies(rx.data(), rx.size(), [&](const boardframe::Reply& r) {
                    if (r.cmd == 2) {
                        inputs = boardframe::pollInputs(r.data);
                        answered = true;
                    }
                });
                rx.erase(rx.begin(), rx.begin() + long(used));
            }
            slot += std::chrono::milliseconds(5);
            std::this_thread::sleep_until(slot);
        }
        ::close(fd);
    }

    std::string m_path;
    std::atomic<bool> m_stop {false};
    std::thread m_thread;
};

// Board clock of the first outputs frame with value v at or after t0 (ns).
double outputsFrameAt(const boardsim::Board& b, int64_t t0, int v)
{
    for (const auto& f : b.hostFrames())
        if (f.tNs >= t0 && f.cmd == 1 && f.value == v)
            return double(f.tNs);
    return -1;
}

// Edges on input 1 (alternating), each answered by output 1 following it:
// edge at the board -> the board receiving the outputs frame, in ms.
std::vector<double> edgesToOutputs(boardsim::Board& board, int edges, const std::function<void()>& spin)
{
    std::vector<double> ms;
    std::mt19937 rng(11);
    std::uniform_int_distribution<int> phase(0, 5000);
    for (int i = 0; i < edges; ++i) {
        const int v = (i & 1) ? 0 : 1;
        std::this_thread::sleep_for(std::chrono::microseconds(phase(rng)));
        const int64_t t0 = board.sinceStartNs(Clock::now());
        board.setInputs(static_cast<uint16_t>(v));
        const auto until = Clock::now() + std::chrono::seconds(3);
        while (board.outputs() != v && Clock::now() < until)
            spin();
        const double t = outputsFrameAt(board, t0, v);
        if (t >= 0)
            ms.push_back((t - double(t0)) / 1e6);
    }
    return ms;
}

// The simulator on a terminal of its own, linked at a name of this run;
// false (said) when it cannot start.
bool startBoard(boardsim::Board& board, const char* name, std::string* link)
{
    std::string err;
    *link = "/tmp/bench_io_" + std::string(name) + "_" + std::to_string(::getpid());
    if (board.start(*link, &err))
        return true;
    std::printf("simulator: %s\n", err.c_str());
    return false;
}

// The poll pass's part: the output follows input 1 and the GUI thread is
// alive; the port's I/O thread polls the board from now on.
void mirrorInputOne(ControlPort& cp)
{
    cp.setPollPassHook([&cp] {
        cp.IOSetOut(0, cp.latchedIn() & 1);
        cp.IOFlashOut();
        cp.updateThreadProtectTiming();
    });
    cp.init();
    cp.InitIOThread();
}

void benchEdgeToOutput(int edges)
{
    std::vector<double> ours, floor;
    {
        boardsim::Board board;
        std::string link;
        if (!startBoard(board, "edge", &link))
            return;
        ControlPort cp(QString::fromStdString(link));
        mirrorInputOne(cp);
        board.waitForHostFrames(20, 3000);
        ours = edgesToOutputs(board, edges, [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); });
        std::printf("Input edge -> outputs frame at the board through the I/O thread and the GUI thread, %zu edges (ms): "
                    "p50 %.3f  p99 %.3f  max %.3f; violations %d\n",
                    ours.size(), pct(ours, 50), pct(ours, 99), pct(ours, 100), board.violations().total());
    }
    {
        boardsim::Board board;
        std::string link;
        if (!startBoard(board, "floor", &link))
            return;
        ReferenceHost host(link);
        board.waitForHostFrames(20, 3000);
        floor = edgesToOutputs(board, edges, [] { std::this_thread::sleep_for(std::chrono::microseconds(200)); });
        std::printf("The same through the reference host (the protocol's floor), %zu edges (ms): p50 %.3f  p99 %.3f  "
                    "max %.3f\n",
                    floor.size(), pct(floor, 50), pct(floor, 99), pct(floor, 100));
    }
    std::printf("Ours against the floor: p50 x%.2f  p99 x%.2f\n", pct(ours, 50) / std::max(0.001, pct(floor, 50)),
                pct(ours, 99) / std::max(0.001, pct(floor, 99)));
}

// ---- 3: Modbus -----------------------------------------------------------

// The reference: libmodbus's own server, one select loop over every client.
class ReferenceServer
{
public:
    // Port 0: the system picks a free one (a fixed number can be taken by
    // another program's connection on this shared machine); see port().
    explicit ReferenceServer(int port = 0)
    {
        ctx_ = modbus_new_tcp("127.0.0.1", port);
        map_ = modbus_mapping_new(0, 0, 1000, 0);
        for (int i = 0; i < 1000; ++i)
            map_->tab_registers[i] = static_cast<uint16_t>(i);
        listen_ = modbus_tcp_listen(ctx_, 8);
        thread_ = std::thread([this] {
            pthread_setname_np(pthread_self(), "refserver");
            run();
        });
    }
    ~ReferenceServer()
    {
        stop_ = true;
        thread_.join();
        if (listen_ >= 0)
            ::close(listen_);
        modbus_mapping_free(map_);
        modbus_free(ctx_);
    }
    bool ok() const { return listen_ >= 0; }
    int port() const
    {
        sockaddr_in a {};
        socklen_t len = sizeof a;
        if (listen_ < 0 || ::getsockname(listen_, reinterpret_cast<sockaddr*>(&a), &len) != 0)
            return -1;
        return ntohs(a.sin_port);
    }

private:
    void run()
    {
        fd_set all;
        FD_ZERO(&all);
        FD_SET(listen_, &all);
        int maxFd = listen_;
        uint8_t query[MODBUS_TCP_MAX_ADU_LENGTH];
        while (!stop_) {
            fd_set rd = all;
            timeval tv {0, 100000};
            if (::select(maxFd + 1, &rd, nullptr, nullptr, &tv) <= 0)
                continue;
            for (int fd = 0; fd <= maxFd; ++fd) {
                if (!FD_ISSET(fd, &rd))
                    continue;
                if (fd == listen_) {
                    int c = ::accept(listen_, nullptr, nullptr);
                    if (c >= 0) {
                        FD_SET(c, &all);
                        maxFd = std::max(maxFd, c);
                    }
                    continue;
                }
                modbus_set_socket(ctx_, fd);
                int rc = modbus_receive(ctx_, query);
                if (rc > 0) {
                    modbus_reply(ctx_, query, rc, map_);
                } else if (rc == -1) {
                    ::close(fd);
                    FD_CLR(fd, &all);
                }
            }
        }
    }

    modbus_t* ctx_ = nullptr;
    modbus_mapping_t* map_ = nullptr;
    int listen_ = -1;
    std::atomic<bool> stop_ {false};
    std::thread thread_;
};

struct ModbusFigures
{
    double cpuUs = 0; // server processor time per request
    double perSecond = 0;
    double p50Us = 0;
    double p99Us = 0;
    int failures = 0;
};

ModbusFigures runClients(int port, int clients, int totalReads, const char* serverThread)
{
    const int64_t cpu0 = threadCpuNs(serverThread);
    std::vector<std::vector<double>> lat(static_cast<size_t>(clients));
    std::atomic<int> failures {0};
    std::atomic<int> ready {0};
    std::atomic<bool> go {false};
    std::vector<std::thread> threads;
    for (int c = 0; c < clients; ++c) {
        threads.emplace_back([&, c] {
            modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
            modbus_set_slave(ctx, 1);
            if (modbus_connect(ctx) != 0) {
                failures += totalReads / clients;
                ++ready;
                modbus_free(ctx);
                return;
            }
            uint16_t regs[125];
            auto& mine = lat[static_cast<size_t>(c)];
            mine.reserve(static_cast<size_t>(totalReads / clients));
            ++ready;
            while (!go)
                std::this_thread::yield();
            for (int i = 0; i < totalReads / clients; ++i) {
                auto t0 = Clock::now();
                if (modbus_read_registers(ctx, (i * 7) % 875, 125, regs) != 125)
                    ++failures;
                mine.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            }
            modbus_close(ctx);
            modbus_free(ctx);
        });
    }
    while (ready < clients)
        std::this_thread::yield();
    auto t0 = Clock::now();
    go = true;
    for (auto& t : threads)
        t.join();
    const double secs = std::chrono::duration<double>(Clock::now() - t0).count();
    std::vector<double> all;
    for (auto& v : lat)
        all.insert(all.end(), v.begin(), v.end());
    ModbusFigures f;
    f.cpuUs = (threadCpuNs(serverThread) - cpu0) / 1000.0 / std::max<size_t>(1, all.size());
    f.perSecond = all.size() / secs;
    f.p50Us = pct(all, 50);
    f.p99Us = pct(all, 99);
    f.failures = failures;
    return f;
}

void benchModbus(int reads, int rounds)
{
    ModbusServer ours(0, QHostAddress::LocalHost);
    for (int i = 0; i < 1000; ++i)
        ours.writeData(i, static_cast<unsigned short>(i));
    ReferenceServer ref;
    const int refPort = ref.port();
    if (!ours.isRunning() || !ref.ok()) {
        std::printf("Modbus: a server did not start (ours %s, reference on port %d %s)\n",
                    ours.isRunning() ? "running" : "not running", refPort, ref.ok() ? "running" : "not running");
        return;
    }
    std::printf("Modbus, %d function-03 reads of 125 registers on loopback, medians of %d alternating rounds:\n",
                reads, rounds);
    std::printf("  %-26s %7s %12s %10s %10s %14s %7s\n", "server", "clients", "requests/s", "p50 us", "p99 us",
                "server cpu us", "failed");
    // Per client count: the same figures as ratios ours/reference within each
    // round (both servers measured back to back), median over the rounds, and
    // in how many rounds ours was at least as good. These pairings cancel most
    // of the machine's changing load.
    std::vector<std::string> paired;
    for (int clients : {1, 4}) {
        std::vector<double> rate[2], p50[2], p99[2], cpu[2];
        int failed[2] = {0, 0};
        for (int round = 0; round < rounds; ++round) {
            // Alternate the order so that both servers see the same machine load.
            for (int k = 0; k < 2; ++k) {
                const int which = (k + round) % 2; // 0 ours, 1 reference
                ModbusFigures f = runClients(which == 0 ? ours.serverPort() : refPort, clients, reads,
                                             which == 0 ? "Thread (pooled)" : "refserver");
                cpu[which].push_back(f.cpuUs);
                rate[which].push_back(f.perSecond);
                p50[which].push_back(f.p50Us);
                p99[which].push_back(f.p99Us);
                failed[which] += f.failures;
            }
        }
        for (int which = 0; which < 2; ++which)
            std::printf("  %-26s %7d %12.0f %10.1f %10.1f %14.2f %7d\n",
                        which == 0 ? "monitor (ModbusServer)" : "reference (modbus_reply)", clients,
                        pct(rate[which], 50), pct(p50[which], 50), pct(p99[which], 50), pct(cpu[which], 50),
                        failed[which]);
        std::vector<double> rRate, rP50, rP99, rCpu;
        int wonRate = 0, wonP99 = 0;
        for (int round = 0; round < rounds; ++round) {
            const size_t r = static_cast<size_t>(round);
            rRate.push_back(rate[0][r] / rate[1][r]);
            rP50.push_back(p50[0][r] / p50[1][r]);
            rP99.push_back(p99[0][r] / p99[1][r]);
            rCpu.push_back(cpu[0][r] / cpu[1][r]);
            wonRate += rate[0][r] >= rate[1][r];
            wonP99 += p99[0][r] <= p99[1][r];
        }
        char line[256];
        std::snprintf(line, sizeof line,
                      "  %d client(s): requests/s x%.2f (ours higher in %d/%d rounds), p50 x%.2f, "
                      "p99 x%.2f (ours no worse in %d/%d rounds), cpu/request x%.2f",
                      clients, pct(rRate, 50), wonRate, rounds, pct(rP50, 50), pct(rP99, 50), wonP99, rounds,
                      pct(rCpu, 50));
        paired.push_back(line);
    }
    std::printf("Ours against the reference, median of the per-round ratios:\n");
    for (const std::string& l : paired)
        std::printf("%s\n", l.c_str());
}

// ---- 4: the interlock and the Modbus poll beside a write flood ----------

// One connection writing registers 10 to 19 (all 0) as fast as its answers
// come, 16 frames in flight.
class WriteFlood
{
public:
    explicit WriteFlood(int port) { m_thread = std::thread([this, port] { run(port); }); }
    ~WriteFlood()
    {
        m_stop = true;
        m_thread.join();
    }
    long answered() const { return m_answered; }

private:
    static void frame(std::string& out, uint16_t transaction)
    {
        const unsigned char head[] = {uint8_t(transaction >> 8), uint8_t(transaction), 0, 0, 0, 27, 1, 0x10, 0, 10, 0, 10, 20};
        out.append(reinterpret_cast<const char*>(head), sizeof head);
        out.append(20, '\0');
    }
    void run(int port)
    {
        const int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in a {};
        a.sin_family = AF_INET;
        a.sin_port = htons(uint16_t(port));
        a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
            if (fd >= 0)
                ::close(fd);
            return;
        }
        uint16_t transaction = 0;
        std::string out;
        for (int i = 0; i < 16; ++i)
            frame(out, ++transaction);
        int partial = 0;
        while (!m_stop) {
            if (!out.empty()) {
                const ssize_t n = ::send(fd, out.data(), out.size(), MSG_NOSIGNAL);
                if (n <= 0)
                    break;
                out.erase(0, size_t(n));
            }
            pollfd p {fd, POLLIN, 0};
            if (::poll(&p, 1, 50) <= 0)
                continue;
            char buf[4096];
            const ssize_t n = ::recv(fd, buf, sizeof buf, 0);
            if (n <= 0)
                break;
            partial += int(n);
            for (; partial >= 12; partial -= 12) {
                ++m_answered;
                frame(out, ++transaction);
            }
        }
        ::close(fd);
    }
    std::atomic<bool> m_stop {false};
    std::atomic<long> m_answered {0};
    std::thread m_thread;
};

// A plant's poller on a connection of its own: 125 registers every 20 ms,
// the time of each read (us).
class Poller
{
public:
    explicit Poller(int port) { m_thread = std::thread([this, port] { run(port); }); }
    std::vector<double> stop()
    {
        m_stop = true;
        m_thread.join();
        return m_us;
    }
    int failures() const { return m_failures; }

private:
    void run(int port)
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 5, 0);
        if (modbus_connect(ctx) != 0) {
            modbus_free(ctx);
            return;
        }
        uint16_t regs[125];
        while (!m_stop) {
            const auto t0 = Clock::now();
            if (modbus_read_registers(ctx, 0, 125, regs) != 125)
                ++m_failures;
            m_us.push_back(std::chrono::duration<double, std::micro>(Clock::now() - t0).count());
            std::this_thread::sleep_until(t0 + std::chrono::milliseconds(20));
        }
        modbus_close(ctx);
        modbus_free(ctx);
    }
    std::atomic<bool> m_stop {false};
    std::vector<double> m_us;
    std::atomic<int> m_failures {0};
    std::thread m_thread;
};

void benchFlood(int edges, int rounds)
{
    boardsim::Board board;
    std::string link;
    if (!startBoard(board, "flood", &link))
        return;
    ControlPort cp(QString::fromStdString(link));
    mirrorInputOne(cp);
    ModbusServer server(0, QHostAddress::LocalHost);
    // The client writes reach the mould cycle as in the program: one write
    // per connection in hand, carried out on this (the GUI) thread.
    ControlPortCycleIO io(&cp);
    CycleServices services;
    services.io = &io;
    MouldCycle cycle(services);
    connectCycle(&cycle, nullptr, &server);
    board.waitForHostFrames(20, 3000);
    const auto spin = [] { QCoreApplication::processEvents(QEventLoop::AllEvents, 1); };
    std::vector<double> edge[2], poll[2];
    int pollFailures[2] = {0, 0};
    long writes = 0;
    double floodSecs = 0;
    for (int round = 0; round < 2 * rounds; ++round) {
        const int flooded = (round + round / 2) % 2; // 0 1 1 0 0 1 1 0 ...: both see the same drift
        Poller poller(server.serverPort());
        std::unique_ptr<WriteFlood> flood(flooded ? new WriteFlood(server.serverPort()) : nullptr);
        const auto t0 = Clock::now();
        const std::vector<double> e = edgesToOutputs(board, edges, spin);
        edge[flooded].insert(edge[flooded].end(), e.begin(), e.end());
        if (flood) {
            writes += flood->answered();
            floodSecs += std::chrono::duration<double>(Clock::now() - t0).count();
        }
        flood.reset();
        const std::vector<double> p = poller.stop();
        poll[flooded].insert(poll[flooded].end(), p.begin(), p.end());
        pollFailures[flooded] += poller.failures();
        // Said as it ends: a round that the flood holds up shows where.
        std::printf("  round %d %s: interlock p50 %.3f ms  max %.3f ms (%zu of %d edges answered); poll p99 %.0f us\n",
                    round + 1, flooded ? "with the flood" : "without", pct(e, 50), pct(e, 100), e.size(), edges,
                    pct(p, 99));
        std::fflush(stdout);
    }
    std::printf("Interlock and Modbus poll beside a write flood (%d rounds each, alternating):\n", rounds);
    for (int f = 0; f < 2; ++f)
        std::printf("  %-16s input edge -> outputs frame (ms): p50 %.3f  p99 %.3f  max %.3f (%zu edges); "
                    "poll of 125 registers (us): p50 %.0f  p99 %.0f  max %.0f (%zu reads, %d failed)\n",
                    f ? "with the flood:" : "without:", pct(edge[f], 50), pct(edge[f], 99), pct(edge[f], 100),
                    edge[f].size(), pct(poll[f], 50), pct(poll[f], 99), pct(poll[f], 100), poll[f].size(),
                    pollFailures[f]);
    std::printf("  the flood: %.0f writes/s carried out on the GUI thread; violations at the board %d\n",
                writes / std::max(0.001, floodSecs), board.violations().total());
    std::printf("With the flood against without: interlock p50 x%.2f  p99 x%.2f; poll p50 x%.2f  p99 x%.2f\n",
                pct(edge[1], 50) / std::max(0.001, pct(edge[0], 50)),
                pct(edge[1], 99) / std::max(0.001, pct(edge[0], 99)),
                pct(poll[1], 50) / std::max(0.001, pct(poll[0], 50)),
                pct(poll[1], 99) / std::max(0.001, pct(poll[0], 99)));
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    qInstallMessageHandler(quietLog);
    int iterations = 10000, edges = 500, reads = 10000, rounds = 9, floodEdges = 100, floodRounds = 4;
    bool skipLoop = false, floodOnly = false;
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--iterations" && i + 1 < argc)
            iterations = std::atoi(argv[++i]);
        else if (a == "--edges" && i + 1 < argc)
            edges = std::atoi(argv[++i]);
        else if (a == "--reads" && i + 1 < argc)
            reads = std::atoi(argv[++i]);
        else if (a == "--rounds" && i + 1 < argc)
            rounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--skip-loop")
            skipLoop = true;
        else if (a == "--flood-edges" && i + 1 < argc)
            floodEdges = std::max(1, std::atoi(argv[++i]));
        else if (a == "--flood-rounds" && i + 1 < argc)
            floodRounds = std::max(1, std::atoi(argv[++i]));
        else if (a == "--flood-only")
            floodOnly = true;
    }
    if (!skipLoop && !floodOnly) {
        benchLoop(iterations, edges);
        benchEdgeToOutput(edges);
    }
    if (!floodOnly)
        benchModbus(reads, rounds);
    benchFlood(floodEdges, floodRounds);
    return 0;
}
