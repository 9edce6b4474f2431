// The two writers of RECORD.db, the I/O log's writer thread and the
// operation log, while another program holds the file longer than they wait
// for its lock: every record they were handed is in the file once it is free,
// in the order it was handed over, with the stamp it was given then. The
// parameter manager makes the file; the sqlite3 tool reads it back and
// Debian's Python holds it. The writer's queue on its own, behind a file
// that says busy: kept batches go again with the newer ones, what waits is
// bounded and every drop counted, a stopping writer tries for a while.

#include "iologwriter.h"
#include "lanstr.h"
#include "parametermanager.h"
#include "recordbound.h"
#include "sqlitetool.h"
#include "writerregistry.h"

#include <QDir>
#include <QMutex>
#include <QTemporaryDir>
#include <QThread>
#include <QtTest>

#include <condition_variable>
#include <functional>
#include <mutex>

namespace {

QString sourceDir()
{
    return qEnvironmentVariable("CORVANE_SOURCE_DIR", QStringLiteral(CORVANE_TEST_SOURCE_DIR));
}

using sqlitetool::sqlite;

// The writers' lock wait in these cases: far shorter than the other
// program's hold, so that each case is quick.
constexpr int kLockWaitMs = 300;

// The diagnostic messages, from whichever thread, while installed.
QMutex g_messagesMutex;
QList<QPair<Qt::HANDLE, QString>> g_messages;
// The warnings the case under way declared: the busy file's warnings are the
// behaviour under test, checked by the case from g_messages and kept out of
// the log. How many of them come depends on the writers' turns, which a
// count of QTest::ignoreMessage cannot follow. Any other warning is kept for
// cleanup(), which fails the case with it.
QList<QRegularExpression> g_declared;
QStringList g_undeclared;
QtMessageHandler g_previous = nullptr;
void collectMessage(QtMsgType type, const QMessageLogContext& context, const QString& text)
{
    bool declared = false;
    {
        QMutexLocker lock(&g_messagesMutex);
        g_messages.append(qMakePair(QThread::currentThreadId(), text));
        if (type == QtWarningMsg || type == QtCriticalMsg) {
            for (const QRegularExpression& d : qAsConst(g_declared))
                declared = declared || d.match(text).hasMatch();
            if (!declared)
                g_undeclared << text;
        }
    }
    if (!declared && g_previous)
        g_previous(type, context, text);
}

// The warnings this case expects: whole texts, as regular expressions.
void declareWarnings(const QStringList& patterns)
{
    QMutexLocker lock(&g_messagesMutex);
    for (const QString& p : patterns)
        g_declared << QRegularExpression(QLatin1Char('^') + p + QLatin1Char('$'));
}

// The busy file's warnings, as the writers say them.
const QString kHandedOver = QStringLiteral("operation records handed to the record writer, the record file is busy: \\d+");
const QString kKept = QStringLiteral("(I/O|operation) records kept, the record file is busy; written once it is free: \\d+");
const QString kDroppedBusy = QStringLiteral("I/O records dropped, the record file was busy too long: \\d+ \\(\\d+ dropped since the "
                                            "writer started\\)");
const QString kDroppedStopping = QStringLiteral("I/O records dropped, the record file stayed busy while the writer "
                                                "stopped: \\d+ \\(\\d+ dropped since the writer started\\)");

// Whether a thread other than the GUI thread said `text`.
bool saidOffTheGuiThread(const QString& text, Qt::HANDLE gui)
{
    QMutexLocker lock(&g_messagesMutex);
    for (const auto& m : qAsConst(g_messages))
        if (m.first != gui && m.second.contains(text))
            return true;
    return false;
}

// The names of this process's threads.
QStringList threadNames()
{
    QStringList names;
    for (const QString& tid : QDir(QStringLiteral("/proc/self/task")).entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
        QFile comm(QStringLiteral("/proc/self/task/%1/comm").arg(tid));
        if (comm.open(QIODevice::ReadOnly))
            names << QString::fromLocal8Bit(comm.readAll().trimmed());
    }
    return names;
}

QStringList messagesWith(const QString& text)
{
    QMutexLocker lock(&g_messagesMutex);
    QStringList out;
    for (const auto& m : qAsConst(g_messages))
        if (m.second.contains(text))
            out << m.second;
    return out;
}

// A record file that refuses writes as busy while held (or for its first
// `refuseFirst` tries) and keeps what it is given.
class BusyFile
{
public:
    int refuseFirst = 0;

