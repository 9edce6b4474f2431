// The one end of every writer: writers enrolled in the registry are waited
// for at each step of the end while their writes land, within the step's own
// bound, and what they still hold then is named by writer; a queue stopped
// with writes behind a held one says so; a restart handed over runs its
// command only once the disk has answered a write of the program's own and
// the writers have landed what was handed over before it, waiting for as
// long as the disk holds them though the cycle keeps handing writes over,
// and a writer that leaves meanwhile is not held by that wait; what a disk
// that refuses writes kept is said on the error output too; and the end of
// the process keeps its status, says what was not written and runs no
// destructor. The disk is stood in for by writes that wait until the test
// lets them go.

#include "diskqueue.h"
#include "logmanager.h"
#include "logwriter.h"
#include "programend.h"
#include "writegate.h"
#include "writerregistry.h"

#include <QFileInfo>
#include <QProcess>
#include <QScopeGuard>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <cstdio>
#include <mutex>
#include <thread>

#include <unistd.h>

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
// lands the writes meanwhile). A restart's wait for writes that do not land
// at once comes back refused unless the disk is honest.
struct PlayedDisk
{
    PlayedDisk(qint64 writes, QList<int> landings, bool honest = false)
        : held(writes), lands(std::move(landings)), waitsForReal(honest),
          enrolment({QStringLiteral("counters"),
                     [this] {
                         std::lock_guard<std::mutex> lock(mutex);
                         return held;
                     },
                     [this](int ms) { return drain(ms); }, [writes] { return quint64(writes); },
                     [this](quint64, int ms) {
                         if (drain(ms))
                             return WriterRegistry::Came::Landed;
                         return waitsForReal ? WriterRegistry::Came::Waiting : WriterRegistry::Came::Refused;
                     }})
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

    // A restart the program chose waits, once the disk has answered a write
    // of the program's own, for the writes handed over before it as long as
    // the disk holds them; it stops at a disk that refuses them (the
    // writer's try comes back, nothing landed).
    void aChosenRestartWaitsWhileTheDiskHolds_data()
    {
        QTest::addColumn<qint64>("writes");
        QTest::addColumn<QList<int>>("landings");
        // The disk holds the writes until the restart's first wait has
        // begun, then lets them land.
        QTest::addColumn<bool>("heldUntilLanded");
        QTest::addColumn<QString>("named");
        QTest::newRow("a disk that holds the writes, then lets them go") << qint64(2) << QList<int>{} << true << QString();
        QTest::newRow("a disk that holds no writer's write") << qint64(0) << QList<int>{} << false << QString();
        QTest::newRow("a disk that refuses them") << qint64(2) << QList<int>{} << false << QStringLiteral("counters 2");
        QTest::newRow("a disk that lands them in one wait") << qint64(2) << QList<int>{2} << false << QString();
        QTest::newRow("a disk that lands one, then refuses")
            << qint64(2) << QList<int>{1} << false << QStringLiteral("counters 1");
    }
    void aChosenRestartWaitsWhileTheDiskHolds()
    {
        QFETCH(qint64, writes);
        QFETCH(QList<int>, landings);
        QFETCH(bool, heldUntilLanded);
        QFETCH(QString, named);
        PlayedDisk disk(writes, landings, heldUntilLanded);
        std::thread back;
        if (heldUntilLanded)
            back = std::thread([&disk] { disk.landAtWait(1); });
        int answered = 0;
        int waitsBeforeTheAnswer = -1;
        const QString said = WriterRegistry::describe(WriterRegistry::drainWhileTheDiskHolds([&] {
            waitsBeforeTheAnswer = disk.givenWaits().size();
            ++answered;
        }));
        if (back.joinable())
            back.join();
        QCOMPARE(said, named);
        QCOMPARE(answered, 1);
        QCOMPARE(waitsBeforeTheAnswer, 0);
        QCOMPARE(disk.givenWaits().isEmpty(), writes == 0);
    }

