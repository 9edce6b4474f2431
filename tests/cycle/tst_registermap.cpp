// The Modbus register map on its own, against recorded register banks.

#include "countstore.h"
#include "cyclesim.h"
#include "registermap.h"

#include <QtTest>

class TstRegisterMap : public QObject
{
    Q_OBJECT
private slots:
    void statistics()
    {
        FakeRegisters regs;
        CycleRegisterMap map(&regs);
        ProductionCounts c;
        c.allCycle[0] = 5;
        c.allCycle[1] = 0x12345; // 32 bits: high word first
        c.failCycle[1] = 0x10001;
        c.allCycle[2] = 99;      // a camera past the count is not written
        c.syncNGCycle = 2;
        map.writeStatistics(c, 2);
        QCOMPARE(regs.read32(56), 5u);
        QCOMPARE(regs.read32(58), 0u);
        QCOMPARE(regs.read32(60), 5u);
        QCOMPARE(int(regs.readBank.value(62)), 0x1);
        QCOMPARE(int(regs.readBank.value(63)), 0x2345);
        QCOMPARE(regs.read32(64), 0x10001u);
        QCOMPARE(regs.read32(66), quint32(0x12345 - 0x10001));
        QVERIFY(!regs.readBank.contains(68));
        // machine-wide: the largest cycle count over all eight cameras
        QCOMPARE(regs.read32(50), 0x12345u);
        QCOMPARE(regs.read32(52), 2u);
        QCOMPARE(regs.read32(54), quint32(0x12345 - 2));
    }

    void runStateAlarmGroupOutputs()
    {
        FakeRegisters regs;
        CycleRegisterMap map(&regs);
        map.writeRunState(false);
        map.writeAlarm(3);
        map.writeGroup(-2);
        map.writeOutputs(0x1A5);
        QCOMPARE(int(regs.readBank.value(0)), 0);
        QCOMPARE(int(regs.readBank.value(1)), 3);
        QCOMPARE(int(regs.readBank.value(2)), 0);
        const int want[8] = {1, 0, 1, 0, 0, 1, 0, 1};
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(regs.readBank.value(10 + i)), want[i]);
        QVERIFY(!regs.readBank.contains(18)); // output 9 has no register
        map.writeRunState(true);
        QCOMPARE(int(regs.readBank.value(0)), 1);
    }

    // Register 0 reads 1 only while detection runs and the board's link is up,
    // whichever changes first.
    void runStateWithTheBoardLinkLost()
    {
        FakeRegisters regs;
        CycleRegisterMap map(&regs);
        map.writeRunState(true);
        map.setBoardLinkLost(true);
        QCOMPARE(int(regs.readBank.value(0)), 0);
        map.writeRunState(true); // a start meanwhile
        QCOMPARE(int(regs.readBank.value(0)), 0);
        map.setBoardLinkLost(false);
        QCOMPARE(int(regs.readBank.value(0)), 1);
        map.writeRunState(false);
        map.setBoardLinkLost(true);
        map.setBoardLinkLost(false);
        QCOMPARE(int(regs.readBank.value(0)), 0);
    }

    void detectResults_data()
    {
        QTest::addColumn<int>("rois1");     // ROIs of camera 1 in the detect
        QTest::addColumn<int>("failRoi");   // failing ROI of camera 2, -1 none
        QTest::addColumn<QString>("expect"); // register=value ...
        QTest::newRow("30 ROIs, the rest of the block 0") << 30 << 2
            << "150=2 151=2 152=1 153=1 156=2 157=2 250=1 279=1 280=0 299=0 300=1 302=2 303=1";
        QTest::newRow("no ROI: the whole block 0") << 0 << -1 << "150=1 250=0 299=0 300=1";
        // More than 50 ROIs spill into the next camera's block, which that camera overwrites.
        QTest::newRow("60 ROIs spill into the next block") << 60 << -1 << "299=1 300=1 319=1 320=0 349=0";
    }
    void detectResults()
    {
        QFETCH(int, rois1);
        QFETCH(int, failRoi);
        QFETCH(QString, expect);
        FakeRegisters regs;
        CycleRegisterMap map(&regs);
        FakeView v1(0), v2(1);
        v1.rois[1] = rois1;
        v2.rois[1] = 20;
        if (failRoi >= 0) {
            v2.failRois = {failRoi};
            v2.failQueue[1].push_back(true);
        }
        v1.runRecogniser(1);
        v2.runRecogniser(1);
        map.writeDetectResults({&v1, &v2}, 1);
        for (const QString& item : expect.split(QLatin1Char(' '))) {
            const int reg = item.section(QLatin1Char('='), 0, 0).toInt();
            const int value = item.section(QLatin1Char('='), 1).toInt();
            QVERIFY2(regs.readBank.contains(reg), qPrintable(item));
            QCOMPARE(int(regs.readBank.value(reg)), value);
        }
    }

    void writtenCommands()
    {
        FakeRegisters regs;
        CycleRegisterMap map(&regs);
        regs.writeBank[CycleRegisterMap::kSwitchGroup] = 4;
        QCOMPARE(int(map.written(1)), 4);
        QCOMPARE(CycleRegisterMap::kClearCounters, 0);
        QCOMPARE(CycleRegisterMap::kFirstVirtualInput + CycleRegisterMap::kVirtualInputs - 1, 19);
    }
};

QTEST_GUILESS_MAIN(TstRegisterMap)
#include "tst_registermap.moc"
