/*
 * Checks the util text helpers through Qt Test, mostly with data-driven cases: a _data slot
 * declares named columns and rows, and QtTest then runs the matching slot once per row, which
 * reads its columns with QFETCH. The helpers covered are escape decoding, repeated deletion and
 * replacement, fixed-width number formatting, XOR of code units, hex dumping, raw byte copying,
 * trimming and strict 32-bit parsing. Several helpers change their QString argument in place, so
 * those tests compare the argument itself after the call.
 */
#include "util/textutil.h"

#include <QtTest>

using namespace util;

class TstTextUtil : public QObject {
    Q_OBJECT

private slots:
    void decodeCharEscapesFollowsTheScanRules_data();
    void decodeCharEscapesFollowsTheScanRules();
    void deleteAllRemovesOccurrencesFormedByDeletion_data();
    void deleteAllRemovesOccurrencesFormedByDeletion();
    void deletedAllLeavesItsArgumentAlone();
    void nonDigitsToSpacesKeepsTheLength();
    void replaceAllRestartsFromTheStart_data();
    void replaceAllRestartsFromTheStart();
    void replaceAllEndsWhenTheReplacementHoldsTheSearchedText();
    void formatNumFormatsIntoAFixedWidth_data();
    void formatNumFormatsIntoAFixedWidth();
    void xorTextChangesOnlyTheLowByteAndIsItsOwnInverse();
    void hexDumpShowsEveryCodeUnit_data();
    void hexDumpShowsEveryCodeUnit();
    void copyBytesCopiesEmbeddedZerosAndNothingMore();
    void trimTextRemovesControlCharactersAtBothEnds();
    void toInt32AcceptsOnlyWhole32BitNumbers_data();
    void toInt32AcceptsOnlyWhole32BitNumbers();
};

void TstTextUtil::decodeCharEscapesFollowsTheScanRules_data() {
    // clang-format off
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("cr lf") << "#13#10" << "\r\n";
    QTest::newRow("escape then letter") << "#65B" << "AB";
    // At most three digits are read, so "#123" becomes one code unit and the following "4" stays
    // literal text.
    QTest::newRow("three digits at most") << "#1234" << "{4";
    QTest::newRow("double hash is literal") << "##13" << "#13";
    // A doubled hash yields one literal hash whose digits are not read as an escape, while the
    // later "#10" still decodes.
    QTest::newRow("double hash then escape") << "##13#10" << "#13\n";
    QTest::newRow("hash at the end") << "A#" << "A#";
    QTest::newRow("hash without digit") << "#x" << "#x";
    // Code zero is produced as a real code unit, and codes past 255 are kept whole rather than cut
    // to a byte.
    QTest::newRow("code zero") << "#0" << QString(QChar(0));
    QTest::newRow("code above 255") << "#300" << QString(QChar(0x012C));
    QTest::newRow("escape in the middle") << "abc#13def" << "abc\rdef";
    // The hash produced by "#35" is output only; scanning goes on after the escape, so it never
    // joins with the text that follows.
    QTest::newRow("decoded hash is not rescanned") << "#35#49" << "#1";
    QTest::newRow("hash before digits at the end") << "x#9" << "x\t";
    QTest::newRow("lone hash") << "#" << "#";
    QTest::newRow("empty") << "" << "";
    // The first two hashes collapse to one; the third, with nothing after it, stays as it is.
    QTest::newRow("three hashes") << "###" << "##";
    // clang-format on
}

void TstTextUtil::decodeCharEscapesFollowsTheScanRules() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    DecodeCharEscapes(input);
    QCOMPARE(input, expected);
}

