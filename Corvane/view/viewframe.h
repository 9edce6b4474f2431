#pragma once
// The picture a live view paints: the frame shown, converted and scaled to
// the view's size by a worker once per new frame, so that the GUI thread
// only copies view-size pixels when it paints. Two images of the view's size
// are kept: the worker writes one while the view paints the other, and they
// change places when the worker is done (no allocation per frame).
//
// The frame a scaling reads must not be written until it has ended: whoever
// writes it calls settle() first. GUI thread only, apart from the worker.

#include <QImage>
#include <QSize>

#include <functional>
#include <future>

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
    bool running() const { return m_running; }
    // Whether nothing is started or the started picture is done (not yet taken).
    bool finished() const;
    // The newest finished picture and its key (null before the first).
    const QImage& image() const { return m_images[m_front]; }
    quint64 key() const { return m_keys[m_front]; }
    // Frees both pictures (the view no longer shows a frame of its own).
    void release();

    // The scaling itself (the worker's step; tests compare against it).
    static void render(const Source& source, QImage& dst, QSize size);

private:
    void adopt();

    std::function<void()> m_ready;
    QImage m_images[2];
    quint64 m_keys[2] = {0, 0};
    int m_front = 0;
    bool m_running = false;
    std::future<void> m_job;
    // Tells a queued hand-over of a picture that settle() took it already.
    std::shared_ptr<int> m_alive;
    quint64 m_jobSerial = 0;
    quint64 m_adoptedSerial = 0;
};
