#include "encoding.h"

#include <QStringConverter>
#include <QStringList>
#include <utility>
#include <vector>

#include <uchardet.h>

#ifdef Q_OS_UNIX
#include <langinfo.h>
#endif
#ifdef Q_OS_WIN
#include <windows.h>
#endif

namespace util {

namespace {

QByteArray g_codesetOverride;

// The locale's character set by name; empty means Qt's system encoding (the ANSI code page on
// Windows). Qt 6 takes UTF-8 for granted on Unix, so the locale is asked directly; the C locale
// (plain ASCII) counts as UTF-8, as it does for Qt.
QByteArray ansiCodeset() {
    if (!g_codesetOverride.isEmpty())
        return g_codesetOverride;
#ifdef Q_OS_UNIX
    const char *name = nl_langinfo(CODESET);
    const QByteArray codeset = name ? QByteArray(name).toUpper() : QByteArray();
    if (codeset.isEmpty() || codeset == "ANSI_X3.4-1968" || codeset == "ASCII" ||
        codeset == "US-ASCII" || codeset == "UTF-8" || codeset == "UTF8")
        return QByteArrayLiteral("UTF-8");
    return codeset;
#else
    return QByteArray();
#endif
}

QStringEncoder ansiEncoder() {
    const QByteArray name = ansiCodeset();
    if (name.isEmpty())
        return QStringEncoder(QStringConverter::System);
    if (name == "UTF-8")
        return QStringEncoder(QStringConverter::Utf8);
    QStringEncoder encoder(name.constData());
    return encoder.isValid() ? std::move(encoder) : QStringEncoder(QStringConverter::Utf8);
}

QStringDecoder ansiDecoder() {
    const QByteArray name = ansiCodeset();
    if (name.isEmpty())
        return QStringDecoder(QStringConverter::System);
    if (name == "UTF-8")
        return QStringDecoder(QStringConverter::Utf8);
    QStringDecoder decoder(name.constData());
    return decoder.isValid() ? std::move(decoder) : QStringDecoder(QStringConverter::Utf8);
}

} // namespace

void OverrideAnsiCodeset(const QByteArray &name) {
    g_codesetOverride = name;
}

QByteArray ToWireBytes(const QString &text) {
    QByteArray out(text.size(), Qt::Uninitialized);
    for (qsizetype i = 0; i < text.size(); ++i) {
        const char16_t c = text.at(i).unicode();
        out[i] = c <= 0xFF ? static_cast<char>(c) : '?';
    }
    return out;
}

QString FromWireBytes(const QByteArray &bytes) {
    return QString::fromLatin1(bytes);
}

QByteArray ToAnsi(const QString &text) {
    QStringEncoder encoder = ansiEncoder();
    return encoder.encode(text);
}

QString FromAnsi(const QByteArray &bytes) {
    QStringDecoder decoder = ansiDecoder();
    return decoder.decode(bytes);
}

bool AnsiIsUtf8() {
    const QString probe = QStringLiteral("\u00e9\u4e2d");
    return ToAnsi(probe) == probe.toUtf8();
}

QByteArray ToAnsiCut(const QString &text, int maxBytes) {
    QByteArray out;
    QStringEncoder encoder = ansiEncoder();
    // Encode character by character (surrogate pairs together) so a cut never splits one.
    for (qsizetype i = 0; i < text.size();) {
        const qsizetype n =
            (text.at(i).isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate())
                ? 2
                : 1;
        const QByteArray piece = encoder.encode(QStringView(text).mid(i, n));
        if (out.size() + piece.size() > maxBytes)
            break;
        out += piece;
        i += n;
    }
    return out;
}

namespace {

QString cutAtNul(QString text) {
    const qsizetype nul = text.indexOf(QChar(0));
    if (nul >= 0)
        text.truncate(nul);
    return text;
}

#ifdef Q_OS_WIN
// Qt for Windows converts only the Unicode forms, Latin-1 and the ANSI code page (it is built
// without ICU): the legacy sets the program names go through the system's code pages.
unsigned windowsCodePage(const QByteArray &charset) {
    if (charset == "GB18030") // GBK, its two-byte part, where the system lacks the whole (Wine)
        return ::IsValidCodePage(54936) ? 54936 : 936;
    if (charset == "Big5")
        return 950;
    if (charset == "windows-1252")
        return 1252;
    return 0;
}

// Longest byte sequence of one character in a code page.
int longestSequence(unsigned codePage) {
    return codePage == 54936 ? 4 : codePage == 1252 ? 1 : 2;
}

// The characters of `bytes` in `codePage`, or nothing when a byte cannot be read.
bool strictDecode(unsigned codePage, const char *bytes, int size, QString *text) {
    const int n = ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size, nullptr, 0);
    if (n <= 0)
        return false;
    text->resize(n);
    ::MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, size,
                          reinterpret_cast<wchar_t *>(text->data()), n);
    return true;
}
#endif

