#include "controlport.h"

#include "boardframe.h"

#include "parametermanager.h"
#include "wizardpara.h"

#include <QDateTime>
#include <QMutexLocker>
#include <QSerialPort>
#include <QtDebug>
#include <chrono>
#include <cstring>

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


// The reason of the last failed open, so that a retry that fails the same
// way is not logged again.
QString sLastOpenError;

bool openPort(QSerialPort* port, QString* reason)
{
    if (!port->open(QIODevice::ReadWrite)) {
        *reason = port->errorString();
        port->clearError();
        return false;
    }
    port->setBaudRate(QSerialPort::Baud115200);
    port->setDataBits(QSerialPort::Data8);
    port->setParity(QSerialPort::NoParity);
    port->setStopBits(QSerialPort::OneStop);
    port->setFlowControl(QSerialPort::NoFlowControl);
    port->clearError();
    return true;
}

inline int loadIOID()
{
    return __atomic_load_n(&gIOID, __ATOMIC_RELAXED);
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
    const QString name = portName.isEmpty() ? ComPortName() : portName;
    delete gpCom;
    gpCom = new QSerialPort;
    gpCom->setPortName(name);
    QString reason;
    if (openPort(gpCom, &reason)) {
        sLastOpenError.clear();
    } else {
        qWarning().noquote() << QStringLiteral("serial port %1 cannot be opened: %2").arg(name, reason);
        sLastOpenError = reason;
    }
}

void ComSend(int cmd, int value)
{
    const boardframe::RequestBytes f = boardframe::encodeRequest(cmd, value);
    if (!gpCom || !gpCom->isOpen())
        return;
    gpCom->write(reinterpret_cast<const char*>(f.data()), static_cast<qint64>(f.size()));
    gpCom->flush(); // no event loop drives the port: hand the bytes to the line now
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

qint64 IOThread::nowSeconds() const
{
    return (clock_ ? clock_() : steadyMs()) / 1000;
}

void IOThread::refreshHeartbeat()
{
    protectTiming.storeRelease(static_cast<int>(nowSeconds() % 1000000000));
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
    QString reason;
    if (openPort(gpCom, &reason)) {
        if (!sLastOpenError.isEmpty())
            qInfo().noquote() << QStringLiteral("serial port %1 opened").arg(gpCom->portName());
        sLastOpenError.clear();
        sLen = 0;
        return true;
    }
    if (reason != sLastOpenError)
        qWarning().noquote() << QStringLiteral("serial port %1 cannot be opened: %2, retrying every %3 ms")
                                    .arg(gpCom->portName(), reason)
                                    .arg(reopenIntervalMs_);
    sLastOpenError = reason;
    return false;
}

void IOThread::portFailed(const QString& reason, qint64 nowMs)
{
    qWarning().noquote() << QStringLiteral("serial port %1 failed: %2, reopening").arg(gpCom->portName(), reason);
    gpCom->close();
    gpCom->clearError();
    sLastOpenError = reason;
    lastOpenTry_ = nowMs;
    sLen = 0;
}

void IOThread::scan(int desired, bool* needSend)
{
    const size_t used = boardframe::scanReplies(sData, static_cast<size_t>(sLen), [&](const boardframe::Reply& r) {
        if (r.cmd == boardframe::Poll) {
            const int input = boardframe::pollInputs(r.data);
            bool changed = false;
            {
                QMutexLocker lock(pMutexIO);
                if (input != gDataIn) {
                    gDataIn = input;
                    changed = true;
                }
            }
            if (changed)
                emit sigIOChange();
            if (boardframe::pollEcho(r.data) != desired)
                *needSend = true;
            lastAlive_ = steadyMs();
            if (silentLogged_) {
                qInfo().noquote() << QStringLiteral("I/O board on %1 answers again").arg(gpCom->portName());
                silentLogged_ = false;
            }
        } else if (r.cmd == boardframe::TemperatureBank1 || r.cmd == boardframe::TemperatureBank2) {
            if (sCTIdx < 16)
                gFTemp[sCTIdx++] = static_cast<int>(r.data);
        }
    });
    // Keep the 0 to 7 bytes left: a frame split between two reads.
    if (used > 0) {
        std::memmove(sData, sData + used, static_cast<size_t>(sLen) - used);
        sLen -= static_cast<int>(used);
    }
}

void IOThread::run()
{
    refreshHeartbeat();
    lastAlive_ = steadyMs();
    while (!stop_.loadAcquire()) {
        const qint64 nowMs = steadyMs();
        // 1. Heartbeat: leave the board alone while the GUI thread is silent.
        if (nowSeconds() % 1000000000 - protectTiming.loadAcquire() > 10) {
            qWarning("controlport_thread - main_thread > 10s will timeout exit");
            staleCount_.fetchAndAddOrdered(1);
            lastAlive_ = nowMs;
            QThread::msleep(static_cast<unsigned long>(staleSleepMs_));
            continue;
        }
        // 2. The outputs the GUI thread wants.
        int desired;
        {
            QMutexLocker lock(pMutexIO);
            desired = gDataOut;
        }
        // 3. No board: no frames.
        if (loadIOID() == 0 || !ensurePort(nowMs)) {
            lastAlive_ = nowMs;
            iterCount_.fetchAndAddOrdered(1);
            QThread::msleep(5);
            continue;
        }
        // 4. Collect what the board sent.
        gpCom->waitForReadyRead(0);
        const QSerialPort::SerialPortError err = gpCom->error();
        if (err == QSerialPort::ResourceError || err == QSerialPort::ReadError) {
            portFailed(gpCom->errorString(), nowMs);
            QThread::msleep(5);
            continue;
        }
        gpCom->clearError();
        if (gpCom->bytesAvailable() > 0) {
            const qint64 n = gpCom->read(reinterpret_cast<char*>(sDataB), sizeof sDataB);
            if (n > 0) {
                const int room = static_cast<int>(sizeof sData) - sLen;
                const int take = static_cast<int>(qMin<qint64>(n, room));
                std::memcpy(sData + sLen, sDataB, static_cast<size_t>(take));
                sLen += take;
            }
            // 5./6. Scan for replies; resend the outputs when an echo differs.
            if (sLen >= 8) {
                bool needSend = false;
                scan(desired, &needSend);
                if (needSend)
                    ComSend(1, desired);
            }
        }
        // 7. One request per iteration.
        ++sCT;
        if (sCT == 200) {
            sCTIdx = 0;
            ComSend(3, 0);
        } else if (sCT == 210) {
            sCTIdx = 8;
            sCT = 0;
            ComSend(4, 0);
        } else {
            ComSend(2, 0);
        }
        const QSerialPort::SerialPortError werr = gpCom->error();
        if (werr == QSerialPort::ResourceError || werr == QSerialPort::WriteError) {
            portFailed(gpCom->errorString(), nowMs);
        } else if (!silentLogged_ && steadyMs() - lastAlive_ > 1000) {
            qWarning().noquote() << QStringLiteral("I/O board on %1 gives no valid reply for 1 s").arg(gpCom->portName());
            silentLogged_ = true;
        }
        iterCount_.fetchAndAddOrdered(1);
        // 8. The cadence of the board link.
        QThread::msleep(5);
    }
    // Hand the port back to the thread that owns this object, so that it can
    // be closed there.
    if (gpCom && gpCom->thread() == QThread::currentThread())
        gpCom->moveToThread(thread());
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
        delete pIOThread;
        pIOThread = nullptr;
    }
    if (ownsPort_)
        ComClose();
    if (gpControlIO == this)
        gpControlIO = nullptr;
}

