// Tracked tasks of a reactor: each task id with the URL of its request and
// the times of its transfer, until handed over or forgotten.
#include "tcpreactor.h"

#include "publictools.h"

namespace KQZC {

void TcpReactor::append_TcpTask(const CTask_FormData& task)
{
    if (task.taskId.isEmpty())
        return;
    TcpTsk_Info info(task.taskId);
    info.url = task.url;
    const qint64 born = m_settings.clock->nowMs();
    NetMutexLocker lock(&taskMutex_);
    taskMap_.insert(task.taskId, info);
    taskBorn_.insert(task.taskId, born);
}

void TcpReactor::append_TcpTask(const QString& taskId)
{
    if (taskId.isEmpty())
        return;
    TcpTsk_Info info(taskId);
    info.url = taskId;
    const qint64 born = m_settings.clock->nowMs();
    NetMutexLocker lock(&taskMutex_);
    taskMap_.insert(taskId, info);
    taskBorn_.insert(taskId, born);
}

void TcpReactor::update_TcpTsk_ByUuid(const QString& taskId, const QString& stamp, const QList<QVariant>& params)
{
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.find(taskId);
    if (it == taskMap_.end())
        return;
    TcpTsk_Info& info = it.value();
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
    CVariant<TcpTsk_Info> holder;
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.constFind(taskId);
    if (it != taskMap_.constEnd())
        holder.setValue(it.value());
    return holder;
}

CVariant<TcpTsk_Info> TcpReactor::remove_TaskFromList(const QString& taskId)
{
    CVariant<TcpTsk_Info> holder;
    NetMutexLocker lock(&taskMutex_);
    auto it = taskMap_.find(taskId);
    if (it == taskMap_.end())
        return holder;
    TcpTsk_Info info = it.value();
    taskMap_.erase(it);
    taskBorn_.remove(taskId);
    info.finishact_timing = gettimeofday_ms();
    holder.setValue(info);
    return holder;
}

bool TcpReactor::isAliveTcpTask(const QString& taskId)
{
    NetMutexLocker lock(&taskMutex_);
    return taskMap_.contains(taskId);
}

void TcpReactor::expireTasks()
{
    const qint64 now = m_settings.clock->nowMs();
    NetMutexLocker lock(&taskMutex_);
    for (auto it = taskBorn_.begin(); it != taskBorn_.end();) {
        if (now - it.value() > m_settings.taskMaxAgeMs) {
            taskMap_.remove(it.key());
            it = taskBorn_.erase(it);
        } else {
            ++it;
        }
    }
}

int TcpReactor::trackedTaskCount() const
{
    NetMutexLocker lock(&taskMutex_);
    return taskMap_.size();
}

} // namespace KQZC
