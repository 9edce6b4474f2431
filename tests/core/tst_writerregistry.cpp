// The one end of every writer: writers enrolled in the registry are waited
// for within one deadline for the whole end, and what they still hold then
// is named by writer; a queue stopped with writes behind a held one says so;
// a restart handed over runs its command only once the writers have landed
// what was handed over before; and the end of the process keeps its status,
// says what was not written and runs no destructor. The disk is stood in
// for by writes that wait until the test lets them go.

#include "diskqueue.h"
#include "programend.h"
#include "writegate.h"
#include "writerregistry.h"

#include <QProcess>
#include <QtTest>

#include <cstdio>
#include <mutex>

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
        QCOMPARE(counters.givenWaits().size(), 1);
        QCOMPARE(queue.held(), qint64(0));
    }

    // One deadline for the whole end: each later step gets what is left of
    // it, never a wait of its own; a new end starts afresh.
    void theEndHasOneDeadline()
    {
        StuckWriter writer(QStringLiteral("counters"), 1);
        WriterRegistry::drainAll();
        QTRY_VERIFY(WriterRegistry::endRemainingMs() < WriterRegistry::kEndDeadlineMs);
        WriterRegistry::drainAll();
        const QList<int> waits = writer.givenWaits();
        QCOMPARE(waits.size(), 2);
        QVERIFY2(waits.at(0) <= WriterRegistry::kEndDeadlineMs && waits.at(1) < WriterRegistry::kEndDeadlineMs,
                 qPrintable(QStringLiteral("%1 then %2").arg(waits.at(0)).arg(waits.at(1))));
        WriterRegistry::resetEndForTests();
        QCOMPARE(WriterRegistry::endRemainingMs(), WriterRegistry::kEndDeadlineMs);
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
