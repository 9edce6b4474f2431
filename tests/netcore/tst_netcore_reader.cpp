// The message reader over a table of inputs: bytes handed to a session in
// one read, one byte at a time or split, heads of every kind, pictures and
// malformed descriptions.
#include "netcoretestsupport.h"
#include "session.h"

#include <QJsonArray>
#include <QSignalSpy>
#include <QtTest>

namespace {
const QByteArray kBoundary("------------------------tcpservreactor");

QByteArray part(const QByteArray& name, const QByteArray& type, const QByteArray& data)
{
    return kBoundary + "\r\nContent-Disposition: form-data; name=\"" + name + "\"\r\nContent-Type: " + type
        + "\r\n\r\n" + data + "\r\n";
}

QByteArray pictureParts(const QByteArray& key, const QByteArray& description, const QByteArray& data)
{
    return part(key + "-info", "application/json", description) + part(key, "application/octet-stream", data);
}

QByteArray message(const QByteArray& firstLine, const QByteArray& taskId, const QByteArray& type, const QByteArray& body)
{
    QByteArray m = firstLine + "\r\nHOST: 127.0.0.1:1\r\nUser-Agent: " + taskId + "\r\n";
    if (!type.isEmpty())
        m += "Content-Type: " + type + "\r\n";
    return m + "Content-Length: " + QByteArray::number(body.size()) + "\r\n\r\n" + body;
}

QByteArray multipart(const QByteArray& parts)
{
    return message("POST /mp HTTP/1.1", "mp", "multipart/form-data;boundary=" + kBoundary, parts + kBoundary + "\r\n");
}

QByteArray bytesOf(int n, int seed)
{
    QByteArray b(n, '\0');
    for (int i = 0; i < n; ++i)
        b[i] = char((i * 5 + seed) % 256);
    return b;
}

struct Received
{
    QList<CTask_FormData> requests;
    QList<CTask_FormData> responses;
    QList<QString> order; // "req:<url>" / "resp:<id>"
};

// A session without socket or reactor: frames whatever bytes it is handed.
Received feed(const QList<QByteArray>& reads, int sessionId = 3)
{
    Received r;
    Session session(nullptr, nullptr, sessionId);
    QObject::connect(&session, &Session::sigRequest, [&](const CTask_FormData& t) {
        r.requests << t;
        r.order << "req:" + t.url;
    });
    QObject::connect(&session, &Session::sigResponse, [&](const CTask_FormData& t) {
        r.responses << t;
        r.order << "resp:" + t.taskId;
    });
    for (const QByteArray& bytes : reads)
        session.receiveBytes(bytes);
    return r;
}

QList<QByteArray> oneByteReads(const QByteArray& bytes)
{
    QList<QByteArray> reads;
    for (char c : bytes)
        reads << QByteArray(1, c);
    return reads;
}
} // namespace

class TestReader : public QObject
{
    Q_OBJECT
private slots:
    void sameRecordHoweverDelivered_data()
    {
        QTest::addColumn<int>("delivery");
        QTest::newRow("one read") << 0;
        QTest::newRow("one-byte reads") << 1;
        QTest::newRow("head split across reads") << 2;
        QTest::newRow("body split across reads") << 3;
    }
    void sameRecordHoweverDelivered()
    {
        QFETCH(int, delivery);
        const QByteArray bytes = message("POST /d?x=1 HTTP/1.1", "task-d", "application/json", "{\"k\":[1,2,3]}");
        QList<QByteArray> reads;
        if (delivery == 0)
            reads << bytes;
        else if (delivery == 1)
            reads = oneByteReads(bytes);
        else if (delivery == 2)
            reads << bytes.left(20) << bytes.mid(20, 15) << bytes.mid(35);
        else
            reads << bytes.left(bytes.size() - 6) << bytes.right(6);
        const Received r = feed(reads);
        QCOMPARE(r.requests.size(), 1);
        QCOMPARE(r.responses.size(), 0);
        const CTask_FormData& t = r.requests.first();
        QCOMPARE(t.url, QStringLiteral("/d"));
        QCOMPARE(t.queryMap.value("x"), QStringLiteral("1"));
        QCOMPARE(t.taskId, QStringLiteral("task-d"));
        QCOMPARE(t.sessionId, 3);
        QCOMPARE(t.jsonObject, (QJsonObject{{"k", QJsonArray{1, 2, 3}}}));
        QCOMPARE(t.method, QStringLiteral("POST"));
        QVERIFY(t.contentType.isEmpty());
    }

