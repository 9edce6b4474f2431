// Subscriber pushes against stand-in subscribers (one Python HTTP server per
// behaviour): registration over curl, the list in "subscriber.ini", expiry,
// the cycle report equal to get_last_detectinfo, one report for cycles ending
// close together, pictures byte for byte from another thread, a subscriber
// that never answers holding only its own lane, and every subscriber of a
// full list getting each push.

#include "apitestfolder.h"
#include "atomicfile.h"
#include "caughterroroutput.h"
#include "commandrunner.h"
#include "diskdoor.h"
#include "initext.h"
#include "keptlines.h"
#include "network.h"
#include "network_api.h"
#include "subscriberstandin.h"
#include "testinstallfolder.h"
#include "toldevents.h"
#include "writerregistry.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUrlQuery>
#include <QtTest>

#include <atomic>
#include <memory>
#include <thread>

using apitest::Reply;
using apitest::Subscriber;

class TstNetApiPush : public QObject
{
    Q_OBJECT
    std::unique_ptr<TestInstallFolder> inst;
    QTemporaryDir logs;
    QString oldCwd;
    // The agent link's commands (killall) are only recorded.
    RecordingCommandRunner runner;
    std::unique_ptr<KQZ_NETMN> net;
    quint16 port = 0;
    std::shared_ptr<std::atomic<qint64>> wall = std::make_shared<std::atomic<qint64>>(1700000000000LL);

    Reply curl(const QString& path, const QByteArray& body) { return apitest::curlPost(port, path, body); }
    QStringList registerBody(const QByteArray& body) { return apitest::registerSubscribers(port, body); }
    void registerAt(int subscriberPort, const QString& topic) { apitest::registerSubscriber(port, subscriberPort, topic); }
    // The file as its writer thread has written it so far.
    QVariantMap storedList()
    {
        if (!net->apiServer->settleSubscriberFile(10000))
            return {{"the subscriber file's writer did not catch up", 0}};
        // read anew: QSettings would keep what it read of the file while its
        // size and time stamp look the same
        QVariantMap keys;
        if (IniText::read(inst->filePath("cnt_net/workspace/subscriber.ini"), &keys) == AtomicFile::ReadState::Unreadable)
            return {{"the subscriber file could not be read", 0}};
        return keys.value("subscriber_groups").toMap();
    }
    void clearList()
    {
        // Everything registered so far expires.
        *wall += 2 * NetWorkApi_Server::kSubscriberLifeMs;
        net->apiServer->getSubscriber_FromTopic(QString());
    }
    void cycle()
    {
        net->start_PeriodRecord();
        param_roi r;
        r.cameraIndex = 1, r.detectIndex = 0, r.roiIndex = 2, r.value = 42, r.result = 0;
        net->storeRoiResult("1;0;2", r);
        net->finish_PeriodRecord();
    }
    // Pushes to a subscriber that never answers are given up after this in
    // the cases that keep one beside others.
    static constexpr int kSlowWaitMs = 3000;
    // The server started again with pushes given up after waitMs (what the
    // pushes counted is told then).
    void restartWithPushWait(int waitMs)
    {
        PlatformTiming t = net->timing();
        t.pushWaitMs = waitMs;
        net->setTiming(t);
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
    }
    // A cycle's pushes of the topic, and what names them at the subscriber:
    // its report (its record's id) or its two pictures (their file names).
    QStringList pushCycle(const QString& topic)
    {
        cycle();
        KQZ_NETMN::sAPI_LastDetect_Info rec;
        if (!net->copyRecord(&rec))
            return {QString("no cycle record")};
        if (topic == "detected_info")
            return {rec.id};
        QStringList names;
        for (int camera = 0; camera < 2; ++camera) {
            const QString path = inst->filePath(QString("pics/%1-%2.jpg").arg(rec.id).arg(camera));
            QDir().mkpath(QFileInfo(path).absolutePath());
            QFile f(path);
            if (!f.open(QIODevice::WriteOnly) || f.write("\xff\xd8 picture") <= 0)
                return {QString("picture not written")};
            f.close();
            net->add_PeriodRecord_Picture(camera, 0, false, path);
            names << QFileInfo(path).fileName();
        }
        return names;
    }
    // The registration body of count report subscribers on ip, from
    // firstPort on.
    static QByteArray reportEntries(const QString& ip, int firstPort, int count)
    {
        QJsonArray list;
        for (int i = 0; i < count; ++i)
            list.append(QJsonObject{{"subscriber_ip", ip}, {"subscriber_port", firstPort + i}, {"subscriber_topic", "detected_info"}});
        return QJsonDocument(QJsonObject{{"subscriber", list}}).toJson();
    }
    // A row for each topic (column "topic").
    static void topicRows()
    {
        QTest::addColumn<QString>("topic");
        QTest::newRow("reports") << QString("detected_info");
        QTest::newRow("pictures") << QString("detected_picture");
    }
    static QStringList idsOf(const QList<QJsonObject>& posts)
    {
        QStringList ids;
        for (const QJsonObject& post : posts) {
            const QUrlQuery q(post.value("query").toString());
            ids << (q.hasQueryItem("picture_name") ? q.queryItemValue("picture_name") : q.queryItemValue("business_id"));
        }
        return ids;
    }
    void waitIdle()
    {
        QTRY_VERIFY_WITH_TIMEOUT(!net->apiServer->pushPending() && net->apiServer->publishWaiting() == 0
                                     && net->apiServer->publishInFlight() == 0,
                                 20000);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(logs.isValid());
        inst = std::make_unique<TestInstallFolder>();
        oldCwd = QDir::currentPath();
        CommandRunner::setInstance(&runner);
        const QString why = apitest::enterInstallFolder(*inst, QStringLiteral("SN-PUSH-1"));
        QVERIFY2(why.isEmpty(), qPrintable(why));
        net = apitest::makeLoopbackServices();
        PlatformTiming t;
        auto wallClock = wall;
        t.wallClock = [wallClock] { return wallClock->load(); };
        net->setTiming(t);
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
        QVERIFY(port != 0);
    }
    void cleanupTestCase()
    {
        net.reset();
        CommandRunner::setInstance(nullptr);
        QDir::setCurrent(oldCwd);
    }
    void init()
    {
        net->setWorkTask(false, false, true);
        clearList();
    }

