/*
 * Tests the command composer behind a switcher's Control tab. ComposerInputs holds what the tab
 * offers, and GenMtrxCmd turns it into command text for the chosen kind. CommandFieldText and
 * CommandHexText show that text as an editable field and as the bytes that leave. ParsePortList
 * reads typed port numbers. ComposerMaxima keeps each field's upper bound in step with the model's
 * port counts. Helpers build inputs as the tab would after a kind is picked, so each row sets only
 * the fields its kind reads. Some cases pass the text through util::DecodeCharEscapes and
 * util::ToWireBytes to check what reaches the line.
 */
#include "protocol/composer.h"
#include "util/encoding.h"
#include "util/textutil.h"

#include <QtTest>

using namespace protocol;

// Lets ComposerInputs be a QTest data column.
Q_DECLARE_METATYPE(protocol::ComposerInputs)

namespace {

// The Control tab after a kind has been chosen on a model with these port counts.
ComposerInputs tab(int kind, qint32 inPorts = 4, qint32 outPorts = 2,
                   const QString &id = QStringLiteral("*")) {
    ComposerInputs in;
    in.kind = kind;
    in.deviceIdText = id;
    in.inPorts = inPorts;
    in.outPorts = outPorts;
    // applyPortCounts sets the switch bounds first, then copyOnShowCmdGroup copies them to the
    // other kinds' fields. Without the copy, those fields keep their old bounds, as
    // portCountChangeMovesOnlyTheSwitchFields shows.
    in.maxima.applyPortCounts(inPorts, outPorts, nullptr, nullptr);
    in.maxima.copyOnShowCmdGroup();
    return in;
}

ComposerInputs matrixSwitch(qint32 output, qint32 input, int mode = 0, qint32 inPorts = 4,
                            qint32 outPorts = 2, const QString &id = QStringLiteral("*")) {
    ComposerInputs in = tab(kCmdKindMatrixSwitch, inPorts, outPorts, id);
    in.output = output;
    in.input = input;
    in.switchModeIndex = mode;
    return in;
}

ComposerInputs port(PortChoice choice, qint32 value, int mode = 0) {
    ComposerInputs in = tab(kCmdKindPort);
    in.portChoice = choice;
    // Both port fields get the value because the choice decides which of them the composer reads.
    in.inputPort = value;
    in.outputPort = value;
    in.switchModeIndex = mode;
    return in;
}

ComposerInputs preset(PresetChoice choice, qint32 value) {
    ComposerInputs in = tab(kCmdKindPreset);
    in.presetChoice = choice;
    in.presetSave = value;
    in.presetLoad = value;
    return in;
}

ComposerInputs poll(PollChoice choice, const QString &inputs = QString(), int mode = 0) {
    ComposerInputs in = tab(kCmdKindTimePoll);
    in.pollChoice = choice;
    // Fixed poll settings. A set time gives "TT1:5" and a port poll starts "T2".
    in.pollMinutes = 1;
    in.pollSeconds = 5;
    in.pollOutput = 2;
    in.pollInputs = inputs;
    in.switchModeIndex = mode;
    return in;
}

ComposerInputs multi(const QString &ports, int mode = 0, qint32 inPorts = 4) {
    // The same count serves as both input and output count, so ParsePortList bounds every multi
    // port by it.
    ComposerInputs in = tab(kCmdKindMultiSwitch, inPorts, inPorts);
    in.multiPorts = ports;
    in.switchModeIndex = mode;
    return in;
}

ComposerInputs relocate(RelocateKind kind, qint32 from, qint32 to) {
    ComposerInputs in = tab(kCmdKindPortLocate);
    in.relocateKind = kind;
    in.portOriginal = from;
    in.portRedefine = to;
    return in;
}

ComposerInputs other(const QString &text) {
    ComposerInputs in = tab(kCmdKindOther);
    in.otherCmd = text;
    return in;
}

// Builds a string from raw code units, to write control characters and other non-printing ports in
// expectations.
QString chars(std::initializer_list<int> codes) {
    QString s;
    for (const int c : codes)
        s += QChar(char16_t(c));
    return s;
}

} // namespace

