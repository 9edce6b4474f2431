#pragma once
// The one way to write a file that a power cut must not lose (counters and
// their journal, statistics, settings side files, templates, masks, account
// pictures, network and platform JSON): the bytes go into a temporary file
// beside the target, every write is checked, the file is synced, closed and
// renamed over the target, and then the folder is synced.
//
// Qt's buffered QSaveFile is not used for such files: when its buffer cannot
// be written out at the end (a full disk), commit() still answers true and
// renames an empty file over the target.
//
// A failure (a full disk, no inode left, a read-only or missing folder, a
// folder standing at the target, a failing device) is answered with false
// and the reason; the caller logs it. Until the rename the target is exactly
// as it was and no temporary file is left. Only a folder that cannot be
// synced after the rename leaves the new file in place, and is reported all
// the same: it may not survive a power cut.
//
// A target that is a symbolic link is written through: the file it points
// to is replaced and the link stays.
//
// Such a file is read back by `read`: the bytes straight into memory, so that
// a read writes nothing anywhere (on a full disk, or one whose temp folder is
// full, it still reads), and a file that is there but cannot be read is told
// apart from one that is missing.
//
// Every function may run on any thread; none keeps state.

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <functional>

namespace AtomicFile {

// Who may read the file written.
enum class Access {
    Kept,      // the replaced file's mode; a new file 0666 less the umask
    OwnerOnly, // 0600 from the first byte on (passwords and their hashes)
};

// Replaces the file at `path` with `bytes`. The folder must exist.
bool write(const QString& path, const QByteArray& bytes, QString* error = nullptr, Access access = Access::Kept);

// Fills the open temporary file (its descriptor) with the new content; false,
// with the reason, when that failed.
using Fill = std::function<bool(int fd, QString* error)>;
// The mode of a new file that no other mode is asked for: 0666 less the umask.
constexpr int kDefaultMode = -1;
// The same for content that is not in memory (a copy of another file): the
// temporary file gets `mode`, `fill` writes into it, then it is synced and
// renamed over `path` as above. `path` is taken as it is (no link followed).
bool replace(const QString& path, int mode, const Fill& fill, QString* error = nullptr);

// Writes all `size` bytes to the descriptor, however many calls it takes;
// false with errno's reason (ENOSPC for a write that took nothing) otherwise.
bool writeAll(int fd, const char* data, qint64 size, QString* error = nullptr);

// What a read found.
enum class ReadState {
    Read,       // the bytes are the file's whole content
    Missing,    // no file (nor folder, nor link to one) at the path
    Unreadable, // something is there but could not be read whole
};

// The whole content of the file at `path` into `bytes` (left empty unless
// Read); for Unreadable the reason in `error`.
ReadState read(const QString& path, QByteArray* bytes, QString* error = nullptr);

// Makes the folder and the folders above it that are missing; a folder that
// is there already is only looked at (making it again waits for a disk that
// stalls, as every write does). False when it is not a folder afterwards.
bool makeFolder(const QString& path);

// Makes what is written to the file, or the names in the folder, durable.
bool syncFile(const QString& path);
bool syncFolder(const QString& path);

// A write cut short by a power cut leaves its temporary file beside the
// target (".<name>.part" and eight hexadecimal digits), which nothing else
// removes. Removes those in the folder (plain files of exactly that name,
// nothing else) and answers the names removed. Only where no write of the
// program's own can be on its way into the folder (at a start).
QStringList removeLeftovers(const QString& folder);

// A file that was read but is not whole is kept for the supplier, not
// written over: renamed to "<path>.damaged-<yyyyMMdd-hhmmss>" beside it (a
// "-<n>" added where that name is taken), the folder synced. The new name,
// or empty with the reason when it could not be renamed.
QString setAsideDamaged(const QString& path, QString* error = nullptr);

} // namespace AtomicFile
