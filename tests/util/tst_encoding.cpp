/*
 * Tests the util text conversions, checked against Qt's own QStringEncoder and QStringDecoder. The
 * areas covered are wire bytes that map each character to the byte of the same value, conversion
 * to and from the locale charset with a byte-limited cut, text-file decoding with byte order marks
 * and fallbacks, line splitting, charset names, and charset detection that reports the charset,
 * bad bytes and UTF-8 lines. Each data-driven slot pairs a _data function that adds rows with a
 * body that fetches them and compares. Cases whose byte counts are those of UTF-8 are skipped
 * where the locale charset is not UTF-8.
 */
#include "util/encoding.h"

#include <QStringConverter>
#include <QStringList>
#include <QtTest>

using namespace util;

// QtTest runs the private slots in declaration order, and a slot with a _data twin runs once for
// every row that twin adds.
class TstEncoding : public QObject {
    Q_OBJECT

private slots:
    void wireBytesKeepTheValueOfEveryCharacterUpToFF_data();
    void wireBytesKeepTheValueOfEveryCharacterUpToFF();
    void wireBytesMapBackByValue();
    void ansiRoundTripsText();
    void ansiCutNeverSplitsACharacter_data();
    void ansiCutNeverSplitsACharacter();
    void decodeTextFileHonoursByteOrderMarks_data();
    void decodeTextFileHonoursByteOrderMarks();
    void decodeTextFileFallsBackToGb18030();
    void decodeTextFileKeepsWhatItCannotRead();
    void aNonUtf8LocaleCharsetIsHonoured();
    void splitLinesSplitsAtEveryLineEnd_data();
    void splitLinesSplitsAtEveryLineEnd();
    void theLegacyCharsetsAreAvailable();
    void detectionChoosesTheCharsetThatReadsBest_data();
    void detectionChoosesTheCharsetThatReadsBest();
    void anExplicitCharsetIsUsedAsGiven();
    void encodeInTellsWhetherTheTextFits();
};

void TstEncoding::wireBytesKeepTheValueOfEveryCharacterUpToFF_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QByteArray>("bytes");
    QTest::newRow("ascii") << "*02<03!" << QByteArray("*02<03!");
    // The explicit length makes both the string and the byte array keep the embedded zero, which a
    // plain literal would stop at.
    QTest::newRow("code zero is a byte") << QString::fromLatin1("a\0b", 3) << QByteArray("a\0b", 3);
    QTest::newRow("code 200") << QString(QChar(200)) << QByteArray(1, char(200));
    // Codes 128 and 255 bound the upper half of the byte range, and each stays a single byte of
    // the same value.
    QTest::newRow("code 128 and FF") << QString(QChar(128)) + QChar(255) << QByteArray("\x80\xFF", 2);
    // Each character above 255 becomes one '?', so the four characters give the four bytes A, ?,
    // ?, B.
    QTest::newRow("above FF becomes ?") << "A\u012C\u4E2DB" << QByteArray("A??B");
    QTest::newRow("empty") << "" << QByteArray();
    // clang-format on
}

void TstEncoding::wireBytesKeepTheValueOfEveryCharacterUpToFF() {
    QFETCH(QString, text);
    QFETCH(QByteArray, bytes);
    QCOMPARE(ToWireBytes(text), bytes);
}

void TstEncoding::wireBytesMapBackByValue() {
    QByteArray all;
    // All 256 byte values in order, so index b holds byte b and the round trip checks both
    // directions for every value.
    for (int b = 0; b < 256; ++b)
        all.append(char(b));
    const QString text = FromWireBytes(all);
    QCOMPARE(text.size(), 256);
    for (int b = 0; b < 256; ++b)
        QCOMPARE(int(text.at(b).unicode()), b);
    QCOMPARE(ToWireBytes(text), all);
}

void TstEncoding::ansiRoundTripsText() {
    const QString text = QStringLiteral("Preset 1 \u00E9 \u4E2D\u6587");
    QCOMPARE(FromAnsi(ToAnsi(text)), text);
    // The exact byte comparison only holds where the locale charset is UTF-8; elsewhere only the
    // round trip is checked.
    if (AnsiIsUtf8())
        QCOMPARE(ToAnsi(text), text.toUtf8());
}

