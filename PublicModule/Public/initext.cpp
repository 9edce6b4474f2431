#include "initext.h"

#include <QDataStream>
#include <QFile>
#include <QStringList>

#include <cstring>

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

namespace {

// ---- reading: the inverse of the writing above, as QSettings reads every
// form that either writes (see initext.h for the forms read otherwise)

bool isBlank(char ch)
{
    return ch == ' ' || ch == '\t';
}

bool isLineSpace(char ch)
{
    return isBlank(ch) || ch == '\n' || ch == '\r' || ch == '\f' || ch == '\v';
}

// One logical line of [from, to): a "\" joins the next line, a line break
// inside quotes does not end it; an empty line or a ";" comment is skipped.
// equals: the first "=" outside quotes, -1 none. False at the end.
bool nextLine(const QByteArray& data, int* pos, int* from, int* to, int* equals)
{
    const int size = data.size();
    int start = *pos;
    bool inQuotes = false;
    *equals = -1;
    while (start < size && isLineSpace(data.at(start)))
        ++start;
    int i = start;
    while (i < size) {
        const char ch = data.at(i++);
        if (ch == '=') {
            if (!inQuotes && *equals == -1)
                *equals = i - 1;
        } else if (ch == '\n' || ch == '\r') {
            if (i == start + 1) {
                ++start;
            } else if (!inQuotes) {
                --i;
                break;
            }
        } else if (ch == '\\') {
            if (i < size) {
                const char next = data.at(i++);
                if (i < size) {
                    const char after = data.at(i);
                    if ((next == '\n' && after == '\r') || (next == '\r' && after == '\n'))
                        ++i;
                }
            }
        } else if (ch == '"') {
            inQuotes = !inQuotes;
        } else if (ch == ';') {
            if (i == start + 1) {
                while (i < size && data.at(i) != '\n' && data.at(i) != '\r')
                    ++i;
                while (i < size && isLineSpace(data.at(i)))
                    ++i;
                start = i;
            } else if (!inQuotes) {
                --i;
                break;
            }
        }
    }
    *pos = i;
    *from = start;
    *to = i;
    return i > start;
}

// "%XX" and "%UXXXX" as their character, "\" as "/".
QString unescapedKey(const QByteArray& key, int from, int to)
{
    QString out;
    int i = from;
    while (i < to) {
        const uchar ch = uchar(key.at(i));
        if (ch == '\\') {
            out += QLatin1Char('/');
            ++i;
            continue;
        }
        if (ch != '%' || i == to - 1) {
            out += QChar(ch);
            ++i;
            continue;
        }
        const bool wide = key.at(i + 1) == 'U';
        const int first = i + 1 + (wide ? 1 : 0);
        const int digits = wide ? 4 : 2;
        bool ok = first + digits <= to;
        const ushort code = ok ? key.mid(first, digits).toUShort(&ok, 16) : 0;
        if (!ok) {
            out += QLatin1Char('%');
            ++i;
            continue;
        }
        out += QChar(code);
        i = first + digits;
    }
    return out;
}

void chopTrailingBlanks(QString& text, int limit)
{
    int n = text.size() - 1;
    while (n >= limit && (text.at(n) == QLatin1Char(' ') || text.at(n) == QLatin1Char('\t')))
        text.truncate(n--);
}

int digitValue(char ch, int base)
{
    int v = -1;
    if (ch >= '0' && ch <= '9')
        v = ch - '0';
    else if (ch >= 'a' && ch <= 'f')
        v = ch - 'a' + 10;
    else if (ch >= 'A' && ch <= 'F')
        v = ch - 'A' + 10;
    return v < base ? v : -1;
}

// The digits of a "\x" (hexadecimal) or "\0".."\7" (octal) escape from
// data[*i] on, as one character (wrapping as a 16-bit one does).
QChar escapedNumber(const QByteArray& data, int* i, int to, int base, ushort value)
{
    for (int digit; *i < to && (digit = digitValue(data.at(*i), base)) >= 0; ++*i)
        value = ushort(value * base + digit);
    return QChar(value);
}

// One escape after a "\" at data[*i - 1], appended to text; a joined line
// and an unknown letter add nothing.
void appendEscape(const QByteArray& data, int* i, int to, QString& text)
{
    static const char named[][2] = {{'a', '\a'}, {'b', '\b'}, {'f', '\f'}, {'n', '\n'},  {'r', '\r'}, {'t', '\t'},
                                    {'v', '\v'}, {'"', '"'},   {'?', '?'},   {'\'', '\''}, {'\\', '\\'}};
    const char ch = data.at((*i)++);
    for (const auto& n : named) {
        if (ch == n[0]) {
            text += QLatin1Char(n[1]);
            return;
        }
    }
    if (ch == 'x' && *i < to && digitValue(data.at(*i), 16) >= 0)
        text += escapedNumber(data, i, to, 16, 0);
    else if (ch >= '0' && ch <= '7')
        text += escapedNumber(data, i, to, 8, ushort(ch - '0'));
    else if ((ch == '\n' || ch == '\r') && *i < to && (data.at(*i) == '\n' || data.at(*i) == '\r') && data.at(*i) != ch)
        ++*i;
}

// The value text of [from, to): one string, or a list when a "," stands
// outside quotes. Escapes as appendChar writes them; blanks around an item
// that is not quoted are dropped, but for those before a "\" or "\x" that
// ends the text. Bytes outside escapes are Latin-1, or UTF-8 in a file that
// begins with its byte-order mark.
bool unescapedValue(const QByteArray& data, int from, int to, bool utf8, QString* text, QStringList* list)
{
    bool isList = false;
    bool inQuotes = false;
    bool quoted = false;
    bool chopAtEnd = true;
    int i = from;
    auto skipBlanks = [&] {
        while (i < to && isBlank(data.at(i)))
            ++i;
    };
    skipBlanks();
    int chopLimit = 0;
    while (i < to) {
        const char ch = data.at(i);
        if (ch == '\\') {
            if (++i >= to || (data.at(i) == 'x' && i + 1 >= to)) {
                chopAtEnd = false;
                break;
            }
            appendEscape(data, &i, to, *text);
            chopLimit = text->size();
        } else if (ch == '"') {
            ++i;
            quoted = true;
            inQuotes = !inQuotes;
            if (!inQuotes) {
                skipBlanks();
                chopLimit = text->size();
            }
        } else if (ch == ',' && !inQuotes) {
            if (!quoted)
                chopTrailingBlanks(*text, chopLimit);
            isList = true;
            *list << *text;
            text->clear();
            quoted = false;
            ++i;
            skipBlanks();
            chopLimit = 0;
        } else {
            int j = i + 1;
            while (j < to && data.at(j) != '\\' && data.at(j) != '"' && data.at(j) != ',')
                ++j;
            *text += utf8 ? QString::fromUtf8(data.constData() + i, j - i)
                          : QString::fromLatin1(data.constData() + i, j - i);
            i = j;
        }
    }
    if (!quoted && chopAtEnd)
        chopTrailingBlanks(*text, chopLimit);
    if (isList)
        *list << *text;
    return isList;
}

// The "@" forms valueText writes, back as their values.
QVariant variantOf(const QString& s)
{
    if (!s.startsWith(QLatin1Char('@')))
        return s;
    if (s.endsWith(QLatin1Char(')'))) {
        if (s.startsWith(QLatin1String("@ByteArray(")))
            return s.midRef(11, s.size() - 12).toLatin1();
        if (s.startsWith(QLatin1String("@String(")))
            return s.mid(8, s.size() - 9);
        const bool dateTime = s.startsWith(QLatin1String("@DateTime("));
        if (dateTime || s.startsWith(QLatin1String("@Variant("))) {
            QByteArray a = s.midRef(dateTime ? 10 : 9).toLatin1();
            QDataStream stream(&a, QIODevice::ReadOnly);
            stream.setVersion(dateTime ? QDataStream::Qt_5_6 : QDataStream::Qt_4_0);
            QVariant v;
            stream >> v;
            return v;
        }
        if (s == QLatin1String("@Invalid()"))
            return QVariant();
    }
    return s.startsWith(QLatin1String("@@")) ? QVariant(s.mid(1)) : QVariant(s);
}

QVariant variantOfList(const QStringList& items)
{
    QStringList plain = items;
    for (QString& item : plain) {
        if (!item.startsWith(QLatin1Char('@')))
            continue;
        if (item.size() < 2 || item.at(1) != QLatin1Char('@')) {
            QVariantList values;
            for (const QString& each : items)
                values << variantOf(each);
            return values;
        }
        item.remove(0, 1);
    }
    return plain;
}

// "[General]" is the general section; "[%General]" one named "General".
// The "]" is looked for within the line alone: a line that never closes
// its section ends it (the rest of the text is not searched for each one).
QString sectionPrefix(const QByteArray& data, int from, int to)
{
    const char* begin = data.constData();
    const void* found = std::memchr(begin + from, ']', size_t(to - from));
    const int close = found ? int(static_cast<const char*>(found) - begin) : to;
    const QByteArray name = data.mid(from + 1, close - from - 1).trimmed();
    if (name.compare("general", Qt::CaseInsensitive) == 0)
        return QString();
    if (name.compare("%general", Qt::CaseInsensitive) == 0)
        return QString::fromLatin1(name.mid(1)) + QLatin1Char('/');
    return unescapedKey(name, 0, name.size()) + QLatin1Char('/');
}

} // namespace

QVariantMap parse(const QByteArray& text)
{
    QVariantMap keys;
    QString prefix;
    const bool utf8 = text.startsWith("\xef\xbb\xbf");
    int pos = utf8 ? 3 : 0, from = 0, to = 0, equals = -1;
    while (nextLine(text, &pos, &from, &to, &equals)) {
        if (text.at(from) == '[') {
            prefix = sectionPrefix(text, from, to);
            continue;
        }
        if (equals < 0)
            continue;
        int keyEnd = equals;
        while (keyEnd > from && isBlank(text.at(keyEnd - 1)))
            --keyEnd;
        QString value;
        QStringList list;
        const bool isList = unescapedValue(text, equals + 1, to, utf8, &value, &list);
        keys.insert(prefix + unescapedKey(text, from, keyEnd), isList ? variantOfList(list) : variantOf(value));
    }
    return keys;
}

AtomicFile::ReadState read(const QString& path, QVariantMap* keys, QString* error)
{
    keys->clear();
    QByteArray text;
    const AtomicFile::ReadState state = AtomicFile::read(path, &text, error);
    if (state == AtomicFile::ReadState::Read)
        *keys = parse(text);
    return state;
}

} // namespace IniText
