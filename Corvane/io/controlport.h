#pragma once
// The machine's I/O board: the serial link and its polling thread, and the
// GUI-thread object through which the mould cycle reads inputs and switches
// outputs. The board's frames are encoded and parsed by boardframe.h.

#include <QAtomicInt>
#include <QEvent>
#include <QList>
#include <QMutex>
#include <QObject>
#include <QString>
#include <QStringList>
#include <QThread>
#include <QVector>
#include <functional>
#include <memory>

class IoLogWriter;

class QSerialPort;
class ControlPort;

// ---- state shared by the GUI thread and the I/O thread --------------------
// Thread contracts (who writes, who reads, what guards it):
// gpCom: created by ComInit on the GUI thread before the I/O thread starts;
//   from then on used by the I/O thread only (it is moved there), deleted by
//   ComClose once that thread has ended.
extern QSerialPort* gpCom;   // the opened port of the board (ComInit)
// gisCOM: written on the GUI thread while the main window is built, before
//   ComInit reads it; constant afterwards, no lock.
extern int gisCOM;           // port number n of "/dev/ttyS%1" (setting "isCom")
// gIOID: written on the GUI thread (ControlPort::init, tests), read by the I/O
//   thread with a relaxed atomic load in every iteration; no lock.
extern int gIOID;            // non-zero: the I/O thread exchanges frames
// gDataIn: written by the I/O thread when a poll reply brings another input
//   word (the word is queued for the GUI thread as well), and by the GUI
//   thread for the virtual inputs of a Modbus client; read by the GUI
//   thread's input handler. Every access holds pMutexIO.
extern int gDataIn;          // newest input word, raw (1 = closed)
// gDataOut: written by the GUI thread (ControlPort::IOFlashOut), read by the
//   I/O thread once per iteration. Every access holds pMutexIO.
extern int gDataOut;         // published output mask, physical level
// gFTemp: written by the I/O thread only (temperature replies), each word as
//   one relaxed atomic store; other threads read single words with relaxed
//   atomic loads, without a lock.
extern int gFTemp[16];       // temperature words: 0-7 bank 1, 8-15 bank 2
// pMutexIO: guards gDataIn, gDataOut and the I/O thread's queue of input
//   words for the GUI thread (IOThread::takeInputWords); held only around one
//   copy or one compare and store, never while another lock is taken or a
//   signal is emitted.
extern QMutex* pMutexIO;     // never null
// gisSafeDoorOpen: GUI thread only (set by the input handler, cleared by the
//   cycle start), no lock.
extern int gisSafeDoorOpen;  // set when the safe door opens
// gpControlIO: set once on the GUI thread while the main window is built.
extern ControlPort* gpControlIO;

// When a board reply arrived: the monotonic milliseconds measure the I/O
// log's durations, the wall clock only stamps its rows.
struct IoStamp
{
    qint64 monoMs = 0;
    qint64 wallMs = 0; // ms since the epoch
};

// An input word as the board reported it, stamped when its reply arrived.
struct BoardInputWord
{
    int word = 0;
    IoStamp at;
};

// ---- serial link ---------------------------------------------------------
// 8-bit sum of the bytes (the board's checksum).
char calcLRC(unsigned char* data, unsigned short len);
// The board's device: "/dev/ttyS%1" with gisCOM.
QString ComPortName();
// Creates the port (portName, or ComPortName() when empty), opens it
// read-write, 115200 8N1, no flow control, raw. A failed open is logged;
// the I/O thread retries it.
void ComInit(const QString& portName = QString());
// Writes one request frame: low byte of cmd, low 16 bits of value. True when
// the port took all its bytes.
bool ComSend(int cmd, int value);
// Closes and deletes the port (only once the I/O thread has ended).
void ComClose();

// Polls the board in 5 ms frame slots: keeps gDataIn (and hands every changed
// input word over in order, stamped when its reply arrived), resends gDataOut
// until the board echoes it, reads the temperature banks and leaves the board
// alone while the GUI thread's heartbeat is more than 10 s old. In each slot
// it reads the poll reply as soon as it arrives (a bounded wait within the
// slot), and a changed output mask goes out in the next slot. The link counts
// as lost while the board has given no valid poll reply for more than 1 s (a
// port that is not open gives none), and as back with the next valid reply.
class IOThread : public QThread
{
    Q_OBJECT
public:
    // Milliseconds of a monotonic clock.
    using MsClock = std::function<qint64()>;
    static constexpr int kSlotMs = 5;

