#include "videoshare.h"

#include "network.h"
#include "quellon2tln.h"

#include <QDebug>
#include <QElapsedTimer>
#include <QTimer>

#include <opencv2/imgproc.hpp>

#include <cerrno>
#include <cstring>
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
int segmentKey(int cameraId)
{
    return int(ftok("/tmp", QStringLiteral("100%1").arg(cameraId).toInt()));
}
int semaphoreKey(int cameraId)
{
    return int(ftok("/tmp", QStringLiteral("200%1").arg(cameraId).toInt()));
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
    s.shmid = shmget(videoshare::segmentKey(cameraId), size_t(s.size), IPC_CREAT | kShareMode);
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
    s.semaphore = QSharedPointer<CNT_Semaphore>::create(videoshare::semaphoreKey(cameraId));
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
    isRun = false;
    wait();
}

// A grab of the whole window costs the GUI thread milliseconds: none while the
// copier would not copy it anyway.
void VideoThread::updateData_main2cache()
{
    if (!shares.contains(0) || !m_grab || m_linkState() < 1)
        return;
    const QImage picture = m_grab();
    if (picture.isNull())
        return;
    QMutexLocker lock(&imageMutex);
    imageCache.insert(0, picture);
}

void VideoThread::run()
{
    QElapsedTimer clock;
    while (isRun) {
        clock.start();
        if (m_linkState() < 1) {
            msleep(50);
            continue;
        }
        QList<int> ids;
        {
            QMutexLocker lock(&imageMutex);
            ids = imageCache.keys();
        }
        for (int id : qAsConst(ids)) {
            QImage picture;
            {
                QMutexLocker lock(&imageMutex);
                picture = imageCache.value(id);
            }
            UpdateMemory(id, picture);
        }
        const qint64 left = qint64(m_periodMs) * 1000 - clock.nsecsElapsed() / 1000;
        if (left > 0 && isRun)
            usleep(quint64(left));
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
    // 32-bit B, G, R, A bytes of exactly the share's size.
    QImage bgra = picture.convertToFormat(QImage::Format_ARGB32);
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
