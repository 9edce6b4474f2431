#include "boardsim.h"

#include "boardframe.h"

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

namespace boardsim {

namespace {
constexpr auto kCadenceWindow = std::chrono::milliseconds(200);

int64_t nsSince(Clock::time_point epoch, Clock::time_point t)
{
    return std::chrono::duration_cast<std::chrono::nanoseconds>(t - epoch).count();
}
} // namespace

Board::Board() : m_epoch(Clock::now())
{
}

Board::~Board()
{
    stop();
}

int64_t Board::sinceStartNs(Clock::time_point t) const
{
    return nsSince(m_epoch, t);
}

uint8_t Board::sum8(const uint8_t* data, size_t len)
{
    return boardframe::sum8(data, len);
}

std::vector<uint8_t> Board::makeReply(int cmd, uint32_t data)
{
    const boardframe::ReplyBytes f = boardframe::encodeReply(cmd, data);
    return std::vector<uint8_t>(f.begin(), f.end());
}

std::vector<uint8_t> Board::makeRequest(int cmd, int value)
{
    const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
    return std::vector<uint8_t>(f.begin(), f.end());
}

bool Board::openPty(std::string* error)
{
    int fd = posix_openpt(O_RDWR | O_NOCTTY);
    if (fd < 0 || grantpt(fd) != 0 || unlockpt(fd) != 0) {
        if (error)
            *error = std::string("posix_openpt: ") + std::strerror(errno);
        if (fd >= 0)
            ::close(fd);
        return false;
    }
    char name[128] = {};
    if (ptsname_r(fd, name, sizeof name) != 0) {
        if (error)
            *error = std::string("ptsname: ") + std::strerror(errno);
        ::close(fd);
        return false;
    }
    // Raw line in both directions: no echo, no translation of CR/LF, no
    // flow-control or signal characters; every byte value passes unchanged.
    termios tio {};
    if (tcgetattr(fd, &tio) == 0) {
        cfmakeraw(&tio);
        cfsetispeed(&tio, B115200);
        cfsetospeed(&tio, B115200);
        tcsetattr(fd, TCSANOW, &tio);
    }
    ::fcntl(fd, F_SETFL, ::fcntl(fd, F_GETFL) | O_NONBLOCK);
    m_master = fd;
    m_slavePath = name;
    if (!m_linkPath.empty()) {
        std::string tmp = m_linkPath + ".tmp";
        ::unlink(tmp.c_str());
        if (::symlink(name, tmp.c_str()) != 0 || ::rename(tmp.c_str(), m_linkPath.c_str()) != 0) {
            if (error)
                *error = "link " + m_linkPath + ": " + std::strerror(errno);
            ::close(fd);
            m_master = -1;
            return false;
        }
    }
    m_rx.clear();
    m_pending.clear();
    m_held.clear();
    return true;
}

bool Board::start(const std::string& linkPath, std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    if (m_running)
        return true;
    m_linkPath = linkPath;
    if (!openPty(error))
        return false;
    if (::pipe2(m_wakePipe, O_NONBLOCK | O_CLOEXEC) != 0) {
        if (error)
            *error = std::string("pipe: ") + std::strerror(errno);
        closePtyLocked();
        return false;
    }
    m_stop = false;
    m_running = true;
    m_thread = std::thread(&Board::run, this);
    return true;
}

void Board::closePtyLocked()
{
    if (m_master >= 0) {
        ::close(m_master);
        m_master = -1;
    }
}

void Board::stop()
{
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (!m_running)
            return;
        m_stop = true;
    }
    char c = 'q';
    (void)!::write(m_wakePipe[1], &c, 1);
    if (m_thread.joinable())
        m_thread.join();
    std::lock_guard<std::mutex> lock(m_mutex);
    closePtyLocked();
    if (!m_linkPath.empty())
        ::unlink(m_linkPath.c_str());
    ::close(m_wakePipe[0]);
    ::close(m_wakePipe[1]);
    m_wakePipe[0] = m_wakePipe[1] = -1;
    m_running = false;
    notifyLocked();
}

