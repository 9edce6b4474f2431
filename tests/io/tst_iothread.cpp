// The I/O thread against the board simulator on a real pseudo-terminal.

#include "boardframe.h"
#include "boardsim.h"
#include "iotestenv.h"

#include <QSerialPort>
#include <QtTest>
#include <atomic>
#include <condition_variable>
#include <fcntl.h>
#include <mutex>
#include <unistd.h>

using namespace iotest;

namespace {

// Waits until pred holds for the board, delivering this thread's events (the
// GUI's heartbeat among them) meanwhile.
bool boardReaches(const boardsim::Board& b, const std::function<bool(const boardsim::Board&)>& pred,
                  int timeoutMs = kWaitMs)
{
    return waitFor([&] { return b.waitUntil(pred, 10); }, timeoutMs);
}

// Waits for n more requests from the host, as boardReaches does.
bool hostSends(const boardsim::Board& b, size_t n, int timeoutMs = kWaitMs)
{
    const size_t target = b.hostFrameCount() + n;
    return boardReaches(b, [target](const boardsim::Board& x) { return x.hostFrameCount() >= target; }, timeoutMs);
}

// Runs the I/O thread alone (no I/O port object) on the simulator's line,
// with the GUI's heartbeat unless the case keeps the heartbeat itself.
class Link
{
public:
    enum Heartbeat { Beating, Silent };

    explicit Link(boardsim::Board& board, std::function<void(IOThread*)> setup = {}, Heartbeat heartbeat = Beating)
    {
        gIOID = 1;
        ComInit(QString::fromStdString(board.linkPath()));
        thread = new IOThread;
        thread->setReopenIntervalMs(100);
        if (setup)
            setup(thread);
        if (gpCom)
            gpCom->moveToThread(thread);
        thread->start();
        if (heartbeat == Beating)
            m_heartbeat = std::make_unique<GuiHeartbeat>([t = thread] { t->refreshHeartbeat(); });
    }
    ~Link()
    {
        m_heartbeat.reset();
        thread->requestStop();
        thread->wait();
        delete thread;
        ComClose();
        gIOID = 0;
    }
    // Waits for n more completed iterations of the loop.
    bool iterations(int n, int timeoutMs = kWaitMs)
    {
        const int target = thread->iterations() + n;
        return waitFor([&] { return thread->iterations() >= target; }, timeoutMs);
    }
    IOThread* thread = nullptr;

private:
    std::unique_ptr<GuiHeartbeat> m_heartbeat;
};

// Counts the input words the I/O thread hands over, on that thread as it
// hands them over, so that the test's thread can wait for them without
// delivering any event (the GUI thread held elsewhere).
class HandOvers
{
public:
    explicit HandOvers(IOThread* thread)
    {
        m_connection = QObject::connect(thread, &IOThread::sigIOChange, thread, [this] {
            std::lock_guard<std::mutex> lock(m_mutex);
            ++m_count;
            m_handed.notify_all();
        }, Qt::DirectConnection);
    }
    ~HandOvers() { QObject::disconnect(m_connection); }
    int count()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_count;
    }
    // Waits until count words in all were handed over.
    bool waitFor(int count, int timeoutMs = kWaitMs)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        return m_handed.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return m_count >= count; });
    }

private:
    std::mutex m_mutex;
    std::condition_variable m_handed;
    int m_count = 0;
    QMetaObject::Connection m_connection;
};

// Reassembles what the board wrote into replies: the echo of each poll reply.
class PollEchoes
{
public:
    // The bytes of one write; appends the echoes of the poll replies they complete.
    void feed(const std::vector<uint8_t>& bytes, std::vector<int>& echoes)
    {
        m_stream.insert(m_stream.end(), bytes.begin(), bytes.end());
        size_t i = 0;
        while (m_stream.size() - i >= 8) {
            const uint8_t* p = m_stream.data() + i;
            if (p[0] == 0x5F && p[7] == 0xF5 && p[6] == boardsim::Board::sum8(p, 6)) {
                if (p[1] == 2)
                    echoes.push_back(p[4] | ((p[5] & 3) << 8));
                i += 8;
            } else {
                ++i;
            }
        }
        m_stream.erase(m_stream.begin(), m_stream.begin() + static_cast<long>(i));
    }

private:
    std::vector<uint8_t> m_stream;
};

// The echo of the newest poll reply the board wrote (-1: none yet).
int newestEchoWritten(const boardsim::Board& b)
{
    PollEchoes written;
    std::vector<int> echoes;
    for (const boardsim::Frame& f : b.frames())
        if (!f.fromHost)
            written.feed(f.bytes, echoes);
    return echoes.empty() ? -1 : echoes.back();
}

