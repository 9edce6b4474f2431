#include "logmanager.h"

#include "atomicfile.h"
#include "logwriter.h"

#include <glog/logging.h>

#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QMap>
#include <QMutex>
#include <QDebug>
#include <QSocketNotifier>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <unistd.h>

LogManager* LogManager::__instance = nullptr;

namespace {
// The folder's size cap, checked on the log writer's thread as records are written.
std::atomic<qint64> g_maxFolderBytes{0};
qint64 g_bytesSinceCheck = 0; // the log writer's thread only
QMutex g_logFolderMutex;
QString g_logFolder; // guarded by g_logFolderMutex: a later manager points it elsewhere

void countWritten(qint64 bytes)
{
    const qint64 cap = g_maxFolderBytes.load();
    if (cap <= 0)
        return;
    // Look at the folder every few megabytes, not on every record.
    const qint64 every = qBound<qint64>(64 * 1024, cap / 8, 8 * 1024 * 1024);
    g_bytesSinceCheck += bytes;
    if (g_bytesSinceCheck < every)
        return;
    g_bytesSinceCheck = 0;
    QMutexLocker lock(&g_logFolderMutex);
    LogManager::limitFolder(g_logFolder, QCoreApplication::applicationPid(), cap);
}

// "<n>_<KIND>_<date>_<time>.txt": a file an earlier start has numbered.
bool isNumbered(const QString& name, int* number = nullptr)
{
    const QStringList parts = name.split(QLatin1Char('_'));
    bool ok = false;
    const int n = parts.size() == 4 ? parts.first().toInt(&ok) : -1;
    if (number)
        *number = n;
    return ok && n >= 0;
}

// The termination signals are handed from the signal handler to the event
// loop through a pipe; the handler itself only writes one byte.
int g_termPipe[2] = {-1, -1};
std::atomic<bool> g_terminationRequested{false};

void onTerminationSignal(int sig)
{
    const int saved = errno;
    const char c = static_cast<char>(sig);
    if (g_termPipe[1] >= 0)
        (void)!::write(g_termPipe[1], &c, 1);
    errno = saved;
}
} // namespace

LogManager::LogManager(LogManager_Config config, QObject* parent)
    : QObject(parent), m_config(std::move(config))
{
    AtomicFile::makeFolder(m_config.logFolder);
    AtomicFile::makeFolder(m_config.stdoutFolder);

    {
        QMutexLocker lock(&g_logFolderMutex);
        g_logFolder = m_config.logFolder;
    }
    g_maxFolderBytes.store(m_config.maxFolderBytes);

    // glog can be initialised once per process; a second manager only
    // re-points the destinations.
    static QByteArray programName;
    if (!google::IsGoogleLoggingInitialized()) {
        programName = QCoreApplication::applicationFilePath().toLatin1();
        if (programName.isEmpty())
            programName = QByteArrayLiteral("Corvane");
        google::InitGoogleLogging(programName.constData());
    }
    const QByteArray folder = m_config.logFolder.toUtf8();
    FLAGS_log_dir = folder.constData();
    FLAGS_logbufsecs = 0;
    FLAGS_max_log_size = qBound(1, m_config.maxFileMegabytes, 4095);
    FLAGS_stop_logging_if_full_disk = true;
    FLAGS_alsologtostderr = m_config.copyToStderr;
    google::SetLogFilenameExtension(".log");
    google::SetLogDestination(google::GLOG_INFO, (folder + "LOG_").constData());
    google::SetLogDestination(google::GLOG_WARNING, (folder + "WARNING_").constData());
    google::SetLogDestination(google::GLOG_ERROR, (folder + "ERROR_").constData());
    google::SetLogDestination(google::GLOG_FATAL, (folder + "FATAL_").constData());
    LogWriter::install(&countWritten, [](const QString& text) {
        outputMessage(QtWarningMsg, QMessageLogContext(__FILE__, __LINE__, Q_FUNC_INFO, "default"), text);
    });
    // Earlier runs' files are tidied on the log writer's thread, before it
    // writes this run's first record: a start never waits for a disk that
    // stalls (renaming and removing files waits as every write does).
    const QString logFolder = m_config.logFolder;
    const QString stdoutFolder = m_config.stdoutFolder;
    const qint64 maxFolderBytes = m_config.maxFolderBytes;
    const auto tidy = [logFolder, stdoutFolder, maxFolderBytes] {
        clearupLogFolder(logFolder);
        if (maxFolderBytes > 0)
            limitFolder(logFolder, QCoreApplication::applicationPid(), maxFolderBytes);
        pruneOldestFiles(stdoutFolder, 50);
    };
    if (!LogWriter::post(tidy))
        tidy();

    google::InstallFailureSignalHandler();
    google::InstallFailureWriter([](const char* data, size_t size) { SignalHandle(data, int(size)); });
    installTerminationHandler();
    qInstallMessageHandler(&LogManager::outputMessage);
}

