// The I/O port object on the GUI thread: input latch, trigger edges, the
// pending output mask and its publication, the safe door and the I/O log.
// No board is needed: the input word is set as the I/O thread would set it.

#include "iotestenv.h"
#include "iologwriter.h"
#include "sqlitetool.h"

#include <QProcess>
#include <QSignalSpy>
#include <QTranslator>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>

using namespace iotest;

class TstControlPort : public QObject
{
    Q_OBJECT
private:
    Env* env = nullptr;
    ControlPort* cp = nullptr;
    qint64 fakeMs = 1000000;

    // The board reports a new input word and the handler runs.
    void boardReports(int word)
    {
        setSharedIn(word);
        cp->SlotInputChange();
    }

private slots:
    void initTestCase()
    {
        qInstallMessageHandler(captureLog);
    }

    void init()
    {
        env = new Env;
        // No board in these tests: a device that does not exist.
        cp = new ControlPort(env->path(QStringLiteral("ttyS-absent")));
        cp->setMonotonicClock([this] { return fakeMs; });
    }

    void cleanup()
    {
        delete cp;
        cp = nullptr;
        delete env;
    }

    void initPublishesTheIdleOutputs()
    {
        env->para.trigOut[1] = 1;
        QSignalSpy changed(cp, &ControlPort::sigOutputChange);
        cp->init();
        QCOMPARE(gIOID, 1);
        QCOMPARE(cp->pendingOut(), 0x002);
        QCOMPARE(gDataOut, 0x002);
        QCOMPARE(changed.count(), 1);
        QCOMPARE(changed.at(0).at(0).toInt(), 0x002);
        QCOMPARE(cp->inputInfo().at(4).name, QStringLiteral("输入5"));
        QCOMPARE(cp->outputInfo().at(7).name, QStringLiteral("输出8"));
        QVERIFY(logCount(QStringLiteral("ttyS-absent is not there: no such device")) >= 1);
    }

    void outputRules_data()
    {
        QTest::addColumn<int>("trigOut");      // mask of inverted outputs
        QTest::addColumn<int>("backOut");      // isUseBackOut
        QTest::addColumn<int>("syncBackOut");  // isSyncBackOut
        QTest::addColumn<int>("shield");       // isShieldAlarm
        QTest::addColumn<int>("start");        // pending mask before
        QTest::addColumn<int>("index");        // -1: IOResetAllOut
        QTest::addColumn<int>("on");
        QTest::addColumn<int>("expected");

        QTest::newRow("plain on") << 0 << 0 << 0 << 0 << 0x000 << 0 << 1 << 0x001;
        QTest::newRow("plain off") << 0 << 0 << 0 << 0 << 0x003 << 1 << 0 << 0x001;
        QTest::newRow("output 9") << 0 << 0 << 0 << 0 << 0x000 << 8 << 1 << 0x100;
        QTest::newRow("inverted on clears") << 0x001 << 0 << 0 << 0 << 0x001 << 0 << 1 << 0x000;
        QTest::newRow("inverted off sets") << 0x001 << 0 << 0 << 0 << 0x000 << 0 << 0 << 0x001;
        QTest::newRow("reset to idle levels") << 0x081 << 0 << 0 << 0 << 0x17E << -1 << 0 << 0x181;
        QTest::newRow("reset ignores back-up and shield") << 0x004 << 3 << 0 << 1 << 0x000 << -1 << 0 << 0x004;
        QTest::newRow("back-up output only") << 0 << 2 << 0 << 0 << 0x000 << 1 << 1 << 0x008;
        QTest::newRow("back-up output and own") << 0 << 2 << 1 << 0 << 0x000 << 1 << 1 << 0x00A;
        QTest::newRow("back-up follows physical level") << 0x002 << 2 << 0 << 0 << 0x008 << 1 << 1 << 0x000;
        QTest::newRow("back-up of another output") << 0 << 2 << 0 << 0 << 0x000 << 0 << 1 << 0x001;
        QTest::newRow("shielded alarm stays off") << 0 << 0 << 0 << 1 << 0x000 << 2 << 1 << 0x000;
        QTest::newRow("shielded alarm can go off") << 0 << 0 << 0 << 1 << 0x004 << 2 << 0 << 0x000;
        QTest::newRow("shielded inverted alarm stays idle") << 0x004 << 0 << 0 << 1 << 0x004 << 2 << 1 << 0x004;
        QTest::newRow("alarm on unshielded") << 0 << 0 << 0 << 0 << 0x000 << 2 << 1 << 0x004;
    }

