// The one end of every writer: writers enrolled in the registry are waited
// for at each step of the end while their writes land, within the step's own
// bound, and what they still hold then is named by writer; a queue stopped with writes behind a held one says so;
// a restart handed over runs its command only once the writers have landed
// what was handed over before, waiting for as long as the disk holds them;
// and the end of the process keeps its status,
// says what was not written and runs no destructor. The disk is stood in
// for by writes that wait until the test lets them go.

#include "diskqueue.h"
#include "programend.h"
#include "writegate.h"
#include "writerregistry.h"

#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

namespace {

// A writer whose disk never takes its writes: it holds what it was given and
// notes the wait each end gave it (and runs `waited`, if given, then).
struct StuckWriter
{
    StuckWriter(const QString& name, qint64 held, std::function<void()> waited = {})
        : enrolment({name, [held] { return held; }, [this, waited](int ms) {
                         {
                             std::lock_guard<std::mutex> lock(mutex);
                             waits << ms;
                         }
                         if (waited)
                             waited();
                         return false;
                     }})
    {
    }
    QList<int> givenWaits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waits;
    }
    std::mutex mutex;
    QList<int> waits;
    WriterRegistry::Enrolment enrolment;
};

// A writer's disk as a test plays it: each wait the end gives the writer
// lands what the test listed for it, in turn; then the disk stalls (a wait
// returns at once, or, when `honest`, after the time given unless the test
// lands the writes meanwhile).
struct PlayedDisk
{
    PlayedDisk(qint64 writes, QList<int> landings, bool honest = false)
        : held(writes), lands(std::move(landings)), waitsForReal(honest),
          enrolment({QStringLiteral("counters"),
                     [this] {
                         std::lock_guard<std::mutex> lock(mutex);
                         return held;
                     },
                     [this](int ms) { return drain(ms); }})
    {
    }
    bool drain(int ms)
    {
        std::unique_lock<std::mutex> lock(mutex);
        waits << ms;
        changed.notify_all();
        if (!lands.isEmpty())
            held -= lands.takeFirst();
        else if (waitsForReal)
            changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return held == 0; });
        return held == 0;
    }
    // Lands every write once the end has waited `wait` times (1 for the
    // first), the end waiting for it.
    void landAtWait(int wait)
    {
        std::unique_lock<std::mutex> lock(mutex);
        changed.wait(lock, [&] { return waits.size() >= wait; });
        held = 0;
        changed.notify_all();
    }
    QList<int> givenWaits()
    {
        std::lock_guard<std::mutex> lock(mutex);
        return waits;
    }
    std::mutex mutex;
    std::condition_variable changed;
    qint64 held;
    QList<int> lands;
    const bool waitsForReal;
    QList<int> waits;
    WriterRegistry::Enrolment enrolment;
};

// Said by this process's destructors; the end must not say it.
struct SaysWhenDestroyed
{
    ~SaysWhenDestroyed() { std::fputs("a static object was destroyed\n", stderr); }
};

} // namespace

class TstWriterRegistry : public QObject
{
    Q_OBJECT
private slots:
    void init() { WriterRegistry::resetEndForTests(); }

    // Every writer enrolled is waited for; what is left is named by writer,
    // writers of one name together; one that left the registry is not.
    void theEndNamesWhatIsStillHeldByWriter()
    {
        // The disk lets the records' writes go while the end waits for the
        // counters, before it comes to the records.
        auto gate = std::make_shared<WriteGate>();
        StuckWriter counters(QStringLiteral("counters"), 1, [gate] { gate->open(); });
        StuckWriter day(QStringLiteral("statistics"), 2);
        StuckWriter saves(QStringLiteral("statistics"), 1);
        {
            StuckWriter gone(QStringLiteral("gone"), 5);
        }
        DiskQueue queue("tst-end", 1000);
        queue.enrol(QStringLiteral("records"));
        QVERIFY(queue.post(1, [gate] { gate->hold(); }));
        QVERIFY(queue.post(1, [] {}));
        QVERIFY(gate->waitEntered(10000));
        QCOMPARE(queue.held(), qint64(2));
        const QList<WriterRegistry::Held> held = WriterRegistry::drainAll();
        QCOMPARE(WriterRegistry::describe(held), QStringLiteral("counters 1, statistics 3"));
        // Waited for again after the records landed, then no more.
        QCOMPARE(counters.givenWaits().size(), 2);
        QCOMPARE(queue.held(), qint64(0));
    }