// Every command 1 must answer a poll reply of its own whose echo showed other
// outputs than the command sends: outputs are resent while the echo differs,
// once per such reply, and never while it matches. The board's record says
// when a reply was written, not when the host read it: on a busy machine a
// reply may still be on its way to the host when the board takes the next
// command, so a command may answer any reply written since the kLagPolls-th
// poll request before the previous command, each reply answered once.
bool outputsSentOnlyOnMismatch(const boardsim::Board& b, QString* why)
{
    constexpr int kLagPolls = 2;
    std::vector<int> echoes;       // echo of every poll reply, in the order written
    std::vector<size_t> pollMarks; // per poll request: the replies written before it
    PollEchoes written;
    size_t windowStart = 0;        // first reply the next command may answer
    size_t nextFree = 0;           // first reply no command has answered
    int commands = 0;
    for (const boardsim::Frame& f : b.frames()) {
        if (!f.fromHost) {
            written.feed(f.bytes, echoes);
            continue;
        }
        if (f.cmd >= 2 && f.cmd <= 4) {
            pollMarks.push_back(echoes.size());
            continue;
        }
        if (f.cmd != 1)
            continue;
        ++commands;
        size_t answered = std::max(windowStart, nextFree);
        while (answered < echoes.size() && echoes[answered] == f.value)
            ++answered;
        if (answered >= echoes.size()) {
            *why = QStringLiteral("command 1 number %1 with %2 answers no reply that showed other outputs")
                       .arg(commands)
                       .arg(f.value);
            return false;
        }
        nextFree = answered + 1;
        windowStart = pollMarks.size() >= size_t(kLagPolls) ? pollMarks[pollMarks.size() - kLagPolls] : 0;
    }
    return true;
}

// The temperature slots that differ from what they must hold, empty when
// none. The I/O thread still runs: each word is read as one atomic load.
QString wrongTemperatureSlots(const int (&expected)[16])
{
    QStringList wrong;
    for (int i = 0; i < 16; ++i) {
        const int word = __atomic_load_n(&gFTemp[i], __ATOMIC_RELAXED);
        if (word != expected[i])
            wrong << QStringLiteral("slot %1: %2, expected %3")
                         .arg(i)
                         .arg(static_cast<uint32_t>(word), 8, 16)
                         .arg(static_cast<uint32_t>(expected[i]), 8, 16);
    }
    return wrong.join(QStringLiteral("; "));
}

QString listText(const QList<bool>& changes)
{
    QStringList words;
    for (bool lost : changes)
        words << (lost ? QStringLiteral("lost") : QStringLiteral("back"));
    return QStringLiteral("signalled: ") + words.join(QStringLiteral(", "));
}

QString violationText(const boardsim::Board& b)
{
    const boardsim::Violations v = b.violations();
    int64_t minGap = INT64_MAX, last = -1;
    for (const auto& f : b.hostFrames()) {
        if (f.cmd >= 2 && f.cmd <= 4) {
            if (last >= 0)
                minGap = std::min(minGap, f.tNs - last);
            last = f.tNs;
        }
    }
    return QStringLiteral("checksum %1 framing %2 command %3 cadence %4, shortest poll gap %5 us")
        .arg(v.badChecksum)
        .arg(v.badFraming)
        .arg(v.badCommand)
        .arg(v.badCadence)
        .arg(minGap / 1000);
}

} // namespace

