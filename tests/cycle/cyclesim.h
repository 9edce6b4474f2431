#pragma once
// A headless mould cycle on a virtual clock: fake views with scripted
// verdicts, a fake I/O port that publishes like the real one (only changed
// masks, the 1 ms pass after a published change), register banks, and
// recorders for the records, the platform link and the window.

#include "countwriter.h"
#include "cycleports.h"
#include "fixtureglobals.h"
#include "recordqueue.h"
#include "wizardpara.h"

#include <QCoreApplication>
#include <QMap>
#include <QMutex>
#include <QMutexLocker>
#include <QThread>
#include <QPair>
#include <QSemaphore>
#include <QSet>
#include <QStringList>
#include <QVector>

#include <algorithm>
#include <chrono>
#include <deque>
#include <memory>
#include <vector>

// ---------------------------------------------------------------- virtual clock
class VirtualClock : public CycleTimerService
{
public:
    struct Timer : CycleTimer
    {
        VirtualClock* clock = nullptr;
        std::function<void()> fn;
        bool single = true;
        bool active = false;
        qint64 due = 0;
        int interval = 0;
        quint64 seq = 0;
        ~Timer() override { clock->m_timers.removeAll(this); }
        void start(int ms) override
        {
            interval = qMax(0, ms);
            due = clock->m_now + interval;
            active = true;
            seq = ++clock->m_seq;
        }
        void stop() override { active = false; }
        bool isActive() const override { return active; }
    };

    std::unique_ptr<CycleTimer> createTimer(std::function<void()> fn, bool singleShot) override
    {
        auto* t = new Timer;
        t->clock = this;
        t->fn = std::move(fn);
        t->single = singleShot;
        m_timers << t;
        return std::unique_ptr<CycleTimer>(t);
    }
    qint64 monotonicMs() const override { return m_now; }
    QDateTime now() const override { return m_epoch.addMSecs(m_now); }

    // Runs every timer due up to now + ms in time order.
    void advance(qint64 ms)
    {
        const qint64 target = m_now + ms;
        for (;;) {
            Timer* next = nullptr;
            for (Timer* t : m_timers)
                if (t->active && t->due <= target
                    && (!next || t->due < next->due || (t->due == next->due && t->seq < next->seq)))
                    next = t;
            if (!next)
                break;
            // A timer callback may advance the clock itself (a modal box's
            // event loop): time never runs backwards.
            m_now = qMax(m_now, next->due);
            if (next->single) {
                next->active = false;
            } else {
                next->due += qMax(1, next->interval);
                next->seq = ++m_seq;
            }
            next->fn();
        }
        m_now = qMax(m_now, target);
    }
    void advanceTo(qint64 t)
    {
        if (t > m_now)
            advance(t - m_now);
        else
            advance(0);
    }
    qint64 nowMs() const { return m_now; }

    QList<Timer*> m_timers;
    qint64 m_now = 0;
    quint64 m_seq = 0;
    QDateTime m_epoch = QDateTime(QDate(2026, 3, 2), QTime(8, 0));
};

// ---------------------------------------------------------------- fake view
// The pull steps of every view of a rig, in the order they ran, each with
// the thread it ran on: "b2" begin, "g2" grab returning, "e2" end of camera
// 2, "u2" a whole pull on the engine's thread, "l2" its link looked at.
struct PullLog
{
    QMutex mutex;
    QStringList steps;
    QSet<QThread*> grabThreads;
    void add(const char* step, int camera)
    {
        QMutexLocker lock(&mutex);
        steps << QString::fromLatin1(step) + QString::number(camera);
        if (*step == 'g')
            grabThreads.insert(QThread::currentThread());
    }
};

