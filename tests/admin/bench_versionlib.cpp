// The version library's backup of an install folder with 100 000 small alarm
// pictures (JPEG): its time, the archive's size, and how the GUI thread's
// 10 ms timer keeps its beat meanwhile, against the blocking backup (the
// shell's tar run on the GUI thread) in the same run.
//
// Then a package of 1 GiB from the stand-in version server on loopback at
// full speed: the library's whole download (checked transfer on a worker,
// backup, staging) against a plain download on the GUI thread that writes
// each arrival to the file (the form the library had before): the largest
// gap of the GUI timer and the resident growth of each.
//
//   build/bin/bench_versionlib [pictures] [package MiB]     (default 100000 1024)

#include "adminpaths.h"
#include "benchenvironment.h"
#include "miscfunc.h"
#include "residentsize.h"
#include "versiondownloaddialog.h"
#include "versionserverfixture.h"

#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QImage>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <thread>
#include <cstdio>
#include <cstdlib>
#include <vector>

namespace {

// Distinct small pictures: noisy 64 x 48 JPEGs, as many as the gzip window
// cannot hold at once, written in turn.
QVector<QByteArray> makePictures(int count)
{
    QVector<QByteArray> out;
    QRandomGenerator gen(42);
    for (int i = 0; i < count; ++i) {
        QImage img(64, 48, QImage::Format_RGB32);
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                img.setPixel(x, y, qRgb(int(gen.bounded(256)), x * 4, y * 5));
        QByteArray bytes;
        QBuffer buf(&bytes);
        buf.open(QIODevice::WriteOnly);
        img.save(&buf, "JPG", 80);
        out << bytes;
    }
    return out;
}

bool layInstallFolder(const QString& install, int pictures)
{
    const QVector<QByteArray> jpegs = makePictures(64);
    QDir().mkpath(install + QStringLiteral("/cnt_net"));
    QFile program(install + QStringLiteral("/Corvane"));
    if (!program.open(QIODevice::WriteOnly) || program.write(QByteArray(2 * 1024 * 1024, 'p')) < 0)
        return false;
    for (int i = 0; i < pictures; ++i) {
        const QString folder = QStringLiteral("%1/FailImage/camera%2/day%3").arg(install).arg(i % 8).arg(i / 5000);
        if (i % 5000 < 8 && !QDir().mkpath(folder))
            return false;
        QFile f(QStringLiteral("%1/%2.jpg").arg(folder).arg(i, 6, 10, QLatin1Char('0')));
        const QByteArray& bytes = jpegs.at(i % jpegs.size());
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            return false;
    }
    return true;
}

// The GUI thread's beat: a 10 ms timer; the largest gap between two ticks
// and the mean lateness.
class Beat : public QObject
{
public:
    Beat()
    {
        m_timer.setTimerType(Qt::PreciseTimer);
        connect(&m_timer, &QTimer::timeout, this, [this] {
            const qint64 now = m_clock.nsecsElapsed();
            const double gapMs = (now - m_last) / 1e6;
            m_maxGap = std::max(m_maxGap, gapMs);
            m_late += std::max(0.0, gapMs - 10.0);
            ++m_ticks;
            m_last = now;
        });
    }
    void start()
    {
        m_maxGap = 0;
        m_late = 0;
        m_ticks = 0;
        m_clock.start();
        m_last = 0;
        m_timer.start(10);
    }
    // The gap still open at the end counts too (a blocked thread ticks no more).
    void stop()
    {
        m_maxGap = std::max(m_maxGap, (m_clock.nsecsElapsed() - m_last) / 1e6);
        m_timer.stop();
    }
    double maxGapMs() const { return m_maxGap; }
    double meanLateMs() const { return m_ticks ? m_late / m_ticks : 0; }
    int ticks() const { return m_ticks; }

private:
    QTimer m_timer;
    QElapsedTimer m_clock;
    qint64 m_last = 0;
    double m_maxGap = 0;
    double m_late = 0;
    int m_ticks = 0;
};

// A backup's or a download's figures: the bytes are the archive's or the
// package's; the resident growth is measured for downloads.
struct Figures
{
    double seconds = 0;
    qint64 archiveBytes = 0;
    double maxGapMs = 0;
    double meanLateMs = 0;
    int ticks = 0;
    qint64 growth = 0;
    bool ok = false;
};

void print(const char* what, const Figures& f)
{
    std::printf("%-44s %8.2f s  archive %8.1f MiB  timer: %6d ticks, largest gap %9.1f ms, mean lateness %7.2f ms%s\n",
                what, f.seconds, f.archiveBytes / 1048576.0, f.ticks, f.maxGapMs, f.meanLateMs, f.ok ? "" : "  FAILED");
}

// The blocking way: the shell's tar on the GUI thread.
Figures blockingBackup(const QString& root, Beat& beat)
{
    Figures f;
    const QString archive = root + QStringLiteral("/blocking.tar.gz");
    QElapsedTimer clock;
    beat.start();
    // Let the beat settle before the thread blocks.
    QElapsedTimer settle;
    settle.start();
    while (settle.elapsed() < 100)
        QCoreApplication::processEvents(QEventLoop::AllEvents, 5);
    clock.start();
    const QByteArray cmd = QStringLiteral("cd '%1' && tar -zcf '%2' bin-VOV").arg(root, archive).toLocal8Bit();
    f.ok = std::system(cmd.constData()) == 0;
    f.seconds = clock.elapsed() / 1000.0;
    QCoreApplication::processEvents();
    beat.stop();
    f.archiveBytes = QFileInfo(archive).size();
    QFile::remove(archive);
    f.maxGapMs = beat.maxGapMs();
    f.meanLateMs = beat.meanLateMs();
    f.ticks = beat.ticks();
    return f;
}

// The library's own backup: tar through the command runner on a worker,
// behind the busy indicator.
Figures libraryBackup(VersionDownloadDialog& dialog, const QString& root, Beat& beat)
{
    Figures f;
    QElapsedTimer clock;
    beat.start();
    clock.start();
    f.ok = dialog.backUpPackage();
    f.seconds = clock.elapsed() / 1000.0;
    beat.stop();
    const QString part = root + QStringLiteral("/.bin-VOV-backup.part");
    f.archiveBytes = QFileInfo(part).size();
    QFile::remove(part);
    f.maxGapMs = beat.maxGapMs();
    f.meanLateMs = beat.meanLateMs();
    f.ticks = beat.ticks();
    return f;
}

// The resident size, in bytes.
qint64 residentBytes()
{
    return qint64(residentKb()) * 1024;
}

void printDownload(const char* what, const Figures& f)
{
    std::printf("%-44s %8.2f s  %8.1f MiB/s  largest GUI timer gap %8.1f ms  resident growth %7.1f MiB%s\n", what,
                f.seconds, f.archiveBytes / 1048576.0 / std::max(0.001, f.seconds), f.maxGapMs, f.growth / 1048576.0,
                f.ok ? "" : "  FAILED");
}

// The beat and the memory around one download; the resident size is
// sampled every 5 ms from a thread of its own (the GUI thread may be the
// one that stalls).
template<typename Job>
Figures measureDownload(Beat& beat, Job job)
{
    Figures f;
    const qint64 before = residentBytes();
    std::atomic<bool> sampling{true};
    std::atomic<qint64> peak{before};
    std::thread sampler([&] {
        while (sampling) {
            peak = std::max<qint64>(peak, residentBytes());
            std::this_thread::sleep_for(std::chrono::milliseconds(5));
        }
    });
    QElapsedTimer clock;
    beat.start();
    clock.start();
    f.ok = job(&f.archiveBytes);
    f.seconds = clock.elapsed() / 1000.0;
    beat.stop();
    sampling = false;
    sampler.join();
    f.maxGapMs = beat.maxGapMs();
    f.growth = peak - before;
    return f;
}

// The plain way: the GUI thread writes every arrival to the file.
bool plainDownload(const QString& url, const QString& file, qint64* bytes)
{
    QFile out(file);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return false;
    QNetworkAccessManager manager;
    QNetworkReply* reply = manager.get(QNetworkRequest{QUrl(url)});
    QObject::connect(reply, &QNetworkReply::readyRead, [&] { *bytes += out.write(reply->readAll()); });
    QEventLoop loop;
    QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
    loop.exec();
    *bytes += out.write(reply->readAll());
    const bool ok = reply->error() == QNetworkReply::NoError;
    delete reply;
    out.close();
    QFile::remove(file);
    return ok;
}

void downloadFigures(const QString& base, qint64 mib, Beat& beat)
{
    const QString tree = base + QStringLiteral("/tree");
    const QString root = base + QStringLiteral("/dlroot");
    const QString install = root + QStringLiteral("/bin-VOV");
    const QString name = QStringLiteral("V17_bench.tar.gz");
    if (!versionfixture::writeFile(tree, QStringLiteral("monitor/stable/") + name, versionfixture::packageBytes(name)) ||
        !versionfixture::writeFile(install, QStringLiteral("Corvane"), "program\n")) {
        std::printf("cannot lay out the download's folders\n");
        return;
    }
    versionfixture::StandInServer server;
    QString error;
    if (!server.start(tree, {QStringLiteral("--size"), QString::number(mib * 1024 * 1024)}, &error)) {
        std::printf("%s\n", qPrintable(error));
        return;
    }
    AdminPaths paths;
    paths.versionServer = server.url();
    paths.installFolder = install;
    paths.backupFolder = root;
    AdminPaths::setCurrent(paths);
    QWidget window;
    window.resize(1920, 1080);
    window.show();
    VersionDownloadDialog dialog(&window);
    dialog.show();
    const QString url = server.url() + QStringLiteral("/monitor/stable/") + name;
    std::printf("\nA package of %lld MiB from the stand-in server on loopback:\n", mib);
    const Figures plain = measureDownload(beat, [&](qint64* bytes) {
        return plainDownload(url, install + QStringLiteral("/plain.part"), bytes);
    });
    const auto libraryDownload = [&](qint64* bytes) {
        const bool ok = dialog.downloadPackage(name);
        *bytes = QFileInfo(install + QStringLiteral("/newupdate.tar.gz")).size();
        if (!ok)
            std::printf("library download: %s\n", qPrintable(dialog.failureText()));
        return ok;
    };
    // The second download replaces the staged package of the first.
    const Figures first = measureDownload(beat, libraryDownload);
    const Figures library = measureDownload(beat, libraryDownload);
    QFile::remove(install + QStringLiteral("/newupdate.tar.gz"));
    printDownload("plain download on the GUI thread", plain);
    printDownload("library download, first in the process", first);
    printDownload("library download (worker, checked, staged)", library);
    std::printf("  largest GUI timer gap      %10.1f ms vs %8.1f ms  ratio %8.1f   (goal: library under 100 ms)\n",
                plain.maxGapMs, library.maxGapMs, library.maxGapMs > 0 ? plain.maxGapMs / library.maxGapMs : 0.0);
    std::printf("  resident growth            %10.1f MiB vs %6.1f MiB (goal: library under 50 MB)\n",
                plain.growth / 1048576.0, library.growth / 1048576.0);
}

} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const int pictures = argc > 1 ? std::max(1, std::atoi(argv[1])) : 100000;
    const qint64 packageMib = argc > 2 ? std::max(1, std::atoi(argv[2])) : 1024;
    QTemporaryDir tmp;
    const QString root = tmp.path() + QStringLiteral("/root");
    const QString install = root + QStringLiteral("/bin-VOV");
    std::printf("Laying out an install folder with %d pictures in %s ...\n", pictures, qPrintable(install));
    std::fflush(stdout);
    if (!layInstallFolder(install, pictures)) {
        std::fprintf(stderr, "could not write the install folder\n");
        return 1;
    }
    gShowW = 1920;
    gShowH = 1080;
    QTcpServer closed;
    closed.listen(QHostAddress::LocalHost, 0);
    AdminPaths paths;
    paths.versionServer = QStringLiteral("http://127.0.0.1:%1").arg(closed.serverPort());
    closed.close();
    paths.installFolder = install;
    paths.backupFolder = root;
    AdminPaths::setCurrent(paths);
    VersionDownloadDialog dialog(nullptr);
    dialog.show();

    Beat beat;
    // Once each, the reference first; the page cache is warm for both after
    // the layout.
    const Figures reference = blockingBackup(root, beat);
    const Figures library = libraryBackup(dialog, root, beat);
    std::printf("\n");
    print("blocking backup (shell tar on the GUI thread)", reference);
    print("library backup (worker, busy indicator)", library);
    std::printf("\nRatios against the in-process reference (reference / case):\n");
    std::printf("  largest GUI timer gap      %10.1f ms vs %8.1f ms  ratio %8.1f\n", reference.maxGapMs,
                library.maxGapMs, library.maxGapMs > 0 ? reference.maxGapMs / library.maxGapMs : 0.0);
    std::printf("  backup time                %10.2f s  vs %8.2f s   ratio %8.2f\n", reference.seconds,
                library.seconds, library.seconds > 0 ? reference.seconds / library.seconds : 0.0);
    downloadFigures(tmp.path(), packageMib, beat);
    return reference.ok && library.ok ? 0 : 1;
}
