// Save mode's free space: the cycle (on the GUI thread here, as in the
// program) never measures the disk of the original pictures itself; their
// writer's thread does, and the cycle decides on the last value measured.
//
// The measurement goes through statvfs (QStorageInfo). This executable
// stands in front of the C library's statvfs64: it can hold a caller, as a
// disk that stalls holds it, or tell a free space of its choosing, and it
// notes the threads that called it. A call from the cycle's thread is not
// held (the test would hang with it): it is noted, and that fails the test.

#include "cyclesim.h"

#include "lanstr.h"
#include "originalpictures.h"

#include <QDir>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QtTest>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include <dlfcn.h>
#include <pthread.h>
#include <sys/statvfs.h>

namespace {

// What the stand-in does; guarded by its mutex.
struct StatvfsStandIn
{
    std::mutex mutex;
    std::condition_variable released;
    pthread_t cycleThread{};
    bool hold = false;              // callers off the cycle's thread wait until released
    unsigned long long freeBytes = 0; // told as the free space; 0: the disk's own
    int callsOnTheCycleThread = 0;
    int callsElsewhere = 0;
    std::string lastThreadName;     // of a call elsewhere
};

StatvfsStandIn& standIn()
{
    static StatvfsStandIn s;
    return s;
}

} // namespace

extern "C" int statvfs64(const char* path, struct statvfs64* buf) noexcept
{
    using Real = int (*)(const char*, struct statvfs64*);
    static const Real real = reinterpret_cast<Real>(dlsym(RTLD_NEXT, "statvfs64"));
    StatvfsStandIn& s = standIn();
    unsigned long long told = 0;
    {
        std::unique_lock<std::mutex> lock(s.mutex);
        if (pthread_equal(pthread_self(), s.cycleThread)) {
            ++s.callsOnTheCycleThread;
        } else {
            ++s.callsElsewhere;
            char name[16] = {};
            pthread_getname_np(pthread_self(), name, sizeof name);
            s.lastThreadName = name;
            s.released.wait(lock, [&s] { return !s.hold; });
        }
        told = s.freeBytes;
    }
    const int result = real(path, buf);
    if (result == 0 && told > 0) {
        buf->f_bavail = told / buf->f_frsize;
        buf->f_bfree = buf->f_bavail;
    }
    return result;
}

class TstSaveModeDisk : public QObject
{
    Q_OBJECT
    WizardPara m_para;
    WizardPara m_bak;
    QTemporaryDir m_dir;
    QString m_oldCwd;
    std::unique_ptr<CycleGlobalsScope> m_globals;

    // The rig's images measure as the program's do (through the writer).
    std::unique_ptr<CycleRig> makeRig()
    {
        m_para.CheckParamRange();
        std::unique_ptr<CycleRig> rig(new CycleRig(1, m_dir.filePath(QStringLiteral("cnt_net/workspace/count.ini"))));
        rig->images.freeFromTheWriter = true;
        rig->cycle->start();
        return rig;
    }
    // A mould cycle judges two detects: two pictures when saved.
    static constexpr int kPicturesPerCycle = 2;
    static void runCycle(CycleRig& rig)
    {
        rig.clock.advance(500);
        rig.io.setInput(1, 1);
        rig.clock.advance(200);
        rig.io.setInput(1, 0);
        rig.clock.advance(4000);
    }
    static void setHold(bool hold)
    {
        StatvfsStandIn& s = standIn();
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.hold = hold;
        }
        s.released.notify_all();
    }
    static void setFree(unsigned long long bytes)
    {
        std::lock_guard<std::mutex> lock(standIn().mutex);
        standIn().freeBytes = bytes;
    }
    template <typename T>
    static T read(T StatvfsStandIn::*field)
    {
        std::lock_guard<std::mutex> lock(standIn().mutex);
        return standIn().*field;
    }

