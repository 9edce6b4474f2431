// The whole program in the sandbox on a virtual 1920x1080 display: the board
// simulator's terminal over "/dev/ttyS0", the simulated cameras with the run
// command's demonstration settings, Modbus on port 502. It is driven as a
// machine and an operator would: mould cycles through the board, a failing
// part through the camera control, touches through the X server (xdotool),
// counters read by a Modbus client, the statistics day file and the alarm
// images read from the install folder. Screenshots for review are left in
// <build>/test-screenshots/.

#include "boardsim.h"
#include "corvanesandbox.h"
#include "daystartaway.h"
#include "framebuffer.h"
#include "lanstr.h"
#include "modbusreader.h"
#include "sqlitetool.h"
#include "testinstallfolder.h"

#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QProcess>
#include <QtTest>

#include <csignal>
#include <memory>

namespace {

const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
const QString kSource = qEnvironmentVariable("CORVANE_SOURCE_DIR");
// How long an effect of the whole program may take to show: on a busy
// machine the program, its cameras and the board simulator may each wait
// seconds for a processor, so the bound is generous; a passing run does not
// wait for it.
constexpr int kLate = 30000;

// Runs a tool; the sqlite3 tool waits for the running program's locks.
QString run(const QString& program, const QStringList& args, const QProcessEnvironment& env = {},
            int* exitCode = nullptr)
{
    QProcess p;
    if (!env.isEmpty())
        p.setProcessEnvironment(env);
    p.setProcessChannelMode(QProcess::MergedChannels);
    p.start(program, program == QLatin1String("sqlite3") ? sqlitetool::arguments(args) : args);
    p.waitForFinished(30000);
    if (exitCode)
        *exitCode = p.exitStatus() == QProcess::NormalExit ? p.exitCode() : -1;
    return QString::fromUtf8(p.readAll()).trimmed();
}

// Grey levels of a region vary: a camera picture, not a flat fill.
bool showsAPicture(const QImage& img, const QRect& r)
{
    int lo = 255, hi = 0;
    for (int y = r.top(); y < r.bottom(); y += 7)
        for (int x = r.left(); x < r.right(); x += 7) {
            const int g = qGray(img.pixel(x, y));
            lo = qMin(lo, g);
            hi = qMax(hi, g);
        }
    return hi - lo > 60;
}

bool isPlainLight(const QImage& img, const QRect& r)
{
    for (int y = r.top(); y < r.bottom(); y += 3)
        for (int x = r.left(); x < r.right(); x += 7)
            if (qGray(img.pixel(x, y)) < 235)
                return false;
    return true;
}

// The alarm bar's re-check button and the editor panel's "Don't Detect" and
// its button colour.
const QPoint kRecheck(1760, 1005);
const QRgb kRecheckRed = qRgb(255, 0, 0);
const QPoint kDontDetect(1760, 240);
// The second camera's view, left of the panel, and the message box's button.
const QPoint kSecondView(1300, 400);
const QPoint kMessageConfirm(960, 640);
const QRgb kPanelButton = qRgb(0x32, 0x2f, 0x2f);

bool near(QRgb a, QRgb b, int tol = 14)
{
    return qAbs(qRed(a) - qRed(b)) <= tol && qAbs(qGreen(a) - qGreen(b)) <= tol && qAbs(qBlue(a) - qBlue(b)) <= tol;
}

bool isWhite(QRgb c)
{
    return qRed(c) > 220 && qGreen(c) > 220 && qBlue(c) > 220;
}

// The settings dialog's dark blue background where the camera picture is grey.
bool settingsShown(const QImage& img)
{
    for (const QPoint p : {QPoint(300, 850), QPoint(1500, 850)}) {
        const QRgb c = img.pixel(p);
        if (qBlue(c) - qRed(c) < 20)
            return false;
    }
    return true;
}

// A question box (750 x 370, centred, white frame) in front of the dialog.
bool questionShown(const QImage& img)
{
    for (int x = 575; x < 600; ++x)
        if (isWhite(img.pixel(x, 540)))
            return true;
    return false;
}

// The last line of the journal that contains text ("" when none).
QString journalLine(const QString& journal, const QString& text)
{
    QFile f(journal);
    if (!f.open(QIODevice::ReadOnly))
        return QString();
    QString last;
    for (const QString& line : QString::fromUtf8(f.readAll()).split('\n'))
        if (line.contains(text))
            last = line;
    return last;
}

// The lamp picture of a level at the lamp's centre, drawn 70 x 80.
QRgb lampColour(int level)
{
    QImage lamp(kBuild + (level ? "/images/OUT0.png" : "/images/OUT1.png"));
    QImage img(70, 80, QImage::Format_RGB32);
    img.fill(Qt::black);
    QPainter p(&img);
    p.drawImage(img.rect(), lamp);
    p.end();
    return img.pixel(35, 40);
}

class Monitor
{
public:
    // settings: json_set path/value pairs written into the live settings after
    // the demonstration settings (e.g. "'$.isPswUsed', 1").
    explicit Monitor(int cameras, const QStringList& settings = {}) : m_cameras(cameras), m_settings(settings) {}
    ~Monitor() { stop(); }

