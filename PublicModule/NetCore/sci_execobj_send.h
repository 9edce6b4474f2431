#pragma once
// The message writer: one task record as the bytes of one HTTP/1.1-style
// message on a connected TCP socket. Runs on the thread that owns the socket.

#include "ctask_formdata.h"

#include <QAtomicInt>
#include <QMetaType>
#include <QPointer>

#include <functional>

class QEventLoop;
class QTcpSocket;

class SCI_ExecObj_Send
{
public:
    // How a SerializeWrite call ended.
    enum SendOutcome {
        Send_Nothing = 0,  // nothing written (no socket, not connected, file not readable)
        Send_Complete = 1, // the whole message went to the socket
        Send_Cut = 2,      // the head went out but not the whole body (guard, abort, peer gone)
    };

    SCI_ExecObj_Send();
    explicit SCI_ExecObj_Send(const CTask_FormData& task);
    SCI_ExecObj_Send(const SCI_ExecObj_Send& other);
    SCI_ExecObj_Send& operator=(const SCI_ExecObj_Send& other);

    SendOutcome SerializeWrite(QTcpSocket* socket);

    void Integrality_Empty(const CTask_FormData& task);
    void Integrality_Json(const CTask_FormData& task);
    void Integrality_Mat(const CTask_FormData& task);
    void Integrality_File(const CTask_FormData& task);
    void Integrality_BinaryStream(const CTask_FormData& task);
    // Prepared bytes in paced pieces on the stored socket (none outside
    // SerializeWrite), or on the given one for the call.
    SendOutcome SendFixLand(const QByteArray& bytes);
    SendOutcome SendFixLand(QTcpSocket* socket, const QByteArray& bytes);

    // Ends a write that waits in its local loop (the session closes).
    void abortWrite();

    // Bytes this message puts on the wire, as far as they are known before
    // writing (bodies, pictures, file sizes); for the send-queue bounds.
    qint64 estimatedBytes() const;

    // Guards of the paced writers; the system's defaults unless a reactor
    // sets its own.
    void setGuards(int fileGuardMs, int fixLandGuardMs);

    // Set by a session whose socket's descriptor carries its own stream (no
    // proxy in between): messages held in memory then go to the system
    // directly while nothing waits in the socket's buffer.
    void setDirectWrite(bool direct) { m_directWrite = direct; }

    // The whole message in memory, for a peer named by its text: true for
    // the kinds held in memory (JSON and empty answers), whose bytes are
    // then exactly those SerializeWrite puts on the socket. Any thread.
    bool serializeHeld(const QString& peer, QByteArray* out);
    // A message whose first bytes already went out: writes the rest as is.
    static SCI_ExecObj_Send rest(const QByteArray& bytes);

    qint64 creationTime() const { return m_createTime; }
    const CTask_FormData& task() const { return m_task; }

    // The boundary of multipart bodies.
    static const QByteArray& boundary();
    // Removes CR and LF from a head value, so a value never splits a head.
    static QString headValue(const QString& value);

    static QAtomicInt _increase_index_task;

private:
    bool socketReady() const;
    void writeOut(const char* data, qint64 size);
    void writeOut(const QByteArray& bytes) { writeOut(bytes.constData(), bytes.size()); }
    QByteArray buildHead(qint64 contentLength, bool withContentType, const QString& extraType = QString());
    void writeJson(const CTask_FormData& task);
    QByteArray jsonMessage(const CTask_FormData& task);
    QByteArray emptyMessage(const CTask_FormData& task);
    SendOutcome runPaced(qint64 total, int guardMs, const std::function<qint64()>& nextPiece);
    void recordMultipartTime(double seconds);

    qint64 m_createTime = 0;
    CTask_FormData m_task;
    QTcpSocket* m_socket = nullptr;
    int m_fileGuardMs = 30000;
    int m_fixLandGuardMs = 10000;
    SendOutcome m_outcome = Send_Nothing;
    QPointer<QEventLoop> m_waitLoop;
    bool m_aborted = false;
    bool m_directWrite = false;
    QString m_peer;     // the HOST value: the socket's peer
    QByteArray m_rest;  // not null: the rest of a message, written as is
};

Q_DECLARE_METATYPE(SCI_ExecObj_Send)
