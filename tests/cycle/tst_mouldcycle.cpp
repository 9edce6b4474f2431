// The mould cycle on a virtual clock: scenario tables of input levels,
// verdicts, Modbus writes and operator actions against the outputs the board
// receives, the registers, the records and the platform calls.

#include "cyclesim.h"

#include "countstore.h"
#include "cyclejudge.h"
#include "lanstr.h"
#include "mainglobals.h"

#include <QFile>
#include <QProcess>
#include <QSettings>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

#include "commandrunner.h"

using Tweak = std::function<void(WizardPara&)>;

// Multi-output set-up shared by several rows: two slots driven by page rows 0
// and 1, triggered by inputs 1 and 3, with the given cut modes.
static void twoSlots(WizardPara& p, int cut0, int cut1)
{
    p.detectNum = 2;
    p.CurOutDetectNo[0] = 0;
    p.CurOutDetectNo[1] = 1;
    p.CurDetectTrigin[0] = 0;
    p.CurDetectTrigin[1] = 1;
    p.CutOutputMode[0] = cut0;
    p.CutOutputMode[1] = cut1;
}
Q_DECLARE_METATYPE(Tweak)

namespace {

// Runs "t:cmd; t:cmd; ..." against the rig (times in ms of the virtual clock).
void runScript(CycleRig& rig, const QString& script)
{
    const QStringList items = script.split(QLatin1Char(';'), Qt::SkipEmptyParts);
    for (const QString& raw : items) {
        const QString item = raw.trimmed();
        const int colon = item.indexOf(QLatin1Char(':'));
        QVERIFY2(colon > 0, qPrintable(item));
        rig.clock.advanceTo(item.left(colon).toLongLong());
        const QString cmd = item.mid(colon + 1);
        QRegularExpressionMatch m;
        if ((m = QRegularExpression(QStringLiteral("^i(\\d)=(\\d)$")).match(cmd)).hasMatch()) {
            rig.io.setInput(m.captured(1).toInt(), m.captured(2).toInt());
        } else if ((m = QRegularExpression(QStringLiteral("^([fFp])(\\d)\\.(\\d)$")).match(cmd)).hasMatch()) {
            FakeView* v = rig.views[m.captured(2).toInt() - 1].get();
            const int d = m.captured(3).toInt() - 1;
            if (m.captured(1) == QLatin1String("f"))
                v->failQueue[d].push_back(true);
            else
                v->failAlways[d] = m.captured(1) == QLatin1String("F");
        } else if ((m = QRegularExpression(QStringLiteral("^mb(\\d+)=(\\d+)$")).match(cmd)).hasMatch()) {
            const int reg = m.captured(1).toInt();
            const int value = m.captured(2).toInt();
            rig.regs.writeBank[reg] = static_cast<unsigned short>(value);
            rig.cycle->SlotModbusDataChange({reg}, {value}, QStringLiteral("127.0.0.1"));
        } else if (cmd == QLatin1String("startstop")) {
            rig.cycle->SlotStartStop();
        } else if ((m = QRegularExpression(QStringLiteral("^lose(\\d)$")).match(cmd)).hasMatch()) {
            rig.views[m.captured(1).toInt() - 1]->up = false;
            rig.cycle->LostCamera();
        } else if ((m = QRegularExpression(QStringLiteral("^up(\\d)$")).match(cmd)).hasMatch()) {
            rig.views[m.captured(1).toInt() - 1]->up = true;
        } else if ((m = QRegularExpression(QStringLiteral("^man(\\d)$")).match(cmd)).hasMatch()) {
            rig.cycle->SlotManualTrig(m.captured(1).toInt() - 1);
        } else if (cmd == QLatin1String("clear")) {
            rig.cycle->SlotClearNGAlarm();
        } else if (cmd == QLatin1String("confirm")) {
            rig.ui.productBox = false;
            rig.cycle->productAlarmConfirmed();
        } else if (cmd == QLatin1String("end")) {
        } else {
            QFAIL(qPrintable(QStringLiteral("unknown command ") + cmd));
        }
        rig.clock.advance(0);
    }
}

} // namespace

