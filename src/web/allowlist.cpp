/*
 * Turns a text list of addresses and subnets into (address, prefix length) pairs and tests peers
 * against them. parse() builds the new list in a local and replaces m_subnets only when every
 * entry reads. allows() treats an empty list as open and matches IPv4 peers in their plain form.
 * toString() writes a full-width entry as a bare address.
 */
#include "allowlist.h"

#include <QRegularExpression>
#include <QStringList>

namespace web {

bool AllowList::parse(const QString &text, QString *badEntry) {
    static const QRegularExpression kSeparators(QStringLiteral("[,;\\s]+"));
    QList<QPair<QHostAddress, int>> subnets;
    for (const QString &entry : text.split(kSeparators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> subnet;
        if (entry.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(entry);
        } else {
            QHostAddress address;
            if (address.setAddress(entry))
                subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        // A failed parseSubnet and an unreadable bare address both leave a null address here.
        if (subnet.first.isNull() || subnet.second < 0) {
            if (badEntry)
                *badEntry = entry;
            return false;
        }
        subnets.append(subnet);
    }
    m_subnets = subnets;
    return true;
}

bool AllowList::allows(const QHostAddress &peer) const {
    if (m_subnets.isEmpty())
        return true;
    QHostAddress address = peer;
    bool isV4 = false;
    const quint32 v4 = peer.toIPv4Address(&isV4);
    if (isV4)
        address = QHostAddress(v4);
    for (const auto &subnet : m_subnets) {
        if (address.isInSubnet(subnet))
            return true;
    }
    return false;
}

QString AllowList::toString() const {
    QStringList parts;
    for (const auto &subnet : m_subnets) {
        const bool whole =
            subnet.second == (subnet.first.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128);
        parts.append(whole
                         ? subnet.first.toString()
                         : QStringLiteral("%1/%2").arg(subnet.first.toString()).arg(subnet.second));
    }
    return parts.join(QStringLiteral(", "));
}

} // namespace web
