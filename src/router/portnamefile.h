#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>
#include <optional>

// Reading and rewriting one name of a port-name file ("PortName-In.txt", "PortName-Out.txt"):
// one name per line, lines beginning with "//" are comments. Name line k of the input file names
// our input k (its first line input 0, "no input"); name line k of the output file names output
// k + 1.
//
// Naming a port beyond the file's last line needs the lines before it: each gets its filler, the
// number that the window shows for a port without a line. The window reads a filler as it read
// the missing line, and NameOnLine reads it as no name, so a rename changes one name only.
namespace router {

/// The filler of name line `line` of the input file: the input's number.
QString InputFiller(int line);
/// The filler of name line `line` of the output file: the output's number, line + 1.
QString OutputFiller(int line);

/// The name on name line `line`; nullopt when there is no such line or it holds its filler.
std::optional<QString> NameOnLine(const QStringList &names, int line, QString (*filler)(int line));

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