    // Lays out the folder with the run command's camera and demonstration
    // steps, puts a calibration stand-in in it and starts the program.
    bool start(const QString& display, QString* error)
    {
        if (!inst.isValid()) {
            *error = inst.errorString();
            return false;
        }
        QProcessEnvironment setup = QProcessEnvironment::systemEnvironment();
        setup.insert("root", kSource);
        setup.insert("build", kBuild);
        setup.insert("inst", inst.path());
        setup.insert("CORVANE_RUN_CAMERAS", QString::number(m_cameras));
        int rc = -1;
        const QString out = run("bash", {"-c", "set -e; at_exit() { :; }; . \"$root/scripts/run.d/30-cameras.sh\"; "
                                               ". \"$root/scripts/run.d/35-demo.sh\""},
                                setup, &rc);
        if (rc != 0) {
            *error = "set-up steps failed: " + out;
            return false;
        }
        if (!m_settings.isEmpty()) {
            const QString sql = "UPDATE sysparam SET value = json_set(value, " + m_settings.join(", ")
                                + ") WHERE name = 'paramsjson';";
            const QString failed = run("sqlite3", {"-bail", inst.filePath("PARAM.db"), sql}, {}, &rc);
            if (rc != 0) {
                *error = "settings not written: " + failed;
                return false;
            }
        }
        if (!placeDayStartAway(inst.path())) {
            *error = "cannot write the production day's hours";
            return false;
        }
        // The calibration tool: records its call beside the other stand-ins.
        QFile tsc(inst.filePath("tsc"));
        if (!tsc.open(QIODevice::WriteOnly)
            || tsc.write("#!/bin/sh\necho tsc >>\"${CORVANE_STANDIN_LOG:-/dev/null}\"\n") < 0) {
            *error = "cannot write the calibration stand-in";
            return false;
        }
        tsc.close();
        tsc.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
        return launch(display, error);
    }
    // Starts the program of the laid-out folder (again, after a stop: the
    // restart that a settings change asks for).
    bool launch(const QString& display, QString* error)
    {
        QProcessEnvironment env = inst.environment();
        env.insert("DISPLAY", display);
        env.insert("QT_QPA_PLATFORM", "xcb");
        proc.setProcessEnvironment(env);
        proc.setWorkingDirectory(inst.path());
        proc.setProcessChannelMode(QProcess::ForwardedErrorChannel);
        proc.setStandardOutputFile(QProcess::nullDevice());
        proc.start(inst.binary(), QStringList());
        if (!proc.waitForStarted(10000)) {
            *error = "the program did not start";
            return false;
        }
        if (!QTest::qWaitFor([this] { return proc.state() != QProcess::Running || readyLogged(); }, 60000)
            || proc.state() != QProcess::Running) {
            *error = "no start-up complete in the log";
            return false;
        }
        return true;
    }
    bool readyLogged() const
    {
        return CorvaneSandbox::programLog(inst, proc.processId()).contains("start-up complete");
    }
    void stop() { CorvaneSandbox::stopProgram(proc); }

    // A value of the stored settings, read by the sqlite3 tool.
    QString setting(const QString& jsonPath) const
    {
        return run("sqlite3", {"-cmd", ".timeout 5000", inst.filePath("PARAM.db"),
                               "select json_extract(value, '" + jsonPath + "') from sysparam where name='paramsjson'"});
    }
    QStringList records() const
    {
        return run("sqlite3", {inst.filePath("RECORD.db"), "select recordtype || '|' || remarks from RECORD"})
            .split('\n', Qt::SkipEmptyParts);
    }
    bool simcam(const QString& request) const
    {
        int rc = -1;
        const QStringList args = QStringList{"-d", inst.filePath("Plugins/Cameras")} + request.split(' ');
        run(kBuild + "/bin/simcamctl", args, {}, &rc);
        return rc == 0;
    }

