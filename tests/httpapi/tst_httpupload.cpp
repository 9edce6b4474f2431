// The upload road: bodies of upload paths streamed into cache files, checked
// with curl (declared length, chunked) and raw sockets (pipelined bytes, the
// size limit), and the tidying of the shared cache folder.

#include "httpreactor_mg.h"
#include "rawhttp.h"

#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QJsonDocument>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <sys/stat.h>
#include <unistd.h>
#include <utime.h>

#include <memory>

namespace {

QByteArray sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

QByteArray fileSha256(const QString& path, qint64* size)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return QByteArray();
    QCryptographicHash h(QCryptographicHash::Sha256);
    h.addData(&f);
    *size = f.size();
    return h.result().toHex();
}

QStringList cacheFilesIn(const QString& dir)
{
    return QDir(dir).entryList({"mongoose_cachefile_*"}, QDir::Files | QDir::System, QDir::Name);
}

void makeFile(const QString& path, const QByteArray& content, qint64 mtime = 0)
{
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(content);
    f.close();
    if (mtime) {
        utimbuf t {mtime, mtime};
        ::utime(QFile::encodeName(path).constData(), &t);
    }
}

struct Seen
{
    QString file;
    QString url;
    QString method;
    QMap<QString, QVariant> query;
    QString contentType;
    QByteArray sha;
    qint64 size = -1;
    int mode = 0;
};

} // namespace

class TstHttpUpload : public QObject
{
    Q_OBJECT
    std::unique_ptr<HttpReactor_MG> reactor;
    QTemporaryDir dir;
    QString cache;
    QMutex mutex;
    QList<Seen> seen;

    void startReactor(qint64 limit = HttpReactor_MG::kDefaultUploadLimit)
    {
        reactor.reset(new HttpReactor_MG);
        reactor->set_cachefile_path(cache);
        reactor->setUploadLimit(limit);
        reactor->upload_routes.insert("/upload", [this](const CTask_FormData_Mongoose& t) {
            Seen s;
            s.file = t.file_path;
            s.url = t.url;
            s.method = t.method;
            s.query = t.query;
            s.contentType = t.content_type;
            s.sha = fileSha256(t.file_path, &s.size);
            struct stat st;
            if (::lstat(QFile::encodeName(t.file_path).constData(), &st) == 0)
                s.mode = st.st_mode & 0777;
            {
                QMutexLocker lock(&mutex);
                seen.append(s);
            }
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.json.insert("size", double(s.size));
            r.json.insert("sha", QString::fromLatin1(s.sha));
            reactor->finishWorkAction(r);
        });
        reactor->routes.insert("/plain", [this](const CTask_FormData_Mongoose& t) {
            CTask_FormData_Mongoose r;
            r.inherit(t);
            r.json.insert("plain", true);
            reactor->finishWorkAction(r);
        });
        reactor->reAction(QHostAddress::LocalHost, 0);
        QVERIFY(reactor->listeningPort() != 0);
    }
    Seen last()
    {
        QMutexLocker lock(&mutex);
        return seen.value(seen.size() - 1);
    }
    QString url(const QString& path) const { return QString("http://127.0.0.1:%1%2").arg(reactor->listeningPort()).arg(path); }

private slots:
    void init()
    {
        cache = dir.filePath("cache-" + QString::number(QDateTime::currentMSecsSinceEpoch()));
        seen.clear();
    }
    // The handlers (which answer through `reactor`) end before it is reset.
    void cleanup()
    {
        if (reactor)
            reactor->stop();
        reactor.reset();
    }

    void cacheFolderSetUp()
    {
        QVERIFY(!QDir(cache).exists());
        HttpReactor_MG r;
        r.set_cachefile_path(cache);
        QVERIFY(QDir(cache).exists());
        QCOMPARE(r.get_cachefile_path(), QDir(cache).absolutePath());

        makeFile(cache + "/mongoose_cachefile_old1", "x");
        makeFile(cache + "/keep.txt", "y");
        QVERIFY(QFile::link(dir.filePath("elsewhere"), cache + "/mongoose_cachefile_link"));
        makeFile(dir.filePath("elsewhere"), "z");
        r.set_cachefile_path(cache);
        QCOMPARE(cacheFilesIn(cache), QStringList{"mongoose_cachefile_link"});
        QVERIFY(QFile::exists(cache + "/keep.txt"));
        QVERIFY(QFile::exists(dir.filePath("elsewhere")));

        HttpReactor_MG tmp;
        tmp.set_cachefile_path("/tmp/");
        QCOMPARE(tmp.get_cachefile_path(), QString("/tmp"));
    }