// A decoder or encoder of one character set, whole texts at a time: Qt's converter, or on
// Windows the system's code page where Qt has none. Bytes that cannot be read become U+FFFD.
class TextDecoder {
public:
    explicit TextDecoder(const QByteArray &charset) : m_qt(qtDecoder(charset)) {
#ifdef Q_OS_WIN
        if (!m_qt.isValid())
            m_codePage = windowsCodePage(charset);
#endif
    }
    QString decode(QByteArrayView bytes) {
#ifdef Q_OS_WIN
        if (m_codePage)
            return windowsDecode(bytes);
#endif
        return m_qt.decode(bytes);
    }

private:
    static QStringDecoder qtDecoder(const QByteArray &charset) {
        if (charset.isEmpty() || charset == "System")
            return QStringDecoder(QStringConverter::System);
        if (charset == "UTF-8")
            return QStringDecoder(QStringConverter::Utf8);
        if (charset == "UTF-16LE")
            return QStringDecoder(QStringConverter::Utf16LE);
        if (charset == "UTF-16BE")
            return QStringDecoder(QStringConverter::Utf16BE);
        return QStringDecoder(charset.constData());
    }
#ifdef Q_OS_WIN
    QString windowsDecode(QByteArrayView bytes) const {
        QString text;
        if (bytes.isEmpty() || strictDecode(m_codePage, bytes.data(), int(bytes.size()), &text))
            return text;
        // Some bytes cannot be read: character by character, each unreadable byte one U+FFFD.
        text.clear();
        qsizetype i = 0;
        while (i < bytes.size()) {
            QString one;
            int used = 0;
            for (int n = 1; n <= longestSequence(m_codePage) && i + n <= bytes.size(); ++n) {
                if (strictDecode(m_codePage, bytes.data() + i, n, &one)) {
                    used = n;
                    break;
                }
            }
            if (used == 0) {
                text += QChar(0xFFFD);
                used = 1;
            } else {
                text += one;
            }
            i += used;
        }
        return text;
    }
    unsigned m_codePage = 0;
#endif
    QStringDecoder m_qt;
};

