// Command-line front end of the I/O board simulator.
//
//   boardsim serve [--link PATH] [--control SOCKET] [--inputs WORD] [--record N]
//       Opens the board's pseudo-terminal, prints "slave <pts path>" and
//       "control <socket>", answers the host until "quit", SIGINT or SIGTERM.
//       The control socket defaults to PATH.ctl (or ./boardsim.ctl). Keeps
//       about the last N frames (default 200000, some minutes of polling;
//       0 keeps all), so that a long run does not grow without bound.
//   boardsim [--control SOCKET] COMMAND [ARGS...]
//       Sends one command to a running simulator and prints its answer.
//       SOCKET defaults to $BOARDSIM_CONTROL, else ./boardsim.ctl.
//
// Commands (inputs and outputs numbered from 1):
//   inputs WORD          set the whole input word (decimal or 0x hex)
//   input N 0|1          open or close input N
//   pulse N MS [open]    close (or open) input N for MS milliseconds
//   outputs              the driven outputs and the echo
//   state                inputs, outputs, echo, request count, violations
//   frames [N]           the last N requests from the host (default 20)
//   violations           host protocol violations by kind
//   temp SLOT WORD       temperature word of slot 0..15
//   fault split|coalesce|garbage|checksum N    next N replies
//   fault noise BYTES    noise burst before the next reply
//   fault echo-delay MS | echo-stuck 0|1 | dead 0|1 | close | reopen
//   clear                forget the recorded frames and violations
//   quit                 stop the simulator

#include "boardsim.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <sstream>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>
#include <vector>

