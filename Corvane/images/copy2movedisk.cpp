#include "copy2movedisk.h"

#include "diskfiles.h"
#include "mounttable.h"

#include <QBuffer>
#include <QDeadlineTimer>
#include <QDebug>
#include <QDir>
#include <QImageWriter>
#include <QScopeGuard>
#include <QThread>

#include <cerrno>
#include <cstring>

namespace {
constexpr int kPassMs = 50;
}

Copy2MoveDisk* Copy2MoveDisk::_instance = nullptr;

Copy2MoveDisk* Copy2MoveDisk::getInstance()
{
    static QMutex creation;
    QMutexLocker lock(&creation);
    if (!_instance)
        _instance = new Copy2MoveDisk;
    return _instance;
}

Copy2MoveDisk::Copy2MoveDisk(QObject* parent)
    : QObject(parent),
      m_passes(QStringLiteral("Copy2MoveDisk"), kPassMs, [this] { runPass(); }),
      m_mountsFile(diskPaths().procMounts),
      m_now([] { return QDateTime::currentDateTime(); })
{
}

Copy2MoveDisk::~Copy2MoveDisk()
{
    m_enrolment.reset();
    stop();
    if (_instance == this)
        _instance = nullptr;
}

// ---------------------------------------------------------------------------
// settings

void Copy2MoveDisk::setAlarmImageRoot(const QString& root)
{
    QMutexLocker lock(&m_mutex);
    m_alarmRoot = QDir::cleanPath(QDir::current().absoluteFilePath(root));
}

void Copy2MoveDisk::setMountTable(const QString& path)
{
    QMutexLocker lock(&m_mutex);
    m_mountsFile = path;
}

void Copy2MoveDisk::setClock(std::function<QDateTime()> now)
{
    QMutexLocker lock(&m_mutex);
    m_now = std::move(now);
}

QString Copy2MoveDisk::prepath() const
{
    QMutexLocker lock(&m_mutex);
    return m_disk.mountPath;
}

QString Copy2MoveDisk::deviceId() const
{
    QMutexLocker lock(&m_mutex);
    return m_disk.uuid;
}

QStringList Copy2MoveDisk::queuedPaths() const
{
    QMutexLocker lock(&m_mutex);
    return m_queue.keys();
}

// ---------------------------------------------------------------------------
// start and stop

void Copy2MoveDisk::start(bool ownThread)
{
    // Enrolled after the alarm-image writer, which the copier's first start
    // follows: the end waits for the copies that writer hands over meanwhile.
    if (!m_enrolled)
        m_enrolment = WriterRegistry::Enrolment(
            {QStringLiteral("USB picture copies"), [this] { return copiesHeld(); },
             [this](int ms) { return waitForCopies(ms); }, [this] { return copiesTicket(); },
             [this](quint64 t, int ms) { return copiesDone(t, ms); }, WriterRegistry::Device::Other});
    m_enrolled = true;
    m_passes.start(ownThread);
}

void Copy2MoveDisk::stop()
{
    m_passes.stop();
}

// ---------------------------------------------------------------------------
// queueing (writer's thread)

QString Copy2MoveDisk::subPathOf(const QString& dirPath) const
{
    const QString root = m_alarmRoot.isEmpty() ? QDir::current().absoluteFilePath(QStringLiteral("alarmimage"))
                                               : m_alarmRoot;
    const QString dir = QDir::cleanPath(dirPath);
    if (!dir.startsWith(root + QLatin1Char('/')))
        return QString();
    return dir.mid(root.size() + 1);
}

