// Build step: turns lanstr.txt into the C++ constant texts of the UI text table.
// Usage: lanstrgen <lanstr.txt> <output.cpp>
// Fails (non-zero exit, message on stderr) when the file does not parse, so a
// broken text file breaks the build instead of giving empty captions.

#include "atomicfile.h"
#include "lanstr.h"
#include "lanstrfile.h"

#include <QByteArray>
#include <QString>

#include <cstdio>

namespace {

// A C string literal of the UTF-8 bytes. Bytes outside printable ASCII are
// written as three-digit octal escapes, which never run into the next byte.
QByteArray cLiteral(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    QByteArray out("\"");
    for (const char ch : utf8) {
        const unsigned char c = static_cast<unsigned char>(ch);
        if (c == '"' || c == '\\') {
            out.append('\\').append(ch);
        } else if (c >= 0x20 && c < 0x7f && c != '?') {
            out.append(ch);
        } else {
            char buf[8];
            std::snprintf(buf, sizeof buf, "\\%03o", c);
            out.append(buf);
        }
    }
    out.append('"');
    return out;
}

} // namespace

int main(int argc, char* argv[])
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: lanstrgen <lanstr.txt> <output.cpp>\n");
        return 2;
    }
    const QString input = QString::fromLocal8Bit(argv[1]);
    QVector<LanStrFileRow> rows;
    QString error;
    if (!parseLanStrFile(input, LANSTR_FILLED_ROWS - 1, &rows, &error)) {
        std::fprintf(stderr, "%s: %s\n", argv[1], qPrintable(error));
        return 1;
    }

    QByteArray out;
    out += "// Generated at build time from lanstr.txt by lanstrgen: do not edit.\n";
    out += "#include \"lanstrrows_p.h\"\n\n";
    out += "const LanStrConstRow kLanStrRows[] = {\n";
    for (const LanStrFileRow& row : rows) {
        out += "    {" + QByteArray::number(row.id) + ", {";
        for (int k = 0; k < LANSTR_COLS; ++k) {
            out += (k ? ", " : "") + cLiteral(row.cells[k]);
        }
        out += "}},\n";
    }
    if (rows.isEmpty()) {
        out += "    {-1, {\"\", \"\", \"\", \"\", \"\", \"\", \"\"}},\n";
    }
    out += "};\n";
    out += "const int kLanStrRowCount = " + QByteArray::number(rows.size()) + ";\n";

    if (!AtomicFile::write(QString::fromLocal8Bit(argv[2]), out, &error)) {
        std::fprintf(stderr, "%s\n", qPrintable(error));
        return 1;
    }
    return 0;
}
