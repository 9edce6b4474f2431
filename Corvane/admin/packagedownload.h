#pragma once
// The transfer of one update package from the version server into a file,
// checked on the way: only a "200 OK" answer is taken (a redirect, an error
// page or any other status is no package), its length and what arrives stay
// within the size limit, within the free room of the file's disk (checked
// before and during the transfer) and equal to the size the listing gave,
// the body begins with the bytes of the package kind its name announces, and
// the file is on the disk when it returns, and the whole file, read back,
// is the package its name announces (PackageCheck). The body streams through
// a small buffer into the file, so memory stays flat whatever the server
// sends.
//
// fetch() blocks its caller and runs its own event loop: call it on a worker
// thread, never on the GUI thread.

#include <QString>
#include <QUrl>

#include <atomic>
#include <functional>

class QFile;

// The kind of package a name announces by its ending.
enum class PackageKind { None, Gzip, TarGzip, Tar, Rar };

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
        Damaged,         // read through, the file is not of its format
        Incomplete,      // fewer or more bytes than announced, or the
                         // format's end missing
        NotAsListed,     // another size than the listing gave
        SizeUnknown,     // a package that cannot be read through came
                         // without any size to judge it by
        WriteFailed,     // the file could not be written, synced or read back
        Stopped          // the caller asked for the stop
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
        // The format whose reading failed (Damaged, Incomplete): "gzip" or "tar".
        QString format;
        // What went wrong, for the log.
        QString detail;
        bool ok() const { return failure == Failure::None; }
    };

    // ".tar.gz" a gzip of a tar, ".gz" gzip, ".tar" tar, ".rar" RAR; None
    // for other names.
    static PackageKind kindOf(const QString& name);
    // How many leading bytes decide the kind.
    static int leadingBytes(PackageKind kind);
    // Whether the first leadingBytes(kind) bytes of head are the kind's.
    static bool isKind(PackageKind kind, const QByteArray& head);

    // Downloads url into file (open for writing, empty); see the head. stop,
    // when given, is looked at while the transfer and the check run: once it
    // is set, fetch() ends within a fraction of a second with Stopped.
    // checking, when given, is called on fetch()'s thread once the whole body
    // is in and the file's read-through begins.
    static Outcome fetch(const QUrl& url, PackageKind kind, const Limits& limits, QFile* file,
                         const std::atomic<bool>* stop = nullptr, const std::function<void()>& checking = {});
};
