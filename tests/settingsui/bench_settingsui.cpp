// Figures of the settings dialog's long actions (run by hand; ctest does not
// run it), each beside a reference measured in the same run:
//   - parameter-group backup and restore of 8 cameras x 8 detects with 100
//     templates each (the time the GUI thread spends), against "cp -r" (plus
//     "sync" for the backup) of the same folders;
//   - inside the sandbox with loop devices: the data export's throughput to
//     an ext4 loop disk, against "cp -r" of the same tree onto the same disk
//     (plus "sync");
//   - the record page on an I/O log of 1 M and 10 M rows: the first visit
//     (day list and the newest day), the day list alone and one day's
//     select, against selecting the whole sorted log when the page is built;
//   - the record page on one day of 1 M I/O rows while the file's writers
//     run (an I/O record every 10 ms on the I/O log's writer thread, an
//     operation record every 100 ms on a thread of its own) and spin loops
//     of this benchmark keep half the cores busy: the GUI thread's stalls
//     (gaps of a 1 ms heartbeat timer, p50, p99, max; of the longest gap
//     how much the thread ran, waited and was put aside by the scheduler)
//     opening the day and scrolling on page after page in a table view, the
//     page's reads on its reader thread against the same reads made on the
//     GUI thread in the table's fetchMore (as the page read before), rounds
//     taking turns, after the writers alone; and the one-time index build
//     for a file of an older version.
//
//   bench_settingsui [--dir DIR] [--template-kb N] [--export-mb N] [--rows 1000000,10000000] [--day-rows 1000000]
//                    [--pages 200] [--rounds 2] [--spin N] [--lock-wait MS] [--only groups|export|records|day]
//   tests/support/sandbox/corvane-sandbox.sh -- build/bin/bench_settingsui --dir build/bench-settingsui
//
// DIR (default ./bench-settingsui) holds the groups, the install folder and
// the record files: put it on the disk whose figures count (not a tmpfs).
// The record files are kept between runs (making 10 M rows takes a while).

#include "benchenvironment.h"
#include "commonWidget.h"
#include "dataexport.h"
#include "lanstr.h"
#include "loopdisk.h"
#include "paramgroupswitch.h"
#include "parametermanager.h"
#include "iologwriter.h"
#include "recordpagemodel.h"
#include "recordreader.h"
#include "recordviewer.h"

#include <QApplication>
#include <QCommandLineParser>
#include <QDir>
#include <QElapsedTimer>
#include <QListWidget>
#include <QProcess>
#include <QSqlQuery>
#include <QSqlTableModel>
#include <QTableView>
#include <QThread>
#include <QThreadPool>
#include <QTimer>

#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <thread>
#include <vector>

namespace {

double ms(const QElapsedTimer& t)
{
    return t.nsecsElapsed() / 1e6;
}

bool run(const QString& program, const QStringList& args, const QString& dir = QString())
{
    QProcess p;
    if (!dir.isEmpty())
        p.setWorkingDirectory(dir);
    p.start(program, args);
    return p.waitForFinished(-1) && p.exitStatus() == QProcess::NormalExit && p.exitCode() == 0;
}

void writeFile(const QString& path, qint64 bytes, char fill)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return;
    const QByteArray block(64 * 1024, fill);
    for (qint64 left = bytes; left > 0; left -= block.size())
        f.write(block.constData(), qMin<qint64>(left, block.size()));
}

// ---------------------------------------------------------------- groups