void TstEncoding::ansiCutNeverSplitsACharacter_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("maxBytes");
    QTest::addColumn<QString>("kept");
    QTest::newRow("fits") << "abc" << 64 << "abc";
    QTest::newRow("ascii cut") << "abcdef" << 4 << "abcd";
    // Each of these ideographs takes three bytes in UTF-8, so a limit of 4 holds one whole
    // character and drops the second rather than keeping part of it.
    QTest::newRow("chinese, 4 bytes") << "\u4E2D\u6587" << 4 << "\u4E2D";
    QTest::newRow("chinese, exact") << "\u4E2D\u6587" << 6 << "\u4E2D\u6587";
    // 'a' takes one byte and the emoji four as a surrogate pair, so 4 bytes leave only 'a' while 5
    // hold both.
    QTest::newRow("surrogate pair kept whole") << "a\U0001F600" << 4 << "a";
    QTest::newRow("surrogate pair fits") << "a\U0001F600" << 5 << "a\U0001F600";
    QTest::newRow("nothing") << "abc" << 0 << "";
    // clang-format on
}

void TstEncoding::ansiCutNeverSplitsACharacter() {
    if (!AnsiIsUtf8())
        QSKIP("the byte counts below are those of UTF-8");
    QFETCH(QString, text);
    QFETCH(int, maxBytes);
    QFETCH(QString, kept);
    const QByteArray cut = ToAnsiCut(text, maxBytes);
    // The cut may come out shorter than maxBytes, but never longer.
    QVERIFY(cut.size() <= maxBytes);
    QCOMPARE(FromAnsi(cut), kept);
}

void TstEncoding::decodeTextFileHonoursByteOrderMarks_data() {
    // clang-format off
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QString>("text");
    const QString chinese = QStringLiteral("\u4E2D\u6587 1");
    // The byte order marks are written by hand, then each character is appended low byte first for
    // LE and high byte first for BE; every character here fits one UTF-16 unit.
    QByteArray le("\xFF\xFE", 2);
    QByteArray be("\xFE\xFF", 2);
    for (const QChar c : chinese) {
        le.append(char(c.unicode() & 0xFF)).append(char(c.unicode() >> 8));
        be.append(char(c.unicode() >> 8)).append(char(c.unicode() & 0xFF));

        // clang-format on
    }
    QTest::newRow("utf-8 bom") << QByteArray("\xEF\xBB\xBF") + chinese.toUtf8() << chinese;
    QTest::newRow("utf-16 le") << le << chinese;
    QTest::newRow("utf-16 be") << be << chinese;
    // A zero byte ends the text, and it does so after a UTF-8 mark too, so x followed by a zero
    // byte reads as just x.
    QTest::newRow("text ends at nul") << QByteArray("abc\0def", 7) << "abc";
    QTest::newRow("bom then nul") << QByteArray("\xEF\xBB\xBFx\0y", 6) << "x";
    QTest::newRow("empty") << QByteArray() << "";
}

void TstEncoding::decodeTextFileHonoursByteOrderMarks() {
    QFETCH(QByteArray, bytes);
    QFETCH(QString, text);
    QCOMPARE(DecodeTextFile(bytes), text);
}

void TstEncoding::decodeTextFileFallsBackToGb18030() {
    if (!AnsiIsUtf8())
        QSKIP("the fallback matters where the locale is UTF-8");
    // "中文" as a Simplified Chinese Windows system writes it: not valid UTF-8.
    QCOMPARE(DecodeTextFile(QByteArray("\xD6\xD0\xCE\xC4\r\nA", 7)),
             QStringLiteral("\u4E2D\u6587\r\nA"));
}

void TstEncoding::decodeTextFileKeepsWhatItCannotRead() {
    // Neither UTF-8 nor GB18030 (a lone lead byte at the end): the readable part survives.
    const QString text = DecodeTextFile(QByteArray("caf\xE9", 4));
    // Only the prefix is compared, so whatever the decoder puts in place of the unreadable last
    // byte is accepted.
    QVERIFY(text.startsWith(QLatin1String("caf")));
}

void TstEncoding::aNonUtf8LocaleCharsetIsHonoured() {
    // As on a Simplified Chinese system whose locale is not UTF-8.
    util::OverrideAnsiCodeset("GB18030");
    const QString zhong = QStringLiteral("\u4e2d\u6587"); // two characters, two bytes each
    const QByteArray gb = util::ToAnsi(zhong);
    const QString back = util::FromAnsi(gb);
    const bool utf8 = util::AnsiIsUtf8();
    const QByteArray cut = util::ToAnsiCut(zhong, 3);
    const QString decoded = util::DecodeTextFile(gb);
    // All results are captured before the override is cleared with an empty array, so a failing
    // comparison below, which returns at once, cannot leave GB18030 in force for later slots.
    util::OverrideAnsiCodeset(QByteArray());

    QCOMPARE(gb, QByteArray("\xD6\xD0\xCE\xC4"));
    QCOMPARE(back, zhong);
    QVERIFY(!utf8);
    QCOMPARE(cut, QByteArray("\xD6\xD0")); // the second character does not fit whole
    QCOMPARE(decoded, zhong);
    QCOMPARE(util::ToAnsi(zhong), zhong.toUtf8()); // back to the locale (UTF-8 here)
}

