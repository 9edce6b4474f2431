// A counter clear while the disk stalls, and a kill right after its answer:
// the whole program in the sandbox (simulated cameras, demonstration
// settings, Modbus, the HTTP API, the board simulator on the serial port),
// its install folder on an ext4 image on a loop device mounted inside the
// sandbox. The file system is frozen just before a clear (every write
// waits) and thawed 1.5 s after it is asked; in some rounds a mould cycle
// runs in the freeze first, so that its count holds the counter writer and
// the clear waits behind it longer than a clear may wait (told refused). The
// clear is asked by a Modbus client (register 0, a master that waits for its
// answer), through the HTTP API, or with the settings dialog's count reset on
// a virtual display (its answer read off the box that tells it). Once it is
// answered, the program is killed
// (SIGKILL) the moment "count.ini" changes (or a while after the answer,
// when it does not), and started again.
//
// What the answer said holds after the restart: a clear told done shows as
// cleared in "count.ini", Modbus and the API; a clear told refused never
// shows as cleared there, and leaves no operation record.
//
// A Modbus master that gives up on its answer after 1 s asks again on a new
// connection while the disk stays frozen for 6 s: the answer it gets is
// what "count.ini" holds (never refused while the clear it repeats may still
// land), and Modbus and the API never show fewer counts than "count.ini"
// holds meanwhile.
//
// An API clear whose turn waits in the frozen disk is asked again from
// another address and from its own on a new connection: all three are told
// its outcome once the disk thaws.
//
// The freeze has a watchdog: a program (or test) that hangs on the frozen
// disk ends the stall when it runs out.

#include "rawhttp.h"
#include "sqlitetool.h"
#include "stalledprogram.h"
#include "testlimit.h"
#include "virtualpanel.h"

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QThread>
#include <QtTest>

#include <cerrno>
#include <climits>
#include <future>
#include <modbus.h>

namespace {

const QString kPoint = QStringLiteral("/tmp/clearstall");
// How long the disk stays frozen from just before the clear.
constexpr int kFrozenMs = 1500;
// How long "count.ini" is watched for a change after the answer.
constexpr int kWatchMs = 1000;

enum class Answer { Done, Refused, None };

const char* answerText(Answer a)
{
    return a == Answer::Done ? "done" : a == Answer::Refused ? "refused" : "no answer";
}

// A Modbus master's clear, register 0 written with 1; no answer when none
// came within waitMs.
Answer modbusClearWithin(int waitMs)
{
    modbus_t* ctx = modbus_new_tcp("127.0.0.1", 502);
    modbus_set_slave(ctx, 1);
    modbus_set_response_timeout(ctx, uint32_t(waitMs / 1000), uint32_t(waitMs % 1000) * 1000);
    Answer answer = Answer::None;
    if (modbus_connect(ctx) == 0) {
        const uint16_t one = 1;
        if (modbus_write_registers(ctx, 0, 1, &one) == 1)
            answer = Answer::Done;
        else if (errno == EMBXSFAIL)
            answer = Answer::Refused;
        modbus_close(ctx);
    }
    modbus_free(ctx);
    return answer;
}

// A master that waits for its answer.
Answer modbusClear()
{
    return modbusClearWithin(60000);
}

// The API's clear asked from that local address on a new connection; the
// whole response, empty when none came.
rawhttp::Response apiClearFrom(const char* from)
{
    static const QByteArray request = "POST /v18/http/set_clear_curcount HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                      "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                      "Connection: close\r\n\r\n{}";
    rawhttp::Connection c(10100, "127.0.0.1", from);
    rawhttp::Response r;
    if (c.send(request))
        c.read(&r, 60000);
    return r;
}

// What the API's answer says: an empty result when done, the refusal's text
// otherwise.
Answer apiAnswer(const rawhttp::Response& r)
{
    const QJsonObject result = QJsonDocument::fromJson(r.body).object().value("result").toObject();
    if (r.status != 200)
        return Answer::None;
    if (result.isEmpty())
        return Answer::Done;
    return result.value("result").toString() == QString::fromUtf8("计数无法保存，计数未清零") ? Answer::Refused
                                                                                              : Answer::None;
}

Answer apiClear()
{
    return apiAnswer(apiClearFrom("127.0.0.1"));
}

QByteArray bytesOf(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray("(unreadable)");
}
} // namespace

