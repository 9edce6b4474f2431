#include "diskmanager.h"

#include "commandrunner.h"
#include "mounttable.h"

#include <QDebug>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QThread>

#include <algorithm>

#include <dirent.h>
#include <fnmatch.h>
#include <sys/stat.h>

namespace {
const QString kUuidLine = QStringLiteral("S:disk/by-uuid/");
const QString kFsTypeLine = QStringLiteral("E:ID_FS_TYPE");
const QString kBusLine = QStringLiteral("E:ID_BUS");
const QString kLabelLine = QStringLiteral("S:disk/by-label");
// Untrusted disks: no set-user-id programs, device files or programs run from them.
const QString kMountOptions = QStringLiteral("nosuid,nodev,noexec");
constexpr int kPassMs = 50;
constexpr int kMountWaitMs = 2000;
constexpr int kMountSettleMs = 300;
constexpr int kUmountWaitMs = 200;

QString afterLast(const QString& line, QChar sep)
{
    return line.mid(line.lastIndexOf(sep) + 1);
}
} // namespace

// ---------------------------------------------------------------------------
// free functions

void get_device(const QString& name, QString& device, DiskInfoType type, const DiskPaths& paths)
{
    const QString dir = type == DiskByPath ? paths.byPath : paths.byUuid;
    if (name.isEmpty() || name.contains(QLatin1Char('/')))
        return;
    const QFileInfo link(QDir(dir).filePath(name));
    if (!link.isSymLink()) {
        qDebug() << "The provided path is not a symbolic link.";
        return;
    }
    // A link left behind by a vanished node is no device.
    const QString target = link.symLinkTarget();
    if (QFileInfo::exists(target))
        device = target;
}

void get_device(const QString& name, QString& device, DiskInfoType type)
{
    get_device(name, device, type, diskPaths());
}

QStringList getMountPointsByUUID(const QString& uuid)
{
    const CommandResult r = CommandRunner::instance()->run(
        QStringLiteral("findmnt"), {QStringLiteral("-rn"), QStringLiteral("-o"), QStringLiteral("TARGET,UUID")},
        30000);
    QStringList points;
    for (const QByteArray& line : r.output.split('\n')) {
        const QList<QByteArray> fields = line.trimmed().split(' ');
        // findmnt -r writes a blank inside a field as \x20.
        if (fields.size() == 2 && QString::fromUtf8(fields.at(1)) == uuid)
            points << QString::fromUtf8(QByteArray(fields.at(0)).replace("\\x20", " "));
    }
    return points;
}

void unmountMountPoints(const QStringList& points)
{
    for (const QString& point : points) {
        const CommandResult r = CommandRunner::instance()->run(QStringLiteral("umount"), {point}, 30000);
        if (r.ok())
            qDebug() << "Successfully unmounted" << point;
        else
            qDebug() << "Failed to unmount" << point << r.output;
    }
}

// ---------------------------------------------------------------------------
// construction

DiskManager* DiskManager::_instance = nullptr;

DiskManager* DiskManager::getInstance()
{
    if (!_instance)
        _instance = new DiskManager;
    return _instance;
}

DiskManager::DiskManager(QObject* parent) : DiskManager(diskPaths(), parent) {}

DiskManager::DiskManager(const DiskPaths& paths, QObject* parent)
    : QObject(parent), m_paths(paths), m_passes(QStringLiteral("DiskManager"), kPassMs, [this] { watchPass(); })
{
    findSystemDisk();
    for (const QString& point : m_paths.mountPoints)
        clear_mount(point);
}

DiskManager::~DiskManager()
{
    stop();
    if (_instance == this)
        _instance = nullptr;
}

// The disk of a partition's node: "/dev/sda2" gives "/dev/sda", "/dev/nvme0n1p2"
// "/dev/nvme0n1"; a node without a partition number is a disk itself.
QString DiskManager::diskOfNode(const QString& node)
{
    static const QRegularExpression numbered(
        QStringLiteral("^(.*/(?:nvme\\d+n\\d+|mmcblk\\d+|loop\\d+|nbd\\d+|md\\d+))(?:p\\d+)?$"));
    static const QRegularExpression partition(QStringLiteral("^(.*\\D)\\d+$"));
    QRegularExpressionMatch m = numbered.match(node);
    if (m.hasMatch())
        return m.captured(1);
    m = partition.match(node);
    return m.hasMatch() ? m.captured(1) : node;
}

bool DiskManager::isSystemNode(const QString& node) const
{
    if (node.isEmpty())
        return false;
    const QString disk = diskOfNode(MountTable::resolveDevice(node));
    return m_systemDisks.contains(disk);
}

