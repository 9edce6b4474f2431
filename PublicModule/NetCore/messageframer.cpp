#include "messageframer.h"

#include <limits>
#include <new>

FramerLimits framerLimits(const NetCoreSettings& settings)
{
    FramerLimits limits;
    limits.maxHeadBytes = settings.maxHeadBytes;
    limits.maxContentLength = settings.maxContentLength;
    return limits;
}

bool BodyBudget::tryReserve(qint64 bytes)
{
    qint64 now = m_reserved.load();
    do {
        if (bytes > m_limit - now)
            return false;
    } while (!m_reserved.compare_exchange_weak(now, now + bytes));
    return true;
}

void BodyBudget::release(qint64 bytes)
{
    m_reserved -= bytes;
}

MessageFramer::MessageFramer(int sessionId, const FramerLimits& limits, std::shared_ptr<BodyBudget> budget)
    : m_sessionId(sessionId), m_limits(limits), m_budget(std::move(budget))
{
    // A QByteArray holds at most the int range.
    m_limits.maxContentLength = qBound<qint64>(0, m_limits.maxContentLength, std::numeric_limits<int>::max() - 64);
    m_limits.maxHeadBytes = qBound(64, m_limits.maxHeadBytes, std::numeric_limits<int>::max() / 4);
}

MessageFramer::~MessageFramer()
{
    releaseReservation();
}

void MessageFramer::releaseReservation()
{
    if (m_budget && m_reserved > 0)
        m_budget->release(m_reserved);
    m_reserved = 0;
}

void MessageFramer::clear()
{
    releaseReservation();
    m_current.reset();
    m_message.reset();
    m_buffer = QByteArray();
    m_pos = 0;
    m_scanFrom = 0;
    m_bodyRead = false;
    m_fault = NoFault;
    m_faultText.clear();
}

qint64 MessageFramer::heldBytes() const
{
    return qint64(m_buffer.size() - m_pos) + (m_current ? m_current->bodySize() : 0);
}

void MessageFramer::append(const QByteArray& bytes)
{
    if (m_fault != NoFault || bytes.isEmpty())
        return;
    try {
        int used = 0;
        // A body in progress takes its bytes straight from the read: they
        // are never held twice. (While a body waits for bytes, everything
        // before it is consumed.)
        if (m_current && m_pos >= m_buffer.size()) {
            const qint64 need = m_current->getNeedLength();
            if (need > 0) {
                used = int(qMin<qint64>(need, bytes.size()));
                if (!takeBody(used == bytes.size() ? bytes : bytes.left(used)))
                    return;
                m_bodyRead = true;
            }
        }
        if (used < bytes.size())
            m_buffer.append(used == 0 ? bytes : bytes.mid(used));
    } catch (const std::exception& e) {
        failWith(FramingFailed, QStringLiteral("framing failed: %1").arg(QString::fromLocal8Bit(e.what())));
    }
}

MessageFramer::Event MessageFramer::next()
{
    if (m_fault != NoFault)
        return Fault;
    try {
        const Event event = step();
        if (event == NeedMore)
            compact();
        return event;
    } catch (const std::exception& e) {
        return failWith(FramingFailed, QStringLiteral("framing failed: %1").arg(QString::fromLocal8Bit(e.what())));
    } catch (...) {
        return failWith(FramingFailed, QStringLiteral("framing failed"));
    }
}

MessageFramer::Event MessageFramer::step()
{
    if (m_current) {
        if (m_bodyRead) {
            m_bodyRead = false;
            m_message = m_current;
            return BodyRead;
        }
        return m_current->getNeedLength() < 1 ? complete() : NeedMore;
    }
    return frameHead();
}

MessageFramer::Event MessageFramer::frameHead()
{
    for (;;) {
        const int end = m_buffer.indexOf("\r\n\r\n", qMax(m_pos, m_scanFrom));
        if (end < 0) {
            m_scanFrom = qMax(m_pos, m_buffer.size() - 3);
            if (m_buffer.size() - m_pos > m_limits.maxHeadBytes)
                return failWith(HeadTooLong, QStringLiteral("head longer than %1 bytes").arg(m_limits.maxHeadBytes));
            return NeedMore;
        }
        if (end - m_pos > m_limits.maxHeadBytes)
            return failWith(HeadTooLong, QStringLiteral("head longer than %1 bytes").arg(m_limits.maxHeadBytes));
        const QByteArray head = m_buffer.mid(m_pos, end - m_pos);
        m_pos = end + 4;
        m_scanFrom = m_pos;
        const Event event = startMessage(head);
        if (event != NeedMore)
            return event;
        // A head without a first line is discarded; look for the next.
    }
}