class TstClearStallSandbox : public QObject, public StalledProgram, public VirtualPanel
{
    Q_OBJECT

    // The settings dialog open on its first page, where the counts are reset.
    bool openSettings()
    {
        tap(panel::kFirstView);
        tap(panel::kSettingsButton);
        return showsWithin(panel::settingsShown, 30000);
    }
    // The dialog's count reset, its question answered "是".
    bool askDialogClear()
    {
        tap(panel::kCountReset);
        if (!showsWithin([](const QImage& img) { return panel::boxShown(img) && !panel::toldShown(img); }))
            return false;
        tap(panel::kYes);
        return true;
    }
    // What the box that tells the reset's outcome says: one line when the
    // counts were cleared, two when the clear was refused ("计数无法保存，"
    // and "计数未清零！"); no answer while no such box is shown.
    Answer toldOnScreen(const QString& reviewName = QString())
    {
        const QImage img = screenshot(reviewName);
        if (!panel::toldShown(img))
            return Answer::None;
        const int lines = panel::redLinesInBox(img);
        return lines == 1 ? Answer::Done : lines == 2 ? Answer::Refused : Answer::None;
    }

    // The API's count of cycles judged; -1 while it does not answer.
    int apiCycles()
    {
        static const QByteArray request = "POST /v18/http/get_product_infos HTTP/1.1\r\nHost: 127.0.0.1\r\n"
                                          "Content-Type: application/json\r\nContent-Length: 2\r\n"
                                          "Connection: close\r\n\r\n{}";
        const rawhttp::Response r = rawhttp::exchange(10100, request, 10000);
        return QJsonDocument::fromJson(r.body).object().value("result").toObject().value("detect_all").toInt(-1);
    }
    QStringList records()
    {
        return sqlitetool::sqlite(inst->filePath("RECORD.db"),
                                  "select recordtype || '|' || remarks from RECORD order by rowid")
            .split('\n', Qt::SkipEmptyParts);
    }
    // The file, Modbus and the API agree on a count of cycles from low to
    // high within the bound; what they said on the way is logged.
    bool agreeWithin(int low, int high, int* agreed = nullptr)
    {
        QString last;
        const QString wanted = low == high ? QString::number(low) : QStringLiteral("%1 to %2").arg(low).arg(high);
        return QTest::qWaitFor(
            [&] {
                const QPair<int, int> file = countFile();
                const qint64 modbus = modbusCycles();
                const int api = apiCycles();
                const QString now = counts(file.first, modbus, api);
                if (now != last)
                    qInfo().noquote() << "waiting for the stores to agree on" << wanted + ":" << now;
                last = now;
                const bool same = file.first == modbus && modbus == api;
                if (agreed)
                    *agreed = file.first;
                return same && file.first >= low && file.first <= high;
            },
            60000);
    }
    static QString counts(int file, qint64 modbus, int api)
    {
        return QStringLiteral("count.ini %1, Modbus %2, API %3").arg(file).arg(modbus).arg(api);
    }
    // Counts to clear, on the disk and shown.
    // Each cycle's count on the disk before the next: a count still on its
    // way at the freeze would hold the writer, and the clear behind it.
    bool countsToClear()
    {
        for (int i = 0; i < 2; ++i) {
            const qint64 cycles = modbusCycles();
            if (!goodMouldCycle())
                return false;
            if (!QTest::qWaitFor([&] { return modbusCycles() > cycles; }, 30000)) {
                qWarning("a cycle was not counted");
                return false;
            }
        }
        return true;
    }
    // The turn "count.ini" names; 0 while it cannot be read.
    quint64 countFileTurn() const
    {
        QVariantMap ini;
        if (IniText::read(inst->filePath("cnt_net/workspace/count.ini"), &ini) != AtomicFile::ReadState::Read)
            return 0;
        return ini.value("turn").toULongLong();
    }
    // Whether the program's thread of that name waits in the kernel without
    // taking signals ('D'), as a write to a frozen disk does.
    bool threadInTheDisk(const QByteArray& name) const
    {
        const QString tasks = QStringLiteral("/proc/%1/task").arg(proc.processId());
        for (const QString& tid : QDir(tasks).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            QFile stat(tasks + QLatin1Char('/') + tid + QStringLiteral("/stat"));
            const QByteArray text = stat.open(QIODevice::ReadOnly) ? stat.readAll() : QByteArray();
            const int open = text.indexOf('(');
            const int close = text.lastIndexOf(')');
            if (open >= 0 && close > open && text.mid(open + 1, close - open - 1) == name && text.mid(close + 2, 1) == "D")
                return true;
        }
        return false;
    }
    // A case tried three times in a row.
    static void threeTries()
    {
        QTest::addColumn<int>("round");
        for (int i = 1; i <= 3; ++i)
            QTest::newRow(qPrintable(QStringLiteral("try %1").arg(i))) << i;
    }
    bool startAndRun()
    {
        return start(qMin(180000, TestLimit::remainingMs(180000)), display) && CorvaneSandbox::waitForPort(502)
               && CorvaneSandbox::waitForPort(10100) && runs();
    }

private slots:
    void initTestCase()
    {
        QVERIFY(CorvaneSandbox::isInside());
        QString error;
        QVERIFY2(setUp({QStringLiteral("/tmp/clearstall.img"), 448, QStringLiteral("5a11ed00-0000-4000-8000-000000000066"),
                        QStringLiteral("CLEAR")},
                       kPoint, QStringLiteral("clearstall/corvane-install-XXXXXX"),
                       {"30-cameras", "35-demo", "40-modbus", "45-api"}, &error),
                 qPrintable(error));
        QVERIFY2(startPanel(&error), qPrintable(error));
        QVERIFY(startAndRun());
    }
    void cleanupTestCase()
    {
        tearDown();
        stopPanel();
    }