    explicit IOThread(QObject* parent = nullptr);
    ~IOThread() override;

    // The GUI thread's last heartbeat, whole seconds of the monotonic clock.
    QAtomicInt protectTiming {0};
    // Stores the current time as the heartbeat.
    void refreshHeartbeat();
    qint64 nowMs() const;
    qint64 nowSeconds() const;

    // Before start(): a clock for the heartbeat and the replies' stamps
    // (tests); the pause of a stale-heartbeat iteration (1000 ms); the reopen
    // interval of a port that failed (3000 ms).
    void setClock(MsClock clock);
    void setStaleSleepMs(int ms);
    void setReopenIntervalMs(int ms);

    // Ends the loop (the product never stops it; tests and shut-down do).
    void requestStop();
    // Iterations skipped because the heartbeat was stale (tests).
    int staleIterations() const { return staleCount_.loadAcquire(); }
    // Completed polling iterations (tests, benchmarks).
    int iterations() const { return iterCount_.loadAcquire(); }
    // Request frames the port took (tests): what the board may still be
    // reading when the loop has moved on.
    int requestsSent() const { return sentCount_.loadAcquire(); }
    // Whether the link to the board is lost now (any thread).
    bool linkLost() const { return linkLost_.loadAcquire() != 0; }
    // The input words the board reported since the last call, oldest first
    // (GUI thread). Taken under pMutexIO.
    QVector<BoardInputWord> takeInputWords();

signals:
    void sigIOChange();
    // The link was declared lost (true) or the board answers again (false);
    // emitted on the I/O thread.
    void sigLinkLost(bool lost);

protected:
    void run() override;

private:
    bool heartbeatStale() const;
    void leaveBoardAlone();
    int publishedOutputs() const;
    qint64 nextSlot(qint64 slotStart) const;
    void exchange(int desired, qint64 slotEnd);
    void send(int cmd, int value);
    int nextPollCommand();
    bool readLine();
    void awaitReply(int cmd, qint64 deadline);
    void handleReply(int cmd, unsigned int data);
    void takeInputWord(int word);
    void watchSilence(qint64 nowMs);
    void setLinkLost(bool lost);
    bool ensurePort(qint64 nowMs);
    void portFailed(qint64 nowMs);

    MsClock clock_;
    int staleSleepMs_ = 1000;
    int reopenIntervalMs_ = 3000;
    QAtomicInt stop_ {0};
    QAtomicInt staleCount_ {0};
    QAtomicInt iterCount_ {0};
    QAtomicInt sentCount_ {0};
    QAtomicInt linkLost_ {0};

    // polling state (I/O thread only)
    unsigned char sData[1024];
    int sLen = 0;
    unsigned char sDataB[1024];
    int sCT = 0;
    int sCTIdx = 0;
    qint64 lastOpenTry_ = 0;
    qint64 lastAlive_ = 0;
    int lastEcho_ = -1;        // output echo of the newest poll reply
    bool echoFresh_ = false;   // no output command has gone out since that reply
    int repliesSeen_ = 0;      // bit per command answered in this slot
    IoStamp lastRead_;         // when the newest bytes came off the line
    // handed to the GUI thread under pMutexIO
    QVector<BoardInputWord> words_;
};

// One I/O point as the I/O log sees it.
struct stru_IO_info
{
    int state = 0;     // raw level when last logged: 1 closed / energised
    qint64 time = 0;   // ms since the epoch of its last logged change
    QString name;      // display name in the I/O log
};

class ControlPort : public QObject
{
    Q_OBJECT
public:
    // portName: the board's device; empty means ComPortName().
    explicit ControlPort(const QString& portName = QString(), QObject* parent = nullptr);
    ~ControlPort() override;

    void init();
    void InitIOThread();

