#pragma once
// A 1920x1080 screen share of the process's own (private System V segment
// and semaphore, removed with this object), made as the platform link makes
// its share, for the copier's tests and benchmark.

#include "videoshare.h"

#include <QByteArray>
#include <QMap>

#include <sys/ipc.h>
#include <sys/sem.h>
#include <sys/shm.h>

struct PrivateVideoShare
{
    VideoShareInfo info;
    PrivateVideoShare()
    {
        info.width = 1920;
        info.height = 1080;
        info.size = info.width * info.height * 3 / 2;
        info.shmid = shmget(IPC_PRIVATE, size_t(info.size), IPC_CREAT | 0600);
        void* addr = info.shmid >= 0 ? shmat(info.shmid, nullptr, 0) : reinterpret_cast<void*>(-1);
        info.shmaddr = addr == reinterpret_cast<void*>(-1) ? nullptr : addr;
        info.semaphore = QSharedPointer<CNT_Semaphore>::create(int(IPC_PRIVATE));
        info.semid = info.semaphore->create_sem(1);
    }
    ~PrivateVideoShare()
    {
        if (info.shmaddr)
            shmdt(info.shmaddr);
        if (info.shmid >= 0)
            shmctl(info.shmid, IPC_RMID, nullptr);
        if (info.semid >= 0)
            semctl(info.semid, 0, IPC_RMID);
    }
    PrivateVideoShare(const PrivateVideoShare&) = delete;
    PrivateVideoShare& operator=(const PrivateVideoShare&) = delete;
    bool isValid() const { return info.shmaddr && info.semid >= 0; }
    QByteArray bytes() const { return QByteArray(static_cast<const char*>(info.shmaddr), info.size); }
    QMap<int, VideoShareInfo> table() const { return {{0, info}}; }
};
