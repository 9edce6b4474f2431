#pragma once
// File operations on folders the program does not trust (a USB disk anyone may
// have prepared) and on the alarm-image folders: no shell, no following of
// symbolic links, no leaving the file system the operation started on.

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <QVector>

#include <sys/types.h>

namespace DiskFiles {

enum class PathState {
    Ok,      // every part is a real folder (made where missing)
    Symlink, // a part is a symbolic link: nothing below it was touched
    NotDir,  // a part is something other than a folder
    Error    // a folder could not be made or examined (errno kept)
};

// Makes base/parts[0]/parts[1]/... one part at a time below the existing
// folder `base`, never following a link. `created` (optional) tells whether
// the last part was made by this call.
PathState makeFolders(const QString& base, const QStringList& parts, bool* created = nullptr);

// Whether path (not following a link at its end) is a symbolic link.
bool isSymlink(const QString& path);

// Removes one entry: a link or file by its name alone, a folder with
// everything below it, staying on the folder's own file system (what is
// mounted below it is left alone). True when the entry is gone.
bool removeEntry(const QString& path);

// The names of the sub-folders of a folder (links to folders included, as a
// folder listing shows them), sorted by name; "." and ".." left out.
QStringList subFolders(const QString& dir);

// Writes the bytes to the file, refusing a link in its place; replaces an
// existing file's contents. False on any failure (errno kept).
bool writeFileNoFollow(const QString& path, const QByteArray& bytes);

// One "*.jpg" entry (any case) of a folder with its modification time.
struct JpegEntry
{
    qint64 mtimeNs;
    QByteArray name;
};
// The folder's "*.jpg" entries (files, folders, anything), oldest first.
QVector<JpegEntry> jpegsOldestFirst(const QString& dir);
// Makes room for one more file: when the folder holds `limit` or more
// "*.jpg" entries, deletes the oldest so that limit - 1 remain. Failures are
// ignored. Returns the number deleted. A limit below 1 deletes nothing.
int pruneJpegs(const QString& dir, int limit);

// Bytes free for an ordinary user on the file system of path; -1 unknown.
qint64 freeBytes(const QString& path);

} // namespace DiskFiles
