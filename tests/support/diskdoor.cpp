#include "diskdoor.h"

#include "atomicfile.h"
#include "atomicfiledoor.h"

#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>

#include <sqlite3.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <vector>

#include <sys/syscall.h>
#include <unistd.h>

namespace DiskDoor {

struct Rule
{
    enum class Way { Hold, Refuse };
    QString part;
    Way way = Way::Hold;
    Meets meets = Meets::Everything;
    int error = 0;
    bool open = false;
    int met = 0;
};

namespace {

std::mutex g_mutex;
std::condition_variable g_changed;
std::vector<std::shared_ptr<Rule>> g_rules;
// Rules that meet the bytes: while there is none, a write(2) only reads this.
std::atomic<int> g_byteRules{0};
// Set on a thread whose writes pass every door (the power cut's copy).
thread_local bool t_passing = false;

void add(const std::shared_ptr<Rule>& rule)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    g_rules.push_back(rule);
    if (rule->meets == Meets::Bytes)
        ++g_byteRules;
}

void remove(const std::shared_ptr<Rule>& rule)
{
    std::lock_guard<std::mutex> lock(g_mutex);
    rule->open = true;
    const auto gone = std::remove(g_rules.begin(), g_rules.end(), rule);
    if (gone != g_rules.end() && rule->meets == Meets::Bytes)
        --g_byteRules;
    g_rules.erase(gone, g_rules.end());
    g_changed.notify_all();
}

// What asks the door: a write at the atomic write's door or SQLite's, a
// sync of SQLite's, or the bytes of a write(2).
enum class Asked { Write, Sync, Bytes };

bool meets(Meets rule, Asked asked)
{
    switch (rule) {
    case Meets::Everything:
        return asked != Asked::Bytes;
    case Meets::Syncs:
        return asked == Asked::Sync;
    case Meets::Bytes:
        return asked == Asked::Bytes;
    }
    return false;
}

// 0 once the write may go (after a hold, once it is let go), else the errno
// it is refused with. The newest rule that names the file decides.
int meet(const QString& path, Asked asked = Asked::Write)
{
    const QString name = QFileInfo(path).fileName();
    std::unique_lock<std::mutex> lock(g_mutex);
    for (auto it = g_rules.rbegin(); it != g_rules.rend(); ++it) {
        const std::shared_ptr<Rule> rule = *it;
        if (!name.contains(rule->part) || !meets(rule->meets, asked))
            continue;
        ++rule->met;
        g_changed.notify_all();
        if (rule->way == Rule::Way::Refuse)
            return rule->error;
        g_changed.wait(lock, [&rule] { return rule->open; });
        return 0;
    }
    return 0;
}

// ---- SQLite's file layer, wrapped

sqlite3_vfs* g_real = nullptr;
sqlite3_vfs g_vfs;

struct DoorFile
{
    sqlite3_file base;
    sqlite3_file* real;
    char name[1024];
};

DoorFile* door(sqlite3_file* f)
{
    return reinterpret_cast<DoorFile*>(f);
}
const sqlite3_io_methods* realMethods(sqlite3_file* f)
{
    return door(f)->real->pMethods;
}

int sqliteError(int error)
{
    return error == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_WRITE;
}

int doorClose(sqlite3_file* f)
{
    return realMethods(f)->xClose(door(f)->real);
}
int doorRead(sqlite3_file* f, void* buffer, int amount, sqlite3_int64 offset)
{
    return realMethods(f)->xRead(door(f)->real, buffer, amount, offset);
}
int doorWrite(sqlite3_file* f, const void* buffer, int amount, sqlite3_int64 offset)
{
    if (const int refused = meet(QString::fromUtf8(door(f)->name)))
        return sqliteError(refused);
    return realMethods(f)->xWrite(door(f)->real, buffer, amount, offset);
}
int doorTruncate(sqlite3_file* f, sqlite3_int64 size)
{
    if (const int refused = meet(QString::fromUtf8(door(f)->name)))
        return refused == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_TRUNCATE;
    return realMethods(f)->xTruncate(door(f)->real, size);
}
int doorSync(sqlite3_file* f, int flags)
{
    if (const int refused = meet(QString::fromUtf8(door(f)->name), Asked::Sync))
        return refused == ENOSPC ? SQLITE_FULL : SQLITE_IOERR_FSYNC;
    return realMethods(f)->xSync(door(f)->real, flags);
}
int doorFileSize(sqlite3_file* f, sqlite3_int64* size)
{
    return realMethods(f)->xFileSize(door(f)->real, size);
}
int doorLock(sqlite3_file* f, int level)
{
    return realMethods(f)->xLock(door(f)->real, level);
}
int doorUnlock(sqlite3_file* f, int level)
{
    return realMethods(f)->xUnlock(door(f)->real, level);
}
int doorCheckReservedLock(sqlite3_file* f, int* out)
{
    return realMethods(f)->xCheckReservedLock(door(f)->real, out);
}
int doorFileControl(sqlite3_file* f, int op, void* arg)
{
    return realMethods(f)->xFileControl(door(f)->real, op, arg);
}
int doorSectorSize(sqlite3_file* f)
{
    return realMethods(f)->xSectorSize(door(f)->real);
}
int doorDeviceCharacteristics(sqlite3_file* f)
{
    return realMethods(f)->xDeviceCharacteristics(door(f)->real);
}
int doorShmMap(sqlite3_file* f, int page, int size, int extend, void volatile** out)
{
    return realMethods(f)->iVersion >= 2 ? realMethods(f)->xShmMap(door(f)->real, page, size, extend, out)
                                         : SQLITE_IOERR_SHMMAP;
}
int doorShmLock(sqlite3_file* f, int offset, int n, int flags)
{
    return realMethods(f)->iVersion >= 2 ? realMethods(f)->xShmLock(door(f)->real, offset, n, flags)
                                         : SQLITE_IOERR_SHMLOCK;
}
void doorShmBarrier(sqlite3_file* f)
{
    if (realMethods(f)->iVersion >= 2)
        realMethods(f)->xShmBarrier(door(f)->real);
}
int doorShmUnmap(sqlite3_file* f, int deleteFlag)
{
    return realMethods(f)->iVersion >= 2 ? realMethods(f)->xShmUnmap(door(f)->real, deleteFlag) : SQLITE_OK;
}
// No memory-mapped reads: every page comes through xRead.
int doorFetch(sqlite3_file*, sqlite3_int64, int, void** pp)
{
    *pp = nullptr;
    return SQLITE_OK;
}
int doorUnfetch(sqlite3_file*, sqlite3_int64, void*)
{
    return SQLITE_OK;
}

const sqlite3_io_methods g_methods = {
    3,           doorClose,        doorRead,          doorWrite,     doorTruncate,
    doorSync,    doorFileSize,     doorLock,          doorUnlock,    doorCheckReservedLock,
    doorFileControl, doorSectorSize, doorDeviceCharacteristics, doorShmMap, doorShmLock,
    doorShmBarrier, doorShmUnmap,  doorFetch,         doorUnfetch,
};

int doorOpen(sqlite3_vfs*, sqlite3_filename name, sqlite3_file* f, int flags, int* outFlags)
{
    DoorFile* d = door(f);
    d->real = reinterpret_cast<sqlite3_file*>(reinterpret_cast<char*>(f) + sizeof(DoorFile));
    d->name[0] = '\0';
    if (name)
        std::strncat(d->name, name, sizeof d->name - 1);
    d->real->pMethods = nullptr;
    const int rc = g_real->xOpen(g_real, name, d->real, flags, outFlags);
    // SQLite closes a file whose methods are set, even when its open failed.
    d->base.pMethods = d->real->pMethods ? &g_methods : nullptr;
    return rc;
}
int doorDelete(sqlite3_vfs*, const char* name, int syncDir)
{
    return g_real->xDelete(g_real, name, syncDir);
}
int doorAccess(sqlite3_vfs*, const char* name, int flags, int* out)
{
    return g_real->xAccess(g_real, name, flags, out);
}
int doorFullPathname(sqlite3_vfs*, const char* name, int size, char* out)
{
    return g_real->xFullPathname(g_real, name, size, out);
}
void* doorDlOpen(sqlite3_vfs*, const char* name)
{
    return g_real->xDlOpen(g_real, name);
}
void doorDlError(sqlite3_vfs*, int size, char* out)
{
    g_real->xDlError(g_real, size, out);
}
void (*doorDlSym(sqlite3_vfs*, void* handle, const char* symbol))(void)
{
    return g_real->xDlSym(g_real, handle, symbol);
}
void doorDlClose(sqlite3_vfs*, void* handle)
{
    g_real->xDlClose(g_real, handle);
}
int doorRandomness(sqlite3_vfs*, int size, char* out)
{
    return g_real->xRandomness(g_real, size, out);
}
int doorSleep(sqlite3_vfs*, int us)
{
    return g_real->xSleep(g_real, us);
}
int doorCurrentTime(sqlite3_vfs*, double* out)
{
    return g_real->xCurrentTime(g_real, out);
}
int doorGetLastError(sqlite3_vfs*, int size, char* out)
{
    return g_real->xGetLastError ? g_real->xGetLastError(g_real, size, out) : 0;
}
int doorCurrentTimeInt64(sqlite3_vfs*, sqlite3_int64* out)
{
    return g_real->xCurrentTimeInt64(g_real, out);
}

void installSqlite()
{
    g_real = sqlite3_vfs_find(nullptr);
    if (!g_real)
        qFatal("DiskDoor: SQLite has no file layer to wrap");
    std::memset(&g_vfs, 0, sizeof g_vfs);
    g_vfs.iVersion = 2;
    g_vfs.szOsFile = int(sizeof(DoorFile)) + g_real->szOsFile;
    g_vfs.mxPathname = g_real->mxPathname;
    g_vfs.zName = "diskdoor";
    g_vfs.xOpen = doorOpen;
    g_vfs.xDelete = doorDelete;
    g_vfs.xAccess = doorAccess;
    g_vfs.xFullPathname = doorFullPathname;
    g_vfs.xDlOpen = doorDlOpen;
    g_vfs.xDlError = doorDlError;
    g_vfs.xDlSym = doorDlSym;
    g_vfs.xDlClose = doorDlClose;
    g_vfs.xRandomness = doorRandomness;
    g_vfs.xSleep = doorSleep;
    g_vfs.xCurrentTime = doorCurrentTime;
    g_vfs.xGetLastError = doorGetLastError;
    g_vfs.xCurrentTimeInt64 = doorCurrentTimeInt64;
    if (sqlite3_vfs_register(&g_vfs, 1) != SQLITE_OK)
        qFatal("DiskDoor: SQLite took no wrapper of its file layer");
}

// The bytes of a write into the open file `fd`: 0 once they may go, else
// the errno they are refused with.
int meetBytes(int fd)
{
    char link[64];
    std::snprintf(link, sizeof link, "/proc/self/fd/%d", fd);
    char target[4096];
    const ssize_t n = ::readlink(link, target, sizeof target - 1);
    if (n <= 0)
        return 0;
    return meet(QString::fromLocal8Bit(target, int(n)), Asked::Bytes);
}

} // namespace

