// The seeded raw-socket fuzzer (rawpeer.py fuzz) against a listening manager
// in thread mode 1: bad request lines, huge, negative and overflowing
// lengths, crafted picture descriptions, NUL bytes, ten thousand head
// lines, slow heads, early closes and pipelined halves, while a
// well-behaved connection pings every 100 ms. The process lives, the pinger
// is answered throughout, and descriptors and memory come back.
//
//   CORVANE_FUZZ_SEED   the seed (default 2604); a failing seed reruns alike
//   CORVANE_FUZZ_COUNT  the number of malformed exchanges (default 2000)
#include "rawpeertestsupport.h"

#include <QRegularExpression>

#include <limits>
#include <memory>

using namespace rawpeertest;

namespace {
// The steady clock, moved on by hand: ages pass without waiting.
class JumpClock : public NetClock
{
public:
    qint64 nowMs() const override { return m_steady->nowMs() + m_offset.load(); }
    void jump(qint64 ms) { m_offset += ms; }

private:
    std::shared_ptr<NetClock> m_steady = NetClock::steady();
    std::atomic<qint64> m_offset{0};
};

// Resident memory the process may gain without holding anything itself.
// The address sanitizer keeps freed blocks in its quarantine (256 MiB
// unless ASAN_OPTIONS sets quarantine_size_mb) before it reuses them, each
// with its red zones and rounded to its size class: up to about half as
// much again. The thread sanitizer's shadow grows with every address
// touched, so there no bound applies. The allocation count is checked in
// every build.
qint64 residentSlack()
{
#if defined(CORVANE_TSAN_BUILD)
    return std::numeric_limits<qint64>::max();
#elif defined(__SANITIZE_ADDRESS__)
    const QRegularExpressionMatch m =
        QRegularExpression(QStringLiteral("quarantine_size_mb=(\\d+)")).match(qEnvironmentVariable("ASAN_OPTIONS"));
    const qint64 quarantine = (m.hasMatch() ? m.captured(1).toLongLong() : 256) * 1024 * 1024;
    return quarantine * 3 / 2 + 32 * 1024 * 1024;
#else
    return 16 * 1024 * 1024;
#endif
}
} // namespace

class TestFuzz : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase() { g_previous = qInstallMessageHandler(captureMessages); }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        QCOMPARE(unexpectedWarnings(), QStringList());
    }

    void malformedPeersLeaveTheServerWhole()
    {
        const int seed = qEnvironmentVariableIsSet("CORVANE_FUZZ_SEED") ? qEnvironmentVariableIntValue("CORVANE_FUZZ_SEED") : 2604;
        const int count = qEnvironmentVariableIsSet("CORVANE_FUZZ_COUNT") ? qEnvironmentVariableIntValue("CORVANE_FUZZ_COUNT") : 2000;
        auto clock = std::make_shared<JumpClock>();
        NetCoreSettings settings;
        settings.clock = clock;
        // Slow heads end within the peer's 30 s wait after the run; the
        // pinger, whose pings a loaded machine (or the address sanitizer) can
        // hold up for seconds, stays well inside the time-out.
        settings.idleTimeoutMs = 8000;
        FaultManager api(settings);
        QVERIFY(api.startReactor(QHostAddress::LocalHost, 0, 1));
        KQZC::TcpServReactor* server = api.server();

        // A short run first warms up the allocator and Qt's lazy parts.
        QCOMPARE(runPeer({"fuzz", api.port(), QString::number(seed + 1), "40"}).value("exchanges").toInt(), 40);
        QVERIFY(waitUntil([&] { return server->liveSessionCount() == 0; }, 60000));
        clock->jump(61000);
        server->expireTasks();
        clearLog();
        const int fds = openDescriptors();
        const qint64 rss = residentBytes();
        const qint64 allocated = allocatedBytes();

        const QJsonObject out = runPeer({"fuzz", api.port(), QString::number(seed), QString::number(count)});
        qInfo() << "fuzz seed" << seed << out;
        QCOMPARE(out.value("exchanges").toInt(), count);
        // The well-behaved connection was answered throughout.
        QVERIFY(out.value("pings").toInt() > 0);
        QCOMPARE(out.value("pings_answered").toInt(), out.value("pings").toInt());
        // Heads that never end were closed by the idle time-out.
        QCOMPARE(out.value("slow_closed").toInt(), 20);
        QCOMPARE(api.calls.value("/hidden"), 0);
        // The loop ticks: nothing a peer sent holds it.
        QVERIFY(waitUntil([&] { return server->isRunning(); }));

        // Everything comes back once the peers are gone and the tracked
        // answers have aged.
        QVERIFY(waitUntil([&] { return server->liveSessionCount() == 0; }, 60000));
        server->pruneSessions();
        QCOMPARE(server->sessionEntryCount(), 0);
        QCOMPARE(server->bodyBudget()->reserved(), qint64(0));
        clock->jump(61000);
        server->expireTasks();
        QCOMPARE(server->trackedTaskCount(), 0);
        QCOMPARE(openDescriptors(), fds);
        qInfo() << logLines("closed").size() << "sessions closed," << logLines("dropped").size() << "pictures dropped";
        clearLog();
        const qint64 rssGrowth = residentBytes() - rss;
        const qint64 allocatedGrowth = allocatedBytes() - allocated;
        qInfo() << "resident growth" << rssGrowth << "allocated growth" << allocatedGrowth;
        QVERIFY2(allocatedGrowth < 2 * 1024 * 1024, qPrintable(QString::number(allocatedGrowth)));
        QVERIFY2(rssGrowth < residentSlack(), qPrintable(QString::number(rssGrowth)));
        // Served as before.
        QCOMPARE(runPeer({"picture", api.port()}).value("ping_answered").toBool(), true);
    }
};

QTEST_GUILESS_MAIN(TestFuzz)
#include "tst_netcore_fuzz.moc"
