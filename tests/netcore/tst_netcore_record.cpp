// The task record, its first line and package kind, the timing record and
// the guarded value holder.
#include "ctask_formdata.h"
#include "cvariant.h"
#include "publictools.h"
#include "sci_execobj_send.h"

#include <QtTest>

class TestRecord : public QObject
{
    Q_OBJECT
private slots:
    void defaultRecord()
    {
        const CTask_FormData t;
        QCOMPARE(t.method, QStringLiteral("POST"));
        QCOMPARE(t.sessionId, -1);
        QCOMPARE(t.statusCode, 200);
        QCOMPARE(t.resultCode, 0);
        QCOMPARE(t.message, QStringLiteral("OK"));
        QCOMPARE(t.peerPort, 0);
        QVERIFY(t.peerIp.isEmpty() && t.url.isEmpty() && t.taskId.isEmpty() && t.contentType.isEmpty());
        QVERIFY(t.deviceId.isEmpty() && t.userId.isEmpty() && t.queryMap.isEmpty() && t.headerMap.isEmpty());
        QVERIFY(t.rawBody.isEmpty() && t.jsonObject.isEmpty() && t.formParts.isEmpty() && t.images.isEmpty());
        QVERIFY(t.files.isEmpty() && t.timingCopy().isEmpty());
        QCOMPARE(t.getTaskPkgType(), 0);
    }

    void firstLine_data()
    {
        QTest::addColumn<QString>("url");
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<int>("status");
        QTest::addColumn<QString>("line");
        QTest::addColumn<QString>("message");
        QTest::addColumn<int>("resultCode");
        QTest::newRow("query in key order, stripped, empty left out")
            << "/a/b" << QVariantMap{{"b", "x&y"}, {"a", "1"}, {"c", "=#&"}} << 200 << "POST /a/b?a=1&b=xy HTTP/1.1" << "kept" << 5;
        QTest::newRow("only empty values") << "/a/b" << QVariantMap{{"a", ""}, {"b", "&"}} << 200 << "POST /a/b HTTP/1.1" << "kept" << 5;
        QTest::newRow("no query") << "/a/b" << QVariantMap() << 200 << "POST /a/b HTTP/1.1" << "kept" << 5;
        QTest::newRow("keys are written unchanged") << "/k" << QVariantMap{{"a&b=c", "v"}} << 200 << "POST /k?a&b=c=v HTTP/1.1" << "kept" << 5;
        QTest::newRow("404 words itself") << "" << QVariantMap() << 404 << "HTTP/1.1 404 Not Found" << "no found url" << -1;
        QTest::newRow("503 words itself") << "" << QVariantMap() << 503 << "HTTP/1.1 503 Service Unavailable"
                                          << QString::fromUtf8("服务器忙碌中") << -1;
        QTest::newRow("500 is OK and keeps its words") << "" << QVariantMap() << 500 << "HTTP/1.1 500 OK" << "kept" << 5;
        QTest::newRow("400 is OK too") << "" << QVariantMap() << 400 << "HTTP/1.1 400 OK" << "kept" << 5;
    }
    void firstLine()
    {
        QFETCH(QString, url);
        QFETCH(QVariantMap, query);
        QFETCH(int, status);
        QFETCH(QString, line);
        QFETCH(QString, message);
        QFETCH(int, resultCode);
        CTask_FormData t;
        t.url = url;
        for (auto it = query.constBegin(); it != query.constEnd(); ++it)
            t.queryMap.insert(it.key(), it.value().toString());
        t.statusCode = status;
        t.message = "kept";
        t.resultCode = 5;
        QCOMPARE(t.getResponseFirstLine(), line);
        QCOMPARE(t.message, message);
        QCOMPARE(t.resultCode, resultCode);
    }

    void packageKind()
    {
        CTask_FormData t;
        t.formParts.insert("p", QStringLiteral("x"));
        QCOMPARE(t.getTaskPkgType(), 0);
        CTask_FormData raw;
        raw.rawBody = "x";
        QCOMPARE(raw.getTaskPkgType(), 0);
        t.jsonObject.insert("a", 1);
        QCOMPARE(t.getTaskPkgType(), 1);
        t.files.insert("f", QByteArray());
        QCOMPARE(t.getTaskPkgType(), 3);
        t.images.insert("i", cv::Mat(1, 1, CV_8UC1));
        QCOMPARE(t.getTaskPkgType(), 2);
    }

    void copiesShareBodiesAndMoveKeepsTiming()
    {
        CTask_FormData t;
        t.images.insert("i", cv::Mat(2, 2, CV_8UC1, cv::Scalar(1)));
        t.setTimingList({TcpTsk_Info("id")});
        const CTask_FormData copy(t);
        t.images["i"].at<uchar>(0, 0) = 9; // in place: every copy sees it
        QCOMPARE(int(copy.images.value("i").at<uchar>(0, 0)), 9);
        CTask_FormData moved(std::move(t));
        QCOMPARE(moved.timingCopy().size(), 1);
        QCOMPARE(t.timingCopy().size(), 1); // the source keeps its timing list
    }

    void timingRecord()
    {
        const qint64 before = gettimeofday_ms();
        TcpTsk_Info info("task-1");
        const QMap<QString, QVariant> r = info.getReportParam();
        QCOMPARE(r.keys(), (QStringList{"_tsk_create_timing", "_tsk_finishact_timing", "_tsk_finishrecv_timing", "_tsk_firstrecv_timing",
                                        "_tsk_recv_times", "_tsk_recvpacklength", "_tsk_url", "_tsk_uuid"}));
        QCOMPARE(r.value("_tsk_url").toString(), QString());
        QCOMPARE(r.value("_tsk_uuid").toString(), QStringLiteral("task-1"));
        QVERIFY(r.value("_tsk_create_timing").toLongLong() >= before);
        QCOMPARE(r.value("_tsk_create_timing").userType(), int(QMetaType::LongLong));
        QCOMPARE(r.value("_tsk_recvpacklength").userType(), int(QMetaType::Int));
        for (const char* k : {"_tsk_firstrecv_timing", "_tsk_finishrecv_timing", "_tsk_finishact_timing", "_tsk_recv_times", "_tsk_recvpacklength"})
            QCOMPARE(r.value(k).toLongLong(), qint64(-1));
        info.tskup_chg_recvpacklength({});
        info.tskup_chg_recvpacklength({QVariant("12")});
        QCOMPARE(info.recvpacklength, -1);
        info.tskup_chg_recvpacklength({QVariant(12)});
        QCOMPARE(info.recvpacklength, 12);
    }

    void guardedHolder()
    {
        CVariant<int> h;
        QVERIFY(h.isEmpty());
        h.setValue(1);
        QCOMPARE(h.getValue(), 1);
        h.setValue(2);
        QCOMPARE(h.getValue(), 2);
        QCOMPARE(h.listLocked().size(), 1);
        CVariant<int> copy(h);
        copy.clear();
        QVERIFY(copy.isEmpty());
        QCOMPARE(h.getValue(), 2);
        h.clear();
        QVERIFY(h.isEmpty());
        QCOMPARE(h.getValue(), 0); // an empty holder gives a default value
    }

    void fixLandNeedsAStoredSocket()
    {
        SCI_ExecObj_Send send{CTask_FormData()};
        QCOMPARE(send.SendFixLand(QByteArray(1000, 'x')), SCI_ExecObj_Send::Send_Nothing);
    }
};

QTEST_GUILESS_MAIN(TestRecord)
#include "tst_netcore_record.moc"