// The system disks are the disks of whatever is mounted on "/" and "/boot*",
// whatever their file system, and of every ext4 partition present now. Their
// udev entries are excluded for the whole run; while no system disk is known
// every entry present now is.
void DiskManager::findSystemDisk()
{
    MountTable table;
    if (table.read(m_paths.procMounts)) {
        for (const MountEntry& e : table.entries()) {
            if (e.target != QLatin1String("/") && !e.target.startsWith(QLatin1String("/boot")))
                continue;
            if (!e.source.startsWith(QLatin1Char('/')))
                continue; // no device: a network or memory file system
            const QString disk = diskOfNode(MountTable::resolveDevice(e.source));
            if (!m_systemDisks.contains(disk))
                m_systemDisks << disk;
        }
    }
    const QVector<UdevEntry> entries = listUdevEntries(true);
    QMap<QString, QString> nodes; // entry -> device node (empty when none)
    for (const UdevEntry& e : entries) {
        QString uuid, type;
        for (const QString& line : e.lines) {
            if (line.startsWith(kUuidLine))
                uuid = afterLast(line, QLatin1Char('/'));
            else if (line.startsWith(kFsTypeLine))
                type = afterLast(line, QLatin1Char('='));
        }
        QString device;
        get_device(uuid, device, DiskByUuid, m_paths);
        nodes.insert(e.name, device);
        if (type == QLatin1String("ext4") && !device.isEmpty()) {
            const QString disk = diskOfNode(MountTable::resolveDevice(device));
            if (!m_systemDisks.contains(disk))
                m_systemDisks << disk;
        }
    }
    for (auto it = nodes.cbegin(); it != nodes.cend(); ++it)
        if (m_systemDisks.isEmpty() || isSystemNode(it.value()))
            m_excludedForRun.insert(it.key());
    qInfo().noquote() << "disk watcher: system disk"
                      << (m_systemDisks.isEmpty() ? QStringLiteral("not found") : m_systemDisks.join(QLatin1Char(' ')))
                      << "," << m_excludedForRun.size() << "udev entries excluded";
}

// ---------------------------------------------------------------------------
// the loop

void DiskManager::start()
{
    m_passes.start();
}

void DiskManager::stop()
{
    m_passes.stop();
}

bool DiskManager::watchPass()
{
    QMap<QString, Found> found = scanEntries();
    bool changed = checkKnownDisks(found);
    addNewDisks(found);
    changed = mountWaitingDisks() || changed;
    if (changed)
        emit diskInfoChange(mountedDisks());
    return changed;
}

// ---------------------------------------------------------------------------
// udev entries

// Files "b8:*", newest first. Listed with plain directory reads: sorting
// QFileInfo by time converts every stamp to local time, which costs a full
// pass of 50 ms at a few hundred entries.
QVector<DiskManager::UdevEntry> DiskManager::listUdevEntries(bool withLines) const
{
    QVector<UdevEntry> out;
    const QByteArray dirName = QFile::encodeName(m_paths.udevData);
    DIR* d = ::opendir(dirName.constData());
    if (!d)
        return out;
    const int fd = ::dirfd(d);
    while (dirent* e = ::readdir(d)) {
        if (::fnmatch("b8:*", e->d_name, 0) != 0)
            continue;
        struct stat st;
        if (::fstatat(fd, e->d_name, &st, 0) != 0 || !S_ISREG(st.st_mode))
            continue;
        UdevEntry entry;
        entry.name = QFile::decodeName(e->d_name);
        entry.mtime = qint64(st.st_mtim.tv_sec) * 1000000000LL + st.st_mtim.tv_nsec;
        out.append(entry);
    }
    ::closedir(d);
    std::sort(out.begin(), out.end(), [](const UdevEntry& a, const UdevEntry& b) {
        return a.mtime != b.mtime ? a.mtime > b.mtime : a.name < b.name;
    });
    if (withLines) {
        QVector<UdevEntry> read;
        read.reserve(out.size());
        for (UdevEntry& e : out)
            if (isExcluded(e.name, e.mtime) || readUdevEntry(QDir(m_paths.udevData).filePath(e.name), &e.lines))
                read.append(e);
        out.swap(read);
    }
    return out;
}

bool DiskManager::readUdevEntry(const QString& path, QStringList* lines) const
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return false;
    QByteArray bytes = f.readAll();
    const int zero = bytes.indexOf('\0');
    if (zero >= 0)
        bytes.truncate(zero);
    *lines = QString::fromUtf8(bytes).split(QLatin1Char('\n'));
    return true;
}

