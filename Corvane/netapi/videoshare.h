#pragma once
// The screen shared with the platform agent: one System V shared-memory
// segment holding one I420 picture, guarded by a System V semaphore used as
// a lock of the values 0 and 1 between this program and the agent, and the
// copier thread that converts the newest grab of the main window into it.
// Segment and semaphore are readable by this user only (the agent is our
// child); the copier never waits on the semaphore without a time-out, so a
// dead agent that kept it cannot hang the GUI thread that stops the copier.

#include <QImage>
#include <QMap>
#include <QMutex>
#include <QSharedPointer>
#include <QThread>

#include <atomic>
#include <functional>

class QTimer;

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
    // thread) and copying (on its own thread).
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
    QMutex imageMutex;
};

namespace videoshare {
// The System V keys of a camera's segment and semaphore ("/tmp" with the
// numbers "100" and "200" followed by the camera id).
int segmentKey(int cameraId);
int semaphoreKey(int cameraId);
}
