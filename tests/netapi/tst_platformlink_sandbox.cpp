// The platform-agent link against the stand-in agent, in the sandbox (private
// PID, IPC and network namespaces: the real killall reaches only what this
// test started, port 10431 and the share's keys are this test's own). The
// intervals are scaled down: a tick of 100 ms, liveness 800 ms.

#include "apitestfolder.h"
#include "commandrunner.h"
#include "corvanesandbox.h"
#include "netapihost.h"
#include "netcycleplatform.h"
#include "network.h"
#include "quellon2tln.h"
#include "sandboxprocesses.h"
#include "savefialimagethread.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QDirIterator>
#include <QSignalSpy>
#include <QThread>
#include <QTimer>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QtTest>

#include <opencv2/imgproc.hpp>

#include <atomic>
#include <csignal>
#include <memory>
#include <thread>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

namespace {

// The longest gap between the firings of a 10 ms timer of the thread it lives
// on, while it runs.
class GapMeter : public QObject
{
public:
    GapMeter()
    {
        m_timer.setParent(this); // moves with it to another thread
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.elapsed();
            m_worst = qMax(m_worst.load(), now - m_last);
            m_last = now;
        });
    }
    void start()
    {
        m_clock.start();
        m_last = 0;
        m_timer.start(10);
    }
    void stop() { m_timer.stop(); }
    qint64 worst() const { return m_worst.load(); }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    std::atomic<qint64> m_worst {0};
};

// The screen the share is given: one of two known patterns.
std::atomic<int> g_screen {0};
QImage pattern(int which)
{
    QImage img(1920, 1080, QImage::Format_ARGB32);
    for (int y = 0; y < img.height(); ++y) {
        QRgb* row = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < img.width(); ++x)
            row[x] = which == 0 ? qRgb((x / 8) & 255, (y / 4) & 255, ((x + y) / 16) & 255)
                                : qRgb(255 - ((y / 4) & 255), (x / 8) & 255, 40);
    }
    return img;
}

// The largest difference of every 97th byte of a dumped share from the
// pattern's I420 picture.
int frameDifference(const QByteArray& got, int which)
{
    const QImage img = pattern(which);
    const cv::Mat bgra(img.height(), img.width(), CV_8UC4, const_cast<uchar*>(img.constBits()), size_t(img.bytesPerLine()));
    cv::Mat want;
    cv::cvtColor(bgra, want, cv::COLOR_BGRA2YUV_I420);
    if (got.size() != int(want.total()))
        return 256;
    int worst = 0;
    for (int i = 0; i < got.size(); i += 97)
        worst = qMax(worst, qAbs(int(uchar(got.at(i))) - int(want.data[i])));
    return worst;
}

} // namespace

