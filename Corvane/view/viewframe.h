#pragma once
// The picture a live view paints: the frame shown, converted and scaled to
// the view's size by a worker once per new frame, so that the GUI thread
// only copies view-size pixels when it paints. One image of the view's size
// is kept and rewritten (no allocation per frame); whoever reads it while a
// scaling runs waits for it first (settle), as does whoever writes the frame
// the scaling reads. GUI thread only, apart from the worker.

#include <QImage>
#include <QSize>

#include <functional>
#include <future>

class QThreadPool;

class ViewFrame
{
public:
    struct Source
    {
        const unsigned char* pixels = nullptr;
        int width = 0;
        int height = 0;
        bool colour = false; // 4 bytes a pixel (RGB32), else 8-bit grey
        // Smooth (bilinear) scaling, else Qt's fast transformation.
        bool smooth = true;
    };

    // ready runs on the GUI thread once a started picture is finished.
    explicit ViewFrame(std::function<void()> ready = {});
    ~ViewFrame();
    ViewFrame(const ViewFrame&) = delete;
    ViewFrame& operator=(const ViewFrame&) = delete;

    // Starts the picture of `source` at `size`, known by `key`; a scaling
    // still running is waited for first.
    void start(const Source& source, QSize size, quint64 key);
    // Waits for a running scaling and takes its picture.
    void settle();
    // Only waits for a running scaling; callable on another thread while the
    // GUI thread leaves this object alone (settle takes the picture later).
    void waitForScaling() const;
    bool running() const { return m_running; }
    // Whether nothing is started or the started picture is done (not yet taken).
    bool finished() const;
    // The newest finished picture and its key (null before the first); only
    // while nothing runs.
    const QImage& image() const { return m_image; }
    quint64 key() const { return m_key; }
    // Frees the picture (the view no longer shows a frame of its own).
    void release();

    // The scaling itself (the worker's step; tests compare against it).
    static void render(const Source& source, QImage& dst, QSize size);
    // The few threads that make the views' pictures; other short picture jobs
    // of the views run there too rather than on the GUI thread.
    static QThreadPool& workers();

private:
    void adopt();

    std::function<void()> m_ready;
    QImage m_image;
    quint64 m_key = 0;
    quint64 m_runningKey = 0;
    bool m_running = false;
    std::future<void> m_job;
    // Tells a queued hand-over of a picture that settle() took it already.
    std::shared_ptr<int> m_alive;
    quint64 m_jobSerial = 0;
    quint64 m_adoptedSerial = 0;
};