void LogManager::installTerminationHandler()
{
    if (!QCoreApplication::instance())
        return; // no event loop to end
    if (g_termPipe[0] < 0 && ::pipe2(g_termPipe, O_CLOEXEC | O_NONBLOCK) != 0) {
        qWarning("termination signals cannot be handled: no pipe");
        return;
    }
    auto* notifier = new QSocketNotifier(g_termPipe[0], QSocketNotifier::Read, this);
    connect(notifier, &QSocketNotifier::activated, this, [this] {
        char sig = 0;
        while (::read(g_termPipe[0], &sig, 1) == 1) {
        }
        qInfo().noquote() << QStringLiteral("signal %1 received, shutting down").arg(int(sig));
        g_terminationRequested = true;
        emit terminationRequested(int(sig));
        QCoreApplication::quit();
    });
    struct sigaction sa {};
    sa.sa_handler = onTerminationSignal;
    sigemptyset(&sa.sa_mask);
    sa.sa_flags = SA_RESTART;
    // After glog's handlers: SIGTERM is no crash.
    ::sigaction(SIGTERM, &sa, nullptr);
    ::sigaction(SIGINT, &sa, nullptr);
}

LogManager::~LogManager() = default;

bool LogManager::terminationWasRequested()
{
    return g_terminationRequested.load();
}

void LogManager::clearup_cachelogfile()
{
    clearupLogFolder(m_config.logFolder);
}

void LogManager::outputMessage(QtMsgType type, const QMessageLogContext& context, const QString& message)
{
    QByteArray file = QByteArrayLiteral("unknow");
    if (context.file && *context.file) {
        file = QByteArray(context.file);
        const int slash = file.lastIndexOf('/');
        if (slash >= 0)
            file = file.mid(slash + 1);
    }
    const QByteArray text = message.toUtf8();
    switch (type) {
    case QtInfoMsg:
        google::LogMessage(file.constData(), context.line, google::GLOG_INFO).stream() << text.constData();
        break;
    case QtWarningMsg:
        google::LogMessage(file.constData(), context.line, google::GLOG_INFO).stream()
            << "---warning--- " << text.constData();
        break;
    case QtCriticalMsg:
        // An ERROR record lands in the ERROR, WARNING and LOG files.
        google::LogMessage(__FILE__, __LINE__, google::GLOG_ERROR).stream() << '\t' << text.constData();
        break;
    case QtFatalMsg:
        google::LogMessage(__FILE__, __LINE__, google::GLOG_FATAL).stream() << '\t' << text.constData();
        break;
    default: // debug messages are not logged
        break;
    }
}

void SignalHandle(const char* data, int size)
{
    google::LogMessage(__FILE__, __LINE__, google::GLOG_ERROR).stream() << std::string(data, size);
    LogWriter::drainLastWords();
}

