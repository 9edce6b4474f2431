#include "diskpaths.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex& pathsMutex()
{
    static QMutex m;
    return m;
}
DiskPaths& currentPaths()
{
    static DiskPaths p;
    return p;
}
} // namespace

DiskPaths diskPaths()
{
    QMutexLocker lock(&pathsMutex());
    return currentPaths();
}

void setDiskPaths(const DiskPaths& paths)
{
    QMutexLocker lock(&pathsMutex());
    currentPaths() = paths;
}