void groupFigures(const QString& base, int templateKb)
{
    const QString install = base + "/groups-install";
    const QString groups = base + "/groups";
    const QString reference = base + "/groups-reference";
    QDir(install).removeRecursively();
    QDir(groups).removeRecursively();
    QDir(reference).removeRecursively();
    for (int c = 1; c <= 8; ++c)
        for (int d = 1; d <= 8; ++d)
            for (int t = 0; t < 100; ++t)
                writeFile(install + QString("/cammer%1%2/template%3.bmp").arg(c).arg(d).arg(t), templateKb * 1024,
                          char('a' + t % 26));
    writeFile(install + "/PARAM.db", 2 * 1024 * 1024, 'p');
    run("sync", {});
    const double mb = (64.0 * 100 * templateKb * 1024 + 2 * 1024 * 1024) / (1024.0 * 1024.0);
    const QStringList entries = ParamGroupSwitch::groupEntries(8, 8);
    std::printf("\n== parameter groups: 8 x 8 camera folders of 100 templates of %d KiB (%.0f MB)\n", templateKb, mb);
    std::printf("%-44s %10s %10s\n", "variant", "ms", "MB/s");
    ParamGroupSwitch sw(groups);
    QStringList copyArgs{"-r"};
    for (const QString& e : entries)
        copyArgs << install + "/" + e;
    copyArgs << reference + "/";
    // Every variant starts with the disk written out, and the reference does
    // the same work (an overwrite removes the old copy first).
    for (const char* round : {"new", "overwrite"}) {
        run("sync", {});
        QElapsedTimer t;
        t.start();
        QString error;
        const bool ok = sw.backup("bench", entries, install, &error);
        const double took = ms(t);
        QThreadPool::globalInstance()->waitForDone();
        std::printf("%-44s %10.0f %10.1f%s\n", qPrintable(QString("backup (%1, checked, synced)").arg(round)), took,
                    mb / took * 1000, ok ? "" : qPrintable(" FAILED: " + error));
        if (QString(round) == "new")
            QDir(reference).removeRecursively();
        run("sync", {});
        t.start();
        run("rm", {"-rf", reference});
        QDir().mkpath(reference);
        run("cp", copyArgs);
        run("sync", {});
        const double ref = ms(t);
        std::printf("%-44s %10.0f %10.1f   ratio ref/backup %.2f\n",
                    qPrintable(QString("reference: %1cp -r + sync").arg(QString(round) == "new" ? "" : "rm -rf + ")),
                    ref, mb / ref * 1000, ref / took);
    }
    ParamGroupSwitch::Group group;
    sw.find(QStringLiteral("bench"), &group);
    run("sync", {});
    QElapsedTimer t;
    t.start();
    const bool ok = sw.install(group, 8, 8, install);
    const double took = ms(t);
    std::printf("%-44s %10.0f %10.1f%s\n", "restore (remove camera folders, copy)", took, mb / took * 1000,
                ok ? "" : " FAILED");
    run("sync", {});
    t.start();
    for (const QString& e : entries)
        if (e.startsWith("cammer"))
            run("rm", {"-rf", install + "/" + e});
    run("sh", {"-c", "cp -r ./* \"$0\"", install}, group.path);
    const double ref = ms(t);
    std::printf("%-44s %10.0f %10.1f   ratio ref/restore %.2f\n", "reference: rm -rf + cp -r", ref, mb / ref * 1000,
                ref / took);
    QDir(install).removeRecursively();
    QDir(groups).removeRecursively();
    QDir(reference).removeRecursively();
}

// ---------------------------------------------------------------- export

