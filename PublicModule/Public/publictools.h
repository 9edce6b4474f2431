#pragma once
// Shared time stamps, short identifiers and the device identifier.
// Used from every thread; nothing here keeps state apart from gDeviceID.

#include <QString>
#include <QtGlobal>

// The device identifier, set once at start-up from getlocal_deviceid() and
// read-only afterwards (HTTP replies, platform reports).
extern QString gDeviceID;

// Milliseconds since 1970-01-01 00:00 UTC.
qint64 gettimeofday_ms();
// 10-ms ticks since the epoch modulo 1 000 000 000 (liveness stamps).
int curtime_qint64_2_int();
// The tick stamp of a given millisecond time stamp.
int msecs_2_tick(qint64 msecs);

// Mode 1: 8 lower-case hex digits of a new UUID; any other mode:
// "SC_#<8 hex digits>_#yyyyMMdd_hhmmsszzz" (local time).
QString new_uuid(int mode);

// The device identifier: the last "Serial" of the cpuinfo file, else the UUID
// of the last ext4 file system blkid lists, else the current time in ms;
// ";" removed and only the part after the last "-" kept.
QString getlocal_deviceid(const QString& cpuinfoPath = QStringLiteral("/proc/cpuinfo"));
// The UUID of the last ext4 file system that blkid lists, or empty.
QString found_diskuuid_by_blkid();

// Parsers behind the two functions above; they take the text so that
// fixtures can feed them.
// The value of the last "Serial : <value>" line, or empty when there is none.
QString parse_cpuinfo_serial(const QString& cpuinfoText);
// The UUID of the last ext4 line of a blkid listing, or empty.
QString parse_blkid_ext4_uuid(const QString& blkidOutput);
// Removes ";" and keeps the part after the last "-".
QString shorten_deviceid(const QString& raw);
