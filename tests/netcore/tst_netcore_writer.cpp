// The writer's bytes, read by the independent Python peer.
#include "netcoretestsupport.h"
#include "sci_execobj_send.h"
#include "tcpreactor.h"

#include <QCryptographicHash>
#include <QJsonArray>
#include "netmutex.h"
#include <QTcpServer>
#include <QTcpSocket>
#include <QTemporaryDir>
#include <QtTest>

namespace {
NetMutex g_logMutex; // seen by the race detector in its builds
QStringList g_log;
QtMessageHandler g_previous = nullptr;

void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    {
        NetMutexLocker lock(&g_logMutex);
        g_log << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

int countLog(const QString& needle)
{
    NetMutexLocker lock(&g_logMutex);
    int n = 0;
    for (const QString& line : g_log)
        n += line.contains(needle) ? 1 : 0;
    return n;
}

QByteArray sha256(const QByteArray& bytes)
{
    return QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex();
}

QByteArray matBytes(const cv::Mat& m)
{
    cv::Mat c = m.isContinuous() ? m : m.clone();
    return QByteArray(reinterpret_cast<const char*>(c.data), int(c.total() * c.elemSize()));
}

cv::Mat pattern(int rows, int cols, int type, int seed)
{
    cv::Mat m(rows, cols, type);
    for (size_t i = 0; i < m.total() * m.elemSize(); ++i)
        m.data[i] = uchar((i * 7 + seed) % 256);
    return m;
}

QByteArray b64(const QJsonObject& ev, const char* key)
{
    return QByteArray::fromBase64(ev.value(key).toString().toLatin1());
}
} // namespace

class TestWriter : public QObject
{
    Q_OBJECT
private:
    PythonPeer* m_peer = nullptr;
    KQZC::TcpCliReactor* m_reactor = nullptr;
    int m_port = 0;
    QTemporaryDir m_dir;

    // Sends the task through the reactor (with its own id, so the peer's
    // report can be matched) and returns the peer's report.
    QJsonObject roundTrip(const CTask_FormData& task)
    {
        m_reactor->addSendQueue(task);
        return m_peer->waitEvent(QStringLiteral("message"));
    }
    QByteArray hostLine() const { return "HOST: 127.0.0.1:" + QByteArray::number(m_port); }

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(captureMessages);
        QVERIFY(m_dir.isValid());
        m_peer = new PythonPeer();
        QVERIFY(m_peer->started());
        m_port = m_peer->listen();
        QVERIFY(m_port > 0);
        m_reactor = new KQZC::TcpCliReactor();
        QVERIFY(m_reactor->reAction(QHostAddress::LocalHost, quint16(m_port)));
        QVERIFY(!m_peer->waitEvent(QStringLiteral("accepted")).isEmpty());
    }
    void cleanupTestCase()
    {
        delete m_reactor;
        delete m_peer;
        qInstallMessageHandler(g_previous);
    }

