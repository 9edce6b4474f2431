// The cycle record of the network services: the report built at the cycle's
// end from the recogniser's ROI results (through the hook the program
// installs), pictures handed over by the fail-image thread's hook from
// another thread, the switches, the first-result rule, and the records of a
// running cycle whose reports wait for the counter writer.

#include "apitestfolder.h"
#include "commandrunner.h"
#include "cammerrecongnize.h"
#include "cyclesim.h"
#include "netapihost.h"
#include "netcycleplatform.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"
#include "savefialimagethread.h"
#include "subscriberstandin.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>
#include <thread>

namespace {

// "camera;detect;roi:pass" items, comma-separated; the ROI's measured value is
// 100 + its index, its function type its index modulo 12.
QList<param_roi> roisOf(const QString& items)
{
    QList<param_roi> out;
    for (const QString& item : items.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        const QStringList kv = item.split(QLatin1Char(':'));
        const QStringList k = kv.at(0).split(QLatin1Char(';'));
        param_roi r;
        r.cameraIndex = k.at(0).toInt();
        r.detectIndex = k.at(1).toInt();
        r.roiIndex = k.at(2).toInt();
        r.funcType = r.roiIndex % 12;
        r.value = 100 + r.roiIndex;
        r.algParams = {algorithm_param{QStringLiteral("area"), 1, 5 + r.roiIndex, 9}};
        r.result = kv.at(1).toInt();
        out << r;
    }
    return out;
}

QString keyOf(const param_roi& r)
{
    return QStringLiteral("%1;%2;%3").arg(r.cameraIndex).arg(r.detectIndex).arg(r.roiIndex);
}

// The ROIs of a cycle report's detail array as "camera;detect;roi=value:pass",
// sorted; keys: the group's ROI array, camera, detect, and the ROI's index,
// value and pass flag (the API's record and the agent's report name them
// differently).
QStringList roisOfDetail(const QJsonArray& detail, const QStringList& keys)
{
    QStringList out;
    for (const QJsonValue& g : detail)
        for (const QJsonValue& r : g.toObject().value(keys.at(0)).toArray())
            out << QStringLiteral("%1;%2;%3=%4:%5")
                       .arg(g.toObject().value(keys.at(1)).toInt())
                       .arg(g.toObject().value(keys.at(2)).toInt())
                       .arg(r.toObject().value(keys.at(3)).toInt())
                       .arg(r.toObject().value(keys.at(4)).toInt())
                       .arg(r.toObject().value(keys.at(5)).toVariant().toInt());
    out.sort();
    return out;
}
const QStringList kRecordDetail{"rois", "camera_index", "detect_index", "roi_index", "roi_value", "roi_result"};
const QStringList kAgentDetail{"roi_detail", "camera", "detect", "roi_id", "algorithm_result", "is_alarm"};

QString roiJson(int index, bool pass)
{
    return QStringLiteral("{\"roi_algorithm\":[{\"max\":9,\"min\":1,\"name\":\"area\",\"value\":%1}],"
                          "\"roi_func\":%2,\"roi_index\":%3,\"roi_result\":%4,\"roi_value\":%5}")
        .arg(5 + index)
        .arg(index % 12)
        .arg(index)
        .arg(pass ? "true" : "false")
        .arg(100 + index);
}

} // namespace