    TestInstallFolder inst;
    QProcess proc;

private:
    int m_cameras;
    QStringList m_settings;
};

// An alarm image left from an earlier day, older than anything written now.
bool seedOldImage(const QString& folder, QString* path)
{
    QDir().mkpath(folder);
    *path = folder + "/0_2020-01-01_00.00.00.jpg";
    QImage old(64, 48, QImage::Format_RGB32);
    old.fill(Qt::darkGray);
    if (!old.save(*path))
        return false;
    QFile f(*path);
    return f.open(QIODevice::ReadWrite)
           && f.setFileTime(QDateTime(QDate(2020, 1, 1), QTime(0, 0)), QFileDevice::FileModificationTime);
}

QStringList jpegsIn(const QString& folder)
{
    return QDir(folder).entryList({"*.jpg"}, QDir::Files, QDir::Name);
}

// Sums of the running statistics day file, read with sqlite3 and jq: the
// camera's detect rows ("detects") or its whole-cycle row ("cycles"); what is
// "OK" or "NG". -1 when the file or the row cannot be read.
qint64 dayFileSum(const QString& inst, int camera, const QString& rows, const QString& what)
{
    const QString json = run("sqlite3", {"-readonly", inst + "/ResStatistics.db",
                                         "select value1 from resstatistics where name='statisticsjson'"});
    if (json.isEmpty())
        return -1;
    const QString detect = rows == "cycles" ? "select(.detectID == -1)" : "select(.detectID != -1)";
    const QString filter = QString("[.groups[]?.datas[]? | select(.cameraID == %1) | .data[]? | %2 | .%3[]] | add // -1")
                               .arg(camera)
                               .arg(detect, what);
    QProcess jq;
    jq.start("jq", {filter});
    jq.write(json.toUtf8());
    jq.closeWriteChannel();
    jq.waitForFinished(10000);
    bool ok = false;
    const qint64 n = QString::fromUtf8(jq.readAllStandardOutput()).trimmed().toLongLong(&ok);
    return ok ? n : -1;
}

} // namespace

class TstMonitorSandbox : public QObject
{
    Q_OBJECT
    QProcess xvfb;
    QString display = ":42";
    QTemporaryDir frames;
    boardsim::Board board;
    std::unique_ptr<Monitor> monitor;
    ModbusReader modbus;

