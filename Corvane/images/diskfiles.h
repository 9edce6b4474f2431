#pragma once
// File operations on folders the program does not trust (a USB disk anyone may
// have prepared) and on the alarm-image folders: no shell, no following of
// symbolic links, no leaving the file system the operation started on.

#include <QByteArray>
#include <QHash>
#include <QSet>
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

// pruneJpegs for a writer that adds one file at a time to big folders: per
// folder it keeps the count and the oldest entries, and lists the folder
// again only when the folder changed behind its back (its own time stamp or
// inode differ from what the last own change left), when the kept entries
// run out, or when a new file is not the newest (the clock went back).
// One thread only.
class JpegPruner
{
public:
    // As pruneJpegs; returns the number deleted.
    int prune(const QString& dir, int limit);
    // The writer put `fileName` into `dir` (existed: a file of that name was
    // there before and is now replaced).
    void noteWritten(const QString& dir, const QString& fileName, bool existed);
    // Forgets what it knows of every folder.
    void clear() { m_folders.clear(); }

    static constexpr int kKept = 512;

private:
    struct Folder
    {
        bool valid = false;
        qint64 dirMtimeNs = 0;
        quint64 dirInode = 0;
        int count = 0;
        QVector<JpegEntry> oldest; // the oldest entries, oldest first
        int next = 0;              // first of `oldest` still present
    };
    bool relist(const QString& dir, Folder& f);
    void stampFolder(const QString& dir, Folder& f);
    // Logs an entry that cannot be deleted, once per path.
    void tellStuck(const QString& dir, const QByteArray& name, int err);
    QHash<QString, Folder> m_folders;
    QSet<QString> m_stuckTold;
};

// Bytes free for an ordinary user on the file system of path; -1 unknown.
qint64 freeBytes(const QString& path);

} // namespace DiskFiles
