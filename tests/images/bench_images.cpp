// Figures of image saving (run by hand; ctest does not run it):
//   - the writer's time per file (copy, prune, encode, hand-off) at 1280x1024
//     and 2448x2048 into folders of 20 000 files kept at their limit, p50/p99,
//     against the plain folder listing sorted by time (QDir) as reference;
//   - the buffer memory of 8 cameras at 1280x1024;
//   - a watcher pass over 500 udev entries against reading every entry;
//   - inside the sandbox with loop devices: the copier's throughput to an
//     ext4 loop disk against plain JPEG saves there, and deleting a day
//     folder of 10 000 files against "rm -rf".
//
//   bench_images [--dir DIR] [--files N] [--rounds N]
//   tests/support/sandbox/corvane-sandbox.sh -- build/bin/bench_images --dir build/bench-images
//
// DIR (default ./bench-images) holds the writer's folders: put it on the disk
// whose figures count (not a tmpfs).

#include "imagetestutil.h"
#include "loopdisk.h"

#include "commandrunner.h"
#include "copy2movedisk.h"
#include "diskfiles.h"
#include "diskmanager.h"
#include "failimagemarker.h"
#include "imagesavingwiring.h"
#include "savefialimagethread.h"
#include "wizardpara.h"

#include <QBuffer>
#include <QCommandLineParser>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QTemporaryDir>

#include <algorithm>
#include <cstdio>
#include <random>

#include <unistd.h>

using namespace imagetest;

