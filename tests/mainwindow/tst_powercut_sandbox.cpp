// What a power cut leaves: the whole program in the sandbox, set up as the
// run command sets it up (simulated cameras, demonstration settings, Modbus,
// the HTTP API) on a virtual display, driven through 50 mould cycles by the
// board simulator, a part in five failing, and killed (SIGKILL) at random
// moments: some while a failed part's alarm waits for the operator, the
// others at a random time after a mould opening (while the parts are judged,
// counted and written). After every kill the production counters
// ("count.ini") and the day's statistics ("ResStatistics.db") hold the same
// counts, counts the HTTP API reported since the stores had last caught up
// (or later ones it had no time to report), and the program started again
// reports them. While an alarm waits, "count.ini" holds the failure the API
// reports, and the failed part's NG picture is in its folder.
//
// Then the program is killed the very moment a count is first shown outside:
// a new cycle in the HTTP API, a new cycle in Modbus register 50, a failure
// of detect 2 in the API. Whatever was shown is on the disk after the kill,
// and every failure kept has its NG picture.
//
// The random moments come from a seed printed at the start; set
// CORVANE_POWERCUT_SEED to run the same moments again.

#include "atomicfile.h"
#include "boardsim.h"
#include "corvanesandbox.h"
#include "daystartaway.h"
#include "initext.h"
#include "modbusreader.h"
#include "rawhttp.h"
#include "sqlitetool.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QRandomGenerator>
#include <QtTest>

#include <algorithm>
#include <csignal>

namespace {

const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
constexpr int kCameras = 2;

// The counts as the API shows them: detects judged and failed per camera,
// cycles judged (the largest per camera) and cycles with a failure.
struct Reported
{
    QVector<int> judged, failed;
    int cycles = -1, failedCycles = -1;

    bool operator==(const Reported& o) const
    {
        return judged == o.judged && failed == o.failed && cycles == o.cycles && failedCycles == o.failedCycles;
    }
    bool operator!=(const Reported& o) const { return !(*this == o); }
    // Every count at least the other's: counted later.
    bool atLeast(const Reported& o) const
    {
        for (int c = 0; c < kCameras; ++c)
            if (judged.value(c) < o.judged.value(c) || failed.value(c) < o.failed.value(c))
                return false;
        return cycles >= o.cycles && failedCycles >= o.failedCycles;
    }
    QString text() const
    {
        QStringList j, f;
        for (int c = 0; c < kCameras; ++c) {
            j << QString::number(judged.value(c, -1));
            f << QString::number(failed.value(c, -1));
        }
        return QStringLiteral("detects %1 failed %2, cycles %3 failed %4")
            .arg(j.join('/'), f.join('/'))
            .arg(cycles)
            .arg(failedCycles);
    }
};

// The whole of a store's counts: per camera detects and cycles, judged and
// failed, and the two machine-wide failure counts.
struct Stored
{
    QVector<int> judged, failed, cycles, failedCycles;
    int failedDetects = -1, failedWholeCycles = -1;
    bool valid = false;

