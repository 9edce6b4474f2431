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
//   - the record page on one day of 1 M I/O rows: the GUI thread's stall
//     opening the day and scrolling to its end, against the day's sorted
//     select through the date index alone (as the page read before), and the
//     one-time index build for a file of an older version.
//
//   bench_settingsui [--dir DIR] [--template-kb N] [--export-mb N] [--rows 1000000,10000000] [--day-rows 1000000]
//                    [--only groups|export|records|day]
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
#include "recordpagemodel.h"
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
#include <QThreadPool>

#include <algorithm>
#include <cstdio>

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
            t.start();
            viewer.switchRecord(RecordViewer::IOLog);
            const double visit = ms(t);
            std::printf("%-12lld %-52s %10.1f   (%d days)\n", rows, "first visit of the I/O log (day list, newest day)",
                        visit, dates->count());
            t.start();
            viewer.switchRecord(RecordViewer::IOLog);
            std::printf("%-12lld %-52s %10.1f\n", rows, "second visit", ms(t));
            t.start();
            const QVariantList days = ParameterManager::getInstance()->getValueFromDatabase(
                db, "select distinct date from IO_RECORD where date is not null order by date");
            std::printf("%-12lld %-52s %10.1f   (%d days)\n", rows, "day list by one pass (\"select distinct\")", ms(t),
                        days.size());
            t.start();
            viewer.updateRecord(dates->item(50));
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

// The stall of the GUI thread opening a day of `rows` I/O records: the day
// list and the day's first page; then the reads while the operator scrolls
// on; the reference is the day sorted through the date index alone, its
// first page fetched (the statement the page ran before).
void dayFigures(const QString& base, qint64 rows)
{
    std::printf("\n== record page on one day of %lld I/O records\n", rows);
    std::printf("%-60s %10s\n", "step", "ms");
    const QString origin = QDir::currentPath();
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
        std::printf("%-60s %10.1f\n", "index (date, recordtime) built for an older file (once)", ms(t));
        QWidget page;
        auto* kind = new RadioButtonGroup("records", {"operations", "I/O"}, &page);
        auto* dates = new QListWidget(&page);
        auto* view = new QTableView(&page);
        RecordViewer viewer(db, kind, dates, view);
        kind->setValue(RecordViewer::IOLog);
        QVector<double> opens;
        for (int round = 0; round < 5; ++round) {
            t.start();
            viewer.switchRecord(RecordViewer::IOLog);
            opens << ms(t);
        }
        std::sort(opens.begin(), opens.end());
        std::printf("%-60s %10.1f   (median of 5, largest %.1f; %d rows shown)\n",
                    "GUI stall opening the day (day list, first page)", opens[2], opens.last(),
                    viewer.ioModel()->rowCount());
        double worstPage = 0;
        t.start();
        int pages = 0;
        for (; pages < 200 && viewer.ioModel()->canFetchMore(); ++pages) {
            QElapsedTimer p;
            p.start();
            viewer.ioModel()->fetchMore();
            worstPage = std::max(worstPage, ms(p));
        }
        std::printf("%-60s %10.2f   (largest %.2f, %d pages)\n", "one more page while scrolling, mean", ms(t) / pages,
                    worstPage, pages);
        t.start();
        QSqlQuery old(db);
        old.setForwardOnly(true);
        old.prepare("SELECT date, recordtime, remarks FROM IO_RECORD INDEXED BY idx_IO_RECORD_date "
                    "WHERE date = ? ORDER BY recordtime DESC");
        old.addBindValue(dates->item(0)->text());
        old.exec();
        for (int r = 0; r < 256 && old.next(); ++r) {
        }
        const double ref = ms(t);
        old.finish();
        std::printf("%-60s %10.1f   ratio to the stall %.1f\n", "reference: the day sorted through the date index",
                    ref, ref / qMax(0.01, opens[2]));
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
        dayFigures(base, parser.value("day-rows").toLongLong());
    return 0;
}
