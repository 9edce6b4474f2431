// A process with the diagnostic log installed, for the signal tests of
// tst_logmanager: logs into <folder>/log/, says "ready" on its standard output
// and runs its event loop until it is ended.
//   logsignal_probe <folder>

#include "logmanager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    LogManager_Config cfg;
    cfg.logFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log/");
    cfg.stdoutFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log_stdout/");
    cfg.copyToStderr = false;
    LogManager log(cfg);
    qInfo("probe running");
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    const int rc = app.exec();
    qInfo("probe stopped cleanly");
    return rc;
}
