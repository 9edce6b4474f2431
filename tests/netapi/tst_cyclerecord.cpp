// The cycle record of the network services: the report built at the cycle's
// end from the recogniser's ROI results (through the hook the program
// installs), pictures handed over by the fail-image thread's hook from
// another thread, the switches, and the first-result rule.

#include "apitestfolder.h"
#include "commandrunner.h"
#include "cammerrecongnize.h"
#include "netcycleplatform.h"
#include "network.h"
#include "network_api.h"
#include "quellon2tln.h"
#include "savefialimagethread.h"
#include "testinstallfolder.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRegularExpression>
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

    QList<QJsonObject> agentMessages()
    {
        QList<QJsonObject> out;
        QFile f(agentFiles.filePath("agent.log"));
        if (f.open(QIODevice::ReadOnly))
            for (const QByteArray& line : f.readAll().split('\n')) {
                const QJsonObject o = QJsonDocument::fromJson(line).object();
                if (o.value("kind").toString() == "message")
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
        net->setWorkTask(true, false, true);
        if (net->isAllowSnd_2_QN() != 1)
            net->agentLink->init();
        QTRY_COMPARE_WITH_TIMEOUT(net->isAllowSnd_2_QN(), 1, 20000);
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

    void stopDetectionEmptiesTheRecord()
    {
        runCycle("0;0;0:1");
        NetCyclePlatform platform([this] { return net.get(); });
        platform.clearOpenRecords();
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
