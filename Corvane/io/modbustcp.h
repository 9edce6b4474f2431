#pragma once
// Modbus TCP server of the monitor: unit 1, function 03 from a read bank and
// function 16 into a write bank of 1000 registers each. The sockets live on a
// one-thread pool that runs the server's own event loop (a plain epoll loop
// over the listening socket and the clients); the GUI thread only uses the
// bank accessors. A frame of another unit or function, or one that does not
// hold what its function needs, gets no answer. A read or write of a quantity
// the function does not take (0, or more than 125 registers read or 123
// written) is answered with exception 03 (a write frame is read whole up to
// a byte count of 255, longer than Modbus allows), one that does not fit the
// bank with exception 02, and nothing of it is written; a write the write
// guard refuses or whose awaited command was not carried out is answered
// with exception 04. With one write in hand (setOneWriteInHand) a
// connection's next frame is read only once the program has carried out its
// write before.
// When the program ends, the listening socket and the connections are shut
// down at once (servingsockets.h): clients are refused, not left waiting.
// Connects, closes, refusals and writes are logged as counts per address
// (peerlogsummary.h): a client that connects as fast as it can adds a few
// lines a minute.

#include "clientallowlist.h"
#include "peerlogsummary.h"

#include <QAtomicInt>
#include <QHash>
#include <QHostAddress>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QPair>
#include <QSemaphore>
#include <QSharedPointer>
#include <QStringList>
#include <QThreadPool>
#include <QVariant>
#include <QVector>

#include <functional>

class QTcpServer;
struct sockaddr_storage;

class ModbusServer : public QObject
{
    Q_OBJECT
public:
    static constexpr int kRegisterCount = 1000;
    static constexpr unsigned short kDefaultPort = 502;

    // Starts listening on address:port at once (port 0 picks a free port,
    // see serverPort()); the result is available from isRunning(). A server
    // made while its program is still starting (starting: true) answers
    // reads with exception 06 (server busy) until started() says the
    // registers hold the program's state: a master must not take the empty
    // bank for counts and a stopped machine.
    explicit ModbusServer(unsigned short port = kDefaultPort, const QHostAddress& address = QHostAddress::Any,
                          QObject* parent = nullptr, bool starting = false);
    ~ModbusServer() override;

    bool reAction(QHostAddress address, unsigned short port);
    // The registers now hold the program's state: reads are answered.
    void started();
    bool initialize();
    void deinitialize();
    bool isRunning() const;
    // The port actually listened on (differs from the requested one for 0).
    unsigned short serverPort() const;

    void writeData(int index, unsigned short value);
    void writeData(int start, QVector<unsigned short> values);
    void readData(int index, unsigned short& value);
    QVector<unsigned short> readData(int start, int count);

    static QVariant CRC_Check(unsigned char* data, int len);

    // Client addresses allowed to connect; empty lets everyone in. Takes
    // effect for the next connection. Entries are addresses ("192.168.1.5",
    // "::1") or subnets in CIDR form ("192.168.1.0/24"); blank entries are
    // skipped (a list of blanks lets everyone in), an entry that cannot be
    // read is logged and matches no client.
    void setAllowedClients(const QStringList& clients);
    QStringList allowedClients() const;
    // The allowed clients of the device configuration (the live settings
    // record's "config.json"): key "modbusAllowedClients", a list of entries
    // or one text of entries separated by commas or blanks. Absent or empty:
    // every client, as without the setting. The constructor applies it.
    static QStringList configuredAllowedClients();
    // Decides, on the server's thread and at once, whether a client may
    // write the register now. A write touching a register it refuses changes
    // nothing, is not reported and is answered with exception 04 (server
    // device failure), so that the client knows the command was not carried
    // out. Null (the default): every write is taken.
    using WriteGuard = std::function<bool(int index)>;
    void setWriteGuard(const WriteGuard& guard);
    // Writes answered only once the command they carry is carried out (a
    // counter clear, once it is on the disk): a write touching a register
    // this names is stored and reported with sigWriteAwaiting and a ticket,
    // and its answer waits for finishAwaitedWrite. Only that connection
    // waits (its later requests are answered after it, in order); the
    // server's thread and the other clients go on. Null (the default): none.
    using AwaitedRegisters = std::function<bool(int index)>;
    void setAwaitedRegisters(const AwaitedRegisters& awaited);
    // Whoever carries an awaited write out takes it first (any thread):
    // false when the server has given up on it (its client has gone, or
    // nobody took it within the take bound: it was answered with exception
    // 04), and then nothing of it may be carried out. A write taken is
    // answered when it is finished: normally when carried out, else with
    // exception 04 (any thread).
    bool takeAwaitedWrite(quint64 ticket);
    void finishAwaitedWrite(quint64 ticket, bool carriedOut);
    // How long an awaited write may wait to be taken (default 3000 ms).
    void setAwaitTakeMs(int ms);
    // One write in hand per connection: every other write is answered at
    // once and reported with sigWriteAwaiting and a ticket as well, and the
    // connection's next frame is read only once whoever took it has
    // finished it (takeAwaitedWrite, then finishAwaitedWrite, whatever the
    // outcome). A master that writes faster than the program carries its
    // writes out is thus held by TCP's flow control, and what the server
    // hands the program waits in one write per connection, never in a
    // queue. Such a write is never given up on: it was answered, so it can
    // be taken until it is finished, even once its client has gone; nor is
    // its connection closed as idle meanwhile. Off (the default): every
    // write is answered and reported with sigWriteChangeFrom as it comes.
    void setOneWriteInHand(bool on);

