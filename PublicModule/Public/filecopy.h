#pragma once
// Copies of files and folder trees made in-process, each one checked: a copy
// is good only when every byte of the source arrived (the target's size equals
// the source's). Used wherever the monitor keeps or hands over data it must
// not lose: parameter-group backups and restores, update packages, system
// files and data exports to USB disks.
//
// Nothing here writes through a symbolic link: a target (file or folder) that
// already exists as a link is refused, and links inside a source tree are left
// out (a USB disk's file system cannot hold them, and following one could copy
// or expose a file outside the tree).
//
// Every function may run on any thread; none keeps state.

#include <QString>
#include <QStringList>

namespace FileCopy {

// What a tree copy did.
struct TreeResult
{
    int files = 0;            // regular files copied and checked
    qint64 bytes = 0;         // their bytes
    QStringList copied;       // the source paths of those files
    QStringList skipped;      // links and special files of the source, left out
    QString error;            // the first failure, empty when none
    bool ok() const { return error.isEmpty(); }
};

// Copies one regular file over `to` (created or truncated). False, with the
// reason, when the source is no regular file, the target is a link, a write
// failed (a full disk) or the target's size differs from the source's. A
// failed copy leaves no partial target behind.
bool copyFile(const QString& from, const QString& to, QString* error = nullptr);

// The same through a hidden temporary file beside `to`, flushed to disk and
// then renamed over `to`: `to` is either its old self or the whole new copy,
// also after a power cut.
bool copyFileAtomic(const QString& from, const QString& to, QString* error = nullptr);

// Creates the folder `to` when missing (its parent must exist and must not be
// reached through a link made here) and copies the tree of `from` into it.
// Goes on after a failed file (so that everything that can be saved is), and
// reports the first failure in result->error.
bool copyTree(const QString& from, const QString& to, TreeResult* result);

// Creates the folders of `relative` (separated by "/") inside `base`, one by
// one; false when one of them exists as a link or as a file, or cannot be made.
bool makePathUnder(const QString& base, const QString& relative, QString* error = nullptr);

// Removes a file, a link (as a link, never what it points to) or a folder
// with everything in it. True when nothing is left at the path.
bool removePath(const QString& path);

// Writes everything cached for the file system holding `path` to its disk.
// False when that failed (for example a disk pulled during the write-out).
bool syncFileSystem(const QString& path);

// Whether the path itself is a symbolic link (dangling ones included).
bool isLink(const QString& path);

} // namespace FileCopy
