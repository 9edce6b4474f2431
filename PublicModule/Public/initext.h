#pragma once
// Settings files in Qt's INI format ("count.ini", "subscriber.ini") as bytes,
// so that they are written through the one atomic write (atomicfile.h)
// rather than by QSettings, whose own write trusts QSaveFile::commit(). The
// files are read back by QSettings' own parser: every value reads back as it
// was given, and the text is the one QSettings itself writes for it.

#include <QByteArray>
#include <QVariantMap>

namespace IniText {

// The keys of the general section ("[General]"), in the map's order.
QByteArray encode(const QVariantMap& keys);

// The keys of the general section of the file at path (none when it is
// missing), read anew. QSettings keeps what it read of a file for the whole
// process and takes it again while the file's size and time stamp look the
// same: a file replaced within the same tick of the file system's clock by
// one of the same size would read back as the old one.
QVariantMap read(const QString& path);

} // namespace IniText