class TstCycleRecord : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestInstallFolder> inst;
    QString oldCwd;
    // The agent link's commands (killall, the agent's start) are only
    // recorded; the stand-in agent is this test's own.
    RecordingCommandRunner runner;
    std::unique_ptr<KQZ_NETMN> net;
    QTemporaryDir agentFiles;
    QProcess agent;

    QList<QJsonObject> agentMessages(const QString& path = QString())
    {
        QList<QJsonObject> out;
        QFile f(agentFiles.filePath("agent.log"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value("kind").toString() == "message" && (path.isEmpty() || o.value("path").toString() == path))
                    out << o;
            }
        return out;
    }
    // The messages the agent received with that task id.
    int agentMessagesWithId(const QString& id)
    {
        int n = 0;
        for (const QJsonObject& m : agentMessages())
            n += m.value("user_agent").toString() == id;
        return n;
    }
    // An operation record through the usable link; once the agent has it,
    // everything sent before it has arrived.
    bool agentHasCaughtUp(const QString& marker)
    {
        const bool linkOn = net->workNetFunc, apiOn = net->workApiFunc;
        net->setWorkTask(true, false, apiOn);
        net->agentLink->sndRecordOperate(QJsonObject{{"remarks", marker}});
        net->setWorkTask(linkOn, false, apiOn);
        return QTest::qWaitFor([&] {
            for (const QJsonObject& m : agentMessages())
                if (m.value("json").toObject().value("remarks").toString() == marker)
                    return true;
            return false;
        }, 20000);
    }

    // One cycle as the program runs it: open, the recogniser's results
    // through the installed publisher, finish.
    void runCycle(const QString& rois)
    {
        net->start_PeriodRecord();
        const CammerRecong::ResultPublisher publish = CammerRecong::resultPublisherInUse();
        for (const param_roi& r : roisOf(rois))
            publish(keyOf(r), r);
        net->finish_PeriodRecord();
    }
    QJsonObject heldReport()
    {
        KQZ_NETMN::sAPI_LastDetect_Info rec;
        return net->copyRecord(&rec) ? rec.json : QJsonObject();
    }
    // Both services on and the link to the stand-in agent usable.
    bool linkUsable()
    {
        net->setWorkTask(true, false, true);
        if (net->isAllowSnd_2_QN() != 1)
            net->agentLink->init();
        return QTest::qWaitFor([this] { return net->isAllowSnd_2_QN() == 1; }, 20000);
    }