class TextEncoder {
public:
    explicit TextEncoder(const QByteArray &charset) : m_qt(qtEncoder(charset)) {
#ifdef Q_OS_WIN
        if (!m_qt.isValid())
            m_codePage = windowsCodePage(charset);
#endif
    }
    bool isValid() const {
#ifdef Q_OS_WIN
        if (m_codePage)
            return true;
#endif
        return m_qt.isValid();
    }
    bool hasError() const {
#ifdef Q_OS_WIN
        if (m_codePage)
            return m_error;
#endif
        return m_qt.hasError();
    }
    QByteArray encode(QStringView text) {
#ifdef Q_OS_WIN
        if (m_codePage)
            return windowsEncode(text);
#endif
        return m_qt.encode(text);
    }

private:
    static QStringEncoder qtEncoder(const QByteArray &charset) {
        if (charset.isEmpty() || charset == "System")
            return QStringEncoder(QStringConverter::System);
        if (charset == "UTF-8")
            return QStringEncoder(QStringConverter::Utf8);
        if (charset == "UTF-16LE")
            return QStringEncoder(QStringConverter::Utf16LE);
        if (charset == "UTF-16BE")
            return QStringEncoder(QStringConverter::Utf16BE);
        return QStringEncoder(charset.constData());
    }
#ifdef Q_OS_WIN
    QByteArray windowsEncode(QStringView text) {
        if (text.isEmpty())
            return {};
        const auto *wide = reinterpret_cast<const wchar_t *>(text.utf16());
        // GB18030 holds every character; the others tell when one had no place.
        BOOL usedDefault = FALSE;
        BOOL *used = m_codePage == 54936 ? nullptr : &usedDefault;
        const int n =
            ::WideCharToMultiByte(m_codePage, 0, wide, int(text.size()), nullptr, 0, nullptr, used);
        QByteArray bytes(n, '\0');
        if (n > 0)
            ::WideCharToMultiByte(m_codePage, 0, wide, int(text.size()), bytes.data(), n, nullptr,
                                  used);
        m_error = m_error || n <= 0 || usedDefault;
        return bytes;
    }
    unsigned m_codePage = 0;
    bool m_error = false;
#endif
    QStringEncoder m_qt;
};

TextDecoder decoderFor(const QByteArray &charset) {
    return TextDecoder(charset);
}

TextEncoder encoderFor(const QByteArray &charset) {
    return TextEncoder(charset);
}

bool isAscii(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (uchar(c) >= 0x80)
            return false;
    }
    return true;
}

bool hasLongSequence(QByteArrayView bytes) {
    for (const char c : bytes) {
        if (uchar(c) >= 0xE0)
            return true;
    }
    return false;
}

bool isValidUtf8(QByteArrayView bytes) {
    QStringDecoder utf8(QStringConverter::Utf8, QStringConverter::Flag::Stateless);
    const QString text = utf8.decode(bytes);
    return !utf8.hasError();
}

// Ideographs of everyday text: the first level of GB2312 (3755 characters, Simplified) and of
// Big5 (5401 characters, Traditional). Other ideographs are rare in preset names; a text that
// decodes into many of them was read in the wrong character set.
class CommonIdeographs {
public:
    CommonIdeographs() : m_common(kLast - kFirst + 1, false) {
        QByteArray gb;
        for (int lead = 0xB0; lead <= 0xD7; ++lead) {
            for (int trail = 0xA1; trail <= 0xFE; ++trail)
                gb.append(char(lead)).append(char(trail));
        }
        mark(decoderFor("GB18030").decode(gb));
        QByteArray big5;
        for (int lead = 0xA4; lead <= 0xC6; ++lead) {
            for (int trail = 0x40; trail <= 0xFE; ++trail) {
                if ((trail > 0x7E && trail < 0xA1) || (lead == 0xC6 && trail > 0x7E))
                    continue;
                big5.append(char(lead)).append(char(trail));
            }
        }
        mark(decoderFor("Big5").decode(big5));
    }
    bool contains(char32_t c) const { return c >= kFirst && c <= kLast && m_common[c - kFirst]; }

private:
    static constexpr char32_t kFirst = 0x4E00;
    static constexpr char32_t kLast = 0x9FFF;
    void mark(const QString &text) {
        for (const QChar c : text) {
            if (c.unicode() >= kFirst && c.unicode() <= kLast)
                m_common[c.unicode() - kFirst] = true;
        }
    }
    std::vector<bool> m_common;
};

const CommonIdeographs &commonIdeographs() {
    static const CommonIdeographs instance;
    return instance;
}