bool DiskManager::isExcluded(const QString& name, qint64 mtime) const
{
    if (m_excludedForRun.contains(name))
        return true;
    const auto it = m_excluded.constFind(name);
    return it != m_excluded.cend() && it.value() == mtime;
}

void DiskManager::exclude(const QString& name, qint64 mtime)
{
    m_excluded.insert(name, mtime);
}

QMap<QString, DiskManager::Found> DiskManager::scanEntries()
{
    QMap<QString, Found> found;
    for (const UdevEntry& e : listUdevEntries(true)) {
        if (isExcluded(e.name, e.mtime))
            continue;
        Found f;
        f.entryName = e.name;
        f.entryMtime = e.mtime;
        for (const QString& line : e.lines) {
            if (line.startsWith(kUuidLine))
                f.info.uuid = afterLast(line, QLatin1Char('/'));
            else if (line.startsWith(kBusLine))
                f.info.bus = afterLast(line, QLatin1Char('='));
            else if (line.startsWith(kLabelLine))
                f.info.label = afterLast(line, QLatin1Char('/'));
        }
        if (f.info.uuid.isEmpty()) {
            exclude(e.name, e.mtime);
            continue;
        }
        found.insert(f.info.uuid, f);
    }
    return found;
}

// ---------------------------------------------------------------------------
// the disk list

bool DiskManager::diskAt(int i, UPanInfo* rec) const
{
    QMutexLocker lock(&m_mutex);
    if (i >= m_disks.size())
        return false;
    *rec = m_disks.at(i);
    return true;
}

bool DiskManager::checkKnownDisks(QMap<QString, Found>& found)
{
    bool changed = false;
    for (int i = disks().size() - 1; i >= 0; --i) {
        UPanInfo rec;
        if (!diskAt(i, &rec))
            continue;
        if (!found.contains(rec.uuid)) {
            clearGoneMount(rec.device);
            removeUPanInfo(i);
            changed = true;
            continue;
        }
        found.remove(rec.uuid);
        QString node;
        get_device(rec.uuid, node, DiskByUuid, m_paths);
        if (node == rec.device)
            continue;
        // The old node's mount is dead either way: it must not hold a mount point.
        clearGoneMount(rec.device);
        if (node.isEmpty() || isSystemNode(node)) {
            removeUPanInfo(i);
            changed = true;
        } else {
            rec.device = node;
            rec.mountPath.clear();
            updateUPanInfo(rec);
        }
    }
    return changed;
}

void DiskManager::addNewDisks(const QMap<QString, Found>& found)
{
    for (auto it = found.cbegin(); it != found.cend(); ++it) {
        if (!get_mountDisk(it.key()).uuid.isEmpty())
            continue;
        QString node;
        get_device(it.key(), node, DiskByUuid, m_paths);
        if (node.isEmpty())
            continue;
        // A partition of a system disk (a new one, or one udev wrote anew).
        if (isSystemNode(node)) {
            m_excludedForRun.insert(it.value().entryName);
            continue;
        }
        UPanInfo rec = it.value().info;
        rec.device = node;
        rec.mountPath.clear();
        QMutexLocker lock(&m_mutex);
        m_disks.append(rec);
    }
}

bool DiskManager::mountWaitingDisks()
{
    bool changed = false;
    for (int i = disks().size() - 1; i >= 0; --i) {
        UPanInfo rec;
        if (!diskAt(i, &rec))
            continue;
        if (!rec.mountPath.isEmpty())
            continue;
        const QString point = get_efficientMountPath();
        if (point.isEmpty()) {
            if (!m_noMountPointLogged.contains(rec.uuid)) {
                qWarning().noquote() << "disk watcher: no mount point free for the disk" << rec.uuid << rec.device
                                     << "; it is not mounted";
                m_noMountPointLogged.insert(rec.uuid);
            }
            continue;
        }
        QDir().mkpath(point);
        clear_mount(rec.device);
        if (mountCommand(rec.device, point)) {
            rec.mountPath = point;
            updateUPanInfo(rec);
            m_noMountPointLogged.remove(rec.uuid);
            changed = true;
        } else {
            removeUPanInfo(rec.uuid);
        }
    }
    return changed;
}

QVector<UPanInfo> DiskManager::mountedDisks() const
{
    QVector<UPanInfo> out;
    QMutexLocker lock(&m_mutex);
    for (const UPanInfo& d : m_disks)
        if (!d.mountPath.isEmpty())
            out.append(d);
    return out;
}

