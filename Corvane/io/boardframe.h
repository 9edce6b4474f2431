#pragma once
// The serial I/O board's frames, apart from any port: pure encode and parse
// functions used by the I/O thread and by the board simulator. Plain C++,
// no Qt.
//
//   request host -> board, 6 bytes: 5F cmd vlo vhi sum(bytes 0..3) F5
//   reply   board -> host, 8 bytes: 5F cmd d0 d1 d2 d3 sum(bytes 0..5) F5
// Values are little-endian; the checksum is the 8-bit sum of the bytes before it.
// Commands: 1 set outputs (value: the output mask; the reply is ignored),
// 2 poll (reply: input word d0 + 256 x (d1 & 3), output echo d2 + 256 x (d3 & 3)),
// 3 and 4 temperature banks (one 32-bit word per reply frame, d0 lowest).

#include <array>
#include <cstddef>
#include <cstdint>

namespace boardframe {

constexpr uint8_t kStart = 0x5F;
constexpr uint8_t kEnd = 0xF5;
constexpr size_t kRequestSize = 6;
constexpr size_t kReplySize = 8;

enum Command : int {
    SetOutputs = 1,
    Poll = 2,
    TemperatureBank1 = 3,
    TemperatureBank2 = 4,
};

using RequestBytes = std::array<uint8_t, kRequestSize>;
using ReplyBytes = std::array<uint8_t, kReplySize>;

struct Request
{
    int cmd = 0;
    int value = 0; // 16 bits
};

struct Reply
{
    int cmd = 0;
    uint32_t data = 0; // d0 | d1 << 8 | d2 << 16 | d3 << 24
};

// The 8-bit sum of the bytes (0 for none).
uint8_t sum8(const uint8_t* data, size_t len);

// A request with the low byte of cmd and the low 16 bits of value.
RequestBytes encodeRequest(int cmd, int value);
ReplyBytes encodeReply(int cmd, uint32_t data);

// Poll replies: the 10-bit input word and output echo, and the data that carries them.
int pollInputs(uint32_t data);
int pollEcho(uint32_t data);
uint32_t pollData(int inputs, int echo);

// A valid reply starts at p (avail bytes readable there): start byte, end
// byte and checksum right.
bool replyAt(const uint8_t* p, size_t avail, Reply* reply);

// Why the bytes at a position are not a request.
enum class RequestFault {
    Framing,  // no start byte there, or no end byte 5 bytes further (1 byte skipped)
    Checksum, // start and end bytes right, checksum wrong (the 6 bytes skipped)
};

// Finds the replies in buf[0..len) as the host reads them: at each position a
// valid reply is handled (onReply(const Reply&)) and the scan moves 8 bytes
// on, otherwise 1 byte. Returns the bytes consumed: the 0 to 7 bytes left may
// begin a reply that the next read completes.
template <class OnReply>
size_t scanReplies(const uint8_t* buf, size_t len, OnReply&& onReply)
{
    size_t pos = 0;
    Reply r;
    while (len - pos >= kReplySize) {
        if (replyAt(buf + pos, len - pos, &r)) {
            onReply(static_cast<const Reply&>(r));
            pos += kReplySize;
        } else {
            ++pos;
        }
    }
    return pos;
}

// Finds the requests in buf[0..len) as the board reads them: onRequest(const
// Request&, const uint8_t* bytes) for each valid request, onFault(RequestFault,
// const uint8_t* at) for each fault. Returns the bytes consumed: the 0 to 5
// bytes left may begin a request.
template <class OnRequest, class OnFault>
size_t scanRequests(const uint8_t* buf, size_t len, OnRequest&& onRequest, OnFault&& onFault)
{
    size_t pos = 0;
    while (len - pos >= kRequestSize) {
        const uint8_t* p = buf + pos;
        if (p[0] != kStart || p[5] != kEnd) {
            onFault(RequestFault::Framing, p);
            ++pos;
            continue;
        }
        if (sum8(p, 4) != p[4]) {
            onFault(RequestFault::Checksum, p);
            pos += kRequestSize;
            continue;
        }
        Request r;
        r.cmd = p[1];
        r.value = p[2] | (p[3] << 8);
        onRequest(static_cast<const Request&>(r), p);
        pos += kRequestSize;
    }
    return pos;
}

} // namespace boardframe
