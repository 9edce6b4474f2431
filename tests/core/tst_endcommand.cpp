// The device's restart after the writers: nothing outside hurries a
// restart the program carries out itself, so it waits for a write that the
// disk holds however long (the disks' caches going out, a `sync` that ends,
// tell nothing of it), the screen saying what it waits for once the wait
// is more than a moment; the disks' caches go out first where asked, and a sync that the disk holds
// holds neither the GUI thread nor the restart past its bound; a restart
// whose command fails or is killed is tried again once the writers have
// landed what they hold, and one that keeps failing ends the program as it
// would have. `sync` and `reboot` are stood in for by scripts first on PATH
// that note their runs in a file; `sync` waits until the test lets it end
// (the disk held), `reboot` fails as the test tells it. The disk's writers
// are stood in for by writes that wait until the test lands them.

#include "commandrunner.h"
#include "diskqueue.h"
#include "noticesseen.h"
#include "shutdown.h"
#include "testmain.h"
#include "userprompt.h"
#include "writegate.h"
#include "writerregistry.h"

#include <QProcess>

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QScopeGuard>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>

#include <condition_variable>
#include <mutex>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

// Whether a thread of this process waits in the open of a pipe that nobody
// reads (the kernel's place for it).
bool aThreadWaitsToOpenAPipe()
{
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile wchan(QStringLiteral("/proc/self/task/%1/wchan").arg(tid));
        if (wchan.open(QIODevice::ReadOnly) && wchan.readAll().trimmed() == "wait_for_partner")
            return true;
    }
    return false;
}

bool writeScript(const QString& path, const QByteArray& body)
{
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly) || f.write("#!/bin/sh\n" + body) < 0)
        return false;
    f.close();
    return f.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
}

// How the reboot stand-in fails: its first run only ("killed-once",
// "fails-once"), once the test lets it (the file below is there), or every
// run ("fails"); it succeeds otherwise.
const char* const kModeFile = "reboot-mode";
const char* const kMayFailFile = "reboot-may-fail";

// A writer whose write the disk holds until the test lands it; the waits
// the end gave it are counted.
class HeldWriter
{
public:
    HeldWriter()
        : m_enrolment({QStringLiteral("test writes"),
                       [this] {
                           std::lock_guard<std::mutex> lock(m_mutex);
                           return m_held;
                       },
                       [this](int ms) { return drain(ms); },
                       [this] {
                           std::lock_guard<std::mutex> lock(m_mutex);
                           return m_handed;
                       },
                       [this](quint64 ticket, int ms) {
                           return drainTo(ticket, ms) ? WriterRegistry::Came::Landed : WriterRegistry::Came::Waiting;
                       }})
    {
    }
    // Landed first: an end that waits for it lets it go.
    ~HeldWriter()
    {
        land();
        m_enrolment.reset();
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = 1;
        ++m_handed;
    }
    void land()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = 0;
        m_landed = m_handed;
        m_changed.notify_all();
    }
    int waits()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_waits;
    }

private:
    bool drain(int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waits;
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_held == 0; });
    }
    bool drainTo(quint64 ticket, int ms)
    {
        std::unique_lock<std::mutex> lock(m_mutex);
        ++m_waits;
        return m_changed.wait_for(lock, std::chrono::milliseconds(ms), [this, ticket] { return m_landed >= ticket; });
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    qint64 m_held = 0;
    quint64 m_handed = 0;
    quint64 m_landed = 0;
    int m_waits = 0;
    WriterRegistry::Enrolment m_enrolment;
};

} // namespace

class TstEndCommand : public QObject
{
    Q_OBJECT
    QTemporaryDir m_dir;
    QByteArray m_path;
    NoticesSeen m_prompt{false};