void TstTextUtil::deleteAllRemovesOccurrencesFormedByDeletion_data() {
    // clang-format off
    QTest::addColumn<QString>("sub");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    // Deleting the inner "ab" of "aabb" leaves a new "ab", which is deleted too, so the result is
    // empty.
    QTest::newRow("nested") << "ab" << "aabb" << "";
    QTest::newRow("deeply nested") << "ab" << "xaaabbby" << "xy";
    QTest::newRow("plain") << "," << "1,2,,3" << "123";
    QTest::newRow("code zero") << QString(QChar(0)) << QString::fromLatin1("a\0b\0", 4) << "ab";
    // An empty pattern leaves the text unchanged instead of matching everywhere.
    QTest::newRow("empty sub changes nothing") << "" << "abc" << "abc";
    QTest::newRow("absent") << "zz" << "abc" << "abc";
    // Removing one "aa" from "aaa" leaves a single "a" that can no longer match.
    QTest::newRow("overlap") << "aa" << "aaa" << "a";
    // clang-format on
}

void TstTextUtil::deleteAllRemovesOccurrencesFormedByDeletion() {
    QFETCH(QString, sub);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    DeleteAll(sub, input);
    QCOMPARE(input, expected);
}

void TstTextUtil::deletedAllLeavesItsArgumentAlone() {
    const QString text = QStringLiteral("aabb");
    // The returned copy is emptied by nested deletion while the const source keeps its four
    // characters.
    QCOMPARE(DeletedAll(QStringLiteral("ab"), text), QString());
    QCOMPARE(text, QStringLiteral("aabb"));
}

void TstTextUtil::nonDigitsToSpacesKeepsTheLength() {
    QString text = QStringLiteral("VGA-4x2");
    NonDigitsToSpaces(text);
    QCOMPARE(text, QStringLiteral("    4 2"));
    // The multiplication sign, the CJK character and the superscript two each become one space, so
    // only the ASCII digit survives and the length stays four.
    QString wide = QStringLiteral("\u00D7\u4E2D9\u00B2");
    NonDigitsToSpaces(wide);
    QCOMPARE(wide, QStringLiteral("  9 "));
}

void TstTextUtil::replaceAllRestartsFromTheStart_data() {
    // clang-format off
    QTest::addColumn<QString>("search");
    QTest::addColumn<QString>("replacement");
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("hex dump") << "$" << " " << "$41$21" << " 41 21";
    // Replacing "ab" in "aabb" gives "aab", which holds a new "ab"; the next pass from the start
    // yields "aa".
    QTest::newRow("formed by replacement") << "ab" << "a" << "aabb" << "aa";
    QTest::newRow("longer replacement") << "-" << "+=" << "a-b-" << "a+=b+=";
    QTest::newRow("absent") << "x" << "y" << "abc" << "abc";
    // An empty search string leaves the text as it is.
    QTest::newRow("empty search") << "" << "y" << "abc" << "abc";
    // clang-format on
}

void TstTextUtil::replaceAllRestartsFromTheStart() {
    QFETCH(QString, search);
    QFETCH(QString, replacement);
    QFETCH(QString, input);
    QFETCH(QString, expected);
    ReplaceAll(search, replacement, input);
    QCOMPARE(input, expected);
}

void TstTextUtil::replaceAllEndsWhenTheReplacementHoldsTheSearchedText() {
    // Restarting from the start would replace forever; one pass is done instead.
    QString text = QStringLiteral("a$b$");
    // Each of the two original dollars is doubled exactly once.
    ReplaceAll(QStringLiteral("$"), QStringLiteral("$$"), text);
    QCOMPARE(text, QStringLiteral("a$$b$$"));
}