void Copy2MoveDisk::add_map_actqueue(QString dirPath, QString fileName, QImage image)
{
    if (m_passes.isStopped() || fileName.isEmpty() || fileName.contains(QLatin1Char('/')))
        return;
    Disk disk;
    QString sub;
    QDateTime now;
    {
        QMutexLocker lock(&m_mutex);
        disk = m_disk;
        if (disk.mountPath.isEmpty())
            return;
        sub = subPathOf(dirPath);
        now = m_now();
    }
    if (sub.isEmpty())
        return;

    Queued item;
    item.image = image;
    item.mountPath = disk.mountPath;
    item.uuid = disk.uuid;
    item.parts << QStringLiteral("monitor_") + disk.uuid << now.toString(QStringLiteral("yyyyMMdd"))
               << sub.split(QLatin1Char('/'));
    item.fileName = fileName + QStringLiteral(".jpg");
    const QString key = disk.mountPath + QLatin1Char('/') + item.parts.join(QLatin1Char('/')) + QLatin1Char('/')
                        + item.fileName;

    QMutexLocker lock(&m_mutex);
    if (m_queue.size() >= kQueueLimit)
        return;
    item.ticket = ++m_queued;
    m_queue.insert(key, item);
}

// ---------------------------------------------------------------------------
// the end of the program (any thread)

// Without a disk nothing queued is written (the next pass drops it).
qint64 Copy2MoveDisk::copiesHeld() const
{
    QMutexLocker lock(&m_mutex);
    return m_inHand.load() + (m_disk.mountPath.isEmpty() ? 0 : m_queue.size());
}

bool Copy2MoveDisk::waitForCopies(int ms) const
{
    return copiesDone(copiesTicket(), ms) == WriterRegistry::Came::Landed;
}

quint64 Copy2MoveDisk::copiesTicket() const
{
    QMutexLocker lock(&m_mutex);
    return m_queued;
}

// Without a disk nothing queued is written (the next pass drops it); a
// stopped copier writes nothing more: what it holds is named at once.
WriterRegistry::Came Copy2MoveDisk::copiesDone(quint64 ticket, int ms) const
{
    const QDeadlineTimer deadline(ms);
    const auto done = [this, ticket] {
        QMutexLocker lock(&m_mutex);
        if (m_disk.mountPath.isEmpty() && !m_inHandTicket)
            return true;
        quint64 first = m_inHandTicket ? m_inHandTicket : ticket + 1;
        for (const Queued& q : m_queue)
            first = qMin(first, q.ticket);
        return first > ticket;
    };
    while (!done()) {
        if (m_passes.isStopped())
            return WriterRegistry::Came::Refused;
        if (deadline.hasExpired())
            return WriterRegistry::Came::Waiting;
        QThread::msleep(static_cast<unsigned long>(qMin<qint64>(kPassMs, deadline.remainingTime())));
    }
    return WriterRegistry::Came::Landed;
}

// ---------------------------------------------------------------------------
// the disk list (GUI thread)

void Copy2MoveDisk::diskInfoChange(QVector<UPanInfo> infos)
{
    bool wasPresent = false;
    bool present = false;
    {
        QMutexLocker lock(&m_mutex);
        wasPresent = !m_disk.uuid.isEmpty();
        const UPanInfo* kept = nullptr;
        if (!m_disk.uuid.isEmpty())
            for (const UPanInfo& info : infos)
                if (info.uuid == m_disk.uuid)
                    kept = &info;
        if (kept) {
            // The same disk, possibly mounted again elsewhere: follow it.
            m_disk.mountPath = kept->mountPath;
            m_disk.device = kept->device;
        } else if (!infos.isEmpty()) {
            m_disk = Disk{infos.first().mountPath, infos.first().device, infos.first().uuid};
        } else {
            m_disk = Disk();
        }
        present = !m_disk.uuid.isEmpty();
    }
    if (present != wasPresent && !m_passes.isStopped())
        emit diskStateChange(present);
}

// ---------------------------------------------------------------------------
// writing (copier's thread)

bool Copy2MoveDisk::takeNext(Queued* item, Disk* disk)
{
    QMutexLocker lock(&m_mutex);
    if (m_disk.mountPath.isEmpty()) {
        m_queue.clear();
        return false;
    }
    if (m_queue.isEmpty())
        return false;
    *item = m_queue.first();
    m_queue.erase(m_queue.begin());
    *disk = m_disk;
    ++m_inHand;
    m_inHandTicket = item->ticket;
    return true;
}