    void outputRules()
    {
        QFETCH(int, trigOut);
        QFETCH(int, backOut);
        QFETCH(int, syncBackOut);
        QFETCH(int, shield);
        QFETCH(int, start);
        QFETCH(int, index);
        QFETCH(int, on);
        QFETCH(int, expected);
        cp->init();
        for (int i = 0; i < 9; ++i)
            env->para.trigOut[i] = (trigOut >> i) & 1;
        env->para.isUseBackOut = backOut;
        env->para.isSyncBackOut = syncBackOut;
        env->para.isShieldAlarm = shield;
        // Reach the start mask through the rules' plain form.
        for (int i = 0; i < 9; ++i) {
            const int inv = (trigOut >> i) & 1;
            const int level = (start >> i) & 1;
            env->para.isUseBackOut = 0;
            env->para.isShieldAlarm = 0;
            cp->IOSetOut(i, level ^ inv);
        }
        env->para.isUseBackOut = backOut;
        env->para.isShieldAlarm = shield;
        QCOMPARE(cp->pendingOut(), start);
        const int published = gDataOut;
        if (index < 0)
            cp->IOResetAllOut();
        else
            cp->IOSetOut(index, on);
        QCOMPARE(cp->pendingOut(), expected);
        QCOMPARE(gDataOut, published); // nothing reaches the board before IOFlashOut
        cp->IOFlashOut();
        QCOMPARE(gDataOut, expected);
        QCOMPARE(cp->IOState(1, index < 0 ? 0 : index), (expected >> (index < 0 ? 0 : index)) & 1);
    }

    void inputRules_data()
    {
        QTest::addColumn<int>("backIn");
        QTest::addColumn<int>("syncBackIn");
        QTest::addColumn<int>("board");
        QTest::addColumn<int>("latched");
        QTest::newRow("no back-up") << 0 << 0 << 0x008 << 0x008;
        QTest::newRow("input 4 backs up input 1") << 1 << 0 << 0x008 << 0x001;
        QTest::newRow("input 4 backs up input 1, both read") << 1 << 1 << 0x008 << 0x009;
        QTest::newRow("input 4 open leaves input 1") << 1 << 0 << 0x001 << 0x001;
        QTest::newRow("input 4 backs up input 3") << 3 << 0 << 0x008 << 0x004;
        QTest::newRow("input 4 backs up itself, not synchronised") << 4 << 0 << 0x008 << 0x000;
        QTest::newRow("input 4 backs up itself, synchronised") << 4 << 1 << 0x008 << 0x008;
        QTest::newRow("inputs 9 and 10 kept") << 2 << 0 << 0x308 << 0x302;
    }

    void inputRules()
    {
        QFETCH(int, backIn);
        QFETCH(int, syncBackIn);
        QFETCH(int, board);
        QFETCH(int, latched);
        cp->init();
        env->para.isUseBackIn = backIn;
        env->para.isSyncBackIn = syncBackIn;
        int passes = 0;
        cp->setPollPassHook([&] { ++passes; });
        boardReports(board);
        QCOMPARE(cp->latchedIn(), latched);
        QCOMPARE(passes, 1);
    }

