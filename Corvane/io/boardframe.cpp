#include "boardframe.h"

namespace boardframe {

uint8_t sum8(const uint8_t* data, size_t len)
{
    unsigned s = 0;
    for (size_t i = 0; i < len; ++i)
        s += data[i];
    return static_cast<uint8_t>(s & 0xFF);
}

RequestBytes encodeRequest(int cmd, int value)
{
    RequestBytes f = {kStart, static_cast<uint8_t>(cmd & 0xFF), static_cast<uint8_t>(value & 0xFF),
                      static_cast<uint8_t>((value >> 8) & 0xFF), 0, kEnd};
    f[4] = sum8(f.data(), 4);
    return f;
}

ReplyBytes encodeReply(int cmd, uint32_t data)
{
    ReplyBytes f = {kStart, static_cast<uint8_t>(cmd & 0xFF), static_cast<uint8_t>(data & 0xFF),
                    static_cast<uint8_t>((data >> 8) & 0xFF), static_cast<uint8_t>((data >> 16) & 0xFF),
                    static_cast<uint8_t>((data >> 24) & 0xFF), 0, kEnd};
    f[6] = sum8(f.data(), 6);
    return f;
}

int pollInputs(uint32_t data)
{
    return static_cast<int>((data & 0xFF) | (((data >> 8) & 3) << 8));
}

int pollEcho(uint32_t data)
{
    return static_cast<int>(((data >> 16) & 0xFF) | (((data >> 24) & 3) << 8));
}

uint32_t pollData(int inputs, int echo)
{
    return (static_cast<uint32_t>(inputs) & 0x3FF) | ((static_cast<uint32_t>(echo) & 0x3FF) << 16);
}

bool replyAt(const uint8_t* p, size_t avail, Reply* reply)
{
    if (avail < kReplySize || p[0] != kStart || p[7] != kEnd || p[6] != sum8(p, 6))
        return false;
    reply->cmd = p[1];
    reply->data = static_cast<uint32_t>(p[2]) | (static_cast<uint32_t>(p[3]) << 8)
                  | (static_cast<uint32_t>(p[4]) << 16) | (static_cast<uint32_t>(p[5]) << 24);
    return true;
}

} // namespace boardframe
