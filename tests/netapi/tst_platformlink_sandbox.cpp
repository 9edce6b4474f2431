// The platform-agent link against the stand-in agent, in the sandbox (private
// PID, IPC and network namespaces: the real killall reaches only what this
// test started, port 10431 and the share's keys are this test's own). The
// intervals are scaled down: a tick of 100 ms, liveness 3 s (beats every
// 300 ms; a Python agent on a busy machine may answer a second late).

#include "apitestfolder.h"
#include "commandrunner.h"
#include "corvanesandbox.h"
#include "netapihost.h"
#include "netcycleplatform.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"
#include "sandboxprocesses.h"
#include "savefialimagethread.h"
#include "testinstallfolder.h"
#include "testlimit.h"

#include <QDateTime>
#include <QDirIterator>
#include <QSignalSpy>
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

// Whether something listens on a TCP port of this network namespace.
bool listensOn(int port)
{
    QFile f(QStringLiteral("/proc/net/tcp"));
    if (!f.open(QIODevice::ReadOnly))
        return false;
    const QByteArray local = ':' + QByteArray::number(port, 16).toUpper().rightJustified(4, '0');
    for (const QByteArray& line : f.readAll().split('\n')) {
        const QList<QByteArray> fields = line.simplified().split(' ');
        if (fields.size() > 3 && fields.at(1).endsWith(local) && fields.at(3) == "0A") // 0A: listening
            return true;
    }
    return false;
}

} // namespace

class TstPlatformLinkSandbox : public QObject
{
    Q_OBJECT
    // The real killall (in the sandbox), and the moments the link starts the
    // agent, on the steady clock the link measures its pauses with.
    class Runner : public CorvaneSandbox::RealKillallRunner
    {
    public:
        bool startDetachedSilent(const QString& program, const QStringList& args, const QString& workDir) override
        {
            if (program.endsWith(QLatin1String("pynet_monitor"))) {
                QMutexLocker lock(&m_mutex);
                m_starts << PlatformTiming().now();
                if (m_holdNext) {
                    m_holdNext = false;
                    m_held = QStringList{program, args.join(QChar(0)), workDir};
                    return true;
                }
            }
            return RealKillallRunner::startDetachedSilent(program, args, workDir);
        }
        // The next start of the agent is taken as done but held back until
        // releaseHeldStart().
        void holdNextStart()
        {
            QMutexLocker lock(&m_mutex);
            m_holdNext = true;
        }
        bool releaseHeldStart()
        {
            QMutexLocker lock(&m_mutex);
            const QStringList held = m_held;
            m_held.clear();
            lock.unlock();
            return held.size() == 3
                   && RealKillallRunner::startDetachedSilent(held.at(0), held.at(1).split(QChar(0)), held.at(2));
        }
        QList<qint64> starts() const
        {
            QMutexLocker lock(&m_mutex);
            return m_starts;
        }
        void clearStarts()
        {
            QMutexLocker lock(&m_mutex);
            m_starts.clear();
        }

