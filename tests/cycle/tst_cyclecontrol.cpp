// Run control, counters, the Modbus register map and client writes, camera
// loss, manual triggers and re-entry of the mould cycle (virtual clock).

#include "cyclesim.h"

#include "commandrunner.h"
#include "countstore.h"
#include "countwriter.h"
#include "cycleports.h"
#include "keptlines.h"
#include "lanstr.h"
#include "modbusreader.h"
#include "modbustcp.h"
#include "nofilegrows.h"
#include "heldstore.h"
#include "noticesseen.h"
#include "paramgroupswitch.h"
#include "parametermanager.h"
#include "writerregistry.h"

#include <QDir>
#include <QFile>
#include <QSettings>
#include <QJsonDocument>
#include <QJsonObject>
#include <QRandomGenerator>
#include <QRegularExpression>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <fcntl.h>
#include <future>
#include <modbus.h>
#include <sys/resource.h>
#include <thread>

// The refused writes a test makes on purpose are kept from the log (the
// writer says so at every try, on its own thread) and counted; any other
// message goes on to the log.
class RefusalsKept
{
public:
    RefusalsKept() { s_previous = qInstallMessageHandler(&RefusalsKept::take); }
    ~RefusalsKept() { qInstallMessageHandler(s_previous); }
    static int count() { return s_count.loadAcquire(); }

private:
    static void take(QtMsgType type, const QMessageLogContext& context, const QString& text)
    {
        if (text.contains(QStringLiteral("cannot be written")) || text.contains(QStringLiteral("cannot be read"))
            || text.contains(QStringLiteral("could not be read")) || text.contains(QStringLiteral("refused now"))
            || text.startsWith(QStringLiteral("counters: "))) {
            s_count.fetchAndAddOrdered(1);
            return;
        }
        if (s_previous)
            s_previous(type, context, text);
    }
    static QtMessageHandler s_previous;
    static QAtomicInt s_count;
};
QtMessageHandler RefusalsKept::s_previous = nullptr;
QAtomicInt RefusalsKept::s_count;


// A Modbus client's clear of the counters (register 0 written with function
// 16) from a thread of its own: libmodbus waits for the answer while the
// test's thread runs the cycle.
class ClearAsk
{
public:
    explicit ClearAsk(quint16 port) : m_answer(std::async(std::launch::async, [port] { return ask(port); })) {}
    bool answered() const { return m_answer.wait_for(std::chrono::seconds(0)) == std::future_status::ready; }
    // 0: the normal answer; EMBXSFAIL: exception 04; else what failed.
    int outcome() { return m_answer.get(); }

private:
    static int ask(quint16 port)
    {
        modbus_t* ctx = modbus_new_tcp("127.0.0.1", port);
        modbus_set_slave(ctx, 1);
        modbus_set_response_timeout(ctx, 60, 0);
        int result = -1;
        if (modbus_connect(ctx) == 0) {
            const uint16_t one = 1;
            result = modbus_write_registers(ctx, 0, 1, &one) == 1 ? 0 : errno;
            modbus_close(ctx);
        }
        modbus_free(ctx);
        return result;
    }
    std::future<int> m_answer;
};

// A clear asked by a Modbus client (answered by the server) or at the screen
// (the settings dialog's count reset, the API: told through its callback).
class AskedClear
{
public:
    AskedClear(const QString& road, MouldCycle& cycle, quint16 port) : m_told(std::make_shared<std::atomic<int>>(-1))
    {
        if (road == QLatin1String("Modbus")) {
            m_modbus.reset(new ClearAsk(port));
            return;
        }
        cycle.clearCounters(QString(), [told = m_told](bool onDisk) { *told = onDisk ? 0 : EMBXSFAIL; });
    }
    bool answered() const { return m_modbus ? m_modbus->answered() : *m_told >= 0; }
    // 0: done; EMBXSFAIL: refused (Modbus: exception 04); else what failed.
    int outcome() { return m_modbus ? m_modbus->outcome() : m_told->load(); }

private:
    std::unique_ptr<ClearAsk> m_modbus;
    std::shared_ptr<std::atomic<int>> m_told;
};

// Holds the counter writer inside a turn, before it writes anything: a disk
// that stalls in the middle of a write. Armed, every turn waits at its start
// until it is let through; disarmed (and at the end) none does.
class TurnHold
{
public:
    explicit TurnHold(MouldCycle& cycle) : m_state(std::make_shared<State>())
    {
        cycle.setCountPrerequisite([state = m_state] {
            if (!state->armed)
                return;
            state->entered.release();
            state->through.acquire();
        });
    }
    ~TurnHold() { disarm(); }
    void arm() { m_state->armed = true; }
    void disarm()
    {
        m_state->armed = false;
        m_state->through.release(1000);
    }
    // A turn waits at its start (false: none came within the bound); the
    // cycle goes on meanwhile.
    bool turnHeld()
    {
        return QTest::qWaitFor([this] { return m_state->entered.tryAcquire(); }, 30000);
    }
    void letOneThrough() { m_state->through.release(); }

private:
    struct State
    {
        std::atomic<bool> armed{false};
        QSemaphore entered, through;
    };
    std::shared_ptr<State> m_state;
};

// "count.ini" and its journal as a start may find them: whole as the
// program writes them (camera 1 has counted `cycles` cycles), or with one
// fault put in by hand.
namespace counterfiles {

QByteArray iniText(int cycles, const QByteArray& turnLine)
{
    QByteArray text = "[General]\ngSyncNGNum=0\ngSyncNGcycleNum=0\n";
    text += "list_allcyclenum=" + QByteArray::number(cycles) + ", 0, 0, 0, 0, 0, 0, 0\n";
    text += "list_allnum=" + QByteArray::number(2 * cycles) + ", 0, 0, 0, 0, 0, 0, 0\n";
    text += "list_failcyclenum=0, 0, 0, 0, 0, 0, 0, 0\nlist_failnum=0, 0, 0, 0, 0, 0, 0, 0\n";
    if (!turnLine.isEmpty())
        text += turnLine + '\n';
    return text;
}

// The journal's object; "turn" left out when turn is negative.
QJsonObject journalObject(int cycles, double turn)
{
    ProductionCounts c;
    c.allCycle[0] = cycles;
    c.all[0] = 2 * cycles;
    QJsonObject o{{"counts", QJsonObject::fromVariantMap(c.keys())}, {"companion", QJsonObject()}};
    if (turn >= 0)
        o.insert(QStringLiteral("turn"), turn);
    return o;
}

QByteArray journalText(const QJsonObject& o)
{
    return QJsonDocument(o).toJson(QJsonDocument::Compact);
}

QByteArray journalText(int cycles, double turn)
{
    return journalText(journalObject(cycles, turn));
}

QByteArray randomBytes(int size)
{
    QRandomGenerator random(65);
    QByteArray bytes(size, Qt::Uninitialized);
    for (char& b : bytes)
        b = char(random.bounded(256));
    return bytes;
}

void writeBytes(const QString& path, const QByteArray& bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), qint64(bytes.size()));
}

QByteArray readBytes(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The files of the folder kept aside for `name`: "<name>.damaged-<date>-<time>".
QStringList keptAside(const QString& folder, const QString& name)
{
    const QRegularExpression re(QStringLiteral("^") + QRegularExpression::escape(name)
                                + QStringLiteral("\\.damaged-\\d{8}-\\d{6}(-\\d+)?$"));
    QStringList kept;
    for (const QString& entry : QDir(folder).entryList(QDir::Files | QDir::Hidden))
        if (re.match(entry).hasMatch())
            kept << entry;
    return kept;
}

} // namespace counterfiles

class TestCycleControl : public QObject
{
    Q_OBJECT
private:
    WizardPara m_para;
    WizardPara m_bak;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<CycleGlobalsScope> m_globals;