    // A large declared body and a chunked one arrive whole, with query and
    // headers; the file is readable by the owner only.
    void uploadsByCurl_data()
    {
        QTest::addColumn<bool>("chunked");
        QTest::newRow("declared length") << false;
        QTest::newRow("chunked") << true;
    }
    void uploadsByCurl()
    {
        QFETCH(bool, chunked);
        startReactor();
        QByteArray data(50 * 1000 * 1000, '\0');
        for (int i = 0; i < data.size(); i += 4096)
            data[i] = char(i / 4096);
        const QString src = dir.filePath("big.bin");
        makeFile(src, data);
        QStringList args{"-s", "-H", "Content-Type: application/octet-stream", "--data-binary", "@" + src,
                         url("/upload?name=a%20b&x=1")};
        if (chunked)
            args.prepend("Transfer-Encoding: chunked"), args.prepend("-H");
        QProcess curl;
        curl.start("curl", args);
        QVERIFY(curl.waitForFinished(120000));
        QCOMPARE(curl.exitCode(), 0);
        const QJsonObject res = QJsonDocument::fromJson(curl.readAllStandardOutput()).object().value("result").toObject();
        QCOMPARE(res.value("sha").toString().toLatin1(), sha256(data));
        const Seen s = last();
        QCOMPARE(s.size, qint64(data.size()));
        QCOMPARE(s.url, QString("/upload"));
        QCOMPARE(s.method, QString("POST"));
        QCOMPARE(s.query.value("name").value<QJsonValue>().toString(), QString("a%20b"));
        QCOMPARE(s.contentType, QString("application/octet-stream"));
        QCOMPARE(s.mode, 0600);
        QVERIFY(s.file.startsWith(QDir(cache).absolutePath() + "/mongoose_cachefile_"));
    }

    // An empty body completes at once; bytes sent behind the body (the next
    // request) never enter the file.
    void emptyAndPipelined()
    {
        startReactor();
        rawhttp::Connection c(reactor->listeningPort());
        QVERIFY(c.send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n"));
        rawhttp::Response r;
        QVERIFY(c.read(&r));
        QCOMPARE(r.status, 200);
        QCOMPARE(last().size, qint64(0));
        QVERIFY(c.send("POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 5\r\n\r\nhello"
                       "GET /plain HTTP/1.1\r\nHost: x\r\n\r\n"));
        QVERIFY(c.read(&r));
        QCOMPARE(last().sha, sha256("hello"));
        QVERIFY(c.read(&r));
        QVERIFY(r.body.contains("\"plain\":true"));
    }

    // Twelve old cache files: the next upload's head leaves the nine newest
    // and its own.
    void tidyKeepsNine()
    {
        QDir().mkpath(cache);
        const qint64 base = QDateTime::currentSecsSinceEpoch() - 10000;
        for (int i = 0; i < 12; ++i)
            makeFile(cache + QString("/mongoose_cachefile_old%1").arg(i, 2, 10, QChar('0')), "o", base + i * 10);
        startReactor(); // set_cachefile_path removes leftovers ...
        QCOMPARE(cacheFilesIn(cache).size(), 0);
        for (int i = 0; i < 12; ++i) // ... so they come back as if left by this run
            makeFile(cache + QString("/mongoose_cachefile_old%1").arg(i, 2, 10, QChar('0')), "o", base + i * 10);
        QCOMPARE(rawhttp::exchange(reactor->listeningPort(), "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nnew")
                     .status,
                 200);
        const QStringList left = cacheFilesIn(cache);
        QCOMPARE(left.size(), 10);
        for (int i = 0; i < 3; ++i)
            QVERIFY(!left.contains(QString("mongoose_cachefile_old%1").arg(i, 2, 10, QChar('0'))));
        QVERIFY(left.contains(QFileInfo(last().file).fileName()));
    }

    void sizeLimit()
    {
        startReactor(1000);
        QTest::ignoreMessage(QtInfoMsg, QRegularExpression("^HTTP API: body of /upload declared 1001 bytes, over its "
                                                              "limit, answered 413 at the head and closed; client 127\\.0\\.0\\.1$"));
        rawhttp::Response r = rawhttp::exchange(reactor->listeningPort(),
                                                "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1001\r\n\r\n");
        QCOMPARE(r.status, 413);
        r = rawhttp::exchange(reactor->listeningPort(),
                              "POST /upload HTTP/1.1\r\nHost: x\r\nContent-Length: 1000\r\n\r\n" + QByteArray(1000, 'a'));
        QCOMPARE(r.status, 200);
        QCOMPARE(last().size, qint64(1000));

        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("upload to .* over 1000 bytes, connection closed"));
        QTest::ignoreMessage(QtWarningMsg, "[MHD] Application reported internal error, closing connection.");
        const int before = cacheFilesIn(cache).size();
        rawhttp::Connection c(reactor->listeningPort());
        QVERIFY(c.send("POST /upload HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n"
                       "3e8\r\n" + QByteArray(1000, 'b') + "\r\n1\r\nc\r\n0\r\n\r\n"));
        QVERIFY(c.waitClosed());
        QVERIFY(c.pending().isEmpty());
        QCOMPARE(cacheFilesIn(cache).size(), before);
    }

    void tooLongUploadHead()
    {
        startReactor();
        const QByteArray query = "q=" + QByteArray(1100, 'v');
        const rawhttp::Response r = rawhttp::exchange(
            reactor->listeningPort(), "POST /upload?" + query + " HTTP/1.1\r\nHost: x\r\nContent-Length: 1\r\n\r\nz");
        QCOMPARE(r.status, 431);
        QVERIFY(seen.isEmpty());
    }
};

QTEST_GUILESS_MAIN(TstHttpUpload)
#include "tst_httpupload.moc"
