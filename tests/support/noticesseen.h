#pragma once
// What the screen would show without waiting (UserPrompt::notify), from any
// thread, in the order told; installed as the prompt for as long as it lives
// when asked to.

#include "userprompt.h"

#include <QMutex>
#include <QStringList>

class NoticesSeen : public UserPrompt
{
public:
    explicit NoticesSeen(bool install = true) : m_installed(install)
    {
        if (m_installed)
            UserPrompt::setInstance(this);
    }
    ~NoticesSeen() override
    {
        if (m_installed)
            UserPrompt::setInstance(nullptr);
    }
    NoticesSeen(const NoticesSeen&) = delete;
    NoticesSeen& operator=(const NoticesSeen&) = delete;

    void notify(const QString& text) override
    {
        QMutexLocker lock(&m_mutex);
        m_notices << text;
    }
    QStringList notices() const
    {
        QMutexLocker lock(&m_mutex);
        return m_notices;
    }
    void clear()
    {
        QMutexLocker lock(&m_mutex);
        m_notices.clear();
    }

private:
    const bool m_installed;
    mutable QMutex m_mutex;
    QStringList m_notices;
};