class TstComposer : public QObject {
    Q_OBJECT

private slots:
    void genMtrxCmdComposesEveryKind_data();
    void genMtrxCmdComposesEveryKind();
    void everySwitchModeHasItsCharacter();
    void literalHashesReachTheLineAsOneHash_data();
    void literalHashesReachTheLineAsOneHash();
    void commandFieldAndHexField_data();
    void commandFieldAndHexField();
    void parsePortListReadsFreeText_data();
    void parsePortListReadsFreeText();
    void parsePortListKeepsAt1024Numbers();
    void portCountChangeMovesOnlyTheSwitchFields();
    void showCmdGroupCopiesTheMaxima();
    void relocationMaximaFollowTheClickedKind();
    void setupAndCrosspointCommands_data();
    void setupAndCrosspointCommands();
};

void TstComposer::genMtrxCmdComposesEveryKind_data() {
    // clang-format off
    QTest::addColumn<ComposerInputs>("inputs");
    QTest::addColumn<QString>("cmd");
    // The layout is address, output, mode character, input, then '!'.
    QTest::newRow("switch") << matrixSwitch(2, 3) << "*02<03!";
    QTest::newRow("switch, video") << matrixSwitch(2, 3, 2) << "*02[03!";
    QTest::newRow("switch, input 0") << matrixSwitch(2, 0) << "*02<00!";
    // Each port field is as wide as its port count's digits. With 128 inputs, input 100 takes
    // three digits while output 5 is padded to two.
    QTest::newRow("switch, 128 inputs") << matrixSwitch(5, 100, 2, 128, 16, "A") << "A05[100!";
    QTest::newRow("switch, 100 outputs") << matrixSwitch(100, 7, 0, 16, 100, "A") << "A100<07!";
    QTest::newRow("switch, 99 ports") << matrixSwitch(9, 7, 0, 99, 99, "A") << "A09<07!";
    // A value wider than the field keeps only its low digits: 123 in a two-digit field becomes 23.
    QTest::newRow("switch, value above width") << matrixSwitch(123, 3) << "*23<03!";
    // A value above the port count is still written as given, not clamped.
    QTest::newRow("switch, value above maximum") << matrixSwitch(5, 9) << "*05<09!";
    QTest::newRow("switch, address trimmed") << matrixSwitch(2, 3, 0, 4, 2, " b ") << "b02<03!";
    QTest::newRow("switch, no address") << matrixSwitch(2, 3, 0, 4, 2, "  ") << "02<03!";
    // The address is trimmed and only its first character is used.
    QTest::newRow("switch, long address") << matrixSwitch(2, 3, 0, 4, 2, "\tAB") << "A02<03!";
    QTest::newRow("select output") << port(PortChoice::Output, 3) << "*O3!";
    // A mode other than index 0 adds its character after the port. Index 0 adds none, as the OAL
    // row shows.
    QTest::newRow("select output, audio") << port(PortChoice::Output, 3, 3) << "*O3{!";
    QTest::newRow("all outputs, VGA+V") << port(PortChoice::OutAll, 0, 6) << "*OAL@!";
    QTest::newRow("all outputs, ALL") << port(PortChoice::OutAll, 0, 0) << "*OAL!";
    // Selecting an input never adds a mode character, even when one is chosen.
    QTest::newRow("select input, no mode") << port(PortChoice::Input, 0, 5) << "*I0!";
    QTest::newRow("port, no choice") << port(PortChoice::None, 3) << "";
    QTest::newRow("save preset 0") << preset(PresetChoice::Save, 0) << "*PS00!";
    QTest::newRow("load preset 12") << preset(PresetChoice::Load, 12) << "*PL12!";
    QTest::newRow("preset, no choice") << preset(PresetChoice::None, 1) << "";
    QTest::newRow("stop polling") << poll(PollChoice::Stop) << "*TT0:0!";
    QTest::newRow("poll time") << poll(PollChoice::SetTime) << "*TT1:5!";
    // Poll inputs go through ParsePortList, so "x" acts as a separator and 5 is dropped for
    // exceeding 4 inputs.
    QTest::newRow("poll port") << poll(PollChoice::PollPort, "1 2 x 3") << "*T2<1,2,3!";
    QTest::newRow("poll port, above input count") << poll(PollChoice::PollPort, "1,5,2") << "*T2<1,2!";
    // An empty input list still gives a poll command.
    QTest::newRow("poll port, no inputs") << poll(PollChoice::PollPort) << "*T2<!";
    QTest::newRow("poll port, audio") << poll(PollChoice::PollPort, "4", 3) << "*T2{4!";
    QTest::newRow("poll, no choice") << poll(PollChoice::None) << "";
    // Multi ports are written as raw characters after the address, followed by '#'.
    QTest::newRow("multi") << multi("1 2 3 4") << "*" + chars({1, 2, 3, 4}) + "#";
    // An odd count loses its last port so the ports stay in pairs.
    QTest::newRow("multi, odd count") << multi("1 2 3") << "*" + chars({1, 2}) + "#";
    // Port 9 is dropped first, leaving 1 2 3, and the odd count then drops 3.
    QTest::newRow("multi, drop then pair") << multi("1 9 2 3") << "*" + chars({1, 2}) + "#";
    QTest::newRow("multi, port 0") << multi("0 1") << "*" + chars({0, 1}) + "#";
    // The mode character goes after the pairs, before the '#'.
    QTest::newRow("multi, video") << multi("1 2", 2) << "*" + chars({1, 2}) + "[#";
    QTest::newRow("multi, empty") << multi("") << "";
    QTest::newRow("multi, one port") << multi("3") << "";
    // With no relocation kind chosen, the input form is written.
    QTest::newRow("relocate, no kind") << relocate(RelocateKind::None, 3, 5) << "*&I3 5!";
    QTest::newRow("relocate inport") << relocate(RelocateKind::Inport, 4, 1) << "*&I4 1!";
    QTest::newRow("relocate outport") << relocate(RelocateKind::Outport, 2, 1) << "*&O2 1!";
    QTest::newRow("other") << other("  abc #13 ") << "abc #13";
    // Tab, CR and LF are stripped along with surrounding blanks.
    QTest::newRow("other, control characters") << other("\t*?!\r\n") << "*?!";
    QTest::newRow("other, blank") << other(" \t ") << "";
    QTest::newRow("no kind") << tab(kCmdKindNone) << "";
    // A kind number the composer does not handle gives empty text.
    QTest::newRow("unknown kind") << tab(7) << "";
    // clang-format on
}