void TstTextUtil::formatNumFormatsIntoAFixedWidth_data() {
    // clang-format off
    QTest::addColumn<int>("value");
    QTest::addColumn<int>("mode");
    QTest::addColumn<int>("width");
    QTest::addColumn<QString>("expected");
    // Mode 0 pads with zeros on the left up to the given width.
    QTest::newRow("zero padded 2") << 7 << 0 << 2 << "07";
    QTest::newRow("zero padded 3") << 7 << 0 << 3 << "007";
    QTest::newRow("zero") << 0 << 0 << 2 << "00";
    // When the digits are longer than the width, only the last width characters are kept: "12345"
    // at width 3 gives "345".
    QTest::newRow("too long keeps the tail") << 12345 << 0 << 3 << "345";
    QTest::newRow("output 123 width 2") << 123 << 0 << 2 << "23";
    // Mode 3 pads with spaces instead of zeros.
    QTest::newRow("right aligned") << 7 << 3 << 3 << "  7";
    // Mode 2 reads the value as hundredths: 5 becomes "0.05", then spaces pad it to six
    // characters.
    QTest::newRow("two decimals, one digit") << 5 << 2 << 6 << "  0.05";
    QTest::newRow("two decimals, two digits") << 12 << 2 << 5 << " 0.12";
    QTest::newRow("two decimals, three digits") << 123 << 2 << 4 << "1.23";
    QTest::newRow("two decimals, negative") << -5 << 2 << 6 << " -0.05";
    // Mode 4 reads the value as tenths, 123 giving "12.3".
    QTest::newRow("one decimal") << 123 << 4 << 5 << " 12.3";
    QTest::newRow("one decimal, one digit") << 5 << 4 << 4 << " 0.5";
    QTest::newRow("one decimal, negative") << -123 << 4 << 6 << " -12.3";
    // Mode 1 puts a colon before the last two digits, 123 giving "1:23".
    QTest::newRow("colon mode") << 123 << 1 << 4 << "1:23";
    // A width of zero or below gives an empty string in every mode tested.
    QTest::newRow("zero width") << 7 << 0 << 0 << "";
    QTest::newRow("negative width") << 7 << 3 << -1 << "";
    QTest::newRow("wider than the padding") << 7 << 0 << 30 << QString(26, QLatin1Char('0')) + "7";
    // The smallest 32-bit value must come out whole, sign included, so it cannot be negated within
    // a 32-bit int on the way.
    QTest::newRow("smallest value, mode 0") << std::numeric_limits<qint32>::min() << 0 << 11 << "-2147483648";
    QTest::newRow("smallest value, mode 2") << std::numeric_limits<qint32>::min() << 2 << 13 << " -21474836.48";
    // clang-format on
}

void TstTextUtil::formatNumFormatsIntoAFixedWidth() {
    QFETCH(int, value);
    QFETCH(int, mode);
    QFETCH(int, width);
    QFETCH(QString, expected);
    QCOMPARE(FormatNum(value, mode, width), expected);
}

void TstTextUtil::xorTextChangesOnlyTheLowByteAndIsItsOwnInverse() {
    // The text mixes ASCII, a CJK code unit, U+00FF and a trailing zero code unit, so both bytes
    // of a code unit and a zero at the end are exercised.
    const QString text = QStringLiteral("Ab\u4E2D\u00FF") + QChar(0);
    const QString once = XorText(text, 0x5A);
    QCOMPARE(once.size(), text.size());
    QCOMPARE(once.at(0).unicode(), char16_t('A' ^ 0x5A));
    // The high byte 0x4E survives; only the low byte is XORed with the key.
    QCOMPARE(once.at(2).unicode(), char16_t(0x4E2D ^ 0x5A));
    // Zero XOR the key is the key itself, so a zero code unit does not end the text.
    QCOMPARE(once.at(4).unicode(), char16_t(0x5A));
    // XOR with the same key twice restores the original.
    QCOMPARE(XorText(once, 0x5A), text);
}

void TstTextUtil::hexDumpShowsEveryCodeUnit_data() {
    // clang-format off
    QTest::addColumn<QString>("input");
    QTest::addColumn<QString>("expected");
    QTest::newRow("ascii") << "A!" << "$41$21";
    // Each code unit is shown as "$" and upper-case hex digits, with more than two digits only
    // when the value needs them, as "$12C" for 0x12C.
    QTest::newRow("wide") << "\u4E2D" << "$4E2D";
    QTest::newRow("above FF, below 1000") << "\u012C" << "$12C";
    // Values under 0x10 still get two digits, giving "$00" and "$0A".
    QTest::newRow("code zero") << QString(QChar(0)) + "a" << "$00$61";
    QTest::newRow("small") << "\n" << "$0A";
    QTest::newRow("empty") << "" << "";
    // clang-format on
}

void TstTextUtil::hexDumpShowsEveryCodeUnit() {
    QFETCH(QString, input);
    QFETCH(QString, expected);
    QCOMPARE(HexDump(input), expected);
}

