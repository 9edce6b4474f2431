// Many and slow peers against a listening reactor: thousands of connections
// at once, a reader that drains a big file slowly, and peers that break the
// bounds. Only the offending sessions are closed; resources come back.
#include "httpmanager.h"
#include "netcoretestsupport.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include "netmutex.h"
#include <QTemporaryDir>
#include <QtTest>

#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

namespace {
NetMutex g_logMutex; // seen by the race detector in its builds
QStringList g_log;
QtMessageHandler g_previous = nullptr;

// Keeps every line but the per-request timing lines, which would only grow
// this list (and the resident memory the test watches).
void captureMessages(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    if (message.startsWith(QLatin1String("[Short_RCV]")))
        return;
    {
        NetMutexLocker lock(&g_logMutex);
        g_log << message;
    }
    if (g_previous)
        g_previous(type, context, message);
}

QStringList logLines(const QString& needle)
{
    NetMutexLocker lock(&g_logMutex);
    return g_log.filter(needle);
}

int openDescriptors()
{
    return QDir(QStringLiteral("/proc/self/fd")).entryList(QDir::NoDotAndDotDot | QDir::AllEntries | QDir::System).size();
}

// Resident memory after handing freed memory back to the system, so that
// what the allocator keeps for reuse does not count as growth.
qint64 residentBytes()
{
    malloc_trim(0);
    QFile f(QStringLiteral("/proc/self/statm"));
    if (!f.open(QIODevice::ReadOnly))
        return -1;
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * sysconf(_SC_PAGESIZE);
}

class LoadManager : public HttpManager
{
public:
    LoadManager(const NetCoreSettings& s, const QString& bigFile) : HttpManager(0, s)
    {
        urlHandlers_.insert("/ping", [this](CTask_FormData req) { sendAsync(answerTo(req)); });
        urlHandlers_.insert("/big", [this, bigFile](CTask_FormData req) {
            CTask_FormData a = answerTo(req);
            a.files.insert(bigFile, QByteArray());
            sendAsync(a);
        });
        const QByteArray fat(1000000, 'f'); // one buffer shared by every answer
        urlHandlers_.insert("/fat", [this, fat](CTask_FormData req) {
            CTask_FormData a = answerTo(req);
            a.files.insert(QString(), fat);
            sendAsync(a);
        });
    }
    ~LoadManager() override { stopReactor(); }
    KQZC::TcpServReactor* server() const { return static_cast<KQZC::TcpServReactor*>(reactor().data()); }

private:
    static CTask_FormData answerTo(const CTask_FormData& req)
    {
        CTask_FormData a;
        a.taskId = req.taskId;
        a.sessionId = req.sessionId;
        return a;
    }
};

QJsonObject runLoadPeer(const QStringList& args, int timeoutMs)
{
    QProcess p;
    p.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    p.start(QStringLiteral("/usr/bin/python3"), QStringList{netcoreTestFile(QStringLiteral("loadpeer.py"))} + args);
    if (!p.waitForStarted(10000))
        return QJsonObject();
    waitUntil([&] { return p.state() == QProcess::NotRunning; }, timeoutMs);
    if (p.state() != QProcess::NotRunning) {
        p.kill();
        p.waitForFinished(5000);
    }
    return QJsonDocument::fromJson(p.readAllStandardOutput()).object();
}
} // namespace

class TestLoad : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString m_bigFile;
    NetCoreSettings m_settings;

