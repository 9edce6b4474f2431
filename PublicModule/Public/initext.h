#pragma once
// Settings files in Qt's INI format ("count.ini", "subscriber.ini") as bytes,
// so that they are written through the one atomic write (atomicfile.h)
// rather than by QSettings, whose own write trusts QSaveFile::commit(), and
// read back from memory rather than by QSettings, which can only parse a file
// by its name. The text is the one QSettings itself writes, and what it reads
// back from a file written by either is what QSettings reads from it.
//
// Of text written by hand it reads as QSettings does the general and other
// sections, quotes, escapes, lists, comments, joined lines, CR and CR LF line
// ends and a UTF-8 byte-order mark before a section. It differs in five forms
// that neither writes: a form feed or vertical tab at the start of a line is
// blank space (QSettings makes it part of the key); "%-" and a hex digit in a
// key stay as they are (QSettings reads a character of its own for them);
// "@Size(...)", "@Rect(...)" and "@Point(...)" stay text; a byte-order mark
// with no section before the first key is skipped (QSettings makes it part
// of that key); and where two sections give the same key ("[x]" k and
// "[General]" x/k) the one later in the file wins, where QSettings takes the
// one of the section it reads last in its own order of sections.

#include "atomicfile.h"

#include <QByteArray>
#include <QVariantMap>

namespace IniText {

// The keys of the general section ("[General]"), in the map's order.
QByteArray encode(const QVariantMap& keys);

// The keys of the text as QSettings reads them from such a file (but for
// the forms above): those of the general section by their names, those of
// another section as "section/key"; values as QSettings gives them (text,
// lists of text, and the "@" forms it writes for other types). The work grows
// with the text's length, whatever it holds.
QVariantMap parse(const QByteArray& text);

// The keys of the file at path, read anew and parsed in memory: nothing is
// written anywhere (a temporary copy would fail on a full disk, and on a
// one-disk device the temp folder is on it). `keys` is left empty unless the
// file was read. Never through QSettings: it keeps what it read of a file for
// the whole process and takes it again while the file's size and time stamp
// look the same, so a file replaced within one tick of the file system's
// clock by one of the same size would read back as the old one.
AtomicFile::ReadState read(const QString& path, QVariantMap* keys, QString* error = nullptr);

} // namespace IniText
