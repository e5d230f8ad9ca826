/*
 * Checks how a preset's switch text becomes commands. A switch text is a list of numbers read as
 * output/input pairs with an optional switch-type character at the end. Pairs whose ports are all
 * 32 or less are packed into hex commands: an address byte, two bytes per pair, an optional type
 * byte and a closing byte. A pair with a port above 32 becomes a text command written as input
 * then output. Runs of each kind keep their written order and are split by per-command limits.
 * ComposePresetCommands builds the list, ReadSwitchPairs exposes the pairs it reads,
 * FindPairOutsideModel finds the first pair beyond a switcher's port counts, and SwitchByPreset
 * sends through a sink only when no such pair exists.
 */
#include "presets/switchbypreset.h"
#include "support/recordingcommandsink.h"

#include <QTest>

using presets::ComposePresetCommands;
using presets::SwitchByPreset;

// Each command as "H $..$.." (hex flag set, as its hex dump) or "T text" (hex flag clear).
static QStringList composed(const QString &switchText, const QString &address) {
    // The sink renders each command in the form described above, so the expected lists compare one
    // string per command.
    RecordingCommandSink sink;
    for (const presets::PresetCommand &c : ComposePresetCommands(switchText, address))
        sink.SendCommand(c.text, c.hexFlag);
    return sink.lines();
}

static QString repeated(const QString &piece, int times) {
    // With times at zero the result is an empty string.
    QStringList parts;
    for (int i = 0; i < times; ++i)
        parts << piece;
    return parts.join(QLatin1Char(' '));
}

class TestSwitchByPreset : public QObject {
    Q_OBJECT
private slots:
    void commandsFollowTheSwitchText_data();
    void commandsFollowTheSwitchText();
    void numbersBeyond512AreIgnored();
    void addressComesFromTheTrimmedDeviceText_data();
    void addressComesFromTheTrimmedDeviceText();
    void pairsOutsideTheSwitcherAreFound_data();
    void pairsOutsideTheSwitcherAreFound();
    void aPresetOutsideTheSwitcherSendsNothing();
    void pairsAreReadAsTheSwitchReadsThem_data();
    void pairsAreReadAsTheSwitchReadsThem();
};

