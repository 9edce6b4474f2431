// Tracked tasks of a reactor: each task id with the URL of its request and
// the times of its transfer, until handed over or forgotten.
#include "tcpreactor.h"

#include "publictools.h"

#include <QCryptographicHash>
#include <QDebug>

#if defined(__GLIBC__)
#include <malloc.h>
#endif

namespace KQZC {

namespace {
// Task ids come from the peer (User-Agent) and may be as long as a head.
constexpr int kMaxTaskKeyChars = 128;
// An expiry pass that frees this many tasks hands free memory back.
constexpr int kTrimAfterExpired = 1024;
} // namespace

QString TcpReactor::trackedKey(const QString& taskId)
{
    if (taskId.size() <= kMaxTaskKeyChars)
        return taskId;
    const QByteArray digest = QCryptographicHash::hash(taskId.toUtf8(), QCryptographicHash::Sha256).toHex();
    return taskId.left(kMaxTaskKeyChars - digest.size() - 1) + QLatin1Char('#') + QString::fromLatin1(digest);
}

void TcpReactor::eraseTaskLocked(QHash<QString, TrackedTask>::iterator it)
{
    taskOrder_.erase(it.value().order);
    taskMap_.erase(it);
}

void TcpReactor::trackLocked(const QString& key, const TcpTsk_Info& info)
{
    const qint64 now = m_settings.clock->nowMs();
    auto it = taskMap_.find(key);
    if (it != taskMap_.end())
        eraseTaskLocked(it);
    const quint64 order = ++m_lastTaskOrder;
    taskMap_.insert(key, TrackedTask{info, now, order});
    taskOrder_.emplace_hint(taskOrder_.end(), order, key);
    const int bound = qMax(1, m_settings.maxTrackedTasks);
    while (taskMap_.size() > bound) {
        eraseTaskLocked(taskMap_.find(taskOrder_.begin()->second));
        m_taskDrops.add();
    }
}

QString TcpReactor::dropReportLocked(qint64 now)
{
    const qint64 dropped = m_taskDrops.due(now);
    if (dropped == 0)
        return QString();
    return QStringLiteral("%1 tracked tasks forgotten before their time, oldest first: at most %2 are tracked")
        .arg(dropped)
        .arg(m_settings.maxTrackedTasks);
}

void TcpReactor::trackTask(const QString& taskId, const QString* url)
{
    if (taskId.isEmpty())
        return;
    const QString key = trackedKey(taskId);
    TcpTsk_Info info(key);
    info.url = url ? *url : key;
    QString report;
    {
        NetMutexLocker lock(&taskMutex_);
        trackLocked(key, info);
        report = dropReportLocked(m_settings.clock->nowMs());
    }
    if (!report.isNull())
        qInfo() << "Task tracking:" << report;
}

void TcpReactor::append_TcpTask(const CTask_FormData& task)
{
    trackTask(task.taskId, &task.url);
}

// A task tracked on arrival carries its id as URL.
void TcpReactor::append_TcpTask(const QString& taskId)
{
    trackTask(taskId, nullptr);
}

void TcpReactor::update_TcpTsk_ByUuid(const QString& taskId, const QString& stamp, const QList<QVariant>& params)
{
    const QString key = trackedKey(taskId);
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.find(key);
    if (it == taskMap_.end())
        return;
    TcpTsk_Info& info = it.value().info;
    if (stamp == QLatin1String("tskup_firstrecv_timing")) {
        info.firstrecv_timing = gettimeofday_ms();
        info.recv_times = 1;
    } else if (stamp == QLatin1String("tskup_recv_times")) {
        info.recv_times += 1;
    } else if (stamp == QLatin1String("tskup_finishrecv_timing")) {
        info.finishrecv_timing = gettimeofday_ms();
    } else if (stamp == QLatin1String("tskup_chg_recvpacklength")) {
        info.tskup_chg_recvpacklength(params);
    } else if (stamp == QLatin1String("tskup_finishact_timing")) {
        info.finishact_timing = gettimeofday_ms();
    }
}

CVariant<TcpTsk_Info> TcpReactor::getTcpTask(const QString& taskId)
{
    const QString key = trackedKey(taskId);
    CVariant<TcpTsk_Info> holder;
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.constFind(key);
    if (it != taskMap_.constEnd())
        holder.setValue(it.value().info);
    return holder;
}

CVariant<TcpTsk_Info> TcpReactor::remove_TaskFromList(const QString& taskId)
{
    const QString key = trackedKey(taskId);
    CVariant<TcpTsk_Info> holder;
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.find(key);
    if (it == taskMap_.end())
        return holder;
    TcpTsk_Info info = it.value().info;
    eraseTaskLocked(it);
    info.finishact_timing = gettimeofday_ms();
    holder.setValue(info);
    return holder;
}

bool TcpReactor::isAliveTcpTask(const QString& taskId)
{
    const QString key = trackedKey(taskId);
    NetMutexLocker lock(&taskMutex_);
    return taskMap_.contains(key);
}

// Tasks are tracked in the order of their creation times, so the pass stops
// at the first one young enough.
void TcpReactor::expireTasks()
{
    const qint64 now = m_settings.clock->nowMs();
    int expired = 0;
    QString report;
    {
        NetMutexLocker lock(&taskMutex_);
        while (!taskOrder_.empty()) {
            auto it = taskMap_.find(taskOrder_.begin()->second);
            if (now - it.value().born <= m_settings.taskMaxAgeMs)
                break;
            eraseTaskLocked(it);
            ++expired;
        }
        if (taskMap_.isEmpty())
            taskMap_ = QHash<QString, TrackedTask>(); // no table of its peak size
        report = dropReportLocked(now);
    }
    if (!report.isNull())
        qInfo() << "Task tracking:" << report;
#if defined(__GLIBC__)
    // A burst of tracked tasks leaves the heap fragmented at its peak size;
    // what was freed goes back to the system.
    if (expired >= kTrimAfterExpired)
        malloc_trim(0);
#endif
}

int TcpReactor::trackedTaskCount() const
{
    NetMutexLocker lock(&taskMutex_);
    return taskMap_.size();
}

} // namespace KQZC
