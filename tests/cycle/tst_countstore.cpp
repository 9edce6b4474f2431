// The production counters' file "count.ini" on its own: what is read from the
// file as written by hand, what is written, and a file that cannot be written;
// the writer thread's order, its drain, and a writer killed mid-write.

#include "countstore.h"
#include "countwriter.h"
#include "cycleservices.h"
#include "keptlines.h"
#include "refusedturns.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMutex>
#include <QProcess>
#include <QRegularExpression>
#include <QSaveFile>
#include <QSemaphore>
#include <QTemporaryDir>
#include <QtTest>

#include <chrono>
#include <csignal>
#include <limits>
#include <thread>
#include <cstdio>
#include <sys/prctl.h>

namespace {
// A snapshot whose every counter tells n, each one differently, so that a
// file mixing two snapshots is seen.
ProductionCounts snapshot(int n)
{
    ProductionCounts c;
    for (int i = 0; i < 8; ++i) {
        c.all[i] = 10 * n + i;
        c.fail[i] = n + i;
        c.allCycle[i] = 5 * n + i;
        c.failCycle[i] = n;
    }
    c.syncNG = 3 * n;
    c.syncNGCycle = 2 * n;
    return c;
}

// The snapshot number the file holds, or -1 when it is no snapshot.
int snapshotIn(const QString& path)
{
    const ProductionCounts c = CountStore(path).read().counts;
    const int n = c.failCycle[0];
    return c == snapshot(n) ? n : -1;
}

void writeText(const QString& path, const QByteArray& text)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
}

QByteArray readText(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// The companion of the killed writer: a file beside the counters holding the
// snapshot's number, a few hundred kilobytes long so that writing it takes a
// while, as the statistics' day file does.
QString companionFile(const QString& countPath)
{
    return countPath + QStringLiteral(".companion");
}

std::function<bool(const QJsonObject&)> companionWriter(const QString& countPath)
{
    return [countPath](const QJsonObject& o) {
        QDir().mkpath(QFileInfo(countPath).absolutePath());
        QSaveFile f(companionFile(countPath));
        const QByteArray n = QByteArray::number(o.value(QStringLiteral("n")).toInt());
        return f.open(QIODevice::WriteOnly) && f.write(n + '\n' + QByteArray(256 * 1024, ' ')) >= 0 && f.commit();
    };
}

bool logged(const QString& part)
{
    return KeptLines::count(part) > 0;
}

// The text with the last number of the key's list taken away.
QByteArray oneShort(QByteArray text, const QByteArray& key)
{
    const int start = text.indexOf(key + '=');
    const int end = text.indexOf('\n', start);
    const int cut = text.lastIndexOf(", ", end);
    text.remove(cut, end - cut);
    return text;
}

// The journal's text with its object changed by fn.
void changeJournal(const QString& path, const std::function<void(QJsonObject&)>& fn)
{
    QJsonObject o = QJsonDocument::fromJson(readText(path)).object();
    fn(o);
    writeText(path, QJsonDocument(o).toJson(QJsonDocument::Compact));
}

// Kinds of file a case lays down besides a turn's snapshot.
enum Laid {
    kNone = -1,
    kFolder = -2,  // a folder standing there: cannot be read
    kGarbled = -3, // the journal: text that is no journal
    kDamaged = -4, // the snapshot of turn 9 with list_allnum one number short
    kNoTurn = -5,  // as written before turns: the file snapshot 5, the journal 6
};

// The turn a file laid down names (0: none).
int turnNamed(int laid)
{
    return laid == kDamaged ? 9 : qMax(laid, 0);
}

// The counter file and its journal as a case lays them down: the snapshot of
// that turn, or one of the kinds above.
void layDown(const CountStore& store, int fileTurn, int journalTurn)
{
    QVERIFY(QDir().mkpath(QFileInfo(store.path()).absolutePath()));
    if (fileTurn == kFolder) {
        QVERIFY(QDir().mkpath(store.path()));
    } else if (fileTurn == kDamaged) {
        QVERIFY(store.write(snapshot(9), 9));
        writeText(store.path(), oneShort(readText(store.path()), "list_allnum"));
    } else if (fileTurn == kNoTurn) {
        QVERIFY(store.write(snapshot(5), 5));
        writeText(store.path(), readText(store.path()).replace("turn=5\n", ""));
    } else if (fileTurn >= 0) {
        QVERIFY(store.write(snapshot(fileTurn), quint64(fileTurn)));
    }
    if (journalTurn == kFolder) {
        QVERIFY(QDir().mkpath(store.journalPath()));
    } else if (journalTurn == kGarbled) {
        writeText(store.journalPath(), "{not json");
    } else if (journalTurn == kDamaged) {
        QVERIFY(store.writeJournal(snapshot(9), 9, {{"n", 9}}));
        changeJournal(store.journalPath(), [](QJsonObject& o) {
            QJsonObject counts = o.value(QStringLiteral("counts")).toObject();
            QJsonArray all = counts.value(QStringLiteral("list_allnum")).toArray();
            all.removeLast();
            counts.insert(QStringLiteral("list_allnum"), all);
            o.insert(QStringLiteral("counts"), counts);
        });
    } else if (journalTurn == kNoTurn) {
        QVERIFY(store.writeJournal(snapshot(6), 6, {{"n", 6}}));
        changeJournal(store.journalPath(), [](QJsonObject& o) { o.remove(QStringLiteral("turn")); });
    } else if (journalTurn >= 0) {
        QVERIFY(store.writeJournal(snapshot(journalTurn), quint64(journalTurn), {{"n", journalTurn}}));
    }
}

// A plain file where the folder of the counter file goes: the file reads as
// missing and nothing can be written there (nor the journal, nor anything
// else beside it), as on a disk that refuses writes.
bool blockFolderOf(const QString& countPath)
{
    const QString folder = QFileInfo(countPath).absolutePath();
    QDir(folder).removeRecursively();
    QFile f(folder);
    return f.open(QIODevice::WriteOnly);
}

bool unblockFolderOf(const QString& countPath)
{
    return QFile::remove(QFileInfo(countPath).absolutePath());
}

// The number the companion file holds, -1 none.
int companionIn(const QString& countPath)
{
    const QByteArray text = readText(companionFile(countPath));
    bool ok = false;
    const int n = text.left(text.indexOf('\n')).toInt(&ok);
    return ok ? n : -1;
}
} // namespace

