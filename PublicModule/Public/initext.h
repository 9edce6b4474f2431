#pragma once
// Settings files in Qt's INI format ("count.ini", "subscriber.ini") as bytes,
// so that they are written through the one atomic write (atomicfile.h)
// rather than by QSettings, whose own write trusts QSaveFile::commit(). The
// files are read back with QSettings as before: every value reads back as it
// was given, and the text is the one QSettings itself writes for it.

#include <QByteArray>
#include <QVariantMap>

namespace IniText {

// The keys of the general section ("[General]"), in the map's order.
QByteArray encode(const QVariantMap& keys);

} // namespace IniText