namespace {

struct Stats
{
    double p50 = 0, p99 = 0, mean = 0, max = 0;
};

Stats stats(QVector<double> ms)
{
    Stats s;
    if (ms.isEmpty())
        return s;
    std::sort(ms.begin(), ms.end());
    s.p50 = ms.at(ms.size() / 2);
    s.p99 = ms.at(std::min<int>(ms.size() - 1, int(ms.size() * 0.99)));
    double sum = 0;
    for (double v : ms)
        sum += v;
    s.mean = sum / ms.size();
    s.max = ms.last();
    return s;
}

// A frame with texture, so the encoder does real work.
QImage cameraFrame(QSize size, int seed)
{
    QImage img(size, QImage::Format_RGB32);
    std::mt19937 rng(seed);
    std::uniform_int_distribution<int> noise(-12, 12);
    for (int y = 0; y < size.height(); ++y) {
        auto* line = reinterpret_cast<QRgb*>(img.scanLine(y));
        for (int x = 0; x < size.width(); ++x) {
            const int g = qBound(0, 90 + (x * 120) / size.width() + ((x / 64 + y / 64) % 2) * 40 + noise(rng), 255);
            line[x] = qRgb(g, g, qBound(0, g + 10, 255));
        }
    }
    return img;
}

void renderFrame(int camera, int detect, const QImage& frame)
{
    QMutexLocker lock(pMutexSaveFail);
    unsigned char* buf = failImageBuffer(camera, detect, 0, std::size_t(frame.sizeInBytes()));
    std::memcpy(buf, frame.constBits(), std::size_t(frame.sizeInBytes()));
}

void fillFolder(const QString& dir, int files)
{
    QDir().mkpath(dir);
    for (int i = 0; i < files; ++i) {
        const QString p = dir + QStringLiteral("/old%1.jpg").arg(i, 6, 10, QLatin1Char('0'));
        writeFile(p, "x");
        setMtime(p, 1500000000 + i);
    }
}

// The folder listing as Qt offers it: sorted by time, every entry a QFileInfo.
int pruneReference(const QString& dir, int limit)
{
    QDir d(dir);
    d.setNameFilters({QStringLiteral("*.jpg")});
    d.setFilter(QDir::Files | QDir::Dirs | QDir::Drives | QDir::NoDotAndDotDot | QDir::CaseSensitive);
    d.setSorting(QDir::Time | QDir::IgnoreCase);
    const QFileInfoList list = d.entryInfoList();
    int removed = 0;
    for (int i = limit - 1; i < list.size(); ++i)
        removed += QFile::remove(list.at(i).absoluteFilePath()) ? 1 : 0;
    return removed;
}

void writerFigures(const QString& base, int files, int rounds, int referenceRounds)
{
    std::printf("\n== alarm-image writer: time per file, folder of %d files at its limit, %d files\n", files, rounds);
    std::printf("%-10s %-34s %8s %8s %8s %8s\n", "frame", "variant", "p50 ms", "p99 ms", "mean ms", "max ms");
    for (const QSize size : {QSize(1280, 1024), QSize(2448, 2048)}) {
        const QImage frame = cameraFrame(size, size.width());
        const QString tag = QStringLiteral("%1x%2").arg(size.width()).arg(size.height());
        // This writer.
        SaveFialImageThread::Layout layout;
        layout.frames = {size};
        layout.folders = makeAlarmImageFolders(base + "/writer-" + tag, 1);
        const QString dir = layout.folders.at(failImageIndex(0, 0, 0));
        fillFolder(dir, files);
        gPicNumNG = files;
        gDNum = 1;
        SaveFialImageThread writer(layout);
        writer.setPauses(0, 0);
        writer.setCopierHook(nullptr);
        FailImageMarker marker;
        QVector<double> ours;
        for (int r = 0; r < rounds; ++r) {
            renderFrame(0, 0, frame);
            {
                QMutexLocker lock(pMutexSaveFail);
                gFailIndex[0] = r + 1; // distinct names within one second
            }
            marker.setPending(0, 0, false, true, QDateTime::currentMSecsSinceEpoch());
            QElapsedTimer t;
            t.start();
            writer.writePass();
            ours << t.nsecsElapsed() / 1e6;
        }
        const int kept = DiskFiles::jpegsOldestFirst(dir).size();
        // The reference: the same frame, the same folder state, pruned through QDir.
        const QString refDir = base + "/reference-" + tag;
        fillFolder(refDir, files);
        QImage work(size, QImage::Format_RGB32);
        QVector<double> reference;
        // The reference is slow on big folders: a few rounds give its median.
        for (int r = 0; r < referenceRounds; ++r) {
            QElapsedTimer t;
            t.start();
            std::memcpy(work.bits(), frame.constBits(), std::size_t(frame.sizeInBytes()));
            pruneReference(refDir, files);
            work.save(refDir + QStringLiteral("/%1_new.jpg").arg(r), "JPG");
            reference << t.nsecsElapsed() / 1e6;
        }
        // The parts: a full listing (the first file of a folder, or after a
        // change by others), the encoding.
        QVector<double> pruneOnly, encodeOnly;
        for (int r = 0; r < std::min(rounds, 20); ++r) {
            writeFile(dir + QStringLiteral("/extra%1.jpg").arg(r), "x");
            QElapsedTimer t;
            t.start();
            DiskFiles::pruneJpegs(dir, files);
            pruneOnly << t.nsecsElapsed() / 1e6;
            t.restart();
            QBuffer sink;
            sink.open(QIODevice::WriteOnly);
            frame.save(&sink, "JPG");
            encodeOnly << t.nsecsElapsed() / 1e6;
        }
        const Stats a = stats(ours), b = stats(reference);
        const auto row = [&tag](const char* what, const Stats& x) {
            std::printf("%-10s %-34s %8.1f %8.1f %8.1f %8.1f\n", qPrintable(tag), what, x.p50, x.p99, x.mean, x.max);
        };
        row("writer (copy, prune, encode, save)", a);
        row("  a full listing of the folder", stats(pruneOnly));
        row("  JPEG encoding alone", stats(encodeOnly));
        if (reference.isEmpty())
            continue;
        row("reference (QDir listing by time)", b);
        std::printf("%-10s ratio reference/writer (p50) %.2f; files kept %d; goal < 200 ms\n", qPrintable(tag),
                    b.p50 / a.p50, kept);
        QDir(base + "/writer-" + tag).removeRecursively();
        QDir(refDir).removeRecursively();
    }
}

qint64 rssBytes()
{
    QFile f("/proc/self/statm");
    f.open(QIODevice::ReadOnly);
    const QList<QByteArray> fields = f.readAll().split(' ');
    return fields.value(1).toLongLong() * 4096;
}

void memoryFigures()
{
    std::printf("\n== fail-image buffers, 8 cameras at 1280x1024\n");
    const std::size_t bytes = 1280u * 1024u * 4u;
    const qint64 before = rssBytes();
    // A cycle of 2 detects renders the NG and the OK image of each: 32 slots.
    std::size_t allocated = 0;
    const QImage frame = cameraFrame(QSize(1280, 1024), 1);
    for (int c = 0; c < 8; ++c)
        for (int d = 0; d < 2; ++d)
            for (int slot = 0; slot < 2; ++slot) {
                QMutexLocker lock(pMutexSaveFail);
                unsigned char* b = failImageBuffer(c, d, slot, bytes);
                std::memcpy(b, frame.constBits(), bytes);
                allocated += bytes;
            }
    const qint64 after = rssBytes();
    std::printf("per buffer %.1f MB; 2 detects rendered (32 buffers): %.1f MB allocated, resident +%.1f MB\n",
                bytes / 1048576.0, allocated / 1048576.0, (after - before) / 1048576.0);
    std::printf("every slot of 8 detects (128 buffers, allocating all at start): %.1f MB\n", 128 * bytes / 1048576.0);
}

void watcherFigures(const QString& base)
{
    std::printf("\n== disk watcher: one pass over 500 udev entries (steady state)\n");
    QTemporaryDir tmp(base + "/watch-XXXXXX");
    DiskPaths p;
    p.udevData = tmp.filePath("udev");
    p.byUuid = tmp.filePath("by-uuid");
    p.procMounts = tmp.filePath("mounts");
    p.mountPoints = QStringList{tmp.filePath("mnt"), tmp.filePath("mnt0"), tmp.filePath("mnt1"), tmp.filePath("mnt2"),
                     tmp.filePath("mnt3")};
    QDir().mkpath(p.byUuid);
    writeFile(p.procMounts, "");
    writeFile(tmp.filePath("dev/sda2"), "");
    writeUdevEntry(p.udevData, UdevDisk{"b8:2", "SYS", "ext4", "ata", {}}, 1700000000);
    linkByUuid(p.byUuid, "SYS", tmp.filePath("dev/sda2"));
    // 495 entries without a filesystem (whole disks, card-reader slots) and 4 sticks.
    for (int i = 0; i < 495; ++i)
        writeUdevEntry(p.udevData, UdevDisk{QStringLiteral("b8:%1").arg(100 + i), {}, {}, "usb", {}}, 1700000001 + i);
    for (int i = 0; i < 4; ++i) {
        const QString uuid = QStringLiteral("STICK-%1").arg(i);
        writeFile(tmp.filePath("dev/sd%1").arg(QChar('b' + i)) + "1", "");
        writeUdevEntry(p.udevData, UdevDisk{QStringLiteral("b8:%1").arg(16 * (i + 1) + 1), uuid, "vfat", "usb", {}},
                       1700001000 + i);
        linkByUuid(p.byUuid, uuid, tmp.filePath("dev/sd%1").arg(QChar('b' + i)) + "1");
    }
    RecordingCommandRunner runner;
    runner.handler = [&](const QString& program, const QStringList& args) {
        CommandResult r;
        r.started = r.finished = true;
        r.exitCode = 0;
        if (program == "mount") {
            QFile f(p.procMounts);
            f.open(QIODevice::Append);
            f.write((args.at(2) + " " + args.at(3) + " vfat rw 0 0\n").toUtf8());
        }
        return r;
    };
    ScopedCommandRunner scope(&runner);
    DiskManager watcher(p);
    watcher.watchPass(); // mounts the sticks, excludes the rest
    QVector<double> ours;
    for (int i = 0; i < 200; ++i) {
        QElapsedTimer t;
        t.start();
        watcher.watchPass();
        ours << t.nsecsElapsed() / 1e6;
    }
    // Reference: the listing sorted by time through QDir, every entry read in every pass.
    QVector<double> reference;
    for (int i = 0; i < 20; ++i) {
        QElapsedTimer t;
        t.start();
        int lines = 0;
        for (const QFileInfo& fi : QDir(p.udevData).entryInfoList({"b8:*"}, QDir::Files | QDir::System, QDir::Time)) {
            QFile f(fi.filePath());
            f.open(QIODevice::ReadOnly);
            lines += QString::fromUtf8(f.readAll()).split('\n').size();
        }
        reference << t.nsecsElapsed() / 1e6 + (lines < 0 ? 1 : 0);
    }
    const Stats a = stats(ours), b = stats(reference);
    std::printf("watcher pass p50 %.2f ms p99 %.2f ms; reading every entry p50 %.2f ms; ratio %.2f; pass every 50 ms\n",
                a.p50, a.p99, b.p50, b.p50 / a.p50);
}

void loopDiskFigures()
{
    std::printf("\n== copier and retention on an ext4 loop disk\n");
    QString why;
    if (!LoopDisk::available(&why)) {
        std::printf("skipped: %s (run it through corvane-sandbox.sh)\n", qPrintable(why));
        return;
    }
    QTemporaryDir tmp;
    const QString image = tmp.filePath("disk.img");
    QString error;
    LoopDisk disk;
    const QString point = tmp.filePath("mnt");
    QDir().mkpath(point);
    if (!LoopDisk::makeImage(image, 512, "ext4", "b0b0b0b0-1111-4222-8333-444455556666", "BENCH", &error)
        || !disk.attach(image, &error) || !disk.mount(point, "nosuid,nodev,noexec", &error)) {
        std::printf("skipped: %s\n", qPrintable(error));
        return;
    }
    const int images = 200;
    const QImage frame = cameraFrame(QSize(1280, 1024), 7);
    QByteArray probe;
    {
        QBuffer b(&probe);
        b.open(QIODevice::WriteOnly);
        frame.save(&b, "JPG");
    }
    Copy2MoveDisk copier;
    copier.setMountTable("/proc/self/mounts");
    copier.setAlarmImageRoot(tmp.filePath("alarmimage"));
    copier.diskInfoChange({UPanInfo{"BENCH-1", {}, {}, disk.device(), {}, "usb", point}});
    copier.start(false);
    QElapsedTimer t;
    t.start();
    for (int i = 0; i < images; ++i) {
        copier.add_map_actqueue(tmp.filePath("alarmimage/camera1/detect1/NG"), QStringLiteral("img%1").arg(i), frame);
        copier.runPass();
    }
    ::sync();
    const double oursMs = t.nsecsElapsed() / 1e6;
    t.restart();
    QDir().mkpath(point + "/plain");
    for (int i = 0; i < images; ++i)
        frame.save(point + QStringLiteral("/plain/img%1.jpg").arg(i), "JPG");
    ::sync();
    const double refMs = t.nsecsElapsed() / 1e6;
    std::printf("copier: %.1f images/s (%.1f MB/s of %.0f kB JPEGs); plain saves %.1f images/s; ratio %.2f\n",
                images * 1000.0 / oursMs, images * probe.size() / 1048576.0 / (oursMs / 1000.0), probe.size() / 1024.0,
                images * 1000.0 / refMs, refMs / oursMs);

    // A day folder of 10 000 files in 4 camera/detect folders, twice.
    for (const char* name : {"20260101", "20260102"}) {
        for (int i = 0; i < 10000; ++i)
            writeFile(point + QStringLiteral("/%1/camera%2/detect1/NG/%3.jpg").arg(name).arg(i % 4 + 1).arg(i), "x");
    }
    ::sync();
    t.restart();
    DiskFiles::removeEntry(point + "/20260101");
    ::sync();
    const double removeMs = t.nsecsElapsed() / 1e6;
    t.restart();
    QProcess::execute("rm", {"-rf", point + "/20260102"});
    ::sync();
    const double rmMs = t.nsecsElapsed() / 1e6;
    std::printf("deleting a 10 000-file day folder: %.0f ms; \"rm -rf\" %.0f ms; ratio %.2f\n", removeMs, rmMs,
                rmMs / removeMs);
    copier.stop();
}

} // namespace

int main(int argc, char** argv)
{
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    QCoreApplication app(argc, argv);
    QCommandLineParser parser;
    parser.addOption({"dir", "folder for the writer's figures", "dir", "bench-images"});
    parser.addOption({"files", "files in each folder", "n", "20000"});
    parser.addOption({"rounds", "files written per frame size", "n", "300"});
    parser.addOption({"reference-rounds", "files of the (slow) reference per frame size; 0: none", "n", "7"});
    parser.process(app);
    const QString base = QDir(parser.value("dir")).absolutePath();
    QDir().mkpath(base);
    WizardPara live;
    gpWPara = &live;
    std::printf("writer folders under %s\n", qPrintable(base));
    writerFigures(base, parser.value("files").toInt(), parser.value("rounds").toInt(),
                  parser.value("reference-rounds").toInt());
    memoryFigures();
    watcherFigures(base);
    loopDiskFigures();
    gpWPara = nullptr;
    return 0;
}