    void twoMessagesInOneReadBothInOrder()
    {
        const QByteArray first = message("HTTP/1.1 200 OK", "answer-1", "application/json", "{\"code\":0}");
        const QByteArray second = message("POST /second HTTP/1.1", "req-2", QByteArray(), QByteArray());
        const Received r = feed({first + second});
        QCOMPARE(r.order, (QStringList{"resp:answer-1", "req:/second"}));
        QCOMPARE(r.responses.first().jsonObject.value("code").toInt(), 0);
    }

    void heads_data()
    {
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<int>("sessionId");
        QTest::addColumn<QString>("kind"); // request, response, none, closed
        QTest::addColumn<QString>("url");
        QTest::addColumn<QString>("taskIdPattern");
        QTest::addColumn<QVariantMap>("query");
        QTest::addColumn<QByteArray>("rawBody");

        QTest::newRow("User-Agent with a blank") << QByteArray("POST /u HTTP/1.1\r\nUser-Agent: abc def\r\n\r\n") << 1
                                                 << "request" << "/u" << "^abcdef$" << QVariantMap() << QByteArray();
        QTest::newRow("no User-Agent on session 7") << QByteArray("POST /n HTTP/1.1\r\nHOST: h\r\n\r\n") << 7 << "request"
                                                    << "/n" << "^defalut#\\d{8}_\\d{6}_\\d{3}#7$" << QVariantMap() << QByteArray();
        QTest::newRow("lower-case content-length is no length")
            << QByteArray("POST /l HTTP/1.1\r\nUser-Agent: l\r\ncontent-length: 5\r\n\r\nhello") << 1 << "request" << "/l" << "^l$"
            << QVariantMap() << QByteArray();
        QTest::newRow("GET with a query") << QByteArray("GET /x?a=1&b=&c=2&d HTTP/1.1\r\nUser-Agent: q\r\n\r\n") << 1 << "request"
                                          << "/x" << "^q$" << QVariantMap{{"a", "1"}, {"c", "2"}} << QByteArray();
        QTest::newRow("status line alone is discarded") << QByteArray("HTTP/1.1 200 OK\r\n\r\n") << 1 << "none" << ""
                                                        << "" << QVariantMap() << QByteArray();
        QTest::newRow("lines before the first line are skipped")
            << QByteArray("junk line\r\nPOST /g HTTP/1.1\r\nUser-Agent: g\r\n\r\n") << 1 << "request" << "/g" << "^g$" << QVariantMap()
            << QByteArray();
        // The end of such a body is unknown: the stream cannot be framed
        // further and the session closes.
        QTest::newRow("negative length closes the session")
            << QByteArray("POST /neg HTTP/1.1\r\nUser-Agent: n\r\nContent-Length: -5\r\n\r\n") << 1 << "closed" << "" << ""
            << QVariantMap() << QByteArray();
        QTest::newRow("length that is no number closes the session")
            << QByteArray("POST /nan HTTP/1.1\r\nUser-Agent: n\r\nContent-Length: abc\r\n\r\n") << 1 << "closed" << "" << ""
            << QVariantMap() << QByteArray();
        QTest::newRow("unknown type lands in rawBody")
            << message("HTTP/1.1 200 OK", "r1", "text/plain", "plain text") << 1 << "response" << "" << "^r1$" << QVariantMap()
            << QByteArray("plain text");
        QTest::newRow("empty-body answer without type lands in rawBody")
            << message("HTTP/1.1 200 OK", "r2", QByteArray(), "{\"code\":0,\"msg\":\"OK\",\"result\":{}}") << 1 << "response" << ""
            << "^r2$" << QVariantMap() << QByteArray("{\"code\":0,\"msg\":\"OK\",\"result\":{}}");
    }
    void heads()
    {
        QFETCH(QByteArray, bytes);
        QFETCH(int, sessionId);
        QFETCH(QString, kind);
        QFETCH(QString, url);
        QFETCH(QString, taskIdPattern);
        QFETCH(QVariantMap, query);
        QFETCH(QByteArray, rawBody);
        if (kind == "closed")
            QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session \\d+ closed: .*Content-Length .* is no length"));
        const Received r = feed({bytes}, sessionId);
        if (kind == "none" || kind == "closed") {
            QVERIFY(r.order.isEmpty());
            return;
        }
        QCOMPARE(r.order.size(), 1);
        const CTask_FormData t = kind == "request" ? r.requests.value(0) : r.responses.value(0);
        QCOMPARE(kind == "request" ? r.requests.size() : r.responses.size(), 1);
        QCOMPARE(t.url, url);
        QVERIFY2(QRegularExpression(taskIdPattern).match(t.taskId).hasMatch(), qPrintable(t.taskId));
        QVariantMap got;
        for (auto it = t.queryMap.constBegin(); it != t.queryMap.constEnd(); ++it)
            got.insert(it.key(), it.value());
        QCOMPARE(got, query);
        QCOMPARE(t.rawBody, rawBody);
        QCOMPARE(t.sessionId, sessionId);
    }

