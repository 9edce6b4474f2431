#pragma once
// The reference picture a failing view shows alternately with its frame
// ("isShowSwitch") when the view does not hold it in memory. Reading it from
// its file takes milliseconds for a large colour frame: a worker of the
// views' pool reads it, and the view paints its frame until the picture is
// there, never a picture half read. Whatever makes a picture wrong (the
// template replaced, the view passing, another detect shown) calls drop(),
// which counts a generation: a read that finishes under an older generation
// is thrown away, so an older template or another detect's never shows.
// GUI thread only; the worker touches nothing but the job it was given, and
// the destructor waits for reads still running, so a view may go while its
// read runs.

#include <QtGlobal>

#include <functional>
#include <future>
#include <memory>
#include <vector>

class BlinkTemplate
{
public:
    // Reads the picture into dst; false when there is none. Runs on a worker:
    // it must hold copies of what it needs, nothing of the view.
    using Reader = std::function<bool(std::vector<unsigned char>& dst)>;

    // ready runs on the GUI thread once a started read has been taken.
    explicit BlinkTemplate(std::function<void()> ready = {});
    ~BlinkTemplate();
    BlinkTemplate(const BlinkTemplate&) = delete;
    BlinkTemplate& operator=(const BlinkTemplate&) = delete;

    // The picture of `detect` once read; null while it is being read, when
    // none was asked for, or when it could not be read.
    const unsigned char* pixels(int detect) const;
    // Starts reading the picture of `detect` with `read`, unless that picture
    // is there, being read, or could not be read since the last drop().
    void request(int detect, Reader read);
    bool reading() const { return m_state == State::Reading; }
    // Forgets the picture; a read under way is left to finish unseen.
    void drop();

private:
    struct Job;
    enum class State { None, Reading, Ready, Failed };
    void adopt(const std::shared_ptr<Job>& job);

    std::function<void()> m_ready;
    std::vector<unsigned char> m_pixels;
    int m_detect = -1;
    State m_state = State::None;
    quint64 m_generation = 0;
    // Reads started and maybe still running, dropped ones included.
    std::vector<std::shared_future<void>> m_reads;
    // Tells a queued hand-over of a read that this object is gone.
    std::shared_ptr<int> m_alive;
};