class FakeView : public CycleView
{
public:
    explicit FakeView(int id) : m_id(id) { resetResults(); }
    int cameraId() const override { return m_id; }
    bool updateImage() override
    {
        ++grabs;
        if (pullLog)
            pullLog->add("u", m_id);
        return newFrames;
    }
    bool grabbableOffThread() const override { return grabbable; }
    bool beginPull() override
    {
        if (pullLog)
            pullLog->add("b", m_id);
        return true;
    }
    // Copies a frame's worth of bytes, so that a grab takes a while.
    bool grabPulled() override
    {
        ++grabs;
        frame.assign(size_t(1) << 22, static_cast<unsigned char>(grabs));
        if (pullLog)
            pullLog->add("g", m_id);
        return newFrames;
    }
    void endPull(bool fresh) override
    {
        if (pullLog)
            pullLog->add(fresh ? "e" : "s", m_id);
    }
    void manualUpdateImage() override { ++manualGrabs; }
    bool linkUp() const override
    {
        if (pullLog)
            pullLog->add("l", m_id);
        return up;
    }
    bool isSimulated() const override { return true; }
    bool isColour() const override { return false; }
    bool passed() const override { return m_passed; }
    void setPassed(bool on) override { m_passed = on; }
    bool allRoisPassed() const override { return m_allRois; }
    bool auxPassed() const override { return true; }
    int roiCount(int d) const override { return rois[d]; }
    bool roiPassed(int d, int r) const override { return roiOk[d][r]; }
    int roiNgOutput(int, int r) const override { return ngGroup[r]; }
    void resetResults() override
    {
        m_passed = m_allRois = true;
        for (auto& row : roiOk)
            std::fill(std::begin(row), std::end(row), true);
    }
    bool detectHandled(int d) const override { return handled[d]; }
    void setDetectHandled(int d, bool on) override { handled[d] = on; }
    bool resampleRequest(int d) const override { return resample[d]; }
    void setResampleRequest(int d, bool on) override { resample[d] = on; }
    void setDetectState(int s) override { state = s; }
    // Judged by the cycle's judge on its workers, as the camera views are.
    bool judgeableOffThread() const override { return offThread; }
    void runRecogniser(int d) override
    {
        if (QThread::currentThread() != QCoreApplication::instance()->thread())
            judgedOffMain = true;
        if (whileJudged)
            whileJudged();
        judged << d;
        bool fail = false;
        if (!failQueue[d].empty()) {
            fail = failQueue[d].front();
            failQueue[d].pop_front();
        } else {
            fail = failAlways[d];
        }
        m_passed = !fail;
        m_allRois = !fail;
        for (int r = 0; r < rois[d]; ++r)
            roiOk[d][r] = !(fail && failRois.contains(r));
        if (afterJudged)
            afterJudged(d);
    }
    void showFrame(bool) override {}
    void pushRecentNg(int d, const QString&) override { ++recentNg[d]; }
    bool saveOriginal(const QString&) override { ++originals; return true; }
    void saveReTrainImage(int d) override { retrain << d; }
    void saveFailImage(int d, int slot) override { failImages << QStringLiteral("save%1.%2").arg(d).arg(slot); }
    void updateFailImage(int d, int slot) override { failImages << QStringLiteral("update%1.%2").arg(d).arg(slot); }
    void startBlink() override { ++blinks; }
    void setTriggerMode(int m) override { trigMode = m; }
    void setSoftTrigger(bool on) override { softTrig = on; }
    void setContinuous(bool on) override { continuous = on; }
    void repaintCountdown() override {}
    void repaint() override {}

    int m_id;
    bool offThread = true;
    bool judgedOffMain = false; // a judgement ran on a worker thread
    std::function<void()> whileJudged; // called inside every judgement
    std::function<void(int detect)> afterJudged; // at the end of every judgement, its verdict set
    bool up = true;
    bool newFrames = true;
    bool grabbable = false;          // pulled in steps, grabbed off the engine's thread
    PullLog* pullLog = nullptr;
    std::vector<unsigned char> frame;
    bool m_passed = true, m_allRois = true;
    int rois[8] = {};
    bool roiOk[8][100];
    int ngGroup[100] = {};
    QSet<int> failRois;
    bool handled[8] = {};
    bool resample[8] = {};
    int state = 1;
    std::deque<bool> failQueue[8];
    bool failAlways[8] = {};
    QList<int> judged;
    int recentNg[8] = {};
    QList<int> retrain;
    QStringList failImages;
    int grabs = 0, manualGrabs = 0, originals = 0, blinks = 0, trigMode = 2;
    bool softTrig = false, continuous = false;
};

