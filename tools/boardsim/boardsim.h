#pragma once
// Stand-in for the machine's serial I/O board: a pseudo-terminal whose far end
// behaves like the board. It answers the host's 6-byte requests with 8-byte
// replies, holds the input word and the driven outputs, sends the temperature
// frames, records every frame with a monotonic time stamp and counts what the
// host does wrong. Faults can be injected to exercise the host's recovery.
// The frames are those of the program's own codec (Corvane/io/boardframe.h).

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace boardsim {

using Clock = std::chrono::steady_clock;

struct Frame
{
    int64_t tNs = 0;            // steady-clock time stamp, nanoseconds
    bool fromHost = true;       // true: request from the host; false: bytes written by the board
    std::vector<uint8_t> bytes; // the frame (host) or the whole write (board)
    int cmd = -1;               // host frames: the command byte
    int value = 0;              // host frames: the 16-bit value
};

struct Violations
{
    int badChecksum = 0;  // a request whose checksum byte is wrong
    int badFraming = 0;   // bytes that do not start or end a request where they must
    int badCommand = 0;   // a well-formed request with an unknown command
    int badCadence = 0;   // polls faster than one per minimum gap over 200 ms, or two output commands in one poll period
    int total() const { return badChecksum + badFraming + badCommand + badCadence; }
};

class Board
{
public:
    Board();
    ~Board();
    Board(const Board&) = delete;
    Board& operator=(const Board&) = delete;

    // Opens a new pseudo-terminal in raw mode and starts answering. When
    // linkPath is given, a symbolic link there points at the terminal's far
    // end (replaced if it exists). Returns false with a reason on failure.
    bool start(const std::string& linkPath = std::string(), std::string* error = nullptr);
    // Stops answering and closes the terminal (the link is removed).
    void stop();
    bool running() const;
    // Path of the terminal the host opens (e.g. "/dev/pts/7").
    std::string slavePath() const;
    std::string linkPath() const;

    // Closes the line as a pulled cable does: the host sees a hang-up.
    // reopen() opens a fresh terminal and points the link at it.
    void closeLine();
    bool reopen(std::string* error = nullptr);

    // ---- machine side -------------------------------------------------
    void setInputs(uint16_t word);              // 10 bits, bit i = input i + 1 closed
    void setInput(int index, bool closed);      // 0-based
    // Closes (or, when inverted, opens) input index for ms milliseconds.
    void pulseInput(int index, int ms, bool closed = true);
    // Closes input index as a machine's signal that stays on while the mould
    // is open: until the host has polled it polls times (a host starved on a
    // busy machine still sees it) and for ms at least. False when the polls
    // did not come within timeoutMs; the input is released all the same.
    bool pulseInputSeen(int index, int ms, int polls, int timeoutMs);
    uint64_t inputPolls() const;                 // input polls (command 2) answered so far
    uint16_t inputs() const;
    uint16_t outputs() const;                   // what the board drives now
    uint16_t echo() const;                      // what a poll reply reports now
    void setTemperature(int slot, uint32_t word); // slot 0..15
    void setTemperatureFrames(int perBank);     // replies per bank request (default 8)

    // ---- fault injection ---------------------------------------------
    // Each "next" fault applies to the next n replies of any command.
    void splitNextReplies(int n, int gapMs = 8);        // send each reply in two writes
    void coalesceNextReplies(int n);                     // hold a reply, send it with the next one
    void garbageBeforeNextReplies(int n);                // a lone 0x5F and noise before the reply
    void corruptChecksumOfNextReplies(int n);            // wrong checksum byte
    void noiseBeforeNextReply(int bytes);                // a burst of noise (e.g. > 1024 bytes)
    void setEchoDelayMs(int ms);                         // outputs take effect ms after command 1
    void setEchoStuck(bool stuck);                       // the echo never changes again
    void setDead(bool dead);                             // records requests, never answers
    // Polls (commands 2 to 4) faster than one per this gap, averaged over
    // 200 ms, count as a cadence violation (default 2 ms).
    void setMinPollGapUs(int us);

    // ---- record ------------------------------------------------------
    std::vector<Frame> frames() const;
    std::vector<Frame> hostFrames() const;       // requests only
    size_t hostFrameCount() const;
    int countHostCommand(int cmd) const;
    Violations violations() const;
    void clearRecord();
    // Keeps at most about this many recorded frames, dropping the oldest
    // (0, the default: keeps all). For long runs of the command-line tool.
    // hostFrameCount() still counts every request; frames(), hostFrames()
    // and countHostCommand() see the frames kept.
    void setRecordLimit(size_t frames);
    // Waits until pred() holds (evaluated under the board's lock after every
    // received request and state change) or the time runs out.
    bool waitUntil(const std::function<bool(const Board&)>& pred, int timeoutMs) const;
    // Waits for n more host requests after the call.
    bool waitForHostFrames(size_t n, int timeoutMs) const;

    // A time point as the record's time stamps count (ns since the board was made).
    int64_t sinceStartNs(Clock::time_point t) const;

    static uint8_t sum8(const uint8_t* data, size_t len);
    static std::vector<uint8_t> makeReply(int cmd, uint32_t data);
    static std::vector<uint8_t> makeRequest(int cmd, int value);

private:
    struct Pending
    {
        Clock::time_point due;
        std::vector<uint8_t> bytes;
    };

    void run();
    void handleBytes(const uint8_t* data, size_t len, Clock::time_point now);
    void handleRequest(int cmd, int value, const std::vector<uint8_t>& raw, Clock::time_point now);
    void judgeCadence(Clock::time_point now);
    void queueReply(std::vector<uint8_t> reply, Clock::time_point now);
    void flushDue(Clock::time_point now);
    void writeAll(const std::vector<uint8_t>& bytes, Clock::time_point now);
    void applyTimedChanges(Clock::time_point now);
    bool openPty(std::string* error);
    void closePtyLocked();
    void notifyLocked();
    void recordLocked(Frame&& f);

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_cond;
    std::thread m_thread;
    int m_wakePipe[2] = {-1, -1};
    int m_master = -1;
    bool m_running = false;
    bool m_stop = false;
    std::string m_slavePath;
    std::string m_linkPath;
    Clock::time_point m_epoch;

    // board state
    uint16_t m_inputs = 0;
    uint16_t m_outputs = 0;
    uint16_t m_echo = 0;
    uint32_t m_temps[16] = {};
    int m_tempFrames = 8;
    struct TimedInput { Clock::time_point due; int index; bool closed; };
    std::vector<TimedInput> m_inputRestores;
    struct TimedEcho { Clock::time_point due; uint16_t value; };
    std::deque<TimedEcho> m_echoChanges;

    // faults
    int m_splitN = 0, m_splitGapMs = 8;
    int m_coalesceN = 0;
    std::vector<uint8_t> m_held;
    int m_garbageN = 0;
    int m_corruptN = 0;
    int m_noiseBytes = 0;
    int m_echoDelayMs = 0;
    bool m_echoStuck = false;
    bool m_dead = false;
    int m_minPollGapUs = 2000;

    // parser and record
    std::vector<uint8_t> m_rx;
    std::vector<Frame> m_frames;
    size_t m_recordLimit = 0;
    size_t m_hostFrames = 0;
    Violations m_viol;
    struct PollRead
    {
        Clock::time_point at; // when the read brought them
        int polls;            // poll and temperature requests in it
    };
    std::deque<PollRead> m_pollReads;
    Clock::time_point m_pollBase {}; // the read before the oldest one kept
    int m_pollsInRead = 0;
    uint64_t m_inputPolls = 0;
    int m_outCmdsSincePoll = 0;
    std::deque<Pending> m_pending;
    uint64_t m_changeSeq = 0;
};

} // namespace boardsim