private slots:
    void initTestCase()
    {
        inst = std::make_unique<TestInstallFolder>();
        oldCwd = QDir::currentPath();
        CommandRunner::setInstance(&runner);
        const QString why = apitest::enterInstallFolder(*inst, QStringLiteral("SN-REC-1"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        net = apitest::makeLoopbackServices();
        KQZ_NETMN::__instance = net.get();
        installPlatformHooks();
        // A tick of 100 ms: the link is usable within a second.
        PlatformTiming t;
        t.tickMs = 100;
        net->setTiming(t);
        net->initStart();
        startAgent();
    }
    void cleanupTestCase()
    {
        if (net) {
            net->setWorkTask(false, false, false);
            net->agentLink->init();
        }
        agent.kill();
        agent.waitForFinished(10000);
        removePlatformHooks();
        KQZ_NETMN::__instance = nullptr;
        net.reset();
        CommandRunner::setInstance(nullptr);
        QDir::setCurrent(oldCwd);
    }
    void init()
    {
        net->setWorkTask(false, false, true);
        net->deviceName = QStringLiteral("press-7");
    }

    void report_data()
    {
        QTest::addColumn<QString>("rois");
        QTest::addColumn<QString>("detail");
        QTest::addColumn<bool>("passed");
        QTest::newRow("empty cache") << QString() << QString("[]") << true;
        QString all, twelve;
        for (int i = 0; i < 12; ++i) {
            all += QStringLiteral("0;1;%1:1,").arg(i);
            twelve += (i ? "," : "") + roiJson(i, true);
        }
        QTest::newRow("ROIs 0 to 11 in numeric order")
            << all << "[{\"camera_index\":0,\"detect_index\":1,\"detect_result\":true,\"rois\":[" + twelve + "]}]" << true;
        QTest::newRow("groups in camera;detect text order, one failure")
            << QString("1;0;0:1,0;1;2:0,0;1;0:1,0;0;3:1")
            << "[{\"camera_index\":0,\"detect_index\":0,\"detect_result\":true,\"rois\":[" + roiJson(3, true) + "]},"
               "{\"camera_index\":0,\"detect_index\":1,\"detect_result\":false,\"rois\":["
                   + roiJson(0, true) + "," + roiJson(2, false) + "]},"
               "{\"camera_index\":1,\"detect_index\":0,\"detect_result\":true,\"rois\":[" + roiJson(0, true) + "]}]"
            << false;
        QTest::newRow("a second result of a ROI replaces the first")
            << QString("0;0;4:0,0;0;4:1")
            << "[{\"camera_index\":0,\"detect_index\":0,\"detect_result\":true,\"rois\":[" + roiJson(4, true) + "]}]" << true;
    }
    void report()
    {
        QFETCH(QString, rois);
        QFETCH(QString, detail);
        QFETCH(bool, passed);
        runCycle(rois);
        const QJsonObject r = heldReport();
        QCOMPARE(QString::fromUtf8(QJsonDocument(r.value("detail").toArray()).toJson(QJsonDocument::Compact)), detail);
        QCOMPARE(r.value("detect_result").toBool(!passed), passed);
        QCOMPARE(r.value("device_id").toString(), QString("press-7"));
        QCOMPARE(r.value("device_sn").toString(), QString("SN-REC-1"));
        QCOMPARE(r.value("curProjectName").toString(), gpWPara->getCurGroupName());
        QVERIFY(QRegularExpression("^V18_press-7_[0-9a-f]+$").match(r.value("uuid").toString()).hasMatch());
        const QRegularExpression stamp("^\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}$");
        QVERIFY(stamp.match(r.value("starttime").toString()).hasMatch());
        QVERIFY(stamp.match(r.value("finishtime").toString()).hasMatch());
        QVERIFY(r.value("finishtime").toString() >= r.value("starttime").toString());
        QCOMPARE(r.keys().size(), 8);
    }

    void emptyDeviceName()
    {
        net->deviceName.clear();
        runCycle(QString());
        QVERIFY(QRegularExpression("^V18__[0-9a-f]+$").match(heldReport().value("uuid").toString()).hasMatch());
    }

    // Pictures come from the fail-image thread's hook, on a thread of their own.
    void pictures()
    {
        // The hook the program installed, called as the fail-image thread calls it.
        const SaveFialImageThread::PictureHook hook = SaveFialImageThread::pictureHookInUse();
        QVERIFY(hook);
        auto fromThread = [&hook](int c, int d, bool ok, const QString& path) {
            std::thread t([=] { hook(c, d, ok, path); });
            t.join();
        };
        net->start_PeriodRecord();
        fromThread(0, 0, false, "/x/before.jpg");
        KQZ_NETMN::sAPI_LastDetect_Info rec;
        QVERIFY(net->copyRecord(&rec));
        QVERIFY(rec.pictures.isEmpty());
        net->finish_PeriodRecord();
        fromThread(0, 1, false, "/x/first.jpg");
        fromThread(0, 1, false, "/x/second.jpg");
        fromThread(1, 0, true, "/x/ok.jpg");
        QVERIFY(net->copyRecord(&rec));
        QCOMPARE(rec.pictures, (QMap<QString, QString>{{"0;1;0", "/x/second.jpg"}, {"1;0;1", "/x/ok.jpg"}}));
        const QJsonArray pics = KQZ_NETMN::reportWithPictures(rec).value("pictures").toArray();
        QCOMPARE(QString::fromUtf8(QJsonDocument(pics).toJson(QJsonDocument::Compact)),
                 QString("[{\"camera_index\":0,\"detect_index\":1,\"detect_result\":false,\"picture_name\":\"second.jpg\"},"
                         "{\"camera_index\":1,\"detect_index\":0,\"detect_result\":true,\"picture_name\":\"ok.jpg\"}]"));
        // The next cycle starts empty.
        net->start_PeriodRecord();
        QVERIFY(net->copyRecord(&rec));
        QVERIFY(rec.pictures.isEmpty());
        QVERIFY(rec.json.isEmpty());
    }

    void switches_data()
    {
        QTest::addColumn<bool>("netOn");
        QTest::addColumn<bool>("apiOn");
        QTest::addColumn<bool>("recorded");
        QTest::newRow("both off") << false << false << false;
        QTest::newRow("API only") << false << true << true;
        QTest::newRow("link only") << true << false << true;
    }
    void switches()
    {
        QFETCH(bool, netOn);
        QFETCH(bool, apiOn);
        QFETCH(bool, recorded);
        // The link to the stand-in agent, usable (started by the first row).
        QVERIFY(linkUsable());
        net->start_PeriodRecord();
        KQZ_NETMN::sAPI_LastDetect_Info opened;
        QVERIFY(net->copyRecord(&opened));
        storeOne();
        net->setWorkTask(netOn, false, apiOn);
        net->finish_PeriodRecord();
        // The agent gets the cycle report exactly when the link is on.
        if (netOn)
            QTRY_COMPARE_WITH_TIMEOUT(agentMessagesWithId(opened.id), 1, 20000);
        QVERIFY(agentHasCaughtUp(QStringLiteral("after %1").arg(QTest::currentDataTag())));
        QCOMPARE(agentMessagesWithId(opened.id), netOn ? 1 : 0);
        if (!recorded) {
            QVERIFY(net->lastDetectInfo.isEmpty());
            QVERIFY(net->roiCache.isEmpty());
            net->start_PeriodRecord();
            QVERIFY(net->lastDetectInfo.isEmpty());
            return;
        }
        QCOMPARE(heldReport().value("detail").toArray().size(), 1);
        // The API push is armed only with the API on.
        QCOMPARE(pushArmed(), apiOn);
        QTRY_VERIFY_WITH_TIMEOUT(!pushArmed(), 5000);
    }

    // The results of the cycle broken off go at once, the record held when
    // the stop is told outside.
    void stopDetectionEmptiesTheRecord()
    {
        runCycle("0;0;0:1");
        NetCyclePlatform platform([this] { return net.get(); });
        const std::function<void()> tell = platform.clearOpenRecords();
        QVERIFY(net->roiCache.isEmpty());
        QVERIFY(!net->lastDetectInfo.isEmpty());
        tell();
        QVERIFY(net->lastDetectInfo.isEmpty());
        QVERIFY(net->roiCache.isEmpty());
    }

    // The first finished cycle's result decides whether alarm durations are
    // kept after the second report.
    void firstResultRule_data()
    {
        QTest::addColumn<QString>("firstRois");
        QTest::addColumn<bool>("heldAfterFirst");
        QTest::addColumn<bool>("heldAfterSecond");
        QTest::newRow("first cycle failed: reset to 0 each time") << QString("0;0;0:0") << true << true;
        QTest::newRow("first cycle passed: emptied from the second on") << QString("0;0;0:1") << true << false;
    }
    void firstResultRule()
    {
        QFETCH(QString, firstRois);
        QFETCH(bool, heldAfterFirst);
        QFETCH(bool, heldAfterSecond);
        net->firstResult.clear();
        net->alarmDuration.clear();
        runCycle(firstRois);
        QCOMPARE(!net->alarmDuration.isEmpty(), heldAfterFirst);
        QCOMPARE(net->alarmDuration.getValue(), 0);
        net->alarmDuration.setValue(4567);
        runCycle("0;0;0:1");
        QCOMPARE(!net->alarmDuration.isEmpty(), heldAfterSecond);
        if (heldAfterSecond)
            QCOMPARE(net->alarmDuration.getValue(), 0);
        QCOMPARE(net->firstResult.getValue(), firstRois.endsWith(":1"));
    }

    // The running cycle, its counts written on the counter writer's thread,
    // with that thread held from the first cycle on until the second cycle
    // has judged its first detect, then let go: the reports of the first
    // cycle go out only then, with the second cycle's results already in.
    // Every record sent (the agent's cycle report, the subscriber push, the
    // record the API answers) holds its own cycle's ROI results and result,
    // the stamps of its cycle's start and end, and its cycle time.
    void heldReportsKeepEachCycleToItsRecord()
    {
        QVERIFY(linkUsable());
        const QString detectOnce = QStringLiteral("/inline/bymain/detectonceinfo");
        const int reportedBefore = agentMessages(detectOnce).size();
        auto cycleReports = [&] { return agentMessages(detectOnce).mid(reportedBefore); };
        net->alarmDuration.clear();
        net->firstResult.clear();
        // No push of an earlier test's cycle left to come.
        QTRY_VERIFY_WITH_TIMEOUT(!net->apiServer->pushPending(), 5000);
        apitest::Subscriber sub("ok", agentFiles.filePath("pushes.log"));
        QVERIFY(sub.port > 0);
        const quint16 apiPort = net->apiServer->getReactor()->listeningPort();
        apitest::registerSubscriber(apiPort, sub.port, "detected_info");
        QCOMPARE(net->apiServer->getSubscriber_FromTopic("detected_info").size(), 1);

        // Two cameras, both detects of the normal mode, 1 s delays.
        fillLanStrTable();
        WizardPara para, bak;
        para.isUse0 = 1;
        para.trigInDelay[0] = para.trigInDelay[1] = 10;
        para.CheckParamRange();
        CycleGlobalsScope globals(&para, &bak, 1);
        NetCyclePlatform platform([this] { return net.get(); });
        CycleRig rig(2, inst->filePath("cnt_net/workspace/count.ini"), nullptr, nullptr, &platform);
        rig.cycle->writeCountsInBackground();
        net->setHost(std::make_shared<MouldCycleApiHost>(rig.cycle.get(), [] {}));
        auto noHost = qScopeGuard([this] { net->setHost(nullptr); });

        // Each camera's recogniser results of every judgement, through the
        // publisher the program installs: two ROIs a detect, their values
        // naming cycle, camera, detect and ROI; the first cycle fails one.
        int cycle = 1;
        QMap<int, QStringList> published; // cycle -> "camera;detect;roi=value:pass"
        for (auto& v : rig.views) {
            FakeView* view = v.get();
            view->offThread = false; // results reported on the cycle's thread, as the views report theirs
            view->rois[0] = view->rois[1] = 2;
            view->afterJudged = [&cycle, &published, view](int d) {
                const CammerRecong::ResultPublisher publish = CammerRecong::resultPublisherInUse();
                for (int r = 0; r < view->rois[d]; ++r) {
                    param_roi roi;
                    roi.cameraIndex = view->cameraId();
                    roi.detectIndex = d;
                    roi.roiIndex = r;
                    roi.value = 1000 * cycle + 100 * roi.cameraIndex + 10 * d + r;
                    roi.result = !(cycle == 1 && roi.cameraIndex == 1 && d == 0 && r == 1);
                    publish(keyOf(roi), roi);
                    published[cycle] << QStringLiteral("%1=%2:%3").arg(keyOf(roi)).arg(roi.value).arg(roi.result);
                }
            };
        }
        HeldCountWriter held;
        QVERIFY(held.holding());
        rig.cycle->start();
        auto mouldCloses = [&rig] {
            rig.clock.advance(500);
            rig.io.setInput(1, 1);
            rig.clock.advance(200);
            rig.io.setInput(1, 0);
        };
        auto judgeUntil = [&rig](int judged) {
            for (int step = 0; step < 1000 && rig.views[0]->judged.size() < judged; ++step)
                rig.clock.advance(10);
            return rig.views[0]->judged.size() == judged;
        };

        // The first cycle, whole; then the second up to its first judgement.
        mouldCloses();
        QVERIFY(judgeUntil(2));
        rig.clock.advance(1000);
        const int firstCycleTime = rig.cycle->cycleTime;
        // A record's id is its start's wall-clock millisecond: the second
        // cycle starts in a later one, as any real cycle does.
        const qint64 firstEnded = QDateTime::currentMSecsSinceEpoch();
        QTRY_VERIFY(QDateTime::currentMSecsSinceEpoch() > firstEnded);
        cycle = 2;
        mouldCloses();
        QVERIFY(judgeUntil(3));
        QCOMPARE(rig.views[0]->judged, (QList<int>{0, 1, 0}));
        QCOMPARE(rig.views[1]->judged, (QList<int>{0, 1, 0}));
        QVERIFY(rig.cycle->cycleTime != firstCycleTime);
        QCOMPARE(cycleReports().size(), 0);
        // Stamps taken from here on come after both cycles had started and
        // the first had ended.
        const char* stampFormat = "yyyy-MM-dd hh:mm:ss.zzz";
        const QString heldUntil = QDateTime::currentDateTime().toString(stampFormat);
        QTRY_VERIFY(QDateTime::currentDateTime().toString(stampFormat) > heldUntil);

        held.letGo();
        QTRY_COMPARE_WITH_TIMEOUT(cycleReports().size(), 1, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.posts().size(), 1, 20000);
        // The rest of the second cycle, its reports as the writer confirms.
        rig.clock.advance(4000);
        QCOMPARE(rig.views[0]->judged, (QList<int>{0, 1, 0, 1}));
        QTRY_COMPARE_WITH_TIMEOUT(cycleReports().size(), 2, 20000);
        QTRY_COMPARE_WITH_TIMEOUT(sub.posts().size(), 2, 20000);
        QVERIFY(agentHasCaughtUp(QStringLiteral("after the held cycles")));
        QCOMPARE(cycleReports().size(), 2);

        const QList<QJsonObject> agentReports = cycleReports();
        const apitest::Reply last = apitest::curlPost(apiPort, "/v18/http/get_last_detectinfo", "{}");
        QCOMPARE(last.status, 200);
        const QJsonObject lastRecord = last.json().value("result").toObject();
        for (int k = 1; k <= 2; ++k) {
            QStringList expected = published.value(k);
            expected.sort();
            QCOMPARE(expected.size(), 8);
            const bool passed = k == 2;
            // The subscriber push.
            const QJsonObject pushed = QJsonDocument::fromJson(apitest::Subscriber::body(sub.posts().at(k - 1))).object();
            QCOMPARE(roisOfDetail(pushed.value("detail").toArray(), kRecordDetail), expected);
            QCOMPARE(pushed.value("detect_result").toBool(!passed), passed);
            // The agent's cycle report, with the record's id.
            const QJsonObject agent = agentReports.at(k - 1).value("json").toObject();
            QCOMPARE(roisOfDetail(agent.value("detect_detail").toArray(), kAgentDetail), expected);
            QCOMPARE(agent.value("result").toBool(!passed), passed);
            QCOMPARE(agentReports.at(k - 1).value("user_agent").toString(), pushed.value("uuid").toString());
            QCOMPARE(agent.value("dtime").toDouble(), (k == 1 ? firstCycleTime : rig.cycle->cycleTime) / 10.0);
        }
        const QJsonObject first = QJsonDocument::fromJson(apitest::Subscriber::body(sub.posts().at(0))).object();
        const QJsonObject second = QJsonDocument::fromJson(apitest::Subscriber::body(sub.posts().at(1))).object();
        QVERIFY(first.value("uuid").toString() != second.value("uuid").toString());
        QVERIFY2(first.value("finishtime").toString() <= heldUntil, qPrintable(first.value("finishtime").toString()));
        QVERIFY2(second.value("starttime").toString() <= heldUntil, qPrintable(second.value("starttime").toString()));
        QVERIFY(second.value("finishtime").toString() > heldUntil);
        // The API answers the second record, as pushed.
        QCOMPARE(lastRecord, second);
        QTRY_VERIFY_WITH_TIMEOUT(!net->apiServer->pushPending() && net->apiServer->publishWaiting() == 0, 20000);
    }

private:
    void startAgent()
    {
        QVERIFY(agentFiles.isValid());
        const quint16 port = apitest::closedPort();
        QFile scenario(agentFiles.filePath("scenario.json"));
        QVERIFY(scenario.open(QIODevice::WriteOnly));
        scenario.write(R"({"cntserver": true, "register": true})");
        scenario.close();
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("PYNET_PORT", QString::number(port));
        env.insert("PYNET_LOG", agentFiles.filePath("agent.log"));
        env.insert("PYNET_SCENARIO", scenario.fileName());
        agent.setProcessEnvironment(env);
        agent.start("/usr/bin/python3", {inst->filePath("cnt_net/pynet_monitor/pynet_monitor"), inst->filePath("cnt_net/config.json")});
        QVERIFY(agent.waitForStarted(10000));
        net->agentLink->setAgentPort(port);
    }
    void storeOne()
    {
        const param_roi r = roisOf("0;0;0:1").first();
        net->storeRoiResult(keyOf(r), r);
    }
    bool pushArmed() { return net->apiServer->pushPending(); }
};

QTEST_GUILESS_MAIN(TstCycleRecord)
#include "tst_cyclerecord.moc"
