#pragma once

#include <QByteArray>
#include <QString>

// Two encodings meet in this program. Commands travel as bytes of the same value as their
// characters (U+0000..U+00FF; anything else becomes '?'), so the switcher line and the relay are
// byte-transparent whatever the locale. Files and stored short texts use the locale's character
// set (the "ANSI" code page of the original Windows program).
namespace util {

/// Command text to line bytes: U+0000..U+00FF to the byte of the same value, others to '?'.
QByteArray ToWireBytes(const QString &text);

/// Line bytes to text: each byte to the character of the same value.
QString FromWireBytes(const QByteArray &bytes);

/// Text to the locale's character set.
QByteArray ToAnsi(const QString &text);

/// The locale's character set to text.
QString FromAnsi(const QByteArray &bytes);

/// ToAnsi cut to at most `maxBytes` bytes without splitting a multi-byte character.
QByteArray ToAnsiCut(const QString &text, int maxBytes);

/// Uses the named character set (for example "GB18030") in place of the locale's; an empty name
/// returns to the locale. For tests and diagnostics.
void OverrideAnsiCodeset(const QByteArray &name);

/// True when the locale's character set is UTF-8.
bool AnsiIsUtf8();

/// Decodes a text file: a UTF-8 or UTF-16 (LE/BE) byte-order mark selects that encoding and is
/// skipped; otherwise the locale's character set, or GB18030 when the bytes are not valid in it.
/// The text ends at the first NUL character.
QString DecodeTextFile(const QByteArray &bytes);

/// Splits a text into lines at CR LF, lone CR and lone LF (a final line end adds no empty line).
QStringList SplitLines(const QString &text);

} // namespace util