    void registration_data()
    {
        QTest::addColumn<QByteArray>("body");
        QTest::addColumn<QStringList>("keys");
        QTest::newRow("one of each topic, same key twice")
            << QByteArray(R"({"subscriber":[{"subscriber_ip":"10.0.0.5","subscriber_port":8080,"subscriber_topic":"detected_info"},
                                            {"subscriber_ip":"10.0.0.5","subscriber_port":8080,"subscriber_topic":"detected_info"},
                                            {"subscriber_ip":"10.0.0.5","subscriber_port":8081,"subscriber_topic":"detected_picture"}]})")
            << QStringList{"10.0.0.5;8080;detected_info", "10.0.0.5;8081;detected_picture"};
        QTest::newRow("string port is 0")
            << QByteArray(R"({"subscriber":[{"subscriber_ip":"10.0.0.6","subscriber_port":"8080","subscriber_topic":"detected_info"}]})")
            << QStringList{"10.0.0.6;0;detected_info"};
        QTest::newRow("object instead of array") << QByteArray(R"({"subscriber":{}})") << QStringList{};
        QTest::newRow("no subscriber key") << QByteArray(R"({})") << QStringList{};
        QTest::newRow("topic with ;")
            << QByteArray(R"({"subscriber":[{"subscriber_ip":"10.0.0.7","subscriber_port":1,"subscriber_topic":"detected_info;detected_picture"}]})")
            << QStringList{"10.0.0.7;1;detected_info;detected_picture"};
        QTest::newRow("missing port, unknown topic")
            << QByteArray(R"({"subscriber":[{"subscriber_ip":"10.0.0.8","subscriber_topic":"detected_info"},
                                            {"subscriber_ip":"10.0.0.8","subscriber_port":2,"subscriber_topic":"other"}]})")
            << QStringList{};
        QTest::newRow("not an IPv4 literal")
            << QByteArray(R"({"subscriber":[{"subscriber_ip":"evil.example/x?","subscriber_port":2,"subscriber_topic":"detected_info"},
                                            {"subscriber_ip":"127.1","subscriber_port":2,"subscriber_topic":"detected_info"},
                                            {"subscriber_ip":"::1","subscriber_port":2,"subscriber_topic":"detected_info"}]})")
            << QStringList{};
    }
    void registration()
    {
        QFETCH(QByteArray, body);
        QFETCH(QStringList, keys);
        QCOMPARE(registerBody(body), keys);
        QCOMPARE(storedList().keys(), keys);
    }

    // The subscriber list at the writers' door. A registration is answered
    // from the list in memory at once, and pushes go to it from then on; the
    // list reaches "subscriber.ini" on its own thread right after. So a
    // power cut while that write waits loses the registration (a subscriber
    // renews it within the hour), and once the write has landed the file
    // holds it. A refused write is logged, the registration stays in memory
    // and is written with the next change or search of the list; two
    // registrations while the write waits land together; the end names the
    // write it still holds.
    void listAtTheDoor_data()
    {
        QTest::addColumn<QString>("way");
        for (const char* way : {"held, cut meanwhile", "cut once landed", "refused", "asked twice", "the end while it waits"})
            QTest::newRow(way) << QString::fromLatin1(way);
    }
    void listAtTheDoor()
    {
        QFETCH(QString, way);
        DiskDoor::install();
        WriterRegistry::resetEndForTests();
        QVERIFY(net->apiServer->settleSubscriberFile(10000));
        QTemporaryDir cuts;
        QVERIFY(cuts.isValid());
        const auto body = [](int subscriberPort) {
            return QJsonDocument(QJsonObject{{"subscriber", QJsonArray{QJsonObject{{"subscriber_ip", "127.0.0.1"},
                                                                                   {"subscriber_port", subscriberPort},
                                                                                   {"subscriber_topic", "detected_info"}}}}})
                .toJson();
        };
        const QString first = "127.0.0.1;9101;detected_info";
        const QString second = "127.0.0.1;9102;detected_info";
        // The list as a power cut now leaves it, read back as a start reads it.
        const auto cutList = [&]() -> QStringList {
            const QString into = cuts.filePath(QString::number(QRandomGenerator::global()->generate()));
            QString error;
            if (!DiskDoor::cut(inst->filePath("cnt_net/workspace"), into, &error))
                return QStringList{error};
            QVariantMap keys;
            IniText::read(into + "/subscriber.ini", &keys);
            return keys.value("subscriber_groups").toMap().keys();
        };

        if (way == "cut once landed") {
            QCOMPARE(registerBody(body(9101)), QStringList{first});
            QVERIFY(net->apiServer->settleSubscriberFile(10000));
            QCOMPARE(cutList(), QStringList{first});
            return;
        }
        if (way == "refused") {
            {
                DiskDoor::Refuse refuse("subscriber.ini");
                // The log may be on the disk that refused: the error output
                // names it too.
                CaughtErrorOutput errorOutput;
                QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^subscriber pushes: the list cannot be written:"));
                QCOMPARE(registerBody(body(9101)), QStringList{first});
                QVERIFY(net->apiServer->settleSubscriberFile(10000));
                QVERIFY(refuse.refused() > 0);
                const QByteArray said = errorOutput.text();
                QVERIFY2(said.startsWith("subscriber pushes: the list cannot be written:") && said.count('\n') == 1,
                         said.constData());
                QCOMPARE(cutList(), QStringList());
                QCOMPARE(net->apiServer->getSubscriber_FromTopic("detected_info").size(), 1);
            }
            net->apiServer->getSubscriber_FromTopic("detected_info");
            QCOMPARE(storedList().keys(), QStringList{first});
            return;
        }
        DiskDoor::Hold hold("subscriber.ini");
        QCOMPARE(registerBody(body(9101)), QStringList{first});
        QVERIFY(hold.waitEntered(30000));
        QStringList expected{first};
        if (way == "asked twice") {
            QCOMPARE(registerBody(body(9102)), (QStringList{first, second}));
            expected << second;
        } else if (way == "held, cut meanwhile") {
            QCOMPARE(cutList(), QStringList());
        } else {
            const QString said = WriterRegistry::describe(WriterRegistry::drainAll());
            QVERIFY2(said.contains("subscriber.ini"), qPrintable(said));
        }
        QCOMPARE(net->apiServer->subscriberMap().keys(), expected);
        hold.letGo();
        QCOMPARE(storedList().keys(), expected);
        QCOMPARE(cutList(), expected);
    }

    void listSurvivesRestart()
    {
        registerAt(9001, "detected_info");
        net->initStart();
        port = net->apiServer->getReactor()->listeningPort();
        QCOMPARE(net->apiServer->subscriberMap().keys(), QStringList{"127.0.0.1;9001;detected_info"});
        QCOMPARE(registerBody("{}"), QStringList{"127.0.0.1;9001;detected_info"});
    }

    void expiry()
    {
        registerAt(9002, "detected_info");
        *wall += NetWorkApi_Server::kSubscriberLifeMs;
        QCOMPARE(net->apiServer->getSubscriber_FromTopic("detected_info").size(), 1);
        *wall += 1;
        QCOMPARE(net->apiServer->getSubscriber_FromTopic("detected_info").size(), 0);
        QVERIFY(storedList().isEmpty());
    }

    // A full list keeps the first ones and names in the reply those it
    // refused; a key already listed is still refreshed.
    void subscriberLimit()
    {
        const int limit = NetWorkApi_Server::kSubscriberLimit;
        QJsonArray many;
        QStringList kept, refused;
        for (int i = 0; i < limit + 3; ++i) {
            many.append(QJsonObject{{"subscriber_ip", "10.1.0.1"}, {"subscriber_port", 1000 + i}, {"subscriber_topic", "detected_info"}});
            (i < limit ? kept : refused) << QString("10.1.0.1;%1;detected_info").arg(1000 + i);
        }
        Reply r = curl("/v18/http/subscriber_baseinfo", QJsonDocument(QJsonObject{{"subscriber", many}}).toJson());
        QCOMPARE(r.status, 200);
        QJsonObject result = r.json().value("result").toObject();
        QCOMPARE(result.value("subscribe_result").toVariant().toStringList(), kept);
        QCOMPARE(result.value("subscribe_refused").toVariant().toStringList(), refused);
        QCOMPARE(storedList().keys(), kept);
        // Again, with one listed key among them: refreshed, not refused.
        *wall += 1000;
        QJsonArray again{many.at(limit + 1), many.at(0)};
        r = curl("/v18/http/subscriber_baseinfo", QJsonDocument(QJsonObject{{"subscriber", again}}).toJson());
        result = r.json().value("result").toObject();
        QCOMPARE(result.value("subscribe_refused").toVariant().toStringList(), QStringList{refused.at(1)});
        QCOMPARE(storedList().value(kept.first()).toLongLong(), wall->load());
        // Nothing refused: an empty list.
        r = curl("/v18/http/subscriber_baseinfo", "{}");
        result = r.json().value("result").toObject();
        QVERIFY(result.value("subscribe_refused").isArray());
        QCOMPARE(result.value("subscribe_refused").toArray().size(), 0);
    }

    // One address asking for every place leaves a share to others: with the
    // list full, an entry asked for from another address takes the place of
    // the one asked for longest ago by the address beyond its share, until
    // each holds its share (the places divided among them); one at its
    // share gets no more.
    void subscriptionsSharedByAskingAddress()
    {
        const int limit = NetWorkApi_Server::kSubscriberLimit;
        auto keys = [](const QString& ip, int firstPort, int count) {
            QStringList list;
            for (int i = 0; i < count; ++i)
                list << QString("%1;%2;detected_info").arg(ip).arg(firstPort + i);
            return list;
        };
        auto refusedOf = [](const Reply& r) {
            return r.json().value("result").toObject().value("subscribe_refused").toVariant().toStringList();
        };
        Reply r = apitest::curlPost(port, "/v18/http/subscriber_baseinfo", reportEntries("10.2.0.1", 2000, limit), "127.0.0.2");
        QCOMPARE(r.status, 200);
        QCOMPARE(refusedOf(r), QStringList());
        *wall += 1000;
        r = apitest::curlPost(port, "/v18/http/subscriber_baseinfo", reportEntries("10.3.0.1", 3000, 1), "127.0.0.3");
        QCOMPARE(r.status, 200);
        QCOMPARE(refusedOf(r), QStringList());
        QCOMPARE(storedList().keys(), keys("10.2.0.1", 2001, limit - 1) + keys("10.3.0.1", 3000, 1));
        // The first address, beyond its share of two, gets nothing more in.
        r = apitest::curlPost(port, "/v18/http/subscriber_baseinfo", reportEntries("10.2.0.1", 2000, 1), "127.0.0.2");
        QCOMPARE(refusedOf(r), keys("10.2.0.1", 2000, 1));
        // The second one takes places up to its share, then no more.
        r = apitest::curlPost(port, "/v18/http/subscriber_baseinfo", reportEntries("10.3.0.1", 3001, limit / 2), "127.0.0.3");
        QCOMPARE(refusedOf(r), keys("10.3.0.1", 3001 + limit / 2 - 1, 1));
        QCOMPARE(storedList().keys(), keys("10.2.0.1", 2000 + limit / 2, limit / 2) + keys("10.3.0.1", 3000, limit / 2));
    }

    // Asking again for a listed entry renews it (its hour starts anew) and
    // leaves it to the address that first asked for it, or to the
    // subscriber's own address once that asks. So a peer that asks for
    // another's entry from one address, and renews its own after it, cannot
    // have that entry dropped for one it asks for from a second address.
    void askingAgainLeavesTheEntryToItsAsker_data()
    {
        QTest::addColumn<QString>("subscriber");
        QTest::addColumn<QString>("firstAsker");
        QTest::addColumn<bool>("takenOver"); // the subscriber asks for it after the first asker
        QTest::newRow("another's entry") << QString("10.6.0.1") << QString("127.0.0.2") << false;
        QTest::newRow("an entry its subscriber took over") << QString("127.0.0.5") << QString("127.0.0.3") << true;
    }
    void askingAgainLeavesTheEntryToItsAsker()
    {
        QFETCH(QString, subscriber);
        QFETCH(QString, firstAsker);
        QFETCH(bool, takenOver);
        const QString peer = "127.0.0.3", peersSecond = "127.0.0.4";
        const int limit = NetWorkApi_Server::kSubscriberLimit;
        auto ask = [&](const QByteArray& body, const QString& from) {
            const Reply r = apitest::curlPost(port, "/v18/http/subscriber_baseinfo", body, from);
            return r.status == 200 ? r.json().value("result").toObject().value("subscribe_refused").toVariant().toStringList()
                                   : QStringList{QString("status %1").arg(r.status)};
        };
        const QString entry = subscriber + ";6000;detected_info";
        QCOMPARE(ask(reportEntries(subscriber, 6000, 1), firstAsker), QStringList());
        *wall += 1000;
        QCOMPARE(ask(reportEntries("10.7.0.1", 7000, limit - 1), peer), QStringList());
        if (takenOver) {
            *wall += 1000;
            QCOMPARE(ask(reportEntries(subscriber, 6000, 1), subscriber), QStringList());
        }
        // The peer renews the entry, then, later, its own: the entry is the
        // one asked for longest ago.
        *wall += 1000;
        const qint64 renewed = wall->load();
        QCOMPARE(ask(reportEntries(subscriber, 6000, 1), peer), QStringList());
        QCOMPARE(storedList().value(entry).toLongLong(), renewed);
        *wall += 1000;
        QCOMPARE(ask(reportEntries("10.7.0.1", 7000, limit - 1), peer), QStringList());
        *wall += 1000;
        QCOMPARE(ask(reportEntries("10.8.0.1", 8000, 1), peersSecond), QStringList());
        const QVariantMap list = storedList();
        QVERIFY2(list.contains(entry), qPrintable(QStringList(list.keys()).join(' ')));
        QVERIFY(list.contains("10.8.0.1;8000;detected_info"));
        QVERIFY(!list.contains("10.7.0.1;7000;detected_info"));
    }

    // A topic holding ";" is kept in the list but never selected: its
    // subscriber gets no report and no picture, while one beside it gets both.
    void topicWithSemicolonGetsNoPush()
    {
        Subscriber odd("ok", logs.filePath("odd.log"));
        Subscriber plain("ok", logs.filePath("plain.log"));
        QVERIFY(odd.port > 0 && plain.port > 0);
        registerAt(odd.port, "detected_info;detected_picture");
        registerAt(odd.port, "detected_picture;x");
        registerAt(plain.port, "detected_info");
        registerAt(plain.port, "detected_picture");
        QCOMPARE(storedList().size(), 4);
        cycle();
        const QString path = inst->filePath("alarmimage/camera1/detect1/NG/odd.jpg");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("\xff\xd8 picture");
        f.close();
        std::thread t([&] { net->add_PeriodRecord_Picture(0, 0, false, path); });
        t.join();
        QTRY_COMPARE_WITH_TIMEOUT(plain.posts().size(), 2, 20000);
        waitIdle();
        QCOMPARE(odd.posts().size(), 0);
    }

    // The cycle report as a subscriber receives it is what get_last_detectinfo answers.
    void cycleReport()
    {
        Subscriber sub("ok", logs.filePath("cycle.log"));
        QVERIFY(sub.port > 0);
        registerAt(sub.port, "detected_info");
        cycle();
        QTRY_COMPARE_WITH_TIMEOUT(sub.posts().size(), 1, 20000);
        const QJsonObject post = sub.posts().first();
        const Reply last = curl("/v18/http/get_last_detectinfo", "{}");
        QCOMPARE(last.status, 200);
        QCOMPARE(QJsonDocument::fromJson(Subscriber::body(post)).object(), last.json().value("result").toObject());
        const QString id = last.json().value("result").toObject().value("uuid").toString();
        QCOMPARE(post.value("path").toString(), QString("/v18/http/post_detected_info"));
        QCOMPARE(post.value("query").toString(), "business_id=" + id);
        const QJsonObject h = post.value("headers").toObject();
        QCOMPARE(h.value("Content-Type").toString(), QString("application/json"));
        QCOMPARE(h.value("User-Agent").toString(), id);
        QCOMPARE(h.value("Device-ID").toString(), QString("SN-PUSH-1"));
        waitIdle();
    }

    void cyclesCloseTogetherShareOneReport()
    {
        Subscriber sub("ok", logs.filePath("twice.log"));
        registerAt(sub.port, "detected_info");
        cycle();
        cycle();
        waitIdle();
        QTRY_COMPARE_WITH_TIMEOUT(sub.posts().size(), 1, 20000);
        KQZ_NETMN::sAPI_LastDetect_Info rec;
        QVERIFY(net->copyRecord(&rec));
        // The record as it was when the timer fired: the second cycle's.
        QCOMPARE(QJsonDocument::fromJson(Subscriber::body(sub.posts().first())).object().value("uuid").toString(), rec.id);
    }

    void picturesFromAnotherThread()
    {
        Subscriber sub("ok", logs.filePath("pictures.log"));
        registerAt(sub.port, "detected_picture");
        registerAt(apitest::closedPort(), "detected_picture");
        cycle();
        QByteArray jpeg(50000, '\0');
        for (int i = 0; i < jpeg.size(); ++i)
            jpeg[i] = char((i * 7919) & 0xff);
        const QString path = inst->filePath("alarmimage/camera2/detect1/NG/2_a&b=c.jpg");
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(jpeg);
        f.close();
        std::thread t([&] { net->add_PeriodRecord_Picture(1, 0, false, path); });
        t.join();
        QTRY_VERIFY_WITH_TIMEOUT(!sub.posts().isEmpty(), 20000);
        const QJsonObject post = sub.posts().first();
        QCOMPARE(Subscriber::body(post), jpeg);
        KQZ_NETMN::sAPI_LastDetect_Info rec;
        QVERIFY(net->copyRecord(&rec));
        QCOMPARE(post.value("query").toString(),
                 "camera_index=1&detect_index=0&camera_result=0&picture_name=2_a%26b%3Dc.jpg&business_id=" + rec.id);
        QCOMPARE(post.value("headers").toObject().value("Content-Type").toString(), QString("image/jpeg"));
        waitIdle();
    }

    // A subscriber that never answers holds only its own lane: one push on
    // its way until it is given up, and waiting, the newest report or the
    // newest cycle's pictures, which take the place of those waiting before
    // them. A subscriber beside it gets every push meanwhile, in order. What
    // the slow one missed or failed is counted in the log.
    void slowSubscriberHoldsOnlyItsOwnLane_data() { topicRows(); }
    void slowSubscriberHoldsOnlyItsOwnLane()
    {
        QFETCH(QString, topic);
        const int cycles = 5;
        // Pushes to the slow one are given up after kSlowWaitMs; the pushes
        // beside it come faster, on a busy machine too.
        restartWithPushWait(kSlowWaitMs);
        KeptLines kept;
        Subscriber never("never", logs.filePath("never-" + topic + ".log"));
        Subscriber beside("ok", logs.filePath("beside-" + topic + ".log"));
        QVERIFY(never.port > 0 && beside.port > 0);
        registerAt(never.port, topic);
        registerAt(beside.port, topic);
        QStringList pushed, newest;
        for (int i = 0; i < cycles; ++i) {
            newest = pushCycle(topic);
            pushed << newest;
            QTRY_COMPARE_WITH_TIMEOUT(beside.posts().size(), pushed.size(), 20000);
            // (the slow lane's waiting: one cycle's)
            QVERIFY(net->apiServer->publishWaiting() <= newest.size());
        }
        QCOMPARE(idsOf(beside.posts()), pushed);
        waitIdle();
        // Its first push, then the newest cycle's that waited when one was
        // given up.
        const QStringList got = idsOf(never.posts());
        QVERIFY2(got.size() > newest.size() && got.size() < pushed.size(), qPrintable(got.join(' ')));
        QCOMPARE(got.first(), pushed.first());
        QCOMPARE(got.mid(got.size() - newest.size()), newest);
        for (int i = 1; i < got.size(); ++i)
            QVERIFY2(pushed.indexOf(got.at(i)) > pushed.indexOf(got.at(i - 1)), qPrintable(got.join(' ')));
        restartWithPushWait(PlatformTiming().pushWaitMs); // tells what was counted
        // (counted under the subscribers' address; the one beside drops and
        // fails nothing)
        const QString slow = QString("127.0.0.1:%1 %2").arg(never.port).arg(topic);
        QCOMPARE(toldEvents(kept.all(QString()), "subscriber pushes: one to " + slow + " dropped",
                            "subscriber pushes dropped for a newer one", "127.0.0.1"),
                 qint64(pushed.size() - got.size()));
        QCOMPARE(toldEvents(kept.all(QString()), "上传失败:no answer within " + QString::number(kSlowWaitMs)
                                                     + " ms http://" + slow.section(' ', 0, 0) + "/",
                            "subscriber pushes failed", "127.0.0.1"),
                 qint64(got.size()));
        QCOMPARE(kept.all(QString::number(beside.port)), QStringList());
    }

    // Every subscriber of a topic gets each push, as many as the list holds,
    // while those that never answer hold theirs.
    void everySubscriberGetsEachPush_data() { topicRows(); }
    void everySubscriberGetsEachPush()
    {
        QFETCH(QString, topic);
        const int slow = 12;
        const int fast = NetWorkApi_Server::kSubscriberLimit - slow;
        restartWithPushWait(kSlowWaitMs);
        Subscriber never("never", logs.filePath("all-never-" + topic + ".log"), slow);
        Subscriber dashboards("ok", logs.filePath("all-ok-" + topic + ".log"), fast);
        QCOMPARE(never.ports.size(), slow);
        QCOMPARE(dashboards.ports.size(), fast);
        for (int p : never.ports + dashboards.ports)
            registerAt(p, topic);
        QCOMPARE(storedList().size(), NetWorkApi_Server::kSubscriberLimit);
        QStringList pushed;
        const auto without = [&] {
            QStringList missing;
            for (int p : dashboards.ports)
                if (idsOf(dashboards.postsTo(p)) != pushed)
                    missing << QString::number(p);
            return missing;
        };
        for (int i = 0; i < 3; ++i) {
            pushed << pushCycle(topic);
            QTRY_COMPARE_WITH_TIMEOUT(without(), QStringList(), 20000);
        }
        waitIdle();
        restartWithPushWait(PlatformTiming().pushWaitMs);
    }

    void apiOffPushesNothing()
    {
        Subscriber sub("ok", logs.filePath("off.log"));
        registerAt(sub.port, "detected_info");
        registerAt(sub.port, "detected_picture");
        net->setWorkTask(true, false, false);
        cycle();
        net->apiServer->send_detected_info();
        QVERIFY(!net->apiServer->pushPending());
        QCOMPARE(net->apiServer->publishWaiting(), 0);
        QCOMPARE(net->apiServer->publishInFlight(), 0);
        // Registration is refused too.
        QCOMPARE(curl("/v18/http/subscriber_baseinfo", "{}").status, 403);
        net->setWorkTask(false, false, true);
        QCOMPARE(net->apiServer->getSubscriber_FromTopic("detected_info").size(), 1);
        QVERIFY(sub.posts().isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstNetApiPush)
#include "tst_netapi_push.moc"