private slots:
    void initTestCase()
    {
        fillLanStrTable();
        QVERIFY(m_dir.isValid());
        m_oldCwd = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        // The pictures' folder is there: its disk can be measured.
        QVERIFY(QDir().mkpath(QStringLiteral("originalimage")));
        std::lock_guard<std::mutex> lock(standIn().mutex);
        standIn().cycleThread = pthread_self();
    }
    void cleanupTestCase()
    {
        setHold(false);
        QDir::setCurrent(m_oldCwd);
    }
    void init()
    {
        m_para = WizardPara();
        m_para.isUse0 = 1;
        m_para.trigInDelay[0] = 10;
        m_para.trigInDelay[1] = 10;
        m_para.isSaveMode = 1;
        m_globals.reset(new CycleGlobalsScope(&m_para, &m_bak, 1));
    }
    void cleanup()
    {
        setHold(false);
        setFree(0);
        m_globals.reset();
    }

    // A measurement held (a disk that stalls holds statvfs) holds no cycle:
    // the cycles go on, each saving its picture on what was known before.
    void aHeldMeasurementHoldsNoCycle()
    {
        const int elsewhere = read(&StatvfsStandIn::callsElsewhere);
        setHold(true);
        auto rig = makeRig();
        for (int i = 0; i < 3; ++i)
            runCycle(*rig);
        QCOMPARE(read(&StatvfsStandIn::callsOnTheCycleThread), 0);
        QCOMPARE(rig->views[0]->originals, 3 * kPicturesPerCycle);
        // The writer's thread is the one held.
        QTRY_VERIFY_WITH_TIMEOUT(read(&StatvfsStandIn::callsElsewhere) > elsewhere, 10000);
        QCOMPARE(QString::fromStdString(read(&StatvfsStandIn::lastThreadName)), QStringLiteral("original-pictur"));
        setHold(false);
    }

    // The cycle decides on what the writer's thread measured: a nearly full
    // disk stops the pictures (said once), room again brings them back.
    void theDecisionIsTheWritersMeasurement()
    {
        auto rig = makeRig();
        setFree(1000);
        // Until the writer has measured the nearly full disk, pictures go on.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("little free disk space"));
        int cycles = 0;
        QTRY_VERIFY_WITH_TIMEOUT((runCycle(*rig), ++cycles, rig->views[0]->originals < cycles * kPicturesPerCycle),
                                 10000);
        const int saved = rig->views[0]->originals;
        runCycle(*rig);
        runCycle(*rig);
        QCOMPARE(rig->views[0]->originals, saved);

        setFree(4ULL << 30);
        QTRY_VERIFY_WITH_TIMEOUT((runCycle(*rig), rig->views[0]->originals > saved), 10000);
        QCOMPARE(read(&StatvfsStandIn::callsOnTheCycleThread), 0);
    }

    // However often the cycle asks while the writer is held, what waits for
    // it is one measurement, not one per cycle.
    void askingWhileHeldQueuesOneMeasurement()
    {
        OriginalPictures& pictures = OriginalPictures::instance();
        // What earlier cases asked for is measured first.
        std::atomic<bool> caughtUp{false};
        QVERIFY(pictures.post(0, [&caughtUp] { caughtUp = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(caughtUp.load(), 10000);
        setHold(true);
        const int before = read(&StatvfsStandIn::callsElsewhere);
        const qint64 known = pictures.freeBytes(QStringLiteral("originalimage"));
        QTRY_VERIFY_WITH_TIMEOUT(read(&StatvfsStandIn::callsElsewhere) == before + 1, 10000);
        for (int i = 0; i < 100; ++i)
            QCOMPARE(pictures.freeBytes(QStringLiteral("originalimage")), known);
        setFree(123456789ULL * 4096);
        setHold(false);
        // The one in hand, then the one asked for meanwhile, which tells the new value.
        QTRY_COMPARE_WITH_TIMEOUT(pictures.freeBytes(QStringLiteral("originalimage")), qint64(123456789ULL * 4096),
                                  10000);
        caughtUp = false;
        QVERIFY(pictures.post(0, [&caughtUp] { caughtUp = true; }));
        QTRY_VERIFY_WITH_TIMEOUT(caughtUp.load(), 10000);
        // The one held, the one asked for meanwhile, and those the checks
        // just above asked for, one at a time: not one for each of the 100
        // asks made while it was held.
        const int measured = read(&StatvfsStandIn::callsElsewhere) - before;
        QVERIFY2(measured >= 2 && measured < 100, qPrintable(QString::number(measured)));
    }
};

QTEST_GUILESS_MAIN(TstSaveModeDisk)
#include "tst_savemodedisk.moc"
