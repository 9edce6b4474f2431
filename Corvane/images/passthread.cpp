#include "passthread.h"

#include <QThread>

PassThread::PassThread(const QString& name, int intervalMs, std::function<void()> pass)
    : m_name(name), m_intervalMs(intervalMs), m_pass(std::move(pass))
{
}

PassThread::~PassThread()
{
    stop();
}

void PassThread::start(bool ownThread)
{
    if (m_thread)
        return;
    m_stop = false;
    if (!ownThread)
        return;
    m_thread = QThread::create([this] { loop(); });
    m_thread->setObjectName(m_name);
    m_thread->start();
}

void PassThread::stop()
{
    {
        QMutexLocker lock(&m_waitMutex);
        m_stop = true;
        m_wake.wakeAll();
    }
    if (!m_thread)
        return;
    m_thread->wait();
    delete m_thread;
    m_thread = nullptr;
}

void PassThread::loop()
{
    for (;;) {
        {
            QMutexLocker lock(&m_waitMutex);
            if (!m_stop)
                m_wake.wait(&m_waitMutex, m_intervalMs);
        }
        if (m_stop)
            return;
        m_pass();
    }
}