    // At most this many clients at once (default 16). A newcomer at the cap
    // first clears the connections their clients have already closed. Then
    // a newcomer from an address holding fewer connections than its share
    // (the cap divided among the addresses holding connections, its own
    // counted, at least 1) takes the place of a connection of an address
    // holding more than its share, however busy its clients are: of the
    // address holding the most beyond its share, the one quiet the longest.
    // Of those, one whose awaited write is in flight goes last (the one
    // held longest; that write is then answered to nobody: one not yet
    // taken can no longer be, one taken is carried out or not as it would
    // have been). When none holds more than its share, a newcomer below its
    // share takes the connection quiet the longest of those that await no
    // write and have gone without a request for the eviction time (default
    // 10000 ms, or the idle time-out when shorter), whatever its address. A
    // newcomer at its share or above takes only such a connection of its own
    // address or of one beyond its share; otherwise it is refused. A
    // connection of another address within its share that keeps asking is
    // never taken.
    void setMaxConnections(int n);
    void setEvictAfterMs(int ms);
    // A partial request older than this is dropped, whether or not more bytes
    // arrive (default 5000 ms).
    void setPartialTimeoutMs(int ms);
    // A connection without a complete request for this long is closed
    // (default 60000 ms); TCP keep-alive finds clients that lost power.
    void setIdleTimeoutMs(int ms);
    int connectionCount() const;
    // Bytes of partial requests waiting for their rest, over all connections.
    int bufferedBytes() const;
    // Partial requests dropped for their age since the server was made.
    int droppedPartialRequests() const;

signals:
    void sigWriteChange(QList<int> chg_WriteData_index);
    // The same change with the writing client's address ("ip:port"), for the
    // operation records of the commands a write carries, and the values it
    // wrote, in the order of the indexes: a later write of the same register
    // may be in the bank before the receiver takes this one (a door pulse
    // written 1 then 0).
    void sigWriteChangeFrom(QList<int> chg_WriteData_index, QString peer, QList<int> values);
    // An awaited write (setAwaitedRegisters), or any write with one write
    // in hand (setOneWriteInHand), in place of sigWriteChangeFrom.
    void sigWriteAwaiting(QList<int> chg_WriteData_index, QString peer, quint64 ticket, QList<int> values);
    void readyToClose();

private:
    QAtomicInt starting_; // 1 until started(); read on the server thread
    struct Connection;