void exportFigures(const QString& base, int exportMb)
{
    std::printf("\n== data export onto an ext4 loop disk, %d MB in 64 folders of 256 KiB files\n", exportMb);
    QString reason;
    if (!CorvaneSandbox::isInside() || !LoopDisk::available(&reason)) {
        std::printf("skipped: no loop devices here (run inside the sandbox) %s\n", qPrintable(reason));
        return;
    }
    const QString install = base + "/export-install";
    const QString image = base + "/export-disk.img";
    const QString point = QDir::tempPath() + "/bench-export-mnt";
    QDir(install).removeRecursively();
    const int files = exportMb * 4;
    for (int i = 0; i < files; ++i)
        writeFile(install + QString("/data/cammer%1%2/test%3.bmp").arg(i % 8 + 1).arg(i / 8 % 8 + 1).arg(i),
                  256 * 1024, char('a' + i % 26));
    QString error;
    QFile::remove(image);
    LoopDisk disk;
    QDir().mkpath(point);
    if (!LoopDisk::makeImage(image, exportMb * 3 + 64, "ext4", "0e0b8a8e-5b1d-4c3e-9a77-00000000be29", "BENCH", &error)
        || !disk.attach(image, &error) || !disk.mount(point, "rw", &error)) {
        std::printf("skipped: %s\n", qPrintable(error));
        return;
    }
    std::printf("%-44s %10s %10s\n", "variant", "ms", "MB/s");
    // Four rounds, the reference first in every other one, so that neither
    // side always finds the caches the other left.
    QVector<double> jobMs, refMs;
    for (int round = 0; round < 4; ++round) {
        const auto job = [&] {
            DataExportJob::Input in;
            in.mountPath = point;
            in.categories = {{"All", "./*"}};
            in.installDir = install;
            in.startTime = QDateTime::currentDateTime().addSecs(round);
            QElapsedTimer t;
            t.start();
            const DataExportJob::Outcome out = DataExportJob::run(in);
            jobMs << ms(t);
            if (!out.ok())
                std::printf("export job FAILED\n");
            QDir(out.folder).removeRecursively();
        };
        const auto reference = [&] {
            const QString ref = point + QString("/reference%1").arg(round);
            QDir().mkpath(ref);
            QElapsedTimer t;
            t.start();
            run("sh", {"-c", "cp -r ./* \"$0\"/ && sync -f \"$0\"", ref}, install);
            refMs << ms(t);
            QDir(ref).removeRecursively();
        };
        run("sync", {"-f", point});
        if (round % 2) {
            reference();
            run("sync", {"-f", point});
            job();
        } else {
            job();
            run("sync", {"-f", point});
            reference();
        }
        std::printf("%-44s %10.0f %10.1f\n", qPrintable(QString("round %1: export job (checked, synced)").arg(round + 1)),
                    jobMs.last(), exportMb / jobMs.last() * 1000);
        std::printf("%-44s %10.0f %10.1f\n", "         reference: cp -r + sync -f", refMs.last(),
                    exportMb / refMs.last() * 1000);
    }
    std::sort(jobMs.begin(), jobMs.end());
    std::sort(refMs.begin(), refMs.end());
    const double jobMedian = (jobMs[1] + jobMs[2]) / 2, refMedian = (refMs[1] + refMs[2]) / 2;
    std::printf("median: export %.1f MB/s, cp -r %.1f MB/s: the export at %.0f %% of cp -r\n",
                exportMb / jobMedian * 1000, exportMb / refMedian * 1000, 100.0 * refMedian / jobMedian);
    disk.unmountAll();
    disk.detach();
    QFile::remove(image);
    QDir(install).removeRecursively();
}

// ---------------------------------------------------------------- records

// An I/O log of `rows` rows over `days` days, made once and kept.
bool makeRecords(const QString& dir, qint64 rows, int days = 100)
{
    QDir().mkpath(dir);
    if (!QDir::setCurrent(dir))
        return false;
    if (!QFile::exists("paraGroup/default/PARAM.db")) {
        QDir().mkpath("paraGroup/default");
        QFile::copy(CORVANE_FACTORY_PARAM_DB, "paraGroup/default/PARAM.db");
        QFile::copy(CORVANE_FACTORY_PARAM_DB, "PARAM.db");
    }
    ParameterManager::getInstance()->init();
    QSqlDatabase& db = ParameterManager::getInstance()->dbRecord;
    QSqlQuery count(db);
    count.exec("SELECT count(*) FROM IO_RECORD");
    if (count.next() && count.value(0).toLongLong() == rows)
        return true;
    std::printf("making %lld I/O records in %s ...\n", rows, qPrintable(dir));
    QSqlQuery q(db);
    q.exec("DELETE FROM IO_RECORD");
    db.transaction();
    q.prepare("INSERT INTO IO_RECORD (date, recordtime, remarks) VALUES (?, ?, ?)");
    const QDate first(2024, 1, 1);
    const qint64 perDay = rows / days;
    for (qint64 i = 0; i < rows; ++i) {
        const qint64 day = i / perDay;
        const qint64 second = (i % perDay) * 86400 / perDay;
        q.addBindValue(first.addDays(day).toString("yyyy-MM-dd"));
        q.addBindValue(QTime(0, 0).addSecs(int(second)).toString("hh:mm:ss"));
        q.addBindValue(QString("input %1 changed to %2").arg(i % 8 + 1).arg(i % 2));
        q.exec();
    }
    return db.commit();
}