bool Copy2MoveDisk::stillMounted(const Disk& disk) const
{
    QString file;
    {
        QMutexLocker lock(&m_mutex);
        file = m_mountsFile;
    }
    MountTable table;
    return table.read(file) && table.isMountedAt(disk.device, disk.mountPath);
}

void Copy2MoveDisk::refuseDisk(const QString& uuid, const QString& why)
{
    if (m_refusedUuid == uuid)
        return;
    m_refusedUuid = uuid;
    qWarning().noquote() << "copier: the disk" << uuid << "is not used:" << why;
}

void Copy2MoveDisk::noteWrite(bool ok, const QString& path)
{
    if (ok == !m_writeFailing)
        return;
    m_writeFailing = !ok;
    if (ok)
        qInfo().noquote() << "copier: images reach the disk again";
    else
        qWarning().noquote() << "copier: cannot write" << path << ":" << QString::fromLocal8Bit(std::strerror(errno))
                             << "(further failures are not logged until a write succeeds)";
}

bool Copy2MoveDisk::prepareFolder(const Queued& item, QString* folder)
{
    bool created = false;
    const DiskFiles::PathState state = DiskFiles::makeFolders(item.mountPath, item.parts, &created);
    *folder = item.mountPath + QLatin1Char('/') + item.parts.join(QLatin1Char('/'));
    if (state == DiskFiles::PathState::Symlink) {
        refuseDisk(item.uuid, QStringLiteral("a symbolic link stands in the path ") + *folder);
        return false;
    }
    if (state != DiskFiles::PathState::Ok) {
        noteWrite(false, *folder);
        return false;
    }
    if (created)
        applyRetention(item.mountPath + QLatin1Char('/') + item.parts.first());
    return true;
}

// Only the oldest day goes per new folder; a link is removed as a link.
void Copy2MoveDisk::applyRetention(const QString& dayRoot)
{
    const QStringList days = DiskFiles::subFolders(dayRoot);
    if (days.size() <= retentionDays.load())
        return;
    const QString oldest = dayRoot + QLatin1Char('/') + days.first();
    if (!DiskFiles::removeEntry(oldest))
        qInfo().noquote() << "copier: could not remove all of" << oldest;
}

bool Copy2MoveDisk::runPass()
{
    Queued item;
    Disk disk;
    if (!takeNext(&item, &disk))
        return false;
    const auto written = qScopeGuard([this] {
        QMutexLocker lock(&m_mutex);
        m_inHandTicket = 0;
        --m_inHand;
    });
    if (disk.uuid != m_stateUuid) {
        m_stateUuid = disk.uuid;
        m_refusedUuid.clear();
        m_writeFailing = false;
        m_notMountedLogged = false;
    }
    if (item.uuid != disk.uuid || item.mountPath != disk.mountPath || m_refusedUuid == disk.uuid)
        return false;
    // Nothing may land in a bare mount point, which lies on the system disk.
    if (!stillMounted(disk)) {
        if (!m_notMountedLogged)
            qWarning().noquote() << "copier:" << disk.mountPath << "no longer holds the disk" << disk.uuid
                                 << "; images are dropped";
        m_notMountedLogged = true;
        return false;
    }
    m_notMountedLogged = false;

    QString folder;
    if (!prepareFolder(item, &folder))
        return false;
    QByteArray bytes;
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::WriteOnly);
    QImageWriter writer(&buffer, "jpg");
    if (!writer.write(item.image))
        return false;
    const QString path = folder + QLatin1Char('/') + item.fileName;
    if (!stillMounted(disk))
        return false;
    const bool ok = DiskFiles::writeFileNoFollow(path, bytes);
    noteWrite(ok, path);
    return ok;
}