bool Board::running() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_running;
}

std::string Board::slavePath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_slavePath;
}

std::string Board::linkPath() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_linkPath;
}

void Board::closeLine()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closePtyLocked();
    if (!m_linkPath.empty())
        ::unlink(m_linkPath.c_str());
    char c = 'w';
    (void)!::write(m_wakePipe[1], &c, 1);
    notifyLocked();
}

bool Board::reopen(std::string* error)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    closePtyLocked();
    bool ok = openPty(error);
    char c = 'w';
    (void)!::write(m_wakePipe[1], &c, 1);
    notifyLocked();
    return ok;
}

void Board::notifyLocked()
{
    ++m_changeSeq;
    m_cond.notify_all();
}

void Board::setInputs(uint16_t word)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_inputs = word & 0x3FF;
    notifyLocked();
}

void Board::setInput(int index, bool closed)
{
    if (index < 0 || index > 9)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (closed)
        m_inputs |= (1u << index);
    else
        m_inputs &= ~(1u << index);
    notifyLocked();
}

void Board::pulseInput(int index, int ms, bool closed)
{
    if (index < 0 || index > 9)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    if (closed)
        m_inputs |= (1u << index);
    else
        m_inputs &= ~(1u << index);
    m_inputRestores.push_back({Clock::now() + std::chrono::milliseconds(ms), index, !closed});
    char c = 'w';
    (void)!::write(m_wakePipe[1], &c, 1);
    notifyLocked();
}

bool Board::pulseInputSeen(int index, int ms, int polls, int timeoutMs)
{
    const Clock::time_point closedAt = Clock::now();
    setInput(index, true);
    // Read after the close: every poll counted from here was answered with it.
    const uint64_t target = inputPolls() + uint64_t(std::max(1, polls));
    const bool seen = waitUntil([target](const Board& b) { return b.inputPolls() >= target; }, timeoutMs);
    const auto held = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - closedAt).count();
    if (held < ms)
        pulseInput(index, int(ms - held));
    else
        setInput(index, false);
    return seen;
}

uint64_t Board::inputPolls() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputPolls;
}

uint16_t Board::inputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_inputs;
}

uint16_t Board::outputs() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_outputs;
}

uint16_t Board::echo() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_echo;
}

void Board::setTemperature(int slot, uint32_t word)
{
    if (slot < 0 || slot > 15)
        return;
    std::lock_guard<std::mutex> lock(m_mutex);
    m_temps[slot] = word;
}

void Board::setTemperatureFrames(int perBank)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_tempFrames = std::max(0, std::min(perBank, 16));
}

void Board::splitNextReplies(int n, int gapMs)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_splitN = n;
    m_splitGapMs = gapMs;
}

void Board::coalesceNextReplies(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_coalesceN = n;
}

void Board::garbageBeforeNextReplies(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_garbageN = n;
}

void Board::corruptChecksumOfNextReplies(int n)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_corruptN = n;
}

void Board::noiseBeforeNextReply(int bytes)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_noiseBytes = bytes;
}

void Board::setEchoDelayMs(int ms)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echoDelayMs = std::max(0, ms);
}

void Board::setEchoStuck(bool stuck)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_echoStuck = stuck;
    if (stuck)
        m_echoChanges.clear();
}

void Board::setDead(bool dead)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_dead = dead;
}

void Board::setMinPollGapUs(int us)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_minPollGapUs = us;
}

std::vector<Frame> Board::frames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_frames;
}

std::vector<Frame> Board::hostFrames() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<Frame> out;
    out.reserve(m_frames.size());
    for (const Frame& f : m_frames)
        if (f.fromHost)
            out.push_back(f);
    return out;
}

size_t Board::hostFrameCount() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_hostFrames;
}