void recordFigures(const QString& base, const QList<qint64>& sizes)
{
    std::printf("\n== record page on the I/O log (100 days)\n");
    std::printf("%-12s %-52s %10s\n", "rows", "step", "ms");
    const QString origin = QDir::currentPath();
    for (const qint64 rows : sizes) {
        if (!makeRecords(base + QString("/records-%1").arg(rows), rows)) {
            std::printf("%-12lld cannot make the records\n", rows);
            continue;
        }
        {
            QSqlDatabase db = ParameterManager::getInstance()->dbRecord;
            QWidget page;
            auto* kind = new RadioButtonGroup("records", {"operations", "I/O"}, &page);
            auto* dates = new QListWidget(&page);
            auto* view = new QTableView(&page);
            QElapsedTimer t;
            t.start();
            RecordViewer viewer(db, kind, dates, view);
            std::printf("%-12lld %-52s %10.1f\n", rows, "building the page (nothing selected)", ms(t));
            kind->setValue(RecordViewer::IOLog);
            const auto shown = [&viewer] { return waitAsleep([&viewer] { return !viewer.isReading(); }, 600000); };
            t.start();
            viewer.switchRecord(RecordViewer::IOLog);
            shown();
            const double visit = ms(t);
            std::printf("%-12lld %-52s %10.1f   (%d days)\n", rows, "first visit of the I/O log (day list, newest day)",
                        visit, dates->count());
            t.start();
            viewer.switchRecord(RecordViewer::IOLog);
            shown();
            std::printf("%-12lld %-52s %10.1f\n", rows, "second visit", ms(t));
            t.start();
            const QVariantList days = ParameterManager::getInstance()->getValueFromDatabase(
                db, "select distinct date from IO_RECORD where date is not null order by date");
            std::printf("%-12lld %-52s %10.1f   (%d days)\n", rows, "day list by one pass (\"select distinct\")", ms(t),
                        days.size());
            t.start();
            viewer.updateRecord(dates->item(50));
            shown();
            const double day = ms(t);
            std::printf("%-12lld %-52s %10.1f   (%d rows fetched)\n", rows, "one day's select", day,
                        viewer.ioModel()->rowCount());
            QSqlTableModel whole(nullptr, db);
            whole.setTable("IO_RECORD");
            whole.setSort(1, Qt::DescendingOrder);
            t.start();
            whole.select();
            const double ref = ms(t);
            std::printf("%-12lld %-52s %10.1f   ratio to the first visit %.1f\n", rows,
                        "reference: the whole log selected when built", ref, ref / qMax(0.01, visit));
        }
        delete ParameterManager::instance;
        QDir::setCurrent(origin);
    }
}

double pct(std::vector<double> v, double p)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(p / 100.0 * double(v.size())))];
}