    void IOSetOut(int index, int on);
    void IOResetAllOut();
    void IOFlashOut();
    int IOState(int isOut, int index);
    bool IOInTrigger(int pos);
    void setIOName(bool isInput, int index, QString name);
    void initIOName();
    void updateThreadProtectTiming();

    // The main window's poll pass, run by the input handler after every
    // input change. Installed by the main window (tests install their own).
    using PollPassHook = std::function<void()>;
    void setPollPassHook(PollPassHook hook);
    bool hasPollPassHook() const { return static_cast<bool>(pollPass_); }
    // A virtual input of a Modbus client: bit of the shared input word. The
    // next latch sees it even when a board poll has replaced the word in
    // between; the poll after that takes the board's level again (a pulse).
    void setVirtualInput(int bit, bool on);
    // The bit of the newest input word (gDataIn), raw: the level a virtual
    // input would set.
    bool inputWordBit(int bit) const;
    // Monotonic milliseconds for the durations in the I/O log (tests); the
    // I/O thread started afterwards stamps the board's replies with it too.
    using MsClock = std::function<qint64()>;
    void setMonotonicClock(MsClock clock);
    // Called with the I/O thread just before it starts (tests set its clock).
    void setIOThreadSetup(std::function<void(IOThread*)> setup);

    IOThread* ioThread() const { return pIOThread; }
    // Whether the link to the board is lost, as the GUI thread last heard
    // from the I/O thread.
    bool boardLinkLost() const { return boardLinkLost_; }
    // The event by which the I/O thread hands a changed input word over; it
    // is posted with high priority.
    static QEvent::Type inputWordEvent();
    int pendingOut() const { return dataOut; }
    int latchedIn() const { return dataIn; }
    const QList<stru_IO_info>& inputInfo() const { return inInfo; }
    const QList<stru_IO_info>& outputInfo() const { return outInfo; }

public slots:
    // Writes the I/O-log rows of every input and output change not yet
    // written, and returns once they are stored.
    void insertRecord();
    // Returns once every I/O-log row collected so far is stored (the rows go
    // to the disk on a writer thread, so that the GUI thread never waits for
    // the disk's sync).
    void waitForIoLog();
    // The input handler: latches every input word the I/O thread reported
    // (or gDataIn), applies the back-up input and runs the poll pass for each;
    // their I/O-log rows are written after the passes, in order, each input
    // change timed when the board's reply that carried it arrived.
    void SlotInputChange();

signals:
    void sigIOChange();
    void sigOutputChange(int);
    // The link to the board was lost (true) or is back (false).
    void sigBoardLinkLost(bool lost);

protected:
    bool event(QEvent* e) override;

private:
    qint64 monoNow() const;
    IoStamp stampNow() const;
    void latchInput(int word);
    // Adds the I/O-log rows of the points that changed since the last call:
    // input changes timed at inputsAt, output changes now.
    void collectChanges(const IoStamp& inputsAt);
    void collectPoints(QList<stru_IO_info>& points, QVector<qint64>& monoTimes, int mask, const IoStamp& at);
    void addRow(const QString& text, qint64 wallMs);
    void flushRecords();
    void scheduleFlush();

    QList<stru_IO_info> inInfo;
    QList<stru_IO_info> outInfo;
    unsigned char lastIn[8] = {};
    int dataOut = 0;
    int dataIn = 0;
    IOThread* pIOThread = nullptr;
    int out = 0; // the mask last published with signals
    bool boardLinkLost_ = false;

    QString portName_;
    bool ownsPort_ = false;
    PollPassHook pollPass_;
    MsClock clock_;
    std::function<void(IOThread*)> threadSetup_;
    QVector<qint64> inMono_;
    QVector<qint64> outMono_;
    int virtualSet_ = 0;   // virtual input bits the next latch sets
    int virtualClear_ = 0; // and clears
    // I/O-log rows not yet written, in order, grouped by their stamp.
    struct PendingRows
    {
        QStringList texts;
        qint64 wallMs = 0;
    };
    QVector<PendingRows> pendingRows_;
    bool flushQueued_ = false;
    std::unique_ptr<IoLogWriter> logWriter_; // made at the first row
};