    QString ranFile() const { return m_dir.filePath(QStringLiteral("ran")); }
    QString gateFile() const { return m_dir.filePath(QStringLiteral("sync-may-end")); }
    bool touch(const QString& path, const QByteArray& text = QByteArray()) const
    {
        QFile f(path);
        return f.open(QIODevice::WriteOnly) && f.write(text) == text.size();
    }
    QStringList ran() const
    {
        QFile f(ranFile());
        if (!f.open(QIODevice::ReadOnly))
            return {};
        return QString::fromUtf8(f.readAll()).split(QLatin1Char('\n'), Qt::SkipEmptyParts);
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        const QByteArray ran = m_dir.filePath(QStringLiteral("ran")).toUtf8();
        const QByteArray gate = m_dir.filePath(QStringLiteral("sync-may-end")).toUtf8();
        QVERIFY(writeScript(m_dir.filePath(QStringLiteral("sync")),
                            "echo sync-begins >> '" + ran + "'\nwhile [ ! -e '" + gate + "' ]; do sleep 0.05; done\n"
                                "echo sync-ends >> '" + ran + "'\n"));
        const QByteArray dir = m_dir.path().toUtf8();
        QVERIFY(writeScript(m_dir.filePath(QStringLiteral("reboot")),
                            "cd '" + dir + "'\nmode=\"$(cat " + kModeFile + " 2>/dev/null)\"\n"
                            "if [ ! -e tried ]; then\n  : >tried\n  case \"$mode\" in\n"
                            "    killed-once) echo reboot-killed >>ran; until [ -e " + kMayFailFile + " ]; do sleep 0.05; done\n"
                            "      kill -9 $$ ;;\n"
                            "    fails-once) echo reboot-failed >>ran; until [ -e " + kMayFailFile + " ]; do sleep 0.05; done\n"
                            "      exit 1 ;;\n  esac\nfi\n"
                            "if [ \"$mode\" = fails ]; then echo reboot-failed >>ran; exit 1; fi\n"
                            "echo reboot >>ran\n"));
        m_path = qgetenv("PATH");
        qputenv("PATH", m_dir.path().toUtf8() + ':' + m_path);
        CommandRunner::setInstance(nullptr); // the real runner, on the scripts above
        UserPrompt::setInstance(&m_prompt);
    }
    void cleanupTestCase()
    {
        UserPrompt::setInstance(nullptr);
        qputenv("PATH", m_path);
    }
    void init()
    {
        // A restart of the test before is over once its command's end has
        // been taken.
        QTRY_VERIFY_WITH_TIMEOUT(!endOnItsWay({QStringLiteral("reboot")}), 20000);
        WriterRegistry::resetEndForTests();
        for (const QString& name : {ranFile(), gateFile(), m_dir.filePath(kModeFile), m_dir.filePath(kMayFailFile),
                                    m_dir.filePath("tried")})
            QFile::remove(name);
        m_prompt.clear();
    }