// Busy loops on `count` threads, as long as the object lives.
class Spinners
{
public:
    explicit Spinners(int count)
    {
        for (int i = 0; i < count; ++i)
            m_threads.emplace_back([this] {
                volatile quint64 n = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    n = n + 1;
            });
    }
    ~Spinners()
    {
        m_stop = true;
        for (std::thread& t : m_threads)
            t.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

// The longest gap of the GUI thread's heartbeat: how much of it the thread
// ran, and how often it gave way (waited for something) or was put aside
// (the cores busy with others).
struct LongestGap
{
    double ms = 0;
    double ranMs = 0;
    long waits = 0;
    long preempted = 0;
};

struct Stalls
{
    std::vector<double> gaps;
    std::vector<double> reads; // asked to shown, ms
    double seconds = 0;
    int rows = 0;
    int ioRows = 0;
    int operationRows = 0;
    int busyWrites = 0; // writes that found the file busy; their records were kept
    int lost = 0;       // records handed over that are not in the file
    double longestOperationCommit = 0;
    LongestGap longest;
};

// The file's writers: an I/O record every 10 ms through the I/O log's writer
// (stamped with `day`, the day the page shows), an operation record every
// 100 ms from a thread of its own; their rows are removed afterwards, so the
// kept file stays as it was made. Each run's texts carry its number, so that
// its rows can be counted in the file.
class RecordWriters
{
public:
    RecordWriters(const QDate& day, QSqlDatabase db)
        : m_day(day), m_db(db), m_io([this](const QList<RecordBatch>& batches) {
              const RecordWrite result = ParameterManager::InsertIORecordOn(QStringLiteral("bench_io_writer"), batches);
              if (result == RecordWrite::Busy)
                  ++m_busy;
              return result;
          })
    {
        static int runs = 0;
        m_run = ++runs;
        QSqlQuery q(m_db);
        if (q.exec("SELECT (SELECT ifnull(max(rowid), 0) FROM IO_RECORD), (SELECT ifnull(max(rowid), 0) FROM RECORD)")
            && q.next()) {
            m_firstIo = q.value(0).toLongLong();
            m_firstOperation = q.value(1).toLongLong();
        }
        m_pacer = std::thread([this] { pace(); });
        m_operations = std::thread([this] { operate(); });
    }
    ~RecordWriters() { stop(); }
    // Ends both writers, waits (a while) for what they were handed to reach
    // the file, and tells what they wrote.
    void finish(Stalls* out)
    {
        stop();
        int found = 0;
        waitAsleep([&] { return (found = inFile()) == m_ioRows + m_operationRows; }, 60000);
        out->ioRows = m_ioRows;
        out->operationRows = m_operationRows;
        out->busyWrites = m_busy;
        out->lost = m_ioRows + m_operationRows - found;
        out->longestOperationCommit = m_longest / 1e6;
    }

private:
    void stop()
    {
        if (m_stop.exchange(true))
            return;
        m_pacer.join();
        m_operations.join();
        m_io.drain();
    }
    QString text(const char* what, int i) const { return QStringLiteral("bench writer %1 %2 %3").arg(m_run).arg(what).arg(i); }
    // This run's rows in the file.
    int inFile()
    {
        QSqlQuery q(m_db);
        q.prepare("SELECT (SELECT count(*) FROM IO_RECORD WHERE rowid > ? AND remarks LIKE ?) + "
                  "(SELECT count(*) FROM RECORD WHERE rowid > ? AND remarks LIKE ?)");
        const QString mine = QStringLiteral("bench writer %1 %").arg(m_run);
        q.addBindValue(m_firstIo);
        q.addBindValue(mine);
        q.addBindValue(m_firstOperation);
        q.addBindValue(mine);
        return q.exec() && q.next() ? q.value(0).toInt() : -1;
    }
    void pace()
    {
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; !m_stop; ++i) {
            next += std::chrono::milliseconds(10);
            std::this_thread::sleep_until(next);
            m_io.post({text("input", i)}, QDateTime(m_day, QTime::currentTime()));
            ++m_ioRows;
        }
    }
    void operate()
    {
        const RecordAccount account{QStringLiteral("bench"), QStringLiteral("bench")};
        auto next = std::chrono::steady_clock::now();
        for (int i = 0; !m_stop; ++i) {
            next += std::chrono::milliseconds(100);
            std::this_thread::sleep_until(next);
            QElapsedTimer t;
            t.start();
            // handed to the operation log's writer, which waits for a busy file
            ParameterManager::getInstance()->InsertRunRecord({text("operation", i)}, QStringLiteral("set"), account);
            ++m_operationRows;
            m_longest = std::max<qint64>(m_longest, t.nsecsElapsed());
        }
    }

    QDate m_day;
    QSqlDatabase m_db;
    int m_run = 0;
    qint64 m_firstIo = 0;
    qint64 m_firstOperation = 0;
    std::atomic<int> m_busy{0};
    IoLogWriter m_io;
    std::atomic<bool> m_stop{false};
    std::atomic<int> m_ioRows{0};
    std::atomic<int> m_operationRows{0};
    std::atomic<qint64> m_longest{0};
    std::thread m_pacer;
    std::thread m_operations;
};

// The gaps between the beats of a 1 ms timer on the GUI thread.
class Heartbeat
{
public:
    Heartbeat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        QObject::connect(&m_timer, &QTimer::timeout, [this] { beat(); });
        m_clock.start();
        getrusage(RUSAGE_THREAD, &m_usage);
        m_timer.start(1);
    }
    std::vector<double> gaps() const { return m_gaps; }
    LongestGap longest() const { return m_longest; }

private:
    void beat()
    {
        const double gap = m_clock.nsecsElapsed() / 1e6;
        m_clock.start();
        rusage now;
        getrusage(RUSAGE_THREAD, &now);
        if (gap > m_longest.ms) {
            const auto msOf = [](const timeval& t) { return t.tv_sec * 1e3 + t.tv_usec / 1e3; };
            m_longest = {gap, msOf(now.ru_utime) + msOf(now.ru_stime) - msOf(m_usage.ru_utime) - msOf(m_usage.ru_stime),
                         now.ru_nvcsw - m_usage.ru_nvcsw, now.ru_nivcsw - m_usage.ru_nivcsw};
        }
        m_usage = now;
        m_gaps.push_back(gap);
    }