qint64 ControlPort::monoNow() const
{
    return clock_ ? clock_() : steadyMs();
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
    connect(this, SIGNAL(sigIOChange()), this, SLOT(insertRecord()));
    IOResetAllOut();
    IOFlashOut();
}

void ControlPort::InitIOThread()
{
    if (pIOThread)
        return;
    pIOThread = new IOThread;
    connect(pIOThread, &IOThread::sigIOChange, this, &ControlPort::SlotInputChange);
    if (gpCom)
        gpCom->moveToThread(pIOThread);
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

void ControlPort::SlotInputChange()
{
    {
        QMutexLocker lock(pMutexIO);
        dataIn = gDataIn;
    }
    // A board poll may have replaced the word since a virtual input was set.
    dataIn = (dataIn | virtualSet_) & ~virtualClear_;
    virtualSet_ = virtualClear_ = 0;
    const int b = liveSettings().isUseBackIn;
    if (b >= 1 && b <= 4) {
        if (dataIn & (1 << 3))
            dataIn |= 1 << (b - 1);
        if (liveSettings().isSyncBackIn == 0)
            dataIn &= ~(1 << 3);
    }
    insertRecord();
    if (pollPass_)
        pollPass_();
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
    if (inInfo.size() < 8 || outInfo.size() < 8)
        return; // not initialised
    QStringList texts;
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 mono = monoNow();
    auto pass = [&](QList<stru_IO_info>& list, QVector<qint64>& monoList, int mask) {
        for (int i = 0; i < 8; ++i) {
            stru_IO_info& rec = list[i];
            const int bit = (mask >> i) & 1;
            if (bit != rec.state) {
                const QString from = rec.state == 1 ? QObject::tr("闭合") : QObject::tr("断开");
                const QString to = bit == 1 ? QObject::tr("闭合") : QObject::tr("断开");
                const double secs = (mono - monoList[i]) / 1000.0;
                texts << QObject::tr("%1由%2转为%3，%2的持续时间为%4秒")
                             .arg(rec.name, from, to, QStringLiteral("%1").arg(secs, 4, 'f', 1));
                rec.time = now;
                monoList[i] = mono;
            }
            rec.state = bit;
        }
    };
    pass(inInfo, inMono_, dataIn);
    pass(outInfo, outMono_, dataOut);
    if (!texts.isEmpty())
        ParameterManager::getInstance()->InsertRecord(texts, QStringLiteral("io"));
}

void ControlPort::updateThreadProtectTiming()
{
    if (pIOThread)
        pIOThread->refreshHeartbeat();
}
