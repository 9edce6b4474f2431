#pragma once
// How many events of one kind from one address the diagnostic log told,
// where such events are logged as counts (peerlogsummary.h): each line
// holding `own` (an event's own line) tells one, each summary line of the
// kind ("<kind>: <n> more from <address> in the last <s> s") tells its n.

#include <QRegularExpression>
#include <QString>
#include <QStringList>

inline qint64 toldEvents(const QStringList& lines, const QString& own, const QString& kind, const QString& address)
{
    const QRegularExpression summary(QStringLiteral("^%1: (\\d+) more from %2 in the last \\d+ s$")
                                         .arg(QRegularExpression::escape(kind), QRegularExpression::escape(address)));
    qint64 n = 0;
    for (const QString& line : lines) {
        const QRegularExpressionMatch m = summary.match(line);
        if (m.hasMatch())
            n += m.captured(1).toLongLong();
        else if (line.contains(own))
            ++n;
    }
    return n;
}