    private:
        mutable QMutex m_mutex;
        QList<qint64> m_starts;
        bool m_holdNext = false;
        QStringList m_held; // program, arguments joined by NUL, folder
    };
    std::unique_ptr<TestInstallFolder> inst;
    Runner runner;
    std::unique_ptr<KQZ_NETMN> net;
    std::shared_ptr<apitest::TestHost> host;
    QString agentDir;
    PlatformTiming m_timing; // the cases' intervals, set by initTestCase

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
    // The messages the agent logged from its first connection on, up to the
    // next one.
    QList<QJsonObject> firstConnection()
    {
        QList<QJsonObject> out;
        int connections = 0;
        for (const QJsonObject& e : agentLog()) {
            if (e.value("kind") == "connected" && ++connections > 1)
                break;
            if (connections == 1 && e.value("kind") == "message")
                out << e;
        }
        return out;
    }
    // Lets the GUI thread run until the link has handed the agent's start to
    // the runner, then holds it until the agent listens: the connect the link
    // makes after the start finds the agent, as on a machine that lets the
    // GUI thread run late.
    void holdUntilTheAgentListens(int handedOver)
    {
        QDeadlineTimer deadline(TestLimit::remainingMs());
        // Plain passes over the events that wait: the link's connect, posted
        // after the start, is never among them.
        while (runner.starts().size() == handedOver && !deadline.hasExpired())
            QCoreApplication::processEvents();
        QVERIFY(runner.starts().size() > handedOver);
        while (!listensOn(Quellon2Tln::kAgentPort) && !deadline.hasExpired())
            QThread::usleep(1000);
        QVERIFY(listensOn(Quellon2Tln::kAgentPort));
    }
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
    // Every restart of the services binds the API's port again, while the
    // link's commands (which fork) may be under way.
    void initStart()
    {
        net->initStart();
        QVERIFY(net->apiServer->getReactor()->listeningPort() != 0);
    }
    void startLink(bool videoOn = false)
    {
        writeConfig(true, videoOn);
        initStart();
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
    }
    void stopLink()
    {
        writeConfig(false, false);
        initStart();
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("pynet_monitor").isEmpty(), TestLimit::remainingMs());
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
        PlatformTiming& t = m_timing;
        t.tickMs = 100;
        t.liveMs = 3000;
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
        net->setTiming(m_timing);
    }

    void startsAndBeats_data()
    {
        QTest::addColumn<bool>("agentUpAtStart");
        // The start's own connect finds no agent yet: a tick makes the link
        // and sends the heartbeat and the offer at once.
        QTest::newRow("a tick makes the link") << false;
        // The agent listens by the time the link connects after starting it
        // (a GUI thread late on a busy machine): that connect makes the
        // link, with the video off no offer goes out, and the beats come on
        // the ticks.
        QTest::newRow("the start makes the link") << true;
    }
    // Started with the absolute configuration path; heartbeats every third
    // tick; the offer right after a tick's connect.
    void startsAndBeats()
    {
        QFETCH(bool, agentUpAtStart);
        const int startsBefore = net->agentLink->agentStarts();
        writeConfig(true, false);
        if (agentUpAtStart) {
            const int handedOver = runner.starts().size();
            initStart();
            holdUntilTheAgentListens(handedOver);
        } else {
            // no restart while the held agent is missing
            PlatformTiming t = m_timing;
            t.agentStartGraceMs = TestLimit::remainingMs();
            net->setTiming(t);
            runner.holdNextStart();
            initStart();
            QTRY_VERIFY_WITH_TIMEOUT(net->agentLink->agentStarts() > startsBefore, TestLimit::remainingMs());
            QVERIFY(!net->agentLink->getSoftCnted());
            QVERIFY(runner.releaseHeldStart());
        }
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
        if (QTest::currentTestFailed())
            return;
        // An agent slow to come up under load may have been started more
        // than once before the link was made: each start had the path.
        const int startsAtLink = net->agentLink->agentStarts();
        const QList<QJsonObject> starts = agentLog("start");
        QVERIFY(!starts.isEmpty());
        for (const QJsonObject& start : starts)
            QCOMPARE(start.value("argv").toArray().at(1).toString(), inst->filePath("cnt_net/config.json"));
        // The beats of the ticks, after the connect's heartbeat and offer
        // where a tick made the link. The working-time record runs on a
        // timer of its own and may reach the agent at any moment once the
        // link's connection is up: only the beats and the offer are in
        // order here.
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/heartbeat") >= 4
                                     && count("message", "/inline/bymain/offervideomem") >= (agentUpAtStart ? 0 : 1),
                                 TestLimit::remainingMs());
        // On the link's first connection (a busy machine may have made it
        // connect again since).
        QList<QJsonObject> all;
        for (const QJsonObject& m : firstConnection())
            if (m.value("path") == "/inline/bymain/heartbeat" || m.value("path") == "/inline/bymain/offervideomem")
                all << m;
        QVERIFY(all.size() >= (agentUpAtStart ? 1 : 2));
        QCOMPARE(all.at(0).value("path").toString(), QString("/inline/bymain/heartbeat"));
        if (agentUpAtStart) {
            for (const QJsonObject& m : all)
                QCOMPARE(m.value("path").toString(), QString("/inline/bymain/heartbeat"));
        } else {
            QCOMPARE(all.at(1).value("path").toString(), QString("/inline/bymain/offervideomem"));
            QCOMPARE(all.at(1).value("json").toObject().value("memoryinfo").toArray(), QJsonArray());
        }
        const QJsonObject hb = all.at(0).value("json").toObject();
        QCOMPARE(hb.value("deviceBaseinfo").toString(), QString("cpu：10%，memory：10%，disk：10%"));
        QCOMPARE(hb.value("deviceState").toString(), QString("检测完毕OK"));
        QCOMPARE(hb.value("cameracount").toInt(), 3);
        QCOMPARE(hb.value("isPutVideo").toBool(true), false);
        QCOMPARE(net->agentLink->agentStarts(), startsAtLink);

        // Exactly every third tick beats: the link's timers stopped, twelve
        // ticks given here, each followed by an operation record. The agent
        // receives them in the order sent.
        net->agentLink->stopForExit();
        const auto marker = [](quint64 tick) { return QStringLiteral("after tick %1").arg(tick); };
        const quint64 first = net->agentLink->tickCount() + 1;
        net->agentLink->sndRecordOperate(QJsonObject{{"remarks", marker(first - 1)}});
        for (int i = 0; i < 12; ++i) {
            net->agentLink->SlotTimerHB();
            net->agentLink->sndRecordOperate(QJsonObject{{"remarks", marker(net->agentLink->tickCount())}});
        }
        const quint64 last = net->agentLink->tickCount();
        QCOMPARE(last, first + 11);
        const auto lastMarker = [this] {
            const QList<QJsonObject> records = agentLog("message", "/inline/bymain/recordoperate");
            return records.isEmpty() ? QString() : records.last().value("json").toObject().value("remarks").toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastMarker(), marker(last), TestLimit::remainingMs());
        // The messages from the first marker on, a heartbeat as "beat".
        QStringList seen;
        bool started = false;
        for (const QJsonObject& m : agentLog("message")) {
            const QString remarks = m.value("json").toObject().value("remarks").toString();
            started = started || remarks == marker(first - 1);
            if (started)
                seen << (m.value("path").toString() == "/inline/bymain/heartbeat" ? QStringLiteral("beat") : remarks);
        }
        QStringList want{marker(first - 1)};
        for (quint64 n = first; n <= last; ++n) {
            if (n % 3 == 0)
                want << QStringLiteral("beat");
            want << marker(n);
        }
        QCOMPARE(seen, want);
    }

    // With the I/O board's link lost the heartbeat says that detection has
    // stopped, whatever the last result; the result again once it is back.
    void heartbeatWhileTheBoardIsLost()
    {
        startLink();
        auto lastState = [this] {
            const QList<QJsonObject> beats = agentLog("message", "/inline/bymain/heartbeat");
            return beats.isEmpty() ? QString() : beats.last().value("json").toObject().value("deviceState").toString();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastState(), QString("检测完毕OK"), TestLimit::remainingMs());
        host->boardLost = true;
        QTRY_COMPARE_WITH_TIMEOUT(lastState(), QString("停止检测"), TestLimit::remainingMs());
        host->boardLost = false;
        QTRY_COMPARE_WITH_TIMEOUT(lastState(), QString("检测完毕OK"), TestLimit::remainingMs());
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
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), state, TestLimit::remainingMs());
        // Messages that need state 1 are dropped otherwise.
        net->agentLink->sndRecordOperate(QJsonObject{{"remarks", "probe"}});
        net->agentLink->sndHeartBeat();
        const int beats = count("message", "/inline/bymain/heartbeat");
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/heartbeat") > beats, TestLimit::remainingMs());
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
        platform.startPeriodRecord()();
        param_roi r;
        r.cameraIndex = 0, r.detectIndex = 1, r.roiIndex = 10, r.funcType = 3, r.value = 77, r.result = 0;
        net->storeRoiResult("0;1;10", r);
        r.roiIndex = 2, r.result = 1;
        net->storeRoiResult("0;1;2", r);
        platform.finishPeriodRecord()();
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
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/recordoperate") >= 1, TestLimit::remainingMs());
        QTRY_COMPARE_WITH_TIMEOUT(count("message", "/inline/bymain/alarm_finishtiming"), 1, TestLimit::remainingMs());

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
        QTRY_VERIFY_WITH_TIMEOUT(count("message", "/inline/bymain/working_time_record") >= 1, TestLimit::remainingMs());
        const QJsonObject wt = agentLog("message", "/inline/bymain/working_time_record").first().value("json").toObject();
        // The first message after the program's start counts 1 minute, later
        // ones within the hour 12.
        const int minutes = wt.value("working_time").toInt() + wt.value("stop_time").toInt();
        QVERIFY2(minutes == 1 || minutes == 12, qPrintable(QString::number(minutes)));
    }

    // Killed: the next tick finds no link, the reconnect fails and the agent
    // is started again, which then gets fresh heartbeats. (The video offer
    // goes with a link that a tick makes again; the restart makes the link
    // itself when the new agent is up in time, and with the video off it
    // offers nothing: so the offer is not looked for here.)
    void agentKilledIsRestarted()
    {
        startLink();
        const QList<int> agents = CorvaneSandbox::processesNamed("pynet_monitor");
        QCOMPARE(agents.size(), 1);
        ::kill(agents.first(), SIGKILL);
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() == 2, TestLimit::remainingMs());
        const double restartedAt = agentLog("start").last().value("t").toDouble();
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
        // The link's flags come from the last heartbeat reply, the killed
        // agent's included: the link may stand before the new agent has
        // logged anything.
        const auto beatsSinceRestart = [&] {
            int n = 0;
            for (const QJsonObject& m : agentLog("message", "/inline/bymain/heartbeat"))
                n += m.value("t").toDouble() >= restartedAt ? 1 : 0;
            return n;
        };
        QTRY_VERIFY_WITH_TIMEOUT(beatsSinceRestart() >= 2, TestLimit::remainingMs());
        QCOMPARE(CorvaneSandbox::processesNamed("pynet_monitor").size(), 1);
    }

    // An agent that exits at once is started again at once three times,
    // then after pauses of 1 s and 2 s (the test's back-off), each start
    // reaching the agent. The gaps are taken where the link gives the start
    // commands, on the clock it measures its pauses with.
    void absentAgentBacksOff()
    {
        setScenario(QJsonObject{{"exit_at_start", true}});
        writeConfig(true, false);
        runner.clearStarts();
        const int startsBefore = net->agentLink->agentStarts();
        initStart();
        QTRY_VERIFY_WITH_TIMEOUT(net->agentLink->agentStarts() - startsBefore >= 6, TestLimit::remainingMs());
        const QList<qint64> at = runner.starts();
        QVERIFY2(at.size() >= 6, qPrintable(QString::number(at.size())));
        QVERIFY2(at.at(4) - at.at(3) >= 1000, qPrintable(QString::number(at.at(4) - at.at(3))));
        QVERIFY2(at.at(5) - at.at(4) >= 2000, qPrintable(QString::number(at.at(5) - at.at(4))));
        // Each start reached the agent (one still starting when the next
        // restart came may have been killed before it logged).
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() >= at.size() - 1, TestLimit::remainingMs());
        QVERIFY(agentLog("start").size() <= runner.starts().size());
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
        QTRY_VERIFY_WITH_TIMEOUT(count("connected") >= 2, TestLimit::remainingMs());
        QCOMPARE(net->agentLink->agentStarts(), starts);
    }

    // Two replies in one write are both read; the link stays usable.
    void twoRepliesInOneWrite()
    {
        startLink();
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}, {"heartbeat", "double"}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), -4, TestLimit::remainingMs());
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"heartbeat", "double"}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
        // Usable past two liveness periods.
        QTest::qWait(int(2 * net->timing().liveMs));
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
        QTRY_VERIFY_WITH_TIMEOUT(agentLog("start").size() >= 2, TestLimit::remainingMs());
        net->setTiming(saved);
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, TestLimit::remainingMs());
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
        QVERIFY(ended.wait(TestLimit::remainingMs()));
        auto* silent = new Tcp_Push2APP;
        QSignalSpy silentEnded(silent, &QObject::destroyed);
        QElapsedTimer clock;
        clock.start();
        QVERIFY(silentEnded.wait(TestLimit::remainingMs()));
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
        QTRY_VERIFY_WITH_TIMEOUT(count("attach") >= 1, TestLimit::remainingMs());
        QVERIFY(agentLog("attach").last().value("ok").toBool());
        QTRY_VERIFY_WITH_TIMEOUT(!CorvaneSandbox::processesNamed("hls_avmn").isEmpty(), TestLimit::remainingMs());

        const QString dump = inst->filePath("frame.bin");
        const auto dumped = [&dump] {
            QFile f(dump);
            return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
        };
        g_screen = 0;
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(frameDifference(dumped(), 0) <= 2, TestLimit::remainingMs());

        // Below link state 1 nothing is copied: the share keeps the last picture.
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}});
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), -4, TestLimit::remainingMs());
        QFile::remove(dump);
        g_screen = 1;
        setScenario(QJsonObject{{"cntserver", true}, {"register", false}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(QFileInfo::exists(dump), TestLimit::remainingMs());
        QTest::qWait(500);
        QVERIFY(frameDifference(dumped(), 0) <= 2);
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"dump_frame", dump}});
        QTRY_VERIFY_WITH_TIMEOUT(frameDifference(dumped(), 1) <= 2, TestLimit::remainingMs());

        // The agent dies holding the semaphore: switching off still returns.
        setScenario(QJsonObject{{"cntserver", true}, {"register", true}, {"hold_semaphore_then_die", true}});
        QTRY_VERIFY_WITH_TIMEOUT(count("hold_semaphore_then_die") == 1, TestLimit::remainingMs());
        const int shmid = s.shmid, semid = s.semid;
        stopLink();
        QVERIFY(!net->agentLink->videoRunning());
        QTRY_VERIFY_WITH_TIMEOUT(CorvaneSandbox::processesNamed("hls_avmn").isEmpty(), TestLimit::remainingMs());
        struct shmid_ds gone;
        QVERIFY(shmctl(shmid, IPC_STAT, &gone) != 0 || (gone.shm_perm.mode & SHM_DEST));
        QVERIFY(semctl(semid, 0, GETVAL) == -1);
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstPlatformLinkSandbox)
#include "tst_platformlink_sandbox.moc"