// ---------------------------------------------------------------- fake I/O port
class FakeIO : public CycleIO
{
public:
    VirtualClock* clock = nullptr;
    MouldCycle* cycle = nullptr;
    int level[10] = {};
    bool edge[10] = {};
    int pending = 0;
    int published = 0;
    QList<QPair<qint64, int>> timeline; // every change of the published mask
    int heartbeats = 0;
    bool isReady = true;
    std::unique_ptr<CycleTimer> outputSignal;

    void setInput(int input, int lvl) // input numbered from 1
    {
        const int j = input - 1;
        if (lvl && !level[j])
            edge[j] = true;
        level[j] = lvl;
        if (cycle)
            cycle->Run();
    }
    bool inTrigger(int j) override
    {
        const bool e = edge[j];
        edge[j] = false;
        return e;
    }
    int inState(int j) override { return level[j]; }
    void setOut(int o, int on) override
    {
        if (o < 0 || o > 8)
            return;
        if (on)
            pending |= 1 << o;
        else
            pending &= ~(1 << o);
    }
    void resetAllOut() override { pending = 0; }
    void flashOut() override
    {
        if (pending == published)
            return;
        published = pending;
        timeline << qMakePair(clock->nowMs(), published);
        if (cycle)
            cycle->onOutputChange(published);
        // The port's change signal is queued: the 1 ms pass follows the current call.
        if (!outputSignal)
            outputSignal = clock->createTimer([this] { cycle->requestPass(1); }, true);
        outputSignal->start(0);
    }
    void refreshHeartbeat() override { ++heartbeats; }
    void clearSafeDoor() override {}
    bool ready() const override { return isReady; }
    void setVirtualInput(int bit, bool on) override
    {
        if (on && !level[bit])
            edge[bit] = true;
        level[bit] = on;
    }
    bool inputBit(int bit) override { return bit >= 0 && bit < 10 && level[bit]; }
    void inputsChanged() override
    {
        if (cycle)
            cycle->Run();
    }
};

class FakeRegisters : public CycleRegisters
{
public:
    QMap<int, unsigned short> readBank;
    QMap<int, unsigned short> writeBank;
    QList<QPair<qint64, QPair<int, int>>> reg1Log;
    VirtualClock* clock = nullptr;
    void write(int reg, unsigned short v) override
    {
        if (reg == 1 && readBank.value(1, 0xFFFF) != v && clock)
            reg1Log << qMakePair(clock->nowMs(), qMakePair(reg, int(v)));
        readBank[reg] = v;
    }
    unsigned short readWritten(int reg) override { return writeBank.value(reg); }
    quint32 read32(int reg) const { return (quint32(readBank.value(reg)) << 16) | readBank.value(reg + 1); }
};

class FakeUi : public CycleUi
{
public:
    QStringList calls;
    bool answer = true;
    bool settingsShown = false;
    bool productBox = false;
    void showMessage(const QString& t, bool modal) override { calls << (modal ? "modal:" : "msg:") + t; }
    void hideMessage() override { calls << "hideMsg"; }
    bool ask(const QString& t) override { calls << "ask:" + t; return answer; }
    bool productAlarmBoxVisible() const override { return productBox; }
    void showProductAlarmBox(const QString& t) override { productBox = true; calls << "product:" + t; }
    void showLostCameraBox() override { calls << "lostBox"; }
    void hideLostCameraBox() override { calls << "hideLostBox"; }
    void showStopTrigBox(const QString& t) override { calls << "stopTrig:" + t; }
    bool settingsVisible() const override { return settingsShown; }
    void editorReset(bool) override { calls << "editorReset"; }
    void editorRestart() override { calls << "editorRestart"; }
    void editorSaveData() override { calls << "editorSave"; }
    void editorNotCheckCur() override { calls << "notCheckCur"; }
    void editorPressRecheck() override
    {
        calls << "pressRecheck";
        if (onPressRecheck)
            onPressRecheck();
    }
    std::function<void()> onPressRecheck;
    void alarmLayout() override { calls << "alarmLayout"; }
    void setStartStopText(const QString& t) override { calls << "button:" + t; }
    void setLed(int led, int on) override { leds[led] = on; }
    int leds[8] = {};
    void showCountsRefused(bool on) override
    {
        countsRefused = on;
        calls << (on ? "countsRefused" : "countsSaved");
    }
    bool countsRefused = false;
    void showCountsUnread(bool on) override
    {
        countsUnread = on;
        calls << (on ? "countsUnread" : "countsRead");
    }
    bool countsUnread = false;
    void showCountsLost() override { calls << "countsLost"; }
};