void TstComposer::genMtrxCmdComposesEveryKind() {
    QFETCH(ComposerInputs, inputs);
    QFETCH(QString, cmd);
    QCOMPARE(GenMtrxCmd(inputs), cmd);
}

void TstComposer::everySwitchModeHasItsCharacter() {
    // Mode characters by index, from 0 to kSwitchModeCount - 1.
    const QString expected = QStringLiteral("<([{+&@");
    for (int mode = 0; mode < kSwitchModeCount; ++mode) {
        QCOMPARE(GenMtrxCmd(matrixSwitch(1, 1, mode)),
                 QStringLiteral("*01") + expected.at(mode) + QStringLiteral("01!"));
    }
}

void TstComposer::literalHashesReachTheLineAsOneHash_data() {
    // clang-format off
    QTest::addColumn<ComposerInputs>("inputs");
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QByteArray>("wire");
    // Port 35 is '#': followed by a port 48..57 (a digit) it would otherwise be read as an
    // escape when the command is sent.
    QTest::newRow("multi, port 35 then digit") << multi("35 49 1 2", 0, 64)
        << "*##1" + chars({1, 2}) + "#" << QByteArray("*#1\x01\x02#");
    // A port 35 just before the closing '#' is doubled too, so two hashes reach the line.
    QTest::newRow("multi, port 35 last") << multi("1 35", 0, 64)
        << "*" + chars({1}) + "###" << QByteArray("*\x01##");
    // Each of the three port-35 hashes is followed by a hash or a digit, so all three are doubled.
    QTest::newRow("multi, hashes and digits") << multi("35 35 35 51", 2, 64)
        << "*######3[#" << QByteArray("*###3[#");
    // An address '#' followed by the output digits is doubled for the same reason.
    QTest::newRow("address hash") << matrixSwitch(2, 3, 0, 4, 2, "#")
        << "##02<03!" << QByteArray("#02<03!");
    // A '#' that nothing can swallow stays single, as typed.
    QTest::newRow("multi, port 35 then port 1") << multi("35 1", 0, 64)
        << "*#" + chars({1}) + "#" << QByteArray("*#\x01#");
    // A lambda sets the address on a multi command, which the multi helper cannot do.
    QTest::newRow("multi, address hash then port 1") << [] {
            ComposerInputs in = multi("1 35 35 2", 0, 64);
            in.deviceIdText = QStringLiteral("#");
            return in;
        }()
        << "#" + chars({1}) + "##" + "#" + chars({2}) + "#" << QByteArray("#\x01##\x02#");
    // clang-format on
}