void TstTextUtil::copyBytesCopiesEmbeddedZerosAndNothingMore() {
    char buffer[8];
    std::memset(buffer, 'x', sizeof buffer);
    // The copy takes exactly the array's three bytes, zero included, and writes no terminator, so
    // the five trailing 'x' bytes stay.
    CopyBytes(buffer, QByteArray("a\0b", 3));
    QCOMPARE(QByteArray(buffer, 8), QByteArray("a\0bxxxxx", 8));
    // An empty array writes nothing, leaving the earlier 'a' in place.
    CopyBytes(buffer, QByteArray());
    QCOMPARE(buffer[0], 'a');
}

void TstTextUtil::trimTextRemovesControlCharactersAtBothEnds() {
    // Tabs, CR, LF, 0x01 and spaces go at both ends while the inner space stays.
    QCOMPARE(TrimText(QStringLiteral("\t \r b c\n\x01 ")), QStringLiteral("b c"));
    // Zero code units count as trimmable too.
    QCOMPARE(TrimText(QString(QChar(0)) + "x" + QChar(0)), QStringLiteral("x"));
    // A text of only spaces and control characters trims to empty.
    QCOMPARE(TrimText(QStringLiteral(" \x1f ")), QString());
    // A no-break space is kept, so trimming does not treat every Unicode space as blank.
    QCOMPARE(TrimText(QStringLiteral("\u00A0x")), QStringLiteral("\u00A0x"));
}

void TstTextUtil::toInt32AcceptsOnlyWhole32BitNumbers_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("ok");
    QTest::addColumn<int>("value");
    QTest::newRow("plain") << "42" << true << 42;
    QTest::newRow("leading zeros") << "0008" << true << 8;
    QTest::newRow("blanks around") << " 7 " << true << 7;
    QTest::newRow("negative") << "-3" << true << -3;
    // The largest value passes; one more fails instead of wrapping.
    QTest::newRow("largest") << "2147483647" << true << 2147483647;
    QTest::newRow("too large") << "2147483648" << false << 0;
    // A digit string far past 32 bits fails as well rather than overflowing.
    QTest::newRow("far too large") << "99999999999999999999999" << false << 0;
    // Blanks are allowed only around the number, not between digits.
    QTest::newRow("two groups") << "8 2" << false << 0;
    QTest::newRow("letters") << "x1" << false << 0;
    QTest::newRow("empty") << "" << false << 0;
    QTest::newRow("smallest") << "-2147483648" << true << int(INT32_MIN);
    QTest::newRow("too small") << "-2147483649" << false << 0;
    // One leading sign is accepted, and it must be followed directly by digits.
    QTest::newRow("plus sign") << "+5" << true << 5;
    QTest::newRow("sign alone") << "-" << false << 0;
    QTest::newRow("two signs") << "+-5" << false << 0;
    QTest::newRow("sign apart") << "- 5" << false << 0;
    // Zero code units act like blanks at the ends but make the text fail when they sit after or
    // between digits.
    QTest::newRow("zero char inside") << QString::fromUtf16(u"5\0abc", 5) << false << 0;
    QTest::newRow("zero char between digits") << QString::fromUtf16(u"1\0002", 3) << false << 0;
    QTest::newRow("zero chars around") << QString::fromUtf16(u"\0009\000", 3) << true << 9;
    // Only ASCII digits count; digits of other scripts are rejected.
    QTest::newRow("arabic-indic digit") << QStringLiteral("\u0665") << false << 0;
    QTest::newRow("fullwidth digit") << QStringLiteral("\uFF15") << false << 0;
    // clang-format on
}

void TstTextUtil::toInt32AcceptsOnlyWhole32BitNumbers() {
    QFETCH(QString, text);
    QFETCH(bool, ok);
    QFETCH(int, value);
    // Presetting -99 lets the test check that a failed parse leaves the output untouched.
    qint32 result = -99;
    QCOMPARE(ToInt32(text, &result), ok);
    if (ok)
        QCOMPARE(result, value);
    else
        QCOMPARE(result, -99);
}

QTEST_MAIN(TstTextUtil)
#include "tst_textutil.moc"