    void aClearToldRefusedNeverLandsAfterAKill_data()
    {
        QTest::addColumn<QString>("road");
        QTest::addColumn<bool>("behindACycle");
        for (const char* road : {"Modbus", "API", "dialog"}) {
            for (int i = 1; i <= 3; ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1, %2").arg(road).arg(i))) << QString(road) << false;
            for (int i = 1; i <= 2; ++i)
                QTest::newRow(qPrintable(QStringLiteral("%1 behind a cycle the disk holds, %2").arg(road).arg(i)))
                    << QString(road) << true;
        }
    }
    void aClearToldRefusedNeverLandsAfterAKill()
    {
        QFETCH(QString, road);
        QFETCH(bool, behindACycle);
        const QString countPath = inst->filePath("cnt_net/workspace/count.ini");
        QVERIFY(countsToClear());
        int before = 0;
        QVERIFY2(agreeWithin(1, INT_MAX, &before), "the counts before the clear");
        const int recordsBefore = records().size();

        const bool dialog = road == "dialog";
        if (dialog)
            QVERIFY2(openSettings(), "no settings dialog");

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(60000, TestLimit::remainingMs(60000)), &error), qPrintable(error));
        // The counter writer is held by the detect's count: the clear waits
        // behind it, past the time a clear may wait for the writer.
        if (behindACycle)
            QVERIFY(goodMouldCycle());
        QElapsedTimer frozen;
        frozen.start();
        std::future<Answer> asked;
        if (dialog)
            QVERIFY2(askDialogClear(), "no question to reset the counts");
        else
            asked = std::async(std::launch::async, road == "Modbus" ? modbusClear : apiClear);
        const auto answered = [&] {
            return dialog ? toldOnScreen() != Answer::None
                          : asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        while (frozen.elapsed() < kFrozenMs)
            QTest::qWait(int(qMax<qint64>(1, qMin<qint64>(50, kFrozenMs - frozen.elapsed()))));
        const bool answeredWhileFrozen = answered();
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the thaw");
        disk.thaw();
        QVERIFY2(QTest::qWaitFor(answered, 60000), "no answer after the thaw");
        const Answer answer =
            dialog ? toldOnScreen(QStringLiteral("clearstall-dialog-%1.png").arg(QTest::currentDataTag()).replace(' ', '-'))
                   : asked.get();
        const QByteArray atAnswer = bytesOf(countPath);
        QElapsedTimer watched;
        watched.start();
        while (bytesOf(countPath) == atAnswer && watched.elapsed() < kWatchMs)
            QThread::usleep(100);
        proc.kill();
        QVERIFY(proc.waitForFinished(30000));
        qInfo("%s: answered %s%s; count.ini %s within %lld ms of the answer, killed", qPrintable(road),
              answerText(answer), answeredWhileFrozen ? " while the disk was frozen" : " after the thaw",
              bytesOf(countPath) == atAnswer ? "unchanged" : "changed", watched.elapsed());
        QVERIFY(answer != Answer::None);

        QVERIFY(startAndRun());
        // A clear told done came after what was counted before it; what the
        // detect held behind counts after it may follow. One told refused
        // never clears: the counts are kept, though the held detect's, never
        // on the disk or shown, may go with a kill that soon (as with a power cut).
        const int low = answer == Answer::Done ? 0 : before;
        const int high = answer == Answer::Done ? (behindACycle ? 1 : 0) : before + (behindACycle ? 1 : 0);
        QVERIFY2(agreeWithin(low, high),
                 qPrintable(QStringLiteral("told %1, %2 cycles before").arg(answerText(answer)).arg(before)));
        // A clear told refused leaves no record. (One told done may lose its
        // record to a kill that soon: the record writer had no time.)
        const QString cleared = road == "API" ? QStringLiteral("清除计数") : QStringLiteral("检测计数已被清零");
        QTRY_VERIFY_WITH_TIMEOUT(records().size() > recordsBefore, 30000); // the start's own
        const int clearRecords = records().mid(recordsBefore).filter(cleared).size();
        QVERIFY2(clearRecords <= (answer == Answer::Done ? 1 : 0), qPrintable(records().mid(recordsBefore).join(" / ")));
    }

