#include "clientallowlist.h"

#include <QDebug>
#include <QJsonArray>
#include <QRegularExpression>

void ClientAllowList::setEntries(const QStringList& entries, const QString& owner)
{
    QList<QPair<QHostAddress, int>> parsed;
    bool restricted = false;
    for (const QString& raw : entries) {
        const QString c = raw.trimmed();
        if (c.isEmpty())
            continue;
        restricted = true;
        QPair<QHostAddress, int> subnet =
            c.contains(QLatin1Char('/')) ? QHostAddress::parseSubnet(c) : qMakePair(QHostAddress(c), -1);
        if (subnet.first.isNull()) {
            qWarning().noquote() << QStringLiteral("%1 allowed-client entry ignored: %2").arg(owner, c);
            continue;
        }
        const QHostAddress a = plainAddress(subnet.first);
        if (subnet.second < 0)
            subnet.second = a.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128;
        parsed.append(qMakePair(a, subnet.second));
    }
    m_subnets = parsed;
    m_text = entries;
    m_restricted = restricted;
}

bool ClientAllowList::allows(const QHostAddress& peer) const
{
    if (!m_restricted)
        return true;
    const QHostAddress a = plainAddress(peer);
    for (const auto& s : m_subnets)
        if (a.isInSubnet(s.first, s.second))
            return true;
    return false;
}

QStringList ClientAllowList::entriesFromSetting(const QJsonValue& v)
{
    QStringList out;
    if (v.isArray()) {
        for (const QJsonValue& e : v.toArray())
            out << (e.isString() ? e.toString() : QStringLiteral("<not a text>"));
    } else if (v.isString()) {
        out = v.toString().split(QRegularExpression(QStringLiteral("[,\\s]+")), Qt::SkipEmptyParts);
    } else if (!v.isUndefined() && !v.isNull()) {
        out << QStringLiteral("<not a list>");
    }
    return out;
}

QHostAddress ClientAllowList::plainAddress(const QHostAddress& a)
{
    bool ok = false;
    const quint32 v4 = a.toIPv4Address(&ok);
    return ok ? QHostAddress(v4) : a;
}