    // While the sync waits for its disk, the GUI thread goes on (its timers
    // tick), and the restart comes only once the sync has ended.
    void theRestartWaitsForTheSyncOffTheGuiThread()
    {
        endWithCommand({QStringLiteral("reboot")}, true);
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{"sync-begins"}, 20000);
        int ticks = 0;
        QTimer tick;
        connect(&tick, &QTimer::timeout, this, [&ticks] { ++ticks; });
        tick.start(10);
        QTRY_VERIFY_WITH_TIMEOUT(ticks >= 5, 10000);
        QCOMPARE(ran(), QStringList{"sync-begins"});
        QFile gate(gateFile());
        QVERIFY(gate.open(QIODevice::WriteOnly));
        gate.close();
        QTRY_COMPARE_WITH_TIMEOUT(ran(), (QStringList{"sync-begins", "sync-ends", "reboot"}), 20000);
    }

    // Without the sync, the command alone.
    void aCommandWithoutSyncRunsAlone()
    {
        endWithCommand({QStringLiteral("reboot")});
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{"reboot"}, 20000);
    }

    // A write that the disk holds holds the restart for as long as it does,
    // past every bound of the end's steps, though the disks' caches go out
    // (a sync that ends at once); the screen says what the restart waits
    // for as soon as the wait is more than a moment, and the command comes once the write has landed.
    void aRestartWaitsForAWriteTheDiskHoldsThoughSyncEnds()
    {
        QVERIFY(touch(gateFile())); // every sync ends at once
        auto gate = std::make_shared<WriteGate>();
        const auto landAtLast = qScopeGuard([gate] { gate->open(); });
        DiskQueue queue("tst-held", 1000);
        queue.enrol(QStringLiteral("counter turns"));
        QVERIFY(queue.post(1, [gate] { gate->hold(); }));
        QVERIFY(gate->waitEntered(10000));
        endWithCommand({QStringLiteral("reboot")}, true);
        // Not run while the write is held, longer than any step of the end
        // waits for a disk.
        QVERIFY2(!QTest::qWaitFor([this] { return !ran().isEmpty(); }, WriterRegistry::kEndStepMs + 2000),
                 qPrintable("ran while the disk held a write: " + ran().join(' ')));
        QCOMPARE(m_prompt.notices().size(), 1);
        QVERIFY2(m_prompt.notices().first().contains(QString::fromUtf8("重启正在等待存储设备")),
                 qPrintable(m_prompt.notices().first()));
        gate->open();
        QTRY_COMPARE_WITH_TIMEOUT(ran(), (QStringList{"sync-begins", "sync-ends", "reboot"}), 20000);
        QCOMPARE(queue.held(), qint64(0));
        QCOMPARE(m_prompt.notices().size(), 1);
    }

    // No writer holds a write, yet the install folder's disk holds every
    // write: the restart waits until the disk answers a write of the
    // program's own (here a pipe that nobody reads holds it), and goes on
    // once it has, the write gone again.
    void aRestartWaitsForTheDisksAnswerToAWriteOfItsOwn()
    {
        const QString before = QDir::currentPath();
        QVERIFY(QDir::setCurrent(m_dir.path()));
        const auto back = qScopeGuard([before] { QDir::setCurrent(before); });
        QVERIFY(::mkfifo(".disk-probe", 0600) == 0);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^reboot: the install folder's disk refused a write of "
                                                               "the program's own")));
        endWithCommand({QStringLiteral("reboot")});
        QTRY_VERIFY_WITH_TIMEOUT(aThreadWaitsToOpenAPipe() || !ran().isEmpty(), 20000);
        QVERIFY2(ran().isEmpty(), qPrintable("ran before the disk answered: " + ran().join(' ')));
        const int reader = ::open(".disk-probe", O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        QVERIFY(reader >= 0);
        const auto closeReader = qScopeGuard([reader] { ::close(reader); });
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{"reboot"}, 20000);
        QVERIFY(!QFileInfo::exists(QStringLiteral(".disk-probe")) && !QFileInfo(QStringLiteral(".disk-probe")).isSymLink());
    }

    // A restart whose command fails or is killed (a disk that holds what the
    // command writes holds it past its bound) is tried again once the disk
    // takes writes: not while a writer's write is held, however soon a sync
    // ends, the screen saying what the restart waits for meanwhile.
    void aFailedRestartIsTriedAgainOnceTheWritesLand_data()
    {
        QTest::addColumn<QByteArray>("mode");
        QTest::addColumn<QString>("failed");
        QTest::newRow("killed") << QByteArray("killed-once") << QStringLiteral("reboot-killed");
        QTest::newRow("failed") << QByteArray("fails-once") << QStringLiteral("reboot-failed");
    }
    void aFailedRestartIsTriedAgainOnceTheWritesLand()
    {
        QFETCH(QByteArray, mode);
        QFETCH(QString, failed);
        QVERIFY(touch(m_dir.filePath(kModeFile), mode));
        QVERIFY(touch(gateFile())); // every sync ends at once
        HeldWriter writer;
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^reboot: the command (was killed|ended with status 1).*; "
                                                               "tried again once the disk takes writes$")));
        endWithCommand({QStringLiteral("reboot")});
        // The disk holds a write as the command fails.
        QTRY_COMPARE_WITH_TIMEOUT(ran(), QStringList{failed}, 20000);
        // A first wait that a busy machine made long was told before the try.
        const int toldBefore = m_prompt.notices().size();
        writer.hold();
        QVERIFY(touch(m_dir.filePath(kMayFailFile)));
        QTRY_COMPARE_WITH_TIMEOUT(m_prompt.notices().size(), toldBefore + 1, 10000);
        QVERIFY2(m_prompt.notices().last().contains(QString::fromUtf8("重启正在等待存储设备")),
                 qPrintable(m_prompt.notices().last()));
        // Not again while the write is held: the restart waits for it.
        QTRY_VERIFY2_WITH_TIMEOUT(writer.waits() > 0, qPrintable("not waiting for the writer; ran: " + ran().join(' ')),
                                  20000);
        QCOMPARE(ran(), QStringList{failed});
        writer.land();
        QTRY_COMPARE_WITH_TIMEOUT(ran(), (QStringList{failed, "reboot"}), 20000);
        QCOMPARE(m_prompt.notices().size(), toldBefore + 1);
    }

    // A command that keeps failing with the disk taking writes: the program
    // ends as the restart would have ended it, and says so. In a child: the
    // end is real.
    void aRestartThatKeepsFailingEndsTheProgram()
    {
        QVERIFY(touch(m_dir.filePath(kModeFile), "fails"));
        QVERIFY(touch(gateFile()));
        QProcess child;
        child.setProcessChannelMode(QProcess::SeparateChannels);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--keeps-failing-child"), m_dir.path()});
        QVERIFY(child.waitForFinished(120000));
        const QByteArray said = child.readAllStandardError();
        QCOMPARE(child.exitStatus(), QProcess::NormalExit);
        QCOMPARE(child.exitCode(), 0);
        QCOMPARE(ran().count(QStringLiteral("reboot-failed")), 3);
        QVERIFY2(!ran().contains(QStringLiteral("reboot")), qPrintable(ran().join(' ')));
        QVERIFY2(said.contains("the program ends as the command would have ended it"), said.constData());
        QVERIFY2(said.contains("tried again once the disk takes writes"), said.constData());
    }
};

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--keeps-failing-child") == 0) {
        // The scripts first, before the stand-ins every test puts first.
        qputenv("PATH", QByteArray(argv[2]) + ':' + qgetenv("PATH"));
        CommandRunner::setInstance(nullptr);
        endWithCommand({QStringLiteral("reboot")});
        return app.exec() == 0 ? 3 : 4; // the end does not come back here
    }
    TstEndCommand tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return TestMain::exec(&tc, argc, argv);
}
#include "tst_endcommand.moc"
