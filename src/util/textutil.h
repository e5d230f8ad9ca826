#pragma once

#include <QByteArray>
#include <QString>

// Small stateless text routines shared by every layer. Positions count from 1 where a
// routine speaks of positions; a character is one UTF-16 code unit.
namespace util {

/// Copies every byte of `bytes` to the start of `dest`; the caller supplies room for all of them.
void CopyBytes(char *dest, const QByteArray &bytes);

/// Turns escapes ('#' and up to three decimal digits) into characters; '##' gives '#'.
void DecodeCharEscapes(QString &text);

/// Deletes every occurrence of `sub` from `text`, also occurrences formed by a deletion.
void DeleteAll(const QString &sub, QString &text);

/// DeleteAll applied to a copy.
QString DeletedAll(const QString &sub, const QString &text);

/// Every character that is not '0'..'9' becomes a blank; the length stays.
void NonDigitsToSpaces(QString &text);

/// Replaces every occurrence of `search` by `replacement`, restarting from the start each time
/// (so occurrences formed by a replacement are replaced too). A replacement that contains
/// `search` would never end that way: then one left-to-right pass replaces the occurrences.
void ReplaceAll(const QString &search, const QString &replacement, QString &text);

/// Fixed-width number: mode 0 zero-padded, 2 two decimals, 4 one decimal, 1 ':' before the
/// last two digits, others blank-padded; the last `width` characters are kept.
QString FormatNum(qint32 value, int mode, int width);

/// XORs the low byte of every character with `key`.
QString XorText(const QString &text, quint8 key);

/// "$" and the upper-case hexadecimal code (at least two digits) of every character.
QString HexDump(const QString &text);

/// Removes blanks and control characters (codes 0 to 32) at both ends.
QString TrimText(const QString &text);

/// Reads a whole text as a signed 32-bit decimal number (optional sign, surrounding blanks
/// allowed); false when it is not one or does not fit.
bool ToInt32(const QString &text, qint32 *value);

} // namespace util