    RecordQueue::Sink sink()
    {
        return [this](const QList<RecordBatch>& batches) {
            std::lock_guard<std::mutex> lock(m_mutex);
            m_tries << batches.size();
            if (m_held || m_tries.size() <= refuseFirst)
                return RecordWrite::Busy;
            for (const RecordBatch& b : batches)
                for (const QString& text : b.texts)
                    m_stored << QStringLiteral("%1@%2").arg(text, b.when.toString(QStringLiteral("ss.zzz")));
            return RecordWrite::Stored;
        };
    }
    void hold(bool held)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_held = held;
    }
    // The number of batches of each write tried so far.
    QList<int> tries()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_tries;
    }
    // text@stamp of every stored row, in order.
    QStringList stored()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stored;
    }

private:
    std::mutex m_mutex;
    bool m_held = false;
    QList<int> m_tries;
    QStringList m_stored;
};

RecordQueue::Limits quickLimits(int maxRows = 20000, int stopWaitMs = 10000)
{
    RecordQueue::Limits limits;
    limits.maxRows = maxRows;
    limits.retryPauseMs = 10;
    limits.stopWaitMs = stopWaitMs;
    return limits;
}

} // namespace

class TstRecordWriters : public QObject
{
    Q_OBJECT
private:
    QScopedPointer<QTemporaryDir> m_dir;
    QString m_origin;

    QString recordFile() const { return m_dir->filePath(QStringLiteral("RECORD.db")); }
    // One table's texts in the order they were stored.
    QString stored(const char* table)
    {
        return sqlite(recordFile(), QStringLiteral("SELECT group_concat(remarks, ',') FROM (SELECT remarks FROM %1 "
                                                   "ORDER BY rowid)")
                                        .arg(QLatin1String(table)));
    }
    // The bytes the file's rows take (pages in use).
    qint64 usedBytes()
    {
        return sqlite(recordFile(), QStringLiteral("SELECT (page_count - freelist_count) * page_size FROM "
                                                   "pragma_page_count(), pragma_freelist_count(), pragma_page_size()"))
            .toLongLong();
    }
    // The stored time of the n-th row of a day that fillDays made.
    static QString timeOfRow(int n)
    {
        return QStringLiteral("%1.%2.%3.000")
            .arg(n / 3600 % 24, 2, 10, QLatin1Char('0'))
            .arg(n / 60 % 60, 2, 10, QLatin1Char('0'))
            .arg(n % 60, 2, 10, QLatin1Char('0'));
    }
    // Statements that give each day ioRows I/O records and operationRows
    // operation records, a second apart, as a run of those days left them.
    static QString fillDays(const QStringList& days, int ioRows, int operationRows)
    {
        // sqlite's printf: the place markers are its own, not QString::arg's.
        const QString time = QStringLiteral("printf('%02d.%02d.%02d', i / 3600 % 24, i / 60 % 60, i % 60)");
        QString sql;
        for (const QString& day : days) {
            sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < " + QString::number(ioRows)
                   + ") INSERT INTO IO_RECORD(date, recordtime, remarks) SELECT '" + day + "', " + time
                   + " || '.000', 'input 1 closed: a change of the board as the I/O port words it' FROM n;";
            if (operationRows > 0)
                sql += "WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < "
                       + QString::number(operationRows)
                       + ") INSERT INTO RECORD(recordtime, recordpassword, remarks, recordtype, accountName, date) "
                         "SELECT " + time + ", 'admin', 'an operator changed a setting of the settings dialog', "
                         "'set', 'admin', '" + day + "' FROM n;";
        }
        return sql;
    }
    // Operation records of a file older still, without a date.
    static QString fillUndated(int rows)
    {
        return QStringLiteral("WITH RECURSIVE n(i) AS (SELECT 1 UNION ALL SELECT i + 1 FROM n WHERE i < %1) "
                              "INSERT INTO RECORD(recordtime, recordpassword, remarks) SELECT '08.00.00', 'admin', "
                              "'a record of an older version' FROM n;")
            .arg(rows);
    }
    // The other program's hold on the file.
    bool holdFile(sqlitetool::OutsideLock& outside, bool writer)
    {
        return writer ? outside.hold(recordFile()) : outside.read(recordFile());
    }

private slots:
    void initTestCase()
    {
        m_origin = QDir::currentPath();
        fillLanStrTable();
        g_previous = qInstallMessageHandler(collectMessage);
    }
    void cleanupTestCase()
    {
        qInstallMessageHandler(g_previous);
        QDir::setCurrent(m_origin);
    }

