#include "videoshare.h"

#include "network.h"
#include "quellon2tln.h"

#include <QBackingStore>
#include <QDebug>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTimer>
#include <QWidget>

#include <opencv2/imgproc.hpp>

#include <array>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <future>
#include <memory>
#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>
#include <ctime>

namespace {
constexpr int kShareMode = 0600;

union semun_arg
{
    int val;
    struct semid_ds* buf;
};

// One left by an earlier run may carry a wider mode: narrow it.
void narrowSegmentMode(int shmid)
{
    struct shmid_ds ds;
    if (shmctl(shmid, IPC_STAT, &ds) == 0 && (ds.shm_perm.mode & 0777) != kShareMode) {
        ds.shm_perm.mode = (ds.shm_perm.mode & ~0777) | kShareMode;
        shmctl(shmid, IPC_SET, &ds);
    }
}

void narrowSemaphoreMode(int semid)
{
    struct semid_ds ds;
    semun_arg arg;
    arg.buf = &ds;
    if (semctl(semid, 0, IPC_STAT, arg) == 0 && (ds.sem_perm.mode & 0777) != kShareMode) {
        ds.sem_perm.mode = (ds.sem_perm.mode & ~0777) | kShareMode;
        semctl(semid, 0, IPC_SET, arg);
    }
}
} // namespace

namespace videoshare {
const char kDeviceKeyFolder[] = "/tmp";

namespace {
int keyOf(const QString& folder, int id)
{
    const key_t key = ftok(QFile::encodeName(folder).constData(), id);
    if (key != key_t(-1))
        return int(key);
    qWarning() << "video share: no key from the folder" << folder << std::strerror(errno) << "- the device's key is used";
    return int(ftok(kDeviceKeyFolder, id));
}
} // namespace

int segmentKey(int cameraId, const QString& keyFolder)
{
    return keyOf(keyFolder, QStringLiteral("100%1").arg(cameraId).toInt());
}
int semaphoreKey(int cameraId, const QString& keyFolder)
{
    return keyOf(keyFolder, QStringLiteral("200%1").arg(cameraId).toInt());
}

namespace {
// The picture the window's backing store holds, when the platform paints
// into a picture in memory (the X11 and offscreen platforms do).
const QImage* paintedImage(QWidget* window)
{
    QBackingStore* store = window->backingStore();
    QPaintDevice* device = store ? store->paintDevice() : nullptr;
    if (!device || device->devType() != QInternal::Image)
        return nullptr;
    const QImage* image = static_cast<const QImage*>(device);
    return image->isNull() ? nullptr : image;
}

// Three buffers: one may be the share's newest picture, one the copier's
// picture in conversion, and one is always free for the next picture, so
// taking one neither allocates nor touches memory that another thread reads.
class PaintedPicture
{
public:
    explicit PaintedPicture(QWidget* window) : m_window(window) {}

    // Null while the buffers for a window of a new size are being made.
    QImage take()
    {
        if (!m_window)
            return QImage();
        QWidget* top = m_window->window();
        const QImage* painted = paintedImage(top);
        if (!painted)
            return top->grab().toImage();
        if (!buffersFit(*painted)) {
            prepareBuffers(painted->size(), painted->format());
            return QImage();
        }
        QImage* buffer = freeBuffer();
        if (!buffer)
            return painted->copy();
        copyPixels(*painted, *buffer);
        return *buffer;
    }

private:
    using Buffers = std::array<QImage, 3>;