class FakeRecords : public CycleRecords
{
public:
    QList<QPair<QString, QString>> rows; // type, text
    // Per row, the gate it waits for (null: none), as the record writer
    // holds it: a row stands once its gate opens.
    QList<std::shared_ptr<RecordGate>> gates;
    bool released = false;
    void postRecord(const QString& text, const QString& type) override { postRecordWhen(text, type, nullptr); }
    void postRecordWhen(const QString& text, const QString& type, std::shared_ptr<RecordGate> gate) override
    {
        rows << qMakePair(type, text);
        gates << std::move(gate);
    }
    void releaseDB() override { released = true; }
    // The rows that stand, without waiting for an undecided gate.
    QStringList ofType(const QString& type) const
    {
        QStringList l;
        for (int i = 0; i < rows.size(); ++i)
            if (rows[i].first == type && (!gates.value(i) || gates[i]->wait(std::chrono::milliseconds(0)) == 1))
                l << rows[i].second;
        return l;
    }
};

class FakePlatform : public CyclePlatform
{
public:
    QStringList calls; // as they were told outside
    std::function<void()> startPeriodRecord() override { return [this] { calls << "start"; }; }
    std::function<void()> finishPeriodRecord() override { return [this] { calls << "finish"; }; }
    std::function<void()> clearOpenRecords() override { return [this] { calls << "clearOpen"; }; }
    void alarmStartTiming(int d) override { calls << QStringLiteral("alarmStart:%1").arg(d); }
    void addClearMethod(int c, int m) override { calls << QStringLiteral("clearMethod:%1:%2").arg(c).arg(m); }
    void setAlarmCleared() override { calls << "alarmCleared"; }
    void alarmFinishTiming() override {}
    void syncTempList(const QJsonObject& obj) override
    {
        calls << "syncTempList";
        lastTempList = obj;
    }
    QJsonObject lastTempList; // the last list synchronised
};

class FakePermissions : public CyclePermissions
{
public:
    QList<int> asked;
    bool allow = true;
    bool login(int action) override { asked << action; return allow; }
};

class FakeImages : public CycleImages
{
public:
    QStringList pending;
    qint64 free = -1;
    // The free space as the program has it (from the pictures' writer), not `free`.
    bool freeFromTheWriter = false;
    void setPending(int c, int d, bool ok, bool ng, qint64) override
    {
        pending << QStringLiteral("%1.%2:%3%4").arg(c).arg(d).arg(ok ? "OK" : "").arg(ng ? "NG" : "");
    }
    qint64 freeBytes(const QString& path) const override
    {
        return freeFromTheWriter ? CycleImages::freeBytes(path) : free;
    }
};

// ---------------------------------------------------------------- the counter writer held
// The counter writer's thread held from construction until letGo() or the
// end of the object: what the cycle reports waits for the disk meanwhile.
class HeldCountWriter
{
public:
    HeldCountWriter() : m_state(std::make_shared<State>())
    {
        QObject* blocker = new QObject;
        blocker->moveToThread(CountWriter::thread());
        const std::shared_ptr<State> state = m_state;
        QMetaObject::invokeMethod(
            blocker,
            [state, blocker] {
                state->held.release();
                state->letGo.acquire();
                blocker->deleteLater();
            },
            Qt::QueuedConnection);
        m_holding = m_state->held.tryAcquire(1, 30000);
    }
    ~HeldCountWriter() { letGo(); }
    HeldCountWriter(const HeldCountWriter&) = delete;
    HeldCountWriter& operator=(const HeldCountWriter&) = delete;
    // The writer's thread is held (false: it did not come within the bound).
    bool holding() const { return m_holding; }
    void letGo()
    {
        if (!m_letGo) {
            m_letGo = true;
            m_state->letGo.release();
        }
    }

private:
    struct State
    {
        QSemaphore held, letGo;
    };
    std::shared_ptr<State> m_state;
    bool m_holding = false;
    bool m_letGo = false;
};

