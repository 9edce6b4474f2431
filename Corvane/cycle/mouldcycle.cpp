#include "mouldcycle.h"

#include "commandrunner.h"
#include "controlport.h"
#include "modbustcp.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QDebug>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QSettings>
#include <QStorageInfo>
#include <QTimer>

#include <climits>
#include <unistd.h>

QAtomicInt gAllNum[8];
QAtomicInt gFailNum[8];
QAtomicInt gAllCycleNum[8];
QAtomicInt gFailCycleNum[8];
QAtomicInt gSyncNGNum;
QAtomicInt gSyncNGCycleNum;
int gRunCount = 0;
int gFromTrain = 0;
int gisReTrain = 0;
int gisReShape = 0;
int gisTempAlarm = 0;
int gSource = -1;

const int OutputNo[8] = {2, 4, 5, 6, 7, 8, 9, 1};

namespace {

// ---- real timers
class QtCycleTimer : public CycleTimer
{
public:
    QtCycleTimer(std::function<void()> fn, bool singleShot)
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        m_timer.setSingleShot(singleShot);
        QObject::connect(&m_timer, &QTimer::timeout, std::move(fn));
    }
    void start(int ms) override { m_timer.start(qMax(0, ms)); }
    void stop() override { m_timer.stop(); }
    bool isActive() const override { return m_timer.isActive(); }

private:
    QTimer m_timer;
};

qint64 monotonicNowMs()
{
    static QElapsedTimer t;
    static bool started = false;
    if (!started) {
        t.start();
        started = true;
    }
    return t.elapsed();
}

// ---- do-nothing neighbours
class NullIO : public CycleIO
{
public:
    bool inTrigger(int) override { return false; }
    int inState(int) override { return 0; }
    void setOut(int, int) override {}
    void resetAllOut() override {}
    void flashOut() override {}
    void refreshHeartbeat() override {}
    void clearSafeDoor() override {}
    bool ready() const override { return false; }
    void setVirtualInput(int, bool) override {}
    void inputsChanged() override {}
};

class NullRegisters : public CycleRegisters
{
public:
    void write(int, unsigned short) override {}
    unsigned short readWritten(int) override { return 0; }
};

NullIO gNullIO;
NullRegisters gNullRegs;

} // namespace

CycleTimer::~CycleTimer() = default;
CycleTimerService::~CycleTimerService() = default;
CycleView::~CycleView() = default;
CycleIO::~CycleIO() = default;
CycleRegisters::~CycleRegisters() = default;
CycleUi::~CycleUi() = default;
CycleRecords::~CycleRecords() = default;
CyclePlatform::~CyclePlatform() = default;
CyclePermissions::~CyclePermissions() = default;
CycleStatistics::~CycleStatistics() = default;
CycleImages::~CycleImages() = default;

void CycleRecords::insertRecord(const QString& text, const QString& type)
{
    ParameterManager::getInstance()->InsertRecord(text, type);
}

void CycleRecords::releaseDB()
{
    ParameterManager::getInstance()->releaseDB();
}

qint64 CycleImages::freeBytes(const QString& path) const
{
    QStorageInfo info(path);
    return info.isValid() ? info.bytesAvailable() : -1;
}

QtCycleTimerService::QtCycleTimerService() : m_origin(monotonicNowMs()) {}

std::unique_ptr<CycleTimer> QtCycleTimerService::createTimer(std::function<void()> onTimeout,
                                                             bool singleShot)
{
    return std::unique_ptr<CycleTimer>(new QtCycleTimer(std::move(onTimeout), singleShot));
}

qint64 QtCycleTimerService::monotonicMs() const
{
    return monotonicNowMs() - m_origin;
}

QDateTime QtCycleTimerService::now() const
{
    return QDateTime::currentDateTime();
}

// A pass, a countdown step or CheckNG on the stack: a pass asked for meanwhile
// (from a modal box's event loop, say) waits until the stack has unwound.
class MouldCycle::Guard
{
public:
    explicit Guard(MouldCycle* c) : m_c(c) { ++m_c->m_depth; }
    ~Guard()
    {
        if (--m_c->m_depth == 0 && m_c->m_passDeferred) {
            m_c->m_passDeferred = false;
            m_c->m_pollTimer->start(0);
        }
    }

private:
    MouldCycle* m_c;
};

// ============================================================ construction

MouldCycle::MouldCycle(const CycleServices& services, QObject* parent)
    : QObject(parent), m_s(services)
{
    if (!m_s.timers) {
        m_ownTimers.reset(new QtCycleTimerService);
        m_s.timers = m_ownTimers.get();
    }
    if (!m_s.io)
        m_s.io = &gNullIO;
    if (!m_s.regs)
        m_s.regs = &gNullRegs;
    if (!m_s.ui) {
        m_ownUi.reset(new CycleUi);
        m_s.ui = m_ownUi.get();
    }
    if (!m_s.records) {
        m_ownRecords.reset(new CycleRecords);
        m_s.records = m_ownRecords.get();
    }
    if (!m_s.platform) {
        m_ownPlatform.reset(new CyclePlatform);
        m_s.platform = m_ownPlatform.get();
    }
    if (!m_s.perms) {
        m_ownPerms.reset(new CyclePermissions);
        m_s.perms = m_ownPerms.get();
    }
    if (!m_s.stats) {
        m_ownStats.reset(new CycleStatistics);
        m_s.stats = m_ownStats.get();
    }
    if (!m_s.images) {
        m_ownImages.reset(new CycleImages);
        m_s.images = m_ownImages.get();
    }
    m_countFile = QDir::currentPath() + QStringLiteral("/cnt_net/workspace/count.ini");

    CycleTimerService* t = m_s.timers;
    m_pollTimer = t->createTimer([this] { Run(); }, true);
    for (int j = 0; j < 8; ++j) {
        m_debounce[j] = t->createTimer([this, j] { onDebounce(j); }, true);
        m_delayTimers[j] = t->createTimer([this, j] { TimerUp(j); }, false);
    }
    m_safeDoorTimer = t->createTimer([this] { onSafeDoorTimer(); }, true);
    m_noInputTimer = t->createTimer([this] { InCheck(); }, false);
    m_recheckTimer = t->createTimer([this] { ReCheck(); }, true);
    m_showTimer = t->createTimer([this] {
        if (screenState == 1)
            screenState = 0;
        m_s.ui->passScreenEnded();
        m_s.ui->repaint();
    }, true);
    m_autoClearTimer = t->createTimer([this] { SlotClearNGAlarm(); }, true);
    m_ngPulseTimer = t->createTimer([this] { OutTimerOutNG(); }, true);
    m_notAllowCloseTimer = t->createTimer([this] { OutTimerNotAllowClose(); }, true);
    m_notAllowEjectTimer = t->createTimer([this] { OutTimerNotAllowThimble(); }, true);
    m_multiOutputTimer = t->createTimer([this] { OutTimerSysFunc4Output(); }, true);
    m_ejectPulseTimer = t->createTimer([this] {
        out(2, 0);
        out(3, 0);
        publish();
    }, true);
    m_reserveOutputTimer = t->createTimer([this] { OutTimerReserveOutput(); }, true);
    m_delayOutput5Timer = t->createTimer([this] { SlotTimerDelayOutput3(); }, true);
    m_tempTimer = t->createTimer([this] { CheckTemp(); }, false);
    m_resetAlarmTimer = t->createTimer([this] { SlotResetAlarm(); }, true);

    deferredDetect = gDNum;
    outDetect = gDNum - 1;
    if (gpWPara && (gpWPara->sysFun == 1 || gpWPara->sysFun == 2))
        sideFlag = gpWPara->isLeftR == 1 ? 0 : 1;
}

MouldCycle::~MouldCycle() = default;

void MouldCycle::setViews(const QList<CycleView*>& views)
{
    m_views = views.mid(0, 8);
}

void MouldCycle::setCountFile(const QString& path)
{
    m_countFile = path;
}

void MouldCycle::start()
{
    CountRead();
    m_s.regs->write(0, 1);
    m_s.regs->write(2, static_cast<unsigned short>(qMax(0, gpWPara->curGroupIndex)));
    writeStatisticsToModbus();
    StartDetect();
    writeDetectResultToModbus();
    deferredDetect = gDNum;
    m_pollTimer->start(5);
    m_tempTimer->start(5000);
}