    void init()
    {
        m_dir.reset(new QTemporaryDir);
        QVERIFY(m_dir->isValid());
        QVERIFY(QDir::setCurrent(m_dir->path()));
        QCOMPARE(sqlite(m_dir->filePath(QStringLiteral("PARAM.db")),
                        QStringLiteral(".read '%1/data/factory/PARAM.sql'").arg(sourceDir())),
                 QString());
        // as the install folder has it
        QFile config(m_dir->filePath(QStringLiteral("config.json")));
        QVERIFY(config.open(QIODevice::WriteOnly));
        config.write("{\n    \"not_Support_LCD_CPU\": [\n    ]\n}\n");
        config.close();
        ParameterManager::setRecordLockWait(kLockWaitMs);
        ParameterManager::getInstance()->init();
        QVERIFY(QFile::exists(recordFile()));
        QMutexLocker lock(&g_messagesMutex);
        g_messages.clear();
    }
    void cleanup()
    {
        delete ParameterManager::instance;
        ParameterManager::setRecordForwarder(nullptr);
        ParameterManager::setRecordLockWait(ParameterManager::kRecordLockWaitMs);
        QDir::setCurrent(m_origin);
        m_dir.reset();
        // the writers are gone: what they said is all there
        QMutexLocker lock(&g_messagesMutex);
        const QStringList undeclared = g_undeclared;
        g_undeclared.clear();
        g_declared.clear();
        lock.unlock();
        QVERIFY2(undeclared.isEmpty(), qPrintable(QStringLiteral("warnings the case did not declare: ")
                                                      + undeclared.join(QStringLiteral(" | "))));
    }