    // A disk that holds the writes past every bound of the end's steps: the
    // restart is given waits of a moment each, again and again, and has not
    // given up once more than a step of the end has been given.
    void aChosenRestartGivesNoBound()
    {
        std::atomic<qint64> given{0};
        WriterRegistry::Enrolment writer({QStringLiteral("counter turns"), [] { return qint64(1); },
                                          [](int) { return false; }, [] { return quint64(1); },
                                          [&given](quint64, int ms) {
                                              // Past the step's bound in what was given, the disk lets go.
                                              return (given += ms) > WriterRegistry::kEndStepMs + WriterRegistry::kEndStallMs
                                                         ? WriterRegistry::Came::Landed
                                                         : WriterRegistry::Came::Waiting;
                                          }});
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainWhileTheDiskHolds({})), QString());
        QVERIFY(given > WriterRegistry::kEndStepMs + WriterRegistry::kEndStallMs);
    }

    // The cycle goes on during the wait, a writer handed a write every
    // 300 ms that the disk takes 250 ms to write, and the disk answers the
    // program's own write in 200 ms: the restart waits for what was handed
    // over before that answer, and then goes on, within a few seconds.
    void aRestartComesWhileTheCycleKeepsHandingWrites()
    {
        DiskQueue queue("tst-busy", 1 << 20);
        queue.enrol(QStringLiteral("counter turns"));
        std::atomic<bool> feeding{true};
        std::thread cycle([&] {
            while (feeding) {
                queue.post(1, [] { QThread::msleep(250); }); // the disk's pace
                QThread::msleep(300);                         // the cycle's pace
            }
        });
        const auto stopFeeding = qScopeGuard([&] {
            feeding = false;
            cycle.join();
        });
        QTRY_VERIFY_WITH_TIMEOUT(queue.held() > 0, 10000);
        auto ended = std::make_shared<QSemaphore>();
        auto said = std::make_shared<QString>();
        std::thread restart([ended, said] {
            *said = WriterRegistry::describe(
                WriterRegistry::drainWhileTheDiskHolds([] { QThread::msleep(200); })); // the disk's answer
            ended->release();
        });
        const bool endedWhileFeeding = ended->tryAcquire(1, 20000);
        feeding = false;
        restart.join();
        QVERIFY2(endedWhileFeeding, "the restart's wait did not end while the cycle went on");
        QCOMPARE(*said, QString());
    }

    // A writer that leaves the registry (its end) while a restart's wait
    // without a bound is inside its wait does not wait for the disk: it
    // leaves while the disk still holds its write.
    void aWriterLeavesWhileARestartWaitsForIt()
    {
        auto gate = std::make_shared<WriteGate>();
        auto entered = std::make_shared<QSemaphore>();
        const auto heldWrite = [gate, entered](int ms) {
            entered->release();
            return gate->waitOpen(ms);
        };
        auto writer = std::make_shared<WriterRegistry::Enrolment>(WriterRegistry::Writer{
            QStringLiteral("settings write"), [] { return qint64(1); }, heldWrite, [] { return quint64(1); },
            [heldWrite](quint64, int ms) {
                return heldWrite(ms) ? WriterRegistry::Came::Landed : WriterRegistry::Came::Waiting;
            }});
        const auto openAtLast = qScopeGuard([gate] { gate->open(); });
        std::thread restart([] { WriterRegistry::drainWhileTheDiskHolds({}); });
        const auto joinAtLast = qScopeGuard([gate, &restart] {
            gate->open();
            restart.join();
        });
        QVERIFY(entered->tryAcquire(1, 10000));
        auto left = std::make_shared<QSemaphore>();
        std::thread([writer, left]() mutable {
            writer->reset();
            left->release();
        }).detach();
        writer.reset();
        QVERIFY2(left->tryAcquire(1, 20000), "the writer's leaving waited for the disk with the restart");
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

    // What a disk that refuses writes kept from the end or from a restart is
    // said on the error output too, though the log took its lines: the log
    // may be on that disk. In a child with its log in a folder of its own.
    void whatTheDiskKeptIsSaidOnTheErrorOutput_data()
    {
        QTest::addColumn<QString>("mode");
        QTest::addColumn<QByteArray>("said");
        QTest::newRow("the end") << "--end-logged-child" << QByteArray("end: not written, the disk still holds them: counters 2");
        QTest::newRow("a restart") << "--restart-refused-child"
                                   << QByteArray("reboot: not written, the disk still holds them: counter turns 2");
    }
    void whatTheDiskKeptIsSaidOnTheErrorOutput()
    {
        QFETCH(QString, mode);
        QFETCH(QByteArray, said);
        QTemporaryDir folder;
        QVERIFY(folder.isValid());
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.setWorkingDirectory(folder.path());
        child.start(QCoreApplication::applicationFilePath(), {mode, folder.path()});
        QVERIFY(child.waitForFinished(60000));
        const QByteArray told = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QVERIFY2(told.contains(said), told.constData());
        QVERIFY2(!QFileInfo::exists(folder.filePath(QStringLiteral(".disk-probe"))), "the probe was left behind");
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

namespace {
// The program's log, in the folder given, not on the error output.
void logInto(const QString& folder)
{
    LogManager_Config config;
    config.logFolder = folder + QStringLiteral("/log/");
    config.stdoutFolder = folder + QStringLiteral("/log_stdout/");
    config.copyToStderr = false;
    static LogManager log(config);
}

// A writer whose disk refuses its writes: each try comes back refused.
struct RefusedWriter
{
    RefusedWriter(const QString& name, qint64 held)
        : enrolment({name, [held] { return held; }, [](int) { return false; }, [] { return quint64(1); },
                     [](quint64, int) { return WriterRegistry::Came::Refused; }})
    {
    }
    WriterRegistry::Enrolment enrolment;
};
} // namespace

int main(int argc, char* argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--end-child") == 0) {
        static SaysWhenDestroyed said;
        QCoreApplication app(argc, argv);
        static StuckWriter writer(QStringLiteral("counters"), 2);
        ProgramEnd::finish(7);
    }
    if (argc == 3 && qstrcmp(argv[1], "--end-logged-child") == 0) {
        QCoreApplication app(argc, argv);
        logInto(QString::fromLocal8Bit(argv[2]));
        static RefusedWriter writer(QStringLiteral("counters"), 2);
        ProgramEnd::finish(0);
    }
    if (argc == 3 && qstrcmp(argv[1], "--restart-refused-child") == 0) {
        QCoreApplication app(argc, argv);
        logInto(QString::fromLocal8Bit(argv[2]));
        static RefusedWriter writer(QStringLiteral("counter turns"), 2);
        // Off the application's thread: waited for there.
        std::thread([] { ProgramEnd::afterWriters(QStringLiteral("reboot"), {}); }).join();
        LogWriter::drain(10000);
        ::_exit(0);
    }
    QCoreApplication app(argc, argv);
    TstWriterRegistry tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_writerregistry.moc"