// ============================================================ helpers

bool MouldCycle::enabled(int detect) const
{
    return detect >= 0 && detect < 8 && gpWPara->detectEnable[detect] != 0;
}

// In the left/right modes a slot stands for the detect of either side.
bool MouldCycle::slotEnabled(int slot) const
{
    const int mode = gpWPara->sysFun;
    if (mode == 1 || mode == 2)
        return enabled(slot) || enabled(slot + 2);
    return enabled(slot);
}

int MouldCycle::slotOf(int detect) const
{
    const int mode = gpWPara->sysFun;
    return (mode == 1 || mode == 2) ? (detect & 1) : detect;
}

int MouldCycle::lastSlot() const
{
    return gpWPara->sysFun == 3 ? gDNum - 1 : 1;
}

int MouldCycle::outputOfSlot(int slot) const
{
    if (slot < 0 || slot >= 8)
        return -1;
    return (slot < gDNum - 1 ? OutputNo[slot] : OutputNo[7]) - 1;
}

int MouldCycle::rowOfSlot(int slot) const
{
    if (slot < 0 || slot >= 8 || slot >= gDNum)
        return -1;
    const int r = gpWPara->CurOutDetectNo[slot];
    return (r >= 0 && r < 8) ? r : -1;
}

int MouldCycle::cutModeOfSlot(int slot) const
{
    const int r = rowOfSlot(slot);
    return r < 0 ? -1 : gpWPara->CutOutputMode[r];
}

int MouldCycle::nextTrigSlot(int from) const
{
    for (int k = from + 1; k < gDNum && k < 8; ++k)
        if (gpWPara->detectTrigIn[k] >= 0)
            return k;
    return -1;
}

void MouldCycle::publish()
{
    m_s.io->flashOut();
}

void MouldCycle::out(int outputNo, int on)
{
    if (outputNo >= 1 && outputNo <= 9)
        m_s.io->setOut(outputNo - 1, on);
}

void MouldCycle::recordCycleTime()
{
    const qint64 now = m_s.timers->monotonicMs();
    cycleTime = static_cast<int>((now - cycleStartMs) / 100);
    cycleStartMs = now;
}

void MouldCycle::record(const QString& text, const QString& type)
{
    m_s.records->insertRecord(text, type);
}

void MouldCycle::requestPass(int ms)
{
    m_pollTimer->start(ms);
}

int MouldCycle::realyDetect(int slot) const
{
    const int mode = gpWPara->sysFun;
    return (mode == 1 || mode == 2) ? (slot & 1) : slot;
}

void MouldCycle::CheckInput(int input)
{
    if (input >= 0 && input < 8)
        trigFlag[input] = m_s.io->inState(input) ? 1 : 0;
}

void MouldCycle::onDebounce(int j)
{
    m_debounce[j]->stop();
    CheckInput(j);
}

void MouldCycle::InCheck()
{
    out(1, 1);
    publish();
    m_noInputTimer->stop();
    record(lanStr(335), QStringLiteral("info"));
    m_s.ui->showMessage(lanStr(335), false);
    noInputShown = 1;
}

bool MouldCycle::CameraCheck() const
{
    for (CycleView* v : m_views)
        if (!v->linkUp())
            return false;
    return true;
}

// ============================================================ poll pass

void MouldCycle::Run()
{
    if (m_depth > 0) {
        m_passDeferred = true;
        return;
    }
    Guard guard(this);
    pass();
}

void MouldCycle::pass()
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    ++gRunCount;

    // 1
    bool busy = false;
    for (int k = 0; k < gDNum && k < 8; ++k)
        if (m_delayTimers[k]->isActive())
            busy = true;
    if (busy)
        forcedInput = -1;

    // 2: trigger scan
    for (int j = 0; j < 8; ++j) {
        if (!m_s.io->inTrigger(j) || busy)
            continue;
        if (productAlarmLatch)
            break;
        if (j == 2 && p.ignoreInput2Times > 0) {
            const int seen = ignoredInput3;
            if (ignoredInput3 < INT_MAX)
                ++ignoredInput3;
            if (seen < p.ignoreInput2Times)
                continue;
        }
        if (p.minInTime > 0)
            m_debounce[j]->start(p.minInTime * 100);
        else
            trigFlag[j] = 1;
    }

    // 3: frames
    for (int c = 0; c < m_views.size(); ++c) {
        if (m_views[c]->updateImage()) {
            ++frameCount[c];
            if (p.sysUsage && screenState != 2)
                cTrigImage |= 1 << c;
        }
    }

    // 4: camera links
    if (!CameraCheck()) {
        out(1, 1);
        publish();
        m_s.ui->showMessage(lanStr(39), false);
        m_noInputTimer->stop();
        m_pollTimer->start(1000);
        camerasUp = 0;
        return;
    }
    if (!camerasUp) {
        camerasUp = 1;
        if (p.isCameraDisconnect)
            m_s.ui->hideLostCameraBox();
        m_s.ui->showMessage(lanStr(656), false);
        record(lanStr(656), QStringLiteral("info"));
    }

    // 5: branch by state
    bool toTail = false;
    if (productAlarmLatch) {
        if (!m_s.ui->productAlarmBoxVisible())
            m_s.ui->showProductAlarmBox(
                QStringLiteral("模腔连续%1次合格，请确认后复位！").arg(p.productAlarmCount));
        toTail = true;
    } else if (screenState == 2) {
        alarmScreenTriggers();
        toTail = true;
    } else if (recheckPending) {
        const int s = slotOf(curDetect) & 7;
        if (recheckLeft[s] > 0 && !m_recheckTimer->isActive()) {
            --recheckLeft[s];
            if (recheckDelay <= 0)
                ReCheck();
            else
                m_recheckTimer->start(recheckDelay * 100);
        }
        m_noInputTimer->stop();
        toTail = true;
    } else {
        if (p.isAllSafeDoor && runState != 3 && (trigFlag[1] || forcedInput == 1)) {
            trigFlag[1] = 0;
            forcedInput = -1;
            for (int c = 0; c < m_views.size(); ++c) {
                m_views[c]->setDetectHandled(1, false);
                imageState[c][1] = 1;
                if (mode == 1 || mode == 2) {
                    m_views[c]->setDetectHandled(3, false);
                    imageState[c][3] = 1;
                }
            }
            if (p.safedoorDelay <= 0)
                safeDoorStep();
            else
                m_safeDoorTimer->start(p.safedoorDelay * 100);
        }
        if (runState == 3) {
            stoppedTriggers();
            m_noInputTimer->stop();
            toTail = true;
        }
    }

    if (!toTail) {
        // 6: time trigger
        if (p.isTimeTrig && !busy)
            forcedInput = 0;
        // 7: deferred (manual) detect
        if (deferredDetect != gDNum) {
            const int d = deferredDetect;
            deferredDetect = gDNum;
            const bool en = enabled(d) || ((mode == 1 || mode == 2) && enabled(d + 2));
            if (d >= 0 && d < 8 && en) {
                samplingState = 2;
                recordCycleTime();
                if (d == 0)
                    std::fill(std::begin(ngPulseOutput), std::end(ngPulseOutput), 0);
                recheckLeft[0] = 0;
                recheckLeft[1] = 0;
                for (int c = 0; c < m_views.size(); ++c)
                    imageState[c][d] = 1;
                if (mode == 3) {
                    outDetect = d;
                    if (rowOfSlot(d) >= 0)
                        m_s.io->setOut(outputOfSlot(d), 1);
                }
                TimerUp(d);
                if (screenState == 2 && !p.isNG1OK2 && mode != 3) {
                    if (d == 1 && !p.isNG1Pulse)
                        out(1, 1);
                    if (d == 0 && !p.isNG0NoCut && !p.isNG0Pulse)
                        out(2, 1);
                }
                publish();
                toTail = true;
            }
        }
    }

    if (!toTail) {
        // 8: continuous acquisition
        if (p.sysUsage) {
            const int all = (1 << m_views.size()) - 1;
            if ((cTrigImage & all) == all) {
                cTrigImage = 0;
                forcedInput = 0;
            }
        }
        // 9, 10: dispatch
        if (!busy) {
            bool endedToTail = false;
            for (int j = 0; j < 8; ++j) {
                const bool forced = (j == forcedDetect2 || j == forcedInput);
                if (!trigFlag[j] && !forced)
                    continue;
                bool startedCycle = false, rearmed = false, goTail = false, endScan = false;
                dispatchInput(j, forced, startedCycle, rearmed, goTail, endScan);
                if (goTail) {
                    endedToTail = true;
                    break;
                }
                if (endScan || startedCycle || rearmed || forced)
                    break;
            }
            if (!endedToTail) {
                forcedDetect2 = -1;
                m_s.ui->repaint();
            }
        }
    }

    // 11: tail
    publish();
    std::fill(std::begin(trigFlag), std::end(trigFlag), 0);
    m_pollTimer->start(100);
    m_s.io->refreshHeartbeat();
}