    // Whole heads and bodies for the kinds whose bytes are fixed.
    void exactBytes_data()
    {
        QTest::addColumn<QString>("kind");
        QTest::addColumn<QByteArray>("head");
        QTest::addColumn<QByteArray>("body");
        QTest::newRow("default request") << "request" << QByteArray("POST /x HTTP/1.1\r\n%HOST%\r\nUser-Agent: t1\r\nContent-Length: %LEN%") << QByteArray();
        QTest::newRow("default response: 33-byte body, no type")
            << "response" << QByteArray("HTTP/1.1 200 OK\r\n%HOST%\r\nUser-Agent: t2\r\nContent-Length: %LEN%")
            << QByteArray("{\"code\":0,\"msg\":\"OK\",\"result\":{}}");
        QTest::newRow("404 rewritten") << "404" << QByteArray("HTTP/1.1 404 Not Found\r\n%HOST%\r\nUser-Agent: t3\r\nContent-Length: %LEN%")
                                       << QByteArray("{\"code\":-1,\"msg\":\"no found url\",\"result\":{}}");
        QTest::newRow("503 rewritten") << "503" << QByteArray("HTTP/1.1 503 Service Unavailable\r\n%HOST%\r\nUser-Agent: t4\r\nContent-Length: %LEN%")
                                       << QString::fromUtf8("{\"code\":-1,\"msg\":\"服务器忙碌中\",\"result\":{}}").toUtf8();
        QTest::newRow("500 keeps its words") << "500" << QByteArray("HTTP/1.1 500 OK\r\n%HOST%\r\nUser-Agent: t5\r\nContent-Length: %LEN%")
                                             << QByteArray("{\"code\":7,\"msg\":\"kept\",\"result\":{}}");
        QTest::newRow("json response") << "jsonresponse"
                                       << QByteArray("HTTP/1.1 200 OK\r\n%HOST%\r\nUser-Agent: t6\r\nContent-Type: application/json\r\nContent-Length: %LEN%")
                                       << QByteArray("{\"code\":0,\"msg\":\"OK\",\"result\":{\"a\":1}}");
        QTest::newRow("json request with query, device, extra lines")
            << "jsonrequest"
            << QByteArray("PUT /j?a=1&b=xy HTTP/1.1\r\n%HOST%\r\nUser-Agent: t7\r\nContent-Type: application/json\r\n"
                          "Device-ID: dev9\r\nContent-Length: %LEN%\r\nA-Key: 1\r\nB-Key: 2")
            << QByteArray("{\"b\":[1,2]}");
        QTest::newRow("head values lose CR and LF")
            << "crlf"
            << QByteArray("POST /c HTTP/1.1\r\n%HOST%\r\nUser-Agent: idX-Evil: 1\r\nContent-Length: 0\r\nKX: y: vZ: w")
            << QByteArray();
        QTest::newRow("parts without pictures are not multipart")
            << "formonly" << QByteArray("POST /f HTTP/1.1\r\n%HOST%\r\nUser-Agent: t8\r\nContent-Length: %LEN%") << QByteArray();
        QTest::newRow("missing file answers code 1")
            << "missingfile"
            << QByteArray("HTTP/1.1 200 OK\r\n%HOST%\r\nUser-Agent: t9\r\nContent-Type: application/json\r\nContent-Length: ")
            << QString::fromUtf8("{\"code\":1,\"msg\":\"未查询到需要获取的图片文件\",\"result\":{\"q\":\"r\"}}").toUtf8();
        QTest::newRow("byte stream, default type")
            << "bytes" << QByteArray("HTTP/1.1 200 OK\r\n%HOST%\r\nUser-Agent: t10\r\nContent-Type: application/octet-stream\r\nContent-Length: %LEN%")
            << QByteArray("hello bytes");
        QTest::newRow("byte stream, own type")
            << "jpegbytes" << QByteArray("HTTP/1.1 200 OK\r\n%HOST%\r\nUser-Agent: t11\r\nContent-Type: image/jpeg\r\nContent-Length: %LEN%")
            << QByteArray("\xff\xd8\xff\xd9", 4);
    }
    void exactBytes()
    {
        QFETCH(QString, kind);
        QFETCH(QByteArray, head);
        QFETCH(QByteArray, body);
        CTask_FormData t;
        if (kind == "request") {
            t.url = "/x";
            t.taskId = "t1";
        } else if (kind == "response") {
            t.taskId = "t2";
        } else if (kind == "404") {
            t.taskId = "t3";
            t.statusCode = 404;
            t.message = "anything";
        } else if (kind == "503") {
            t.taskId = "t4";
            t.statusCode = 503;
        } else if (kind == "500") {
            t.taskId = "t5";
            t.statusCode = 500;
            t.resultCode = 7;
            t.message = "kept";
        } else if (kind == "jsonresponse") {
            t.taskId = "t6";
            t.jsonObject.insert("a", 1);
        } else if (kind == "jsonrequest") {
            t.taskId = "t7";
            t.url = "/j";
            t.method = "PUT";
            t.queryMap.insert("b", "x&y");
            t.queryMap.insert("a", "1");
            t.queryMap.insert("c", "=#&");
            t.deviceId = "dev9";
            t.headerMap.insert("B-Key", "2");
            t.headerMap.insert("A-Key", "1");
            t.jsonObject.insert("b", QJsonArray{1, 2});
        } else if (kind == "crlf") {
            t.url = "/c";
            t.taskId = "id\r\nX-Evil: 1";
            t.headerMap.insert("K\r\nX", "y: v\nZ: w");
        } else if (kind == "formonly") {
            t.url = "/f";
            t.taskId = "t8";
            t.formParts.insert("text", QStringLiteral("not written"));
        } else if (kind == "missingfile") {
            t.taskId = "t9";
            t.jsonObject.insert("q", "r");
            t.files.insert("/nonexistent/folder/x.jpg", QByteArray());
            head += "%LEN%";
        } else if (kind == "bytes") {
            t.taskId = "t10";
            t.files.insert(QString(), QByteArray("hello bytes"));
        } else if (kind == "jpegbytes") {
            t.taskId = "t11";
            t.contentType = "image/jpeg";
            t.files.insert(QString(), QByteArray("\xff\xd8\xff\xd9", 4));
        }
        head.replace("%HOST%", hostLine());
        head.replace("%LEN%", QByteArray::number(body.size()));
        const QJsonObject ev = roundTrip(t);
        QVERIFY2(!ev.isEmpty(), "the peer framed no message");
        QCOMPARE(b64(ev, "head_b64"), head);
        QCOMPARE(ev.value("body_len").toInt(), body.size());
        QCOMPARE(b64(ev, "body_b64"), body);
    }