    // A step of the end waits for as long as writes land, and stops at a
    // disk that lands none.
    void aStepWaitsWhileWritesLand_data()
    {
        QTest::addColumn<int>("writes");
        QTest::addColumn<QList<int>>("landings");
        QTest::addColumn<QString>("named");
        QTest::newRow("a disk that moves lands them all") << 3 << QList<int>{1, 1, 1} << QString();
        QTest::newRow("a disk that moves, then stalls") << 3 << QList<int>{1, 0} << QStringLiteral("counters 2");
        QTest::newRow("a disk that stalls") << 2 << QList<int>{} << QStringLiteral("counters 2");
    }
    void aStepWaitsWhileWritesLand()
    {
        QFETCH(int, writes);
        QFETCH(QList<int>, landings);
        QFETCH(QString, named);
        PlayedDisk disk(writes, landings);
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), named);
        QVERIFY(!disk.givenWaits().isEmpty());
    }

    // A later step of the end (the device's stop after a restart's
    // hand-over, which named what a stalled disk held) waits with a bound of
    // its own: a disk that moves again lands what it held; one that is still
    // stalled is looked at again, and what it holds named.
    void aLaterStepWaitsForADiskThatMovesAgain_data()
    {
        QTest::addColumn<bool>("moves");
        QTest::addColumn<QString>("named");
        QTest::newRow("the disk is back") << true << QString();
        QTest::newRow("the disk still stalls") << false << QStringLiteral("counters 1");
    }
    void aLaterStepWaitsForADiskThatMovesAgain()
    {
        QFETCH(bool, moves);
        QFETCH(QString, named);
        PlayedDisk disk(1, {}, true);
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), QStringLiteral("counters 1"));
        const int firstWaits = disk.givenWaits().size();
        QVERIFY(firstWaits > 0);
        std::thread back;
        if (moves)
            back = std::thread([&disk, firstWaits] { disk.landAtWait(firstWaits + 1); });
        const QString said = WriterRegistry::describe(WriterRegistry::drainAll());
        if (back.joinable())
            back.join();
        QCOMPARE(said, named);
        const QList<int> waits = disk.givenWaits();
        QVERIFY2(waits.size() > firstWaits && waits.at(firstWaits) > 0,
                 qPrintable(QStringLiteral("the later step gave the writer %1 ms")
                                .arg(waits.size() > firstWaits ? waits.at(firstWaits) : -1)));
    }

    // A restart the program chose waits for a disk that holds a write past
    // every bound of the end's steps, and for the disk's answer to a write
    // of the program's own; it stops at a disk that refuses the writes (the
    // writer's try comes back, nothing lands, also after that answer).
    void aChosenRestartWaitsWhileTheDiskHolds_data()
    {
        QTest::addColumn<qint64>("writes");
        QTest::addColumn<QList<int>>("landings");
        // The disk holds the writes until the end's first wait has begun,
        // then lets them land.
        QTest::addColumn<bool>("heldUntilLanded");
        QTest::addColumn<QString>("named");
        QTest::addColumn<int>("answers");
        QTest::newRow("a disk that holds the writes, then lets them go")
            << qint64(2) << QList<int>{} << true << QString() << 1;
        QTest::newRow("a disk that holds no writer's write") << qint64(0) << QList<int>{} << false << QString() << 1;
        QTest::newRow("a disk that refuses them")
            << qint64(2) << QList<int>{} << false << QStringLiteral("counters 2") << 1;
        QTest::newRow("a disk that moves again once it answered")
            << qint64(2) << QList<int>{0, 2} << false << QString() << 2;
    }
    void aChosenRestartWaitsWhileTheDiskHolds()
    {
        QFETCH(qint64, writes);
        QFETCH(QList<int>, landings);
        QFETCH(bool, heldUntilLanded);
        QFETCH(QString, named);
        QFETCH(int, answers);
        PlayedDisk disk(writes, landings, heldUntilLanded);
        std::thread back;
        if (heldUntilLanded)
            back = std::thread([&disk] { disk.landAtWait(1); });
        int answered = 0;
        const QString said =
            WriterRegistry::describe(WriterRegistry::drainWhileTheDiskHolds([&answered] { ++answered; }));
        if (back.joinable())
            back.join();
        QCOMPARE(said, named);
        QCOMPARE(answered, answers);
        const QList<int> waits = disk.givenWaits();
        QCOMPARE(waits.isEmpty(), writes == 0);
        for (const int ms : waits)
            QVERIFY2(ms > WriterRegistry::kEndStepMs, qPrintable(QStringLiteral("a wait of %1 ms").arg(ms)));
    }

    // A stop from outside while a restart waits for a disk that holds a
    // write keeps its bound: it names what the disk holds and goes on.
    void aStopKeepsItsBoundWhileARestartWaits()
    {
        PlayedDisk disk(1, {}, true);
        std::atomic<bool> restartWaited{false};
        std::thread restart([&restartWaited] {
            WriterRegistry::drainWhileTheDiskHolds({});
            restartWaited = true;
        });
        const auto landAtLast = qScopeGuard([&disk, &restart] {
            disk.landAtWait(1);
            restart.join();
        });
        QTRY_COMPARE_WITH_TIMEOUT(disk.givenWaits().size(), 1, 10000);
        auto stopped = std::make_shared<QSemaphore>();
        auto named = std::make_shared<QString>();
        std::thread([stopped, named] {
            *named = WriterRegistry::describe(WriterRegistry::drainAll());
            stopped->release();
        }).detach();
        QVERIFY2(stopped->tryAcquire(1, WriterRegistry::kEndStepMs + 10000), "the stop waited with the restart");
        QCOMPARE(*named, QStringLiteral("counters 1"));
        QVERIFY(!restartWaited);
    }

    // A queue stopped while its disk holds a write says what it leaves.
    void aStoppedQueueSaysWhatItLeaves()
    {
        auto gate = std::make_shared<WriteGate>();
        {
            DiskQueue queue("tst-stop", 1000);
            QVERIFY(queue.post(1, [gate] { gate->hold(); }));
            QVERIFY(queue.post(1, [] {}));
            QVERIFY(queue.post(1, [] {}));
            QVERIFY(gate->waitEntered(10000));
            QTest::ignoreMessage(QtWarningMsg, QRegularExpression("^tst-stop: stopped with 3 writes not written"));
        }
        gate->open();
    }

    // A restart handed over runs its command on this thread once the
    // writes handed over before it have landed.
    void aRestartComesOnceTheWritesLanded()
    {
        auto gate = std::make_shared<WriteGate>();
        auto landed = std::make_shared<std::atomic<bool>>(false);
        DiskQueue queue("tst-restart", 1000);
        queue.enrol(QStringLiteral("settings write"));
        QVERIFY(queue.post(1, [gate, landed] {
            gate->hold();
            *landed = true;
        }));
        QVERIFY(gate->waitEntered(10000));
        bool ran = false;
        bool landedFirst = false;
        ProgramEnd::afterWriters(QStringLiteral("restart"), [&] {
            ran = true;
            landedFirst = *landed;
            QCOMPARE(QThread::currentThread(), qApp->thread());
        });
        QVERIFY(!ran);
        gate->open();
        QTRY_VERIFY_WITH_TIMEOUT(ran, 20000);
        QVERIFY(landedFirst);
    }

    // The end of the process: its status kept, what was not written said
    // (on the error output, no log being there), no destructor run. In a
    // child: the end is real.
    void theProcessEndsWithItsStatusAndNoDestructor()
    {
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--end-child")});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray said = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 7);
        QVERIFY2(said.contains("end: not written, the disk still holds them: counters 2"), said.constData());
        QVERIFY2(!said.contains("destroyed"), said.constData());
    }
};

int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--end-child") == 0) {
        static SaysWhenDestroyed said;
        QCoreApplication app(argc, argv);
        static StuckWriter writer(QStringLiteral("counters"), 2);
        ProgramEnd::finish(7);
    }
    QCoreApplication app(argc, argv);
    TstWriterRegistry tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_writerregistry.moc"