bool MouldCycle::mayStartCycle(int j, bool forced) const
{
    const WizardPara& p = *gpWPara;
    switch (p.sysFun) {
    case 0:
        return (j == 0 && detectMask[1] == 0) || (j == 2 && p.isSignalSeparation == 1);
    case 1:
        return j == 0;
    case 2:
        return (j == 0 && p.isLeftR != 1) || (j == 3 && p.isLeftR != 0);
    case 3:
        if (!p.isOrderdetect)
            return true;
        return j == 0 && !forced && detectMask[qBound(0, gDNum - 1, 7)] == 0;
    default:
        return false;
    }
}

bool MouldCycle::dispatchInput(int j, bool forced, bool& startedCycle, bool& rearmed, bool& toTail,
                               bool& endScan)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    trigFlag[j] = 0;
    forcedInput = -1;

    // a, b: cycle start
    if (mayStartCycle(j, forced)) {
        bool go = true;
        if (p.startDetectCount > 0) {
            if (startCounter < INT_MAX)
                ++startCounter;
            go = startCounter > p.startDetectCount;
        }
        if (go) {
            cycleStart(j);
            startedCycle = true;
        }
    }

    // c: detect matching
    if (mode == 0 || mode == 1 || mode == 2) {
        if (detectMask[1] == 0)
            return true;
        if (!startedCycle) {
            bool re = false;
            if (j == 2 && ((mode == 0 && p.isHalfAuto) || mode == 2))
                re = true;
            if (mode == 1) {
                if (j == 2 && p.isLeftR != 1) {
                    re = true;
                    sideFlag = 1;
                } else if (j == 3 && p.isLeftR) {
                    re = true;
                    sideFlag = 0;
                }
            }
            if (re) {
                for (CycleView* v : m_views)
                    for (int d = 0; d < 8; ++d)
                        v->setDetectHandled(d, false);
                detectMask[1] = 0;
                const bool en = enabled(1) || ((mode == 1 || mode == 2) && enabled(3));
                if (en)
                    for (int c = 0; c < m_views.size(); ++c)
                        detectMask[1] |= 1 << c;
                if (!p.isNG1OK2 && !p.isNG1CutT && !p.isNG1Pulse && !p.preCut) {
                    out(1, 1);
                    publish();
                }
                rearmed = true;
            }
        }
        if (!(startedCycle || forced || rearmed))
            return true;
        const int slotCount = mode == 0 ? qMin(gDNum, 8) : 2;
        for (int k = 0; k < slotCount; ++k) {
            if (!slotEnabled(k) || m_delayTimers[k]->isActive())
                continue;
            bool match = false;
            if (mode == 0 && k == forcedNormalDetect) {
                forcedNormalDetect = -1;
                lastDelay = 0;
                match = true;
            } else {
                const int t = p.detectTrigIn[k];
                if (t == j)
                    match = true;
                else if (t == 255)
                    match = mode == 1 ? (j == 2 || j == 3) : (j == 0 || j == 3);
            }
            if (!match)
                continue;
            int delay = p.trigInDelay[k];
            if (mode == 0 && k > 0 && !p.isHalfAuto && p.isUse0)
                delay += lastDelay;
            lastDelay = delay;
            if (startSlot(k, realyDetect(k), delay)) {
                toTail = true;
                return true;
            }
        }
        return true;
    }

    // mode 3
    const int last = qBound(0, gDNum - 1, 7);
    if (detectMask[last] == 0 || j > gDNum)
        return true;
    const int prev = outDetect;
    int next = -1;
    if (p.isOrderdetect) {
        if (!forced) {
            // the first slot after outDetect with a trigger input, wrapping once
            int want = -1;
            for (int n = 1; n <= gDNum; ++n) {
                const int k = (outDetect + n) % gDNum;
                if (p.detectTrigIn[k] >= 0) {
                    want = k;
                    break;
                }
            }
            if (want < 0 || p.detectTrigIn[want] != j) {
                endScan = true;
                return true;
            }
        }
        for (int n = 1; n <= gDNum; ++n) {
            const int k = (outDetect + n) % gDNum;
            if (rowOfSlot(k) >= 0) {
                next = k;
                break;
            }
        }
    } else {
        // Searched from slot 0, or after the current slot while a forced index
        // carries the cycle on to the next slot of the same input.
        const int from = forcedDetect2 != -1 ? outDetect + 1 : 0;
        for (int k = qMax(0, from); k < gDNum && k < 8; ++k) {
            if (p.detectTrigIn[k] == j) {
                next = k;
                break;
            }
        }
    }
    if (next < 0)
        return true;
    outDetect = next;
    const int row = rowOfSlot(outDetect);
    bool doSwitch = true;
    if (p.isOrderdetect)
        doSwitch = row != rowOfSlot(prev) || (j == 0 && prev == last);
    if (doSwitch && row >= 0) {
        const int m = p.CutOutputMode[row];
        for (int k = outDetect; k < gDNum && k < 8; ++k) {
            const int rk = rowOfSlot(k);
            if (rk < 0)
                continue;
            if (((m == 0 || m == 4)) || ((m == 1 || m == 3) && rk == row))
                m_s.io->setOut(outputOfSlot(k), 1);
        }
    }
    if (detectMask[outDetect] != 0) {
        lastDelay = p.trigInDelay[outDetect];
        if (startSlot(outDetect, outDetect, p.trigInDelay[outDetect]))
            toTail = true;
    }
    return true;
}

void MouldCycle::cycleStart(int j)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    m_s.platform->startPeriodRecord();
    recordCycleTime();
    if (noInputShown) {
        noInputShown = 0;
        m_s.ui->hideMessage();
    }
    std::fill(std::begin(detectMask), std::end(detectMask), 0);
    recheckLeft[0] = 0;
    std::fill(std::begin(ngPulseOutput), std::end(ngPulseOutput), 0);
    std::fill(std::begin(detectJudged), std::end(detectJudged), 0);
    std::fill(std::begin(cameraFailedInCycle), std::end(cameraFailedInCycle), 0);
    m_s.io->clearSafeDoor();
    recheckDelay = p.reCheckDelay;
    recheckLeft[1] = (p.isNG1OK2 || p.isNG1Pulse) ? 0 : p.reCheckTimes[1];
    if (mode == 3)
        std::fill(std::begin(recheckLeft), std::end(recheckLeft), 0);

    for (int c = 0; c < m_views.size(); ++c) {
        for (int d = 0; d < gDNum && d < 8; ++d) {
            if (enabled(d))
                detectMask[mode == 3 ? d : (d & 1)] |= 1 << c;
            m_views[c]->setDetectHandled(d, false);
            imageState[c][d] = 1;
        }
    }

    if (!p.isNG1OK2 && mode != 3) {
        const bool separation = mode == 0 && p.isSignalSeparation == 1;
        if (!p.preCut && !p.isNG1CutT && !p.isNG1Pulse && (!separation || j == 2))
            out(1, 1);
        if (detectMask[0]) {
            if (p.isNG0Pulse || p.isNG0CutT) {
                for (int o : {2, 5, 6, 7, 8})
                    out(o, 0);
            } else if (!p.isNG0NoCut && !p.isOK0NotStop && (!separation || j == 0)) {
                out(2, 1);
            }
        }
        publish();
    }
    if (mode == 2) {
        if (j == 0)
            sideFlag = 1;
        else if (j == 3)
            sideFlag = 0;
    }
}