    bool operator==(const Stored& o) const
    {
        return valid && o.valid && judged == o.judged && failed == o.failed && cycles == o.cycles
               && failedCycles == o.failedCycles && failedDetects == o.failedDetects
               && failedWholeCycles == o.failedWholeCycles;
    }
    Reported reported() const
    {
        Reported r;
        r.judged = judged;
        r.failed = failed;
        r.cycles = *std::max_element(cycles.begin(), cycles.end());
        r.failedCycles = failedWholeCycles;
        return r;
    }
    QString text() const
    {
        if (!valid)
            return QStringLiteral("(unreadable)");
        auto list = [](const QVector<int>& v) {
            QStringList l;
            for (int n : v)
                l << QString::number(n);
            return l.join('/');
        };
        return QStringLiteral("detects %1 failed %2, cycles %3 failed %4, failed detects %5, failed cycles %6")
            .arg(list(judged), list(failed), list(cycles), list(failedCycles))
            .arg(failedDetects)
            .arg(failedWholeCycles);
    }
};

QVector<int> firstOf(const QStringList& l)
{
    QVector<int> v;
    for (int c = 0; c < kCameras; ++c)
        v << l.value(c).trimmed().toInt();
    return v;
}

// A missing file holds zeros, as the program reads it. Read anew each time:
// QSettings would keep what it read of the file while its size and time stamp
// look the same, and two turns may replace it within one tick of the clock.
Stored countFile(const QString& path)
{
    Stored s;
    QVariantMap ini;
    s.valid = IniText::read(path, &ini) != AtomicFile::ReadState::Unreadable;
    s.judged = firstOf(ini.value("list_allnum").toStringList());
    s.failed = firstOf(ini.value("list_failnum").toStringList());
    s.cycles = firstOf(ini.value("list_allcyclenum").toStringList());
    s.failedCycles = firstOf(ini.value("list_failcyclenum").toStringList());
    s.failedDetects = ini.value("gSyncNGNum").toInt();
    s.failedWholeCycles = ini.value("gSyncNGcycleNum").toInt();
    return s;
}

int sum(const QJsonValue& hours)
{
    int n = 0;
    for (const QJsonValue& v : hours.toArray())
        n += v.toInt();
    return n;
}

// The running day of the statistics, read with the sqlite3 tool (zeros
// while the file holds no day yet): per camera
// its detect rows and its whole-cycle row; the all-camera block's detect
// rows and whole-cycle row give the machine-wide failures.
Stored dayFile(const QString& path)
{
    QProcess p;
    sqlitetool::start(p, {"-readonly", path, "select value1 from resstatistics where name='statisticsjson'"});
    p.waitForFinished(30000);
    const QJsonObject day = QJsonDocument::fromJson(p.readAllStandardOutput()).object();
    Stored s;
    s.judged = s.failed = s.cycles = s.failedCycles = QVector<int>(kCameras, 0);
    s.failedDetects = s.failedWholeCycles = 0;
    // The template's running file holds no day yet: zeros.
    s.valid = p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && day.isEmpty();
    for (const QJsonValue& g : day.value("groups").toArray())
        for (const QJsonValue& cam : g.toObject().value("datas").toArray()) {
            const int c = cam.toObject().value("cameraID").toInt(-2);
            for (const QJsonValue& rowValue : cam.toObject().value("data").toArray()) {
                const QJsonObject row = rowValue.toObject();
                const int ok = sum(row.value("OK")), ng = sum(row.value("NG"));
                const bool wholeCycle = row.value("detectID").toInt() == -1;
                if (c == -1) {
                    (wholeCycle ? s.failedWholeCycles : s.failedDetects) += ng;
                } else if (c >= 0 && c < kCameras) {
                    (wholeCycle ? s.cycles : s.judged)[c] += ok + ng;
                    (wholeCycle ? s.failedCycles : s.failed)[c] += ng;
                }
            }
            s.valid = true;
        }
    return s;
}

} // namespace

class TstPowerCutSandbox : public QObject
{
    Q_OBJECT
    QProcess xvfb;
    const QString display = QStringLiteral(":43");
    boardsim::Board board;
    std::unique_ptr<TestInstallFolder> inst;
    QProcess proc;
    QRandomGenerator rng;
    QList<Reported> reports; // what the API reported since the last start, in order
    bool defectShown = false;
    int kills = 0, alarmKills = 0, journalsLeft = 0, alarms = 0;
    QStringList steps; // what the test did, for the failure messages
    bool alarmWaits = false; // at the last report

    ModbusReader modbus{502, 5};