    void recordsWaitForAFileHeldByAnother_data()
    {
        QTest::addColumn<bool>("writer");
        // refused at the first statement
        QTest::newRow("another writer holds the file") << true;
        // the rows are in, the commit is refused
        QTest::newRow("a reader holds the file") << false;
    }
    // Both writers meet the file held by another program: the I/O batches
    // and the operation records of the GUI thread and of a worker wait for
    // it, and are stored in order, with their own stamps, once it is free;
    // operation records are forwarded only then.
    void recordsWaitForAFileHeldByAnother()
    {
        QFETCH(bool, writer);
        declareWarnings({kHandedOver, kKept});
        ParameterManager* pm = ParameterManager::getInstance();
        QStringList forwarded;
        ParameterManager::setRecordForwarder(
            [&](const QJsonObject& o) { forwarded << o.value(QStringLiteral("remarks")).toString(); });
        IoLogWriter io;
        const QDateTime first = QDateTime(QDate(2024, 3, 1), QTime(8, 0, 0, 125));
        const QDateTime second = first.addSecs(61);

        sqlitetool::OutsideLock outside;
        QVERIFY(holdFile(outside, writer));
        io.post({QStringLiteral("io 1"), QStringLiteral("io 2")}, first);
        pm->InsertRecord(QStringLiteral("op 1"), QStringLiteral("set"));
        // the I/O log's writer has met the held file too
        QTRY_VERIFY_WITH_TIMEOUT(saidOffTheGuiThread(QStringLiteral("database is locked"), QThread::currentThreadId()),
                                 30000);
        io.post({QStringLiteral("io 3")}, second);
        pm->InsertRecord(QStringLiteral("op 2"), QStringLiteral("operate"));
        QThread* worker = QThread::create([pm] {
            pm->InsertRunRecord({QStringLiteral("op 3")}, QStringLiteral("set"),
                                RecordAccount{QStringLiteral("Engineer"), QStringLiteral("_admin")});
        });
        worker->start();
        QVERIFY(worker->wait(30000));
        delete worker;
        QCoreApplication::processEvents();
        QVERIFY(forwarded.isEmpty()); // nothing is on the disk yet
        QVERIFY(outside.release());

        // Each writer says when its rows are on the disk: the I/O log's once
        // drained, the operation log's by forwarding them. The file is read
        // once each has said so.
        io.drain();
        QCOMPARE(stored("IO_RECORD"), QStringLiteral("io 1,io 2,io 3"));
        QTRY_COMPARE_WITH_TIMEOUT(forwarded, (QStringList{QStringLiteral("op 1"), QStringLiteral("op 2"), QStringLiteral("op 3")}),
                                  30000);
        QCOMPARE(stored("RECORD"), QStringLiteral("op 1,op 2,op 3"));
        QCOMPARE(sqlite(recordFile(), QStringLiteral("SELECT date || ' ' || recordtime FROM IO_RECORD ORDER BY rowid")),
                 QStringLiteral("2024-03-01 08.00.00.125\n2024-03-01 08.00.00.125\n2024-03-01 08.01.01.125"));
        QCOMPARE(sqlite(recordFile(), QStringLiteral("SELECT recordtype || '|' || accountName FROM RECORD ORDER BY rowid")),
                 QStringLiteral("set|未登录\noperate|未登录\nset|admin"));
        QCOMPARE(messagesWith(QStringLiteral("dropped")), QStringList());
    }

