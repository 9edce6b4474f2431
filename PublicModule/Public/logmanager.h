#pragma once
// The diagnostic log: Qt messages from every thread go into glog files in the
// log folder, written by a thread of their own (logwriter.h): no thread that
// logs waits for the disk. At each start the previous run's main log file is kept under a
// numbered name ("<n>_LOG_<start>.txt" or "<n>_ERROR_<start>.txt", at most 20),
// its other files are removed, and the stdout folder keeps its 50 newest files.
// While the program runs the log folder keeps a bound: the numbered files and
// this run's files together stay within maxFolderBytes.

#include <QObject>
#include <QString>
#include <QtGlobal>

struct LogManager_Config
{
    QString logFolder = QStringLiteral("./log/");           // ends with "/"
    QString stdoutFolder = QStringLiteral("./log_stdout/"); // ends with "/"
    bool copyToStderr = true;
    // The numbered files of earlier runs and the files of the current run
    // together stay below this size: the oldest of them go first, never one
    // still being written (checked every eighth of it written, at most every
    // 8 MB).
    qint64 maxFolderBytes = qint64(1024) * 1024 * 1024;
    // A log file this long is followed by a new one (1 to 4095).
    int maxFileMegabytes = 200;
};

class LogManager : public QObject
{
    Q_OBJECT
public:
    explicit LogManager(LogManager_Config config, QObject* parent = nullptr);
    ~LogManager() override;

    // Tidies the configured log folder (see clearupLogFolder).
    void clearup_cachelogfile();

    // The Qt message handler.
    static void outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message);

    // Renames the previous run's main log file(s) to numbered names, removes
    // the previous run's other files and keeps at most maxKept numbered files.
    static void clearupLogFolder(const QString& folder, int maxKept = 20);
    // Deletes the oldest files of the folder until at most keep remain.
    static void pruneOldestFiles(const QString& folder, int keep);
    // Deletes the oldest of the numbered files and the closed files of the
    // run whose glog files end with ".<pid>.log" until these total at most
    // maxBytes. The newest file of each kind of the run is still open and
    // always stays; other files are neither counted nor deleted.
    static void limitFolder(const QString& folder, qint64 pid, qint64 maxBytes);

    const LogManager_Config& config() const { return m_config; }

    // Whether SIGTERM or SIGINT has arrived. One that comes while the start
    // still runs finds no event loop to end (it would be lost): the start
    // looks here before it enters the loop.
    static bool terminationWasRequested();

    static LogManager* __instance;

signals:
    // SIGTERM or SIGINT arrived (GUI thread), before the event loop is asked
    // to end: what must reach the disk is written by receivers connected
    // directly, while the rest of the program still runs.
    void terminationRequested(int signal);

private:
    // SIGTERM and SIGINT (a stop, a reboot, Ctrl+C) end the event loop as a
    // polite request; only the fatal signals go to the crash handler.
    void installTerminationHandler();

    LogManager_Config m_config;
};

// glog's failure writer: the crash report of a fatal signal goes to the ERROR
// log; each piece waits a few seconds at most for the disk.
void SignalHandle(const char* data, int size);