int Board::countHostCommand(int cmd) const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    int n = 0;
    for (const Frame& f : m_frames)
        if (f.fromHost && f.cmd == cmd)
            ++n;
    return n;
}

Violations Board::violations() const
{
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_viol;
}

void Board::setRecordLimit(size_t frames)
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_recordLimit = frames;
}

void Board::recordLocked(Frame&& f)
{
    m_frames.push_back(std::move(f));
    // Trim in steps of a quarter of the limit, so that the cost per frame stays small.
    if (m_recordLimit > 0 && m_frames.size() > m_recordLimit + m_recordLimit / 4)
        m_frames.erase(m_frames.begin(), m_frames.begin() + static_cast<long>(m_frames.size() - m_recordLimit));
}

void Board::clearRecord()
{
    std::lock_guard<std::mutex> lock(m_mutex);
    m_frames.clear();
    m_hostFrames = 0;
    m_viol = Violations();
    m_pollReads.clear();
    m_pollsInRead = 0;
    m_outCmdsSincePoll = 0;
}

bool Board::waitUntil(const std::function<bool(const Board&)>& pred, int timeoutMs) const
{
    auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    std::unique_lock<std::mutex> lock(m_mutex);
    for (;;) {
        // The predicate uses the public (locking) accessors: release while it runs.
        uint64_t seq = m_changeSeq;
        lock.unlock();
        bool ok = pred(*this);
        lock.lock();
        if (ok)
            return true;
        if (m_changeSeq == seq && m_cond.wait_until(lock, deadline) == std::cv_status::timeout)
            return false;
        if (Clock::now() >= deadline) {
            lock.unlock();
            return pred(*this);
        }
    }
}

bool Board::waitForHostFrames(size_t n, int timeoutMs) const
{
    size_t target = hostFrameCount() + n;
    return waitUntil([target](const Board& b) { return b.hostFrameCount() >= target; }, timeoutMs);
}

void Board::run()
{
    std::vector<uint8_t> buf(4096);
    for (;;) {
        int timeoutMs = 50;
        int fd;
        {
            std::lock_guard<std::mutex> lock(m_mutex);
            if (m_stop)
                return;
            auto now = Clock::now();
            applyTimedChanges(now);
            flushDue(now);
            auto next = now + std::chrono::milliseconds(50);
            if (!m_pending.empty())
                next = std::min(next, m_pending.front().due);
            for (const auto& r : m_inputRestores)
                next = std::min(next, r.due);
            if (!m_echoChanges.empty())
                next = std::min(next, m_echoChanges.front().due);
            auto d = std::chrono::duration_cast<std::chrono::microseconds>(next - now).count();
            timeoutMs = d <= 0 ? 0 : static_cast<int>((d + 999) / 1000);
            fd = m_master;
        }
        pollfd pfd[2] = {{m_wakePipe[0], POLLIN, 0}, {fd, POLLIN, 0}};
        int n = ::poll(pfd, fd >= 0 ? 2 : 1, timeoutMs);
        if (n < 0 && errno != EINTR)
            return;
        if (pfd[0].revents & POLLIN) {
            char c[64];
            while (::read(m_wakePipe[0], c, sizeof c) > 0) {
            }
        }
        if (fd >= 0 && (pfd[1].revents & (POLLIN | POLLHUP | POLLERR))) {
            // Read under the lock and only while the descriptor is still the
            // line's: closeLine() may have closed it meanwhile, and its number
            // may already belong to another file of this process.
            std::unique_lock<std::mutex> lock(m_mutex);
            if (m_master != fd)
                continue;
            ssize_t r = ::read(fd, buf.data(), buf.size());
            if (r > 0) {
                handleBytes(buf.data(), static_cast<size_t>(r), Clock::now());
            } else if (r < 0 && errno == EIO) {
                // No host has the line open: wait instead of spinning on the hang-up.
                m_cond.wait_for(lock, std::chrono::milliseconds(5));
            }
        }
    }
}

