#pragma once
// The sqlite3 tool as the outside reader of the databases the program writes.
// The program's threads write those files while a test reads them, so every
// run of the tool waits for a held lock instead of failing at once with
// "database is locked" (the tool's own default).

#include <QElapsedTimer>
#include <QProcess>
#include <QString>
#include <QStringList>

#include <vector>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace sqlitetool {

// Longest wait for another connection's lock, in milliseconds.
constexpr int kLockWaitMs = 5000;

// The tool's arguments with the lock wait in front of them.
inline QStringList arguments(const QStringList& args)
{
    return QStringList{QStringLiteral("-cmd"), QStringLiteral(".timeout %1").arg(kLockWaitMs)} + args;
}

// Starts the tool with the lock wait; the caller waits for it.
inline void start(QProcess& p, const QStringList& args)
{
    p.start(QStringLiteral("sqlite3"), arguments(args));
}

// The tool run through posix_spawn instead of QProcess's fork: a fork copies
// this process's page tables and leaves every page it holds to be faulted
// back on the next write, which in a test holding the editor's ROI sets
// (about 100 MB a camera) costs seconds per run of the tool on a busy machine.
struct Outcome
{
    bool finished = false;
    int exitCode = -1;
    QByteArray out;
    QByteArray err;
};

inline Outcome runSpawned(const QStringList& args, int timeoutMs)
{
    Outcome r;
    int outPipe[2];
    int errPipe[2];
    if (pipe2(outPipe, O_CLOEXEC) != 0)
        return r;
    if (pipe2(errPipe, O_CLOEXEC) != 0) {
        close(outPipe[0]);
        close(outPipe[1]);
        return r;
    }
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, outPipe[1], 1);
    posix_spawn_file_actions_adddup2(&actions, errPipe[1], 2);
    const QStringList all = QStringList{QStringLiteral("sqlite3")} + arguments(args);
    std::vector<QByteArray> texts;
    for (const QString& a : all)
        texts.push_back(a.toLocal8Bit());
    std::vector<char*> argv;
    for (QByteArray& t : texts)
        argv.push_back(t.data());
    argv.push_back(nullptr);
    pid_t pid = 0;
    const int spawned = posix_spawnp(&pid, "sqlite3", &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(outPipe[1]);
    close(errPipe[1]);
    if (spawned != 0) {
        close(outPipe[0]);
        close(errPipe[0]);
        r.err = QByteArray("cannot start sqlite3: ").append(strerror(spawned));
        return r;
    }
    pollfd fds[2] = {{outPipe[0], POLLIN, 0}, {errPipe[0], POLLIN, 0}};
    QByteArray* sinks[2] = {&r.out, &r.err};
    QElapsedTimer clock;
    clock.start();
    int open = 2;
    while (open > 0 && clock.elapsed() < timeoutMs) {
        if (poll(fds, 2, int(qMax<qint64>(1, timeoutMs - clock.elapsed()))) < 0 && errno != EINTR)
            break;
        for (int i = 0; i < 2; ++i) {
            if (fds[i].fd < 0 || !(fds[i].revents & (POLLIN | POLLHUP | POLLERR)))
                continue;
            char buf[4096];
            const ssize_t n = read(fds[i].fd, buf, sizeof buf);
            if (n > 0) {
                sinks[i]->append(buf, int(n));
            } else if (n == 0 || errno != EINTR) {
                close(fds[i].fd);
                fds[i].fd = -1;
                --open;
            }
        }
    }
    for (pollfd& f : fds)
        if (f.fd >= 0)
            close(f.fd);
    if (open > 0)
        kill(pid, SIGKILL);
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
    }
    r.finished = open == 0 && WIFEXITED(status);
    r.exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return r;
}

// Runs the tool (stopping at the first error) on a database file: its output
// without the last line end, or "<sqlite3 failed: ...>".
inline QString sqlite(const QString& db, const QString& sql)
{
    const Outcome r = runSpawned({QStringLiteral("-bail"), db, sql}, 20000);
    if (!r.finished || r.exitCode != 0)
        return QStringLiteral("<sqlite3 failed: %1>").arg(QString::fromUtf8(r.err));
    QString out = QString::fromUtf8(r.out);
    if (out.endsWith(QLatin1Char('\n')))
        out.chop(1);
    return out;
}

// Another program (Debian's Python) holding a database's exclusive lock: for
// a while after it said so (take), or, like a writer in the middle of its
// commit, until it is told to let go (hold, release).
class OutsideLock
{
public:
    bool take(const QString& path, double seconds)
    {
        const QString script = QStringLiteral(
            "import sqlite3, sys, time\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None)\n"
            "c.execute('BEGIN EXCLUSIVE')\n"
            "print('locked', flush=True)\n"
            "time.sleep(float(sys.argv[2]))\n"
            "c.execute('ROLLBACK')\n");
        return start({QStringLiteral("-c"), script, path, QString::number(seconds)});
    }
    // Runs `statement` (none when empty) inside the locked transaction, which
    // commits on release().
    bool hold(const QString& path, const QString& statement = QString())
    {
        const QString script = QStringLiteral(
            "import sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=%1)\n"
            "c.execute('BEGIN EXCLUSIVE')\n"
            "if sys.argv[2]: c.execute(sys.argv[2])\n"
            "print('locked', flush=True)\n"
            "sys.stdin.readline()\n"
            "c.execute('COMMIT')\n")
                                   .arg(kLockWaitMs / 1000.0);
        return start({QStringLiteral("-c"), script, path, statement});
    }
    // A reader in the middle of its read: the file's shared lock, under
    // which no writer can commit, until release().
    bool read(const QString& path)
    {
        const QString script = QStringLiteral(
            "import sqlite3, sys\n"
            "c = sqlite3.connect(sys.argv[1], isolation_level=None, timeout=%1)\n"
            "c.execute('BEGIN')\n"
            "c.execute('SELECT count(*) FROM sqlite_master').fetchall()\n"
            "print('locked', flush=True)\n"
            "sys.stdin.readline()\n"
            "c.execute('COMMIT')\n")
                                   .arg(kLockWaitMs / 1000.0);
        return start({QStringLiteral("-c"), script, path});
    }
    // Lets go of a held lock; true once the peer has committed and ended.
    bool release()
    {
        m_peer.write("\n");
        m_peer.closeWriteChannel();
        return released();
    }
    // Whether it let go and ended without an error.
    bool released() { return m_peer.waitForFinished(30000) && m_peer.exitCode() == 0; }

private:
    bool start(const QStringList& args)
    {
        m_peer.start(QStringLiteral("/usr/bin/python3"), args);
        QElapsedTimer clock;
        clock.start();
        while (!m_peer.canReadLine() && clock.elapsed() < 20000 && m_peer.state() != QProcess::NotRunning)
            m_peer.waitForReadyRead(100);
        return m_peer.readLine().trimmed() == "locked";
    }

    QProcess m_peer;
};

} // namespace sqlitetool
