#include "peerallowlist.h"

#include <QRegularExpression>
#include <QStringList>

namespace protocol {

// An entry is printable ASCII: the address parser stops early at some other characters (a zero
// character, for one) and would read a different address than the one shown.
static bool isPlainEntry(const QString &entry) {
    for (QChar c : entry) {
        if (c.unicode() <= 32 || c.unicode() >= 127)
            return false;
    }
    return true;
}

bool PeerAllowList::parse(const QString &text, QString *bad) {
    static const QRegularExpression kSeparators(QStringLiteral("[,;\\s]+"));
    QList<QPair<QHostAddress, int>> subnets;
    for (const QString &entry : text.split(kSeparators, Qt::SkipEmptyParts)) {
        QPair<QHostAddress, int> subnet{QHostAddress(), -1};
        if (!isPlainEntry(entry)) {
            // refused below
        } else if (entry.contains(QLatin1Char('/'))) {
            subnet = QHostAddress::parseSubnet(entry);
        } else {
            QHostAddress address;
            if (address.setAddress(entry))
                subnet = {address, address.protocol() == QAbstractSocket::IPv4Protocol ? 32 : 128};
        }
        if (subnet.first.isNull() || subnet.second < 0) {
            if (bad)
                *bad = entry;
            return false;
        }
        // Kept as the network the entry names, so the list prints as it reads back.
        const auto canonical = QHostAddress::parseSubnet(
            subnet.first.toString() + QLatin1Char('/') + QString::number(subnet.second));
        if (!canonical.first.isNull() && canonical.second == subnet.second)
            subnet = canonical;
        subnets.append(subnet);
    }
    m_subnets = subnets;
    m_refuseAll = false;
    return true;
}

bool PeerAllowList::allows(const QHostAddress &peer) const {
    if (m_refuseAll)
        return false;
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

QString PeerAllowList::toText() const {
    QStringList entries;
    for (const auto &subnet : m_subnets)
        entries.append(subnet.first.toString() + QLatin1Char('/') + QString::number(subnet.second));
    return entries.join(QStringLiteral(", "));
}

} // namespace protocol
