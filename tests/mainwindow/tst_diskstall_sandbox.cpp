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
// Failing parts in one stall, alternating between detect 1 and detect 2 (the
// demonstration's area of detect 2 moved aside, so that a blob fails one
// detect alone), each alarm cleared over Modbus before the next: each leaves
// its own NG picture in its detect's folder, named at the second its alarm
// showed, with the re-check's OK picture beside it, and nothing else; beyond
// the pictures that may wait for the disk, the log names each one dropped.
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
#include <QJsonArray>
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
    // The simulated cameras' answer to a request; empty when they give none.
    QString simcamctl(const QStringList& request)
    {
        QProcess p;
        p.start(kBuild + "/bin/simcamctl", QStringList{"-d", inst->filePath("Plugins/Cameras")} + request);
        if (!p.waitForFinished(30000) || p.exitCode() != 0)
            return QString();
        return QString::fromUtf8(p.readAllStandardOutput()).trimmed();
    }
    // The number of camera 1's newest frame; -1 unknown.
    qint64 newestFrame()
    {
        const QString answer = simcamctl({"state", "SIMV0001"});
        const QJsonObject state = QJsonDocument::fromJson(answer.mid(3).toUtf8()).object();
        return answer.startsWith("ok ") ? qint64(state.value("seq").toDouble(-1)) : -1;
    }
    // What camera 1 shows: a good part, or one with a dark blob in the area
    // of detect 1 (the product check) or of detect 2 (the cavity check).
    enum class Part { Good, FailsDetect1, FailsDetect2 };
    // True once the camera has made a frame of the part: whatever the monitor
    // judges from then on (a pass pulls the newest frame before it judges)
    // shows it.
    bool show(Part part)
    {
        const QString blob = QStringLiteral(",\"defects\":[{\"x\":%1,\"y\":240,\"r\":16,\"value\":0}]");
        const QString frames = QStringLiteral("{\"generator\":{\"seed\":1,\"motion\":3,\"period\":60,\"noise\":2%1}}")
                                   .arg(part == Part::FailsDetect1   ? blob.arg(320)
                                        : part == Part::FailsDetect2 ? blob.arg(175)
                                                                     : QString());
        const QString answer = simcamctl({"frame", "SIMV0001", frames});
        bool ok = false;
        const qint64 before = answer.mid(3).toLongLong(&ok);
        return answer.startsWith("ok ") && ok
               && QTest::qWaitFor([&] { return newestFrame() > before; }, TestLimit::remainingMs());
    }
    // A mould opening; true once the interlocks came on and were released
    // again (a good part) or the alarm output is on (a failing one).
    bool mouldCycle(bool* alarm)
    {
        board.pulseInputSeen(0, 300, 3, TestLimit::remainingMs());
        if (!board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 3) != 0; }, 30000)) {
            const QVector<quint16> regs = modbus.read(0, 2);
            qWarning("mould cycle: no interlock 30 s after the opening; outputs %x, registers 0 and 1: %s",
                     logicalOut(), qPrintable(regs.size() == 2 ? QStringLiteral("%1 %2").arg(regs[0]).arg(regs[1])
                                                               : QStringLiteral("no answer")));
            return false;
        }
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
    // A mould opening with the failing part in view: true once register 1
    // shows the alarm of its detect. *from: the second before the opening,
    // *to: the second the alarm was seen.
    bool failsAt(Part part, qint64* from = nullptr, qint64* to = nullptr)
    {
        if (!show(part))
            return false;
        const qint64 opened = QDateTime::currentSecsSinceEpoch();
        board.pulseInputSeen(0, 300, 3, TestLimit::remainingMs());
        const int alarm = part == Part::FailsDetect2 ? 2 : 1;
        if (!QTest::qWaitFor([&] { return modbusAlarm() == alarm; }, TestLimit::remainingMs()))
            return false;
        if (from)
            *from = opened;
        if (to)
            *to = QDateTime::currentSecsSinceEpoch();
        return true;
    }
    // A failing part of detect 1 raises the alarm: register 1 and the alarm output.
    bool failingPart()
    {
        return failsAt(Part::FailsDetect1)
               && board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 4) != 0; }, 30000);
    }
    // The safe door opened and closed over Modbus (register 11), which
    // re-checks the newest picture: true once register 1 reads 0.
    bool doorClears()
    {
        return modbus.write(11, {1}) && modbus.write(11, {0})
               && QTest::qWaitFor([this] { return modbusAlarm() == 0; }, TestLimit::remainingMs());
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
        if (!show(Part::Good) || !mouldCycle(&alarm) || alarm)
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
    // The file of one of ngPictures().
    QString ngPicturePath(const QString& picture) const
    {
        return inst->filePath(QStringLiteral("alarmimage/camera1/%1/NG/%2").arg(picture.section('/', 0, 0), picture.section('/', 1)));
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
    // The wall-clock second a picture's name carries ("<area>_<second>", a
    // re-check's with "_OK" after it, a name another file had with "_<n>");
    // 0 when it carries none.
    static qint64 secondOf(const QString& picture)
    {
        const QRegularExpressionMatch m =
            QRegularExpression(QStringLiteral("(\\d{4}-\\d\\d-\\d\\d_\\d\\d\\.\\d\\d\\.\\d\\d)(_OK)?(_\\d+)?\\.jpg$"))
                .match(picture);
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

    // A failure: its detect (from 1), the second before its mould opening,
    // the second its alarm was seen on register 1 and the second it read 0
    // again after the safe door.
    struct Failure
    {
        int detect = 1;
        qint64 from = 0;
        qint64 to = 0;
        qint64 cleared = 0;
    };
    // The log's lines of pictures dropped because too many waited for the
    // disk: "<detect> <yyyy-MM-dd hh:mm:ss>" each, camera 1's only.
    QStringList droppedPictures()
    {
        static const QRegularExpression line(QStringLiteral(
            "alarm pictures: the queue of pictures waiting for the disk is full \\(at most 32 failures, 256 MB of "
            "frames\\): the NG picture of camera 1, detect (\\d) of (\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d) is "
            "dropped"));
        QStringList out;
        QDirIterator logs(inst->filePath(QStringLiteral("cnt_net/workspace/log")), QDir::Files);
        while (logs.hasNext()) {
            QFile f(logs.next());
            if (!QFileInfo(f).fileName().startsWith(QStringLiteral("LOG_")) || !f.open(QIODevice::ReadOnly))
                continue;
            QRegularExpressionMatchIterator it = line.globalMatch(QString::fromUtf8(f.readAll()));
            while (it.hasNext()) {
                const QRegularExpressionMatch m = it.next();
                out << m.captured(1) + QLatin1Char(' ') + m.captured(2);
            }
        }
        return out;
    }
    // A re-check's OK picture beside its failure's in the NG folder.
    static bool isRecheck(const QString& picture)
    {
        return QRegularExpression(QStringLiteral("_OK(_\\d+)?\\.jpg$")).match(picture).hasMatch();
    }
    // What is wrong with the new NG pictures of the failures (empty: nothing):
    // each failure has one picture named within its opening and its alarm,
    // and one (the re-check's, "_OK" after its second) named within its
    // alarm and its clearing, both in its detect's folder, each a name of its
    // own; or its drop is logged and it has none. Every new NG picture is
    // one of these. Failures of one detect come one after another, and so
    // do their pictures of each kind.
    QString pictureFindings(const QList<Failure>& failures, const QStringList& before, int dropsBefore)
    {
        QList<QPair<int, qint64>> drops; // detect, second
        for (const QString& d : droppedPictures().mid(dropsBefore))
            drops << qMakePair(d.left(1).toInt(),
                               QDateTime::fromString(d.mid(2), QStringLiteral("yyyy-MM-dd hh:mm:ss")).toSecsSinceEpoch());
        const auto at = [](qint64 s) { return QDateTime::fromSecsSinceEpoch(s).toString(QStringLiteral("hh.mm.ss")); };
        // Per detect and kind, the new pictures in the order of their seconds.
        QMap<QString, QList<QPair<qint64, QString>>> added; // "<detect> <kind>" -> (second, picture)
        for (const QString& p : ngPictures())
            if (!before.contains(p))
                added[p.section('/', 0, 0) + (isRecheck(p) ? QStringLiteral(" re-check") : QStringLiteral(" failure"))]
                    << qMakePair(secondOf(p), p);
        for (auto& list : added)
            std::sort(list.begin(), list.end());
        QStringList wrong;
        QMap<QString, int> taken; // "<detect> <kind>" -> pictures matched so far
        // The next picture of the kind when it lies within [from, to].
        const auto take = [&](const QString& key, qint64 from, qint64 to) {
            const QList<QPair<qint64, QString>>& list = added.value(key);
            const int i = taken.value(key);
            if (i >= list.size() || list.at(i).first < from || list.at(i).first > to)
                return QString();
            taken[key] = i + 1;
            return list.at(i).second;
        };
        for (int i = 0; i < failures.size(); ++i) {
            const Failure& f = failures.at(i);
            const QString folder = QStringLiteral("detect%1").arg(f.detect);
            bool dropped = false;
            for (const auto& d : qAsConst(drops))
                dropped = dropped || (d.first == f.detect && d.second >= f.from && d.second <= f.to);
            if (dropped)
                continue;
            const QString atFailure = take(folder + QStringLiteral(" failure"), f.from, f.to);
            const QString atClearing = take(folder + QStringLiteral(" re-check"), f.to, f.cleared);
            if (atFailure.isEmpty() || atClearing.isEmpty())
                wrong << QStringLiteral("failure %1 of detect %2 (%3..%4, cleared %5): %6 / %7")
                             .arg(i + 1)
                             .arg(f.detect)
                             .arg(at(f.from), at(f.to), at(f.cleared), atFailure, atClearing);
        }
        for (auto it = added.cbegin(); it != added.cend(); ++it)
            for (int k = taken.value(it.key()); k < it.value().size(); ++k)
                wrong << QStringLiteral("made by no failure: ") + it.value().at(k).second;
        return wrong.join(QStringLiteral("; "));
    }

    // What is wrong with a JPEG file (empty: nothing): djpeg decodes it
    // whole, without a word.
    static QString jpegFault(const QString& path)
    {
        QProcess p;
        p.start(QStringLiteral("djpeg"), {QStringLiteral("-outfile"), QStringLiteral("/dev/null"), path});
        if (!p.waitForFinished(30000))
            return QStringLiteral("djpeg did not end");
        const QString said = QString::fromLocal8Bit(p.readAllStandardError()).trimmed();
        if (p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0 && said.isEmpty())
            return QString();
        return QStringLiteral("%1 bytes: %2").arg(QFileInfo(path).size()).arg(said);
    }
    // Camera 1's failed detects in the counter file; -1 while unreadable.
    int failedDetects() const
    {
        QVariantMap ini;
        if (IniText::read(inst->filePath("cnt_net/workspace/count.ini"), &ini) != AtomicFile::ReadState::Read)
            return -1;
        return ini.value("list_failnum").toStringList().value(0).trimmed().toInt();
    }
    // Camera 1's failed detects as the API shows them; -1 without an answer.
    int shownFailedDetects()
    {
        const QJsonArray detail = api().value("detect_ng_detail").toArray();
        return detail.isEmpty() ? -1 : detail.at(0).toInt();
    }
    // The program started again after a kill, running and serving.
    bool startAgain()
    {
        if (proc.state() != QProcess::NotRunning) {
            disk.thaw();
            proc.kill();
            proc.waitForFinished(30000);
        }
        return start(90000, display) && CorvaneSandbox::waitForPort(10100) && runs();
    }
    // The files of a folder that a write cut short left beside its place.
    static QStringList leftoversIn(const QString& folder)
    {
        return QDir(folder).entryList({QStringLiteral(".*.part*")}, QDir::Files | QDir::Hidden | QDir::System);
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
        // Detect 2's area moved aside from detect 1's, between the rows of
        // cavities: a blob at x 320 fails detect 1 alone, one at x 175
        // detect 2 alone.
        const QString moved = sqlitetool::sqlite(
            inst->filePath("PARAM.db"),
            "update cameraparam set value = json_set(value, '$.rois[1].roi_infos', json('[300,495,450,90]')) "
            "where json_extract(value, '$.rois[1].detect_index') = 1; select changes();");
        QCOMPARE(moved.trimmed(), QStringLiteral("8"));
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
        QVERIFY(show(Part::Good));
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
        qint64 failureFrom = 0, failureTo = 0;
        QVERIFY2(failsAt(Part::FailsDetect1, &failureFrom, &failureTo), "the failing part raised no alarm");
        QVERIFY2(board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 4) != 0; }, 30000),
                 "the failing part raised no alarm at the board");
        QTRY_VERIFY_WITH_TIMEOUT(api().value("detect_status").toInt() != 0 && api().value("run_status").toInt(1) == 0,
                                 30000);
        // The clearing comes in a later second than the failure, so that
        // the names tell which time each carries.
        QTRY_VERIFY_WITH_TIMEOUT(QDateTime::currentSecsSinceEpoch() >= failureTo + 2, 10000);

        // The safe door at the board clears it (the good part back), and
        // cycles go on.
        QVERIFY(show(Part::Good));
        board.pulseInputSeen(1, 300, 3, TestLimit::remainingMs());
        QVERIFY2(QTest::qWaitFor([this] { return modbusAlarm() == 0; }, TestLimit::remainingMs()),
                 "the safe door did not clear the alarm");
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
        QVERIFY(show(Part::Good));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        const int recordsBefore = records().size();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(240000, TestLimit::remainingMs(120000)), &error), qPrintable(error));
        // "Don't Detect" for every camera, and "yes"
        QVERIFY2(failingPart(), "the failing part raised no alarm");
        QVERIFY2(shows(kDontDetect, kPanelButton), "no editor panel on the alarm");
        // the failing part taken out first: the cycle's next detect judges a good one
        QVERIFY(show(Part::Good));
        tap(kDontDetect);
        QVERIFY2(answerYes(), "no question after Don't Detect");
        const QString afterPass = goesOnAfterTheAnswer("Don't Detect");
        QVERIFY2(afterPass.isEmpty(), qPrintable(afterPass));

        // a failing part put in meanwhile; its camera alone, "Add As Temp", "yes"
        QVERIFY2(failingPart(), "the failing part after Don't Detect raised no alarm");
        screenshot("diskstall-alarm.png");
        QVERIFY(show(Part::Good));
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
        QVERIFY(show(Part::Good));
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
        // the last failing part passed, as the operator would; the cycle it
        // stopped goes on to its cavity check and ends (the mould close
        // released), or the next test's mould opening would come in its
        // countdown
        tap(kDontDetect);
        QVERIFY(answerYes());
        QTRY_COMPARE_WITH_TIMEOUT(modbusAlarm(), 0, 10000);
        QVERIFY2(board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 7) == 0; },
                                 TestLimit::remainingMs()),
                 "the cycle of the last alarm did not end");
    }

    // Failing parts while the disk stalls, alternating between the product
    // check (detect 1) and the cavity check (detect 2), each alarm cleared
    // over Modbus (the safe door, register 11, re-checking a good part)
    // before the next. Once the disk takes writes again, the failures are
    // counted and each has its own NG picture in its detect's folder, named
    // at the second its alarm showed, and beside it the re-check's OK
    // picture, named at the clearing's. No other new file is in an NG
    // folder. Beyond the pictures that may wait for the disk, a failure's
    // picture is dropped and the log names it. Failures of the cavity check
    // that come right after the previous one's clearing, within a second or
    // two, keep their pictures as well, each under a name of its own.
    void everyFailureOfAStallKeepsItsPicture_data()
    {
        QTest::addColumn<int>("failures");
        QTest::addColumn<bool>("atOnce");
        QTest::newRow("5 failures") << 5 << false;
        QTest::newRow("8 failures") << 8 << false;
        QTest::newRow("40 failures, beyond the bound") << 40 << false;
        QTest::newRow("8 failures of one detect, each right after the last clearing") << 8 << true;
    }
    void everyFailureOfAStallKeepsItsPicture()
    {
        QFETCH(int, failures);
        QFETCH(bool, atOnce);
        // A good cycle, and every count before it on the disk: the counter
        // writer's turns land in order, and a cycle still on its way when
        // this one began (the cavity check of a failure cleared just before)
        // ended before it.
        bool alarm = false;
        const int cyclesBefore = countFile().first;
        QVERIFY(show(Part::Good));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        QTRY_VERIFY_WITH_TIMEOUT(countFile().first > cyclesBefore, 60000);
        const QStringList picturesBefore = ngPictures();
        const int dropsBefore = droppedPictures().size();
        const int failedBefore = countFile().second;

        QString error;
        QVERIFY2(disk.freeze(kPoint, TestLimit::remainingMs(120000), &error), qPrintable(error));
        QElapsedTimer frozen;
        frozen.start();
        QList<Failure> done;
        int withinASecond = 0; // failures seen in the second after the last clearing, or in its own
        for (int i = 0; i < failures; ++i) {
            Failure f;
            f.detect = atOnce ? 2 : i % 2 + 1;
            QVERIFY2(failsAt(f.detect == 1 ? Part::FailsDetect1 : Part::FailsDetect2, &f.from, &f.to),
                     qPrintable(QStringLiteral("failing part %1 raised no alarm").arg(i + 1)));
            if (!done.isEmpty() && f.to <= done.last().cleared + 1)
                ++withinASecond;
            QVERIFY(show(Part::Good));
            QVERIFY2(doorClears(), qPrintable(QStringLiteral("the safe door did not clear alarm %1").arg(i + 1)));
            f.cleared = QDateTime::currentSecsSinceEpoch();
            // A cleared product check lets its cavity check follow: the cycle
            // ends before the next part is put in.
            QVERIFY2(board.waitUntil([this](const boardsim::Board&) { return (logicalOut() & 7) == 0; },
                                     TestLimit::remainingMs()),
                     qPrintable(QStringLiteral("the cycle of failure %1 did not end").arg(i + 1)));
            done << f;
            // Good parts go on between the failures (unless they come at
            // once), and after them for a stall of 22 s at least.
            if (!atOnce || i == failures - 1)
                do
                    QVERIFY2(mouldCycle(&alarm) && !alarm,
                             qPrintable(QStringLiteral("good cycle after failure %1").arg(i + 1)));
                while (i == failures - 1 && frozen.elapsed() < 22000);
        }
        qInfo("%d of %d failures seen within a second of the clearing before", withinASecond, failures);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the checks ended: something waited for it");
        disk.thaw();
        qInfo("%d failures in a stall of %lld s", failures, frozen.elapsed() / 1000);

        QTRY_VERIFY2_WITH_TIMEOUT(countFile().second == failedBefore + failures, qPrintable(counts()), 60000);
        // Each look lists the folders and reads the log: waited for by the clock.
        QString findings;
        const bool allThere = QTest::qWaitFor(
            [&] { return (findings = pictureFindings(done, picturesBefore, dropsBefore)).isEmpty(); }, 60000);
        QVERIFY2(allThere, qPrintable(findings));
        // Nothing more comes: a counted cycle writes whatever still waited
        // first. Its count is on the disk a moment before Modbus shows it:
        // the two agree on it once both hold it.
        QTRY_VERIFY2_WITH_TIMEOUT(countFile().first == modbusCycles(), qPrintable(counts()), 60000);
        const int settled = countFile().first;
        QVERIFY(mouldCycle(&alarm) && !alarm);
        QTRY_VERIFY2_WITH_TIMEOUT(countFile().first == settled + 1 && modbusCycles() == settled + 1,
                                  qPrintable(counts()), 60000);
        findings = pictureFindings(done, picturesBefore, dropsBefore);
        QVERIFY2(findings.isEmpty(), qPrintable(findings));
        const int drops = droppedPictures().size() - dropsBefore;
        QVERIFY2(failures <= 32 || drops > 0, "40 failures, none dropped");
        qInfo("%d failures, %d pictures dropped", failures, drops);
    }

    // A failure's picture on the disk and its count shown; the part taken
    // away, the disk stalls, the safe door clears the alarm (a re-check of
    // the good part), the monitor is killed 1.5 s later (a power cut while
    // the clearing's stamp waits for the disk) and the disk takes writes
    // again 2 s after the kill. The failure's picture is the whole JPEG it
    // was, or the whole stamped one; every picture of the folder is whole;
    // the count shown is kept, and the start removes what the cut left
    // beside the pictures.
    void aCutWhileTheClearingWaitsLeavesThePictureWhole_data()
    {
        QTest::addColumn<int>("detect");
        QTest::newRow("detect 1, try 1") << 1;
        QTest::newRow("detect 2, try 2") << 2;
        QTest::newRow("detect 1, try 3") << 1;
    }
    void aCutWhileTheClearingWaitsLeavesThePictureWhole()
    {
        QFETCH(int, detect);
        const QString folder = inst->filePath(QStringLiteral("alarmimage/camera1/detect%1/NG").arg(detect));
        // Started again where a row before ended early; a good cycle first:
        // the counts on the disk.
        if (proc.state() != QProcess::Running)
            QVERIFY(startAgain());
        bool alarm = false;
        QVERIFY(show(Part::Good));
        QVERIFY(mouldCycle(&alarm) && !alarm);
        QTRY_VERIFY_WITH_TIMEOUT(failedDetects() >= 0 && failedDetects() == shownFailedDetects(), 30000);
        const QStringList before = ngPictures();
        const int failedBefore = failedDetects();
        QVERIFY2(failsAt(detect == 1 ? Part::FailsDetect1 : Part::FailsDetect2), "the failing part raised no alarm");
        // Its picture whole on the disk, its count shown.
        QString picture;
        const auto pictureWhole = [&] {
            for (const QString& p : ngPictures())
                if (!before.contains(p) && p.startsWith(QStringLiteral("detect%1/").arg(detect)))
                    picture = ngPicturePath(p);
            return !picture.isEmpty() && jpegFault(picture).isEmpty();
        };
        QVERIFY2(QTest::qWaitFor(pictureWhole, 30000), qPrintable("no whole NG picture: " + picture));
        QTRY_VERIFY_WITH_TIMEOUT(shownFailedDetects() > failedBefore, 30000);
        const int shown = shownFailedDetects();
        QFile file(picture);
        QVERIFY(file.open(QIODevice::ReadOnly));
        const QByteArray whole = file.readAll();
        file.close();

        QVERIFY(show(Part::Good));
        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(60000, TestLimit::remainingMs(60000)), &error), qPrintable(error));
        QVERIFY2(doorClears(), "the safe door did not clear the alarm");
        // The cut 1.5 s after the clearing, the machine read meanwhile.
        QElapsedTimer sinceClearing;
        sinceClearing.start();
        while (sinceClearing.elapsed() < 1500)
            modbusAlarm();
        proc.kill();
        // The program ends at once unless a thread waits for the disk; the
        // disk comes back 2 s after the kill.
        proc.waitForFinished(2000);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the kill");
        disk.thaw();
        QVERIFY(proc.state() == QProcess::NotRunning || proc.waitForFinished(30000));

        QFile after(picture);
        QVERIFY2(after.open(QIODevice::ReadOnly), qPrintable(picture + " is gone"));
        const QByteArray now = after.readAll();
        const QString fault = jpegFault(picture);
        QVERIFY2(now == whole || fault.isEmpty(), qPrintable(QFileInfo(picture).fileName() + ": " + fault));
        for (const QString& p : ngPictures())
            QVERIFY2(jpegFault(ngPicturePath(p)).isEmpty(), qPrintable(p));
        const QStringList left = leftoversIn(folder);
        qInfo().noquote() << QFileInfo(picture).fileName() << (now == whole ? "as it was," : "stamped,") << now.size()
                          << "bytes; left beside it:" << (left.isEmpty() ? QStringLiteral("nothing") : left.join(' '));

        // The start removes what the cut left; the count shown is kept.
        QVERIFY(startAgain());
        QTRY_COMPARE_WITH_TIMEOUT(leftoversIn(folder), QStringList(), 30000);
        QVERIFY2(failedDetects() >= shown, qPrintable(QStringLiteral("shown %1, count.ini %2").arg(shown).arg(failedDetects())));
        QCOMPARE(QFile(picture).size(), qint64(now.size()));
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstDiskStallSandbox)
#include "tst_diskstall_sandbox.moc"
