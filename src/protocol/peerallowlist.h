#pragma once

#include <QHostAddress>
#include <QList>
#include <QPair>
#include <QString>

namespace protocol {

/// The peers a server accepts: addresses and subnets ("192.168.1.20", "10.0.0.0/8",
/// "fe80::/10"); an empty list accepts everyone. IPv4 peers that reach an IPv6 socket as
/// mapped addresses match their IPv4 entries.
class PeerAllowList {
public:
    /// Reads entries separated by commas, semicolons or blanks; false (the list unchanged) when
    /// an entry is neither an address nor a subnet, with the entry in `bad`.
    bool parse(const QString &text, QString *bad = nullptr);
    bool isEmpty() const { return m_subnets.isEmpty() && !m_refuseAll; }
    /// Lets no address in until the next successful parse: for a stored list that cannot be
    /// read, which must not leave the servers open to everyone.
    void refuseAll() {
        m_subnets.clear();
        m_refuseAll = true;
    }
    bool refusesAll() const { return m_refuseAll; }
    bool allows(const QHostAddress &peer) const;
    /// The entries in their canonical form, joined by ", ".
    QString toText() const;

private:
    QList<QPair<QHostAddress, int>> m_subnets;
    bool m_refuseAll = false;
};

} // namespace protocol