// The message starts at the first line that contains "HTTP/1.1"; the head's
// last line is never one (a head has at least one line after its first).
MessageFramer::Event MessageFramer::startMessage(const QByteArray& head)
{
    int lineStart = 0;
    int start = -1;
    while (lineStart < head.size()) {
        const int lineEnd = head.indexOf("\r\n", lineStart);
        if (lineEnd < 0)
            break;
        const int found = head.indexOf("HTTP/1.1", lineStart);
        if (found < 0)
            break;
        if (found < lineEnd) {
            start = lineStart;
            break;
        }
        lineStart = lineEnd + 2;
    }
    if (start < 0)
        return NeedMore;
    auto recv = QSharedPointer<SCI_ExecObj_Recv>::create(start == 0 ? head : head.mid(start), m_sessionId);
    if (!recv->contentLengthValid()) {
        return failWith(BadContentLength,
                        QStringLiteral("Content-Length \"%1\" is no length").arg(recv->contentLengthText().left(40)));
    }
    if (recv->hasTransferEncoding())
        return failWith(TransferCoding, QStringLiteral("a Transfer-Encoding line: bodies are framed by Content-Length only"));
    if (recv->lengthsDisagree()) {
        return failWith(ConflictingLengths,
                        QStringLiteral("Content-Length lines that disagree, the last \"%1\"").arg(recv->contentLengthText().left(40)));
    }
    if (recv->declaredLength() > quint64(m_limits.maxContentLength)) {
        return failWith(BodyTooLong, QStringLiteral("declared body of %1 bytes beyond the limit of %2")
                                         .arg(recv->declaredLength())
                                         .arg(m_limits.maxContentLength));
    }
    m_current = recv;
    m_message = recv;
    m_bodyRead = false;
    // Neither memory nor budget is taken for the declared length: a head
    // alone holds nothing that others need. Both grow with the body.
    if (recv->contentLength() > 0 && !moveBody())
        return Fault;
    return Head;
}

bool MessageFramer::moveBody()
{
    const qint64 need = m_current->getNeedLength();
    const int available = m_buffer.size() - m_pos;
    if (need <= 0 || available <= 0)
        return true;
    const int take = int(qMin<qint64>(need, available));
    if (!takeBody(m_buffer.mid(m_pos, take)))
        return false;
    m_pos += take;
    m_scanFrom = m_pos;
    return true;
}

// Body bytes count against the shared budget as they arrive.
bool MessageFramer::takeBody(const QByteArray& bytes)
{
    if (m_budget) {
        if (!m_budget->tryReserve(bytes.size())) {
            failWith(BudgetExhausted, QStringLiteral("%1 more body bytes (%2 of %3 held) would take the bodies being "
                                                     "received beyond %4 bytes")
                                          .arg(bytes.size())
                                          .arg(m_current->bodySize())
                                          .arg(m_current->contentLength())
                                          .arg(m_budget->limit()));
            return false;
        }
        m_reserved += bytes.size();
    }
    m_current->addBody(bytes);
    return true;
}

MessageFramer::Event MessageFramer::complete()
{
    m_message = m_current;
    m_current.reset();
    releaseReservation();
    return Complete;
}

MessageFramer::Event MessageFramer::failWith(FaultKind kind, const QString& text)
{
    clear();
    m_fault = kind;
    m_faultText = text;
    return Fault;
}

// Consumed bytes go once nothing is left, or once they are most of a large
// buffer: a buffer is neither copied at every message nor kept at its peak.
void MessageFramer::compact()
{
    if (m_pos == 0)
        return;
    if (m_pos >= m_buffer.size()) {
        m_buffer = QByteArray();
    } else if (m_pos > 65536 && m_pos * 2 > m_buffer.size()) {
        m_buffer.remove(0, m_pos);
    } else {
        return;
    }
    m_scanFrom = qMax(0, m_scanFrom - m_pos);
    m_pos = 0;
}