class TstCountStore : public QObject
{
    Q_OBJECT
private:
    QTemporaryDir m_dir;
    QString path(const QString& name = QStringLiteral("cnt_net/workspace/count.ini")) const { return m_dir.filePath(name); }

private slots:
    void missingFileReadsZeros()
    {
        const ProductionCounts c = CountStore(path(QStringLiteral("none/count.ini"))).read().counts;
        QVERIFY(c == ProductionCounts());
    }

    // What a "count.ini" as written (or edited) by hand reads as. A file
    // that is not whole (empty, a key missing, a list that is not eight
    // numbers, a count or turn that is no number, a turn not below 2^53) is
    // damaged: zeros, what is wrong said, and the turn it names when that is
    // one.
    void read_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<QString>("allCycle");
        QTest::addColumn<int>("syncNG");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<qulonglong>("turn");
        QTest::addColumn<bool>("hasTurn");
        const QByteArray rest = "gSyncNGcycleNum=1\nlist_allnum=24, 24, 0, 0, 0, 0, 0, 0\n"
                                "list_failcyclenum=0, 1, 0, 0, 0, 0, 0, 0\nlist_failnum=0, 1, 0, 0, 0, 0, 0, 0\n";
        const auto file = [&rest](const QByteArray& lines) { return "[General]\n" + rest + lines; };
        const QByteArray counts = "list_allcyclenum=12, 12, 0, 0, 0, 0, 0, 0\ngSyncNGNum=3\n";
        const QString zeros = QStringLiteral("0 0 0 0 0 0 0 0");
        const auto whole = [&](const char* name, const QByteArray& text, const char* allCycle, int syncNG,
                               qulonglong turn, bool hasTurn) {
            QTest::newRow(name) << text << QString::fromLatin1(allCycle) << syncNG << false << turn << hasTurn;
        };
        const auto damaged = [&](const char* name, const QByteArray& text, qulonglong turn = 0) {
            QTest::newRow(name) << text << zeros << 0 << true << turn << (turn > 0);
        };
        whole("as the file is written", file(counts + "turn=17\n"), "12 12 0 0 0 0 0 0", 3, 17, true);
        whole("written before turns", file(counts), "12 12 0 0 0 0 0 0", 3, 0, false);
        whole("out of range entries read 0",
              file("list_allcyclenum=-4, 100000001, 100000000, 7, 0, 0, 0, 0\ngSyncNGNum=0\nturn=2\n"),
              "0 0 100000000 7 0 0 0 0", 0, 2, true);
        whole("scalar counts are taken as read", file("list_allcyclenum=0, 0, 0, 0, 0, 0, 0, 0\ngSyncNGNum=-5\n"), "0 0 0 0 0 0 0 0",
              -5, 0, false);
        whole("the last turn there is", file(counts + "turn=9007199254740991\n"), "12 12 0 0 0 0 0 0", 3,
              9007199254740991ull, true);
        damaged("empty", "");
        damaged("blank lines", "\n\n  \n");
        damaged("no counter keys", "[General]\nturn=729\n", 729);
        damaged("a key missing", "[General]\n" + counts + "turn=729\n", 729);
        damaged("in another section", "[Other]\n" + rest + counts);
        damaged("a short list", file("list_allcyclenum=5\ngSyncNGNum=3\nturn=729\n"), 729);
        damaged("a list of ten", file("list_allcyclenum=1, 2, 3, 4, 5, 6, 7, 8, 9, 10\ngSyncNGNum=3\n"));
        damaged("a list entry that is no number", file("list_allcyclenum=1, x, 3, 4, 5, 6, 7, 8\ngSyncNGNum=3\n"));
        damaged("a count that is no number", file("list_allcyclenum=12, 12, 0, 0, 0, 0, 0, 0\ngSyncNGNum=three\n"));
        damaged("a list for a count", file("list_allcyclenum=12, 12, 0, 0, 0, 0, 0, 0\ngSyncNGNum=1, 2\n"));
        damaged("a turn that is no number", file(counts + "turn=x\n"));
        damaged("a negative turn", file(counts + "turn=-1\n"));
        damaged("a turn of 2^53", file(counts + "turn=9007199254740992\n"));
        damaged("a turn of 2^64-1", file(counts + "turn=18446744073709551615\n"));
        damaged("random bytes", QByteArray("\x8f\x01[\xff=\x00\x12\xe4\n\x9c\x00=\x7f", 15));
    }
    void read()
    {
        QFETCH(QByteArray, text);
        QFETCH(QString, allCycle);
        QFETCH(int, syncNG);
        QFETCH(bool, damaged);
        QFETCH(qulonglong, turn);
        QFETCH(bool, hasTurn);
        writeText(path(), text);
        const CountStore::Reading r = CountStore(path()).read();
        QCOMPARE(int(r.state), int(CountStore::ReadState::Read));
        QStringList got;
        for (int v : r.counts.allCycle)
            got << QString::number(v);
        QCOMPARE(got.join(QLatin1Char(' ')), allCycle);
        QCOMPARE(r.counts.syncNG, syncNG);
        QVERIFY2(r.damaged() == damaged, qPrintable(r.damage));
        QCOMPARE(r.whole(), !damaged);
        if (damaged)
            QVERIFY(r.counts == ProductionCounts());
        QCOMPARE(qulonglong(r.turn), turn);
        QCOMPARE(r.hasTurn, hasTurn);
    }

    // The journal the same way: a JSON object whose counts are whole and
    // whose turn, where it names one, is a whole JSON number below 2^53.
    void readJournal_data()
    {
        QTest::addColumn<QByteArray>("text");
        QTest::addColumn<bool>("damaged");
        QTest::addColumn<qulonglong>("turn");
        QTest::addColumn<bool>("hasTurn");
        const QByteArray counts = QJsonDocument(QJsonObject::fromVariantMap(snapshot(3).keys())).toJson(QJsonDocument::Compact);
        const auto journal = [&counts](const QByteArray& turn) {
            return "{\"companion\":{},\"counts\":" + counts + (turn.isEmpty() ? QByteArray() : ",\"turn\":" + turn) + "}";
        };
        QTest::newRow("as written") << journal("12") << false << 12ull << true;
        QTest::newRow("written before turns") << journal(QByteArray()) << false << 0ull << false;
        QTest::newRow("the last turn there is") << journal("9007199254740991") << false << 9007199254740991ull << true;
        QTest::newRow("a turn in text") << journal("\"12\"") << true << 0ull << false;
        QTest::newRow("a turn with a fraction") << journal("12.5") << true << 0ull << false;
        QTest::newRow("a negative turn") << journal("-1") << true << 0ull << false;
        QTest::newRow("a turn of 2^53") << journal("9007199254740992") << true << 0ull << false;
        QTest::newRow("a turn of 2^64") << journal("18446744073709551616") << true << 0ull << false;
        QTest::newRow("no counts") << QByteArray("{\"turn\":12}") << true << 12ull << true;
        QByteArray shortList = journal("12");
        shortList.replace("\"30\",", "");
        QTest::newRow("a short list") << shortList << true << 12ull << true;
        QTest::newRow("no JSON") << QByteArray("{not json") << true << 0ull << false;
        QTest::newRow("an array") << QByteArray("[1, 2]") << true << 0ull << false;
        QTest::newRow("empty") << QByteArray("") << true << 0ull << false;
    }
    void readJournal()
    {
        QFETCH(QByteArray, text);
        QFETCH(bool, damaged);
        QFETCH(qulonglong, turn);
        QFETCH(bool, hasTurn);
        const CountStore store(path());
        writeText(store.journalPath(), text);
        const CountStore::Reading r = store.readJournal();
        QCOMPARE(int(r.state), int(CountStore::ReadState::Read));
        QVERIFY2(r.damaged() == damaged, qPrintable(r.damage));
        QVERIFY(r.counts == (damaged ? ProductionCounts() : snapshot(3)));
        QCOMPARE(qulonglong(r.turn), turn);
        QCOMPARE(r.hasTurn, hasTurn);
    }

    // A start keeps a damaged file aside: its bytes under
    // "<name>.damaged-<date>-<time>" beside it, a warning naming it; a second
    // one kept within the same second takes a name of its own. A whole file
    // stays where it is.
    void damagedFilesAreKeptAside()
    {
        const CountStore store(path(QStringLiteral("aside/count.ini")));
        const QString folder = QFileInfo(store.path()).absolutePath();
        QStringList kept;
        for (int i = 0; i < 2; ++i) {
            layDown(store, kDamaged, 7);
            const QByteArray bytes = readText(store.path());
            const CountStore::Newest found = store.readNewest();
            QVERIFY(!found.fileDamage.isEmpty());
            QVERIFY(found.journalDamage.isEmpty());
            const KeptLines log;
            QVERIFY(store.keepAside(found));
            QVERIFY(!QFileInfo::exists(store.path()));
            QVERIFY(QFileInfo::exists(store.journalPath()));
            const QStringList aside = QDir(folder).entryList({QStringLiteral("count.ini.damaged-*")}, QDir::Files);
            QCOMPARE(aside.size(), i + 1);
            for (const QString& name : aside) {
                if (kept.contains(name))
                    continue;
                QVERIFY2(QRegularExpression(QStringLiteral("^count\\.ini\\.damaged-\\d{8}-\\d{6}(-\\d+)?$")).match(name).hasMatch(),
                         qPrintable(name));
                QCOMPARE(readText(QDir(folder).filePath(name)), bytes);
                QCOMPARE(KeptLines::warnings(store.path() + QStringLiteral(" is damaged")), 1);
                QCOMPARE(KeptLines::warnings(name), 1);
                kept << name;
            }
            QVERIFY(QFile::remove(store.journalPath()));
        }
        QCOMPARE(kept.size(), 2);
    }

    // At the last turn there is the writer writes that turn again rather
    // than count past it into a turn no file can hold.
    void writerStopsAtTheLastTurn()
    {
        const CountStore store(path(QStringLiteral("last/count.ini")));
        QVERIFY(QDir().mkpath(QFileInfo(store.path()).absolutePath()));
        QVERIFY(store.write(snapshot(1), CountStore::kTurnLimit - 2));
        CountWriter writer(false);
        writer.post(store.path(), snapshot(2));
        QCOMPARE(store.read().turn, CountStore::kTurnLimit - 1);
        writer.post(store.path(), snapshot(3));
        const CountStore::Reading r = store.read();
        QVERIFY(r.whole());
        QCOMPARE(r.turn, CountStore::kTurnLimit - 1);
        QCOMPARE(snapshotIn(store.path()), 3);
    }

    // The writer writes nothing over a damaged file that is still there, and
    // counts on above a turn seen in one kept aside.
    void writerCountsAboveATurnSeen()
    {
        const CountStore store(path(QStringLiteral("above/count.ini")));
        layDown(store, kDamaged, -1);
        const QByteArray bytes = readText(store.path());
        {
            const KeptLines log;
            CountWriter writer(false);
            const RefusedTurns refused(writer);
            writer.post(store.path(), snapshot(1));
            QCOMPARE(refused.turns().size(), 1);
            QCOMPARE(readText(store.path()), bytes);
        }
        const CountStore::Newest found = store.readNewest();
        {
            const KeptLines log;
            QVERIFY(store.keepAside(found));
        }
        CountWriter writer(false);
        writer.countAbove(store.path(), found.turnSeen);
        writer.post(store.path(), snapshot(2));
        QCOMPARE(store.read().turn, quint64(10));
        QCOMPARE(snapshotIn(store.path()), 2);
    }

    void writeThenRead()
    {
        ProductionCounts c;
        for (int i = 0; i < 8; ++i) {
            c.all[i] = 100 + i;
            c.fail[i] = i;
            c.allCycle[i] = 50 + i;
            c.failCycle[i] = i / 2;
        }
        c.syncNG = 9;
        c.syncNGCycle = 4;
        QFile::remove(path());
        const CountStore store(path());
        QVERIFY(store.write(c, 1));
        QVERIFY(store.read().counts == c);
        QCOMPARE(store.read().turn, quint64(1));
        // Keys as the stored file has them: lists joined by ", ".
        const QByteArray text = readText(path());
        QVERIFY2(text.contains("list_allnum=100, 101, 102, 103, 104, 105, 106, 107"), text.constData());
        QVERIFY2(text.contains("list_failcyclenum=0, 0, 1, 1, 2, 2, 3, 3"), text.constData());
        QVERIFY2(text.contains("gSyncNGcycleNum=4"), text.constData());
        QVERIFY2(text.contains("gSyncNGNum=9"), text.constData());
    }

    void unwritableFileIsReported()
    {
        // A folder where the file should be: nothing can be written there.
        const QString blocked = path(QStringLiteral("blocked/count.ini"));
        QVERIFY(QDir().mkpath(blocked));
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("count.ini cannot be written")));
        QVERIFY(!CountStore(blocked).write(ProductionCounts(), 1));
    }

    void liveCountersRoundTrip()
    {
        ProductionCounts c;
        c.all[3] = 7;
        c.failCycle[7] = 2;
        c.syncNGCycle = 1;
        c.publish();
        QCOMPARE(gAllNum[3].loadAcquire(), 7);
        QCOMPARE(gFailCycleNum[7].loadAcquire(), 2);
        QVERIFY(ProductionCounts::current() == c);
        ProductionCounts().publish();
        QVERIFY(ProductionCounts::current() == ProductionCounts());
    }

    // The counters shown outside are those on the disk, kept apart from the
    // live ones.
    void writtenCountersAreApartFromTheLiveOnes()
    {
        ProductionCounts().publish();
        ProductionCounts().publishWritten();
        snapshot(3).publish();
        QVERIFY(ProductionCounts::written() == ProductionCounts());
        snapshot(2).publishWritten();
        QVERIFY(ProductionCounts::written() == snapshot(2));
        QVERIFY(ProductionCounts::current() == snapshot(3));
        ProductionCounts().publish();
        ProductionCounts().publishWritten();
    }

    // Each turn is confirmed with its number and its counters once it is on
    // the disk, after what must be there before it; turns that wait behind a
    // busy writer are merged and confirmed once, under the newest number; a
    // turn that reached neither the file nor a journal is not confirmed.
    void writerConfirmsWhatIsOnTheDisk()
    {
        const QString p = path(QStringLiteral("confirm/count.ini"));
        const KeptLines log; // the refused turn below is tried again until the writer ends
        QMutex mutex;
        QStringList steps;
        QList<quint64> confirmed;
        CountWriter writer;
        writer.setBeforeTurn([&] {
            QMutexLocker lock(&mutex);
            steps << QStringLiteral("before, file %1").arg(snapshotIn(p));
        });
        writer.setWrittenHandler([&](const CountWriter::Written& w) {
            QMutexLocker lock(&mutex);
            steps << QStringLiteral("confirmed %1, file %2").arg(w.counts.failCycle[0]).arg(snapshotIn(p));
            confirmed << w.turn;
        });
        const quint64 first = writer.post(p, snapshot(1));
        QCOMPARE(writer.drain().turn, first);
        QCOMPARE(steps, QStringList({"before, file -1", "confirmed 1, file 1"}));

        // The writer's thread held until two more turns wait.
        QSemaphore held, release;
        QObject* blocker = new QObject;
        blocker->moveToThread(CountWriter::thread());
        QMetaObject::invokeMethod(blocker, [&] { held.release(); release.acquire(); }, Qt::QueuedConnection);
        QVERIFY(held.tryAcquire(1, 30000));
        const quint64 second = writer.post(p, snapshot(2));
        const quint64 third = writer.post(p, snapshot(3));
        QVERIFY(first < second && second < third);
        release.release();
        const CountWriter::Written merged = writer.drain();
        blocker->deleteLater();
        QCOMPARE(merged.turn, third);
        QVERIFY(merged.counts == snapshot(3));
        QCOMPARE(confirmed, (QList<quint64>{first, third}));
        QCOMPARE(steps.mid(2), QStringList({"before, file 1", "confirmed 3, file 3"}));

        // Nothing can be written where the file goes: nothing reaches the disk.
        const QString blocked = path(QStringLiteral("confirmblocked/count.ini"));
        QVERIFY(blockFolderOf(blocked));
        writer.post(blocked, snapshot(4));
        QCOMPARE(writer.drain().turn, third);
        QVERIFY(logged(QStringLiteral("count.ini cannot be written")));
        QCOMPARE(confirmed.size(), 2);
    }

    // Nothing can be written where the counter file and its journal go: the
    // turn is refused, said so, and kept. A next turn holds it (the
    // companion's snapshot of the refused turn goes with the next one's
    // counts when that one brings none), and while the disk refuses, the
    // writer's timer tries it again on its own, each try said; once the disk
    // takes writes the kept turn reaches it, without another turn.
    void refusedTurnIsTriedAgain()
    {
        const QString p = path(QStringLiteral("refused/count.ini"));
        const QString journal = CountStore::journalPath(p);
        const KeptLines log;
        QMutex mutex;
        QList<quint64> written;
        CountWriter writer;
        const RefusedTurns refused(writer);
        writer.setWrittenHandler([&](const CountWriter::Written& w) {
            QMutexLocker lock(&mutex);
            written << w.turn;
        });
        int companionNext = 0; // the companion's snapshot of the next turn; 0 none
        CountWriter::Companion companion;
        companion.snapshot = [&](quint64) {
            return companionNext ? QJsonObject{{QStringLiteral("n"), companionNext}} : QJsonObject();
        };
        companion.write = companionWriter(p);
        writer.setCompanion(companion);

        const QString refusal = QStringLiteral("count.ini cannot be written");
        QVERIFY(blockFolderOf(p));
        companionNext = 2;
        const quint64 second = writer.post(p, snapshot(2));
        QCOMPARE(writer.drain().turn, quint64(0));
        QVERIFY(writer.refusedWaiting());
        QVERIFY(KeptLines::count(refusal) >= 1);
        QVERIFY(KeptLines::count(QStringLiteral("count journal cannot be written")) >= 1);
        QCOMPARE(refused.turns().value(0), second);
        QVERIFY(unblockFolderOf(p));
        companionNext = 0;
        const quint64 third = writer.post(p, snapshot(3));
        QCOMPARE(writer.drain().turn, third);
        QCOMPARE(snapshotIn(p), 3);
        QCOMPARE(companionIn(p), 2);
        QVERIFY(!writer.refusedWaiting());

        QVERIFY(!QFile::exists(journal));

        // Refused again; nothing more is posted: the timer tries it again,
        // and says so, until the disk takes it.
        QVERIFY(blockFolderOf(p));
        companionNext = 4;
        const int before = KeptLines::count(refusal);
        const quint64 fourth = writer.post(p, snapshot(4));
        writer.drain();
        QVERIFY(writer.refusedWaiting());
        const int posted = KeptLines::count(refusal);
        QVERIFY(posted > before);
        QTRY_VERIFY_WITH_TIMEOUT(KeptLines::count(refusal) > posted, 20000);
        QVERIFY(writer.refusedWaiting());
        QVERIFY(unblockFolderOf(p));
        QTRY_COMPARE_WITH_TIMEOUT(snapshotIn(p), 4, 20000);
        QTRY_VERIFY_WITH_TIMEOUT(!writer.refusedWaiting(), 20000);
        QCOMPARE(companionIn(p), 4);
        QMutexLocker lock(&mutex);
        QCOMPARE(written, (QList<quint64>{third, fourth}));
    }

    // A turn can be taken back (other counts in its place, under a new
    // number) until the writer begins it: while it waits behind the busy
    // writer, and while a refused one waits for its next try, from the
    // moment its refusal is told. Not once the writer is on it or has put it
    // on the disk: then its outcome tells.
    void aTurnIsTakenBackUntilTheWriterBeginsIt()
    {
        const QString p = path(QStringLiteral("takeback/count.ini"));
        const KeptLines log; // the refused turns below
        QMutex mutex;
        QList<quint64> written;
        std::atomic<quint64> takenAtRefusal{0};
        std::atomic<bool> firstRefusal{true};
        CountWriter writer;
        writer.setWrittenHandler([&](const CountWriter::Written& w) {
            QMutexLocker lock(&mutex);
            written << w.turn;
        });
        struct Hold
        {
            QSemaphore inWrite, letGo;
            std::atomic<bool> armed{false};
        };
        const auto hold = std::make_shared<Hold>();
        writer.setBeforeTurn([hold] {
            if (hold->armed.exchange(false)) {
                hold->inWrite.release();
                hold->letGo.acquire();
            }
        });

        // Waiting behind a busy writer: taken back.
        QSemaphore held, release;
        QObject* blocker = new QObject;
        blocker->moveToThread(CountWriter::thread());
        QMetaObject::invokeMethod(blocker, [&] { held.release(); release.acquire(); }, Qt::QueuedConnection);
        QVERIFY(held.tryAcquire(1, 30000));
        const quint64 first = writer.post(p, snapshot(1));
        const quint64 instead = writer.takeBack(p, first, snapshot(9));
        QVERIFY(instead > first);
        QCOMPARE(writer.takeBack(p, instead + 1, snapshot(8)), quint64(0)); // holds no such turn
        release.release();
        QCOMPARE(writer.drain().turn, instead);
        blocker->deleteLater();
        QCOMPARE(snapshotIn(p), 9);

        // Begun: not taken back, neither while it is written nor once it is
        // on the disk; a turn waiting behind it is.
        hold->armed = true;
        const quint64 begun = writer.post(p, snapshot(2));
        QVERIFY(hold->inWrite.tryAcquire(1, 30000));
        const auto letGo = qScopeGuard([&] { hold->letGo.release(); });
        QCOMPARE(writer.takeBack(p, begun, snapshot(8)), quint64(0));
        const quint64 behind = writer.post(p, snapshot(3));
        QCOMPARE(writer.takeBack(p, begun, snapshot(8)), quint64(0));
        const quint64 behindInstead = writer.takeBack(p, behind, snapshot(4));
        QVERIFY(behindInstead > behind);
        hold->letGo.release();
        QCOMPARE(writer.drain().turn, behindInstead);
        QCOMPARE(snapshotIn(p), 4);
        QCOMPARE(writer.takeBack(p, behindInstead, snapshot(8)), quint64(0));
        {
            QMutexLocker lock(&mutex);
            QCOMPARE(written, (QList<quint64>{instead, begun, behindInstead}));
        }

        // Refused: taken back from the moment its refusal is told.
        QVERIFY(blockFolderOf(p));
        const auto unblock = qScopeGuard([&] { unblockFolderOf(p); });
        writer.setRefusedHandler([&](quint64 turn) {
            if (firstRefusal.exchange(false))
                takenAtRefusal = writer.takeBack(p, turn, snapshot(6));
        });
        const quint64 refused = writer.post(p, snapshot(5));
        QTRY_VERIFY_WITH_TIMEOUT(!firstRefusal, 30000);
        writer.drain();
        QVERIFY(takenAtRefusal > refused);
        QVERIFY(writer.refusedWaiting());
        QVERIFY(unblockFolderOf(p));
        // The file is replaced before its landing is told: wait for the word.
        const auto lastWritten = [&] {
            QMutexLocker lock(&mutex);
            return written.last();
        };
        QTRY_COMPARE_WITH_TIMEOUT(lastWritten(), quint64(takenAtRefusal), 20000);
        QCOMPARE(snapshotIn(p), 6);
        writer.setRefusedHandler(nullptr);
    }

    void writerDrainWritesTheLatest()
    {
        const QString a = path(QStringLiteral("a/count.ini"));
        const QString b = path(QStringLiteral("b/count.ini"));
        CountWriter writer;
        for (int n = 1; n <= 50; ++n)
            writer.post(a, snapshot(n));
        writer.post(b, snapshot(7));
        writer.post(a, snapshot(51));
        writer.drain();
        QCOMPARE(snapshotIn(a), 51);
        QCOMPARE(snapshotIn(b), 7);
    }

    void writerStopWritesWhatIsLeft()
    {
        const QString p = path(QStringLiteral("stop/count.ini"));
        {
            CountWriter writer;
            for (int n = 1; n <= 20; ++n)
                writer.post(p, snapshot(n));
        }
        QCOMPARE(snapshotIn(p), 20);
    }

    void handlersClearedWhileAWriteIsOnItsWay_data()
    {
        QTest::addColumn<bool>("refused");
        QTest::newRow("the write lands") << false;
        QTest::newRow("the disk refuses it") << true;
    }
    // Whoever set the writer's handlers goes while a write stands in the disk
    // (the program ended during a stall): a wait at the end gives up on that
    // write, a later one does not wait for it again, and the handlers are
    // cleared without waiting for the disk. The write that comes back later
    // calls neither handler.
    void handlersClearedWhileAWriteIsOnItsWay()
    {
        QFETCH(bool, refused);
        const QString p = path(refused ? QStringLiteral("gone-refused/count.ini") : QStringLiteral("gone/count.ini"));
        if (refused)
            QVERIFY(blockFolderOf(p));
        const auto unblock = qScopeGuard([&] {
            if (refused)
                unblockFolderOf(p);
        });
        const KeptLines log;
        struct Hold
        {
            QSemaphore inWrite, letGo;
            std::atomic<bool> first{true};
            std::atomic<bool> gone{false};
            std::atomic<int> calledAfter{0};
        };
        const auto hold = std::make_shared<Hold>();
        CountWriter writer;
        // The first try stands in the disk until let go.
        writer.setBeforeTurn([hold] {
            if (hold->first.exchange(false)) {
                hold->inWrite.release();
                hold->letGo.acquire();
            }
        });
        writer.setWrittenHandler([hold](const CountWriter::Written&) {
            if (hold->gone)
                ++hold->calledAfter;
        });
        writer.setRefusedHandler([hold](quint64) {
            if (hold->gone)
                ++hold->calledAfter;
        });
        writer.post(p, snapshot(1));
        QVERIFY(hold->inWrite.tryAcquire(1, 30000));
        const auto letGo = qScopeGuard([&] { hold->letGo.release(); });
        writer.drain(50);
        writer.drain(20000);
        const int gaveUp = KeptLines::warnings(QStringLiteral("still writing after"));
        const int notAgain = KeptLines::warnings(QStringLiteral("not waited for again"));
        writer.setWrittenHandler(nullptr);
        writer.setRefusedHandler(nullptr);
        hold->gone = true;
        hold->letGo.release();
        writer.drain();
        QCOMPARE(hold->calledAfter.load(), 0);
        QCOMPARE(gaveUp, 1);
        QCOMPARE(notAgain, 1);
        if (!refused)
            QCOMPARE(snapshotIn(p), 1);
    }

    // The end's wait without a bound (a restart the program chose) waits
    // also for a try an earlier, bounded step gave up on: it comes back
    // only once that try is on the disk.
    void waitWithoutBoundOutwaitsATryGivenUpOn()
    {
        const QString p = path(QStringLiteral("unbounded/count.ini"));
        const KeptLines log;
        const auto inWrite = std::make_shared<QSemaphore>();
        const auto letGo = std::make_shared<QSemaphore>();
        const auto first = std::make_shared<std::atomic<bool>>(true);
        CountWriter writer;
        writer.setBeforeTurn([inWrite, letGo, first] {
            if (first->exchange(false)) {
                inWrite->release();
                letGo->acquire();
            }
        });
        writer.post(p, snapshot(1));
        QVERIFY(inWrite->tryAcquire(1, 30000));
        writer.drain(50); // an end step's bound runs out
        QCOMPARE(KeptLines::warnings(QStringLiteral("still writing after")), 1);
        // The disk lets go a moment after the wait began (a stimulus, not a
        // wait for something): a wait that came back at once finds nothing.
        QSemaphore waiting;
        std::thread disk([&waiting, letGo] {
            waiting.acquire();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
            letGo->release();
        });
        waiting.release();
        writer.drain(std::numeric_limits<int>::max());
        const int landed = snapshotIn(p);
        disk.join();
        QCOMPARE(landed, 1);
        QCOMPARE(KeptLines::warnings(QStringLiteral("not waited for again")), 0);
    }

    // Each snapshot is taken for the number its post answers. A turn waiting
    // behind a busy writer is replaced by a newer one; a newer
    // turn without a companion snapshot (nothing changed there) keeps the
    // waiting one's, which is written once, before the counters.
    void waitingTurnKeepsItsCompanionSnapshot()
    {
        const QString p = path(QStringLiteral("companion/count.ini"));
        QMutex mutex;
        QStringList steps;
        bool changed = true;
        QList<quint64> snapshotFor;
        CountWriter writer;
        CountWriter::Companion companion;
        companion.snapshot = [&](quint64 turn) {
            snapshotFor << turn;
            return changed ? QJsonObject{{QStringLiteral("n"), 1}} : QJsonObject();
        };
        companion.write = [&](const QJsonObject& o) {
            QMutexLocker lock(&mutex);
            steps << QStringLiteral("companion %1, file %2").arg(o.value(QStringLiteral("n")).toInt()).arg(snapshotIn(p));
            return true;
        };
        writer.setCompanion(companion);
        // The writer's thread held until both turns wait.
        QSemaphore held, release;
        QObject* blocker = new QObject;
        blocker->moveToThread(CountWriter::thread());
        QMetaObject::invokeMethod(blocker, [&] { held.release(); release.acquire(); }, Qt::QueuedConnection);
        QVERIFY(held.tryAcquire(1, 30000));
        QList<quint64> posted;
        posted << writer.post(p, snapshot(1));
        changed = false;
        posted << writer.post(p, snapshot(2));
        QCOMPARE(snapshotFor, posted);
        release.release();
        writer.drain();
        blocker->deleteLater();
        QCOMPARE(steps, QStringList{QStringLiteral("companion 1, file -1")});
        QCOMPARE(snapshotIn(p), 2);
        QVERIFY(!QFile::exists(CountStore::journalPath(p)));
    }

    // At a start the journal is settled against the counter file by the
    // turns they hold: one as new or newer is written again (companion
    // first) and removed; an older one, or one that names no turn beside a
    // file, is removed unwritten; one that cannot be written again stays and
    // hands its companion's part back; beside a file that cannot be read it
    // stays. A damaged one stays as it is, and so does a journal beside a
    // damaged file (handing its companion's part back): the counters' read
    // keeps the damaged file aside and counts its turn.
    void journalSettling_data()
    {
        QTest::addColumn<int>("fileTurn");    // as layDown takes them
        QTest::addColumn<int>("journalTurn");
        QTest::addColumn<bool>("companionTakes");
        QTest::addColumn<int>("fileAfter");      // snapshot the file holds after, -1 none
        QTest::addColumn<int>("companionAfter"); // snapshot the companion got, -1 none
        QTest::addColumn<bool>("journalLeft");
        QTest::addColumn<bool>("handedBack");
        QTest::newRow("no journal") << 3 << -1 << true << 3 << -1 << false << false;
        QTest::newRow("journal newer") << 3 << 4 << true << 4 << 4 << false << false;
        QTest::newRow("journal of the file's turn") << 4 << 4 << true << 4 << 4 << false << false;
        QTest::newRow("journal older") << 5 << 4 << true << 5 << -1 << false << false;
        QTest::newRow("no file") << -1 << 4 << true << 4 << 4 << false << false;
        QTest::newRow("companion refused") << 3 << 4 << false << 3 << -1 << true << true;
        QTest::newRow("garbled journal") << 3 << -3 << true << 3 << -1 << true << false;
        QTest::newRow("file unreadable") << -2 << 4 << true << -1 << -1 << true << false;
        QTest::newRow("damaged file") << -4 << 4 << true << -1 << -1 << true << true;
        QTest::newRow("damaged journal") << 3 << -4 << true << 3 << -1 << true << false;
        QTest::newRow("journal without a turn, file without one") << -5 << -5 << true << 5 << -1 << false << false;
        QTest::newRow("journal without a turn, no file") << -1 << -5 << true << 6 << 6 << false << false;
    }
    void journalSettling()
    {
        QFETCH(int, fileTurn);
        QFETCH(int, journalTurn);
        QFETCH(bool, companionTakes);
        QFETCH(int, fileAfter);
        QFETCH(int, companionAfter);
        QFETCH(bool, journalLeft);
        QFETCH(bool, handedBack);
        const CountStore store(path(QStringLiteral("settle/%1/count.ini").arg(QTest::currentDataTag())));
        const QString p = store.path();
        layDown(store, fileTurn, journalTurn);
        if (QTest::currentTestFailed())
            return;
        const QByteArray fileBefore = readText(p);
        const QByteArray journalBefore = readText(store.journalPath());
        const KeptLines log;
        int companionGot = -1; // what the companion's store took
        const QJsonObject back = CountWriter::settleJournal(p, [&](const QJsonObject& o) {
            if (companionTakes)
                companionGot = o.value(QStringLiteral("n")).toInt();
            return companionTakes;
        });
        QCOMPARE(companionGot, companionAfter);
        if (fileTurn != -2)
            QCOMPARE(snapshotIn(p), fileAfter);
        QCOMPARE(QFileInfo::exists(store.journalPath()), journalLeft);
        QCOMPARE(!back.isEmpty(), handedBack);
        if (handedBack)
            QCOMPARE(back.value(QStringLiteral("n")).toInt(), journalTurn);
        // A damaged file or journal is left as it was for the counters' read.
        if (fileTurn == kDamaged)
            QCOMPARE(readText(p), fileBefore);
        if (journalTurn == kGarbled || journalTurn == kDamaged)
            QCOMPARE(readText(store.journalPath()), journalBefore);
    }

    // Which of the two a start reads: the newer whole one by their turns
    // (the journal at an equal turn; one that names no turn never beats a
    // whole file), zeros when neither is there or neither is whole, and
    // "could not be read" when either is there but cannot be read, whichever
    // it is. A damaged one is told with the turn it names.
    void newestOfFileAndJournal_data()
    {
        QTest::addColumn<int>("fileTurn");    // as layDown takes them
        QTest::addColumn<int>("journalTurn");
        QTest::addColumn<int>("state");       // CountStore::ReadState
        QTest::addColumn<int>("snapshotRead"); // -1: zeros
        QTest::addColumn<bool>("fromJournal");
        const int read = int(CountStore::ReadState::Read);
        const int missing = int(CountStore::ReadState::Missing);
        const int unreadable = int(CountStore::ReadState::Unreadable);
        QTest::newRow("neither") << -1 << -1 << missing << -1 << false;
        QTest::newRow("file alone") << 6 << -1 << read << 6 << false;
        QTest::newRow("journal alone") << -1 << 6 << read << 6 << true;
        QTest::newRow("journal newer") << 6 << 7 << read << 7 << true;
        QTest::newRow("same turn") << 6 << 6 << read << 6 << true;
        QTest::newRow("journal older") << 7 << 6 << read << 7 << false;
        QTest::newRow("garbled journal") << 7 << -3 << read << 7 << false;
        QTest::newRow("file unreadable") << -2 << 6 << unreadable << -1 << false;
        QTest::newRow("journal unreadable") << 7 << -2 << unreadable << -1 << false;
        QTest::newRow("damaged file, journal") << -4 << 6 << read << 6 << true;
        QTest::newRow("file, damaged journal") << 7 << -4 << read << 7 << false;
        QTest::newRow("damaged file alone") << -4 << -1 << read << -1 << false;
        QTest::newRow("both damaged") << -4 << -4 << read << -1 << false;
        QTest::newRow("journal without a turn, file without one") << -5 << -5 << read << 5 << false;
        QTest::newRow("journal without a turn, file") << 6 << -5 << read << 6 << false;
        QTest::newRow("journal without a turn alone") << -1 << -5 << read << 6 << true;
    }
    void newestOfFileAndJournal()
    {
        QFETCH(int, fileTurn);
        QFETCH(int, journalTurn);
        QFETCH(int, state);
        QFETCH(int, snapshotRead);
        QFETCH(bool, fromJournal);
        const CountStore store(path(QStringLiteral("newest/%1/count.ini").arg(QTest::currentDataTag())));
        const QString p = store.path();
        layDown(store, fileTurn, journalTurn);
        if (QTest::currentTestFailed())
            return;
        const QStringList before = QDir(QFileInfo(p).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot);
        const KeptLines log;
        const CountStore::Newest n = store.readNewest();
        QCOMPARE(int(n.state), state);
        QVERIFY(n.reading.counts == (snapshotRead < 0 ? ProductionCounts() : snapshot(snapshotRead)));
        QCOMPARE(n.fromJournal, fromJournal);
        // A damaged file is told (and its turn counted), never taken.
        QCOMPARE(!n.fileDamage.isEmpty(), fileTurn == kDamaged);
        QCOMPARE(!n.journalDamage.isEmpty(), journalTurn == kDamaged || journalTurn == kGarbled);
        const int read = int(CountStore::ReadState::Read);
        QCOMPARE(n.countsLost(), state == read && snapshotRead < 0 && (fileTurn == kDamaged || journalTurn == kDamaged));
        if (state == read)
            QCOMPARE(n.turnSeen, quint64(qMax(turnNamed(fileTurn), turnNamed(journalTurn))));
        // A read writes nothing.
        QCOMPARE(QDir(QFileInfo(p).absolutePath()).entryList(QDir::AllEntries | QDir::NoDotAndDotDot), before);
    }

    // A journal is never written back over newer counts. Each row leaves a
    // journal of a confirmed turn (500 of everything) behind: one whose
    // statistics the disk refused, or one that reached the journal alone (as
    // a disk that filled up between the two leaves it). A second turn clears
    // the counters and changes nothing else; at the next start the counters
    // read 0, as confirmed, never the old 500 again.
    void olderJournalNeverComesBack_data()
    {
        QTest::addColumn<bool>("statisticsRefused"); // else the journal alone, laid down as the disk left it
        QTest::newRow("statistics refused") << true;
        QTest::newRow("journal alone") << false;
    }
    void olderJournalNeverComesBack()
    {
        QFETCH(bool, statisticsRefused);
        const QString p = path(QStringLiteral("cleared/%1/count.ini").arg(QTest::currentDataTag()));
        QVERIFY(QDir().mkpath(QFileInfo(p).absolutePath()));
        const KeptLines log;
        ProductionCounts old = snapshot(0);
        for (int k = 0; k < 8; ++k)
            old.all[k] = 500;
        if (!statisticsRefused)
            QVERIFY(CountStore(p).writeJournal(old, 1, {{"n", 500}}));
        QList<quint64> confirmed;
        {
            CountWriter writer(false);
            bool refuse = statisticsRefused;
            bool changed = statisticsRefused;
            CountWriter::Companion companion;
            companion.snapshot = [&](quint64) { return changed ? QJsonObject{{"n", 500}} : QJsonObject(); };
            companion.write = [&](const QJsonObject&) { return !refuse; };
            writer.setCompanion(companion);
            writer.setWrittenHandler([&](const CountWriter::Written& w) { confirmed << w.turn; });
            if (statisticsRefused) {
                writer.post(p, old);
                QVERIFY(QFileInfo::exists(CountStore::journalPath(p)));
            }
            changed = false;
            refuse = false;
            writer.post(p, ProductionCounts()); // the clear
        }
        QCOMPARE(confirmed.size(), statisticsRefused ? 2 : 1);
        // The next start.
        CountWriter::settleJournal(p, [](const QJsonObject&) { return true; });
        const CountStore::Newest n = CountStore(p).readNewest();
        QCOMPARE(int(n.state), int(CountStore::ReadState::Read));
        QCOMPARE(n.reading.counts.all[0], 0);
        QVERIFY(n.reading.counts == ProductionCounts());
        QVERIFY(!n.fromJournal);
        QVERIFY(!QFileInfo::exists(CountStore::journalPath(p)));
    }

    // The turns the files hold count on across writers (and so across
    // restarts), from the newest on the disk; a file or journal there that
    // cannot be read is never written over: its turn is refused until it
    // can be read, then written.
    void writerCountsOnFromTheDisk()
    {
        const QString p = path(QStringLiteral("turns/count.ini"));
        const CountStore store(p);
        {
            CountWriter first(false);
            for (int n = 1; n <= 3; ++n)
                first.post(p, snapshot(n));
        }
        QCOMPARE(store.read().turn, quint64(3));
        QVERIFY(store.writeJournal(snapshot(9), 7, {{"n", 9}})); // a journal of a later turn
        {
            CountWriter second(false);
            second.post(p, snapshot(10));
        }
        QCOMPARE(store.read().turn, quint64(8));
        QVERIFY(!QFileInfo::exists(store.journalPath())); // the turn holds all: none is needed

        QVERIFY(QDir().mkpath(store.journalPath())); // there, but cannot be read
        const KeptLines log;
        CountWriter writer;
        const RefusedTurns refused(writer);
        const quint64 turn = writer.post(p, snapshot(11));
        writer.drain();
        QVERIFY(writer.refusedWaiting());
        QCOMPARE(snapshotIn(p), 10);
        QVERIFY(logged(QStringLiteral("nothing is written over them")));
        QVERIFY(!logged(QStringLiteral("count.ini cannot be written")));
        QCOMPARE(refused.turns().value(0), turn);
        QVERIFY(QDir(store.journalPath()).removeRecursively());
        QTRY_COMPARE_WITH_TIMEOUT(snapshotIn(p), 11, 20000);
        QCOMPARE(store.read().turn, quint64(9));
    }

    void writerWithoutThreadWritesAtOnce()
    {
        const QString p = path(QStringLiteral("inline/count.ini"));
        CountWriter writer(false);
        writer.post(p, snapshot(4));
        QCOMPARE(snapshotIn(p), 4);
    }

    // A child process writes snapshot after snapshot, each with a companion
    // file of the same number, and reports each one once it is on the disk;
    // killed at different moments, it leaves the last reported snapshot or
    // the one it was writing, never a mixed or broken file, and the next
    // writer is not locked out. Once a journal the kill left is written
    // again, the companion file holds the same snapshot as the counters.
    void killMidWrite_data()
    {
        QTest::addColumn<int>("killAfter");
        for (int n : {1, 3, 7})
            QTest::newRow(qPrintable(QStringLiteral("after %1").arg(n))) << n;
    }
    void killMidWrite()
    {
        QFETCH(int, killAfter);
        const QString p = path(QStringLiteral("kill/count.ini"));
        QFile::remove(p);
        QProcess child;
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--count-writer-child"), p});
        QVERIFY(child.waitForStarted(10000));
        int reported = 0;
        QByteArray pending;
        auto take = [&] {
            pending += child.readAllStandardOutput();
            int nl;
            while ((nl = pending.indexOf('\n')) >= 0) {
                reported = pending.left(nl).toInt();
                pending.remove(0, nl + 1);
            }
        };
        QDeadlineTimer deadline(60000);
        while (reported < killAfter && !deadline.hasExpired() && child.state() == QProcess::Running) {
            child.waitForReadyRead(1000);
            take();
        }
        QVERIFY2(reported >= killAfter, "the child stopped reporting");
        child.kill();
        QVERIFY(child.waitForFinished(10000));
        QCOMPARE(child.exitStatus(), QProcess::CrashExit);
        take();
        CountWriter::settleJournal(p, companionWriter(p));
        QVERIFY(!QFileInfo::exists(CountStore::journalPath(p)));
        const int held = snapshotIn(p);
        QVERIFY2(held == reported || held == reported + 1,
                 qPrintable(QStringLiteral("file holds %1, last reported %2").arg(held).arg(reported)));
        QCOMPARE(companionIn(p), held);
        QVERIFY(CountStore(p).write(snapshot(1000), 100000));
        QCOMPARE(snapshotIn(p), 1000);
    }
};

// The killed writer: snapshot 1, 2, 3 ... each with its companion file,
// reported once drained. It ends with the test process, should that end first.
int countWriterChild(const QString& path)
{
    ::prctl(PR_SET_PDEATHSIG, SIGKILL);
    CountWriter writer;
    int posted = 0;
    CountWriter::Companion companion;
    companion.snapshot = [&posted](quint64) { return QJsonObject{{QStringLiteral("n"), posted}}; };
    companion.write = companionWriter(path);
    writer.setCompanion(companion);
    for (int n = 1; n < 100000; ++n) {
        posted = n;
        writer.post(path, snapshot(n));
        writer.drain();
        std::printf("%d\n", n);
        std::fflush(stdout);
    }
    return 0;
}

int main(int argc, char* argv[])
{
    QCoreApplication app(argc, argv);
    if (argc == 3 && qstrcmp(argv[1], "--count-writer-child") == 0)
        return countWriterChild(QString::fromLocal8Bit(argv[2]));
    TstCountStore tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}
#include "tst_countstore.moc"
