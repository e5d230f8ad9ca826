#pragma once

#include <QString>
#include <QStringList>

// Port names from "PortName-In.txt" and "PortName-Out.txt": one name per line, "//" lines are
// comments, every other line (an empty one too) names the next port. Shared by the window's
// crosspoint panel and the web remote.
namespace util {

/// File names of the two port-name files, looked up in the working directory.
inline const QString kInPortNameFile = QStringLiteral("PortName-In.txt");
inline const QString kOutPortNameFile = QStringLiteral("PortName-Out.txt");

/// The name lines of a port-name file's bytes: decoded by byte-order mark or the locale's
/// character set, split at CR, LF or CR LF, lines beginning with "//" dropped.
QStringList ParsePortNames(const QByteArray &bytes);

/// LoadPortNames: replaces `list` by the name lines of `fileName` when that file exists and can
/// be read; otherwise leaves `list` untouched and returns false.
bool LoadPortNames(QStringList &list, const QString &fileName);

/// PortName: the display name of port `n` on the axis whose first port is `origin` (0: inputs,
/// named by `inNames` line n; otherwise outputs, named by `outNames` line n - 1); the number in
/// decimal when the list has no such line.
QString PortName(const QStringList &inNames, const QStringList &outNames, int origin, int n);

} // namespace util