bool MouldCycle::startSlot(int k, int detect, int delay)
{
    if (delay > 0) {
        remainingDelay[k] = delay / 10.0f;
        m_delayTimers[k]->start(100);
        curDetect = detect;
        for (CycleView* v : m_views)
            v->setDetectState(v->resampleRequest(detect) ? 32 : 2);
        return false;
    }
    remainingDelay[k] = 0;
    TimerUp(k);
    return gpWPara->sysFun == 3 || runState == 3;
}

void MouldCycle::safeDoorStep()
{
    safeDoorRun = 1;
    if (gpWPara->sysFun == 3) {
        outDetect = gDNum - 1;
        if (rowOfSlot(gDNum - 1) >= 0)
            out(OutputNo[7], 1);
        TimerUp(gDNum - 1);
    } else {
        TimerUp(1);
    }
    safeDoorRun = 0;
}

void MouldCycle::onSafeDoorTimer()
{
    m_safeDoorTimer->stop();
    if (screenState == 2)
        m_s.ui->editorPressRecheck();
    else
        safeDoorStep();
}

void MouldCycle::alarmScreenTriggers()
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    const bool in1 = trigFlag[0], in2 = trigFlag[1], in3 = trigFlag[2], in4 = trigFlag[3];
    if (in2) {
        trigFlag[1] = 0;
        if (!p.isSafeAlarmDetect1 || curDetect != 0) {
            for (CycleView* v : m_views)
                for (int d = 0; d < 8; ++d)
                    v->setDetectHandled(d, false);
            if (mode == 2) {
                const int l1 = m_s.io->inState(0), l4 = m_s.io->inState(3);
                if (l1 && !l4)
                    sideFlag = 1;
                else if (!l1 && l4)
                    sideFlag = 0;
            }
            if (p.safedoorDelay <= 0)
                m_s.ui->editorPressRecheck();
            else
                m_safeDoorTimer->start(p.safedoorDelay * 100);
        } else {
            m_s.ui->editorNotCheckCur();
            forcedInput = 2;
        }
    } else if (mode == 0 && p.isInputRecheck) {
        if ((in1 && curDetect == 0) || (in3 && curDetect == 1)) {
            for (CycleView* v : m_views)
                v->setDetectHandled(curDetect, false);
            m_s.ui->editorPressRecheck();
        }
    }
    if (in3 && curDetect == 0)
        forcedInput = 2;
    if (in4 && p.isInput4NocheckCur)
        m_s.ui->editorNotCheckCur();
}

void MouldCycle::stoppedTriggers()
{
    const WizardPara& p = *gpWPara;
    for (int j = 0; j < 4; ++j) {
        if (!trigFlag[j])
            continue;
        if (p.sysFun == 1) {
            if (j == 2 && p.isLeftR != 1)
                sideFlag = 1;
            else if (j == 3 && p.isLeftR)
                sideFlag = 0;
        }
        if (p.sysFun == 0 && p.stopDetectCount > 0) {
            if (j == 0 && stoppedTrigCount < INT_MAX)
                ++stoppedTrigCount;
            if (stoppedTrigCount >= p.stopDetectCount && !isShow) {
                isShow = 1;
                m_s.ui->showStopTrigBox(
                    QStringLiteral("停止检测后触发检测次数达到%1次,\n请确认开始检测").arg(stoppedTrigCount));
            }
        }
    }
}

void MouldCycle::stopTrigBoxAccepted()
{
    isShow = 0;
    stoppedTrigCount = 0;
}

void MouldCycle::productAlarmConfirmed()
{
    out(1, 0);
    out(3, 0);
    publish();
    productAlarmLatch = 0;
    productPassCount = 0;
}

// ============================================================ countdown

void MouldCycle::TimerUp(int k)
{
    if (k < 0 || k >= 8)
        return;
    Guard guard(this);
    const WizardPara& p = *gpWPara;
    const int last = lastSlot();
    // Pre-cut: the mould close is blocked once no more than "preCut" of the
    // delay is left. Looked at before and after the tick, so the output
    // switches on in the tick that brings the remaining time down to
    // "preCut" (a 2 s delay with 0.5 s pre-cut: 1.5 s after the trigger).
    const auto preCutDue = [&] {
        return k == last && p.preCut >= 1 && p.preCut <= 99
               && remainingDelay[k] * 10 <= p.preCut + 0.01f && !p.isNG1OK2;
    };
    if (preCutDue()) {
        out(1, 1);
        publish();
    }
    if (remainingDelay[k] > 0.11f) {
        remainingDelay[k] -= 0.1f;
        if (preCutDue()) {
            out(1, 1);
            publish();
        }
        for (CycleView* v : m_views)
            v->repaintCountdown();
        return;
    }
    m_delayTimers[k]->stop();
    remainingDelay[k] = 0;
    for (int c = 0; c < m_views.size(); ++c) {
        m_views[c]->setDetectState(m_views[c]->resampleRequest(k) ? 64 : 4);
        RunAlgorithm(c, k);
    }
    CheckNG(false);
    if (slotOf(k) == last || (gpWPara->sysFun == 3 && k == last)) {
        bool allPassed = true;
        for (CycleView* v : m_views)
            allPassed = allPassed && v->passed();
        if (allPassed && screenState != 2 && !recheckPending && p.isUpdateTemp) {
            gisReShape = 1;
            for (CycleView* v : m_views)
                v->saveReTrainImage(1);
        }
    }
}

// ============================================================ detection run

void MouldCycle::RunAlgorithm(int camera, int k)
{
    if (camera < 0 || camera >= m_views.size() || k < 0 || k >= 8)
        return;
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    CycleView* v = m_views[camera];
    int d = k;
    if ((mode == 1 || mode == 2) && samplingState != 2) {
        if (sideFlag == 1 && k > 1)
            d = k - 2;
        else if (sideFlag == 0 && k < 2)
            d = k + 2;
    }
    const int slot = slotOf(d);
    curDetect = d;
    detectMask[slot] &= ~(1 << camera);

    if (p.isSaveMode) {
        const QString dir = QStringLiteral("./originalimage/cammer%1%2").arg(camera + 1).arg(d + 1);
        const qint64 free = m_s.images->freeBytes(QStringLiteral("./originalimage"));
        if (free >= 0 && free < m_minFreeBytes) {
            if (!m_lowDiskLogged) {
                qWarning() << "save mode: little free disk space left, original images are not saved";
                m_lowDiskLogged = true;
            }
        } else {
            m_lowDiskLogged = false;
            QDir().mkpath(dir);
            v->saveOriginal(dir + QStringLiteral("/template%1.bmp")
                                      .arg(m_s.timers->now().toString(QStringLiteral("yyyyMMdd-hhmmss-zzz"))));
        }
    }

    if (v->resampleRequest(d)) {
        if (enabled(d)) {
            v->saveReTrainImage(d);
            QJsonObject o;
            o.insert(QStringLiteral("camera"), v->cameraId());
            o.insert(QStringLiteral("detect"), d);
            m_s.platform->syncTempList(o);
        }
        v->setResampleRequest(d, false);
        v->setPassed(true);
        v->setDetectHandled(d, true);
        bool left = false;
        for (CycleView* w : m_views)
            for (int dd = 0; dd < 8; ++dd) {
                if (!enabled(dd))
                    continue;
                if (mode == 2 && (dd >> 1) == sideFlag)
                    continue;
                if (w->resampleRequest(dd))
                    left = true;
            }
        if (!left) {
            StartDetect();
            if (!p.isNG1OK2)
                out(1, 1);
            if (p.isStopCutOutput4)
                out(4, 0);
            publish();
            CheckArea(false);
        }
        publish();
        return;
    }

    v->runRecogniser(d);
    const bool failed = !v->passed();
    const bool live = gSource == -1 || gSource == 1;
    const bool raises = (slot == 0 && !p.isNG0Pulse) || (slot == 1 && !p.isNG1Pulse);
    v->showFrame(v->isSimulated()
                 || (failed && live && p.isAlarmStopUpdate && !p.isNG1OK2 && raises));

    if (failed && !p.isNG1OK2) {
        if (mode == 3) {
            if (!(slot == 0 && p.isNG0Pulse))
                out(3, 1);
        } else if (slot == 0) {
            if (!p.isNG0NoCut && !p.isNG0Pulse && !p.isOK0NotStop) {
                out(2, 1);
                if (samplingState != 2 && !p.preCut && !p.isNG1CutT && !p.isSignalSeparation
                    && !p.isNG1Pulse)
                    out(1, 1);
            }
            if (!p.isNG0Pulse && recheckLeft[0] == 0)
                out(3, 1);
        } else if (slot == 1) {
            if (!p.isNG1Pulse && recheckLeft[1] == 0) {
                out(1, 1);
                out(3, 1);
            }
        }
    }
    // NG outputs of the failed ROIs of the judged product check (either side).
    if (failed && slot == 0 && p.isNG0Pulse) {
        const int n = qBound(0, v->roiCount(d), 100);
        for (int r = 0; r < n; ++r)
            if (!v->roiPassed(d, r))
                ngPulseOutput[v->roiNgOutput(d, r) & 3] = 1;
    }
    if (failed && imageState[camera][d] == 1 && recheckLeft[slot & 7] == 0)
        v->pushRecentNg(d, m_s.timers->now().toString(QStringLiteral("yyyy-MM-dd hh.mm.ss")));
    publish();
    if (live)
        v->repaint();
}

