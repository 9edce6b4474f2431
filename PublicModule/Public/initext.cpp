#include "initext.h"

#include <QDataStream>
#include <QFile>
#include <QSettings>
#include <QTemporaryFile>
#include <QStringList>

namespace IniText {

namespace {

const char kHex[] = "0123456789ABCDEF";

bool isHexDigit(uint ch)
{
    return (ch >= '0' && ch <= '9') || (ch >= 'a' && ch <= 'f') || (ch >= 'A' && ch <= 'F');
}

// Letters, digits, "_", "-" and "." as they are; "/" (a group) as "\";
// anything else as %XX or %UXXXX.
void appendKey(const QString& key, QByteArray& out)
{
    for (const QChar c : key) {
        uint ch = c.unicode();
        if (ch == '/') {
            out += '\\';
        } else if ((ch >= 'a' && ch <= 'z') || (ch >= 'A' && ch <= 'Z') || (ch >= '0' && ch <= '9') || ch == '_'
                   || ch == '-' || ch == '.') {
            out += char(ch);
        } else if (ch <= 0xFF) {
            out += '%';
            out += kHex[ch / 16];
            out += kHex[ch % 16];
        } else {
            out += "%U";
            QByteArray code;
            for (int i = 0; i < 4; ++i, ch >>= 4)
                code.prepend(kHex[ch % 16]);
            out += code;
        }
    }
}

// One escape: a hexadecimal one swallows the hex digits after it, so a
// digit that follows is escaped too.
void appendChar(uint ch, bool* escapeNextIfDigit, QByteArray& out)
{
    static const struct { uint ch; const char* text; } named[] = {
        {'\a', "\\a"}, {'\b', "\\b"}, {'\f', "\\f"}, {'\n', "\\n"}, {'\r', "\\r"}, {'\t', "\\t"}, {'\v', "\\v"},
        {'"', "\\\""}, {'\\', "\\\\"}};
    if (*escapeNextIfDigit && isHexDigit(ch)) {
        out += "\\x" + QByteArray::number(ch, 16);
        return;
    }
    *escapeNextIfDigit = false;
    if (ch == 0) {
        out += "\\0";
        *escapeNextIfDigit = true;
        return;
    }
    for (const auto& n : named) {
        if (n.ch == ch) {
            out += n.text;
            return;
        }
    }
    if (ch <= 0x1F || ch >= 0x7F) {
        out += "\\x" + QByteArray::number(ch, 16);
        *escapeNextIfDigit = true;
        return;
    }
    out += char(ch);
}

// Quoted where a ";", "," or "=" or a blank at either end would be misread.
void appendString(const QString& text, QByteArray& out)
{
    const int start = out.size();
    bool needsQuotes = false;
    bool escapeNextIfDigit = false;
    for (const QChar c : text) {
        const uint ch = c.unicode();
        needsQuotes = needsQuotes || ch == ';' || ch == ',' || ch == '=';
        appendChar(ch, &escapeNextIfDigit, out);
    }
    if (needsQuotes || (start < out.size() && (out.at(start) == ' ' || out.at(out.size() - 1) == ' '))) {
        out.insert(start, '"');
        out += '"';
    }
}

// The value as text: plain for strings, numbers and flags; a type marker
// with the value's data-stream bytes for anything else.
QString valueText(const QVariant& v)
{
    switch (v.userType()) {
    case QMetaType::UnknownType:
        return QStringLiteral("@Invalid()");
    case QMetaType::QByteArray: {
        const QByteArray a = v.toByteArray();
        return QLatin1String("@ByteArray(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    case QMetaType::QString:
    case QMetaType::LongLong:
    case QMetaType::ULongLong:
    case QMetaType::Int:
    case QMetaType::UInt:
    case QMetaType::Bool:
    case QMetaType::Double: {
        const QString s = v.toString();
        if (s.contains(QChar::Null))
            return QLatin1String("@String(") + s + QLatin1Char(')');
        return s.startsWith(QLatin1Char('@')) ? QLatin1Char('@') + s : s;
    }
    default: {
        QByteArray a;
        {
            QDataStream s(&a, QIODevice::WriteOnly);
            s.setVersion(QDataStream::Qt_4_0);
            s << v;
        }
        return QLatin1String("@Variant(") + QLatin1String(a.constData(), a.size()) + QLatin1Char(')');
    }
    }
}

void appendValue(const QVariant& v, QByteArray& out)
{
    const bool list = v.userType() == QMetaType::QStringList
                      || (v.userType() == QMetaType::QVariantList && v.toList().size() != 1);
    if (!list) {
        appendString(valueText(v), out);
        return;
    }
    const QVariantList items = v.toList();
    if (items.isEmpty())
        out += "@Invalid()";
    for (int i = 0; i < items.size(); ++i) {
        if (i)
            out += ", ";
        appendString(valueText(items.at(i)), out);
    }
}

} // namespace

QByteArray encode(const QVariantMap& keys)
{
    QByteArray out("[General]\n");
    for (auto it = keys.constBegin(); it != keys.constEnd(); ++it) {
        appendKey(it.key(), out);
        out += '=';
        appendValue(it.value(), out);
        out += '\n';
    }
    return out;
}

// A copy under a name never used before, so that QSettings has nothing of
// it to take again.
QVariantMap read(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QTemporaryFile copy;
    if (!copy.open() || copy.write(file.readAll()) < 0 || !copy.flush())
        return {};
    copy.close();
    const QSettings ini(copy.fileName(), QSettings::IniFormat);
    QVariantMap keys;
    for (const QString& key : ini.allKeys())
        keys.insert(key, ini.value(key));
    return keys;
}

} // namespace IniText
