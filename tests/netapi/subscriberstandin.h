#pragma once
// The peers of the subscriber pushes: curl for the API's routes and the
// stand-in subscriber (one Python HTTP server per behaviour, its log one JSON
// line per POST it received).

#include <QByteArray>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QList>
#include <QProcess>
#include <QString>
#include <QtTest>

namespace apitest {

struct Reply
{
    int status = 0;
    QByteArray body;
    QJsonObject json() const { return QJsonDocument::fromJson(body).object(); }
};

// A JSON POST to the API on loopback port apiPort, through curl; `from`: the
// local address it comes from (any of 127.0.0.0/8 stands for another host).
inline Reply curlPost(quint16 apiPort, const QString& path, const QByteArray& body, const QString& from = QString())
{
    QProcess p;
    QStringList args{"-s", "-w", "\n%{http_code}", "-H", "Content-Type: application/json", "--data-binary", "@-"};
    if (!from.isEmpty())
        args << "--interface" << from;
    p.start("curl", args << QString("http://127.0.0.1:%1%2").arg(apiPort).arg(path));
    p.write(body);
    p.closeWriteChannel();
    if (!QTest::qWaitFor([&] { return p.state() == QProcess::NotRunning; }, 60000))
        p.kill();
    const QByteArray out = p.readAllStandardOutput();
    const int nl = out.lastIndexOf('\n');
    return Reply{out.mid(nl + 1).toInt(), out.left(nl)};
}

// The keys the API lists after registering the body (or the failed status).
inline QStringList registerSubscribers(quint16 apiPort, const QByteArray& body)
{
    const Reply r = curlPost(apiPort, "/v18/http/subscriber_baseinfo", body);
    if (r.status != 200)
        return {QString("status %1").arg(r.status)};
    QStringList keys;
    for (const QJsonValue& v : r.json().value("result").toObject().value("subscribe_result").toArray())
        keys << v.toString();
    return keys;
}

// One subscriber on 127.0.0.1 for one topic.
inline void registerSubscriber(quint16 apiPort, int subscriberPort, const QString& topic)
{
    registerSubscribers(apiPort, QJsonDocument(QJsonObject{{"subscriber", QJsonArray{QJsonObject{
                                                                {"subscriber_ip", "127.0.0.1"},
                                                                {"subscriber_port", subscriberPort},
                                                                {"subscriber_topic", topic}}}}})
                                     .toJson());
}

// One stand-in subscriber process; its log holds one JSON line per POST.
// With servers > 1, that many subscribers of one behaviour in the process,
// each on a port of its own.
class Subscriber
{
public:
    Subscriber(const QString& behaviour, const QString& logPath, int servers = 1) : m_log(logPath)
    {
        const QString script = qEnvironmentVariable("CORVANE_SOURCE_DIR") + "/tools/platformlink/subscriber_standin.py";
        m_proc.start("/usr/bin/python3",
                     {script, "--behaviour", behaviour, "--log", logPath, "--servers", QString::number(servers)});
        if (!m_proc.waitForStarted(10000))
            return;
        while (ports.size() < servers && (m_proc.canReadLine() || m_proc.waitForReadyRead(20000)))
            while (m_proc.canReadLine() && ports.size() < servers)
                ports << m_proc.readLine().trimmed().toInt();
        port = ports.value(0);
    }
    ~Subscriber()
    {
        m_proc.closeWriteChannel();
        if (!m_proc.waitForFinished(5000)) {
            m_proc.kill();
            m_proc.waitForFinished(5000);
        }
    }
    Subscriber(const Subscriber&) = delete;
    Subscriber& operator=(const Subscriber&) = delete;
    // The posts whose lines are whole: a large body's line reaches the file
    // in several writes, and one read between them is no post yet.
    QList<QJsonObject> posts() const
    {
        QList<QJsonObject> out;
        QFile f(m_log);
        if (!f.open(QIODevice::ReadOnly))
            return out;
        QList<QByteArray> lines = f.readAll().split('\n');
        lines.removeLast(); // after the last line feed: empty, or a line still being written
        for (const QByteArray& line : qAsConst(lines))
            if (!line.isEmpty())
                out << QJsonDocument::fromJson(line).object();
        return out;
    }
    // The posts one of the servers received.
    QList<QJsonObject> postsTo(int serverPort) const
    {
        QList<QJsonObject> out;
        for (const QJsonObject& post : posts())
            if (post.value("port").toInt() == serverPort)
                out << post;
        return out;
    }
    static QByteArray body(const QJsonObject& post) { return QByteArray::fromBase64(post.value("body").toString().toLatin1()); }
    int port = 0;      // the first server's
    QList<int> ports;  // every server's

private:
    QString m_log;
    QProcess m_proc;
};

} // namespace apitest
