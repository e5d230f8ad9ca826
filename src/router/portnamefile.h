#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

// Reading and rewriting one name of a port-name file ("PortName-In.txt", "PortName-Out.txt"):
// one name per line, lines beginning with "//" are comments.
namespace router {

/// The name lines of a port-name file's contents (comments dropped).
QStringList PortNameLines(const QByteArray &bytes);

/// The contents with name line `index` (counted among the name lines) set to `name`; comments
/// and the other names stay. Missing name lines before it are filled with `filler(k)`. The
/// result is UTF-8 with a byte-order mark (so any name survives) and keeps CR LF line ends when
/// the original used them.
QByteArray WithPortName(const QByteArray &bytes, int index, const QString &name,
                        QString (*filler)(int index));

/// Reads the file's name lines; empty when it is missing or unreadable.
QStringList ReadPortNameFile(const QString &path);
/// Writes name lines of the file (creating it): each (index, name) in turn, one write for all;
/// nothing is written when every name stands already. False when the file cannot be written.
bool WritePortNames(const QString &path, const QList<QPair<int, QString>> &names,
                    QString (*filler)(int index));

} // namespace router