    static Reported reportedIn(const QJsonObject& r)
    {
        Reported rep;
        for (int c = 0; c < kCameras; ++c) {
            rep.judged << r.value("detect_all_detail").toArray().at(c).toInt(-1);
            rep.failed << r.value("detect_ng_detail").toArray().at(c).toInt(-1);
        }
        rep.cycles = r.value("detect_all").toInt(-1);
        rep.failedCycles = r.value("detect_ng").toInt(-1);
        return rep;
    }
    QJsonObject api()
    {
        QProcess p;
        p.start("curl", {"-s", "-m", "20", "-H", "Content-Type: application/json", "--data-binary", "{}",
                         "http://127.0.0.1:10100/v18/http/get_product_infos"});
        p.waitForFinished(30000);
        return QJsonDocument::fromJson(p.readAllStandardOutput()).object().value("result").toObject();
    }
    // One report of the API, kept; false when it did not answer.
    bool poll(bool* alarm = nullptr)
    {
        const QJsonObject r = api();
        if (!r.contains("detect_all"))
            return false;
        reports << reportedIn(r);
        alarmWaits = r.value("run_status").toInt(1) == 0;
        if (alarm)
            *alarm = alarmWaits;
        return true;
    }
    QString countPath() const { return inst->filePath("cnt_net/workspace/count.ini"); }
    // Camera 1's NG pictures of every detect, each folder's oldest first.
    QFileInfoList ngPictureFiles() const
    {
        QFileInfoList files;
        for (int d = 1; d <= 8; ++d)
            files += QDir(inst->filePath(QStringLiteral("alarmimage/camera1/detect%1/NG").arg(d)))
                         .entryInfoList({"*.jpg"}, QDir::Files, QDir::Time | QDir::Reversed);
        return files;
    }
    int ngPictures() const { return ngPictureFiles().size(); }
    // A picture is named by the second it is written in, so one written in the
    // second of the newest picture of its folder takes that file. The plant's
    // mould openings and doors are seconds apart; the test's need not be: it
    // opens the next after the newest picture's second.
    bool waitPastNewestPicture() const
    {
        qint64 newest = -1;
        for (const QFileInfo& f : ngPictureFiles())
            newest = std::max(newest, f.lastModified().toSecsSinceEpoch());
        return QTest::qWaitFor([&] { return QDateTime::currentSecsSinceEpoch() > newest; }, 5000);
    }
    QString dayPath() const { return inst->filePath("ResStatistics.db"); }
    // Camera 1's NG pictures with their times, for the failure messages.
    QString ngFiles() const
    {
        QStringList files;
        for (const QFileInfo& f : ngPictureFiles())
            files << QStringLiteral("%1/%2 (%3)")
                         .arg(f.absolutePath().section('/', -2, -2),
                              f.fileName(), f.lastModified().toString(QStringLiteral("hh:mm:ss.zzz")));
        return files.isEmpty() ? QStringLiteral("none") : files.join(QStringLiteral(", "));
    }
    QString lastSteps() const { return steps.mid(steps.size() - 6).join(QStringLiteral("; ")); }

    // The API asked straight on the socket, one request a connection, with
    // no process started in between: a report is seen within a millisecond
    // or two of the program making it.
    bool quickApi(Reported* shown, int* detectStatus)
    {
        static const QByteArray request = "POST /v18/http/get_product_infos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\n{}";
        const rawhttp::Response r = rawhttp::exchange(10100, request, 5000);
        const QJsonObject result = QJsonDocument::fromJson(r.body).object().value("result").toObject();
        if (!result.contains("detect_all"))
            return false;
        *shown = reportedIn(result);
        *detectStatus = result.value("detect_status").toInt(-1);
        return true;
    }
    // Registers 50 and 51, the cycles judged, as a Modbus client reads them;
    // -1 while the server does not answer.
    qint64 modbusCycles()
    {
        const QVector<quint16> v = modbus.read(50, 2);
        return v.size() == 2 ? (qint64(v[0]) << 16) | v[1] : -1;
    }
    // Camera 1's NG pictures of a detect (from 1) written since a moment.
    int ngPicturesSince(int detect, const QDateTime& since) const
    {
        int n = 0;
        const QDir dir(inst->filePath(QStringLiteral("alarmimage/camera1/detect%1/NG").arg(detect)));
        for (const QFileInfo& f : dir.entryInfoList({"*.jpg"}, QDir::Files))
            n += f.lastModified() >= since ? 1 : 0;
        return n;
    }
    // Camera 1's areas of the two detects one above the other on the plate
    // (image rows 60 to 200 and 280 to 420), so that a dark blob low on the
    // plate fails detect 2 alone. In screen coordinates of a 1920x1080
    // screen, as the demonstration settings give them.
    bool splitAreasOfCameraOne()
    {
        auto area = [](int detect, int top) {
            return QJsonObject{{"detect_index", detect}, {"roi_index", 0}, {"roi_type", "rect"}, {"func_type_id", 4},
                               {"roi_infos", QJsonArray{885, top, 150, 315}}, {"func_params", QJsonArray{40, 0, 100, 0}}};
        };
        const QByteArray rois =
            QJsonDocument(QJsonObject{{"rois", QJsonArray{area(0, 135), area(1, 630)}}}).toJson(QJsonDocument::Compact);
        QProcess p;
        sqlitetool::start(p, {inst->filePath("PARAM.db"),
                              QStringLiteral("UPDATE cameraparam SET value = '%1' WHERE name = 'camera0'")
                                  .arg(QString::fromUtf8(rois))});
        p.waitForFinished(30000);
        return p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
    }

