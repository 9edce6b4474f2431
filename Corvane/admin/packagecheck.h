#pragma once
// A downloaded package read through to its end before it may take the place
// of the staged one: its first bytes say little (an error page can follow
// gzip's two bytes, a server that closes early without naming a size leaves
// a stream without its end). A gzip stream is inflated member by member to
// its end, each member's CRC-32 and length trailer matching what came out of
// it and nothing but another member after it; a tar listing is read header
// by header (each header's checksum, each member's data blocks) up to its
// end-of-archive blocks. A RAR package is not read (there is no reader here).
//
// check() reads the file from the disk, as it will be applied; a package of a
// gigabyte takes seconds: call it on a worker, never on the GUI thread.

#include "packagedownload.h"

#include <QString>

#include <atomic>

class PackageCheck
{
public:
    enum class Verdict {
        Whole,
        Cut,         // the stream or the listing ends before its end
        Damaged,     // what is there is not the format
        Unreadable,  // the file could not be read
        Stopped      // stop was set before the reading ended
    };

    struct Result
    {
        Verdict verdict = Verdict::Whole;
        // The format whose reading failed: "gzip" or "tar".
        QString format;
        // What was wrong, for the log.
        QString detail;
        bool whole() const { return verdict == Verdict::Whole; }
    };

    // Reads the file at path as the kind says; stop, when given, is looked
    // at between pieces of the file.
    static Result check(const QString& path, PackageKind kind, const std::atomic<bool>* stop = nullptr);
};
