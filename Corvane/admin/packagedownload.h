#pragma once
// The transfer of one update package from the version server into a file,
// checked on the way: only a "200 OK" answer is taken (a redirect, an error
// page or any other status is no package), its length and what arrives stay
// within the size limit, within the free room of the file's disk (checked
// before and during the transfer) and equal to the size the listing gave,
// the body begins with the bytes of the package kind its name announces, and
// the file is on the disk when it returns. The body streams through a small
// buffer into the file, so memory stays flat whatever the server sends.
//
// fetch() blocks its caller and runs its own event loop: call it on a worker
// thread, never on the GUI thread.

#include <QString>
#include <QUrl>

class QFile;

// The kind of package a name announces by its ending.
enum class PackageKind { None, Gzip, Tar, Rar };

class PackageDownload
{
public:
    enum class Failure {
        None,
        NoAnswer,        // no whole answer within the wait
        Network,         // the connection failed or stalled
        NotAPackage,     // a status other than 200
        TooLarge,        // more than the size limit, announced or sent
        NoRoom,          // the disk has no room for it
        WrongKind,       // the leading bytes are not those of the kind
        Incomplete,      // fewer or more bytes than announced
        NotAsListed,     // another size than the listing gave
        WriteFailed      // the file could not be written or synced
    };

    struct Limits
    {
        // The size the listing gave; negative when it gave none.
        qint64 listedSize = -1;
        qint64 maxBytes = 0;
        // Room left free on the file's disk for the running program.
        qint64 keepFreeBytes = 0;
        // Without data this long the transfer ends (Qt's transfer time-out).
        int transferTimeoutMs = 3000;
        // The whole answer's bound.
        int waitMs = 30000;
    };

    struct Outcome
    {
        Failure failure = Failure::None;
        int status = 0;
        qint64 received = 0;
        // What went wrong, for the log.
        QString detail;
        bool ok() const { return failure == Failure::None; }
    };

    // ".tar.gz" and ".gz" gzip, ".tar" tar, ".rar" RAR; None for other names.
    static PackageKind kindOf(const QString& name);
    // How many leading bytes decide the kind.
    static int leadingBytes(PackageKind kind);
    // Whether the first leadingBytes(kind) bytes of head are the kind's.
    static bool isKind(PackageKind kind, const QByteArray& head);

    // Downloads url into file (open for writing, empty); see the head.
    static Outcome fetch(const QUrl& url, PackageKind kind, const Limits& limits, QFile* file);
};
