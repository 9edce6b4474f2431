#include "viewframe.h"

#include <QCoreApplication>
#include <QPainter>
#include <QRunnable>
#include <QThread>
#include <QThreadPool>

#include <opencv2/imgproc.hpp>

#include <algorithm>
#include <memory>

namespace {
QImage::Format formatOf(const ViewFrame::Source& s)
{
    if (!s.smooth)
        return QImage::Format_RGB32;
    return s.colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8;
}
} // namespace

// A few threads: the views of one pass queue their frames together, and the
// judging workers need the rest of the processors.
QThreadPool& ViewFrame::workers()
{
    static QThreadPool p;
    static const bool configured = [] {
        p.setMaxThreadCount(std::max(2, std::min(4, QThread::idealThreadCount() / 2)));
        p.setExpiryTimeout(-1);
        return true;
    }();
    Q_UNUSED(configured)
    return p;
}

ViewFrame::ViewFrame(std::function<void()> ready) : m_ready(std::move(ready)), m_alive(std::make_shared<int>(0)) {}

ViewFrame::~ViewFrame()
{
    if (m_job.valid())
        m_job.wait();
}

void ViewFrame::render(const Source& s, QImage& dst, QSize size)
{
    if (!s.pixels || s.width <= 0 || s.height <= 0 || size.isEmpty()) {
        dst = QImage();
        return;
    }
    const QImage::Format fmt = formatOf(s);
    if (dst.size() != size || dst.format() != fmt)
        dst = QImage(size, fmt);
    const QImage src(s.pixels, s.width, s.height, s.width * (s.colour ? 4 : 1),
                     s.colour ? QImage::Format_RGB32 : QImage::Format_Grayscale8);
    if (!s.smooth) {
        QPainter painter(&dst);
        painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
        painter.drawImage(QRect(QPoint(0, 0), size), src);
        return;
    }
    const int type = s.colour ? CV_8UC4 : CV_8UC1;
    const cv::Mat from(s.height, s.width, type, const_cast<uchar*>(src.constBits()),
                       static_cast<size_t>(src.bytesPerLine()));
    cv::Mat to(dst.height(), dst.width(), type, dst.bits(), static_cast<size_t>(dst.bytesPerLine()));
    if (from.size() == to.size())
        from.copyTo(to);
    else
        cv::resize(from, to, to.size(), 0, 0, cv::INTER_LINEAR);
}

void ViewFrame::start(const Source& source, QSize size, quint64 key)
{
    settle();
    m_runningKey = key;
    m_key = 0; // the picture is being rewritten
    QImage* dst = &m_image;
    const quint64 serial = ++m_jobSerial;
    std::weak_ptr<int> alive = m_alive;
    // The hand-over is posted inside the job, so that whoever waits for the
    // job (settle, the destructor) knows the worker touches nothing of this
    // view or of the application any more.
    auto task = std::make_shared<std::packaged_task<void()>>([this, source, dst, size, alive, serial] {
        render(source, *dst, size);
        // The hand-over runs on the GUI thread; a view gone by then (it waited
        // for this scaling) leaves it undone.
        QMetaObject::invokeMethod(
            QCoreApplication::instance(),
            [this, alive, serial] {
                if (alive.expired())
                    return;
                if (m_running && serial == m_jobSerial)
                    settle();
                if (serial == m_adoptedSerial && m_ready)
                    m_ready();
            },
            Qt::QueuedConnection);
    });
    m_job = task->get_future();
    m_running = true;
    workers().start(QRunnable::create([task] { (*task)(); }));
}

void ViewFrame::settle()
{
    if (!m_running)
        return;
    m_job.wait();
    adopt();
}

void ViewFrame::waitForScaling() const
{
    if (m_running)
        m_job.wait();
}

bool ViewFrame::finished() const
{
    return !m_running || m_job.wait_for(std::chrono::seconds(0)) == std::future_status::ready;
}

void ViewFrame::adopt()
{
    m_job.get();
    m_running = false;
    m_key = m_runningKey;
    m_adoptedSerial = m_jobSerial;
}

void ViewFrame::release()
{
    settle();
    m_image = QImage();
    m_key = 0;
}
