#pragma once
// The process's error output (descriptor 2), caught while the catcher lives:
// what the program says there, beside its log, is looked at by the case. It
// goes into a pipe, not a file, so that it is caught on a full disk too; the
// first 64 KB are kept, the rest is not waited for.

#include <QByteArray>

#include <cstdio>

#include <fcntl.h>
#include <unistd.h>

class CaughtErrorOutput
{
public:
    CaughtErrorOutput()
    {
        if (::pipe2(m_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
            return;
        std::fflush(stderr);
        m_saved = ::dup(STDERR_FILENO);
        ::dup2(m_pipe[1], STDERR_FILENO);
    }
    ~CaughtErrorOutput()
    {
        restore();
        for (int fd : m_pipe)
            if (fd >= 0)
                ::close(fd);
    }
    CaughtErrorOutput(const CaughtErrorOutput&) = delete;
    CaughtErrorOutput& operator=(const CaughtErrorOutput&) = delete;
    // What was written to it; the error output is the process's own again.
    QByteArray text()
    {
        restore();
        QByteArray out;
        char buffer[4096];
        ssize_t n = 0;
        while (m_pipe[0] >= 0 && (n = ::read(m_pipe[0], buffer, sizeof buffer)) > 0)
            out.append(buffer, int(n));
        return out;
    }

private:
    void restore()
    {
        if (m_saved < 0)
            return;
        std::fflush(stderr);
        ::dup2(m_saved, STDERR_FILENO);
        ::close(m_saved);
        m_saved = -1;
    }
    int m_pipe[2] = {-1, -1};
    int m_saved = -1;
};
