#pragma once
// While it lives no file of the process may grow, as on a disk that has
// just filled (also for root: the file size limit, not the free space); a
// write past a file's end fails instead of raising SIGXFSZ. Given a
// folder, the temp folder is that one (one that is not there stands for a
// temp folder that cannot be written either).

#include <QByteArray>
#include <QFile>
#include <QString>
#include <QtGlobal>

#include <csignal>

#include <sys/resource.h>

class NoFileGrows
{
public:
    explicit NoFileGrows(const QString& tempFolder = QString()) : m_tmp(qgetenv("TMPDIR")), m_setTmp(!tempFolder.isNull())
    {
        if (m_setTmp)
            qputenv("TMPDIR", QFile::encodeName(tempFolder));
        m_signal = std::signal(SIGXFSZ, SIG_IGN);
        getrlimit(RLIMIT_FSIZE, &m_limit);
        rlimit none = m_limit;
        none.rlim_cur = 0;
        setrlimit(RLIMIT_FSIZE, &none);
    }
    ~NoFileGrows()
    {
        setrlimit(RLIMIT_FSIZE, &m_limit);
        std::signal(SIGXFSZ, m_signal);
        if (m_setTmp)
            m_tmp.isNull() ? qunsetenv("TMPDIR") : qputenv("TMPDIR", m_tmp);
    }
    NoFileGrows(const NoFileGrows&) = delete;
    NoFileGrows& operator=(const NoFileGrows&) = delete;

private:
    QByteArray m_tmp;
    bool m_setTmp;
    rlimit m_limit {};
    void (*m_signal)(int) = nullptr;
};