    // countsInBackground: the counter writer on its own thread, its
    // confirmations through the event loop, as in the program.
    std::unique_ptr<CycleRig> makeRig(int cameras, bool countsInBackground = false)
    {
        m_para.CheckParamRange();
        std::unique_ptr<CycleRig> rig(new CycleRig(cameras, m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))));
        rig->cycle->setParaGroupDir(m_dir.filePath(QStringLiteral("paraGroup")));
        if (countsInBackground)
            rig->cycle->writeCountsInBackground();
        rig->cycle->start();
        return rig;
    }
    // Mode 3 with two slots: slot 0 on input 1, slot 1 on input 3, each with
    // its own output and the given cut mode.
    void twoSlotMode3(int cutMode)
    {
        m_para.sysFun = 3;
        m_para.detectNum = 2;
        m_para.CurOutDetectNo[0] = 0;
        m_para.CurOutDetectNo[1] = 1;
        m_para.CurDetectTrigin[0] = 0; // input 1
        m_para.CurDetectTrigin[1] = 1; // input 3
        m_para.CutOutputMode[0] = cutMode;
        m_para.CutOutputMode[1] = cutMode;
    }
    static QString countsText(const ProductionCounts& c)
    {
        return QString::fromUtf8(QJsonDocument(QJsonObject::fromVariantMap(c.keys())).toJson(QJsonDocument::Compact));
    }
    // Where "count.ini" goes (and its journal) a plain file stands instead of
    // the folder: the file reads as missing, and the disk refuses every
    // write there, as a full one does.
    QString blockCountFolder()
    {
        const QString folder = m_dir.filePath(QStringLiteral("cnt_net/workspace"));
        QDir(folder).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("cnt_net")));
        QFile f(folder);
        return f.open(QIODevice::WriteOnly) ? folder : QString();
    }
    // One full mode-0 cycle; failCamera >= 0 fails the cavity check on that camera.
    void runCycle(CycleRig& rig, int failCamera = -1)
    {
        if (failCamera >= 0)
            rig.views[failCamera]->failQueue[1].push_back(true);
        rig.clock.advance(500);
        rig.io.setInput(1, 1);
        rig.clock.advance(200);
        rig.io.setInput(1, 0);
        rig.clock.advance(4000);
    }

    // Two full cycles, counted and in the counter file.
    bool twoCyclesOnTheDisk(CycleRig& rig, const QString& countFile)
    {
        runCycle(rig);
        runCycle(rig);
        return QTest::qWaitFor([&] { return CountStore(countFile).read().counts.allCycle[0] == 2; }, 10000);
    }
    // The clear cases' rig: counting in the background, the server's
    // clients' writes carried out, the program's clear bound, and two cycles
    // on the disk; null when they did not get there. (A shorter bound would
    // refuse a clear whose writer a busy machine has not run yet, which is
    // not what these cases try.)
    std::unique_ptr<CycleRig> clearRig(ModbusServer& server, const QString& countFile)
    {
        auto rig = makeRig(1, true);
        rig->cycle->setClearBoundMs(MouldCycle::kClearBoundMs);
        connectCycle(rig->cycle.get(), nullptr, &server);
        if (!twoCyclesOnTheDisk(*rig, countFile))
            rig.reset();
        return rig;
    }
    // The clear cases' rig with a clear asked by a road, whose turn the
    // writer has begun and the disk holds past the bound after which the
    // counts go on in memory.
    struct ClearInTheDisk
    {
        const RefusalsKept refusals;
        ModbusServer server{0, QHostAddress::LocalHost};
        std::unique_ptr<CycleRig> rig;
        std::unique_ptr<TurnHold> hold;
        std::unique_ptr<AskedClear> clear;
    };
    // The rows of such a case: each road, with a flag true and false.
    static void roadRows(const char* flag, const QString& whenTrue, const QString& whenFalse)
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>(flag);
        for (const QString& road : {QStringLiteral("Modbus"), QStringLiteral("screen")}) {
            QTest::newRow(qPrintable(road + QStringLiteral(", ") + whenTrue)) << road << true;
            QTest::newRow(qPrintable(road + QStringLiteral(", ") + whenFalse)) << road << false;
        }
    }
    // False when it did not get there.
    bool holdClearInTheDisk(ClearInTheDisk& held, const QString& road, const QString& countFile)
    {
        held.rig = clearRig(held.server, countFile);
        if (!held.rig || !QTest::qWaitFor([&held] { return held.rig->regs.read32(50) == 2u; }, 10000))
            return false;
        held.hold.reset(new TurnHold(*held.rig->cycle));
        held.hold->arm();
        held.clear.reset(new AskedClear(road, *held.rig->cycle, held.server.serverPort()));
        // The cleared turn begun and held; then both bounds run out.
        return held.hold->turnHeld() && QTest::qWaitFor([&held] { return held.rig->ui.countsRefused; }, 30000);
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
    }
    void cleanupTestCase() { QDir::setCurrent(m_oldCwd); }
    void cleanup() { m_globals.reset(); }
    void init()
    {
        ParamGroupSwitch::resetSwitchForTests();
        m_para = WizardPara();
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 10;
        m_para.trigInDelay[1] = 10;
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
        QFile::remove(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")));
    }

    // ---------------------------------------------------------------- counters
    void countersPersistAndPublish()
    {
        auto rig = makeRig(2);
        for (int i = 0; i < 3; ++i)
            runCycle(*rig);
        runCycle(*rig, 1);
        // the alarm stops detection; clearing it judges the cavity check
        // again, but the cycle was counted once, with its failure
        rig->cycle->SlotClearNGAlarm();
        rig->clock.advance(1000);
        QCOMPARE(rig->cycle->runState, 1);
        runCycle(*rig);

        const QString path = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        QSettings ini(path, QSettings::IniFormat);
        const QStringList all = ini.value(QStringLiteral("list_allcyclenum")).toStringList();
        QCOMPARE(all.size(), 8);
        QCOMPARE(all.mid(0, 3), QStringList({"5", "5", "0"}));
        QCOMPARE(ini.value(QStringLiteral("list_failcyclenum")).toStringList().mid(0, 2), QStringList({"0", "1"}));
        QCOMPARE(ini.value(QStringLiteral("gSyncNGcycleNum")).toInt(), 1);
        QCOMPARE(ini.value(QStringLiteral("gSyncNGNum")).toInt(), 1);
        // the file is written as ", "-separated lists
        QFile f(path);
        QVERIFY(f.open(QIODevice::ReadOnly));
        const QByteArray text = f.readAll();
        QVERIFY2(text.contains("list_allnum=10, 10, 0, 0, 0, 0, 0, 0"), text.constData());
        QVERIFY2(text.contains("list_failnum=0, 1, 0, 0, 0, 0, 0, 0"), text.constData());

        // registers: 50-51 largest cycle count, 52-53 failed, 54-55 good, per camera from 56
        QCOMPARE(rig->regs.read32(50), 5u);
        QCOMPARE(rig->regs.read32(52), 1u);
        QCOMPARE(rig->regs.read32(54), 4u);
        QCOMPARE(rig->regs.read32(56 + 6), 5u);
        QCOMPARE(rig->regs.read32(58 + 6), 1u);
        QCOMPARE(rig->regs.read32(60 + 6), 4u);

        // a restart reads them back; out-of-range entries read as 0
        ini.setValue(QStringLiteral("list_failnum"), QStringList({"-4", "100000001", "7", "0", "0", "0", "0", "0"}));
        ini.sync();
        rig->cycle->CountRead();
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 5);
        QCOMPARE(gFailNum[0].loadAcquire(), 0);
        QCOMPARE(gFailNum[1].loadAcquire(), 0);
        QCOMPARE(gFailNum[2].loadAcquire(), 7);
    }

    // A failed product check waits for the operator with its failure counted
    // and reported: "count.ini" holds it already, as a power cut would leave
    // it. The clearing counts nothing again; the cavity check that follows
    // ends the cycle, and the file follows once more.
    void failureWaitingForTheOperatorIsOnTheDisk()
    {
        auto rig = makeRig(2);
        runCycle(*rig);
        rig->views[1]->failQueue[0].push_back(true); // camera 2 fails the product check
        runCycle(*rig);
        QCOMPARE(rig->cycle->screenState, 2);
        const ProductionCounts reported = ProductionCounts::current();
        QCOMPARE(reported.fail[1], 1);
        QCOMPARE(reported.syncNG, 1);
        const CountStore file(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")));
        QVERIFY(file.read().counts == reported);

        rig->cycle->SlotClearNGAlarm();
        rig->clock.advance(5000);
        QCOMPARE(rig->cycle->screenState, 0);
        const ProductionCounts afterCycle = ProductionCounts::current();
        QCOMPARE(afterCycle.fail[1], 1);
        QCOMPARE(afterCycle.allCycle[0], 2);
        QCOMPARE(afterCycle.failCycle[1], 1);
        QVERIFY2(file.read().counts == afterCycle, qPrintable(countsText(file.read().counts) + " on the disk, " + countsText(afterCycle) + " counted"));
    }

    // Every judgement's counts go to the writer at its end, however soon
    // after the last ones: the two detects of a cycle, judged 100 ms apart,
    // each take their turn, with the companion's snapshot of the same
    // instant, and the file holds a detect's count as soon as it is judged.
    // The companion is told each turn confirmed once it has written it.
    void everyJudgementHandsItsCountsOver()
    {
        m_para.trigInDelay[0] = m_para.trigInDelay[1] = 1;
        auto rig = makeRig(1);
        const CountStore file(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")));
        QList<int> handedOver; // detects judged, as the companion took them
        QList<int> inFile;     // and as the file held them at the same moment
        int companionHolds = -1;
        QList<QPair<quint64, int>> snapped;   // turn, detects judged
        QList<QPair<quint64, int>> confirmed; // turn, what the companion held then
        CountWriter::Companion companion;
        companion.snapshot = [&](quint64 turn) {
            snapped << qMakePair(turn, gAllNum[0].loadAcquire());
            handedOver << gAllNum[0].loadAcquire();
            inFile << file.read().counts.all[0];
            return QJsonObject{{QStringLiteral("judged"), gAllNum[0].loadAcquire()}};
        };
        companion.write = [&](const QJsonObject& o) {
            companionHolds = o.value(QStringLiteral("judged")).toInt();
            return true;
        };
        companion.confirmed = [&](quint64 turn) { confirmed << qMakePair(turn, companionHolds); };
        rig->cycle->setCountCompanion(companion);
        for (int i = 0; i < 3; ++i)
            runCycle(*rig);
        QCOMPARE(handedOver, (QList<int>{1, 2, 3, 4, 5, 6}));
        QCOMPARE(snapped.size(), 6);
        QCOMPARE(confirmed, snapped);
        QCOMPARE(inFile, (QList<int>{0, 1, 2, 3, 4, 5}));
        QCOMPARE(companionHolds, 6);
        QVERIFY(file.read().counts == ProductionCounts::current());
        QVERIFY(ProductionCounts::written() == ProductionCounts::current());
    }

    // The counts shown outside and the platform's reports wait for the disk;
    // the board and the alarm state do not. With the writer's thread held,
    // the cavity check of camera 2 fails: the alarm output, the alarm
    // register and the state told outside are there at once, but the count
    // registers, the counts shown and the platform's alarm report and cycle
    // record stay as they were. Once the turn is on the disk they follow,
    // the reports in the order they were made.
    void reportsWaitForTheDisk()
    {
        auto rig = makeRig(2, true);
        HeldCountWriter held;
        QVERIFY(held.holding());
        rig->views[1]->failQueue[1].push_back(true);
        runCycle(*rig);
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 1);
        QCOMPARE(gFailCycleNum[1].loadAcquire(), 1);
        QVERIFY2(rig->io.published & (1 << 2), qPrintable(rig->timelineText())); // the alarm output
        QVERIFY(ProductionCounts::written() == ProductionCounts());
        QCOMPARE(rig->regs.read32(50), 0u);
        QCOMPARE(rig->regs.read32(52), 0u);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QCOMPARE(rig->cycle->reportedState().screenState, 2);
        QCOMPARE(rig->cycle->reportedState().curDetect, 1);
        QCOMPARE(rig->cycle->reportedState().runState, rig->cycle->runState);
        QCOMPARE(rig->platform.calls, QStringList{"start"});

        held.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(ProductionCounts::written() == ProductionCounts::current(), 10000);
        QCOMPARE(rig->regs.read32(50), 1u);
        QCOMPARE(rig->regs.read32(52), 1u);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QCOMPARE(rig->platform.calls, QStringList({"start", "alarmStart:1", "finish"}));
        QVERIFY(CountStore(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))).read().counts
                == ProductionCounts::current());
        QVERIFY(!rig->ui.countsRefused);
    }

    // A plain file standing where the folder of "count.ini" and its journal
    // goes: the disk refuses every turn. A failing part still shows at once on register 1
    // and in the state told outside; once the refusal is known the operator
    // is told, the platform gets the alarm and the cycle record, and the
    // counts go out from memory, cycle after cycle. When the folders are gone
    // the writer's retry puts the whole state on the disk in one turn, the
    // notice goes, and the file, the registers and the counts agree.
    void refusedCountsAreReportedFromMemory()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        const QString blocked = blockCountFolder();
        QVERIFY(!blocked.isEmpty());
        const auto removeFolders = [blocked] { QFile::remove(blocked); };
        const auto cleanup = qScopeGuard(removeFolders);
        const RefusalsKept refusals;
        auto rig = makeRig(2, true);
        runCycle(*rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig->ui.countsRefused, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 1u, 10000);
        for (int i = 0; i < 3; ++i) {
            runCycle(*rig);
            QCOMPARE(rig->regs.read32(50), quint32(2 + i));
        }
        rig->views[1]->failQueue[1].push_back(true);
        runCycle(*rig);
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QCOMPARE(rig->cycle->reportedState().screenState, 2);
        QCOMPARE(rig->regs.read32(50), 5u);
        QCOMPARE(rig->regs.read32(52), 1u);
        QVERIFY(ProductionCounts::written() == ProductionCounts::current());
        QCOMPARE(rig->platform.calls.filter(QStringLiteral("alarmStart:1")).size(), 1);
        QCOMPARE(rig->platform.calls.filter(QStringLiteral("finish")).size(), 5);
        QVERIFY(rig->ui.calls.contains(QStringLiteral("countsRefused")));

        QVERIFY(RefusalsKept::count() > 0);
        removeFolders();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QVERIFY(CountStore(countFile).read().counts == ProductionCounts::current());
        QVERIFY(ProductionCounts::written() == ProductionCounts::current());
        QCOMPARE(rig->regs.read32(50), 5u);
        QCOMPARE(rig->platform.calls.filter(QStringLiteral("alarmStart:1")).size(), 1);
        QCOMPARE(rig->ui.calls.filter(QStringLiteral("counts")),
                 QStringList({"countsRefused", "countsSaved"}));
    }

    // A disk that hangs rather than refuses: with the writer's thread held,
    // a failing part is counted and its turn stays on its way. Past the bound
    // the operator is told, the counts go out from memory and the reports are
    // no longer held, and a clear is refused; once the writer comes back the
    // turn lands, the notice goes, and file, registers and counts agree.
    void hangingWriteCountsInMemory()
    {
        auto rig = makeRig(2, true);
        runCycle(*rig);
        QTRY_VERIFY_WITH_TIMEOUT(ProductionCounts::written() == ProductionCounts::current(), 10000);
        const RefusalsKept refusals;
        HeldCountWriter held;
        QVERIFY(held.holding());
        rig->views[1]->failQueue[1].push_back(true);
        runCycle(*rig);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QTRY_VERIFY_WITH_TIMEOUT(rig->ui.countsRefused, 20000);
        QCOMPARE(rig->regs.read32(50), 2u);
        QCOMPARE(rig->regs.read32(52), 1u);
        QCOMPARE(rig->platform.calls.filter(QStringLiteral("alarmStart:1")).size(), 1);
        QVERIFY(rig->cycle->clearRefused());
        QVERIFY(ReportGate::countingInMemoryNow());

        held.letGo();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QVERIFY(!rig->cycle->clearRefused());
        QVERIFY(CountStore(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))).read().counts
                == ProductionCounts::current());
        QVERIFY(ProductionCounts::written() == ProductionCounts::current());
        QCOMPARE(rig->ui.calls.filter(QStringLiteral("counts")), QStringList({"countsRefused", "countsSaved"}));
    }

    // A start on a full disk, the temp folder unusable too (on a one-disk
    // device a full disk fills it): the counters are read whole all the
    // same, shown, and counted on once there is room.
    void countsAreReadWithoutATemporaryFile()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ProductionCounts stored;
        stored.all[0] = 314;
        stored.allCycle[0] = 157;
        stored.failCycle[0] = 6;
        QVERIFY(CountStore(countFile).write(stored, 40));
        std::unique_ptr<CycleRig> rig;
        {
            const NoFileGrows full(m_dir.filePath(QStringLiteral("no-such-folder")));
            rig = makeRig(1, true);
        }
        QCOMPARE(rig->regs.read32(50), 157u);
        QVERIFY(!rig->ui.countsRefused);
        runCycle(*rig);
        QTRY_COMPARE_WITH_TIMEOUT(CountStore(countFile).read().counts.allCycle[0], 158, 10000);
        QCOMPARE(CountStore(countFile).read().counts.failCycle[0], 6);
    }

    // "count.ini" there but unreadable at the start: the operator is told
    // that the saved counts could not be read, the cycle counts in memory
    // from zero and writes nothing over the file, and a clear is refused.
    // Once the file reads (it is put back whole in one step), what was
    // counted goes on top of its counts, the notices go, and the file holds
    // both.
    void unreadCountFileIsNeverWrittenOver()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        QVERIFY(QDir().mkpath(countFile));
        const RefusalsKept refusals;
        auto rig = makeRig(1, true);
        QVERIFY(rig->ui.countsRefused);
        QVERIFY(rig->ui.countsUnread);
        runCycle(*rig);
        runCycle(*rig);
        QCOMPARE(rig->regs.read32(50), 2u);
        QVERIFY(rig->cycle->clearRefused());
        QVERIFY(QFileInfo(countFile).isDir());

        ProductionCounts stored;
        stored.allCycle[0] = 157;
        stored.failCycle[0] = 6;
        const QString whole = countFile + QStringLiteral(".whole");
        QVERIFY(CountStore(whole).write(stored, 40));
        QCOMPARE(::renameat2(AT_FDCWD, QFile::encodeName(whole).constData(), AT_FDCWD,
                             QFile::encodeName(countFile).constData(), RENAME_EXCHANGE),
                 0);
        QVERIFY(QDir(whole).removeRecursively());
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsUnread, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QCOMPARE(rig->ui.calls.filter(QRegularExpression(QStringLiteral("^counts(Unread|Read)$"))),
                 QStringList({"countsUnread", "countsRead"}));
        QCOMPARE(rig->regs.read32(50), 159u);
        const CountStore::Reading onDisk = CountStore(countFile).read();
        QCOMPARE(onDisk.counts.allCycle[0], 159);
        QCOMPARE(onDisk.counts.failCycle[0], 6);
        QVERIFY(onDisk.turn > 40);
        QVERIFY(!rig->cycle->clearRefused());
    }

    // A file that is there and read but is not whole is damaged, not zero:
    // its bytes are kept aside under a name that says so and when, a warning
    // names it, the other file is taken when that one is whole, and else the
    // counts start from zero and the operator is told that the saved counts
    // could not be read. Either way counting goes on, and the next turn
    // written is above every turn that could be read from the files (a
    // whole number below 2^53; random bytes or a turn at or above 2^53 name
    // none, and the turns may start from 1 then). A journal that names no
    // turn (written before turns existed) never beats a "count.ini".
    void damagedCountFileIsKeptAside_data()
    {
        using namespace counterfiles;
        QTest::addColumn<QByteArray>("file");    // null: none
        QTest::addColumn<QByteArray>("journal"); // null: none
        QTest::addColumn<bool>("fileKept");
        QTest::addColumn<bool>("journalKept");
        QTest::addColumn<bool>("told");
        QTest::addColumn<int>("counted");   // camera 1's cycles on the disk after one more cycle
        QTest::addColumn<qint64>("turnAbove");
        const QByteArray none;
        const QByteArray whole = iniText(157, "turn=729");
        QByteArray seven = whole;
        seven.replace("list_allnum=314, 0, 0, 0, 0, 0, 0, 0", "list_allnum=314, 0, 0, 0, 0, 0, 0");
        QByteArray notANumber = whole;
        notANumber.replace("list_failnum=0, 0, 0", "list_failnum=0, x, 0");
        QByteArray countNotANumber = whole;
        countNotANumber.replace("gSyncNGNum=0", "gSyncNGNum=many");
        QJsonObject journalWithoutCounts = journalObject(500, 730);
        journalWithoutCounts.remove(QStringLiteral("counts"));
        QTest::newRow("random bytes") << randomBytes(4096) << none << true << false << true << 1 << qint64(0);
        QTest::newRow("empty") << QByteArray("") << none << true << false << true << 1 << qint64(0);
        QTest::newRow("no counter keys") << QByteArray("[General]\nturn=729\n") << none << true << false << true << 1
                                         << qint64(729);
        QTest::newRow("a list of seven") << seven << none << true << false << true << 1 << qint64(729);
        QTest::newRow("a list entry that is no number") << notANumber << none << true << false << true << 1 << qint64(729);
        QTest::newRow("a count that is no number") << countNotANumber << none << true << false << true << 1 << qint64(729);
        QTest::newRow("a turn that is no number") << iniText(157, "turn=twelve") << none << true << false << true << 1
                                                  << qint64(0);
        QTest::newRow("a turn of 2^53") << iniText(157, "turn=9007199254740992") << none << true << false << true << 1
                                        << qint64(0);
        QTest::newRow("a turn of 2^64-1") << iniText(157, "turn=18446744073709551615") << none << true << false << true
                                          << 1 << qint64(0);
        QTest::newRow("damaged file, whole journal") << seven << journalText(157, 700) << true << false << false << 158
                                                     << qint64(729);
        // A file that names no turn that could be read holds none back; the
        // other file's turn still counts.
        QTest::newRow("random bytes, whole journal") << randomBytes(4096) << journalText(157, 700) << true << false
                                                     << false << 158 << qint64(700);
        QTest::newRow("a turn of 2^53, whole journal") << iniText(157, "turn=9007199254740992") << journalText(157, 700)
                                                       << true << false << false << 158 << qint64(700);
        QTest::newRow("whole file, damaged journal") << iniText(157, "turn=40") << journalText(journalWithoutCounts)
                                                     << false << true << false << 158 << qint64(730);
        QTest::newRow("journal of turn 2^64 alone") << none << journalText(157, 18446744073709551616.0) << false << true
                                                    << true << 1 << qint64(0);
        QTest::newRow("both damaged") << QByteArray("") << QByteArray("{not json") << true << true << true << 1
                                      << qint64(0);
        QTest::newRow("journal without a turn, file without one") << iniText(157, QByteArray()) << journalText(500, -1)
                                                                  << false << false << false << 158 << qint64(0);
    }
    void damagedCountFileIsKeptAside()
    {
        using namespace counterfiles;
        QFETCH(QByteArray, file);
        QFETCH(QByteArray, journal);
        QFETCH(bool, fileKept);
        QFETCH(bool, journalKept);
        QFETCH(bool, told);
        QFETCH(int, counted);
        QFETCH(qint64, turnAbove);
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        const QString journalFile = CountStore::journalPath(countFile);
        const QString folder = QFileInfo(countFile).absolutePath();
        QDir(folder).removeRecursively();
        QVERIFY(QDir().mkpath(folder));
        if (!file.isNull())
            writeBytes(countFile, file);
        if (!journal.isNull())
            writeBytes(journalFile, journal);
        const KeptLines log;
        auto rig = makeRig(1, true);

        const QStringList fileAside = keptAside(folder, QStringLiteral("count.ini"));
        const QStringList journalAside = keptAside(folder, QStringLiteral("count.ini.journal"));
        QCOMPARE(fileAside.size(), fileKept ? 1 : 0);
        QCOMPARE(journalAside.size(), journalKept ? 1 : 0);
        if (fileKept) {
            QCOMPARE(readBytes(folder + QLatin1Char('/') + fileAside.first()), file);
            QVERIFY(KeptLines::warnings(countFile + QStringLiteral(" ")) > 0);
        }
        if (journalKept) {
            QCOMPARE(readBytes(folder + QLatin1Char('/') + journalAside.first()), journal);
            QVERIFY(KeptLines::warnings(journalFile) > 0);
        }
        QCOMPARE(rig->ui.calls.contains(QStringLiteral("countsLost")), told);
        QVERIFY(!rig->ui.countsRefused);

        runCycle(*rig);
        QTRY_COMPARE_WITH_TIMEOUT(CountStore(countFile).read().counts.allCycle[0], counted, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), quint32(counted), 10000);
        const CountStore::Reading onDisk = CountStore(countFile).read();
        QVERIFY2(qint64(onDisk.turn) > turnAbove, qPrintable(QString::number(onDisk.turn)));
        QVERIFY(!QFileInfo::exists(journalFile));
        QVERIFY(!rig->ui.countsRefused);
        // Nothing else is kept aside later.
        QCOMPARE(keptAside(folder, QStringLiteral("count.ini")).size(), fileKept ? 1 : 0);
        QCOMPARE(keptAside(folder, QStringLiteral("count.ini.journal")).size(), journalKept ? 1 : 0);
    }

    // While the counts cannot be saved a clear would come back after a power
    // cut: a Modbus client's clear is refused with an exception and clears
    // nothing; once the disk takes the counts it is carried out.
    void modbusClearRefusedWhileCountsCannotBeSaved()
    {
        const QString blocked = blockCountFolder();
        QVERIFY(!blocked.isEmpty());
        const auto unblock = qScopeGuard([blocked] { QFile::remove(blocked); });
        const RefusalsKept refusals;
        auto rig = makeRig(1, true);
        rig->cycle->setClearBoundMs(120000); // a busy disk is not late here
        ModbusServer server(0, QHostAddress::LocalHost);
        QVERIFY(server.isRunning());
        connectCycle(rig->cycle.get(), nullptr, &server);
        runCycle(*rig);
        QTRY_VERIFY_WITH_TIMEOUT(rig->ui.countsRefused, 20000);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 1);

        QTcpSocket client;
        client.connectToHost(QHostAddress::LocalHost, server.serverPort());
        QVERIFY(client.waitForConnected(30000));
        auto ask = [&client](char transaction) {
            const char clear[] = {0, transaction, 0, 0, 0, 9, 1, 0x10, 0, 0, 0, 1, 2, 0, 1};
            client.write(clear, sizeof clear);
            // The cycle carries the clear out meanwhile: its answer waits for the disk.
            QByteArray answer;
            const bool whole = QTest::qWaitFor(
                [&] {
                    answer += client.readAll();
                    return answer.size() >= 9;
                },
                30000);
            return whole ? answer : QByteArray("no whole answer: ") + answer.toHex(' ');
        };
        QCOMPARE(ask(1).toHex(' '), QByteArray("00 01 00 00 00 03 01 90 04"));
        QCoreApplication::processEvents();
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 1);
        unsigned short written = 0;
        server.readData(0, written);
        QCOMPARE(written, 0);

        QFile::remove(blocked);
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QCOMPARE(ask(2).toHex(' '), QByteArray("00 02 00 00 00 06 01 10 00 00 00 01"));
        QTRY_COMPARE_WITH_TIMEOUT(gAllCycleNum[0].loadAcquire(), 0, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(CountStore(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))).read().counts.allCycle[0], 0, 10000);
    }

    void detectResultRegisters()
    {
        auto rig = makeRig(4);
        for (auto& v : rig->views)
            v->rois[1] = 30;
        rig->views[1]->failRois = {2};
        rig->views[1]->failQueue[1].push_back(true);
        runCycle(*rig);
        QCOMPARE(int(rig->regs.readBank.value(150)), 2);
        QCOMPARE(int(rig->regs.readBank.value(153)), 1);
        QCOMPARE(int(rig->regs.readBank.value(156)), 2);
        QCOMPARE(int(rig->regs.readBank.value(250)), 1);
        QCOMPARE(int(rig->regs.readBank.value(279)), 1);
        QCOMPARE(int(rig->regs.readBank.value(280)), 0);
        QCOMPARE(int(rig->regs.readBank.value(299)), 0);
        QCOMPARE(int(rig->regs.readBank.value(302)), 2); // camera 2, ROI 3
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QCOMPARE(int(rig->regs.readBank.value(0)), 1);
    }

    // ---------------------------------------------------------------- Modbus writes
    void modbusClearCounters()
    {
        auto rig = makeRig(1);
        runCycle(*rig);
        QCOMPARE(rig->regs.read32(50), 1u);
        rig->regs.writeBank[0] = 1;
        rig->cycle->SlotModbusDataChange({0}, {1}, QStringLiteral("10.0.0.7"));
        QCOMPARE(rig->regs.read32(50), 0u);
        QCOMPARE(gAllNum[0].loadAcquire(), 0);
        const QStringList ops = rig->records.ofType(QStringLiteral("operate"));
        QCOMPARE(ops.size(), 1);
        QVERIFY(ops[0].startsWith(QStringLiteral("The count has been cleared")));
        QVERIFY(ops[0].contains(QStringLiteral("10.0.0.7")));
        QSettings ini(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")), QSettings::IniFormat);
        QCOMPARE(ini.value(QStringLiteral("list_allcyclenum")).toStringList().value(0), QStringLiteral("0"));
    }

    // The engine ended while its counter turn stands in a write the disk
    // holds (the program ended during a stall): the end gives up on that
    // write once, and the write that comes back afterwards reaches nothing of
    // the engine that is gone.
    void engineEndedWhileItsTurnStandsInTheDisk()
    {
        auto rig = makeRig(1, true);
        struct Hold
        {
            QSemaphore inWrite, letGo, past;
            std::atomic<bool> first{true};
        };
        const auto hold = std::make_shared<Hold>();
        rig->cycle->setCountPrerequisite([hold] {
            if (hold->first.exchange(false)) {
                hold->inWrite.release();
                hold->letGo.acquire();
            }
        });
        const KeptLines log;
        runCycle(*rig);
        QVERIFY(hold->inWrite.tryAcquire(1, 30000));
        const auto letGo = qScopeGuard([&] { hold->letGo.release(); });
        rig->endEngine();
        const int gaveUp = KeptLines::warnings(QStringLiteral("the writer is still writing after"));
        hold->letGo.release();
        // The writer's thread is past the write once a call queued behind it runs.
        QObject* marker = new QObject;
        marker->moveToThread(CountWriter::thread());
        QMetaObject::invokeMethod(
            marker,
            [hold, marker] {
                hold->past.release();
                marker->deleteLater();
            },
            Qt::QueuedConnection);
        QVERIFY(hold->past.tryAcquire(1, 30000));
        QCoreApplication::processEvents();
        QCOMPARE(gaveUp, 1);
        QVERIFY(CountStore(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))).read().counts
                == ProductionCounts::current());
    }

    // A clear mid-production is a turn like any other: with the writer's
    // thread held, a client's clear returns at once (the GUI thread answers
    // the next edge); its operation record and the count registers follow
    // once the writer confirms the cleared counts.
    void clearWaitsForNothing()
    {
        auto rig = makeRig(1, true);
        rig->cycle->setClearBoundMs(120000); // the held writer is not late here
        runCycle(*rig);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 1u, 10000);
        std::unique_ptr<HeldCountWriter> held(new HeldCountWriter);
        QVERIFY(held->holding());
        // A writer still held after a generous bound is let go here, so that
        // a clear that waits for it ends (and the test fails, not hangs).
        QSemaphore cleared;
        std::atomic<bool> letGoByBound{false};
        std::thread bound([&cleared, &held, &letGoByBound] {
            if (!cleared.tryAcquire(1, 20000))
                letGoByBound = true;
            held->letGo();
        });
        const auto joined = qScopeGuard([&] {
            cleared.release();
            bound.join();
        });
        rig->regs.writeBank[0] = 1;
        rig->cycle->SlotModbusDataChange({0}, {1}, QStringLiteral("10.0.0.7"));
        const bool returnedWhileHeld = !letGoByBound;
        cleared.release();
        QVERIFY2(returnedWhileHeld, "the clear waited for the disk");
        QCOMPARE(gAllNum[0].loadAcquire(), 0);
        QCOMPARE(rig->regs.read32(50), 1u); // not on the disk yet
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 0u, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(rig->records.ofType(QStringLiteral("operate")).size(), 1, 10000);
        QVERIFY(CountStore(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))).read().counts == ProductionCounts());
    }

    // A client's clear is answered as done only once its turn is on the
    // disk, so that a power cut right after the answer keeps it: with the
    // writer held the answer waits, while another client's read is answered
    // and the cycle goes on; the moment the answer comes, count.ini or its
    // journal holds the cleared counts and the clearing is recorded.
    void modbusClearAnsweredOnceOnTheDisk()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        auto rig = makeRig(1, true);
        rig->cycle->setClearBoundMs(120000); // the held writer is not late here
        ModbusServer server(0, QHostAddress::LocalHost);
        QVERIFY(server.isRunning());
        connectCycle(rig->cycle.get(), nullptr, &server);
        QVERIFY(twoCyclesOnTheDisk(*rig, countFile));
        std::unique_ptr<HeldCountWriter> held(new HeldCountWriter);
        QVERIFY(held->holding());

        ClearAsk clear(server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(ProductionCounts::current() == ProductionCounts(), 30000); // taken by the cycle
        ModbusReader other(server.serverPort());
        QCOMPARE(other.read(0, 1).size(), 1);
        runCycle(*rig);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 1);
        QVERIFY2(!clear.answered(), "answered before the clear was on the disk");
        QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], 2);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());

        held->letGo();
        QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 30000);
        const ProductionCounts onDisk = CountStore(countFile).readNewest().reading.counts;
        QCOMPARE(clear.outcome(), 0);
        QVERIFY2(onDisk.allCycle[0] <= 1, qPrintable(countsText(onDisk)));
        QTRY_COMPARE_WITH_TIMEOUT(rig->records.ofType(QStringLiteral("operate")).size(), 1, 10000);
        QVERIFY(rig->records.ofType(QStringLiteral("operate"))[0].startsWith(QStringLiteral("The count has been cleared")));
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 1u, 10000);
    }

    // The disk refuses from the clear on, on an idle machine where no count
    // was refused before: the clear is answered with exception 04, the counts
    // stay as they were, nothing is recorded, and once the disk takes them
    // again they are saved as a later turn.
    void modbusClearRefusedByTheDiskFromTheClearOn()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        auto rig = makeRig(1, true);
        ModbusServer server(0, QHostAddress::LocalHost);
        connectCycle(rig->cycle.get(), nullptr, &server);
        QVERIFY(twoCyclesOnTheDisk(*rig, countFile));
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 2u, 10000);
        const quint64 turnBefore = CountStore(countFile).read().turn;
        const ProductionCounts before = ProductionCounts::current();
        const RefusalsKept refusals;
        {
            const NoFileGrows full(m_dir.filePath(QStringLiteral("no-such-folder")));
            ClearAsk clear(server.serverPort());
            QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 30000);
            QCOMPARE(clear.outcome(), int(EMBXSFAIL));
            QVERIFY(ProductionCounts::current() == before);
            QCOMPARE(rig->regs.read32(50), 2u);
            QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], 2);
        }
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        const CountStore::Reading onDisk = CountStore(countFile).read();
        QVERIFY(onDisk.counts == before);
        QVERIFY2(onDisk.turn > turnBefore, qPrintable(QString::number(onDisk.turn)));
        QCOMPARE(rig->regs.read32(50), 2u);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());
    }

    // The writer stalls inside the turn before the clear, and the cleared
    // turn waits behind it past the clear bound: it is taken back from the
    // writer's queue before the writer begins it, the clear is answered with
    // exception 04, and the counts before it plus those made since take its
    // place. The cleared counts never reach the disk, nothing is recorded,
    // and the turn taken back overtakes the stalled one.
    void modbusClearTooLateIsRefusedAndOvertaken()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ModbusServer server(0, QHostAddress::LocalHost);
        const auto rig = clearRig(server, countFile);
        QVERIFY(rig);
        const RefusalsKept refusals;
        TurnHold hold(*rig->cycle);
        hold.arm();
        runCycle(*rig);
        QVERIFY(hold.turnHeld()); // the turn of the third cycle, stalled in its write
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 3);
        ClearAsk clear(server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 30000);
        QCOMPARE(clear.outcome(), int(EMBXSFAIL));
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 3);

        hold.letOneThrough(); // the stalled turn lands
        QVERIFY(hold.turnHeld()); // the next one, holding the counts given back
        QVERIFY2(CountStore(countFile).read().counts.allCycle[0] >= 2,
                 qPrintable(countsText(CountStore(countFile).read().counts)));
        const quint64 stalledTurn = CountStore(countFile).read().turn;
        hold.disarm();
        QTRY_VERIFY_WITH_TIMEOUT(CountStore(countFile).read().turn > stalledTurn, 10000);
        QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 3);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 3u, 10000);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());
    }

    // The writer has begun the cleared turn and the disk holds it past the
    // clear bound, and past the bound after which the counts go on in
    // memory: nothing is answered meanwhile, since the turn may still land.
    // Its outcome answers. Landed: the clear is told done and recorded, and
    // the file holds it. Refused by the disk: it is told refused, the counts
    // are given back, and the cleared counts never reach the file.
    void aClearBegunIsAnsweredByItsOutcome_data()
    {
        roadRows("lands", QStringLiteral("the turn lands"), QStringLiteral("the disk refuses the turn"));
    }
    void aClearBegunIsAnsweredByItsOutcome()
    {
        QFETCH(QString, road);
        QFETCH(bool, lands);
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ClearInTheDisk held;
        QVERIFY(holdClearInTheDisk(held, road, countFile));
        const auto& rig = held.rig;
        TurnHold& hold = *held.hold;
        AskedClear& clear = *held.clear;
        QCoreApplication::processEvents();
        QVERIFY2(!clear.answered(), "answered while its turn may still land");
        QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 2);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());

        std::unique_ptr<NoFileGrows> full;
        if (!lands)
            full.reset(new NoFileGrows(m_dir.filePath(QStringLiteral("no-such-folder"))));
        hold.disarm();
        QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 30000);
        const ProductionCounts onDisk = CountStore(countFile).readNewest().reading.counts;
        if (lands) {
            QCOMPARE(clear.outcome(), 0);
            QCOMPARE(onDisk.allCycle[0], 0);
            QTRY_COMPARE_WITH_TIMEOUT(rig->records.ofType(QStringLiteral("operate")).size(), 1, 10000);
            QVERIFY(rig->records.ofType(QStringLiteral("operate"))[0].startsWith(QStringLiteral("The count has been cleared")));
            QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
            QCOMPARE(rig->regs.read32(50), 0u);
            return;
        }
        QCOMPARE(clear.outcome(), int(EMBXSFAIL));
        QCOMPARE(onDisk.allCycle[0], 2);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 2);
        full.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QCOMPARE(CountStore(countFile).read().counts.allCycle[0], 2);
        QCOMPARE(rig->regs.read32(50), 2u);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());
    }

    // A clear whose turn the disk holds is not shown before it lands, not
    // even once the counts go on in memory: the count registers and the
    // counts shown outside (the API's, the screen's) keep the counts before
    // it plus those made since; the cleared counts come with its landing.
    void aClearOnItsWayIsNotShown_data()
    {
        QTest::addColumn<QString>("road");
        QTest::newRow("Modbus") << QStringLiteral("Modbus");
        QTest::newRow("screen") << QStringLiteral("screen");
    }
    void aClearOnItsWayIsNotShown()
    {
        QFETCH(QString, road);
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ClearInTheDisk held;
        QVERIFY(holdClearInTheDisk(held, road, countFile));
        const auto& rig = held.rig;
        TurnHold& hold = *held.hold;
        AskedClear& clear = *held.clear;
        QCoreApplication::processEvents();
        QCOMPARE(rig->regs.read32(50), 2u);
        QCOMPARE(ProductionCounts::written().allCycle[0], 2);
        QCOMPARE(ProductionCounts::written().all[0], 4);
        runCycle(*rig); // counted meanwhile, on top of what the clear would take
        QCoreApplication::processEvents();
        QCOMPARE(rig->regs.read32(50), 3u);
        QCOMPARE(ProductionCounts::written().allCycle[0], 3);
        QVERIFY2(!clear.answered(), "answered while its turn may still land");

        hold.disarm();
        QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 30000);
        QCOMPARE(clear.outcome(), 0);
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 1u, 10000);
        QCOMPARE(ProductionCounts::written().allCycle[0], 1);
        QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], 1);
    }

    // A clear asked while another is on its way, from any road, joins it:
    // it is not told refused while the first may still land (neither at the
    // clear bound nor once the counts go on in memory), and it is answered
    // by the first one's outcome, with its own record when it lands.
    void aSecondClearJoinsTheOneOnItsWay_data()
    {
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("second");
        QTest::addColumn<bool>("lands");
        const QStringList roads{QStringLiteral("Modbus"), QStringLiteral("screen")};
        for (const QString& first : roads)
            for (const QString& second : roads)
                for (bool lands : {true, false})
                    QTest::newRow(qPrintable(first + QStringLiteral(" then ") + second
                                             + (lands ? QStringLiteral(", it lands") : QStringLiteral(", the disk refuses it"))))
                        << first << second << lands;
    }
    void aSecondClearJoinsTheOneOnItsWay()
    {
        QFETCH(QString, first);
        QFETCH(QString, second);
        QFETCH(bool, lands);
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ModbusServer server(0, QHostAddress::LocalHost);
        const auto rig = clearRig(server, countFile);
        QVERIFY(rig);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), 2u, 10000);
        const RefusalsKept refusals;
        TurnHold hold(*rig->cycle);
        hold.arm();
        AskedClear firstClear(first, *rig->cycle, server.serverPort());
        QVERIFY(hold.turnHeld());
        AskedClear retry(second, *rig->cycle, server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(rig->ui.countsRefused, 30000); // both bounds have run out
        QCoreApplication::processEvents();
        QVERIFY2(!firstClear.answered(), "answered while its turn may still land");
        QVERIFY2(!retry.answered(), "a retry answered while the first clear may still land");
        AskedClear lateRetry(second, *rig->cycle, server.serverPort());
        // Every ask taken by the cycle: its record is in the writer's hands.
        QTRY_COMPARE_WITH_TIMEOUT(rig->records.rows.size(), 3, 30000);
        QVERIFY2(!lateRetry.answered(), "a retry answered while the first clear may still land");
        QCOMPARE(rig->regs.read32(50), 2u);

        std::unique_ptr<NoFileGrows> full;
        if (!lands)
            full.reset(new NoFileGrows(m_dir.filePath(QStringLiteral("no-such-folder"))));
        hold.disarm();
        QTRY_VERIFY_WITH_TIMEOUT(firstClear.answered() && retry.answered() && lateRetry.answered(), 30000);
        const int told = lands ? 0 : int(EMBXSFAIL);
        QCOMPARE(firstClear.outcome(), told);
        QCOMPARE(retry.outcome(), told);
        QCOMPARE(lateRetry.outcome(), told);
        const ProductionCounts onDisk = CountStore(countFile).readNewest().reading.counts;
        QCOMPARE(onDisk.allCycle[0], lands ? 0 : 2);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), lands ? 0 : 2);
        if (lands)
            QTRY_COMPARE_WITH_TIMEOUT(rig->records.ofType(QStringLiteral("operate")).size(), 3, 10000);
        full.reset();
        QTRY_VERIFY_WITH_TIMEOUT(!rig->ui.countsRefused, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(rig->regs.read32(50), lands ? 0u : 2u, 10000);
        QCOMPARE(rig->records.ofType(QStringLiteral("operate")).size(), lands ? 3 : 0);
    }

    // A retry that comes once the clear it repeats has landed, while the
    // counts are still kept in memory (a turn handed over behind the clear
    // is held by the disk): with nothing counted since, the counters stand
    // cleared on the disk and the retry is done, with its record; with a
    // cycle counted since, it would clear that, and is refused as any clear
    // while the counts cannot be saved.
    void aRetryAfterTheLandingIsToldWhatStands_data()
    {
        roadRows("countedSince", QStringLiteral("a cycle counted since"), QStringLiteral("nothing counted since"));
    }
    void aRetryAfterTheLandingIsToldWhatStands()
    {
        QFETCH(QString, road);
        QFETCH(bool, countedSince);
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ClearInTheDisk held;
        QVERIFY(holdClearInTheDisk(held, road, countFile));
        // A turn behind it: the count of a cycle, or the counters handed
        // over unchanged (as before a restart).
        if (countedSince)
            runCycle(*held.rig);
        else
            held.rig->cycle->CountPost();
        held.hold->letOneThrough();
        QTRY_VERIFY_WITH_TIMEOUT(held.clear->answered(), 30000);
        QCOMPARE(held.clear->outcome(), 0);
        QVERIFY(held.hold->turnHeld()); // the turn behind it
        QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], 0);
        QVERIFY(held.rig->ui.countsRefused);
        QCOMPARE(held.rig->records.ofType(QStringLiteral("operate")).size(), 1);

        AskedClear retry(road, *held.rig->cycle, held.server.serverPort());
        QTRY_VERIFY_WITH_TIMEOUT(retry.answered(), 30000);
        QCOMPARE(retry.outcome(), countedSince ? int(EMBXSFAIL) : 0);
        QCOMPARE(gAllCycleNum[0].loadAcquire(), countedSince ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(held.rig->records.ofType(QStringLiteral("operate")).size(), countedSince ? 1 : 2, 10000);

        held.hold->disarm();
        QTRY_VERIFY_WITH_TIMEOUT(!held.rig->ui.countsRefused, 20000);
        QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], countedSince ? 1 : 0);
        QTRY_COMPARE_WITH_TIMEOUT(held.rig->regs.read32(50), countedSince ? 1u : 0u, 10000);
        QCOMPARE(held.rig->records.ofType(QStringLiteral("operate")).size(), countedSince ? 1 : 2);
    }

    // The program ends while a clear's turn stands in the disk: the GUI
    // thread waits for the writers (and takes no word of theirs), the turn
    // lands meanwhile, and the clear's record is in the record writer's
    // hands by the end of that wait.
    void aClearLandingAtTheEndIsRecorded()
    {
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        ModbusServer server(0, QHostAddress::LocalHost);
        const auto rig = clearRig(server, countFile);
        QVERIFY(rig);
        TurnHold hold(*rig->cycle);
        hold.arm();
        AskedClear clear(QStringLiteral("screen"), *rig->cycle, server.serverPort());
        QVERIFY(hold.turnHeld());
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());
        const auto endUndone = qScopeGuard([] { WriterRegistry::resetEndForTests(); });
        hold.disarm();
        const QList<WriterRegistry::Held> held = WriterRegistry::drainAll();
        QVERIFY2(held.isEmpty(), qPrintable(WriterRegistry::describe(held)));
        QCOMPARE(CountStore(countFile).readNewest().reading.counts.allCycle[0], 0);
        const QStringList ops = rig->records.ofType(QStringLiteral("operate"));
        QCOMPARE(ops.size(), 1);
        QVERIFY(ops[0].startsWith(QStringLiteral("The count has been cleared")));
        QCoreApplication::processEvents();
        QTRY_VERIFY_WITH_TIMEOUT(clear.answered(), 10000);
        QCOMPARE(clear.outcome(), 0);
        QCOMPARE(rig->records.ofType(QStringLiteral("operate")).size(), 1);
    }

    void modbusWritesBeforeStartupAreIgnored()
    {
        auto rig = makeRig(1);
        runCycle(*rig);
        rig->io.isReady = false;
        rig->regs.writeBank[0] = 1;
        rig->regs.writeBank[12] = 1;
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("before start-up has finished is ignored")));
        rig->cycle->SlotModbusDataChange({0, 12}, {1, 1});
        QCOMPARE(rig->regs.read32(50), 1u);
        QCOMPARE(rig->io.level[2], 0);
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).isEmpty());
    }

    void modbusVirtualInputTriggers()
    {
        auto rig = makeRig(1);
        rig->clock.advance(500);
        rig->regs.writeBank[10] = 1;
        rig->cycle->SlotModbusDataChange({10}, {1}, QStringLiteral("10.0.0.9"));
        rig->clock.advance(0);
        QCOMPARE(rig->timelineText(), QStringLiteral("500:12"));
        QVERIFY(rig->records.ofType(QStringLiteral("operate")).value(0).contains(QStringLiteral("10.0.0.9")));
    }

    // A PLC writes its outputs at its scan rate, changed or not: a write
    // that changes nothing (a virtual input to the level it holds, register
    // 1 to the group in use) is neither an operation record nor a log line
    // of its own, but counted per client address; a change is recorded
    // once, and a 1 written after the board took the input down again is a
    // new pulse. Every write is told carried out, so that the server reads
    // its client's next frame.
    void modbusWritesThatChangeNothingAreCounted_data()
    {
        QTest::addColumn<QString>("frames"); // "reg=value,..." per frame; "board", "board1": the board's next poll
        QTest::addColumn<QStringList>("recorded");
        QTest::addColumn<int>("unchanged");
        const QString zeros = QStringLiteral("10=0,11=0,12=0,13=0,14=0,15=0,16=0,17=0,18=0,19=0");
        QTest::newRow("ten inputs written 0 at a scan rate")
            << QVector<QString>(10, zeros).toList().join(QLatin1Char(' ')) << QStringList() << 100;
        QTest::newRow("an input written 0 while the board has it closed")
            << QStringLiteral("board1 10=0 10=0 10=0") << QStringList() << 3;
        QTest::newRow("an input written 1 while it is up")
            << QStringLiteral("12=1 12=1 12=1") << QStringList{QStringLiteral("Modbus input 3 = 1")} << 2;
        QTest::newRow("an input written 1 again after the board took it down")
            << QStringLiteral("12=1 board 12=1")
            << QStringList{QStringLiteral("Modbus input 3 = 1"), QStringLiteral("Modbus input 3 = 1")} << 0;
        QTest::newRow("a pulse written 1 then 0, then 0 again")
            << QStringLiteral("11=1 11=0 11=0")
            << QStringList{QStringLiteral("Modbus input 2 = 1"), QStringLiteral("Modbus input 2 = 0")} << 1;
        QTest::newRow("the group in use") << QStringLiteral("1=0 1=0 1=0") << QStringList() << 3;
    }
    void modbusWritesThatChangeNothingAreCounted()
    {
        QFETCH(QString, frames);
        QFETCH(QStringList, recorded);
        QFETCH(int, unchanged);
        m_para.curGroupIndex = 0;
        const KeptLines log;
        auto rig = makeRig(1);
        const int recordsBefore = rig->records.ofType(QStringLiteral("operate")).size();
        for (const QString& frame : frames.split(QLatin1Char(' '))) {
            if (frame.startsWith(QLatin1String("board"))) { // the board's next poll: input 1 closed or not
                std::fill(std::begin(rig->io.level), std::end(rig->io.level), 0);
                rig->io.level[0] = frame.endsWith(QLatin1Char('1'));
                continue;
            }
            QList<int> indexes, values;
            for (const QString& w : frame.split(QLatin1Char(','))) {
                indexes << w.section(QLatin1Char('='), 0, 0).toInt();
                values << w.section(QLatin1Char('='), 1, 1).toInt();
                rig->regs.writeBank[indexes.last()] = static_cast<unsigned short>(values.last());
            }
            int told = -1;
            rig->cycle->SlotModbusDataChange(indexes, values, QStringLiteral("10.0.0.7:5020"),
                                             [&told](bool carriedOut) { told = carriedOut ? 1 : 0; });
            QCOMPARE(told, 1);
        }
        QStringList operate;
        for (const QString& r : rig->records.ofType(QStringLiteral("operate")).mid(recordsBefore))
            operate << r.section(QStringLiteral(" ("), 0, 0);
        QCOMPARE(operate, recorded);
        QCOMPARE(KeptLines::count(QStringLiteral("inputIndex")), recorded.size());
        QCOMPARE(KeptLines::count(QStringLiteral("paramgroup")), 0);
        QCOMPARE(KeptLines::count(QStringLiteral("changes nothing")), unchanged > 0 ? 1 : 0);
        if (frames.startsWith(QLatin1String("board1")))
            QCOMPARE(rig->io.level[0], 1); // not pulled down
        rig.reset(); // the counts not yet told are told at the end
        const QStringList counted = KeptLines::all(QStringLiteral("modbus writes that change nothing:"));
        if (unchanged > 1) {
            QCOMPARE(counted.size(), 1);
            QVERIFY2(counted.first().startsWith(
                         QStringLiteral("modbus writes that change nothing: %1 more from 10.0.0.7 in the last ")
                             .arg(unchanged - 1)),
                     qPrintable(counted.first()));
        } else {
            QCOMPARE(counted, QStringList());
        }
    }

    void modbusGroupSwitch_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<bool>("switched");
        QTest::newRow("current group: log only") << 0 << false;
        QTest::newRow("second group") << 1 << true;
        QTest::newRow("group without PARAM.db") << 2 << false;
        QTest::newRow("index past the list") << 7 << false;
        QTest::newRow("shell text in no way reaches a shell") << 65535 << false;
    }
    void modbusGroupSwitch()
    {
        QFETCH(int, index);
        QFETCH(bool, switched);
        QDir(m_dir.filePath(QStringLiteral("paraGroup"))).removeRecursively();
        QDir(m_dir.filePath(QStringLiteral("cammer12"))).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/a-default")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/b; rm -rf x/cammer12")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/c-empty")));
        auto put = [](const QString& path, const QByteArray& data) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(data);
        };
        put(m_dir.filePath(QStringLiteral("paraGroup/a-default/PARAM.db")), "A");
        put(m_dir.filePath(QStringLiteral("paraGroup/b; rm -rf x/PARAM.db")), "B");
        put(m_dir.filePath(QStringLiteral("paraGroup/b; rm -rf x/cammer12/template0.bmp")), "T");
        QDir().mkpath(m_dir.filePath(QStringLiteral("cammer12")));
        put(m_dir.filePath(QStringLiteral("cammer12/template5.bmp")), "old");

        m_para.curGroupIndex = 0;
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        auto rig = makeRig(1);
        rig->regs.writeBank[1] = static_cast<unsigned short>(index);
        if (!switched && index != 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^Modbus: .* - ignored$")));
        rig->cycle->SlotModbusDataChange({1}, {index}, QStringLiteral("10.0.0.5"));
        // The copy lands on the settings store's thread; the restart follows it.
        QVERIFY(ParameterManager::getInstance()->settingsStore().settle(30000));
        if (switched) {
            QTRY_COMPARE_WITH_TIMEOUT(runner.joinedCalls(), QStringList({"sync", "reboot"}), 15000);
            QVERIFY(rig->records.released);
            QCOMPARE(m_para.curGroupIndex, 1);
            QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("cammer12/template0.bmp"))));
            QVERIFY(!QFile::exists(m_dir.filePath(QStringLiteral("cammer12/template5.bmp"))));
            QFile db(m_dir.filePath(QStringLiteral("PARAM.db")));
            QVERIFY(db.open(QIODevice::ReadOnly));
            QCOMPARE(db.readAll(), QByteArray("B"));
            QVERIFY(rig->records.ofType(QStringLiteral("operate")).value(0).contains(QStringLiteral("10.0.0.5")));
        } else {
            QVERIFY(runner.calls().isEmpty());
            QVERIFY(!rig->records.released);
            QCOMPARE(m_para.curGroupIndex, 0);
            QVERIFY(QFile::exists(m_dir.filePath(QStringLiteral("cammer12/template5.bmp"))));
        }
        QFile::remove(m_dir.filePath(QStringLiteral("PARAM.db")));
    }

    // A switch from Modbus whose group's files the disk holds (the settings
    // store's thread held): the screen says at once that the restart waits
    // for the storage device, before the files have landed. A switch to
    // another group asked meanwhile is refused; the one restart follows the
    // files, with one copy of them.
    void aModbusSwitchSaysAtOnceThatTheRestartWaits()
    {
        QDir(m_dir.filePath(QStringLiteral("paraGroup"))).removeRecursively();
        for (const char* g : {"a-default", "b-second", "c-third"}) {
            QVERIFY(QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/%1").arg(g))));
            QFile f(m_dir.filePath(QStringLiteral("paraGroup/%1/PARAM.db").arg(g)));
            QVERIFY(f.open(QIODevice::WriteOnly) && f.write(g) > 0);
        }
        m_para.curGroupIndex = 0;
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        NoticesSeen notices;
        auto rig = makeRig(1);
        DiskStore& store = ParameterManager::getInstance()->settingsStore();
        HeldStore held(store);
        QVERIFY(held.holds(10000));
        rig->cycle->SlotModbusDataChange({1}, {1}, QStringLiteral("10.0.0.5"));
        QTRY_VERIFY_WITH_TIMEOUT(!notices.notices().isEmpty(), 10000);
        QVERIFY2(notices.notices().first().contains(QString::fromUtf8("重启正在等待存储设备")),
                 qPrintable(notices.notices().first()));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                               "^Modbus 10.0.0.6: the switch to the parameter group c-third is refused")));
        rig->cycle->SlotModbusDataChange({1}, {2}, QStringLiteral("10.0.0.6"));
        QVERIFY(runner.calls().isEmpty());
        held.letGo();
        QVERIFY(store.settle(30000));
        QTRY_COMPARE_WITH_TIMEOUT(runner.joinedCalls(), QStringList({"sync", "reboot"}), 15000);
        QCOMPARE(m_para.curGroupIndex, 1);
        QFile db(m_dir.filePath(QStringLiteral("PARAM.db")));
        QVERIFY(db.open(QIODevice::ReadOnly));
        QCOMPARE(db.readAll(), QByteArray("b-second"));
        QCOMPARE(rig->records.ofType(QStringLiteral("operate")).size(), 1);
        QCOMPARE(notices.notices().size(), 1);
        QFile::remove(m_dir.filePath(QStringLiteral("PARAM.db")));
    }

    // ---------------------------------------------------------------- run control
    void stopAndStart()
    {
        m_para.isCloseAllow = 1;
        m_para.isStopNoEjector = 1;
        m_para.isStopCutOutput4 = 1;
        auto rig = makeRig(1);
        rig->clock.advance(1000);
        rig->io.setInput(1, 1);
        rig->clock.advance(300);
        rig->cycle->SlotStartStop();
        rig->clock.advance(3000);
        QCOMPARE(rig->timelineText(), QStringLiteral("1000:12 1300:124"));
        QCOMPARE(rig->cycle->runState, 3);
        QCOMPARE(rig->cycle->remainingDelay[0], 0.0f);
        QVERIFY(rig->views[0]->judged.isEmpty());
        QCOMPARE(int(rig->regs.readBank.value(0)), 0);
        QCOMPARE(rig->records.ofType(QStringLiteral("operate")), QStringList({"Stop the detection manually "}));
        QVERIFY(rig->ui.calls.contains(QStringLiteral("ask:Be sure to stop the detection?")));

        // start again: idle outputs, register 0 = 1, output 4 off
        rig->cycle->SlotStartStop();
        rig->clock.advance(0);
        QCOMPARE(rig->cycle->runState, 1);
        QCOMPARE(int(rig->regs.readBank.value(0)), 1);
        QCOMPARE(rig->io.published, 0);
    }

    void stopRefusedOrWithSettingsOpen()
    {
        m_para.isPswUsed = 1;
        auto rig = makeRig(1);
        rig->perms.allow = false;
        rig->cycle->SlotStartStop();
        QCOMPARE(rig->cycle->runState, 1);
        QCOMPARE(rig->perms.asked, QList<int>({0x802}));
        rig->perms.allow = true;
        rig->ui.answer = false;
        rig->cycle->SlotStartStop();
        QCOMPARE(rig->cycle->runState, 1);
        rig->ui.settingsShown = true;
        rig->ui.answer = true;
        rig->cycle->SlotStartStop();
        QCOMPARE(rig->cycle->runState, 1);
    }

    void stoppedTriggersRaiseTheStopBox()
    {
        m_para.stopDetectCount = 2;
        auto rig = makeRig(1);
        rig->ui.answer = true;
        rig->cycle->SlotStartStop();
        for (int i = 0; i < 3; ++i) {
            rig->clock.advance(500);
            rig->io.setInput(1, 1);
            rig->clock.advance(200);
            rig->io.setInput(1, 0);
        }
        int boxes = 0;
        for (const QString& c : rig->ui.calls)
            boxes += c.startsWith(QStringLiteral("stopTrig:")) ? 1 : 0;
        QCOMPARE(boxes, 1);
        QVERIFY(rig->views[0]->judged.isEmpty());
    }

    // ---------------------------------------------------------------- camera loss
    void cameraLossSlowsPassesAndStopsHeartbeat()
    {
        auto rig = makeRig(2);
        rig->clock.advance(1000);
        const int beats = rig->io.heartbeats;
        rig->views[1]->up = false;
        rig->cycle->LostCamera();
        rig->clock.advance(0);
        QCOMPARE(rig->io.published & 1, 1);
        const int passes = gRunCount;
        rig->clock.advance(5000);
        QVERIFY2(gRunCount - passes <= 6, qPrintable(QString::number(gRunCount - passes)));
        QCOMPARE(rig->io.heartbeats, beats);
        rig->views[1]->up = true;
        rig->clock.advance(1500);
        QVERIFY(rig->io.heartbeats > beats);
        const QStringList infos = rig->records.ofType(QStringLiteral("info"));
        QCOMPARE(infos.size(), 1);
        QVERIFY(infos[0].startsWith(QStringLiteral("Camera communication failed")));
    }

    // ---------------------------------------------------------------- manual triggers
    void manualTriggers()
    {
        m_para.isUse0 = 0;
        auto rig = makeRig(1);
        rig->cycle->SlotManualTrig(0);
        QCOMPARE(rig->ui.calls.last(), QStringLiteral("modal:提示：该次检测没有启用！"));
        rig->cycle->SlotManualTrig(1);
        QCOMPARE(rig->views[0]->manualGrabs, 1);
        rig->clock.advance(2000);
        QCOMPARE(rig->views[0]->judged, QList<int>({1}));
        // a manual detect is not counted
        QCOMPARE(gAllNum[0].loadAcquire(), 0);
        QCOMPARE(rig->cycle->samplingState, 0);
    }

    // Before the first trigger the cycle stands at the detect its I/O mode
    // and flags give (re-sampling right after start-up shows its state).
    void startingDetect_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("use0");
        QTest::addColumn<int>("leftR");
        QTest::addColumn<int>("expected");
        QTest::newRow("normal, product check off: the cavity check") << 0 << 0 << 0 << 1;
        QTest::newRow("normal, product check on") << 0 << 1 << 0 << 0;
        QTest::newRow("normal, other product-check value") << 0 << 2 << 0 << 1;
        QTest::newRow("left/right, both sides, product check off") << 1 << 0 << 0 << 1;
        QTest::newRow("left/right, right side only, product check off") << 1 << 0 << 1 << 3;
        QTest::newRow("left/right, right side only, product check on") << 1 << 1 << 1 << 2;
        QTest::newRow("turntable, right side only") << 2 << 0 << 1 << 3;
        QTest::newRow("turntable, either side") << 2 << 1 << 2 << 0;
        QTest::newRow("multi-output: the first slot") << 3 << 0 << 0 << 0;
    }
    void startingDetect()
    {
        QFETCH(int, mode);
        QFETCH(int, use0);
        QFETCH(int, leftR);
        QFETCH(int, expected);
        m_para.sysFun = mode;
        m_para.isUse0 = use0;
        m_para.isLeftR = leftR;
        if (mode == 3)
            twoSlotMode3(0);
        auto rig = makeRig(1);
        QCOMPARE(rig->cycle->curDetect, expected);
    }

    void manualTriggerSideHint()
    {
        m_para.sysFun = 1;
        m_para.isLeftR = 2;
        auto rig = makeRig(1);
        rig->io.level[3] = 1; // the right mould is in place
        rig->cycle->SlotManualTrig(1);
        QVERIFY(rig->ui.calls.last().contains(QStringLiteral("右模")));
        QCOMPARE(rig->views[0]->manualGrabs, 0);
    }

    // ---------------------------------------------------------------- outputs
    void multiOutputInitCutMode4()
    {
        m_para.sysFun = 3;
        m_para.detectNum = 3;
        for (int i = 0; i < 3; ++i) {
            m_para.CurOutDetectNo[i] = i;
            m_para.CurDetectTrigin[i] = i;
            m_para.CutOutputMode[i] = 0;
        }
        m_para.CutOutputMode[0] = 4;
        m_para.CurOutDetectNo[3] = -1;
        auto rig = makeRig(1);
        // slots 0, 1 drive outputs 2 and 4, the last slot output 1
        QCOMPARE(CycleRig::maskText(rig->io.published), QStringLiteral("124"));
    }

    void ngPulseMarksTheRoiOutputs()
    {
        m_para.isNG0Pulse = 1;
        m_para.pulse0 = 10;
        auto rig = makeRig(1);
        FakeView* v = rig->views[0].get();
        v->rois[0] = 3;
        v->ngGroup[1] = 2; // N3: output 7
        v->ngGroup[2] = 0;
        v->failRois = {1};
        v->failQueue[0].push_back(true);
        runCycle(*rig);
        QVERIFY2(rig->timelineText().contains(QStringLiteral(":127 ")), qPrintable(rig->timelineText()));
    }

    void temperatureAlarmFailsTheCavityCheck()
    {
        auto rig = makeRig(1);
        ScopedGlobal<int> alarm(gisTempAlarm, 1);
        runCycle(*rig);
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(gSyncNGNum.loadAcquire(), 1);
        QCOMPARE(gFailNum[0].loadAcquire(), 0);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        // The cavity check (2.5 s) takes the failure path although the camera
        // passed: the mould close is not released. The alarm output follows
        // from the 5 s temperature check (published by the next pass), and the
        // alarm screen keeps it on after the check's 1 s reset.
        rig->clock.advance(7000 - rig->clock.nowMs());
        QString firstAlarm;
        for (const auto& e : rig->io.timeline)
            if (firstAlarm.isEmpty() && (e.second & (1 << 2)))
                firstAlarm = QString::number(e.first);
        QVERIFY2(rig->timelineText().startsWith(QStringLiteral("500:12 1500:1 ")), qPrintable(rig->timelineText()));
        QVERIFY2(firstAlarm.toInt() >= 5000 && firstAlarm.toInt() <= 5100, qPrintable(rig->timelineText()));
        QCOMPARE(CycleRig::maskText(rig->io.published), QStringLiteral("13"));
    }

    // ---------------------------------------------------------------- counting
    // A judgement is counted once: clearing or re-checking its alarm judges the
    // same detect again and is not counted, a new judgement (the safe door
    // opened a second time) counts like any other.
    void secondAlarmInOneCycle_data()
    {
        QTest::addColumn<QString>("after");   // what follows the first alarm
        QTest::addColumn<int>("failNum");     // gFailNum of the camera afterwards
        QTest::addColumn<int>("allNum");
        QTest::addColumn<int>("syncNG");
        QTest::addColumn<int>("runRecords");  // alarm and clearing records
        QTest::newRow("cleared") << "clear" << 1 << 2 << 1 << 2;
        QTest::newRow("re-checked, passes") << "recheck-pass" << 1 << 2 << 1 << 1;
        QTest::newRow("re-checked, fails again") << "recheck-fail" << 1 << 2 << 1 << 1;
        QTest::newRow("cleared, then the door opens again and the check fails") << "clear-door-fail" << 2 << 3 << 2
                                                                                 << 3;
        QTest::newRow("cleared, then the door opens again and the check passes") << "clear-door-pass" << 1 << 3 << 1
                                                                                  << 2;
    }
    void secondAlarmInOneCycle()
    {
        QFETCH(QString, after);
        QFETCH(int, failNum);
        QFETCH(int, allNum);
        QFETCH(int, syncNG);
        QFETCH(int, runRecords);
        // The safe door judges the cavity check; input 3 is not used.
        m_para.isAllSafeDoor = 1;
        m_para.isHalfAuto = 1;
        auto rig = makeRig(1);
        FakeView* v = rig->views[0].get();
        v->failQueue[1].push_back(true);
        rig->clock.advance(500);
        rig->io.setInput(1, 1);
        rig->clock.advance(200);
        rig->io.setInput(1, 0);
        rig->clock.advance(1500); // the product check has passed
        rig->io.setInput(2, 1);   // the safe door opens: the cavity check fails
        rig->clock.advance(200);
        rig->io.setInput(2, 0);
        QCOMPARE(rig->cycle->screenState, 2);
        if (after.startsWith(QLatin1String("recheck"))) {
            if (after.endsWith(QLatin1String("fail")))
                v->failQueue[1].push_back(true);
            rig->ui.editorPressRecheck();
        } else {
            rig->cycle->SlotClearNGAlarm();
        }
        rig->clock.advance(500);
        if (after.startsWith(QLatin1String("clear-door"))) {
            QCOMPARE(rig->cycle->screenState, 0);
            if (after.endsWith(QLatin1String("fail")))
                v->failQueue[1].push_back(true);
            rig->io.setInput(2, 1);
            rig->clock.advance(200);
            rig->io.setInput(2, 0);
            rig->clock.advance(500);
        }
        QCOMPARE(gFailNum[0].loadAcquire(), failNum);
        QCOMPARE(gAllNum[0].loadAcquire(), allNum);
        QCOMPARE(gSyncNGNum.loadAcquire(), syncNG);
        QCOMPARE(rig->records.ofType(QStringLiteral("run")).size(), runRecords);
    }

    // Every per-camera list of "count.ini" after cycles in which different
    // cameras fail different detects.
    void perCameraCounts()
    {
        auto rig = makeRig(3);
        auto cycle = [&](int camera, int detect) {
            if (camera >= 0)
                rig->views[camera]->failQueue[detect].push_back(true);
            rig->clock.advance(500);
            rig->io.setInput(1, 1);
            rig->clock.advance(200);
            rig->io.setInput(1, 0);
            rig->clock.advance(3000);
            if (rig->cycle->screenState == 2) {
                rig->cycle->SlotClearNGAlarm();
                rig->clock.advance(500);
            }
            // The product check's failure alarms; the cavity check then follows by itself.
            rig->clock.advance(2000);
        };
        cycle(-1, 0); // all pass
        cycle(2, 1);  // camera 3 fails the cavity check
        cycle(1, 0);  // camera 2 fails the product check
        cycle(2, 0);  // camera 3 fails the product check
        QSettings ini(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")), QSettings::IniFormat);
        auto list = [&](const char* key) { return ini.value(QLatin1String(key)).toStringList().join(QLatin1Char(' ')); };
        QCOMPARE(list("list_allnum"), QStringLiteral("8 8 8 0 0 0 0 0"));
        QCOMPARE(list("list_failnum"), QStringLiteral("0 1 2 0 0 0 0 0"));
        QCOMPARE(list("list_allcyclenum"), QStringLiteral("4 4 4 0 0 0 0 0"));
        QCOMPARE(list("list_failcyclenum"), QStringLiteral("0 1 2 0 0 0 0 0"));
        QCOMPARE(ini.value(QStringLiteral("gSyncNGNum")).toInt(), 3);
        QCOMPARE(ini.value(QStringLiteral("gSyncNGcycleNum")).toInt(), 3);
        // and the registers agree: camera 3 judged 4 cycles, failed 2, passed 2
        QCOMPARE(rig->regs.read32(56 + 12), 4u);
        QCOMPARE(rig->regs.read32(58 + 12), 2u);
        QCOMPARE(rig->regs.read32(60 + 12), 2u);
    }

    // ---------------------------------------------------------------- alarm screen inputs
    void alarmScreenInputs_data()
    {
        QTest::addColumn<QString>("option");
        QTest::addColumn<int>("failDetect"); // 1 product check, 2 cavity check
        QTest::addColumn<int>("input");
        QTest::addColumn<QString>("call");   // the editor call the input makes, "" none
        QTest::newRow("input re-check: input 1 re-checks the product check") << "isInputRecheck" << 1 << 1 << "pressRecheck";
        QTest::newRow("input re-check: input 3 re-checks the cavity check") << "isInputRecheck" << 2 << 3 << "pressRecheck";
        QTest::newRow("input re-check: input 1 leaves the cavity alarm") << "isInputRecheck" << 2 << 1 << "";
        QTest::newRow("without input re-check input 1 does nothing") << "" << 1 << 1 << "";
        QTest::newRow("safe door re-checks") << "" << 2 << 2 << "pressRecheck";
        QTest::newRow("safe-alarm option: the door skips the product check") << "isSafeAlarmDetect1" << 1 << 2
                                                                             << "notCheckCur";
        QTest::newRow("safe-alarm option: the door re-checks the cavity check") << "isSafeAlarmDetect1" << 2 << 2
                                                                                << "pressRecheck";
        QTest::newRow("input 4 skips with the no-check-current option") << "isInput4NocheckCur" << 2 << 4
                                                                        << "notCheckCur";
        QTest::newRow("input 4 does nothing without it") << "" << 2 << 4 << "";
    }
    void alarmScreenInputs()
    {
        QFETCH(QString, option);
        QFETCH(int, failDetect);
        QFETCH(int, input);
        QFETCH(QString, call);
        m_para.safedoorDelay = 0;
        if (option == QLatin1String("isInputRecheck"))
            m_para.isInputRecheck = 1;
        else if (option == QLatin1String("isSafeAlarmDetect1"))
            m_para.isSafeAlarmDetect1 = 1;
        else if (option == QLatin1String("isInput4NocheckCur"))
            m_para.isInput4NocheckCur = 1;
        auto rig = makeRig(1);
        rig->ui.onPressRecheck = nullptr; // the call alone is looked at
        runCycle(*rig, failDetect == 2 ? 0 : -1);
        if (failDetect == 1) {
            rig->views[0]->failQueue[0].push_back(true);
            runCycle(*rig);
        }
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(rig->cycle->curDetect, failDetect - 1);
        rig->ui.calls.clear();
        rig->io.setInput(input, 1);
        rig->clock.advance(100);
        rig->io.setInput(input, 0);
        rig->clock.advance(100);
        QStringList editorCalls;
        for (const QString& c : rig->ui.calls)
            if (c == QLatin1String("pressRecheck") || c == QLatin1String("notCheckCur"))
                editorCalls << c;
        QCOMPARE(editorCalls, call.isEmpty() ? QStringList() : QStringList{call});
    }

    // "isTrigContinue" with continuous acquisition: the live picture goes on
    // during the alarm (software trigger), and stops when it is cleared.
    void continuedTriggersDuringTheAlarm()
    {
        m_para.isTrigContinue = 1;
        m_para.sysUsage = 1;
        auto rig = makeRig(2);
        for (auto& v : rig->views)
            v->newFrames = false; // no cycle by itself: input 1 starts it
        runCycle(*rig, 1);
        QCOMPARE(rig->cycle->screenState, 2);
        for (auto& v : rig->views) {
            QCOMPARE(v->trigMode, 1);
            QVERIFY(v->softTrig);
        }
        rig->cycle->SlotClearNGAlarm();
        for (auto& v : rig->views) {
            QCOMPARE(v->trigMode, 2);
            QVERIFY(!v->softTrig);
        }
    }

    // "isUpdateTemp": a cycle that passed everywhere asks every view for a new
    // re-train image of the cavity check; a failed one does not.
    void temperatureUpdateAfterAPassingCycle()
    {
        m_para.isUpdateTemp = 1;
        ScopedGlobal<int> reshape(gisReShape, 0);
        auto rig = makeRig(2);
        runCycle(*rig, 1);
        QCOMPARE(gisReShape, 0);
        QVERIFY(rig->views[0]->retrain.isEmpty());
        rig->cycle->SlotClearNGAlarm();
        runCycle(*rig);
        QCOMPARE(gisReShape, 1);
        QCOMPARE(rig->views[0]->retrain, QList<int>({1}));
        QCOMPARE(rig->views[1]->retrain, QList<int>({1}));
    }

    // Re-sampling: the detects' frames become re-train images instead of
    // being judged; once none is left, detection starts again and the
    // operator adjusts the areas.
    void resamplingTakesReTrainImages()
    {
        auto rig = makeRig(1);
        FakeView* v = rig->views[0].get();
        // as the re-train action asks for it
        rig->cycle->samplingState = 1;
        v->resample[0] = v->resample[1] = true;
        rig->clock.advance(500);
        rig->io.setInput(1, 1);
        rig->clock.advance(200);
        QCOMPARE(v->state, 32); // re-sampling countdown
        rig->io.setInput(1, 0);
        rig->clock.advance(3000);
        QVERIFY(v->judged.isEmpty());
        QCOMPARE(v->retrain, QList<int>({0, 1}));
        QCOMPARE(rig->platform.calls.count(QStringLiteral("syncTempList")), 2);
        QVERIFY(!v->resample[0] && !v->resample[1]);
        QCOMPARE(rig->cycle->screenState, 3); // area adjusting
        QCOMPARE(gFromTrain, 1);
        QCOMPARE(rig->perms.asked, QList<int>({0}));
        QCOMPARE(rig->io.published & 1, 1);   // mould close blocked until the areas are done
        QCOMPARE(gAllNum[0].loadAcquire(), 0);
    }

    // Mode 3, cut mode 5: a failing slot blocks its own output.
    void cutMode5BlocksTheFailedSlotsOutput()
    {
        twoSlotMode3(5);
        auto rig = makeRig(1);
        QCOMPARE(rig->io.published, 0); // cut mode 5 blocks nothing before a failure
        rig->views[0]->failQueue[0].push_back(true);
        rig->clock.advance(500);
        rig->io.setInput(1, 1);
        rig->clock.advance(200);
        rig->io.setInput(1, 0);
        rig->clock.advance(1500);
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(int(rig->regs.readBank.value(1)), 1);
        // slot 0 drives output 2; output 3 is the alarm
        QCOMPARE(CycleRig::maskText(rig->io.published), QStringLiteral("23"));
    }

    void temperatureAlarmFailsTheSecondMultiOutputSlot()
    {
        twoSlotMode3(1);
        auto rig = makeRig(1);
        ScopedGlobal<int> alarm(gisTempAlarm, 1);
        rig->clock.advance(500);
        rig->io.setInput(1, 1);
        rig->clock.advance(200);
        rig->io.setInput(1, 0);
        rig->clock.advance(1500);
        QVERIFY(rig->cycle->screenState != 2); // the first slot is judged by the cameras only
        rig->io.setInput(3, 1);
        rig->clock.advance(200);
        rig->io.setInput(3, 0);
        rig->clock.advance(1500);
        QCOMPARE(rig->cycle->screenState, 2);
        QCOMPARE(int(rig->regs.readBank.value(1)), 2);
        QCOMPARE(gSyncNGNum.loadAcquire(), 1);
        QCOMPARE(gFailNum[0].loadAcquire(), 0);
    }

    void temperatureAlarmPulsesOutput3()
    {
        auto rig = makeRig(1);
        ScopedGlobal<int> alarm(gisTempAlarm, 1);
        rig->clock.advance(5500);
        QVERIFY2(rig->timelineText().startsWith(QStringLiteral("50")), qPrintable(rig->timelineText()));
        QCOMPARE(rig->io.published, 1 << 2);
        rig->clock.advance(1000);
        QCOMPARE(rig->io.published, 0);
    }

    void clearAndGroupSwitchInOneRequest()
    {
        QDir(m_dir.filePath(QStringLiteral("paraGroup"))).removeRecursively();
        QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/a")));
        QDir().mkpath(m_dir.filePath(QStringLiteral("paraGroup/b")));
        QFile f(m_dir.filePath(QStringLiteral("paraGroup/b/PARAM.db")));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.close();
        m_para.curGroupIndex = 0;
        RecordingCommandRunner runner;
        ScopedCommandRunner scope(&runner);
        auto rig = makeRig(1);
        runCycle(*rig);
        rig->regs.writeBank[0] = 1;
        rig->regs.writeBank[1] = 1;
        rig->cycle->SlotModbusDataChange({0, 1}, {1, 1});
        QCOMPARE(gAllCycleNum[0].loadAcquire(), 0);
        const QStringList ops = rig->records.ofType(QStringLiteral("operate"));
        QCOMPARE(ops.size(), 2);
        QVERIFY(ops[0].startsWith(QStringLiteral("The count has been cleared")));
        QVERIFY(ops[1].startsWith(QStringLiteral("Restore the parameter group")));
        QVERIFY(ParameterManager::getInstance()->settingsStore().settle(30000));
        QTRY_COMPARE_WITH_TIMEOUT(runner.joinedCalls(), QStringList({"sync", "reboot"}), 15000);
        QFile::remove(m_dir.filePath(QStringLiteral("PARAM.db")));
    }

    void saveModeSkipsOnLowDisk()
    {
        m_para.isSaveMode = 1;
        auto rig = makeRig(1);
        rig->images.free = 1000; // bytes: far too little
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("little free disk space"));
        runCycle(*rig);
        runCycle(*rig);
        QCOMPARE(rig->views[0]->originals, 0);
        rig->images.free = -1; // unknown: saved
        runCycle(*rig);
        QCOMPARE(rig->views[0]->originals, 2);
        m_para.isSaveMode = 0;
    }

    // A modal box open inside the cycle keeps the pass waiting; the I/O
    // thread must still be told that the GUI thread is alive.
    void heartbeatGoesOnWhileAPassWaits()
    {
        struct ModalUi : FakeUi
        {
            CycleRig* rig = nullptr;
            int beatsWhileOpen = -1;
            void alarmLayout() override
            {
                const int before = rig->io.heartbeats;
                rig->clock.advance(15000); // the box stays open for 15 s
                beatsWhileOpen = rig->io.heartbeats - before;
            }
        };
        ModalUi ui;
        m_para.CheckParamRange();
        CycleRig rig(1, m_dir.filePath(QStringLiteral("c3.ini")), &ui);
        ui.rig = &rig;
        rig.cycle->start();
        rig.views[0]->failQueue[1].push_back(true);
        rig.clock.advance(500);
        rig.io.setInput(1, 1);
        rig.clock.advance(3000);
        QCOMPARE(rig.cycle->screenState, 2);
        // At least one heartbeat every 10 s of the box.
        QVERIFY2(ui.beatsWhileOpen >= 2, qPrintable(QString::number(ui.beatsWhileOpen)));
    }

    // ---------------------------------------------------------------- re-entry
    void passRequestedInsideCheckNGIsDeferred()
    {
        auto rig = makeRig(1);
        int nested = -1;
        // A modal box of the alarm (nested event loop) delivers an input change.
        struct ReentrantUi : FakeUi
        {
            MouldCycle* c = nullptr;
            int* seen = nullptr;
            void alarmLayout() override
            {
                const int before = gRunCount;
                c->Run();
                *seen = gRunCount - before;
            }
        };
        ReentrantUi ui;
        ui.c = rig->cycle.get();
        ui.seen = &nested;
        CycleServices s;
        s.timers = &rig->clock;
        s.io = &rig->io;
        s.regs = &rig->regs;
        s.ui = &ui;
        s.records = &rig->records;
        MouldCycle cycle(s);
        ui.c = &cycle;
        rig->io.cycle = &cycle;
        cycle.setViews({rig->views[0].get()});
        cycle.setCountFile(m_dir.filePath(QStringLiteral("c2.ini")));
        cycle.start();
        rig->views[0]->failQueue[1].push_back(true);
        rig->clock.advance(500);
        rig->io.setInput(1, 1);
        rig->clock.advance(1000);
        const int before = gRunCount;
        rig->clock.advance(1100);
        QCOMPARE(nested, 0);          // not run inside CheckNG
        QVERIFY(gRunCount > before);  // but run right after it
        QCOMPARE(cycle.screenState, 2);
        rig->io.cycle = rig->cycle.get();
    }
};

QTEST_GUILESS_MAIN(TestCycleControl)
#include "tst_cyclecontrol.moc"