// Decoding works in place on the composed text, and then the bytes for the line are compared.
void TstComposer::literalHashesReachTheLineAsOneHash() {
    QFETCH(ComposerInputs, inputs);
    QFETCH(QString, cmd);
    QFETCH(QByteArray, wire);
    QString composed = GenMtrxCmd(inputs);
    QCOMPARE(composed, cmd);
    util::DecodeCharEscapes(composed);
    QCOMPARE(util::ToWireBytes(composed), wire);
}

void TstComposer::commandFieldAndHexField_data() {
    // clang-format off
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("field");
    QTest::addColumn<QString>("hex");
    QTest::newRow("switch") << "*02<03!" << "*02<03!" << "2A 30 32 3C 30 33 21";
    QTest::newRow("8x8 switch") << "A03<05!" << "A03<05!" << "41 30 33 3C 30 35 21";
    // Control characters read as escapes; the hex field shows the bytes that leave.
    QTest::newRow("code 0") << "*" + chars({0, 1}) + "#" << "*#000#001#" << "2A 00 01 23";
    QTest::newRow("leading code 0") << chars({0}) + "A" << "#000A" << "00 41";
    QTest::newRow("multi switch") << "C" + chars({3, 5, 10, 13}) + "#"
                                  << "C#003#005#010#013#" << "43 03 05 0A 0D 23";
    QTest::newRow("DEL") << "A" + chars({127}) << "A#127" << "41 7F";
    // A '#' address reaches the line once: the field keeps the escape, the hex shows one 23.
    QTest::newRow("hash address") << "##01<01!" << "##01<01!" << "23 30 31 3C 30 31 21";
    // The doubled hash of port 35 stays "##" in the field, and the control character after it
    // becomes "#002".
    QTest::newRow("hash port 35") << "C##" + chars({2}) + "#" << "C###002#" << "43 23 02 23";
    // A lone '#' before an escape is doubled in the field so it is not read as part of that
    // escape.
    QTest::newRow("hash before code 1") << "#" + chars({1}) + "#" << "###001#" << "23 01 23";
    // An escape typed by hand stays as typed in the field but leaves as its byte.
    QTest::newRow("typed escape") << "abc#013" << "abc#013" << "61 62 63 0D";
    // What leaves for a character beyond one byte is a '?', as the line gets it.
    QTest::newRow("wide character") << "\u4E2D!" << "\u4E2D!" << "3F 21";
    // A dollar sign passes through unchanged in both views.
    QTest::newRow("dollar sign") << "$1" << "$1" << "24 31";
    QTest::newRow("empty") << "" << "" << "";
    // clang-format on
}

void TstComposer::commandFieldAndHexField() {
    QFETCH(QString, cmd);
    QFETCH(QString, field);
    QFETCH(QString, hex);
    QCOMPARE(CommandFieldText(cmd), field);
    QCOMPARE(CommandHexText(cmd), hex);
    // The field text reads back into the same bytes (as a free command would).
    QString decodedField = field;
    util::DecodeCharEscapes(decodedField);
    QString decodedCmd = cmd;
    util::DecodeCharEscapes(decodedCmd);
    QCOMPARE(decodedField, decodedCmd);
}

