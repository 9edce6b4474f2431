// A disk that stalls under the running monitor: the whole program in the
// sandbox, set up as the run command sets it up (simulated cameras,
// demonstration settings, Modbus, the HTTP API) on a virtual display, with
// its install folder on an ext4 image on a loop device, mounted inside the
// sandbox's private mount namespace. The file system is frozen (every write
// waits, as on a failing card retrying a write) while mould cycles run:
// throughout the stall Modbus and the API answer, the mould cycles go on (the
// interlocks come on and are released again), a failing part put in meanwhile
// shows on Modbus register 1 and in the API's detect status and is cleared
// with the safe door. Once the disk takes writes again, the counter file, the
// API and Modbus agree, with the failure counted, and the failure's NG
// picture is named from its second (the re-check's OK picture beside it from
// the clearing's), however late the disk let it be written.
//
// Four failing parts in one stall, each alarm cleared over Modbus before the
// next, leave four NG pictures, each named from its failure's second.
//
// The operator answers alarms at the editor panel during a stall, with touches
// through the X server: "Don't Detect" and its "yes", then, for the next
// failing part, the failing camera alone, "Add As Temp" and its "yes". Each
// answer clears the alarm at once, the cycles and the servers go on, the
// screen says that the template waits for the disk; after the thaw the files
// hold the template and the records of both answers. Screenshots of what
// the operator sees are left in <build>/test-screenshots/.
//
// The freeze has a watchdog: a program (or test) that hangs on the frozen
// disk ends the stall when it runs out, and the checks made while the disk
// was frozen fail.

#include "framebuffer.h"
#include "lanstr.h"
#include "rawhttp.h"
#include "sqlitetool.h"
#include "stalledprogram.h"
#include "testlimit.h"

#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QStorageInfo>
#include <QtTest>

#include <csignal>

namespace {

const QString kBuild = qEnvironmentVariable("CORVANE_BUILD_DIR");
const QString kPoint = QStringLiteral("/tmp/stall");
// The editor panel's buttons on its alarm page, the shared question box's
// "yes", and the first camera's view while both are shown.
const QPoint kDontDetect(1760, 240);
const QPoint kAddTemp(1760, 310);
const QPoint kYes(800, 640);
const QPoint kFirstView(480, 400);
// The panel's button colour; the question box's white face.
const QRgb kPanelButton = qRgb(0x32, 0x2f, 0x2f);
const QPoint kQuestionFace(586, 500);
// The editor's notice of its writes, at the bottom right above the status
// strip: dark while a write waits, green once it landed.
const QPoint kNotice(1190, 845);
const QRgb kNoticeSaved = qRgb(0x1f, 0x8a, 0x3c);

bool near(QRgb a, QRgb b, int tol = 14)
{
    return qAbs(qRed(a) - qRed(b)) <= tol && qAbs(qGreen(a) - qGreen(b)) <= tol && qAbs(qBlue(a) - qBlue(b)) <= tol;
}
} // namespace

// The fixture's members are the test's own: the disk, the board, the
// install folder and the program.
class TstDiskStallSandbox : public QObject, public StalledProgram
{
    Q_OBJECT
    QProcess xvfb;
    const QString display = QStringLiteral(":45");
    QTemporaryDir frames;

