// Turns at a path whose handler runs one request at a time (it marks the path
// while it works, CLimit_List_WorkingUrl): a second request for it from the
// address whose request runs is refused at once (503), as a client that does
// not wait for its answer is told; a request from another address waits for
// its turn instead, suspended, in the order of arrival, and the turn goes to
// another address than the one served last when one waits: one address that
// asks back to back cannot take the path's answers from the others. A wait
// is bounded (the turn time-out, then 503) and holds a place of its address
// like any request: beyond its share, it may be closed for a newcomer.

#include "httpreactor_mg_p.h"

#include <QDebug>

#include <microhttpd.h>

#include <limits>

namespace {
const QByteArray kSameUrl = QByteArrayLiteral("The previous same url task has not been completed.");
} // namespace

bool HttpReactor_MG::waitsItsTurn(MHD_Connection* conn, const QString& path)
{
    if (!limit_onlyurl)
        return false;
    bool guarded = false;
    bool marked = false;
    {
        NetMutexLocker lock(&m_core->mutex);
        guarded = m_core->guarded.contains(path);
        marked = m_core->working_urls.contains(path);
    }
    if (!guarded)
        return false;
    const auto turn = m_turns.constFind(path);
    if (turn == m_turns.cend())
        return marked; // a handler whose client has gone still holds it
    const QString peer = m_clients.value(conn).peer;
    for (const QString& running : turn->running)
        if (running == peer)
            return false; // its own request runs: the rule of one at a time
    return marked || !turn->running.isEmpty() || !turn->waiting.isEmpty();
}

void HttpReactor_MG::parkForTurn(MHD_Connection* conn, MgRequest* r, HttpQueuedRequest entry)
{
    numberRequest(r, entry);
    r->parked.reset(new HttpQueuedRequest(std::move(entry)));
    r->peer = m_clients.value(conn).peer;
    r->turnDueMs = m_clock->nowMs() + m_loopTurnTimeoutMs;
    if (ClientConnection* c = tracked(conn)) {
        c->phase = Phase::Turn;
        c->dueMs = 0; // its bound is the turn's
    }
    MHD_suspend_connection(conn);
    r->suspended = true;
    m_suspended.insert(r->id, r);
    m_turns[QString::fromUtf8(r->path)].waiting.append(r);
}

// The request that waits first, of another address than the one served
// last when there is one.
MgRequest* HttpReactor_MG::nextInTurn(const RouteTurn& turn)
{
    for (MgRequest* r : turn.waiting)
        if (r->peer != turn.lastPeer)
            return r;
    return turn.waiting.first();
}

// Answers 503 to the requests of the path that waited their bound, and lets
// go those let go meanwhile; the time to the next bound (ms, -1 none).
qint64 HttpReactor_MG::expireTurns(const QString& path, RouteTurn& turn, qint64 now)
{
    qint64 next = -1;
    const QList<MgRequest*> waiting = turn.waiting;
    for (MgRequest* r : waiting) {
        if (!tracked(r->connection)) {
            refuseParked(r, nullptr);
        } else if (r->turnDueMs > now) {
            next = next < 0 ? r->turnDueMs - now : qMin(next, r->turnDueMs - now);
        } else {
            if (m_peerLog.count(QStringLiteral("HTTP API requests for %1 that waited for their turn, answered 503")
                                    .arg(path),
                                r->peer, true))
                qWarning().noquote() << QStringLiteral("HTTP API: a request for %1 from %2 waited %3 ms for its turn, "
                                                       "answered 503")
                                            .arg(path, r->peer)
                                            .arg(m_loopTurnTimeoutMs);
            const HttpReply_MG busy = errorReply(503, kSameUrl);
            refuseParked(r, &busy);
        }
    }
    return next;
}

int HttpReactor_MG::passTurns()
{
    const qint64 now = m_clock->nowMs();
    qint64 next = -1;
    for (auto it = m_turns.begin(); it != m_turns.end();) {
        RouteTurn& turn = it.value();
        const qint64 due = expireTurns(it.key(), turn, now);
        if (due >= 0)
            next = next < 0 ? due : qMin(next, due);
        if (turn.running.isEmpty() && !turn.waiting.isEmpty()) {
            bool marked = false;
            {
                NetMutexLocker lock(&m_core->mutex);
                marked = m_core->working_urls.contains(it.key());
            }
            if (!marked)
                admitParked(nextInTurn(turn));
        }
        if (turn.running.isEmpty() && turn.waiting.isEmpty())
            it = m_turns.erase(it);
        else
            ++it;
    }
    return int(qMin<qint64>(next, std::numeric_limits<int>::max()));
}

// Its connection stays suspended: from here it waits for its handler.
void HttpReactor_MG::admitParked(MgRequest* r)
{
    HttpReply_MG refusal;
    if (!preprocessRecvDatas(QString::fromUtf8(r->path), &refusal)) {
        refuseParked(r, &refusal);
        return;
    }
    const std::unique_ptr<HttpQueuedRequest> entry = std::move(r->parked);
    unpark(r);
    requestHandled(r->connection);
    queueEntry(r, std::move(*entry));
}

void HttpReactor_MG::refuseParked(MgRequest* r, const HttpReply_MG* reply)
{
    unpark(r);
    if (r->parked && r->parked->record && r->parked->record->answer)
        r->parked->record->answer->take();
    r->parked.reset();
    m_suspended.remove(r->id);
    r->suspended = false;
    if (reply) {
        resumeWithAnswer(r, *reply);
        return;
    }
    r->closing = true;
    MHD_resume_connection(r->connection);
}

void HttpReactor_MG::unpark(MgRequest* r)
{
    if (!r->turnDueMs)
        return;
    r->turnDueMs = 0;
    const auto turn = m_turns.find(QString::fromUtf8(r->path));
    if (turn != m_turns.end())
        turn->waiting.removeOne(r);
}

void HttpReactor_MG::turnTaken(MgRequest* r)
{
    if (!limit_onlyurl || !r->connection)
        return;
    const QString peer = m_clients.value(r->connection).peer;
    RouteTurn& turn = m_turns[QString::fromUtf8(r->path)];
    turn.running.insert(r->id, peer);
    turn.lastPeer = peer;
    r->holdsTurn = true;
}

void HttpReactor_MG::turnEnded(MgRequest* r)
{
    if (!r->holdsTurn)
        return;
    r->holdsTurn = false;
    const auto turn = m_turns.find(QString::fromUtf8(r->path));
    if (turn != m_turns.end())
        turn->running.remove(r->id);
}