static_assert(sizeof(DoorFile) % 8 == 0, "the wrapped file follows the door's own part, aligned");

void install()
{
    static std::once_flag once;
    std::call_once(once, [] {
        installSqlite();
        AtomicFile::setDoor([](const QString& path) { return meet(path); });
    });
}

Hold::Hold(const QString& part, Meets meets) : m_rule(std::make_shared<Rule>())
{
    m_rule->part = part;
    m_rule->meets = meets;
    add(m_rule);
}
Hold::~Hold()
{
    remove(m_rule);
}
bool Hold::waitEntered(int ms)
{
    std::unique_lock<std::mutex> lock(g_mutex);
    return g_changed.wait_for(lock, std::chrono::milliseconds(ms), [this] { return m_rule->met > 0; });
}
int Hold::entered() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_rule->met;
}
void Hold::letGo()
{
    remove(m_rule);
}

Refuse::Refuse(const QString& part, int error, Meets meets) : m_rule(std::make_shared<Rule>())
{
    m_rule->part = part;
    m_rule->way = Rule::Way::Refuse;
    m_rule->meets = meets;
    m_rule->error = error;
    add(m_rule);
}
Refuse::~Refuse()
{
    remove(m_rule);
}
int Refuse::refused() const
{
    std::lock_guard<std::mutex> lock(g_mutex);
    return m_rule->met;
}

