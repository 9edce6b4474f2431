// Construction of the mould cycle, the defaults of its services and the
// helpers the topic files share.

#include "mouldcycle.h"

#include "originalpictures.h"
#include "parametermanager.h"
#include "wizardpara.h"

#include <QDir>
#include <QElapsedTimer>
#include <QTimer>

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
    bool inputBit(int) override { return false; }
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

void CycleRegisters::writeRange(int start, const QVector<unsigned short>& values)
{
    for (int i = 0; i < values.size(); ++i)
        write(start + i, values[i]);
}

void CycleRecords::postRecord(const QString& text, const QString& type)
{
    ParameterManager::getInstance()->PostRunRecord({text}, type);
}

void CycleRecords::postRecordWhen(const QString& text, const QString& type, std::shared_ptr<RecordGate> gate)
{
    ParameterManager::getInstance()->PostRunRecordWhen({text}, type, std::move(gate));
}

void CycleRecords::releaseDB()
{
    ParameterManager::getInstance()->releaseDB();
}

qint64 CycleImages::freeBytes(const QString& path) const
{
    return OriginalPictures::instance().freeBytes(path);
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

MouldCycle::Guard::Guard(MouldCycle* c) : m_c(c)
{
    ++m_c->m_depth;
}

MouldCycle::Guard::~Guard()
{
    if (--m_c->m_depth == 0 && m_c->m_passDeferred) {
        m_c->m_passDeferred = false;
        m_c->m_pollTimer->start(0);
    }
}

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
    // On Qt's timers the GUI thread goes on while the cameras are judged and
    // the counter file is synced; a virtual clock (tests) has no event loop to
    // come back through, so there both end within the same instant.
    const bool qtTimers = m_ownTimers || dynamic_cast<QtCycleTimerService*>(m_s.timers);
    if (!m_s.judge) {
        m_ownJudge.reset(new ParallelJudge(qtTimers));
        m_s.judge = m_ownJudge.get();
    }
    makeCountWriter(qtTimers);
    makeGateOutlets();
    m_registers.setRegisters(m_s.regs);
    m_counts.setPath(QDir::currentPath() + QStringLiteral("/cnt_net/workspace/count.ini"));
    createTimers();

    deferredDetect = gDNum;
    outDetect = gDNum - 1;
    if (gpWPara && (gpWPara->sysFun == 1 || gpWPara->sysFun == 2))
        sideFlag = gpWPara->isLeftR == 1 ? 0 : 1;
    curDetect = startingDetect();
}

// The detect the cycle stands at before any trigger moved it: the cavity
// check when the product check is off, the right side's when only that side
// is in use, the first slot in the multi-output mode.
int MouldCycle::startingDetect() const
{
    if (!gpWPara)
        return 0;
    const WizardPara& p = *gpWPara;
    if (p.sysFun == 3)
        return 0;
    int d = p.isUse0 != 1 ? 1 : 0;
    if ((p.sysFun == 1 || p.sysFun == 2) && p.isLeftR == 1)
        d += 2;
    return d;
}

// Counts not yet handed over go to the writer, which writes them before it
// goes. Reports still waiting go unsent: nothing is left to send them to.
// The companion's store outlives the cycle and learns what is on the disk.
MouldCycle::~MouldCycle()
{
    if (m_countsToPost)
        handCountsOver();
    const CountWriter::Written last = m_countWriter->drain(CountWriter::kStopWaitMs);
    m_countWriter->setWrittenHandler(nullptr);
    m_countWriter->setRefusedHandler(nullptr);
    m_gate.end(last.turn);
    // A clear on the disk is told so. One still on its way is told nothing:
    // the writer may still write it (it writes what waits before it goes).
    if (m_clear && m_clear->turn && m_clear->turn <= last.turn)
        clearLanded(*m_clear);
    m_clear.reset();
    noteClearOnItsWay();
    s_clearLanded.store(false);
    m_writeLog.reportAll();
}

