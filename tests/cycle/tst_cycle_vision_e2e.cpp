// Whole mould cycles with the real pieces: the board simulator on a
// pseudo-terminal, the I/O port and its thread, the Modbus server read and
// written by a libmodbus client, two simulated cameras with frames from
// pictures, the camera views and the real recogniser with defect and
// black-area ROIs.

#include "visionrig.h"

#ifdef CYCLE_IN_SANDBOX
#include "corvanesandbox.h"
#include "sqlitetool.h"
#endif

#include <modbus.h>

#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

class TestCycleVisionE2E : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<VisionRig> m_rig;
    modbus_t* m_ctx = nullptr;

    QVector<quint16> readRegs(int start, int n)
    {
        QVector<quint16> v(n);
        if (modbus_read_registers(m_ctx, start, n, v.data()) != n)
            v.clear();
        return v;
    }
    QVector<quint16> driven() const
    {
        QVector<quint16> v;
        for (int i = 0; i < 8; ++i)
            v << quint16((m_rig->board.outputs() >> i) & 1);
        return v;
    }
    // Waits until camera 2's view has pulled two more frames after its
    // picture changed: the second of them is the new picture.
    void waitForNewFrames()
    {
        const int seen = m_rig->cycle->frameCount[1];
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->cycle->frameCount[1] >= seen + 2, 5000);
    }
    void trigger()
    {
        m_rig->board.setInput(0, true);
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut() & 0x3, 0x3, 5000);
        m_rig->board.setInput(0, false);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QDir::setCurrent(m_dir.path());
        fillLanStrTable();
        QString error;
        VisionRigOptions options;
#ifdef CYCLE_IN_SANDBOX
        // The program's own places: the board over "/dev/ttyS<n>", Modbus on 502.
        QVERIFY(CorvaneSandbox::isInside());
        options.bindSerial = [](const QString& terminal, QString* err) {
            CorvaneSandbox::bindSerialPort(terminal, err);
            gisCOM = CorvaneSandbox::serialPortIndex();
            return QString();
        };
        options.modbusPort = 502;
        options.modbusAddress = QHostAddress::Any;
#endif
        m_rig.reset(new VisionRig(m_dir.path(), 2, 320, 240, 4, &error, options));
        QVERIFY2(m_rig->ok, qPrintable(error));
#ifdef CYCLE_IN_SANDBOX
        QCOMPARE(ComPortName(), CorvaneSandbox::serialDevice());
        QCOMPARE(int(m_rig->server->serverPort()), 502);