bool cut(const QString& folder, const QString& into, QString* error)
{
    struct Passing
    {
        Passing() { t_passing = true; }
        ~Passing() { t_passing = false; }
    } passing;
    const QDir from(folder);
    if (!QDir().mkpath(into)) {
        if (error)
            *error = into + QStringLiteral(": not made");
        return false;
    }
    QDirIterator it(folder, QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                    QDirIterator::Subdirectories);
    while (it.hasNext()) {
        it.next();
        const QFileInfo info = it.fileInfo();
        const QString target = into + QLatin1Char('/') + from.relativeFilePath(info.filePath());
        bool ok = true;
        if (info.isSymLink()) {
            ok = QFile::link(info.symLinkTarget(), target);
        } else if (info.isDir()) {
            ok = QDir().mkpath(target);
        } else {
            QByteArray bytes;
            ok = AtomicFile::read(info.filePath(), &bytes, error) == AtomicFile::ReadState::Read;
            QFile out(target);
            ok = ok && out.open(QIODevice::WriteOnly) && out.write(bytes) == bytes.size();
            ok = ok && out.setPermissions(info.permissions());
        }
        if (!ok) {
            if (error && error->isEmpty())
                *error = info.filePath() + QStringLiteral(": not copied");
            return false;
        }
    }
    return true;
}

} // namespace DiskDoor

// Every write(2) of the process comes here first (this definition stands
// before the C library's): the bytes meet the rules that meet them, then go
// to the kernel as the C library would send them.
extern "C" ssize_t write(int fd, const void* buffer, size_t size)
{
    if (DiskDoor::g_byteRules.load(std::memory_order_acquire) > 0 && !DiskDoor::t_passing) {
        if (const int refused = DiskDoor::meetBytes(fd)) {
            errno = refused;
            return -1;
        }
    }
    return ssize_t(::syscall(SYS_write, fd, buffer, size));
}