    void generatedIds()
    {
        CTask_FormData t;
        t.url = "/gen";
        const QJsonObject viaSend = roundTrip(t);
        const QString id = viaSend.value("headers").toArray().at(1).toArray().at(1).toString();
        QVERIFY2(QRegularExpression("^duzerudi#\\d{8}_\\d{6}_\\d{3}#\\d+$").match(id).hasMatch(), qPrintable(id));

        m_reactor->post_async(t);
        const QJsonObject viaPost = m_peer->waitEvent(QStringLiteral("message"));
        const QString postId = viaPost.value("headers").toArray().at(1).toArray().at(1).toString();
        QVERIFY2(QRegularExpression("^defalut#\\d{8}_\\d{6}_\\d{3}#\\d+$").match(postId).hasMatch(), qPrintable(postId));
        QVERIFY(m_reactor->isAliveTcpTask(postId));
    }

    void twoIdsInOneMillisecond()
    {
        CTask_FormData t;
        for (int attempt = 0; attempt < 1000; ++attempt) {
            const SCI_ExecObj_Send a(t);
            const SCI_ExecObj_Send b(t);
            const QString ida = a.task().taskId;
            const QString idb = b.task().taskId;
            const QString stampA = ida.section('#', 1, 1);
            if (stampA != idb.section('#', 1, 1))
                continue;
            QCOMPARE(idb.section('#', 2, 2).toInt(), ida.section('#', 2, 2).toInt() + 1);
            return;
        }
        QFAIL("no two ids fell into one millisecond");
    }

    void multipartPicture()
    {
        CTask_FormData t;
        t.taskId = "mp1";
        t.url = "/pic";
        const cv::Mat picture = pattern(480, 640, CV_8UC3, 3);
        t.images.insert("cam", picture);
        t.formParts.insert("meta", QJsonObject{{"k", "v"}});
        t.formParts.insert("skipped", QStringLiteral("text parts are not written"));
        const QJsonObject ev = roundTrip(t);
        QVERIFY(!ev.isEmpty());
        QCOMPARE(ev.value("boundary").toString(), QStringLiteral("------------------------tcpservreactor"));
        QCOMPARE(ev.value("multipart_errors").toArray().size(), 0);
        const QJsonArray parts = ev.value("parts").toArray();
        QCOMPARE(parts.size(), 3);
        QCOMPARE(parts.at(0).toObject().value("name").toString(), QStringLiteral("meta"));
        QCOMPARE(parts.at(0).toObject().value("json").toObject(), (QJsonObject{{"k", "v"}}));
        const QJsonObject info = parts.at(1).toObject();
        QCOMPARE(info.value("name").toString(), QStringLiteral("cam-info"));
        QCOMPARE(info.value("content_type").toString(), QStringLiteral("application/json"));
        QCOMPARE(info.value("json").toObject(),
                 (QJsonObject{{"channels", 3}, {"data_type", "data_type"}, {"datakey", "cam"}, {"size_height", 480}, {"size_width", 640}}));
        const QJsonObject data = parts.at(2).toObject();
        QCOMPARE(data.value("name").toString(), QStringLiteral("cam"));
        QCOMPARE(data.value("content_type").toString(), QStringLiteral("application/octet-stream"));
        QCOMPARE(data.value("length").toInt(), 640 * 480 * 3);
        QCOMPARE(data.value("sha256").toString().toLatin1(), sha256(matBytes(picture)));
    }

    void multipartOddPictures()
    {
        CTask_FormData t;
        t.taskId = "mp2";
        const cv::Mat big = pattern(10, 10, CV_8UC1, 5);
        const cv::Mat window = big(cv::Rect(2, 3, 4, 5)); // not continuous
        QVERIFY(!window.isContinuous());
        t.images.insert("b-window", window);
        t.images.insert("a-deep", cv::Mat(4, 4, CV_16UC1, cv::Scalar(7)));
        const QJsonObject ev = roundTrip(t);
        const QJsonArray parts = ev.value("parts").toArray();
        QCOMPARE(ev.value("multipart_errors").toArray().size(), 0);
        QCOMPARE(parts.size(), 2); // the 16-bit picture is left out
        QCOMPARE(parts.at(1).toObject().value("name").toString(), QStringLiteral("b-window"));
        QCOMPARE(parts.at(1).toObject().value("length").toInt(), 20);
        QCOMPARE(parts.at(1).toObject().value("sha256").toString().toLatin1(), sha256(matBytes(window.clone())));
        QVERIFY(countLog("a-deep") >= 1);
    }