void MouldCycle::CheckNG(bool isClearNG)
{
    if (gFromTrain)
        return;
    Guard guard(this);
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    const int s = slotOf(curDetect) & 7;
    const int last = lastSlot();

    bool camFailed[8] = {};
    bool failed = false;
    for (int c = 0; c < m_views.size(); ++c) {
        camFailed[c] = !m_views[c]->passed();
        if (camFailed[c]) {
            failed = true;
            m_views[c]->startBlink();
        }
    }
    writeDetectResultToModbus();

    if (s == 1) {
        if (!failed && p.ignoreInput2Times)
            ignoredInput3 = 0;
        if (clearFlag)
            clearFlag = 0;
        else if (gisTempAlarm)
            failed = true;
    } else {
        clearFlag = 0;
    }

    bool showPass = false;
    bool counting = true;
    if (p.isNG1OK2) {
        if (!failed) {
            out(1, 0);
            out(2, 1);
            out(3, 0);
        } else {
            out(1, 1);
            out(2, 0);
            out(3, 1);
        }
        publish();
        if (p.pulse1 > 0)
            m_notAllowCloseTimer->start(p.pulse1 * 100);
        showPass = true;
    } else {
        bool alarm = false;
        if (mode == 3) {
            if (!failed) {
                const int o = outputOfSlot(outDetect);
                if (rowOfSlot(outDetect) >= 0) {
                    m_s.io->setOut(o, 0);
                    const int m = cutModeOfSlot(outDetect);
                    if ((m == 3 || m == 4) && p.pulse1 != 0) {
                        multiPulseArmed = 1;
                        multiPulseOutput = o;
                        m_multiOutputTimer->start(p.pulse1 * 100);
                    }
                }
                modeThreeNextForced();
                publish();
                if (screenState == 2)
                    clearAlarm(s);
                else
                    showPass = true;
            } else {
                if (cutModeOfSlot(outDetect) == 5)
                    m_s.io->setOut(outputOfSlot(outDetect), 1);
                alarm = true;
            }
        } else {
            if (!failed) {
                if (s == 0) {
                    if (p.isOK0NotStop) {
                        out(2, 1);
                        if (p.pulse0 > 0)
                            m_ejectPulseTimer->start(p.pulse0 * 100);
                    } else if (!p.isNG0NoCut && !p.isNG0Pulse) {
                        out(2, 0);
                    }
                } else if (s == 1) {
                    if (!gisReTrain && !p.isNG1Pulse)
                        out(1, 0);
                }
                recheckPending = 0;
                publish();
                if (screenState == 2)
                    clearAlarm(s);
                else
                    showPass = true;
            } else if (s == 0 && (p.isOK0NotStop || p.isNG0Pulse)) {
                if (p.isOK0NotStop && p.pulse0 > 0)
                    m_ejectPulseTimer->start(p.pulse0 * 100);
            } else if (s == 1 && p.isNG1Pulse) {
                // a pulse, no alarm
            } else {
                alarm = true;
            }
        }
        if (alarm && screenState != 2) {
            if (recheckLeft[s] > 0) {
                if (mode != 3)
                    recheckPending = 1;
            } else {
                raiseAlarm(s, camFailed);
            }
        }
    }

    // 9: pass screen
    if (showPass) {
        if (screenState != 2 && screenState != 3 && !m_s.ui->settingsVisible()) {
            screenState = 1;
            m_showTimer->start(2000);
            passShownDetect = curDetect;
            m_s.ui->repaint();
            if (p.isNG1OK2 && failed) {
                m_s.ui->setLed(6, 0);
                m_s.ui->setLed(7, 1);
            } else {
                m_s.ui->setLed(6, 1);
                m_s.ui->setLed(7, 0);
            }
        }
        if (!failed && s == 1 && mode != 3 && enabled(0) && p.isCloseCut && !p.isNG0NoCut
            && !p.isNG0Pulse) {
            out(2, 1);
            publish();
        }
    }

    // 10: counting
    // A detect counts once per cycle: clearing its alarm (auto clear, re-check
    // from the editor) judges it again, but the cycle was already counted
    // with its failure when the alarm was raised.
    if (detectJudged[s])
        counting = false;
    if (counting && !isClearNG && samplingState == 0 && !recheckPending) {
        if (p.isUseStatistics)
            AddStatistics();
        detectJudged[s] = 1;
        for (int c = 0; c < m_views.size(); ++c) {
            if (camFailed[c]) {
                cameraFailedInCycle[c] = 1;
                gFailNum[c].fetchAndAddOrdered(1);
            }
            gAllNum[c].fetchAndAddOrdered(1);
        }
        if (failed)
            gSyncNGNum.fetchAndAddOrdered(1);
        if (s == last) {
            bool any = false;
            for (int c = 0; c < m_views.size(); ++c) {
                if (cameraFailedInCycle[c]) {
                    gFailCycleNum[c].fetchAndAddOrdered(1);
                    any = true;
                }
                gAllCycleNum[c].fetchAndAddOrdered(1);
            }
            if (any)
                gSyncNGCycleNum.fetchAndAddOrdered(1);
            m_s.platform->finishPeriodRecord();
            CountWrite();
            writeStatisticsToModbus();
        }
    }

    // 11: pulses
    if (s == 0 && p.isNG0Pulse && failed) {
        for (int i = 0; i < 4; ++i)
            if (ngPulseOutput[i])
                out(5 + i, 1);
        if (!p.isNG0NoCut)
            out(2, 1);
        publish();
        if (p.pulse0 > 0)
            m_ngPulseTimer->start(p.pulse0 * 100);
        if (mode == 3) {
            const int nxt = nextTrigSlot(outDetect);
            const int cur = (outDetect >= 0 && outDetect < 8) ? p.detectTrigIn[outDetect] : -1;
            forcedDetect2 = (nxt >= 0 && cur >= 0 && p.detectTrigIn[nxt] == cur) ? cur : -1;
        }
    } else if (s == 1 && p.isNG1Pulse && failed && mode != 3) {
        out(1, 1);
        out(3, 1);
        publish();
        if (p.pulse1 > 0)
            m_notAllowCloseTimer->start(p.pulse1 * 100);
    } else if (!failed && mode != 3) {
        if (s == 1 && p.isClosePulse && p.pulse1 > 0)
            m_notAllowCloseTimer->start(p.pulse1 * 100);
        if (s == 0 && p.isThimblePulse && p.pulse0 > 0)
            m_notAllowEjectTimer->start(p.pulse0 * 100);
    }

    // 12: product alarm
    if (s == 1 && !failed && p.productAlarmCount != 0 && mode != 3) {
        if (samplingState == 0) {
            ++productPassCount;
            if (productPassCount >= p.productAlarmCount) {
                out(1, 1);
                out(3, 1);
                publish();
                productAlarmLatch = 1;
            }
        } else if (samplingState == 1) {
            productPassCount = 0;
        }
    }

    // 13: image hand-over
    handOverImages(s, recheckLeft[s] > 0);

    // 14
    if (samplingState == 2 && !failed)
        samplingState = 0;
    // 15
    m_s.platform->alarmFinishTiming();
}