void Board::applyTimedChanges(Clock::time_point now)
{
    bool changed = false;
    for (auto it = m_inputRestores.begin(); it != m_inputRestores.end();) {
        if (it->due <= now) {
            if (it->closed)
                m_inputs |= (1u << it->index);
            else
                m_inputs &= ~(1u << it->index);
            it = m_inputRestores.erase(it);
            changed = true;
        } else {
            ++it;
        }
    }
    while (!m_echoChanges.empty() && m_echoChanges.front().due <= now) {
        if (!m_echoStuck)
            m_echo = m_echoChanges.front().value;
        m_echoChanges.pop_front();
        changed = true;
    }
    if (changed)
        notifyLocked();
}

void Board::handleBytes(const uint8_t* data, size_t len, Clock::time_point now)
{
    m_rx.insert(m_rx.end(), data, data + len);
    const size_t used = boardframe::scanRequests(
        m_rx.data(), m_rx.size(),
        [&](const boardframe::Request& r, const uint8_t* bytes) {
            handleRequest(r.cmd, r.value, std::vector<uint8_t>(bytes, bytes + boardframe::kRequestSize), now);
        },
        [&](boardframe::RequestFault fault, const uint8_t* at) {
            if (fault == boardframe::RequestFault::Framing) {
                ++m_viol.badFraming;
                return;
            }
            ++m_viol.badChecksum;
            Frame f;
            f.tNs = nsSince(m_epoch, now);
            f.bytes.assign(at, at + boardframe::kRequestSize);
            f.cmd = -1;
            recordLocked(std::move(f));
        });
    m_rx.erase(m_rx.begin(), m_rx.begin() + static_cast<long>(used));
    judgeCadence(now);
    notifyLocked();
}

// The poll rate is judged over a window rather than gap by gap, and by what
// each read brought: this end reads the line late when it is starved of
// processor time, and then requests sent 5 ms apart arrive together. The
// requests of the oldest read in the window may have been sent at any time
// since the read before it, so the window reaches back to that read.
void Board::judgeCadence(Clock::time_point now)
{
    const int polls = m_pollsInRead;
    m_pollsInRead = 0;
    if (polls == 0)
        return;
    m_pollReads.push_back({now, polls});
    while (m_pollReads.size() > 1 && now - m_pollReads[1].at > kCadenceWindow) {
        m_pollBase = m_pollReads.front().at;
        m_pollReads.pop_front();
    }
    if (m_pollReads.size() == 1 && now - m_pollReads.front().at > kCadenceWindow)
        m_pollBase = m_pollReads.front().at;
    size_t count = 0;
    for (const PollRead& r : m_pollReads)
        count += static_cast<size_t>(r.polls);
    const Clock::time_point from = std::min(m_pollBase, now - kCadenceWindow);
    const auto spanUs = std::chrono::duration_cast<std::chrono::microseconds>(now - from).count();
    const auto allowed = static_cast<size_t>(spanUs / std::max(1, m_minPollGapUs)) + 1;
    if (count > allowed) {
        ++m_viol.badCadence;
        m_pollReads.clear();
        m_pollBase = now;
    }
}

