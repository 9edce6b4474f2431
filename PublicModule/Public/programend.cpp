#include "programend.h"

#include "logwriter.h"
#include "peerlogsummary.h"
#include "servingsockets.h"
#include "writerregistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QPointer>
#include <QThread>

#include <atomic>
#include <cerrno>
#include <thread>

#include <fcntl.h>
#include <sys/stat.h>
#include <pthread.h>
#include <unistd.h>

namespace {

using ProgramEnd::tellErrorOutput;

// Set by the first end; a later one joins it.
std::atomic<bool> g_ending{false};

// What the writers still hold once a step of the end stops waiting, in one
// line (empty when nothing is).
QString sayHeld(const QString& what, const QList<WriterRegistry::Held>& held)
{
    if (held.isEmpty())
        return QString();
    const QString line = QStringLiteral("%1: not written, the disk still holds them: %2")
                             .arg(what, WriterRegistry::describe(held));
    qWarning().noquote() << line;
    return line;
}

// One step of the end: waits for the writers while their writes land,
// within the step's own bound.
QString waitForWriters(const QString& what)
{
    return sayHeld(what, WriterRegistry::drainAll());
}

// The write of the program's own, in the install folder (the working
// directory); a cut while it was on the disk leaves it behind.
const char kProbe[] = ".disk-probe";

// A write of the program's own on the install folder's disk, synced, and
// removed again: it comes back once the disk has taken or refused it,
// however long the disk holds it. A `sync` cannot tell that: it may come
// back while the disk still holds a writer's write.
void diskAnswersAWrite(const QString& what)
{
    QElapsedTimer waited;
    waited.start();
    const int fd = ::open(kProbe, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC | O_NOFOLLOW, 0600);
    bool took = false;
    int error = errno;
    if (fd >= 0) {
        static const char kText[] = "probe\n";
        took = ::write(fd, kText, sizeof kText - 1) == ssize_t(sizeof kText - 1) && ::fsync(fd) == 0;
        error = errno;
        ::close(fd);
        ::unlink(kProbe);
    }
    if (!took)
        qWarning().noquote() << QStringLiteral("%1: the install folder's disk refused a write of the program's own: %2")
                                    .arg(what, qt_error_string(error));
    else if (waited.elapsed() >= 1000)
        qInfo().noquote() << QStringLiteral("%1: the install folder's disk took a write of the program's own after %2 ms")
                                 .arg(what)
                                 .arg(waited.elapsed());
}

// The wait of a restart or power-off the program carries out itself: as
// long as the disk holds what the writers were handed before it answered
// the program's own write.
void waitWhileTheDiskHolds(const QString& what)
{
    QElapsedTimer waited;
    waited.start();
    const QString held =
        sayHeld(what, WriterRegistry::drainWhileTheDiskHolds([what] { diskAnswersAWrite(what); }));
    if (held.isEmpty())
        qInfo().noquote() << QStringLiteral("%1: every write handed over is on the disk after %2 ms")
                                 .arg(what)
                                 .arg(waited.elapsed());
    tellErrorOutput(held);
}

[[noreturn]] void endNow(int status)
{
    waitForWriters(QStringLiteral("end"));
    // Serving ends here: peers are refused at once, whatever thread the disk
    // still holds keeps the process after its exit.
    ServingSockets::stopServing();
    // The cycle and the peers went on through the wait: what they handed
    // over meanwhile is waited for, and named when the disk holds it.
    const QString held = waitForWriters(QStringLiteral("end"));
    // (no server's end runs: what peers caused is told here)
    PeerLogSummary::reportEverywhere();
    if (held.isEmpty())
        qInfo().noquote() << "end: every write handed over is on the disk; exit status" << status;
    else
        qInfo().noquote() << "end: exit status" << status;
    tellErrorOutput(held);
    LogWriter::drainLastWords();
    ::_exit(status);
}

// Until the end's thread ends the process: the application's thread serves
// its events, any other thread rests.
[[noreturn]] void goOnUntilTheEnd()
{
    const QCoreApplication* app = QCoreApplication::instance();
    if (app && QThread::currentThread() == app->thread())
        for (;;)
            QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    for (;;)
        ::pause();
}

} // namespace

namespace ProgramEnd {

// What the disk kept, said on the error output beside the log: the log may
// be on the disk that held or refused it. The error output may be a pipe
// whose reader waits for the same disk (the run command's copy of it): the
// line goes only if it fits at once. The output blocks again after it, as
// the rest of the program and the processes sharing it expect.
void tellErrorOutput(const QString& line)
{
    if (line.isEmpty())
        return;
    const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
    if (flags < 0)
        return;
    ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    const QByteArray text = line.toUtf8() + '\n';
    (void)!::write(STDERR_FILENO, text.constData(), size_t(text.size()));
    ::fcntl(STDERR_FILENO, F_SETFL, flags);
}

void finish(int status)
{
    if (g_ending.exchange(true))
        goOnUntilTheEnd();
    const QCoreApplication* app = QCoreApplication::instance();
    if (!app || QThread::currentThread() != app->thread())
        endNow(status);
    std::thread([status] {
        pthread_setname_np(pthread_self(), "program-end");
        endNow(status);
    }).detach();
    goOnUntilTheEnd();
}

void finishWaiting(int status)
{
    if (g_ending.exchange(true))
        for (;;)
            ::pause();
    endNow(status);
}

bool removeProbeLeftover()
{
    struct stat st {};
    if (::lstat(kProbe, &st) != 0 || !S_ISREG(st.st_mode))
        return false;
    return ::unlink(kProbe) == 0;
}

void afterWriters(const QString& what, std::function<void()> then)
{
    QCoreApplication* app = QCoreApplication::instance();
    qInfo().noquote() << what
                      << "once the writes on their way have landed and the disk takes a write of the program's own "
                         "(waited for as long as the disk holds them)";
    if (!app || QThread::currentThread() != app->thread()) {
        waitWhileTheDiskHolds(what);
        if (then)
            then();
        return;
    }
    const QPointer<QCoreApplication> target(app);
    std::thread([what, then, target] {
        pthread_setname_np(pthread_self(), "program-end");
        waitWhileTheDiskHolds(what);
        if (target && then)
            QMetaObject::invokeMethod(target.data(), then, Qt::QueuedConnection);
    }).detach();
}

} // namespace ProgramEnd
