#include "programend.h"

#include "logwriter.h"
#include "peerlogsummary.h"
#include "servingsockets.h"
#include "writerregistry.h"

#include <QCoreApplication>
#include <QDebug>
#include <QPointer>
#include <QThread>

#include <thread>

#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

namespace {

// One step of the end: waits for the writers while their writes land,
// within the step's own bound; what is still on its way then, in one line
// (empty when nothing is).
QString waitForWriters(const QString& what)
{
    const QList<WriterRegistry::Held> held = WriterRegistry::drainAll();
    if (held.isEmpty())
        return QString();
    const QString line = QStringLiteral("%1: not written, the disk still holds them: %2")
                             .arg(what, WriterRegistry::describe(held));
    qWarning().noquote() << line;
    return line;
}

// The error output may be a pipe whose reader waits for the same disk (the
// run command's copy of it): the line goes only if it fits at once.
void tellErrorOutput(const QString& line)
{
    const int flags = ::fcntl(STDERR_FILENO, F_GETFL);
    if (flags < 0)
        return;
    ::fcntl(STDERR_FILENO, F_SETFL, flags | O_NONBLOCK);
    const QByteArray text = line.toUtf8() + '\n';
    (void)!::write(STDERR_FILENO, text.constData(), size_t(text.size()));
}

} // namespace

namespace ProgramEnd {

void finish(int status)
{
    const QString held = waitForWriters(QStringLiteral("end"));
    // Serving ends here: peers are refused at once, whatever thread the disk
    // still holds keeps the process after its exit.
    ServingSockets::stopServing();
    // (no server's end runs: what peers caused is told here)
    PeerLogSummary::reportEverywhere();
    if (held.isEmpty())
        qInfo().noquote() << "end: every write handed over is on the disk; exit status" << status;
    else
        qInfo().noquote() << "end: exit status" << status;
    // The log's disk may be the one that holds the writes: the line reaches
    // the error output when the log could not take it in time.
    if (!LogWriter::drainLastWords() && !held.isEmpty())
        tellErrorOutput(held);
    ::_exit(status);
}

void afterWriters(const QString& what, std::function<void()> then)
{
    QCoreApplication* app = QCoreApplication::instance();
    qInfo().noquote() << what << "once the writes on their way have landed (waited for while they land, at most"
                      << WriterRegistry::kEndStallMs << "ms without one and" << WriterRegistry::kEndStepMs
                      << "ms in all)";
    if (!app || QThread::currentThread() != app->thread()) {
        waitForWriters(what);
        if (then)
            then();
        return;
    }
    const QPointer<QCoreApplication> target(app);
    std::thread([what, then, target] {
        pthread_setname_np(pthread_self(), "program-end");
        waitForWriters(what);
        if (target && then)
            QMetaObject::invokeMethod(target.data(), then, Qt::QueuedConnection);
    }).detach();
}

} // namespace ProgramEnd