    bool onStart();
    void onFinish();
    void runTask();
    void eventLoop();
    void acceptPending();
    void stopListening();
    // A connection taken; from: its client's address as accepted (null:
    // asked of the socket).
    void onIncoming(qintptr fd, const sockaddr_storage* from = nullptr);
    void onReadable(int fd);
    void onWritable(int fd);
    void closeConnection(int fd, const QString& why);
    // Closes the connections whose clients have closed or reset them.
    void dropPeerClosed();
    // Connections held by each client address.
    QHash<QString, int> placesPerAddress() const;
    // Makes room at the cap for a newcomer from the address, whose share and
    // the places of every address are given; false when none may go.
    bool makeRoomFor(const QString& address, const QHash<QString, int>& held, int share);
    bool mayGoFor(const Connection& c, const QString& newcomer, bool newcomerBelowShare, int beyondShare) const;
    // Closes idle connections and drops stale partial requests; returns the
    // milliseconds until the next one is due (-1: none).
    int sweep();
    // The wait of the loop: until the next sweep or count to report (-1: none).
    int nextWait();
    void updateBufferedBytes();
    bool peerAllowed(const QHostAddress& peer) const;
    void sendNow(int fd, Connection* c, const QByteArray& out);
    // Answers the complete frames of the connection's buffer, up to an
    // awaited write, and sends the answers; false when the connection was
    // closed meanwhile.
    bool serveBuffered(int fd, Connection* c);
    // Answers every complete frame in data[0..size) into out, stopping after
    // an awaited write; returns the bytes consumed, or -1 when the bytes are
    // not Modbus TCP framing.
    int handleFrames(Connection* c, const char* data, int size, QByteArray& out);
    // Handles one complete request frame; appends the answer (if any) to out.
    void handleFrame(const uchar* frame, Connection* c, QByteArray& out);
    void answerRead(const uchar* frame, QByteArray& out);
    void answerWrite(const uchar* frame, Connection* c, QByteArray& out);
    bool writeRefused(int start, int count) const;
    bool writeAwaited(int start, int count) const;
    // What the connection waits for: its answers to be taken, or an awaited
    // write (nothing read meanwhile), or requests.
    void watch(int fd, Connection* c);
    // The awaited writes finished on other threads are answered, and the
    // connections whose write in hand is finished read on.
    void answerFinished();
    // The connection whose awaited write or write in hand has the ticket
    // (null: gone), its descriptor in fd.
    Connection* connectionHolding(quint64 ticket, int* fd) const;
    // The awaited write of the connection is answered, and what came after it.
    void endAwaiting(int fd, Connection* c, bool carriedOut);
    // The write in hand of the connection is finished: its next frame is read.
    void endInHand(int fd, Connection* c);
    // An awaited write nobody took in time is answered with an exception;
    // returns the milliseconds until that is due for the connection (-1: it
    // was taken and waits for its finish).
    qint64 expireUntaken(int fd, Connection* c);
    bool admit(const QHostAddress& address, const QString& peer);

    QHostAddress hostAddress_;
    unsigned short port_ = kDefaultPort;
    QSharedPointer<QThreadPool> socketThreadPool_;
    QSharedPointer<QTcpServer> tcpServer_;
    QByteArray recvBuffer_; // kept for layout; every connection has its own buffer
    QVector<unsigned short> readRegs_;
    QVector<unsigned short> writeRegs_;

    mutable QMutex banksMutex_;
    mutable QMutex configMutex_;
    ClientAllowList allowed_;
    WriteGuard writeGuard_; // under configMutex_
    AwaitedRegisters awaited_; // under configMutex_
    mutable QMutex awaitMutex_;
    QHash<quint64, bool> awaitedTaken_;          // by ticket: taken; under awaitMutex_
    QHash<quint64, bool> inHandTaken_;           // writes in hand, by ticket: taken; under awaitMutex_
    QList<QPair<quint64, bool>> awaitedFinished_; // under awaitMutex_
    QList<quint64> inHandFinished_;               // under awaitMutex_
    QAtomicInt oneWriteInHand_ {0};
    quint64 lastTicket_ = 0; // pool thread only
    QAtomicInt awaitTakeMs_ {3000};
    QAtomicInt wakeFd_ {-1}; // eventfd that tells the loop of finished awaited writes
    QAtomicInt maxConnections_ {16};
    QAtomicInt partialTimeoutMs_ {5000};
    QAtomicInt idleTimeoutMs_ {60000};
    QAtomicInt evictAfterMs_ {10000};
    QAtomicInt bufferedBytes_ {0};
    QAtomicInt droppedPartials_ {0};
    QAtomicInt running_ {0};
    QAtomicInt listenPort_ {0};
    QAtomicInt connectionCount_ {0};
    QSemaphore started_;
    QSemaphore finished_;
    QHash<int, Connection*> connections_; // by descriptor; pool thread only
    quint64 lastOpened_ = 0;              // pool thread only
    int epollFd_ = -1;   // the loop's descriptors; pool thread only
    int listenFd_ = -1;
    QAtomicInt stopFd_ {-1}; // eventfd that ends the loop (written by deinitialize)
    // What clients cause connection by connection and write by write, as
    // counts.
    PeerLogSummary peerLog_;
};
