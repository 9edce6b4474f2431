#include "gvcp_packets.h"

#include <QtEndian>

#include <arpa/inet.h>
#include <cstring>

namespace Gvcp {

bool readHeader(const QByteArray& datagram, Header* header)
{
    if (datagram.size() < kHeaderBytes)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(datagram.constData());
    header->key = b[0];
    header->flags = b[1];
    header->code = qFromBigEndian<quint16>(b + 2);
    header->length = qFromBigEndian<quint16>(b + 4);
    header->id = qFromBigEndian<quint16>(b + 6);
    return true;
}

QByteArray payloadBytes(const QByteArray& datagram, const Header& header, int layoutBytes)
{
    QByteArray payload = datagram.mid(kHeaderBytes, qMin(int(header.length), layoutBytes));
    payload.append(QByteArray(layoutBytes - payload.size(), '\0'));
    return payload;
}

bool payloadArrived(const QByteArray& datagram, int neededBytes, QString* why)
{
    const int arrived = datagram.size() - kHeaderBytes;
    if (arrived >= neededBytes)
        return true;
    *why = QStringLiteral("%1 payload bytes arrived, the message needs %2").arg(arrived).arg(neededBytes);
    return false;
}

bool readPayload(const QByteArray& datagram, const Header& header, int layoutBytes, QByteArray* payload,
                 QString* why)
{
    if (!payloadArrived(datagram, layoutBytes, why))
        return false;
    const int arrived = datagram.size() - kHeaderBytes;
    if (int(header.length) > arrived) {
        *why = QStringLiteral("payload length %1 but %2 bytes arrived").arg(header.length).arg(arrived);
        return false;
    }
    *payload = payloadBytes(datagram, header, layoutBytes);
    return true;
}

} // namespace Gvcp

QString gvcpAddress(const quint8* wire)
{
    return QStringLiteral("%1.%2.%3.%4").arg(wire[0]).arg(wire[1]).arg(wire[2]).arg(wire[3]);
}

void setGvcpAddress(quint8* wire, const char* dotted)
{
    const in_addr_t addr = inet_addr(dotted);
    memcpy(wire, &addr, 4);
}

QString gvcpText(const char* field, int fieldBytes)
{
    return QString::fromLatin1(field, int(qstrnlen(field, uint(fieldBytes))));
}

void setGvcpText(char* field, int fieldBytes, const QByteArray& text)
{
    memset(field, 0, size_t(fieldBytes));
    memcpy(field, text.constData(), size_t(qMin(fieldBytes, int(text.size()))));
}

namespace {

QByteArray withHeader(quint8 b0, quint8 b1, quint16 code, const QByteArray& payload)
{
    QByteArray datagram(Gvcp::kHeaderBytes, '\0');
    auto* b = reinterpret_cast<uchar*>(datagram.data());
    b[0] = b0;
    b[1] = b1;
    qToBigEndian<quint16>(code, b + 2);
    qToBigEndian<quint16>(quint16(payload.size()), b + 4);
    qToBigEndian<quint16>(1, b + 6);
    return datagram + payload;
}

} // namespace

QByteArray gvcpCommand(quint16 code, const QByteArray& payload)
{
    return withHeader(Gvcp::kKey, Gvcp::kFlags, code, payload);
}

QByteArray gvcpAck(quint16 code, const QByteArray& payload)
{
    return withHeader(0, 0, code, payload);
}

QByteArray gvcpTimeBytes(const GvcpTimePayload& payload)
{
    QByteArray bytes(kGvcpTimePayloadBytes, '\0');
    auto* b = reinterpret_cast<uchar*>(bytes.data());
    qToLittleEndian<quint32>(payload.subCommand, b);
    qToLittleEndian<qint64>(payload.msecsSinceEpoch, b + 8);
    return bytes;
}

GvcpTimePayload gvcpReadTime(const QByteArray& payload16)
{
    GvcpTimePayload payload;
    if (payload16.size() < kGvcpTimePayloadBytes)
        return payload;
    const auto* b = reinterpret_cast<const uchar*>(payload16.constData());
    payload.subCommand = qFromLittleEndian<quint32>(b);
    payload.msecsSinceEpoch = qFromLittleEndian<qint64>(b + 8);
    return payload;
}

QByteArray gvcpTimeMessage(quint16 code, quint32 subCommand, qint64 msecsSinceEpoch)
{
    GvcpTimePayload p;
    p.subCommand = subCommand;
    p.msecsSinceEpoch = msecsSinceEpoch;
    const QByteArray payload = gvcpTimeBytes(p);
    return code == Gvcp::TimeCmd ? gvcpCommand(code, payload) : gvcpAck(code, payload);
}