    void fileBodies_data()
    {
        QTest::addColumn<QByteArray>("type");
        QTest::addColumn<bool>("asFile");
        QTest::newRow("octet-stream") << QByteArray("application/octet-stream") << true;
        QTest::newRow("jpeg") << QByteArray("image/jpeg") << true;
        QTest::newRow("other type") << QByteArray("application/zip") << false;
    }
    void fileBodies()
    {
        QFETCH(QByteArray, type);
        QFETCH(bool, asFile);
        const QByteArray body = bytesOf(1000, 9);
        const Received r = feed({message("HTTP/1.1 200 OK", "f", type, body)});
        QCOMPARE(r.responses.size(), 1);
        const CTask_FormData& t = r.responses.first();
        QCOMPARE(t.files.value(QString()), asFile ? body : QByteArray());
        QCOMPARE(t.files.size(), asFile ? 1 : 0);
        QCOMPARE(t.rawBody, asFile ? QByteArray() : body);
    }

    void pictures_data()
    {
        QTest::addColumn<QByteArray>("description");
        QTest::addColumn<int>("dataBytes");
        QTest::addColumn<int>("rows");     // 0: no picture expected
        QTest::addColumn<int>("cols");
        QTest::addColumn<int>("channels");
        const QByteArray d = "{\"channels\":%c,\"data_type\":\"data_type\",\"datakey\":\"k\",\"size_height\":%h,\"size_width\":%w}";
        auto desc = [&](int c, int h, int w) {
            QByteArray x = d;
            return x.replace("%c", QByteArray::number(c)).replace("%h", QByteArray::number(h)).replace("%w", QByteArray::number(w));
        };
        QTest::newRow("2 wide, 3 high, one channel") << desc(1, 3, 2) << 6 << 3 << 2 << 1;
        QTest::newRow("three channels") << desc(3, 4, 5) << 60 << 4 << 5 << 3;
        QTest::newRow("5 bytes instead of 6") << desc(1, 3, 2) << 5 << 0 << 0 << 0;
        QTest::newRow("zero width") << desc(1, 3, 0) << 0 << 0 << 0 << 0;
        QTest::newRow("negative sizes") << desc(1, -3, -2) << 6 << 0 << 0 << 0;
        QTest::newRow("negative channels") << desc(-1, -3, 2) << 6 << 0 << 0 << 0;
        QTest::newRow("product wraps in 32 bits") << desc(1, 65536, 65536) << 0 << 0 << 0 << 0;
        QTest::newRow("two channels would read past the data") << desc(2, 3, 2) << 12 << 0 << 0 << 0;
        QTest::newRow("four channels keep three") << desc(4, 2, 2) << 16 << 2 << 2 << 3;
        QTest::newRow("missing sizes") << QByteArray("{\"channels\":1,\"data_type\":\"data_type\",\"datakey\":\"k\"}") << 6 << 0 << 0 << 0;
        // Sizes whose product wraps in 64 bits to the 4 bytes that came.
        QTest::newRow("product wraps in 64 bits")
            << QByteArray("{\"channels\":5,\"data_type\":\"data_type\",\"datakey\":\"k\",\"size_height\":1718039348,"
                          "\"size_width\":2147418113}")
            << 4 << 0 << 0 << 0;
        QTest::newRow("sizes beyond the int range")
            << QByteArray("{\"channels\":1,\"data_type\":\"data_type\",\"datakey\":\"k\",\"size_height\":4294967297,"
                          "\"size_width\":6}")
            << 6 << 0 << 0 << 0;
        QTest::newRow("datakey of no part") << QByteArray(d).replace("\"k\"", "\"other\"").replace("%c", "1").replace("%h", "3").replace("%w", "2")
                                            << 6 << 0 << 0 << 0;
    }
    void pictures()
    {
        QFETCH(QByteArray, description);
        QFETCH(int, dataBytes);
        QFETCH(int, rows);
        QFETCH(int, cols);
        QFETCH(int, channels);
        const QByteArray data = bytesOf(dataBytes, 1);
        if (rows == 0)
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^analysisIntegrality_multipart picture \"k-info\" from .* dropped"));
        const Received r = feed({multipart(pictureParts("k", description, data))});
        QCOMPARE(r.requests.size(), 1);
        const CTask_FormData& t = r.requests.first();
        QVERIFY(t.formParts.isEmpty()); // a description is consumed either way
        if (rows == 0) {
            QVERIFY(t.images.isEmpty());
            return;
        }
        QCOMPARE(t.images.size(), 1);
        const cv::Mat m = t.images.value("k-info");
        QCOMPARE(m.rows, rows);
        QCOMPARE(m.cols, cols);
        QCOMPARE(m.channels(), channels);
        QCOMPARE(m.depth(), CV_8U);
        QCOMPARE(QByteArray(reinterpret_cast<const char*>(m.data), int(m.total() * m.elemSize())),
                 data.left(int(m.total() * m.elemSize())));
    }

    void partsOfOtherKinds()
    {
        QByteArray parts = part("obj", "application/json", "{\"a\":1}");
        parts += part("txt", "text/plain", "some text");
        parts += part("noinfo", "application/json", "{\"data_type\":\"data_type\"}");
        parts += part("bad-info", "application/json", "{not json");
        parts += part("blob", "application/octet-stream", "raw bytes");
        const Received r = feed({multipart(parts)});
        QCOMPARE(r.requests.size(), 1);
        const CTask_FormData& t = r.requests.first();
        QCOMPARE(t.formParts.keys(), (QStringList{"noinfo", "obj", "txt"}));
        QCOMPARE(t.formParts.value("obj").toJsonObject(), (QJsonObject{{"a", 1}}));
        QCOMPARE(t.formParts.value("txt").userType(), int(QMetaType::QString));
        QCOMPARE(t.formParts.value("txt").toString(), QStringLiteral("some text"));
        QVERIFY(t.images.isEmpty());
    }

    // A declared length above the int range read as 0 once, so the body
    // was framed as further requests: the one hidden in it ran.
    void lengthAboveTheIntRangeClosesTheSession_data()
    {
        QTest::addColumn<QByteArray>("length");
        QTest::newRow("2147483648") << QByteArray("2147483648");
        QTest::newRow("4294967296") << QByteArray("4294967296");
        QTest::newRow("99999999999") << QByteArray("99999999999");
    }
    void lengthAboveTheIntRangeClosesTheSession()
    {
        QFETCH(QByteArray, length);
        const QByteArray hidden = message("POST /hidden HTTP/1.1", "hidden", QByteArray(), QByteArray());
        const QByteArray outer = "POST /outer HTTP/1.1\r\nHOST: 127.0.0.1:1\r\nUser-Agent: outer\r\nContent-Length: " + length
            + "\r\n\r\n";
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^Session 3 closed: \"declared body of " + QString::fromLatin1(length)
                                                           + " bytes beyond the limit of 20971520\" peer"));
        const Received r = feed({outer + hidden, hidden});
        QVERIFY2(r.order.isEmpty(), qPrintable(r.order.join(',')));
    }

    void multipartWithoutBoundaryIsDropped()
    {
        const Received r = feed({message("POST /nb HTTP/1.1", "nb", "multipart/form-data", "x")});
        QVERIFY(r.order.isEmpty());
    }

    // A thousand messages in one read: one pass hands on its share, the
    // rest follow in later passes of the loop, in order, so that other
    // connections get their turn in between.
    void onePassHandsOnItsShare()
    {
        NetCoreSettings settings;
        Session session(nullptr, nullptr, 4, settings);
        QStringList got;
        QObject::connect(&session, &Session::sigRequest, [&](const CTask_FormData& t) { got << t.taskId; });
        QByteArray many;
        QStringList sent;
        for (int i = 0; i < 1000; ++i) {
            sent << QStringLiteral("p%1").arg(i);
            many += message("POST /p HTTP/1.1", sent.last().toUtf8(), QByteArray(), QByteArray());
        }
        session.receiveBytes(many);
        QCOMPARE(got.size(), settings.maxMessagesPerPass);
        QVERIFY(session.passPending());
        QVERIFY(waitUntil([&] { return got.size() == 1000; }));
        QCOMPARE(got, sent);
        QVERIFY(!session.passPending());
    }

    void jsonThatDoesNotParseWarnsAndEmitsNothing()
    {
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("analysisIntegrality_json.*json error:.*\"/bad\""));
        const QByteArray bad = message("POST /bad HTTP/1.1", "b", "application/json", "{\"a\":");
        const QByteArray good = message("POST /good HTTP/1.1", "g", QByteArray(), QByteArray());
        const Received r = feed({bad + good});
        QCOMPARE(r.order, (QStringList{"req:/good"}));
    }
};

QTEST_GUILESS_MAIN(TestReader)
#include "tst_netcore_reader.moc"
