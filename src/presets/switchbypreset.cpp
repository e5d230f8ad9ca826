/*
 * Turns a preset's switch text into switcher commands and sends them. The text's digit runs are
 * read as output, input pairs. SwitchByPreset first checks every pair against the port counts the
 * sink reports and refuses the whole preset at the first pair outside them. It then drops pairs
 * whose output the sink reports locked and has ComposePresetCommands pack the rest into batched
 * commands. Notes on refusals and skipped outputs go to the sink's sent log ahead of any command.
 */
#include "switchbypreset.h"

#include "protocol/commandsink.h"
#include "protocol/matrixmodel.h"
#include "settings/moretexts.h"
#include "util/textutil.h"

namespace presets {

namespace {

// Pairs with both ports at or below this are sent as raw character codes; any larger port puts the
// pair in the text form.
constexpr int kSmallPortMax = 32;
constexpr int kMultiBatchLength = 26; // a multi-switch command takes pairs while shorter
constexpr int kTextBatchLength = 24;  // a text switch command takes pairs while shorter

// The switch type is an optional last character of the switch text; it is copied into every
// command built from it.
bool isSwitchType(QChar c) {
    return c == QLatin1Char('<') || c == QLatin1Char('[') || c == QLatin1Char('{');
}

// The port numbers of a switch text: digit runs in order, runs beyond 32 bits skipped.
QList<qint32> readNumbers(const QString &trimmed) {
    QList<qint32> numbers;
    QString text = trimmed;
    util::NonDigitsToSpaces(text);
    const qsizetype n = text.size();
    qsizetype i = 0;
    // At most kMaxSwitchNumbers values are kept; later runs are not read.
    while (i < n && numbers.size() < kMaxSwitchNumbers) {
        if (text.at(i) == QLatin1Char(' ')) {
            ++i;
            continue;
        }
        qsizetype end = i;
        while (end < n && text.at(end) != QLatin1Char(' '))
            ++end;
        qint32 value = 0;
        // A run that fails to convert takes no slot, so the pairing shifts: for example, "1
        // 99999999999 2 3" gives 1, 2, 3.
        if (util::ToInt32(text.mid(i, end - i), &value))
            numbers.append(value);
        i = end;
    }
    return numbers;
}

} // namespace

QString PresetAddressChar(const QString &deviceIdText) {
    return protocol::IdChar(deviceIdText);
}

QList<PresetCommand> ComposePresetCommands(const QString &switchText, const QString &addressChar,
                                           const std::function<bool(int)> &skipOutput,
                                           QList<int> *skipped) {
    const QString trimmed = util::TrimText(switchText);
    QString type;
    if (!trimmed.isEmpty() && isSwitchType(trimmed.back()))
        type = trimmed.back();

    QList<qint32> numbers = readNumbers(trimmed);
    if (skipOutput) {
        QList<qint32> kept;
        // Filtering walks whole pairs, so a trailing unpaired number is dropped here, as the pair
        // count below drops it too; a skipped output's input goes with it.
        for (qsizetype k = 0; k + 1 < numbers.size(); k += 2) {
            if (skipOutput(numbers.at(k))) {
                if (skipped)
                    skipped->append(numbers.at(k));
                continue;
            }
            kept << numbers.at(k) << numbers.at(k + 1);
        }
        numbers = kept;
    }
    // For example, five numbers make two pairs and the fifth is ignored.
    const qsizetype pairs = numbers.size() / 2;
    auto output = [&](qsizetype k) { return numbers.at(2 * k); };
    auto input = [&](qsizetype k) { return numbers.at(2 * k + 1); };
    auto small = [&](qsizetype k) {
        return output(k) <= kSmallPortMax && input(k) <= kSmallPortMax;
    };

    QList<PresetCommand> commands;
    qsizetype k = 0;
    // Batches alternate between runs of small pairs and runs of larger ones, keeping the text
    // order. For example, "1 2 40 3" gives one raw command holding codes 1 and 2, then the text
    // command of the address, "I3O40", the type and "!".
    while (k < pairs) {
        QString c = addressChar;
        int taken = 0;
        // Each small pair adds two characters; with a one-character address the length goes 1, 3,
        // ..., 25, so a batch holds at most 13 pairs.
        while (k < pairs && c.size() < kMultiBatchLength && small(k)) {
            c += QChar(char16_t(output(k)));
            c += QChar(char16_t(input(k)));
            ++k;
            ++taken;
        }
        if (taken > 0)
            commands.append({c + type + QLatin1Char('#'), true});

        c = addressChar;
        taken = 0;
        // The length is checked before each pair, so a batch can end past the limit. With a
        // one-character address and no type, pairs like "I3O40" take the length 1, 6, 11, 16, 21
        // and then 26, so five pairs fit.
        while (k < pairs && c.size() < kTextBatchLength && !small(k)) {
            c += QLatin1Char('I') + QString::number(input(k)) + QLatin1Char('O') +
                 QString::number(output(k)) + type;
            ++k;
            ++taken;
        }
        if (taken > 0)
            commands.append({c + QLatin1Char('!'), false});
    }
    return commands;
}

QString LockedSkipNote(const QList<int> &outputs) {
    QStringList names;
    for (int output : outputs)
        names.append(QString::number(output));
    // For example, outputs 3 and 7 give "-- locked, not switched: output 3, 7".
    return QStringLiteral("-- locked, not switched: output ") + names.join(QStringLiteral(", "));
}

QList<SwitchPair> ReadSwitchPairs(const QString &switchText) {
    const QList<qint32> numbers = readNumbers(util::TrimText(switchText));
    QList<SwitchPair> pairs;
    pairs.reserve(numbers.size() / 2);
    for (qsizetype k = 0; k + 1 < numbers.size(); k += 2)
        pairs.append({numbers.at(k), numbers.at(k + 1)});
    return pairs;
}

std::optional<PairOutsideModel> FindPairOutsideModel(const QString &switchText, int inPorts,
                                                     int outPorts) {
    for (const SwitchPair &pair : ReadSwitchPairs(switchText)) {
        // Outputs must lie in 1..outPorts but inputs in 0..inPorts; the output is checked first,
        // and the first offending pair in text order is reported.
        if (pair.output < 1 || pair.output > outPorts)
            return PairOutsideModel{pair.output, pair.input, true};
        if (pair.input < 0 || pair.input > inPorts)
            return PairOutsideModel{pair.output, pair.input, false};
    }
    return std::nullopt;
}

QString PairOutsideModelText(const PairOutsideModel &pair, int inPorts, int outPorts,
                             int language) {
    using settings::MoreText;
    if (pair.outputOutside)
        return settings::MoreLangText(language, MoreText::PresetOutputOutside)
            .arg(pair.output)
            .arg(outPorts);
    return settings::MoreLangText(language, MoreText::PresetInputOutside)
        .arg(pair.input)
        .arg(inPorts);
}

std::optional<PairOutsideModel> SwitchByPreset(const QString &switchText,
                                               const QString &deviceIdText,
                                               protocol::CommandSink &sink) {
    int inPorts = 0;
    int outPorts = 0;
    // When the sink reports no port counts, the range check is skipped and every pair goes on to
    // composing.
    if (sink.portCounts(&inPorts, &outPorts)) {
        // A pair the switcher does not have would go out as a command it cannot carry out (or,
        // worse, as one that switches another output): the whole preset stays unsent.
        if (const auto outside = FindPairOutsideModel(switchText, inPorts, outPorts)) {
            sink.noteSent(QStringLiteral("-- not switched: ") +
                          PairOutsideModelText(*outside, inPorts, outPorts, 0));
            return outside;
        }
    }
    QList<int> skipped;
    // The sink is asked about each pair's output while composing; locked outputs are collected in
    // skipped.
    const QList<PresetCommand> commands = ComposePresetCommands(
        switchText, PresetAddressChar(deviceIdText),
        [&sink](int output) { return sink.isOutputLocked(output); }, &skipped);
    if (!skipped.isEmpty())
        sink.noteSent(LockedSkipNote(skipped));
    for (const PresetCommand &command : commands)
        sink.SendCommand(command.text, command.hexFlag);
    // No value means not refused, even when no command was sent.
    return std::nullopt;
}

} // namespace presets
