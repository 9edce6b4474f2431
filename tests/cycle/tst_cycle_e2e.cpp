// A whole mould cycle against the real pieces: the I/O board simulator on a
// pseudo-terminal, the I/O port object with its polling thread, the Modbus
// server on a free loopback port read by a libmodbus client. The camera
// verdicts are scripted.

#include "cyclesim.h"
#include "rigdatabases.h"

#include "boardsim.h"
#include "controlport.h"
#include "lanstr.h"
#include "modbustcp.h"

#include <modbus.h>

#include <QFile>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

#include <QElapsedTimer>
#include <QMutexLocker>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTimer>
#include <QThread>

#include <atomic>
#include <thread>

class TestCycleE2E : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    WizardPara m_para;
    WizardPara m_bak;
    boardsim::Board m_board;
    std::unique_ptr<ControlPort> m_port;
    std::unique_ptr<ModbusServer> m_server;
    std::unique_ptr<ControlPortCycleIO> m_io;
    std::unique_ptr<ModbusCycleRegisters> m_regs;
    FakeUi m_ui;
    FakeRecords m_records;
    std::vector<std::unique_ptr<FakeView>> m_views;
    std::unique_ptr<MouldCycle> m_cycle;
    modbus_t* m_ctx = nullptr;
    std::unique_ptr<CycleGlobalsScope> m_globals;
    std::unique_ptr<ScopedGlobal<ControlPort*>> m_portGlobal;
    QString m_oldCwd;

    QVector<quint16> readRegs(int start, int n)
    {
        QVector<quint16> v(n);
        if (modbus_read_registers(m_ctx, start, n, v.data()) != n)
            v.clear();
        return v;
    }
    // The logical outputs: the board drives each output's idle level when it is off.
    int boardOut() const
    {
        int idle = 0;
        for (int i = 0; i < 8; ++i)
            idle |= (m_para.trigOut[i] ? 1 : 0) << i;
        return (m_board.outputs() ^ idle) & 0xFF;
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        QString error;
        QVERIFY2(makeRigDatabases(m_dir.path(), &error), qPrintable(error));
        fillLanStrTable();
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 5;
        m_para.trigInDelay[1] = 5;
        m_para.isNGAlarmPulse1 = 0;
        m_para.CheckParamRange();

        std::string err;
        const QString link = m_dir.filePath(QStringLiteral("ttyS9"));
        QVERIFY2(m_board.start(link.toStdString(), &err), err.c_str());
        m_port.reset(new ControlPort(link));
        m_portGlobal.reset(new ScopedGlobal<ControlPort*>(gpControlIO, m_port.get()));
        m_port->init();

        m_server.reset(new ModbusServer(0, QHostAddress::LocalHost));
        QVERIFY(m_server->isRunning());

        m_io.reset(new ControlPortCycleIO(m_port.get()));
        m_regs.reset(new ModbusCycleRegisters(m_server.get()));
        CycleServices s;
        s.io = m_io.get();
        s.regs = m_regs.get();
        s.ui = &m_ui;
        s.records = &m_records;
        m_cycle.reset(new MouldCycle(s));
        QList<CycleView*> vs;
        for (int c = 0; c < 2; ++c) {
            m_views.emplace_back(new FakeView(c));
            vs << m_views.back().get();
        }
        m_cycle->setViews(vs);
        m_cycle->setCountFile(m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini")));
        m_ui.onPressRecheck = [this] {
            for (int c = 0; c < 2; ++c)
                m_cycle->RunAlgorithm(c, m_cycle->curDetect);
            m_cycle->CheckNG(false);
        };
        connectCycle(m_cycle.get(), m_port.get(), m_server.get());
        m_cycle->start();
        m_port->InitIOThread();

        m_ctx = modbus_new_tcp("127.0.0.1", m_server->serverPort());
        QVERIFY(m_ctx);
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, 1, 0);
        QCOMPARE(modbus_connect(m_ctx), 0);
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(0, 1).value(0, 9), quint16(1), 5000);
        // The idle outputs published at start-up: the NG outputs 5 to 8 are
        // inverted in this mode, so they are energised.
        QTRY_COMPARE_WITH_TIMEOUT(ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).join(' '),
                                  QStringLiteral("输出5+ 输出6+ 输出7+ 输出8+"), 5000);
    }
    void cleanupTestCase()
    {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        m_cycle.reset();
        m_port.reset();
        m_server.reset();
        m_board.stop();
        m_portGlobal.reset();
        m_globals.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void passCycle()
    {
        const int logged = ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).size();
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x3, 5000);   // both interlocks on
        m_board.setInput(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x1, 5000);   // ejector released
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000);   // mould close released
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(50, 2).value(1, 0), quint16(1), 5000);
        QCOMPARE(readRegs(150, 1).value(0), quint16(1));
        // The I/O log in RECORD.db, in the order the points changed: input 1
        // closes, both interlocks on, input 1 opens, ejector then mould close free.
        const QString want = QStringLiteral("输入1+ 输出1+ 输出2+ 输入1- 输出2- 输出1-");
        QTRY_COMPARE_WITH_TIMEOUT(ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).mid(logged).join(' '), want,
                                  5000);
    }

    void failCycleThenModbusClearing()
    {
        m_views[1]->failQueue[1].push_back(true);
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x3, 5000);
        m_board.setInput(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x5, 5000);   // outputs 1 and 3: alarm
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0, 0), quint16(2), 5000);
        // registers 10..17 agree with what the board drives
        auto driven = [this] {
            QVector<quint16> v;
            for (int i = 0; i < 8; ++i)
                v << quint16((m_board.outputs() >> i) & 1);
            return v;
        };
        QTRY_VERIFY_WITH_TIMEOUT(readRegs(10, 8) == driven(), 5000);
        QCOMPARE(m_records.ofType(QStringLiteral("run")).size(), 1);
        // further triggers are ignored: the trigger is seen and passes run, nothing changes
        const int passes = gRunCount;
        m_board.setInput(0, true);
        QTRY_VERIFY_WITH_TIMEOUT((m_port->latchedIn() & 1) && gRunCount > passes + 1, 5000);
        m_board.setInput(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!(m_port->latchedIn() & 1), 5000);
        QCOMPARE(boardOut(), 0x5);

        // a client opens the safe door virtually: the re-check passes and clears the alarm
        uint16_t one = 1;
        QCOMPARE(modbus_write_registers(m_ctx, 11, 1, &one), 1);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0, 9), quint16(0), 5000);
        QCOMPARE(m_cycle->runState, 1);
        // the operation record names the client that wrote the virtual input
        const QStringList operate = m_records.ofType(QStringLiteral("operate"));
        QVERIFY2(!operate.isEmpty() && operate.last().startsWith(QStringLiteral("Modbus input 2 = 1 (Modbus 127.0.0.1:")),
                 qPrintable(operate.join(QLatin1Char('|'))));

        // count.ini read as text; the counter writer puts it on disk after
        // the cycle, so the file is waited for, not read at once
        const QString countFile = m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"));
        auto readCountFile = [&countFile] {
            QFile f(countFile);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(readCountFile().contains("list_failcyclenum=0, 1, 0"), readCountFile().constData(),
                                  5000); // the cleared cycle counts once
    }

    // A client's door pulse sent at once: register 11 written 1, then 0, in
    // one arrival, before the cycle is told of either (no event is handled
    // while both are sent). The server hands the cycle one write at a time,
    // each answered as it is taken: the second is read once the first is
    // carried out. Each write is carried out with the value it wrote: the
    // door opened once, the re-check passed and the alarm is cleared.
    void aDoorPulseWrittenAtOnceReChecks()
    {
        m_views[1]->failQueue[1].push_back(true);
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x3, 5000);
        m_board.setInput(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0, 0), quint16(2), 5000);
        const int operationsBefore = m_records.ofType(QStringLiteral("operate")).size();
        QTcpSocket master;
        master.connectToHost(QHostAddress::LocalHost, m_server->serverPort());
        QVERIFY(master.waitForConnected(5000));
        const QByteArray opened = QByteArray::fromHex("010100000009011000 0B 0001 02 0001");
        const QByteArray closed = QByteArray::fromHex("010200000009011000 0B 0001 02 0000");
        QCOMPARE(master.write(opened + closed), qint64(opened.size() + closed.size()));
        QVERIFY(master.waitForBytesWritten(5000));
        QTRY_VERIFY_WITH_TIMEOUT(master.bytesAvailable() >= 24, 5000);
        QCOMPARE(master.read(24), QByteArray::fromHex("010100000006011000 0B 0001 010200000006011000 0B 0001"));
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0, 9), quint16(0), 5000);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000);
        const QStringList operations = m_records.ofType(QStringLiteral("operate")).mid(operationsBefore);
        QCOMPARE(operations.size(), 2);
        QVERIFY2(operations[0].startsWith(QStringLiteral("Modbus input 2 = 1 (")), qPrintable(operations.join('|')));
        QVERIFY2(operations[1].startsWith(QStringLiteral("Modbus input 2 = 0 (")), qPrintable(operations.join('|')));
    }

    void cameraLossAndRecovery()
    {
        m_views[0]->up = false;
        m_cycle->LostCamera();
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x1, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(int(m_cycle->camerasUp), 0, 5000); // a pass has seen it
        m_views[0]->up = true;
        QTRY_VERIFY_WITH_TIMEOUT(m_records.ofType(QStringLiteral("info")).size() == 1, 5000);
        // and a cycle runs again
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x3, 5000);
        m_board.setInput(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000);
        QCOMPARE(m_board.violations().total(), 0);
    }

    // The cameras of a detect are judged together on worker threads; the GUI
    // thread goes on meanwhile (timers fire, the next detect's countdown
    // ticks), passes wait, and an operator action waits for the decision.
    void camerasAreJudgedTogetherOffTheGuiThread()
    {
        QSemaphore gate;
        std::atomic<int> inside {0}, calls {0};
        for (auto& v : m_views)
            v->whileJudged = [&] {
                if (calls.fetch_add(1) < 2) { // the product check of both cameras
                    ++inside;
                    gate.acquire();
                }
            };
        // On every way out the held judgements go on and end before what they use goes.
        const auto judgementsEnded = qScopeGuard([&] {
            gate.release(2);
            if (!QTest::qWaitFor([&] { return !m_cycle->isJudging(); }, 5000))
                qWarning("a held judgement has not ended");
            for (auto& v : m_views)
                v->whileJudged = nullptr;
        });
        int ticks = 0;
        QTimer probe;
        QObject::connect(&probe, &QTimer::timeout, [&] { ++ticks; });
        probe.start(10);
        m_cycle->stoppedTrigCount = 5;
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x3, 5000);
        m_board.setInput(0, false);
        QTRY_COMPARE_WITH_TIMEOUT(inside.load(), 2, 5000); // both cameras at once
        QVERIFY(m_cycle->isJudging());
        const float cavityLeft = m_cycle->remainingDelay[1];
        const int ticksBefore = ticks, passes = gRunCount;
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= ticksBefore + 3 && m_cycle->remainingDelay[1] < cavityLeft, 5000);
        QCOMPARE(gRunCount, passes); // the passes wait
        m_cycle->stopTrigBoxAccepted(); // an operator action: waits for the decision
        QCOMPARE(m_cycle->stoppedTrigCount, 5);
        QCOMPARE(boardOut(), 0x3);
        gate.release(2);
        QTRY_VERIFY_WITH_TIMEOUT(!m_cycle->isJudging(), 5000);
        QCOMPARE(m_cycle->stoppedTrigCount, 0);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000); // both checks passed
        QCOMPARE(m_board.violations().total(), 0);
    }

    // "isNG0Pulse": the failed ROIs of the product check pulse their NG
    // outputs N1..N4 (outputs 5..8) at the board, without an alarm.
    void ngOutputsAtTheBoard_data()
    {
        QTest::addColumn<int>("group");
        for (int g = 0; g < 4; ++g)
            QTest::newRow(qPrintable(QStringLiteral("N%1 -> output %2").arg(g + 1).arg(g + 5))) << g;
    }
    void ngOutputsAtTheBoard()
    {
        QFETCH(int, group);
        // As the settings dialog applies it: the NG outputs are not inverted then.
        m_para.isNG0Pulse = 1;
        m_para.pulse0 = 5;
        m_para.CheckParamRange();
        m_cycle->StartDetect();
        FakeView* v = m_views[0].get();
        v->rois[0] = 2;
        v->ngGroup[0] = group;           // fails
        v->ngGroup[1] = (group + 1) % 4; // passes: its output stays off
        v->failRois = {0};
        v->failQueue[0].push_back(true);
        m_board.clearRecord();
        m_board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(boardOut() & 0x1, 0x1, 5000);
        m_board.setInput(0, false);
        const int ng = 1 << (4 + group);
        QTRY_COMPARE_WITH_TIMEOUT(m_board.countHostCommand(1) > 0 && boardOut() == 0x0, true, 5000);
        // As the board received it: the NG output with the ejector interlock
        // for "pulse0", then both off; no other NG output.
        int idle = 0;
        for (int i = 0; i < 8; ++i)
            idle |= (m_para.trigOut[i] ? 1 : 0) << i;
        int seen = 0;
        bool pulse = false, pulseEnded = false;
        for (const boardsim::Frame& f : m_board.hostFrames()) {
            if (f.cmd != 1)
                continue;
            const int logical = (f.value ^ idle) & 0xFF;
            seen |= logical & 0xF0;
            if ((logical & 0xF2) == (ng | 0x2))
                pulse = true;
            else if (pulse && (logical & 0xF0) == 0)
                pulseEnded = true;
        }
        QCOMPARE(seen, ng);
        QVERIFY(pulse);
        QVERIFY(pulseEnded);
        QCOMPARE(m_cycle->screenState == 2, false);
        QCOMPARE(m_board.violations().total(), 0);
        v->rois[0] = 0;
        v->failRois.clear();
        m_para.isNG0Pulse = 0;
        m_para.pulse0 = 0;
        m_para.CheckParamRange();
        m_cycle->StartDetect();
        QTRY_COMPARE_WITH_TIMEOUT(boardOut(), 0x0, 5000);
    }

    // A Modbus client's virtual input is latched even when a board poll
    // replaces the shared input word before the input handler runs.
    void virtualInputSurvivesABoardPollBeforeItsLatch()
    {
        auto shared = [] {
            QMutexLocker lock(pMutexIO);
            return gDataIn;
        };
        QVERIFY((shared() & 0x200) == 0); // input 10: never closed on the board
        m_io->setVirtualInput(9, true);
        // The I/O thread's next poll reply puts the board's word back; no
        // event is handled meanwhile, so the latch has not run yet.
        QElapsedTimer t;
        t.start();
        while ((shared() & 0x200) && t.elapsed() < 5000)
            QThread::yieldCurrentThread();
        QCOMPARE(shared() & 0x200, 0);
        m_port->SlotInputChange();
        QCOMPARE(m_port->latchedIn() & 0x200, 0x200);
        // The queued change of the poll then takes the board's level again.
        QTRY_COMPARE_WITH_TIMEOUT(m_port->latchedIn() & 0x200, 0, 5000);
    }

    // The port's poll-pass hook goes when its cycle goes.
    void pollPassHookGoesWithTheCycle()
    {
        ControlPort port(m_dir.filePath(QStringLiteral("not-opened")));
        auto cycle = std::make_unique<MouldCycle>(CycleServices());
        connectCycle(cycle.get(), &port, nullptr);
        QVERIFY(port.hasPollPassHook());
        cycle.reset();
        QVERIFY(!port.hasPollPassHook());
        port.SlotInputChange(); // nothing left to call
    }

    // The cycle writes a 32-bit counter as a register pair; a client reading
    // the pair in a loop must never see half of an old and half of a new value.
    void counterPairIsNeverTorn()
    {
        const ProductionCounts saved = ProductionCounts::written();
        modbus_t* reader = modbus_new_tcp("127.0.0.1", m_server->serverPort());
        QVERIFY(reader);
        modbus_set_slave(reader, 1);
        modbus_set_response_timeout(reader, 1, 0);
        QCOMPARE(modbus_connect(reader), 0);
        ProductionCounts c = saved;
        c.allCycle[0] = 0xFFFF;
        c.publishWritten();
        m_cycle->writeStatisticsToModbus();

        std::atomic<bool> stop {false};
        std::atomic<int> reads {0}, torn {0}, failed {0};
        std::atomic<quint32> tornValue {0};
        std::thread client([&] {
            while (!stop.load()) {
                uint16_t r[2];
                if (modbus_read_registers(reader, 50, 2, r) != 2) {
                    ++failed;
                    continue;
                }
                const quint32 v = (quint32(r[0]) << 16) | r[1];
                if (v != 0xFFFFu && v != 0x10000u) {
                    ++torn;
                    tornValue = v;
                }
                ++reads;
            }
        });
        // 0xFFFF <-> 0x10000 changes both halves of the pair.
        for (int i = 0; i < 200000 && reads.load() < 20000; ++i) {
            c.allCycle[0] = i % 2 ? 0xFFFF : 0x10000;
            c.publishWritten();
            m_cycle->writeStatisticsToModbus();
        }
        stop = true;
        client.join();
        modbus_close(reader);
        modbus_free(reader);
        saved.publishWritten();
        m_cycle->writeStatisticsToModbus();
        QVERIFY2(reads.load() > 100, qPrintable(QString::number(reads.load())));
        QCOMPARE(failed.load(), 0);
        QVERIFY2(torn.load() == 0, qPrintable(QStringLiteral("%1 torn reads, e.g. 0x%2")
                                                  .arg(torn.load())
                                                  .arg(tornValue.load(), 0, 16)));
    }
};

QTEST_GUILESS_MAIN(TestCycleE2E)
#include "tst_cycle_e2e.moc"