void MouldCycle::modeThreeNextForced()
{
    const WizardPara& p = *gpWPara;
    const int cur = (outDetect >= 0 && outDetect < 8) ? p.detectTrigIn[outDetect] : -1;
    const int nxt = nextTrigSlot(outDetect);
    if (nxt >= 0 && cur >= 0 && p.detectTrigIn[nxt] == cur) {
        forcedDetect2 = cur;
        forcedInput = -1;
    } else {
        forcedDetect2 = -1;
        if (forcedInput != -1) {
            forcedDetect2 = forcedInput;
            forcedInput = -1;
        }
    }
}

void MouldCycle::raiseAlarm(int s, bool camFailed[8])
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    if (p.isTrigContinue == 1 && p.sysUsage == 1)
        for (CycleView* v : m_views) {
            v->setTriggerMode(1);
            v->setSoftTrigger(true);
        }
    m_s.platform->alarmStartTiming(curDetect);
    if (safeDoorRun && mode != 3) {
        out(1, 1);
        publish();
    }
    if (m_s.ui->displayOff()) {
        m_s.ui->lcdOn();
        if (p.pydNum > 0)
            m_s.ui->restartBacklight(p.pydNum * 1000);
    }
    // 0 always means "no alarm": every mode reports the detect from 1.
    m_s.regs->write(1, static_cast<unsigned short>(mode == 3 ? curDetect + 1 : s + 1));
    SetStopDetect();
    screenState = 2;
    m_s.ui->alarmLayout();
    m_s.ui->editorReset(false);
    recheckPending = 0;
    m_s.ui->setLed(6, 0);
    m_s.ui->setLed(7, 1);
    if (p.isNGAlarmPulse1 && s == 1) {
        out(4, 1);
        publish();
        if (p.pulse3 > 0)
            m_autoClearTimer->start(p.pulse3 * 100);
    }
    QString text;
    for (int c = 0; c < m_views.size(); ++c)
        if (camFailed[c])
            text += lanStr(151).arg(c + 1);
    text.chop(1);
    text += lanStr(152);
    record(text, QStringLiteral("run"));
}

void MouldCycle::clearAlarm(int s)
{
    const WizardPara& p = *gpWPara;
    const int mode = p.sysFun;
    if (s == 0 && p.isNG0Pulse)
        return;
    if (p.isTrigContinue == 1 && p.sysUsage == 1) {
        for (CycleView* v : m_views) {
            v->setTriggerMode(2);
            v->setSoftTrigger(false);
        }
        qInfo() << "解除警报";
    }
    // An alarm cleared by the operator must not be cleared a second time by
    // its automatic clearing in the middle of a later cycle.
    m_autoClearTimer->stop();
    m_s.platform->setAlarmCleared();
    m_s.regs->write(1, 0);
    m_s.ui->editorRestart();
    if (mode == 3) {
        out(3, 0);
    } else if (s == 0) {
        out(2, 0);
        out(3, 0);
    } else if (s == 1) {
        out(1, 0);
        out(3, 0);
    }
    publish();
    screenState = 0;
    ResetRun();
    runState = 1;
    if (mode == 0 && s == 0 && !p.isHalfAuto) {
        forcedInput = 1;
        forcedNormalDetect = 1;
    }
}

void MouldCycle::handOverImages(int s, bool recheckLeftNow)
{
    const WizardPara& p = *gpWPara;
    const int d = curDetect;
    if (d < 0 || d >= 8)
        return;
    for (int c = 0; c < m_views.size(); ++c) {
        CycleView* v = m_views[c];
        int& st = imageState[c][d];
        const bool ok = v->passed();
        if (st == 1) {
            if (ok) {
                if (p.numPicOK > 0) {
                    st = 2;
                    v->saveFailImage(d, 1);
                } else {
                    st = 0;
                }
            } else if (p.numPicNG <= 0) {
                st = 0;
            } else if (!recheckLeftNow) {
                st = ((s == 0 && p.isNG0Pulse) || (s == 1 && p.isNG1Pulse) || p.isNG1OK2) ? 9 : 3;
                v->saveFailImage(d, 0);
            }
        } else if (st >= 4 && st <= 6) {
            m_s.platform->addClearMethod(c, st);
            v->updateFailImage(d, 0);
            st = 9;
        } else if (st == 7) {
            if (!ok) {
                st = 3;
            } else {
                v->updateFailImage(d, 0);
                st = 8;
                v->saveFailImage(d, 1);
                v->updateFailImage(d, 1);
                st = 10;
            }
        }
    }
    for (int c = 0; c < m_views.size(); ++c)
        for (int dd = 0; dd < 8; ++dd) {
            int& st = imageState[c][dd];
            if (st == 2 || st == 9 || st == 10) {
                m_s.images->setPending(c, dd, st == 2 || st == 10, st == 9 || st == 10);
                st = 0;
            }
        }
}

void MouldCycle::ReCheck()
{
    Guard guard(this);
    const WizardPara& p = *gpWPara;
    m_recheckTimer->stop();
    const int d = slotOf(curDetect) & 7;
    const int last = lastSlot();
    detectMask[d] = 0;
    if (d == last && (p.preCut == 0 || recheckLeft[d] == 0))
        out(1, 1);
    else if (d == 0 && !p.isNG0NoCut)
        out(2, 1);
    publish();
    if (enabled(curDetect)) {
        for (int c = 0; c < m_views.size(); ++c)
            detectMask[d] |= 1 << c;
        const int detect = curDetect;
        for (int c = 0; c < m_views.size(); ++c)
            RunAlgorithm(c, detect);
    }
    CheckNG(false);
}

void MouldCycle::SlotClearNGAlarm()
{
    m_autoClearTimer->stop();
    m_s.ui->editorSaveData();
    gSource = -1;
    ResetRun();
    if (curDetect >= 0 && curDetect < 8)
        for (int c = 0; c < m_views.size(); ++c)
            if (imageState[c][curDetect] == 3)
                imageState[c][curDetect] = 4;
    clearFlag = 1;
    CheckNG(false);
    record(lanStr(103), QStringLiteral("run"));
}

void MouldCycle::CheckTemp()
{
    if (gisTempAlarm) {
        out(3, 1);
        m_resetAlarmTimer->start(1000);
    }
}

void MouldCycle::SlotResetAlarm()
{
    if (screenState != 2)
        out(3, 0);
    m_resetAlarmTimer->stop();
}

void MouldCycle::CheckArea(bool)
{
    if (m_s.ui->settingsVisible())
        m_s.ui->hideSettings();
    if (m_s.perms->login(gpWPara->isPswUsed ? 0x204 : 0)) {
        m_showTimer->stop();
        screenState = 3;
        m_s.ui->hideButtonBar();
        m_s.ui->editorReset(false);
        gFromTrain = 1;
    } else {
        runState = 1;
    }
}

// ============================================================ pulses

void MouldCycle::OutTimerOutNG()
{
    m_ngPulseTimer->stop();
    if (!gpWPara->isNG0NoCut)
        out(2, 0);
    for (int o = 5; o <= 8; ++o)
        out(o, 0);
    publish();
}

void MouldCycle::OutTimerNotAllowClose()
{
    m_notAllowCloseTimer->stop();
    const WizardPara& p = *gpWPara;
    if (p.isNG1OK2) {
        out(1, 0);
        out(2, 0);
        out(3, 0);
        publish();
    } else if (p.isNG1Pulse) {
        out(1, 0);
        out(3, 0);
        publish();
    } else if (runState != 3) {
        out(1, 1);
        publish();
    }
}

void MouldCycle::OutTimerNotAllowThimble()
{
    m_notAllowEjectTimer->stop();
    if (gpWPara->isNG1OK2) {
        out(1, 0);
        out(2, 0);
    } else if (runState != 3) {
        out(2, 1);
    }
    publish();
}