// ---------------------------------------------------------------- the engine
// The engine on the virtual clock with the fake services; what every rig
// builds its cycle on. A rig that brings a service of its own (window side,
// permissions, image hand-over) sets it in services() before build().
class VirtualEngine
{
public:
    VirtualEngine() = default;
    VirtualEngine(const VirtualEngine&) = delete;
    VirtualEngine& operator=(const VirtualEngine&) = delete;
    ~VirtualEngine() { endEngine(); }

    // The fakes as the engine's services; the I/O and registers run on the clock.
    CycleServices services()
    {
        io.clock = &clock;
        regs.clock = &clock;
        CycleServices s;
        s.timers = &clock;
        s.io = &io;
        s.regs = &regs;
        s.ui = &ui;
        s.records = &records;
        s.platform = &platform;
        s.perms = &perms;
        s.images = &images;
        return s;
    }
    // The engine on s, fed by the fake I/O.
    void build(const CycleServices& s)
    {
        cycle.reset(new MouldCycle(s));
        io.cycle = cycle.get();
    }
    // Ends the engine before the views it judges go: a rig that owns views
    // calls it first in its destructor.
    void endEngine()
    {
        io.outputSignal.reset();
        cycle.reset();
    }

    VirtualClock clock;
    FakeIO io;
    FakeRegisters regs;
    FakeUi ui;
    FakeRecords records;
    FakePlatform platform;
    FakePermissions perms;
    FakeImages images;
    std::unique_ptr<MouldCycle> cycle;
};

// ---------------------------------------------------------------- the rig
class CycleRig : public VirtualEngine
{
public:
    // ui: the window's side when a test brings its own (default: the rig's FakeUi).
    // judge: how the cameras of a detect are judged (default: the engine's,
    // in parallel on worker threads within the virtual instant).
    // ownPlatform: the platform link when a test brings the real one.
    explicit CycleRig(int cameras, const QString& countFile, CycleUi* ownUi = nullptr, CycleJudge* judge = nullptr,
                      CyclePlatform* ownPlatform = nullptr)
    {
        CycleServices s = services();
        if (ownUi)
            s.ui = ownUi;
        if (ownPlatform)
            s.platform = ownPlatform;
        s.judge = judge;
        build(s);
        QList<CycleView*> vs;
        for (int c = 0; c < cameras; ++c) {
            views.emplace_back(new FakeView(c));
            vs << views.back().get();
        }
        cycle->setViews(vs);
        cycle->setCountFile(countFile);
        // The alarm bar's re-check: the current detect judged again on every camera.
        ui.onPressRecheck = [this] {
            for (int c = 0; c < int(views.size()); ++c)
                cycle->RunAlgorithm(c, cycle->curDetect);
            cycle->CheckNG(false);
        };
    }
    ~CycleRig() { endEngine(); }

    // The published masks as "t:outputs" ("-" for none), outputs numbered from 1.
    QString timelineText() const
    {
        QStringList l;
        for (const auto& e : io.timeline)
            l << QStringLiteral("%1:%2").arg(e.first).arg(maskText(e.second));
        return l.join(QLatin1Char(' '));
    }
    static QString maskText(int mask)
    {
        QString s;
        for (int i = 0; i < 9; ++i)
            if (mask & (1 << i))
                s += QString::number(i + 1);
        return s.isEmpty() ? QStringLiteral("-") : s;
    }

    std::vector<std::unique_ptr<FakeView>> views;
};
