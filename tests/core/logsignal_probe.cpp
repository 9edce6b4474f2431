// A process with the diagnostic log installed, for the signal tests of
// tst_logmanager: logs into <folder>/log/, says "ready" on its standard output
// and runs its event loop until it is ended.
//   logsignal_probe <folder>
// With "fatal" after the folder it says "ready", waits for a line on its
// standard input, logs a line and then a fatal message, which ends it (the
// stalled-disk test: how long a fatal message waits for the log's disk).
//   logsignal_probe <folder> fatal

#include "logmanager.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool fatal = argc > 2 && std::strcmp(argv[2], "fatal") == 0;
    LogManager_Config cfg;
    cfg.logFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log/");
    cfg.stdoutFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log_stdout/");
    cfg.copyToStderr = false;
    LogManager log(cfg);
    qInfo("probe running");
    if (fatal) {
        // The abort that ends it leaves no core behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::printf("ready\n");
        std::fflush(stdout);
        char line[16];
        if (!std::fgets(line, sizeof line, stdin))
            return 3;
        qInfo("probe line before the fatal one");
        qFatal("probe fatal");
    }
    QTimer::singleShot(0, [] {
        std::printf("ready\n");
        std::fflush(stdout);
    });
    const int rc = app.exec();
    qInfo("probe stopped cleanly");
    return rc;
}