// Characters of the Latin-1 and Windows-1252 upper half that Western text uses on their own.
bool isCommonWesternSymbol(char32_t c) {
    switch (c) {
    case 0xA0:
    case 0xA1:
    case 0xA3:
    case 0xA7:
    case 0xA9:
    case 0xAB:
    case 0xAE:
    case 0xB0:
    case 0xBB:
    case 0xBF:
    case 0x20AC:
    case 0x2013:
    case 0x2014:
    case 0x2018:
    case 0x2019:
    case 0x201C:
    case 0x201D:
    case 0x2022:
    case 0x2026:
    case 0x2122:
        return true;
    default:
        return false;
    }
}

bool isWesternHigh(char32_t c) {
    return (c >= 0x80 && c <= 0x24F) || (c >= 0x2000 && c <= 0x206F) || c == 0x20AC || c == 0x2122;
}

// How one candidate reads the bytes: bytes it cannot decode, and characters that real text
// does not use.
struct Reading {
    QByteArray charset;
    qsizetype bad = 0;
    qsizetype odd = 0;
    qsizetype score() const { return 4 * bad + odd; }
};

Reading readAs(const QByteArray &bytes, const QByteArray &charset) {
    Reading r;
    r.charset = charset;
    TextDecoder decoder = decoderFor(charset);
    const QString text = decoder.decode(bytes);
    const CommonIdeographs &common = commonIdeographs();
    qsizetype run = 0; // consecutive Latin-1 range characters above ASCII
    bool runHasSymbol = false;
    auto endRun = [&] {
        if (run >= 3)
            r.odd += run;
        else if (run == 2 && runHasSymbol)
            r.odd += 2;
        run = 0;
        runHasSymbol = false;
    };
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text.at(i).unicode();
        if (QChar::isHighSurrogate(c) && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text.at(i).unicode(), text.at(i + 1).unicode());
            ++i;
        }
        if (c == 0xFFFD) {
            ++r.bad;
            endRun();
            continue;
        }
        if (isWesternHigh(c)) {
            ++run;
            const bool letter = QChar::isLetter(c);
            if (!letter && !isCommonWesternSymbol(c))
                ++r.odd;
            runHasSymbol = runHasSymbol || !letter;
        } else {
            endRun();
        }
        if (c < 0x80 && c != 0 && (c >= 0x20 || c == '\t' || c == '\r' || c == '\n'))
            continue;
        switch (QChar::category(c)) {
        case QChar::Other_PrivateUse:
        case QChar::Other_NotAssigned:
        case QChar::Other_Surrogate:
        case QChar::Other_Control:
            r.odd += 2;
            continue;
        default:
            break;
        }
        if (QChar::script(c) == QChar::Script_Han && !common.contains(c))
            ++r.odd;
    }
    endRun();
    return r;
}

QByteArray detectorCharset(const QByteArray &bytes) {
    uchardet_t detector = uchardet_new();
    if (!detector)
        return QByteArray();
    uchardet_handle_data(detector, bytes.constData(), size_t(bytes.size()));
    uchardet_data_end(detector);
    const QByteArray name = QByteArray(uchardet_get_charset(detector)).toUpper();
    uchardet_delete(detector);
    if (name == "GB18030" || name == "GB2312" || name == "GBK")
        return QByteArrayLiteral("GB18030");
    if (name == "BIG5")
        return QByteArrayLiteral("Big5");
    if (name == "WINDOWS-1252" || name == "ISO-8859-1" || name == "ISO-8859-15")
        return QByteArrayLiteral("windows-1252");
    return CanonicalCharset(name);
}

// Enough bytes above ASCII for the detector's statistics to mean something.
constexpr qsizetype kDetectorMinHighBytes = 48;

QList<QByteArray> legacyCandidates() {
    QList<QByteArray> candidates;
    const QByteArray locale = LocaleCharset();
    if (locale != "UTF-8" && locale != "System")
        candidates << locale;
    for (const char *name : {"GB18030", "Big5", "windows-1252"}) {
        if (!candidates.contains(QByteArray(name)))
            candidates << QByteArray(name);
    }
    return candidates;
}

struct ByteLine {
    qsizetype start;
    qsizetype length; // with its line end
};

