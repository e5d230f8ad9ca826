#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace web {

/// Addresses and subnets that may connect: "192.168.1.0/24, 10.0.0.7, ::1". An empty list lets
/// every address in. IPv4 peers seen through IPv6 sockets (::ffff:a.b.c.d) count as IPv4.
class AllowList {
public:
    /// Parses a list separated by commas, semicolons or blanks. False, with the entry that
    /// cannot be read in `badEntry`, when an entry is neither an address nor a subnet; the list
    /// is unchanged then.
    bool parse(const QString &text, QString *badEntry = nullptr);
    bool isEmpty() const { return m_subnets.isEmpty(); }
    bool allows(const QHostAddress &peer) const;
    /// The entries in their canonical form, joined by ", ".
    QString toString() const;

private:
    QList<QPair<QHostAddress, int>> m_subnets;
};

} // namespace web