    QImage screenshot(const QString& reviewName = QString()) { return screenshotOf(frames.path(), reviewName); }
    // Whether the screen shows (or, with want false, no longer shows) the
    // colour at the point within ms.
    bool showsWithin(const QPoint& p, QRgb colour, bool want, int ms)
    {
        return QTest::qWaitFor([&] { return near(screenshot().pixel(p), colour, 10) == want; }, ms);
    }
    void tap(int x, int y)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y), "click", "1"}, env);
    }
    // Keys as the touch keyboard's owner would type them (blank-separated names).
    void key(const QString& names)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        run("xdotool", QStringList{"key", "--delay", "100"} + names.split(' '), env);
    }
    void mouse(const char* what, int x, int y)
    {
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        run("xdotool", {"mousemove", "--sync", QString::number(x), QString::number(y), what, "1"}, env);
    }
    // A connection left over from an earlier case may have been dropped (a
    // restart, the server's idle rule): one read on a fresh connection
    // follows a failed one before the read counts as failed.
    QVector<quint16> regs(int start, int n)
    {
        const bool wasConnected = modbus.isConnected();
        QVector<quint16> v = modbus.read(start, n);
        if (v.isEmpty() && wasConnected)
            v = modbus.read(start, n);
        return v;
    }
    // A counter; a read that fails is tried again (bounded), never taken as
    // a value: 0xFFFFFFFF when none succeeds.
    quint32 reg32(int at)
    {
        QVector<quint16> v;
        const bool read = QTest::qWaitFor([&] { return (v = regs(at, 2)).size() == 2; }, 20000);
        return read ? (quint32(v[0]) << 16) | v[1] : 0xFFFFFFFF;
    }
    void closeModbus() { modbus.close(); }
    // The outputs as the machine sees them: the factory settings drive
    // outputs 5 to 8 inverted (idle energised).
    int logicalOut() const { return (board.outputs() ^ idleOutputs) & 0xFF; }
    int idleOutputs = 0;

    QString cameraFrames(int seed, bool defect)
    {
        return QStringLiteral("{\"generator\":{\"seed\":%1,\"motion\":3,\"period\":60,\"noise\":2%2}}")
            .arg(seed)
            .arg(defect ? ",\"defects\":[{\"x\":320,\"y\":240,\"r\":16,\"value\":0}]" : "");
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        fillLanStrTable();
        gLan = 0; // the factory settings' language
        QVERIFY(frames.isValid());
        // The display is up once the server says its number (-displayfd),
        // and it stays up when the program, its only client, ends: a server
        // reset then (without -noreset) drops a client that connects
        // meanwhile, as the program started again does.
        QString displayError;
        QVERIFY2(CorvaneSandbox::startDisplay(xvfb, display, {"-fbdir", frames.path()}, &displayError),
                 qPrintable(displayError));
        QVERIFY(board.start());
        QString err;
        QVERIFY2(CorvaneSandbox::bindSerialPort(QString::fromStdString(board.slavePath()), &err), qPrintable(err));
    }
    void cleanupTestCase()
    {
        closeModbus();
        monitor.reset();
        board.stop();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    void startsUpToTheReadyRecord()
    {
        // one NG image per folder, so that an alarm shows the limit
        monitor.reset(new Monitor(2, {"'$.numPicNG', 1"}));
        for (int d = 1; d <= 2; ++d) {
            QString seeded;
            QVERIFY(seedOldImage(monitor->inst.filePath(QString("alarmimage/camera1/detect%1/NG").arg(d)), &seeded));
        }
        QString err;
        QVERIFY2(monitor->start(display, &err), qPrintable(err));
        QVERIFY(monitor->records().contains("info|" + lanStr(150).arg(2)));
        QFile config(monitor->inst.filePath("cnt_net/config.json"));
        QVERIFY(config.open(QIODevice::ReadOnly));
        const QByteArray json = config.readAll();
        QVERIFY(json.contains("\"camcount\": 2") && json.contains("\"version\": \"18.0.2.2\""));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->inst.standinCalls().contains(QStringLiteral("notify-send 监视器已开启")), kLate);
        // the program's own serial port and Modbus port
        QTRY_VERIFY_WITH_TIMEOUT(board.hostFrameCount() > 10, kLate);
        QTRY_VERIFY_WITH_TIMEOUT(regs(0, 1) == QVector<quint16>{1}, kLate);
        idleOutputs = board.outputs() & 0xF0;
    }

    void mainScreenWithTwoCameras()
    {
        // the views are live: two frames taken a moment apart differ
        const QImage a = screenshot();
        QTRY_VERIFY_WITH_TIMEOUT(screenshot() != a, kLate);
        const QImage img = screenshot("monitor-2-cameras.png");
        QCOMPARE(img.size(), QSize(1920, 1080));
        QVERIFY(showsAPicture(img, QRect(100, 100, 760, 700)));
        QVERIFY(showsAPicture(img, QRect(1060, 100, 760, 700)));
        // the status strip: input 1 and output 3 off, captions below the lamps
        QVERIFY(near(img.pixel(7 + 35, 900 + 98 + 40), lampColour(0)));
        QVERIFY(near(img.pixel(472 + 35, 900 + 98 + 40), lampColour(0)));
        // the button bar waits for a touch
        QVERIFY(showsAPicture(img, QRect(1760, 100, 150, 300)));
    }

    void startAndStopByTouches()
    {
        tap(480, 400); // a view: the button bar comes out, this view fills the screen
        const QRgb button = qRgb(0x32, 0x2f, 0x2f);
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(1760, 160), button, 10), kLate);
        const QImage bar = screenshot("monitor-button-bar.png");
        QVERIFY(showsAPicture(bar, QRect(600, 200, 700, 500))); // camera 1 full screen
        QVERIFY(!isPlainLight(bar, QRect(400, 185, 1000, 20))); // what the statistics test tells apart
        tap(1838, 160); // stop detection ...
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(586, 500), qRgb(255, 255, 255)), kLate);
        screenshot("monitor-stop-question.png");
        tap(800, 640); // ... yes
        QTRY_COMPARE_WITH_TIMEOUT(regs(0, 1).value(0, 9), quint16(0), kLate);
        QTRY_VERIFY_WITH_TIMEOUT(monitor->records().contains("operate|" + lanStr(141)), kLate);
        // a mould cycle while stopped drives no interlock
        board.clearRecord();
        board.pulseInput(0, 300);
        QTRY_VERIFY_WITH_TIMEOUT(board.hostFrameCount() > 50, kLate);
        QCOMPARE(logicalOut() & 3, 0);
        tap(1838, 160); // start again: no question
        QTRY_COMPARE_WITH_TIMEOUT(regs(0, 1).value(0, 9), quint16(1), kLate);
        QTRY_VERIFY_WITH_TIMEOUT(monitor->records().contains("operate|" + lanStr(142)), kLate);
        tap(1838, 100); // back to all views
        QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(screenshot(), QRect(1060, 100, 600, 600)), kLate);
    }

    void passingAndFailingCycles()
    {
        const quint32 judged = reg32(50);
        // a good part: interlocks on, then released
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 3, 3, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(reg32(50), judged + 1, kLate);
        QCOMPARE(regs(150, 1).value(0), quint16(1));

        // a dark blob in camera 1's checked area: the part fails
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, true)));
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 5, 5, kLate); // mould close held, alarm on
        QTRY_COMPARE_WITH_TIMEOUT(regs(1, 1).value(0), quint16(1), kLate);
        QCOMPARE(regs(153, 1).value(0), quint16(2)); // camera 1 failed
        QCOMPARE(regs(156, 1).value(0), quint16(1)); // camera 2 passed
        QTRY_VERIFY_WITH_TIMEOUT(!monitor->records().filter(QRegularExpression("^run\\|")).isEmpty(), kLate);
        // the alarm bar at the bottom right (its red re-check button), the
        // editor panel at the right edge (its "Don't Detect" button)
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(kRecheck.x(), kRecheck.y()), kRecheckRed, 10), kLate);
        const QImage alarm = screenshot("monitor-alarm.png");
        QVERIFY(near(alarm.pixel(kDontDetect.x(), kDontDetect.y()), kPanelButton, 10));
        // the alarm lamp (output 3) on in the strip
        QVERIFY(near(alarm.pixel(472 + 35, 900 + 98 + 40), lampColour(1)));
        // triggers during the alarm start nothing
        board.pulseInput(0, 300);
        QTRY_VERIFY_WITH_TIMEOUT(board.inputs() == 0, kLate);
        QCOMPARE(logicalOut() & 5, 5);

        // good parts again, and "Don't Detect" on the panel, confirmed
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, false)));
        tap(kDontDetect.x(), kDontDetect.y());
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(586, 500), qRgb(255, 255, 255)), kLate);
        tap(800, 640);
        QTRY_COMPARE_WITH_TIMEOUT(regs(1, 1).value(0, 9), quint16(0), kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        QVERIFY(monitor->records().contains("operate|" + lanStr(103)));
        QTRY_VERIFY_WITH_TIMEOUT(!near(screenshot().pixel(kRecheck.x(), kRecheck.y()), kRecheckRed, 10), kLate);
        screenshot("monitor-cleared.png");

        // the counters over Modbus: the failed cycle counted on camera 1
        QCOMPARE(reg32(52), quint32(1));
        QCOMPARE(reg32(56 + 2), quint32(1)); // camera 1 failed cycles
        QCOMPARE(reg32(62 + 2), quint32(0)); // camera 2 failed cycles
        QVERIFY(reg32(50) >= judged + 2);
        // and the next good part passes
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 3, 3, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        QCOMPARE(regs(1, 1).value(0), quint16(0));
    }

    // A failed part cleared with the alarm bar's re-check: pressed while the
    // part is still bad the alarm stays; once the camera sees a good part the
    // re-check clears it, and mould cycles go on.
    void failedPartReCheckedFromTheAlarmBar()
    {
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, true)));
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(regs(1, 1).value(0), quint16(1), kLate);
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(kRecheck.x(), kRecheck.y()), kRecheckRed, 10), kLate);
        tap(kRecheck.x(), kRecheck.y());
        QCOMPARE(regs(1, 1).value(0), quint16(1));
        QCOMPARE(logicalOut() & 5, 5);
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, false)));
        // the next re-check judges the camera's newest picture, which may
        // still be a bad one for a moment
        QElapsedTimer t;
        t.start();
        while (regs(1, 1).value(0, 9) != 0 && t.elapsed() < 10000) {
            tap(kRecheck.x(), kRecheck.y());
            if (QTest::qWaitFor([&] { return regs(1, 1).value(0, 9) == 0; }, 500))
                break;
        }
        QCOMPARE(regs(1, 1).value(0, 9), quint16(0));
        screenshot("monitor-rechecked.png");
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        const quint32 judged = reg32(50);
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 3, 3, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(reg32(50), judged + 1, kLate);
    }

    // The failed part's image, written when the failure was known and again,
    // stamped, when its alarm was cleared, is in camera 1's NG folder of the
    // alarm detect, and no NG folder holds more than its limit of 1: the
    // older image made room.
    void alarmImagesWithinTheLimits()
    {
        const QString root = monitor->inst.filePath("alarmimage/camera1");
        QStringList written;
        QTRY_VERIFY_WITH_TIMEOUT(!(written = jpegsIn(root + "/detect1/NG") + jpegsIn(root + "/detect2/NG"))
                                      .filter(QRegularExpression("^[1-9]_")).isEmpty(),
                                 kLate);
        QString newest;
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 8; ++d) {
                const QString folder = monitor->inst.filePath(QString("alarmimage/camera%1/detect%2/NG").arg(c).arg(d));
                const QStringList files = jpegsIn(folder);
                QVERIFY2(files.size() <= 1, qPrintable(folder + ": " + files.join(' ')));
                for (const QString& f : files)
                    if (!f.startsWith("0_2020"))
                        newest = folder + "/" + f;
            }
        QVERIFY(!newest.isEmpty());
        QVERIFY(newest.startsWith(root)); // camera 1 failed, camera 2 passed
        QCOMPARE(QImage(newest).size(), QSize(640, 480));
        // the good parts' images stay within their limit of 50
        for (int c = 1; c <= 2; ++c)
            for (int d = 1; d <= 2; ++d)
                QVERIFY(jpegsIn(monitor->inst.filePath(QString("alarmimage/camera%1/detect%2/OK").arg(c).arg(d))).size()
                        <= 50);
    }

    // The bar's statistics button shows the statistics screen; its return
    // button goes back to the cameras.
    void statisticsScreenFromTheBar()
    {
        tap(480, 400); // a view: the button bar comes out
        const QRgb button = qRgb(0x32, 0x2f, 0x2f);
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(1760, 431), button, 10), kLate);
        tap(1837, 431);
        const QRgb selectedTab = qRgb(0xff, 0x99, 0x00);
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(272, 91), selectedTab, 10), kLate);
        // no camera picture behind it: the band of the upper chart beside its
        // legend, which no bar reaches whatever the hour, is the chart's plain
        // light background (the tab bar can reach the screen before the chart
        // does, so the chart is waited for)
        QTRY_VERIFY_WITH_TIMEOUT(isPlainLight(screenshot(), QRect(400, 185, 1000, 20)), kLate);
        screenshot("monitor-statistics.png");
        // Export without a USB disk: the question comes over the screen (its
        // "No" button where the chart would be) and takes the tap.
        tap(1758, 34);
        QVERIFY(showsWithin(QPoint(1040, 605), button, true, 10000));
        screenshot("monitor-statistics-no-disk.png");
        tap(1120, 640); // no
        QVERIFY(showsWithin(QPoint(1040, 605), button, false, 5000));
        tap(1420, 34); // return
        QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(screenshot(), QRect(600, 300, 700, 400)), kLate);
        tap(1838, 100); // back to all views
    }

    // Every judged detect went into the statistics: after the minute save the
    // running day file holds the two failed detects on camera 1 (one passed,
    // one re-checked), none on camera 2, and camera 1's good cycles as the
    // cycle counters have them.
    void countedIntoTheDayFile()
    {
        const QString inst = monitor->inst.path();
        const qint64 goodCycles = reg32(60);
        QVERIFY(goodCycles >= 2);
        QTRY_VERIFY_WITH_TIMEOUT(dayFileSum(inst, 0, "cycles", "OK") == goodCycles, 150000);
        QCOMPARE(dayFileSum(inst, 0, "detects", "NG"), 2);
        QCOMPARE(dayFileSum(inst, 1, "detects", "NG"), 0);
        QVERIFY(dayFileSum(inst, 1, "detects", "OK") >= 2 * goodCycles);
    }

    // A message that ends the operator's operation holds nothing: while
    // "switch to the alarm camera first" stands, the safe door (here input 2
    // set by a Modbus client, register 11) re-checks, and the good part
    // clears the alarm: register 1 and outputs 1 to 3 off, the panel gone.
    // The message stays until it is tapped.
    void safeDoorFromModbusWhileAMessageStands()
    {
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, true)));
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(regs(1, 1).value(0), quint16(1), kLate);
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(kDontDetect), kPanelButton, 10), kLate);
        tap(kSecondView.x(), kSecondView.y()); // the camera that passed, alone
        tap(kDontDetect.x(), kDontDetect.y());
        QTRY_VERIFY_WITH_TIMEOUT(questionShown(screenshot()), kLate);
        screenshot("monitor-message-stands.png");
        QVERIFY(monitor->simcam("frame SIMV0001 " + cameraFrames(1, false)));
        // the re-check judges the camera's newest picture, which may still
        // be a bad one for a moment: the door again until a good one is seen
        // (a machine busy with other work may take a while to show the new picture)
        QElapsedTimer t;
        t.start();
        int doors = 0;
        while (regs(1, 1).value(0, 9) != 0 && t.elapsed() < 30000) {
            QVERIFY(modbus.write(11, {1}));
            QVERIFY(modbus.write(11, {0}));
            ++doors;
            if (QTest::qWaitFor([&] { return regs(1, 1).value(0, 9) == 0; }, 1000))
                break;
        }
        QVERIFY2(regs(1, 1).value(0, 9) == 0,
                 qPrintable(QStringLiteral("the alarm stood after %1 safe-door re-checks").arg(doors)));
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        const QImage cleared = screenshot("monitor-cleared-under-the-message.png");
        QVERIFY2(questionShown(cleared), "the message went with the alarm");
        QVERIFY(!near(cleared.pixel(kDontDetect), kPanelButton, 10));
        tap(kMessageConfirm.x(), kMessageConfirm.y());
        QTRY_VERIFY_WITH_TIMEOUT(!questionShown(screenshot()), kLate);
        const quint32 judged = reg32(50);
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 3, 3, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(reg32(50), judged + 1, kLate);
    }

    // With simulated cameras a press held for 5 s arms the touch calibration;
    // the release runs "./tsc" and restarts the device (both stand-ins).
    void calibrationGesture()
    {
        tap(300, 300); // a counted press
        mouse("mousedown", 300, 300);
        // the box "release to calibrate" appears after the hold
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(586, 500), qRgb(255, 255, 255)), kLate);
        screenshot("monitor-calibration.png");
        mouse("mouseup", 300, 300);
        QTRY_VERIFY_WITH_TIMEOUT(monitor->inst.standinCalls().contains("reboot"), kLate);
        const QStringList calls = monitor->inst.standinCalls();
        QVERIFY2(calls.indexOf("tsc") >= 0 && calls.indexOf("tsc") < calls.indexOf("reboot"), qPrintable(calls.join('|')));
    }

    // Ctrl-C (SIGINT) ends the program cleanly: the statistics of the cycles
    // since the last save reach the day file as the cycle counters have them.
    void ctrlCKeepsTheStatistics()
    {
        for (int i = 0; i < 2; ++i) {
            const quint32 judged = reg32(50);
            board.pulseInput(0, 300);
            QTRY_COMPARE_WITH_TIMEOUT(reg32(50), judged + 1, kLate);
            QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        }
        const qint64 good = reg32(60);
        const qint64 failed = reg32(58);
        closeModbus();
        const qint64 pid = monitor->proc.processId();
        QVERIFY(CorvaneSandbox::stopProgram(monitor->proc));
        const QString inst = monitor->inst.path();
        QCOMPARE(dayFileSum(inst, 0, "cycles", "OK"), good);
        QCOMPARE(dayFileSum(inst, 0, "cycles", "NG"), failed);
        QVERIFY(CorvaneSandbox::programLog(monitor->inst, pid).contains("statistics: running day"));
    }

    void mainScreenWithEightCameras()
    {
        monitor.reset(new Monitor(8, {"'$.isPswUsed', 1"}));
        QString err;
        QVERIFY2(monitor->start(display, &err), qPrintable(err));
        QVERIFY(monitor->records().contains("info|" + lanStr(150).arg(8)));
        QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(screenshot(), QRect(1440 + 40, 540 + 40, 400, 300)), kLate);
        const QImage img = screenshot("monitor-8-cameras.png");
        for (int i = 0; i < 8; ++i) {
            const QRect cell((i % 4) * 480 + 40, (i / 4) * 540 + 40, 400, 300);
            QVERIFY2(showsAPicture(img, cell), qPrintable(QString("camera %1").arg(i + 1)));
        }
        // a cycle judged on all eight
        board.pulseInput(0, 300);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 3, 3, kLate);
        QTRY_COMPARE_WITH_TIMEOUT(logicalOut() & 7, 0, kLate);
        for (int i = 0; i < 8; ++i)
            QTRY_COMPARE_WITH_TIMEOUT(reg32(56 + 6 * i), quint32(1), kLate);
        closeModbus();
    }

    // With passwords on, the account button shows in the strip. (Logins and
    // refusals of guarded operations are driven in tst_mainwindow, where the
    // login dialog is answered in the process.)
    void accountButtonWithPasswords()
    {
        const QRgb orange = qRgb(0xf6, 0x9b, 0x08);
        QVERIFY(near(screenshot("monitor-account-button.png").pixel(705, 1030), orange, 20));
    }

    // SIGTERM (a stop or a reboot of the machine) ends the program cleanly:
    // the cycle counted on every camera is in the day file, which no minute
    // save has written yet.
    void sigtermKeepsTheStatistics()
    {
        QVector<qint64> cycles;
        for (int i = 0; i < 8; ++i)
            cycles << reg32(56 + 6 * i);
        closeModbus();
        ::kill(static_cast<pid_t>(monitor->proc.processId()), SIGTERM);
        QVERIFY(monitor->proc.waitForFinished(20000));
        QCOMPARE(monitor->proc.exitStatus(), QProcess::NormalExit);
        const QString inst = monitor->inst.path();
        for (int i = 0; i < 8; ++i)
            QCOMPARE(dayFileSum(inst, i, "cycles", "OK") + dayFileSum(inst, i, "cycles", "NG"), cycles.at(i));
    }

    // The settings dialog from the button column, as an operator uses it:
    // password switch on, camera 1's exposure one up (previewed on the camera
    // at once), then English from the language list, which saves and asks for
    // a restart. After the restart all three are in effect and stored.
    void settingsFromTheButtonColumn()
    {
        monitor.reset(new Monitor(2));
        QString err;
        QVERIFY2(monitor->start(display, &err), qPrintable(err));
        const QString journal = monitor->inst.filePath("Plugins/Cameras/simcam-virtual.journal");
        tap(480, 400); // a view: the button column comes out
        QTRY_VERIFY_WITH_TIMEOUT(showsAPicture(screenshot(), QRect(1760, 210, 150, 50)), kLate);
        tap(1838, 233); // "System Parameters"
        QTRY_VERIFY_WITH_TIMEOUT(settingsShown(screenshot()), kLate);
        screenshot("settings-common-zh.png");
        tap(1006, 373); // "Enable Password"
        tap(510, 955);  // "Camera Param"
        tap(765, 220);  // exposure +1
        QTRY_VERIFY_WITH_TIMEOUT(journalLine(journal, "SIMV0001\tSetExposeTime\t").size() > 0, kLate);
        const QString sent = journalLine(journal, "SIMV0001\tSetExposeTime\t").split('\t').value(3);
        QVERIFY(!sent.isEmpty());
        screenshot("settings-camera-zh.png");
        // Only previewed: nothing stored yet.
        QVERIFY(monitor->setting("$.cameras[0].exposeTime") != sent);
        tap(210, 955);  // back to "System Param"
        tap(1775, 267);  // the language list opens on the press ...
        key("Down Return"); // ... the next entry, "English"
        QTRY_VERIFY_WITH_TIMEOUT(questionShown(screenshot()), kLate);
        const QRect questionText(600, 420, 720, 100);
        const QImage languageQuestion = screenshot("settings-language-question.png").copy(questionText);
        tap(800, 640); // switch and restart: yes
        // The changes are saved first, through their own question.
        QTRY_VERIFY_WITH_TIMEOUT(
            [&] {
                const QImage img = screenshot();
                return questionShown(img) && img.copy(questionText) != languageQuestion;
            }(),
            kLate);
        screenshot("settings-save-question.png");
        tap(800, 640); // save: yes
        // The restart comes once both saves are on the disk and synced, which a busy machine stretches.
        QTRY_VERIFY_WITH_TIMEOUT(monitor->inst.standinCalls().contains("reboot"), 30000);
        QCOMPARE(monitor->setting("$.lanIndex"), QString("1"));
        QCOMPARE(monitor->setting("$.isPswUsed"), QString("1"));
        QCOMPARE(monitor->setting("$.cameras[0].exposeTime"), sent);
        const QStringList records = monitor->records();
        QVERIFY(records.contains("operate|" + lanStr(319, 0)));
        QVERIFY(!records.filter(QRegularExpression("^set\\|.*" + QRegularExpression::escape(lanStr(170, 0)))).isEmpty());

        // The device restarts: the program starts again in English.
        QVERIFY(CorvaneSandbox::stopProgram(monitor->proc));
        QVERIFY2(monitor->launch(display, &err), qPrintable(err));
        QTRY_VERIFY_WITH_TIMEOUT(monitor->records().contains("info|" + lanStr(150, 1).arg(2)), kLate);
        QTRY_VERIFY_WITH_TIMEOUT(journalLine(journal, "SIMV0001\tApplySettings\t").contains(
                                     QString("\"exposetime\":%1,").arg(sent)),
                                 kLate);
        // the account button: passwords on (once the restarted window has painted its bar)
        QTRY_VERIFY_WITH_TIMEOUT(near(screenshot().pixel(705, 1030), qRgb(0xf6, 0x9b, 0x08), 20), kLate);
        screenshot("settings-after-restart-en.png");
        closeModbus();
        QVERIFY(CorvaneSandbox::stopProgram(monitor->proc));
    }
};

CORVANE_SANDBOX_TEST_MAIN_WITH(QGuiApplication, TstMonitorSandbox)
#include "tst_monitor_sandbox.moc"