void TstEncoding::splitLinesSplitsAtEveryLineEnd_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<QStringList>("lines");
    QTest::newRow("crlf") << "a\r\nb" << QStringList{"a", "b"
                                 // clang-format on
                             };
    QTest::newRow("lone cr and lf") << "a\rb\nc" << QStringList{"a", "b", "c"};
    // A final line end adds no empty line, yet a lone line end gives one empty line and empty text
    // gives none; LF then CR counts as two ends, unlike CR LF.
    QTest::newRow("final line end") << "a\r\n" << QStringList{"a"};
    QTest::newRow("empty lines kept") << "a\n\nb" << QStringList{"a", "", "b"};
    QTest::newRow("lf cr is two ends") << "a\n\rb" << QStringList{"a", "", "b"};
    QTest::newRow("only a line end") << "\n" << QStringList{""};
    QTest::newRow("empty") << "" << QStringList{};
}

void TstEncoding::splitLinesSplitsAtEveryLineEnd() {
    QFETCH(QString, text);
    QFETCH(QStringList, lines);
    QCOMPARE(SplitLines(text), lines);
}

void TstEncoding::theLegacyCharsetsAreAvailable() {
    // Qt reaches these through ICU; a Qt built without it would read every file as UTF-8.
    for (const char *name : {"GB18030", "Big5", "windows-1252"}) {
        // A decoder or encoder built from a name is invalid when Qt does not know that charset.
        QVERIFY2(QStringDecoder(name).isValid(), name);
        QVERIFY2(QStringEncoder(name).isValid(), name);
    }
    // Other spellings and aliases map to one canonical name, and an unknown name gives an empty
    // array.
    QCOMPARE(CanonicalCharset("gbk"), QByteArray("GB18030"));
    QCOMPARE(CanonicalCharset("BIG5"), QByteArray("Big5"));
    QCOMPARE(CanonicalCharset("cp1252"), QByteArray("windows-1252"));
    QCOMPARE(CanonicalCharset("utf8"), QByteArray("UTF-8"));
    QCOMPARE(CanonicalCharset("no-such-set"), QByteArray());
    QCOMPARE(CharsetDisplayName("windows-1252"), QStringLiteral("Windows-1252"));
}

// Encodes with Qt's own encoder, so the expected bytes never come from the code under test.
static QByteArray in(const char *charset, const QString &text) {
    QStringEncoder encoder(charset);
    return encoder.encode(text);
}

void TstEncoding::detectionChoosesTheCharsetThatReadsBest_data() {
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<QByteArray>("charset");
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("badBytes");
    QTest::addColumn<int>("utf8Lines");

    const QString western = QStringLiteral("Preset: R\u00e9union M\u00fcller\r\n1 1\r\n");
    // Also valid GBK ("R\u95a1nion"): only the rare ideographs of that reading tell them apart.
    QTest::newRow("windows-1252 names")
        << in("windows-1252", western) << QByteArray("windows-1252") << western << 0 << 0;
    const QString cafe =
        QStringLiteral("Preset: Caf\u00e9\r\n\u00c9t\u00e9 \u00e0 Z\u00fcrich\r\n");
    QTest::newRow("windows-1252 accents")
        << in("windows-1252", cafe) << QByteArray("windows-1252") << cafe << 0 << 0;
    const QString traditional = QStringLiteral("\u9810\u6848: \u6703\u8b70\u5ba4\r\n1 1\r\n");
    QTest::newRow("short Big5 with Traditional keyword")
        << in("Big5", traditional) << QByteArray("Big5") << traditional << 0 << 0;
    const QString hall = QStringLiteral("\u6703\u8b70\u5ba4");
    QTest::newRow("Big5 name alone") << in("Big5", hall) << QByteArray("Big5") << hall << 0 << 0;
    const QString simplified = QStringLiteral("\u9884\u6848: \u4f1a\u8bae\u5ba4\r\n1 1\r\n");
    QTest::newRow("GBK") << in("GB18030", simplified) << QByteArray("GB18030") << simplified << 0
                         << 0;
    QByteArray broken = in("GB18030", simplified);
    // One byte is inserted before the first CR of the encoded bytes, and U+FFFD at the same place
    // in the expected text, so detection must still choose GB18030 and count exactly one bad byte.
    broken.insert(broken.indexOf('\r'), '\xFF');
    QString brokenText = simplified;
    brokenText.insert(brokenText.indexOf('\r'), QChar(0xFFFD));
    QTest::newRow("GBK with one bad byte")
        << broken << QByteArray("GB18030") << brokenText << 1 << 0;
    const QString utf8Part = QStringLiteral("\u9884\u6848: \u65e9\u4e0a\r\n1 1\r\n");
    // The first part is UTF-8 and the rest GB18030, so detection must choose GB18030 for the whole
    // while decoding both parts in order, with utf8Lines expected to be 1.
    QTest::newRow("UTF-8 lines, then GBK lines")
        << utf8Part.toUtf8() + in("GB18030", simplified) << QByteArray("GB18030")
        << utf8Part + simplified << 0 << 1;
    // A UTF-8 mark at the start does not force UTF-8 when the later lines are not valid UTF-8,
    // unlike the all-valid row below where the mark wins.
    QTest::newRow("UTF-8 mark, then GBK lines")
        << "\xEF\xBB\xBF" + utf8Part.toUtf8() + in("GB18030", simplified) << QByteArray("GB18030")
        << utf8Part + simplified << 0 << 1;
    QTest::newRow("valid UTF-8") << simplified.toUtf8() << QByteArray("UTF-8") << simplified << 0
                                 << 0;
    QTest::newRow("UTF-8 mark wins")
        << "\xEF\xBB\xBF" + simplified.toUtf8() << QByteArray("UTF-8") << simplified << 0 << 0;
    QTest::newRow("UTF-16 LE mark") << "\xFF\xFE" + in("UTF-16LE", simplified)
                                    << QByteArray("UTF-16LE") << simplified << 0 << 0;
    // ASCII reads the same in every candidate, so the expected charset is whatever LocaleCharset
    // reports on the machine running the test.
    QTest::newRow("plain ASCII is the locale's")
        << QByteArray("Preset: A\r\n1 1\r\n") << LocaleCharset() << "Preset: A\r\n1 1\r\n"
        << 0 << 0;
}