    QTimer m_timer;
    QElapsedTimer m_clock;
    rusage m_usage{};
    std::vector<double> m_gaps;
    LongestGap m_longest;
};

// The operator's pace between two scroll steps.
void pause()
{
    QElapsedTimer t;
    t.start();
    waitAsleep([&t] { return t.elapsed() >= 20; }, 1000);
}

// The page as it is: opens the day, then scrolls to the end of what is shown,
// `pages` times; each step's rows are read on the page's reader thread.
void pageReads(RecordViewer& viewer, QTableView* view, int pages, Stalls* out)
{
    const auto shown = [&viewer] { return waitAsleep([&viewer] { return !viewer.isReading(); }, 600000); };
    view->window()->show();
    QElapsedTimer t;
    t.start();
    viewer.switchRecord(RecordViewer::IOLog);
    shown();
    out->reads.push_back(ms(t));
    for (int p = 0; p < pages && viewer.ioModel()->canFetchMore(); ++p) {
        pause();
        t.start();
        view->scrollToBottom();
        if (!viewer.isReading())
            viewer.ioModel()->fetchMore();
        shown();
        out->reads.push_back(ms(t));
    }
    out->rows = viewer.ioModel()->rowCount();
    view->window()->hide();
}

// The reference: the page as it read before, on the GUI thread through the
// parameter manager's connection, a page of rows in fetchMore, with the same
// statements.
class GuiThreadPageModel : public QAbstractTableModel
{
public:
    GuiThreadPageModel(QSqlDatabase db, const QString& day, Stalls* out) : m_db(db), m_out(out)
    {
        m_request.table = QStringLiteral("IO_RECORD");
        m_request.columns = QStringList{QStringLiteral("date"), QStringLiteral("recordtime"), QStringLiteral("remarks")};
        m_request.date = day;
        m_request.rows = RecordPageModel::kPageRows;
    }
    // The day list, then the day's first page.
    void open()
    {
        QElapsedTimer t;
        t.start();
        QSqlError error;
        RecordReader::days(m_db, m_request.table, &error);
        beginResetModel();
        m_rows.clear();
        m_request.cursor = RecordCursor();
        read();
        endResetModel();
        m_out->reads.push_back(ms(t));
    }
    int rowCount(const QModelIndex& parent = QModelIndex()) const override { return parent.isValid() ? 0 : m_rows.size(); }
    int columnCount(const QModelIndex& parent = QModelIndex()) const override
    {
        return parent.isValid() ? 0 : m_request.columns.size();
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        return role == Qt::DisplayRole ? m_rows.at(index.row()).at(index.column()) : QVariant();
    }
    bool canFetchMore(const QModelIndex& parent) const override
    {
        return !parent.isValid() && m_request.cursor.stage != RecordCursor::Stage::Done;
    }
    void fetchMore(const QModelIndex& parent) override
    {
        if (!canFetchMore(parent))
            return;
        QElapsedTimer t;
        t.start();
        const int before = m_rows.size();
        const RecordPage page = RecordReader::page(m_db, m_request);
        m_request.cursor = page.cursor;
        if (!page.rows.isEmpty()) {
            beginInsertRows(QModelIndex(), before, before + page.rows.size() - 1);
            m_rows += page.rows;
            endInsertRows();
        }
        m_out->reads.push_back(ms(t));
    }

private:
    void read()
    {
        const RecordPage page = RecordReader::page(m_db, m_request);
        m_request.cursor = page.cursor;
        m_rows += page.rows;
    }

    QSqlDatabase m_db;
    Stalls* m_out;
    RecordPageRequest m_request;
    QVector<QVector<QVariant>> m_rows;
};

void guiThreadReads(QSqlDatabase db, const QString& day, QTableView* view, int pages, Stalls* out)
{
    GuiThreadPageModel model(db, day, out);
    view->setModel(&model);
    view->show();
    model.open();
    for (int p = 0; p < pages && model.canFetchMore(QModelIndex()); ++p) {
        pause();
        const int before = model.rowCount();
        view->scrollToBottom();
        if (model.rowCount() == before)
            model.fetchMore(QModelIndex());
    }
    out->rows = model.rowCount();
    view->hide();
    view->setModel(nullptr);
}

