/*
 * Decides which Host and Origin headers name this computer. LocalHostNames() gathers the accepted
 * names in lower case without duplicates. HostOfHeader() reduces a Host header to its bare host
 * and returns empty for anything malformed. HostAllowed() compares that host with the gathered
 * names, so a malformed header never passes. OriginMatchesHost() compares the Origin with the
 * trimmed, lower-cased Host text itself, port included.
 */
#include "hostcheck.h"

#include <QHostAddress>
#include <QHostInfo>
#include <QNetworkInterface>

namespace web {

QStringList LocalHostNames(const QStringList &extra) {
    QStringList names{QStringLiteral("localhost")};
    const QString host = QHostInfo::localHostName().toLower();
    if (!host.isEmpty()) {
        names.append(host);
        const QString domain = QHostInfo::localDomainName().toLower();
        if (!domain.isEmpty())
            names.append(host + QLatin1Char('.') + domain);
    }
    for (const QHostAddress &address : QNetworkInterface::allAddresses()) {
        QHostAddress plain = address;
        // The scope id is cleared so a link-local address is listed as its plain text, without a
        // %scope suffix.
        plain.setScopeId(QString());
        names.append(plain.toString().toLower());
    }
    // Names the user set are trimmed and lower-cased like the rest, and blank ones are dropped.
    for (const QString &name : extra) {
        const QString n = name.trimmed().toLower();
        if (!n.isEmpty())
            names.append(n);
    }
    names.removeDuplicates();
    return names;
}

QString HostOfHeader(const QByteArray &header) {
    const QString text = QString::fromLatin1(header.trimmed()).toLower();
    if (text.isEmpty())
        return QString();
    QString host;
    QString port;
    if (text.startsWith(QLatin1Char('['))) {
        const qsizetype close = text.indexOf(QLatin1Char(']'));
        if (close < 0)
            return QString();
        // For "[::1]:8080" the host is "::1" and the rest is ":8080". Anything after ']' that does
        // not start with a colon makes the header malformed.
        host = text.mid(1, close - 1);
        const QString rest = text.mid(close + 1);
        if (!rest.isEmpty() && !rest.startsWith(QLatin1Char(':')))
            return QString();
        port = rest.mid(1);
        if (QHostAddress(host).protocol() != QAbstractSocket::IPv6Protocol)
            return QString();
    } else {
        const qsizetype colon = text.indexOf(QLatin1Char(':'));
        host = colon < 0 ? text : text.left(colon);
        port = colon < 0 ? QString() : text.mid(colon + 1);
    }
    if (!port.isEmpty()) {
        bool ok = false;
        const int n = port.toInt(&ok);
        // The port is only range-checked (1 to 65535) and plays no part in matching: "pc:0" is
        // malformed, while "pc:8080" gives "pc".
        if (!ok || n < 1 || n > 65535)
            return QString();
    }
    if (host.endsWith(QLatin1Char('.')))
        host.chop(1); // the absolute form of a name is the same name
    // Only letters, digits, '.', '-', ':' and '_' in ASCII pass. A space, '/' or '@' makes the
    // whole header malformed.
    for (const QChar c : std::as_const(host)) {
        if (!(c.isLetterOrNumber() || c == QLatin1Char('.') || c == QLatin1Char('-') ||
              c == QLatin1Char(':') || c == QLatin1Char('_')) ||
            c.unicode() > 127)
            return QString();
    }
    return host;
}

bool HostAllowed(const QByteArray &host, const QStringList &names) {
    const QString name = HostOfHeader(host);
    return !name.isEmpty() && names.contains(name);
}

bool OriginMatchesHost(const QByteArray &origin, const QByteArray &host) {
    const QByteArray h = host.trimmed().toLower();
    const QByteArray o = origin.trimmed().toLower();
    if (h.isEmpty())
        return false;
    // An origin leaves out its scheme's own port, which a proxy may still name in Host.
    if (h.endsWith(":80") && o == "http://" + h.chopped(3))
        return true;
    if (h.endsWith(":443") && o == "https://" + h.chopped(4))
        return true;
    return o == "http://" + h || o == "https://" + h;
}

} // namespace web