void TestSwitchByPreset::commandsFollowTheSwitchText_data() {
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QStringList>("expected");

    const QString a = QStringLiteral("*");
    // The worked examples.
    QTest::newRow("small pairs with type")
        << "1 1 2 2<" << a << QStringList{"H $2A$01$01$02$02$3C$23"};
    QTest::newRow("large then small")
        << "40 3 5 6" << a << QStringList{"T *I3O40!", "H $2A$05$06$23"};
    // In text form the type character follows each pair, after the output number.
    QTest::newRow("large with type") << "33 1[" << a << QStringList{"T *I1O33[!"};
    QTest::newRow("large input then small")
        << "1 33 2 2" << a << QStringList{"T *I33O1!", "H $2A$02$02$23"};
    // Grammar.
    QTest::newRow("any separators") << "1,1;2-2 <" << a << QStringList{"H $2A$01$01$02$02$3C$23"};
    QTest::newRow("odd number dropped") << "5 6 7" << a << QStringList{"H $2A$05$06$23"};
    QTest::newRow("empty") << "" << a << QStringList{};
    QTest::newRow("no digits") << "abc <" << a << QStringList{};
    QTest::newRow("single number") << "7" << a << QStringList{};
    QTest::newRow("type <") << "1 2<" << a << QStringList{"H $2A$01$02$3C$23"};
    QTest::newRow("type {") << "1 2{" << a << QStringList{"H $2A$01$02$7B$23"};
    // Only the three characters tested here count as a switch type; any other final character is
    // ignored.
    QTest::newRow("( is no type") << "1 2(" << a << QStringList{"H $2A$01$02$23"};
    // A type character that is not last is only a separator, so no type byte is sent.
    QTest::newRow("type only at the end") << "1 2< 3 4" << a << QStringList{"H $2A$01$02$03$04$23"};
    QTest::newRow("type after trailing blanks") << "  1 2[ \t\r\n"
                                                << a << QStringList{"H $2A$01$02$5B$23"};
    // 32 is the largest port still sent in hex form; a 33 on either side switches to text.
    QTest::newRow("32 is small") << "32 32" << a << QStringList{"H $2A$20$20$23"};
    QTest::newRow("33 output is large") << "33 1" << a << QStringList{"T *I1O33!"};
    QTest::newRow("33 input is large") << "1 33" << a << QStringList{"T *I33O1!"};
    QTest::newRow("port 0") << "0 0" << a << QStringList{"H $2A$00$00$23"};
    QTest::newRow("leading zeros") << "001 0002" << a << QStringList{"H $2A$01$02$23"};
    QTest::newRow("too large skipped") << "99999999999 5 6" << a << QStringList{"H $2A$05$06$23"};
    // Numbers above 2147483647 are dropped before pairing, so the remaining numbers 1 2 3 pair as
    // 1 2 and the 3 is left without a partner.
    QTest::newRow("2147483648 skipped, pairs shift")
        << "2147483648 1 2 3" << a << QStringList{"H $2A$01$02$23"};
    QTest::newRow("2147483647 kept") << "2147483647 1" << a << QStringList{"T *I1O2147483647!"};
    // With no address, hex commands lose their leading byte and text commands lose their leading
    // character.
    QTest::newRow("no address") << "1 2" << QString() << QStringList{"H $01$02$23"};
    QTest::newRow("no address, large") << "40 3" << QString() << QStringList{"T I3O40!"};

    // Batch limits.
    const QString thirteen =
        QStringLiteral("$2A") + repeated(QStringLiteral("$01$02"), 13).remove(QLatin1Char(' '));
    // A hex command holds at most 13 pairs, and a type byte does not lower that limit.
    QTest::newRow("14 small pairs: 13 + 1")
        << repeated(QStringLiteral("1 2"), 14) << a
        << QStringList{"H " + thirteen + "$23", "H $2A$01$02$23"};
    QTest::newRow("14 small pairs without address: 13 + 1")
        << repeated(QStringLiteral("1 2"), 14) << QString()
        << QStringList{"H " + thirteen.mid(3) + "$23", "H $01$02$23"};
    QTest::newRow("13 small pairs with type: one command")
        << repeated(QStringLiteral("1 2"), 13) + "<" << a
        << QStringList{"H " + thirteen + "$3C$23"};
    // These cases bound the length of a text command: one of 27 characters, such as five pairs of
    // 33 1 with the address and the final mark, is sent, while the next pair would make 32 and
    // starts a new command.
    QTest::newRow("three-digit pairs: 3 per command")
        << "100 101 102 103 104 105 106 107" << a
        << QStringList{"T *I101O100I103O102I105O104!", "T *I107O106!"};
    QTest::newRow("two-digit pairs: 4 per command")
        << "40 41 42 43 44 45 46 47 48 49" << a
        << QStringList{"T *I41O40I43O42I45O44I47O46!", "T *I49O48!"};
    QTest::newRow("33 1 pairs: 5 per command")
        << repeated(QStringLiteral("33 1"), 6) << a
        << QStringList{"T *I1O33I1O33I1O33I1O33I1O33!", "T *I1O33!"};
    QTest::newRow("33 1 pairs with type: 4 per command")
        << repeated(QStringLiteral("33 1"), 5) + "<" << a
        << QStringList{"T *I1O33<I1O33<I1O33<I1O33<!", "T *I1O33<!"};
    // Each change between small and large pairs closes the current command, so five pairs give
    // five commands.
    QTest::newRow("runs alternate in written order")
        << "1 1 40 1 2 2 41 2 3 3" << a
        << QStringList{"H $2A$01$01$23", "T *I1O40!", "H $2A$02$02$23", "T *I2O41!",
                       "H $2A$03$03$23"};
}

void TestSwitchByPreset::commandsFollowTheSwitchText() {
    QFETCH(QString, switchText);
    QFETCH(QString, address);
    QFETCH(QStringList, expected);
    QCOMPARE(composed(switchText, address), expected);
}