class TestMouldCycle : public QObject
{
    Q_OBJECT
private:
    WizardPara m_para;
    WizardPara m_bak;
    // Made by the first case: a child started with -functions (which lists
    // the cases and exits at once) would leave it behind.
    std::unique_ptr<QTemporaryDir> m_dir;
    std::unique_ptr<CycleGlobalsScope> m_globals;

    void baseSettings(int mode)
    {
        m_para = WizardPara();
        m_para.sysFun = mode;
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 10;
        m_para.trigInDelay[1] = 20;
        m_para.trigInDelay[2] = 10;
        m_para.trigInDelay[3] = 20;
        m_para.numPicNG = 10;
        m_para.numPicOK = 0;
    }
    std::unique_ptr<CycleRig> makeRig(int cameras, const Tweak& tweak, CycleJudge* judge = nullptr)
    {
        if (tweak)
            tweak(m_para);
        m_para.CheckParamRange();
        std::unique_ptr<CycleRig> rig(
            new CycleRig(cameras, m_dir->filePath(QStringLiteral("count.ini")), nullptr, judge));
        QFile::remove(m_dir->filePath(QStringLiteral("count.ini")));
        rig->cycle->start();
        return rig;
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
    }
    void init()
    {
        baseSettings(0);
        // English texts in the records.
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
    }
    void cleanup() { m_globals.reset(); }

