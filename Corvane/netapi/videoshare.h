#pragma once
// The screen shared with the platform agent: one System V shared-memory
// segment holding one I420 picture, guarded by a System V semaphore used as
// a lock of the values 0 and 1 between this program and the agent, and the
// copier thread that converts each picture of the main window into it.
// The GUI thread only copies the picture the window has already painted (its
// backing store) every 80 ms; the copier wakes for each such picture, so
// every picture taken reaches the share once, on the GUI thread's rhythm.
// Segment and semaphore are readable by this user only (the agent is our
// child); the copier never waits on the semaphore without a time-out, so a
// dead agent that kept it cannot hang the GUI thread that stops the copier.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QSet>
#include <QThread>
#include <QWaitCondition>

#include <atomic>
#include <functional>

class QTimer;
class QWidget;

class CNT_Semaphore
{
public:
    explicit CNT_Semaphore(int key) : key(key) {}
    // Creates or reopens the set (mode 0600, also on one left by an earlier
    // run) and sets semaphore 0 to 1; the result of semget.
    int create_sem(int count);
    // Takes the lock, waiting at most timeoutMs; false when it was not taken.
    bool P_sem(int timeoutMs);
    void V_sem();

    int key;
    int semid = -1;
};

struct VideoShareInfo
{
    int cameraid = 0;
    int width = 0;
    int height = 0;
    int size = 0; // bytes of one I420 picture
    int shmid = -1;
    int semid = -1;
    void* shmaddr = nullptr;
    QSharedPointer<CNT_Semaphore> semaphore;
    int fps = 20;
};

class VideoThread : public QThread
{
    Q_OBJECT
public:
    using LinkState = std::function<int()>;
    using Grab = std::function<QImage()>;
    // Told on the copier thread after each copy: nanoseconds of the
    // conversion (format, size, I420) and of the copy under the semaphore.
    using CopyTimes = std::function<void(qint64 convertNs, qint64 copyNs)>;

    // Copies the table and starts grabbing (every periodMs, on the creating
    // thread) and copying each picture grabbed (on its own thread).
    VideoThread(const QMap<int, VideoShareInfo>& shares, LinkState linkState, Grab grab, int periodMs,
                QObject* parent = nullptr, CopyTimes copyTimes = {});
    ~VideoThread() override;

    // Stops grabbing and copying and waits for the thread to end.
    void idestory();

    // Copies one picture into the share of the camera (any size: it is
    // scaled to the share's); false when nothing was copied.
    bool UpdateMemory(int camera, const QImage& picture);

    static constexpr int kLockWaitMs = 200;

public slots:
    // Takes a picture unless the link is not usable (the copier would not
    // copy it: the next tick after the link comes up takes a fresh one).
    void updateData_main2cache();

protected:
    void run() override;

private:
    std::atomic<bool> isRun {true};
    LinkState m_linkState;
    Grab m_grab;
    int m_periodMs;
    CopyTimes m_copyTimes;
    QTimer* grabTimer = nullptr;
    QMap<int, VideoShareInfo> shares;
    QMap<int, QImage> imageCache;
    QSet<int> freshIds; // pictures of imageCache not copied yet
    QMutex imageMutex;  // imageCache, freshIds
    QWaitCondition pictureTaken;
};

namespace videoshare {
// The picture of the window the share sends, taken on the GUI thread: a copy
// of what the window painted last (its backing store), into one of a few
// buffers it reuses (made off the GUI thread; until they are there, and
// after the window changed size, the pictures are null); the window is
// rendered anew only on a platform whose backing store is not a picture in
// memory.
VideoThread::Grab windowPicture(QWidget* window);

// The System V keys of a camera's segment and semaphore: the key folder with
// the numbers "100" and "200" followed by the camera id. On the device the
// folder is "/tmp"; a monitor run beside others on one machine takes its
// install folder, so that each has a share of its own.
extern const char kDeviceKeyFolder[];
int segmentKey(int cameraId, const QString& keyFolder);
int semaphoreKey(int cameraId, const QString& keyFolder);
}