#endif
        m_ctx = modbus_new_tcp("127.0.0.1", m_rig->server->serverPort());
        modbus_set_slave(m_ctx, 1);
        modbus_set_response_timeout(m_ctx, 1, 0);
        QCOMPARE(modbus_connect(m_ctx), 0);
        // The idle outputs published at start-up: the NG outputs 5 to 8 are
        // inverted in this mode, so they are energised.
        QStringList idle;
        for (int o = 4; o < 8; ++o)
            idle << m_rig->port->outputInfo().at(o).name + QLatin1Char('+');
        QTRY_COMPARE_WITH_TIMEOUT(ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).join(' '), idle.join(' '),
                                  5000);
    }
    void cleanupTestCase()
    {
        if (m_ctx) {
            modbus_close(m_ctx);
            modbus_free(m_ctx);
        }
        m_rig.reset();
        QDir::setCurrent(m_oldCwd);
    }

    void passCycle()
    {
        const int logged = ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).size();
        m_rig->board.clearRecord();
        trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x1, 5000); // ejector released
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x0, 5000); // mould close released
        // As the board received it, in this order: both interlocks on, the
        // ejector released (product check), the mould close released (cavity
        // check). How long each step takes is a figure of bench_cycle.
        QStringList steps;
        for (const boardsim::Frame& f : m_rig->board.hostFrames()) {
            if (f.cmd != 1)
                continue;
            const QString step = QString::number(f.value & 3);
            if (steps.isEmpty() || steps.last() != step)
                steps << step;
        }
        while (!steps.isEmpty() && steps.first() != QLatin1String("3"))
            steps.removeFirst(); // the idle outputs before the trigger
        QCOMPARE(steps.join(QLatin1Char(' ')), QStringLiteral("3 1 0"));
        QVERIFY2(m_rig->records.ofType("run").isEmpty(), qPrintable(m_rig->records.ofType("run").join("|")));
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(50, 2).value(1), quint16(1), 5000);
        QCOMPARE(readRegs(150, 1).value(0), quint16(1));
        QCOMPARE(readRegs(250, 5), QVector<quint16>({1, 1, 1, 1, 0})); // camera 1, ROIs of the last detect
        // The I/O log in RECORD.db, in the order the points changed.
        // (the points by the names the I/O log gives them)
        const QString in1 = m_rig->port->inputInfo().at(0).name;
        const QString out1 = m_rig->port->outputInfo().at(0).name, out2 = m_rig->port->outputInfo().at(1).name;
        const QString want = QStringList({in1 + '+', out1 + '+', out2 + '+', in1 + '-', out2 + '-', out1 + '-'}).join(' ');
        QTRY_COMPARE_WITH_TIMEOUT(ioLogSteps(m_dir.filePath(QStringLiteral("RECORD.db"))).mid(logged).join(' '), want,
                                  5000);
    }

    void failCycleAlarmsAndIgnoresTriggers()
    {
        QVERIFY(m_rig->setFrames(1, true));
        waitForNewFrames();
        trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x5, 5000); // outputs 1 and 3
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0), quint16(2), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(readRegs(10, 8) == driven(), 5000);
        QCOMPARE(readRegs(156, 1).value(0), quint16(2)); // camera 2 failed
        QCOMPARE(readRegs(300, 4), QVector<quint16>({2, 2, 2, 2})); // its defect and black-area ROIs
        const QStringList run = m_rig->records.ofType("run");
        QCOMPARE(run.size(), 1);
        QVERIFY2(run[0].startsWith("Camera 2"), qPrintable(run[0]));
        // RECORD.db read by the sqlite3 tool, once the record writer's thread has stored it
        QVERIFY(ParameterManager::getInstance()->waitForRecords(10000));
        QProcess sqlite;
        sqlitetool::start(sqlite, {m_dir.filePath("RECORD.db"), "select recordtype || '|' || remarks from RECORD"});
        QVERIFY(sqlite.waitForFinished(10000));
        const QString rows = QString::fromUtf8(sqlite.readAllStandardOutput());
        QVERIFY2(rows.contains("run|" + run[0]), qPrintable(rows));
        // a trigger while the alarm is shown starts nothing: it is seen, passes run
        const int passes = gRunCount;
        m_rig->board.setInput(0, true);
        QTRY_VERIFY_WITH_TIMEOUT((m_rig->port->latchedIn() & 1) && gRunCount > passes + 1, 5000);
        m_rig->board.setInput(0, false);
        QTRY_VERIFY_WITH_TIMEOUT(!(m_rig->port->latchedIn() & 1), 5000);
        QCOMPARE(m_rig->logicalOut(), 0x5);
    }

    void clearingByModbusVirtualInput()
    {
        QVERIFY(m_rig->setFrames(1, false));
        waitForNewFrames();
        uint16_t one = 1;
        QCOMPARE(modbus_write_registers(m_ctx, 11, 1, &one), 1); // input 2: safe door
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x0, 5000);
        QTRY_COMPARE_WITH_TIMEOUT(readRegs(1, 1).value(0, 9), quint16(0), 5000);
        QCOMPARE(m_rig->cycle->runState, 1);
    }

    void automaticClearing()
    {
        m_rig->para.isNGAlarmPulse1 = 1;
        m_rig->para.pulse3 = 10;
        QVERIFY(m_rig->setFrames(1, true));
        waitForNewFrames();
        trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0xD, 5000); // 1, 3 and 4
        QVERIFY(m_rig->setFrames(1, false));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x8, 5000); // 4 stays on
        QVERIFY(m_rig->records.ofType("run").contains("All cameras do not detect this mold"));
        m_rig->para.isNGAlarmPulse1 = 0;
    }

    void cameraLossAndRecovery()
    {
        m_rig->cycle->StartDetect();
        QCOMPARE(camtest::control(m_rig->socket, "lose E2E0"), QStringLiteral("ok"));
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut() & 0x1, 0x1, 5000);
        QCOMPARE(camtest::control(m_rig->socket, "restore E2E0"), QStringLiteral("ok"));
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->views[0]->linkUp(), 5000);
        QTRY_VERIFY_WITH_TIMEOUT(m_rig->records.ofType("info").size() >= 2, 5000);
        trigger();
        QTRY_COMPARE_WITH_TIMEOUT(m_rig->logicalOut(), 0x0, 5000);

        // counters on disk, read as text once the counter writer has put them there
        auto readCountFile = [this] {
            QFile f(m_dir.filePath("cnt_net/workspace/count.ini"));
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(readCountFile().contains("list_failcyclenum=0, "), readCountFile().constData(), 5000);
        const boardsim::Violations v = m_rig->board.violations();
        QVERIFY2(v.total() == 0, qPrintable(QStringLiteral("checksum %1 framing %2 command %3 cadence %4")
                                                .arg(v.badChecksum)
                                                .arg(v.badFraming)
                                                .arg(v.badCommand)
                                                .arg(v.badCadence)));
    }
};

#ifdef CYCLE_IN_SANDBOX
CORVANE_SANDBOX_TEST_MAIN_WITH(QApplication, TestCycleVisionE2E)
#else
QTEST_MAIN(TestCycleVisionE2E)
#endif
#include "tst_cycle_vision_e2e.moc"