    // A master that stops waiting for the clear's answer after a while and
    // asks again on a new connection, while the disk holds the first clear
    // longer than that; Modbus and the API are read all along.
    void aRetriedClearIsToldWhatLands_data()
    {
        threeTries();
    }
    void aRetriedClearIsToldWhatLands()
    {
        QVERIFY(countsToClear());
        int before = 0;
        QVERIFY2(agreeWithin(1, INT_MAX, &before), "the counts before the clear");

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(60000, TestLimit::remainingMs(60000)), &error), qPrintable(error));
        QElapsedTimer frozen;
        frozen.start();
        std::future<Told> asked = std::async(std::launch::async, [this] { return askUntilAnswered(); });
        const auto answered = [&] { return asked.wait_for(std::chrono::seconds(0)) == std::future_status::ready; };

        // The stores read in the order the stalled clear reaches them: the
        // shown counts first, then the file. Without cycles the file only
        // goes down, so a shown count below the file read after it was shown
        // before its clear was on the disk.
        QStringList below;
        int looksAnswered = 0;
        const auto look = [&] {
            const qint64 modbus = modbusCycles();
            const int api = apiCycles();
            const int file = countFile().first;
            if (modbus >= 0 && api >= 0)
                ++looksAnswered;
            if (file >= 0 && ((modbus >= 0 && modbus < file) || (api >= 0 && api < file)))
                below << counts(file, modbus, api);
        };
        while (frozen.elapsed() < kRetriedFrozenMs)
            look();
        const int looksWhileFrozen = looksAnswered;
        const bool answeredWhileFrozen = answered();
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the thaw");
        disk.thaw();
        QVERIFY2(QTest::qWaitFor(
                     [&] {
                         look();
                         return answered();
                     },
                     90000),
                 "the master had no answer after the thaw");
        const Told told = asked.get();
        int agreed = -1;
        QVERIFY2(agreeWithin(0, before, &agreed), "the counts after the clear");
        qInfo("told %s after %d tries%s; count.ini %d then, %d once settled (%d before); %d looks answered while frozen",
              answerText(told.answer), told.tries, answeredWhileFrozen ? " while the disk was frozen" : " after the thaw",
              told.fileThen, agreed, before, looksWhileFrozen);

        QVERIFY2(looksWhileFrozen > 0, "Modbus and the API did not answer while the disk was frozen");
        QVERIFY2(told.tries > 1, "the first try was answered: the clear was not asked again");
        QVERIFY2(below.isEmpty(), qPrintable(QStringLiteral("counts shown below those on the disk %1 times, first: %2")
                                                 .arg(below.size())
                                                 .arg(below.value(0))));
        QVERIFY2(told.answer != Answer::None, "no answer");
        QVERIFY2(!(told.answer == Answer::Refused && agreed == 0), "told refused, and the clear it repeated landed");
        QCOMPARE(told.fileThen, told.answer == Answer::Done ? 0 : before);
        QCOMPARE(agreed, told.fileThen);
    }

    // An API clear whose turn waits in the frozen disk, then a clear from
    // another address and one from the first address on a new connection,
    // the disk kept frozen a while longer: none is answered while it is
    // frozen, and once it thaws all three are told the first's outcome
    // (done: a turn the writer has begun lands), that one turn holds them
    // all, and each leaves its record.
    void apiClearsWhileOneWaitsAreToldItsOutcome_data()
    {
        threeTries();
    }
    void apiClearsWhileOneWaitsAreToldItsOutcome()
    {
        QVERIFY(countsToClear());
        QVERIFY2(agreeWithin(1, INT_MAX), "the counts before the clear");
        const quint64 turnBefore = countFileTurn();
        QVERIFY(turnBefore > 0);
        const int recordsBefore = records().size();

        QString error;
        QVERIFY2(disk.freeze(kPoint, qMin(60000, TestLimit::remainingMs(60000)), &error), qPrintable(error));
        std::future<rawhttp::Response> first = std::async(std::launch::async, [] { return apiClearFrom("127.0.0.1"); });
        QVERIFY2(QTest::qWaitFor([this] { return threadInTheDisk("CountWriter"); }, 30000),
                 "the cleared turn did not reach the frozen disk");
        std::future<rawhttp::Response> other = std::async(std::launch::async, [] { return apiClearFrom("127.0.0.2"); });
        std::future<rawhttp::Response> again = std::async(std::launch::async, [] { return apiClearFrom("127.0.0.1"); });
        const auto ready = [](const std::future<rawhttp::Response>& f) {
            return f.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
        };
        QElapsedTimer frozen;
        frozen.start();
        while (frozen.elapsed() < kJoinFrozenMs && !ready(first) && !ready(other) && !ready(again))
            QTest::qWait(50);
        const bool answeredWhileFrozen = ready(first) || ready(other) || ready(again);
        QVERIFY2(disk.isFrozen(), "the disk was thawed by the watchdog before the thaw");
        disk.thaw();
        const QList<QPair<const char*, rawhttp::Response>> told{
            {"the first", first.get()}, {"another address", other.get()}, {"the first address again", again.get()}};
        QStringList said;
        for (const auto& t : told)
            said << QStringLiteral("%1: %2 %3").arg(t.first).arg(t.second.status).arg(QString::fromUtf8(t.second.body));
        qInfo().noquote() << said.join(QStringLiteral("; "));
        QVERIFY2(!answeredWhileFrozen, qPrintable("answered while the disk was frozen: " + said.join("; ")));
        for (const auto& t : told)
            QVERIFY2(apiAnswer(t.second) == Answer::Done, qPrintable(said.join("; ")));
        QVERIFY2(agreeWithin(0, 0), "the counts after the clear");
        QCOMPARE(countFileTurn(), turnBefore + 1);
        QVERIFY2(QTest::qWaitFor([&] { return records().mid(recordsBefore).filter(QStringLiteral("清除计数")).size() >= 3; },
                                 30000),
                 qPrintable(records().mid(recordsBefore).join(" / ")));
        QCOMPARE(records().mid(recordsBefore).filter(QStringLiteral("清除计数")).size(), 3);
    }

private:
    // How long the disk stays frozen after the asks that join the first.
    static constexpr int kJoinFrozenMs = 4000;
    // How long the disk stays frozen from just before the retried clear, and
    // how long its master waits for each try's answer.
    static constexpr int kRetriedFrozenMs = 6000;
    static constexpr int kMasterWaitMs = 1000;

    struct Told {
        Answer answer = Answer::None;
        int tries = 0;
        // The counter file's cycles the moment the answer came.
        int fileThen = -1;
    };
    // The clear asked again on a new connection whenever no answer came in
    // time (the one before may still be answered, to nobody), until one is.
    Told askUntilAnswered() const
    {
        Told told;
        QElapsedTimer asking;
        asking.start();
        while (told.answer == Answer::None && asking.elapsed() < 90000) {
            ++told.tries;
            told.answer = modbusClearWithin(kMasterWaitMs);
        }
        told.fileThen = countFile().first;
        return told;
    }
};

CORVANE_LOOPDISK_TEST_MAIN(TstClearStallSandbox)
#include "tst_clearstall_sandbox.moc"
