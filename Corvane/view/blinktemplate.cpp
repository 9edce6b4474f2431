#include "blinktemplate.h"

#include "viewframe.h"

#include <QCoreApplication>
#include <QRunnable>
#include <QThreadPool>

#include <algorithm>
#include <chrono>

struct BlinkTemplate::Job
{
    Reader read;
    quint64 generation = 0;
    int detect = -1;
    bool ok = false;
    std::vector<unsigned char> pixels;
};

BlinkTemplate::BlinkTemplate(std::function<void()> ready)
    : m_ready(std::move(ready)), m_alive(std::make_shared<int>(0))
{
}

BlinkTemplate::~BlinkTemplate()
{
    for (const std::shared_future<void>& read : m_reads)
        read.wait();
}

const unsigned char* BlinkTemplate::pixels(int detect) const
{
    return m_state == State::Ready && detect == m_detect && !m_pixels.empty() ? m_pixels.data() : nullptr;
}

void BlinkTemplate::request(int detect, Reader read)
{
    if (detect == m_detect && m_state != State::None)
        return;
    drop();
    if (!read)
        return;
    m_detect = detect;
    m_state = State::Reading;
    auto job = std::make_shared<Job>();
    job->read = std::move(read);
    job->generation = m_generation;
    job->detect = detect;
    std::weak_ptr<int> alive = m_alive;
    auto done = std::make_shared<std::promise<void>>();
    m_reads.erase(std::remove_if(m_reads.begin(), m_reads.end(),
                                 [](const std::shared_future<void>& r) {
                                     return r.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
                                 }),
                  m_reads.end());
    m_reads.push_back(done->get_future().share());
    ViewFrame::workers().start(QRunnable::create([this, job, alive, done] {
        job->ok = job->read(job->pixels);
        job->read = Reader(); // what the reader holds goes with the worker's step
        // The hand-over runs on the GUI thread, where this object lives and
        // dies: `this` is only touched there, and only while it is alive. It
        // is posted before the read counts as done, so that once the
        // destructor has waited, no worker touches the application any more.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, job, alive] {
                if (!alive.expired())
                    adopt(job);
            },
            Qt::QueuedConnection);
        done->set_value();
    }));
}

void BlinkTemplate::adopt(const std::shared_ptr<Job>& job)
{
    if (job->generation != m_generation || m_state != State::Reading || job->detect != m_detect)
        return;
    if (job->ok) {
        m_pixels.swap(job->pixels);
        m_state = State::Ready;
    } else {
        m_state = State::Failed;
    }
    std::vector<unsigned char>().swap(job->pixels);
    if (m_ready)
        m_ready();
}

void BlinkTemplate::drop()
{
    ++m_generation;
    std::vector<unsigned char>().swap(m_pixels);
    m_detect = -1;
    m_state = State::None;
}