    void fileBody()
    {
        QByteArray content(300000, '\0');
        for (int i = 0; i < content.size(); ++i)
            content[i] = char((i * 13) % 251);
        const QString path = m_dir.filePath("body.bin");
        QFile f(path);
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write(content);
        f.close();
        CTask_FormData t;
        t.taskId = "file1";
        t.files.insert(path, QByteArray());
        const QJsonObject ev = roundTrip(t);
        QCOMPARE(ev.value("body_len").toInt(), content.size());
        QCOMPARE(ev.value("sha256").toString().toLatin1(), sha256(content));
        QVERIFY(b64(ev, "head_b64").contains("Content-Type: application/octet-stream\r\nContent-Length: 300000"));
    }

    void nothingWithoutConnectedSocket_data()
    {
        QTest::addColumn<int>("kind");
        for (int k = 0; k < 4; ++k)
            QTest::newRow(qPrintable(QString::number(k))) << k;
    }
    void nothingWithoutConnectedSocket()
    {
        QFETCH(int, kind);
        CTask_FormData t;
        if (kind == 1)
            t.jsonObject.insert("a", 1);
        if (kind == 2)
            t.images.insert("p", pattern(2, 2, CV_8UC1, 1));
        if (kind == 3)
            t.files.insert(QString(), QByteArray("x"));
        QCOMPARE(t.getTaskPkgType(), kind);
        SCI_ExecObj_Send send(t);
        QCOMPARE(send.SerializeWrite(nullptr), SCI_ExecObj_Send::Send_Nothing);
        QTcpSocket unconnected;
        QCOMPARE(send.SerializeWrite(&unconnected), SCI_ExecObj_Send::Send_Nothing);
        QCOMPARE(unconnected.bytesToWrite(), qint64(0));
    }

    // A prepared message in paced pieces on a connected socket: the peer
    // reads it whole.
    void fixLandOnAConnectedSocket()
    {
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, quint16(m_port));
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(!m_peer->waitEvent(QStringLiteral("accepted")).isEmpty());
        QByteArray body(300000, '\0');
        for (int i = 0; i < body.size(); ++i)
            body[i] = char(i * 13 + 5);
        const QByteArray bytes = "POST /fix HTTP/1.1\r\nUser-Agent: fix\r\nContent-Length: " + QByteArray::number(body.size())
            + "\r\n\r\n" + body;
        SCI_ExecObj_Send send{CTask_FormData()};
        QCOMPARE(send.SendFixLand(&socket, bytes), SCI_ExecObj_Send::Send_Complete);
        const QJsonObject ev = m_peer->waitEvent(QStringLiteral("message"));
        QCOMPARE(ev.value("body_len").toInt(), body.size());
        QCOMPARE(ev.value("sha256").toString().toLatin1(), sha256(body));
        // Outside this call the stored socket is none again.
        QCOMPARE(send.SendFixLand(bytes), SCI_ExecObj_Send::Send_Nothing);
    }

    // A peer that reads nothing: the guard ends the transfer, cut short.
    void fixLandGuardEndsAStalledTransfer()
    {
        QTcpServer silent;
        QVERIFY(silent.listen(QHostAddress::LocalHost, 0));
        QTcpSocket socket;
        socket.connectToHost(QHostAddress::LocalHost, silent.serverPort());
        QVERIFY(socket.waitForConnected(5000));
        QVERIFY(silent.waitForNewConnection(5000));
        QTcpSocket* accepted = silent.nextPendingConnection();
        accepted->setReadBufferSize(4096); // reads no more than this
        SCI_ExecObj_Send send{CTask_FormData()};
        send.setGuards(30000, 300);
        const int before = countLog("guard of 300 ms expired");
        QCOMPARE(send.SendFixLand(&socket, QByteArray(64 * 1024 * 1024, 'z')), SCI_ExecObj_Send::Send_Cut);
        QCOMPARE(countLog("guard of 300 ms expired"), before + 1);
    }

    void multipartReportEveryHundred()
    {
        CTask_FormData t;
        t.images.insert("p", pattern(2, 2, CV_8UC1, 1));
        auto sendOne = [&] {
            m_reactor->addSendQueue(t);
            QVERIFY(!m_peer->waitEvent(QStringLiteral("message")).isEmpty());
        };
        // Reach a report first, whatever was sent before.
        const int before = countLog("ImgSend_Report");
        for (int i = 0; i < 100 && countLog("ImgSend_Report") == before; ++i)
            sendOne();
        QCOMPARE(countLog("ImgSend_Report"), before + 1);
        for (int i = 0; i < 99; ++i)
            sendOne();
        QCOMPARE(countLog("ImgSend_Report"), before + 1);
        sendOne();
        QCOMPARE(countLog("ImgSend_Report"), before + 2);
    }
};

QTEST_GUILESS_MAIN(TestWriter)
#include "tst_netcore_writer.moc"
