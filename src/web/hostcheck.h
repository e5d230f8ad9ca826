#pragma once

#include <QByteArray>
#include <QStringList>

// Which Host and Origin headers the web remote takes: a page reached through a name that does
// not belong to this computer (DNS rebinding) or sent from another site gets nothing.
namespace web {

/// The names this computer answers to: `localhost`, its host name and that name in its domain,
/// every address of its interfaces, and `extra` (names the user set), all in lower case.
QStringList LocalHostNames(const QStringList &extra);

/// The host part of a Host header ("name", "name:port", "[v6]:port"), lower case, without the
/// brackets of an IPv6 address; empty when the header is malformed.
QString HostOfHeader(const QByteArray &host);

/// True when `host` (a Host header) names one of `names`.
bool HostAllowed(const QByteArray &host, const QStringList &names);

/// True when `origin` (an Origin header) is this same host over http or https.
bool OriginMatchesHost(const QByteArray &origin, const QByteArray &host);

} // namespace web
