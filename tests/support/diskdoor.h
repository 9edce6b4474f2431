#pragma once
// The tests' hand on the program's doors to the disk: every file written
// through the one atomic write (atomicfile.h) and every write, sync and
// truncation that SQLite makes on a database or its journal (a wrapper of
// SQLite's file layer, the default for every connection opened after
// install()). A write whose file name contains a rule's part is held until
// the test lets it go, or refused as a full disk or a failing device
// refuses it; every other write goes through as it would. One door for all
// writers, so that a test holds or fails a write without knowing which
// thread makes it.
//
// A rule may also meet the bytes themselves: every write(2) of the process
// into an open file whose name contains the part, whoever makes it (the
// atomic write into its temporary file, a file Qt writes). Such a rule
// holds or refuses a write in its middle, once its file is open (and, where
// the opening emptied it, empty), as a disk that stalls or fills up under a
// write does.
//
// A power cut is stood in for by a copy of the files as they stand on the
// disk at the chosen moment (cut): what the doors let through was synced
// there (the atomic write syncs before its rename, SQLite syncs its journal
// before the database), and what they hold has not begun.

#include <QString>

#include <cerrno>
#include <memory>

namespace DiskDoor {

// Puts both doors in place for the process (again: nothing more). Before
// the first database connection that is to go through it is opened.
void install();

struct Rule;

// What of a file's writing a rule meets: every write, sync and truncation
// at the doors, or only SQLite's syncs (a commit's first step is the sync
// of its journal, after every statement of the transaction), or only the
// bytes, in the middle of the write (see above).
enum class Meets { Everything, Syncs, Bytes };

// Writes to files whose name contains `part` wait at the door from now on
// until letGo() or the end of the object.
class Hold
{
public:
    explicit Hold(const QString& part, Meets meets = Meets::Everything);
    ~Hold();
    Hold(const Hold&) = delete;
    Hold& operator=(const Hold&) = delete;

    // Whether a write came to the door within ms.
    bool waitEntered(int ms);
    // How many writes came to the door.
    int entered() const;
    // Lets the held writes, and those that come later, through.
    void letGo();

private:
    std::shared_ptr<Rule> m_rule;
};

// Writes to files whose name contains `part` are refused from now on, as a
// disk refuses them with `error` (ENOSPC: a full disk; EIO: a failing one),
// until the end of the object.
class Refuse
{
public:
    explicit Refuse(const QString& part, int error = ENOSPC, Meets meets = Meets::Everything);
    ~Refuse();
    Refuse(const Refuse&) = delete;
    Refuse& operator=(const Refuse&) = delete;

    // How many writes were refused.
    int refused() const;

private:
    std::shared_ptr<Rule> m_rule;
};

// The power cut: the files and folders under `folder` as they stand on the
// disk now, copied into `into` (made; links kept as links; its own writes
// pass every door). False, with the reason, when a file could not be copied.
bool cut(const QString& folder, const QString& into, QString* error = nullptr);

} // namespace DiskDoor
