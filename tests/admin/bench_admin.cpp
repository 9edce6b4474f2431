// Figures of the network dialog's traffic poll, with the dialog open on this
// machine's interfaces (read only: "ifconfig" lists, "/proc/net/dev" is read):
//  - GUI-thread time of one poll tick as the program does it (the answer of
//    the last "ifconfig" that finished is parsed, the next one started in the
//    background), against the blocking way in the same run: start "ifconfig",
//    wait for it up to 200 ms on the GUI thread, then the same tick;
//  - the lateness of a 100 ms GUI timer while each of the two polls runs
//    every 500 ms (mean and worst).
// The ratio is reference / ours (above 1: ours takes that many times less).
//
//   bench_admin            full run (20 s per way)
//   bench_admin --smoke    short run, to see that it runs

#include "networkmanager.h"
#include "benchenvironment.h"
#include "networksettingdialog.h"
#include "testinstallfolder.h"

#include <QApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTimer>

#include <algorithm>
#include <cstdio>
#include <functional>
#include <vector>

namespace {

struct Figures
{
    std::vector<double> tickMs;
    std::vector<double> lateMs;
};

double mean(const std::vector<double>& v)
{
    double s = 0;
    for (double x : v)
        s += x;
    return v.empty() ? 0 : s / double(v.size());
}

double worst(const std::vector<double>& v)
{
    return v.empty() ? 0 : *std::max_element(v.begin(), v.end());
}

double p99(std::vector<double> v)
{
    if (v.empty())
        return 0;
    std::sort(v.begin(), v.end());
    return v[std::min(v.size() - 1, size_t(double(v.size()) * 0.99))];
}

// Runs the tick every 500 ms and a 100 ms probe timer for the given time.
Figures measure(const std::function<void()>& tick, int seconds)
{
    Figures f;
    QTimer poll;
    poll.setTimerType(Qt::PreciseTimer);
    poll.setInterval(500);
    QObject::connect(&poll, &QTimer::timeout, [&] {
        QElapsedTimer t;
        t.start();
        tick();
        f.tickMs.push_back(double(t.nsecsElapsed()) / 1e6);
    });
    QTimer probe;
    probe.setTimerType(Qt::PreciseTimer);
    probe.setInterval(100);
    QElapsedTimer since;
    QObject::connect(&probe, &QTimer::timeout, [&] {
        if (since.isValid())
            f.lateMs.push_back(std::max(0.0, double(since.nsecsElapsed()) / 1e6 - 100.0));
        since.restart();
    });
    poll.start();
    probe.start();
    QEventLoop loop;
    QTimer::singleShot(seconds * 1000, &loop, &QEventLoop::quit);
    loop.exec();
    return f;
}

// Card files naming the interfaces this machine has, so that the dialog
// shows cards whose rates the poll updates.
bool writeCards(const AdminPaths& paths)
{
    QFile dev(paths.netDevFile);
    if (!dev.open(QIODevice::ReadOnly))
        return false;
    const QString text = QString::fromLocal8Bit(dev.readAll());
    QString cards;
    static const QRegularExpression re(QStringLiteral("^\\s*(\\S+):"), QRegularExpression::MultilineOption);
    for (auto it = re.globalMatch(text); it.hasNext();) {
        const QString name = it.next().captured(1);
        if (name == QLatin1String("lo"))
            continue;
        cards += QStringLiteral("%1{\"name\": \"%2\", \"isdhcp\": true, \"iswifi\": false}")
                     .arg(cards.isEmpty() ? QString() : QStringLiteral(","), name);
    }
    QFile wired(paths.wiredCardFile);
    if (!wired.open(QIODevice::WriteOnly))
        return false;
    wired.write(QStringLiteral("{\"netcard_info\": [%1]}").arg(cards).toUtf8());
    return true;
}

void print(const char* what, const Figures& f)
{
    std::printf("%-34s ticks %4zu  GUI time per tick: mean %7.3f ms  p99 %7.3f ms  worst %7.3f ms\n", what,
                f.tickMs.size(), mean(f.tickMs), p99(f.tickMs), worst(f.tickMs));
    std::printf("%-34s 100 ms timer late: mean %7.3f ms  p99 %7.3f ms  worst %7.3f ms (%zu fires)\n", "",
                mean(f.lateMs), p99(f.lateMs), worst(f.lateMs), f.lateMs.size());
}

} // namespace

int main(int argc, char* argv[])
{
    prepareBenchmarkEnvironment();
    QApplication app(argc, argv);
    const bool smoke = app.arguments().contains(QStringLiteral("--smoke"));
    const int seconds = smoke ? 2 : 20;
    // Quiet: the poll logs two lines a tick.
    qInstallMessageHandler([](QtMsgType type, const QMessageLogContext&, const QString& msg) {
        if (type == QtWarningMsg || type == QtCriticalMsg || type == QtFatalMsg)
            std::fprintf(stderr, "%s\n", qPrintable(msg));
    });

    // The dialog draws the pictures of an install folder, its working directory.
    TestInstallFolder inst;
    if (!inst.isValid() || !QDir::setCurrent(inst.path())) {
        std::fprintf(stderr, "no install folder: %s\n", qPrintable(inst.errorString()));
        return 1;
    }
    QTemporaryDir dir;
    AdminPaths paths;
    paths.wiredCardFile = dir.filePath(QStringLiteral("netplan_prejson.txt"));
    paths.wifiCardFile = dir.filePath(QStringLiteral("wifi_prejson.txt"));
    paths.cardReportFile = dir.filePath(QStringLiteral("pyreport.txt"));
    if (!dir.isValid() || !writeCards(paths)) {
        std::fprintf(stderr, "cannot prepare the card files\n");
        return 1;
    }
    NetworkManager manager(paths);
    NetworkSettingDialog dialog(nullptr, &manager);
    gpNetDialog = &dialog;
    dialog.show();
    app.processEvents();
    std::printf("network dialog open with %d cards; %d s per way\n", int(dialog.cardNames().size()), seconds);

    // The dialog's own poll timer is set far away: the measuring timer ticks.
    manager.NDSpeed_Touch(true, 3600 * 1000);
    const Figures ours = measure([&] { manager.pollTick(); }, seconds);

    manager.NDSpeed_Touch(true, 3600 * 1000);
    const Figures blocking = measure(
        [&] {
            QProcess p;
            p.setProcessChannelMode(QProcess::MergedChannels);
            p.start(QStringLiteral("ifconfig"), QStringList());
            p.waitForFinished(200);
            p.readAll();
            if (p.state() != QProcess::NotRunning) {
                p.kill();
                p.waitForFinished(1000);
            }
            manager.pollTick();
        },
        seconds);

    print("background ifconfig (program)", ours);
    print("blocking 200 ms wait (reference)", blocking);
    const double m = mean(ours.tickMs);
    std::printf("ratio GUI time per tick (reference / program): %.1f\n", m > 0 ? mean(blocking.tickMs) / m : 0.0);
    const double late = mean(ours.lateMs);
    std::printf("ratio mean 100 ms timer lateness (reference / program): %.1f\n",
                late > 0 ? mean(blocking.lateMs) / late : 0.0);
    gpNetDialog = nullptr;
    return ours.tickMs.empty() || blocking.tickMs.empty() ? 1 : 0;
}