    bool buffersFit(const QImage& painted)
    {
        if (m_preparing.valid() && m_preparing.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
            m_buffers = m_preparing.get();
        return m_buffers[0].size() == painted.size() && m_buffers[0].format() == painted.format();
    }

    // On a thread of their own: the first touch of three 8 MB buffers holds
    // a busy machine for tens of milliseconds.
    void prepareBuffers(QSize size, QImage::Format format)
    {
        if (m_preparing.valid())
            return; // the buffers under way are checked when they are done
        m_preparing = std::async(std::launch::async, [size, format] {
            Buffers made;
            for (QImage& b : made) {
                b = QImage(size, format);
                b.fill(0);
            }
            return made;
        });
    }

    // A buffer that nobody but this object holds.
    QImage* freeBuffer()
    {
        for (QImage& b : m_buffers)
            if (b.isDetached())
                return &b;
        return nullptr;
    }

    static void copyPixels(const QImage& from, QImage& to)
    {
        if (from.bytesPerLine() == to.bytesPerLine()) {
            std::memcpy(to.bits(), from.constBits(), size_t(from.sizeInBytes()));
            return;
        }
        const size_t row = size_t(qMin(from.bytesPerLine(), to.bytesPerLine()));
        for (int y = 0; y < from.height(); ++y)
            std::memcpy(to.scanLine(y), from.constScanLine(y), row);
    }

    QPointer<QWidget> m_window;
    Buffers m_buffers;
    std::future<Buffers> m_preparing;
};
} // namespace

VideoThread::Grab windowPicture(QWidget* window)
{
    const auto picture = std::make_shared<PaintedPicture>(window);
    return [picture] { return picture->take(); };
}
} // namespace videoshare

// ------------------------------------------------------------------ CNT_Semaphore

int CNT_Semaphore::create_sem(int count)
{
    const int id = semget(key, count, IPC_CREAT | kShareMode);
    if (id < 0)
        return id;
    narrowSemaphoreMode(id);
    semun_arg arg;
    arg.val = 1;
    if (semctl(id, 0, SETVAL, arg) == 0)
        semid = id;
    return id;
}

bool CNT_Semaphore::P_sem(int timeoutMs)
{
    if (semid == -1)
        return false;
    struct sembuf op {0, -1, SEM_UNDO};
    struct timespec wait {timeoutMs / 1000, long(timeoutMs % 1000) * 1000000L};
    return semtimedop(semid, &op, 1, &wait) == 0;
}

void CNT_Semaphore::V_sem()
{
    if (semid == -1)
        return;
    struct sembuf op {0, 1, SEM_UNDO};
    semop(semid, &op, 1);
}

// ------------------------------------------------------------------ the link's share

void Quellon2Tln::createVideoShare(int cameraId, int width, int height)
{
    const VideoShareInfo old = videoShares.value(cameraId);
    for (auto it = videoShares.constBegin(); it != videoShares.constEnd(); ++it)
        if (it.key() != cameraId && it.value().shmaddr)
            shmdt(it.value().shmaddr);
    videoShares.clear();
    VideoShareInfo s;
    s.cameraid = cameraId;
    s.width = width;
    s.height = height;
    s.size = width * height * 3 / 2;
    s.shmid = shmget(videoshare::segmentKey(cameraId, m_videoKeyFolder), size_t(s.size), IPC_CREAT | kShareMode);
    if (s.shmid >= 0) {
        narrowSegmentMode(s.shmid);
        // The same segment again: keep the attachment (a new one per
        // re-creation would pile up mappings).
        if (old.shmaddr && old.shmid == s.shmid) {
            s.shmaddr = old.shmaddr;
        } else {
            if (old.shmaddr)
                shmdt(old.shmaddr);
            void* addr = shmat(s.shmid, nullptr, 0);
            s.shmaddr = addr == reinterpret_cast<void*>(-1) ? nullptr : addr;
        }
    } else if (old.shmaddr) {
        shmdt(old.shmaddr);
    }
    s.semaphore = QSharedPointer<CNT_Semaphore>::create(videoshare::semaphoreKey(cameraId, m_videoKeyFolder));
    s.semid = s.semaphore->create_sem(1);
    if (s.shmid < 0 || s.semid < 0 || !s.shmaddr)
        qWarning() << "video share: segment" << s.shmid << "semaphore" << s.semid << "attached" << (s.shmaddr != nullptr)
                   << std::strerror(errno);
    videoShares.insert(cameraId, s);
}

void Quellon2Tln::destoryVideoShare()
{
    qInfo() << "destoryVideoShare";
    for (const VideoShareInfo& s : qAsConst(videoShares)) {
        if (s.shmid >= 0)
            shmctl(s.shmid, IPC_RMID, nullptr);
        if (s.semid >= 0)
            semctl(s.semid, 0, IPC_RMID);
    }
    qInfo() << "end" << "destoryVideoShare";
}

void Quellon2Tln::startVideo(bool on)
{
    if (videoThread) {
        videoThread->idestory();
        videoThread.reset();
    }
    if (!on)
        return;
    videoThread.reset(new VideoThread(videoShares, [this] { return isAllowSnd_2_QN(); }, m_screenGrab,
                                      owner->timing().grabMs));
}

// ------------------------------------------------------------------ the copier

VideoThread::VideoThread(const QMap<int, VideoShareInfo>& s, LinkState linkState, Grab grab, int periodMs, QObject* parent,
                         CopyTimes copyTimes)
    : QThread(parent),
      m_linkState(std::move(linkState)),
      m_grab(std::move(grab)),
      m_periodMs(periodMs),
      m_copyTimes(std::move(copyTimes)),
      shares(s)
{
    grabTimer = new QTimer(this);
    grabTimer->setTimerType(Qt::PreciseTimer);
    connect(grabTimer, &QTimer::timeout, this, &VideoThread::updateData_main2cache);
    grabTimer->start(m_periodMs);
    start(QThread::InheritPriority);
}

VideoThread::~VideoThread()
{
    idestory();
}

void VideoThread::idestory()
{
    grabTimer->stop();
    {
        QMutexLocker lock(&imageMutex);
        isRun = false;
    }
    pictureTaken.wakeAll();
    wait();
}

void VideoThread::updateData_main2cache()
{
    if (!shares.contains(0) || !m_grab || m_linkState() < 1)
        return;
    const QImage picture = m_grab();
    if (picture.isNull())
        return;
    {
        QMutexLocker lock(&imageMutex);
        imageCache.insert(0, picture);
        freshIds.insert(0);
    }
    pictureTaken.wakeOne();
}

// Copies each picture once, as soon as it was taken; while the link is not
// usable nothing is copied and the share keeps the last picture.
void VideoThread::run()
{
    while (isRun) {
        QList<int> ids;
        {
            QMutexLocker lock(&imageMutex);
            while (isRun && freshIds.isEmpty())
                pictureTaken.wait(&imageMutex);
            ids = freshIds.values();
            freshIds.clear();
        }
        for (int id : qAsConst(ids)) {
            if (!isRun || m_linkState() < 1)
                break;
            QImage picture;
            {
                QMutexLocker lock(&imageMutex);
                picture = imageCache.value(id);
            }
            UpdateMemory(id, picture);
        }
    }
}

bool VideoThread::UpdateMemory(int camera, const QImage& picture)
{
    const auto it = shares.constFind(camera);
    if (picture.isNull() || it == shares.constEnd())
        return false;
    const VideoShareInfo& s = it.value();
    if (s.shmid == -1 || s.semid == -1 || !s.shmaddr || !s.semaphore)
        return false;
    QElapsedTimer clock;
    clock.start();
    // 32-bit B, G, R, A bytes (or B, G, R, unused) of exactly the share's size.
    QImage bgra = picture.format() == QImage::Format_RGB32 ? picture : picture.convertToFormat(QImage::Format_ARGB32);
    if (bgra.width() != s.width || bgra.height() != s.height)
        bgra = bgra.scaled(s.width, s.height, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const cv::Mat pixels(s.height, s.width, CV_8UC4, const_cast<uchar*>(bgra.constBits()), size_t(bgra.bytesPerLine()));
    cv::Mat i420;
    cv::cvtColor(pixels, i420, cv::COLOR_BGRA2YUV_I420);
    const qint64 convertNs = clock.nsecsElapsed();
    // The agent may hold the lock (or have died holding it): wait in short
    // turns, giving up when the copier is being stopped.
    while (!s.semaphore->P_sem(kLockWaitMs)) {
        if (!isRun)
            return false;
    }
    std::memcpy(s.shmaddr, i420.data, size_t(s.size));
    s.semaphore->V_sem();
    if (m_copyTimes)
        m_copyTimes(convertNs, clock.nsecsElapsed() - convertNs);
    return true;
}