// Lines of bytes; CR and LF never occur inside a character of the candidate sets.
QList<ByteLine> byteLines(const QByteArray &bytes) {
    QList<ByteLine> lines;
    qsizetype start = 0;
    for (qsizetype i = 0; i < bytes.size(); ++i) {
        if (bytes.at(i) == '\n' ||
            (bytes.at(i) == '\r' && (i + 1 >= bytes.size() || bytes.at(i + 1) != '\n'))) {
            lines.append({start, i + 1 - start});
            start = i + 1;
        }
    }
    if (start < bytes.size())
        lines.append({start, bytes.size() - start});
    return lines;
}

DecodedText decodeWhole(const QByteArray &bytes, const QByteArray &charset) {
    DecodedText result;
    result.charset = charset;
    TextDecoder decoder = decoderFor(charset);
    result.text = decoder.decode(bytes);
    result.badBytes = result.text.count(QChar(0xFFFD));
    result.text = cutAtNul(result.text);
    return result;
}

} // namespace

namespace {
// Decodes a file that is not valid UTF-8 as a whole; `marked`: it starts with the UTF-8 mark,
// so every line that is valid UTF-8 is read as UTF-8.
DecodedText decodeMixed(const QByteArray &bytes, bool marked);
} // namespace

QByteArray LocaleCharset() {
    const QByteArray name = ansiCodeset();
    if (name.isEmpty())
        return QByteArrayLiteral("System");
    const QByteArray canonical = CanonicalCharset(name);
    return canonical.isEmpty() ? QByteArrayLiteral("UTF-8") : canonical;
}

QByteArray CanonicalCharset(const QByteArray &name) {
    const QByteArray upper = name.trimmed().toUpper();
    if (upper.isEmpty())
        return QByteArray();
    if (upper == "UTF-8" || upper == "UTF8")
        return QByteArrayLiteral("UTF-8");
    if (upper == "UTF-16LE" || upper == "UTF-16BE")
        return upper;
    if (upper == "GB18030" || upper == "GBK" || upper == "GB2312" || upper == "CP936")
        return QByteArrayLiteral("GB18030");
    if (upper == "BIG5" || upper == "CP950")
        return QByteArrayLiteral("Big5");
    if (upper == "WINDOWS-1252" || upper == "CP1252")
        return QByteArrayLiteral("windows-1252");
    QStringDecoder decoder(name.trimmed().constData());
    if (!decoder.isValid())
        return QByteArray();
    return QByteArray(decoder.name());
}

QString CharsetDisplayName(const QByteArray &charset) {
    if (charset == "windows-1252")
        return QStringLiteral("Windows-1252");
    if (charset == "System")
        return QStringLiteral("ANSI");
    return QString::fromLatin1(charset);
}

QByteArray ChooseLegacyCharset(const QByteArray &bytes) {
    const QList<QByteArray> candidates = legacyCandidates();
    QList<Reading> readings;
    for (const QByteArray &charset : candidates)
        readings.append(readAs(bytes, charset));

    qsizetype high = 0;
    for (const char c : bytes)
        high += uchar(c) >= 0x80 ? 1 : 0;
    if (high >= kDetectorMinHighBytes) {
        const QByteArray guess = detectorCharset(bytes);
        for (const Reading &r : readings) {
            // Taken when it reads every byte and at most one character in twenty looks wrong.
            if (r.charset == guess && r.bad == 0 && r.odd * 20 <= high / 2)
                return guess;
        }
    }
    const Reading *best = &readings.first();
    for (const Reading &r : readings) {
        if (r.score() < best->score())
            best = &r;
    }
    return best->charset;
}