void TstEncoding::detectionChoosesTheCharsetThatReadsBest() {
    QFETCH(QByteArray, bytes);
    QFETCH(QByteArray, charset);
    QFETCH(QString, text);
    QFETCH(int, badBytes);
    QFETCH(int, utf8Lines);
    const DecodedText decoded = DecodeText(bytes);
    QCOMPARE(decoded.text, text);
    QCOMPARE(decoded.charset, charset);
    QCOMPARE(int(decoded.badBytes), badBytes);
    QCOMPARE(int(decoded.utf8Lines), utf8Lines);
}

void TstEncoding::anExplicitCharsetIsUsedAsGiven() {
    const QString hall = QStringLiteral("\u6703\u8b70\u5ba4");
    const QByteArray big5 = in("Big5", hall);
    // With a charset given, it is reported and used even though it misreads these Big5 bytes into
    // different text.
    const DecodedText asGbk = DecodeText(big5, "GB18030");
    QCOMPARE(asGbk.charset, QByteArray("GB18030"));
    QVERIFY(asGbk.text != hall);
    QCOMPARE(DecodeText(big5, "Big5").text, hall);
    // The mark of the chosen set is skipped; UTF-8 bytes read as windows-1252 stay garbled.
    QCOMPARE(DecodeText("\xEF\xBB\xBF" + hall.toUtf8(), "UTF-8").text, hall);
    QCOMPARE(DecodeText(QByteArray("caf\xC3\xA9"), "windows-1252").text,
             QStringLiteral("caf\u00c3\u00a9"));
}

void TstEncoding::encodeInTellsWhetherTheTextFits() {
    bool fits = false;
    // EncodeIn returns the bytes and sets fits; a character with no mapping in the charset makes
    // the result empty and fits false.
    QCOMPARE(EncodeIn(QStringLiteral("\u6703\u8b70"), "Big5", &fits),
             QByteArray("\xB7\x7C\xC4\xB3"));
    QVERIFY(fits);
    QVERIFY(EncodeIn(QStringLiteral("\u4f1a"), "Big5", &fits).isEmpty()); // Simplified only
    QVERIFY(!fits);
    // Nine characters, each one byte in windows-1252 including the euro sign, give nine bytes.
    QVERIFY(EncodeIn(QStringLiteral("R\u00e9union \u20ac"), "windows-1252", &fits).size() == 9);
    QVERIFY(fits);
    // The returned bytes are ignored here; only fits is checked.
    EncodeIn(QStringLiteral("\u4e2d"), "windows-1252", &fits);
    QVERIFY(!fits);
    EncodeIn(QStringLiteral("\U0001F600"), "GB18030", &fits); // GB18030 holds all of Unicode
    QVERIFY(fits);
}

QTEST_MAIN(TstEncoding)
#include "tst_encoding.moc"