    // ---------------------------------------------------------------- the cycle table
    void scenario_data()
    {
        QTest::addColumn<int>("mode");
        QTest::addColumn<int>("cameras");
        QTest::addColumn<Tweak>("tweak");
        QTest::addColumn<QString>("script");
        QTest::addColumn<QString>("outputs");
        QTest::addColumn<int>("reg1");
        QTest::addColumn<int>("runRecords");
        QTest::addColumn<QString>("platform");

        const Tweak none;
        // Mode 0: input 1 starts the cycle: interlocks 1 and 2 on; the product
        // check (1 s) releases the ejector, the cavity check (2 s + 1 s, "isUse0")
        // releases the mould close.
        QTest::newRow("mode0 pass") << 0 << 2 << none
            << "1000:i1=1; 1200:i1=0; 6000:end"
            << "1000:12 2000:1 4000:-" << 0 << 0 << "start finish";
        QTest::newRow("mode0 cavity fails on camera 2: alarm, later triggers ignored") << 0 << 2 << none
            << "1000:f2.2; 1000:i1=1; 1200:i1=0; 5000:i1=1; 5200:i1=0; 8000:end"
            << "1000:12 2000:1 4000:13" << 2 << 1 << "start alarmStart:1 finish";
        QTest::newRow("mode0 product check fails: ejector stays blocked, alarm 1") << 0 << 1 << none
            << "1000:f1.1; 1000:i1=1; 1200:i1=0; 6000:end"
            << "1000:12 2000:123" << 1 << 1 << "start alarmStart:0";
        QTest::newRow("zero delay judges in the trigger's pass") << 0 << 1
            << Tweak([](WizardPara& p) { p.trigInDelay[0] = 0; p.isUse0 = 1; })
            << "1000:i1=1; 1200:i1=0; 4000:end"
            << "1000:12 1000:1 3000:-" << 0 << 0 << "start finish";
        QTest::newRow("half auto: input 3 starts the cavity check") << 0 << 1
            << Tweak([](WizardPara& p) { p.isHalfAuto = 1; })
            << "1000:i1=1; 1200:i1=0; 5000:i3=1; 5200:i3=0; 9000:end"
            << "1000:12 2000:1 7000:-" << 0 << 0 << "start finish";
        QTest::newRow("re-check budget 2: third failure alarms") << 0 << 1
            << Tweak([](WizardPara& p) { p.reCheckTimes[1] = 2; p.reCheckDelay = 5; })
            << "1000:F1.2; 1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:12 2000:1 5001:13" << 2 << 1 << "start alarmStart:1 finish";
        QTest::newRow("re-check passes on the second look") << 0 << 1
            << Tweak([](WizardPara& p) { p.reCheckTimes[1] = 2; p.reCheckDelay = 0; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:12 2000:1 4001:-" << 0 << 0 << "start finish";
        QTest::newRow("debounce drops a short input, takes a held one") << 0 << 1
            << Tweak([](WizardPara& p) { p.minInTime = 5; })
            << "1000:i1=1; 1300:i1=0; 3000:i1=1; 4000:i1=0; 9000:end"
            << "3500:12 4500:1 6500:-" << 0 << 0 << "start finish";
        QTest::newRow("start count: the first two cycles run without detection") << 0 << 1
            << Tweak([](WizardPara& p) { p.startDetectCount = 2; })
            << "1000:i1=1; 1100:i1=0; 2000:i1=1; 2100:i1=0; 3000:i1=1; 3100:i1=0; 8000:end"
            << "3000:12 4000:1 6000:-" << 0 << 0 << "start finish";
        QTest::newRow("pre-cut closes output 1 before the cavity check ends") << 0 << 1
            << Tweak([](WizardPara& p) { p.preCut = 5; p.isUse0 = 1; })
            << "1000:i1=1; 1200:i1=0; 6000:end"
            << "1000:2 2000:- 3500:1 4000:-" << 0 << 0 << "start finish";
        // Only the cavity check in use, its delay 2 s: output 1 goes on when
        // 0.5 s of the delay are left.
        QTest::newRow("pre-cut 5 with a 2 s cavity delay: output 1 on 0.5 s before its end") << 0 << 1
            << Tweak([](WizardPara& p) { p.preCut = 5; p.isUse0 = 0; })
            << "1000:i1=1; 1200:i1=0; 6000:end"
            << "2500:1 3000:-" << 0 << 0 << "start finish";
        QTest::newRow("close pulse: mould close released for 2 s") << 0 << 1
            << Tweak([](WizardPara& p) { p.isClosePulse = 1; p.pulse1 = 20; })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "0:1 1000:12 2000:1 4000:- 6000:1" << 0 << 0 << "start finish";
        QTest::newRow("ejector pulse with pulse0 0 starts no timer") << 0 << 1
            << Tweak([](WizardPara& p) { p.isThimblePulse = 1; p.pulse0 = 0; })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:12 2000:1 4000:-" << 0 << 0 << "start finish";
        // StartDetect blocks the ejector; the product check releases it for
        // "pulse0" (1 s), then it is blocked again until the next cycle.
        QTest::newRow("ejector pulse with pulse0 1 s") << 0 << 1
            << Tweak([](WizardPara& p) { p.isThimblePulse = 1; p.pulse0 = 10; })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "0:2 1000:12 2000:1 3000:12 4000:2" << 0 << 0 << "start finish";
        // "isCloseCut": the ejector is blocked from the start of detection and
        // again once the cavity check has passed.
        QTest::newRow("close cut blocks the ejector after the cavity check") << 0 << 1
            << Tweak([](WizardPara& p) { p.isCloseCut = 1; })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "0:2 1000:12 2000:1 4000:- 4000:2" << 0 << 0 << "start finish";
        // "sysUsage": a new frame from every camera starts the cycle without
        // an input; the next one starts in the pass after the cycle ends.
        QTest::newRow("continuous acquisition starts cycles without inputs") << 0 << 1
            << Tweak([](WizardPara& p) { p.sysUsage = 1; })
            << "4000:end"
            << "5:12 1005:1 3005:- 3006:12" << 0 << 0 << "start finish start";
        QTest::newRow("NG pulse on the product check: ejector blocked for 1 s, no alarm") << 0 << 1
            << Tweak([](WizardPara& p) { p.isNG0Pulse = 1; p.pulse0 = 10; })
            << "1000:f1.1; 1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:1 2000:12 3000:1 4000:-" << 0 << 0 << "start finish";
        QTest::newRow("NG pulse on the cavity check: outputs 1 and 3 for 1 s") << 0 << 1
            << Tweak([](WizardPara& p) { p.isNG1Pulse = 1; p.pulse1 = 10; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:2 2000:- 4000:13 5000:-" << 0 << 0 << "start finish";
        QTest::newRow("NG1OK2: results straight to the outputs") << 0 << 1
            << Tweak([](WizardPara& p) { p.isNG1OK2 = 1; p.pulse1 = 10; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 9000:end"
            << "2000:2 3000:- 4000:13 5000:-" << 0 << 0 << "start finish";
        QTest::newRow("OK0NotStop: ejector pulse after the product check") << 0 << 1
            << Tweak([](WizardPara& p) { p.isOK0NotStop = 1; p.pulse0 = 10; })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "1000:1 2000:12 3000:1 4000:-" << 0 << 0 << "start finish";
        QTest::newRow("product alarm after 2 passing cycles latches") << 0 << 1
            << Tweak([](WizardPara& p) { p.productAlarmCount = 2; })
            << "1000:i1=1; 1100:i1=0; 5000:i1=1; 5100:i1=0; 9000:i1=1; 9100:i1=0; 12000:confirm;"
               "12500:i1=1; 12600:i1=0; 16000:end"
            << "1000:12 2000:1 4000:- 5000:12 6000:1 8000:- 8000:13 12000:- 12500:12 13500:1 15500:-"
            << 0 << 0 << "start finish start finish start finish";
        QTest::newRow("auto clear of a cavity alarm after pulse3") << 0 << 1
            << Tweak([](WizardPara& p) { p.isNGAlarmPulse1 = 1; p.pulse3 = 50; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 12000:end"
            << "1000:12 2000:1 4000:13 4000:134 9000:34 9000:4" << 0 << 2
            << "start alarmStart:1 finish alarmCleared clearMethod:0:4";
        QTest::newRow("an alarm cleared by hand is not cleared again by its auto clear") << 0 << 1
            << Tweak([](WizardPara& p) { p.isNGAlarmPulse1 = 1; p.pulse3 = 50; p.safedoorDelay = 0; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 5000:mb11=1; 5100:mb11=0; 7000:i1=1; 7200:i1=0; 12000:end"
            << "1000:12 2000:1 4000:13 4000:134 5000:34 5000:4 7000:124 8000:14 10000:4" << 0 << 1
            << "start alarmStart:1 finish alarmCleared start finish";
        QTest::newRow("safe-door virtual input clears the alarm by re-check") << 0 << 1
            << Tweak([](WizardPara& p) { p.safedoorDelay = 0; })
            << "1000:f1.2; 1000:i1=1; 1200:i1=0; 6000:mb11=1; 6100:mb11=0; 9000:end"
            << "1000:12 2000:1 4000:13 6000:3 6000:-" << 0 << 1 << "start alarmStart:1 finish alarmCleared";
        QTest::newRow("safe door judges the cavity check at once") << 0 << 1
            << Tweak([](WizardPara& p) { p.isAllSafeDoor = 1; p.isHalfAuto = 1; })
            << "1000:i1=1; 1200:i1=0; 3000:i2=1; 3200:i2=0; 6000:end"
            << "1000:12 2000:1 3000:-" << 0 << 0 << "start finish";
        QTest::newRow("stop during a countdown: no detect is judged") << 0 << 1
            << Tweak([](WizardPara& p) { p.isCloseAllow = 1; p.isStopNoEjector = 1; })
            << "1000:i1=1; 1200:i1=0; 1500:startstop; 6000:end"
            << "1000:12" << 0 << 0 << "start clearOpen";
        QTest::newRow("camera lost during a countdown: countdown runs on") << 0 << 1 << none
            << "1000:i1=1; 1200:i1=0; 1500:lose1; 2500:up1; 6000:end"
            << "1000:12 2000:1 4000:-" << 0 << 0 << "start finish";
        QTest::newRow("ignore the first two input-3 edges (signal separation)") << 0 << 1
            << Tweak([](WizardPara& p) { p.isSignalSeparation = 1; p.ignoreInput2Times = 2; p.isUse0 = 0; p.isHalfAuto = 1; })
            << "1000:i3=1; 1100:i3=0; 2000:i3=1; 2100:i3=0; 3000:i3=1; 3100:i3=0; 9000:end"
            << "3000:1 5000:-" << 0 << 0 << "start finish";
        // Left/right: input 1 starts the left cycle, input 4 the right one (mode 2).
        QTest::newRow("mode2 right side by input 4") << 2 << 1
            << Tweak([](WizardPara& p) { p.isLeftR = 2; p.isUse0 = 1; })
            << "1000:f1.4; 1000:i4=1; 1200:i4=0; 9000:end"
            << "1000:12 2000:1 3000:13" << 2 << 1 << "start alarmStart:3 finish";
        QTest::newRow("mode1 input 1 starts, input 3 re-arms the cavity check") << 1 << 1
            << Tweak([](WizardPara& p) { p.isLeftR = 0; p.isUse0 = 1; p.isHalfAuto = 1; })
            << "1000:i1=1; 1200:i1=0; 5000:i3=1; 5200:i3=0; 9000:end"
            << "1000:12 2000:1 7000:-" << 0 << 0 << "start finish";
        // Multi-output: two slots driven by rows 0 and 1, triggered by inputs 1 and 3.
        QTest::newRow("mode3 two slots, cut mode 1") << 3 << 1
            << Tweak([](WizardPara& p) {
                   twoSlots(p, 1, 1);
               })
            << "1000:i1=1; 1200:i1=0; 3000:i3=1; 3200:i3=0; 9000:end"
            << "1000:2 2000:- 3000:1 5000:-" << 0 << 0 << "start start finish";
        QTest::newRow("mode3 in order: input 3 before input 1 is ignored") << 3 << 1
            << Tweak([](WizardPara& p) {
                   p.isOrderdetect = 1;
                   twoSlots(p, 1, 1);
               })
            << "500:i3=1; 600:i3=0; 1000:i1=1; 1200:i1=0; 3000:i3=1; 3200:i3=0; 9000:end"
            << "1000:2 2000:- 3000:1 5000:-" << 0 << 0 << "start finish";
        QTest::newRow("mode3 cut mode 3: the slot's output is released for pulse1") << 3 << 1
            << Tweak([](WizardPara& p) {
                   p.pulse1 = 10;
                   twoSlots(p, 3, 1);
               })
            << "1000:i1=1; 1200:i1=0; 9000:end"
            << "0:2 2000:- 3000:2" << 0 << 0 << "start";
        // A time trigger (input 1 treated as triggered) looks for input 1's slot
        // from slot 0, not after the slot of the last cycle.
        QTest::newRow("mode3 time trigger starts the slot of input 1") << 3 << 1
            << Tweak([](WizardPara& p) {
                   p.isTimeTrig = 1;
                   twoSlots(p, 1, 1);
               })
            << "1500:end"
            << "5:2 1005:- 1006:2" << 0 << 0 << "start start";
        QTest::newRow("mode3 failure: output 3 and register 1 = detect + 1") << 3 << 1
            << Tweak([](WizardPara& p) {
                   twoSlots(p, 1, 1);
               })
            << "1000:f1.1; 1000:i1=1; 1200:i1=0; 6000:end"
            << "1000:2 2000:23" << 1 << 1 << "start alarmStart:0";
    }

    void scenario()
    {
        QFETCH(int, mode);
        QFETCH(int, cameras);
        QFETCH(Tweak, tweak);
        QFETCH(QString, script);
        QFETCH(QString, outputs);
        QFETCH(int, reg1);
        QFETCH(int, runRecords);
        QFETCH(QString, platform);

        baseSettings(mode);
        auto rig = makeRig(cameras, tweak);
        runScript(*rig, script);
        QCOMPARE(rig->timelineText(), outputs);
        QCOMPARE(int(rig->regs.readBank.value(1)), reg1);
        QCOMPARE(rig->records.ofType(QStringLiteral("run")).size(), runRecords);
        QCOMPARE(rig->platform.calls.join(QLatin1Char(' ')), platform);
        // outputs 1..8 mirrored into registers 10..17
        for (int i = 0; i < 8; ++i)
            QCOMPARE(int(rig->regs.readBank.value(10 + i)), (rig->io.published >> i) & 1);
    }

    // The alarm's run record names the failed cameras, then the alarm, apart.
    void alarmRecordNamesTheFailedCameras_data()
    {
        QTest::addColumn<int>("lan");
        QTest::addColumn<QString>("text");
        QTest::newRow("Chinese") << 0 << QString::fromUtf8("1号相机、2号相机 报警");
        QTest::newRow("English") << 1 << "Camera 1 Camera 2 Alarm";
    }
    void alarmRecordNamesTheFailedCameras()
    {
        QFETCH(int, lan);
        QFETCH(QString, text);
        gLan = lan;
        auto rig = makeRig(2, Tweak());
        runScript(*rig, "1000:f1.2; 1000:f2.2; 1000:i1=1; 1200:i1=0; 6000:end");
        QCOMPARE(rig->records.ofType(QStringLiteral("run")), QStringList{text});
    }

    // The frame pulls of a pass: the views begin in camera order on the
    // engine's thread, every grab (on whichever thread) has returned before
    // the first end, the ends follow in camera order, and only then does the
    // pass go on to the camera links. New frames are counted per camera.
    void pullsOfAPassEndBeforeItGoesOn_data()
    {
        QTest::addColumn<int>("cameras");
        QTest::addColumn<int>("engineOnly"); // pulled whole on the engine's thread; -1: none
        QTest::addColumn<int>("stale");      // no new frame; -1: none
        QTest::newRow("eight views") << 8 << -1 << -1;
        QTest::newRow("one view on the engine's thread, one without a new frame") << 4 << 1 << 2;
        QTest::newRow("one view") << 1 << -1 << -1;
    }
    void pullsOfAPassEndBeforeItGoesOn()
    {
        QFETCH(int, cameras);
        QFETCH(int, engineOnly);
        QFETCH(int, stale);
        auto rig = makeRig(cameras, Tweak([](WizardPara& p) { p.sysUsage = 1; }));
        PullLog log;
        QStringList begins, grabs, ends;
        int countedBefore[8] = {}, trigExpected = 0;
        for (auto& v : rig->views) {
            const int c = v->cameraId();
            v->grabbable = c != engineOnly;
            v->newFrames = c != stale;
            v->pullLog = &log;
            countedBefore[c] = rig->cycle->frameCount[c];
            if (v->grabbable) {
                begins << QStringLiteral("b%1").arg(c);
                grabs << QStringLiteral("g%1").arg(c);
            }
            ends << QStringLiteral("%1%2").arg(!v->grabbable ? 'u' : v->newFrames ? 'e' : 's').arg(c);
            if (v->newFrames)
                trigExpected |= 1 << c;
        }
        rig->cycle->cTrigImage = 0;
        rig->cycle->Run();
        for (auto& v : rig->views)
            v->pullLog = nullptr;

        const QStringList steps = log.steps;
        const int nb = begins.size(), n = nb + grabs.size() + ends.size();
        QVERIFY2(steps.size() > n, qPrintable(steps.join(' ')));
        QCOMPARE(steps.mid(0, nb), begins);
        QStringList grabbed = steps.mid(nb, grabs.size());
        std::sort(grabbed.begin(), grabbed.end());
        QCOMPARE(grabbed, grabs);
        QCOMPARE(steps.mid(nb + grabs.size(), ends.size()), ends);
        QVERIFY2(steps.at(n).startsWith('l'), qPrintable(steps.join(' '))); // the links come after
        QVERIFY(!log.grabThreads.isEmpty());
        for (auto& v : rig->views) {
            const int c = v->cameraId();
            QCOMPARE(rig->cycle->frameCount[c], countedBefore[c] + (v->newFrames ? 1 : 0));
        }
        if (stale >= 0) // (with every camera triggered the pass takes the bits at once)
            QCOMPARE(rig->cycle->cTrigImage, trigExpected);
    }

    // The same scenarios judged one camera after another on the engine's
    // thread (as before the judgement went to worker threads) and in
    // parallel: every published output mask with its time, every register,
    // record, platform call, window call, view judgement and counter agree.
    void serialAndParallelJudgementsAgree_data()
    {
        scenario_data();
        // and with more cameras, some of them failing
        QTest::newRow("four cameras, two fail the cavity check") << 0 << 4 << Tweak()
            << "1000:f2.2; 1000:f4.2; 1000:i1=1; 1200:i1=0; 6000:end" << "" << 0 << 0 << "";
        QTest::newRow("eight cameras, one fails the product check with NG pulses") << 0 << 8
            << Tweak([](WizardPara& p) { p.isNG0Pulse = 1; p.pulse0 = 10; })
            << "1000:f5.1; 1000:i1=1; 1200:i1=0; 9000:end" << "" << 0 << 0 << "";
    }
    void serialAndParallelJudgementsAgree()
    {
        QFETCH(int, mode);
        QFETCH(int, cameras);
        QFETCH(Tweak, tweak);
        QFETCH(QString, script);
        struct Run
        {
            QString timeline, records, platform, ui, judged, counts;
            QMap<int, unsigned short> regs;
            bool onWorkers = false;
        };
        auto runOnce = [&](CycleJudge* judge) {
            baseSettings(mode);
            auto rig = makeRig(cameras, tweak, judge);
            for (auto& v : rig->views) {
                v->rois[0] = v->rois[1] = 3;
                v->failRois = {1};
                v->ngGroup[1] = v->cameraId() % 4;
            }
            runScript(*rig, script);
            Run r;
            r.timeline = rig->timelineText();
            for (const auto& row : rig->records.rows)
                r.records += row.first + QLatin1Char(':') + row.second + QLatin1Char('|');
            r.platform = rig->platform.calls.join(QLatin1Char(' '));
            r.ui = rig->ui.calls.join(QLatin1Char('|'));
            for (auto& v : rig->views) {
                QStringList j;
                for (int d : v->judged)
                    j << QString::number(d);
                r.judged += j.join(QLatin1Char(',')) + QLatin1Char('/') + QString::number(v->recentNg[0])
                            + QString::number(v->recentNg[1]) + v->failImages.join(QLatin1Char(',')) + QLatin1Char(';');
            }
            const ProductionCounts c = ProductionCounts::current();
            for (int i = 0; i < 8; ++i)
                r.counts += QStringLiteral("%1 %2 %3 %4,").arg(c.all[i]).arg(c.fail[i]).arg(c.allCycle[i]).arg(c.failCycle[i]);
            r.counts += QStringLiteral("%1 %2").arg(c.syncNG).arg(c.syncNGCycle);
            r.regs = rig->regs.readBank;
            for (auto& v : rig->views)
                r.onWorkers = r.onWorkers || v->judgedOffMain;
            return r;
        };
        InlineJudge serial;
        const Run a = runOnce(&serial);
        const Run b = runOnce(nullptr);
        QVERIFY(!a.timeline.isEmpty() || script == QLatin1String("1500:end"));
        QCOMPARE(b.timeline, a.timeline);
        QCOMPARE(b.records, a.records);
        QCOMPARE(b.platform, a.platform);
        QCOMPARE(b.ui, a.ui);
        QCOMPARE(b.judged, a.judged);
        QCOMPARE(b.counts, a.counts);
        QVERIFY(b.regs == a.regs);
        QVERIFY(!a.onWorkers);
        QCOMPARE(b.onWorkers, !b.judged.startsWith(QLatin1String("/"))); // judged at all: on workers
    }

    // A program of the cycle starts its OpenMP runtime with idle threads that
    // sleep (no spin count) unless its environment names a policy, and keeps
    // the rest of its environment: the runtime's report of its settings is
    // asked for there, so it shows only when that environment arrived.
    void openMpIdleThreadsSleep_data()
    {
        QTest::addColumn<QString>("policy");
        QTest::addColumn<QString>("spinCount");
        QTest::newRow("no policy") << QString() << "'0'";
        QTest::newRow("passive named") << "PASSIVE" << "'0'";
        QTest::newRow("active named") << "ACTIVE" << "'30000000000'";
    }
    void openMpIdleThreadsSleep()
    {
        QFETCH(QString, policy);
        QFETCH(QString, spinCount);
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.remove(QStringLiteral("OMP_WAIT_POLICY"));
        env.remove(QStringLiteral("GOMP_SPINCOUNT"));
        if (!policy.isEmpty())
            env.insert(QStringLiteral("OMP_WAIT_POLICY"), policy);
        env.insert(QStringLiteral("OMP_DISPLAY_ENV"), QStringLiteral("VERBOSE"));
        QProcess child;
        child.setProcessEnvironment(env);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("-functions")});
        QVERIFY(child.waitForFinished(60000));
        QCOMPARE(child.exitCode(), 0);
        const QString report = QString::fromLocal8Bit(child.readAllStandardError());
        QCOMPARE(report.count(QStringLiteral("OPENMP DISPLAY ENVIRONMENT BEGIN")), 1);
        QVERIFY2(report.contains(QStringLiteral("GOMP_SPINCOUNT = ") + spinCount), qPrintable(report));
        QVERIFY(QString::fromLocal8Bit(child.readAllStandardOutput()).contains(QStringLiteral("openMpIdleThreadsSleep")));
    }
};

QTEST_GUILESS_MAIN(TestMouldCycle)
#include "tst_mouldcycle.moc"
