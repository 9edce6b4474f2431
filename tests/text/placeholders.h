#pragma once
// The argument markers of a text ("%1", "%2", ...), sorted: a translation
// must carry the same ones as its source, in whatever order it needs them.

#include <QRegularExpression>
#include <QStringList>

inline QStringList placeholders(const QString& s)
{
    static const QRegularExpression re(QStringLiteral("%\\d+"));
    QStringList out;
    auto it = re.globalMatch(s);
    while (it.hasNext()) {
        out << it.next().captured();
    }
    out.sort();
    return out;
}
