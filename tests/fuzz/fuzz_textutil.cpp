// The text helpers every reader relies on: escapes ('#' and up to three digits, '##'), the hex
// dumps, whole-number reading, fixed-width numbers and the repeated replace/delete routines.
// Round trips: escaping any text and decoding it gives the text back; a hex dump reads back as
// its text; XOR twice is nothing.
#include "fuzzinput.h"
#include "util/textutil.h"

#include <charconv>
#include <string>

using namespace util;

namespace {

// Escapes a text so that DecodeCharEscapes gives it back: '#' doubled, other characters up to
// code 999 either as they are or (when `escapeAll`) as '#' and three digits.
QString escape(const QString &text, bool escapeAll) {
    QString out;
    for (QChar c : text) {
        if (c == QLatin1Char('#'))
            out += QLatin1String("##");
        else if (escapeAll && c.unicode() <= 999)
            out += QStringLiteral("#%1").arg(c.unicode(), 3, 10, QLatin1Char('0'));
        else
            out += c;
    }
    return out;
}

// ToInt32 read independently: blanks and control characters around, an optional sign and ASCII
// digits only.
bool referenceToInt32(const QString &text, qint32 *value) {
    const QString t = TrimText(text);
    std::string ascii;
    for (QChar c : t) {
        if (c.unicode() > 127)
            return false;
        ascii += char(c.unicode());
    }
    const char *begin = ascii.data();
    const char *end = begin + ascii.size();
    if (begin != end && *begin == '+') {
        ++begin;
        if (begin != end && *begin == '-')
            return false;
    }
    const auto [ptr, ec] = std::from_chars(begin, end, *value);
    return ec == std::errc() && ptr == end && begin != end;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t *data, size_t size) {
    FuzzInput in(data, size);
    const int mode = int(in.range(0, 5));
    const qint32 number = qint32(in.range(INT32_MIN, INT32_MAX));
    const int width = int(in.range(-2, 40));
    const quint8 key = in.byte();
    const QString search = in.text();
    const QString replacement = in.text();
    const QString text = in.restText();

    // Escapes.
    QString decoded = text;
    DecodeCharEscapes(decoded);
    FUZZ_CHECK(decoded.size() <= text.size());
    if (!text.contains(QLatin1Char('#')))
        FUZZ_EQUAL(decoded, text);
    for (bool all : {false, true}) {
        QString back = escape(text, all);
        DecodeCharEscapes(back);
        FUZZ_EQUAL(back, text);
    }

    // Hex dump: "$" and at least two upper-case hex digits per character.
    const QString hex = HexDump(text);
    const QStringList codes = hex.split(QLatin1Char('$'), Qt::SkipEmptyParts);
    FUZZ_EQUAL(codes.size(), text.size());
    for (qsizetype i = 0; i < codes.size(); ++i) {
        bool ok = false;
        FUZZ_EQUAL(codes.at(i).toUInt(&ok, 16), uint(text.at(i).unicode()));
        FUZZ_CHECK(ok && codes.at(i).size() >= 2 && codes.at(i) == codes.at(i).toUpper());
    }
    FUZZ_EQUAL(XorText(XorText(text, key), key), text);

    // Whole numbers.
    qint32 value = -7;
    qint32 expected = -7;
    const bool ok = ToInt32(text, &value);
    FUZZ_EQUAL(ok, referenceToInt32(text, &expected));
    if (ok)
        FUZZ_EQUAL(value, expected);
    qint32 roundTrip = 0;
    FUZZ_CHECK(ToInt32(QString::number(number), &roundTrip) && roundTrip == number);

    // Fixed-width numbers.
    const QString formatted = FormatNum(number, mode, width);
    FUZZ_CHECK(formatted.size() <= qMax(width, 0));
    // The padding is at most 26 characters long.
    const qsizetype digits = QString::number(number).size();
    if (mode == 0 && number >= 0 && width >= digits && width <= digits + 26) {
        FUZZ_EQUAL(formatted.size(), qsizetype(width));
        FUZZ_EQUAL(formatted.toLongLong(), qint64(number));
    }

    // Repeated delete and replace leave no occurrence behind. Only shrinking replacements are
    // tried: a growing one can take exponential time by design (the program replaces "$" by a
    // blank and deletes NULs, nothing else).
    const QString small = text.left(200);
    const QString deleted = DeletedAll(search, small);
    if (!search.isEmpty())
        FUZZ_CHECK(!deleted.contains(search));
    QString replaced = small;
    const QString shorter = replacement.left(qMax<qsizetype>(search.size() - 1, 0));
    ReplaceAll(search, shorter, replaced);
    if (!search.isEmpty() && !shorter.contains(search))
        FUZZ_CHECK(!replaced.contains(search));

    const QString trimmed = TrimText(text);
    if (!trimmed.isEmpty())
        FUZZ_CHECK(trimmed.front().unicode() > 32 && trimmed.back().unicode() > 32);
    QString digitsOnly = text;
    NonDigitsToSpaces(digitsOnly);
    FUZZ_EQUAL(digitsOnly.size(), text.size());
    return 0;
}