class TstPlatformLinkSandbox : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestInstallFolder> inst;
    CorvaneSandbox::RealKillallRunner runner;
    std::unique_ptr<KQZ_NETMN> net;
    std::shared_ptr<apitest::TestHost> host;
    QString agentDir;

    QList<QJsonObject> agentLog(const QString& kind = QString(), const QString& path = QString())
    {
        QList<QJsonObject> out;
        QFile f(agentDir + "/agent.log");
        if (!f.open(QIODevice::ReadOnly))
            return out;
        for (const QByteArray& line : f.readAll().split('\n')) {
            const QJsonObject o = QJsonDocument::fromJson(line).object();
            if (o.isEmpty() || (!kind.isEmpty() && o.value("kind").toString() != kind))
                continue;
            if (!path.isEmpty() && o.value("path").toString() != path)
                continue;
            out << o;
        }
        return out;
    }
    int count(const QString& kind, const QString& path = QString()) { return agentLog(kind, path).size(); }
    void setScenario(const QJsonObject& s)
    {
        QFile f(agentDir + "/scenario.json");
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(s).toJson());
    }
    void writeConfig(bool netOn, bool videoOn)
    {
        QFile f(inst->filePath("cnt_net/config.json"));
        QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
        f.write(QJsonDocument(QJsonObject{{"devicename", "press-9"},
                                          {"device_workapifunc", false},
                                          {"device_worknetfunc", netOn},
                                          {"device_workvideo", videoOn}})
                    .toJson());
    }
    void startLink(bool videoOn = false)
    {
        writeConfig(true, videoOn);
        net->initStart();
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, 20000);
    }
    void stopLink()
    {
        writeConfig(false, false);
        net->initStart();
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").isEmpty(), 10000);
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallFolder>();
        const QString why = apitest::enterInstallFolder(*inst, QStringLiteral("SN-LINK-1"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        agentDir = inst->filePath("cnt_net/pynet_monitor");
        QVERIFY2(QFileInfo(agentDir + "/pynet_monitor").isExecutable(), "the install folder holds no agent stand-in");
        CommandRunner::setInstance(&runner);
        net = std::make_unique<KQZ_NETMN>();
        KQZ_NETMN::__instance = net.get();
        host = std::make_shared<apitest::TestHost>();
        host->result = 1;
        host->cameras = 3;
        host->cycle = 123;
        net->setHost(host);
        PlatformTiming t;
        t.tickMs = 100;
        t.liveMs = 800;
        t.workingTimeMs = 300;
        t.restartBackoffMinMs = 1000;
        t.restartBackoffMaxMs = 3200;
        net->setTiming(t);
        net->agentLink->setScreenGrab([] { return pattern(g_screen.load()); });
        installPlatformHooks();
    }
    void cleanupTestCase()
    {
        if (net)
            stopLink();
        removePlatformHooks();
        KQZ_NETMN::__instance = nullptr;
        net.reset();
        CommandRunner::setInstance(nullptr);
    }
    void init()
    {
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}});
        QFile::remove(agentDir + "/agent.log");
    }
    void cleanup()
    {
        stopLink();
    }

    // Started with the absolute configuration path; heartbeats every third
    // tick; the offer right after connecting.
    void startsAndBeats()
    {
        startLink();
        // An agent slow to come up under load may have been started more
        // than once before the link was made: each start had the path.
        const int startsAtLink = net->agentLink->agentStarts();
        const QList<QJsonObject> starts = agentLog("start");
        QVERIFY(!starts.isEmpty());
        for (const QJsonObject& start : starts)
            QCOMPARE(start.value("argv").toArray().at(1).toString(), inst->filePath("cnt_net/config.json"));
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/heartbeat") >= 4, 10000);
        const QList<QJsonObject> all = agentLog("message");
        QCOMPARE(all.at(0).value("path").toString(), QString("/inline/bymain/heartbeat"));
        QCOMPARE(all.at(1).value("path").toString(), QString("/inline/bymain/offervideomem"));
        QCOMPARE(all.at(1).value("json").toObject().value("memoryinfo").toArray(), QJsonArray());
        const QJsonObject hb = all.at(0).value("json").toObject();
        QCOMPARE(hb.value("deviceBaseinfo").toString(), QString("cpu：10%，memory：10%，disk：10%"));
        QCOMPARE(hb.value("deviceState").toString(), QString("检测完毕OK"));
        QCOMPARE(hb.value("cameracount").toInt(), 3);
        QCOMPARE(hb.value("isPutVideo").toBool(true), false);
        // Beats three ticks apart: four of them take three 300 ms steps, every
        // tick would take one 100 ms step each. Late ticks on a busy machine
        // only make the span longer (one that catches up comes after a wait
        // as long).
        const int before = count("message", "/inline/bymain/heartbeat");
        QElapsedTimer span;
        span.start();
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/heartbeat") - before >= 4, 20000);
        const int beats = count("message", "/inline/bymain/heartbeat") - before;
        QVERIFY2(beats <= span.elapsed() / 300 + 2, qPrintable(QStringLiteral("%1 beats in %2 ms").arg(beats).arg(span.elapsed())));
        QCOMPARE(net->agentLink->agentStarts(), startsAtLink);
    }

    void linkStates_data()
    {
        QTest::addColumn<QJsonObject>("flags");
        QTest::addColumn<int>("state");
        QTest::newRow("usable") << QJsonObject{{"cntserver", true}, {"register", true}} << 1;
        QTest::newRow("no server") << QJsonObject{{"cntserver", false}, {"register", true}} << -3;
        QTest::newRow("not registered") << QJsonObject{{"cntserver", true}, {"register", false}} << -4;
        QTest::newRow("register not a bool") << QJsonObject{{"cntserver", true}, {"register", "yes"}} << -4;
    }
    void linkStates()
    {
        QFETCH(QJsonObject, flags);
        QFETCH(int, state);
        startLink();
        setScenario(flags);
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), state, 10000);
        // Messages that need state 1 are dropped otherwise.
        net->agentLink->sndRecordOperate(QJsonObject{{"remarks", "probe"}});
        net->agentLink->sndHeartBeat();
        const int beats = count("message", "/inline/bymain/heartbeat");
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/heartbeat") > beats, 10000);
        QCOMPARE(count("message", "/inline/bymain/recordoperate"), state == 1 ? 1 : 0);
    }

    // A cycle, an alarm with its clearing, a template change and an
    // operation record reach the agent with their bodies.
    void messages()
    {
        startLink();
        NetCyclePlatform platform([this] { return net.get(); });
        net->alarmDuration.clear();
        net->firstResult.clear();
        platform.startPeriodRecord();
        param_roi r;
        r.cameraIndex = 0, r.detectIndex = 1, r.roiIndex = 10, r.funcType = 3, r.value = 77, r.result = 0;
        net->storeRoiResult("0;1;10", r);
        r.roiIndex = 2, r.result = 1;
        net->storeRoiResult("0;1;2", r);
        platform.finishPeriodRecord();
        platform.alarmStartTiming(1);
        // Pictures of the finished cycle, as the fail-image thread hands them
        // over: the fail picture goes out, the pass picture only when the
        // agent asks for pass pictures.
        const SaveFialImageThread::PictureHook picture = SaveFialImageThread::pictureHookInUse();
        std::thread([&picture, this] {
            picture(0, 1, false, inst->filePath("alarmimage/camera1/detect2/NG/a.jpg"));
            picture(0, 1, true, inst->filePath("alarmimage/camera1/detect2/OK/b.jpg"));
        }).join();
        platform.addClearMethod(1, 5);
        platform.addClearMethod(0, 9);
        platform.setAlarmCleared();
        platform.alarmFinishTiming();
        platform.syncTempList(QJsonObject{{"camera", 1}, {"detect", 0}});
        ParameterManager::getInstance()->InsertRecord("probe record", "operate");
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/recordoperate") >= 1, 10000);
        QTRY_COMPARE_WITH_TIMEOUT(count("message", "/inline/bymain/alarm_finishtiming"), 1, 10000);

        KQZ_NETMN::sAPI_LastDetect_Info rec;
        QVERIFY(net->copyRecord(&rec));
        const QJsonObject once = agentLog("message", "/inline/bymain/detectonceinfo").first();
        QCOMPARE(once.value("user_agent").toString(), rec.id);
        const QJsonObject body = once.value("json").toObject();
        QCOMPARE(body.value("result").toBool(true), false);
        QCOMPARE(body.value("dtime").toDouble(), 12.3);
        const QJsonArray rois = body.value("detect_detail").toArray().first().toObject().value("roi_detail").toArray();
        QCOMPARE(rois.size(), 2);
        QCOMPARE(rois.at(0).toObject().value("roi_id").toInt(), 10); // text order of the cache keys
        QCOMPARE(rois.at(0).toObject().value("is_alarm").toInt(), 0);
        QCOMPARE(rois.at(1).toObject().value("algorithm_result").toInt(), 77);

        const QJsonObject start = agentLog("message", "/inline/bymain/alarm_starttiming").first().value("json").toObject();
        const QList<QJsonObject> pictures = agentLog("message", "/inline/bymain/alarmpicture");
        QCOMPARE(pictures.size(), 1);
        QCOMPARE(pictures.first().value("user_agent").toString(), rec.id);
        QCOMPARE(pictures.first().value("json").toObject(),
                 (QJsonObject{{"camera", 0}, {"detect", 1}, {"result", 0},
                              {"alarmpic_path", inst->filePath("alarmimage/camera1/detect2/NG/a.jpg")},
                              {"uuid", start.value("uuid").toString()}}));
        QCOMPARE(start.value("alarm_detect").toInt(), 1);
        QVERIFY(QRegularExpression("^[0-9a-f-]{36}$").match(start.value("uuid").toString()).hasMatch());
        const QJsonObject finish = agentLog("message", "/inline/bymain/alarm_finishtiming").first().value("json").toObject();
        QCOMPARE(finish.value("uuid").toString(), start.value("uuid").toString());
        QCOMPARE(finish.value("clear_method").toString(), QString(" 相机2:添加为模板解除 相机1:unknow"));
        const QJsonObject sync = agentLog("message", "/inline/bymain/synctemplist").first().value("json").toObject();
        QCOMPARE(sync, (QJsonObject{{"cameraId", 1}, {"detectId", 0}, {"pagenum", 1}, {"pagesize", 10}}));
        const QJsonObject op = agentLog("message", "/inline/bymain/recordoperate").last().value("json").toObject();
        QCOMPARE(op.value("remarks").toString(), QString("probe record"));
        QCOMPARE(op.value("recordtype").toString(), QString("operate"));
        // The first working-time message after the start.
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/working_time_record") >= 1, 10000);
        const QJsonObject wt = agentLog("message", "/inline/bymain/working_time_record").first().value("json").toObject();
        // The first message after the program's start counts 1 minute, later
        // ones within the hour 12.
        const int minutes = wt.value("working_time").toInt() + wt.value("stop_time").toInt();
        QVERIFY2(minutes == 1 || minutes == 12, qPrintable(QString::number(minutes)));
    }

    // Killed: the next tick finds no link, the reconnect fails and the agent
    // is started again, which then gets a fresh heartbeat and offer.
    void agentKilledIsRestarted()
    {
        startLink();
        const QList<int> agents = CorvaneSandbox::processesNamed("pynet_monitor");
        QCOMPARE(agents.size(), 1);
        ::kill(agents.first(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() == 2, 15000);
        const double restartedAt = agentLog("start").last().value("t").toDouble();
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, 15000);
        bool beat = false, offer = false;
        for (const QJsonObject& m : agentLog("message")) {
            if (m.value("t").toDouble() < restartedAt)
                continue;
            beat = beat || m.value("path").toString() == "/inline/bymain/heartbeat";
            offer = offer || m.value("path").toString() == "/inline/bymain/offervideomem";
        }
        QVERIFY(beat && offer);
        QCOMPARE(CorvaneSandbox::processesNamed("pynet_monitor").size(), 1);
    }

    // An agent that exits at once is started again only as the back-off
    // allows, and the GUI thread keeps running its timers meanwhile. How late
    // a timer fires on a busy machine is measured at the same time on a thread
    // of its own: the GUI thread may be later than that by a few commands'
    // waits, never by a second.
    void absentAgentBacksOff()
    {
        setScenario(QJsonObject{{"exit_at_start", true}});
        writeConfig(true, false);
        GapMeter gui;
        QThread machine;
        GapMeter reference;
        reference.moveToThread(&machine);
        machine.start();
        QMetaObject::invokeMethod(&reference, [&] { reference.start(); }, Qt::BlockingQueuedConnection);
        gui.start();
        const int startsBefore = net->agentLink->agentStarts();
        net->initStart();
        QTest::qWait(5000);
        gui.stop();
        QMetaObject::invokeMethod(&reference, [&] { reference.stop(); }, Qt::BlockingQueuedConnection);
        machine.quit();
        QVERIFY(machine.wait(10000));
        const int starts = net->agentLink->agentStarts() - startsBefore;
        // At 0, 1 and 3 s (the next at 7 s); 50 without the back-off.
        QVERIFY2(starts >= 2 && starts <= 4, qPrintable(QString::number(starts)));
        // Each start reached the agent (one still starting when the next
        // restart came may have been killed before it logged).
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() >= starts - 1, 5000);
        QVERIFY(agentLog("start").size() <= starts);
        QVERIFY2(gui.worst() < reference.worst() + 1000,
                 qPrintable(QStringLiteral("GUI thread %1 ms, machine %2 ms").arg(gui.worst()).arg(reference.worst())));
        QCOMPARE(net->isAllowSnd_2_QN(), -2);
    }

    // Silent beyond the liveness: the link is taken as lost and made again.
    void silentAgentIsReconnected()
    {
        startLink();
        QCOMPARE(count("connected"), 1);
        // An agent slow to come up under load may have been started more
        // than once before the link was made: only later starts count.
        const int starts = net->agentLink->agentStarts();
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"heartbeat", "silent"}});
        QTRY_VERIFY_WITH_TIMEOUT(count("connected") >= 2, 15000);
        QCOMPARE(net->agentLink->agentStarts(), starts);
    }

    // Two replies in one write are both read; the link stays usable.
    void twoRepliesInOneWrite()
    {
        startLink();
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}, {"heartbeat", "double"}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), -4, 10000);
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"heartbeat", "double"}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, 10000);
        QTest::qWait(1500);
        QCOMPARE(net->isAllowSnd_2_QN(), 1);
        QCOMPARE(count("connected"), 1);
    }

    // The agent is restarted every restartTicks ticks, also while all is well.
    void periodicRestart()
    {
        startLink();
        PlatformTiming t = net->timing();
        const PlatformTiming saved = t;
        t.restartTicks = 15;
        net->setTiming(t);
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() >= 2, 15000);
        net->setTiming(saved);
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, 15000);
        QCOMPARE(CorvaneSandbox::processesNamed("pynet_monitor").size(), 1);
    }

    // The one-shot message: the answer with its task id is logged and ends
    // the object; without an answer it ends after 3000 ms.
    void pushToApp()
    {
        startLink();
        auto* push = new Tcp_Push2APP;
        push->setProperty("uuid", "push-probe-1");
        push->setProperty("type", "probe");
        push->setProperty("create-time", double(QDateTime::currentMSecsSinceEpoch()));
        QSignalSpy ended(push, &QObject::destroyed);
        QVERIFY(push->startReactor(QHostAddress::LocalHost, Quellon2Tln::kAgentPort, 1));
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^\\[POST_2_APP\\] - \"probe\" : all-time\\(ms\\): .* app-recv\\(ms\\): -1 app-parse\\(ms\\): -1$"));
        CTask_FormData task;
        task.url = "/inline/bymain/heartbeat";
        task.taskId = "push-probe-1";
        task.contentType = "application/json";
        task.jsonObject = QJsonObject{{"probe", true}};
        push->sendAsync(task);
        // Ended by the answer, not by the time-out: only the answer logs the
        // line expected above, however late a busy machine lets it come.
        QVERIFY(ended.wait(30000));
        auto* silent = new Tcp_Push2APP;
        QSignalSpy silentEnded(silent, &QObject::destroyed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(silentEnded.wait(10000));
        // A coarse timer may end up to 5 % early.
        QVERIFY2(clock.elapsed() >= 2800, qPrintable(QString::number(clock.elapsed())));
    }

    // The share: mode 0600, offered, attached by the agent, the screen in I420
    // under the semaphore; off removes agent, video program and share.
    void videoShare()
    {
        startLink(true);
        const VideoShareInfo s = net->agentLink->shares().value(0);
        QCOMPARE(s.size, 3110400);
        QCOMPARE(s.fps, 20);
        QVERIFY(s.shmid >= 0 && s.semid >= 0 && s.shmaddr);
        struct shmid_ds ds;
        QCOMPARE(shmctl(s.shmid, IPC_STAT, &ds), 0);
        QCOMPARE(int(ds.shm_perm.mode & 0777), 0600);
        QCOMPARE(int(ds.shm_perm.__key), int(ftok("/tmp", 1000)));
        QTRY_VERIFY_WITH_TIMEOUT(count("attach") >= 1, 10000);
        QVERIFY(agentLog("attach").last().value("ok").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!CorvaneSandbox::processesNamed("hls_avmn").isEmpty(), 10000);

        const QString dump = inst->filePath("frame.bin");
        const auto dumped = [&dump] {
            QFile f(dump);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        g_screen = 0;
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(frameDifference(dumped(), 0) <= 2, 15000);

        // Below link state 1 nothing is copied: the share keeps the last picture.
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), -4, 10000);
        QFile::remove(dump);
        g_screen = 1;
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dump), 10000);
        QTest::qWait(500);
        QVERIFY(frameDifference(dumped(), 0) <= 2);
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(frameDifference(dumped(), 1) <= 2, 15000);

        // The agent dies holding the semaphore: switching off still returns.
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"hold_semaphore_then_die", true}});
        QTRY_VERIFY_WITH_TIMEOUT(count("hold_semaphore_then_die") == 1, 15000);
        const int shmid = s.shmid, semid = s.semid;
        stopLink();
        QVERIFY(!net->agentLink->videoRunning());
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("hls_avmn").isEmpty(), 10000);
        struct shmid_ds gone;
        QVERIFY(shmctl(shmid, IPC_STAT, &gone) != 0 || (gone.shm_perm.mode & SHM_DEST));
        QVERIFY(semctl(semid, 0, GETVAL) == -1);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstPlatformLinkSandbox)
#include "tst_platformlink_sandbox.moc"
