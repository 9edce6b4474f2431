#pragma once
// What a failed statement's SQLite result code says, for every store on the
// device's databases: the driver may report an extended code, whose low byte
// is the primary one.

#include <QSqlError>
#include <QString>

namespace SqliteCode {

enum : int { Error = 1, Busy = 5, Locked = 6, Corrupt = 11, Mismatch = 20, Format = 24, NotADb = 26 };

// The primary result code; 0 with *ok false when the error carries none.
inline int primary(const QSqlError& error, bool* ok = nullptr)
{
    bool parsed = false;
    const int code = error.nativeErrorCode().toInt(&parsed) & 0xff;
    if (ok)
        *ok = parsed;
    return parsed ? code : 0;
}

// Another connection holds the file: worth another try.
inline bool fileBusy(const QSqlError& error)
{
    const int code = primary(error);
    return code == Busy || code == Locked;
}

} // namespace SqliteCode