    // Closing the files before a restart, and the end's wait for the
    // writers, store the operation records that wait for a file that has
    // just become free.
    void releaseStoresTheWaitingOperationRecords()
    {
        WriterRegistry::resetEndForTests();
        const auto newEnd = qScopeGuard([] { WriterRegistry::resetEndForTests(); });
        declareWarnings({kHandedOver, kKept});
        ParameterManager* pm = ParameterManager::getInstance();
        sqlitetool::OutsideLock outside;
        QVERIFY(outside.hold(recordFile()));
        QVERIFY(pm->InsertRunRecord({QStringLiteral("shutdown")}, QStringLiteral("operate")));
        // the record writer has met the held file
        QTRY_VERIFY_WITH_TIMEOUT(saidOffTheGuiThread(QStringLiteral("database is locked"), QThread::currentThreadId()),
                                 30000);
        QVERIFY(outside.release());
        pm->releaseDB();
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), QString());
        QCOMPARE(stored("RECORD"), QStringLiteral("shutdown"));
    }

    // A batch refused as busy is written again together with the batches
    // handed over meanwhile, in one write, in the order they came, each with
    // its own stamp.
    void keptBatchesGoAgainWithTheNewerOnes()
    {
        declareWarnings({kKept});
        BusyFile file;
        file.hold(true);
        IoLogWriter writer(file.sink(), quickLimits());
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000);
        writer.post({QStringLiteral("a"), QStringLiteral("b")}, t0);
        QTRY_VERIFY_WITH_TIMEOUT(!file.tries().isEmpty(), 10000);
        writer.post({QStringLiteral("c")}, t0.addMSecs(5));
        writer.post({QStringLiteral("d")}, t0.addMSecs(10));
        QTRY_VERIFY_WITH_TIMEOUT(file.tries().last() == 3, 10000);
        QVERIFY(file.stored().isEmpty());
        file.hold(false);
        writer.drain();
        QCOMPARE(file.stored(), (QStringList{"a@20.000", "b@20.000", "c@20.005", "d@20.010"}));
        QCOMPARE(file.tries().last(), 3);
        QCOMPARE(messagesWith(QStringLiteral("I/O records kept, the record file is busy")).size(), 1);
        const QStringList written = messagesWith(QStringLiteral("I/O records written after the record file was busy"));
        QCOMPARE(written.size(), 1);
        QVERIFY2(written.first().endsWith(QLatin1String(" s: 4")), qPrintable(written.first()));
    }

    // While the file stays busy, no more than the limit waits: the oldest
    // go first, and the log keeps count of every record dropped.
    void waitingRecordsAreBoundedAndDropsCounted()
    {
        declareWarnings({kKept, kDroppedBusy});
        BusyFile file;
        file.hold(true);
        IoLogWriter writer(file.sink(), quickLimits(4));
        const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000);
        for (int i = 0; i < 10; ++i)
            writer.post({QStringLiteral("r%1").arg(i)}, t0.addMSecs(i));
        QTRY_VERIFY_WITH_TIMEOUT(
            !messagesWith(QStringLiteral("(6 dropped since the writer started)")).isEmpty(),
            10000);
        file.hold(false);
        writer.drain();
        QCOMPARE(file.stored(), (QStringList{"r6@20.006", "r7@20.007", "r8@20.008", "r9@20.009"}));
        // each drop says how many, and the running count adds them up
        int sum = 0;
        const QRegularExpression drop(QStringLiteral("^I/O records dropped, the record file was busy too long: (\\d+) "
                                                     "\\((\\d+) dropped since the writer started\\)$"));
        for (const QString& m : messagesWith(QStringLiteral("I/O records dropped"))) {
            const QRegularExpressionMatch match = drop.match(m);
            QVERIFY2(match.hasMatch(), qPrintable(m));
            sum += match.captured(1).toInt();
            QCOMPARE(match.captured(2).toInt(), sum);
        }
        QCOMPARE(sum, 6);
    }

    void aStoppingWriterTriesTheBusyFileForAWhile_data()
    {
        QTest::addColumn<int>("refuseFirst");
        QTest::addColumn<int>("stopWaitMs");
        QTest::addColumn<QStringList>("stored");
        QTest::addColumn<QString>("dropped");
        // A stopping writer on a busy machine may get few turns in a short
        // wait: the file that frees up is given a generous one.
        QTest::newRow("free again while stopping") << 3 << 30000 << QStringList{"x@20.000", "y@20.001"} << QString();
        QTest::newRow("busy for longer than the stop waits")
            << 1000000 << 300 << QStringList()
            << QStringLiteral("I/O records dropped, the record file stayed busy while the writer stopped: 2 "
                              "(2 dropped since the writer started)");
    }
    void aStoppingWriterTriesTheBusyFileForAWhile()
    {
        QFETCH(int, refuseFirst);
        QFETCH(int, stopWaitMs);
        QFETCH(QStringList, stored);
        QFETCH(QString, dropped);
        declareWarnings({kKept, kDroppedStopping});
        BusyFile file;
        file.refuseFirst = refuseFirst;
        {
            IoLogWriter writer(file.sink(), quickLimits(20000, stopWaitMs));
            const QDateTime t0 = QDateTime::fromMSecsSinceEpoch(1700000000000);
            writer.post({QStringLiteral("x")}, t0);
            writer.post({QStringLiteral("y")}, t0.addMSecs(1));
        }
        QCOMPARE(file.stored(), stored);
        QCOMPARE(messagesWith(QStringLiteral("dropped")), dropped.isEmpty() ? QStringList() : QStringList{dropped});
    }

    // A write the disk holds: the writer's thread goes by its name, the end
    // counts the records it holds, and a wait that gave up on that write
    // does not wait for it again (the end waits at several steps, and a disk
    // that hangs delays it by one bound); once the disk has let it go, a
    // later write is waited for as ever.
    void aWriteGivenUpOnIsNotWaitedForAgain()
    {
        declareWarnings({QStringLiteral("I/O records: the writer is still writing after 100 ms; not waited for: 3 waiting"),
                         QStringLiteral("I/O records: the writer is still on the write not waited for before; not "
                                        "waited for again: 3 waiting")});
        WriterRegistry::resetEndForTests();
        const auto newEnd = qScopeGuard([] { WriterRegistry::resetEndForTests(); });
        std::mutex mutex;
        std::condition_variable changed;
        bool entered = false, open = false;
        RecordQueue queue(QStringLiteral("I/O records"), "io-records", [&](const QList<RecordBatch>&) {
            std::unique_lock<std::mutex> lock(mutex);
            entered = true;
            changed.notify_all();
            changed.wait(lock, [&] { return open; });
            return RecordWrite::Stored;
        });
        const auto letGo = qScopeGuard([&] {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        });
        queue.post(RecordBatch{{QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")},
                               QDateTime::currentDateTime(), QString(), RecordAccount(), nullptr});
        {
            std::unique_lock<std::mutex> lock(mutex);
            QVERIFY(changed.wait_for(lock, std::chrono::seconds(10), [&] { return entered; }));
        }
        QVERIFY2(threadNames().contains(QStringLiteral("io-records")), qPrintable(threadNames().join(' ')));
        QCOMPARE(queue.held(), qint64(3));
        QVERIFY(!queue.drain(100));
        QVERIFY(!queue.drain(60000));
        QCOMPARE(messagesWith(QStringLiteral("not waited for again")).size(), 1);
        // The end names it, without waiting for it again either.
        QCOMPARE(WriterRegistry::describe(WriterRegistry::drainAll()), QStringLiteral("I/O records 3"));
        QCOMPARE(messagesWith(QStringLiteral("not waited for again")).size(), 2);
        {
            std::lock_guard<std::mutex> lock(mutex);
            open = true;
            changed.notify_all();
        }
        QTRY_VERIFY_WITH_TIMEOUT(queue.idle(), 30000);
        // A later write is waited for again.
        queue.post(RecordBatch{{QStringLiteral("d")}, QDateTime::currentDateTime(), QString(), RecordAccount(), nullptr});
        QVERIFY(queue.drain(60000));
        QCOMPARE(queue.held(), qint64(0));
    }

    // RECORD.db keeps its bound: once the rows of both logs take more than
    // it, the rows without a date go first, then the oldest day's of both
    // logs, day after day, each day logged with the rows it held, until they
    // take a tenth less. The later days and the record just written stay.
    void recordFileKeepsItsBound()
    {
        const auto restore = qScopeGuard([] { RecordBound::setBytes(RecordBound::kDefaultBytes); });
        const QStringList days{"2024-01-01", "2024-01-02", "2024-01-03", "2024-01-04"};
        QCOMPARE(sqlite(recordFile(), fillDays(days, 3000, 300) + fillUndated(200)), QString());
        const qint64 used = usedBytes();
        RecordBound::setBytes(used * 6 / 10);
        ParameterManager* pm = ParameterManager::getInstance();
        pm->InsertRecord(QStringLiteral("the bound is kept"), QStringLiteral("info"));
        QVERIFY(pm->waitForRecords(60000));

        QVERIFY2(usedBytes() <= RecordBound::bytes(), qPrintable(QString::number(usedBytes())));
        QCOMPARE(sqlite(recordFile(), "SELECT count(*) FROM RECORD WHERE remarks = 'the bound is kept'"), QString("1"));
        // What went is said day by day, oldest first, with what each held.
        QStringList removed;
        for (const QString& line : messagesWith(QStringLiteral("records: RECORD.db's rows took more than"))) {
            QRegularExpressionMatch m =
                QRegularExpression(QStringLiteral("removed (the rows without a date|the day \\S+): (\\d+) operation records, "
                                                   "(\\d+) I/O records$"))
                    .match(line);
            QVERIFY2(m.hasMatch(), qPrintable(line));
            removed << QStringLiteral("%1 %2 %3").arg(m.captured(1), m.captured(2), m.captured(3));
        }
        QVERIFY2(removed.size() >= 2 && removed.size() < 5, qPrintable(removed.join(" | ")));
        QCOMPARE(removed.first(), QString("the rows without a date 200 0"));
        for (int i = 1; i < removed.size(); ++i)
            QCOMPARE(removed.at(i), "the day " + days.at(i - 1) + " 300 3000");
        QCOMPARE(sqlite(recordFile(), "SELECT count(*) FROM RECORD WHERE date IS NULL"), QString("0"));
        // The days not said keep every row.
        for (int i = removed.size() - 1; i < days.size(); ++i) {
            QCOMPARE(sqlite(recordFile(), QString("SELECT count(*) FROM IO_RECORD WHERE date = '%1'").arg(days.at(i))),
                     QString("3000"));
            QCOMPARE(sqlite(recordFile(), QString("SELECT count(*) FROM RECORD WHERE date = '%1'").arg(days.at(i))),
                     QString("300"));
        }
    }

    // A day alone beyond the bound (a peer flooding today) loses its
    // oldest rows, and says so; its latest stay.
    void aDayAloneBeyondTheBoundLosesItsOldestRows()
    {
        const auto restore = qScopeGuard([] { RecordBound::setBytes(RecordBound::kDefaultBytes); });
        const QString today = QDate::currentDate().toString(QStringLiteral("yyyy-MM-dd"));
        QCOMPARE(sqlite(recordFile(), fillDays({today}, 20000, 0)), QString());
        const qint64 used = usedBytes();
        RecordBound::setBytes(used / 2);
        ParameterManager* pm = ParameterManager::getInstance();
        pm->InsertIORecord({QStringLiteral("the latest change")});
        QVERIFY(pm->waitForRecords(60000));

        QVERIFY2(usedBytes() <= RecordBound::bytes(), qPrintable(QString::number(usedBytes())));
        const QStringList said = messagesWith(QStringLiteral("records: RECORD.db's rows took more than"));
        QCOMPARE(said.size(), 1);
        QVERIFY2(said.first().contains(QStringLiteral("removed the oldest rows of the day %1: 0 operation records, ").arg(today)),
                 qPrintable(said.first()));
        const int left = sqlite(recordFile(), "SELECT count(*) FROM IO_RECORD").toInt();
        QVERIFY2(left > 1 && left < 20000, qPrintable(QString::number(left)));
        // The rows left are the latest: the last of the day and the one just written.
        QCOMPARE(sqlite(recordFile(), "SELECT count(*) FROM IO_RECORD WHERE remarks = 'the latest change'"), QString("1"));
        QCOMPARE(sqlite(recordFile(), QString("SELECT count(*) FROM IO_RECORD WHERE recordtime >= "
                                              "(SELECT min(recordtime) FROM IO_RECORD WHERE remarks <> 'the latest change')")),
                 QString::number(left));
        QCOMPARE(sqlite(recordFile(), "SELECT max(recordtime) FROM IO_RECORD WHERE remarks <> 'the latest change'"),
                 timeOfRow(20000));
    }
};

QTEST_GUILESS_MAIN(TstRecordWriters)
#include "tst_recordwriters.moc"
