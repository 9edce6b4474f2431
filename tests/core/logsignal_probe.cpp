// A process with the diagnostic log installed, for the signal tests of
// tst_logmanager: logs into <folder>/log/, says "ready" on its standard output
// and runs its event loop until it is ended.
//   logsignal_probe <folder>
// With "fatal" after the folder it says "ready", waits for a line on its
// standard input, logs a line and then a fatal message, which ends it (the
// stalled-disk test: how long a fatal message waits for the log's disk).
//   logsignal_probe <folder> fatal
// With "flood" it keeps the log folder within <bound> bytes and its files
// at 1 MB each, says "ready" once the folder is tidied, logs lines of 1 KB
// until <megabytes> are in the files, half a megabyte a second (glog names
// a file by the second it begins in: one filled within that second could
// not be followed), says "done" and ends (the folder's bound while it runs).
//   logsignal_probe <folder> flood <megabytes> <bound>

#include "logmanager.h"
#include "logwriter.h"

#include <QCoreApplication>
#include <QTimer>

#include <cstdio>
#include <cstring>
#include <ctime>
#include <unistd.h>
#include <sys/resource.h>

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    if (argc < 2)
        return 2;
    const bool fatal = argc > 2 && std::strcmp(argv[2], "fatal") == 0;
    const bool flood = argc > 4 && std::strcmp(argv[2], "flood") == 0;
    LogManager_Config cfg;
    cfg.logFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log/");
    cfg.stdoutFolder = QString::fromLocal8Bit(argv[1]) + QStringLiteral("/log_stdout/");
    cfg.copyToStderr = false;
    if (flood) {
        cfg.maxFolderBytes = QByteArray(argv[4]).toLongLong();
        cfg.maxFileMegabytes = 1;
    }
    LogManager log(cfg);
    qInfo("probe running");
    if (flood) {
        if (!LogWriter::drain(60000))
            return 4;
        std::printf("ready\n");
        std::fflush(stdout);
        const QByteArray line(1000, 'f');
        const int lines = QByteArray(argv[3]).toInt() * 1024;
        for (int i = 0; i < lines; ++i) {
            qInfo("%d %s", i, line.constData());
            // in step with the disk: no line is dropped for a full queue
            if (i % 256 == 255 && !LogWriter::drain(60000))
                return 4;
            if (i % 512 == 511) {
                const time_t second = std::time(nullptr);
                while (std::time(nullptr) == second)
                    ::usleep(10000);
            }
        }
        if (!LogWriter::drain(60000))
            return 4;
        std::printf("done\n");
        std::fflush(stdout);
        return 0;
    }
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