void MouldCycle::OutTimerSysFunc4Output()
{
    m_multiOutputTimer->stop();
    if (gpWPara->sysFun != 3)
        return;
    if (multiPulseArmed && multiPulseOutput != -1) {
        m_s.io->setOut(multiPulseOutput, 1);
        publish();
        multiPulseArmed = 0;
        multiPulseOutput = -1;
    }
}

void MouldCycle::OutTimerReserveOutput()
{
    m_reserveOutputTimer->stop();
    out(4, 0);
    publish();
}

void MouldCycle::SlotTimerDelayOutput3()
{
    m_delayOutput5Timer->stop();
    out(5, 1);
    publish();
}

void MouldCycle::ResetRun()
{
    for (CycleView* v : m_views)
        v->resetResults();
    std::fill(std::begin(remainingDelay), std::end(remainingDelay), 0.0f);
    writeDetectResultToModbus();
}

void MouldCycle::mulitOutputInit()
{
    if (gpWPara->sysFun != 3)
        return;
    for (int i = 0; i < gDNum && i < 8; ++i) {
        const int row = rowOfSlot(i);
        if (row < 0)
            continue; // a slot without a driving row switches nothing
        const int m = gpWPara->CutOutputMode[row];
        for (int j = i; j < gDNum && j < 8; ++j) {
            const int rj = rowOfSlot(j);
            if (rj < 0)
                continue;
            if (m == 4 || (m == 3 && rj == row))
                m_s.io->setOut(outputOfSlot(j), 1);
        }
    }
}

// ============================================================ counters and registers

void MouldCycle::CountRead()
{
    for (int i = 0; i < 8; ++i) {
        gAllNum[i].storeRelease(0);
        gFailNum[i].storeRelease(0);
        gAllCycleNum[i].storeRelease(0);
        gFailCycleNum[i].storeRelease(0);
    }
    gSyncNGNum.storeRelease(0);
    gSyncNGCycleNum.storeRelease(0);
    QDir().mkpath(QFileInfo(m_countFile).absolutePath());
    QSettings ini(m_countFile, QSettings::IniFormat);
    auto readList = [&ini](const char* key, QAtomicInt* dst) {
        const QStringList l = ini.value(QLatin1String(key)).toStringList();
        for (int k = 0; k < l.size() && k < 8; ++k) {
            bool ok = false;
            const qlonglong v = l[k].trimmed().toLongLong(&ok);
            dst[k].storeRelease((ok && v >= 0 && v <= 100000000) ? static_cast<int>(v) : 0);
        }
    };
    readList("list_allnum", gAllNum);
    readList("list_failnum", gFailNum);
    readList("list_allcyclenum", gAllCycleNum);
    readList("list_failcyclenum", gFailCycleNum);
    gSyncNGNum.storeRelease(ini.value(QStringLiteral("gSyncNGNum"), 0).toInt());
    gSyncNGCycleNum.storeRelease(ini.value(QStringLiteral("gSyncNGcycleNum"), 0).toInt());
}

void MouldCycle::CountWrite()
{
    auto list = [](QAtomicInt* src) {
        QStringList l;
        for (int k = 0; k < 8; ++k)
            l << QString::number(src[k].loadAcquire());
        return l;
    };
    {
        QDir().mkpath(QFileInfo(m_countFile).absolutePath());
        QSettings ini(m_countFile, QSettings::IniFormat);
        ini.setValue(QStringLiteral("list_allnum"), list(gAllNum));
        ini.setValue(QStringLiteral("list_failnum"), list(gFailNum));
        ini.setValue(QStringLiteral("gSyncNGNum"), gSyncNGNum.loadAcquire());
        ini.setValue(QStringLiteral("list_allcyclenum"), list(gAllCycleNum));
        ini.setValue(QStringLiteral("list_failcyclenum"), list(gFailCycleNum));
        ini.setValue(QStringLiteral("gSyncNGcycleNum"), gSyncNGCycleNum.loadAcquire());
        ini.sync();
        if (ini.status() != QSettings::NoError)
            qWarning() << "count.ini cannot be written:" << m_countFile;
    }
    // The counters must survive a power cut right after the cycle.
    QFile f(m_countFile);
    if (f.open(QIODevice::ReadOnly)) {
        ::fsync(f.handle());
        f.close();
    }
}

void MouldCycle::AddStatistics()
{
    QList<bool> ok;
    for (CycleView* v : m_views)
        ok << v->passed();
    const int hour = m_s.timers->now().time().hour();
    const bool lastDetect = slotOf(curDetect) == lastSlot();
    emit sendRecord(curDetect, hour, ok, lastDetect);
    m_s.stats->addRecord(curDetect, hour, ok, lastDetect);
}

namespace {
void write32(CycleRegisters* regs, int reg, qint64 v)
{
    const quint32 u = static_cast<quint32>(v);
    regs->write(reg, static_cast<unsigned short>(u >> 16));
    regs->write(reg + 1, static_cast<unsigned short>(u & 0xFFFF));
}
} // namespace

void MouldCycle::writeStatisticsToModbus()
{
    for (int i = 0; i < m_views.size(); ++i) {
        const int all = gAllCycleNum[i].loadAcquire();
        const int fail = gFailCycleNum[i].loadAcquire();
        write32(m_s.regs, 56 + 6 * i, all);
        write32(m_s.regs, 58 + 6 * i, fail);
        write32(m_s.regs, 60 + 6 * i, static_cast<qint64>(all) - fail);
    }
    int maxAll = 0;
    for (int i = 0; i < 8; ++i)
        maxAll = qMax(maxAll, gAllCycleNum[i].loadAcquire());
    const int ng = gSyncNGCycleNum.loadAcquire();
    write32(m_s.regs, 50, maxAll);
    write32(m_s.regs, 52, ng);
    write32(m_s.regs, 54, static_cast<qint64>(maxAll) - ng);
}

void MouldCycle::writeDetectResultToModbus()
{
    bool all = true, allRois = true, aux = true;
    const int d = (curDetect >= 0 && curDetect < 8) ? curDetect : 0;
    for (int i = 0; i < m_views.size(); ++i) {
        CycleView* v = m_views[i];
        m_s.regs->write(153 + 3 * i, v->passed() ? 1 : 2);
        m_s.regs->write(154 + 3 * i, v->allRoisPassed() ? 1 : 2);
        m_s.regs->write(155 + 3 * i, v->auxPassed() ? 1 : 2);
        all = all && v->passed();
        allRois = allRois && v->allRoisPassed();
        aux = aux && v->auxPassed();
        const int n = qBound(0, v->roiCount(d), 100);
        for (int j = 0; j < n; ++j)
            m_s.regs->write(250 + 50 * i + j, v->roiPassed(d, j) ? 1 : 2);
        for (int j = n; j < 50; ++j)
            m_s.regs->write(250 + 50 * i + j, 0);
    }
    m_s.regs->write(150, all ? 1 : 2);
    m_s.regs->write(151, allRois ? 1 : 2);
    m_s.regs->write(152, aux ? 1 : 2);
}

void MouldCycle::onOutputChange(int mask)
{
    for (int i = 0; i < 8; ++i)
        m_s.regs->write(10 + i, (mask >> i) & 1);
}

void MouldCycle::SlotModbusDataChange(const QList<int>& indexes, const QString& peer)
{
    qInfo() << "SlotModbusDataChange";
    const QString from = peer.isEmpty() ? QStringLiteral("Modbus") : QStringLiteral("Modbus ") + peer;
    if (!m_s.io->ready()) {
        qWarning() << "Modbus write before start-up has finished is ignored" << indexes;
        return;
    }
    bool inputChanged = false;
    QStringList inputRecords;
    for (int idx : indexes) {
        if (idx == 0) {
            qInfo() << "clear count";
            for (int i = 0; i < 8; ++i) {
                gAllNum[i].storeRelease(0);
                gFailNum[i].storeRelease(0);
                gAllCycleNum[i].storeRelease(0);
                gFailCycleNum[i].storeRelease(0);
            }
            gSyncNGNum.storeRelease(0);
            gSyncNGCycleNum.storeRelease(0);
            writeStatisticsToModbus();
            record(lanStr(255) + QStringLiteral(" (") + from + QLatin1Char(')'), QStringLiteral("operate"));
            CountWrite();
        } else if (idx == 1) {
            qInfo() << "change paramgroup";
            const int n = m_s.regs->readWritten(1);
            if (n == gpWPara->curGroupIndex) {
                qInfo() << "paramgroup index is same" << ", index is" << n;
                continue;
            }
            switchGroup(n, from);
        } else if (idx >= 10 && idx <= 19) {
            const int value = m_s.regs->readWritten(idx);
            qInfo() << "inputIndex" << idx - 10 << ", value" << value;
            m_s.io->setVirtualInput(idx - 10, value != 0);
            inputRecords << QStringLiteral("Modbus input %1 = %2 (%3)").arg(idx - 9).arg(value ? 1 : 0).arg(from);
            inputChanged = true;
        }
    }
    // The next board poll replaces the input word: the pass must see the
    // virtual inputs before anything slow (the records) runs.
    if (inputChanged)
        m_s.io->inputsChanged();
    for (const QString& text : qAsConst(inputRecords))
        record(text, QStringLiteral("operate"));
}