namespace {

std::atomic<bool> gQuit {false};

void onSignal(int)
{
    gQuit = true;
}

bool parseInt(const std::string& s, long* out)
{
    if (s.empty())
        return false;
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(s.c_str(), &end, 0);
    if (errno || *end)
        return false;
    *out = v;
    return true;
}

std::string hex3(unsigned v)
{
    char b[16];
    std::snprintf(b, sizeof b, "0x%03X", v & 0xFFFF);
    return b;
}

std::string bitList(unsigned v)
{
    std::string s;
    for (int i = 0; i < 10; ++i)
        if (v & (1u << i))
            s += (s.empty() ? "" : ",") + std::to_string(i + 1);
    return s.empty() ? "-" : s;
}

std::string execute(boardsim::Board& b, const std::vector<std::string>& a, bool* quit)
{
    auto num = [&](size_t i, long* v) { return i < a.size() && parseInt(a[i], v); };
    if (a.empty())
        return "error: empty command";
    const std::string& c = a[0];
    long x = 0, y = 0;
    if (c == "inputs" && num(1, &x)) {
        b.setInputs(static_cast<uint16_t>(x));
        return "ok inputs " + hex3(b.inputs());
    }
    if (c == "input" && num(1, &x) && num(2, &y) && x >= 1 && x <= 10) {
        b.setInput(static_cast<int>(x - 1), y != 0);
        return "ok inputs " + hex3(b.inputs());
    }
    if (c == "pulse" && num(1, &x) && num(2, &y) && x >= 1 && x <= 10 && y > 0
        && (a.size() < 4 || a[3] == "open" || a[3] == "close")) {
        const bool closed = a.size() < 4 || a[3] == "close";
        b.pulseInput(static_cast<int>(x - 1), static_cast<int>(y), closed);
        return "ok pulse input " + std::to_string(x) + (closed ? " closed " : " open ") + std::to_string(y) + " ms";
    }
    if (c == "outputs") {
        unsigned o = b.outputs();
        return "outputs " + hex3(o) + " on " + bitList(o) + " echo " + hex3(b.echo());
    }
    if (c == "state") {
        auto v = b.violations();
        std::ostringstream s;
        s << "inputs " << hex3(b.inputs()) << " outputs " << hex3(b.outputs()) << " echo " << hex3(b.echo())
          << " requests " << b.hostFrameCount() << " violations " << v.total();
        return s.str();
    }
    if (c == "frames") {
        long n = 20;
        if (a.size() > 1 && !num(1, &n))
            return "error: frames [N]";
        auto f = b.hostFrames();
        std::ostringstream s;
        size_t from = f.size() > static_cast<size_t>(n) ? f.size() - static_cast<size_t>(n) : 0;
        for (size_t i = from; i < f.size(); ++i)
            s << (f[i].tNs / 1000) << "us cmd " << f[i].cmd << " value " << hex3(static_cast<unsigned>(f[i].value))
              << (i + 1 < f.size() ? "\n" : "");
        return s.str();
    }
    if (c == "violations") {
        auto v = b.violations();
        std::ostringstream s;
        s << "checksum " << v.badChecksum << " framing " << v.badFraming << " command " << v.badCommand
          << " cadence " << v.badCadence;
        return s.str();
    }
    if (c == "temp" && num(1, &x) && num(2, &y) && x >= 0 && x < 16) {
        b.setTemperature(static_cast<int>(x), static_cast<uint32_t>(y));
        return "ok";
    }
    if (c == "clear") {
        b.clearRecord();
        return "ok";
    }
    if (c == "fault" && a.size() >= 2) {
        const std::string& f = a[1];
        if (f == "close") {
            b.closeLine();
            return "ok line closed";
        }
        if (f == "reopen") {
            std::string err;
            return b.reopen(&err) ? "ok slave " + b.slavePath() : "error: " + err;
        }
        if (!num(2, &x) || x < 0)
            return "error: fault " + f + " needs a number";
        int n = static_cast<int>(x);
        if (f == "split")
            b.splitNextReplies(n);
        else if (f == "coalesce")
            b.coalesceNextReplies(n);
        else if (f == "garbage")
            b.garbageBeforeNextReplies(n);
        else if (f == "checksum")
            b.corruptChecksumOfNextReplies(n);
        else if (f == "noise")
            b.noiseBeforeNextReply(n);
        else if (f == "echo-delay")
            b.setEchoDelayMs(n);
        else if (f == "echo-stuck")
            b.setEchoStuck(n != 0);
        else if (f == "dead")
            b.setDead(n != 0);
        else
            return "error: unknown fault " + f;
        return "ok";
    }
    if (c == "quit") {
        *quit = true;
        return "ok";
    }
    return "error: unknown or malformed command: " + c;
}

std::vector<std::string> split(const std::string& line)
{
    std::istringstream s(line);
    std::vector<std::string> out;
    std::string w;
    while (s >> w)
        out.push_back(w);
    return out;
}

bool makeAddr(const std::string& path, sockaddr_un* addr)
{
    std::memset(addr, 0, sizeof *addr);
    addr->sun_family = AF_UNIX;
    if (path.size() >= sizeof addr->sun_path)
        return false;
    std::memcpy(addr->sun_path, path.c_str(), path.size());
    return true;
}

int serve(int argc, char** argv)
{
    std::string link, control;
    long inputs = 0;
    long record = 200000;
    for (int i = 2; i < argc; ++i) {
        std::string a = argv[i];
        if (a == "--link" && i + 1 < argc)
            link = argv[++i];
        else if (a == "--control" && i + 1 < argc)
            control = argv[++i];
        else if (a == "--inputs" && i + 1 < argc && parseInt(argv[i + 1], &inputs))
            ++i;
        else if (a == "--record" && i + 1 < argc && parseInt(argv[i + 1], &record) && record >= 0)
            ++i;
        else {
            std::fprintf(stderr, "boardsim serve: unknown argument %s\n", a.c_str());
            return 2;
        }
    }
    if (control.empty())
        control = link.empty() ? std::string("boardsim.ctl") : link + ".ctl";

    boardsim::Board board;
    board.setInputs(static_cast<uint16_t>(inputs));
    board.setRecordLimit(static_cast<size_t>(record));
    std::string err;
    if (!board.start(link, &err)) {
        std::fprintf(stderr, "boardsim: %s\n", err.c_str());
        return 1;
    }
    int ls = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    if (ls < 0 || !makeAddr(control, &addr)) {
        std::fprintf(stderr, "boardsim: control socket %s unusable\n", control.c_str());
        return 1;
    }
    ::unlink(control.c_str());
    if (::bind(ls, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 || ::listen(ls, 8) != 0) {
        std::fprintf(stderr, "boardsim: control socket %s: %s\n", control.c_str(), std::strerror(errno));
        return 1;
    }
    std::signal(SIGINT, onSignal);
    std::signal(SIGTERM, onSignal);
    std::signal(SIGPIPE, SIG_IGN);
    std::printf("slave %s\ncontrol %s\n", board.slavePath().c_str(), control.c_str());
    std::fflush(stdout);

    bool quit = false;
    while (!quit && !gQuit) {
        pollfd p = {ls, POLLIN, 0};
        if (::poll(&p, 1, 200) <= 0)
            continue;
        int cs = ::accept4(ls, nullptr, nullptr, SOCK_CLOEXEC);
        if (cs < 0)
            continue;
        std::string line;
        char ch;
        pollfd q = {cs, POLLIN, 0};
        while (line.size() < 1024 && ::poll(&q, 1, 2000) > 0 && ::read(cs, &ch, 1) == 1 && ch != '\n')
            line += ch;
        std::string reply = execute(board, split(line), &quit) + "\n";
        (void)!::write(cs, reply.data(), reply.size());
        ::close(cs);
    }
    ::close(ls);
    ::unlink(control.c_str());
    board.stop();
    return 0;
}

int client(int argc, char** argv)
{
    std::string control;
    if (const char* e = std::getenv("BOARDSIM_CONTROL"))
        control = e;
    int i = 1;
    if (i + 1 < argc && std::string(argv[i]) == "--control") {
        control = argv[i + 1];
        i += 2;
    }
    if (control.empty())
        control = "boardsim.ctl";
    std::string line;
    for (; i < argc; ++i)
        line += std::string(argv[i]) + (i + 1 < argc ? " " : "");
    if (line.empty()) {
        std::fprintf(stderr, "usage: boardsim serve [--link PATH] [--control SOCKET] [--inputs WORD] [--record N]\n"
                             "       boardsim [--control SOCKET] COMMAND [ARGS...]\n");
        return 2;
    }
    int s = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_un addr;
    if (s < 0 || !makeAddr(control, &addr) || ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "boardsim: no simulator at %s\n", control.c_str());
        return 1;
    }
    line += "\n";
    (void)!::write(s, line.data(), line.size());
    std::string reply;
    char buf[4096];
    ssize_t r;
    while ((r = ::read(s, buf, sizeof buf)) > 0)
        reply.append(buf, static_cast<size_t>(r));
    ::close(s);
    std::fputs(reply.c_str(), stdout);
    return reply.rfind("error", 0) == 0 ? 1 : 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc >= 2 && std::string(argv[1]) == "serve")
        return serve(argc, argv);
    return client(argc, argv);
}
