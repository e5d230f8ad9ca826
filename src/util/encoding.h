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

/// The name of the locale's character set as DecodeText reports it ("UTF-8" for a UTF-8 or C
/// locale).
QByteArray LocaleCharset();

/// The character set `name` as this program names it ("UTF-8", "UTF-16LE", "UTF-16BE",
/// "GB18030", "Big5", "windows-1252" or the converter's own name; any case, "GBK" and "cp1252"
/// too), or empty when it cannot be decoded here.
QByteArray CanonicalCharset(const QByteArray &name);

/// The name shown to the user for a character set: "UTF-8", "GB18030", "Big5", "Windows-1252"...
QString CharsetDisplayName(const QByteArray &charset);

/// What DecodeText read.
struct DecodedText {
    QString text;            // up to the first NUL character
    QByteArray charset;      // the character set used (for a mixed file: that of its other lines)
    qsizetype badBytes = 0;  // bytes that could not be decoded, each now U+FFFD
    qsizetype utf8Lines = 0; // lines read as UTF-8 in a file whose other lines are not UTF-8
};

/// Decodes a text file in `charset`, or, when that is empty, in the character set found by
/// DetectCharset's order: a byte-order mark (UTF-8, UTF-16 LE/BE, skipped); bytes that are valid
/// UTF-8 (the locale's set when they are plain ASCII); otherwise the most plausible of the
/// legacy sets (see ChooseLegacyCharset), where lines that are valid UTF-8 and read better so
/// keep UTF-8. The text ends at the first NUL character.
DecodedText DecodeText(const QByteArray &bytes, const QByteArray &charset = QByteArray());

/// The legacy character set that reads `bytes` best: the locale's (when it is not UTF-8),
/// GB18030, Big5 or windows-1252. The detector of the uchardet library decides where it has
/// enough to go on and its answer reads cleanly; otherwise the candidates are ranked by bytes
/// they cannot decode and by characters that real text does not use (private-use, unassigned,
/// control characters, rare ideographs, runs of Latin-1 symbols and accents).
QByteArray ChooseLegacyCharset(const QByteArray &bytes);

/// DecodeText(bytes).text.
QString DecodeTextFile(const QByteArray &bytes);

/// `text` in `charset` when every character survives the round trip; otherwise an empty array
/// and false in *fits.
QByteArray EncodeIn(const QString &text, const QByteArray &charset, bool *fits);

/// Splits a text into lines at CR LF, lone CR and lone LF (a final line end adds no empty line).
QStringList SplitLines(const QString &text);

} // namespace util