void TstComposer::parsePortListReadsFreeText_data() {
    // clang-format off
    QTest::addColumn<QString>("text");
    QTest::addColumn<bool>("asChars");
    QTest::addColumn<bool>("evenCount");
    QTest::addColumn<int>("maxPort");
    QTest::addColumn<QString>("result");
    QTest::newRow("letters separate") << "1 2 x 3" << false << false << 4 << "1,2,3";
    // A minus sign only separates numbers; it forms neither a range nor a negative.
    QTest::newRow("sign separates") << "1-3" << false << false << 4 << "1,3";
    QTest::newRow("above maximum dropped") << "1,5,2" << false << false << 4 << "1,2";
    QTest::newRow("maximum kept") << "4" << false << false << 4 << "4";
    QTest::newRow("zero kept") << "0" << false << false << 4 << "0";
    QTest::newRow("leading zeros") << " 007 " << false << false << 8 << "7";
    QTest::newRow("runs of separators") << ",,1;;  \t2..3//" << false << false << 8 << "1,2,3";
    QTest::newRow("mode characters separate") << "1<2[3" << false << false << 8 << "1,2,3";
    // Numbers beyond 32 bits are skipped, not wrapped into a small value.
    QTest::newRow("beyond 32 bits skipped") << "4294967297 1" << false << false << 2147483647 << "1";
    // One above the largest signed 32-bit value is already skipped.
    QTest::newRow("just beyond 32 bits") << "2147483648 2" << false << false << 2147483647 << "2";
    QTest::newRow("largest 32-bit value") << "2147483647" << false << false << 2147483647 << "2147483647";
    // A long run of leading zeros still reads as 3.
    QTest::newRow("long zero run") << "000000000000000000003" << false << false << 8 << "3";
    // With an even count required, a trailing odd number is dropped.
    QTest::newRow("even count drops last") << "1 2 3" << false << true << 8 << "1,2";
    QTest::newRow("even count, even") << "1 2 3 4" << false << true << 8 << "1,2,3,4";
    QTest::newRow("empty") << "" << false << false << 8 << "";
    QTest::newRow("no digits") << "abc" << true << true << 8 << "";
    // With asChars, each number becomes one character with that code.
    QTest::newRow("characters") << "1 2 3 4" << true << true << 4 << chars({1, 2, 3, 4});
    QTest::newRow("characters, zero") << "0 1" << true << true << 4 << chars({0, 1});
    QTest::newRow("characters, 300") << "300" << true << false << 300 << chars({300});
    // 70000 does not fit in one 16-bit character, so it is skipped.
    QTest::newRow("characters beyond 16 bits") << "70000 5" << true << false << 100000 << chars({5});
    // A full-width digit does not count as a digit and separates the numbers around it.
    QTest::newRow("wide digits are separators") << "1\uFF192" << false << false << 8 << "1,2";
    // clang-format on
}

void TstComposer::parsePortListReadsFreeText() {
    QFETCH(QString, text);
    QFETCH(bool, asChars);
    QFETCH(bool, evenCount);
    QFETCH(int, maxPort);
    QFETCH(QString, result);
    QCOMPARE(ParsePortList(text, asChars, evenCount, maxPort), result);
}

void TstComposer::parsePortListKeepsAt1024Numbers() {
    QStringList many;
    for (int i = 0; i < 3000; ++i)
        many << QString::number(i % 4 + 1);
    // From 3000 numbers only the first 1024 are kept.
    const QString chars1024 = ParsePortList(many.join(' '), true, false, 4);
    QCOMPARE(chars1024.size(), 1024);
    QCOMPARE(chars1024.at(1023), QChar(char16_t(4))); // the 1024th number, 1023 % 4 + 1

    // Dropped numbers do not count towards the 1024.
    const QString withDropped =
        QString(QStringLiteral("9 ")).repeated(2000) + QStringLiteral("1 2 3");
    // The 2000 nines exceed 4 and are dropped, so they do not use up the 1024 places.
    QCOMPARE(ParsePortList(withDropped, false, false, 4), QStringLiteral("1,2,3"));

    // 1025 numbers with even count: the list stops at 1024, which is even.
    QStringList odd;
    for (int i = 0; i < 1025; ++i)
        odd << QStringLiteral("2");
    QCOMPARE(ParsePortList(odd.join(','), false, true, 4).count(QLatin1Char('2')), 1024);
}

void TstComposer::portCountChangeMovesOnlyTheSwitchFields() {
    ComposerMaxima maxima;
    // Start at 8 by 8 with the bounds copied, then shrink to 4 inputs and 2 outputs.
    maxima.applyPortCounts(8, 8, nullptr, nullptr);
    maxima.copyOnShowCmdGroup();
    qint32 input = 5;
    qint32 output = 5;
    // Values above their new bound reset to 1: output 5 exceeds 2 and input 5 exceeds 4.
    maxima.applyPortCounts(4, 2, &input, &output);
    QCOMPARE(maxima.output, 2);
    QCOMPARE(maxima.input, 4);
    QCOMPARE(output, 1); // above the new maximum 2
    QCOMPARE(input, 1);  // above the new maximum 4: 1, not 0
    // The fields of the other kinds keep their maxima until a kind is chosen again.
    QCOMPARE(maxima.inputPort, 8);
    QCOMPARE(maxima.outputPort, 8);
    QCOMPARE(maxima.pollOutput, 8);

    qint32 inputAtMax = 4;
    qint32 outputAtMax = 2;
    qint32 inputZero = 0;
    maxima.applyPortCounts(4, 2, &inputAtMax, &outputAtMax);
    // Values exactly at the new bounds are kept.
    QCOMPARE(inputAtMax, 4);
    QCOMPARE(outputAtMax, 2);
    maxima.applyPortCounts(4, 2, &inputZero, nullptr);
    // Input 0 is in range and stays 0. A null pointer leaves its field alone.
    QCOMPARE(inputZero, 0);
}