    // Register 1, the alarm; -1 while the server does not answer.
    int modbusAlarm()
    {
        const QVector<quint16> v = modbus.read(1, 1);
        return v.size() == 1 ? v[0] : -1;
    }
    bool simcam(bool defect)
    {
        const QString frames = QStringLiteral("{\"generator\":{\"seed\":1,\"motion\":3,\"period\":60,\"noise\":2%1}}")
                                   .arg(defect ? QStringLiteral(",\"defects\":[{\"x\":320,\"y\":240,\"r\":16,\"value\":0}]")
                                               : QString());
        QProcess p;
        p.start(kBuild + "/bin/simcamctl", {"-d", inst->filePath("Plugins/Cameras"), "frame", "SIMV0001", frames});
        return p.waitForFinished(30000) && p.exitCode() == 0;
    }
    // A mould opening; true once the interlocks came on and were released
    // again (a good part) or the alarm output is on (a failing one).
    bool mouldCycle(bool* alarm)
    {
        board.pulseInput(0, 300);
        if (!board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 3) != 0; }, 30000))
            return false;
        const bool ended = board.waitUntil(
            [this](const boardsim::Board&) { return (logicalOut() & 3) == 0 || (logicalOut() & 4) != 0; }, 30000);
        *alarm = (logicalOut() & 4) != 0;
        qInfo("mould cycle: outputs %x at its end", logicalOut());
        return ended;
    }
    // What the display shows; kept for review under a name.
    QImage screenshot(const QString& reviewName = QString()) { return screenshotOf(frames.path(), reviewName); }
    bool shows(const QPoint& p, QRgb colour, int ms = 10000)
    {
        return QTest::qWaitFor([&] { return near(screenshot().pixel(p), colour, 10); }, ms);
    }
    void tap(const QPoint& p)
    {
        QProcess x;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert("DISPLAY", display);
        x.setProcessEnvironment(env);
        x.start("xdotool", {"mousemove", "--sync", QString::number(p.x()), QString::number(p.y()), "click", "1"});
        x.waitForFinished(10000);
    }
    // A question of the panel answered "yes" by touch, once it shows.
    bool answerYes()
    {
        if (!shows(kQuestionFace, qRgb(255, 255, 255)))
            return false;
        tap(kYes);
        return true;
    }
    // The operation records, "type|text" each, in order.
    QStringList records()
    {
        return sqlitetool::sqlite(inst->filePath("RECORD.db"),
                                  "select recordtype || '|' || remarks from RECORD order by rowid")
            .split('\n', Qt::SkipEmptyParts);
    }
    // A failing part raises the alarm (register 1, the alarm output), within a
    // few mould openings (the first frames may still show the good part).
    bool failingPart()
    {
        if (!simcam(true))
            return false;
        bool alarmed = false;
        for (int i = 0; i < 3 && !alarmed; ++i)
            if (!mouldCycle(&alarmed))
                return false;
        return alarmed && QTest::qWaitFor([this] { return modbusAlarm() == 1; }, 10000);
    }
    // After an answer: within 10 s the alarm is cleared at Modbus and the
    // board's outputs, both servers answer, and a good part's cycle passes.
    QString goesOnAfterTheAnswer(const char* answer)
    {
        QElapsedTimer t;
        t.start();
        if (!QTest::qWaitFor([this] { return modbusAlarm() == 0 && (logicalOut() & 7) == 0; }, 10000))
            return QStringLiteral("%1: the alarm not cleared within 10 s (register 1 %2, outputs %3)")
                .arg(answer)
                .arg(modbusAlarm())
                .arg(logicalOut(), 0, 16);
        qInfo("%s: the alarm cleared %lld ms after the yes", answer, t.elapsed());
        const QString missing = bothAnswer();
        if (!missing.isEmpty())
            return QStringLiteral("%1: no answer from%2").arg(answer, missing);
        bool alarm = false;
        if (!simcam(false) || !mouldCycle(&alarm) || alarm)
            return QStringLiteral("%1: no good mould cycle after it").arg(answer);
        return QString();
    }

    // Modbus and the API both answer, now.
    QString bothAnswer()
    {
        QString missing;
        if (modbusCycles() < 0)
            missing += QStringLiteral(" Modbus");
        if (!api().contains("detect_all"))
            missing += QStringLiteral(" API");
        return missing;
    }
    // The pictures in camera 1's NG folders, "detect<d>/<file>" each.
    QStringList ngPictures()
    {
        QStringList out;
        for (int d = 1; d <= 8; ++d)
            for (const QString& f : QDir(inst->filePath(QStringLiteral("alarmimage/camera1/detect%1/NG").arg(d)))
                                        .entryList({QStringLiteral("*.jpg")}, QDir::Files, QDir::Name))
                out << QStringLiteral("detect%1/%2").arg(d).arg(f);
        return out;
    }
    // Every alarm picture of the install folder, for a failure's message.
    QStringList alarmPictures()
    {
        QStringList out;
        QDirIterator it(inst->filePath(QStringLiteral("alarmimage")), {QStringLiteral("*.jpg")}, QDir::Files,
                        QDirIterator::Subdirectories);
        while (it.hasNext())
            out << it.next().section(QStringLiteral("alarmimage/"), 1);
        return out;
    }
    // The wall-clock second a picture's name carries; 0 when it carries none.
    static qint64 secondOf(const QString& picture)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d)\\.jpg$")).match(picture);
        return m.hasMatch() ? QDateTime::fromString(m.captured(1), QStringLiteral("yyyy-MM-dd_hh.mm.ss")).toSecsSinceEpoch()
                            : 0;
    }

    // What the file, Modbus and the API say, for a failure's message.
    QString counts()
    {
        const QPair<int, int> file = countFile();
        const QJsonObject a = api();
        return QStringLiteral("count.ini %1/%2, Modbus %3, API %4/%5")
            .arg(file.first)
            .arg(file.second)
            .arg(modbusCycles())
            .arg(a.value("detect_all").toInt(-1))
            .arg(a.value("detect_ng").toInt(-1));
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        // The install folder on the disk that will stall, with room for the
        // alarm pictures beyond the free space their writer keeps (200 MB).
        QVERIFY2(setUp({QStringLiteral("/tmp/stall.img"), 768, QStringLiteral("5a11ed00-0000-4000-8000-000000000061"),
                        QStringLiteral("STALL")},
                       kPoint, QStringLiteral("stall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        QString displayError;
        QVERIFY(frames.isValid());
        QVERIFY2(CorvaneSandbox::startDisplay(xvfb, display, {"-fbdir", frames.path()}, &displayError),
                 qPrintable(displayError));

        // On the virtual display: the demonstration areas are laid out for a
        // 1920x1080 screen.
        QVERIFY(start(90000, display));
        QVERIFY(CorvaneSandbox::waitForPort(10100));
        QVERIFY(runs());
    }
    void cleanupTestCase()
    {
        tearDown();
        xvfb.terminate();
        xvfb.waitForFinished(5000);
    }

    void theMonitorGoesOnWhileTheDiskStalls()
    {
        // A good cycle, counted and on the disk, before the stall.
        bool alarm = false;
        QVERIFY(simcam(false));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        QTRY_VERIFY_WITH_TIMEOUT(countFile().first > 0 && modbusCycles() == countFile().first
                                     && api().value("detect_all").toInt() == countFile().first,
                                 30000);
        const QPair<int, int> before = countFile();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(240000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        for (int i = 0; i < 3; ++i) {
            QVERIFY2(mouldCycle(&alarm) && !alarm, qPrintable(QStringLiteral("good cycle %1 of the stall").arg(i + 1)));
            const QString missing = bothAnswer();
            QVERIFY2(missing.isEmpty(), qPrintable(QStringLiteral("after cycle %1 of the stall, no answer from").arg(i + 1)
                                                   + missing));
        }
        // Counts go on from memory once the counter writer's turn has waited
        // past its bound.
        QTRY_VERIFY_WITH_TIMEOUT(api().value("detect_all").toInt() >= before.first + 3
                                     && modbusCycles() >= before.first + 3,
                                 30000);

        // A failing part: the alarm state shows it while the disk stalls.
        const QStringList picturesBefore = ngPictures();
        const qint64 failureFrom = QDateTime::currentSecsSinceEpoch();
        QVERIFY(simcam(true));
        bool alarmed = false;
        for (int i = 0; i < 3 && !alarmed; ++i)
            QVERIFY(mouldCycle(&alarmed)); // the first frames may still show the good part
        QVERIFY2(alarmed, "the failing part raised no alarm at the board");
        QTRY_COMPARE_WITH_TIMEOUT(modbusAlarm(), 1, 30000);
        const qint64 failureTo = QDateTime::currentSecsSinceEpoch();
        QTRY_VERIFY_WITH_TIMEOUT(api().value("detect_status").toInt() != 0 && api().value("run_status").toInt(1) == 0,
                                 30000);
        // The clearing comes in a later second than the failure, so that
        // the names tell which time each carries.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= failureTo + 2, 10000);

        // The safe door clears it (the good part back), and cycles go on.
        QVERIFY(simcam(false));
        // The cameras may show the failing part for a frame or two more: the
        // door is opened again until a re-check finds the good one.
        bool cleared = false;
        for (int i = 0; i < 5 && !cleared; ++i) {
            board.pulseInput(1, 300);
            cleared = QTest::qWaitFor([this] { return modbusAlarm() == 0; }, 5000);
        }
        QVERIFY2(cleared, "the safe door did not clear the alarm");
        QTRY_VERIFY_WITH_TIMEOUT(api().value("detect_status").toInt() == 0, 30000);
        QTRY_VERIFY_WITH_TIMEOUT((logicalOut() & 7) == 0, 30000);
        QVERIFY2(mouldCycle(&alarm) && !alarm, "the good cycle after the alarm");
        QVERIFY2(bothAnswer().isEmpty(), qPrintable("after the alarm, no answer from" + bothAnswer()));
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the checks ended: something waited for it");
        disk.thaw();
        QElapsedTimer sinceThaw;
        sinceThaw.start();

        // The stores and what is reported agree once the disk takes writes.
        QPair<int, int> after;
        QTRY_VERIFY2_WITH_TIMEOUT((after = countFile()).first == modbusCycles()
                                      && api().value("detect_all").toInt() == after.first
                                      && api().value("detect_ng").toInt() == after.second
                                      && after.first >= before.first + 5,
                                  qPrintable(counts() + QStringLiteral(", before the stall %1").arg(before.first)),
                                  60000);
        qInfo() << "the file, Modbus and the API agree" << sinceThaw.elapsed() << "ms after the thaw:" << counts();
        QCOMPARE(after.second, before.second + 1);

        // One NG picture of the failure, named from its second, and the
        // re-check's OK picture beside it, named after the clearing: two
        // files, written once the disk took writes again.
        QStringList added;
        const auto newPictures = [&] {
            added.clear();
            for (const QString& p : ngPictures())
                if (!picturesBefore.contains(p))
                    added << p;
            return added.size();
        };
        QTRY_VERIFY2_WITH_TIMEOUT(newPictures() >= 2,
                                  qPrintable(QStringLiteral("new NG pictures: %1; alarm pictures: %2; %3 MB free")
                                                 .arg(added.join(' '), alarmPictures().join(' '))
                                                 .arg(QStorageInfo(kPoint).bytesAvailable() >> 20)),
                                  30000);
        QStringList atTheFailure, later;
        for (const QString& p : qAsConst(added)) {
            const qint64 second = secondOf(p);
            if (second >= failureFrom && second <= failureTo)
                atTheFailure << p;
            else if (second >= failureTo + 2)
                later << p;
        }
        const QString seen = QStringLiteral("failure within %1 .. %2, new NG pictures: %3")
                                 .arg(QDateTime::fromSecsSinceEpoch(failureFrom).toString("hh.mm.ss"),
                                      QDateTime::fromSecsSinceEpoch(failureTo).toString("hh.mm.ss"), added.join(' '));
        QVERIFY2(atTheFailure.size() == 1 && later.size() == 1 && added.size() == 2, qPrintable(seen));
        qInfo().noquote() << seen;
    }

    void theAlarmIsAnsweredAtThePanelWhileTheDiskStalls()
    {
        fillLanStrTable();
        gLan = 0; // the factory settings' language
        const QString templateFile = inst->filePath("cammer11/template1.bmp");
        QFile::remove(templateFile);
        bool alarm = false;
        QVERIFY(simcam(false));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        const int recordsBefore = records().size();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(240000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        // "Don't Detect" for every camera, and "yes"
        QVERIFY2(failingPart(), "the failing part raised no alarm");
        QVERIFY2(shows(kDontDetect, kPanelButton), "no editor panel on the alarm");
        // the failing part taken out first: the cycle's next detect judges a good one
        QVERIFY(simcam(false));
        tap(kDontDetect);
        QVERIFY2(answerYes(), "no question after Don't Detect");
        const QString afterPass = goesOnAfterTheAnswer("Don't Detect");
        QVERIFY2(afterPass.isEmpty(), qPrintable(afterPass));

        // a failing part put in meanwhile; its camera alone, "Add As Temp", "yes"
        QVERIFY2(failingPart(), "the failing part after Don't Detect raised no alarm");
        screenshot("diskstall-alarm.png");
        QVERIFY(simcam(false));
        tap(kFirstView);
        QVERIFY2(shows(kAddTemp, kPanelButton), "no Add As Temp on the panel");
        tap(kAddTemp);
        QVERIFY2(answerYes(), "no question after Add As Temp");
        QElapsedTimer sinceYes;
        sinceYes.start();
        const QString afterAdd = goesOnAfterTheAnswer("Add As Temp");
        QVERIFY2(afterAdd.isEmpty(), qPrintable(afterAdd));
        // what the operator sees while the template waits for the disk
        QVERIFY2(near(screenshot("diskstall-template-waits.png").pixel(kNotice), kPanelButton, 10),
                 "no notice that the template waits for the disk");
        QVERIFY2(failingPart(), "the failing part after Add As Temp raised no alarm");
        QVERIFY(simcam(false));
        QVERIFY(!QFile::exists(templateFile));
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the checks ended: something waited for it");
        qInfo("both answers given and checked within %lld ms of the last yes, the disk frozen throughout",
              sinceYes.elapsed());
        disk.thaw();

        // The files hold what was done: the template, the records of both answers.
        QTRY_VERIFY_WITH_TIMEOUT(QFile::exists(templateFile), 30000);
        QVERIFY2(shows(kNotice, kNoticeSaved, 3000), "no notice that the template landed");
        screenshot("diskstall-template-saved.png");
        QTRY_VERIFY_WITH_TIMEOUT(records().size() > recordsBefore, 30000);
        QTRY_VERIFY2_WITH_TIMEOUT(records().contains("operate|" + lanStr(103))
                                      && records().contains("operate|" + lanStr(109).arg(1)),
                                  qPrintable(records().mid(recordsBefore).join(" / ")), 30000);
        // the last failing part passed, as the operator would
        tap(kDontDetect);
        QVERIFY(answerYes());
        QTRY_COMPARE_WITH_TIMEOUT(modbusAlarm(), 0, 10000);
    }

    // Four failing parts while the disk stalls, each alarm cleared over
    // Modbus (the safe door, register 11, re-checking a good part) before
    // the next: once the disk takes writes again, each failure has its own
    // NG picture, named from its second.
    void everyFailureOfAStallKeepsItsPicture()
    {
        bool alarm = false;
        QVERIFY(simcam(false));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        const QStringList picturesBefore = ngPictures();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(240000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        QList<QPair<qint64, qint64>> failures; // the seconds each failure may carry
        for (int i = 0; i < 4; ++i) {
            const qint64 from = QDateTime::currentSecsSinceEpoch();
            QVERIFY2(failingPart(), qPrintable(QStringLiteral("failing part %1 raised no alarm").arg(i + 1)));
            const qint64 to = QDateTime::currentSecsSinceEpoch();
            failures << qMakePair(from, to);
            // The clearing comes in a later second, so that the names tell
            // which time each carries.
            QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= to + 2, 10000);
            QVERIFY(simcam(false));
            // the re-check judges the newest picture, which may still show
            // the failing part for a moment: the door again until it passes
            bool cleared = false;
            for (int door = 0; door < 10 && !cleared; ++door) {
                QVERIFY(modbus.write(11, {1}));
                QVERIFY(modbus.write(11, {0}));
                cleared = QTest::qWaitFor([this] { return modbusAlarm() == 0; }, 2000);
            }
            QVERIFY2(cleared, qPrintable(QStringLiteral("the safe door did not clear alarm %1").arg(i + 1)));
            const qint64 clearedAt = QDateTime::currentSecsSinceEpoch();
            // the re-check's OK picture is named a second after its clearing
            QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= clearedAt + 3, 10000);
        }
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the checks ended: something waited for it");
        disk.thaw();

        QStringList added;
        const auto atEachFailure = [&] {
            added.clear();
            for (const QString& p : ngPictures())
                if (!picturesBefore.contains(p))
                    added << p;
            for (const QPair<qint64, qint64>& f : qAsConst(failures)) {
                int n = 0;
                for (const QString& p : qAsConst(added))
                    n += secondOf(p) >= f.first && secondOf(p) <= f.second;
                if (n != 1)
                    return false;
            }
            return true;
        };
        QString windows;
        for (const QPair<qint64, qint64>& f : qAsConst(failures))
            windows += QStringLiteral(" %1..%2").arg(QDateTime::fromSecsSinceEpoch(f.first).toString("hh.mm.ss"),
                                                     QDateTime::fromSecsSinceEpoch(f.second).toString("hh.mm.ss"));
        QTRY_VERIFY2_WITH_TIMEOUT(atEachFailure(),
                                  qPrintable(QStringLiteral("failures within%1; new NG pictures: %2")
                                                 .arg(windows, added.join(' '))),
                                  60000);
        qInfo().noquote() << "failures within" << windows << "; new NG pictures:" << added.join(' ');
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstDiskStallSandbox)
#include "tst_diskstall_sandbox.moc"