namespace {
bool copyTree(const QString& from, const QString& to)
{
    QDir src(from);
    if (!src.exists())
        return false;
    bool ok = true;
    QDir().mkpath(to);
    const QFileInfoList entries =
        src.entryInfoList(QDir::Dirs | QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    for (const QFileInfo& fi : entries) {
        const QString target = to + QLatin1Char('/') + fi.fileName();
        if (fi.isSymLink())
            continue;
        if (fi.isDir()) {
            ok = copyTree(fi.filePath(), target) && ok;
        } else {
            QFile::remove(target);
            ok = QFile::copy(fi.filePath(), target) && ok;
        }
    }
    return ok;
}
} // namespace

void MouldCycle::switchGroup(int n, const QString& from)
{
    QDir groups(m_paraGroupDir);
    const QStringList names = groups.entryList(QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    if (n < 0 || n >= names.size()) {
        qWarning() << "Modbus: no parameter group with index" << n << "- ignored";
        return;
    }
    const QString name = names[n];
    const QString groupPath = groups.filePath(name);
    if (!QFileInfo(groupPath + QStringLiteral("/PARAM.db")).isFile()) {
        qWarning() << "Modbus: parameter group" << name << "holds no PARAM.db - ignored";
        return;
    }
    gpWPara->curGroupIndex = n;
    gpWPara->SaveAddFile();
    const QString restored = lanStr(286).contains(QLatin1String("%1"))
                                 ? lanStr(286).arg(name)
                                 : lanStr(286) + QLatin1Char(' ') + name;
    record(restored + QStringLiteral(" (") + from + QLatin1Char(')'), QStringLiteral("operate"));
    m_s.ui->flushAll();
    CountWrite();
    m_s.records->releaseDB();
    for (int c = 1; c <= m_views.size(); ++c)
        for (int d = 1; d <= gDNum; ++d)
            QDir(QStringLiteral("cammer%1%2").arg(c).arg(d)).removeRecursively();
    if (!copyTree(groupPath, QDir::currentPath()))
        qWarning() << "Modbus: copying parameter group" << name << "was incomplete";
    CommandRunner::instance()->run(QStringLiteral("sync"), {}, 30000);
    CommandRunner::instance()->run(QStringLiteral("reboot"), {}, 30000);
}

// ============================================================ run control

void MouldCycle::StartDetect()
{
    const WizardPara& p = *gpWPara;
    m_s.io->resetAllOut();
    if (p.isCloseCut)
        out(2, 1);
    if (p.isClosePulse && p.pulse1 > 0)
        out(1, 1);
    if (p.isThimblePulse && p.pulse0 > 0)
        out(2, 1);
    mulitOutputInit();
    publish();
    screenState = 0;
    recheckPending = 0;
    std::fill(std::begin(recheckLeft), std::end(recheckLeft), 0);
    ResetRun();
    runState = 1;
    ignoredInput3 = 0;
    m_s.ui->setStartStopText(lanStr(127));
}

void MouldCycle::SetStopDetect()
{
    const int mode = gpWPara->sysFun;
    if (mode == 0)
        detectMask[curDetect != 0 ? 1 : 0] = 0;
    else if (mode == 1 || mode == 2)
        detectMask[curDetect & 1] = 0;
    for (int k = 0; k < 8; ++k) {
        if (m_delayTimers[k]->isActive()) {
            m_delayTimers[k]->stop();
            remainingDelay[k] = 0;
        }
    }
    runState = 3;
}

void MouldCycle::StopDetect()
{
    const WizardPara& p = *gpWPara;
    m_s.platform->clearOpenRecords();
    m_s.io->resetAllOut();
    if (p.isCloseAllow == 1)
        out(1, 1);
    if (p.isStopNoEjector == 1)
        out(2, 1);
    publish();
    m_delayOutput5Timer->stop();
    for (CycleView* v : m_views) {
        for (int d = 0; d < 8; ++d)
            v->setResampleRequest(d, false);
        v->setDetectState(1);
    }
    std::fill(std::begin(trigFlag), std::end(trigFlag), 0);
    for (auto& t : m_debounce)
        t->stop();
    if (p.sysFun == 3) {
        std::fill(std::begin(detectMask), std::end(detectMask), 0);
        curDetect = gDNum - 1;
        outDetect = gDNum - 1;
    }
    SetStopDetect();
    m_s.ui->setStartStopText(lanStr(136));
}

void MouldCycle::SlotStartStop()
{
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    const WizardPara& p = *gpWPara;
    if (runState == 3) {
        m_s.regs->write(0, 1);
        startCounter = 0;
        StartDetect();
        record(lanStr(142), QStringLiteral("operate"));
        m_s.ui->setLed(4, 1);
        if (p.isStopCutOutput4)
            out(4, 0);
        publish();
        m_s.ui->repaint();
        return;
    }
    if (!m_s.perms->login(p.isPswUsed ? 0x802 : 0))
        return;
    if (!m_s.ui->ask(lanStr(140)))
        return;
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    m_s.regs->write(0, 0);
    StopDetect();
    record(lanStr(141), QStringLiteral("operate"));
    m_s.ui->setLed(4, 0);
    if (gpWPara->isStopCutOutput4)
        out(4, 1);
    publish();
    m_s.ui->repaint();
}

void MouldCycle::LostCamera()
{
    qInfo() << "lsotCamera";
    if (runState != 3) {
        out(1, 1);
        publish();
    }
    if (gpWPara->isCameraDisconnect)
        m_s.ui->showLostCameraBox();
    else
        m_s.ui->showMessage(lanStr(39), false);
    m_s.ui->repaint();
}

void MouldCycle::CameraRestart()
{
    for (CycleView* v : m_views)
        if (!v->linkUp())
            v->reconnect();
    if (CameraCheck())
        m_s.ui->hideMessage();
}

void MouldCycle::CameraChangeTrig()
{
    gpWPara->sysUsage = 1 - gpWPara->sysUsage;
    m_s.ui->setCaptureModeText();
    for (CycleView* v : m_views)
        v->setContinuous(gpWPara->sysUsage != 0);
}

void MouldCycle::SlotManualTrig(int detect)
{
    if (m_s.ui->settingsVisible() || m_s.ui->editorVisible())
        return;
    if (detect < 0 || detect >= 8)
        return;
    const int mode = gpWPara->sysFun;
    if (!enabled(detect)) {
        m_s.ui->showMessage(QStringLiteral("提示：该次检测没有启用！"), true);
        return;
    }
    if (mode == 1 || mode == 2) {
        const int in1 = m_s.io->inState(0), in4 = m_s.io->inState(3);
        const QString hint = QStringLiteral("提示：当前为%1状态,无法抓拍%2！");
        if (!in1 && in4 && (detect == 0 || detect == 1)) {
            m_s.ui->showMessage(hint.arg(QStringLiteral("右模"), QStringLiteral("左模")), true);
            return;
        }
        if (in1 && !in4 && (detect == 2 || detect == 3)) {
            m_s.ui->showMessage(hint.arg(QStringLiteral("左模"), QStringLiteral("右模")), true);
            return;
        }
    }
    deferredDetect = detect;
    for (CycleView* v : m_views) {
        for (int d = 0; d < 8; ++d)
            v->setDetectHandled(d, false);
        v->manualUpdateImage();
    }
}