void LogManager::clearupLogFolder(const QString& folder, int maxKept)
{
    QDir dir(folder);
    if (!dir.exists())
        return;

    // 1. The links glog left point at the previous run's files.
    bool hadError = false;
    const QFileInfoList entries =
        dir.entryInfoList({QStringLiteral("*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Time);
    for (const QFileInfo& fi : entries) {
        if (!fi.isSymLink() || !fi.exists())
            continue;
        const QString name = fi.fileName();
        if (name.contains(QStringLiteral(".ERROR")))
            hadError = true;
        if (name.contains(QStringLiteral(".INFO"))) {
            QFile::remove(fi.absoluteFilePath());
        } else {
            const QString target = fi.symLinkTarget();
            QFile::remove(fi.absoluteFilePath());
            QFile::remove(target);
        }
    }

    // 2. Collect numbered files and rename the previous run's main files.
    const QStringList names =
        dir.entryList({QStringLiteral("*.*")}, QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot, QDir::Name);
    struct Numbered
    {
        int number;
        QString name;
    };
    QVector<Numbered> numbered;
    QStringList rest;
    for (const QString& name : names) {
        int n = -1;
        if (isNumbered(name, &n))
            numbered.append({n, name});
        else
            rest.append(name);
    }
    // Ascending by number; of equal numbers the later name first.
    std::stable_sort(numbered.begin(), numbered.end(), [](const Numbered& a, const Numbered& b) {
        if (a.number != b.number)
            return a.number < b.number;
        return a.name > b.name;
    });
    QStringList kept;
    for (const Numbered& n : numbered)
        kept.append(n.name);

    for (const QString& name : rest) {
        const QStringList parts = name.split(QLatin1Char('_'));
        if (parts.size() != 2) {
            dir.remove(name);
            continue;
        }
        const QString stamp = parts.at(1).section(QLatin1Char('.'), 0, 0);
        const QDateTime t = QDateTime::fromString(stamp, QStringLiteral("yyyyMMdd-hhmmss"));
        const QString when = t.isValid() ? t.toString(QStringLiteral("yyyyMMdd_hhmmss")) : QString();
        const QString newName =
            (hadError ? QStringLiteral("X_ERROR_") : QStringLiteral("X_LOG_")) + when + QStringLiteral(".txt");
        dir.remove(newName);
        dir.rename(name, newName);
        kept.append(newName);
    }

    // 3. At most maxKept, the oldest go first.
    while (kept.size() > maxKept)
        dir.remove(kept.takeFirst());

    // 4. Number them from 1 (oldest).
    for (int i = 0; i < kept.size(); ++i) {
        QStringList parts = kept.at(i).split(QLatin1Char('_'));
        if (parts.size() != 4) {
            dir.remove(kept.at(i));
            continue;
        }
        parts[0] = QString::number(i + 1);
        const QString newName = parts.join(QLatin1Char('_'));
        if (newName != kept.at(i))
            dir.rename(kept.at(i), newName);
    }
}

void LogManager::pruneOldestFiles(const QString& folder, int keep)
{
    QDir dir(folder);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*")}, QDir::Files, QDir::Time);
    for (int i = keep; i < files.size(); ++i)
        QFile::remove(files.at(i).absoluteFilePath());
}

void LogManager::limitFolder(const QString& folder, qint64 pid, qint64 maxBytes)
{
    QDir dir(folder);
    const QString suffix = QStringLiteral(".%1.log").arg(pid);
    const QFileInfoList all = dir.entryInfoList(QDir::Files | QDir::NoSymLinks, QDir::Time | QDir::Reversed);
    // Oldest first. The newest file of each kind of the run (prefix before
    // "_") is open: its name, which holds its start, sorts last.
    QFileInfoList files;
    QMap<QString, QString> newestOfKind;
    qint64 total = 0;
    for (const QFileInfo& fi : all) {
        const QString name = fi.fileName();
        const bool ofTheRun = name.endsWith(suffix);
        if (!ofTheRun && !isNumbered(name))
            continue;
        if (ofTheRun) {
            QString& newest = newestOfKind[name.section(QLatin1Char('_'), 0, 0)];
            if (name > newest)
                newest = name;
        }
        files.append(fi);
        total += fi.size();
    }
    for (const QFileInfo& fi : files) {
        if (total <= maxBytes)
            break;
        if (newestOfKind.value(fi.fileName().section(QLatin1Char('_'), 0, 0)) == fi.fileName())
            continue; // still being written
        if (QFile::remove(fi.absoluteFilePath()))
            total -= fi.size();
    }
}
