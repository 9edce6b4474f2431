#pragma once
// The clients a server lets in: addresses ("192.168.1.5", "::1") or subnets in
// CIDR form ("192.168.1.0/24"). An empty list lets everyone in. Shared by the
// Modbus server and the HTTP API, so that one setting form means the same on
// both ports.
//
// A value; copy it under the owner's own lock.

#include <QHostAddress>
#include <QJsonValue>
#include <QList>
#include <QPair>
#include <QString>
#include <QStringList>

class ClientAllowList
{
public:
    // Blank entries are skipped (a list of blanks lets everyone in). Any other
    // entry restricts the clients, even one that cannot be read: that one is
    // logged under `owner` and matches no client, so that a mistyped list
    // never opens the server to everyone.
    void setEntries(const QStringList& entries, const QString& owner);
    QStringList entries() const { return m_text; }
    bool restricted() const { return m_restricted; }
    bool allows(const QHostAddress& peer) const;

    // The entries of a setting: a list of texts, or one text of entries
    // separated by commas or blanks. Absent, null or empty: none (everyone).
    // A value of another kind becomes an entry that matches no client.
    static QStringList entriesFromSetting(const QJsonValue& value);
    // An IPv4-mapped IPv6 address as the IPv4 address it carries.
    static QHostAddress plainAddress(const QHostAddress& address);

private:
    QList<QPair<QHostAddress, int>> m_subnets;
    QStringList m_text;
    bool m_restricted = false;
};
