#pragma once
// The bounded framer of the network core: cuts the byte stream of one
// source (a TCP connection, one sender of datagrams) into messages. A
// message is a head that ends with an empty line, with a line containing
// "HTTP/1.1", followed by as many body bytes as its Content-Length declares.
//
// One framer per source: it keeps that source's unconsumed bytes and the
// message being collected, nothing else. It runs on one thread at a time
// (the one that reads the source); only the body budget may be shared.
//
// Use: hand each read to append(), then call next() until it returns
// NeedMore or Fault; every complete message of the read comes out before
// the next read. The events say what happened, in stream order:
//   Head      a head was framed; message() is its receive object (peer not
//             yet set: call setDuplex_Info), with whatever body bytes
//             arrived with it. Complete follows when the body is whole.
//   BodyRead  this read added body bytes to the message whose head came
//             in an earlier read (message()).
//   Complete  message() is whole; the framer lets go of it.
//   NeedMore  nothing more until the next read.
//   Fault     the source broke a bound (fault(), faultText()); the stream
//             cannot be framed further: close the source. Every later call
//             returns Fault again and further bytes are ignored.
// Bounds: a head longer than maxHeadBytes; a Content-Length that is no
// unsigned 64-bit decimal number, or two that disagree; a Transfer-Encoding
// line; a declared body above maxContentLength; body bytes that do not fit
// the shared budget. Nothing a source
// sends makes next() or append() throw: a failure inside (an allocation)
// becomes the fault FramingFailed.

#include "netcoresettings.h"
#include "sci_execobj_recv.h"

#include <QByteArray>
#include <QSharedPointer>
#include <QString>

#include <atomic>
#include <memory>

struct FramerLimits
{
    int maxHeadBytes = 64 * 1024;       // a head without its empty line beyond this is a fault
    qint64 maxContentLength = 20971520; // a declared body beyond this is a fault (capped at the int range)
};

// The framer bounds of an end point's settings.
FramerLimits framerLimits(const NetCoreSettings& settings);

// Bytes of bodies being received, shared by the framers of one end point.
// A framer reserves body bytes as they arrive (never the declared length)
// and gives them back when the message is complete or the framer goes.
// Any thread.
class BodyBudget
{
public:
    explicit BodyBudget(qint64 limitBytes) : m_limit(limitBytes) {}
    // False, reserving nothing, when the bytes would take the total beyond
    // the limit.
    bool tryReserve(qint64 bytes);
    void release(qint64 bytes);
    qint64 reserved() const { return m_reserved.load(); }
    qint64 limit() const { return m_limit; }

private:
    const qint64 m_limit;
    std::atomic<qint64> m_reserved{0};
};

class MessageFramer
{
public:
    enum Event { NeedMore, Head, BodyRead, Complete, Fault };
    enum FaultKind {
        NoFault,
        HeadTooLong,
        BadContentLength,
        ConflictingLengths,
        TransferCoding,
        BodyTooLong,
        BudgetExhausted,
        FramingFailed
    };

    // sessionId goes into the receive objects (generated task ids end with
    // it; a datagram source uses -1). Without a budget only the per-message
    // bounds apply.
    explicit MessageFramer(int sessionId, const FramerLimits& limits = FramerLimits(),
                           std::shared_ptr<BodyBudget> budget = nullptr);
    ~MessageFramer();
    MessageFramer(const MessageFramer&) = delete;
    MessageFramer& operator=(const MessageFramer&) = delete;

    // One read of the source.
    void append(const QByteArray& bytes);
    // Forgets everything held (bytes, the message being collected, a fault)
    // and gives back its budget: a fresh start for the source.
    void clear();
    // The next event of the bytes appended so far.
    Event next();
    // The message the last Head, BodyRead or Complete concerns.
    const QSharedPointer<SCI_ExecObj_Recv>& message() const { return m_message; }

    FaultKind fault() const { return m_fault; }
    // Why the source broke a bound, for the log line that closes it.
    QString faultText() const { return m_faultText; }
    // A head framed and its body not yet whole.
    bool collecting() const { return !m_current.isNull(); }
    // True when the framer holds no byte and no message: a datagram
    // reactor may drop the state of such a sender.
    bool isEmpty() const { return !collecting() && m_pos >= m_buffer.size(); }
    // Bytes held: unconsumed input and the body collected so far.
    qint64 heldBytes() const;
    const FramerLimits& limits() const { return m_limits; }

private:
    Event step();
    Event frameHead();
    Event startMessage(const QByteArray& head);
    Event complete();
    Event failWith(FaultKind kind, const QString& text);
    // False, with the fault set, when the budget refuses the bytes.
    bool moveBody();
    bool takeBody(const QByteArray& bytes);
    void compact();
    void releaseReservation();

    const int m_sessionId;
    FramerLimits m_limits;
    std::shared_ptr<BodyBudget> m_budget;
    QByteArray m_buffer;
    int m_pos = 0;      // bytes of m_buffer before this are consumed
    int m_scanFrom = 0; // no "\r\n\r\n" starts before this
    QSharedPointer<SCI_ExecObj_Recv> m_current; // being collected
    QSharedPointer<SCI_ExecObj_Recv> m_message; // of the last event
    qint64 m_reserved = 0; // budget held for m_current: its body so far
    bool m_bodyRead = false; // a read added body bytes to m_current
    FaultKind m_fault = NoFault;
    QString m_faultText;
};
