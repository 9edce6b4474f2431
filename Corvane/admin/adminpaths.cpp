#include "adminpaths.h"

#include <QMutex>
#include <QMutexLocker>

namespace {
QMutex g_mutex;
AdminPaths* g_current = nullptr;

QString underRoot(const QString& root, const QString& path)
{
    return root.isEmpty() ? path : root + path;
}
} // namespace

AdminPaths AdminPaths::fromEnvironment()
{
    AdminPaths p;
    const QString root = qEnvironmentVariable("CORVANE_ADMIN_ROOT");
    if (!root.isEmpty()) {
        p.wiredCardFile = underRoot(root, p.wiredCardFile);
        p.wifiCardFile = underRoot(root, p.wifiCardFile);
        p.cardReportFile = underRoot(root, p.cardReportFile);
        p.backupFolder = underRoot(root, p.backupFolder);
    }
    const QString server = qEnvironmentVariable("CORVANE_VERSION_SERVER");
    if (!server.isEmpty())
        p.versionServer = server;
    return p;
}

QString AdminPaths::versionListingUrl() const
{
    QString server = versionServer;
    while (server.endsWith(QLatin1Char('/')))
        server.chop(1);
    return server + QStringLiteral("/monitor/");
}

const AdminPaths& AdminPaths::current()
{
    QMutexLocker lock(&g_mutex);
    if (!g_current)
        g_current = new AdminPaths(fromEnvironment());
    return *g_current;
}

void AdminPaths::setCurrent(const AdminPaths& paths)
{
    QMutexLocker lock(&g_mutex);
    if (!g_current)
        g_current = new AdminPaths(paths);
    else
        *g_current = paths;
}