void TstComposer::showCmdGroupCopiesTheMaxima() {
    ComposerMaxima maxima;
    maxima.applyPortCounts(16, 8, nullptr, nullptr);
    maxima.copyOnShowCmdGroup();
    QCOMPARE(maxima.inputPort, 16);
    QCOMPARE(maxima.outputPort, 8);
    QCOMPARE(maxima.pollOutput, 16); // the input count, not the output count
    // Both relocation fields start at the shared start bound, not a port count.
    QCOMPARE(maxima.portOriginal, field::kRelocateMaxAtStart);
    QCOMPARE(maxima.portRedefine, field::kRelocateMaxAtStart);
}

void TstComposer::relocationMaximaFollowTheClickedKind() {
    ComposerMaxima maxima;
    maxima.applyPortCounts(4, 2, nullptr, nullptr);
    // applyPortCounts alone leaves the relocation bound at its start value.
    QCOMPARE(maxima.portOriginal, 256);
    // The input kind bounds both relocation fields by the input count, 4.
    maxima.setRelocateKind(RelocateKind::Inport);
    QCOMPARE(maxima.portOriginal, 4);
    QCOMPARE(maxima.portRedefine, 4);
    // The output kind bounds them by the output count, 2.
    maxima.setRelocateKind(RelocateKind::Outport);
    QCOMPARE(maxima.portOriginal, 2);
    QCOMPARE(maxima.portRedefine, 2);
    // Choosing no kind keeps the last bounds set.
    maxima.setRelocateKind(RelocateKind::None);
    QCOMPARE(maxima.portOriginal, 2);
}

void TstComposer::setupAndCrosspointCommands_data() {
    // clang-format off
    QTest::addColumn<QString>("cmd");
    QTest::addColumn<QString>("expected");
    // The address is trimmed. A blank address gives the same "*!" as asking for the address.
    QTest::newRow("set id") << SetIdCommand(" A ") << "*A!";
    QTest::newRow("set id, blank") << SetIdCommand(" ") << "*!";
    // The '#' is not doubled because '!' follows it.
    QTest::newRow("set id, hash") << SetIdCommand("#") << "*#!"; // nothing to swallow
    QTest::newRow("get id") << GetIdCommand() << "*!";
    QTest::newRow("get model") << GetModelCommand() << "*?!";
    // The arguments are address, output, input, mode, input count, then output count. In this
    // function mode 1 is '[' and 2 is '(', which differs from GenMtrxCmd's order.
    QTest::newRow("crosspoint, all") << CrosspointCommand("*", 2, 3, 0, 4, 2) << "*02<03!";
    QTest::newRow("crosspoint, video") << CrosspointCommand("*", 2, 0, 1, 4, 2) << "*02[00!";
    QTest::newRow("crosspoint, VGA") << CrosspointCommand("*", 2, 3, 2, 4, 2) << "*02(03!";
    QTest::newRow("crosspoint, audio") << CrosspointCommand("*", 2, 3, 3, 4, 2) << "*02{03!";
    QTest::newRow("crosspoint, wide") << CrosspointCommand("A", 100, 5, 2, 16, 128) << "A100(05!";
    QTest::newRow("crosspoint, no address") << CrosspointCommand("", 1, 128, 0, 128, 2) << "01<128!";
    // A mode outside the table falls back to '<'.
    QTest::newRow("crosspoint, bad mode") << CrosspointCommand("*", 1, 1, 9, 4, 2) << "*01<01!";
    // clang-format on
}

// The commands are built in the data slot, so this slot only compares them.
void TstComposer::setupAndCrosspointCommands() {
    QFETCH(QString, cmd);
    QFETCH(QString, expected);
    QCOMPARE(cmd, expected);
}

QTEST_MAIN(TstComposer)
#include "tst_composer.moc"
