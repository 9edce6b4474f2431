#include "controlport.h"

#include "iologwriter.h"

#include "boardframe.h"

#include "parametermanager.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QEvent>
#include <QFile>
#include <QFileInfo>
#include <QMutexLocker>
#include <QSerialPort>
#include <QtDebug>
#include <chrono>
#include <cstring>
#include <sys/stat.h>

QSerialPort* gpCom = nullptr;
int gisCOM = 0;
int gIOID = 0;
int gDataIn = 0;
int gDataOut = 0;
int gFTemp[16] = {};
namespace {
QMutex sMutexIO;
}
QMutex* pMutexIO = &sMutexIO;
int gisSafeDoorOpen = 0;
ControlPort* gpControlIO = nullptr;

namespace {

qint64 steadyMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(
               std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// How long the slot waits for the poll reply at most: the rest of the slot
// less this margin, kept for the sleep that holds the cadence.
constexpr qint64 kReplyMarginMs = 1;
// Input words waiting for the GUI thread at most (a GUI thread that hangs
// must not let the queue grow without bound).
constexpr int kMaxWaitingWords = 4096;

// What the serial link's log says about the board's device: one line per
// change of state, in words that say what happened, with the device's path.
class LinkLog
{
public:
    enum State { Unknown, Open, NotThere, NoPermission, InUse, NotSerial, Unusable, HungUp };

    void report(State state, const QString& path, const QString& detail = QString())
    {
        QMutexLocker lock(&m_mutex);
        // A device that went away and is still not there is one state.
        const State key = state == NotThere && m_state == Gone ? Gone : state;
        if (key == m_state && path == m_path)
            return;
        m_state = key;
        m_path = path;
        switch (state) {
        case Open:
            qInfo().noquote() << QStringLiteral("serial port %1 opened").arg(path);
            break;
        case NotThere:
            qWarning().noquote() << QStringLiteral("serial port %1 is not there: no such device").arg(path);
            break;
        case NoPermission:
            qWarning().noquote() << QStringLiteral("serial port %1 cannot be opened: no permission").arg(path);
            break;
        case InUse:
            qWarning().noquote() << QStringLiteral("serial port %1 cannot be opened: already in use").arg(path);
            break;
        case NotSerial:
            qWarning().noquote() << QStringLiteral("serial port %1 is not a serial device").arg(path);
            break;
        case Unusable:
            qWarning().noquote() << QStringLiteral("serial port %1 cannot be used: %2").arg(path, detail);
            break;
        case HungUp:
            qWarning().noquote() << QStringLiteral("serial port %1 hung up; reopening every %2 ms").arg(path, detail);
            break;
        default:
            break;
        }
    }
    // The device has gone away under an open port.
    void gone(const QString& path, int retryMs)
    {
        QMutexLocker lock(&m_mutex);
        if (m_state == Gone && path == m_path)
            return;
        m_state = Gone;
        m_path = path;
        qWarning().noquote() << QStringLiteral("serial port %1 is gone (device removed); reopening every %2 ms")
                                    .arg(path)
                                    .arg(retryMs);
    }

private:
    static constexpr State Gone = State(100);
    QMutex m_mutex;
    State m_state = Unknown;
    QString m_path;
};

LinkLog& linkLog()
{
    static LinkLog log;
    return log;
}

// The device the port was given (a link in tests and on the simulator).
QString sComPath;

bool isCharacterDevice(const QString& path)
{
    struct stat st {};
    return ::stat(QFile::encodeName(path).constData(), &st) == 0 && S_ISCHR(st.st_mode);
}

// Why the device cannot be opened, in the link log's words.
void reportOpenFailure(QSerialPort::SerialPortError error, const QString& detail)
{
    if (!QFileInfo::exists(sComPath))
        linkLog().report(LinkLog::NotThere, sComPath);
    else if (error == QSerialPort::PermissionError)
        linkLog().report(LinkLog::NoPermission, sComPath);
    else if (error == QSerialPort::OpenError)
        linkLog().report(LinkLog::InUse, sComPath);
    else if (!isCharacterDevice(sComPath))
        linkLog().report(LinkLog::NotSerial, sComPath);
    else
        linkLog().report(LinkLog::Unusable, sComPath, detail);
}

bool openPort(QSerialPort* port)
{
    if (!port->open(QIODevice::ReadWrite)) {
        reportOpenFailure(port->error(), port->errorString());
        port->clearError();
        return false;
    }
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    // What the line holds now was sent before this open: answers to an
    // earlier run's requests (one killed or cut off while the mould was open
    // leaves them there). Taken now, they would pass for the inputs of now.
    port->clear(QSerialPort::AllDirections);
    port->clearError();
    linkLog().report(LinkLog::Open, sComPath);
    return true;
}

bool lineFailed(QSerialPort::SerialPortError e)
{
    return e == QSerialPort::ResourceError || e == QSerialPort::ReadError || e == QSerialPort::WriteError;
}

inline int loadIOID()
{
    return __atomic_load_n(&gIOID, __ATOMIC_RELAXED);
}

// The I/O log's record of one change of a point. The duration has one
// decimal in a field at least 4 characters wide, so that short and long
// times line up after the Chinese text's last word; a translation that puts
// its own blank before the number takes it without that padding, which
// would double the blank.
QString ioChangeText(const QString& name, const QString& from, const QString& to, double seconds)
{
    const QString text = QObject::tr("%1由%2转为%3，%2的持续时间为%4秒");
    QString duration = QStringLiteral("%1").arg(seconds, 4, 'f', 1);
    if (text.contains(QLatin1String(" %4")))
        duration = duration.trimmed();
    return text.arg(name, from, to, duration);
}

} // namespace

// ---------------------------------------------------------------------------
// serial link

char calcLRC(unsigned char* data, unsigned short len)
{
    return static_cast<char>(boardframe::sum8(data, len));
}

QString ComPortName()
{
    return QStringLiteral("/dev/ttyS%1").arg(gisCOM);
}

void ComInit(const QString& portName)
{
    sComPath = portName.isEmpty() ? ComPortName() : portName;
    delete gpCom;
    gpCom = new QSerialPort;
    gpCom->setPortName(sComPath);
    openPort(gpCom);
}

bool ComSend(int cmd, int value)
{
    const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
    if (!gpCom || !gpCom->isOpen())
        return false;
    const qint64 size = static_cast<qint64>(f.size());
    const bool taken = gpCom->write(reinterpret_cast<const char*>(f.data()), size) == size;
    gpCom->flush(); // no event loop drives the port: hand the bytes to the line now
    return taken;
}

void ComClose()
{
    delete gpCom;
    gpCom = nullptr;
}

// ---------------------------------------------------------------------------
// I/O thread

IOThread::IOThread(QObject* parent) : QThread(parent)
{
    std::memset(sData, 0, sizeof sData);
    std::memset(sDataB, 0, sizeof sDataB);
}

IOThread::~IOThread()
{
    requestStop();
    wait();
}

void IOThread::setClock(MsClock clock)
{
    clock_ = std::move(clock);
}

void IOThread::setStaleSleepMs(int ms)
{
    staleSleepMs_ = qMax(1, ms);
}

void IOThread::setReopenIntervalMs(int ms)
{
    reopenIntervalMs_ = qMax(1, ms);
}

void IOThread::requestStop()
{
    stop_.storeRelease(1);
}

qint64 IOThread::nowMs() const
{
    return clock_ ? clock_() : steadyMs();
}

qint64 IOThread::nowSeconds() const
{
    return nowMs() / 1000;
}

void IOThread::refreshHeartbeat()
{
    protectTiming.storeRelease(static_cast<int>(nowSeconds() % 1000000000));
}

QVector<BoardInputWord> IOThread::takeInputWords()
{
    QMutexLocker lock(pMutexIO);
    QVector<BoardInputWord> words;
    words.swap(words_);
    return words;
}

void IOThread::run()
{
    refreshHeartbeat();
    lastAlive_ = steadyMs();
    qint64 slotStart = steadyMs();
    while (!stop_.loadAcquire()) {
        if (heartbeatStale()) {
            leaveBoardAlone();
            slotStart = steadyMs();
            continue;
        }
        const int desired = publishedOutputs();
        if (loadIOID() == 0)
            lastAlive_ = slotStart; // no board to answer
        else if (ensurePort(slotStart))
            exchange(desired, slotStart + kSlotMs);
        watchSilence(steadyMs());
        iterCount_.fetchAndAddOrdered(1);
        slotStart = nextSlot(slotStart);
    }
    // Hand the port back to the thread that owns this object, so that it can
    // be closed there.
    if (gpCom && gpCom->thread() == QThread::currentThread())
        gpCom->moveToThread(thread());
}

// More than 10 s without a sign of the GUI thread: the board keeps the outputs
// it was last given.
bool IOThread::heartbeatStale() const
{
    return nowSeconds() % 1000000000 - protectTiming.loadAcquire() > 10;
}

void IOThread::leaveBoardAlone()
{
    qWarning("controlport_thread - main_thread > 10s will timeout exit");
    staleCount_.fetchAndAddOrdered(1);
    lastAlive_ = steadyMs();
    QThread::msleep(static_cast<unsigned long>(staleSleepMs_));
}

int IOThread::publishedOutputs() const
{
    QMutexLocker lock(pMutexIO);
    return gDataOut;
}

// Sleeps until the next 5 ms slot; a slot that overran starts the next one at
// once instead of bunching requests to catch up.
qint64 IOThread::nextSlot(qint64 slotStart) const
{
    const qint64 next = slotStart + kSlotMs;
    const qint64 now = steadyMs();
    if (now >= next)
        return now;
    QThread::usleep(static_cast<unsigned long>((next - now) * 1000));
    return next;
}

// One frame slot: the bytes already on the line, the outputs when the newest
// poll reply shows others (once per reply), one poll or temperature request,
// and its reply as soon as it arrives.
void IOThread::exchange(int desired, qint64 slotEnd)
{
    if (!readLine())
        return;
    if (echoFresh_ && lastEcho_ != desired) {
        send(boardframe::SetOutputs, desired);
        echoFresh_ = false;
    }
    const int cmd = nextPollCommand();
    send(cmd, 0);
    if (lineFailed(gpCom->error())) {
        portFailed(steadyMs());
        return;
    }
    gpCom->clearError();
    awaitReply(cmd, slotEnd - kReplyMarginMs);
}

void IOThread::send(int cmd, int value)
{
    if (ComSend(cmd, value))
        sentCount_.fetchAndAddOrdered(1);
}

// 208 polls, then temperature bank 1, 10 polls later bank 2.
int IOThread::nextPollCommand()
{
    ++sCT;
    if (sCT == 200) {
        sCTIdx = 0;
        return boardframe::TemperatureBank1;
    }
    if (sCT == 210) {
        sCTIdx = 8;
        sCT = 0;
        return boardframe::TemperatureBank2;
    }
    return boardframe::Poll;
}

// Takes what the board sent so far and handles its replies; false when the
// line failed.
bool IOThread::readLine()
{
    gpCom->waitForReadyRead(0);
    if (lineFailed(gpCom->error())) {
        portFailed(steadyMs());
        return false;
    }
    gpCom->clearError();
    if (gpCom->bytesAvailable() <= 0)
        return true;
    const qint64 n = gpCom->read(reinterpret_cast<char*>(sDataB), sizeof sDataB);
    if (n > 0) {
        // The replies completed by these bytes arrived now, however late the
        // GUI thread gets to them.
        lastRead_ = IoStamp {nowMs(), QDateTime::currentMSecsSinceEpoch()};
        // What does not fit is dropped; the scan resynchronises on the next reply.
        const int take = static_cast<int>(qMin<qint64>(n, static_cast<int>(sizeof sData) - sLen));
        std::memcpy(sData + sLen, sDataB, static_cast<size_t>(take));
        sLen += take;
    }
    const size_t used = boardframe::scanReplies(sData, static_cast<size_t>(sLen), [&](const boardframe::Reply& r) {
        handleReply(r.cmd, r.data);
    });
    // Keep the 0 to 7 bytes left: a reply split between two reads.
    if (used > 0) {
        std::memmove(sData, sData + used, static_cast<size_t>(sLen) - used);
        sLen -= static_cast<int>(used);
    }
    return true;
}

// Waits for the reply to this slot's request, up to the deadline.
void IOThread::awaitReply(int cmd, qint64 deadline)
{
    repliesSeen_ = 0;
    while (!(repliesSeen_ & (1 << cmd))) {
        const qint64 left = deadline - steadyMs();
        if (left <= 0)
            return;
        if (!gpCom->waitForReadyRead(static_cast<int>(left))) {
            if (lineFailed(gpCom->error()))
                portFailed(steadyMs());
            else
                gpCom->clearError();
            return;
        }
        if (!readLine())
            return;
    }
}

void IOThread::handleReply(int cmd, unsigned int data)
{
    repliesSeen_ |= 1 << (cmd & 31);
    if (cmd == boardframe::Poll) {
        takeInputWord(boardframe::pollInputs(data));
        lastEcho_ = boardframe::pollEcho(data);
        echoFresh_ = true;
        lastAlive_ = steadyMs();
        if (linkLost()) {
            qInfo().noquote() << QStringLiteral("I/O board on %1 answers again").arg(sComPath);
            setLinkLost(false);
        }
    } else if (cmd == boardframe::TemperatureBank1 || cmd == boardframe::TemperatureBank2) {
        // Further temperature frames wait for the next bank request.
        if (sCTIdx < 16)
            __atomic_store_n(&gFTemp[sCTIdx++], static_cast<int>(data), __ATOMIC_RELAXED);
    }
}

// A changed input word is stored and queued for the GUI thread with the time
// its reply arrived; the GUI thread is told after the lock is released.
void IOThread::takeInputWord(int word)
{
    bool changed = false;
    {
        QMutexLocker lock(pMutexIO);
        if (word != gDataIn) {
            gDataIn = word;
            changed = true;
            if (words_.size() >= kMaxWaitingWords)
                words_.remove(0); // the GUI thread is not taking them: keep the newest
            words_.append(BoardInputWord {word, lastRead_});
        }
    }
    if (changed)
        emit sigIOChange();
}

// More than 1 s without a valid poll reply: the link is lost. A port that is
// not open has had its own line in the log already.
void IOThread::watchSilence(qint64 nowMs)
{
    if (linkLost() || nowMs - lastAlive_ <= 1000)
        return;
    if (gpCom && gpCom->isOpen())
        qWarning().noquote() << QStringLiteral("I/O board on %1 gives no valid reply for 1 s").arg(sComPath);
    setLinkLost(true);
}

void IOThread::setLinkLost(bool lost)
{
    linkLost_.storeRelease(lost ? 1 : 0);
    emit sigLinkLost(lost);
}

bool IOThread::ensurePort(qint64 nowMs)
{
    if (!gpCom)
        return false;
    if (gpCom->isOpen())
        return true;
    if (lastOpenTry_ != 0 && nowMs - lastOpenTry_ < reopenIntervalMs_)
        return false;
    lastOpenTry_ = nowMs;
    if (!openPort(gpCom))
        return false;
    sLen = 0;
    lastEcho_ = -1;
    echoFresh_ = false;
    return true;
}

// The line broke under an open port: the device was removed, or it hung up.
void IOThread::portFailed(qint64 nowMs)
{
    if (QFileInfo::exists(sComPath))
        linkLog().report(LinkLog::HungUp, sComPath, QString::number(reopenIntervalMs_));
    else
        linkLog().gone(sComPath, reopenIntervalMs_);
    gpCom->close();
    gpCom->clearError();
    lastOpenTry_ = nowMs;
    sLen = 0;
    lastEcho_ = -1;
    echoFresh_ = false;
}

// ---------------------------------------------------------------------------
// I/O port object

ControlPort::ControlPort(const QString& portName, QObject* parent) : QObject(parent), portName_(portName)
{
}

ControlPort::~ControlPort()
{
    if (pIOThread) {
        pIOThread->requestStop();
        pIOThread->wait();
        // A clean stop loses no I/O-log row: the words still waiting are logged.
        for (const BoardInputWord& w : pIOThread->takeInputWords()) {
            latchInput(w.word);
            collectChanges(w.at);
        }
        delete pIOThread;
        pIOThread = nullptr;
    }
    flushRecords();
    logWriter_.reset(); // writes what is left
    if (ownsPort_)
        ComClose();
    if (gpControlIO == this)
        gpControlIO = nullptr;
}

qint64 ControlPort::monoNow() const
{
    return clock_ ? clock_() : steadyMs();
}

IoStamp ControlPort::stampNow() const
{
    return IoStamp {monoNow(), QDateTime::currentMSecsSinceEpoch()};
}

void ControlPort::setPollPassHook(PollPassHook hook)
{
    pollPass_ = std::move(hook);
}

void ControlPort::setMonotonicClock(MsClock clock)
{
    clock_ = std::move(clock);
}

void ControlPort::setIOThreadSetup(std::function<void(IOThread*)> setup)
{
    threadSetup_ = std::move(setup);
}

void ControlPort::init()
{
    dataOut = 0;
    dataIn = 0;
    gIOID = 1;
    ComInit(portName_);
    ownsPort_ = true;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 mono = monoNow();
    for (int i = 1; i <= 8; ++i) {
        inInfo.append(stru_IO_info {0, now, QObject::tr("输入%1").arg(i)});
        outInfo.append(stru_IO_info {0, now, QObject::tr("输出%1").arg(i)});
    }
    inMono_.fill(mono, 8);
    outMono_.fill(mono, 8);
    initIOName();
    // The rows of a published change are written once the current event has
    // been handled (after the poll pass that switched the outputs).
    connect(this, &ControlPort::sigIOChange, this, [this] {
        collectChanges(stampNow());
        scheduleFlush();
    });
    IOResetAllOut();
    IOFlashOut();
}

void ControlPort::InitIOThread()
{
    if (pIOThread)
        return;
    pIOThread = new IOThread;
    // The hand-over goes ahead of the GUI thread's other queued work (camera
    // frames, judgements, reports): the interlock must not wait behind them.
    // One event per changed word, in order, as a queued call would come.
    connect(pIOThread, &IOThread::sigIOChange, this, [this] {
        QCoreApplication::postEvent(this, new QEvent(inputWordEvent()), Qt::HighEventPriority);
    }, Qt::DirectConnection);
    connect(pIOThread, &IOThread::sigLinkLost, this, [this](bool lost) {
        if (lost == boardLinkLost_)
            return;
        boardLinkLost_ = lost;
        emit sigBoardLinkLost(lost);
    }, Qt::QueuedConnection);
    if (gpCom)
        gpCom->moveToThread(pIOThread);
    // Replies are stamped on the clock that times the I/O log.
    if (clock_)
        pIOThread->setClock(clock_);
    if (threadSetup_)
        threadSetup_(pIOThread);
    pIOThread->start();
}

void ControlPort::setVirtualInput(int bit, bool on)
{
    if (bit < 0 || bit > 15)
        return;
    const int mask = 1 << bit;
    {
        QMutexLocker lock(pMutexIO);
        if (on)
            gDataIn |= mask;
        else
            gDataIn &= ~mask;
    }
    virtualSet_ = on ? (virtualSet_ | mask) : (virtualSet_ & ~mask);
    virtualClear_ = on ? (virtualClear_ & ~mask) : (virtualClear_ | mask);
}

bool ControlPort::inputWordBit(int bit) const
{
    if (bit < 0 || bit > 15)
        return false;
    QMutexLocker lock(pMutexIO);
    return (gDataIn >> bit) & 1;
}

QEvent::Type ControlPort::inputWordEvent()
{
    static const QEvent::Type type = static_cast<QEvent::Type>(QEvent::registerEventType());
    return type;
}

bool ControlPort::event(QEvent* e)
{
    if (e->type() == inputWordEvent()) {
        SlotInputChange();
        return true;
    }
    return QObject::event(e);
}

void ControlPort::SlotInputChange()
{
    // Taken before the queue: a word that comes after the queue was found
    // empty arrived later than this.
    const IoStamp now = stampNow();
    QVector<BoardInputWord> words = pIOThread ? pIOThread->takeInputWords() : QVector<BoardInputWord>();
    if (words.isEmpty()) {
        QMutexLocker lock(pMutexIO);
        words << BoardInputWord {gDataIn, now};
    }
    // Every word the board reported is seen, in order, so that no edge is
    // lost while the GUI thread was busy; the I/O-log rows go to the disk
    // after the passes.
    for (const BoardInputWord& w : qAsConst(words)) {
        latchInput(w.word);
        collectChanges(w.at);
        if (pollPass_)
            pollPass_();
    }
    flushRecords();
}

void ControlPort::latchInput(int word)
{
    // A board poll may have replaced the word since a virtual input was set.
    dataIn = (word | virtualSet_) & ~virtualClear_;
    virtualSet_ = virtualClear_ = 0;
    const int b = liveSettings().isUseBackIn;
    if (b >= 1 && b <= 4) {
        if (dataIn & (1 << 3))
            dataIn |= 1 << (b - 1);
        if (liveSettings().isSyncBackIn == 0)
            dataIn &= ~(1 << 3);
    }
}

void ControlPort::IOSetOut(int index, int on)
{
    if (index < 0 || index > 8)
        return;
    on = on ? 1 : 0;
    const WizardPara& p = liveSettings();
    if (p.isShieldAlarm && index == 2 && on == 1)
        return;
    const int level = p.trigOut[index] ? on ^ 1 : on;
    auto setBit = [this](int bit, int v) {
        if (v)
            dataOut |= 1 << bit;
        else
            dataOut &= ~(1 << bit);
    };
    if (index + 1 == p.isUseBackOut) {
        setBit(3, level);
        if (p.isSyncBackOut)
            setBit(index, level);
    } else {
        setBit(index, level);
    }
}

void ControlPort::IOResetAllOut()
{
    for (int i = 0; i < 8; ++i) {
        if (liveSettings().trigOut[i])
            dataOut |= 1 << i;
        else
            dataOut &= ~(1 << i);
    }
}

void ControlPort::IOFlashOut()
{
    {
        QMutexLocker lock(pMutexIO);
        gDataOut = dataOut;
    }
    if (dataOut != out) {
        out = dataOut;
        emit sigIOChange();
        emit sigOutputChange(dataOut);
    }
}

int ControlPort::IOState(int isOut, int index)
{
    if (index < 0 || index > 8)
        return 0;
    if (isOut)
        return (dataOut >> index) & 1;
    return ((dataIn >> index) & 1) ^ (liveSettings().trigIn[index] ? 1 : 0);
}

bool ControlPort::IOInTrigger(int pos)
{
    if (pos < 0 || pos > 7)
        return false;
    const WizardPara& p = liveSettings();
    const int raw = (dataIn >> pos) & 1;
    const int previous = lastIn[pos];
    const bool result = (previous == 0 && raw == 1 && p.trigIn[pos] == 0)
                        || (previous != 0 && raw == 0 && p.trigIn[pos] != 0);
    if (p.sysFun != 1 && p.sysFun != 2) {
        const int door = (dataIn >> 1) & 1;
        const bool doorOpened = (lastIn[1] == 0 && door == 1 && p.trigIn[1] != 0)
                                || (lastIn[1] != 0 && door == 0 && p.trigIn[1] == 0);
        if (doorOpened) {
            // The alarm output's logical state, so an inverted alarm output
            // is switched off as well; where output 4 backs up the alarm
            // output, its level (which follows the alarm output's physical
            // level) counts too, so the backed-up alarm goes off with it.
            const int inv = p.trigOut[2] ? 1 : 0;
            int alarmOn = IOState(1, 2) ^ inv;
            if (p.isUseBackOut == 3)
                alarmOn |= IOState(1, 3) ^ inv;
            if (alarmOn)
                IOSetOut(2, 0);
            IOFlashOut();
            gisSafeDoorOpen = 1;
        }
    }
    lastIn[pos] = static_cast<unsigned char>(raw);
    return result;
}

void ControlPort::setIOName(bool isInput, int index, QString name)
{
    QList<stru_IO_info>& list = isInput ? inInfo : outInfo;
    if (index >= 0 && index < list.size())
        list[index].name = name;
}

void ControlPort::initIOName()
{
    const bool multi = liveSettings().sysFun == 3;
    const int count = multi ? 8 : 4;
    const int outBase = multi ? 9 : 4;
    for (int i = 0; i < count; ++i) {
        if (!gaName[i].isEmpty())
            setIOName(true, i, gaName[i]);
        if (!gaName[outBase + i].isEmpty())
            setIOName(false, i, gaName[outBase + i]);
    }
}

void ControlPort::insertRecord()
{
    collectChanges(stampNow());
    flushRecords();
    waitForIoLog();
}

void ControlPort::waitForIoLog()
{
    if (logWriter_)
        logWriter_->drain();
}

void ControlPort::collectChanges(const IoStamp& inputsAt)
{
    if (inInfo.size() < 8 || outInfo.size() < 8)
        return; // not initialised
    collectPoints(inInfo, inMono_, dataIn, inputsAt);
    collectPoints(outInfo, outMono_, dataOut, stampNow());
}

void ControlPort::collectPoints(QList<stru_IO_info>& points, QVector<qint64>& monoTimes, int mask, const IoStamp& at)
{
    for (int i = 0; i < 8; ++i) {
        stru_IO_info& rec = points[i];
        const int bit = (mask >> i) & 1;
        if (bit != rec.state) {
            const QString from = rec.state == 1 ? QObject::tr("闭合") : QObject::tr("断开");
            const QString to = bit == 1 ? QObject::tr("闭合") : QObject::tr("断开");
            const double secs = (at.monoMs - monoTimes[i]) / 1000.0;
            addRow(ioChangeText(rec.name, from, to, secs), at.wallMs);
            rec.time = at.wallMs;
            monoTimes[i] = at.monoMs;
        }
        rec.state = bit;
    }
}

void ControlPort::addRow(const QString& text, qint64 wallMs)
{
    if (pendingRows_.isEmpty() || pendingRows_.last().wallMs != wallMs)
        pendingRows_.append(PendingRows {{}, wallMs});
    pendingRows_.last().texts << text;
}

// Each group of rows goes with its own stamp: an edge that waited for the GUI
// thread keeps the time its reply arrived.
void ControlPort::flushRecords()
{
    if (pendingRows_.isEmpty())
        return;
    QVector<PendingRows> rows;
    rows.swap(pendingRows_);
    if (!logWriter_)
        logWriter_ = std::make_unique<IoLogWriter>();
    for (const PendingRows& group : qAsConst(rows))
        logWriter_->post(group.texts, QDateTime::fromMSecsSinceEpoch(group.wallMs));
}

void ControlPort::scheduleFlush()
{
    if (flushQueued_)
        return;
    flushQueued_ = true;
    QMetaObject::invokeMethod(
        this,
        [this] {
            flushQueued_ = false;
            flushRecords();
        },
        Qt::QueuedConnection);
}

void ControlPort::updateThreadProtectTiming()
{
    if (pIOThread)
        pIOThread->refreshHeartbeat();
}