    void triggerEdges()
    {
        cp->init();
        env->para.trigIn[2] = 0;
        env->para.trigIn[4] = 1;
        // Input 3 normal, input 5 inverted (idle closed).
        boardReports(0x010);
        QVERIFY(!cp->IOInTrigger(2));
        QVERIFY(!cp->IOInTrigger(4));
        boardReports(0x004); // input 3 closes, input 5 opens
        QVERIFY(cp->IOInTrigger(2));
        QVERIFY(!cp->IOInTrigger(2));
        QVERIFY(cp->IOInTrigger(4));
        QVERIFY(!cp->IOInTrigger(4));
        QCOMPARE(cp->IOState(0, 2), 1);
        QCOMPARE(cp->IOState(0, 4), 1); // inverted input open: active
        boardReports(0x010);
        QVERIFY(!cp->IOInTrigger(2)); // opening of a normal input is no trigger
        QVERIFY(!cp->IOInTrigger(4));
    }

    void safeDoor_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("doorInverted");
        QTest::addColumn<int>("alarmInverted");
        QTest::addColumn<int>("alarmOn");
        for (int mode = 0; mode < 4; ++mode)
            for (int di = 0; di < 2; ++di)
                for (int ai = 0; ai < 2; ++ai)
                    for (int on = 0; on < 2; ++on)
                        QTest::addRow("mode %d door%s alarm%s %s", mode, di ? " inverted" : "", ai ? " inverted" : "",
                                      on ? "on" : "off")
                            << mode << di << ai << on;
    }

    void safeDoor()
    {
        QFETCH(int, mode);
        QFETCH(int, doorInverted);
        QFETCH(int, alarmInverted);
        QFETCH(int, alarmOn);
        env->para.sysFun = mode;
        env->para.trigIn[1] = doorInverted;
        env->para.trigOut[2] = alarmInverted;
        cp->init();
        cp->IOSetOut(2, alarmOn);
        cp->IOFlashOut();
        const int doorClosedRaw = doorInverted ? 0 : 1; // active level = door closed
        boardReports(doorClosedRaw << 1);
        for (int i = 0; i < 8; ++i)
            cp->IOInTrigger(i);
        QCOMPARE(gisSafeDoorOpen, 0);
        cp->IOSetOut(0, 1); // pending, not yet published
        const int pendingBefore = cp->pendingOut();
        const int publishedBefore = gDataOut;
        boardReports((doorClosedRaw ^ 1) << 1); // the door opens
        cp->IOInTrigger(0);
        const bool fires = mode == 0 || mode == 3;
        QCOMPARE(gisSafeDoorOpen, fires ? 1 : 0);
        const int alarmBit = 1 << 2;
        if (fires) {
            const int alarmIdle = alarmInverted ? alarmBit : 0;
            QCOMPARE(cp->pendingOut() & alarmBit, alarmIdle); // logically off
            QCOMPARE(cp->pendingOut() & ~alarmBit, pendingBefore & ~alarmBit);
            QCOMPARE(gDataOut, cp->pendingOut()); // published
        } else {
            QCOMPARE(cp->pendingOut(), pendingBefore);
            QCOMPARE(gDataOut, publishedBefore);
        }
        // The rule fires until input 2's own call stores the new level.
        gisSafeDoorOpen = 0;
        cp->IOInTrigger(1);
        QCOMPARE(gisSafeDoorOpen, fires ? 1 : 0);
        gisSafeDoorOpen = 0;
        cp->IOInTrigger(2);
        QCOMPARE(gisSafeDoorOpen, 0);
    }

    // Output 4 backing up the alarm output: opening the door switches the
    // backed-up alarm off too.
    void safeDoorWithBackedUpAlarm_data()
    {
        QTest::addColumn<int>("sync");
        QTest::addColumn<int>("alarmInverted");
        QTest::newRow("output 4 only") << 0 << 0;
        QTest::newRow("output 4 only, inverted alarm") << 0 << 1;
        QTest::newRow("outputs 3 and 4") << 1 << 0;
        QTest::newRow("outputs 3 and 4, inverted alarm") << 1 << 1;
    }

    void safeDoorWithBackedUpAlarm()
    {
        QFETCH(int, sync);
        QFETCH(int, alarmInverted);
        env->para.trigOut[2] = alarmInverted;
        env->para.isUseBackOut = 3;
        env->para.isSyncBackOut = sync;
        cp->init();
        boardReports(0x002); // door closed
        for (int i = 0; i < 8; ++i)
            cp->IOInTrigger(i);
        cp->IOSetOut(2, 1);
        cp->IOFlashOut();
        const int on = alarmInverted ? 0 : 1;
        QCOMPARE(cp->IOState(1, 3), on);
        boardReports(0x000); // the door opens
        cp->IOInTrigger(0);
        QCOMPARE(gisSafeDoorOpen, 1);
        QCOMPARE(cp->IOState(1, 3), on ^ 1);
        QCOMPARE(cp->IOState(1, 2), on ^ 1);
        QCOMPARE(gDataOut, cp->pendingOut());
    }

    void publishingTheSameMaskSignalsOnce()
    {
        cp->init();
        QSignalSpy io(cp, &ControlPort::sigIOChange);
        QSignalSpy outs(cp, &ControlPort::sigOutputChange);
        cp->IOSetOut(3, 1);
        cp->IOFlashOut();
        cp->IOFlashOut();
        QCOMPARE(io.count(), 1);
        QCOMPARE(outs.count(), 1);
        QCOMPARE(outs.at(0).at(0).toInt(), 0x008);
    }

    void ioLogTexts()
    {
        gaName[2] = QStringLiteral("开模\"到'位");
        cp->init();
        QCOMPARE(cp->inputInfo().at(2).name, gaName[2]);
        fakeMs += 12340;
        boardReports(0x004);
        cp->waitForIoLog();
        QStringList log = env->ioLog();
        QCOMPARE(log, QStringList {QStringLiteral("开模\"到'位由断开转为闭合，断开的持续时间为12.3秒")});
        boardReports(0x004); // nothing changed: no record
        cp->waitForIoLog();
        QCOMPARE(env->ioLog().size(), 1);
        fakeMs += 2500;
        cp->IOSetOut(1, 1);
        cp->IOFlashOut(); // output change logged through sigIOChange
        boardReports(0x000);
        cp->waitForIoLog();
        log = env->ioLog();
        QCOMPARE(log.size(), 3);
        QCOMPARE(log[1], QStringLiteral("输出2由断开转为闭合，断开的持续时间为14.8秒"));
        QCOMPARE(log[2], QStringLiteral("开模\"到'位由闭合转为断开，闭合的持续时间为 2.5秒"));
    }

    // In a language that puts a blank before the number itself, the
    // duration reads with one blank, short or long.
    void ioLogTextsInEnglish()
    {
        QTranslator english;
        QVERIFY(english.load(qEnvironmentVariable("CORVANE_BUILD_DIR") + "/Translator/trans_en_US.qm"));
        QCoreApplication::installTranslator(&english);
        auto restore = qScopeGuard([&] { QCoreApplication::removeTranslator(&english); });
        gaName[2] = QStringLiteral("Back");
        cp->init();
        fakeMs += 1000;
        boardReports(0x004);
        fakeMs += 12340;
        boardReports(0x000);
        cp->waitForIoLog();
        QCOMPARE(env->ioLog(), (QStringList{QStringLiteral("Back changed from Break to Close, Break lasted 1.0 s"),
                                            QStringLiteral("Back changed from Close to Break, Close lasted 12.3 s")}));
    }

    // The input handler hands the rows over and goes on; a clean stop right
    // after a burst still stores every row, in the order of the edges.
    void ioLogBurstIsCompleteAfterACleanStop()
    {
        cp->init();
        for (int i = 0; i < 300; ++i) {
            fakeMs += 100;
            boardReports(i % 2 == 0 ? 0x010 : 0x000);
        }
        delete cp;
        cp = nullptr;
        const QStringList log = env->ioLog();
        QCOMPARE(log.size(), 300);
        for (int i = 0; i < log.size(); ++i)
            QVERIFY2(log[i].startsWith(i % 2 == 0 ? QStringLiteral("输入5由断开转为闭合")
                                                  : QStringLiteral("输入5由闭合转为断开")),
                     qPrintable(QStringLiteral("%1: %2").arg(i).arg(log[i])));
    }

    // Handing a batch over never waits for the disk: the writer may still be
    // storing an earlier one. Batches are stored in order, with their stamps.
    void ioLogWriterKeepsOrderWhileTheDiskIsSlow()
    {
        std::mutex m;
        std::condition_variable cv;
        bool release = false;
        std::atomic<int> entered {0};
        QList<QPair<QStringList, QDateTime>> stored;
        {
            IoLogWriter writer([&](const QList<RecordBatch>& batches) {
                std::unique_lock<std::mutex> lock(m);
                ++entered;
                cv.wait(lock, [&] { return release; });
                for (const RecordBatch& b : batches)
                    stored.append(qMakePair(b.texts, b.when));
                return RecordWrite::Stored;
            });
            const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000);
            writer.post({QStringLiteral("a")}, t0);
            QTRY_COMPARE_WITH_TIMEOUT(entered.load(), 1, 5000); // the first batch is being "written"
            writer.post({QStringLiteral("b"), QStringLiteral("c")}, t0.addMSecs(5));
            writer.post({}, t0.addMSecs(6)); // nothing to store
            writer.post({QStringLiteral("d")}, t0.addMSecs(10));
            {
                std::lock_guard<std::mutex> lock(m);
                QVERIFY(stored.isEmpty()); // every post returned while the sink was held
                release = true;
            }
            cv.notify_all();
            writer.drain();
            std::lock_guard<std::mutex> lock(m);
            QCOMPARE(stored.size(), 3);
            QCOMPARE(stored[0].first, QStringList {QStringLiteral("a")});
            QCOMPARE(stored[1].first, (QStringList {QStringLiteral("b"), QStringLiteral("c")}));
            QCOMPARE(stored[2].first, QStringList {QStringLiteral("d")});
            QCOMPARE(stored[0].second, t0);
            QCOMPARE(stored[2].second, t0.addMSecs(10));
        }
    }

    // A record database without the I/O log's table: the failure names its
    // own cause at warning level, not a bind that follows it.
    void ioLogWithoutItsTableSaysWhy()
    {
        QProcess sqlite;
        sqlitetool::start(sqlite, {env->path(QStringLiteral("RECORD.db")), QStringLiteral("DROP TABLE IO_RECORD")});
        QVERIFY(sqlite.waitForFinished(10000));
        QCOMPARE(sqlite.exitCode(), 0);
        cp->init();
        cp->IOSetOut(0, 1);
        static QtMsgType level = QtDebugMsg;
        qInstallMessageHandler([](QtMsgType t, const QMessageLogContext& ctx, const QString& m) {
            if (m.contains(QLatin1String("I/O record not stored")))
                level = t;
            captureLog(t, ctx, m);
        });
        cp->IOFlashOut();
        cp->insertRecord();
        qInstallMessageHandler(captureLog);
        QCOMPARE(int(level), int(QtWarningMsg));
        QCOMPARE(logCount(QStringLiteral("I/O record not stored")), 1);
        QCOMPARE(logCount(QStringLiteral("no such table: IO_RECORD")), 1);
        QCOMPARE(logCount(QStringLiteral("Parameter count mismatch")), 0);
    }

    void namesFollowTheMode()
    {
        for (int i = 0; i < GANAME_COUNT; ++i)
            gaName[i] = QStringLiteral("n%1").arg(i);
        cp->init();
        QCOMPARE(cp->inputInfo().at(3).name, QStringLiteral("n3"));
        QCOMPARE(cp->inputInfo().at(4).name, QStringLiteral("输入5"));
        QCOMPARE(cp->outputInfo().at(0).name, QStringLiteral("n4"));
        env->para.sysFun = 3;
        cp->initIOName();
        QCOMPARE(cp->inputInfo().at(7).name, QStringLiteral("n7"));
        QCOMPARE(cp->outputInfo().at(0).name, QStringLiteral("n9"));
        QCOMPARE(cp->outputInfo().at(7).name, QStringLiteral("n16"));
    }
};

QTEST_GUILESS_MAIN(TstControlPort)
#include "tst_controlport.moc"