void Board::handleRequest(int cmd, int value, const std::vector<uint8_t>& raw, Clock::time_point now)
{
    Frame f;
    f.tNs = nsSince(m_epoch, now);
    f.fromHost = true;
    f.bytes = raw;
    f.cmd = cmd;
    f.value = value;
    recordLocked(std::move(f));
    ++m_hostFrames;

    if (cmd == 1) {
        if (++m_outCmdsSincePoll > 1)
            ++m_viol.badCadence;
        m_outputs = static_cast<uint16_t>(value & 0x3FF);
        if (!m_echoStuck) {
            if (m_echoDelayMs > 0)
                m_echoChanges.push_back({now + std::chrono::milliseconds(m_echoDelayMs), m_outputs});
            else
                m_echo = m_outputs;
        }
        if (!m_dead)
            queueReply(makeReply(1, static_cast<uint32_t>(value & 0xFFFF)), now);
        return;
    }
    if (cmd == 2 || cmd == 3 || cmd == 4) {
        ++m_pollsInRead; // judged per read, see judgeCadence
        m_outCmdsSincePoll = 0;
        if (m_dead)
            return;
        if (cmd == 2) {
            ++m_inputPolls;
            queueReply(makeReply(2, boardframe::pollData(m_inputs, m_echo)), now);
        } else {
            int base = cmd == 3 ? 0 : 8;
            for (int i = 0; i < m_tempFrames; ++i)
                queueReply(makeReply(cmd, m_temps[(base + i) & 15]), now);
        }
        return;
    }
    ++m_viol.badCommand;
}

void Board::queueReply(std::vector<uint8_t> reply, Clock::time_point now)
{
    if (m_corruptN > 0) {
        --m_corruptN;
        reply[6] = static_cast<uint8_t>(reply[6] ^ 0x5A);
    }
    std::vector<uint8_t> out;
    if (m_noiseBytes > 0) {
        // Noise without 0x5F, so that no reply can be found inside it.
        for (int i = 0; i < m_noiseBytes; ++i) {
            uint8_t b = static_cast<uint8_t>((i * 37 + 11) & 0xFF);
            out.push_back(b == 0x5F ? 0x60 : b);
        }
        m_noiseBytes = 0;
    }
    if (m_garbageN > 0) {
        --m_garbageN;
        // A lone start byte and five bytes that cannot complete a frame
        // together with the reply behind them.
        static const uint8_t g[] = {0x5F, 0x00, 0x11, 0x22, 0x33, 0x44};
        out.insert(out.end(), g, g + sizeof g);
    }
    if (!m_held.empty()) {
        out.insert(out.begin(), m_held.begin(), m_held.end());
        m_held.clear();
    }
    out.insert(out.end(), reply.begin(), reply.end());
    if (m_coalesceN > 0) {
        --m_coalesceN;
        m_held = out;
        return;
    }
    Clock::time_point due = now;
    if (!m_pending.empty())
        due = std::max(due, m_pending.back().due);
    if (m_splitN > 0) {
        --m_splitN;
        size_t cut = out.size() - 5; // the reply's last 5 bytes come later
        m_pending.push_back({due, std::vector<uint8_t>(out.begin(), out.begin() + static_cast<long>(cut))});
        m_pending.push_back({due + std::chrono::milliseconds(m_splitGapMs),
                             std::vector<uint8_t>(out.begin() + static_cast<long>(cut), out.end())});
    } else {
        m_pending.push_back({due, std::move(out)});
    }
    flushDue(now);
}

void Board::flushDue(Clock::time_point now)
{
    while (!m_pending.empty() && m_pending.front().due <= now) {
        writeAll(m_pending.front().bytes, now);
        m_pending.pop_front();
    }
}

void Board::writeAll(const std::vector<uint8_t>& bytes, Clock::time_point now)
{
    if (m_master < 0)
        return;
    size_t off = 0;
    int spins = 0;
    while (off < bytes.size()) {
        ssize_t w = ::write(m_master, bytes.data() + off, bytes.size() - off);
        if (w > 0) {
            off += static_cast<size_t>(w);
        } else if (w < 0 && errno == EAGAIN && ++spins < 1000) {
            pollfd p = {m_master, POLLOUT, 0};
            ::poll(&p, 1, 1);
        } else {
            break; // host gone or line full: the bytes are lost, as on a real line
        }
    }
    Frame f;
    f.tNs = nsSince(m_epoch, now);
    f.fromHost = false;
    f.bytes = bytes;
    recordLocked(std::move(f));
}

} // namespace boardsim