QStringList DiskManager::getMountPath() const
{
    QStringList out;
    QMutexLocker lock(&m_mutex);
    for (const UPanInfo& d : m_disks)
        if (!d.mountPath.isEmpty())
            out << d.mountPath;
    return out;
}

QStringList DiskManager::getMountPaths() const
{
    return getMountPath();
}

QVector<UPanInfo> DiskManager::disks() const
{
    QMutexLocker lock(&m_mutex);
    return m_disks;
}

// A point is free when no listed disk uses it and nothing else is mounted on
// it (a mount of someone else's is never covered by a stick).
QString DiskManager::get_efficientMountPath() const
{
    const QStringList used = getMountPaths();
    MountTable table;
    table.read(m_paths.procMounts);
    for (const QString& point : m_paths.mountPoints)
        if (!used.contains(point) && !table.isTarget(point))
            return point;
    return QString();
}

void DiskManager::updateUPanInfo(const UPanInfo& info)
{
    QMutexLocker lock(&m_mutex);
    bool seen = false;
    for (UPanInfo& d : m_disks) {
        if (d.uuid == info.uuid) {
            d.device = info.device;
            d.bus = info.bus;
            d.mountPath = info.mountPath;
            seen = true;
        }
    }
    if (!seen)
        m_disks.append(info);
}

void DiskManager::removeUPanInfo(int index)
{
    QMutexLocker lock(&m_mutex);
    if (index >= 0 && index < m_disks.size())
        m_disks.remove(index);
}

void DiskManager::removeUPanInfo(const QString& uuid)
{
    QMutexLocker lock(&m_mutex);
    for (int i = m_disks.size() - 1; i >= 0; --i)
        if (m_disks.at(i).uuid == uuid)
            m_disks.remove(i);
}

UPanInfo DiskManager::get_mountDisk(const QString& uuid) const
{
    QMutexLocker lock(&m_mutex);
    for (int i = m_disks.size() - 1; i >= 0; --i)
        if (m_disks.at(i).uuid == uuid)
            return m_disks.at(i);
    return UPanInfo();
}

// ---------------------------------------------------------------------------
// commands

void DiskManager::clear_mount(const QString& target)
{
    if (target.isEmpty())
        return;
    MountTable table;
    if (!table.read(m_paths.procMounts))
        return;
    const QStringList points = table.targetsMatching(target);
    if (points.isEmpty())
        return;
    qInfo().noquote() << "clear_mount" << target;
    for (const QString& point : points) {
        const CommandResult r = CommandRunner::instance()->run(QStringLiteral("umount"), {point}, kUmountWaitMs);
        qDebug() << "umount" << point << r.finished << r.exitCode;
    }
    qInfo().noquote() << "end clear_mount";
}

void DiskManager::clearGoneMount(const QString& device)
{
    clear_mount(device);
    MountTable table;
    if (!table.read(m_paths.procMounts))
        return;
    // A file still open on a pulled disk (a copy half written) keeps its mount
    // busy, and a plain umount gives up: the mount of a device that is gone
    // would stay until the next boot. Detached lazily, it leaves the mount
    // point at once and the kernel lets go once the last file is closed.
    for (const QString& point : table.targetsMatching(device)) {
        const CommandResult r =
            CommandRunner::instance()->run(QStringLiteral("umount"), {QStringLiteral("-l"), point}, kMountWaitMs);
        qInfo().noquote() << "umount -l" << point << "of the gone device" << device << "exit code" << r.exitCode;
    }
}

bool DiskManager::mountCommand(const QString& device, const QString& mountPoint)
{
    const CommandResult r = CommandRunner::instance()->run(
        QStringLiteral("mount"), {QStringLiteral("-o"), kMountOptions, device, mountPoint}, kMountWaitMs);
    qInfo().noquote() << "mount" << device << mountPoint << "finished:" << (r.finished ? "true" : "false");
    if (!r.finished)
        return false;
    // Judged by the mount table, not by the exit code; a FUSE mount may take a moment to show.
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        MountTable table;
        if (!table.read(m_paths.procMounts))
            return false;
        if (table.isMountedAt(device, mountPoint))
            return true;
        if (waited.elapsed() >= kMountSettleMs)
            break;
        QThread::msleep(50);
    }
    qInfo().noquote() << "mount table does not show" << device << "on" << mountPoint;
    return false;
}

bool DiskManager::umountCommand(const QString& mountPoint)
{
    const CommandResult r = CommandRunner::instance()->run(QStringLiteral("umount"), {mountPoint}, kMountWaitMs);
    qInfo().noquote() << "umount" << mountPoint << "finished:" << (r.finished ? "true" : "false");
    return r.finished;
}