    // y: the image row of the dark blob of a failing part.
    bool simcam(bool defect, int y = 240)
    {
        const QString frames = QStringLiteral("{\"generator\":{\"seed\":1,\"motion\":3,\"period\":60,\"noise\":2%1}}")
                                   .arg(defect ? QStringLiteral(",\"defects\":[{\"x\":320,\"y\":%1,\"r\":16,\"value\":0}]").arg(y)
                                               : QString());
        QProcess p;
        p.start(kBuild + "/bin/simcamctl", {"-d", inst->filePath("Plugins/Cameras"), "frame", "SIMV0001", frames});
        p.waitForFinished(30000);
        defectShown = defect;
        return p.exitCode() == 0;
    }
    QString displayGone() const
    {
        return xvfb.state() == QProcess::Running ? QString() : QStringLiteral("; the virtual display has ended");
    }
    // The program on the virtual display: the demonstration areas are laid
    // out for a 1920x1080 screen.
    bool start()
    {
        reports.clear();
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setStandardOutputFile(QProcess::nullDevice());
        return CorvaneSandbox::startProgram(*inst, proc, {}, 90000, display)
               && proc.state() == QProcess::Running && CorvaneSandbox::waitForPort(10100, 30000)
               && QTest::qWaitFor([this] { return poll(); }, 30000);
    }
    void kill()
    {
        const qint64 pid = proc.processId();
        QVERIFY(proc.state() == QProcess::Running && pid > 0);
        ::kill(static_cast<pid_t>(pid), SIGKILL);
        QVERIFY(proc.waitForFinished(30000));
        ++kills;
    }
    // A mould opening; true once a cycle ended (after a cleared alarm, the one
    // the alarm stopped) or an alarm waits.
    bool cycle(bool* alarm)
    {
        const Reported before = reports.last();
        if (!waitPastNewestPicture())
            return false;
        board.pulseInput(0, 300);
        return QTest::qWaitFor(
            [&] {
                if (!poll(alarm))
                    return false;
                const Reported& now = reports.last();
                return *alarm ? now.judged.value(0) > before.judged.value(0) : now.cycles > before.cycles;
            },
            30000);
    }
    // The safe door re-checks the alarm; the camera may still show the bad
    // part for a moment, so the door is opened again until it clears. The
    // cycle the alarm stopped then goes on by itself (its next detect judges
    // the part now shown, after its delay): that is waited for too, or the
    // next mould opening would come in its countdown, and the next part
    // shown would be judged by it. So are the clearing's pictures (the stamp
    // over the alarm's file and the good part's picture beside it in the NG
    // folder), which would otherwise pass for a later alarm's.
    // cyclesBefore: the cycles counted before the alarm's mould opening;
    // picturesAtAlarm: the NG pictures while the alarm waited.
    bool clearAlarm(int cyclesBefore, int picturesAtAlarm)
    {
        if (!simcam(false))
            return false;
        bool alarm = true;
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < 60000) {
            if (!waitPastNewestPicture())
                return false;
            board.pulseInput(1, 300);
            if (!QTest::qWaitFor([&] { return poll(&alarm) && !alarm; }, 2000))
                continue;
            if (!QTest::qWaitFor([&] { return poll(&alarm) && (alarm || reports.last().cycles > cyclesBefore); },
                                 30000))
                return false;
            if (!alarm)
                return QTest::qWaitFor([&] { return ngPictures() > picturesAtAlarm; }, 30000);
            // The stopped cycle's next detect still judged the bad part.
            picturesAtAlarm = ngPictures();
        }
        return false;
    }
    // The stores after the kill, before the program starts again: a
    // disagreement is allowed only where a journal waits for the next start.
    void checkKilledStores(const QString& when)
    {
        const Stored counters = countFile(countPath());
        const Stored day = dayFile(dayPath());
        if (!(counters == day)) {
            QVERIFY2(QFile::exists(countPath() + ".journal"),
                     qPrintable(when + ": counters " + counters.text() + " / statistics " + day.text()));
            ++journalsLeft;
        }
    }
    // The stores caught up with the API: "count.ini" holds what it reports,
    // and the day's statistics hold the same. The program may still be
    // counting (the detect an alarm stopped follows its clearing by itself),
    // so the three are read until they hold still together.
    void waitForStores(const QString& when)
    {
        Stored counters, day;
        const bool caughtUp = QTest::qWaitFor(
            [&] {
                if (!poll())
                    return false;
                counters = countFile(countPath());
                day = dayFile(dayPath());
                return counters == day && counters == countFile(countPath())
                       && counters.reported() == reports.last() && poll() && counters.reported() == reports.last();
            },
            30000);
        QVERIFY2(caughtUp, qPrintable(when + ": counters " + counters.text() + " / statistics " + day.text()
                                      + " / the API reports " + reports.last().text()));
    }
    // After the start: statistics == counters == what the restarted API
    // reports, and those are counts the API reported before the kill: its
    // last report (strict), or any since the stores had last caught up
    // (from), or later ones it had no time to report.
    void checkRestarted(const QList<Reported>& before, int from, bool strict, const QString& when)
    {
        Reported stored;
        restartedStores(when, &stored);
        if (QTest::currentTestFailed())
            return;
        const Reported& last = before.last();
        const bool reported = before.mid(from).contains(stored);
        QVERIFY2(stored == last || (!strict && (reported || stored.atLeast(last))),
                 qPrintable(when + ": stored " + stored.text() + ", the API last reported " + last.text()
                            + ", when the stores had caught up " + before.value(from).text()));
    }
    // The stores after the start: the counters and the statistics agree, no
    // journal is left, and the restarted API reports them; *kept: their counts.
    void restartedStores(const QString& when, Reported* kept)
    {
        const Stored counters = countFile(countPath());
        const Stored day = dayFile(dayPath());
        QVERIFY2(counters == day, qPrintable(when + ": counters " + counters.text() + " / statistics " + day.text()));
        QVERIFY(!QFile::exists(countPath() + ".journal"));
        *kept = counters.reported();
        QCOMPARE(reports.last().text(), kept->text());
    }
    // Kills the program, checks the stores and starts it again, its cameras
    // showing good parts.
    void killAndRestart(int caughtUp, bool strict, const QString& when)
    {
        const QList<Reported> before = reports;
        kill();
        checkKilledStores(when);
        QVERIFY2(start(), qPrintable(when + ": the program did not start again" + displayGone()));
        checkRestarted(before, caughtUp, strict, when);
        QVERIFY(simcam(false));
    }
    // Polls the API for ms: the kill then comes at that moment.
    void pollFor(int ms)
    {
        QElapsedTimer t;
        t.start();
        while (t.elapsed() < ms)
            poll();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        const quint32 seed = qEnvironmentVariableIsSet("CORVANE_POWERCUT_SEED")
                                 ? qEnvironmentVariable("CORVANE_POWERCUT_SEED").toUInt()
                                 : QRandomGenerator::global()->generate();
        qInfo("kill moments from seed %u (CORVANE_POWERCUT_SEED)", seed);
        rng.seed(seed);
        QString displayError;
        QVERIFY2(CorvaneSandbox::startDisplay(xvfb, display, {}, &displayError), qPrintable(displayError));
        std::string err;
        QVERIFY2(board.start(std::string(), &err), err.c_str());
        QString error;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), &error), qPrintable(error));
        inst = std::make_unique<TestInstallFolder>();
        QVERIFY2(inst->isValid(), qPrintable(inst->errorString()));
        QByteArray said;
        QVERIFY2(inst->runCommandSteps({"30-cameras", "35-demo", "40-modbus", "45-api"}, kCameras, &said),
                 said.constData());
        QVERIFY(placeDayStartAway(inst->path()));
        QVERIFY(start());
    }
    void cleanupTestCase()
    {
        modbus.close();
        CorvaneSandbox::stopProgram(proc);
        board.stop();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    void storesAgreeAfterEveryKill()
    {
        constexpr int kCycles = 50;
        constexpr int kLeastAlarms = 3;
        for (int i = 0; i < kCycles; ++i) {
            const QString when = QStringLiteral("cycle %1").arg(i + 1);
            // A failing part one cycle in five; in the last ten, until the
            // alarms looked at are enough, whatever the seed drew before.
            const bool failing = rng.bounded(5) == 0 || (alarms < kLeastAlarms && i >= kCycles - 10);
            if (failing != defectShown) {
                QVERIFY(simcam(failing));
                steps << when + (failing ? ": failing part" : ": good part");
            }
            waitForStores(when + ", before the mould opened");
            if (QTest::currentTestFailed())
                return;
            const int caughtUp = reports.size() - 1;
            if (rng.bounded(4) == 0) {
                const int delay = rng.bounded(2500);
                board.pulseInput(0, 300);
                pollFor(delay);
                steps << when + QStringLiteral(": killed %1 ms after the mould opened").arg(delay);
                killAndRestart(caughtUp, false, steps.last());
                if (QTest::currentTestFailed())
                    return;
                continue;
            }
            // Every cycle before has ended and no alarm waits: the NG
            // pictures counted now are all of earlier failures.
            QVERIFY2(!alarmWaits, qPrintable(when + ": an alarm waits before the mould opened; NG files: " + ngFiles()
                                             + "; reported " + reports.last().text() + "; after " + lastSteps()));
            // The cameras show a changed part from their next frames on: the
            // first cycle after a change may still judge the part before.
            bool alarm = false;
            const Reported before = reports.last();
            const int picturesBefore = ngPictures();
            QVERIFY2(cycle(&alarm), qPrintable(when + ": not counted; before " + before.text() + ", now "
                                               + reports.last().text() + (alarm ? ", alarm" : "") + "; after "
                                               + lastSteps()));
            steps << when + (alarm ? ": alarm" : ": counted");
            if (!alarm)
                continue;
            ++alarms;
            // The failure counted and reported is on the disk while the alarm waits.
            waitForStores(when + ", the alarm waiting");
            if (QTest::currentTestFailed())
                return;
            // So is the failed part's picture, before anyone cleared the alarm
            // (and before the door opens, or the clearing's picture could be
            // named in its second).
            QVERIFY2(alarmWaits && QTest::qWaitFor([&] { return ngPictures() > picturesBefore; }, 30000),
                     qPrintable(when + QStringLiteral(": no NG picture while the alarm waits (%1 before the mould "
                                                      "opened); NG files: ")
                                           .arg(picturesBefore)
                                + ngFiles() + "; reported " + reports.last().text() + "; after " + lastSteps()));
            if (rng.bounded(2) == 0) {
                pollFor(rng.bounded(2000));
                ++alarmKills;
                steps << when + QStringLiteral(": killed in the alarm");
                killAndRestart(reports.size() - 1, true, steps.last());
                if (QTest::currentTestFailed())
                    return;
            } else {
                QVERIFY2(clearAlarm(before.cycles, ngPictures()),
                         qPrintable(when + ": the alarm did not clear, or its cycle did not end; NG files: " + ngFiles()
                                    + "; reported " + reports.last().text() + "; after " + lastSteps()));
                steps << when + ": alarm cleared";
            }
        }
        qInfo("%d alarms; %d kills, %d of them while an alarm waited; %d left a journal for the next start", alarms,
              kills, alarmKills, journalsLeft);
        QVERIFY(kills >= 3);
        QVERIFY(alarms >= kLeastAlarms);
    }

    // The program killed the moment a count is first shown: the count shown
    // (and, shown by the API, every count beside it) is on the disk when the
    // program starts again, in the counters and the statistics alike. A
    // failure of detect 2 ends its cycle and raises the alarm: it is kept
    // with its cycle, and with its NG picture.
    void aCountShownSurvivesAKillAtOnce_data()
    {
        QTest::addColumn<bool>("byModbus");
        QTest::addColumn<bool>("failing");
        QTest::newRow("the API shows a new cycle") << false << false;
        QTest::newRow("Modbus register 50 shows a new cycle") << true << false;
        QTest::newRow("the API shows a failure of detect 2") << false << true;
    }
    void aCountShownSurvivesAKillAtOnce()
    {
        QFETCH(bool, byModbus);
        QFETCH(bool, failing);
        const QString row = QString::fromLatin1(QTest::currentDataTag());
        // A fresh start with no alarm waiting.
        kill();
        checkKilledStores(row + ", before");
        QVERIFY(!failing || splitAreasOfCameraOne());
        QVERIFY2(start(), qPrintable(row + ": the program did not start" + displayGone()));
        for (int i = 0; i < 20; ++i) {
            const QString when = row + QStringLiteral(", try %1").arg(i + 1);
            // The cameras show the row's part from their next frames on: a
            // cycle that still judged a good part is followed by another.
            QVERIFY(failing ? simcam(true, 350) : simcam(false));
            const QDateTime tryStart = QDateTime::currentDateTime();
            Reported before = reports.last();
            Reported shown;
            int detectStatus = 0;
            qint64 shownCycles = -1;
            bool seen = false;
            QElapsedTimer t;
            t.start();
            for (int pulses = 0; !seen && pulses < 5 && t.elapsed() < 60000; ++pulses) {
                board.pulseInput(0, 300);
                bool cycled = false;
                QElapsedTimer cycle;
                cycle.start();
                while (!seen && !cycled && cycle.elapsed() < 30000) {
                    if (byModbus) {
                        shownCycles = modbusCycles();
                        seen = shownCycles > before.cycles;
                    } else if (quickApi(&shown, &detectStatus)) {
                        // The detect status is the alarm state, which does not
                        // wait for the disk; the failure's count does.
                        seen = failing ? shown.failed.value(0) > before.failed.value(0)
                                       : shown.cycles > before.cycles;
                        cycled = shown.cycles > before.cycles;
                    }
                }
                if (cycled && !seen)
                    before = shown;
            }
            kill();
            QVERIFY2(seen, qPrintable(when + ": nothing new shown; before " + before.text()));
            checkKilledStores(when);
            QVERIFY2(start(), qPrintable(when + ": the program did not start again" + displayGone()));
            Reported kept;
            restartedStores(when, &kept);
            if (QTest::currentTestFailed())
                return;
            if (byModbus)
                QVERIFY2(kept.cycles >= shownCycles,
                         qPrintable(when + QStringLiteral(": register 50 showed %1 cycles, kept ").arg(shownCycles)
                                    + kept.text()));
            else
                QVERIFY2(kept.atLeast(shown), qPrintable(when + ": the API showed " + shown.text()
                                                         + QStringLiteral(" (detect_status %1)").arg(detectStatus)
                                                         + ", kept " + kept.text()));
            if (!failing)
                continue;
            QVERIFY2(kept.failed.value(0) == before.failed.value(0) + 1 && kept.cycles == before.cycles + 1
                         && kept.failedCycles == before.failedCycles + 1,
                     qPrintable(when + ": not one failed cycle of detect 2 kept; before " + before.text() + ", kept "
                                + kept.text()));
            QVERIFY2(ngPicturesSince(2, tryStart) >= 1, qPrintable(when + ": the failure kept has no NG picture"));
        }
    }
};

CORVANE_SANDBOX_TEST_MAIN(TstPowerCutSandbox)
#include "tst_powercut_sandbox.moc"