class TstIOThread : public QObject
{
    Q_OBJECT
private:
    Env* env = nullptr;
    boardsim::Board* board = nullptr;

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureLog);
    }

    void init()
    {
        env = new Env;
        board = new boardsim::Board;
        std::string err;
        QVERIFY2(board->start(env->path(QStringLiteral("ttyS0")).toStdString(), &err), err.c_str());
        clearLog();
    }

    void cleanup()
    {
        delete board;
        delete env;
    }

    void inputChangeIsLatchedLoggedAndRunsThePollPass()
    {
        ControlPort cp(QString::fromStdString(board->linkPath()));
        gpControlIO = &cp;
        int passes = 0;
        cp.setPollPassHook([&] { ++passes; });
        cp.init();
        cp.setIOName(true, 2, QStringLiteral("开模到位"));
        GuiHeartbeat heartbeat([&cp] { cp.updateThreadProtectTiming(); });
        cp.InitIOThread();
        QVERIFY(hostSends(*board, 3));
        board->setInput(2, true); // input 3 closes
        QVERIFY(waitFor([&] { return (cp.latchedIn() & 4) != 0; }));
        QVERIFY(passes >= 1);
        cp.waitForIoLog(); // the rows handed over with the pass are on the disk
        QStringList log = env->ioLog();
        QCOMPARE(log.size(), 1);
        QVERIFY2(log[0].startsWith(QStringLiteral("开模到位由断开转为闭合，断开的持续时间为")), qPrintable(log[0]));
        QCOMPARE(cp.IOState(0, 2), 1);
    }

    // An input word handed over while other work waits in the GUI thread's
    // queue is handled first: its poll pass runs before that work, which
    // then follows in its own order.
    void inputWordGoesAheadOfQueuedWork()
    {
        ControlPort cp(QString::fromStdString(board->linkPath()));
        gpControlIO = &cp;
        QStringList order;
        cp.setPollPassHook([&] {
            if ((cp.latchedIn() & 1) && !order.contains(QStringLiteral("pass")))
                order << QStringLiteral("pass");
        });
        cp.init();
        cp.InitIOThread();
        QVERIFY(hostSends(*board, 3));
        QCoreApplication::processEvents();
        QObject queue;
        for (int i = 1; i <= 3; ++i)
            QMetaObject::invokeMethod(&queue, [&order, i] { order << QStringLiteral("queued %1").arg(i); },
                                      Qt::QueuedConnection);
        // The GUI thread handles nothing until the I/O thread has handed the
        // word over (its own connection posts before this one is called).
        {
            HandOvers handed(cp.ioThread());
            board->setInput(0, true);
            QVERIFY(handed.waitFor(1));
        }
        QVERIFY(waitFor([&] { return order.size() >= 4; }));
        QCOMPARE(order, QStringList({"pass", "queued 1", "queued 2", "queued 3"}));
        gpControlIO = nullptr;
    }

    // The GUI thread is held while a pulse comes: the I/O log still times
    // each edge when the board's reply that carried it arrived, not when the
    // GUI thread got round to it. The I/O clock is the test's own and moves
    // only between the edges, so the durations are exact; the stored stamps
    // lie between the moments around each edge's hand-over.
    void edgesAreTimedWhenTheirReplyArrived()
    {
        std::atomic<qint64> ioMs {1000000};
        ControlPort cp(QString::fromStdString(board->linkPath()));
        gpControlIO = &cp;
        cp.setMonotonicClock([&ioMs] { return ioMs.load(); });
        QList<int> seen; // input 1 as the poll passes saw it change
        cp.setPollPassHook([&] {
            const int level = cp.latchedIn() & 1;
            if (seen.isEmpty() || seen.last() != level)
                seen << level;
        });
        cp.init();
        cp.InitIOThread();
        QVERIFY(hostSends(*board, 3));
        QCoreApplication::processEvents();
        QVERIFY(seen.isEmpty());
        HandOvers handed(cp.ioThread());
        // From here on the test's thread handles no event until the pulse is over.
        ioMs += 3000;
        const qint64 closeFrom = QDateTime::currentMSecsSinceEpoch();
        board->setInput(0, true);
        QVERIFY(handed.waitFor(1));
        const qint64 closeTo = QDateTime::currentMSecsSinceEpoch();
        ioMs += 300;
        const qint64 openFrom = QDateTime::currentMSecsSinceEpoch();
        board->setInput(0, false);
        QVERIFY(handed.waitFor(2));
        const qint64 openTo = QDateTime::currentMSecsSinceEpoch();
        // Still held while the I/O thread goes on polling, and the clock goes on.
        ioMs += 5000;
        IOThread* t = cp.ioThread();
        const int target = t->iterations() + 4;
        QVERIFY(waitFor([&] { return t->iterations() >= target; }, kWaitMs, Events::Hold));
        QVERIFY(seen.isEmpty());
        // Released: both edges are handled, in order.
        QVERIFY(waitFor([&] { return seen.size() >= 2; }));
        QCOMPARE(seen, (QList<int> {1, 0}));
        cp.waitForIoLog();
        const QList<Env::IoRow> rows = env->ioRows();
        QCOMPARE(rows.size(), 2);
        QCOMPARE(rows[0].text, QStringLiteral("输入1由断开转为闭合，断开的持续时间为 3.0秒"));
        QCOMPARE(rows[1].text, QStringLiteral("输入1由闭合转为断开，闭合的持续时间为 0.3秒"));
        const auto stampText = [](qint64 from, const QDateTime& at, qint64 to) {
            return QStringLiteral("%1 not within %2 .. %3")
                .arg(at.toString(Qt::ISODateWithMs), QDateTime::fromMSecsSinceEpoch(from).toString(Qt::ISODateWithMs),
                     QDateTime::fromMSecsSinceEpoch(to).toString(Qt::ISODateWithMs));
        };
        const qint64 closeAt = rows[0].when.toMSecsSinceEpoch();
        const qint64 openAt = rows[1].when.toMSecsSinceEpoch();
        QVERIFY2(closeFrom <= closeAt && closeAt <= closeTo, qPrintable(stampText(closeFrom, rows[0].when, closeTo)));
        QVERIFY2(openFrom <= openAt && openAt <= openTo, qPrintable(stampText(openFrom, rows[1].when, openTo)));
        gpControlIO = nullptr;
    }

    void outputsAreResentUntilTheEchoMatches_data()
    {
        QTest::addColumn<int>("echoDelayMs");
        QTest::addColumn<int>("lateReplies"); // from the change on, each completes 30 ms after the one before
        QTest::addColumn<bool>("stuck");
        QTest::newRow("prompt echo") << 0 << 0 << false;
        QTest::newRow("echo 60 ms late") << 60 << 0 << false;
        QTest::newRow("echo 60 ms late, 8 replies late") << 60 << 8 << false;
        QTest::newRow("stuck echo") << 0 << 0 << true;
    }

    // Replies that the board built before its echo changed may still be on
    // the line once it matches, and rightly bring the outputs once more each:
    // what holds is the rule, not a count.
    void outputsAreResentUntilTheEchoMatches()
    {
        QFETCH(int, echoDelayMs);
        QFETCH(int, lateReplies);
        QFETCH(bool, stuck);
        board->setEchoDelayMs(echoDelayMs);
        ControlPort cp(QString::fromStdString(board->linkPath()));
        GuiHeartbeat heartbeat([&cp] { cp.updateThreadProtectTiming(); });
        cp.init();
        cp.InitIOThread();
        IOThread* t = cp.ioThread();
        auto iterations = [t](int n) {
            const int target = t->iterations() + n;
            return waitFor([&] { return t->iterations() >= target; });
        };
        QVERIFY(hostSends(*board, 5));
        QCOMPARE(board->countHostCommand(1), 0); // echo 0 equals the idle mask 0
        board->setEchoStuck(stuck);
        cp.IOSetOut(0, 1);
        cp.IOSetOut(2, 1);
        cp.IOSetOut(8, 1);
        QVERIFY(iterations(3));
        QCOMPARE(board->countHostCommand(1), 0); // pending only: nothing reaches the board
        board->splitNextReplies(lateReplies, 30);
        cp.IOFlashOut();
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return b.outputs() == 0x105; }));
        if (stuck) {
            // Every poll reply shows the old echo: the outputs go again and
            // again (once per reply, however late the board answers).
            const int before = board->countHostCommand(1);
            QVERIFY(waitFor([&] { return board->countHostCommand(1) - before >= 15; }));
            board->setEchoStuck(false);
        }
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return newestEchoWritten(b) == 0x105; }));
        // Watched a while longer: a host that went on sending while the echo
        // matches would send with no reply to answer.
        QVERIFY(iterations(20));
        QString why;
        QVERIFY2(outputsSentOnlyOnMismatch(*board, &why), qPrintable(why));
        for (const auto& f : board->hostFrames())
            if (f.cmd == 1)
                QCOMPARE(f.value, 0x105);
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
        // The published outputs are in the I/O log.
        // (handed over since the change, long ago; on the disk once drained)
        cp.waitForIoLog();
        const QStringList log = env->ioLog();
        QCOMPARE(log.size(), 2); // outputs 1 and 3; output 9 is not logged
        QVERIFY(log.at(0).startsWith(QStringLiteral("输出1由断开转为闭合")));
    }

    // A burst of 1000 edges on one input while the GUI thread is busy
    // elsewhere, with output changes in between: every edge reaches the input
    // handler in order, every I/O-log row is written in order, outputs go to
    // the board only while its echo shows another state, and the host breaks
    // no rule of the protocol.
    void burstOfEdgesIsSeenWholeAndInOrder()
    {
        ControlPort cp(QString::fromStdString(board->linkPath()));
        gpControlIO = &cp;
        QList<int> seen; // input 5 as each poll pass saw it
        cp.setPollPassHook([&] {
            const int level = (cp.latchedIn() >> 4) & 1;
            if (seen.isEmpty() || seen.last() != level)
                seen << level;
        });
        cp.init();
        cp.InitIOThread();
        QVERIFY(hostSends(*board, 3));
        int outputs = 0;
        for (int edge = 0; edge < 1000; ++edge) {
            board->setInput(4, edge % 2 == 0);
            // The I/O thread has read a poll reply with the new level. Requests
            // sent meanwhile say nothing about that: the slot after a changed
            // output brings the output command, and every 200th request asks
            // for temperatures, so two requests may pass without a poll. The
            // GUI thread handles nothing meanwhile, but it is alive.
            QVERIFY2(waitFor([edge] { return ((sharedIn() >> 4) & 1) == (edge % 2 == 0 ? 1 : 0); }, kWaitMs,
                             Events::Hold),
                     qPrintable(QString::number(edge)));
            cp.updateThreadProtectTiming();
            // An output change after every tenth edge: the slot after it
            // carries the output command beside the poll.
            if (edge % 10 == 5) {
                QCoreApplication::processEvents();
                outputs ^= 1 << ((edge / 10) % 4);
                for (int o = 0; o < 4; ++o)
                    cp.IOSetOut(o, (outputs >> o) & 1);
                cp.IOFlashOut();
            }
        }
        // closed, open, closed, ... as the edges came
        QVERIFY2(waitFor([&] { return seen.size() >= 1000; }), qPrintable(QString::number(seen.size())));
        QCOMPARE(seen.size(), 1000);
        for (int i = 0; i < seen.size(); ++i)
            QCOMPARE(seen[i], 1 - i % 2);
        QVERIFY(boardReaches(*board, [&](const boardsim::Board& b) { return b.outputs() == outputs; }));
        cp.waitForIoLog(); // each pass's rows were handed over with it
        const QStringList inputRows = env->ioLog().filter(QStringLiteral("输入5"));
        QCOMPARE(inputRows.size(), 1000);
        for (int i = 0; i < inputRows.size(); ++i)
            QVERIFY2(inputRows[i].startsWith(i % 2 == 0 ? QStringLiteral("输入5由断开转为闭合")
                                                        : QStringLiteral("输入5由闭合转为断开")),
                     qPrintable(QString::number(i) + QLatin1Char(' ') + inputRows[i]));
        QString why;
        QVERIFY2(outputsSentOnlyOnMismatch(*board, &why), qPrintable(why));
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
        gpControlIO = nullptr;
    }

    // A published change goes out in the next frame slot: before the first
    // command 1 with the new mask the host sent at most one more request (in
    // the slot under way when the mask changed) than it had sent by then.
    void changedOutputsGoOutInTheNextSlot()
    {
        ControlPort cp(QString::fromStdString(board->linkPath()));
        GuiHeartbeat heartbeat([&cp] { cp.updateThreadProtectTiming(); });
        cp.init();
        cp.InitIOThread();
        // The host has read a poll reply (its echo matches the idle mask).
        board->setInputs(0x004);
        QVERIFY(waitFor([] { return sharedIn() == 0x004; }));
        QCOMPARE(board->countHostCommand(1), 0);
        cp.IOSetOut(1, 1);
        cp.IOFlashOut();
        const int sentBefore = cp.ioThread()->requestsSent();
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return b.outputs() == 0x002; }));
        int pollsBefore = 0;
        for (const auto& f : board->hostFrames()) {
            if (f.cmd == 1)
                break;
            pollsBefore += (f.cmd >= 2 && f.cmd <= 4) ? 1 : 0;
        }
        QVERIFY2(pollsBefore <= sentBefore + 1, qPrintable(QStringLiteral("%1 polls before the outputs, %2 sent when they were published")
                                                               .arg(pollsBefore)
                                                               .arg(sentBefore)));
        QVERIFY(hostSends(*board, 10));
        QString why;
        QVERIFY2(outputsSentOnlyOnMismatch(*board, &why), qPrintable(why));
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
    }

    // The slots a bank's replies fill follow the requests: a reply that
    // reaches the host only after the next bank's request (the simulator in
    // this process starved of processor time) fills that bank's slots until
    // the next cycle, so the words are waited for, not read at once.
    void temperatureBanksEvery210Iterations()
    {
        int expected[16];
        for (int i = 0; i < 16; ++i) {
            expected[i] = static_cast<int>(0xA0000000u + static_cast<uint32_t>(i) * 0x01010101u);
            board->setTemperature(i, static_cast<uint32_t>(expected[i]));
        }
        Link link(*board);
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) {
            return b.countHostCommand(3) >= 2 && b.countHostCommand(4) >= 2;
        }));
        auto frames = board->hostFrames();
        std::vector<size_t> cmd3;
        for (size_t i = 0; i < frames.size(); ++i)
            if (frames[i].cmd == 3)
                cmd3.push_back(i);
        QVERIFY(cmd3.size() >= 2);
        // Before the first bank request: exactly 199 polls.
        int firstPolls = 0;
        for (size_t i = 0; i < cmd3[0]; ++i)
            firstPolls += frames[i].cmd == 2;
        QCOMPARE(firstPolls, 199);
        int polls = 0, bank2 = 0, bank2At = -1;
        for (size_t i = cmd3[0] + 1; i < cmd3[1]; ++i) {
            if (frames[i].cmd == 2)
                ++polls;
            else if (frames[i].cmd == 4) {
                ++bank2;
                bank2At = static_cast<int>(i - cmd3[0]);
            } else
                QFAIL("unexpected request between two bank requests");
        }
        QCOMPARE(polls, 208);
        QCOMPARE(bank2, 1);
        QCOMPARE(bank2At, 10);
        QVERIFY2(waitFor([&] { return wrongTemperatureSlots(expected).isEmpty(); }), qPrintable(wrongTemperatureSlots(expected)));
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
    }

    // A board may send fewer or more temperature frames than the 8 slots of a
    // bank: they fill the slots in order from 0 (first bank) and from 8
    // (second bank), and nothing past slot 15 is stored.
    void temperatureSlotsForAnyNumberOfFrames_data()
    {
        QTest::addColumn<int>("perBank");
        QTest::newRow("4 per bank") << 4;
        QTest::newRow("12 per bank") << 12;
        QTest::newRow("20 per bank") << 20;
    }

    void temperatureSlotsForAnyNumberOfFrames()
    {
        QFETCH(int, perBank);
        const auto markSlots = [] {
            for (int i = 0; i < 16; ++i)
                __atomic_store_n(&gFTemp[i], 0x5A5A0000 + i, __ATOMIC_RELAXED);
        };
        for (int i = 0; i < 16; ++i)
            board->setTemperature(i, 0xB0000000u + static_cast<uint32_t>(i) * 0x00010001u);
        markSlots();
        board->setTemperatureFrames(perBank);
        // What the host must hold after one bank-1 and one bank-2 request: the
        // simulator sends word (base + k) mod 16 as its k-th frame.
        int expected[16];
        for (int i = 0; i < 16; ++i)
            expected[i] = 0x5A5A0000 + i;
        for (int base : {0, 8}) {
            int slot = base;
            for (int k = 0; k < perBank && slot < 16; ++k)
                expected[slot++] = static_cast<int>(0xB0000000u + static_cast<uint32_t>((base + k) & 15) * 0x00010001u);
        }
        Link link(*board);
        // A cycle's slots are looked at once its bank-2 replies are read; the
        // slots are quiet then until the next bank-1 request. A cycle whose
        // bank-1 replies the simulator, starved of processor time, got out
        // only after the bank-2 request has put words where bank 2's go (they
        // follow the requests): its slots are marked again and the next cycle
        // is looked at.
        const auto bankTwoRead = [&] {
            const int asked = board->countHostCommand(4);
            return boardReaches(*board, [asked](const boardsim::Board& b) { return b.countHostCommand(4) > asked; })
                   && link.iterations(5);
        };
        QString wrong;
        for (int cycle = 0; cycle < 5; ++cycle) {
            QVERIFY(bankTwoRead());
            wrong = wrongTemperatureSlots(expected);
            if (wrong.isEmpty())
                break;
            markSlots();
        }
        QVERIFY2(wrong.isEmpty(), qPrintable(wrong));
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
    }

    void noFrameWhileTheBoardIsAbsent()
    {
        Link link(*board);
        QVERIFY(hostSends(*board, 3));
        __atomic_store_n(&gIOID, 0, __ATOMIC_RELAXED); // the I/O thread reads it as it runs
        // The iteration under way may still send; the next one sees the flag.
        QVERIFY(link.iterations(2));
        const int sent = link.thread->requestsSent();
        // Every request sent reaches the board, however late it reads the line.
        QVERIFY(boardReaches(*board, [sent](const boardsim::Board& b) { return b.hostFrameCount() == size_t(sent); }));
        QVERIFY(link.iterations(30));
        QCOMPARE(link.thread->requestsSent(), sent);
        QCOMPARE(board->hostFrameCount(), size_t(sent));
        __atomic_store_n(&gIOID, 1, __ATOMIC_RELAXED);
        QVERIFY(hostSends(*board, 5));
    }

    void staleHeartbeatStopsTheLinkUntilRefreshed()
    {
        std::atomic<qint64> fakeMs {5000000};
        // The case keeps the heartbeat itself, on its own clock.
        Link link(*board, [&](IOThread* t) {
            t->setClock([&] { return fakeMs.load(); });
            t->setStaleSleepMs(10);
        }, Link::Silent);
        QVERIFY(hostSends(*board, 3));
        fakeMs += 10000; // 10 s old: still polling
        QVERIFY(link.iterations(2));
        QVERIFY(hostSends(*board, 10));
        QCOMPARE(link.thread->staleIterations(), 0);
        fakeMs += 1000; // 11 s old: the board is left alone
        QVERIFY(waitFor([&] { return link.thread->staleIterations() >= 1; }));
        const int sent = link.thread->requestsSent();
        QVERIFY(boardReaches(*board, [sent](const boardsim::Board& b) { return b.hostFrameCount() == size_t(sent); }));
        const int stale = link.thread->staleIterations();
        QVERIFY(waitFor([&] { return link.thread->staleIterations() >= stale + 10; }));
        QCOMPARE(link.thread->requestsSent(), sent);
        QCOMPARE(board->hostFrameCount(), size_t(sent));
        QVERIFY(logCount(QStringLiteral("controlport_thread - main_thread > 10s will timeout exit")) >= 10);
        link.thread->refreshHeartbeat();
        QVERIFY(hostSends(*board, 5));
    }

    void everyByteValuePassesBothWays()
    {
        Link link(*board);
        QVERIFY(hostSends(*board, 3));
        for (int lo = 0; lo < 256; ++lo) {
            const int word = lo | ((lo & 3) << 8);
            board->setInputs(static_cast<uint16_t>(word ^ 0x3FF));
            QVERIFY(waitFor([&] { return sharedIn() == (word ^ 0x3FF); }));
            board->setInputs(static_cast<uint16_t>(word));
            QVERIFY2(waitFor([&] { return sharedIn() == word; }), qPrintable(QString::number(word)));
            setSharedOut(word);
            QVERIFY2(boardReaches(*board, [&](const boardsim::Board& b) { return b.outputs() == word; }),
                     qPrintable(QString::number(word)));
        }
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
    }

    void faultyRepliesAreSkipped_data()
    {
        QTest::addColumn<QString>("fault");
        QTest::newRow("split replies") << "split";
        QTest::newRow("two replies in one write") << "coalesce";
        QTest::newRow("lone 0x5F and noise before replies") << "garbage";
        QTest::newRow("noise burst over 1024 bytes") << "noise";
    }

    void faultyRepliesAreSkipped()
    {
        QFETCH(QString, fault);
        Link link(*board);
        std::atomic<int> changes {0}; // the signal comes on the I/O thread
        QObject::connect(link.thread, &IOThread::sigIOChange, link.thread, [&changes] { ++changes; },
                         Qt::DirectConnection);
        QVERIFY(hostSends(*board, 3));
        if (fault == QLatin1String("split"))
            board->splitNextReplies(6, 8);
        else if (fault == QLatin1String("coalesce"))
            board->coalesceNextReplies(6);
        else if (fault == QLatin1String("garbage"))
            board->garbageBeforeNextReplies(6);
        else
            board->noiseBeforeNextReply(1500);
        board->setInputs(0x2A5);
        setSharedOut(0x0C3);
        QVERIFY(waitFor([] { return sharedIn() == 0x2A5; }));
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return b.echo() == 0x0C3; }));
        QVERIFY(link.iterations(10));
        QCOMPARE(changes.load(), 1); // one change, reported once
        QString why;
        QVERIFY2(outputsSentOnlyOnMismatch(*board, &why), qPrintable(why));
        QVERIFY2(board->violations().total() == 0, qPrintable(violationText(*board)));
    }

    void wrongChecksumIsNotHandled()
    {
        Link link(*board);
        QVERIFY(hostSends(*board, 3));
        board->corruptChecksumOfNextReplies(1000000);
        board->setInputs(0x001);
        QVERIFY(hostSends(*board, 30));
        QCOMPARE(sharedIn(), 0);
        board->corruptChecksumOfNextReplies(0);
        QVERIFY(waitFor([] { return sharedIn() == 0x001; }));
    }

    // A program killed while the mould was open leaves the board's answer to
    // its last poll unread on the line. The program started next must not
    // take that answer for the inputs of now: a mould opening that is long
    // over would start a cycle with nobody at the machine.
    void answerLeftOnTheLineByAnEarlierRunIsNotTaken()
    {
        board->setInput(0, true);
        const int earlier = ::open(board->linkPath().c_str(), O_RDWR | O_NOCTTY);
        QVERIFY(earlier >= 0);
        const std::vector<uint8_t> poll = boardsim::Board::makeRequest(boardframe::Poll, 0);
        QCOMPARE(::write(earlier, poll.data(), poll.size()), static_cast<ssize_t>(poll.size()));
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return newestEchoWritten(b) >= 0; }));
        ::close(earlier); // killed before it read the answer
        board->setInput(0, false);
        Link link(*board);
        HandOvers handed(link.thread);
        QVERIFY(hostSends(*board, 20));
        QVERIFY(link.iterations(5)); // the answers to those requests were read
        QCOMPARE(handed.count(), 0);
        QCOMPARE(sharedIn(), 0);
    }

    // What is logged is counted from the moment the link is up: on a machine
    // starved of processor time the first replies may come more than 1 s
    // late, and the link is lost and back once already.
    void deadBoardIsLoggedOnceAndAgainWhenItAnswers()
    {
        Link link(*board);
        QVERIFY(hostSends(*board, 3));
        QVERIFY(waitFor([&] { return !link.thread->linkLost(); }));
        const int silentBefore = logCount(QStringLiteral("gives no valid reply for 1 s"));
        const int backBefore = logCount(QStringLiteral("answers again"));
        const auto silent = [&] { return logCount(QStringLiteral("gives no valid reply for 1 s")) - silentBefore; };
        board->setDead(true);
        QVERIFY(link.iterations(3)); // replies already on the line are read
        const int sends = board->countHostCommand(1);
        // A changed mask goes out once, in the next slot; without a reply
        // that shows the old state it is not sent again.
        setSharedOut(0x001);
        QVERIFY(waitFor([&] { return silent() == 1; }));
        QVERIFY(hostSends(*board, 20)); // polling goes on
        QVERIFY(board->countHostCommand(1) - sends <= 1);
        QCOMPARE(silent(), 1);
        board->setDead(false);
        QVERIFY(waitFor([&] { return logCount(QStringLiteral("answers again")) - backBefore == 1; }));
        QVERIFY(boardReaches(*board, [](const boardsim::Board& b) { return b.echo() == 0x001; }));
    }

    // The link counts as lost once the board has not answered for 1 s, dead
    // or with its line gone, and as back with its next reply: each change
    // signalled once.
    void linkLostAndBack_data()
    {
        QTest::addColumn<bool>("lineClosed");
        QTest::newRow("board dead") << false;
        QTest::newRow("line closed and reopened") << true;
    }
    void linkLostAndBack()
    {
        QFETCH(bool, lineClosed);
        Link link(*board);
        std::mutex m;
        QList<bool> changes; // the signal comes on the I/O thread
        QObject::connect(link.thread, &IOThread::sigLinkLost, link.thread,
                         [&](bool lost) { std::lock_guard<std::mutex> l(m); changes << lost; }, Qt::DirectConnection);
        auto all = [&] { std::lock_guard<std::mutex> l(m); return changes; };
        QVERIFY(hostSends(*board, 3));
        // What is said is counted from the moment the link is up and has said
        // so: on a machine starved of processor time the first replies may
        // come more than 1 s late, and the link is lost and back once already.
        QVERIFY(waitFor([&] {
            const QList<bool> said = all();
            return !link.thread->linkLost() && (said.isEmpty() || !said.last());
        }));
        const int before = all().size();
        const int backBefore = logCount(QStringLiteral("answers again"));
        auto seen = [&] { return all().mid(before); };
        if (lineClosed)
            board->closeLine();
        else
            board->setDead(true);
        // The state is stored before the signal goes: wait for what was said.
        QVERIFY(waitFor([&] { return link.thread->linkLost(); }));
        QVERIFY2(waitFor([&] { return seen() == QList<bool> {true}; }), qPrintable(listText(seen())));
        QVERIFY(link.iterations(50)); // still lost: nothing more to say
        QCOMPARE(seen(), QList<bool>{true});
        std::string err;
        if (lineClosed)
            QVERIFY2(board->reopen(&err), err.c_str());
        else
            board->setDead(false);
        QVERIFY(waitFor([&] { return !link.thread->linkLost(); }));
        QVERIFY2(waitFor([&] { return seen() == QList<bool> {true, false}; }), qPrintable(listText(seen())));
        QCOMPARE(logCount(QStringLiteral("answers again")) - backBefore, 1);
    }

    // A pulled cable: one line that says the device is gone (with its path),
    // none while it stays gone, one when it is back; never the port's own
    // error texts, which say nothing of what happened.
    void closedLineIsLoggedAndReopened()
    {
        Link link(*board);
        QVERIFY(hostSends(*board, 3));
        const QString path = QString::fromStdString(board->linkPath());
        board->closeLine();
        QVERIFY(waitFor([&] { return logCount(path + QStringLiteral(" is gone (device removed)")) == 1; }));
        QVERIFY(link.iterations(60)); // several reopen attempts at 100 ms
        QCOMPARE(logCount(path + QStringLiteral(" is gone")), 1);
        QCOMPARE(logCount(path + QStringLiteral(" is not there")), 0); // still the same state
        std::string err;
        QVERIFY2(board->reopen(&err), err.c_str());
        board->setInputs(0x3);
        QVERIFY(waitFor([&] { return logCount(path + QStringLiteral(" opened")) >= 1 && sharedIn() == 0x3; }));
        for (const char* misleading : {"Unknown error", "Inappropriate ioctl", "Resource temporarily unavailable"})
            QCOMPARE(logCount(QLatin1String(misleading)), 0);
    }

    void missingOrWrongDeviceIsLoggedOnce_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QString>("text");
        QTest::newRow("no device file") << "missing" << "is not there: no such device";
        QTest::newRow("a plain file") << "file" << "is not a serial device";
        QTest::newRow("a folder") << "folder" << "is not a serial device";
    }
    void missingOrWrongDeviceIsLoggedOnce()
    {
        QFETCH(QString, kind);
        QFETCH(QString, text);
        const QString path = env->path(QStringLiteral("tty-") + kind);
        if (kind == QLatin1String("file")) {
            QFile f(path);
            QVERIFY(f.open(QIODevice::WriteOnly));
        } else if (kind == QLatin1String("folder")) {
            QVERIFY(QDir().mkpath(path));
        }
        gIOID = 1;
        ComInit(path);
        QVERIFY(!gpCom->isOpen());
        QCOMPARE(logCount(path + QLatin1Char(' ') + text), 1);
        ComSend(2, 0); // harmless on a closed port
        // The I/O thread's retries of the same failure add nothing.
        auto* thread = new IOThread;
        thread->setReopenIntervalMs(10);
        gpCom->moveToThread(thread);
        thread->start();
        const int target = thread->iterations() + 30;
        QVERIFY(waitFor([&] { return thread->iterations() >= target; }));
        thread->requestStop();
        thread->wait();
        delete thread;
        QCOMPARE(logCount(path + QLatin1Char(' ') + text), 1);
        for (const char* misleading : {"Unknown error", "Inappropriate ioctl", "Resource temporarily unavailable"})
            QCOMPARE(logCount(QLatin1String(misleading)), 0);
        ComClose();
        gIOID = 0;
    }

    void frameHelpers()
    {
        unsigned char poll[] = {0x5F, 0x02, 0x00, 0x00};
        QCOMPARE(static_cast<unsigned char>(calcLRC(poll, 4)), static_cast<unsigned char>(0x61));
        unsigned char out13[] = {0x5F, 0x01, 0x05, 0x00};
        QCOMPARE(static_cast<unsigned char>(calcLRC(out13, 4)), static_cast<unsigned char>(0x65));
        QCOMPARE(static_cast<int>(calcLRC(poll, 0)), 0);
        gisCOM = 3;
        QCOMPARE(ComPortName(), QStringLiteral("/dev/ttyS3"));
        gisCOM = 0;
    }
};

QTEST_GUILESS_MAIN(TstIOThread)
#include "tst_iothread.moc"