void printStalls(const char* name, const Stalls& s)
{
    std::printf("%-34s %6.1f %7d %8.2f %8.2f %8.1f %9.1f %9.1f   %d I/O + %d operation records handed over, "
                "%d lost; %d writes found the file busy (kept), longest operation call %.1f ms\n",
                name, s.seconds, s.rows, pct(s.gaps, 50), pct(s.gaps, 99),
                s.gaps.empty() ? 0.0 : *std::max_element(s.gaps.begin(), s.gaps.end()), pct(s.reads, 99),
                s.reads.empty() ? 0.0 : *std::max_element(s.reads.begin(), s.reads.end()), s.ioRows,
                s.operationRows, s.lost, s.busyWrites, s.longestOperationCommit);
    std::printf("%-34s longest gap %.1f ms: the GUI thread ran %.1f ms of it, gave way %ld times, was put aside %ld "
                "times\n",
                "", s.longest.ms, s.longest.ranMs, s.longest.waits, s.longest.preempted);
}

// The GUI thread's stalls on a day of `rows` I/O records, opened and scrolled
// while the writers run and `spin` busy loops load the cores. A lock wait
// shorter than the program's lets the writers meet a busy file on a machine
// that is not loaded enough to make them.
void dayFigures(const QString& base, qint64 rows, int pages, int rounds, int spin, int lockWaitMs)
{
    std::printf("\n== record page on one day of %lld I/O records\n", rows);
    const QString origin = QDir::currentPath();
    ParameterManager::setRecordLockWait(lockWaitMs);
    if (!makeRecords(base + QString("/records-day-%1").arg(rows), rows, 1)) {
        std::printf("cannot make the records\n");
        return;
    }
    {
        QSqlDatabase db = ParameterManager::getInstance()->dbRecord;
        QSqlQuery q(db);
        QElapsedTimer t;
        q.exec("DROP INDEX IF EXISTS idx_IO_RECORD_date_time");
        t.start();
        q.exec("CREATE INDEX IF NOT EXISTS idx_IO_RECORD_date_time ON IO_RECORD(date, recordtime)");
        std::printf("%-60s %10.1f ms\n", "index (date, recordtime) built for an older file (once)", ms(t));
        q.finish();

        const QDate day(2024, 1, 1);
        QWidget page;
        page.resize(1600, 900);
        auto* kind = new RadioButtonGroup("records", {"operations", "I/O"}, &page);
        auto* dates = new QListWidget(&page);
        auto* view = new QTableView(&page);
        view->setGeometry(0, 100, 1600, 800);
        RecordViewer viewer(db, kind, dates, view);
        kind->setValue(RecordViewer::IOLog);
        QTableView reference;
        reference.setGeometry(0, 100, 1600, 800);

        std::printf("opening the day and scrolling %d pages of %d rows, %d rounds; writers: an I/O record every 10 ms, "
                    "an operation record every 100 ms, lock wait %d ms; %d spinning threads of %d cores\n",
                    pages, RecordPageModel::kPageRows, rounds, lockWaitMs, spin, QThread::idealThreadCount());
        std::printf("%-34s %6s %7s %8s %8s %8s %9s %9s\n", "", "s", "rows", "gap p50", "gap p99", "gap max",
                    "read p99", "read max");
        Stalls all[2];
        const Spinners spinners(spin);
        {
            // What the writers meet without the page: the floor of both.
            Stalls s;
            RecordWriters writers(day, db);
            Heartbeat beat;
            QElapsedTimer clock;
            clock.start();
            waitAsleep([&clock] { return clock.elapsed() >= 10000; }, 20000);
            s.gaps = beat.gaps();
            s.longest = beat.longest();
            s.seconds = clock.elapsed() / 1000.0;
            writers.finish(&s);
            printStalls("writers alone, no reads", s);
        }
        for (int round = 0; round < rounds; ++round) {
            for (int which = 0; which < 2; ++which) {
                Stalls s;
                RecordWriters writers(day, db);
                QElapsedTimer clock;
                clock.start();
                {
                    Heartbeat beat;
                    if (which == 0)
                        guiThreadReads(db, day.toString("yyyy-MM-dd"), &reference, pages, &s);
                    else
                        pageReads(viewer, view, pages, &s);
                    s.gaps = beat.gaps();
                    s.longest = beat.longest();
                }
                s.seconds = clock.elapsed() / 1000.0;
                writers.finish(&s);
                printStalls(which == 0 ? "reference: reads on the GUI thread" : "page: reads on its reader thread", s);
                Stalls& sum = all[which];
                sum.gaps.insert(sum.gaps.end(), s.gaps.begin(), s.gaps.end());
                sum.reads.insert(sum.reads.end(), s.reads.begin(), s.reads.end());
                sum.seconds += s.seconds;
                sum.rows += s.rows;
                sum.ioRows += s.ioRows;
                sum.operationRows += s.operationRows;
                sum.busyWrites += s.busyWrites;
                sum.lost += s.lost;
                sum.longestOperationCommit = std::max(sum.longestOperationCommit, s.longestOperationCommit);
                if (s.longest.ms > sum.longest.ms)
                    sum.longest = s.longest;
            }
        }
        std::printf("all rounds:\n");
        printStalls("reference: reads on the GUI thread", all[0]);
        printStalls("page: reads on its reader thread", all[1]);
        const auto gapMax = [](const Stalls& s) { return *std::max_element(s.gaps.begin(), s.gaps.end()); };
        std::printf("GUI stall, reference / page: p99 x%.1f, max x%.1f (page's longest stall %.1f ms)\n",
                    pct(all[0].gaps, 99) / std::max(0.001, pct(all[1].gaps, 99)),
                    gapMax(all[0]) / std::max(0.001, gapMax(all[1])), gapMax(all[1]));
        q.exec("DELETE FROM IO_RECORD WHERE remarks LIKE 'bench writer %'");
        q.exec("DELETE FROM RECORD WHERE remarks LIKE 'bench writer %'");
    }
    delete ParameterManager::instance;
    QDir::setCurrent(origin);
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    prepareBenchmarkEnvironment();
    const int outside = CorvaneSandbox::isInside() || qEnvironmentVariableIsSet("BENCH_NO_SANDBOX")
                            ? -1
                            : CorvaneSandbox::enter(argc, argv);
    if (outside >= 0)
        return outside;
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"dir", "folder of the figures' files", "dir", "bench-settingsui"});
    parser.addOption({"template-kb", "size of one template", "n", "64"});
    parser.addOption({"export-mb", "size of the exported tree", "n", "200"});
    parser.addOption({"rows", "I/O log sizes", "list", "1000000,10000000"});
    parser.addOption({"day-rows", "I/O records of the one-day log", "n", "1000000"});
    parser.addOption({"pages", "pages scrolled on the one-day log", "n", "200"});
    parser.addOption({"rounds", "rounds of the one-day log's figures", "n", "2"});
    parser.addOption({"spin", "busy threads during the one-day log's figures (default: half the cores)", "n",
                      QString::number(QThread::idealThreadCount() / 2)});
    parser.addOption({"lock-wait", "the record writers' lock wait in the one-day log's figures, ms", "ms",
                      QString::number(ParameterManager::kRecordLockWaitMs)});
    parser.addOption({"only", "one section: groups, export, records or day", "name"});
    parser.process(app);
    const QString base = QDir(parser.value("dir")).absolutePath();
    QDir().mkpath(base);
    fillLanStrTable();
    const QString only = parser.value("only");
    if (only.isEmpty() || only == "groups")
        groupFigures(base, parser.value("template-kb").toInt());
    if (only.isEmpty() || only == "export")
        exportFigures(base, parser.value("export-mb").toInt());
    if (only.isEmpty() || only == "records") {
        QList<qint64> sizes;
        for (const QString& s : parser.value("rows").split(','))
            sizes << s.toLongLong();
        recordFigures(base, sizes);
    }
    if (only.isEmpty() || only == "day")
        dayFigures(base, parser.value("day-rows").toLongLong(), parser.value("pages").toInt(),
                   parser.value("rounds").toInt(), parser.value("spin").toInt(), parser.value("lock-wait").toInt());
    return 0;
}
