#pragma once
// The datagrams of the camera management protocol. Header fields are
// big-endian; addresses in payloads are in network order (first octet
// first); the sub-command and time of the time-and-restart messages are
// little-endian. The payload structs are the byte layouts on the wire:
// addresses are kept as their four wire bytes.

#include <QByteArray>
#include <QString>
#include <QtGlobal>

#include <cstddef>
#include <cstring>

namespace Gvcp {

enum Code : quint16 {
    DiscoveryCmd = 0x0002,
    DiscoveryAck = 0x0003,
    ForceIpCmd = 0x0004,
    ForceIpAck = 0x0005,
    TimeCmd = 0x0082,
    TimeAck = 0x0083,
};

enum SubCommand : quint32 {
    SetTime = 1,
    RestartDaemon = 2,
};

const quint8 kKey = 0x42;
const quint8 kFlags = 0x11;
const int kHeaderBytes = 8;
const int kDevicePort = 3956;
const int kApplicationPort = 10400;
const int kDeviceIdBytes = 32;

struct Header
{
    quint8 key = 0;    // commands: 0x42; acknowledgements: high byte of the status
    quint8 flags = 0;  // commands: 0x11; acknowledgements: low byte of the status
    quint16 code = 0;
    quint16 length = 0; // payload bytes, the header not counted
    quint16 id = 0;
};

// False when fewer than the header's bytes arrived.
bool readHeader(const QByteArray& datagram, Header* header);

// The payload of a datagram whose header has been read, as layoutBytes
// bytes: the bytes that arrived and the length covers (at most the layout),
// followed by zeros.
QByteArray payloadBytes(const QByteArray& datagram, const Header& header, int layoutBytes);

// False, with the reason, when fewer than neededBytes payload bytes arrived.
bool payloadArrived(const QByteArray& datagram, int neededBytes, QString* why);

// The payload as payloadBytes gives it, but only of a datagram that holds
// its whole layout and no shorter than its length says. False, with the
// reason, otherwise.
bool readPayload(const QByteArray& datagram, const Header& header, int layoutBytes, QByteArray* payload,
                 QString* why);

} // namespace Gvcp

struct gvcp_discover_ack_payload
{
    quint8 mac[6];
    quint8 reserved1[2];
    quint8 requester[4];
    quint8 ip[4];
    quint8 netmask[4];
    quint8 gateway[4];
    char manufacturer[32];
    char model[32];
    char version[32];
    char information[48];
    char deviceId[32];
    quint8 reserved2[16];
};
static_assert(sizeof(gvcp_discover_ack_payload) == 216, "discovery acknowledgement payload layout");
static_assert(offsetof(gvcp_discover_ack_payload, deviceId) == 168, "device id offset");

struct gvcp_forceip_payload
{
    quint8 reserved[12];
    quint8 ip[4];
    quint8 netmask[4];
    quint8 gateway[4];
    char deviceId[32];
};
static_assert(sizeof(gvcp_forceip_payload) == 56, "force-IP command payload layout");

struct gvcp_forceip_ack_payload
{
    quint8 mac[6];
    quint8 reserved[2];
    quint8 requester[4];
    quint8 ip[4];
    quint8 netmask[4];
    quint8 gateway[4];
    char deviceId[32];
};
static_assert(sizeof(gvcp_forceip_ack_payload) == 56, "force-IP acknowledgement payload layout");

// Time and restart, command and acknowledgement: the values in host order.
struct GvcpTimePayload
{
    quint32 subCommand = 0;
    qint64 msecsSinceEpoch = 0;
};
const int kGvcpTimePayloadBytes = 16;

// Addresses and texts of the payloads.
QString gvcpAddress(const quint8* wire);
void setGvcpAddress(quint8* wire, const char* dotted); // inet_addr of the text
QString gvcpText(const char* field, int fieldBytes);   // up to the first zero, never beyond the field
void setGvcpText(char* field, int fieldBytes, const QByteArray& text);

// Whole datagrams: header and payload.
QByteArray gvcpCommand(quint16 code, const QByteArray& payload);
QByteArray gvcpAck(quint16 code, const QByteArray& payload);
QByteArray gvcpTimeBytes(const GvcpTimePayload& payload);
GvcpTimePayload gvcpReadTime(const QByteArray& payload16);

// A time-and-restart datagram: command or acknowledgement.
QByteArray gvcpTimeMessage(quint16 code, quint32 subCommand, qint64 msecsSinceEpoch);

template <typename T>
QByteArray gvcpBytes(const T& payload)
{
    return QByteArray(reinterpret_cast<const char*>(&payload), int(sizeof(T)));
}

template <typename T>
T gvcpPayload(const QByteArray& bytes)
{
    T payload;
    memset(&payload, 0, sizeof(T));
    memcpy(&payload, bytes.constData(), qMin(size_t(bytes.size()), sizeof(T)));
    return payload;
}