void TestSwitchByPreset::numbersBeyond512AreIgnored() {
    // 300 pairs: only the first 256 (512 numbers) are sent, 13 to a command.
    const QList<presets::PresetCommand> commands =
        ComposePresetCommands(repeated(QStringLiteral("3 4"), 300), QStringLiteral("*"));
    int pairs = 0;
    for (const presets::PresetCommand &c : commands) {
        QVERIFY(c.hexFlag);
        // Each hex command is an address byte, two bytes per pair and a closing byte, so a full
        // command of 28 bytes gives (28 - 2) / 2 = 13 pairs.
        pairs += (c.text.size() - 2) / 2;
    }
    QCOMPARE(pairs, 256);
    // 256 pairs at 13 per command make 19 full commands and one of 9.
    QCOMPARE(commands.size(), 20);

    // Number 513 would complete a pair with a large port; it must not be read.
    const QString text = repeated(QStringLiteral("1 1"), 256) + QStringLiteral(" 40 40");
    const QList<presets::PresetCommand> capped = ComposePresetCommands(text, QStringLiteral("*"));
    for (const presets::PresetCommand &c : capped)
        QVERIFY2(c.hexFlag, qPrintable(c.text));
}

void TestSwitchByPreset::addressComesFromTheTrimmedDeviceText_data() {
    QTest::addColumn<QString>("deviceText");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("plain") << "*" << QStringList{"H $2A$01$02$23", "T *I1O40!"};
    // Surrounding blanks are removed and only the first remaining character is used, so "B" is
    // dropped.
    QTest::newRow("first character after trimming")
        << " \tAB " << QStringList{"H $41$01$02$23", "T AI1O40!"};
    QTest::newRow("blank: no address") << "   " << QStringList{"H $01$02$23", "T I1O40!"};
}

void TestSwitchByPreset::addressComesFromTheTrimmedDeviceText() {
    QFETCH(QString, deviceText);
    QFETCH(QStringList, expected);
    RecordingCommandSink sink;
    // The pair 1 2 goes out as hex and 40 1 as text; the sink's port counts are left as they are.
    SwitchByPreset(QStringLiteral("1 2 40 1"), deviceText, sink);
    QCOMPARE(sink.lines(), expected);
}

void TestSwitchByPreset::pairsOutsideTheSwitcherAreFound_data() {
    QTest::addColumn<QString>("switchText");
    // A 16 x 16 switcher: outputs 1 to 16, inputs 0 to 16, where input 0 switches an output off.
    QTest::addColumn<QString>("found"); // "output/input o i", or empty when every pair fits
    // A 16 x 16 switcher: outputs 1..16, inputs 0..16 (0 switches an output off).
    QTest::newRow("all fit, off included") << "1 1 16 16 3 0<"
                                           << "";
    QTest::newRow("output beyond the last") << "5 3 99 4"
                                            << "output 99 4";
    QTest::newRow("output 0 does not exist") << "0 3"
                                             << "output 0 3";
    QTest::newRow("input beyond the last") << "2 17"
                                           << "input 2 17";
    // The pairs are checked in order and the first failing one is returned, even when a later pair
    // also fails.
    QTest::newRow("first bad pair is named") << "17 1 2 20"
                                             << "output 17 1";
    QTest::newRow("a number without partner is not a pair") << "1 1 99"
                                                            << "";
    QTest::newRow("separators as the switch reads them") << "1,1;2-40 ["
                                                         << "input 2 40";
    QTest::newRow("no digits") << "none"
                               << "";
}

void TestSwitchByPreset::pairsOutsideTheSwitcherAreFound() {
    QFETCH(QString, switchText);
    QFETCH(QString, found);
    // The outputs-then-inputs counts are passed as 16 and 16; the result is empty when every pair
    // fits.
    const auto outside = presets::FindPairOutsideModel(switchText, 16, 16);
    const QString got = outside ? QStringLiteral("%1 %2 %3")
                                      .arg(outside->outputOutside ? "output" : "input")
                                      .arg(outside->output)
                                      .arg(outside->input)
                                : QString();
    QCOMPARE(got, found);
}