void MouldCycle::createTimers()
{
    CycleTimerService* t = m_s.timers;
    m_pollTimer = t->createTimer([this] { Run(); }, true);
    for (int j = 0; j < 8; ++j) {
        m_debounce[j] = t->createTimer([this, j] { onDebounce(j); }, true);
        m_delayTimers[j] = t->createTimer([this, j] { TimerUp(j); }, false);
    }
    m_safeDoorTimer = t->createTimer([this] { onSafeDoorTimer(); }, true);
    m_noInputTimer = t->createTimer([this] { InCheck(); }, false);
    m_recheckTimer = t->createTimer([this] { ReCheck(); }, true);
    m_showTimer = t->createTimer([this] { endPassScreen(); }, true);
    m_autoClearTimer = t->createTimer([this] { SlotClearNGAlarm(); }, true);
    m_ngPulseTimer = t->createTimer([this] { OutTimerOutNG(); }, true);
    m_notAllowCloseTimer = t->createTimer([this] { OutTimerNotAllowClose(); }, true);
    m_notAllowEjectTimer = t->createTimer([this] { OutTimerNotAllowThimble(); }, true);
    m_multiOutputTimer = t->createTimer([this] { OutTimerSysFunc4Output(); }, true);
    m_ejectPulseTimer = t->createTimer([this] { endEjectPulse(); }, true);
    m_reserveOutputTimer = t->createTimer([this] { OutTimerReserveOutput(); }, true);
    m_delayOutput5Timer = t->createTimer([this] { SlotTimerDelayOutput3(); }, true);
    m_tempTimer = t->createTimer([this] { CheckTemp(); }, false);
    m_resetAlarmTimer = t->createTimer([this] { SlotResetAlarm(); }, true);
    m_writeBoundTimer = new QTimer(this);
    m_writeBoundTimer->setSingleShot(true);
    connect(m_writeBoundTimer, &QTimer::timeout, this, [this] { m_gate.writeOverdue(); });
    m_clearBoundTimer = new QTimer(this);
    m_clearBoundTimer->setSingleShot(true);
    m_clearBoundTimer->setTimerType(Qt::PreciseTimer);
    connect(m_clearBoundTimer, &QTimer::timeout, this, [this] { clearOverdue(); });
    m_countReadTimer = new QTimer(this);
    connect(m_countReadTimer, &QTimer::timeout, this, [this] { CountRead(); });
    m_writeLogTimer = new QTimer(this);
    m_writeLogTimer->setSingleShot(true);
    connect(m_writeLogTimer, &QTimer::timeout, this, [this] { reportClientWrites(); });
}

void MouldCycle::setViews(const QList<CycleView*>& views)
{
    m_views = views.mid(0, 8);
}

void MouldCycle::setCountFile(const QString& path)
{
    m_counts.setPath(path);
}

void MouldCycle::start()
{
    CountRead();
    m_registers.writeRunState(true);
    m_registers.writeGroup(gpWPara->curGroupIndex);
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

int MouldCycle::triggerSharedWithNextSlot() const
{
    const WizardPara& p = *gpWPara;
    const int cur = (outDetect >= 0 && outDetect < 8) ? p.detectTrigIn[outDetect] : -1;
    const int next = nextTrigSlot(outDetect);
    return (next >= 0 && cur >= 0 && p.detectTrigIn[next] == cur) ? cur : -1;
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
    m_s.records->postRecord(text, type);
}

void MouldCycle::requestPass(int ms)
{
    m_pollTimer->start(ms);
}

bool MouldCycle::deferWhileJudging(std::function<void()> fn)
{
    if (!m_judging)
        return false;
    m_afterJudgement.push_back(std::move(fn));
    return true;
}

void MouldCycle::whenJudged(std::function<void()> fn)
{
    if (!deferWhileJudging(fn))
        fn();
}

// What waited for the decision, in the order it came; a new judgement that one
// of them starts makes the rest wait again.
void MouldCycle::runDeferred()
{
    while (!m_judging && !m_afterJudgement.empty()) {
        std::function<void()> fn = std::move(m_afterJudgement.front());
        m_afterJudgement.pop_front();
        fn();
    }
}

int MouldCycle::realyDetect(int slot) const
{
    const int mode = gpWPara->sysFun;
    return (mode == 1 || mode == 2) ? (slot & 1) : slot;
}

bool MouldCycle::CameraCheck() const
{
    for (CycleView* v : m_views)
        if (!v->linkUp())
            return false;
    return true;
}
