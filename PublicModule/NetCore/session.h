#pragma once
// One TCP connection of a reactor: frames the received bytes into messages,
// decodes them into task records and emits them as requests or responses;
// writes send objects one after the other on its own thread.

#include "messageframer.h"
#include "netcoresettings.h"
#include "sci_execobj_recv.h"
#include "sci_execobj_send.h"

#include <QByteArray>
#include <QHostAddress>
#include <QQueue>
#include <QSharedPointer>
#include <QThread>

#include <atomic>

class QTcpSocket;
namespace KQZC {
class TcpReactor;
}

// Used as a plain QObject: its own thread is never started; all its work
// runs on the thread that owns its socket.
class Session : public QThread
{
    Q_OBJECT
public:
    // Without a socket the session never works; it can still frame bytes
    // handed to receiveBytes().
    Session(void* reactor, QTcpSocket* socket, int id, const NetCoreSettings& settings = NetCoreSettings());
    ~Session() override;

    bool isWorking() const;
    int getSessionId() const { return m_sessionId; }
    QTcpSocket* socket() const { return m_socket.data(); }
    QString peerText() const;

    // The receive step on the socket's bytes (readyRead).
    void analyseBuffer_Setup1();
    // The receive step on given bytes (a session without socket); what the
    // pass leaves follows in later passes of this thread's loop.
    void receiveBytes(const QByteArray& bytes);
    // Decodes the completed message and emits it.
    void analyseBuffer_Setup2_5();

    // Messages waiting to be written (not counting one being written).
    int queuedMessages() const { return m_sendQueue.size(); }
    // Bytes received and not yet handed on as a message.
    qint64 heldBytes() const { return m_framer.heldBytes(); }
    // Clock time of the last complete message received (of the session's
    // creation before the first); loop thread only.
    qint64 lastCompleteMs() const { return m_lastCompleteMs; }
    bool isClosing() const { return m_closing; }
    // No complete message for timeoutMs and nothing being written: the
    // connection only holds descriptors. Loop thread.
    bool isIdle(qint64 nowMs, int timeoutMs) const;
    // A body being received that got no byte for timeoutMs. Loop thread.
    bool bodyStalled(qint64 nowMs, int timeoutMs) const;
    // Closes a session that broke a bound once its wait for the answers
    // it owes is over. Loop thread.
    void closeIfAnswersLate(qint64 nowMs);
    // A pass of the receive step waits in the loop's queue.
    bool passPending() const { return m_passPending; }
    // Reading waits for the answers this session owes. Any thread.
    bool waitsForAnswers() const;
    // Reads on when the answers owed have not come within the wait.
    // Loop thread.
    void stopWaitingIfAnswersLate(qint64 nowMs);
    // Closes a session whose reading waits for answers once its peer has
    // ended the connection. Loop thread.
    void closeIfEndedWhileWaiting();

public slots:
    bool SlotSendAction(SCI_ExecObj_Send send);
    // One pass of the receive step: at most the messages and bytes of one
    // pass; the next is queued behind the loop's other events when more
    // waits.
    void runPass();
    // A pass unless one is on its way (an answer owed went out).
    void resumeReading();
    // Writes the send objects handed over from other threads.
    void takeInbox();
    // Deletes the session once none of its writes or reads is running.
    void dispose();
    // Closes the connection at once and logs why, naming the peer (unless
    // the caller logs for many at once).
    void closeSession(const QString& reason, bool logIt = true);

signals:
    void sigRequest(CTask_FormData obj);
    void sigResponse(CTask_FormData obj);

private:
    friend class SessionBusy;
    struct PassLeft
    {
        int messages = 0;
    };
    // Hands on framed messages until the framer needs bytes (false) or the
    // pass has handed on its share (true).
    bool frameHeld(PassLeft* pass);
    void schedulePass();
    // The socket still holds bytes to read (an aborted one holds none).
    bool readable() const;
    bool workWaiting() const;
    // The source broke a bound: closes now, or once the answers it is owed
    // are out.
    void onFault(const QString& reason);
    void finishCloseIfAnswered();
    // Under m_inboxMutex; true when reading resumes with it.
    bool countAnswerLocked(const SCI_ExecObj_Send& send);
    // Starts waiting for answers when too many are owed.
    bool owesTooMany();
    void onHead();
    void drainSendQueue();
    bool writeQueued();
    void leaveBusy();
    // False when the session takes no more messages (closing or closed).
    bool enqueueSend(const SCI_ExecObj_Send& send);
    bool sendFromOtherThread(SCI_ExecObj_Send send);
    void releaseOrderIfIdle();
    void closeDirectDescriptor();

    struct QueuedSend
    {
        SCI_ExecObj_Send send;
        qint64 bytes = 0;
    };

    int m_sessionId = -1;
    QSharedPointer<QTcpSocket> m_socket;
    QHostAddress m_peerAddress;
    quint16 m_peerPort = 0;
    KQZC::TcpReactor* m_owner = nullptr;
    NetCoreSettings m_settings;
    MessageFramer m_framer;
    QSharedPointer<SCI_ExecObj_Recv> m_current; // the message being decoded
    qint64 m_lastCompleteMs = 0;
    qint64 m_lastProgressMs = 0; // of the body being received
    bool m_passPending = false;
    // Broke a bound: takes no more input and closes once its answers are
    // out or the wait is over.
    bool m_closeAfterAnswers = false;
    qint64 m_closeDeadlineMs = 0;
    const bool m_boundsUnanswered; // a listening reactor's session

    QQueue<QueuedSend> m_sendQueue;
    qint64 m_queuedBytes = 0;
    SCI_ExecObj_Send* m_writing = nullptr;
    int m_busy = 0;
    bool m_closing = false;
    bool m_disposeRequested = false;
    bool m_draining = false;
    int m_takingInbox = 0; // takeInbox is handing its messages over
    bool m_directWrite = false; // the descriptor's peer is the socket's peer
    std::atomic<bool> m_connected{false}; // read from any thread
    QString m_peerHost; // the HOST value of this session's messages
    mutable NetMutex m_inboxMutex;
    // Guarded by m_inboxMutex:
    QList<SCI_ExecObj_Send> m_inbox; // sends from other threads
    // Requests handed on and not yet answered (an answer names this
    // session); counted on either thread.
    int m_unanswered = 0;
    bool m_waitingForAnswers = false;
    qint64 m_waitSinceMs = 0;
    // A descriptor of its own on the connection, for small answers written
    // straight from the sending thread; -1 once the connection closes. Its
    // own, so that the socket closing its descriptor (which the system may
    // then hand to another file) never redirects such a write.
    int m_directFd = -1;
    // True while a message of this session waits or is being written on the
    // session's thread: a later one must then follow it there.
    bool m_loopOwnsOrder = false;
};