void TestSwitchByPreset::aPresetOutsideTheSwitcherSendsNothing() {
    RecordingCommandSink sink;
    // With port counts set on the sink, SwitchByPreset checks every pair against them before it
    // sends anything.
    sink.inPorts = 16;
    sink.outPorts = 16;
    // The pair that fits is not sent either: half a preset is a routing nobody asked for.
    const auto refused = SwitchByPreset(QStringLiteral("5 3 99 4"), QStringLiteral("A"), sink);
    QVERIFY(refused.has_value());
    // The refused pair comes back to the caller, and the sink records a note instead of a command.
    QCOMPARE(refused->output, 99);
    QVERIFY(sink.sent.isEmpty());
    QCOMPARE(sink.notes,
             QStringList{"-- not switched: output 99 is not on this switcher (its outputs are 1 "
                         "to 16)."});

    // An empty result means the preset was sent; the note from the first call does not show in
    // lines, which holds only sent commands.
    QVERIFY(!SwitchByPreset(QStringLiteral("5 3 16 4"), QStringLiteral("A"), sink));
    QCOMPARE(sink.lines(), QStringList{"H $41$05$03$10$04$23"});
}

QTEST_MAIN(TestSwitchByPreset)
#include "tst_switchbypreset.moc"

void TestSwitchByPreset::pairsAreReadAsTheSwitchReadsThem_data() {
    QTest::addColumn<QString>("switchText");
    QTest::addColumn<QString>("pairs"); // "output>input" in order
    QTest::newRow("empty") << ""
                           << "";
    QTest::newRow("no digits") << "Lecture <"
                               << "";
    QTest::newRow("single number") << "7"
                                   << "";
    QTest::newRow("pairs with type") << "1 2 3 4<"
                                     << "1>2 3>4";
    QTest::newRow("any separators") << "1,1;2-40 ["
                                    << "1>1 2>40";
    QTest::newRow("odd number dropped") << "5 6 7"
                                        << "5>6";
    QTest::newRow("port 0 and leading zeros") << "001 0000 3 0"
                                              << "1>0 3>0";
    QTest::newRow("three digits") << "128 100 1 128"
                                  << "128>100 1>128";
    QTest::newRow("beyond 32 bits skipped, pairs shift") << "2 2147483648 3 4"
                                                         << "2>3";
    QTest::newRow("largest 32-bit number kept") << "2147483647 1"
                                                << "2147483647>1";
    QTest::newRow("blanks around") << " \t 1 2 \r\n"
                                   << "1>2";
    // Reading stops after 512 numbers, the same limit the composer keeps.
    QTest::newRow("the 513th number is not read")
        << repeated(QStringLiteral("1 1"), 256) + QStringLiteral(" 40 40")
        << repeated(QStringLiteral("1>1"), 256);
}

void TestSwitchByPreset::pairsAreReadAsTheSwitchReadsThem() {
    QFETCH(QString, switchText);
    QFETCH(QString, pairs);
    const QList<presets::SwitchPair> read = presets::ReadSwitchPairs(switchText);
    QStringList got;
    for (const presets::SwitchPair &p : read)
        got << QStringLiteral("%1>%2").arg(p.output).arg(p.input);
    QCOMPARE(got.join(QLatin1Char(' ')), pairs);

    // The pairs written back plainly (with the text's switch type) compose the commands the
    // text composes: what a page is told a preset switches is what it sends.
    const QString trimmed = switchText.trimmed();
    QStringList plain;
    for (const presets::SwitchPair &p : read)
        plain << QString::number(p.output) << QString::number(p.input);
    QString rewritten = plain.join(QLatin1Char(' '));
    // The endsWith checks also guard back(), which must not be called on an empty string such as
    // the one in the "empty" row.
    if (trimmed.endsWith(QLatin1Char('<')) || trimmed.endsWith(QLatin1Char('[')) ||
        trimmed.endsWith(QLatin1Char('{')))
        rewritten += trimmed.back();
    // Both sides use the same address, so any difference comes only from how the pairs were read.
    QCOMPARE(composed(rewritten, QStringLiteral("*")), composed(switchText, QStringLiteral("*")));
}