DecodedText DecodeText(const QByteArray &bytes, const QByteArray &charset) {
    const bool utf8Mark = bytes.startsWith("\xEF\xBB\xBF");
    const bool leMark = bytes.startsWith("\xFF\xFE");
    const bool beMark = bytes.startsWith("\xFE\xFF");
    if (!charset.isEmpty()) {
        // A mark of the chosen set is skipped; any other byte is decoded as the user asked.
        if ((charset == "UTF-8" && utf8Mark))
            return decodeWhole(bytes.mid(3), charset);
        if ((charset == "UTF-16LE" && leMark) || (charset == "UTF-16BE" && beMark))
            return decodeWhole(bytes.mid(2), charset);
        return decodeWhole(bytes, charset);
    }
    if (utf8Mark) {
        const QByteArray rest = bytes.mid(3);
        return isValidUtf8(rest) ? decodeWhole(rest, "UTF-8") : decodeMixed(rest, true);
    }
    if (leMark)
        return decodeWhole(bytes.mid(2), "UTF-16LE");
    if (beMark)
        return decodeWhole(bytes.mid(2), "UTF-16BE");
    if (isAscii(bytes))
        return decodeWhole(bytes, LocaleCharset());
    if (isValidUtf8(bytes))
        return decodeWhole(bytes, "UTF-8");
    return decodeMixed(bytes, false);
}

namespace {

DecodedText decodeMixed(const QByteArray &bytes, bool marked) {

    // Not UTF-8 as a whole. Lines that are valid UTF-8 beside lines that are not come from two
    // sources (a list appended to on two systems): each part keeps its own set, as long as the
    // UTF-8 reading of a line is at least as plausible as the legacy one.
    const QList<ByteLine> lines = byteLines(bytes);
    QByteArray legacyBytes;
    QList<bool> utf8(lines.size(), false);
    bool anyUtf8 = false;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArrayView line(bytes.constData() + lines[i].start, lines[i].length);
        if (isAscii(line))
            continue;
        if (isValidUtf8(line)) {
            utf8[i] = true;
            anyUtf8 = true;
        } else {
            legacyBytes.append(line.data(), line.size());
        }
    }
    const QByteArray legacy = ChooseLegacyCharset(anyUtf8 ? legacyBytes : bytes);
    if (!anyUtf8)
        return decodeWhole(bytes, legacy);

    DecodedText result;
    result.charset = legacy;
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray line = bytes.mid(lines[i].start, lines[i].length);
        if (utf8[i] && !marked) {
            // Two-byte sequences alone are often also a pair of legacy bytes: on a tie only a
            // line with longer sequences (ideographs in UTF-8) keeps UTF-8.
            const qsizetype asUtf8 = readAs(line, "UTF-8").score();
            const qsizetype asLegacy = readAs(line, legacy).score();
            utf8[i] = asUtf8 < asLegacy || (asUtf8 == asLegacy && hasLongSequence(line));
        }
        TextDecoder decoder = decoderFor(utf8[i] ? QByteArray("UTF-8") : legacy);
        const QString text = decoder.decode(line);
        result.badBytes += text.count(QChar(0xFFFD));
        result.utf8Lines += utf8[i] ? 1 : 0;
        result.text += text;
    }
    result.text = cutAtNul(result.text);
    return result;
}

} // namespace

QString DecodeTextFile(const QByteArray &bytes) {
    return DecodeText(bytes).text;
}

QByteArray EncodeIn(const QString &text, const QByteArray &charset, bool *fits) {
    TextEncoder encoder = encoderFor(charset);
    QByteArray bytes = encoder.encode(text);
    TextDecoder decoder = decoderFor(charset);
    *fits = encoder.isValid() && !encoder.hasError() && decoder.decode(bytes) == text;
    if (!*fits)
        bytes.clear();
    return bytes;
}

QStringList SplitLines(const QString &text) {
    QStringList lines;
    qsizetype start = 0;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c == QLatin1Char('\r') || c == QLatin1Char('\n')) {
            lines.append(text.mid(start, i - start));
            if (c == QLatin1Char('\r') && i + 1 < n && text.at(i + 1) == QLatin1Char('\n'))
                ++i;
            start = i + 1;
        }
    }
    if (start < n)
        lines.append(text.mid(start));
    return lines;
}

} // namespace util