private slots:
    void initTestCase()
    {
        g_previous = qInstallMessageHandler(captureMessages);
        rlimit limit{};
        QCOMPARE(getrlimit(RLIMIT_NOFILE, &limit), 0);
        limit.rlim_cur = limit.rlim_max;
        QCOMPARE(setrlimit(RLIMIT_NOFILE, &limit), 0);
        QVERIFY2(limit.rlim_cur >= 2500, "the descriptor limit is too low for 2000 connections");
        QVERIFY(m_dir.isValid());
        m_bigFile = m_dir.filePath("big.bin");
        QFile f(m_bigFile);
        QVERIFY(f.open(QIODevice::WriteOnly));
        const QByteArray block(1 << 20, 'b');
        for (int i = 0; i < 20; ++i)
            f.write(block);
        f.close();
        m_settings.fileGuardMs = 2000; // short guard, so the slow reader meets it soon
        m_settings.maxConnections = 4096; // 2000 peers at once (the cap has its own test)
    }
    void cleanupTestCase() { qInstallMessageHandler(g_previous); }

    void manyConnectionsComeAndGo()
    {
        LoadManager api(m_settings, m_bigFile);
        QVERIFY(api.startReactor(QHostAddress::LocalHost, 0, 1));
        const QString port = QString::number(api.server()->serverPort());
        int baselineFds = -1;
        qint64 baselineRss = -1;
        qint64 baselineInUse = -1;
        for (int round = 0; round < 6; ++round) {
            const QJsonObject out = runLoadPeer({"many", port, "2000"}, 120000);
            QCOMPARE(out.value("opened").toInt(), 2000);
            QCOMPARE(out.value("answered").toInt(), 2000);
            QVERIFY(waitUntil([&] { return api.server()->getAliveSession().isEmpty(); }, 30000));
            api.server()->pruneSessions();
            QVERIFY(waitUntil([&] {
                api.server()->pruneSessions();
                return api.server()->sessionEntryCount() == 0;
            }, 30000));
            // Round 0 warms up the allocator and Qt's lazy parts.
            if (round == 0) {
                baselineFds = openDescriptors();
                baselineRss = residentBytes();
                baselineInUse = qint64(mallinfo2().uordblks);
                continue;
            }
            const qint64 grown = residentBytes() - baselineRss;
            const qint64 inUse = qint64(mallinfo2().uordblks) - baselineInUse;
            qInfo() << "round" << round << "descriptors" << openDescriptors() << "resident growth" << grown
                    << "allocated growth" << inUse;
            QCOMPARE(openDescriptors(), baselineFds);
#if !defined(CORVANE_TSAN_BUILD) // the race detector's own memory grows with every thread and access
            // What a session or its socket left behind would show here at
            // 2000 per round; the allocator's own fragmentation stays well
            // below these bounds.
            QVERIFY2(inUse < 1024 * 1024, qPrintable(QStringLiteral("allocated memory grew by %1 bytes").arg(inUse)));
            QVERIFY2(grown < 8 * 1024 * 1024, qPrintable(QStringLiteral("resident memory grew by %1 bytes").arg(grown)));
#endif
        }
        QVERIFY(api.server()->isRunning());
    }

    // A paced write waits for a reader that stopped reading; meanwhile
    // other connections are answered. The guard is long here, so the write
    // is still waiting when the pings come back.
    void othersAreServedWhileAPacedWriteWaits()
    {
        NetCoreSettings settings = m_settings;
        settings.fileGuardMs = 60000;
        LoadManager api(settings, m_bigFile);
        QVERIFY(api.startReactor(QHostAddress::LocalHost, 0, 1));
        const int cutBefore = logLines("message cut short").size();
        const QJsonObject out = runLoadPeer({"paused", QString::number(api.server()->serverPort())}, 120000);
        QVERIFY2(!out.isEmpty(), "the paused peer reported nothing");
        QVERIFY(out.value("received_before_pings").toInt() >= 64 * 1024);
        QCOMPARE(out.value("pings_answered").toInt(), 3);
        // The reader left in the middle of the file: its message was cut.
        QVERIFY(waitUntil([&] { return logLines("message cut short").size() == cutBefore + 1; }, 30000));
        QVERIFY(api.server()->isRunning());
    }

    // A reader that stops reading: the guard ends the write and the
    // connection, which the peer sees while it still has read nothing more.
    void aStalledReaderMeetsTheGuard()
    {
        LoadManager api(m_settings, m_bigFile);
        QVERIFY(api.startReactor(QHostAddress::LocalHost, 0, 1));
        const int guardBefore = logLines("guard of 2000 ms expired").size();
        const int cutBefore = logLines("message cut short").size();
        QProcess peer;
        peer.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        peer.start(QStringLiteral("/usr/bin/python3"),
                   {netcoreTestFile(QStringLiteral("loadpeer.py")), "stalled", QString::number(api.server()->serverPort())});
        QVERIFY(peer.waitForStarted(10000));
        QVERIFY(waitUntil([&] { return peer.canReadLine(); }, 30000));
        QCOMPARE(QJsonDocument::fromJson(peer.readLine()).object().value("step").toString(), QStringLiteral("stalled"));
        QVERIFY(waitUntil([&] { return logLines("guard of 2000 ms expired").size() > guardBefore; }, 60000));
        peer.write("go\n");
        QVERIFY(waitUntil([&] { return peer.state() == QProcess::NotRunning; }, 60000));
        const QJsonObject out = QJsonDocument::fromJson(peer.readAllStandardOutput()).object();
        QVERIFY2(!out.isEmpty(), "the stalled peer reported nothing");
        QCOMPARE(out.value("closed").toBool(), true);
        QVERIFY(out.value("received").toInt() < 20 * 1024 * 1024);
        QCOMPARE(logLines("guard of 2000 ms expired").size(), guardBefore + 1);
        QCOMPARE(logLines("message cut short").size(), cutBefore + 1);
        QVERIFY(api.server()->isRunning());
    }

    // Offenders one after the other (endless head, huge length, a peer that
    // reads nothing, one that leaves in the middle of a file), then a
    // well-behaved peer.
    void boundsCloseOnlyTheOffender()
    {
        LoadManager api(m_settings, m_bigFile);
        QVERIFY(api.startReactor(QHostAddress::LocalHost, 0, 1));
        const int cutBefore = logLines("message cut short").size();
        const QJsonObject out = runLoadPeer({"bounds", QString::number(api.server()->serverPort())}, 120000);
        QVERIFY(out.value("closer_read").toInt() >= 100 * 1024);
        // The peer that left mid-file cut its message; the loop went on.
        QCOMPARE(logLines("message cut short").size(), cutBefore + 1);
        QCOMPARE(out.value("endless_head_closed").toBool(), true);
        QCOMPARE(out.value("huge_length_closed").toBool(), true);
        QCOMPARE(out.value("non_reader_closed").toBool(), true);
        QCOMPARE(out.value("good_answered").toBool(), true);
        QVERIFY(out.value("non_reader_requests").toInt() < 5000);
        const QStringList closedHead = logLines("head longer than 65536 bytes");
        const QStringList closedLength = logLines("beyond the limit of 20971520");
        const QStringList closedQueue = logLines("peer does not read");
        QCOMPARE(closedHead.size(), 1);
        QCOMPARE(closedLength.size(), 1);
        QCOMPARE(closedQueue.size(), 1);
        for (const QString& line : closedHead + closedLength + closedQueue)
            QVERIFY2(line.contains("peer \"127.0.0.1:"), qPrintable(line));
    }
};

QTEST_GUILESS_MAIN(TestLoad)
#include "tst_netcore_load.moc"
